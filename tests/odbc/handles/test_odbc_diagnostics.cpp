// The handle base and its diagnostics: the SQLSTATE choice, the message form, and what
// SQLGetDiagRec, SQLGetDiagField and SQLError write into the application's buffers.

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "odbc/handles/OdbcConnection.h"
#include "odbc/handles/OdbcEnv.h"
#include "odbc/handles/OdbcError.h"
#include "odbc/handles/OdbcObject.h"
#include "access/base/SQLError.h"
#include "odbc/handles/SqlStates.h"

using namespace TessaleoLibrary;

namespace {

// Not zero and not a character of the expected texts, so an unwritten byte cannot be taken for a
// terminator or for output.
constexpr unsigned char fill = 0xAB;

// A handle of some type that belongs to a given connection (or none).
class TestHandle : public OdbcObject {
public:
    explicit TestHandle(OdbcConnection* owner = nullptr) : owner(owner) {}
    OdbcConnection* getConnection() override { return owner; }
    // The same number that the tests pass as the handle type to sqlGetDiagRec.
    int getType() override { return 2; }

private:
    // Borrowed and possibly null. Tests that pass a connection declare it before the handle, so it
    // is destroyed after the handle.
    OdbcConnection* owner;
};

// A buffer pre-filled with 0xAB, with a view of what was written.
struct Buffer {
    explicit Buffer(size_t size = 64) : bytes(size, fill) {}
    SQLCHAR* data() { return bytes.data(); }
    // Reads up to the first zero byte, so call it only when a terminator was written; an untouched
    // buffer contains none.
    std::string text() const { return reinterpret_cast<const char*>(bytes.data()); }
    // True when every byte from `from` on still holds the fill pattern.
    bool untouchedFrom(size_t from) const
    {
        for (size_t n = from; n < bytes.size(); ++n)
            if (bytes[n] != fill)
                return false;
        return true;
    }
    std::vector<unsigned char> bytes;
};

// Start value for an output cell: a SQLSMALLINT begins as 0xABAB, which is -21589, so neither a
// missing write nor a half-written cell looks like a valid answer. T must be trivially copyable.
template <typename T>
T filled()
{
    T value;
    std::memset(&value, fill, sizeof value);
    return value;
}

// 22 characters long; the length checks below add the length of the posted text to it.
const std::string driverPrefix = "[ODBC Quenmora Driver]";
// Follows the driver's prefix only when the record has a server code other than 0.
const std::string serverPrefix = "[Quenmora]";

// Reads without removing the record, so it can be called repeatedly. A record that does not exist
// gives an empty string, as the terminator is written even then.
std::string messageOf(OdbcObject& handle, int record = 1)
{
    SQLCHAR text[2048];
    SQLSMALLINT length = 0;
    handle.sqlGetDiagRec(2, record, nullptr, nullptr, text, sizeof text, &length);
    return std::string(reinterpret_cast<char*>(text));
}

// Gives "00000" for a record that does not exist, not an empty string.
std::string stateOf(OdbcObject& handle, int record = 1)
{
    SQLCHAR state[6] = {};
    handle.sqlGetDiagRec(2, record, state, nullptr, nullptr, 0, nullptr);
    return std::string(reinterpret_cast<char*>(state));
}

// The count is a header field, so it is asked for with record number 0 and works on a handle
// without records. A result of -1 would mean that the cell was not written.
int recordCount(OdbcObject& handle)
{
    SQLINTEGER count = -1;
    handle.sqlGetDiagField(0, SQL_DIAG_NUMBER, &count, 0, nullptr);
    return count;
}

}  // namespace

// --- the state and message of a new record ---

struct StateCase {
    int sqlCode;
    // 0 means that the server gave no code; the expected message then lacks the server's prefix.
    int serverCode;
    // Used only when neither the server code nor the SQL code is listed.
    const char* callerState;
    const char* expected;
};

// Shows the order in which a state is chosen. SQL code -204 alone gives 42S02, but with the listed
// server code 335544665 it gives 23000. With the unlisted 123456789 the SQL code -913 decides and
// gives 40001, and with -150, listed nowhere, the caller's own state stays.
TEST(OdbcErrorState, ServerCodeThenSqlCodeThenCallerState)
{
    const StateCase cases[] = {
        {-902, 335544721, "HY000", "08001"},  // listed server code
        {-204, 335544665, "HY000", "23000"},  // a listed server code wins over the SQL code
        {-913, 123456789, "HY000", "40001"},  // unlisted server code falls through to -913
        {-204, 0, "HY000", "42S02"},
        {-204, 0, "07009", "42S02"},          // whatever the caller passed
        {-1, 0, "HY000", "42000"},
        {-913, 0, "HY000", "40001"},
        {-150, 0, "HY000", "HY000"},          // listed nowhere: the caller's state
        {-150, 0, "07009", "07009"},
        {0, 0, "HY010", "HY010"},
        {0, 335544999, "S1000", "S1000"},
        {-902, 335544472, "HY000", "28000"},
        {-901, 335544794, "HY000", "HY008"},
    };
    for (const StateCase& c : cases) {
        OdbcError error(c.sqlCode, c.serverCode, c.callerState, JString("text"));
        EXPECT_STREQ(c.expected, error.sqlState)
            << "sql " << c.sqlCode << " server " << c.serverCode;
        // The native code is the SQL code even where the server code chose the state.
        EXPECT_EQ(c.sqlCode, error.nativeCode);
        std::string expectedMessage =
            driverPrefix + (c.serverCode ? serverPrefix : std::string()) + "text";
        EXPECT_EQ(expectedMessage, error.msg.getString());
    }
}

TEST(OdbcErrorState, EveryListedServerCodeFindsItsState)
{
    // Several of these share a bucket of the 21-bucket index, so the chains are walked.
    const std::pair<int, const char*> links[] = {
        {335544336, "40001"}, {335544345, "40001"}, {335544347, "23000"}, {335544349, "23000"},
        {335544375, "08001"}, {335544421, "08004"}, {335544466, "23000"}, {335544472, "28000"},
        {335544558, "23000"}, {335544578, "42S22"}, {335544580, "42S02"}, {335544648, "08S01"},
        {335544665, "23000"}, {335544721, "08001"}, {335544726, "08S01"}, {335544727, "08S01"},
        {335544741, "08S01"}, {335544744, "08004"}, {335544794, "HY008"},
    };
    for (const auto& link : links) {
        ASSERT_NE(nullptr, stateOfServerError(link.first)) << link.first;
        EXPECT_STREQ(link.second, stateOfServerError(link.first)) << link.first;
    }
    // Null for a code that is not listed is what lets a record fall through to its SQL code.
    EXPECT_EQ(nullptr, stateOfServerError(335544344));
    EXPECT_EQ(nullptr, stateOfServerError(0));
}

TEST(OdbcErrorState, DriverConditionsUseOnlyTheSqlCode)
{
    // This constructor takes no server code, so the message has just the driver's prefix; -204
    // still overrides the caller's HY000.
    OdbcError listed(-204, "HY000", JString("no table"));
    EXPECT_STREQ("42S02", listed.sqlState);
    EXPECT_EQ(driverPrefix + "no table", listed.msg.getString());
    OdbcError plain(0, "HY092", JString("x"));
    EXPECT_STREQ("HY092", plain.sqlState);
    // A state longer than five characters is cut, a null one is empty.
    OdbcError longer(0, "HY000X", JString("x"));
    EXPECT_STREQ("HY000", longer.sqlState);
    OdbcError none(0, nullptr, JString("x"));
    EXPECT_STREQ("", none.sqlState);
}

TEST(OdbcErrorState, ExceptionTextIsDataNotFormat)
{
    TestHandle handle;
    // The percent signs enter through "%s" and are plain text from then on. If posting or reading
    // the record used the message as a format, "%s" and "%n" would be taken for conversions with
    // no arguments behind them.
    MorvexLibrary::SQLError failure(-902, 335544721, "%s", "100% sure %s %n");
    handle.postError("HY000", failure);
    EXPECT_EQ(driverPrefix + serverPrefix + "100% sure %s %n", messageOf(handle));
    EXPECT_EQ("08001", stateOf(handle));
    SQLINTEGER native = 0;
    handle.sqlGetDiagRec(2, 1, nullptr, &native, nullptr, 0, nullptr);
    // The application sees the SQL code -902 here, not the server code that chose 08001.
    EXPECT_EQ(-902, native);
}

// Each entry of codes must be found at its own position, so a state listed twice would fail here
// for one of the two places.
TEST(OdbcStateIndex, FindsEveryStateInAnyCase)
{
    int odbcOrigin = 0;
    for (int n = 0; n < odbcStateCodeCount; ++n) {
        short index = -1;
        std::string state = codes[n].sqlState;
        ASSERT_TRUE(listODBCError.findError(state.c_str(), index)) << state;
        EXPECT_EQ(n, index);
        std::string lower = state;
        // Converted to unsigned char first, because std::tolower is undefined for negative values
        // other than EOF.
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        index = -1;
        EXPECT_TRUE(listODBCError.findError(lower.c_str(), index)) << lower;
        EXPECT_EQ(n, index);
        odbcOrigin += codes[n].isOdbcOrigin != 0;
    }
    // Counts the entries flagged as ODBC origin; adding or removing such a state in the table
    // means changing this number too.
    EXPECT_EQ(48, odbcOrigin);
    short index = -1;
    EXPECT_FALSE(listODBCError.findError("HY99Z", index));
    EXPECT_FALSE(listODBCError.findError("HY", index));  // short: never read past its end
    EXPECT_FALSE(listODBCError.findError(nullptr, index));
    // A failed search leaves the output alone: index still has the -1 set before the three
    // lookups.
    EXPECT_EQ(-1, index);
}

// --- posting and clearing ---

TEST(OdbcObjectRecords, PostInOrderAndClear)
{
    // The order of these locals matters: they are destroyed in reverse, so the handle goes before
    // its connection and the connection before its environment.
    OdbcEnv env;
    OdbcConnection connection(&env);
    TestHandle handle(&connection);
    EXPECT_EQ(SQL_SUCCESS, handle.sqlSuccess());
    // sqlReturn posts the record and hands back the very code it was given, so a caller can post
    // and return in one statement.
    EXPECT_EQ(SQL_ERROR, handle.sqlReturn(SQL_ERROR, "HY009", "first"));
    handle.postError("01004", JString("second"));
    // Depends on whether records exist, not on their kind: even the HY009 posted with SQL_ERROR
    // makes sqlSuccess answer SQL_SUCCESS_WITH_INFO.
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, handle.sqlSuccess());
    ASSERT_EQ(2, recordCount(handle));
    EXPECT_EQ(driverPrefix + "first", messageOf(handle, 1));
    EXPECT_EQ(driverPrefix + "second", messageOf(handle, 2));
    // errors is the oldest record, and its connection is the one the handle's getConnection
    // returns.
    EXPECT_EQ(&connection, handle.errors->connection);

    handle.setCursorRowCount(7);
    handle.rowCount = 3;
    // Clears the records and rowCount but leaves cursorRowCount, so the two counts must not be
    // treated alike.
    handle.clearErrors();
    EXPECT_EQ(0, recordCount(handle));
    EXPECT_EQ(SQL_SUCCESS, handle.sqlSuccess());
    EXPECT_EQ(7, handle.cursorRowCount);  // survives clearErrors
    EXPECT_EQ(0, handle.rowCount);
}

TEST(OdbcObjectRecords, MoveRecordsFromAnotherHandle)
{
    TestHandle target;
    TestHandle auxiliary;
    target.postError("01000", JString("own"));
    auxiliary.postError("22001", JString("a"));
    auxiliary.postError("01004", JString("b"));
    auxiliary.setCursorRowCount(12);
    // Appends the source's records behind the target's own and keeps their order. The source ends
    // up with no records, and its cursor row count of 12 is taken over as well.
    target << auxiliary;
    ASSERT_EQ(3, recordCount(target));
    EXPECT_EQ(driverPrefix + "own", messageOf(target, 1));
    EXPECT_EQ(driverPrefix + "a", messageOf(target, 2));
    EXPECT_EQ(driverPrefix + "b", messageOf(target, 3));
    EXPECT_EQ(12, target.cursorRowCount);
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, target.sqlSuccess());
    EXPECT_EQ(0, recordCount(auxiliary));
    EXPECT_EQ(SQL_SUCCESS, auxiliary.sqlSuccess());
}

TEST(OdbcObjectRecords, BaseAllocHandleRefuses)
{
    TestHandle handle;
    // A value that is not null, so the check below proves that a refused allocation resets the
    // caller's handle.
    SQLHANDLE output = reinterpret_cast<SQLHANDLE>(0x1234);
    EXPECT_EQ(SQL_ERROR, handle.allocHandle(SQL_HANDLE_STMT, &output));
    EXPECT_EQ(nullptr, output);
    EXPECT_EQ("HY092", stateOf(handle));
    EXPECT_EQ(driverPrefix + "Invalid attribute/option identifier", messageOf(handle));
    SQLINTEGER native = 5;
    handle.sqlGetDiagRec(2, 1, nullptr, &native, nullptr, 0, nullptr);
    // The driver's own errors carry no SQL code, so the 5 has to be overwritten with 0.
    EXPECT_EQ(0, native);
}

// --- SQLGetDiagRec ---

class DiagRecTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A message of exactly 30 bytes.
        handle.postError("42S02", JString("12345678"));
        ASSERT_EQ(30u, message().size());
    }
    std::string message() { return messageOf(handle); }
    TestHandle handle;
};

TEST_F(DiagRecTest, WholeMessageWithTerminator)
{
    Buffer state(8), text(40);
    SQLINTEGER native = filled<SQLINTEGER>();
    SQLSMALLINT length = filled<SQLSMALLINT>();
    // Of the 40 bytes offered only 31 may change, the message and its terminator; the rest is not
    // padded.
    EXPECT_EQ(SQL_SUCCESS,
              handle.sqlGetDiagRec(2, 1, state.data(), &native, text.data(), 40, &length));
    EXPECT_EQ("42S02", state.text());
    EXPECT_TRUE(state.untouchedFrom(6));
    EXPECT_EQ(0, native);
    EXPECT_EQ(30, length);
    EXPECT_EQ(message(), text.text());
    EXPECT_TRUE(text.untouchedFrom(31));
}

TEST_F(DiagRecTest, TruncationStaysInsideTheBuffer)
{
    struct Case {
        int bufferLength;
        SQLRETURN answer;
        size_t written;  // bytes written, terminator included
    };
    // The edge lies between 31 and 30: the whole message needs 30 bytes and a terminator. With 30
    // bytes, 29 characters and the terminator are written; with 1, the terminator alone; with 0 or
    // a negative length, nothing.
    const Case cases[] = {{31, SQL_SUCCESS, 31},
                          {30, SQL_SUCCESS_WITH_INFO, 30},
                          {10, SQL_SUCCESS_WITH_INFO, 10},
                          {2, SQL_SUCCESS_WITH_INFO, 2},
                          {1, SQL_SUCCESS_WITH_INFO, 1},
                          {0, SQL_SUCCESS_WITH_INFO, 0},
                          {-5, SQL_SUCCESS_WITH_INFO, 0}};
    for (const Case& c : cases) {
        // Larger than the full message with its terminator, so a write that ignores the given
        // length lands inside the buffer and shows as changed fill.
        Buffer text(48);
        SQLSMALLINT length = filled<SQLSMALLINT>();
        EXPECT_EQ(c.answer,
                  handle.sqlGetDiagRec(2, 1, nullptr, nullptr, text.data(), c.bufferLength,
                                       &length))
            << c.bufferLength;
        EXPECT_EQ(30, length);
        // text() needs a terminator, and the cases with length 0 and -5 write none.
        if (c.written > 0) {
            EXPECT_EQ(message().substr(0, c.written - 1), text.text());
            EXPECT_EQ(0, text.bytes[c.written - 1]);
        }
        EXPECT_TRUE(text.untouchedFrom(c.written)) << c.bufferLength;
    }
    // A null buffer answers as a cut message does, though its length is given as 40, and still
    // reports the full 30.
    SQLSMALLINT length = 0;
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO,
              handle.sqlGetDiagRec(2, 1, nullptr, nullptr, nullptr, 40, &length));
    EXPECT_EQ(30, length);
    EXPECT_EQ(1, recordCount(handle));  // nothing posted about the truncation
}

TEST_F(DiagRecTest, MissingRecordsAnswerNoData)
{
    // The fixture posts a single record, so 1 is the only valid number; 0, negative and larger
    // ones are answered alike. The outputs are still written, with "00000", an empty text and
    // length 0, so an application never reads stale data.
    for (int record : {0, -1, 2, 100}) {
        Buffer state(8), text(16);
        SQLSMALLINT length = filled<SQLSMALLINT>();
        EXPECT_EQ(SQL_NO_DATA, handle.sqlGetDiagRec(2, record, state.data(), nullptr,
                                                    text.data(), 16, &length));
        EXPECT_EQ("00000", state.text());
        EXPECT_TRUE(state.untouchedFrom(6));
        EXPECT_EQ(0, text.bytes[0]);
        EXPECT_TRUE(text.untouchedFrom(1));
        EXPECT_EQ(0, length);
    }
    Buffer text(4);
    EXPECT_EQ(SQL_NO_DATA, handle.sqlGetDiagRec(2, 5, nullptr, nullptr, text.data(), 0, nullptr));
    EXPECT_TRUE(text.untouchedFrom(0));  // a zero-length buffer is not written
}

// --- SQLGetDiagField ---

TEST(DiagField, HeaderFieldsWriteTheirOwnWidth)
{
    TestHandle handle;
    handle.postError("HY000", JString("a"));
    handle.postError("HY000", JString("b"));
    // 2^40 + 2, whose low 32 bits are just 2: a count cut to four bytes would read as 2 instead of
    // 1099511627778.
    const SQLLEN wide = (static_cast<SQLLEN>(1) << 40) + 2;
    handle.setCursorRowCount(wide);
    // Negative and different from the cursor count, so swapping the two fields or losing the sign
    // would show.
    handle.rowCount = -wide;

    struct Case {
        int identifier;
        // Bytes the driver must write for this field; the rest of the cell has to keep its fill.
        size_t width;
        long long expected;
    };
    const Case cases[] = {{SQL_DIAG_NUMBER, sizeof(SQLINTEGER), 2},
                          {SQL_DIAG_CURSOR_ROW_COUNT, sizeof(SQLLEN), wide},
                          {SQL_DIAG_ROW_COUNT, sizeof(SQLLEN), -wide},
                          {SQL_DIAG_RETURNCODE, sizeof(SQLRETURN), 0},
                          {SQL_DIAG_DYNAMIC_FUNCTION_CODE, sizeof(SQLINTEGER), 0}};
    for (const Case& c : cases) {
        Buffer cell(16);
        // Record number 0 (or any): header fields do not need a record.
        EXPECT_EQ(SQL_SUCCESS, handle.sqlGetDiagField(0, c.identifier, cell.data(), 0, nullptr))
            << c.identifier;
        long long value = 0;
        // Each width is read back through its own signed type, so that a negative value such as
        // -wide keeps its sign when widened to long long.
        if (c.width == 8) {
            SQLLEN v;
            std::memcpy(&v, cell.data(), 8);
            value = v;
        } else if (c.width == 4) {
            SQLINTEGER v;
            std::memcpy(&v, cell.data(), 4);
            value = v;
        } else {
            SQLSMALLINT v;
            std::memcpy(&v, cell.data(), 2);
            value = v;
        }
        EXPECT_EQ(c.expected, value) << c.identifier;
        EXPECT_TRUE(cell.untouchedFrom(c.width)) << c.identifier;
    }
    Buffer text(8);
    SQLSMALLINT length = filled<SQLSMALLINT>();
    // No function name is recorded, yet the call succeeds: it writes an empty text and length 0.
    EXPECT_EQ(SQL_SUCCESS,
              handle.sqlGetDiagField(0, SQL_DIAG_DYNAMIC_FUNCTION, text.data(), 8, &length));
    EXPECT_EQ(0, text.bytes[0]);
    EXPECT_TRUE(text.untouchedFrom(1));
    EXPECT_EQ(0, length);
}

TEST(DiagField, IntegerRecordFields)
{
    TestHandle handle;
    // postError returns the record it added, so the row number set on it is what sqlGetDiagField
    // reads below.
    OdbcError* error = handle.postError("HY000", MorvexLibrary::SQLError(-902, 0, "%s", "x"));
    // 3 * 2^33 + 9, again with a small low half: a four-byte write would not give the full row
    // number.
    const SQLLEN row = (static_cast<SQLLEN>(3) << 33) + 9;
    error->setRowNumber(row);

    Buffer native(8);
    // The buffer length does not matter for a fixed-size field.
    EXPECT_EQ(SQL_SUCCESS, handle.sqlGetDiagField(1, SQL_DIAG_NATIVE, native.data(), 0, nullptr));
    SQLINTEGER code;
    std::memcpy(&code, native.data(), 4);
    EXPECT_EQ(-902, code);
    EXPECT_TRUE(native.untouchedFrom(4));

    Buffer rowCell(16);
    EXPECT_EQ(SQL_SUCCESS,
              handle.sqlGetDiagField(1, SQL_DIAG_ROW_NUMBER, rowCell.data(), 8, nullptr));
    SQLLEN rowValue;
    std::memcpy(&rowValue, rowCell.data(), 8);
    EXPECT_EQ(row, rowValue);
    EXPECT_TRUE(rowCell.untouchedFrom(8));

    Buffer column(8);
    // No column was set on the record, so 0 is expected, and in four bytes, unlike the eight of
    // the row number.
    EXPECT_EQ(SQL_SUCCESS,
              handle.sqlGetDiagField(1, SQL_DIAG_COLUMN_NUMBER, column.data(), 4, nullptr));
    SQLINTEGER columnValue;
    std::memcpy(&columnValue, column.data(), 4);
    EXPECT_EQ(0, columnValue);
    EXPECT_TRUE(column.untouchedFrom(4));
}

TEST(DiagField, TextRecordFields)
{
    OdbcEnv env;
    OdbcConnection connection(&env);
    // The connection name is read from here, through the connection that the handle returns.
    connection.dsn = "sales";
    TestHandle handle(&connection);
    handle.postError("HYT00", JString("timeout"));
    handle.postError("IM002", JString("no driver"));
    handle.postError("HY000", JString("general"));

    struct Case {
        int record;
        int identifier;
        std::string expected;
    };
    // Class and subclass origin are chosen separately. HYT00 has an ISO class but an ODBC
    // subclass, IM002 is ODBC for both and HY000 is ISO for both, so the three records cover each
    // combination the test expects.
    const Case cases[] = {
        {1, SQL_DIAG_SQLSTATE, "HYT00"},
        {1, SQL_DIAG_MESSAGE_TEXT, driverPrefix + "timeout"},
        {1, SQL_DIAG_CLASS_ORIGIN, "ISO 9075"},
        {1, SQL_DIAG_SUBCLASS_ORIGIN, "ODBC 3.0"},
        {2, SQL_DIAG_CLASS_ORIGIN, "ODBC 3.0"},
        {2, SQL_DIAG_SUBCLASS_ORIGIN, "ODBC 3.0"},
        {3, SQL_DIAG_CLASS_ORIGIN, "ISO 9075"},
        {3, SQL_DIAG_SUBCLASS_ORIGIN, "ISO 9075"},
        {3, SQL_DIAG_CONNECTION_NAME, "sales"},
        {3, SQL_DIAG_SERVER_NAME, ""},  // not connected
    };
    for (const Case& c : cases) {
        Buffer text(64);
        SQLSMALLINT length = filled<SQLSMALLINT>();
        EXPECT_EQ(SQL_SUCCESS,
                  handle.sqlGetDiagField(c.record, c.identifier, text.data(), 64, &length))
            << c.identifier;
        EXPECT_EQ(c.expected, text.text()) << c.identifier;
        EXPECT_EQ(static_cast<SQLSMALLINT>(c.expected.size()), length);
        EXPECT_TRUE(text.untouchedFrom(c.expected.size() + 1));
    }

    // Cut to the buffer, full length, and no record about it.
    Buffer text(16);
    SQLSMALLINT length = 0;
    // Five bytes take "[ODB" and the terminator; the length is that of the whole message, 22 + 7 =
    // 29.
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO,
              handle.sqlGetDiagField(1, SQL_DIAG_MESSAGE_TEXT, text.data(), 5, &length));
    EXPECT_EQ("[ODB", text.text());
    EXPECT_TRUE(text.untouchedFrom(5));
    EXPECT_EQ(static_cast<SQLSMALLINT>(driverPrefix.size() + 7), length);
    // Only the length is asked for.
    length = 0;
    // Asking for a text with no buffer answers SQL_SUCCESS_WITH_INFO here, unlike setString, which
    // answers SQL_SUCCESS to the same request.
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO,
              handle.sqlGetDiagField(1, SQL_DIAG_SQLSTATE, nullptr, 0, &length));
    EXPECT_EQ(5, length);
    EXPECT_EQ(3, recordCount(handle));
}

TEST(DiagField, MissingRecordsAndUnknownFields)
{
    TestHandle handle;
    Buffer cell(8);
    EXPECT_EQ(SQL_NO_DATA, handle.sqlGetDiagField(1, SQL_DIAG_NATIVE, cell.data(), 4, nullptr));
    // Record 0 serves header fields only; the state is a record field, so there is no data for it.
    EXPECT_EQ(SQL_NO_DATA, handle.sqlGetDiagField(0, SQL_DIAG_SQLSTATE, cell.data(), 8, nullptr));
    EXPECT_TRUE(cell.untouchedFrom(0));
    handle.postError("HY000", JString("x"));
    EXPECT_EQ(SQL_NO_DATA, handle.sqlGetDiagField(2, SQL_DIAG_NATIVE, cell.data(), 4, nullptr));
    // The record exists but the field does not, which is an error and not a lack of data. In both
    // cases the cell stays untouched.
    EXPECT_EQ(SQL_ERROR, handle.sqlGetDiagField(1, 9999, cell.data(), 8, nullptr));
    EXPECT_TRUE(cell.untouchedFrom(0));
    EXPECT_EQ(1, recordCount(handle));  // nothing posted about it
}

// --- SQLError ---

TEST(OdbcSqlErrorCall, HandsOutRecordsOldestFirst)
{
    TestHandle handle;
    handle.postError("HY000", JString("first"));
    handle.postError("01004", JString("second"));
    const char* expected[] = {"HY000", "01004"};
    // Unlike sqlGetDiagRec, sqlError removes the record it hands out: the count falls to 1 and
    // then to 0, and the third call below finds nothing.
    for (int n = 0; n < 2; ++n) {
        Buffer state(8), text(64);
        SQLINTEGER native = filled<SQLINTEGER>();
        SQLSMALLINT length = 0;
        EXPECT_EQ(SQL_SUCCESS, handle.sqlError(state.data(), &native, text.data(), 64, &length));
        EXPECT_EQ(expected[n], state.text());
        EXPECT_EQ(driverPrefix + (n == 0 ? "first" : "second"), text.text());
        EXPECT_EQ(1 - n, recordCount(handle));
    }
    Buffer state(8), text(8);
    SQLSMALLINT length = filled<SQLSMALLINT>();
    EXPECT_EQ(SQL_NO_DATA, handle.sqlError(state.data(), nullptr, text.data(), 8, &length));
    EXPECT_EQ("00000", state.text());
    EXPECT_EQ("", text.text());
    EXPECT_EQ(0, length);
}

TEST(OdbcSqlErrorCall, TruncatedRecordIsStillHandedOut)
{
    TestHandle handle;
    handle.postError("HY000", JString("a long message"));
    Buffer text(8);
    SQLSMALLINT length = 0;
    // "[OD" is all that fits into 4 bytes, of 22 + 14 = 36 characters. The record is removed all
    // the same, so the rest of the text cannot be fetched by a second call.
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, handle.sqlError(nullptr, nullptr, text.data(), 4, &length));
    EXPECT_EQ("[OD", text.text());
    EXPECT_TRUE(text.untouchedFrom(4));
    EXPECT_EQ(static_cast<SQLSMALLINT>(driverPrefix.size() + 14), length);
    EXPECT_EQ(0, recordCount(handle));
}

// --- text results ---

TEST(StringResults, SetString)
{
    struct Case {
        const char* text;
        int bufferLength;
        SQLRETURN answer;
        // An empty string is not the same as null here: it means that a terminator alone was
        // written.
        const char* written;  // null: nothing written
        bool truncationRecord;
    };
    // "abcdef" needs 7 bytes. With 6 the last character gives way to the terminator and an 01004
    // record is posted; an empty text fits into a single byte.
    const Case cases[] = {
        {"abcdef", 7, SQL_SUCCESS, "abcdef", false},
        {"abcdef", 6, SQL_SUCCESS_WITH_INFO, "abcde", true},
        {"abcdef", 4, SQL_SUCCESS_WITH_INFO, "abc", true},
        {"abcdef", 1, SQL_SUCCESS_WITH_INFO, "", true},
        {"abcdef", 0, SQL_SUCCESS_WITH_INFO, nullptr, true},
        {"", 1, SQL_SUCCESS, "", false},
    };
    for (const Case& c : cases) {
        TestHandle handle;
        Buffer out(16);
        SQLSMALLINT length = filled<SQLSMALLINT>();
        EXPECT_EQ(c.answer, handle.setString(c.text, out.data(), c.bufferLength, &length))
            << c.text << " into " << c.bufferLength;
        EXPECT_EQ(static_cast<SQLSMALLINT>(std::strlen(c.text)), length);
        // Bytes that may have changed, terminator included, or 0 when nothing was to be written.
        size_t written = c.written ? std::strlen(c.written) + 1 : 0;
        if (c.written) {
            EXPECT_EQ(c.written, out.text());
        }
        EXPECT_TRUE(out.untouchedFrom(written));
        EXPECT_EQ(c.truncationRecord ? 1 : 0, recordCount(handle));
        if (c.truncationRecord) {
            EXPECT_EQ("01004", stateOf(handle));
        }
    }
    TestHandle handle;
    SQLSMALLINT length = 0;
    // A null buffer is a request for the length alone, so there is neither a warning nor a record.
    EXPECT_EQ(SQL_SUCCESS, handle.setString("abcdef", nullptr, 0, &length));
    EXPECT_EQ(6, length);
    EXPECT_EQ(0, recordCount(handle));
}

TEST(StringResults, ReturnStringInfoGivesTheFullLength)
{
    TestHandle handle;
    Buffer out(8);
    // Twice the width of the SQLINTEGER it stands for, so a length written with 8 bytes would
    // spoil the fill behind it.
    Buffer lengthCell(8);
    auto* length = reinterpret_cast<SQLINTEGER*>(lengthCell.data());
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, handle.returnStringInfo(out.data(), 4, length, "abcdef"));
    EXPECT_EQ("abc", out.text());
    EXPECT_TRUE(out.untouchedFrom(4));
    EXPECT_EQ(6, *length);
    EXPECT_TRUE(lengthCell.untouchedFrom(4));
    EXPECT_EQ(1, recordCount(handle));
    EXPECT_EQ("01004", stateOf(handle));

    TestHandle other;
    SQLSMALLINT shortLength = 0;
    Buffer whole(8);
    // The same call with a two-byte length cell; 7 bytes are just enough for six characters and
    // the terminator.
    EXPECT_EQ(SQL_SUCCESS, other.returnStringInfo(whole.data(), 7, &shortLength, "abcdef"));
    EXPECT_EQ("abcdef", whole.text());
    EXPECT_EQ(6, shortLength);
    EXPECT_EQ(SQL_SUCCESS, other.returnStringInfo(nullptr, 0, &shortLength, "xyz"));
    EXPECT_EQ(3, shortLength);
    EXPECT_EQ(0, recordCount(other));
    // A warning posted earlier in the call still shows.
    other.postError("01S02", JString("changed"));
    // "ab" fits, so the warning comes from the record already on the handle: the return code
    // reflects its records and not this copy alone.
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, other.returnStringInfo(whole.data(), 7, &shortLength, "ab"));
}

TEST(StringResults, CountedArguments)
{
    const SQLCHAR text[] = "abcdefgh";
    char poolBytes[32];
    // getString advances this pointer past each copy it makes, so a caller can take several
    // strings from one block. The block must have room for each counted text and its terminator.
    char* pool = poolBytes;
    EXPECT_STREQ("dflt", OdbcObject::getString(&pool, nullptr, 3, "dflt"));
    // A text that ends in zero is returned as it is, by the same address, and takes nothing from
    // the pool.
    EXPECT_EQ(reinterpret_cast<const char*>(text), OdbcObject::getString(&pool, text, SQL_NTS, ""));
    EXPECT_EQ(poolBytes, pool);
    // A counted text has no terminator of its own, so it is copied: three characters and a zero
    // move the pool on by 4.
    const char* copy = OdbcObject::getString(&pool, text, 3, "");
    EXPECT_STREQ("abc", copy);
    EXPECT_EQ(poolBytes + 4, pool);
    const char* second = OdbcObject::getString(&pool, text + 3, 2, "");
    EXPECT_STREQ("de", second);
    // The second copy begins behind the first one's terminator, so the earlier result stays valid.
    EXPECT_STREQ("abc", copy);
    // A negative length other than SQL_NTS counts as empty, just as stringLength answers 0 for it
    // below.
    EXPECT_STREQ("", OdbcObject::getString(&pool, text, -7, ""));

    // A null pointer wins over the length passed with it.
    EXPECT_EQ(0, OdbcObject::stringLength(nullptr, 5));
    EXPECT_EQ(8, OdbcObject::stringLength(text, SQL_NTS));
    EXPECT_EQ(5, OdbcObject::stringLength(text, 5));
    EXPECT_EQ(0, OdbcObject::stringLength(text, -7));
}
