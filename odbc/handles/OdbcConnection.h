#pragma once

// OdbcConnection: the ODBC connection handle. It holds the connection's settings and the methods
// that gather them (SQLConnect, SQLDriverConnect, SQLBrowseConnect: connection-string keywords,
// the data source's section of the ODBC initialisation file, file data sources, the out
// connection strings), attaches through the server access layer (createConnection and the
// Connection interface), answers the connection attributes, ends transactions, translates SQL
// for SQLNativeSql and disconnects.
//
// Settings persist across the calls of one connect (a browse runs over several calls) and are
// reset when the handle disconnects or a connect fails, so that a handle used again for another
// data source never attaches with what the previous one left. Connection-string values win over
// the data source, which wins over a file data source.
//
// Ownership: the handle owns its server connection (`connection`, closed at disconnect and in the
// destructor). It stays in its environment's list from allocation until it is deleted.

#include <atomic>

#include "access/base/Mutex.h"
#include "access/connection/Charsets.h"
#include "odbc/handles/OdbcObject.h"

namespace MorvexLibrary {
class Connection;
class DatabaseMetaData;
class UserEvents;
}

struct tagODBC_EVENTS_INFO;

namespace TessaleoLibrary {

class OdbcDesc;
class OdbcEnv;
class OdbcStatement;
enum OdbcDescType : int;

class OdbcConnection : public OdbcObject {
public:
    // Bits of `optTpb`.
    static constexpr int tpbReadOnly = 1;
    static constexpr int tpbNoWait = 2;
    // Bits of `definedMask`: the flag keywords met in a connection string.
    static constexpr int definedReadOnly = 0x01;
    static constexpr int definedNoWait = 0x02;
    static constexpr int definedDialect = 0x04;
    static constexpr int definedQuoted = 0x08;
    static constexpr int definedSensitive = 0x10;
    static constexpr int definedAutoQuoted = 0x20;
    static constexpr int definedSafeThread = 0x40;
    // A stored password longer than this is in its scrambled form.
    static constexpr int maxPlainPasswordLength = 40;

    // Driver-specific connection attributes.
    static constexpr int attrRegisterEvents = 201;   // register server events (event block)
    static constexpr int attrUpdateEvents = 202;     // take the counts of fired events
    static constexpr int attrRequeueEvents = 203;    // queue the registered events again
    static constexpr int attrEnvironmentShare = 4000;  // join (non-zero) or leave the share
    // Length of the application's event block of attribute 201.
    static constexpr int eventsBlockLength = 40;
    // Room added to the input length for the text SQLNativeSql translates into.
    static constexpr int nativeSqlExtra = 4096;

    explicit OdbcConnection(OdbcEnv* env);
    // Closes the server connection and leaves the environment's list.
    ~OdbcConnection() override;

    // SQL_HANDLE_STMT: a statement listed first; SQL_HANDLE_DESC: an application-allocated
    // descriptor. Both need the connection open ("08003"). Other types "HY000".
    SQLRETURN allocHandle(int handleType, SQLHANDLE* outputHandle) override;
    OdbcConnection* getConnection() override;
    int getType() override;

    // Attaches through the server access layer with the gathered settings; SQL_SUCCESS, or
    // SQL_ERROR with a record (and the settings reset). Virtual so that the settings paths can
    // be exercised without a server.
    virtual SQLRETURN connect(const char* jdbcDriverName, const char* database,
                              const char* userName, const char* userPassword,
                              const char* roleName, const char* characterSet);
    // The server connection connect() attaches: createConnection of the server access layer.
    // Virtual so that a server access layer of another build can be stood in.
    virtual MorvexLibrary::Connection* createServerConnection();
    // The server connection's DatabaseMetaData; null while not connected.
    MorvexLibrary::DatabaseMetaData* getMetaData();
    // The handle's call lock, for SafeConnectThread. It lives as long as the handle, so a
    // disconnect (which waits for it) never frees a lock that another call holds or waits for.
    void Lock();
    void UnLock();
    // SQL_COMMIT or SQL_ROLLBACK of the connection's work (in the environment share: of the
    // shared transaction, which then has nothing left for the other members). Another
    // completion type: "HY012"; not connected: "08003"; failures: SQL_ERROR with "HY000" for an
    // ODBC 3 application, "S1000" for an ODBC 2 one.
    SQLRETURN sqlEndTran(int completionType);
    // Refused with "25000" while any transaction of the connection holds pending work; else
    // commits, closes the server connection and resets the settings. A detach the server
    // refuses gives SQL_SUCCESS_WITH_INFO with "01002" (the handle is disconnected all the
    // same). Not connected: "08003", or the end of a browse.
    SQLRETURN sqlDisconnect();
    // The connection attributes. Integer values are written with their ODBC width (SQLULEN for
    // SQL_ATTR_ASYNC_ENABLE and SQL_ATTR_ODBC_CURSORS, else SQLUINTEGER) and that width goes
    // through the length pointer; text goes within `bufferLength` bytes with its full length.
    SQLRETURN sqlSetConnectAttr(int attribute, SQLPOINTER value, int length);
    SQLRETURN sqlGetConnectAttr(int attribute, SQLPOINTER value, int bufferLength,
                                SQLINTEGER* lengthPtr);
    // SQLNativeSql: the translated text within `bufferLength` bytes, its full length through
    // `lengthPtr`, "01004" when cut.
    SQLRETURN sqlNativeSql(const SQLCHAR* inStatementText, int textLength,
                           SQLCHAR* outStatementText, int bufferLength, SQLINTEGER* lengthPtr);
    // Deletes the statements and descriptors, then closes the server connection (when there is
    // one); the handle is then not connected. A failure of the close is posted as "01002" on
    // `reportTo` when one is given.
    void releaseObjects(OdbcObject* reportTo = nullptr);
    // "HY000" for an ODBC 3 application, "S1000" for an ODBC 2 one.
    const char* generalErrorState() const;

    // --- statements and descriptors (OdbcConnectionHandles.cpp) ---
    // A descriptor of that role for this connection, listed first (statements make their
    // implicit ones through it).
    OdbcDesc* allocDescriptor(OdbcDescType type);
    // Unlink the handle from its list (nothing when it is not listed).
    void statementDeleted(OdbcStatement* statement);
    // Statements using the descriptor as their ARD or APD return to their implicit one.
    void descriptorDeleted(OdbcDesc* descriptor);
    // The descriptor's records are about to go: statements drop their bindings into them.
    void descriptorRecordsRemoved(OdbcDesc* descriptor);
    // Deletes every statement, then every descriptor still listed.
    void releaseHandles();
    // Returns every setting gathered by the connect functions to its initial value. The handle's
    // attributes (login timeout, autocommit, isolation, ...) stay.
    void resetSettings();

    // SQLGetFunctions: SQL_API_ALL_FUNCTIONS fills 100 flags, SQL_API_ODBC3_ALL_FUNCTIONS the
    // 250-word bitmap, any other identifier one flag. A function is supported when the driver
    // lists it and its library exports it (0 for every other identifier).
    SQLRETURN sqlGetFunctions(SQLUSMALLINT functionId, SQLUSMALLINT* supported);
    // SQLGetInfo: table answers and answers from the settings and the server; texts within
    // `bufferLength` bytes with their full length and "01004" when cut.
    SQLRETURN sqlGetInfo(int infoType, SQLPOINTER ptr, int bufferLength,
                         SQLSMALLINT* actualLength);

    // --- settings (ConnectionSettings.cpp) ---
    SQLRETURN sqlConnect(const SQLCHAR* serverName, int serverNameLength,
                         const SQLCHAR* userName, int userNameLength,
                         const SQLCHAR* authentication, int authenticationLength);
    SQLRETURN sqlDriverConnect(SQLHWND windowHandle, const SQLCHAR* connectString,
                               int connectStringLength, SQLCHAR* outConnectString,
                               int outBufferLength, SQLSMALLINT* outLength, int completion);
    SQLRETURN sqlBrowseConnect(const SQLCHAR* browseString, int browseStringLength,
                               SQLCHAR* outConnectString, int outBufferLength,
                               SQLSMALLINT* outLength);
    // Fills the empty settings from the data source (or the file data source); an empty
    // `jdbcDriver` then becomes "Morvex".
    void expandConnectParameters();
    // The key's value in the section `dsn` of the data-source initialisation file, else empty.
    JString readAttribute(const char* key);
    // The key's value in the section "ODBC" of the file data source `fileDsn`, else empty.
    JString readAttributeFileDSN(const char* key);
    // Writes the key into the section "ODBC" of the file data source `saveDsn`.
    bool writeAttributeFileDSN(const char* key, const char* value);
    // Writes the settings to the file data source `saveDsn`.
    void saveConnectParameters();

    OdbcEnv* env;                          // owning environment; null once it is gone
    OdbcStatement* statements;             // newest first, chained through `next`; owned
    OdbcDesc* descriptors;                 // every descriptor made here, newest first; owned
    MorvexLibrary::Connection* connection; // the server connection; null while not connected
    std::atomic<bool> connected;           // read by other threads' call guards
    bool safeThread;   // SafeThread: the per-call lock; default on
    int loginTimeout;  // seconds (Timeout, or SQL_ATTR_LOGIN_TIMEOUT)
    int attributeLoginTimeout;  // the last SQL_ATTR_LOGIN_TIMEOUT, kept when settings reset
    JString dsn;
    JString description;
    JString fileDsn;
    JString saveDsn;
    JString databaseName;
    int databaseAccess;  // 1: create when it cannot be opened (DbnameAlways, CREATE_DB); 2: drop
    JString client;
    JString user;
    JString password;  // always the plain password
    JString role;
    JString charset;
    JString jdbcDriver;
    JString pageSize;
    int optTpb;  // tpbReadOnly, tpbNoWait
    int definedMask;
    JString useSchemaIdentifier;
    JString lockTimeoutWaitTransactions;
    bool quotedIdentifier;
    bool sensitiveIdentifier;
    bool autoQuotedIdentifier;
    bool dialect3;
    int browseState;  // 0 none, 1 source named (merged), 2 user data given, 3 database given
    JString serverName;  // cached answer of SQL_SERVER_NAME; emptied at disconnect
    int asyncEnable;     // SQL_ATTR_ASYNC_ENABLE, stored only
    bool autoCommit;     // SQL_ATTR_AUTOCOMMIT, applied at connect and when set
    int accessMode;      // SQL_ATTR_ACCESS_MODE, stored only
    int transactionIsolation;  // SQL_ATTR_TXN_ISOLATION, applied at connect and when set
    int odbcCursors;           // SQL_ATTR_ODBC_CURSORS
    int statementNumber;       // handed to each new statement (its default cursor name)
    int charsetCode;           // the connection's character set, taken at connect
    MorvexLibrary::WcsToMbsFunction wcsToMbs;  // its converters, taken at connect
    MorvexLibrary::MbsToWcsFunction mbsToWcs;
    // Server events (OdbcConnectionEvents.cpp): the notifier, one reference held, and the
    // driver's copy of the application's event block, owned; the copy is the argument of the
    // queued request, so it is freed only once the server connection (and with it the request)
    // is gone. Both null until attribute 201 registers events.
    MorvexLibrary::UserEvents* userEvents = nullptr;
    tagODBC_EVENTS_INFO* eventsInfo = nullptr;

private:
    friend struct ConnectionSettings;

    Mutex callLock;  // SafeConnectThread's lock

    // Writes an integer attribute value of type T (and its width through `lengthPtr`).
    template <typename T>
    SQLRETURN integerAttribute(T number, SQLPOINTER value, SQLINTEGER* lengthPtr);
    // Attributes 201 to 203 and 4000.
    SQLRETURN setDriverAttribute(int attribute, SQLPOINTER value, int length);
    // Attribute 201: registers the events of the application's block.
    SQLRETURN initUserEvents(SQLPOINTER block);
    // Attribute 202: applies the updated block of `length` bytes and copies every event's count
    // and changed flag into the application's entries.
    SQLRETURN updateResultEvents(SQLPOINTER updated, int length);
    // Attribute 203: queues the registered events again.
    SQLRETURN requeueEvents();
    void deleteEventsInfo();
    // The environment forgets its share once none of its connections is connected.
    void forgetShareIfUnused();
    // The environment's own share (made at its first connect) becomes the one this server
    // connection joins with attribute 4000.
    void takeEnvironmentShare(MorvexLibrary::Connection* server);
    // SQL_HANDLE_STMT and SQL_HANDLE_DESC of allocHandle.
    SQLRETURN allocChildHandle(int handleType, SQLHANDLE* outputHandle);

    // The ODBC version the application declared (decides the form of the echoed password).
    int applicationOdbcVersion() const;
    // The password as it is echoed in out connection strings.
    JString echoedPassword() const;
};

}  // namespace TessaleoLibrary
