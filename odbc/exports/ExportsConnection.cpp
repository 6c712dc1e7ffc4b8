// Exported connection functions: connecting and disconnecting, the connection attributes (ODBC 3
// and ODBC 2 forms), SQLNativeSql, and the driver information of SQLGetInfo and SQLGetFunctions.

#include "odbc/exports/ExportFrame.h"
#include "odbc/handles/SafeThread.h"

using namespace TessaleoLibrary;

namespace {

// Runs `call` on the connection under its guard.
template <typename Call>
SQLRETURN onConnection(SQLHDBC handle, Call&& call)
{
    // Checked before exportCall because a null handle has no object to carry a diagnostic record;
    // the return code is the whole answer.
    if (!handle)
        return SQL_INVALID_HANDLE;
    // The handle is the address of the object's OdbcObject part, so asConnection goes through that
    // type first. A direct cast from void* would be wrong if the base did not lie at the start of
    // the object.
    OdbcConnection* connection = asConnection(handle);
    return exportCall(connection, [&] {
        // Taken inside the body, so that a failure to take the guard is also turned into a return
        // code. It is held until `call` has produced its result.
        SafeConnectThread guard(connection);
        return call(*connection);
    });
}

// SQL_LEN_BINARY_ATTR(n) stands for a binary value of n bytes.
int attributeLength(SQLINTEGER length)
{
    // For 8 bytes the macro gives -108, and -100 - (-108) is 8 again; -100 gives 0. Values from
    // -99 up pass unchanged, which keeps SQL_NTS (-3) and the SQL_IS_... codes intact for the
    // method to interpret.
    return length < -99 ? -100 - length : length;
}

}  // namespace

DURODE_EXPORT SQLRETURN SQLConnect(SQLHDBC ConnectionHandle, SQLCHAR* ServerName,
                                   SQLSMALLINT NameLength1, SQLCHAR* UserName,
                                   SQLSMALLINT NameLength2, SQLCHAR* Authentication,
                                   SQLSMALLINT NameLength3)
{
    return onConnection(ConnectionHandle, [&](OdbcConnection& connection) {
        return connection.sqlConnect(ServerName, NameLength1, UserName, NameLength2,
                                     Authentication, NameLength3);
    });
}

DURODE_EXPORT SQLRETURN SQLDriverConnect(SQLHDBC hdbc, SQLHWND hwnd, SQLCHAR* szConnStrIn,
                                         SQLSMALLINT cbConnStrIn, SQLCHAR* szConnStrOut,
                                         SQLSMALLINT cbConnStrOutMax,
                                         SQLSMALLINT* pcbConnStrOut,
                                         SQLUSMALLINT fDriverCompletion)
{
    return onConnection(hdbc, [&](OdbcConnection& connection) {
        // cbConnStrOutMax is the room in szConnStrOut, while pcbConnStrOut receives a length. The
        // window handle and the completion mode go along unexamined, so any decision about
        // prompting belongs to the method.
        return connection.sqlDriverConnect(hwnd, szConnStrIn, cbConnStrIn, szConnStrOut,
                                           cbConnStrOutMax, pcbConnStrOut, fDriverCompletion);
    });
}

DURODE_EXPORT SQLRETURN SQLBrowseConnect(SQLHDBC hdbc, SQLCHAR* szConnStrIn,
                                         SQLSMALLINT cbConnStrIn, SQLCHAR* szConnStrOut,
                                         SQLSMALLINT cbConnStrOutMax,
                                         SQLSMALLINT* pcbConnStrOut)
{
    return onConnection(hdbc, [&](OdbcConnection& connection) {
        // Browsing may take several calls before the connection is made. The guard is released
        // between them and nothing is stored here, so progress from one round to the next has to
        // live on the connection.
        return connection.sqlBrowseConnect(szConnStrIn, cbConnStrIn, szConnStrOut,
                                           cbConnStrOutMax, pcbConnStrOut);
    });
}

// Does not use onConnection, because it needs the environment's guard in addition to the
// connection's.
DURODE_EXPORT SQLRETURN SQLDisconnect(SQLHDBC ConnectionHandle)
{
    if (!ConnectionHandle)
        return SQL_INVALID_HANDLE;
    OdbcConnection* connection = asConnection(ConnectionHandle);
    return exportCall(connection, [&] {
        // The connection's own lock too: calls running on it finish before it goes.
        SafeEnvThread guard(connection->env);
        // Environment first, connection second; the guards are released in reverse order. Code
        // that holds both must take them in this same order, or two threads could each wait for
        // the other.
        SafeConnectThread connectionGuard(connection);
        return connection->sqlDisconnect();
    });
}

DURODE_EXPORT SQLRETURN SQLSetConnectAttr(SQLHDBC ConnectionHandle, SQLINTEGER Attribute,
                                          SQLPOINTER Value, SQLINTEGER StringLength)
{
    return onConnection(ConnectionHandle, [&](OdbcConnection& connection) {
        // The length is decoded before the call, so the method sees a plain byte count for binary
        // values and the untouched negative codes for the rest.
        return connection.sqlSetConnectAttr(Attribute, Value, attributeLength(StringLength));
    });
}

DURODE_EXPORT SQLRETURN SQLGetConnectAttr(SQLHDBC ConnectionHandle, SQLINTEGER Attribute,
                                          SQLPOINTER Value, SQLINTEGER BufferLength,
                                          SQLINTEGER* StringLength)
{
    return onConnection(ConnectionHandle, [&](OdbcConnection& connection) {
        return connection.sqlGetConnectAttr(Attribute, Value, BufferLength, StringLength);
    });
}

DURODE_EXPORT SQLRETURN SQLSetConnectOption(SQLHDBC ConnectionHandle, SQLUSMALLINT Option,
                                            SQLULEN Value)
{
    return onConnection(ConnectionHandle, [&](OdbcConnection& connection) {
        // An ODBC 2 option value is either a number or an address carried in an integer. The cast
        // hands on the same bits, as ODBC 3 does with its pointer argument, and the method tells
        // by the attribute which one it is.
        return connection.sqlSetConnectAttr(Option, reinterpret_cast<SQLPOINTER>(Value), 0);
    });
}

DURODE_EXPORT SQLRETURN SQLGetConnectOption(SQLHDBC ConnectionHandle, SQLUSMALLINT Option,
                                            SQLPOINTER Value)
{
    // ODBC 2 gives no buffer length: text options have room for SQL_MAX_OPTION_STRING_LENGTH.
    const bool textOption = Option == SQL_ATTR_TRACEFILE || Option == SQL_ATTR_TRANSLATE_LIB ||
                            Option == SQL_ATTR_CURRENT_CATALOG;
    return onConnection(ConnectionHandle, [&](OdbcConnection& connection) {
        // Options other than the three text ones get 0, as the function has no size to offer. For
        // a text option the application must supply the full room, since a smaller buffer cannot
        // be noticed here. The null pointer at the end is there because ODBC 2 has no argument to
        // return a length in.
        int bufferLength = textOption ? SQL_MAX_OPTION_STRING_LENGTH : 0;
        return connection.sqlGetConnectAttr(Option, Value, bufferLength, nullptr);
    });
}

DURODE_EXPORT SQLRETURN SQLNativeSql(SQLHDBC hdbc, SQLCHAR* szSqlStrIn, SQLINTEGER cbSqlStrIn,
                                     SQLCHAR* szSqlStr, SQLINTEGER cbSqlStrMax,
                                     SQLINTEGER* pcbSqlStr)
{
    return onConnection(hdbc, [&](OdbcConnection& connection) {
        // Lengths are SQLINTEGER here, not SQLSMALLINT as for names, so statement text may be
        // longer than 32767 bytes.
        return connection.sqlNativeSql(szSqlStrIn, cbSqlStrIn, szSqlStr, cbSqlStrMax, pcbSqlStr);
    });
}

DURODE_EXPORT SQLRETURN SQLGetInfo(SQLHDBC ConnectionHandle, SQLUSMALLINT InfoType,
                                   SQLPOINTER InfoValue, SQLSMALLINT BufferLength,
                                   SQLSMALLINT* StringLength)
{
    return onConnection(ConnectionHandle, [&](OdbcConnection& connection) {
        // InfoValue receives text or a number depending on InfoType; BufferLength matters for the
        // text answers.
        return connection.sqlGetInfo(InfoType, InfoValue, BufferLength, StringLength);
    });
}

DURODE_EXPORT SQLRETURN SQLGetFunctions(SQLHDBC ConnectionHandle, SQLUSMALLINT FunctionId,
                                        SQLUSMALLINT* Supported)
{
    return onConnection(ConnectionHandle, [&](OdbcConnection& connection) {
        // No array size is passed. One function id yields a single value, but
        // SQL_API_ODBC3_ALL_FUNCTIONS fills a whole bitmap, so `Supported` must point to enough
        // elements for the id asked.
        return connection.sqlGetFunctions(FunctionId, Supported);
    });
}
