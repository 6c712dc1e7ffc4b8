/*
 * Implements the ODBC environment handle at the root of the handle tree. Connections made by
 * allocHandle are pushed onto a linked list, which sqlEndTran walks to finish their transactions
 * and connectionClosed shortens. When that list runs empty, the environment gives up its reference
 * to the shared environment object. The attribute and transaction calls start by clearing old
 * error records, so what can be read afterwards belongs to the latest call. The free function
 * allocateHandle creates environments itself and passes other requests to the parent handle.
 */
#include "odbc/handles/OdbcEnv.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "access/EnvironmentShare.h"
#include "odbc/handles/OdbcConnection.h"
#include "odbc/handles/OdbcError.h"
#include "odbc/handles/SafeThread.h"
#include "access/SQLException.h"

namespace TessaleoLibrary {

namespace {

JString environmentValue(const char* name, const char* defaultValue)
{
    const char* value = std::getenv(name);
    // A variable that is set but empty counts as unset, so ODBCINI="" still gives "ODBC.INI".
    return JString(value && *value ? value : defaultValue);
}

}  // namespace

OdbcEnv::OdbcEnv()
    : envShare(nullptr),
      connections(nullptr),
      odbcIniFileName(environmentValue("ODBCINI", "ODBC.INI")),
      odbcInstIniFileName(environmentValue("ODBCINST", "ODBCINST.INI")),
      odbcVersion(SQL_OV_ODBC3)
{
}

OdbcEnv::~OdbcEnv()
{
    // The application frees its connections first; any left over must not reach back here.
    for (OdbcConnection* connection = connections; connection;) {
        // The successor is read before the link is cleared, because the loop has no other way to
        // reach it.
        OdbcConnection* following = static_cast<OdbcConnection*>(connection->next);
        connection->env = nullptr;
        connection->next = nullptr;
        connection = following;
    }
    forgetShare();
}

void OdbcEnv::forgetShare()
{
    if (envShare)
        envShare->release();
    // Clearing the pointer makes a repeated call harmless: connectionClosed may already have
    // released the one reference when the destructor runs.
    envShare = nullptr;
}

OdbcConnection* OdbcEnv::getConnection()
{
    return nullptr;
}

int OdbcEnv::getType()
{
    return 0;
}

SQLRETURN OdbcEnv::allocHandle(int handleType, SQLHANDLE* outputHandle)
{
    clearErrors();
    // The output is nulled before the type check, so a refused request leaves a null handle rather
    // than an old value.
    if (outputHandle)
        *outputHandle = SQL_NULL_HANDLE;
    if (handleType != SQL_HANDLE_DBC || !outputHandle)
        return sqlReturn(SQL_ERROR, "HY000", "General Error");
    OdbcConnection* connection = new OdbcConnection(this);
    // Pushing at the head needs no walk: after allocating A and then B the list reads B, A.
    connection->next = connections;
    connections = connection;
    *outputHandle = static_cast<SQLHANDLE>(static_cast<OdbcObject*>(connection));
    return sqlSuccess();
}

// Unlinks by walking with a trailing pointer. Closing B in C, B, A stops with previous at C, which
// is then linked to A; closing the head C moves the list head to B instead. A connection that is
// not listed changes nothing in the chain.
void OdbcEnv::connectionClosed(OdbcConnection* connection)
{
    OdbcObject* previous = nullptr;
    for (OdbcObject* handle = connections; handle; previous = handle, handle = handle->next)
        if (handle == connection) {
            if (previous)
                previous->next = handle->next;
            else
                connections = static_cast<OdbcConnection*>(handle->next);
            handle->next = nullptr;
            break;
        }
    if (!connections)
        forgetShare();
}

SQLRETURN OdbcEnv::sqlSetEnvAttr(int attribute, SQLPOINTER value, int)
{
    clearErrors();
    switch (attribute) {
    case SQL_ATTR_ODBC_VERSION:
        // The attribute's integer travels in the pointer argument itself, so it is converted and
        // never dereferenced.
        odbcVersion = static_cast<int>(reinterpret_cast<std::intptr_t>(value));
        break;
    // These two attributes are accepted without being stored, so setting them does not alter what
    // sqlGetEnvAttr answers.
    case SQL_ATTR_CONNECTION_POOLING:
    case SQL_ATTR_OUTPUT_NTS:
        break;
    default:
        return sqlReturn(SQL_ERROR, "HYC00", "Optional feature not implemented");
    }
    return sqlSuccess();
}

SQLRETURN OdbcEnv::sqlGetEnvAttr(int attribute, SQLPOINTER value, int, SQLINTEGER* lengthPtr)
{
    clearErrors();
    SQLINTEGER answer;
    switch (attribute) {
    case SQL_ATTR_ODBC_VERSION:
        answer = SQL_OV_ODBC3;
        break;
    case SQL_ATTR_CONNECTION_POOLING:
        answer = SQL_CP_OFF;
        break;
    case SQL_ATTR_OUTPUT_NTS:
        answer = SQL_TRUE;
        break;
    default:
        return sqlReturn(SQL_ERROR, "HYC00", "Optional feature not implemented");
    }
    // Both outputs are optional; a null value pointer still lets the caller learn the length.
    if (value)
        *static_cast<SQLINTEGER*>(value) = answer;
    if (lengthPtr)
        *lengthPtr = sizeof(SQLINTEGER);
    return sqlSuccess();
}

SQLRETURN OdbcEnv::sqlEndTran(int completionType)
{
    clearErrors();
    // Checked before the loop, so a bad operation code leaves every connection's transaction
    // untouched.
    if (completionType != SQL_COMMIT && completionType != SQL_ROLLBACK)
        return sqlReturn(SQL_ERROR, "HY012", "Invalid transaction operation code");
    SQLRETURN answer = SQL_SUCCESS;
    for (OdbcObject* handle = connections; handle; handle = handle->next) {
        OdbcConnection* connection = static_cast<OdbcConnection*>(handle);
        if (!connection->connected)
            continue;
        // The guard lives for one pass of the loop, so it still covers the copying of the
        // connection's records below.
        SafeConnectThread guard(connection);
        SQLRETURN result = connection->sqlEndTran(completionType);
        // Success does not touch the answer: an error from the first connection survives a success
        // from the second.
        if (result == SQL_SUCCESS)
            continue;
        answer = result;
        // The application may read the failure on the environment it ended: the connection's
        // record (its state already that of the application's ODBC version) is copied here.
        for (OdbcError* record = connection->errors; result == SQL_ERROR && record;
             record = record->next) {
            OdbcError* copy = new OdbcError(record->nativeCode, record->sqlState, JString());
            // The constructor may choose a state from the native code and puts the driver prefix
            // in the message. Overwriting both fields keeps the state identical and stops the
            // prefix from appearing twice.
            std::memcpy(copy->sqlState, record->sqlState, sizeof copy->sqlState);
            copy->msg = record->msg;
            postError(copy);
        }
    }
    return answer;
}

SQLRETURN OdbcEnv::sqlDataSources(SQLUSMALLINT, SQLCHAR*, int, SQLSMALLINT*, SQLCHAR*, int,
                                  SQLSMALLINT*)
{
    return SQL_NO_DATA;
}

SQLRETURN OdbcEnv::sqlDrivers(SQLUSMALLINT, SQLCHAR*, int, SQLSMALLINT*, SQLCHAR*, int,
                              SQLSMALLINT*)
{
    return SQL_NO_DATA;
}

void OdbcEnv::LockEnv()
{
    mutex.lock();
}

void OdbcEnv::UnLockEnv()
{
    mutex.release();
}

SQLRETURN allocateHandle(int handleType, SQLHANDLE inputHandle, SQLHANDLE* outputHandle)
{
    if (handleType == SQL_HANDLE_ENV) {
        // No environment exists yet to hold a record, so these failures are reported by the return
        // code alone.
        if (!outputHandle)
            return SQL_ERROR;
        if (inputHandle) {
            *outputHandle = SQL_NULL_HANDLE;
            return SQL_ERROR;
        }
        *outputHandle = static_cast<SQLHANDLE>(static_cast<OdbcObject*>(new OdbcEnv));
        return SQL_SUCCESS;
    }
    if (!inputHandle)
        return SQL_INVALID_HANDLE;
    // The cast must mirror the one used when handles are given out, which goes through
    // OdbcObject*; storing another pointer type would break it.
    OdbcObject* parent = static_cast<OdbcObject*>(inputHandle);
    if (!outputHandle) {
        // The parent's allocHandle is not reached on this path, so old records are cleared here.
        parent->clearErrors();
        return parent->sqlReturn(SQL_ERROR, "HY009", "Invalid use of null pointer");
    }
    return parent->allocHandle(handleType, outputHandle);
}

}  // namespace TessaleoLibrary
