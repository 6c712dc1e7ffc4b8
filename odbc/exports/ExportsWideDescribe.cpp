// Wide result descriptions: the column name of SQLDescribeColW (its lengths count characters)
// and the text fields of SQLColAttributeW and the ODBC 2 SQLColAttributesW (their lengths count
// bytes). The numbers pass as they are. Text goes through the converters of the statement's
// connection.

#include "odbc/exports/ExportCalls.h"
#include "odbc/exports/WideText.h"

using namespace TessaleoLibrary;

namespace {

// The fields answered with text, in their ODBC 3 and ODBC 2 numbers.
bool textColumnField(int identifier)
{
    // SQL_COLUMN_NAME stands beside SQL_DESC_NAME because the column name has a different number
    // in ODBC 2 and ODBC 3; the other ODBC 2 text fields share the value of their SQL_DESC_ names,
    // so one label serves both. A text field left out here would take the number path, and its
    // narrow text would land in the application's wide buffer.
    switch (identifier) {
    case SQL_COLUMN_NAME:
    case SQL_DESC_TYPE_NAME:
    case SQL_DESC_TABLE_NAME:
    case SQL_DESC_SCHEMA_NAME:
    case SQL_DESC_CATALOG_NAME:
    case SQL_DESC_LABEL:
    case SQL_DESC_BASE_COLUMN_NAME:
    case SQL_DESC_BASE_TABLE_NAME:
    case SQL_DESC_LITERAL_PREFIX:
    case SQL_DESC_LITERAL_SUFFIX:
    case SQL_DESC_LOCAL_TYPE_NAME:
    case SQL_DESC_NAME:
        return true;
    default:
        return false;
    }
}

// Both column attribute functions end here. The field picks one of two paths: numbers go straight
// to the handle method with the application's own pointers, text takes a detour through a narrow
// buffer and is converted on the way back.
SQLRETURN columnAttribute(SQLHSTMT handle, SQLUSMALLINT column, SQLUSMALLINT field,
                          SQLPOINTER characterAttribute, SQLSMALLINT bufferLength,
                          SQLSMALLINT* stringLength, SQLLEN* numericAttribute)
{
    return onStatement(handle, [&](OdbcStatement& statement) {
        // This comes before the length test, so a negative bufferLength is refused for text fields
        // alone; for the others the handle method receives it as given.
        if (!textColumnField(field))
            return statement.sqlColAttribute(column, field, characterAttribute, bufferLength,
                                             stringLength, numericAttribute);
        // HY090 is the ODBC state for an invalid string or buffer length. Zero passes, so a caller
        // may ask for the length alone.
        if (bufferLength < 0)
            return refuseCall(statement, "HY090");
        // The last argument says that bufferLength and stringLength count bytes: with a two-byte
        // SQLWCHAR, 20 means room for ten units, the closing 0 included.
        WideResult<SQLSMALLINT> text(static_cast<SQLWCHAR*>(characterAttribute), bufferLength,
                                     stringLength, true);
        // The true lets the call be repeated, so the lambda has to remain a plain read of the
        // description.
        return callWithResults(
            &statement, connectionConverters(statement.connection), true,
            [&] {
                // numericAttribute is the application's own cell and needs no conversion; a
                // repeated call is simply handed the same cell again.
                return statement.sqlColAttribute(column, field, text.narrow(), text.room(),
                                                 text.lengthCell(), numericAttribute);
            },
            text);
    });
}

}  // namespace

// The name takes the detour through a narrow buffer; the type, size, digits and nullability are
// written by the handle method directly into the application's cells.
DURODE_EXPORT SQLRETURN SQLDescribeColW(SQLHSTMT StatementHandle, SQLUSMALLINT ColumnNumber,
                                        SQLWCHAR* ColumnName, SQLSMALLINT BufferLength,
                                        SQLSMALLINT* NameLength, SQLSMALLINT* DataType,
                                        SQLULEN* ColumnSize, SQLSMALLINT* DecimalDigits,
                                        SQLSMALLINT* Nullable)
{
    return onStatement(StatementHandle, [&](OdbcStatement& statement) {
        if (BufferLength < 0)
            return refuseCall(statement, "HY090");
        // Here false makes the lengths count characters, so a BufferLength of 20 means twenty
        // units, where the same number in SQLColAttributeW means twenty bytes.
        WideResult<SQLSMALLINT> name(ColumnName, BufferLength, NameLength, false);
        return callWithResults(
            &statement, connectionConverters(statement.connection), true,
            [&] {
                return statement.sqlDescribeCol(ColumnNumber, name.narrow(), name.room(),
                                                name.lengthCell(), DataType, ColumnSize,
                                                DecimalDigits, Nullable);
            },
            name);
    });
}

DURODE_EXPORT SQLRETURN SQLColAttributeW(SQLHSTMT StatementHandle, SQLUSMALLINT ColumnNumber,
                                         SQLUSMALLINT FieldIdentifier,
                                         SQLPOINTER CharacterAttribute, SQLSMALLINT BufferLength,
                                         SQLSMALLINT* StringLength, SQLLEN* NumericAttribute)
{
    return columnAttribute(StatementHandle, ColumnNumber, FieldIdentifier, CharacterAttribute,
                           BufferLength, StringLength, NumericAttribute);
}

// The ODBC 2 field number is passed on untranslated, so both textColumnField and the handle method
// meet it as the application gave it.
DURODE_EXPORT SQLRETURN SQLColAttributesW(SQLHSTMT StatementHandle, SQLUSMALLINT ColumnNumber,
                                          SQLUSMALLINT FieldIdentifier,
                                          SQLPOINTER CharacterAttribute,
                                          SQLSMALLINT BufferLength, SQLSMALLINT* StringLength,
                                          SQLLEN* NumericAttribute)
{
    return columnAttribute(StatementHandle, ColumnNumber, FieldIdentifier, CharacterAttribute,
                           BufferLength, StringLength, NumericAttribute);
}
