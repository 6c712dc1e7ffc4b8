// Wide connection functions: connecting, the text connection attributes and options, SQLNativeSqlW
// and the text items of SQLGetInfoW. Each converts its text and calls the method of its ANSI twin.
//
// Connection strings, data-source names and the settings they give (the database path, the user)
// are the platform's text, converted both ways by the platform's converters, so that they come
// back as they were given whatever the connection's character set; SQL and the server's texts go
// through the connection's converters.

#include "odbc/exports/ExportCalls.h"
#include "odbc/exports/WideText.h"
#include "odbc/handles/InfoTables.h"

using namespace TessaleoLibrary;

namespace {

// Room for the completed connection string, which the connect functions build once: every
// setting it names comes from the given string or from a data-source entry of at most a few
// hundred bytes, each perhaps braced and with its braces doubled.
int outConnectRoom(const WideArgument& given)
{
    constexpr int settingsRoom = 8192;
    return 2 * given.length() + settingsRoom;
}

// The connection attributes whose values are text.
bool textAttribute(SQLINTEGER attribute)
{
    return attribute == SQL_ATTR_TRACEFILE || attribute == SQL_ATTR_TRANSLATE_LIB ||
           attribute == SQL_ATTR_CURRENT_CATALOG;
}

// The information types answered with text. Type 182 is a record of counters, passed as bytes.
bool textInformation(int infoType)
{
    if (infoType == SQL_DM_VER)
        return true;
    if (infoType == infoStatisticsRecord)
        return false;
    int slot = infoItemSlot(infoType);
    return slot >= 0 && infoItemIndex[slot].kind == infoText;
}

// The information items that answer a setting of the connection, not the server.
bool settingInformation(int infoType)
{
    return infoType == SQL_DATA_SOURCE_NAME || infoType == SQL_DATABASE_NAME ||
           infoType == SQL_USER_NAME || infoType == SQL_SERVER_NAME;
}

SQLRETURN invalidLength(OdbcObject& handle)
{
    return refuseCall(handle, "HY090");
}

}  // namespace

DURODE_EXPORT SQLRETURN SQLConnectW(SQLHDBC ConnectionHandle, SQLWCHAR* ServerName,
                                    SQLSMALLINT NameLength1, SQLWCHAR* UserName,
                                    SQLSMALLINT NameLength2, SQLWCHAR* Authentication,
                                    SQLSMALLINT NameLength3)
{
    return onConnection(ConnectionHandle, [&](OdbcConnection& connection) {
        TextConverters platform = platformConverters();
        WideArgument server(platform, ServerName, NameLength1);
        WideArgument user(platform, UserName, NameLength2);
        WideArgument authentication(platform, Authentication, NameLength3);
        if (const char* state = refusalOf({&server, &user, &authentication}))
            return refuseCall(connection, state);
        return connection.sqlConnect(server.text(), server.length(), user.text(), user.length(),
                                     authentication.text(), authentication.length());
    });
}

DURODE_EXPORT SQLRETURN SQLDriverConnectW(SQLHDBC hdbc, SQLHWND hwnd, SQLWCHAR* szConnStrIn,
                                          SQLSMALLINT cbConnStrIn, SQLWCHAR* szConnStrOut,
                                          SQLSMALLINT cbConnStrOutMax,
                                          SQLSMALLINT* pcbConnStrOut,
                                          SQLUSMALLINT fDriverCompletion)
{
    return onConnection(hdbc, [&](OdbcConnection& connection) {
        TextConverters platform = platformConverters();
        WideArgument in(platform, szConnStrIn, cbConnStrIn);
        if (in.refusal())
            return refuseCall(connection, in.refusal());
        if (cbConnStrOutMax < 0)
            return invalidLength(connection);
        WideResult<SQLSMALLINT> out(szConnStrOut, cbConnStrOutMax, pcbConnStrOut, false,
                                    outConnectRoom(in));
        // Connecting runs once: the room above holds the whole completed string.
        return callWithResults(
            &connection, platform, false,
            [&] {
                return connection.sqlDriverConnect(hwnd, in.text(), in.length(), out.narrow(),
                                                   out.room(), out.lengthCell(),
                                                   fDriverCompletion);
            },
            out);
    });
}

DURODE_EXPORT SQLRETURN SQLBrowseConnectW(SQLHDBC hdbc, SQLWCHAR* szConnStrIn,
                                          SQLSMALLINT cbConnStrIn, SQLWCHAR* szConnStrOut,
                                          SQLSMALLINT cbConnStrOutMax,
                                          SQLSMALLINT* pcbConnStrOut)
{
    return onConnection(hdbc, [&](OdbcConnection& connection) {
        TextConverters platform = platformConverters();
        WideArgument in(platform, szConnStrIn, cbConnStrIn);
        if (in.refusal())
            return refuseCall(connection, in.refusal());
        if (cbConnStrOutMax < 0)
            return invalidLength(connection);
        WideResult<SQLSMALLINT> out(szConnStrOut, cbConnStrOutMax, pcbConnStrOut, false,
                                    outConnectRoom(in));
        return callWithResults(
            &connection, platform, false,
            [&] {
                return connection.sqlBrowseConnect(in.text(), in.length(), out.narrow(),
                                                   out.room(), out.lengthCell());
            },
            out);
    });
}

DURODE_EXPORT SQLRETURN SQLSetConnectAttrW(SQLHDBC ConnectionHandle, SQLINTEGER Attribute,
                                           SQLPOINTER Value, SQLINTEGER StringLength)
{
    return onConnection(ConnectionHandle, [&](OdbcConnection& connection) {
        if (!textAttribute(Attribute))
            return connection.sqlSetConnectAttr(Attribute, Value,
                                                attributeLength(StringLength));
        WideArgument text(platformConverters(), static_cast<SQLWCHAR*>(Value), StringLength,
                          true);
        if (text.refusal())
            return refuseCall(connection, text.refusal());
        return connection.sqlSetConnectAttr(Attribute, text.text(), text.length());
    });
}

DURODE_EXPORT SQLRETURN SQLGetConnectAttrW(SQLHDBC ConnectionHandle, SQLINTEGER Attribute,
                                           SQLPOINTER Value, SQLINTEGER BufferLength,
                                           SQLINTEGER* StringLength)
{
    return onConnection(ConnectionHandle, [&](OdbcConnection& connection) {
        if (!textAttribute(Attribute))
            return connection.sqlGetConnectAttr(Attribute, Value, BufferLength, StringLength);
        if (BufferLength < 0)
            return invalidLength(connection);
        WideResult<SQLINTEGER> out(static_cast<SQLWCHAR*>(Value), BufferLength, StringLength,
                                   true);
        return callWithResults(
            &connection, platformConverters(), true,
            [&] {
                return connection.sqlGetConnectAttr(Attribute, out.narrow(), out.room(),
                                                    out.lengthCell());
            },
            out);
    });
}

DURODE_EXPORT SQLRETURN SQLSetConnectOptionW(SQLHDBC ConnectionHandle, SQLUSMALLINT Option,
                                             SQLULEN Value)
{
    return onConnection(ConnectionHandle, [&](OdbcConnection& connection) {
        SQLPOINTER pointer = reinterpret_cast<SQLPOINTER>(Value);
        if (!textAttribute(Option))
            return connection.sqlSetConnectAttr(Option, pointer, 0);
        // ODBC 2 gives no length: the text ends at its 0 unit, within the option's room.
        const SQLWCHAR* text = static_cast<const SQLWCHAR*>(pointer);
        int units = 0;
        while (text && units < SQL_MAX_OPTION_STRING_LENGTH && text[units])
            ++units;
        WideArgument value(platformConverters(), text, units);
        if (value.refusal())
            return refuseCall(connection, value.refusal());
        return connection.sqlSetConnectAttr(Option, value.text(), value.length());
    });
}

DURODE_EXPORT SQLRETURN SQLGetConnectOptionW(SQLHDBC ConnectionHandle, SQLUSMALLINT Option,
                                             SQLPOINTER Value)
{
    return onConnection(ConnectionHandle, [&](OdbcConnection& connection) {
        if (!textAttribute(Option))
            return connection.sqlGetConnectAttr(Option, Value, 0, nullptr);
        // ODBC 2 gives no buffer length: text options have room for
        // SQL_MAX_OPTION_STRING_LENGTH bytes.
        WideResult<SQLINTEGER> out(static_cast<SQLWCHAR*>(Value), SQL_MAX_OPTION_STRING_LENGTH,
                                   nullptr, true);
        return callWithResults(
            &connection, platformConverters(), true,
            [&] {
                return connection.sqlGetConnectAttr(Option, out.narrow(), out.room(),
                                                    out.lengthCell());
            },
            out);
    });
}

DURODE_EXPORT SQLRETURN SQLNativeSqlW(SQLHDBC hdbc, SQLWCHAR* szSqlStrIn, SQLINTEGER cbSqlStrIn,
                                      SQLWCHAR* szSqlStr, SQLINTEGER cbSqlStrMax,
                                      SQLINTEGER* pcbSqlStr)
{
    return onConnection(hdbc, [&](OdbcConnection& connection) {
        TextConverters converters = connectionConverters(&connection);
        WideArgument in(converters, szSqlStrIn, cbSqlStrIn);
        if (in.refusal())
            return refuseCall(connection, in.refusal());
        // Like its ANSI twin, the length of a missing buffer is not looked at.
        if (szSqlStr && cbSqlStrMax < 0)
            return invalidLength(connection);
        // The translation runs once (it files the transaction statements it meets); its text
        // never exceeds the room the handle method translates into.
        WideResult<SQLINTEGER> out(szSqlStr, cbSqlStrMax, pcbSqlStr, false,
                                   in.length() + OdbcConnection::nativeSqlExtra);
        return callWithResults(
            &connection, converters, false,
            [&] {
                return connection.sqlNativeSql(in.text(), in.length(), out.narrow(), out.room(),
                                               out.lengthCell());
            },
            out);
    });
}

DURODE_EXPORT SQLRETURN SQLGetInfoW(SQLHDBC ConnectionHandle, SQLUSMALLINT InfoType,
                                    SQLPOINTER InfoValue, SQLSMALLINT BufferLength,
                                    SQLSMALLINT* StringLength)
{
    return onConnection(ConnectionHandle, [&](OdbcConnection& connection) {
        if (!textInformation(InfoType))
            return connection.sqlGetInfo(InfoType, InfoValue, BufferLength, StringLength);
        if (BufferLength < 0)
            return invalidLength(connection);
        WideResult<SQLSMALLINT> out(static_cast<SQLWCHAR*>(InfoValue), BufferLength,
                                    StringLength, true);
        TextConverters converters = settingInformation(InfoType)
                                        ? platformConverters()
                                        : connectionConverters(&connection);
        return callWithResults(
            &connection, converters, true,
            [&] {
                return connection.sqlGetInfo(InfoType, out.narrow(), out.room(),
                                             out.lengthCell());
            },
            out);
    });
}
