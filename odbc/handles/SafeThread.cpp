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
    if (connection && connection->connected)
        connection->UnLock();
}

}  // namespace TessaleoLibrary
