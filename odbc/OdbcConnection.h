#pragma once

// OdbcConnection: the ODBC connection handle. This is its first shape: the owning environment,
// the server connection and its open flag, the connection's settings and the methods that gather
// them (SQLConnect, SQLDriverConnect, SQLBrowseConnect: connection-string keywords, the data
// source's section of the ODBC initialisation file, file data sources, the out connection
// strings), the lock that SafeConnectThread takes, and the end of its transactions. Statements,
// descriptors, attributes and the attach itself join it with the connection handle.
//
// Settings persist across connect attempts: each connect function adds to them and the merge
// (expandConnectParameters) fills what is still empty. Connection-string values win over the
// data source, which wins over a file data source.

#include "OdbcObject.h"

namespace MorvexLibrary {
class Connection;
}

namespace TessaleoLibrary {

class OdbcEnv;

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

    explicit OdbcConnection(OdbcEnv* env);
    // Closes the server connection and leaves the environment's list.
    ~OdbcConnection() override;

    OdbcConnection* getConnection() override;
    int getType() override;

    // Attaches through the server access layer with the gathered settings; SQL_SUCCESS, or
    // SQL_ERROR with a record. Virtual so that the settings paths can be exercised without a
    // server.
    virtual SQLRETURN connect(const char* jdbcDriverName, const char* database,
                              const char* userName, const char* userPassword,
                              const char* roleName, const char* characterSet);
    // The mutex of the connection's attachment (through its DatabaseMetaData), for
    // SafeConnectThread.
    void Lock();
    void UnLock();
    // SQL_COMMIT or SQL_ROLLBACK of the connection's work; failures give SQL_ERROR "S1000".
    SQLRETURN sqlEndTran(int completionType);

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
    MorvexLibrary::Connection* connection; // the server connection; null while not connected
    bool connected;
    bool safeThread;   // SafeThread: the per-call lock; default on
    int loginTimeout;  // seconds (Timeout)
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

private:
    friend struct ConnectionSettings;

    // The ODBC version the application declared (decides the form of the echoed password).
    int applicationOdbcVersion() const;
    // The password as it is echoed in out connection strings.
    JString echoedPassword() const;
};

}  // namespace TessaleoLibrary
