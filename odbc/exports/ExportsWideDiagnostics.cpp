// Wide diagnostic functions: SQLGetDiagRecW, SQLGetDiagFieldW and the ODBC 2 SQLErrorW. Like their
// ANSI twins they read a handle's records under its connection's guard (none for an environment)
// and post none of their own: a cut text answers SQL_SUCCESS_WITH_INFO without a record, and a
// negative buffer length SQL_ERROR. Messages go through the converters of the handle's
// connection; the connection name, a setting, through the platform's.

#include "odbc/exports/ExportFrame.h"
#include "odbc/exports/WideText.h"
#include "odbc/handles/SafeThread.h"

using namespace TessaleoLibrary;

namespace {

bool textDiagnosticField(int identifier)
{
    switch (identifier) {
    case SQL_DIAG_SQLSTATE:
    case SQL_DIAG_MESSAGE_TEXT:
    case SQL_DIAG_DYNAMIC_FUNCTION:
    case SQL_DIAG_CLASS_ORIGIN:
    case SQL_DIAG_SUBCLASS_ORIGIN:
    case SQL_DIAG_CONNECTION_NAME:
    case SQL_DIAG_SERVER_NAME:
        return true;
    default:
        return false;
    }
}

// The message of one record and its SQLSTATE; `call` is the handle method writing them.
template <typename Call>
SQLRETURN wideRecord(OdbcObject& handle, SQLWCHAR* sqlState, SQLWCHAR* messageText,
                     SQLSMALLINT bufferLength, SQLSMALLINT* textLength, bool mayRepeat,
                     int messageBytes, Call&& call)
{
    if (bufferLength < 0)
        return SQL_ERROR;
    WideState state(sqlState);
    WideResult<SQLSMALLINT> message(messageText, bufferLength, textLength, false, messageBytes);
    SQLRETURN answer = callWithResults(
        nullptr, connectionConverters(handle.getConnection()), mayRepeat,
        [&] { return call(state.narrow(), message); }, message);
    if (answered(answer))
        state.finish();
    return answer;
}

}  // namespace

DURODE_EXPORT SQLRETURN SQLGetDiagRecW(SQLSMALLINT HandleType, SQLHANDLE Handle,
                                       SQLSMALLINT RecNumber, SQLWCHAR* Sqlstate,
                                       SQLINTEGER* NativeError, SQLWCHAR* MessageText,
                                       SQLSMALLINT BufferLength, SQLSMALLINT* TextLength)
{
    if (!Handle)
        return SQL_INVALID_HANDLE;
    OdbcObject* handle = asObject(Handle);
    return exportCall(nullptr, [&] {
        SafeConnectThread guard(handle->getConnection());
        return wideRecord(*handle, Sqlstate, MessageText, BufferLength, TextLength, true, 0,
                          [&](SQLCHAR* state, WideResult<SQLSMALLINT>& message) {
                              return handle->sqlGetDiagRec(HandleType, RecNumber, state,
                                                           NativeError, message.narrow(),
                                                           message.room(),
                                                           message.lengthCell());
                          });
    });
}

DURODE_EXPORT SQLRETURN SQLGetDiagFieldW(SQLSMALLINT, SQLHANDLE Handle, SQLSMALLINT RecNumber,
                                         SQLSMALLINT DiagIdentifier, SQLPOINTER DiagInfo,
                                         SQLSMALLINT BufferLength, SQLSMALLINT* StringLength)
{
    if (!Handle)
        return SQL_INVALID_HANDLE;
    OdbcObject* handle = asObject(Handle);
    return exportCall(nullptr, [&] {
        SafeConnectThread guard(handle->getConnection());
        if (!textDiagnosticField(DiagIdentifier))
            return handle->sqlGetDiagField(RecNumber, DiagIdentifier, DiagInfo, BufferLength,
                                           StringLength);
        if (BufferLength < 0)
            return static_cast<SQLRETURN>(SQL_ERROR);
        WideResult<SQLSMALLINT> out(static_cast<SQLWCHAR*>(DiagInfo), BufferLength,
                                    StringLength, true);
        TextConverters converters = DiagIdentifier == SQL_DIAG_CONNECTION_NAME
                                        ? platformConverters()
                                        : connectionConverters(handle->getConnection());
        return callWithResults(
            nullptr, converters, true,
            [&] {
                return handle->sqlGetDiagField(RecNumber, DiagIdentifier, out.narrow(),
                                               out.room(), out.lengthCell());
            },
            out);
    });
}

DURODE_EXPORT SQLRETURN SQLErrorW(SQLHENV EnvironmentHandle, SQLHDBC ConnectionHandle,
                                  SQLHSTMT StatementHandle, SQLWCHAR* Sqlstate,
                                  SQLINTEGER* NativeError, SQLWCHAR* MessageText,
                                  SQLSMALLINT BufferLength, SQLSMALLINT* TextLength)
{
    // The most specific handle given answers.
    SQLHANDLE given = StatementHandle    ? StatementHandle
                      : ConnectionHandle ? ConnectionHandle
                                         : EnvironmentHandle;
    if (!given)
        return SQL_INVALID_HANDLE;
    OdbcObject* handle = asObject(given);
    return exportCall(nullptr, [&] {
        SafeConnectThread guard(handle->getConnection());
        // SQLError hands out the oldest record and deletes it, so it runs once: the oldest
        // record's length, read first, gives the room for its whole message.
        SQLSMALLINT messageBytes = 0;
        if (handle->sqlGetDiagRec(0, 1, nullptr, nullptr, nullptr, 0, &messageBytes) ==
            SQL_NO_DATA)
            messageBytes = 0;
        return wideRecord(*handle, Sqlstate, MessageText, BufferLength, TextLength, false,
                          messageBytes,
                          [&](SQLCHAR* state, WideResult<SQLSMALLINT>& message) {
                              return handle->sqlError(state, NativeError, message.narrow(),
                                                      message.room(), message.lengthCell());
                          });
    });
}
