// Exported diagnostic functions: SQLGetDiagRec, SQLGetDiagField and the ODBC 2 SQLError. They
// read a handle's records under its connection's guard (none for an environment) and post none
// of their own, so a failure inside them is only answered with SQL_ERROR.

#include "odbc/exports/ExportFrame.h"
#include "odbc/handles/SafeThread.h"

using namespace TessaleoLibrary;

// Treats the handle as an OdbcObject whatever its kind and passes HandleType on unchecked, so
// judging it against the real object is left to sqlGetDiagRec.
DURODE_EXPORT SQLRETURN SQLGetDiagRec(SQLSMALLINT HandleType, SQLHANDLE Handle,
                                      SQLSMALLINT RecNumber, SQLCHAR* Sqlstate,
                                      SQLINTEGER* NativeError, SQLCHAR* MessageText,
                                      SQLSMALLINT BufferLength, SQLSMALLINT* TextLength)
{
    if (!Handle)
        return SQL_INVALID_HANDLE;
    OdbcObject* handle = asObject(Handle);
    // No object goes to exportCall: a record posted on this handle would change the very list the
    // caller is reading.
    return exportCall(nullptr, [&] {
        // Held until the read returns, so a call working under the same connection's guard cannot
        // change the records halfway through.
        SafeConnectThread guard(handle->getConnection());
        return handle->sqlGetDiagRec(HandleType, RecNumber, Sqlstate, NativeError, MessageText,
                                     BufferLength, TextLength);
    });
}

// The handle type is unnamed and unused here: the lookup runs on the object behind Handle,
// whatever type the caller states.
DURODE_EXPORT SQLRETURN SQLGetDiagField(SQLSMALLINT, SQLHANDLE Handle, SQLSMALLINT RecNumber,
                                        SQLSMALLINT DiagIdentifier, SQLPOINTER DiagInfo,
                                        SQLSMALLINT BufferLength, SQLSMALLINT* StringLength)
{
    if (!Handle)
        return SQL_INVALID_HANDLE;
    OdbcObject* handle = asObject(Handle);
    return exportCall(nullptr, [&] {
        SafeConnectThread guard(handle->getConnection());
        return handle->sqlGetDiagField(RecNumber, DiagIdentifier, DiagInfo, BufferLength,
                                       StringLength);
    });
}

// There is no record number in this form, so the choice of record falls to sqlError. With a
// statement and its connection both given, only the statement is asked; to reach the connection's
// records the caller passes a null statement.
DURODE_EXPORT SQLRETURN SQLError(SQLHENV EnvironmentHandle, SQLHDBC ConnectionHandle,
                                 SQLHSTMT StatementHandle, SQLCHAR* Sqlstate,
                                 SQLINTEGER* NativeError, SQLCHAR* MessageText,
                                 SQLSMALLINT BufferLength, SQLSMALLINT* TextLength)
{
    // The most specific handle given answers.
    SQLHANDLE given = StatementHandle    ? StatementHandle
                      : ConnectionHandle ? ConnectionHandle
                                         : EnvironmentHandle;
    // Reached with a null value only when all three handles are null.
    if (!given)
        return SQL_INVALID_HANDLE;
    OdbcObject* handle = asObject(given);
    return exportCall(nullptr, [&] {
        SafeConnectThread guard(handle->getConnection());
        return handle->sqlError(Sqlstate, NativeError, MessageText, BufferLength, TextLength);
    });
}
