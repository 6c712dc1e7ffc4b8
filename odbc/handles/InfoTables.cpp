/*
 * Holds the constant answers behind SQLGetFunctions and SQLGetInfo and expands them into arrays
 * that can be read by direct indexing. The identifier list feeds two forms of the same answer, a
 * flag map and a bitmap, while the item rows are spread over an index whose slot is computed from
 * the information type. A static object defined at the end runs the expansion when the library
 * loads, so a lookup needs neither a search nor a lock. Rows made with computed() carry just a
 * kind and a placeholder, and the real answer has to come from the connection.
 */
#include "odbc/handles/InfoTables.h"

#include <cstring>

#include "odbc/handles/DriverVersion.h"

namespace TessaleoLibrary {

// The order has no effect on the lookup arrays, and a repeated identifier is harmless because
// setting a flag or a bit twice gives the same result. The count in the header must change
// together with the list: a missing entry would be filled with 0 and so mark identifier 0 as
// supported, while an extra one does not compile.
const int supportedFunctionIds[supportedFunctionCount] = {
    1, 2, 3, 14, 15, 16, 6, 10, 22, 23, 50, 42,
    1005, 1001, 1008, 4, 1009, 5, 1010, 1003, 1011, 6, 1012, 7,
    44, 1004, 45, 57, 1014, 8, 47, 9, 18, 71, 48, 19,
    11, 49, 12, 20, 13, 1016, 1021, 21, 1006, 1017, 16, 1018,
    1007, 1019, 17, 1020, 43, 69, 59, 40, 53, 52, 54, 72,
    62, 55, 63, 24, 65, 56, 66, 58, 67, 41, 68, 60,
    70, 61,
    // The ODBC 2 statement options and SQLBindParam: exported, so reported too.
    46, 51, 64, 1002};

// These three arrays have static storage and start as zeros, so code that runs in another file's
// static initialiser before the loader below would find no function supported and no item known.
SQLUSMALLINT functionsMap[functionsMapLength];
SQLUSMALLINT functionsBitmap[functionsBitmapLength];
InfoEntry infoItemIndex[infoItemIndexLength];

namespace {

// The row keeps the pointer and not a copy of the characters, and the index later copies that same
// pointer, so the text must live as long as the library. String literals do.
constexpr InfoItem text(int type, const char* value)
{
    return {type, infoText, {value, 0}};
}

// The number is stored in the 32-bit field shared by all numeric kinds but is answered as 16 bits,
// so it must not exceed 65535.
constexpr InfoItem smallInt(int type, SQLUINTEGER value)
{
    return {type, infoSmallInt, {nullptr, value}};
}

constexpr InfoItem integer(int type, SQLUINTEGER value)
{
    return {type, infoInteger, {nullptr, value}};
}

// The row is laid out as integer() lays it out. The kind alone tells the reader of the table that
// no length belongs to the answer.
constexpr InfoItem noLength(int type, SQLUINTEGER value)
{
    return {type, infoIntegerNoLength, {nullptr, value}};
}

// Answered at run time from the connection's settings or its metadata.
constexpr InfoItem computed(int type, int kind)
{
    // The kind is still needed here, since it settles the form of the answer even though the value
    // comes later. A text row gets a valid pointer rather than null, so code that reads the table
    // value as a string has something to read; numeric rows have no text and get null.
    return {type, kind, {kind == infoText ? "" : nullptr, 0}};
}

}  // namespace

// Rows may stand in any order because they are found through infoItemIndex, except that among rows
// of the same type the last one wins. The number of rows before the closing one must equal
// infoItemCount. With one row fewer, the loop in initInfoTables would reach a row of zeros and
// overwrite slot 0, which belongs to SQL_MAX_DRIVER_CONNECTIONS, with an unknown item.
const InfoItem infoItemTable[infoItemCount + 1] = {
    computed(SQL_MAX_DRIVER_CONNECTIONS, infoSmallInt),
    smallInt(SQL_MAX_CONCURRENT_ACTIVITIES, 0),
    computed(SQL_DATA_SOURCE_NAME, infoText),
    computed(SQL_DRIVER_HDBC, infoInteger),
    computed(SQL_DRIVER_HENV, infoInteger),
    integer(SQL_DRIVER_HSTMT, 0),
    text(SQL_DRIVER_NAME, "DuroDe"),
    text(SQL_DRIVER_VER, driverVersion),
    integer(SQL_FETCH_DIRECTION, 0xBF),
    smallInt(SQL_ODBC_API_CONFORMANCE, 1),
    text(SQL_ODBC_VER, driverVersion),
    text(SQL_ROW_UPDATES, "Y"),
    smallInt(SQL_ODBC_SAG_CLI_CONFORMANCE, 1),
    computed(SQL_SERVER_NAME, infoText),
    computed(SQL_SEARCH_PATTERN_ESCAPE, infoText),
    computed(SQL_ODBC_SQL_CONFORMANCE, infoSmallInt),
    computed(SQL_DATABASE_NAME, infoText),
    computed(SQL_DBMS_NAME, infoText),
    computed(SQL_DBMS_VER, infoText),
    text(SQL_ACCESSIBLE_TABLES, "N"),
    text(SQL_ACCESSIBLE_PROCEDURES, "N"),
    computed(SQL_PROCEDURES, infoText),
    smallInt(SQL_CONCAT_NULL_BEHAVIOR, 0),
    computed(SQL_CURSOR_COMMIT_BEHAVIOR, infoSmallInt),
    computed(SQL_CURSOR_ROLLBACK_BEHAVIOR, infoSmallInt),
    computed(SQL_DATA_SOURCE_READ_ONLY, infoText),
    computed(SQL_DEFAULT_TXN_ISOLATION, infoInteger),
    computed(SQL_EXPRESSIONS_IN_ORDERBY, infoText),
    computed(SQL_IDENTIFIER_CASE, infoSmallInt),
    computed(SQL_IDENTIFIER_QUOTE_CHAR, infoText),
    computed(SQL_MAX_COLUMN_NAME_LEN, infoSmallInt),
    computed(SQL_MAX_CURSOR_NAME_LEN, infoSmallInt),
    computed(SQL_MAX_SCHEMA_NAME_LEN, infoSmallInt),
    computed(SQL_MAX_PROCEDURE_NAME_LEN, infoSmallInt),
    computed(SQL_MAX_CATALOG_NAME_LEN, infoSmallInt),
    computed(SQL_MAX_TABLE_NAME_LEN, infoSmallInt),
    text(SQL_MULT_RESULT_SETS, "N"),
    text(SQL_MULTIPLE_ACTIVE_TXN, "Y"),
    text(SQL_OUTER_JOINS, "F"),
    computed(SQL_SCHEMA_TERM, infoText),
    computed(SQL_PROCEDURE_TERM, infoText),
    computed(SQL_CATALOG_NAME_SEPARATOR, infoText),
    computed(SQL_CATALOG_TERM, infoText),
    integer(SQL_SCROLL_CONCURRENCY, 1),
    integer(SQL_SCROLL_OPTIONS, 0x11),
    text(SQL_TABLE_TERM, "table"),
    smallInt(SQL_TXN_CAPABLE, 2),
    computed(SQL_USER_NAME, infoText),
    integer(SQL_CONVERT_FUNCTIONS, 3),
    computed(SQL_NUMERIC_FUNCTIONS, infoInteger),
    computed(SQL_STRING_FUNCTIONS, infoInteger),
    computed(SQL_SYSTEM_FUNCTIONS, infoInteger),
    computed(SQL_TIMEDATE_FUNCTIONS, infoInteger),
    integer(SQL_CONVERT_BIGINT, 0x10BF),
    integer(SQL_CONVERT_BINARY, 0x70BF),
    integer(SQL_CONVERT_BIT, 0),
    integer(SQL_CONVERT_CHAR, 0x2F9FF),
    integer(SQL_CONVERT_DATE, 0x2C4EF),
    integer(SQL_CONVERT_DECIMAL, 0x70FF),
    integer(SQL_CONVERT_DOUBLE, 0x70FF),
    integer(SQL_CONVERT_FLOAT, 0x70FF),
    integer(SQL_CONVERT_INTEGER, 0x70FF),
    integer(SQL_CONVERT_LONGVARCHAR, 0x70BF),
    integer(SQL_CONVERT_NUMERIC, 0x70BF),
    integer(SQL_CONVERT_REAL, 0x70FF),
    integer(SQL_CONVERT_SMALLINT, 0x70FF),
    integer(SQL_CONVERT_TIME, 0x344EF),
    integer(SQL_CONVERT_TIMESTAMP, 0x3C487),
    integer(SQL_CONVERT_TINYINT, 0x70FF),
    integer(SQL_CONVERT_VARBINARY, 0x70BF),
    integer(SQL_CONVERT_VARCHAR, 0x3F1FF),
    integer(SQL_CONVERT_LONGVARBINARY, 0x70BF),
    computed(SQL_TXN_ISOLATION_OPTION, infoInteger),
    text(SQL_INTEGRITY, "Y"),
    computed(SQL_CORRELATION_NAME, infoSmallInt),
    computed(SQL_NON_NULLABLE_COLUMNS, infoSmallInt),
    noLength(SQL_DRIVER_HLIB, 0),
    text(SQL_DRIVER_ODBC_VER, "03.51.0000"),
    integer(SQL_LOCK_TYPES, 0),
    integer(SQL_POS_OPERATIONS, 1),
    integer(SQL_POSITIONED_STATEMENTS, 7),
    integer(SQL_GETDATA_EXTENSIONS, 15),
    integer(SQL_BOOKMARK_PERSISTENCE, 0x50),
    integer(SQL_STATIC_SENSITIVITY, 4),
    smallInt(SQL_FILE_USAGE, 0),
    computed(SQL_NULL_COLLATION, infoSmallInt),
    integer(SQL_ALTER_TABLE, 0x99EB),
    computed(SQL_COLUMN_ALIAS, infoText),
    computed(SQL_GROUP_BY, infoSmallInt),
    computed(SQL_KEYWORDS, infoText),
    computed(SQL_ORDER_BY_COLUMNS_IN_SELECT, infoText),
    computed(SQL_SCHEMA_USAGE, infoInteger),
    computed(SQL_CATALOG_USAGE, infoInteger),
    computed(SQL_QUOTED_IDENTIFIER_CASE, infoSmallInt),
    computed(SQL_SPECIAL_CHARACTERS, infoText),
    computed(SQL_SUBQUERIES, infoInteger),
    computed(SQL_UNION, infoInteger),
    smallInt(SQL_MAX_COLUMNS_IN_GROUP_BY, 0),
    computed(SQL_MAX_COLUMNS_IN_INDEX, infoSmallInt),
    smallInt(SQL_MAX_COLUMNS_IN_ORDER_BY, 0),
    smallInt(SQL_MAX_COLUMNS_IN_SELECT, 0),
    computed(SQL_MAX_COLUMNS_IN_TABLE, infoSmallInt),
    computed(SQL_MAX_INDEX_SIZE, infoInteger),
    computed(SQL_MAX_ROW_SIZE_INCLUDES_LONG, infoText),
    computed(SQL_MAX_ROW_SIZE, infoInteger),
    integer(SQL_MAX_STATEMENT_LEN, 0),
    computed(SQL_MAX_TABLES_IN_SELECT, infoSmallInt),
    computed(SQL_MAX_USER_NAME_LEN, infoSmallInt),
    integer(SQL_MAX_CHAR_LITERAL_LEN, 0),
    computed(SQL_TIMEDATE_ADD_INTERVALS, infoInteger),
    computed(SQL_TIMEDATE_DIFF_INTERVALS, infoInteger),
    text(SQL_NEED_LONG_DATA_LEN, "N"),
    integer(SQL_MAX_BINARY_LITERAL_LEN, 0),
    computed(SQL_LIKE_ESCAPE_CLAUSE, infoText),
    computed(SQL_CATALOG_LOCATION, infoSmallInt),
    integer(SQL_OJ_CAPABILITIES, 0x7F),
    smallInt(SQL_ACTIVE_ENVIRONMENTS, 0),
    integer(SQL_ALTER_DOMAIN, 0x1F),
    computed(SQL_SQL_CONFORMANCE, infoInteger),
    integer(SQL_DATETIME_LITERALS, 7),
    integer(SQL_BATCH_ROW_COUNT, 0),
    integer(SQL_BATCH_SUPPORT, 0),
    integer(SQL_CONVERT_WCHAR, 0),
    integer(SQL_CONVERT_INTERVAL_DAY_TIME, 0),
    integer(SQL_CONVERT_INTERVAL_YEAR_MONTH, 0),
    integer(SQL_CONVERT_WLONGVARCHAR, 0),
    integer(SQL_CONVERT_WVARCHAR, 0),
    integer(SQL_CREATE_ASSERTION, 0),
    integer(SQL_CREATE_CHARACTER_SET, 0),
    integer(SQL_CREATE_COLLATION, 0),
    integer(SQL_CREATE_DOMAIN, 15),
    integer(SQL_CREATE_SCHEMA, 0),
    integer(SQL_CREATE_TABLE, 0x3E01),
    integer(SQL_CREATE_TRANSLATION, 0),
    integer(SQL_CREATE_VIEW, 3),
    integer(SQL_DRIVER_HDESC, 0),
    integer(SQL_DROP_ASSERTION, 0),
    integer(SQL_DROP_CHARACTER_SET, 0),
    integer(SQL_DROP_COLLATION, 0),
    integer(SQL_DROP_DOMAIN, 1),
    integer(SQL_DROP_SCHEMA, 0),
    integer(SQL_DROP_TABLE, 1),
    integer(SQL_DROP_TRANSLATION, 0),
    integer(SQL_DROP_VIEW, 1),
    integer(SQL_DYNAMIC_CURSOR_ATTRIBUTES1, 1),
    integer(SQL_DYNAMIC_CURSOR_ATTRIBUTES2, 1),
    integer(SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES1, 0xE247),
    integer(SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES2, 0xFC9),
    integer(SQL_INDEX_KEYWORDS, 3),
    integer(SQL_INFO_SCHEMA_VIEWS, 0),
    integer(SQL_KEYSET_CURSOR_ATTRIBUTES1, 0x49),
    integer(SQL_KEYSET_CURSOR_ATTRIBUTES2, 0x59),
    integer(SQL_ODBC_INTERFACE_CONFORMANCE, 2),
    integer(SQL_PARAM_ARRAY_ROW_COUNTS, 1),
    integer(SQL_PARAM_ARRAY_SELECTS, 1),
    integer(SQL_SQL92_DATETIME_FUNCTIONS, 7),
    integer(SQL_SQL92_FOREIGN_KEY_DELETE_RULE, 15),
    integer(SQL_SQL92_FOREIGN_KEY_UPDATE_RULE, 15),
    integer(SQL_SQL92_GRANT, 0x1F7F),
    integer(SQL_SQL92_NUMERIC_VALUE_FUNCTIONS, 0),
    integer(SQL_SQL92_PREDICATES, 0x3EFF),
    integer(SQL_SQL92_RELATIONAL_JOIN_OPERATORS, 0x158),
    integer(SQL_SQL92_REVOKE, 0x7D90),
    integer(SQL_SQL92_ROW_VALUE_CONSTRUCTOR, 11),
    integer(SQL_SQL92_STRING_FUNCTIONS, 0xCE),
    integer(SQL_SQL92_VALUE_EXPRESSIONS, 15),
    integer(SQL_STANDARD_CLI_CONFORMANCE, 3),
    integer(SQL_STATIC_CURSOR_ATTRIBUTES1, 0xE24F),
    integer(SQL_STATIC_CURSOR_ATTRIBUTES2, 0xFC9),
    integer(SQL_AGGREGATE_FUNCTIONS, 0x40),
    integer(SQL_DDL_INDEX, 3),
    noLength(SQL_DM_VER, 0),
    integer(SQL_INSERT_STATEMENT, 7),
    text(SQL_INTEGRITY, "Y"),
    computed(infoPageSizeText, infoText),
    computed(infoWalSettingsText, infoText),
    computed(infoStatisticsRecord, infoText),
    text(SQL_XOPEN_CLI_YEAR, "2003"),
    integer(SQL_CURSOR_SENSITIVITY, 1),
    computed(SQL_DESCRIBE_PARAMETER, infoText),
    computed(SQL_CATALOG_NAME, infoText),
    text(SQL_COLLATION_SEQ, ""),
    smallInt(SQL_MAX_IDENTIFIER_LEN, 31),
    integer(SQL_ASYNC_MODE, 2),
    integer(SQL_MAX_ASYNC_CONCURRENT_STATEMENTS, 0),
    {0, infoUnknown, {nullptr, 0}},
};

int infoItemSlot(int infoType)
{
    // Each half of the index has its own range of types, so that a type from 200 to 9999
    // never lands on the slot of one from 10000 on.
    if (infoType >= 0 && infoType < infoIndexSplit)
        return infoType;
    // With a length of 400 and a split at 200 the upper bound is 10200. SQL_ASYNC_MODE, type
    // 10021, therefore gets slot 221, and type 10199 gets 399, the last slot. Raising
    // infoItemIndexLength widens this range, while moving infoIndexSplit shifts the border between
    // both halves.
    if (infoType >= 10000 && infoType < 10000 + infoItemIndexLength - infoIndexSplit)
        return infoType - 10000 + infoIndexSplit;
    // Types such as -1, 200, 9999 and 10200 end here. The result has to be tested before it is
    // used as an index.
    return -1;
}

void initInfoTables()
{
    // Clearing first matters for a repeated run, because the loop below can only add flags and
    // bits and never takes one away.
    std::memset(functionsMap, 0, sizeof functionsMap);
    std::memset(functionsBitmap, 0, sizeof functionsBitmap);
    for (int id : supportedFunctionIds) {
        // Identifiers from 100 on, such as 1005, have no place in the map and are reported through
        // the bitmap alone. The list holds no negative number, so testing the upper bound is
        // enough.
        if (id < functionsMapLength)
            functionsMap[id] = SQL_TRUE;
        // Identifier 72 sets bit 8 of word 4 (0x0100) and identifier 1021 sets bit 13 of word 63
        // (0x2000). Shifting by 4 divides by the 16 bits of a word, and the mask keeps the
        // remainder.
        if ((id >> 4) < functionsBitmapLength)
            functionsBitmap[id >> 4] |= static_cast<SQLUSMALLINT>(1u << (id & 15));
    }
    // Every slot starts as unknown, so a type inside the two ranges that has no row is told apart
    // from one whose table value happens to be 0 or null.
    for (InfoEntry& entry : infoItemIndex)
        entry = {infoUnknown, {nullptr, 0}};
    // The loop stops before the closing row. That row has type 0 and would otherwise replace the
    // entry of SQL_MAX_DRIVER_CONNECTIONS.
    for (int row = 0; row < infoItemCount; ++row) {
        const InfoItem& item = infoItemTable[row];
        int slot = infoItemSlot(item.type);
        // A row whose type lies outside both ranges would be dropped here without any message, so
        // a new driver-specific type has to be below 200 or between 10000 and 10199.
        if (slot >= 0)
            infoItemIndex[slot] = {item.kind, item.value};
    }
}

namespace {

// Builds the lookup arrays when the library is loaded.
struct InfoTablesLoader {
    // Objects of one source file are initialised in the order of their definition. This one must
    // stay below the tables, so that they hold their values when it reads them.
    InfoTablesLoader() { initInfoTables(); }
} infoTablesLoader;

}  // namespace

}  // namespace TessaleoLibrary
