// Sqlda: column types, names, sizes and scales, always from the attributes as described.

#include "access/statements/Sqlda.h"
#include "access/statements/CAttrArray.h"

#include "access/connection/Charsets.h"
#include "access/base/SQLError.h"

namespace MorvexLibrary {

namespace {

// ODBC SQL type codes of the answers.
enum OdbcType {
    odbcUnknown = 0,
    odbcChar = 1,
    odbcNumeric = 2,
    odbcDecimal = 3,
    odbcInteger = 4,
    odbcSmallint = 5,
    odbcReal = 7,
    odbcDouble = 8,
    odbcVarchar = 12,
    odbcDate = 91,
    odbcTime = 92,
    odbcTimestamp = 93,
    odbcLongVarchar = -1,
    odbcLongVarbinary = -4,
    odbcBigint = -5,
    odbcTinyint = -6,
    odbcBit = -7,
    odbcWchar = -8,
    odbcWvarchar = -9
};

// The largest 32-bit signed integer, given as precision and display size of a blob, whose
// description carries no maximum length.
constexpr int maxLength = 2147483647;

// Drops the nullable flag in the low bit, so that a nullable and a non-nullable column reach the
// same case in the switches below.
int typeOf(const CAttrSqlVar* var)
{
    return var->sqltype & ~1;
}

// Sub-type 1, or sub-type 0 with a scale: NUMERIC.
bool isScaled(const CAttrSqlVar* var)
{
    return var->sqlsubtype == 1 || (var->sqlsubtype == 0 && var->sqlscale != 0);
}

// NUMERIC or DECIMAL.
bool isExact(const CAttrSqlVar* var)
{
    return isScaled(var) || var->sqlsubtype == 2;
}

// The character set of a text column: the low byte of its sub-type (the high byte carries the
// collation, for a column of the connection's character set).
int charsetOf(const CAttrSqlVar* var)
{
    return var->sqlsubtype & 0xFF;
}

// CHAR(1) of character set 1 (OCTETS) reads as a one-byte integer.
bool isTinyint(const CAttrSqlVar* var)
{
    return var->sqllen == 1 && charsetOf(var) == 1;
}

// Text of UNICODE_FSS or UTF8 whose length is whole characters is wide text, whatever its
// collation.
bool isWideText(const CAttrSqlVar* var)
{
    int charset = charsetOf(var);
    if (charset != 3 && charset != 4)
        return false;
    int size = getCharsetSize(charset);
    // The size test comes first and keeps the remainder from dividing by zero. At 4 bytes a
    // character, a length of 40 is wide text and 42 is not.
    return size > 0 && var->sqllen % size == 0;
}

// Turns the byte length into characters: 40 bytes at 4 a character give 10. When the size is
// unknown or does not divide the length, the byte length itself is the answer.
int characters(const CAttrSqlVar* var)
{
    int size = getCharsetSize(charsetOf(var));
    if (size > 0 && var->sqllen % size == 0)
        return var->sqllen / size;
    return var->sqllen;
}

// The room of an array column's text form, from its descriptor; 0 for an array column without
// one.
int arrayTextLength(const CAttrSqlVar* var)
{
    return var->array ? var->array->getBufferLength() : 0;
}

// Sub-type and scale override the plain type, so an integer column can be reported as NUMERIC or
// DECIMAL; without them the caller's plain code comes back.
int scaledType(const CAttrSqlVar* var, int plain)
{
    if (isScaled(var))
        return odbcNumeric;
    if (var->sqlsubtype == 2)
        return odbcDecimal;
    return plain;
}

}  // namespace

// Returns the type as declared, and in realType the type that stores it. A NUMERIC(9,2) kept in a
// 32-bit integer returns odbcNumeric with realType odbcInteger. For text, dates, blobs and the
// like both answers are equal.
int Sqlda::getSqlType(const CAttrSqlVar* var, int& realType)
{
    int result;
    switch (typeOf(var)) {
    case ISC_SQL_TEXT:
        // Tinyint is tested before wide text, so a single OCTETS byte is reported as a number and
        // not as a character.
        result = isTinyint(var) ? odbcTinyint : isWideText(var) ? odbcWchar : odbcChar;
        realType = result;
        return result;
    case ISC_SQL_VARYING:
        result = isWideText(var) ? odbcWvarchar : odbcVarchar;
        realType = result;
        return result;
    case ISC_SQL_SHORT:
        realType = odbcSmallint;
        return scaledType(var, odbcSmallint);
    case ISC_SQL_LONG:
        realType = odbcInteger;
        return scaledType(var, odbcInteger);
    case ISC_SQL_INT64:
        realType = odbcBigint;
        return scaledType(var, odbcBigint);
    case ISC_SQL_DOUBLE:
        realType = odbcDouble;
        return scaledType(var, odbcDouble);
    case ISC_SQL_QUAD:
        realType = odbcBigint;
        return odbcBigint;
    case ISC_SQL_FLOAT:
        result = odbcReal;
        break;
    case ISC_SQL_TIMESTAMP:
        result = odbcTimestamp;
        break;
    case ISC_SQL_TYPE_TIME:
        result = odbcTime;
        break;
    case ISC_SQL_TYPE_DATE:
        result = odbcDate;
        break;
    case ISC_SQL_BOOLEAN:
        result = odbcBit;
        break;
    case ISC_SQL_BLOB:
        result = var->sqlsubtype == 1 ? odbcLongVarchar : odbcLongVarbinary;
        break;
    case ISC_SQL_ARRAY:
        // An array is presented as text, so the length of its text form picks the type: 32764 is
        // still VARCHAR, 32765 is LONGVARCHAR. An array without a descriptor has length 0 and is
        // VARCHAR.
        result = arrayTextLength(var) <= 32764 ? odbcVarchar : odbcLongVarchar;
        break;
    default:
        // A type not listed gets the unknown code here, whereas getSqlTypeName throws for one it
        // does not list.
        result = odbcUnknown;
        break;
    }
    realType = result;
    return result;
}

// Gives the SQL name of the column. Wide text keeps the names CHAR and VARCHAR, although
// getSqlType has separate codes for it.
const char* Sqlda::getSqlTypeName(const CAttrSqlVar* var)
{
    switch (typeOf(var)) {
    case ISC_SQL_TEXT:
        return isTinyint(var) ? "TINYINT" : "CHAR";
    case ISC_SQL_VARYING:
        return "VARCHAR";
    case ISC_SQL_SHORT:
    case ISC_SQL_LONG:
    case ISC_SQL_INT64:
    case ISC_SQL_DOUBLE:
    case ISC_SQL_D_FLOAT:
        if (isScaled(var))
            return "NUMERIC";
        if (var->sqlsubtype == 2)
            return "DECIMAL";
        // Reached when the column is neither NUMERIC nor DECIMAL, so the storage type alone
        // decides. The default covers both double types.
        switch (typeOf(var)) {
        case ISC_SQL_SHORT:
            return "SMALLINT";
        case ISC_SQL_LONG:
            return "INTEGER";
        case ISC_SQL_INT64:
            return "BIGINT";
        default:
            return "DOUBLE PRECISION";
        }
    case ISC_SQL_FLOAT:
        return "FLOAT";
    case ISC_SQL_QUAD:
        return "BIGINT";
    case ISC_SQL_TIMESTAMP:
        return "TIMESTAMP";
    case ISC_SQL_TYPE_TIME:
        return "TIME";
    case ISC_SQL_TYPE_DATE:
        return "DATE";
    case ISC_SQL_BOOLEAN:
        return "BOOLEAN";
    case ISC_SQL_BLOB:
        return var->sqlsubtype == 1 ? "BLOB SUB_TYPE TEXT" : "BLOB SUB_TYPE 0";
    case ISC_SQL_ARRAY:
        return "ARRAY";
    default:
        throw SQLError(NOT_IMPLEMENTED, "%s", "not yet implemented");
    }
}

// The unit depends on the type: characters for text, decimal digits for integers and exact
// numbers, and bits of the significand for floating point (24 and 53). VARYING has no case of its
// own and takes the default, so 80 bytes at 4 a character give 20.
int Sqlda::getSqlPrecision(const CAttrSqlVar* var)
{
    switch (typeOf(var)) {
    case ISC_SQL_BLOB:
        return maxLength;
    case ISC_SQL_TEXT:
        return isTinyint(var) ? 3 : characters(var);
    case ISC_SQL_SHORT:
        // Four digits always fit in 16 bits, while a plain SMALLINT can reach 32767, which has
        // five. The 9 and 10 of the 32-bit case follow the same reasoning.
        return isExact(var) ? 4 : 5;
    case ISC_SQL_LONG:
        return isExact(var) ? 9 : 10;
    case ISC_SQL_INT64:
    case ISC_SQL_QUAD:
        return 18;
    case ISC_SQL_FLOAT:
        return 24;
    case ISC_SQL_DOUBLE:
    case ISC_SQL_D_FLOAT:
        return isExact(var) ? 15 : 53;
    case ISC_SQL_TIMESTAMP:
        // The length of "YYYY-MM-DD HH:MM:SS.FFFF": 10 for the date, a space and 13 for the time.
        return 24;
    case ISC_SQL_TYPE_TIME:
        return 13;
    case ISC_SQL_TYPE_DATE:
        return 10;
    case ISC_SQL_BOOLEAN:
        return 1;
    case ISC_SQL_ARRAY:
        return arrayTextLength(var);
    default:
        return characters(var);
    }
}

// Counts the characters of the longest printed value, sign included, so numbers come out wider
// than their precision: "-32768" takes 6 and "-2147483648" takes 11.
int Sqlda::getSqlDisplaySize(const CAttrSqlVar* var)
{
    switch (typeOf(var)) {
    case ISC_SQL_BLOB:
        return maxLength;
    case ISC_SQL_TEXT:
        return isTinyint(var) ? 4 : characters(var);
    case ISC_SQL_SHORT:
        return 6;
    case ISC_SQL_LONG:
        return 11;
    case ISC_SQL_INT64:
    case ISC_SQL_QUAD:
        // "-9223372036854775808", and NUMERIC(18, s) with its sign and point.
        return 20;
    case ISC_SQL_FLOAT:
        return 28;
    case ISC_SQL_DOUBLE:
    case ISC_SQL_D_FLOAT:
        // An exact number stored as a double needs its 15 digits plus a sign and a decimal point.
        return isExact(var) ? 17 : 57;
    case ISC_SQL_TIMESTAMP:
        return 24;
    case ISC_SQL_TYPE_TIME:
        return 13;
    case ISC_SQL_TYPE_DATE:
        return 10;
    case ISC_SQL_BOOLEAN:
        return 1;
    case ISC_SQL_ARRAY:
        return arrayTextLength(var);
    default:
        return characters(var);
    }
}

// Differs from the display size for multi-byte text: 40 bytes at 4 a character display as 10
// characters but need 40 octets.
int Sqlda::getSqlOctetLength(const CAttrSqlVar* var)
{
    switch (typeOf(var)) {
    case ISC_SQL_TEXT:
    case ISC_SQL_VARYING:
        // The server describes text in bytes of the connection's character set.
        return var->sqllen;
    default:
        return getSqlDisplaySize(var);
    }
}

// This getter and those after it go through orgVar, so a bad column number throws before any
// attribute is read, and the answer does not change when a bind retypes the XSQLVAR.
int Sqlda::getColumnType(int index, int& realType)
{
    return getSqlType(orgVar(index), realType);
}

const char* Sqlda::getColumnTypeName(int index)
{
    return getSqlTypeName(orgVar(index));
}

int Sqlda::getPrecision(int index)
{
    return getSqlPrecision(orgVar(index));
}

int Sqlda::getColumnDisplaySize(int index)
{
    return getSqlDisplaySize(orgVar(index));
}

int Sqlda::getOctetLength(int index)
{
    return getSqlOctetLength(orgVar(index));
}

// The scale keeps the server's sign, where -2 means two decimals. Times follow the same
// convention: -4 stands for the four fractional digits counted in their 13 and 24 characters.
int Sqlda::getScale(int index)
{
    const CAttrSqlVar* var = orgVar(index);
    switch (typeOf(var)) {
    case ISC_SQL_TIMESTAMP:
    case ISC_SQL_TYPE_TIME:
        return -4;
    case ISC_SQL_SHORT:
    case ISC_SQL_LONG:
    case ISC_SQL_INT64:
    case ISC_SQL_QUAD:
    case ISC_SQL_DOUBLE:
    case ISC_SQL_D_FLOAT:
        return var->sqlscale;
    default:
        // A text blob carries its character set in sqlscale: no scale of its own.
        return 0;
    }
}

// Tells the base of a numeric precision: 10 for the integer-stored types, 2 for the floating
// types. The result 0 means that a radix does not apply.
int Sqlda::getNumPrecRadix(int index)
{
    switch (typeOf(orgVar(index))) {
    case ISC_SQL_SHORT:
    case ISC_SQL_LONG:
    case ISC_SQL_QUAD:
    case ISC_SQL_INT64:
        return 10;
    case ISC_SQL_FLOAT:
    case ISC_SQL_DOUBLE:
    case ISC_SQL_D_FLOAT:
        return 2;
    default:
        return 0;
    }
}

bool Sqlda::isNullable(int index)
{
    // Read from the described attributes because setValue, setBlob and setArray set or clear this
    // bit in the XSQLVAR.
    return (orgVar(index)->sqltype & 1) != 0;
}

// The sub-type comes back undivided: for text it can still carry the collation in the high byte,
// which charsetOf would mask off.
int Sqlda::getSubType(int index)
{
    return orgVar(index)->sqlsubtype;
}

// The nonzero result is the type code without its nullable bit, so a caller can use it as a yes/no
// answer or compare it to tell a blob from an array.
int Sqlda::isBlobOrArray(int index)
{
    int type = typeOf(orgVar(index));
    return type == ISC_SQL_BLOB || type == ISC_SQL_ARRAY ? type : 0;
}

}  // namespace MorvexLibrary
