// Exported result functions: column binding, the three fetch functions, SQLGetData and
// SQLSetPos. Each takes the statement's connection guard and calls one statement method.

#include "odbc/exports/ExportCalls.h"

using namespace TessaleoLibrary;

// Only registers the buffers: ODBC fills them at each later fetch, so TargetValue and
// StrLen_or_Ind must stay valid until the column is unbound or bound again.
DURODE_EXPORT SQLRETURN SQLBindCol(SQLHSTMT StatementHandle, SQLUSMALLINT ColumnNumber,
                                   SQLSMALLINT TargetType, SQLPOINTER TargetValue,
                                   SQLLEN BufferLength, SQLLEN* StrLen_or_Ind)
{
    return onStatement(StatementHandle, [&](OdbcStatement& statement) {
        return statement.sqlBindCol(ColumnNumber, TargetType, TargetValue, BufferLength,
                                    StrLen_or_Ind);
    });
}

// Takes no arguments beyond the handle, so the rowset size and the place in the result come from
// the statement's own state.
DURODE_EXPORT SQLRETURN SQLFetch(SQLHSTMT StatementHandle)
{
    return onStatement(StatementHandle,
                       [](OdbcStatement& statement) { return statement.sqlFetch(); });
}

// FetchOffset has a meaning only for some orientations, such as SQL_FETCH_ABSOLUTE and
// SQL_FETCH_RELATIVE; it is passed on in every case.
DURODE_EXPORT SQLRETURN SQLFetchScroll(SQLHSTMT StatementHandle, SQLSMALLINT FetchOrientation,
                                       SQLLEN FetchOffset)
{
    return onStatement(StatementHandle, [&](OdbcStatement& statement) {
        return statement.sqlFetchScroll(FetchOrientation, FetchOffset);
    });
}

// The row count and status array come with each call, where SQLFetchScroll has no such arguments
// and ODBC takes them from statement attributes.
DURODE_EXPORT SQLRETURN SQLExtendedFetch(SQLHSTMT StatementHandle, SQLUSMALLINT FetchOrientation,
                                         SQLLEN FetchOffset, SQLULEN* RowCountPtr,
                                         SQLUSMALLINT* RowStatusArray)
{
    return onStatement(StatementHandle, [&](OdbcStatement& statement) {
        return statement.sqlExtendedFetch(FetchOrientation, FetchOffset, RowCountPtr,
                                          RowStatusArray);
    });
}

// A long value can be read in pieces by repeated calls on one column, so how far it has been read
// must live in the statement between calls.
DURODE_EXPORT SQLRETURN SQLGetData(SQLHSTMT StatementHandle, SQLUSMALLINT ColumnNumber,
                                   SQLSMALLINT TargetType, SQLPOINTER TargetValue,
                                   SQLLEN BufferLength, SQLLEN* StrLen_or_Ind)
{
    return onStatement(StatementHandle, [&](OdbcStatement& statement) {
        return statement.sqlGetData(ColumnNumber, TargetType, TargetValue, BufferLength,
                                    StrLen_or_Ind);
    });
}

// RowNumber counts within the current rowset, not the whole result: in ODBC 1 is its first row and
// 0 addresses all its rows.
DURODE_EXPORT SQLRETURN SQLSetPos(SQLHSTMT StatementHandle, SQLSETPOSIROW RowNumber,
                                  SQLUSMALLINT Operation, SQLUSMALLINT LockType)
{
    return onStatement(StatementHandle, [&](OdbcStatement& statement) {
        return statement.sqlSetPos(RowNumber, Operation, LockType);
    });
}
