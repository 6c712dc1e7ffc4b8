// Exported statement functions: allocating and freeing statements, the statement attributes
// (ODBC 3 and ODBC 2 forms), cursor names, preparing and executing, closing and cancelling, and
// the counts of results and parameters.

#include <cstring>

#include "odbc/exports/ExportCalls.h"

using namespace TessaleoLibrary;

namespace TessaleoLibrary {

// Frees a statement for both SQLFreeHandle and SQLFreeStmt with SQL_DROP. It cannot go through
// onStatement as the other calls do, since the statement is deleted partway through the call.
SQLRETURN freeStatement(SQLHSTMT handle)
{
    if (!handle)
        return SQL_INVALID_HANDLE;
    OdbcStatement* statement = asStatement(handle);
    // Read before the delete: the frame and the guard both use the connection, which is still
    // there once the statement is gone.
    OdbcConnection* connection = statement->connection;
    return exportCall(connection, [&] {
        // Declared before the delete, so the connection stays locked until the statement's
        // destructor has finished.
        SafeConnectThread guard(connection);
        delete statement;
        return SQL_SUCCESS;
    });
}

}  // namespace TessaleoLibrary

// Same work as the SQL_HANDLE_STMT case of SQLAllocHandle, except that a null connection is
// refused before the frame is entered.
DURODE_EXPORT SQLRETURN SQLAllocStmt(SQLHDBC ConnectionHandle, SQLHSTMT* StatementHandle)
{
    if (!ConnectionHandle)
        return SQL_INVALID_HANDLE;
    return exportCall(asObject(ConnectionHandle), [&] {
        SafeConnectThread guard(asConnection(ConnectionHandle));
        return allocateHandle(SQL_HANDLE_STMT, ConnectionHandle, StatementHandle);
    });
}

DURODE_EXPORT SQLRETURN SQLFreeStmt(SQLHSTMT StatementHandle, SQLUSMALLINT Option)
{
    // SQL_DROP ends the handle itself, so it takes the path that frames the call on the
    // connection. The other options go to sqlFreeStmt, which works on a statement that stays
    // allocated.
    if (Option == SQL_DROP)
        return freeStatement(StatementHandle);
    return onStatement(StatementHandle,
                       [&](OdbcStatement& statement) { return statement.sqlFreeStmt(Option); });
}

// Value is either an integer held in the pointer itself or a real address, depending on Attribute.
// Only the statement method can tell them apart, so nothing is read from it here.
DURODE_EXPORT SQLRETURN SQLSetStmtAttr(SQLHSTMT StatementHandle, SQLINTEGER Attribute,
                                       SQLPOINTER Value, SQLINTEGER StringLength)
{
    return onStatement(StatementHandle, [&](OdbcStatement& statement) {
        return statement.sqlSetStmtAttr(Attribute, Value, StringLength);
    });
}

DURODE_EXPORT SQLRETURN SQLGetStmtAttr(SQLHSTMT StatementHandle, SQLINTEGER Attribute,
                                       SQLPOINTER Value, SQLINTEGER BufferLength,
                                       SQLINTEGER* StringLength)
{
    // The method sees only what attributeLength makes of the caller's length, not the raw
    // argument. It is worked out before the guard is taken, as it needs nothing from the
    // statement.
    int bufferLength = attributeLength(BufferLength);
    return onStatement(StatementHandle, [&](OdbcStatement& statement) {
        return statement.sqlGetStmtAttr(Attribute, Value, bufferLength, StringLength);
    });
}

// Maps the ODBC 2 option straight onto the ODBC 3 attribute of the same number. The integer
// travels inside the pointer, as ODBC 3 expects, and the length is 0 because this form has no
// argument for it.
DURODE_EXPORT SQLRETURN SQLSetStmtOption(SQLHSTMT StatementHandle, SQLUSMALLINT Option,
                                         SQLULEN Value)
{
    return onStatement(StatementHandle, [&](OdbcStatement& statement) {
        return statement.sqlSetStmtAttr(Option, reinterpret_cast<SQLPOINTER>(Value), 0);
    });
}

// Reads through sqlGetStmtAttr but must write no more than an ODBC 2 caller made room for.
// SQL_QUERY_TIMEOUT, for example, goes through a local cell and reaches the caller as 4 bytes,
// while SQL_MAX_ROWS is written by the method directly into Value at full width.
DURODE_EXPORT SQLRETURN SQLGetStmtOption(SQLHSTMT StatementHandle, SQLUSMALLINT Option,
                                         SQLPOINTER Value)
{
    return onStatement(StatementHandle, [&](OdbcStatement& statement) {
        // ODBC 2 options are 32-bit cells, except the four that the 64-bit interface widened
        // to SQLULEN; attributes beyond the ODBC 2 options keep their ODBC 3 widths.
        bool odbc2Cell = Option <= SQL_ROW_NUMBER && Option != SQL_MAX_ROWS &&
                         Option != SQL_MAX_LENGTH && Option != SQL_KEYSET_SIZE &&
                         Option != SQL_ROWSET_SIZE;
        // The method gets the caller's own buffer. Length 0 and a null length pointer stand in for
        // arguments that this form lacks.
        if (!odbc2Cell)
            return statement.sqlGetStmtAttr(Option, Value, 0, nullptr);
        // As wide as the widest integer attribute, so the method cannot write past it, and zeroed
        // so that no stray bytes remain if it writes fewer.
        SQLULEN cell = 0;
        SQLRETURN answer = statement.sqlGetStmtAttr(Option, &cell, 0, nullptr);
        // On failure the caller's buffer stays untouched. A null Value skips the copy but still
        // returns the method's answer.
        if (SQL_SUCCEEDED(answer) && Value) {
            SQLUINTEGER narrow = static_cast<SQLUINTEGER>(cell);
            // Copies exactly 4 bytes: a 64-bit store would overrun a caller's 32-bit variable.
            // memcpy also puts no alignment demand on Value.
            std::memcpy(Value, &narrow, sizeof narrow);
        }
        return answer;
    });
}

// Expressed as two ODBC 3 attributes, set in order under one guard, so no other guarded call on
// the connection sees the first without the second.
DURODE_EXPORT SQLRETURN SQLParamOptions(SQLHSTMT StatementHandle, SQLULEN RowCount,
                                        SQLULEN* RowNumber)
{
    return onStatement(StatementHandle, [&](OdbcStatement& statement) {
        // A refused attribute is the call's failure, with its record on the statement.
        SQLRETURN answer = statement.sqlSetStmtAttr(
            SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(RowCount), 0);
        if (!SQL_SUCCEEDED(answer))
            return answer;
        // Stores the address rather than a value: ODBC writes the count of processed sets there
        // during execution, so RowNumber must stay valid until then.
        return statement.sqlSetStmtAttr(SQL_ATTR_PARAMS_PROCESSED_PTR, RowNumber, 0);
    });
}

// The three settings go to one statement method together instead of being split into attributes
// here, as SQLParamOptions does.
DURODE_EXPORT SQLRETURN SQLSetScrollOptions(SQLHSTMT StatementHandle, SQLUSMALLINT Concurrency,
                                            SQLLEN KeysetSize, SQLUSMALLINT RowsetSize)
{
    return onStatement(StatementHandle, [&](OdbcStatement& statement) {
        return statement.sqlSetScrollOptions(Concurrency, KeysetSize, RowsetSize);
    });
}

// NameLength may be SQL_NTS for a null-terminated name; it is passed on as given, so the method
// has to resolve it.
DURODE_EXPORT SQLRETURN SQLSetCursorName(SQLHSTMT StatementHandle, SQLCHAR* CursorName,
                                         SQLSMALLINT NameLength)
{
    return onStatement(StatementHandle, [&](OdbcStatement& statement) {
        return statement.sqlSetCursorName(CursorName, NameLength);
    });
}

DURODE_EXPORT SQLRETURN SQLGetCursorName(SQLHSTMT StatementHandle, SQLCHAR* CursorName,
                                         SQLSMALLINT BufferLength, SQLSMALLINT* NameLength)
{
    return onStatement(StatementHandle, [&](OdbcStatement& statement) {
        return statement.sqlGetCursorName(CursorName, BufferLength, NameLength);
    });
}

// Only passes the text on. TextLength can be SQL_NTS here too, and SQLExecDirect treats its text
// the same way.
DURODE_EXPORT SQLRETURN SQLPrepare(SQLHSTMT StatementHandle, SQLCHAR* StatementText,
                                   SQLINTEGER TextLength)
{
    return onStatement(StatementHandle, [&](OdbcStatement& statement) {
        return statement.sqlPrepare(StatementText, TextLength);
    });
}

// Runs what an earlier SQLPrepare left on the statement. If it answers SQL_NEED_DATA, the
// execution goes on through SQLParamData and SQLPutData, each under a guard of its own.
DURODE_EXPORT SQLRETURN SQLExecute(SQLHSTMT StatementHandle)
{
    return onStatement(StatementHandle,
                       [&](OdbcStatement& statement) { return statement.sqlExecute(); });
}

DURODE_EXPORT SQLRETURN SQLExecDirect(SQLHSTMT StatementHandle, SQLCHAR* StatementText,
                                      SQLINTEGER TextLength)
{
    return onStatement(StatementHandle, [&](OdbcStatement& statement) {
        return statement.sqlExecDirect(StatementText, TextLength);
    });
}

DURODE_EXPORT SQLRETURN SQLNumParams(SQLHSTMT StatementHandle, SQLSMALLINT* ParameterCount)
{
    return onStatement(StatementHandle, [&](OdbcStatement& statement) {
        return statement.sqlNumParams(ParameterCount);
    });
}

DURODE_EXPORT SQLRETURN SQLNumResultCols(SQLHSTMT StatementHandle, SQLSMALLINT* ColumnCount)
{
    return onStatement(StatementHandle, [&](OdbcStatement& statement) {
        return statement.sqlNumResultCols(ColumnCount);
    });
}

DURODE_EXPORT SQLRETURN SQLRowCount(SQLHSTMT StatementHandle, SQLLEN* RowCount)
{
    return onStatement(StatementHandle,
                       [&](OdbcStatement& statement) { return statement.sqlRowCount(RowCount); });
}

// Moves the statement to its next result, so counts read before through SQLRowCount or
// SQLNumResultCols need reading again afterwards.
DURODE_EXPORT SQLRETURN SQLMoreResults(SQLHSTMT StatementHandle)
{
    return onStatement(StatementHandle,
                       [&](OdbcStatement& statement) { return statement.sqlMoreResults(); });
}

// Separate from SQLFreeStmt with SQL_CLOSE: ODBC makes this call an error when no cursor is open,
// while that option accepts it.
DURODE_EXPORT SQLRETURN SQLCloseCursor(SQLHSTMT StatementHandle)
{
    return onStatement(StatementHandle,
                       [&](OdbcStatement& statement) { return statement.sqlCloseCursor(); });
}

DURODE_EXPORT SQLRETURN SQLCancel(SQLHSTMT StatementHandle)
{
    // No guard: the call that is to be cancelled may hold it.
    if (!StatementHandle)
        return SQL_INVALID_HANDLE;
    // With no guard held, sqlCancel can run while another thread is inside a call on this same
    // statement. It may therefore rely on no state that the guard protects, and the statement must
    // not be freed meanwhile.
    OdbcStatement* statement = asStatement(StatementHandle);
    return exportCall(statement, [&] { return statement->sqlCancel(); });
}
