// Wide statement functions: preparing and executing statement text, cursor names and the
// statement attributes. Text goes through the converters of the statement's connection.

#include "odbc/exports/ExportCalls.h"
#include "odbc/exports/WideText.h"

using namespace TessaleoLibrary;

namespace {

// The most bytes a statement-information reply holds: room for any plan text.
constexpr int planRoom = 32767;

// Runs `call` with the statement's text argument converted.
template <typename Call>
SQLRETURN withText(OdbcStatement& statement, SQLWCHAR* text, int length, Call&& call)
{
    // The narrow copy belongs to this frame, so the pointer handed to `call` holds good only until
    // `call` returns.
    WideArgument narrow(connectionConverters(statement.connection), text, length);
    // A refused text ends here, before the statement method runs, so the method never works on a
    // text cut at a character that could not be converted.
    if (narrow.refusal())
        return refuseCall(statement, narrow.refusal());
    return call(narrow.text(), narrow.length());
}

}  // namespace

DURODE_EXPORT SQLRETURN SQLPrepareW(SQLHSTMT StatementHandle, SQLWCHAR* StatementText,
                                    SQLINTEGER TextLength)
{
    return onStatement(StatementHandle, [&](OdbcStatement& statement) {
        return withText(statement, StatementText, TextLength, [&](SQLCHAR* text, int length) {
            return statement.sqlPrepare(text, length);
        });
    });
}

// Takes the same path as SQLPrepareW but executes at once; a refused text returns from withText
// before sqlExecDirect, so nothing has run.
DURODE_EXPORT SQLRETURN SQLExecDirectW(SQLHSTMT StatementHandle, SQLWCHAR* StatementText,
                                       SQLINTEGER TextLength)
{
    return onStatement(StatementHandle, [&](OdbcStatement& statement) {
        return withText(statement, StatementText, TextLength, [&](SQLCHAR* text, int length) {
            return statement.sqlExecDirect(text, length);
        });
    });
}

DURODE_EXPORT SQLRETURN SQLSetCursorNameW(SQLHSTMT StatementHandle, SQLWCHAR* CursorName,
                                          SQLSMALLINT NameLength)
{
    return onStatement(StatementHandle, [&](OdbcStatement& statement) {
        return withText(statement, CursorName, NameLength, [&](SQLCHAR* name, int length) {
            return statement.sqlSetCursorName(name, length);
        });
    });
}

// Text travels outward here: the statement writes a narrow name into a WideResult, and
// callWithResults turns it into units in the application's buffer.
DURODE_EXPORT SQLRETURN SQLGetCursorNameW(SQLHSTMT StatementHandle, SQLWCHAR* CursorName,
                                          SQLSMALLINT BufferLength, SQLSMALLINT* NameLength)
{
    return onStatement(StatementHandle, [&](OdbcStatement& statement) {
        // WideOutput takes a negative length for a buffer that holds nothing and raises no error,
        // so it has to be refused before the result is built.
        if (BufferLength < 0)
            return refuseCall(statement, "HY090");
        // False makes both lengths count characters. A buffer of 19 units offers 19 * 4 + 1 = 77
        // bytes, which reserve turns into a room of 78.
        WideResult<SQLSMALLINT> name(CursorName, BufferLength, NameLength, false);
        // Reading the name may be repeated: when it is longer than the room, the second call gets
        // room for the length that the first one reported.
        return callWithResults(
            &statement, connectionConverters(statement.connection), true,
            [&] {
                return statement.sqlGetCursorName(name.narrow(), name.room(),
                                                  name.lengthCell());
            },
            name);
    });
}

DURODE_EXPORT SQLRETURN SQLSetStmtAttrW(SQLHSTMT StatementHandle, SQLINTEGER Attribute,
                                        SQLPOINTER Value, SQLINTEGER StringLength)
{
    // No statement attribute is text.
    return onStatement(StatementHandle, [&](OdbcStatement& statement) {
        // Value and StringLength go on untouched, with no converter involved.
        return statement.sqlSetStmtAttr(Attribute, Value, StringLength);
    });
}

DURODE_EXPORT SQLRETURN SQLGetStmtAttrW(SQLHSTMT StatementHandle, SQLINTEGER Attribute,
                                        SQLPOINTER Value, SQLINTEGER BufferLength,
                                        SQLINTEGER* StringLength)
{
    int bufferLength = attributeLength(BufferLength);
    return onStatement(StatementHandle, [&](OdbcStatement& statement) {
        // Of the statement-information attributes only the plan is text; the record counts and
        // the statement type are the server's reply bytes, passed as they are.
        if (Attribute != OdbcStatement::attrExecutionPlan)
            return statement.sqlGetStmtAttr(Attribute, Value, bufferLength, StringLength);
        // Checked for the plan only; the other attributes have already gone to the statement
        // method with their length as it stands.
        if (bufferLength < 0)
            return refuseCall(statement, "HY090");
        // Here the lengths count bytes. The buffer alone gives a room of at most 16386, so the
        // 32766 text bytes passed here always raise it to 32767 before the first call.
        WideResult<SQLINTEGER> plan(static_cast<SQLWCHAR*>(Value), bufferLength, StringLength,
                                    true, planRoom - 1);
        return callWithResults(
            &statement, connectionConverters(statement.connection), true,
            [&] {
                return statement.sqlGetStmtAttr(Attribute, plan.narrow(), plan.room(),
                                                plan.lengthCell());
            },
            plan);
    });
}
