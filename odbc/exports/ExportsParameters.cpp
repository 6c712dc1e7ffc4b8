// Exported parameter functions: SQLBindParameter and its older forms SQLBindParam (ODBC 3's
// ISO form, an input parameter of unknown buffer length) and SQLSetParam (ODBC 1), and data at
// execution (SQLParamData, SQLPutData).

#include "odbc/exports/ExportCalls.h"

using namespace TessaleoLibrary;

// ODBC reads the value and length buffers at execution, not now, so the two pointers must stay
// valid until then. The lambda may capture the arguments by reference because it runs before this
// function returns.
DURODE_EXPORT SQLRETURN SQLBindParameter(SQLHSTMT StatementHandle, SQLUSMALLINT ParameterNumber,
                                         SQLSMALLINT InputOutputType, SQLSMALLINT ValueType,
                                         SQLSMALLINT ParameterType, SQLULEN ColumnSize,
                                         SQLSMALLINT DecimalDigits, SQLPOINTER ParameterValuePtr,
                                         SQLLEN BufferLength, SQLLEN* StrLen_or_IndPtr)
{
    return onStatement(StatementHandle, [&](OdbcStatement& statement) {
        return statement.sqlBindParameter(ParameterNumber, InputOutputType, ValueType,
                                          ParameterType, ColumnSize, DecimalDigits,
                                          ParameterValuePtr, BufferLength, StrLen_or_IndPtr);
    });
}

// Has no direction and no buffer length to pass on, so it fills both in: SQL_PARAM_INPUT and
// SQL_SETPARAM_VALUE_MAX. From there it shares sqlBindParameter with SQLBindParameter.
DURODE_EXPORT SQLRETURN SQLBindParam(SQLHSTMT StatementHandle, SQLUSMALLINT ParameterNumber,
                                     SQLSMALLINT ValueType, SQLSMALLINT ParameterType,
                                     SQLULEN LengthPrecision, SQLSMALLINT ParameterScale,
                                     SQLPOINTER ParameterValue, SQLLEN* StrLen_or_Ind)
{
    return onStatement(StatementHandle, [&](OdbcStatement& statement) {
        return statement.sqlBindParameter(ParameterNumber, SQL_PARAM_INPUT, ValueType,
                                          ParameterType, LengthPrecision, ParameterScale,
                                          ParameterValue, SQL_SETPARAM_VALUE_MAX, StrLen_or_Ind);
    });
}

// Unlike SQLBindParam this goes to a statement method of its own, so a change to
// sqlBindParameter's arguments does not show here.
DURODE_EXPORT SQLRETURN SQLSetParam(SQLHSTMT StatementHandle, SQLUSMALLINT ParameterNumber,
                                    SQLSMALLINT ValueType, SQLSMALLINT ParameterType,
                                    SQLULEN LengthPrecision, SQLSMALLINT ParameterScale,
                                    SQLPOINTER ParameterValue, SQLLEN* StrLen_or_Ind)
{
    return onStatement(StatementHandle, [&](OdbcStatement& statement) {
        return statement.sqlSetParam(ParameterNumber, ValueType, ParameterType, LengthPrecision,
                                     ParameterScale, ParameterValue, StrLen_or_Ind);
    });
}

// Alternates with SQLPutData after an execution has answered SQL_NEED_DATA. With two such
// parameters it is called three times: once for each value, and once more to finish the execution.
DURODE_EXPORT SQLRETURN SQLParamData(SQLHSTMT StatementHandle, SQLPOINTER* Value)
{
    return onStatement(StatementHandle,
                       [&](OdbcStatement& statement) { return statement.sqlParamData(Value); });
}

// One value may arrive over several calls. The guard is held for one call only, so the progress of
// the sequence has to be kept in the statement.
DURODE_EXPORT SQLRETURN SQLPutData(SQLHSTMT StatementHandle, SQLPOINTER Data,
                                   SQLLEN StrLen_or_Ind)
{
    return onStatement(StatementHandle, [&](OdbcStatement& statement) {
        return statement.sqlPutData(Data, StrLen_or_Ind);
    });
}
