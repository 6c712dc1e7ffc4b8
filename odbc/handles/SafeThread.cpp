#include "odbc/handles/SafeThread.h"

#include "odbc/handles/OdbcConnection.h"
#include "odbc/handles/OdbcEnv.h"

namespace TessaleoLibrary {

SafeEnvThread::SafeEnvThread(OdbcEnv* env) : env(env)
{
    if (env)
        env->LockEnv();
}

SafeEnvThread::~SafeEnvThread()
{
    if (env)
        env->UnLockEnv();
}

SafeConnectThread::SafeConnectThread(OdbcConnection* connection) : connection(nullptr)
{
    if (connection && connection->safeThread && connection->connected) {
        connection->Lock();
        this->connection = connection;
    }
}

SafeConnectThread::~SafeConnectThread()
{
    // The lock is the handle's own, so it is given back even when the call disconnected.
    if (connection)
        connection->UnLock();
}

}  // namespace TessaleoLibrary
