/*
 * Sets up and tears down a connection handle, passes its lock on to the server connection's
 * metadata object, and turns commit and rollback into ODBC return codes. The server connection
 * pointer starts null; while it is null, locking does nothing and ending a transaction succeeds.
 * An SQLException from a commit or rollback becomes an error record.
 */
#include "OdbcConnection.h"

#include "Connection.h"
#include "DatabaseMetaData.h"
#include "OdbcEnv.h"
#include "SQLException.h"

namespace TessaleoLibrary {

OdbcConnection::OdbcConnection(OdbcEnv* env)
    : env(env),
      connection(nullptr),
      connected(false),
      safeThread(true),
      loginTimeout(0),
      databaseAccess(0),
      optTpb(0),
      definedMask(0),
      quotedIdentifier(true),
      sensitiveIdentifier(false),
      autoQuotedIdentifier(false),
      dialect3(true),
      browseState(0)
{
}

OdbcConnection::~OdbcConnection()
{
    if (connection) {
        connection->close();
        connection = nullptr;
    }
    connected = false;
    // Told last, after the server connection is closed.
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

SQLRETURN OdbcConnection::connect(const char*, const char*, const char*, const char*,
                                  const char*, const char*)
{
    // The attach through the server access layer comes with the connection handle.
    return sqlReturn(SQL_ERROR, "HYC00", "Optional feature not implemented");
}

void OdbcConnection::Lock()
{
    // UnLock tests the pointer again, so it must not change between the two calls, or the lock and
    // its release no longer pair up.
    if (connection)
        connection->getMetaData()->LockThread();
}

void OdbcConnection::UnLock()
{
    if (connection)
        connection->getMetaData()->UnLockThread();
}

SQLRETURN OdbcConnection::sqlEndTran(int completionType)
{
    clearErrors();
    if (connection) {
        try {
            if (completionType == SQL_COMMIT)
                connection->commitAuto();
            else if (completionType == SQL_ROLLBACK)
                connection->rollbackAuto();
        } catch (MorvexLibrary::SQLException& exception) {
            postError("S1000", exception);
            return SQL_ERROR;
        }
    }
    return sqlSuccess();
}

}  // namespace TessaleoLibrary
