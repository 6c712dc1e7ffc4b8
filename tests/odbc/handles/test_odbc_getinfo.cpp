// SQLGetFunctions and SQLGetInfo of the connection handle: every item of the information table
// read into pattern-filled buffers, the answers computed from the settings and the server, the
// driver-specific database reports, and the function tables.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/support/AttachTestSupport.h"
#include "access/DatabaseMetaData.h"
#include "access/Factories.h"
#include "odbc/handles/InfoTables.h"
#include "access/connection/IscConnection.h"
#include "odbc/handles/OdbcConnection.h"
#include "odbc/handles/OdbcEnv.h"
#include "odbc/handles/OdbcError.h"
#include "access/catalog/IscDatabaseMetaData.h"

using namespace TessaleoLibrary;

namespace {

// Asks OdbcConnection::sqlGetInfo for the information types and checks the return code, the value,
// the length, the diagnostic states and the bytes that must stay untouched. getInfo prepares a
// patterned buffer, makes the call and gathers all of that in an Answer. GetInfoTest::open sets a
// server connection into the handle by hand, so a test can also look at the handle before it is
// connected. The expected values stand in expectedItems and defaultComputedAnswers, apart from the
// driver's table. ReportTest adds failing server calls for the database reports. A test that opens
// several connections closes the old one before it resets the client.
constexpr unsigned char fill = 0xAB;
// The same pattern over both bytes of a length. As a signed number it is -21589, which no answer
// gives as its length, so an untouched length can be told from a written one.
constexpr SQLSMALLINT filledLength = static_cast<SQLSMALLINT>(0xABAB);
const char databasePath[] = "/data/ref.db";

// One SQLGetInfo call into a pattern-filled buffer of `room` bytes.
struct Answer {
    // 99 is none of the return codes the tests compare with, so a result that was not assigned
    // shows up.
    SQLRETURN rc = 99;
    std::vector<unsigned char> buffer;
    SQLSMALLINT length = filledLength;
    std::vector<std::string> states;

    // Bytes from `from` on that the call changed.
    size_t touchedFrom(size_t from) const
    {
        // Counts the bytes that differ from the pattern. A written byte that happens to be 0xAB is
        // not seen, and a start behind the end of the buffer gives 0.
        size_t count = 0;
        for (size_t i = from; i < buffer.size(); ++i)
            count += buffer[i] != fill;
        return count;
    }
    // Reads up to the first zero byte, so the call must have written a terminated text: a buffer
    // left full of the pattern has no end to stop at.
    std::string text() const { return std::string(reinterpret_cast<const char*>(buffer.data())); }
    template <typename T>
    T number() const
    {
        // Copied and not read through a cast pointer, since the byte buffer promises no alignment
        // for T. Exactly sizeof(T) bytes are taken, so the caller's choice of type decides how
        // much of the answer is looked at.
        T value;
        std::memcpy(&value, buffer.data(), sizeof value);
        return value;
    }
};

// Collects the SQLSTATEs from record 1 until SQL_NO_DATA. The other outputs are passed as null
// because only the states are compared.
std::vector<std::string> statesOf(OdbcObject& handle)
{
    std::vector<std::string> states;
    for (int record = 1;; ++record) {
        SQLCHAR state[6] = {};
        if (handle.sqlGetDiagRec(0, record, state, nullptr, nullptr, 0, nullptr) == SQL_NO_DATA)
            return states;
        states.push_back(reinterpret_cast<char*>(state));
    }
}

// room is the real size of the buffer and bufferLength is what the driver is told. Keeping them
// apart lets a test claim 2 bytes, provide 2100 and then see whether anything was written behind
// the second.
Answer getInfo(OdbcConnection& connection, int type, int bufferLength, size_t room = 2100,
               bool withBuffer = true, bool withLength = true)
{
    Answer answer;
    answer.buffer.assign(room, fill);
    answer.rc = connection.sqlGetInfo(type, withBuffer ? answer.buffer.data() : nullptr,
                                      bufferLength, withLength ? &answer.length : nullptr);
    // Read at once, because the next sqlGetInfo on the handle clears the records of this one.
    answer.states = statesOf(connection);
    return answer;
}

using Bytes = attachtest::Bytes;

// The byte order in which the server's info items carry numbers: 32768 in four bytes becomes 00 80
// 00 00. The length may be 8 at most, as a shift by 64 bits or more is undefined.
Bytes littleEndian(long long value, int length)
{
    Bytes bytes;
    for (int i = 0; i < length; ++i)
        bytes.push_back(
            static_cast<unsigned char>(static_cast<unsigned long long>(value) >> (8 * i)));
    return bytes;
}

class GetInfoTest : public ::testing::Test {
protected:
    // Allocates the handle and leaves it unconnected; a test that needs a server calls open
    // itself.
    GetInfoTest()
    {
        SQLHANDLE handle = nullptr;
        EXPECT_EQ(SQL_SUCCESS, allocateHandle(SQL_HANDLE_DBC, &env, &handle));
        odbc = static_cast<OdbcConnection*>(static_cast<OdbcObject*>(handle));
    }
    ~GetInfoTest() override
    {
        // The body of the destructor runs before the members are destroyed, so env is still there
        // while its connections go. The loop needs each deleted connection to leave the list.
        while (env.connections)
            delete env.connections;
    }

    // Attaches a server connection through the test client library; the handle stands
    // connected with the given ODBC settings.
    void open(const std::vector<attachtest::Setting>& settings = {{"user", "SYSDBA"}})
    {
        // The factory's result is cast to the concrete class, whose openDatabase attaches
        // directly, without a connection string or a configuration file.
        auto* server = static_cast<MorvexLibrary::IscConnection*>(createConnection());
        attachtest::Props props(settings);
        server->openDatabase(databasePath, props);
        odbc->connection = server;
        // sqlGetInfo goes by this flag as well as by the pointer: before it is set most types
        // answer 08003.
        odbc->connected = true;
        // The default answers for the data source, the database and the user expect just these
        // values, so a change here has to be made there too.
        odbc->dsn = "Books";
        odbc->databaseName = databasePath;
        odbc->user = "SYSDBA";
    }

    // The default claims 2048 bytes of the 2100 there are, so 52 bytes remain to show a write past
    // the claimed end.
    Answer get(int type, int bufferLength = 2048, size_t room = 2100)
    {
        return getInfo(*odbc, type, bufferLength, room);
    }

    // Declared first and so destroyed last, after env. odbc is a plain pointer to a handle that
    // the destructor deletes through the list of env.
    testclient::TestClientReset reset{attachtest::client()};
    OdbcEnv env;
    OdbcConnection* odbc = nullptr;
};

// What a connection over the test client library with the defaults answers for the types
// computed at run time (dialect 3, quoted identifiers not asked for, no schema mode).
struct Computed {
    const char* text;  // null for numbers
    SQLUINTEGER number;
};

// The scalar functions whose escapes become SQL that a server runs, by its version.
const SQLUINTEGER timeDateOfEveryServer =
    SQL_FN_TD_CURRENT_DATE | SQL_FN_TD_CURRENT_TIME | SQL_FN_TD_CURRENT_TIMESTAMP |
    SQL_FN_TD_CURDATE | SQL_FN_TD_CURTIME | SQL_FN_TD_NOW | SQL_FN_TD_DAYOFMONTH |
    SQL_FN_TD_DAYOFWEEK | SQL_FN_TD_DAYOFYEAR | SQL_FN_TD_HOUR | SQL_FN_TD_MINUTE |
    SQL_FN_TD_MONTH | SQL_FN_TD_SECOND | SQL_FN_TD_YEAR | SQL_FN_TD_EXTRACT;
// The low 24 bits are the ODBC string functions; the two phonetic ones are taken out, which leaves
// 22 announced.
const SQLUINTEGER version3Strings = 0xFFFFFFu & ~(SQL_FN_STR_SOUNDEX | SQL_FN_STR_DIFFERENCE);
const SQLUINTEGER version3Numeric = 0xFFFFFFu;
// 21 bits, one for each time and date function of ODBC, where timeDateOfEveryServer names 15 of
// them.
const SQLUINTEGER version3TimeDate = 0x1FFFFFu;
const SQLUINTEGER version3System = SQL_FN_SYS_USERNAME | SQL_FN_SYS_DBNAME | SQL_FN_SYS_IFNULL;
// Nine bits for the nine interval units, from fractions of a second to years. The add and the
// difference masks share the value.
const SQLUINTEGER version3Intervals = 0x1FFu;

// Looked up by information type. Where a type stands both here and with a value in expectedItems,
// this one counts: SQL_STRING_FUNCTIONS is expected as version3Strings and not as the 0x7C59
// listed there.
const std::map<int, Computed>& defaultComputedAnswers()
{
    // Each row fills either the text or the number. A type with a text answer needs a text here,
    // since the test builds a string from the pointer and a null one would be invalid.
    static const std::map<int, Computed> answers = {
        {SQL_STRING_FUNCTIONS, {nullptr, version3Strings}},
        {SQL_NUMERIC_FUNCTIONS, {nullptr, version3Numeric}},
        {SQL_TIMEDATE_FUNCTIONS, {nullptr, version3TimeDate}},
        {SQL_SYSTEM_FUNCTIONS, {nullptr, version3System}},
        {SQL_TIMEDATE_ADD_INTERVALS, {nullptr, version3Intervals}},
        {SQL_TIMEDATE_DIFF_INTERVALS, {nullptr, version3Intervals}},
        {SQL_MAX_DRIVER_CONNECTIONS, {nullptr, 32767}},
        {SQL_DATA_SOURCE_NAME, {"Books", 0}},
        {SQL_SERVER_NAME, {"host1", 0}},
        {SQL_SEARCH_PATTERN_ESCAPE, {"\\", 0}},
        {SQL_ODBC_SQL_CONFORMANCE, {nullptr, SQL_OSC_CORE}},
        {SQL_DATABASE_NAME, {databasePath, 0}},
        {SQL_DBMS_NAME, {"Quenmora", 0}},
        {SQL_DBMS_VER, {"06.03.33637 LI-V Quenmora 3.0", 0}},
        {SQL_PROCEDURES, {"Y", 0}},
        {SQL_CURSOR_COMMIT_BEHAVIOR, {nullptr, SQL_CB_PRESERVE}},
        {SQL_CURSOR_ROLLBACK_BEHAVIOR, {nullptr, SQL_CB_PRESERVE}},
        {SQL_DATA_SOURCE_READ_ONLY, {"N", 0}},
        {SQL_DEFAULT_TXN_ISOLATION, {nullptr, SQL_TXN_READ_COMMITTED}},
        {SQL_EXPRESSIONS_IN_ORDERBY, {"N", 0}},
        {SQL_IDENTIFIER_CASE, {nullptr, SQL_IC_UPPER}},
        {SQL_IDENTIFIER_QUOTE_CHAR, {" ", 0}},
        {SQL_MAX_COLUMN_NAME_LEN, {nullptr, 31}},
        {SQL_MAX_CURSOR_NAME_LEN, {nullptr, 31}},
        {SQL_MAX_SCHEMA_NAME_LEN, {nullptr, 0}},
        {SQL_MAX_PROCEDURE_NAME_LEN, {nullptr, 31}},
        {SQL_MAX_CATALOG_NAME_LEN, {nullptr, 0}},
        {SQL_MAX_TABLE_NAME_LEN, {nullptr, 31}},
        {SQL_SCHEMA_TERM, {"", 0}},
        {SQL_PROCEDURE_TERM, {"procedure", 0}},
        {SQL_CATALOG_NAME_SEPARATOR, {"", 0}},
        {SQL_CATALOG_TERM, {"", 0}},
        {SQL_USER_NAME, {"SYSDBA", 0}},
        {SQL_TXN_ISOLATION_OPTION, {nullptr, 0x0F}},
        {SQL_CORRELATION_NAME, {nullptr, SQL_CN_ANY}},
        {SQL_NON_NULLABLE_COLUMNS, {nullptr, SQL_NNC_NON_NULL}},
        {SQL_NULL_COLLATION, {nullptr, SQL_NC_END}},
        {SQL_COLUMN_ALIAS, {"Y", 0}},
        {SQL_GROUP_BY, {nullptr, SQL_GB_GROUP_BY_CONTAINS_SELECT}},
        {SQL_KEYWORDS, {MorvexLibrary::IscDatabaseMetaData::sqlKeywordsText, 0}},
        {SQL_ORDER_BY_COLUMNS_IN_SELECT, {"Y", 0}},
        {SQL_SCHEMA_USAGE, {nullptr, 0}},
        {SQL_CATALOG_USAGE, {nullptr, 0}},
        {SQL_QUOTED_IDENTIFIER_CASE, {nullptr, SQL_IC_MIXED}},
        {SQL_SPECIAL_CHARACTERS, {"$", 0}},
        {SQL_SUBQUERIES, {nullptr, 0x1F}},
        {SQL_UNION, {nullptr, SQL_U_UNION | SQL_U_UNION_ALL}},
        {SQL_MAX_COLUMNS_IN_INDEX, {nullptr, 16}},
        {SQL_MAX_COLUMNS_IN_TABLE, {nullptr, 32767}},
        {SQL_MAX_INDEX_SIZE, {nullptr, 250}},
        {SQL_MAX_ROW_SIZE_INCLUDES_LONG, {"N", 0}},
        {SQL_MAX_ROW_SIZE, {nullptr, 65535}},
        {SQL_MAX_TABLES_IN_SELECT, {nullptr, 128}},
        {SQL_MAX_USER_NAME_LEN, {nullptr, 31}},
        {SQL_LIKE_ESCAPE_CLAUSE, {"Y", 0}},
        {SQL_CATALOG_LOCATION, {nullptr, SQL_CL_START}},
        {SQL_SQL_CONFORMANCE, {nullptr, SQL_SC_SQL92_FULL}},
        {SQL_DESCRIBE_PARAMETER, {"Y", 0}},
        {SQL_CATALOG_NAME, {"N", 0}},
    };
    return answers;
}

}  // namespace

// --- the tables ---

TEST(InfoTables, TheItemTableEndsWithARowOfZerosAndIndexesEveryRow)
{
    // The closing row lies right behind the counted ones, so the array has one row more than
    // infoItemCount says.
    const InfoItem& end = infoItemTable[infoItemCount];
    EXPECT_EQ(0, end.type);
    EXPECT_EQ(infoUnknown, end.kind);
    std::set<int> types;
    for (int row = 0; row < infoItemCount; ++row) {
        const InfoItem& item = infoItemTable[row];
        ASSERT_NE(infoUnknown, item.kind) << "row " << row;
        // Remembers which types have a row, for the check of the index in the other direction
        // below.
        types.insert(item.type);
        int slot = infoItemSlot(item.type);
        // The slot is the position in the dense index. It must not be negative for a type that has
        // a row, or the next line would read in front of the array.
        ASSERT_GE(slot, 0) << item.type;
        EXPECT_EQ(item.kind, infoItemIndex[slot].kind) << item.type;
    }
    // Every slot without a row is unknown.
    for (int slot = 0; slot < infoItemIndexLength; ++slot) {
        // Undoes the packing of the index: slots 0 to 199 are the types themselves, and from 200
        // on 9800 is added, so slot 200 is type 10000 and slot 221 is type 10021.
        int type = slot < 200 ? slot : slot + 9800;
        // Compares two truth values, so it fails for a type with a row but no entry as well as for
        // an entry without a row.
        EXPECT_EQ(types.count(type) == 0, infoItemIndex[slot].kind == infoUnknown) << type;
    }
    // Running the initialiser again changes nothing.
    std::vector<SQLUSMALLINT> bitmap(functionsBitmap, functionsBitmap + functionsBitmapLength);
    // The bitmap was copied before this call, because the initialiser works on the global arrays
    // themselves and there would be nothing left to compare with.
    initInfoTables();
    EXPECT_EQ(bitmap,
              std::vector<SQLUSMALLINT>(functionsBitmap, functionsBitmap + functionsBitmapLength));
}

// SQLGetFunctions is answered from the library's exports: its tests load the built driver
// library (tests/odbc/exports/test_get_functions.cpp).

// --- SQLGetInfo: every item of the table ---

namespace {

// How an answer is checked: a terminated text, two bytes, four bytes or a pointer. noLength is the
// single case of an empty text with length 0, and report marks the types that the walk over all
// items leaves out.
enum class Width { text, small, integer, noLength, handle, report };

// Every information type the driver answers, with the width of its answer and, for the types
// answered from the driver's own table, the value; the types answered at run time take theirs
// from defaultComputedAnswers. Written down apart from the driver's table, so that a wrong row
// there fails here.
struct ExpectedItem {
    int type;
    Width width;
    const char* text = nullptr;
    SQLUINTEGER number = 0;
};

const std::vector<ExpectedItem>& expectedItems()
{
    // Short names for the table below, so that a row fits on a line.
    constexpr Width text = Width::text, small = Width::small, integer = Width::integer,
                    noLength = Width::noLength;
    // Every type may stand here once; the test refuses a second row for it. The rows of the second
    // group carry only the width, as their values depend on the connection.
    static const std::vector<ExpectedItem> items = {
        // Answered from the table.
        {SQL_MAX_CONCURRENT_ACTIVITIES, small, nullptr, 0},
        {SQL_DRIVER_HSTMT, Width::handle, nullptr, 0},
        {SQL_DRIVER_NAME, text, "DuroDe"},
        {SQL_DRIVER_VER, text, "02.00.0154"},
        {SQL_FETCH_DIRECTION, integer, nullptr, 0xBF},
        {SQL_ODBC_API_CONFORMANCE, small, nullptr, 1},
        {SQL_ODBC_VER, text, "02.00.0154"},
        {SQL_ROW_UPDATES, text, "Y"},
        {SQL_ODBC_SAG_CLI_CONFORMANCE, small, nullptr, 1},
        {SQL_ACCESSIBLE_TABLES, text, "N"},
        {SQL_ACCESSIBLE_PROCEDURES, text, "N"},
        {SQL_CONCAT_NULL_BEHAVIOR, small, nullptr, 0},
        {SQL_MULT_RESULT_SETS, text, "N"},
        {SQL_MULTIPLE_ACTIVE_TXN, text, "Y"},
        {SQL_OUTER_JOINS, text, "F"},
        {SQL_SCROLL_CONCURRENCY, integer, nullptr, 1},
        {SQL_SCROLL_OPTIONS, integer, nullptr, 0x11},
        {SQL_TABLE_TERM, text, "table"},
        {SQL_TXN_CAPABLE, small, nullptr, 2},
        {SQL_CONVERT_FUNCTIONS, integer, nullptr, 3},
        {SQL_NUMERIC_FUNCTIONS, integer, nullptr, 0xBFEFF},
        {SQL_STRING_FUNCTIONS, integer, nullptr, 0x7C59},
        {SQL_SYSTEM_FUNCTIONS, integer, nullptr, 3},
        {SQL_TIMEDATE_FUNCTIONS, integer, nullptr, 1974079},
        {SQL_CONVERT_BIGINT, integer, nullptr, 0x10BF},
        {SQL_CONVERT_BINARY, integer, nullptr, 0x70BF},
        {SQL_CONVERT_BIT, integer, nullptr, 0},
        {SQL_CONVERT_CHAR, integer, nullptr, 0x2F9FF},
        {SQL_CONVERT_DATE, integer, nullptr, 0x2C4EF},
        {SQL_CONVERT_DECIMAL, integer, nullptr, 0x70FF},
        {SQL_CONVERT_DOUBLE, integer, nullptr, 0x70FF},
        {SQL_CONVERT_FLOAT, integer, nullptr, 0x70FF},
        {SQL_CONVERT_INTEGER, integer, nullptr, 0x70FF},
        {SQL_CONVERT_LONGVARCHAR, integer, nullptr, 0x70BF},
        {SQL_CONVERT_NUMERIC, integer, nullptr, 0x70BF},
        {SQL_CONVERT_REAL, integer, nullptr, 0x70FF},
        {SQL_CONVERT_SMALLINT, integer, nullptr, 0x70FF},
        {SQL_CONVERT_TIME, integer, nullptr, 0x344EF},
        {SQL_CONVERT_TIMESTAMP, integer, nullptr, 0x3C487},
        {SQL_CONVERT_TINYINT, integer, nullptr, 0x70FF},
        {SQL_CONVERT_VARBINARY, integer, nullptr, 0x70BF},
        {SQL_CONVERT_VARCHAR, integer, nullptr, 0x3F1FF},
        {SQL_CONVERT_LONGVARBINARY, integer, nullptr, 0x70BF},
        {SQL_INTEGRITY, text, "Y"},
        {SQL_DRIVER_HLIB, Width::handle, nullptr, 0},
        {SQL_DRIVER_ODBC_VER, text, "03.51.0000"},
        {SQL_LOCK_TYPES, integer, nullptr, 0},
        {SQL_POS_OPERATIONS, integer, nullptr, 1},
        {SQL_POSITIONED_STATEMENTS, integer, nullptr, 7},
        {SQL_GETDATA_EXTENSIONS, integer, nullptr, 15},
        {SQL_BOOKMARK_PERSISTENCE, integer, nullptr, 0x50},
        {SQL_STATIC_SENSITIVITY, integer, nullptr, 4},
        {SQL_FILE_USAGE, small, nullptr, 0},
        {SQL_ALTER_TABLE, integer, nullptr, 0x99EB},
        {SQL_MAX_COLUMNS_IN_GROUP_BY, small, nullptr, 0},
        {SQL_MAX_COLUMNS_IN_ORDER_BY, small, nullptr, 0},
        {SQL_MAX_COLUMNS_IN_SELECT, small, nullptr, 0},
        {SQL_MAX_STATEMENT_LEN, integer, nullptr, 0},
        {SQL_MAX_CHAR_LITERAL_LEN, integer, nullptr, 0},
        {SQL_TIMEDATE_ADD_INTERVALS, integer, nullptr, 0},
        {SQL_TIMEDATE_DIFF_INTERVALS, integer, nullptr, 0},
        {SQL_NEED_LONG_DATA_LEN, text, "N"},
        {SQL_MAX_BINARY_LITERAL_LEN, integer, nullptr, 0},
        {SQL_OJ_CAPABILITIES, integer, nullptr, 0x7F},
        {SQL_ACTIVE_ENVIRONMENTS, small, nullptr, 0},
        {SQL_ALTER_DOMAIN, integer, nullptr, 0x1F},
        {SQL_DATETIME_LITERALS, integer, nullptr, 7},
        {SQL_BATCH_ROW_COUNT, integer, nullptr, 0},
        {SQL_BATCH_SUPPORT, integer, nullptr, 0},
        {SQL_CONVERT_WCHAR, integer, nullptr, 0},
        {SQL_CONVERT_INTERVAL_DAY_TIME, integer, nullptr, 0},
        {SQL_CONVERT_INTERVAL_YEAR_MONTH, integer, nullptr, 0},
        {SQL_CONVERT_WLONGVARCHAR, integer, nullptr, 0},
        {SQL_CONVERT_WVARCHAR, integer, nullptr, 0},
        {SQL_CREATE_ASSERTION, integer, nullptr, 0},
        {SQL_CREATE_CHARACTER_SET, integer, nullptr, 0},
        {SQL_CREATE_COLLATION, integer, nullptr, 0},
        {SQL_CREATE_DOMAIN, integer, nullptr, 15},
        {SQL_CREATE_SCHEMA, integer, nullptr, 0},
        {SQL_CREATE_TABLE, integer, nullptr, 0x3E01},
        {SQL_CREATE_TRANSLATION, integer, nullptr, 0},
        {SQL_CREATE_VIEW, integer, nullptr, 3},
        {SQL_DRIVER_HDESC, Width::handle, nullptr, 0},
        {SQL_DROP_ASSERTION, integer, nullptr, 0},
        {SQL_DROP_CHARACTER_SET, integer, nullptr, 0},
        {SQL_DROP_COLLATION, integer, nullptr, 0},
        {SQL_DROP_DOMAIN, integer, nullptr, 1},
        {SQL_DROP_SCHEMA, integer, nullptr, 0},
        {SQL_DROP_TABLE, integer, nullptr, 1},
        {SQL_DROP_TRANSLATION, integer, nullptr, 0},
        {SQL_DROP_VIEW, integer, nullptr, 1},
        {SQL_DYNAMIC_CURSOR_ATTRIBUTES1, integer, nullptr, 1},
        {SQL_DYNAMIC_CURSOR_ATTRIBUTES2, integer, nullptr, 1},
        {SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES1, integer, nullptr, 0xE247},
        {SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES2, integer, nullptr, 0xFC9},
        {SQL_INDEX_KEYWORDS, integer, nullptr, 3},
        {SQL_INFO_SCHEMA_VIEWS, integer, nullptr, 0},
        {SQL_KEYSET_CURSOR_ATTRIBUTES1, integer, nullptr, 0x49},
        {SQL_KEYSET_CURSOR_ATTRIBUTES2, integer, nullptr, 0x59},
        {SQL_ODBC_INTERFACE_CONFORMANCE, integer, nullptr, 2},
        {SQL_PARAM_ARRAY_ROW_COUNTS, integer, nullptr, 1},
        {SQL_PARAM_ARRAY_SELECTS, integer, nullptr, 1},
        {SQL_SQL92_DATETIME_FUNCTIONS, integer, nullptr, 7},
        {SQL_SQL92_FOREIGN_KEY_DELETE_RULE, integer, nullptr, 15},
        {SQL_SQL92_FOREIGN_KEY_UPDATE_RULE, integer, nullptr, 15},
        {SQL_SQL92_GRANT, integer, nullptr, 0x1F7F},
        {SQL_SQL92_NUMERIC_VALUE_FUNCTIONS, integer, nullptr, 0},
        {SQL_SQL92_PREDICATES, integer, nullptr, 0x3EFF},
        {SQL_SQL92_RELATIONAL_JOIN_OPERATORS, integer, nullptr, 0x158},
        {SQL_SQL92_REVOKE, integer, nullptr, 0x7D90},
        {SQL_SQL92_ROW_VALUE_CONSTRUCTOR, integer, nullptr, 11},
        {SQL_SQL92_STRING_FUNCTIONS, integer, nullptr, 0xCE},
        {SQL_SQL92_VALUE_EXPRESSIONS, integer, nullptr, 15},
        {SQL_STANDARD_CLI_CONFORMANCE, integer, nullptr, 3},
        {SQL_STATIC_CURSOR_ATTRIBUTES1, integer, nullptr, 0xE24F},
        {SQL_STATIC_CURSOR_ATTRIBUTES2, integer, nullptr, 0xFC9},
        {SQL_AGGREGATE_FUNCTIONS, integer, nullptr, 0x40},
        {SQL_DDL_INDEX, integer, nullptr, 3},
        {SQL_DM_VER, noLength, nullptr, 0},
        {SQL_INSERT_STATEMENT, integer, nullptr, 7},
        {SQL_XOPEN_CLI_YEAR, text, "2003"},
        {SQL_CURSOR_SENSITIVITY, integer, nullptr, 1},
        {SQL_COLLATION_SEQ, text, ""},
        {SQL_MAX_IDENTIFIER_LEN, small, nullptr, 31},
        {SQL_ASYNC_MODE, integer, nullptr, 2},
        {SQL_MAX_ASYNC_CONCURRENT_STATEMENTS, integer, nullptr, 0},
        // Answered at run time.
        {SQL_MAX_DRIVER_CONNECTIONS, small}, {SQL_DATA_SOURCE_NAME, text},
        {SQL_DRIVER_HDBC, Width::handle}, {SQL_DRIVER_HENV, Width::handle},
        {SQL_SERVER_NAME, text}, {SQL_SEARCH_PATTERN_ESCAPE, text},
        {SQL_ODBC_SQL_CONFORMANCE, small}, {SQL_DATABASE_NAME, text}, {SQL_DBMS_NAME, text},
        {SQL_DBMS_VER, text}, {SQL_PROCEDURES, text}, {SQL_CURSOR_COMMIT_BEHAVIOR, small},
        {SQL_CURSOR_ROLLBACK_BEHAVIOR, small}, {SQL_DATA_SOURCE_READ_ONLY, text},
        {SQL_DEFAULT_TXN_ISOLATION, integer}, {SQL_EXPRESSIONS_IN_ORDERBY, text},
        {SQL_IDENTIFIER_CASE, small}, {SQL_IDENTIFIER_QUOTE_CHAR, text},
        {SQL_MAX_COLUMN_NAME_LEN, small}, {SQL_MAX_CURSOR_NAME_LEN, small},
        {SQL_MAX_SCHEMA_NAME_LEN, small}, {SQL_MAX_PROCEDURE_NAME_LEN, small},
        {SQL_MAX_CATALOG_NAME_LEN, small}, {SQL_MAX_TABLE_NAME_LEN, small},
        {SQL_SCHEMA_TERM, text}, {SQL_PROCEDURE_TERM, text}, {SQL_CATALOG_NAME_SEPARATOR, text},
        {SQL_CATALOG_TERM, text}, {SQL_USER_NAME, text}, {SQL_TXN_ISOLATION_OPTION, integer},
        {SQL_CORRELATION_NAME, small}, {SQL_NON_NULLABLE_COLUMNS, small},
        {SQL_NULL_COLLATION, small}, {SQL_COLUMN_ALIAS, text}, {SQL_GROUP_BY, small},
        {SQL_KEYWORDS, text}, {SQL_ORDER_BY_COLUMNS_IN_SELECT, text},
        {SQL_SCHEMA_USAGE, integer}, {SQL_CATALOG_USAGE, integer},
        {SQL_QUOTED_IDENTIFIER_CASE, small}, {SQL_SPECIAL_CHARACTERS, text},
        {SQL_SUBQUERIES, integer}, {SQL_UNION, integer}, {SQL_MAX_COLUMNS_IN_INDEX, small},
        {SQL_MAX_COLUMNS_IN_TABLE, small}, {SQL_MAX_INDEX_SIZE, integer},
        {SQL_MAX_ROW_SIZE_INCLUDES_LONG, text}, {SQL_MAX_ROW_SIZE, integer},
        {SQL_MAX_TABLES_IN_SELECT, small}, {SQL_MAX_USER_NAME_LEN, small},
        {SQL_LIKE_ESCAPE_CLAUSE, text}, {SQL_CATALOG_LOCATION, small},
        {SQL_SQL_CONFORMANCE, integer}, {infoPageSizeText, Width::report},
        {infoWalSettingsText, Width::report}, {infoStatisticsRecord, Width::report},
        {SQL_DESCRIBE_PARAMETER, text}, {SQL_CATALOG_NAME, text},
    };
    return items;
}

}  // namespace

TEST_F(GetInfoTest, EveryItemIsWrittenWithTheWidthOfItsKind)
{
    open();
    // Decides between the two sources of expected values: a type found in this map takes its value
    // from there, any other from its own row.
    const auto& computed = defaultComputedAnswers();
    std::set<int> known;
    for (const ExpectedItem& item : expectedItems()) {
        // insert reports false for a type already seen. The reports are entered too, before they
        // are skipped, so that the last loop does not take them for unknown types.
        ASSERT_TRUE(known.insert(item.type).second) << "listed twice: " << item.type;
        if (item.width == Width::report)
            continue;  // the database reports have tests of their own
        SCOPED_TRACE("information type " + std::to_string(item.type));
        Answer answer = get(item.type);
        // ASSERT, because the checks that follow would read a buffer the call had not filled.
        ASSERT_EQ(SQL_SUCCESS, answer.rc);
        EXPECT_TRUE(answer.states.empty());

        auto found = computed.find(item.type);
        switch (item.width) {
        case Width::handle:
            // Handles: the width of a pointer.
            EXPECT_EQ(sizeof(SQLULEN), static_cast<size_t>(answer.length));
            // Only the width is checked here; the handle values themselves have a test of their
            // own.
            EXPECT_EQ(0u, answer.touchedFrom(sizeof(SQLULEN)));
            break;
        case Width::noLength:
            // SQL_DM_VER: a text at the ODBC interface, which the driver manager answers.
            EXPECT_EQ("", answer.text());
            EXPECT_EQ(0, answer.length);
            // Byte 0 is the terminator of the empty text, so from byte 1 on the pattern must still
            // be there.
            EXPECT_EQ(0u, answer.touchedFrom(1));
            break;
        case Width::text: {
            // The length does not count the terminator, but the terminator is written: the five
            // letters of "Books" give length 5 and leave the buffer untouched from byte 6 on.
            std::string expected = found != computed.end() ? found->second.text : item.text;
            EXPECT_EQ(expected, answer.text());
            EXPECT_EQ(static_cast<SQLSMALLINT>(expected.size()), answer.length);
            EXPECT_EQ(0u, answer.touchedFrom(expected.size() + 1));
            break;
        }
        case Width::small:
        case Width::integer: {
            // Both sources hold 32-bit numbers. For a small item two bytes of the buffer are read
            // and compared with the whole number, so the expected value has to fit in 16 bits.
            SQLUINTEGER expected = found != computed.end() ? found->second.number : item.number;
            if (item.width == Width::small) {
                EXPECT_EQ(expected, answer.number<SQLUSMALLINT>());
                EXPECT_EQ(2, answer.length);
                EXPECT_EQ(0u, answer.touchedFrom(2));
            } else {
                EXPECT_EQ(expected, answer.number<SQLUINTEGER>());
                EXPECT_EQ(4, answer.length);
                EXPECT_EQ(0u, answer.touchedFrom(4));
            }
            break;
        }
        case Width::report:
            break;
        }
    }
    // Every other type of both ranges is unknown.
    for (int type = 0; type < 10200; type = type == 199 ? 10000 : type + 1) {
        // The loop steps from 199 straight to 10000, so it covers 0 to 199 and 10000 to 10199, the
        // two ranges that the index holds.
        if (known.count(type))
            continue;
        Answer answer = get(type);
        EXPECT_EQ(SQL_ERROR, answer.rc) << type;
        EXPECT_EQ(std::vector<std::string>{"HY096"}, answer.states) << type;
    }
}

// A sample of the fixed answers, partly spelled with the ODBC constants instead of bare numbers,
// so the meaning of a value is checked and not just its digits.
TEST_F(GetInfoTest, TableValuesOfEachClass)
{
    open();
    struct TextCase {
        int type;
        const char* text;
    } texts[] = {
        {SQL_DRIVER_NAME, "DuroDe"},      {SQL_DRIVER_VER, "02.00.0154"},
        {SQL_ODBC_VER, "02.00.0154"},     {SQL_DRIVER_ODBC_VER, "03.51.0000"},
        {SQL_OUTER_JOINS, "F"},           {SQL_TABLE_TERM, "table"},
        {SQL_INTEGRITY, "Y"},             {SQL_MULTIPLE_ACTIVE_TXN, "Y"},
        {SQL_XOPEN_CLI_YEAR, "2003"},     {SQL_COLLATION_SEQ, ""},
        {SQL_NEED_LONG_DATA_LEN, "N"},
    };
    for (const TextCase& c : texts) {
        Answer answer = get(c.type);
        EXPECT_EQ(SQL_SUCCESS, answer.rc) << c.type;
        EXPECT_EQ(c.text, answer.text()) << c.type;
    }
    struct NumberCase {
        int type;
        int width;
        SQLUINTEGER value;
    } numbers[] = {
        {SQL_TXN_CAPABLE, 2, SQL_TC_ALL},
        {SQL_MAX_IDENTIFIER_LEN, 2, 31},
        {SQL_ODBC_API_CONFORMANCE, 2, 1},
        {SQL_MAX_CONCURRENT_ACTIVITIES, 2, 0},
        {SQL_FETCH_DIRECTION, 4, 0xBF},
        {SQL_CONVERT_FUNCTIONS, 4, SQL_FN_CVT_CONVERT | SQL_FN_CVT_CAST},
        {SQL_CONVERT_CHAR, 4, 0x2F9FF},
        {SQL_CONVERT_TIMESTAMP, 4, 0x3C487},
        {SQL_ALTER_TABLE, 4, 0x99EB},
        {SQL_STATIC_CURSOR_ATTRIBUTES1, 4, 0xE24F},
        {SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES2, 4, 0xFC9},
        {SQL_SQL92_RELATIONAL_JOIN_OPERATORS, 4, 0x158},
        {SQL_SQL92_REVOKE, 4, 0x7D90},
        {SQL_GETDATA_EXTENSIONS, 4, 15},
        {SQL_CURSOR_SENSITIVITY, 4, 1},
        {SQL_ASYNC_MODE, 4, SQL_AM_STATEMENT},
        {SQL_MAX_ASYNC_CONCURRENT_STATEMENTS, 4, 0},
    };
    for (const NumberCase& c : numbers) {
        // Called with a buffer length of 0: numbers are written in full all the same, because
        // their width comes from the item. Of the lengths tried here, only 2 makes a 32-bit item
        // shorter.
        Answer answer = get(c.type, 0);
        EXPECT_EQ(SQL_SUCCESS, answer.rc) << c.type;
        EXPECT_EQ(c.width, answer.length) << c.type;
        // Two-byte answers must be read as two bytes, since the bytes behind them still hold the
        // fill pattern and would spoil a 32-bit read.
        EXPECT_EQ(c.value, c.width == 2 ? answer.number<SQLUSMALLINT>()
                                        : answer.number<SQLUINTEGER>())
            << c.type;
    }
}

TEST_F(GetInfoTest, ThirtyTwoBitItemsReadWithABufferLengthOfTwoAnswerSixteenBits)
{
    open();
    // One item from the fixed table and two that are answered at run time, so both ways to a
    // 32-bit answer are covered.
    for (int type : {SQL_SCROLL_OPTIONS, SQL_DEFAULT_TXN_ISOLATION, SQL_MAX_ROW_SIZE}) {
        Answer wide = get(type, 4);
        Answer narrow = get(type, 2);
        EXPECT_EQ(SQL_SUCCESS, narrow.rc) << type;
        EXPECT_EQ(2, narrow.length) << type;
        EXPECT_EQ(0u, narrow.touchedFrom(2)) << type;
        // The short answer is the low half of the long one: a row size of 65535 is 0x0000FFFF and
        // arrives as 0xFFFF.
        EXPECT_EQ(static_cast<SQLUSMALLINT>(wide.number<SQLUINTEGER>()),
                  narrow.number<SQLUSMALLINT>())
            << type;
    }
    // Sixteen-bit items are two bytes whatever the buffer length.
    Answer small = get(SQL_TXN_CAPABLE, 1);
    // Even a claimed length of 1 gets both bytes, so for numbers the buffer length is no
    // protection against a buffer that is too small.
    EXPECT_EQ(2, small.length);
    EXPECT_EQ(0u, small.touchedFrom(2));
}

TEST_F(GetInfoTest, HandlesAreWrittenAtTheWidthOfAPointer)
{
    open();
    // The two live handles are expected as addresses of their OdbcObject base, the form in which
    // handles are given out. The statement, descriptor and library handles are answered with 0.
    struct Case {
        int type;
        SQLULEN value;
    } cases[] = {
        {SQL_DRIVER_HDBC, reinterpret_cast<SQLULEN>(static_cast<OdbcObject*>(odbc))},
        {SQL_DRIVER_HENV, reinterpret_cast<SQLULEN>(static_cast<OdbcObject*>(&env))},
        {SQL_DRIVER_HSTMT, 0},
        {SQL_DRIVER_HDESC, 0},
        {SQL_DRIVER_HLIB, 0},
    };
    for (const Case& c : cases) {
        // Even a buffer length of 2 gets the whole handle: a cut pointer is of no use.
        for (int bufferLength : {0, 2, 8}) {
            Answer answer = get(c.type, bufferLength);
            EXPECT_EQ(SQL_SUCCESS, answer.rc);
            EXPECT_EQ(c.value, answer.number<SQLULEN>()) << c.type;
            // Eight bytes is the pointer width of a 64-bit build, and the comparison holds only
            // there.
            EXPECT_EQ(8, answer.length) << c.type;
            EXPECT_EQ(0u, answer.touchedFrom(8)) << c.type;
        }
    }
}

// --- text results ---

TEST_F(GetInfoTest, TextsAreCutInsideTheBufferAndGiveTheirWholeLength)
{
    open();
    // The driver's name has six letters and needs seven bytes. A length of 6 therefore loses the
    // last letter to the terminator, 4 leaves three letters, 1 leaves just the terminator, and 0
    // or less writes nothing at all.
    struct Case {
        int bufferLength;
        const char* written;  // null: the buffer is left as it was
        SQLRETURN rc;
    } cases[] = {
        {-1, nullptr, SQL_SUCCESS_WITH_INFO}, {0, nullptr, SQL_SUCCESS_WITH_INFO},
        {1, "", SQL_SUCCESS_WITH_INFO},       {4, "Dur", SQL_SUCCESS_WITH_INFO},
        {6, "DuroD", SQL_SUCCESS_WITH_INFO},  {7, "DuroDe", SQL_SUCCESS},
        {8, "DuroDe", SQL_SUCCESS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("buffer length " + std::to_string(c.bufferLength));
        Answer answer = get(SQL_DRIVER_NAME, c.bufferLength, 16);
        EXPECT_EQ(c.rc, answer.rc);
        // The full length comes back in every row, cut or not, so an application can allocate 6 +
        // 1 bytes and ask again.
        EXPECT_EQ(6, answer.length);
        if (c.written) {
            EXPECT_EQ(c.written, answer.text());
            // The byte behind the terminator is the first that must be untouched: after three
            // letters that is byte 4, which is also the claimed length.
            EXPECT_EQ(0u, answer.touchedFrom(std::strlen(c.written) + 1));
        } else {
            EXPECT_EQ(0u, answer.touchedFrom(0));
        }
        // The truncation record 01004 belongs to SQL_SUCCESS_WITH_INFO alone; a complete text must
        // leave no record behind.
        std::vector<std::string> expected;
        if (c.rc == SQL_SUCCESS_WITH_INFO)
            expected.push_back("01004");
        EXPECT_EQ(expected, answer.states);
    }
    // Without a buffer only the length is answered, and that is no truncation.
    Answer lengthOnly = getInfo(*odbc, SQL_KEYWORDS, 0, 8, false);
    // The claimed length is 0, as in a row above that ends in a warning. The null buffer makes the
    // difference: asking for the length is a normal first call.
    EXPECT_EQ(SQL_SUCCESS, lengthOnly.rc);
    EXPECT_EQ(static_cast<SQLSMALLINT>(
                  std::strlen(MorvexLibrary::IscDatabaseMetaData::sqlKeywordsText)),
              lengthOnly.length);
    EXPECT_TRUE(lengthOnly.states.empty());
    // Without a length pointer the text still arrives.
    Answer noLength = getInfo(*odbc, SQL_DBMS_NAME, 64, 64, true, false);
    EXPECT_EQ(SQL_SUCCESS, noLength.rc);
    EXPECT_EQ("Quenmora", noLength.text());
}

// --- before connecting, unknown types ---

TEST_F(GetInfoTest, BeforeConnectingOnlyTheVersionItemsAreAnswered)
{
    // Walks the driver's own rows, so a row added there is expected to need a connection unless it
    // is one of the three below.
    for (int row = 0; row < infoItemCount; ++row) {
        int type = infoItemTable[row].type;
        Answer answer = get(type, 64, 64);
        SCOPED_TRACE("information type " + std::to_string(type));
        // These three are answered from constants on a handle that has not connected yet.
        if (type == SQL_ODBC_API_CONFORMANCE) {
            EXPECT_EQ(SQL_SUCCESS, answer.rc);
            EXPECT_EQ(1, answer.number<SQLUSMALLINT>());
            EXPECT_EQ(2, answer.length);
        } else if (type == SQL_ODBC_VER || type == SQL_DRIVER_ODBC_VER) {
            EXPECT_EQ(SQL_SUCCESS, answer.rc);
            EXPECT_EQ(type == SQL_ODBC_VER ? "02.00.0154" : "03.51.0000", answer.text());
            // Both version texts have the form of two, two and four digits with dots between them,
            // which makes ten characters.
            EXPECT_EQ(10, answer.length);
        } else {
            EXPECT_EQ(SQL_ERROR, answer.rc);
            EXPECT_EQ(std::vector<std::string>{"08003"}, answer.states);
            EXPECT_EQ(0u, answer.touchedFrom(0));
            // On this error the length keeps its pattern too, so the caller's variable is not
            // changed.
            EXPECT_EQ(filledLength, answer.length);
        }
    }
}

TEST_F(GetInfoTest, TypesOutsideTheTableAreOutOfRange)
{
    std::set<int> known;
    for (int row = 0; row < infoItemCount; ++row)
        known.insert(infoItemTable[row].type);
    // Types 200 to 399 among them: they must not answer the items 10000 to 10199 that share
    // their index positions (221 is not SQL_ASYNC_MODE).
    std::vector<int> types = {-1, 9999, 10400, 20000, 65535, 0x7FFFFFFF, -9800};
    // Runs over 0 to 10299 but keeps only 0 to 399 and 9990 to 10299. The gap between them is
    // stood for by single values such as 9999, which keeps the number of calls small.
    for (int type = 0; type < 10300; ++type)
        if (!known.count(type) && (type < 400 || type >= 9990))
            types.push_back(type);
    // The same answer before and after connecting: an unknown type gives HY096 and not 08003, so
    // the type must be checked before the connection.
    for (bool connected : {false, true}) {
        if (connected)
            open();
        for (int type : types) {
            Answer answer = get(type, 64, 64);
            // ASSERT ends the test at the first wrong type; several hundred types run through this
            // loop twice, and one fault could otherwise repeat for each of them.
            ASSERT_EQ(SQL_ERROR, answer.rc) << type;
            ASSERT_EQ(std::vector<std::string>{"HY096"}, answer.states) << type;
            ASSERT_EQ(0u, answer.touchedFrom(0)) << type;
        }
    }
    // The answer clears the records of the call before.
    EXPECT_EQ(SQL_SUCCESS, get(SQL_MAX_IDENTIFIER_LEN).rc);
    // The last call of the loop left an HY096 record on the handle, and the successful call must
    // have removed it.
    EXPECT_TRUE(statesOf(*odbc).empty());
}

// --- answers from the settings and the server ---

TEST_F(GetInfoTest, AnswersFollowTheServerSettings)
{
    // Each row gives the connection settings, one question and its answer. A blank as quote
    // character is the ODBC way to say that quoted identifiers are not supported, which is why
    // dialect 1 answers it even though quoting was asked for.
    struct Case {
        const char* what;
        std::vector<attachtest::Setting> settings;
        int type;
        const char* text;  // null for a number
        SQLUINTEGER number;
    } cases[] = {
        {"dialect 3 quoted", {{"dialect", "3"}, {"quoted", "Y"}}, SQL_IDENTIFIER_QUOTE_CHAR,
         "\"", 0},
        {"dialect 1 quoted", {{"dialect", "1"}, {"quoted", "Y"}}, SQL_IDENTIFIER_QUOTE_CHAR,
         " ", 0},
        {"quoted: quoted names keep their case", {{"quoted", "Y"}},
         SQL_QUOTED_IDENTIFIER_CASE, nullptr, SQL_IC_SENSITIVE},
        {"not quoted", {}, SQL_QUOTED_IDENTIFIER_CASE, nullptr, SQL_IC_MIXED},
        {"sensitive", {{"sensitive", "Y"}}, SQL_IDENTIFIER_CASE, nullptr, SQL_IC_SENSITIVE},
        {"not sensitive", {}, SQL_IDENTIFIER_CASE, nullptr, SQL_IC_UPPER},
        {"schema mode 1", {{"useSchema", "1"}}, SQL_SCHEMA_TERM, "schema", 0},
        {"schema mode 0", {{"useSchema", "0"}}, SQL_SCHEMA_TERM, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A copy, since the user is added to the row's own settings and the table itself is
        // constant.
        std::vector<attachtest::Setting> settings = c.settings;
        settings.push_back({"user", "SYSDBA"});
        // The old connection is closed while the client still knows its handles, and the reset
        // comes after that. open then sets a new server connection into the same ODBC handle.
        if (odbc->connection) {
            odbc->connection->close();
            odbc->connection = nullptr;
        }
        attachtest::client().tc_reset();
        open(settings);
        Answer answer = get(c.type);
        EXPECT_EQ(SQL_SUCCESS, answer.rc);
        if (c.text) {
            EXPECT_EQ(c.text, answer.text());
        } else {
            // Sixteen bits are enough, because the number rows ask only for the two
            // identifier-case items, which are small ones. A row for a 32-bit item would need the
            // wider read.
            EXPECT_EQ(c.number, answer.number<SQLUSMALLINT>());
        }
    }
}

TEST_F(GetInfoTest, AnswersFromTheConnectionSettings)
{
    open();
    // Changed after attaching, so the handle's fields now differ from what the server was opened
    // with. The answers must follow the fields.
    odbc->dsn = "Shop";
    odbc->databaseName = "/srv/shop.db";
    odbc->user = "CLERK";
    EXPECT_EQ("Shop", get(SQL_DATA_SOURCE_NAME).text());
    EXPECT_EQ("/srv/shop.db", get(SQL_DATABASE_NAME).text());
    EXPECT_EQ("CLERK", get(SQL_USER_NAME).text());
    odbc->dsn = "";
    Answer empty = get(SQL_DATA_SOURCE_NAME);
    EXPECT_EQ(SQL_SUCCESS, empty.rc);
    EXPECT_EQ(0, empty.length);
    // An empty name still writes its terminator, which is byte 0; the rest of the buffer stays as
    // it was.
    EXPECT_EQ(0u, empty.touchedFrom(1));
}

TEST_F(GetInfoTest, TheServerNameIsAskedOnceAndKept)
{
    open();
    EXPECT_EQ("host1", get(SQL_SERVER_NAME).text());
    // The first question has stored the answer in the handle's serverName field.
    EXPECT_EQ("host1", std::string(odbc->serverName));
    // The kept name answers from now on, whatever the server would say.
    odbc->serverName = "kept";
    // The field now holds a text the server did not give, so this answer can only come from the
    // handle.
    EXPECT_EQ("kept", get(SQL_SERVER_NAME).text());
}

// The function bitmasks follow the server the connection reports: a function is announced
// where its escape becomes SQL of that server's built-ins.
TEST_F(GetInfoTest, FunctionBitmasksFollowTheServerVersion)
{
    // The oldest version announces a single string function, the next one adds five more, and the
    // last two rows have equal masks. The time and date functions of the first two rows are those
    // that need no newer built-ins.
    struct Case {
        const char* version;  // the server-version item's text; null: the default (3.0)
        SQLUINTEGER strings, numeric, timeDate, system, intervals;
    } cases[] = {
        {"LI-V1.5.6.5026 Quenmora 1.5", SQL_FN_STR_UCASE, 0, timeDateOfEveryServer,
         SQL_FN_SYS_USERNAME | SQL_FN_SYS_IFNULL, 0},
        {"LI-V2.0.7.13318 Quenmora 2.0",
         SQL_FN_STR_UCASE | SQL_FN_STR_LCASE | SQL_FN_STR_BIT_LENGTH | SQL_FN_STR_CHAR_LENGTH |
             SQL_FN_STR_CHARACTER_LENGTH | SQL_FN_STR_OCTET_LENGTH,
         0, timeDateOfEveryServer, SQL_FN_SYS_USERNAME | SQL_FN_SYS_IFNULL, 0},
        {"LI-V2.5.9.27139 Quenmora 2.5", version3Strings, version3Numeric, version3TimeDate,
         version3System, version3Intervals},
        {nullptr, version3Strings, version3Numeric, version3TimeDate, version3System,
         version3Intervals},
    };
    for (const Case& c : cases) {
        // The previous connection ends before the library forgets its handles.
        if (odbc->connection) {
            // Closed and cleared before the reset below, as the connection's handles belong to the
            // client that is about to forget them.
            odbc->connection->close();
            odbc->connection = nullptr;
        }
        attachtest::client().tc_reset();
        // Without a version text nothing is set, and the client's own default answer after the
        // reset is used.
        if (c.version) {
            // The item's layout is a count of 1, a length byte and the characters. The first text
            // has 27 of them, so its item starts with 1, 27. The length has a single byte, so a
            // text may not exceed 255 characters.
            Bytes item{1, static_cast<unsigned char>(strlen(c.version))};
            item.insert(item.end(), c.version, c.version + strlen(c.version));
            attachtest::client().tc_set_info_item(isc_info_qm_server_version, item.data(),
                                                  static_cast<int>(item.size()));
        }
        // Opened after the item is in place, so that the new connection meets this version from
        // its first question on.
        open();
        SCOPED_TRACE(c.version ? c.version : "3.0");
        // A buffer length of 0 still brings all 32 bits of a number, so the whole mask is
        // compared.
        EXPECT_EQ(c.strings, get(SQL_STRING_FUNCTIONS, 0).number<SQLUINTEGER>());
        EXPECT_EQ(c.numeric, get(SQL_NUMERIC_FUNCTIONS, 0).number<SQLUINTEGER>());
        EXPECT_EQ(c.timeDate, get(SQL_TIMEDATE_FUNCTIONS, 0).number<SQLUINTEGER>());
        EXPECT_EQ(c.system, get(SQL_SYSTEM_FUNCTIONS, 0).number<SQLUINTEGER>());
        EXPECT_EQ(c.intervals, get(SQL_TIMEDATE_ADD_INTERVALS, 0).number<SQLUINTEGER>());
        EXPECT_EQ(c.intervals, get(SQL_TIMEDATE_DIFF_INTERVALS, 0).number<SQLUINTEGER>());
        // Read with a 16-bit buffer as every 32-bit item.
        Answer low = get(SQL_STRING_FUNCTIONS, 2);
        EXPECT_EQ(2, low.length);
        // Only the low half of the mask is left, so functions whose bits lie above bit 15 cannot
        // be seen in such a read.
        EXPECT_EQ(static_cast<SQLUSMALLINT>(c.strings), low.number<SQLUSMALLINT>());
    }
}

TEST_F(GetInfoTest, ServerVersionAnswers)
{
    // The same layout as above: one text of 21 characters, which is the exact length of the string
    // below without its terminating zero.
    Bytes version{1, 21};
    const char text[] = "LI-V6.0.1.5 InterBase";
    version.insert(version.end(), text, text + 21);
    // Set with no data and a length of -1, so the answers expected below rest on the text of the
    // other version item.
    attachtest::client().tc_set_info_item(isc_info_qm_server_version, nullptr, -1);
    attachtest::client().tc_set_info_item(isc_info_isc_version, version.data(),
                                          static_cast<int>(version.size()));
    open();
    EXPECT_EQ("InterBase", get(SQL_DBMS_NAME).text());
    EXPECT_EQ("06.00.0005 LI-V InterBase", get(SQL_DBMS_VER).text());
}

TEST_F(GetInfoTest, AFailingMetadataCallIsAnErrorWithARecord)
{
    // Connected in the ODBC sense, but the server connection never attached: every question
    // to the server fails.
    odbc->connection = createConnection();
    // The flag alone lets the questions through to the server connection; without it they would
    // end earlier, with 08003.
    odbc->connected = true;
    for (int type : {SQL_DBMS_NAME, SQL_SERVER_NAME, SQL_IDENTIFIER_QUOTE_CHAR, infoPageSizeText,
                     infoStatisticsRecord}) {
        // The set mixes texts, a name the handle would keep, and two of the reports: all of them
        // pass the server's failure on as HY000.
        Answer answer = get(type, 64, 64);
        EXPECT_EQ(SQL_ERROR, answer.rc) << type;
        EXPECT_EQ(std::vector<std::string>{"HY000"}, answer.states) << type;
    }
    // The fixed answers need no server.
    EXPECT_EQ(SQL_SUCCESS, get(SQL_TXN_CAPABLE).rc);
    // The data source name comes from a field of the handle, so it is answered although the server
    // connection is of no use.
    EXPECT_EQ(SQL_SUCCESS, get(SQL_DATA_SOURCE_NAME).rc);
}

// --- the driver-specific database reports ---

class ReportTest : public GetInfoTest {
protected:
    void nextReply(const Bytes& reply)
    {
        ASSERT_EQ(0, attachtest::client().tc_script_reply(
                         "isc_database_info", attachtest::calls("isc_database_info") + 1,
                         reply.data(), static_cast<int>(reply.size())));
    }
    // Has to stand directly before the question it is meant for: it picks the next
    // isc_database_info call by number. After five calls so far it marks the sixth, and any call
    // in between would use the failure up.
    void nextCallFails(ISC_STATUS code)
    {
        ASSERT_EQ(0, attachtest::client().tc_fail_call(
                         "isc_database_info", attachtest::calls("isc_database_info") + 1, code));
    }
};

TEST_F(ReportTest, PageSizeText)
{
    open();
    // Fifteen characters with the line feed, so 16 bytes hold it whole. With 15 bytes only the
    // line feed is lost, yet that already counts as truncation.
    const std::string full = "PAGE_SIZE 8192\n";
    struct Case {
        int bufferLength;
        std::string written;
        SQLRETURN rc;
    } cases[] = {
        {64, full, SQL_SUCCESS},
        {16, full, SQL_SUCCESS},
        {15, full.substr(0, 14), SQL_SUCCESS_WITH_INFO},
        {5, "PAGE", SQL_SUCCESS_WITH_INFO},
        {1, "", SQL_SUCCESS_WITH_INFO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("buffer length " + std::to_string(c.bufferLength));
        Answer answer = get(infoPageSizeText, c.bufferLength, 80);
        EXPECT_EQ(c.rc, answer.rc);
        // The length is that of the whole text in every row, also where only part of it was
        // written.
        EXPECT_EQ(static_cast<SQLSMALLINT>(full.size()), answer.length);
        EXPECT_EQ(c.written, answer.text());
        EXPECT_EQ(0u, answer.touchedFrom(c.written.size() + 1));
        EXPECT_EQ(c.rc == SQL_SUCCESS ? std::vector<std::string>{}
                                      : std::vector<std::string>{"01004"},
                  answer.states);
    }
    // A buffer length of 0 leaves the buffer; no buffer answers the length alone.
    Answer none = get(infoPageSizeText, 0, 80);
    // A buffer that is there but has a length of 0 counts as a cut text, while the question
    // without a buffer below succeeds, as with the ordinary texts.
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, none.rc);
    EXPECT_EQ(0u, none.touchedFrom(0));
    Answer lengthOnly = getInfo(*odbc, infoPageSizeText, 64, 8, false);
    EXPECT_EQ(SQL_SUCCESS, lengthOnly.rc);
    EXPECT_EQ(static_cast<SQLSMALLINT>(full.size()), lengthOnly.length);
}

TEST_F(ReportTest, WriteAheadLogText)
{
    open();
    // The test server keeps no log: every item answers empty.
    Answer empty = get(infoWalSettingsText, 64, 80);
    EXPECT_EQ(SQL_SUCCESS, empty.rc);
    EXPECT_EQ("", empty.text());
    EXPECT_EQ(0, empty.length);
    // Only the terminator was written.
    EXPECT_EQ(0u, empty.touchedFrom(1));

    // The items are given as the server sends them, as four bytes with the lowest first: 4 becomes
    // 04 00 00 00.
    Bytes four = littleEndian(4, 4);
    Bytes size = littleEndian(32768, 4);
    attachtest::client().tc_set_info_item(isc_info_num_wal_buffers, four.data(), 4);
    attachtest::client().tc_set_info_item(isc_info_wal_buffer_size, size.data(), 4);
    // Just the two items set above appear. Items that answer empty add nothing to the text, and
    // the separator stands between the two that do.
    const std::string full = "  SET NUM_LOG_BUFFERS = 4, \nLOG_BUFFER_SIZE = 32768";
    Answer answer = get(infoWalSettingsText, 128, 160);
    EXPECT_EQ(SQL_SUCCESS, answer.rc);
    EXPECT_EQ(full, answer.text());
    EXPECT_EQ(static_cast<SQLSMALLINT>(full.size()), answer.length);
    EXPECT_EQ(0u, answer.touchedFrom(full.size() + 1));

    Answer cut = get(infoWalSettingsText, 10, 160);
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, cut.rc);
    // Ten bytes take nine characters and the terminator, so the text ends after "  SET NUM".
    EXPECT_EQ(full.substr(0, 9), cut.text());
    EXPECT_EQ(static_cast<SQLSMALLINT>(full.size()), cut.length);
    EXPECT_EQ(0u, cut.touchedFrom(10));
    EXPECT_EQ(std::vector<std::string>{"01004"}, cut.states);
}

TEST_F(ReportTest, AFailedTextReportIsAnError)
{
    open();
    for (int type : {infoPageSizeText, infoWalSettingsText}) {
        // Set anew for each type, since the marking holds for one call. It comes after open, so
        // attaching is not disturbed.
        nextCallFails(335544324);
        Answer answer = get(type, 64, 80);
        EXPECT_EQ(SQL_ERROR, answer.rc) << type;
        EXPECT_EQ(std::vector<std::string>{"HY000"}, answer.states) << type;
        // A failed text report leaves an empty text and a length of 0, so an application that
        // overlooks the error still finds a terminated string. The failed statistics record
        // differs: it leaves buffer and length alone.
        EXPECT_EQ("", answer.text()) << type;
        EXPECT_EQ(0, answer.length) << type;
        EXPECT_EQ(0u, answer.touchedFrom(1)) << type;
    }
}

TEST_F(ReportTest, StatisticsRecord)
{
    open();
    Answer answer = get(infoStatisticsRecord, 72, 100);
    EXPECT_EQ(SQL_SUCCESS, answer.rc);
    // Nine counters of eight bytes each: 9 * 8 = 72.
    EXPECT_EQ(72, answer.length);
    EXPECT_EQ(0u, answer.touchedFrom(72));
    int64_t counters[9];
    // Copied out of the byte buffer, which need not be aligned for 64-bit numbers. The nine
    // elements match the size of the record exactly.
    std::memcpy(counters, answer.buffer.data(), sizeof counters);
    // fetches, marks, reads, writes, current and maximum memory, buffers, page size.
    const int64_t expected[8] = {4774, 637, 121, 152, 20589424, 20685872, 2048, 8192};
    // Stops before the ninth counter, whose value depends on when the test runs and which can
    // therefore only be checked for being positive.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(expected[i], counters[i]) << "counter " << i;
    EXPECT_GT(counters[8], 0);  // the clock since 1992

    // A short buffer receives only what fits; the length is still that of the record.
    for (int bufferLength : {40, 71, 1}) {
        // 40 bytes end after the fifth counter and 71 cut the last one by a byte. Unlike a text,
        // the record has no terminator, so the whole claimed length may be filled.
        Answer cut = get(infoStatisticsRecord, bufferLength, 100);
        EXPECT_EQ(SQL_SUCCESS_WITH_INFO, cut.rc) << bufferLength;
        EXPECT_EQ(72, cut.length) << bufferLength;
        EXPECT_EQ(0u, cut.touchedFrom(static_cast<size_t>(bufferLength))) << bufferLength;
        EXPECT_EQ(std::vector<std::string>{"01004"}, cut.states) << bufferLength;
    }
    Answer zero = get(infoStatisticsRecord, 0, 100);
    // With a length of 0 nothing is written, but the call still reports the truncation.
    EXPECT_EQ(0u, zero.touchedFrom(0));
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, zero.rc);
}

TEST_F(ReportTest, AFailedStatisticsReportIsAnError)
{
    open();
    // Marks the very next info call, which is the one the record is built from, so the error must
    // come before anything is copied to the application.
    nextCallFails(335544324);
    Answer answer = get(infoStatisticsRecord, 72, 100);
    EXPECT_EQ(SQL_ERROR, answer.rc);
    // ASSERT, because the message of record 1 is read below and must exist.
    ASSERT_EQ(1u, answer.states.size());
    EXPECT_EQ(0u, answer.touchedFrom(0));
    // The length still holds its pattern: the failed record does not write it, unlike a failed
    // text report, which sets it to 0.
    EXPECT_EQ(filledLength, answer.length);
    SQLCHAR message[256] = {};
    SQLINTEGER native = 0;
    odbc->sqlGetDiagRec(0, 1, nullptr, &native, message, sizeof message, nullptr);
    // Compares the two bracketed prefixes, 22 and 10 characters long. The text of the error behind
    // them is left open.
    EXPECT_EQ(0, std::strncmp(reinterpret_cast<char*>(message),
                              "[ODBC Quenmora Driver][Quenmora]", 32));
}
