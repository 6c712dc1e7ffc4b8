#pragma once

// The server access layer's connection interface: the contract between the ODBC layer and the
// server access layer. The order of the virtual operations is fixed (new ones are added at the
// end); there is no virtual destructor (the object ends with release() or close()).

#include "access/connection/Charsets.h"
#include "access/base/JString.h"

namespace MorvexLibrary {

class Statement;
class PreparedStatement;
class CallableStatement;
class InternalStatement;
class DatabaseMetaData;
class Properties;
class PropertiesEvents;
class UserEvents;
class EnvironmentShare;

// Server-event routine: user argument, length of the updated event block, the block.
typedef void (*callbackEvent)(void* argument, short length, char* updated);

class Connection {
public:
    virtual void clearWarnings() = 0;
    // Closes the statements, rolls back what is still open, leaves the environment share,
    // detaches and destroys the connection. A detach the server refuses (the attachment is then
    // lost) is thrown after the connection is gone.
    virtual void close() = 0;
    virtual void commit() = 0;
    virtual Statement* createStatement() = 0;
    virtual bool getAutoCommit() = 0;
    virtual JString getCatalog() = 0;
    virtual DatabaseMetaData* getMetaData() = 0;
    virtual int getTransactionIsolation() = 0;
    virtual bool isClosed() = 0;
    virtual bool isReadOnly() = 0;
    virtual JString nativeSQL(const char* sql) = 0;
    virtual CallableStatement* prepareCall(const char* sql) = 0;
    virtual PreparedStatement* prepareStatement(const char* sql) = 0;
    virtual void rollback() = 0;
    virtual void setAutoCommit(bool autoCommit) = 0;
    virtual void setCatalog(const char* catalog) = 0;
    virtual void setReadOnly(bool readOnly) = 0;
    virtual void setTransactionIsolation(int level) = 0;
    virtual bool isConnected() = 0;
    virtual void prepareTransaction() = 0;
    virtual void commitAuto() = 0;
    virtual void rollbackAuto() = 0;
    virtual JString genHTML(Properties* parameters, int genHeaders) = 0;
    virtual int getNativeSql(const char* sql, int length, char* out, int outSize,
                             int* outLength) = 0;
    virtual PropertiesEvents* allocPropertiesEvents() = 0;
    virtual UserEvents* prepareUserEvents(PropertiesEvents* names, callbackEvent routine,
                                          void* userData) = 0;
    virtual InternalStatement* createInternalStatement() = 0;
    virtual void ping() = 0;
    virtual bool hasRole(const char* schemaName, const char* roleName) = 0;
    virtual void sqlExecuteCreateDatabase(const char* sql) = 0;
    virtual void openDatabase(const char* database, Properties* properties) = 0;
    virtual void createDatabase(const char* database, Properties* properties) = 0;
    // A new empty property list, owned by the caller (ended with its release()).
    virtual Properties* allocProperties() = 0;
    virtual int objectVersion() = 0;
    virtual Connection* clone() = 0;
    virtual bool getTransactionPending() = 0;
    // Bit 0 read-only, bit 1 no wait, for the next transaction started.
    virtual void setExtInitTransaction(int options) = 0;
    virtual int getDriverBuildKey() = 0;
    virtual EnvironmentShare* getEnvironmentShare() = 0;
    virtual void connectionToEnvShare() = 0;
    virtual void connectionFromEnvShare() = 0;
    virtual int getUseAppOdbcVersion() = 0;
    virtual void setUseAppOdbcVersion(int version) = 0;
    virtual int getConnectionCharsetCode() = 0;
    virtual WcsToMbsFunction getConnectionWcsToMbs() = 0;
    virtual MbsToWcsFunction getConnectionMbsToWcs() = 0;
    virtual void addRef() = 0;
    // At 0 the connection closes itself; returns the new count.
    virtual int release() = 0;
    // The share that connectionToEnvShare joins (a reference is held); null: the process-wide
    // one. Refused while the connection is a member of a share.
    virtual void setEnvironmentShare(EnvironmentShare* share) = 0;
    // getNativeSql without its effects on the connection: a SET or DECLARE TRANSACTION text is
    // checked and translated but not filed (SQLNativeSql only translates).
    virtual int translateSqlOnly(const char* sql, int length, char* out, int outSize,
                                 int* outLength) = 0;

protected:
    ~Connection() = default;
};

}  // namespace MorvexLibrary
