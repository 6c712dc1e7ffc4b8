// SQLGetFunctions and SQLGetInfo of the connection handle: answers from the fixed tables, from the
// connection's settings and from the server connection's DatabaseMetaData.

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "access/Connection.h"
#include "access/DatabaseMetaData.h"
#include "odbc/handles/ExportedFunctions.h"
#include "odbc/handles/InfoTables.h"
#include "odbc/handles/OdbcConnection.h"
#include "odbc/handles/OdbcEnv.h"
#include "access/SQLException.h"

using MorvexLibrary::DatabaseMetaData;

namespace TessaleoLibrary {

namespace {

// ODBC gives these answers as the character strings Y and N, not as numbers.
const char* yesNo(bool flag)
{
    return flag ? "Y" : "N";
}

// The OR of the bits whose condition holds.
SQLUINTEGER bits(std::initializer_list<std::pair<bool, SQLUINTEGER>> flags)
{
    // For example {true, 1}, {false, 2}, {true, 4} gives 5. The conditions are all evaluated while
    // the list is built, so each metadata query in a list is made even when an earlier one is
    // false.
    SQLUINTEGER mask = 0;
    for (const auto& flag : flags)
        if (flag.first)
            mask |= flag.second;
    return mask;
}

// SQL_IC_UPPER, SQL_IC_LOWER, SQL_IC_MIXED, else SQL_IC_SENSITIVE.
SQLUINTEGER identifierCase(bool upper, bool lower, bool mixed)
{
    // The first true flag wins, so upper goes before lower and lower before mixed when the server
    // reports more than one.
    return upper ? SQL_IC_UPPER : lower ? SQL_IC_LOWER : mixed ? SQL_IC_MIXED : SQL_IC_SENSITIVE;
}

// The text answers computed at run time; false for a type that is not one of them.
bool computedText(OdbcConnection& connection, DatabaseMetaData& metaData, int infoType,
                  const char*& text)
{
    // Text is assigned only in a matching case. For other types it keeps the value from the item
    // table that sqlGetInfo put there, which is then the answer.
    switch (infoType) {
    case SQL_DATA_SOURCE_NAME:
        text = connection.dsn.getString();
        return true;
    case SQL_SERVER_NAME:
        // Asked of the server once and kept for the connection's life.
        if (connection.serverName.IsEmpty())
            connection.serverName = metaData.getDatabaseServerName();
        // Taken from the connection's stored name and not from the metadata call, so later
        // requests give the same answer without asking again.
        text = connection.serverName.getString();
        return true;
    case SQL_SEARCH_PATTERN_ESCAPE:
        text = metaData.supportsLikeEscapeClause() ? metaData.getSearchStringEscape() : "";
        return true;
    case SQL_DATABASE_NAME:
        text = connection.databaseName.getString();
        return true;
    case SQL_DBMS_NAME:
        text = metaData.getDatabaseProductName();
        return true;
    case SQL_DBMS_VER:
        text = metaData.getDatabaseProductVersion();
        return true;
    case SQL_PROCEDURES:
        text = yesNo(metaData.supportsStoredProcedures());
        return true;
    case SQL_DATA_SOURCE_READ_ONLY:
        text = yesNo(metaData.isReadOnly());
        return true;
    case SQL_EXPRESSIONS_IN_ORDERBY:
        text = yesNo(metaData.supportsExpressionsInOrderBy());
        return true;
    case SQL_IDENTIFIER_QUOTE_CHAR:
        text = metaData.getIdentifierQuoteString();
        return true;
    case SQL_SCHEMA_TERM:
        text = metaData.getSchemaTerm();
        return true;
    case SQL_PROCEDURE_TERM:
        text = metaData.getProcedureTerm();
        return true;
    case SQL_CATALOG_NAME_SEPARATOR:
        text = metaData.getCatalogSeparator();
        return true;
    case SQL_CATALOG_TERM:
        text = metaData.getCatalogTerm();
        return true;
    case SQL_USER_NAME:
        text = connection.user.getString();
        return true;
    case SQL_COLUMN_ALIAS:
        text = yesNo(metaData.supportsColumnAliasing());
        return true;
    case SQL_KEYWORDS:
        text = metaData.getSQLKeywords();
        return true;
    case SQL_ORDER_BY_COLUMNS_IN_SELECT:
        text = yesNo(metaData.supportsOrderByUnrelated());
        return true;
    case SQL_SPECIAL_CHARACTERS:
        text = metaData.getExtraNameCharacters();
        return true;
    case SQL_MAX_ROW_SIZE_INCLUDES_LONG:
        text = yesNo(metaData.doesMaxRowSizeIncludeBlobs());
        return true;
    case SQL_LIKE_ESCAPE_CLAUSE:
        text = yesNo(metaData.supportsLikeEscapeClause());
        return true;
    case SQL_DESCRIBE_PARAMETER:
        text = yesNo(metaData.supportsStatementMetaData());
        return true;
    case SQL_CATALOG_NAME: {
        // Catalog names are reported as supported exactly when the server has a non-empty word for
        // a catalog; a null term counts as none.
        const char* term = metaData.getCatalogTerm();
        text = yesNo(term && *term);
        return true;
    }
    default:
        return false;
    }
}

// The numeric answers computed at run time; false for a type that is not one of them.
bool computedNumber(DatabaseMetaData& m, int infoType, SQLUINTEGER& number)
{
    // Stores the value and returns true, so each case below can be a single return statement.
    // Results are widened to SQLUINTEGER here, and writeInfo narrows them to the width the item
    // needs.
    auto answer = [&number](SQLUINTEGER value) {
        number = value;
        return true;
    };
    switch (infoType) {
    case SQL_MAX_DRIVER_CONNECTIONS:
        return answer(m.getMaxConnections());
    case SQL_ODBC_SQL_CONFORMANCE:
        // Tested from the highest level down, since a server with the extended grammar would
        // normally report the core grammar as well and would be understated if core came first.
        if (m.supportsExtendedSQLGrammar())
            return answer(SQL_OSC_EXTENDED);
        if (m.supportsCoreSQLGrammar())
            return answer(SQL_OSC_CORE);
        // The table value is SQL_OSC_MINIMUM too.
        return answer(SQL_OSC_MINIMUM);
    case SQL_CURSOR_COMMIT_BEHAVIOR:
        // The strongest guarantee is tested first. PRESERVE keeps cursors open over a commit,
        // CLOSE closes them but leaves prepared statements usable, and DELETE tells the
        // application that it must prepare its statements again.
        return answer(m.supportsOpenCursorsAcrossCommit()      ? SQL_CB_PRESERVE
                      : m.supportsOpenStatementsAcrossCommit() ? SQL_CB_CLOSE
                                                               : SQL_CB_DELETE);
    case SQL_CURSOR_ROLLBACK_BEHAVIOR:
        // The same choice as for commit, asked separately because a server may treat a rollback
        // differently.
        return answer(m.supportsOpenCursorsAcrossRollback()      ? SQL_CB_PRESERVE
                      : m.supportsOpenStatementsAcrossRollback() ? SQL_CB_CLOSE
                                                                 : SQL_CB_DELETE);
    case SQL_DEFAULT_TXN_ISOLATION:
        return answer(m.getDefaultTransactionIsolation());
    case SQL_IDENTIFIER_CASE:
        return answer(identifierCase(m.storesUpperCaseIdentifiers(),
                                     m.storesLowerCaseIdentifiers(),
                                     m.storesMixedCaseIdentifiers()));
    case SQL_QUOTED_IDENTIFIER_CASE:
        return answer(identifierCase(m.storesUpperCaseQuotedIdentifiers(),
                                     m.storesLowerCaseQuotedIdentifiers(),
                                     m.storesMixedCaseQuotedIdentifiers()));
    case SQL_MAX_COLUMN_NAME_LEN:
        return answer(m.getMaxColumnNameLength());
    case SQL_MAX_CURSOR_NAME_LEN:
        return answer(m.getMaxCursorNameLength());
    case SQL_MAX_SCHEMA_NAME_LEN:
        return answer(m.getMaxSchemaNameLength());
    case SQL_MAX_PROCEDURE_NAME_LEN:
        return answer(m.getMaxProcedureNameLength());
    case SQL_MAX_CATALOG_NAME_LEN:
        return answer(m.getMaxCatalogNameLength());
    case SQL_MAX_TABLE_NAME_LEN:
        return answer(m.getMaxTableNameLength());
    case SQL_TXN_ISOLATION_OPTION:
        // Each level number is also its bit in the ODBC mask, so no conversion is needed: a server
        // that supports levels 2 and 8 gives 10.
        return answer(bits({{m.supportsTransactionIsolationLevel(1), 1},
                            {m.supportsTransactionIsolationLevel(2), 2},
                            {m.supportsTransactionIsolationLevel(4), 4},
                            {m.supportsTransactionIsolationLevel(8), 8}}));
    case SQL_CORRELATION_NAME:
        return answer(m.supportsTableCorrelationNames() ? SQL_CN_ANY : SQL_CN_NONE);
    case SQL_NON_NULLABLE_COLUMNS:
        return answer(m.supportsNonNullableColumns() ? SQL_NNC_NON_NULL : SQL_NNC_NULL);
    case SQL_NULL_COLLATION:
        // ODBC defines this item as one value and not as a mask, so the metadata is expected to
        // answer true to at most one question. When none is true the result is 0, which is
        // SQL_NC_HIGH.
        return answer(bits({{m.nullsAreSortedLow(), 1},
                            {m.nullsAreSortedAtStart(), 2},
                            {m.nullsAreSortedAtEnd(), 4}}));
    case SQL_GROUP_BY:
        // Zero is the ODBC value for no GROUP BY support.
        return answer(m.supportsGroupBy() ? SQL_GB_GROUP_BY_CONTAINS_SELECT : 0);
    case SQL_SCHEMA_USAGE:
        // One bit for each kind of statement in which a schema name may be used. A server that
        // allows it in data manipulation and table definitions only gives 0x01 | 0x04 = 0x05.
        return answer(bits({{m.supportsSchemasInDataManipulation(), 0x01},
                            {m.supportsSchemasInProcedureCalls(), 0x02},
                            {m.supportsSchemasInTableDefinitions(), 0x04},
                            {m.supportsSchemasInIndexDefinitions(), 0x08},
                            {m.supportsSchemasInPrivilegeDefinitions(), 0x10}}));
    case SQL_CATALOG_USAGE:
        // Uses the same bit positions as SQL_SCHEMA_USAGE, with the catalog questions in place of
        // the schema ones.
        return answer(bits({{m.supportsCatalogsInDataManipulation(), 0x01},
                            {m.supportsCatalogsInProcedureCalls(), 0x02},
                            {m.supportsCatalogsInTableDefinitions(), 0x04},
                            {m.supportsCatalogsInIndexDefinitions(), 0x08},
                            {m.supportsCatalogsInPrivilegeDefinitions(), 0x10}}));
    case SQL_SUBQUERIES:
        // Each bit is one predicate that accepts a subquery; correlated subqueries have a bit of
        // their own, 0x10, which is independent of the other four.
        return answer(bits({{m.supportsSubqueriesInComparisons(), 0x01},
                            {m.supportsSubqueriesInExists(), 0x02},
                            {m.supportsSubqueriesInIns(), 0x04},
                            {m.supportsSubqueriesInQuantifieds(), 0x08},
                            {m.supportsCorrelatedSubqueries(), 0x10}}));
    case SQL_UNION:
        // UNION alone gives 1, and together with UNION ALL it gives 3.
        return answer(bits({{m.supportsUnion(), 0x01}, {m.supportsUnionAll(), 0x02}}));
    case SQL_MAX_COLUMNS_IN_INDEX:
        return answer(m.getMaxColumnsInIndex());
    case SQL_MAX_COLUMNS_IN_TABLE:
        return answer(m.getMaxColumnsInTable());
    case SQL_MAX_INDEX_SIZE:
        return answer(m.getMaxIndexLength());
    case SQL_MAX_ROW_SIZE:
        return answer(m.getMaxRowSize());
    case SQL_MAX_TABLES_IN_SELECT:
        return answer(m.getMaxTablesInSelect());
    case SQL_MAX_USER_NAME_LEN:
        return answer(m.getMaxUserNameLength());
    case SQL_CATALOG_LOCATION:
        return answer(m.isCatalogAtStart() ? SQL_CL_START : SQL_CL_END);
    case SQL_STRING_FUNCTIONS:
    case SQL_NUMERIC_FUNCTIONS:
    case SQL_TIMEDATE_FUNCTIONS:
    case SQL_SYSTEM_FUNCTIONS:
    case SQL_TIMEDATE_ADD_INTERVALS:
    case SQL_TIMEDATE_DIFF_INTERVALS:
        // The functions whose escapes the translation turns into SQL the server runs.
        return answer(m.getScalarFunctionBitmask(infoType));
    case SQL_SQL_CONFORMANCE:
        // Goes from the full level down to entry, so the highest level the server claims is
        // reported; 0 means that it claims none of the three.
        return answer(m.supportsANSI92FullSQL()           ? SQL_SC_SQL92_FULL
                      : m.supportsANSI92IntermediateSQL() ? SQL_SC_SQL92_INTERMEDIATE
                      : m.supportsANSI92EntryLevelSQL()   ? SQL_SC_SQL92_ENTRY
                                                          : 0);
    default:
        return false;
    }
}

// Items whose ODBC type is SQLULEN (handles and the library handle): written 64 bits wide.
bool isHandleItem(int infoType)
{
    switch (infoType) {
    case SQL_DRIVER_HDBC:
    case SQL_DRIVER_HENV:
    case SQL_DRIVER_HSTMT:
    case SQL_DRIVER_HLIB:
    case SQL_DRIVER_HDESC:
        return true;
    default:
        return false;
    }
}

// Resolves the connection and its environment; the other types accepted by isHandleItem give 0.
SQLULEN handleValue(OdbcConnection& connection, int infoType)
{
    // Handles handed out are the objects' addresses as OdbcObject*.
    OdbcObject* handle = nullptr;
    // The assignments convert to OdbcObject* before the address becomes a number. That must stay,
    // because the address of a derived object can differ from that of its base, and the
    // application compares this number with the handle it holds.
    if (infoType == SQL_DRIVER_HDBC)
        handle = &connection;
    else if (infoType == SQL_DRIVER_HENV)
        handle = connection.env;
    return static_cast<SQLULEN>(reinterpret_cast<uintptr_t>(handle));
}

// The type of the argument sets both the bytes copied and the length reported, so callers cast to
// the exact ODBC width first. memcpy is used because the application's buffer need not be aligned
// for T. Either pointer may be null and is then skipped.
template <typename T>
void writeNumber(SQLPOINTER ptr, T value, SQLSMALLINT* actualLength)
{
    if (ptr)
        std::memcpy(ptr, &value, sizeof value);
    if (actualLength)
        *actualLength = static_cast<SQLSMALLINT>(sizeof value);
}

// Types 180 and 181: the metadata writes the text; a failed request is an error.
SQLRETURN textReport(OdbcConnection& connection, DatabaseMetaData& metaData, int infoType,
                     SQLPOINTER ptr, int bufferLength, SQLSMALLINT* actualLength)
{
    // Starts at zero so that a request which fails before setting it does not report a random
    // length.
    short length = 0;
    // Zero means success for these two requests, whereas the statistics request in
    // statisticsReport succeeds with 1.
    int result = infoType == infoPageSizeText
                     ? metaData.getSqlStrPageSizeBd(ptr, bufferLength, &length)
                     : metaData.getSqlStrWalInfoBd(ptr, bufferLength, &length);
    // Stored before the result is tested, so the application gets the length in the error and
    // truncation cases too.
    if (actualLength)
        *actualLength = length;
    if (result != 0)
        return connection.sqlReturn(SQL_ERROR, "HY000",
                                    "Unable to read the database information");
    // The report cuts a text that does not fit and still gives its whole length.
    if (ptr && length >= bufferLength)
        return connection.sqlReturn(SQL_SUCCESS_WITH_INFO, "01004",
                                    "String data, right truncated");
    return connection.sqlSuccess();
}

// Type 182: the 72-byte statistics record, cut to the buffer length given.
SQLRETURN statisticsReport(OdbcConnection& connection, DatabaseMetaData& metaData,
                           SQLPOINTER ptr, int bufferLength, SQLSMALLINT* actualLength)
{
    // Counts the bytes really placed in the buffer, which is what shows below whether the record
    // was cut.
    short written = 0;
    // A failed request throws the server's error.
    if (metaData.getStrStatInfoBd(ptr, bufferLength, &written) != 1)
        return connection.sqlReturn(SQL_ERROR, "HY000",
                                    "Unable to read the database information");
    // Gives the full record length and not the bytes written, so an application can size its
    // buffer from it. With a 40-byte buffer, 40 bytes are written, 72 is reported and the call
    // returns 01004.
    if (actualLength)
        *actualLength = statisticsRecordLength;
    // A null buffer is a plain length query and gives no truncation warning.
    if (ptr && written < statisticsRecordLength)
        return connection.sqlReturn(SQL_SUCCESS_WITH_INFO, "01004",
                                    "String data, right truncated");
    return connection.sqlSuccess();
}

// Writes an answer of the table's kinds.
SQLRETURN writeInfo(OdbcConnection& connection, int kind, const InfoValue& value,
                    SQLPOINTER ptr, int bufferLength, SQLSMALLINT* actualLength)
{
    // The kind comes from the item table and decides the width of the answer, not the size of the
    // number: a computed value is written just as a fixed one is.
    switch (kind) {
    case infoText:
        return connection.returnStringInfo(ptr, bufferLength, actualLength, value.text);
    case infoSmallInt:
        // Only the low 16 bits are kept, so an item of this kind must have a value up to 65535.
        writeNumber(ptr, static_cast<SQLUSMALLINT>(value.number), actualLength);
        break;
    case infoInteger:
        // A caller that says its buffer has two bytes gets two, since four would run over its end.
        // Other lengths, zero included, get the full four bytes, because ODBC applications often
        // leave the length unset for numeric items.
        if (bufferLength == static_cast<int>(sizeof(SQLUSMALLINT)))
            writeNumber(ptr, static_cast<SQLUSMALLINT>(value.number), actualLength);
        else
            writeNumber(ptr, value.number, actualLength);
        break;
    default:  // infoIntegerNoLength; the table's two such items are answered before this
        // Leaves actualLength untouched, unlike the other kinds.
        if (ptr)
            std::memcpy(ptr, &value.number, sizeof value.number);
        break;
    }
    return connection.sqlSuccess();
}

// These three describe the driver and not the server, so their table values can be given before a
// connection exists. Adding a type here is right only if its table value is already the final
// answer, since the metadata is not asked on that path.
bool answeredUnconnected(int infoType)
{
    return infoType == SQL_ODBC_API_CONFORMANCE || infoType == SQL_ODBC_VER ||
           infoType == SQL_DRIVER_ODBC_VER;
}

}  // namespace

// Three forms of request share this method: the ODBC 2 array with one element per function, the
// ODBC 3 bitmap, and a single function id. The caller's array must have room for
// functionsMapLength or functionsBitmapLength elements in the first two forms, as no size is
// passed in.
SQLRETURN OdbcConnection::sqlGetFunctions(SQLUSMALLINT functionId, SQLUSMALLINT* supported)
{
    clearErrors();
    if (!supported)
        return sqlSuccess();
    // A function is answered supported when the driver lists it and the library exports it.
    auto answered = [](int id) {
        // The upper bits of the id choose the 16-bit word and the lower four the bit in it: id
        // 1001 is word 62, bit 9. The word is compared with the table length before it is used as
        // an index, so a large id is answered as unsupported.
        int word = id >> 4;
        return word < functionsBitmapLength && ((functionsBitmap[word] >> (id & 15)) & 1) &&
               isExportedFunction(id);
    };
    if (functionId == SQL_API_ALL_FUNCTIONS) {
        // This form reads functionsMap and not the bitmap, so a function added to the driver has
        // to be entered in both tables to be reported alike in all forms.
        for (int id = 0; id < functionsMapLength; ++id)
            supported[id] = functionsMap[id] && isExportedFunction(id) ? SQL_TRUE : SQL_FALSE;
    } else if (functionId == SQL_API_ODBC3_ALL_FUNCTIONS) {
        for (int word = 0; word < functionsBitmapLength; ++word) {
            // Each word is rebuilt bit by bit instead of being copied from functionsBitmap, so
            // functions the library does not export are left out.
            SQLUSMALLINT bits = 0;
            for (int bit = 0; bit < 16; ++bit)
                if (answered(word * 16 + bit))
                    bits = static_cast<SQLUSMALLINT>(bits | (1u << bit));
            supported[word] = bits;
        }
    } else {
        *supported = answered(functionId) ? SQL_TRUE : SQL_FALSE;
    }
    return sqlSuccess();
}

// The order of the steps matters: the type is checked first, then the connection, then come the
// items with their own format, and last the general ones. A general item starts with its table
// value, which the metadata may replace before writeInfo formats it.
SQLRETURN OdbcConnection::sqlGetInfo(int infoType, SQLPOINTER ptr, int bufferLength,
                                     SQLSMALLINT* actualLength)
{
    clearErrors();
    // A negative slot means that the type has no place in the table, so it must be tested before
    // the slot is used as an index.
    int slot = infoItemSlot(infoType);
    if (slot < 0 || infoItemIndex[slot].kind == infoUnknown)
        return sqlReturn(SQL_ERROR, "HY096", "Information type out of range");
    // Both are tested because the pointer is dereferenced further down.
    const bool open = connected && connection;
    if (!open && !answeredUnconnected(infoType))
        return sqlReturn(SQL_ERROR, "08003", "Connection does not exist");

    // A copy, so that the computed answers written into entry.value below stay with this call and
    // do not change the table shared by all connections.
    InfoEntry entry = infoItemIndex[slot];
    // Handled before the table's kind is looked at, since writeInfo has no kind that writes an
    // SQLULEN and would cut a 64-bit address.
    if (isHandleItem(infoType)) {
        writeNumber(ptr, handleValue(*this, infoType), actualLength);
        return sqlSuccess();
    }
    // A character string at the ODBC interface; the driver manager answers it itself.
    if (infoType == SQL_DM_VER)
        return returnStringInfo(ptr, bufferLength, actualLength, "");
    // Only the types of answeredUnconnected get this far without a connection, and they are
    // answered from the table alone.
    if (!open)
        return writeInfo(*this, entry.kind, entry.value, ptr, bufferLength, actualLength);

    // Covers the metadata calls, including those made by the two report functions, so a server
    // error becomes a posted HY000 and no exception leaves the ODBC call.
    try {
        DatabaseMetaData* answering = connection->getMetaData();
        if (!answering)
            return sqlReturn(SQL_ERROR, "08003", "Connection does not exist");
        DatabaseMetaData& metaData = *answering;
        // These reports fill the application's buffer themselves, so they return here and do not
        // pass through writeInfo.
        if (infoType == infoPageSizeText || infoType == infoWalSettingsText)
            return textReport(*this, metaData, infoType, ptr, bufferLength, actualLength);
        if (infoType == infoStatisticsRecord)
            return statisticsReport(*this, metaData, ptr, bufferLength, actualLength);
        // The result of either function is ignored on purpose: false means that the type is not
        // computed, and the value copied from the table is then the answer.
        if (entry.kind == infoText)
            computedText(*this, metaData, infoType, entry.value.text);
        else
            computedNumber(metaData, infoType, entry.value.number);
    } catch (MorvexLibrary::SQLException& exception) {
        postError("HY000", exception);
        return SQL_ERROR;
    }
    // Reached only when the metadata calls did not throw, so after a server error nothing is
    // written for a general item.
    return writeInfo(*this, entry.kind, entry.value, ptr, bufferLength, actualLength);
}

}  // namespace TessaleoLibrary
