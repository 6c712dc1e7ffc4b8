// Descriptions of the result columns: SQLDescribeCol and SQLColAttribute (with the ODBC 2
// attributes of SQLColAttributes), answered from the description of the open result set, else of
// the prepared statement, so that they agree with the IRD and with each other.

#include "access/SQLException.h"
#include "access/statements/InternalStatement.h"
#include "access/statements/StatementMetaData.h"
#include "odbc/handles/OdbcDesc.h"
#include "odbc/handles/OdbcStatement.h"

namespace TessaleoLibrary {

namespace {

// Driver-specific column attributes.
constexpr int fieldReserved = 1211;    // always 0
constexpr int fieldPrimaryKey = 1212;  // the column belongs to its table's primary key

// Null becomes an empty string, so the callers can read a first character or copy the text without
// a test of their own.
const char* orEmpty(const char* text)
{
    return text ? text : "";
}

// One answer of SQLColAttribute: a number, or a text.
struct Attribute {
    // Decides which of the other two members counts: number() leaves `text` null, and text()
    // leaves `number` at 0.
    bool isText;
    SQLLEN number;
    // Borrowed, never freed here: it points at the string the description returned or at a
    // literal, so sqlColAttribute delivers it before anything can replace the description.
    const char* text;
};

Attribute number(SQLLEN value)
{
    return {false, value, nullptr};
}

// A missing text is answered as an empty one, so the `text` of a text answer is never null.
Attribute text(const char* value)
{
    return {true, 0, orEmpty(value)};
}

// The answer for a column (already checked) and a field known to SQLColAttribute; false for
// a field it does not know.
bool columnAttribute(MorvexLibrary::StatementMetaData& metaData, int column, int field,
                     Attribute& answer)
{
    // getColumnType needs a second argument; what it puts there is no part of the answer.
    int realType = 0;
    // Names of ODBC 2 and ODBC 3 share a case where their numbers differ. A name whose number is
    // already listed must stay out, because duplicate case values do not compile: SQL_COLUMN_TYPE,
    // for one, is the same number as SQL_DESC_CONCISE_TYPE.
    switch (field) {
    case SQL_COLUMN_NAME:
    case SQL_DESC_LABEL:
    case SQL_DESC_NAME:
        // An alias wins here for the name as well as for the label; the column's own name is given
        // under SQL_DESC_BASE_COLUMN_NAME.
        answer = text(metaData.getColumnLabel(column));
        return true;
    case SQL_DESC_CONCISE_TYPE:
    case SQL_DESC_TYPE:
        answer = number(metaData.getColumnType(column, realType));
        return true;
    case SQL_COLUMN_LENGTH:
    case SQL_DESC_DISPLAY_SIZE:
    case SQL_DESC_LENGTH:
        answer = number(metaData.getColumnDisplaySize(column));
        return true;
    case SQL_COLUMN_PRECISION:
    case SQL_DESC_PRECISION:
        answer = number(metaData.getPrecision(column));
        return true;
    case SQL_DESC_OCTET_LENGTH:
        // Applications size their buffers by it: bytes, whatever the character set.
        answer = number(metaData.getOctetLength(column));
        return true;
    case SQL_COLUMN_SCALE:
    case SQL_DESC_SCALE:
        answer = number(metaData.getScale(column));
        return true;
    case SQL_COLUMN_NULLABLE:
    case SQL_DESC_NULLABLE:
        answer = number(metaData.isNullable(column) ? SQL_NULLABLE : SQL_NO_NULLS);
        return true;
    case SQL_DESC_UNSIGNED:
        // Inverted: the description tells whether the column is signed, the attribute asks whether
        // it is unsigned.
        answer = number(metaData.isSigned(column) ? SQL_FALSE : SQL_TRUE);
        return true;
    case SQL_DESC_FIXED_PREC_SCALE:
        answer = number(metaData.isCurrency(column) ? SQL_TRUE : SQL_FALSE);
        return true;
    case SQL_DESC_UPDATABLE:
        answer = number(metaData.isWritable(column) ? SQL_ATTR_WRITE : SQL_ATTR_READONLY);
        return true;
    case SQL_DESC_AUTO_UNIQUE_VALUE:
        answer = number(metaData.isAutoIncrement(column) ? SQL_TRUE : SQL_FALSE);
        return true;
    case SQL_DESC_CASE_SENSITIVE:
        answer = number(metaData.isCaseSensitive(column) ? SQL_TRUE : SQL_FALSE);
        return true;
    case SQL_DESC_SEARCHABLE:
        // All or nothing: the partial answers SQL_PRED_CHAR and SQL_PRED_BASIC are not given.
        answer = number(metaData.isSearchable(column) ? SQL_PRED_SEARCHABLE : SQL_PRED_NONE);
        return true;
    case SQL_DESC_TYPE_NAME:
    case SQL_DESC_LOCAL_TYPE_NAME:
        answer = text(metaData.getColumnTypeName(column));
        return true;
    case SQL_DESC_TABLE_NAME:
    case SQL_DESC_BASE_TABLE_NAME:
        answer = text(metaData.getTableName(column));
        return true;
    case SQL_DESC_SCHEMA_NAME:
        answer = text(metaData.getSchemaName(column));
        return true;
    case SQL_DESC_CATALOG_NAME:
        answer = text(metaData.getCatalogName(column));
        return true;
    case SQL_DESC_BASE_COLUMN_NAME:
        answer = text(metaData.getColumnName(column));
        return true;
    case SQL_DESC_NUM_PREC_RADIX:
        answer = number(metaData.getNumPrecRadix(column));
        return true;
    case SQL_DESC_UNNAMED:
        // Looks at the first character, so a null label and an empty one both count as unnamed.
        // SQL_NAMED is 0 and SQL_UNNAMED is 1, which is why the constants are spelled out instead
        // of passing on a truth value.
        answer = number(*orEmpty(metaData.getColumnLabel(column)) ? SQL_NAMED : SQL_UNNAMED);
        return true;
    case fieldReserved:
        answer = number(0);
        return true;
    case fieldPrimaryKey:
        answer = number(metaData.isColumnPrimaryKey(column) ? 1 : 0);
        return true;
    default:
        // `answer` is left untouched; sqlColAttribute turns this into HY091.
        return false;
    }
}

}  // namespace

// Gives the usual properties of one column in a single call, from the same metadata getters that
// columnAttribute uses. A null output pointer skips its value.
SQLRETURN OdbcStatement::sqlDescribeCol(int column, SQLCHAR* name, int bufferLength,
                                        SQLSMALLINT* nameLength, SQLSMALLINT* dataType,
                                        SQLULEN* columnSize, SQLSMALLINT* decimalDigits,
                                        SQLSMALLINT* nullable)
{
    clearErrors();
    // An open result set is enough by itself; a statement need not have been prepared through
    // SQLPrepare.
    if (!prepared && !resultSet)
        return sqlReturn(SQL_ERROR, "HY010", "Function sequence error");
    // Checked even when `name` is null, whereas sqlColAttribute looks at the length only for a
    // text that has a buffer to go to.
    if (bufferLength < 0)
        return sqlReturn(SQL_ERROR, "HY090", "Invalid string or buffer length");
    try {
        MorvexLibrary::StatementMetaData* metaData = getStatementMetaDataIRD();
        // Columns count from 1, so with 3 columns both 0 and 4 are refused, and so is the bookmark
        // column. Having no description at all gets the same state.
        if (!metaData || column < 1 || column > metaData->getColumnCount())
            return sqlReturn(SQL_ERROR, "07009", "Invalid descriptor index");
        setString(orEmpty(metaData->getColumnLabel(column)), name, bufferLength, nameLength);
        int realType = 0;
        if (dataType)
            *dataType = static_cast<SQLSMALLINT>(metaData->getColumnType(column, realType));
        // The column size is the precision, not the display size, as in sqlDescribeParam.
        if (columnSize)
            *columnSize = static_cast<SQLULEN>(metaData->getPrecision(column));
        if (decimalDigits)
            *decimalDigits = static_cast<SQLSMALLINT>(metaData->getScale(column));
        if (nullable)
            *nullable = metaData->isNullable(column) ? SQL_NULLABLE : SQL_NO_NULLS;
    } catch (MorvexLibrary::SQLException& exception) {
        postError("HY000", exception);
        return SQL_ERROR;
    }
    return sqlSuccess();
}

// Works in two steps: first it finds the answer as a number or a text, then it delivers it by its
// kind. A text leaves `numericAttribute` untouched, and a number leaves the character buffer
// untouched.
SQLRETURN OdbcStatement::sqlColAttribute(int column, int fieldIdentifier,
                                         SQLPOINTER characterAttribute, int bufferLength,
                                         SQLSMALLINT* stringLength, SQLLEN* numericAttribute)
{
    clearErrors();
    if (!prepared && !resultSet)
        return sqlReturn(SQL_ERROR, "HY010", "Function sequence error");
    try {
        MorvexLibrary::StatementMetaData* metaData = getStatementMetaDataIRD();
        // Without a description the count is 0, so asking for the number of columns still
        // succeeds.
        int count = metaData ? metaData->getColumnCount() : 0;
        Attribute answer{};
        // Tested before the column number, because the count belongs to the whole result: with 4
        // result columns, column 0 or column 99 both answer 4.
        if (fieldIdentifier == SQL_COLUMN_COUNT || fieldIdentifier == SQL_DESC_COUNT) {
            // A procedure's outputs are parameters, not result columns.
            answer = number(statement->isActiveProcedure() ? 0 : count);
        } else {
            if (!metaData || column < 1 || column > count)
                return sqlReturn(SQL_ERROR, "07009", "Invalid descriptor index");
            if (!columnAttribute(*metaData, column, fieldIdentifier, answer)) {
                JString message;
                // The message carries the number of the unknown field, so that the application's
                // log shows which attribute it asked for.
                message.Format("field id (%d) out of range", fieldIdentifier);
                postError("HY091", message);
                return SQL_ERROR;
            }
        }
        if (answer.isText) {
            // Numeric fields ignore the length, since applications may pass a negative type code
            // there, such as SQL_IS_INTEGER. A null buffer is accepted too, to ask for the length
            // alone.
            if (bufferLength < 0 && characterAttribute)
                return sqlReturn(SQL_ERROR, "HY090", "Invalid string or buffer length");
            setString(answer.text, static_cast<SQLCHAR*>(characterAttribute), bufferLength,
                      stringLength);
        } else {
            // A full SQLLEN is written, 8 bytes on 64-bit platforms, so the application's cell
            // must be that wide even for a yes-or-no attribute.
            if (numericAttribute)
                *numericAttribute = answer.number;
            if (stringLength)
                *stringLength = static_cast<SQLSMALLINT>(sizeof(SQLLEN));
        }
    } catch (MorvexLibrary::SQLException& exception) {
        postError("HY000", exception);
        return SQL_ERROR;
    }
    return sqlSuccess();
}

// Parameters are numbered with the inputs first and a procedure's outputs after them, the same
// split that bindInputOutputParam makes.
SQLRETURN OdbcStatement::sqlDescribeParam(int parameter, SQLSMALLINT* dataType,
                                          SQLULEN* parameterSize, SQLSMALLINT* decimalDigits,
                                          SQLSMALLINT* nullable)
{
    clearErrors();
    try {
        // Asks the server statement itself, not `prepared`, which is also set for commands the
        // driver runs on its own.
        if (!statement->isActive())
            return sqlReturn(SQL_ERROR, "HY010", "Function sequence error");
        if (parameter < 1)
            return sqlReturn(SQL_ERROR, "07009", "Invalid descriptor index");
        // The description already held by the IPD comes first; the statement is asked only when
        // there is none.
        MorvexLibrary::StatementMetaData* metaData =
            ipd->metaDataIn ? ipd->metaDataIn : statement->getStatementMetaDataIPD();
        int inputs = metaData ? metaData->getColumnCount() : 0;
        if (parameter > inputs) {
            // The outputs of a procedure call follow its inputs.
            metaData = statement->isActiveProcedure()
                           ? (ipd->metaDataOut ? ipd->metaDataOut
                                               : statement->getStatementMetaDataIRD())
                           : nullptr;
            // Turned into a column of the outputs: with 2 inputs, parameter 3 becomes output 1.
            // For a statement that is no procedure, `metaData` is null by now and the number is
            // refused.
            parameter -= inputs;
            if (!metaData || parameter > metaData->getColumnCount())
                return sqlReturn(SQL_ERROR, "07009", "Invalid descriptor index");
        }
        int realType = 0;
        if (dataType)
            *dataType = static_cast<SQLSMALLINT>(metaData->getColumnType(parameter, realType));
        if (parameterSize)
            *parameterSize = static_cast<SQLULEN>(metaData->getPrecision(parameter));
        if (decimalDigits)
            *decimalDigits = static_cast<SQLSMALLINT>(metaData->getScale(parameter));
        if (nullable)
            *nullable = metaData->isNullable(parameter) ? SQL_NULLABLE : SQL_NO_NULLS;
    } catch (MorvexLibrary::SQLException& exception) {
        postError("HY000", exception);
        return SQL_ERROR;
    }
    return sqlSuccess();
}

}  // namespace TessaleoLibrary
