/*
 * Runs the life of a connection handle from attaching, through ending transactions, to
 * disconnecting. connect() works on a local server connection and hands it to the handle only when
 * every step has succeeded; a failed attempt is closed and its settings are dropped. Disconnecting
 * and destroying share releaseObjects(), which takes things down in a fixed order and can run
 * twice. The environment's share is created and forgotten under the environment's lock, as several
 * connections use it.
 */
#include "odbc/handles/OdbcConnection.h"

#include "access/Connection.h"
#include "access/DatabaseMetaData.h"
#include "access/EnvironmentShare.h"
#include "odbc/handles/DriverVersion.h"
#include "access/Factories.h"
#include "odbc/handles/OdbcEnv.h"
#include "odbc/handles/OdbcError.h"
#include "access/Properties.h"
#include "access/SQLException.h"
#include "access/UserEvents.h"
#include "odbc/handles/SafeThread.h"

namespace TessaleoLibrary {

namespace {

// Used when attaching raises an SQLException. A build mismatch and a failed allocation report
// states of their own.
const char connectState[] = "08004";

// Ends a server connection that failed to connect; what its close says adds nothing to the
// failure being reported.
void closeQuietly(MorvexLibrary::Connection* server)
{
    // connect() calls this from its catch blocks, where an exception escaping from close() would
    // skip the reset of the settings and replace the failure being handled.
    try {
        server->close();
    } catch (...) {
    }
}

// Lets a null argument pass through "%s" formatting, the property list and the database name as
// empty text.
const char* orEmpty(const char* text)
{
    return text ? text : "";
}

const char* yesNo(bool flag)
{
    return flag ? "Y" : "N";
}

// The property list handed to openDatabase, released on every path.
class ConnectProperties {
public:
    explicit ConnectProperties(MorvexLibrary::Connection* server)
        : list(server->allocProperties())
    {
    }
    ~ConnectProperties()
    {
        if (list)
            list->release();
    }
    // A copy would release the same list a second time.
    ConnectProperties(const ConnectProperties&) = delete;
    ConnectProperties& operator=(const ConnectProperties&) = delete;

    void put(const char* name, const char* value) { list->putValue(name, orEmpty(value)); }
    MorvexLibrary::Properties* get() const { return list; }

private:
    MorvexLibrary::Properties* list;
};

}  // namespace

// A setting needs the same default here and in resetSettings(), or a handle used again would start
// differently from a new one.
OdbcConnection::OdbcConnection(OdbcEnv* env)
    : env(env),
      statements(nullptr),
      descriptors(nullptr),
      connection(nullptr),
      connected(false),
      safeThread(true),
      loginTimeout(0),
      attributeLoginTimeout(0),
      databaseAccess(0),
      optTpb(0),
      definedMask(0),
      quotedIdentifier(true),
      sensitiveIdentifier(false),
      autoQuotedIdentifier(false),
      dialect3(true),
      browseState(0),
      asyncEnable(SQL_ASYNC_ENABLE_OFF),
      autoCommit(true),
      accessMode(SQL_MODE_READ_WRITE),
      transactionIsolation(SQL_TXN_READ_COMMITTED),
      odbcCursors(SQL_CUR_USE_DRIVER),
      statementNumber(0),
      charsetCode(0),
      // Before a connection names its character set, text is UTF-8, the platform's form of
      // paths and settings, whatever the process locale.
      wcsToMbs(MorvexLibrary::adressWcsToMbs(MorvexLibrary::utf8CharsetId)),
      mbsToWcs(MorvexLibrary::adressMbsToWcs(MorvexLibrary::utf8CharsetId))
{
}

OdbcConnection::~OdbcConnection()
{
    // No object is passed to report to, since the handle and its records are about to disappear.
    releaseObjects();
    if (env)
        env->connectionClosed(this);
}

OdbcConnection* OdbcConnection::getConnection()
{
    return this;
}

int OdbcConnection::getType()
{
    return 1;
}

SQLRETURN OdbcConnection::allocHandle(int handleType, SQLHANDLE* outputHandle)
{
    clearErrors();
    // Cleared before any check, so that a failed call leaves a null handle instead of an old
    // value.
    if (outputHandle)
        *outputHandle = SQL_NULL_HANDLE;
    if (handleType == SQL_HANDLE_STMT || handleType == SQL_HANDLE_DESC)
        return allocChildHandle(handleType, outputHandle);
    return sqlReturn(SQL_ERROR, "HY000", "General Error");
}

MorvexLibrary::Connection* OdbcConnection::createServerConnection()
{
    return createConnection();
}

MorvexLibrary::DatabaseMetaData* OdbcConnection::getMetaData()
{
    return connection ? connection->getMetaData() : nullptr;
}

SQLRETURN OdbcConnection::connect(const char* jdbcDriverName, const char* database,
                                  const char* userName, const char* userPassword,
                                  const char* roleName, const char* characterSet)
{
    MorvexLibrary::Connection* server = createServerConnection();
    if (!server)
        return sqlReturn(SQL_ERROR, "HY001", "Memory allocation error");
    // Compared before the database is opened, so a server access layer of another build is turned
    // away while there is nothing to detach.
    if (server->getDriverBuildKey() != localBuildKey) {
        closeQuietly(server);
        JString text;
        text.Format(" Unable to load %s Library : can't find ver. %s ", orEmpty(jdbcDriverName),
                    driverVersion);
        resetSettings();
        forgetShareIfUnused();
        return sqlReturn(SQL_ERROR, "HY000", text);
    }

    try {
        {
            // The inner block ends the property list's life right after openDatabase(). If that
            // call throws, unwinding releases the list before the catch block closes the server
            // connection.
            ConnectProperties properties(server);
            properties.put("user", userName);
            properties.put("password", userPassword);
            properties.put("role", roleName);
            properties.put("charset", characterSet);
            properties.put("client", client);
            properties.put("dsn", dsn);
            properties.put("dialect", dialect3 ? "3" : "1");
            properties.put("quoted", yesNo(quotedIdentifier));
            properties.put("sensitive", yesNo(sensitiveIdentifier));
            properties.put("autoQuoted", yesNo(autoQuotedIdentifier));
            properties.put("databaseAccess",
                           databaseAccess == 1 ? "1" : databaseAccess == 2 ? "2" : "0");
            properties.put("useSchema", useSchemaIdentifier);
            properties.put("useLockTimeout", lockTimeoutWaitTransactions);
            properties.put("pagesize", pageSize);
            // Zero leaves the property out altogether instead of sending "0"; a login timeout of
            // 15 is sent as "15".
            if (loginTimeout != 0) {
                JString timeout;
                timeout.Format("%d", loginTimeout);
                properties.put("timeout", timeout);
            }
            server->openDatabase(orEmpty(database), properties.get());
        }
        takeEnvironmentShare(server);
        // Attributes set on the handle before it was connected take effect here, on the open
        // connection.
        server->setAutoCommit(autoCommit);
        server->setTransactionIsolation(transactionIsolation);
        server->setExtInitTransaction(optTpb);
        server->setUseAppOdbcVersion(env ? env->odbcVersion : SQL_OV_ODBC3);
        // From here on text is converted with the connection's own character set in place of the
        // UTF-8 converters chosen by the constructor.
        charsetCode = server->getConnectionCharsetCode();
        wcsToMbs = server->getConnectionWcsToMbs();
        mbsToWcs = server->getConnectionMbsToWcs();
    } catch (MorvexLibrary::SQLException& exception) {
        closeQuietly(server);
        // The attachment hides the password in the server's texts.
        JString text(exception.getText());
        int sqlCode = exception.getSqlcode();
        resetSettings();
        forgetShareIfUnused();
        postError(new OdbcError(sqlCode, connectState, text));
        return SQL_ERROR;
    } catch (...) {
        // Other exceptions get the same cleanup but no error record, and travel on to the caller.
        closeQuietly(server);
        resetSettings();
        forgetShareIfUnused();
        throw;
    }
    // Set last, and `connected` after `connection`, so that a thread that sees the flag set also
    // finds the pointer in place.
    connection = server;
    connected = true;
    return SQL_SUCCESS;
}

void OdbcConnection::takeEnvironmentShare(MorvexLibrary::Connection* server)
{
    if (!env)
        return;
    // The lock covers both the test and the creation, so two connections attaching at the same
    // time end up with one share.
    SafeEnvThread guard(env);
    if (!env->envShare)
        env->envShare = server->getEnvironmentShare()->createShare();
    server->setEnvironmentShare(env->envShare);
}

void OdbcConnection::Lock()
{
    callLock.lock();
}

void OdbcConnection::UnLock()
{
    callLock.release();
}

const char* OdbcConnection::generalErrorState() const
{
    return env && env->odbcVersion == static_cast<int>(SQL_OV_ODBC2) ? "S1000" : "HY000";
}

SQLRETURN OdbcConnection::sqlEndTran(int completionType)
{
    clearErrors();
    // Checked before the connection, so a wrong code on an unconnected handle gives "HY012" and
    // not "08003".
    if (completionType != SQL_COMMIT && completionType != SQL_ROLLBACK)
        return sqlReturn(SQL_ERROR, "HY012", "Invalid transaction operation code");
    if (!connected || !connection)
        return sqlReturn(SQL_ERROR, "08003", "Connection does not exist");
    try {
        if (completionType == SQL_COMMIT)
            connection->commitAuto();
        else
            connection->rollbackAuto();
    } catch (MorvexLibrary::SQLException& exception) {
        postError(generalErrorState(), exception);
        return SQL_ERROR;
    }
    return sqlSuccess();
}

SQLRETURN OdbcConnection::sqlDisconnect()
{
    clearErrors();
    if (!connected) {
        if (browseState == 0)
            return sqlReturn(SQL_ERROR, "08003", "Connection does not exist");
        // Ends a browse under way: what it gathered is dropped with it.
        browseState = 0;
        resetSettings();
        return sqlSuccess();
    }
    if (connection) {
        try {
            // Returns before anything is released: the handle stays connected, and the application
            // can end its transaction and disconnect again. A failing commit below leaves it
            // connected too.
            if (connection->getTransactionPending())
                return sqlReturn(SQL_ERROR, "25000", "Invalid transaction state");
            connection->commit();
        } catch (MorvexLibrary::SQLException& exception) {
            postError("HY000", exception);
            return SQL_ERROR;
        }
    }
    // Must come before forgetShareIfUnused(), which would otherwise still count this handle as
    // connected.
    releaseObjects(this);
    resetSettings();
    forgetShareIfUnused();
    return sqlSuccess();
}

void OdbcConnection::releaseObjects(OdbcObject* reportTo)
{
    // Statements and descriptors go first, while the server connection they belong to is still
    // open.
    releaseHandles();
    // The fields are emptied before close() is called, so the handle counts as disconnected even
    // when closing throws, and a later call from the destructor finds nothing left to close.
    MorvexLibrary::Connection* server = connection;
    connection = nullptr;
    connected = false;
    if (userEvents) {
        userEvents->release();
        userEvents = nullptr;
    }
    if (!server) {
        deleteEventsInfo();
        return;
    }
    try {
        server->close();
    } catch (MorvexLibrary::SQLException& exception) {
        // The server connection is gone either way (a refused detach shuts the attachment
        // down); the disconnect says what was lost.
        if (reportTo)
            reportTo->postError("01002", exception);
    } catch (...) {
        // Nobody to report it to.
    }
    // Closing cancelled the queued event request: no event routine gets the copy any more.
    deleteEventsInfo();
}

void OdbcConnection::resetSettings()
{
    // Everything a connect function or the merge may have filled.
    dsn = "";
    description = "";
    fileDsn = "";
    saveDsn = "";
    databaseName = "";
    databaseAccess = 0;
    client = "";
    user = "";
    password = "";
    role = "";
    charset = "";
    jdbcDriver = "";
    pageSize = "";
    // A timeout from a connection string lasts for one connection. With the attribute at 30 and a
    // string asking for 5, the value returns to 30 here.
    loginTimeout = attributeLoginTimeout;
    optTpb = 0;
    definedMask = 0;
    useSchemaIdentifier = "";
    lockTimeoutWaitTransactions = "";
    quotedIdentifier = true;
    sensitiveIdentifier = false;
    autoQuotedIdentifier = false;
    dialect3 = true;
    safeThread = true;
    serverName = "";
}

void OdbcConnection::forgetShareIfUnused()
{
    if (!env)
        return;
    SafeEnvThread guard(env);
    // One connected handle is enough to keep the share. Of two connections, the first to
    // disconnect leaves it in place and the second has it forgotten.
    for (OdbcObject* handle = env->connections; handle; handle = handle->next)
        if (static_cast<OdbcConnection*>(handle)->connected)
            return;
    env->forgetShare();
}

}  // namespace TessaleoLibrary
