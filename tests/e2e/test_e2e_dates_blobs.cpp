// End to end: dates, times, timestamps, multibyte text and blobs of each kind fetched through
// unixODBC's driver manager from rows of the test client library, into bound columns and by
// SQLGetData: structs, narrow and wide text, struct images, blobs read whole and in pieces
// (text, wide text, hexadecimal text, bytes), over forward and static cursors.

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

// Buffers are preset with this byte before a call, so a byte the driver leaves alone can be told
// from one it writes.
constexpr unsigned char fill = 0xAB;
// The fill byte repeated over eight bytes. As a signed SQLLEN it is negative, so a length the
// driver never stored cannot pass for an expected one.
constexpr SQLLEN filledLength = static_cast<SQLLEN>(0xABABABABABABABABull);
// Larger than every piece size used below, so each piecewise read is truncated at least once
// before it ends.
constexpr size_t blobSize = 100000;
// The position of a column here is the number the tests use: 1 date, 2 time, 3 timestamp, 4 text
// blob, 5 binary blob, 6 CHAR, 7 VARCHAR. Reordering the list means renumbering every case.
const char selectText[] = "select d, t, ts, bt, bb, c10, v10 from dates_blobs";

// Copies the object representation, which lets EXPECT_EQ compare ODBC structs that have no
// operator==. Padding bytes would take part in the comparison, so it suits types without any, such
// as the 6-byte date and the 16-byte timestamp.
template <typename T>
std::string bytesOf(T value)
{
    std::string bytes(sizeof value, '\0');
    std::memcpy(&bytes[0], &value, sizeof value);
    return bytes;
}

// Pseudo-random capital letters from a fixed seed, the same in every run. No letter is NUL, which
// readPieces depends on when it measures a truncated piece with strlen.
std::string textOf(size_t size)
{
    std::string text;
    unsigned state = 7;
    while (text.size() < size) {
        // Unsigned arithmetic wraps by definition. From 7 the state becomes 3429651764; shifted
        // right by 16 that is 52332, which leaves 20 modulo 26, so the text starts with 'U'. The
        // shift skips the low bits, which repeat with short periods in such a generator.
        state = state * 1103515245u + 12345u;
        text += static_cast<char>('A' + (state >> 16) % 26);
    }
    return text;
}

// A size_t argument selects this overload over the template, since a plain function wins an equal
// match. The bytes include zeros, so the result must be handled by size and not as a C string.
std::string bytesOf(size_t size)
{
    std::string bytes;
    // The i / 251 term keeps the sequence from simply repeating every 256 bytes, so a piece put in
    // the wrong place shows up. For i = 251 the sum is 3263 + 1 = 3264, stored as 0xC0.
    for (size_t i = 0; i < size; ++i)
        bytes += static_cast<char>((i * 13 + i / 251) & 0xFF);
    return bytes;
}

std::string hexOf(const std::string& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    // The loop variable must be unsigned: with a signed char, a byte from 0x80 up would shift to a
    // negative index. The high half comes first, so 0x0D gives "0D".
    for (unsigned char b : bytes) {
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return hex;
}

// Holds UTF-16 units in host byte order inside a std::string, so sizes count bytes and not
// characters. Each input byte becomes one unit, which is correct for ASCII only; a NUL within the
// string is widened too.
std::string widened(const std::string& ascii)
{
    std::string out;
    for (char c : ascii) {
        SQLWCHAR unit = static_cast<unsigned char>(c);
        out.append(reinterpret_cast<const char*>(&unit), 2);
    }
    return out;
}

// Ten 4-byte characters (U+1F600..U+1F609) in UTF-8 and in UTF-16.
std::string emojiUtf8(int count)
{
    std::string out;
    // The last byte must stay within 0x80 to 0xBF, the range of UTF-8 continuation bytes, so count
    // may not exceed 64.
    for (int i = 0; i < count; ++i)
        out += std::string("\xF0\x9F\x98") + static_cast<char>(0x80 + i);
    return out;
}

std::string emojiUtf16(int count)
{
    std::string out;
    for (int i = 0; i < count; ++i) {
        // U+1F600 less 0x10000 is 0xF600: its upper ten bits, 0x3D, give 0xD83D and its lower ten,
        // 0x200, give 0xDE00. Each character therefore takes 4 bytes here as in UTF-8.
        SQLWCHAR pair[2] = {0xD83D, static_cast<SQLWCHAR>(0xDE00 + i)};
        out.append(reinterpret_cast<const char*>(pair), 4);
    }
    return out;
}

// Gives each test its own connection and statement, with a two-row result scripted on the test
// client before anything is executed. A test calls execute(), fetches a row, then reads it through
// bound columns, SQLGetData or readPieces.
class EndToEndDatesBlobsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env));
        // The version has to be declared before a connection handle is allocated, or the driver
        // manager refuses the allocation with a sequence error.
        ASSERT_EQ(SQL_SUCCESS, SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION,
                                             reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0));
        ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc));
        std::string in = endtoend::driverConnectString("/data/dates.db");
        ASSERT_EQ(SQL_SUCCESS, SQLDriverConnect(dbc, nullptr, sqlText(in.c_str()), SQL_NTS,
                                                nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT))
            << states(SQL_HANDLE_DBC, dbc);
        ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt));
        script();
    }

    // Runs even when an ASSERT in SetUp has failed, so any handle may still be null. The statement
    // goes first and the connection is closed before its handle is freed, because ODBC does not
    // free a handle that is still connected.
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

    // DATE, TIME, TIMESTAMP, a text blob, a binary blob, a UTF8 CHAR(10) and VARCHAR(10):
    // one row of values, one of NULLs.
    void script()
    {
        // The rows carry only the 8-byte blob ids; the contents are stored separately, so both
        // blobs must exist before the row is built.
        ISC_QUAD textId = testclient::storeBlob(client(), textBlob, 16384);
        ISC_QUAD binaryId = testclient::storeBlob(client(), binaryBlob, 16384);
        // Days counted from 1858-11-17: 2024-01-01 is day 60310, and 59 days later is 60369.
        const int date = 60369;              // 2024-02-29
        // Counted in ten-thousandths of a second: 13 h 14 min 15 s is 47655 s, hence 476550000,
        // plus 1234.
        const unsigned time = 476551234;     // 13:14:15.1234
        // The day number comes first, then the time of day; 863999999 is the last tick before
        // midnight.
        const int stampParts[2] = {60369, 863999999};  // 2024-02-29 23:59:59.9999
        // Ten characters of up to 4 bytes make a 40-byte field, padded by bytes: 12 bytes of
        // characters and 28 blanks. That is 31 characters where the column declares 10, so the
        // driver has to cut the surplus blanks.
        std::string c10 = emojiUtf8(3) + std::string(40 - 12, ' ');
        std::string v10 = emojiUtf8(10);
        // Adding 1 to a type marks the column as nullable, which the second row needs. In each
        // value the first field is the null flag, 1 with no data for NULL.
        testclient::StatementScript(client(), selectText)
            .column(ISC_SQL_TYPE_DATE + 1, 0, 0, 4, "D", "DATES_BLOBS")
            .column(ISC_SQL_TYPE_TIME + 1, 0, 0, 4, "T", "DATES_BLOBS")
            .column(ISC_SQL_TIMESTAMP + 1, 0, 0, 8, "TS", "DATES_BLOBS")
            .column(ISC_SQL_BLOB + 1, 4, 1, 8, "BT", "DATES_BLOBS")
            .column(ISC_SQL_BLOB + 1, 0, 0, 8, "BB", "DATES_BLOBS")
            .column(ISC_SQL_TEXT + 1, 0, 4, 40, "C10", "DATES_BLOBS")
            .column(ISC_SQL_VARYING + 1, 0, 4, 40, "V10", "DATES_BLOBS")
            .row(std::vector<TcValue>{{0, &date, 4},
                                      {0, &time, 4},
                                      {0, stampParts, 8},
                                      {0, &textId, 8},
                                      {0, &binaryId, 8},
                                      {0, c10.data(), static_cast<int>(c10.size())},
                                      {0, v10.data(), static_cast<int>(v10.size())}})
            .row(std::vector<TcValue>{{1, nullptr, 0}, {1, nullptr, 0}, {1, nullptr, 0},
                                      {1, nullptr, 0}, {1, nullptr, 0}, {1, nullptr, 0},
                                      {1, nullptr, 0}});
    }

    void execute()
    {
        // A failed ASSERT leaves only this helper, not the test that called it. After success the
        // cursor stands before the first row, so a fetch must follow.
        ASSERT_EQ(SQL_SUCCESS, SQLExecDirect(stmt, sqlText(selectText), SQL_NTS)) << stmtStates();
    }

    std::string stmtStates() { return states(SQL_HANDLE_STMT, stmt); }

    // The whole value of a column by SQLGetData in pieces of `size` bytes: every piece but the
    // last SQL_SUCCESS_WITH_INFO with "01004" and the length still to come, then SQL_NO_DATA.
    std::string readPieces(SQLUSMALLINT column, SQLSMALLINT cType, SQLLEN size, int unitBytes,
                           SQLLEN firstLength)
    {
        std::vector<char> piece(static_cast<size_t>(size));
        std::string all;
        SQLLEN expectedLength = firstLength;
        // The bound turns a driver that never reports the end into a failure instead of a hang.
        // The smallest pieces used for a blob, 16 characters, need 6250 calls.
        for (int calls = 0; calls < 100000; ++calls) {
            SQLLEN length = filledLength;
            SQLRETURN rc = SQLGetData(stmt, column, cType, piece.data(), size, &length);
            // The end is reported by an extra call after the last piece, not by the last piece
            // itself.
            if (rc == SQL_NO_DATA)
                return all;
            if (!SQL_SUCCEEDED(rc)) {
                ADD_FAILURE() << "SQLGetData " << rc << " " << stmtStates();
                return all;
            }
            // A negative firstLength switches the length check off for the whole read.
            if (expectedLength >= 0) {
                EXPECT_EQ(expectedLength, length) << "piece " << calls;
            }
            // Text loses one unit to the terminator, bytes lose none, and the rest is rounded down
            // to whole units. A wide buffer of 8192 bytes thus holds 8190, a binary one of 4096
            // holds all 4096.
            size_t room = static_cast<size_t>(size);
            if (cType != SQL_C_BINARY)
                room -= unitBytes;
            room -= room % unitBytes;
            size_t held = static_cast<size_t>(length) < room ? static_cast<size_t>(length) : room;
            if (rc == SQL_SUCCESS_WITH_INFO) {
                EXPECT_EQ("01004", stmtStates());
                // Narrow text may stop short of the room to avoid splitting a multibyte character,
                // so the terminator shows how much was really delivered.
                if (cType == SQL_C_CHAR)
                    held = std::strlen(piece.data());
            } else {
                // Success without a warning means that everything still to come fitted into this
                // piece.
                EXPECT_EQ(static_cast<size_t>(length), held);
            }
            all.append(piece.data(), held);
            // The driver reports what remained before the call, so the next expectation drops by
            // what was just taken: 100000, then 95904 with a 4097-byte text buffer.
            if (expectedLength >= 0)
                expectedLength -= static_cast<SQLLEN>(held);
        }
        ADD_FAILURE() << "no end";
        return all;
    }

    // Members are initialized before SetUp runs, so the contents are ready when script() stores
    // them.
    const std::string textBlob = textOf(blobSize);
    const std::string binaryBlob = bytesOf(blobSize);
    testclient::TestClientReset reset{client()};
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
};

}  // namespace

// Bound columns: the structs, a blob's first piece with its whole length, the NULL row.
TEST_F(EndToEndDatesBlobsTest, BoundColumnsReceiveStructsAndTheFirstPieceOfBlobs)
{
    execute();
    SQL_DATE_STRUCT date;
    SQL_TIME_STRUCT time;
    SQL_TIMESTAMP_STRUCT stamp;
    // Both buffers take 1000 units of data; the text needs one more byte for its terminator.
    char text[1001];
    unsigned char bytes[1000];
    SQLLEN lengths[5];
    std::memset(lengths, fill, sizeof lengths);
    ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 1, SQL_C_TYPE_DATE, &date, 0, &lengths[0]));
    ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 2, SQL_C_TYPE_TIME, &time, 0, &lengths[1]));
    ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 3, SQL_C_TYPE_TIMESTAMP, &stamp, 0, &lengths[2]));
    ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 4, SQL_C_CHAR, text, sizeof text, &lengths[3]));
    ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 5, SQL_C_BINARY, bytes, sizeof bytes, &lengths[4]));

    ASSERT_EQ(SQL_SUCCESS_WITH_INFO, SQLFetch(stmt));
    // One warning for each truncated blob. The time struct has no field for the fraction, and
    // losing .1234 is expected to raise no warning of its own.
    EXPECT_EQ("01004 01004", stmtStates());
    EXPECT_EQ(bytesOf(SQL_DATE_STRUCT{2024, 2, 29}), bytesOf(date));
    EXPECT_EQ(bytesOf(SQL_TIME_STRUCT{13, 14, 15}), bytesOf(time));
    // The fraction is in nanoseconds: 9999 ten-thousandths times 100000 gives 999900000.
    EXPECT_EQ(bytesOf(SQL_TIMESTAMP_STRUCT{2024, 2, 29, 23, 59, 59, 999900000}), bytesOf(stamp));
    EXPECT_EQ(6, lengths[0]);
    EXPECT_EQ(6, lengths[1]);
    EXPECT_EQ(16, lengths[2]);
    EXPECT_EQ(static_cast<SQLLEN>(blobSize), lengths[3]);
    EXPECT_EQ(textBlob.substr(0, 1000), std::string(text));
    EXPECT_EQ(static_cast<SQLLEN>(blobSize), lengths[4]);
    EXPECT_EQ(binaryBlob.substr(0, 1000), std::string(reinterpret_cast<char*>(bytes), 1000));

    // The same row by SQLGetData: the whole text blob, from its beginning.
    EXPECT_EQ(textBlob, readPieces(4, SQL_C_CHAR, 65536, 1, static_cast<SQLLEN>(blobSize)));

    // Filled again so that SQL_NULL_DATA can only come from the second fetch.
    std::memset(lengths, fill, sizeof lengths);
    ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt)) << stmtStates();
    for (SQLLEN length : lengths)
        EXPECT_EQ(SQL_NULL_DATA, length);
    EXPECT_EQ(SQL_NO_DATA, SQLFetch(stmt));
}

// Dates, times and timestamps as text, wide text and struct images.
TEST_F(EndToEndDatesBlobsTest, DatesAsTextWideTextAndImages)
{
    execute();
    ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt)) << stmtStates();
    struct Case {
        SQLUSMALLINT column;
        SQLSMALLINT cType;
        SQLLEN size;
        std::string expected;  // terminator included for text
        // The full length in bytes without the terminator, even when the buffer cut the value
        // short.
        SQLLEN length;
        SQLRETURN rc;
    };
    // The 20-byte timestamp loses only its fraction, so it is a warning. The time as bytes is
    // hour, minute, second and hundredths: 13, 14, 15 and 12 out of .1234. Explicit sizes keep the
    // NUL that a plain literal conversion would drop.
    const std::vector<Case> cases = {
        {1, SQL_C_CHAR, 32, std::string("2024-02-29\0", 11), 10, SQL_SUCCESS},
        {2, SQL_C_CHAR, 32, std::string("13:14:15.1234\0", 14), 13, SQL_SUCCESS},
        {3, SQL_C_CHAR, 32, std::string("2024-02-29 23:59:59.9999\0", 25), 24, SQL_SUCCESS},
        {3, SQL_C_CHAR, 20, std::string("2024-02-29 23:59:59\0", 20), 24, SQL_SUCCESS_WITH_INFO},
        {1, SQL_C_WCHAR, 64, widened(std::string("2024-02-29\0", 11)), 20, SQL_SUCCESS},
        {2, SQL_C_WCHAR, 64, widened(std::string("13:14:15.1234\0", 14)), 26, SQL_SUCCESS},
        {1, SQL_C_BINARY, 6, bytesOf(SQL_DATE_STRUCT{2024, 2, 29}), 6, SQL_SUCCESS},
        {2, SQL_C_BINARY, 4, std::string("\x0d\x0e\x0f\x0c", 4), 4, SQL_SUCCESS},
        {1, SQL_C_SLONG, 4, bytesOf<SQLINTEGER>(60369), 4, SQL_SUCCESS},
    };
    // All cases read the same row. Column 3 is read whole and then again as text from its
    // beginning, so a finished date value is expected to start over.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.column) + " as " + std::to_string(c.cType));
        std::vector<unsigned char> out(static_cast<size_t>(c.size) + 8, fill);
        SQLLEN length = filledLength;
        EXPECT_EQ(c.rc, SQLGetData(stmt, c.column, c.cType, out.data(), c.size, &length))
            << stmtStates();
        EXPECT_EQ(c.length, length);
        EXPECT_EQ(c.expected, std::string(reinterpret_cast<char*>(out.data()), c.expected.size()));
        // The first byte past the expected value must be untouched; the 8 spare bytes keep this
        // index within the vector.
        EXPECT_EQ(fill, out[c.expected.size()]);
    }
    // A date does not fit ten bytes; a timestamp is no double.
    char small[10];
    SQLLEN length = filledLength;
    // The ten characters of the date need an eleventh byte for the terminator. Unlike a lost
    // fraction, a cut date is an error.
    EXPECT_EQ(SQL_ERROR, SQLGetData(stmt, 1, SQL_C_CHAR, small, sizeof small, &length));
    EXPECT_EQ("22003", stmtStates());
    double number;
    EXPECT_EQ(SQL_ERROR, SQLGetData(stmt, 3, SQL_C_DOUBLE, &number, 0, &length));
    EXPECT_EQ("07006", stmtStates());
}

// Blobs of each kind by SQLGetData in pieces: text, wide text, a binary blob as bytes and as
// hexadecimal text.
TEST_F(EndToEndDatesBlobsTest, BlobsOfEachKindInPieces)
{
    struct Case {
        const char* name;
        SQLUSMALLINT column;
        SQLSMALLINT cType;
        SQLLEN size;
        // Bytes in one character unit of the target type, which readPieces uses for the terminator
        // and for rounding.
        int unitBytes;
        std::string expected;
    };
    // Expected values are in the converted form, and so is the first length: 100000 bytes for the
    // text, 200000 as wide text or hexadecimal, 400000 as wide hexadecimal.
    const std::vector<Case> cases = {
        {"text", 4, SQL_C_CHAR, 4097, 1, textBlob},
        {"text small", 4, SQL_C_CHAR, 17, 1, textBlob},
        {"wide text", 4, SQL_C_WCHAR, 8192, 2, widened(textBlob)},
        {"binary", 5, SQL_C_BINARY, 4096, 1, binaryBlob},
        {"binary as hexadecimal", 5, SQL_C_CHAR, 1001, 1, hexOf(binaryBlob)},
        {"binary as wide hexadecimal", 5, SQL_C_WCHAR, 1002, 2, widened(hexOf(binaryBlob))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A forward cursor cannot return to the row, so each case executes again; the cursor
        // closed at the end of the loop makes that legal.
        execute();
        ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt)) << stmtStates();
        std::string got = readPieces(c.column, c.cType, c.size, c.unitBytes,
                                     static_cast<SQLLEN>(c.expected.size()));
        EXPECT_EQ(c.expected.size(), got.size());
        // Compared as a bool so that a mismatch does not print two values of up to 400000 bytes.
        EXPECT_TRUE(c.expected == got);
        ASSERT_EQ(SQL_SUCCESS, SQLCloseCursor(stmt));
    }
}

// Over a static cursor the rows hold their blobs: scrolling back reads the same values.
TEST_F(EndToEndDatesBlobsTest, StaticCursorRowsKeepTheirBlobs)
{
    // The cursor type must be chosen before the statement is executed.
    ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE,
                                          reinterpret_cast<SQLPOINTER>(SQL_CURSOR_STATIC), 0));
    execute();
    // Going to the NULL row first means the following reads depend on the first row still having
    // its blobs after the cursor has moved off it.
    ASSERT_EQ(SQL_SUCCESS, SQLFetchScroll(stmt, SQL_FETCH_LAST, 0)) << stmtStates();
    SQLLEN length = filledLength;
    char text[16];
    EXPECT_EQ(SQL_SUCCESS, SQLGetData(stmt, 4, SQL_C_CHAR, text, sizeof text, &length));
    EXPECT_EQ(SQL_NULL_DATA, length);
    ASSERT_EQ(SQL_SUCCESS, SQLFetchScroll(stmt, SQL_FETCH_FIRST, 0)) << stmtStates();
    EXPECT_EQ(textBlob, readPieces(4, SQL_C_CHAR, 30001, 1, static_cast<SQLLEN>(blobSize)));
    EXPECT_EQ(binaryBlob, readPieces(5, SQL_C_BINARY, 30000, 1, static_cast<SQLLEN>(blobSize)));
    SQL_TIMESTAMP_STRUCT stamp;
    // Column 3 is read after 4 and 5, so SQLGetData has to accept columns in any order.
    EXPECT_EQ(SQL_SUCCESS, SQLGetData(stmt, 3, SQL_C_TYPE_TIMESTAMP, &stamp, 0, &length));
    EXPECT_EQ(bytesOf(SQL_TIMESTAMP_STRUCT{2024, 2, 29, 23, 59, 59, 999900000}), bytesOf(stamp));
}

// A UTF8 CHAR(10) and VARCHAR(10) of 4-byte characters: the characters whole, narrow and wide.
TEST_F(EndToEndDatesBlobsTest, MultibyteCharAndVarcharReadWhole)
{
    execute();
    ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt)) << stmtStates();
    struct Case {
        SQLUSMALLINT column;
        SQLSMALLINT cType;
        std::string expected;
    };
    // The CHAR value is expected at its declared ten characters: 12 + 7 = 19 bytes narrow and 12 +
    // 14 = 26 wide. The VARCHAR takes 40 bytes either way.
    const std::vector<Case> cases = {
        {6, SQL_C_CHAR, emojiUtf8(3) + std::string(7, ' ')},
        {6, SQL_C_WCHAR, emojiUtf16(3) + widened(std::string(7, ' '))},
        {7, SQL_C_CHAR, emojiUtf8(10)},
        {7, SQL_C_WCHAR, emojiUtf16(10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.column) + " as " + std::to_string(c.cType));
        std::vector<char> out(256, static_cast<char>(fill));
        SQLLEN length = filledLength;
        EXPECT_EQ(SQL_SUCCESS, SQLGetData(stmt, c.column, c.cType, out.data(),
                                          static_cast<SQLLEN>(out.size()), &length))
            << stmtStates();
        EXPECT_EQ(static_cast<SQLLEN>(c.expected.size()), length);
        EXPECT_EQ(c.expected, std::string(out.data(), c.expected.size()));
        // Once such a value has been read whole, asking again in the same type reports its end and
        // does not restart it.
        EXPECT_EQ(SQL_NO_DATA, SQLGetData(stmt, c.column, c.cType, out.data(),
                                          static_cast<SQLLEN>(out.size()), &length));
    }
    // Wide pieces of 6 bytes: one character (a surrogate pair) each.
    EXPECT_EQ(emojiUtf16(10), readPieces(7, SQL_C_WCHAR, 6, 2, 40));
}
