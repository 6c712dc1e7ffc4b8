// End to end: statement results of the built driver through unixODBC's driver manager, on rows
// of the test client library: a column of each server type fetched with its natural C type and
// as text, a rowset of 7 over 100 rows with the rows-fetched and row-status cells, every 8-byte
// indicator cell written whole, scrolling and SQLGetData.

#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/EndToEndSupport.h"

using endtoend::client;
using endtoend::sqlText;
using endtoend::states;

namespace {

// Written over every result buffer before a fetch, so a byte the driver never touched can be told
// from one it set.
constexpr unsigned char fill = 0xAB;
// What an SQLLEN cell holds after a memset with fill. A driver that stored only 4 of the 8 bytes
// would leave 0xABABABAB in the other half, and the comparison with the expected length would
// fail.
constexpr SQLLEN filledLength = static_cast<SQLLEN>(0xABABABABABABABABull);

// Gives each test its own environment, connection and statement. Handles start out null and are
// filled in that order, so TearDown can tell how far SetUp got.
class EndToEndResultsTest : public ::testing::Test {
protected:
    // The ODBC version has to be set before a connection handle can be allocated. A failed ASSERT
    // leaves SetUp at once with the later handles still null; the test body is then skipped, but
    // TearDown still runs.
    void SetUp() override
    {
        ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env));
        ASSERT_EQ(SQL_SUCCESS, SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION,
                                             reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0));
        ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc));
        std::string in = endtoend::driverConnectString("/data/results.db");
        ASSERT_EQ(SQL_SUCCESS, SQLDriverConnect(dbc, nullptr, sqlText(in.c_str()), SQL_NTS,
                                                nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT))
            << states(SQL_HANDLE_DBC, dbc);
        ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt));
    }

    // Goes in reverse order of allocation: the statement before its connection, the disconnect
    // before the connection handle is freed, and the environment last.
    void TearDown() override
    {
        if (stmt)
            SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        if (dbc) {
            SQLDisconnect(dbc);
            SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        }
        if (env)
            SQLFreeHandle(SQL_HANDLE_ENV, env);
    }

    std::string stmtStates() { return states(SQL_HANDLE_STMT, stmt); }

    // For attributes whose value is an integer carried in the pointer argument. Attributes that
    // take a real address, such as the row status array, are set with SQLSetStmtAttr directly.
    void setAttr(SQLINTEGER attribute, SQLULEN value)
    {
        ASSERT_EQ(SQL_SUCCESS,
                  SQLSetStmtAttr(stmt, attribute, reinterpret_cast<SQLPOINTER>(value), 0))
            << stmtStates();
    }

    // As a member it is constructed before SetUp connects and destroyed after TearDown has freed
    // the handles.
    testclient::TestClientReset reset{client()};
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
};

// One column of a server type, its value as text for the script, the natural C type with the
// bytes it receives, and the value's text form.
struct TypeCase {
    // Serves as the trace label and also as the end of the statement text, so it must be unique
    // within the table.
    const char* name;
    // The low bit of sqltype marks the column as nullable, hence the + 1 in each entry, which the
    // NULL row needs. A negative sqlscale counts decimal digits: -2 turns the stored integer 1234
    // into 12.34.
    short sqltype, sqlscale, sqlsubtype, sqllen;
    const char* value;
    SQLSMALLINT cType;
    // The exact bytes expected in the bound buffer, including the terminator for SQL_C_CHAR. It
    // must stay shorter than the test's 32-byte buffer, because the byte after it is checked too.
    std::string natural;
    const char* text;
};

// Copies the object representation, so T must be trivially copyable, and padding, if a type had
// it, would take part in the comparison.
template <typename T>
std::string bytesOf(T value)
{
    std::string bytes(sizeof value, '\0');
    std::memcpy(&bytes[0], &value, sizeof value);
    return bytes;
}

// Builds the expected SQL_NUMERIC_STRUCT from the unscaled magnitude, stored least significant
// byte first. For 12.34 the magnitude is 1234, or 0x04D2, giving val[0] = 0xD2 and val[1] = 0x04.
// Sign is 1 for positive and 0 for negative.
std::string numericStruct(int precision, int scale, int sign, unsigned long long magnitude)
{
    // The zeroing matters: the loop fills only 8 of the 16 val bytes, and the test compares all of
    // them.
    SQL_NUMERIC_STRUCT value = {};
    value.precision = static_cast<SQLCHAR>(precision);
    value.scale = static_cast<SQLSCHAR>(scale);
    value.sign = static_cast<SQLCHAR>(sign);
    for (int i = 0; i < 8; ++i)
        value.val[i] = static_cast<SQLCHAR>(magnitude >> (8 * i));
    return bytesOf(value);
}

// Character entries give an explicit length to take in the terminator: "hello" with 6. The char(5)
// value "ab" is expected padded to five characters. Timestamp fractions count billionths of a
// second, so .1234 becomes 123400000. The binary blob has no terminator, and its text form is two
// hex digits per byte, 'b' giving 62.
const TypeCase typeCases[] = {
    {"smallint", ISC_SQL_SHORT + 1, 0, 0, 2, "-3", SQL_C_SSHORT, bytesOf<SQLSMALLINT>(-3), "-3"},
    {"integer", ISC_SQL_LONG + 1, 0, 0, 4, "2000000000", SQL_C_SLONG,
     bytesOf<SQLINTEGER>(2000000000), "2000000000"},
    {"bigint", ISC_SQL_INT64 + 1, 0, 0, 8, "9000000000", SQL_C_SBIGINT,
     bytesOf<SQLBIGINT>(9000000000LL), "9000000000"},
    {"numeric(4,2)", ISC_SQL_SHORT + 1, -2, 1, 2, "12.34", SQL_C_NUMERIC,
     numericStruct(4, 2, 1, 1234), "12.34"},
    {"numeric(9,2)", ISC_SQL_LONG + 1, -2, 1, 4, "-1234567.89", SQL_C_NUMERIC,
     numericStruct(9, 2, 0, 123456789), "-1234567.89"},
    {"numeric(18,4)", ISC_SQL_INT64 + 1, -4, 1, 8, "123.4567", SQL_C_NUMERIC,
     numericStruct(18, 4, 1, 1234567), "123.4567"},
    {"float", ISC_SQL_FLOAT + 1, 0, 0, 4, "1.5", SQL_C_FLOAT, bytesOf<SQLREAL>(1.5f), "1.5"},
    {"double precision", ISC_SQL_DOUBLE + 1, 0, 0, 8, "2.25", SQL_C_DOUBLE,
     bytesOf<SQLDOUBLE>(2.25), "2.25"},
    {"boolean", ISC_SQL_BOOLEAN + 1, 0, 0, 1, "true", SQL_C_BIT, bytesOf<SQLCHAR>(1), "1"},
    {"varchar(20)", ISC_SQL_VARYING + 1, 0, 0, 20, "hello", SQL_C_CHAR, std::string("hello", 6),
     "hello"},
    {"char(5)", ISC_SQL_TEXT + 1, 0, 0, 5, "ab", SQL_C_CHAR, std::string("ab   ", 6), "ab   "},
    {"date", ISC_SQL_TYPE_DATE + 1, 0, 0, 4, "2024-02-29", SQL_C_TYPE_DATE,
     bytesOf(SQL_DATE_STRUCT{2024, 2, 29}), "2024-02-29"},
    {"time", ISC_SQL_TYPE_TIME + 1, 0, 0, 4, "13:14:15", SQL_C_TYPE_TIME,
     bytesOf(SQL_TIME_STRUCT{13, 14, 15}), "13:14:15"},
    {"timestamp", ISC_SQL_TIMESTAMP + 1, 0, 0, 8, "2024-02-29 13:14:15.1234",
     SQL_C_TYPE_TIMESTAMP, bytesOf(SQL_TIMESTAMP_STRUCT{2024, 2, 29, 13, 14, 15, 123400000}),
     "2024-02-29 13:14:15.1234"},
    {"blob sub_type text", ISC_SQL_BLOB + 1, 0, 1, 8, "a text blob", SQL_C_CHAR,
     std::string("a text blob", 12), "a text blob"},
    {"blob sub_type binary", ISC_SQL_BLOB + 1, 0, 0, 8, "bytes", SQL_C_BINARY, "bytes",
     "6279746573"},
};

// Runs each case on the same statement with two scripted rows, the value and a NULL. The first row
// is read twice, through the bound buffer and through SQLGetData.
TEST_F(EndToEndResultsTest, EachTypeWithItsNaturalCTypeAndAsText)
{
    for (const TypeCase& c : typeCases) {
        SCOPED_TRACE(c.name);
        std::string text = std::string("select v from ") + c.name;
        testclient::StatementScript(client(), text.c_str())
            .column(c.sqltype, c.sqlscale, c.sqlsubtype, c.sqllen, "V", "T")
            .row({c.value})
            .row({nullptr});
        ASSERT_EQ(SQL_SUCCESS, SQLExecDirect(stmt, sqlText(text.c_str()), SQL_NTS))
            << stmtStates();
        // The largest natural value is the 19-byte numeric structure, so there is always a filled
        // byte left behind the value to check.
        unsigned char value[32];
        std::memset(value, fill, sizeof value);
        SQLLEN indicator = filledLength;
        ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 1, c.cType, value, sizeof value, &indicator))
            << stmtStates();
        // The streamed diagnostics are evaluated only when the assertion fails, so taking element
        // 0 does not matter on success.
        ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt)) << stmtStates() << " "
                                               << endtoend::diagnostics(SQL_HANDLE_STMT, stmt)[0].message;
        // Text lengths leave out the terminator.
        SQLLEN naturalLength = static_cast<SQLLEN>(c.natural.size()) - (c.cType == SQL_C_CHAR);
        EXPECT_EQ(naturalLength, indicator);
        EXPECT_EQ(c.natural, std::string(reinterpret_cast<char*>(value), c.natural.size()));
        // The byte right after the value must be untouched, which catches a driver that writes too
        // much.
        EXPECT_EQ(fill, value[c.natural.size()]);
        // The same row as text.
        char asText[32];
        SQLLEN textLength = filledLength;
        // Column 1 is also bound and was already delivered by the fetch, so the driver has to
        // allow SQLGetData on a bound column and convert the value a second time, blobs included.
        ASSERT_EQ(SQL_SUCCESS, SQLGetData(stmt, 1, SQL_C_CHAR, asText, sizeof asText, &textLength))
            << stmtStates();
        EXPECT_STREQ(c.text, asText);
        EXPECT_EQ(static_cast<SQLLEN>(std::strlen(c.text)), textLength);
        // The NULL row.
        indicator = filledLength;
        ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt)) << stmtStates();
        EXPECT_EQ(SQL_NULL_DATA, indicator);
        EXPECT_EQ(SQL_NO_DATA, SQLFetch(stmt));
        // Both steps are needed before the next case: value and indicator go out of scope with
        // this iteration, and the statement cannot be executed again while its cursor is open.
        ASSERT_EQ(SQL_SUCCESS, SQLFreeStmt(stmt, SQL_UNBIND));
        ASSERT_EQ(SQL_SUCCESS, SQLCloseCursor(stmt));
    }
}

// SQL_ATTR_ROW_ARRAY_SIZE 7 over 100 rows, column-wise and row-wise: every rowset's count and
// status cells, every value and every 8-byte indicator of the delivered rows, nothing past
// them.
TEST_F(EndToEndResultsTest, RowsetsOfSevenOverAHundredRows)
{
    testclient::StatementScript script(client(), "select id, half from hundred");
    script.column(ISC_SQL_LONG + 1, 0, 0, 4, "ID", "HUNDRED")
        .column(ISC_SQL_INT64 + 1, -1, 1, 8, "HALF", "HUNDRED");
    for (int row = 1; row <= 100; ++row) {
        std::string id = std::to_string(row);
        // Integer division plus a suffix gives exact halves: row 7 becomes "3.5", row 8 becomes
        // "4.0".
        std::string half = std::to_string(row / 2) + (row % 2 ? ".5" : ".0");
        // Every tenth row has a NULL half, so the 100 rows hold ten NULLs spread over different
        // rowset positions.
        script.row({id.c_str(), row % 10 == 0 ? nullptr : half.c_str()});
    }
    constexpr int rowset = 7;
    for (bool rowWise : {false, true}) {
        SCOPED_TRACE(rowWise ? "row-wise" : "column-wise");
        // For row-wise binding the driver steps from row to row by sizeof(Row), for values and
        // indicators alike, padding included.
        struct Row {
            SQLINTEGER id;
            SQLLEN idIndicator;
            SQLDOUBLE half;
            SQLLEN halfIndicator;
        };
        // This and the arrays below have one element more than the rowset; the extra one must keep
        // its fill pattern.
        Row rows[rowset + 1];
        SQLINTEGER ids[rowset + 1];
        SQLLEN idIndicators[rowset + 1];
        SQLDOUBLE halves[rowset + 1];
        SQLLEN halfIndicators[rowset + 1];
        SQLUSMALLINT status[rowset + 1];
        SQLULEN fetched = 0;
        ASSERT_EQ(SQL_SUCCESS, SQLExecDirect(stmt, sqlText("select id, half from hundred"),
                                             SQL_NTS))
            << stmtStates();
        setAttr(SQL_ATTR_ROW_ARRAY_SIZE, rowset);
        // SQL_BIND_BY_COLUMN selects separate arrays; any other value is the length of one row
        // structure.
        setAttr(SQL_ATTR_ROW_BIND_TYPE, rowWise ? sizeof(Row) : SQL_BIND_BY_COLUMN);
        ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, status, 0));
        ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0));
        if (rowWise) {
            // The buffer length may be 0 because it is ignored for fixed-length C types.
            ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 1, SQL_C_SLONG, &rows[0].id, 0, &rows[0].idIndicator));
            ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 2, SQL_C_DOUBLE, &rows[0].half, 0, &rows[0].halfIndicator));
        } else {
            ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 1, SQL_C_SLONG, ids, 0, idIndicators));
            ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 2, SQL_C_DOUBLE, halves, 0, halfIndicators));
        }
        int seen = 0;
        for (int pass = 0;; ++pass) {
            // Refilled before every fetch, so values left from the previous rowset cannot pass for
            // new ones.
            std::memset(rows, fill, sizeof rows);
            std::memset(ids, fill, sizeof ids);
            std::memset(idIndicators, fill, sizeof idIndicators);
            std::memset(halves, fill, sizeof halves);
            std::memset(halfIndicators, fill, sizeof halfIndicators);
            std::memset(status, fill, sizeof status);
            SQLRETURN result = SQLFetch(stmt);
            if (result == SQL_NO_DATA) {
                EXPECT_EQ(0u, fetched);
                break;
            }
            ASSERT_EQ(SQL_SUCCESS, result) << stmtStates();
            // 100 rows are 14 full rowsets and 2 rows more: passes 0 to 13 deliver 7, pass 14
            // delivers 2, and pass 15 ends the loop with SQL_NO_DATA.
            SQLULEN expected = pass < 14 ? 7 : 2;
            ASSERT_EQ(expected, fetched) << "rowset " << pass;
            for (SQLULEN r = 0; r < rowset; ++r) {
                SCOPED_TRACE(r);
                // In the short last rowset, entries 2 to 6 must be marked as having no row, and
                // their indicators must be left alone.
                if (r >= expected) {
                    EXPECT_EQ(SQL_ROW_NOROW, status[r]);
                    EXPECT_EQ(filledLength, rowWise ? rows[r].idIndicator : idIndicators[r]);
                    continue;
                }
                // Numbering runs on across rowsets: pass 3, entry 2 is row 3 * 7 + 3 = 24.
                int id = ++seen;
                EXPECT_EQ(SQL_ROW_SUCCESS, status[r]);
                EXPECT_EQ(id, rowWise ? rows[r].id : ids[r]);
                EXPECT_EQ(4, rowWise ? rows[r].idIndicator : idIndicators[r]);
                SQLLEN halfIndicator = rowWise ? rows[r].halfIndicator : halfIndicators[r];
                if (id % 10 == 0) {
                    EXPECT_EQ(SQL_NULL_DATA, halfIndicator);
                } else {
                    EXPECT_EQ(8, halfIndicator);
                    // Halves are exact in binary floating point, so plain equality holds.
                    EXPECT_EQ(id / 2.0, rowWise ? rows[r].half : halves[r]);
                }
            }
            // The memset leaves 0xABAB in a two-byte status cell, so only its low byte is compared
            // with fill.
            EXPECT_EQ(fill, status[rowset] & 0xFF) << "a status entry past the rowset";
            EXPECT_EQ(filledLength, rowWise ? rows[rowset].idIndicator : idIndicators[rowset]);
        }
        EXPECT_EQ(100, seen);
        // The buffers, status array and counter are locals of this iteration. SQL_UNBIND drops
        // only the column bindings, so the status and count pointers are cleared separately.
        ASSERT_EQ(SQL_SUCCESS, SQLFreeStmt(stmt, SQL_UNBIND));
        ASSERT_EQ(SQL_SUCCESS, SQLFreeStmt(stmt, SQL_CLOSE));
        ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, nullptr, 0));
        ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0));
    }
}

// A scrollable cursor through the driver manager: SQLFetchScroll, a conversion refused at
// binding time, and SQLGetData of the positioned row.
TEST_F(EndToEndResultsTest, ScrollingAndPositioning)
{
    testclient::StatementScript script(client(), "select id from seven");
    script.column(ISC_SQL_LONG + 1, 0, 0, 4, "ID", "SEVEN");
    for (int row = 1; row <= 7; ++row) {
        std::string id = std::to_string(row);
        script.row({id.c_str()});
    }
    // The cursor type has to be chosen before the statement is executed.
    setAttr(SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_STATIC);
    ASSERT_EQ(SQL_SUCCESS, SQLExecDirect(stmt, sqlText("select id from seven"), SQL_NTS))
        << stmtStates();
    SQLINTEGER ids[3];
    SQLLEN indicators[3];
    SQL_DATE_STRUCT date;
    SQLLEN dateIndicator;
    // An integer column cannot become a date, and the driver reports that at binding time instead
    // of waiting for a fetch.
    EXPECT_EQ(SQL_ERROR, SQLBindCol(stmt, 1, SQL_C_TYPE_DATE, &date, sizeof date, &dateIndicator));
    EXPECT_EQ("07006", stmtStates());
    setAttr(SQL_ATTR_ROW_ARRAY_SIZE, 3);
    ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 1, SQL_C_SLONG, ids, 0, indicators));
    // The last full rowset of 3 in 7 rows starts at row 5.
    ASSERT_EQ(SQL_SUCCESS, SQLFetchScroll(stmt, SQL_FETCH_LAST, 0)) << stmtStates();
    EXPECT_EQ(5, ids[0]);
    EXPECT_EQ(7, ids[2]);
    // Steps back one rowset, from 5 to 5 - 3 = 2, so it now holds rows 2, 3 and 4.
    ASSERT_EQ(SQL_SUCCESS, SQLFetchScroll(stmt, SQL_FETCH_PRIOR, 0)) << stmtStates();
    EXPECT_EQ(2, ids[0]);
    // Row numbers count from 1 within the rowset, so 3 selects row 4, which SQLGetData then reads.
    ASSERT_EQ(SQL_SUCCESS, SQLSetPos(stmt, 3, SQL_POSITION, SQL_LOCK_NO_CHANGE)) << stmtStates();
    char text[8];
    SQLLEN length = filledLength;
    ASSERT_EQ(SQL_SUCCESS, SQLGetData(stmt, 1, SQL_C_CHAR, text, sizeof text, &length));
    EXPECT_STREQ("4", text);
    EXPECT_EQ(1, length);
    // Row 9 lies outside the rowset of 3.
    EXPECT_EQ(SQL_ERROR, SQLSetPos(stmt, 9, SQL_POSITION, SQL_LOCK_NO_CHANGE));
    EXPECT_EQ("HY107", stmtStates());
    // Only rows 6 and 7 are left for this rowset. The next one would start at 6 + 3 = 9, past the
    // end, hence SQL_NO_DATA below.
    ASSERT_EQ(SQL_SUCCESS, SQLFetchScroll(stmt, SQL_FETCH_ABSOLUTE, 6)) << stmtStates();
    EXPECT_EQ(6, ids[0]);
    EXPECT_EQ(SQL_NO_DATA, SQLFetchScroll(stmt, SQL_FETCH_NEXT, 0));
}

}  // namespace
