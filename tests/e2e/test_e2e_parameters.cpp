// End to end: statement parameters of the built driver through unixODBC's driver manager, on a
// database of the test client library, which converts every parameter into its described type
// as the server does. Parameters of every type (numbers, scaled numbers, text in the connection's
// character set, wide text with characters outside the Basic Multilingual Plane, dates, times,
// timestamps, booleans, one-byte integers, text and binary blobs) are checked byte for byte in
// the library's record of the execution; then arrays, data at execution and its cancelling,
// the older binding functions and a procedure's output values.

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

// Gives the bytes of a value as they lie in memory, in the machine's own byte order, to compare
// with recorded parameter data. Callers name the type because it fixes the length:
// bytesOf<int16_t>(-3) has two bytes, while a plain -3 would give four.
template <typename T>
std::string bytesOf(T value)
{
    std::string bytes(sizeof value, '\0');
    std::memcpy(&bytes[0], &value, sizeof value);
    return bytes;
}

// Makes a writable copy, as the binding calls take pointers to non-const data. size() counts
// UTF-16 units, so a length in bytes is size() * 2, and a character outside the basic plane counts
// as two units.
std::u16string wideText(const char16_t* text)
{
    return std::u16string(text);
}

class EndToEndParametersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env));
        ASSERT_EQ(SQL_SUCCESS, SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION,
                                             reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0));
        ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc));
        std::string in = endtoend::driverConnectString("/data/parameters.db");
        ASSERT_EQ(SQL_SUCCESS, SQLDriverConnect(dbc, nullptr, sqlText(in.c_str()), SQL_NTS,
                                                nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT))
            << states(SQL_HANDLE_DBC, dbc);
        ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt));
    }

    // Frees the statement, then the connection, then the environment, as a parent cannot go before
    // what was made from it. Handles that SetUp did not reach are still null and are skipped.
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

    // The statement's description: its parameters as the server describes them.
    void script(const char* text, const std::vector<TcColumn>& params, int type = isc_info_sql_stmt_insert)
    {
        // The match is exact, so the text given here and the text prepared later must agree
        // character for character.
        int id = client().tc_sql_script(text, TC_MATCH_EXACT, type);
        ASSERT_GT(id, 0);
        // The order of the vector is the order of the markers in the text.
        for (const TcColumn& p : params)
            ASSERT_EQ(0, client().tc_sql_add_param(id, &p));
        // One changed row is reported for an execution; the array test relies on this when it
        // expects 4 from its four good rows.
        client().tc_sql_counts(id, 1, 0, 0, 0);
    }

    // Parameter k of the n-th execution (1-based; 0: the latest) as the library received it.
    struct Sent {
        TcVar var{};
        std::string data;
    };
    Sent sent(int k, int execution = 0)
    {
        Sent out;
        // The number of executions so far is also the number of the latest one, since tc_find_call
        // counts from 1. In contrast k counts from 0: sent(0) is the first marker.
        if (execution == 0)
            execution = client().tc_call_count("isc_dsql_execute2");
        int index = client().tc_find_call("isc_dsql_execute2", execution);
        EXPECT_GE(index, 0);
        EXPECT_EQ(1, client().tc_call_var(index, k, &out.var)) << k;
        // Called twice: without a buffer to learn the length, then to copy the bytes into a string
        // of that size. Zero bytes inside the data are kept.
        int length = client().tc_call_var_data(index, k, nullptr, 0);
        if (length > 0) {
            out.data.resize(static_cast<size_t>(length));
            client().tc_call_var_data(index, k, &out.data[0], length);
        }
        return out;
    }
    // A blob parameter carries an eight-byte identifier instead of its content, so the identifier
    // is copied out of the data and the stored bytes are looked up with it. Use it for blob
    // parameters alone.
    std::string blob(const Sent& parameter)
    {
        EXPECT_EQ(8u, parameter.data.size());
        ISC_QUAD id{};
        std::memcpy(&id, parameter.data.data(), sizeof id);
        return testclient::storedBlob(client(), id);
    }

    // As a member it is constructed before SetUp connects and destroyed after TearDown has freed
    // the handles.
    testclient::TestClientReset reset{client()};
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
};

// Mind the order: scale and subtype stand between the type and the length. The low bit of a type
// marks it as nullable, which is why the expectations are written as a base type + 1. The four
// names stay empty, as a parameter has none.
TcColumn described(short type, short scale, short subtype, short length)
{
    return TcColumn{type, scale, subtype, length, "", "", "", ""};
}

}  // namespace

TEST_F(EndToEndParametersTest, EveryTypeReachesTheServerByteForByte)
{
    const char* text = "insert into alltypes values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
    // Seventeen descriptions for seventeen markers. The tables below use the same order, so a new
    // type has to be added at the same place in the descriptions, the cells and the bindings.
    script(text, {described(501, 0, 0, 2),   described(497, 0, 0, 4),    described(581, 0, 0, 8),
                  described(497, -2, 1, 4),  described(581, -4, 1, 8),   described(481, 0, 0, 8),
                  described(483, 0, 0, 4),   described(453, 0, 4, 20),   described(449, 0, 4, 80),
                  described(571, 0, 0, 4),   described(561, 0, 0, 4),    described(511, 0, 0, 8),
                  described(32765, 0, 0, 1), described(453, 0, 1, 1),    described(521, 4, 1, 8),
                  described(521, 0, 0, 8),   described(449, 0, 4, 40)});
    ASSERT_EQ(SQL_SUCCESS, SQLPrepare(stmt, sqlText(text), SQL_NTS)) << stmtStates();

    SQLSMALLINT smallValue = -3;
    SQLINTEGER intValue = 1;
    SQLBIGINT bigValue = 9000000000LL;
    char numericText[] = "-1234567.89";
    // The digits stand in val as an integer with the lowest byte first: 0x12D687 is 1234567, and a
    // scale of 4 makes it 123.4567. A sign of 0 means negative.
    SQL_NUMERIC_STRUCT numeric = {};
    numeric.precision = 18;
    numeric.scale = 4;
    numeric.sign = 0;  // -123.4567
    numeric.val[0] = 0x87;
    numeric.val[1] = 0xD6;
    numeric.val[2] = 0x12;
    double doubleValue = 2.25;
    float floatValue = 1.5f;
    char charText[] = "ab";
    // Eight UTF-16 units, as the last character takes two, but eleven bytes in UTF-8: two for the
    // accented letter, four for the last character and one for each of the other five.
    std::u16string varcharText = wideText(u"h\u00e9llo \U0001D11E");
    char dateText[] = "{d '2024-02-29'}";
    char timeText[] = "13:14:15.123456";
    std::u16string stampText = wideText(u"{ts '2024-02-29 13:14:15.1234'}");
    unsigned char boolValue = 1;
    char tinyText[] = "-5";
    std::u16string clobText = wideText(u"\u00e9t\u00e9 \u20ac");
    // Starts and ends with a zero byte, so a driver that looked for a terminator instead of using
    // the length 4 would lose data.
    unsigned char blobBytes[] = {0x00, 0xFF, 0x10, 0x00};
    char nullText[] = "never sent";
    // The lengths are in bytes, for wide text too, hence the doubled sizes. SQL_NTS means up to
    // the terminator, the fixed-size types need no length and have 0, and SQL_NULL_DATA makes the
    // last parameter null whatever its buffer holds.
    SQLLEN cells[17] = {0,       0,       0,       SQL_NTS, 0,           0,
                        0,       SQL_NTS, static_cast<SQLLEN>(varcharText.size() * 2),
                        SQL_NTS, SQL_NTS, SQL_NTS, 0,       SQL_NTS,
                        static_cast<SQLLEN>(clobText.size() * 2), 4, SQL_NULL_DATA};
    struct Binding {
        SQLSMALLINT cType, sqlType;
        SQLPOINTER value;
        SQLLEN bufferLength;
    } bindings[] = {
        {SQL_C_SSHORT, SQL_SMALLINT, &smallValue, 0},
        {SQL_C_SLONG, SQL_INTEGER, &intValue, 0},
        {SQL_C_SBIGINT, SQL_BIGINT, &bigValue, 0},
        {SQL_C_CHAR, SQL_NUMERIC, numericText, sizeof numericText},
        {SQL_C_NUMERIC, SQL_NUMERIC, &numeric, sizeof numeric},
        {SQL_C_DOUBLE, SQL_DOUBLE, &doubleValue, 0},
        {SQL_C_FLOAT, SQL_REAL, &floatValue, 0},
        {SQL_C_CHAR, SQL_CHAR, charText, sizeof charText},
        {SQL_C_WCHAR, SQL_WVARCHAR, &varcharText[0], 0},
        {SQL_C_CHAR, SQL_TYPE_DATE, dateText, sizeof dateText},
        {SQL_C_CHAR, SQL_TYPE_TIME, timeText, sizeof timeText},
        {SQL_C_WCHAR, SQL_TYPE_TIMESTAMP, &stampText[0], 0},
        {SQL_C_BIT, SQL_BIT, &boolValue, 0},
        {SQL_C_CHAR, SQL_TINYINT, tinyText, sizeof tinyText},
        {SQL_C_WCHAR, SQL_WLONGVARCHAR, &clobText[0], 0},
        {SQL_C_BINARY, SQL_LONGVARBINARY, blobBytes, sizeof blobBytes},
        {SQL_C_CHAR, SQL_VARCHAR, nullText, sizeof nullText},
    };
    for (SQLUSMALLINT n = 1; n <= 17; ++n) {
        const Binding& b = bindings[n - 1];
        // The call stores the addresses and the values are read at SQLExecute, so the variables
        // and cells must stay where they are until then. Size 20 and 4 digits are passed for all
        // rows of the table, whether or not the type uses them.
        ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(stmt, n, SQL_PARAM_INPUT, b.cType, b.sqlType, 20, 4,
                                                b.value, b.bufferLength, &cells[n - 1]))
            << n << ": " << stmtStates();
    }
    ASSERT_EQ(SQL_SUCCESS, SQLExecute(stmt)) << stmtStates();

    // Text is sent as fixed text of just the needed length, even where the description says 449
    // with 80 bytes.
    const short text453 = ISC_SQL_TEXT + 1;
    // What the library must have received. The driver strips the escape, so "{d '2024-02-29'}"
    // becomes ten characters, and cuts the time's fraction from six digits to four. The numeric
    // structure arrives as the integer -1234567, leaving the scale to the description, and the
    // text "-5" as the single byte 0xFB, which is 256 - 5.
    struct Expected {
        short sqltype, sqllen;
        std::string data;
    } expected[] = {
        {ISC_SQL_SHORT + 1, 2, bytesOf<int16_t>(-3)},
        {ISC_SQL_LONG + 1, 4, bytesOf<int32_t>(1)},
        {ISC_SQL_INT64 + 1, 8, bytesOf<int64_t>(9000000000LL)},
        {text453, 11, "-1234567.89"},  // the server converts the text, rounding as it does
        {ISC_SQL_INT64 + 1, 8, bytesOf<int64_t>(-1234567)},
        {ISC_SQL_DOUBLE + 1, 8, bytesOf<double>(2.25)},
        {ISC_SQL_FLOAT + 1, 4, bytesOf<float>(1.5f)},
        {text453, 2, "ab"},
        {text453, 11, "h\xC3\xA9llo \xF0\x9D\x84\x9E"},
        {text453, 10, "2024-02-29"},
        {text453, 13, "13:14:15.1234"},
        {text453, 24, "2024-02-29 13:14:15.1234"},
        {ISC_SQL_BOOLEAN + 1, 1, std::string(1, '\x01')},
        {text453, 1, "\xFB"},
    };
    // Covers the first fourteen parameters. The two blobs carry identifiers that cannot be known
    // beforehand and the last one is null, so these three are checked apart.
    for (int k = 0; k < 14; ++k) {
        SCOPED_TRACE(k + 1);
        Sent parameter = sent(k);
        EXPECT_EQ(expected[k].sqltype, parameter.var.sqltype);
        EXPECT_EQ(expected[k].sqllen, parameter.var.sqllen);
        EXPECT_EQ(0, parameter.var.indicator);
        EXPECT_EQ(expected[k].data, parameter.data);
    }
    EXPECT_EQ(ISC_SQL_BLOB + 1, sent(14).var.sqltype);
    // Wide text for a text blob is stored in UTF-8: five units become nine bytes.
    EXPECT_EQ("\xC3\xA9t\xC3\xA9 \xE2\x82\xAC", blob(sent(14)));
    // The length is given because the literal begins with a zero byte and would otherwise make an
    // empty string.
    EXPECT_EQ(std::string("\x00\xFF\x10\x00", 4), blob(sent(15)));
    // An indicator of -1 marks null; the text in the bound buffer plays no part.
    EXPECT_EQ(-1, sent(16).var.indicator);
    // Nothing the application owns was written.
    EXPECT_STREQ("{d '2024-02-29'}", dateText);
    EXPECT_EQ(SQL_NTS, cells[9]);
}

TEST_F(EndToEndParametersTest, DateAndTimeStructsReachTheServerByteForByte)
{
    const char* text = "insert into moments values (?, ?, ?, ?, ?)";
    script(text, {described(571, 0, 0, 4), described(561, 0, 0, 4), described(511, 0, 0, 8),
                  described(511, 0, 0, 8), described(571, 0, 0, 4)});
    ASSERT_EQ(SQL_SUCCESS, SQLPrepare(stmt, sqlText(text), SQL_NTS)) << stmtStates();
    SQL_DATE_STRUCT date = {2024, 2, 29};
    SQL_TIME_STRUCT time = {13, 14, 15};
    // The fraction is in nanoseconds: 123400000 is 0.1234 seconds, or 1234 units of a
    // ten-thousandth. With the one full second, 10000 units, the time part is 11234.
    SQL_TIMESTAMP_STRUCT stamp = {1858, 11, 17, 0, 0, 1, 123400000};
    SQL_DATE_STRUCT dateOnly = {2000, 1, 1};  // a date for a timestamp: midnight
    // One second before midnight, so rounding up to the next day would show. The expected day,
    // 60369, is the same as for the plain date.
    SQL_TIMESTAMP_STRUCT stampForDate = {2024, 2, 29, 23, 59, 59, 0};
    SQLLEN cells[5] = {0, 0, 0, 0, 0};
    ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_TYPE_DATE,
                                            SQL_TYPE_DATE, 10, 0, &date, 0, &cells[0]));
    ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_TYPE_TIME,
                                            SQL_TYPE_TIME, 8, 0, &time, 0, &cells[1]));
    ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(stmt, 3, SQL_PARAM_INPUT, SQL_C_TYPE_TIMESTAMP,
                                            SQL_TYPE_TIMESTAMP, 24, 4, &stamp, 0, &cells[2]));
    // Parameters 4 and 5 cross the types: a date structure for a timestamp, then a timestamp
    // structure for a date. The size of the structure follows from the C type, so both can be
    // bound with buffer length 0.
    ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(stmt, 4, SQL_PARAM_INPUT, SQL_C_TYPE_DATE,
                                            SQL_TYPE_TIMESTAMP, 24, 4, &dateOnly, 0, &cells[3]));
    ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(stmt, 5, SQL_PARAM_INPUT, SQL_C_TYPE_TIMESTAMP,
                                            SQL_TYPE_DATE, 10, 0, &stampForDate, 0, &cells[4]));
    ASSERT_EQ(SQL_SUCCESS, SQLExecute(stmt)) << stmtStates();
    // The recorded formats of a real server: 2024-02-29 is day 60369, 13:14:15 is 476550000,
    // 1858-11-17 00:00:01.1234 is day 0 and 11234; 2000-01-01 is day 51544.
    EXPECT_EQ(bytesOf<int32_t>(60369), sent(0).data);
    // 13:14:15 is 47655 seconds after midnight, times 10000 units a second.
    EXPECT_EQ(bytesOf<uint32_t>(476550000u), sent(1).data);
    // A timestamp is eight bytes, the day number followed by the time, so the two halves are
    // joined in that order.
    EXPECT_EQ(bytesOf<int32_t>(0) + bytesOf<uint32_t>(11234u), sent(2).data);
    EXPECT_EQ(bytesOf<int32_t>(51544) + bytesOf<uint32_t>(0u), sent(3).data);
    EXPECT_EQ(bytesOf<int32_t>(60369), sent(4).data);
    // Structures travel in the server's own date and time types, unlike the text forms of the test
    // above, which go as text.
    EXPECT_EQ(ISC_SQL_TYPE_DATE + 1, sent(0).var.sqltype);
    EXPECT_EQ(ISC_SQL_TYPE_TIME + 1, sent(1).var.sqltype);
    EXPECT_EQ(ISC_SQL_TIMESTAMP + 1, sent(2).var.sqltype);
}

TEST_F(EndToEndParametersTest, TextThatDoesNotFitIsCutOrRefused)
{
    const char* text = "insert into texts values (?, ?)";
    // CHAR(5) is described with five bytes, while the second text has 40 bytes for ten characters
    // of up to four bytes each.
    script(text, {described(453, 0, 0, 5), described(449, 0, 4, 40)});
    ASSERT_EQ(SQL_SUCCESS, SQLPrepare(stmt, sqlText(text), SQL_NTS));
    char shortText[16] = "abcdefg";
    char longText[64];
    SQLLEN cells[2] = {SQL_NTS, SQL_NTS};
    ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 5, 0,
                                            shortText, sizeof shortText, &cells[0]));
    // longText has no content yet; that is allowed because it is read at SQLExecute. Later runs
    // also just change the buffers and do not bind again.
    ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 10,
                                            0, longText, sizeof longText, &cells[1]));
    // Ten two-byte characters fit VARCHAR(10) in UTF8; CHAR(5) takes five of seven.
    std::strcpy(longText, "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9");
    // Cutting is a warning: the statement still runs, with "abcde" in place of "abcdefg".
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, SQLExecute(stmt));
    EXPECT_EQ("01004", stmtStates());
    EXPECT_EQ("abcde", sent(0).data);
    // All 20 bytes arrive although the size is 10, so the limit counts characters and not bytes.
    EXPECT_EQ(std::string(longText), sent(1).data);
    // Eleven characters: the server refuses them.
    std::strcpy(shortText, "abc");
    // Eleven bytes are fewer than the 20 accepted above, but they are eleven characters, one too
    // many. The first text now fits, so 22001 stands alone without a 01004 beside it.
    std::strcpy(longText, "abcdefghijk");
    EXPECT_EQ(SQL_ERROR, SQLExecute(stmt));
    EXPECT_EQ("22001", stmtStates());
}

TEST_F(EndToEndParametersTest, ArraysRunEveryRowWithTheirStatus)
{
    const char* text = "insert into pairs values (?, ?)";
    script(text, {described(497, 0, 0, 4), described(449, 0, 4, 40)});
    ASSERT_EQ(SQL_SUCCESS, SQLPrepare(stmt, sqlText(text), SQL_NTS));
    constexpr int rows = 5;
    SQLINTEGER ids[rows] = {10, 20, 30, 40, 50};
    char names[rows][12] = {"a", "bb", "", "dddd", "e"};
    // Mixes the kinds of length within one array: up to the terminator, a given length of 4, and
    // null for the last row.
    SQLLEN nameCells[rows] = {SQL_NTS, SQL_NTS, SQL_NTS, 4, SQL_NULL_DATA};
    // Eleven characters and the terminator fill the twelve bytes of the row exactly. This replaces
    // the empty string above.
    std::strcpy(names[2], "0123456789x");  // eleven characters: refused by the server
    SQLULEN processed = 0;
    SQLUSMALLINT status[rows];
    // Fills the array with a pattern that is no valid status, so an entry the driver did not write
    // fails the comparison.
    std::memset(status, 0x5A, sizeof status);
    ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE,
                                          reinterpret_cast<SQLPOINTER>(rows), 0));
    // The driver keeps this address and the next one and writes through them during SQLExecute.
    ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0));
    ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_STATUS_PTR, status, 0));
    // BufferLength 0 for the integers: they step by their own size.
    ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0,
                                            0, ids, 0, nullptr));
    // For text the buffer length 12 is also the step between rows: row r starts at names + 12 * r
    // and takes its length from nameCells[r].
    ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 10,
                                            0, names, 12, nameCells));
    // A refused row does not stop the run. The rows after it are executed, all five count as
    // processed, and the mixed outcome is reported as success with information.
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, SQLExecute(stmt));
    EXPECT_EQ(static_cast<SQLULEN>(rows), processed);
    const SQLUSMALLINT expected[rows] = {SQL_PARAM_SUCCESS, SQL_PARAM_SUCCESS, SQL_PARAM_ERROR,
                                         SQL_PARAM_SUCCESS, SQL_PARAM_SUCCESS};
    // A null pointer skips the text comparison, for the refused row and for the null row; the
    // latter is checked by its indicator below.
    const char* texts[rows] = {"a", "bb", nullptr, "dddd", nullptr};
    for (int r = 0; r < rows; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(expected[r], status[r]);
        // A row is one execution of its own, so row r is execution r + 1. This includes the
        // refused row, whose values were sent before the server turned them down.
        EXPECT_EQ(bytesOf<int32_t>(ids[r]), sent(0, r + 1).data);
        if (texts[r]) {
            EXPECT_EQ(texts[r], sent(1, r + 1).data);
        }
    }
    EXPECT_EQ(-1, sent(1, 5).var.indicator);
    SQLLEN row = 0;  // an SQLLEN field
    ASSERT_EQ(SQL_SUCCESS, SQLGetDiagField(SQL_HANDLE_STMT, stmt, 1, SQL_DIAG_ROW_NUMBER, &row,
                                           0, nullptr));
    // Rows count from 1 in diagnostics, so names[2] is row 3.
    EXPECT_EQ(3, row);
    SQLLEN changed = 0;
    ASSERT_EQ(SQL_SUCCESS, SQLRowCount(stmt, &changed));
    // The sum over the rows that succeeded: five less the refused one.
    EXPECT_EQ(4, changed);
}

TEST_F(EndToEndParametersTest, DataAtExecutionThroughTheDriverManager)
{
    const char* text = "insert into docs values (?, ?, ?)";
    script(text, {described(497, 0, 0, 4), described(449, 0, 4, 400), described(521, 0, 0, 8)});
    ASSERT_EQ(SQL_SUCCESS, SQLPrepare(stmt, sqlText(text), SQL_NTS));
    SQLINTEGER id = 7;
    SQLLEN idCell = 0;
    // Two ways to announce data at execution: the macro gives -100 for length 0 and the older
    // constant is -2. The driver has to know both.
    SQLLEN textCell = SQL_LEN_DATA_AT_EXEC(0), blobCell = SQL_DATA_AT_EXEC;
    // The addresses of these variables are the point, not their values: SQLParamData returns the
    // bound pointer to say which parameter it wants.
    int textToken = 2, blobToken = 3;
    ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0,
                                            0, &id, 0, &idCell));
    ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR,
                                            100, 0, &textToken, 0, &textCell));
    ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(stmt, 3, SQL_PARAM_INPUT, SQL_C_BINARY,
                                            SQL_LONGVARBINARY, 0, 0, &blobToken, 0, &blobCell));
    // Multiplying by the odd number 13 gives a pattern that repeats after 256 bytes. The piece
    // size of 30000 is no multiple of that, so a lost or swapped piece would change the result.
    std::string data(100000, '\0');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 13);

    ASSERT_EQ(SQL_NEED_DATA, SQLExecute(stmt)) << stmtStates();
    SQLPOINTER token = nullptr;
    // The first call asks for parameter 2, because parameter 1 has an ordinary value. A call then
    // closes the parameter that was being sent and names the next, and the last one executes the
    // statement.
    ASSERT_EQ(SQL_NEED_DATA, SQLParamData(stmt, &token));
    EXPECT_EQ(static_cast<SQLPOINTER>(&textToken), token);
    std::u16string first = u"gr\u00fc\u00df", second = u" \U0001F600";
    // The first piece gives its length in bytes and the second ends at its terminator, so both
    // forms are tried on one parameter. The pieces are joined without a gap.
    ASSERT_EQ(SQL_SUCCESS, SQLPutData(stmt, &first[0], static_cast<SQLLEN>(first.size() * 2)));
    ASSERT_EQ(SQL_SUCCESS, SQLPutData(stmt, &second[0], SQL_NTS));
    ASSERT_EQ(SQL_NEED_DATA, SQLParamData(stmt, &token));
    EXPECT_EQ(static_cast<SQLPOINTER>(&blobToken), token);
    // Four pieces: three of 30000 bytes and a last one of 10000.
    for (size_t at = 0; at < data.size(); at += 30000)
        ASSERT_EQ(SQL_SUCCESS, SQLPutData(stmt, &data[at],
                                          static_cast<SQLLEN>(std::min<size_t>(30000, data.size() - at))));
    ASSERT_EQ(SQL_SUCCESS, SQLParamData(stmt, &token)) << stmtStates();

    ASSERT_EQ(1, client().tc_call_count("isc_dsql_execute2"));
    EXPECT_EQ(bytesOf<int32_t>(7), sent(0).data);
    EXPECT_EQ("gr\xC3\xBC\xC3\x9F \xF0\x9F\x98\x80", sent(1).data);
    EXPECT_EQ(data, blob(sent(2)));
    // The cell still holds its request, so the binding could ask for data again at a further
    // execution.
    EXPECT_EQ(SQL_LEN_DATA_AT_EXEC(0), textCell);
}

// SQLCancel between the calls of a data-at-execution sequence ends it. The driver manager then
// answers SQLParamData and SQLPutData with "HY010" itself; the driver has dropped the pieces, a
// prepared statement runs again, and a text given to SQLExecDirect has its server statement
// freed, so that SQLExecute finds nothing prepared.
TEST_F(EndToEndParametersTest, CancelEndsADataAtExecutionSequence)
{
    const char* text = "insert into docs values (?, ?)";
    script(text, {described(449, 0, 4, 400), described(521, 0, 0, 8)});
    SQLLEN textCell = SQL_DATA_AT_EXEC, blobCell = SQL_LEN_DATA_AT_EXEC(0);
    int textToken = 1, blobToken = 2;
    // Binding comes before preparing here. Bindings belong to the statement handle, so these two
    // serve the prepared runs and the SQLExecDirect runs alike.
    ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 100,
                                            0, &textToken, 0, &textCell));
    ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_BINARY,
                                            SQL_LONGVARBINARY, 0, 0, &blobToken, 0, &blobCell));
    // Names and sends both parameters, one piece each.
    auto sendBoth = [&](const std::string& first, const std::string& second) {
        SQLPOINTER token = nullptr;
        EXPECT_EQ(SQL_NEED_DATA, SQLParamData(stmt, &token)) << stmtStates();
        EXPECT_EQ(static_cast<SQLPOINTER>(&textToken), token);
        // SQLPutData takes a pointer to non-const data but just reads from it.
        EXPECT_EQ(SQL_SUCCESS, SQLPutData(stmt, const_cast<char*>(first.data()),
                                          static_cast<SQLLEN>(first.size())));
        EXPECT_EQ(SQL_NEED_DATA, SQLParamData(stmt, &token));
        EXPECT_EQ(static_cast<SQLPOINTER>(&blobToken), token);
        // The last SQLParamData is left to the caller, which either makes it to run the statement
        // or cancels instead.
        EXPECT_EQ(SQL_SUCCESS, SQLPutData(stmt, const_cast<char*>(second.data()),
                                          static_cast<SQLLEN>(second.size())));
    };
    auto outOfSequence = [&] {
        SQLPOINTER token = nullptr;
        EXPECT_EQ(SQL_ERROR, SQLParamData(stmt, &token));
        EXPECT_EQ("HY010", stmtStates());
        EXPECT_EQ(SQL_ERROR, SQLPutData(stmt, const_cast<char*>("x"), 1));
        EXPECT_EQ("HY010", stmtStates());
    };
    const std::string pieces(50000, 'p');

    ASSERT_EQ(SQL_SUCCESS, SQLPrepare(stmt, sqlText(text), SQL_NTS));
    ASSERT_EQ(SQL_NEED_DATA, SQLExecute(stmt)) << stmtStates();
    sendBoth("old", pieces);
    // Both parameters are complete at this point and the call that would execute is still to come,
    // so the driver holds the most it can hold.
    ASSERT_EQ(SQL_SUCCESS, SQLCancel(stmt)) << stmtStates();
    outOfSequence();
    // Nothing of the cancelled run has reached the server library: no execution and no blob. The
    // missing free shows that the prepared statement was kept.
    EXPECT_EQ(0, client().tc_call_count("isc_dsql_execute2"));
    EXPECT_EQ(0, client().tc_call_count("isc_create_blob2"));
    EXPECT_EQ(0, client().tc_call_count("isc_dsql_free_statement"));

    ASSERT_EQ(SQL_NEED_DATA, SQLExecute(stmt)) << stmtStates();
    // Other data than before, so pieces left over from the cancelled run would show up in the
    // comparison.
    sendBoth("new", "blob");
    SQLPOINTER token = nullptr;
    ASSERT_EQ(SQL_SUCCESS, SQLParamData(stmt, &token)) << stmtStates();
    ASSERT_EQ(1, client().tc_call_count("isc_dsql_execute2"));
    EXPECT_EQ("new", sent(0).data);
    EXPECT_EQ("blob", blob(sent(1)));

    // The same through SQLExecDirect, cancelled before any data was asked for.
    ASSERT_EQ(SQL_NEED_DATA, SQLExecDirect(stmt, sqlText(text), SQL_NTS)) << stmtStates();
    // Counted after SQLExecDirect, which may itself free the statement prepared earlier; the
    // difference of one then belongs to the cancel.
    int frees = client().tc_call_count("isc_dsql_free_statement");
    ASSERT_EQ(SQL_SUCCESS, SQLCancel(stmt)) << stmtStates();
    EXPECT_EQ(frees + 1, client().tc_call_count("isc_dsql_free_statement"));
    outOfSequence();
    EXPECT_EQ(SQL_ERROR, SQLExecute(stmt));
    EXPECT_EQ("HY010", stmtStates());
    ASSERT_EQ(SQL_NEED_DATA, SQLExecDirect(stmt, sqlText(text), SQL_NTS)) << stmtStates();
    sendBoth("direct", "again");
    ASSERT_EQ(SQL_SUCCESS, SQLParamData(stmt, &token)) << stmtStates();
    // Two executions in all, one prepared and one direct; neither cancelled run added to them.
    ASSERT_EQ(2, client().tc_call_count("isc_dsql_execute2"));
    EXPECT_EQ("direct", sent(0).data);
    EXPECT_EQ("again", blob(sent(1)));
}

TEST_F(EndToEndParametersTest, OlderBindingFunctionsAndProcedureOutputs)
{
    // Describes a procedure with two inputs, three output columns and one result row given as
    // text. The blanks around 17 are deliberate, as that text is later read as a number.
    testclient::StatementScript(client(), "execute procedure p_io ?, ?", TC_MATCH_EXACT,
                                isc_info_sql_stmt_exec_procedure)
        .param(497, 0, 0, 4)
        .param(449, 0, 4, 40)
        .column(497, 0, 0, 4, "X", "P_IO")
        .column(449, 0, 4, 80, "Y", "P_IO")
        .column(497, -2, 1, 4, "Z", "P_IO")
        .row({"42", " 17 ", "5.20"});
    ASSERT_EQ(SQL_SUCCESS, SQLPrepare(stmt, sqlText("execute procedure p_io ?, ?"), SQL_NTS))
        << stmtStates();
    SQLINTEGER a = 21;
    char b[] = "abc";
    SQLLEN aCell = 0, bCell = SQL_NTS;
    // These two older functions take neither a direction nor a buffer length, and the parameters
    // they bind count as input.
    ASSERT_EQ(SQL_SUCCESS, SQLBindParam(stmt, 1, SQL_C_SLONG, SQL_INTEGER, 0, 0, &a, &aCell))
        << stmtStates();
    ASSERT_EQ(SQL_SUCCESS, SQLSetParam(stmt, 2, SQL_C_CHAR, SQL_VARCHAR, 10, 0, b, &bCell))
        << stmtStates();
    SQLINTEGER x = 0;
    double z = 0;
    // A value no output length can have, so a cell left unwritten would be noticed.
    SQLLEN xCell = -9, zCell = -9;
    // Outputs are numbered on from the input markers: with two markers, columns X, Y and Z are
    // parameters 3, 4 and 5. They are bound in the order 3, 5, 4, as the number decides and not
    // the order of the calls.
    ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(stmt, 3, SQL_PARAM_OUTPUT, SQL_C_SLONG, SQL_INTEGER, 0,
                                            0, &x, 0, &xCell));
    ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(stmt, 5, SQL_PARAM_OUTPUT, SQL_C_DOUBLE, SQL_NUMERIC, 9,
                                            2, &z, 0, &zCell));
    SQLINTEGER y = 0;
    SQLLEN yCell = 0;
    ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(stmt, 4, SQL_PARAM_OUTPUT, SQL_C_SLONG, SQL_INTEGER, 0,
                                            0, &y, 0, &yCell));
    // The outputs are in place when this returns, without a fetch.
    ASSERT_EQ(SQL_SUCCESS, SQLExecute(stmt)) << stmtStates();
    EXPECT_EQ(bytesOf<int32_t>(21), sent(0).data);
    EXPECT_EQ("abc", sent(1).data);
    EXPECT_EQ(42, x);
    // An output cell receives the length in bytes of the C value: 4 for an SQLINTEGER and 8 for
    // the double below.
    EXPECT_EQ(4, xCell);
    // The text output read as a number.
    EXPECT_EQ(17, y);
    EXPECT_EQ(4, yCell);
    EXPECT_DOUBLE_EQ(5.2, z);
    EXPECT_EQ(8, zCell);

    // An input marker returns nothing.
    EXPECT_EQ(SQL_ERROR, SQLBindParameter(stmt, 1, SQL_PARAM_OUTPUT, SQL_C_SLONG, SQL_INTEGER, 0,
                                          0, &a, 0, &aCell));
    // The number 1 belongs to a marker in the text, so asking for output there is refused while
    // binding, before any execution.
    EXPECT_EQ("HY105", stmtStates());
}
