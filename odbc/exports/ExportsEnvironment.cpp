// Exported environment functions: allocating and freeing handles, the environment attributes,
// data-source and driver enumeration, and the end of transactions (ODBC 3 and ODBC 2 forms).

#include "odbc/exports/ExportFrame.h"
#include "odbc/exports/ExportHandles.h"
#include "odbc/handles/SafeThread.h"

using namespace TessaleoLibrary;

// Allocation runs under the guard of the parent: none for an environment, the environment's for a
// connection, the connection's for a statement or a descriptor. The parent also goes to exportCall
// as the object of the call; an environment has no parent, so nullptr goes instead.
DURODE_EXPORT SQLRETURN SQLAllocHandle(SQLSMALLINT HandleType, SQLHANDLE InputHandle,
                                       SQLHANDLE* OutputHandle)
{
    switch (HandleType) {
    case SQL_HANDLE_ENV:
        // Environments take no lock (SafeDllThread locks nothing).
        return exportCall(nullptr,
                          [&] { return allocateHandle(HandleType, InputHandle, OutputHandle); });
    case SQL_HANDLE_DBC:
        // HandleType names the new object, not InputHandle, so the cast is one level up: an
        // environment here, a connection in the next case.
        return exportCall(asObject(InputHandle), [&] {
            SafeEnvThread guard(asEnv(InputHandle));
            return allocateHandle(HandleType, InputHandle, OutputHandle);
        });
    case SQL_HANDLE_STMT:
    case SQL_HANDLE_DESC:
        return exportCall(asObject(InputHandle), [&] {
            SafeConnectThread guard(asConnection(InputHandle));
            return allocateHandle(HandleType, InputHandle, OutputHandle);
        });
    default:
        // An unknown type is refused before any handle is used, and OutputHandle is left as it
        // was.
        return SQL_INVALID_HANDLE;
    }
}

// Same path as SQLAllocHandle with SQL_HANDLE_ENV: no parent and no guard.
DURODE_EXPORT SQLRETURN SQLAllocEnv(SQLHENV* EnvironmentHandle)
{
    return exportCall(nullptr, [&] {
        return allocateHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, EnvironmentHandle);
    });
}

// Same frame and guard as the SQL_HANDLE_DBC case of SQLAllocHandle; a change to one belongs in
// the other.
DURODE_EXPORT SQLRETURN SQLAllocConnect(SQLHENV EnvironmentHandle, SQLHDBC* ConnectionHandle)
{
    return exportCall(asObject(EnvironmentHandle), [&] {
        SafeEnvThread guard(asEnv(EnvironmentHandle));
        return allocateHandle(SQL_HANDLE_DBC, EnvironmentHandle, ConnectionHandle);
    });
}

namespace {

// Shared by SQLFreeHandle and SQLFreeConnect, which differ in their answer to null: the first
// reaches the check here and gets SQL_INVALID_HANDLE, the second answers SQL_SUCCESS without
// calling.
SQLRETURN freeConnection(SQLHDBC handle)
{
    if (!handle)
        return SQL_INVALID_HANDLE;
    OdbcConnection* connection = asConnection(handle);
    return exportCall(connection, [&] {
        // The guard is released after the delete, so it has to belong to an object that outlives
        // the connection. The env pointer is read here, while the connection still exists.
        SafeEnvThread guard(connection->env);
        delete connection;
        return SQL_SUCCESS;
    });
}

}  // namespace

// HandleType alone picks the class the pointer is cast to, so it must match the kind of handle
// that was allocated.
DURODE_EXPORT SQLRETURN SQLFreeHandle(SQLSMALLINT HandleType, SQLHANDLE Handle)
{
    switch (HandleType) {
    case SQL_HANDLE_ENV:
        if (!Handle)
            return SQL_INVALID_HANDLE;
        // The environment is gone when the call ends and has no parent, so there is no object to
        // give to exportCall.
        return exportCall(nullptr, [&] {
            delete asEnv(Handle);
            return SQL_SUCCESS;
        });
    case SQL_HANDLE_DBC:
        return freeConnection(Handle);
    case SQL_HANDLE_STMT:
        // The null check and the guard are inside freeStatement, which SQLFreeStmt also uses for
        // SQL_DROP.
        return freeStatement(Handle);
    case SQL_HANDLE_DESC:
        return freeDescriptor(Handle);
    default:
        return SQL_INVALID_HANDLE;
    }
}

// Needs no null check, since delete does nothing on a null pointer. A null environment thus gives
// SQL_SUCCESS here but SQL_INVALID_HANDLE from SQLFreeHandle.
DURODE_EXPORT SQLRETURN SQLFreeEnv(SQLHENV EnvironmentHandle)
{
    return exportCall(nullptr, [&] {
        delete asEnv(EnvironmentHandle);
        return SQL_SUCCESS;
    });
}

DURODE_EXPORT SQLRETURN SQLFreeConnect(SQLHDBC ConnectionHandle)
{
    if (!ConnectionHandle)
        return SQL_SUCCESS;
    return freeConnection(ConnectionHandle);
}

// Runs without SafeEnvThread, as SQLGetEnvAttr does, while the enumeration and transaction
// functions below take it.
DURODE_EXPORT SQLRETURN SQLSetEnvAttr(SQLHENV EnvironmentHandle, SQLINTEGER Attribute,
                                      SQLPOINTER Value, SQLINTEGER StringLength)
{
    if (!EnvironmentHandle)
        return SQL_INVALID_HANDLE;
    return exportCall(asObject(EnvironmentHandle), [&] {
        return asEnv(EnvironmentHandle)->sqlSetEnvAttr(Attribute, Value, StringLength);
    });
}

DURODE_EXPORT SQLRETURN SQLGetEnvAttr(SQLHENV EnvironmentHandle, SQLINTEGER Attribute,
                                      SQLPOINTER Value, SQLINTEGER BufferLength,
                                      SQLINTEGER* StringLength)
{
    if (!EnvironmentHandle)
        return SQL_INVALID_HANDLE;
    return exportCall(asObject(EnvironmentHandle), [&] {
        return asEnv(EnvironmentHandle)->sqlGetEnvAttr(Attribute, Value, BufferLength,
                                                       StringLength);
    });
}

// Direction can ask for the next entry, so the place in the list has to outlast one call. The
// guard keeps two threads from advancing it on the same environment at once.
DURODE_EXPORT SQLRETURN SQLDataSources(SQLHENV EnvironmentHandle, SQLUSMALLINT Direction,
                                       SQLCHAR* ServerName, SQLSMALLINT BufferLength1,
                                       SQLSMALLINT* NameLength1, SQLCHAR* Description,
                                       SQLSMALLINT BufferLength2, SQLSMALLINT* NameLength2)
{
    if (!EnvironmentHandle)
        return SQL_INVALID_HANDLE;
    OdbcEnv* env = asEnv(EnvironmentHandle);
    return exportCall(env, [&] {
        SafeEnvThread guard(env);
        return env->sqlDataSources(Direction, ServerName, BufferLength1, NameLength1,
                                   Description, BufferLength2, NameLength2);
    });
}

// Framed and guarded as SQLDataSources is, so the two enumerations of one environment cannot
// overlap either.
DURODE_EXPORT SQLRETURN SQLDrivers(SQLHENV EnvironmentHandle, SQLUSMALLINT Direction,
                                   SQLCHAR* DriverDescription, SQLSMALLINT BufferLength1,
                                   SQLSMALLINT* DescriptionLength, SQLCHAR* DriverAttributes,
                                   SQLSMALLINT BufferLength2, SQLSMALLINT* AttributesLength)
{
    if (!EnvironmentHandle)
        return SQL_INVALID_HANDLE;
    OdbcEnv* env = asEnv(EnvironmentHandle);
    return exportCall(env, [&] {
        SafeEnvThread guard(env);
        return env->sqlDrivers(Direction, DriverDescription, BufferLength1, DescriptionLength,
                               DriverAttributes, BufferLength2, AttributesLength);
    });
}

namespace {

// Serves both SQLEndTran and SQLTransact. The completion type is an int because one caller has a
// signed and the other an unsigned 16-bit value; both fit without changing.
SQLRETURN endEnvironment(OdbcEnv* env, int completionType)
{
    return exportCall(env, [&] {
        // Only the environment is guarded at this level; how the connections are reached is up to
        // OdbcEnv::sqlEndTran.
        SafeEnvThread guard(env);
        return env->sqlEndTran(completionType);
    });
}

// Counterpart of endEnvironment for a single connection, under that connection's own guard.
SQLRETURN endConnection(OdbcConnection* connection, int completionType)
{
    return exportCall(connection, [&] {
        SafeConnectThread guard(connection);
        return connection->sqlEndTran(completionType);
    });
}

}  // namespace

// Transactions end on an environment or a connection only, so a statement or descriptor handle
// gets SQL_INVALID_HANDLE. CompletionType is not checked here but passed to the object's
// sqlEndTran.
DURODE_EXPORT SQLRETURN SQLEndTran(SQLSMALLINT HandleType, SQLHANDLE Handle,
                                   SQLSMALLINT CompletionType)
{
    if (!Handle)
        return SQL_INVALID_HANDLE;
    switch (HandleType) {
    case SQL_HANDLE_ENV:
        return endEnvironment(asEnv(Handle), CompletionType);
    case SQL_HANDLE_DBC:
        return endConnection(asConnection(Handle), CompletionType);
    default:
        return SQL_INVALID_HANDLE;
    }
}

DURODE_EXPORT SQLRETURN SQLTransact(SQLHENV EnvironmentHandle, SQLHDBC ConnectionHandle,
                                    SQLUSMALLINT CompletionType)
{
    // An environment handle ends every connection's work; the connection handle is then unused.
    if (EnvironmentHandle)
        return endEnvironment(asEnv(EnvironmentHandle), CompletionType);
    // Reached only with a null environment, so ending the work of one connection requires passing
    // null for the environment.
    if (ConnectionHandle)
        return endConnection(asConnection(ConnectionHandle), CompletionType);
    return SQL_INVALID_HANDLE;
}
