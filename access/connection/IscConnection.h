#pragma once

// IscConnection: the Connection over the client library. It owns one reference on its
// Attachment, its own transaction record, the list of statements created on it, and one
// reference on the environment share it may join (the process-wide one unless it was given
// another). Created by createConnection (use count 1, not attached); ended by close(), directly
// or through the last release().
//
// The statement classes, the database metadata and the event notifier reach the fields below
// directly.

#include "access/Connection.h"
#include "access/connection/IscApi.h"
#include "access/connection/InfoTransaction.h"
#include "access/base/JString.h"
#include "access/base/LinkedList.h"

#include <memory>

namespace MorvexLibrary {

class Attachment;
class CNodeParamTransaction;
class CQmDll;
class EnvShare;
class IscDatabaseMetaData;
class IscUserEvents;
class ListedStatement;
class SQLError;

class IscConnection final : public Connection {
public:
    static constexpr int driverBuildKey = 2000154;  // the version 02.00.0154 as one number

    IscConnection();

    IscConnection(const IscConnection&) = delete;
    IscConnection& operator=(const IscConnection&) = delete;

    void clearWarnings() override;
    void close() override;
    void commit() override;
    Statement* createStatement() override;
    bool getAutoCommit() override;
    JString getCatalog() override;
    DatabaseMetaData* getMetaData() override;
    int getTransactionIsolation() override;
    bool isClosed() override;
    bool isReadOnly() override;
    JString nativeSQL(const char* sql) override;
    CallableStatement* prepareCall(const char* sql) override;
    PreparedStatement* prepareStatement(const char* sql) override;
    void rollback() override;
    void setAutoCommit(bool autoCommit) override;
    void setCatalog(const char* catalog) override;
    void setReadOnly(bool readOnly) override;
    void setTransactionIsolation(int level) override;
    bool isConnected() override;
    void prepareTransaction() override;
    void commitAuto() override;
    void rollbackAuto() override;
    JString genHTML(Properties* parameters, int genHeaders) override;
    int getNativeSql(const char* sql, int length, char* out, int outSize, int* outLength) override;
    PropertiesEvents* allocPropertiesEvents() override;
    UserEvents* prepareUserEvents(PropertiesEvents* names, callbackEvent routine,
                                  void* userData) override;
    InternalStatement* createInternalStatement() override;
    void ping() override;
    bool hasRole(const char* schemaName, const char* roleName) override;
    void sqlExecuteCreateDatabase(const char* sql) override;
    void openDatabase(const char* database, Properties* properties) override;
    void createDatabase(const char* database, Properties* properties) override;
    Properties* allocProperties() override;
    int objectVersion() override;
    Connection* clone() override;
    bool getTransactionPending() override;
    void setExtInitTransaction(int options) override;
    int getDriverBuildKey() override;
    EnvironmentShare* getEnvironmentShare() override;
    // Joins the environment share. Refused with SQLError -5 while the shared transaction runs
    // without this connection's database; a 17th member is refused silently (it keeps working
    // in its own transactions).
    void connectionToEnvShare() override;
    void connectionFromEnvShare() override;
    int getUseAppOdbcVersion() override;
    void setUseAppOdbcVersion(int version) override;
    int getConnectionCharsetCode() override;
    WcsToMbsFunction getConnectionWcsToMbs() override;
    MbsToWcsFunction getConnectionMbsToWcs() override;
    void addRef() override;
    int release() override;
    void setEnvironmentShare(EnvironmentShare* share) override;
    int translateSqlOnly(const char* sql, int length, char* out, int outSize,
                         int* outLength) override;

    // A statement of this connection has an open cursor.
    bool hasOpenCursor();

    // The transaction handle to work in: the shared one when in the environment share, else the
    // connection's own, started with its settings when none runs.
    isc_tr_handle startTransaction();
    void commitRetaining();
    void rollbackRetaining();

    // Lists a statement made on this connection (the statement factories call it).
    void addStatement(ListedStatement* statement);
    // Removes the first list node holding the statement; false when it was not listed.
    bool deleteStatement(ListedStatement* statement);

    // Administrator test of openDatabase: the attachment's `admin` is set when the user is the
    // first grantee on the role table. Failures are thrown.
    void checkRoleAdministrator();

    isc_db_handle getHandleDb();
    int getDatabaseDialect();
    // The site name the server reported, else the local host name.
    JString getDatabaseServerName();
    JString getIscStatusText(const ISC_STATUS* status);

    // SQL text helpers of getNativeSql (IscConnectionSqlText.cpp).
    // Schema-prefix removal, see removeSchemaPrefixes (SchemaPrefix.h).
    int removeSchemaFromSQL(const char* text, int length, char* out, int& outLength);
    // SET / DECLARE TRANSACTION (isDeclare 1): parses the NUL-terminated text after the keyword
    // TRANSACTION, files the definition (unless `file` is false) and returns -4, -5, -6 or -7;
    // throws SQLError -1.
    int buildParamTransaction(char*& cursor, char isDeclare, bool file = true);
    static bool isMatchExt(char*& cursor, const char* word, int length);
    // The procedure of a {call} (IscConnectionNativeSql.cpp): false when the procedures catalog
    // does not list it; else its input and output counts and, when it has outputs, whether
    // rows can be selected from it. The counts and the flag are 0 and false first.
    bool getCountInputParamFromProcedure(const char* name, int& inputs, int& outputs,
                                         bool& selectable);

    CNodeParamTransaction* localParamTransaction; // owned; null when none
    Attachment* attachment;                       // one reference; null until attached
    CQmDll* clientLibrary;                        // the attachment's; not owned
    isc_db_handle databaseHandle;                 // copy of the attachment's handle
    InfoTransaction transactionInfo;              // the connection's own transaction
    LinkedList statements;                        // ListedStatement*, not owned
    IscDatabaseMetaData* metaData;                // owned; made on first request
    IscUserEvents* userEvents;                    // one reference; null until registered
    bool sharedInEnvironment;                     // member of `share`
    EnvShare* share;                              // one reference; the share it may join
    int useAppOdbcVersion;
    int useCount;

private:
    ~IscConnection();

    // The server error of a failed call as an object (thrown later by the caller).
    SQLError serverError(const ISC_STATUS* status);
    [[noreturn]] void throwServerError(const ISC_STATUS* status);
    // Ends the connection's transaction (or, for the retaining forms, its work) with one of the
    // client library's four transaction-ending calls. When that call fails, `recover` (when not
    // null) tries another way to end it, and the first failure is thrown.
    using EndCall = isc_commit_transaction_t (CQmDll::*)() const;
    void endTransaction(EndCall end, void (IscConnection::*recover)());
    [[noreturn]] static void notYetImplemented();
    void requireLibrary() const;
    void takeAttachment();
    void discardAttachment();
    // Ends the statements' own transactions (not those with an open cursor) and then the
    // connection's: with retaining when a cursor is open.
    void endAuto(bool commitWork);
    // close(): the connection's open transaction rolled back and the share left; then the
    // detach of the last holder of the attachment, whose failure is returned.
    void rollbackOpenWork();
    std::unique_ptr<SQLError> detachAttachment();
};

}  // namespace MorvexLibrary
