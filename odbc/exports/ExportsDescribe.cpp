// Exported descriptions of result columns and parameters: SQLDescribeCol, SQLColAttribute and
// the ODBC 2 SQLColAttributes (which SQLColAttribute's method answers too), SQLDescribeParam;
// and SQLBulkOperations.

#include "odbc/exports/StatementCall.h"

using namespace TessaleoLibrary;

// Lets an application ask what a statement's result columns and parameters look like, and start
// bulk operations on it. Every function passes its arguments through statementCall to one method
// of the statement, which writes the answers straight into the application's buffers. Output
// pointers are handed on as given, null included, so the methods have to cope with answers nobody
// wants.
DURODE_EXPORT SQLRETURN SQLDescribeCol(SQLHSTMT StatementHandle, SQLUSMALLINT ColumnNumber,
                                       SQLCHAR* ColumnName, SQLSMALLINT BufferLength,
                                       SQLSMALLINT* NameLength, SQLSMALLINT* DataType,
                                       SQLULEN* ColumnSize, SQLSMALLINT* DecimalDigits,
                                       SQLSMALLINT* Nullable)
{
    return statementCall(StatementHandle, [&](OdbcStatement& statement) {
        return statement.sqlDescribeCol(ColumnNumber, ColumnName, BufferLength, NameLength,
                                        DataType, ColumnSize, DecimalDigits, Nullable);
    });
}

DURODE_EXPORT SQLRETURN SQLColAttribute(SQLHSTMT StatementHandle, SQLUSMALLINT ColumnNumber,
                                        SQLUSMALLINT FieldIdentifier,
                                        SQLPOINTER CharacterAttribute, SQLSMALLINT BufferLength,
                                        SQLSMALLINT* StringLength, SQLLEN* NumericAttribute)
{
    return statementCall(StatementHandle, [&](OdbcStatement& statement) {
        // The field decides where the answer goes: text fields use CharacterAttribute with its
        // buffer length, numeric ones NumericAttribute. Both are passed each time because the
        // choice is made in the method.
        return statement.sqlColAttribute(ColumnNumber, FieldIdentifier, CharacterAttribute,
                                         BufferLength, StringLength, NumericAttribute);
    });
}

DURODE_EXPORT SQLRETURN SQLColAttributes(SQLHSTMT StatementHandle, SQLUSMALLINT ColumnNumber,
                                         SQLUSMALLINT FieldIdentifier,
                                         SQLPOINTER CharacterAttribute,
                                         SQLSMALLINT BufferLength, SQLSMALLINT* StringLength,
                                         SQLLEN* NumericAttribute)
{
    return statementCall(StatementHandle, [&](OdbcStatement& statement) {
        // One method can serve both versions because the field identifier is passed on
        // untranslated and many differ in number: SQL_COLUMN_LENGTH is 3, for example, while
        // SQL_DESC_LENGTH is 1003. Mapping the old codes to new ones here would hide which form
        // was asked for.
        return statement.sqlColAttribute(ColumnNumber, FieldIdentifier, CharacterAttribute,
                                         BufferLength, StringLength, NumericAttribute);
    });
}

DURODE_EXPORT SQLRETURN SQLDescribeParam(SQLHSTMT StatementHandle, SQLUSMALLINT ParameterNumber,
                                         SQLSMALLINT* DataType, SQLULEN* ParameterSize,
                                         SQLSMALLINT* DecimalDigits, SQLSMALLINT* Nullable)
{
    return statementCall(StatementHandle, [&](OdbcStatement& statement) {
        // Parameters are numbered from 1 in ODBC. The number is not checked here, so 0 or one past
        // the last marker reaches the method.
        return statement.sqlDescribeParam(ParameterNumber, DataType, ParameterSize,
                                          DecimalDigits, Nullable);
    });
}

DURODE_EXPORT SQLRETURN SQLBulkOperations(SQLHSTMT StatementHandle, SQLSMALLINT Operation)
{
    return statementCall(StatementHandle, [&](OdbcStatement& statement) {
        // Only the operation code is passed. The rows and buffers it works on must already be set
        // up on the statement before the call.
        return statement.sqlBulkOperations(Operation);
    });
}
