// The wide diagnostic functions called directly (the driver manager answers some buffer sizes
// itself): every buffer size down to 0, the SQLSTATE's five units and terminator, records that a
// cut text leaves as they were, missing records, negative buffer lengths, SQLErrorW reading each
// record once with its whole length, and the enumeration functions that write nothing.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "odbc/handles/OdbcConnection.h"
#include "odbc/handles/OdbcEnv.h"
#include "tests/support/WideTestSupport.h"

using namespace TessaleoLibrary;
using widetest::mixedText;
using widetest::mixedUtf8;
using widetest::ReadText;
using widetest::sweepTruncation;

namespace {

// A statement-like handle of a connection whose character set is UTF8.
class TestHandle : public OdbcObject {
public:
    // The owner is borrowed: the handle never deletes it, and the connection has to outlive the
    // handle.
    explicit TestHandle(OdbcConnection* owner) : owner(owner) {}
    OdbcConnection* getConnection() override { return owner; }
    int getType() override { return 2; }

private:
    OdbcConnection* owner;
};

// Holds a handle under a connection that is never opened, so the records come from postError or
// from a failing call and no server is involved. The addresses of these objects serve as the ODBC
// handles.
class WideDiagnosticsTest : public ::testing::Test {
protected:
    // No test here connects, so both conversion directions are set by hand. They have to be UTF-8
    // for mixedUtf8 to come back as mixedText.
    WideDiagnosticsTest()
    {
        connection.wcsToMbs = MorvexLibrary::utf8_wcstombs;
        connection.mbsToWcs = MorvexLibrary::utf8_mbstowcs;
    }

    // Reads the record count from the header, which is record 0. The count starts at -1, so a call
    // that writes nothing cannot pass for a handle without records.
    int records()
    {
        SQLINTEGER count = -1;
        SQLGetDiagFieldW(SQL_HANDLE_STMT, &handle, 0, SQL_DIAG_NUMBER, &count, 0, nullptr);
        return count;
    }

    // The order of these members matters: each later one takes the address of the one before it,
    // and destruction in reverse order removes the handle before its connection and the connection
    // before its environment.
    OdbcEnv env;
    OdbcConnection connection{&env};
    TestHandle handle{&connection};
};

const std::u16string driverPrefix = u"[ODBC Quenmora Driver]";

}  // namespace

TEST_F(WideDiagnosticsTest, MessagesAnswerEveryBufferSizeAndTheRecordsStay)
{
    handle.postError("42000", JString(mixedUtf8.c_str()));
    const std::u16string message = driverPrefix + mixedText;
    SQLWCHAR state[6];
    // The lambdas fit two functions to the one signature the sweep calls. SQLGetDiagRecW counts
    // buffer and length in characters and SQLGetDiagFieldW in bytes, which is where the two sweeps
    // differ in their second argument.
    ReadText<SQLSMALLINT> record = [&](SQLWCHAR* buffer, int bufferLength, SQLSMALLINT* length) {
        return SQLGetDiagRecW(SQL_HANDLE_STMT, &handle, 1, state, nullptr, buffer,
                              static_cast<SQLSMALLINT>(bufferLength), length);
    };
    sweepTruncation<SQLSMALLINT>(message, false, record, nullptr);
    ReadText<SQLSMALLINT> field = [&](SQLWCHAR* buffer, int bufferLength, SQLSMALLINT* length) {
        return SQLGetDiagFieldW(SQL_HANDLE_STMT, &handle, 1, SQL_DIAG_MESSAGE_TEXT, buffer,
                                static_cast<SQLSMALLINT>(bufferLength), length);
    };
    sweepTruncation<SQLSMALLINT>(message, true, field, nullptr);
    // A cut text is no record of its own.
    EXPECT_EQ(1, records());
}

TEST_F(WideDiagnosticsTest, StateIsFiveUnitsAndATerminator)
{
    handle.postError("42S02", JString("no such table"));
    SQLWCHAR state[8];
    std::fill(std::begin(state), std::end(state), widetest::fillUnit);
    SQLINTEGER native = -1;
    // With no message buffer and no length pointer the call succeeds rather than reporting a cut
    // text, so a caller can fetch the state and native code alone.
    ASSERT_EQ(SQL_SUCCESS,
              SQLGetDiagRecW(SQL_HANDLE_STMT, &handle, 1, state, &native, nullptr, 0, nullptr));
    EXPECT_EQ(u"42S02", widetest::text(state, 5));
    EXPECT_EQ(0, state[5]);
    EXPECT_EQ(widetest::fillUnit, state[6]);
    EXPECT_EQ(0, native);

    ReadText<SQLSMALLINT> field = [&](SQLWCHAR* buffer, int bufferLength, SQLSMALLINT* length) {
        return SQLGetDiagFieldW(SQL_HANDLE_STMT, &handle, 1, SQL_DIAG_SQLSTATE, buffer,
                                static_cast<SQLSMALLINT>(bufferLength), length);
    };
    sweepTruncation<SQLSMALLINT>(u"42S02", true, field, nullptr);
}

TEST_F(WideDiagnosticsTest, MissingRecordsAndEmptyTexts)
{
    handle.postError("01000", JString("general warning"));
    SQLWCHAR state[6];
    SQLWCHAR message[8];
    std::fill(std::begin(message), std::end(message), widetest::fillUnit);
    SQLSMALLINT length = -1;
    // Only one record was posted. Asking for the second gives SQL_NO_DATA but still fills the
    // outputs with "00000", an empty terminated text and length 0, so nothing stale is left for a
    // caller who ignores the return code.
    EXPECT_EQ(SQL_NO_DATA, SQLGetDiagRecW(SQL_HANDLE_STMT, &handle, 2, state, nullptr, message,
                                          8, &length));
    EXPECT_EQ(u"00000", widetest::text(state));
    EXPECT_EQ(0, message[0]);
    EXPECT_EQ(widetest::fillUnit, message[1]);
    EXPECT_EQ(0, length);

    // The dynamic function of a handle that ran no statement: an empty text, terminated.
    std::fill(std::begin(message), std::end(message), widetest::fillUnit);
    length = -1;
    // The buffer length is 16 because this function counts bytes: eight units of two bytes each.
    ASSERT_EQ(SQL_SUCCESS, SQLGetDiagFieldW(SQL_HANDLE_STMT, &handle, 0,
                                            SQL_DIAG_DYNAMIC_FUNCTION, message, 16, &length));
    EXPECT_EQ(0, message[0]);
    EXPECT_EQ(widetest::fillUnit, message[1]);
    EXPECT_EQ(0, length);
}

TEST_F(WideDiagnosticsTest, NegativeBufferLengthsOfTextsFail)
{
    handle.postError("42000", JString("syntax"));
    SQLWCHAR text[16];
    SQLSMALLINT length = -1;
    EXPECT_EQ(SQL_ERROR,
              SQLGetDiagRecW(SQL_HANDLE_STMT, &handle, 1, nullptr, nullptr, text, -1, &length));
    EXPECT_EQ(SQL_ERROR, SQLGetDiagFieldW(SQL_HANDLE_STMT, &handle, 1, SQL_DIAG_MESSAGE_TEXT,
                                          text, -2, &length));
    // SQLErrorW uses up the record it hands out, but a refused call must not: record 1 is still
    // read below, and the count is still 1.
    EXPECT_EQ(SQL_ERROR, SQLErrorW(SQL_NULL_HENV, SQL_NULL_HDBC, &handle, nullptr, nullptr, text,
                                   -1, &length));
    // The length of a number field means nothing.
    SQLINTEGER native = -1;
    EXPECT_EQ(SQL_SUCCESS,
              SQLGetDiagFieldW(SQL_HANDLE_STMT, &handle, 1, SQL_DIAG_NATIVE, &native, -1, nullptr));
    EXPECT_EQ(0, native);
    EXPECT_EQ(1, records());
}

TEST_F(WideDiagnosticsTest, ErrorHandsOutEachRecordOnceWithItsWholeLength)
{
    // A message far longer than what a ten-unit buffer is first offered.
    std::string longText;
    std::u16string longWide;
    // The text is built in both encodings side by side, so the expected UTF-16 message needs no
    // conversion by the code being tested.
    for (int n = 0; n < 40; ++n) {
        longText += mixedUtf8;
        longWide += mixedText;
    }
    handle.postError("42000", JString(longText.c_str()));
    handle.postError("01004", JString("second"));
    SQLWCHAR state[6];
    SQLWCHAR message[10];
    SQLSMALLINT length = -1;
    // Ten units hold nine characters and the terminator, so the call reports a cut text while
    // length gives the size of the whole message. The record is used up all the same: the next
    // call gives "01004", not the rest of the first text.
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, SQLErrorW(SQL_NULL_HENV, SQL_NULL_HDBC, &handle, state,
                                               nullptr, message, 10, &length));
    const std::u16string first = driverPrefix + longWide;
    EXPECT_EQ(static_cast<SQLSMALLINT>(first.size()), length);
    EXPECT_EQ(first.substr(0, 9), widetest::text(message));
    EXPECT_EQ(u"42000", widetest::text(state));

    SQLWCHAR second[64];
    ASSERT_EQ(SQL_SUCCESS, SQLErrorW(SQL_NULL_HENV, SQL_NULL_HDBC, &handle, state, nullptr,
                                     second, 64, &length));
    EXPECT_EQ(u"01004", widetest::text(state));
    EXPECT_EQ(driverPrefix + u"second", widetest::text(second));
    EXPECT_EQ(SQL_NO_DATA, SQLErrorW(SQL_NULL_HENV, SQL_NULL_HDBC, &handle, state, nullptr,
                                     second, 64, &length));
    EXPECT_EQ(u"00000", widetest::text(state));
    EXPECT_EQ(0, length);
}

TEST_F(WideDiagnosticsTest, EnvironmentRecordsNeedNoConnection)
{
    ASSERT_EQ(SQL_ERROR, SQLSetEnvAttr(&env, 12345, nullptr, 0));
    SQLWCHAR state[6];
    SQLWCHAR message[128];
    SQLSMALLINT length = -1;
    ASSERT_EQ(SQL_SUCCESS, SQLGetDiagRecW(SQL_HANDLE_ENV, &env, 1, state, nullptr, message, 128,
                                          &length));
    EXPECT_EQ(u"HYC00", widetest::text(state));
    EXPECT_EQ(driverPrefix + u"Optional feature not implemented", widetest::text(message));
    // SQLGetDiagRecW only looks at a record, so SQLErrorW still finds the same one here. That call
    // takes it away, and the next answers SQL_NO_DATA.
    ASSERT_EQ(SQL_SUCCESS, SQLErrorW(&env, SQL_NULL_HDBC, SQL_NULL_HSTMT, state, nullptr,
                                     message, 128, &length));
    EXPECT_EQ(static_cast<SQLSMALLINT>(widetest::text(message).size()), length);
    EXPECT_EQ(SQL_NO_DATA, SQLErrorW(&env, SQL_NULL_HDBC, SQL_NULL_HSTMT, state, nullptr,
                                     message, 128, &length));
}

TEST_F(WideDiagnosticsTest, EnumerationsLeaveTheBuffersAsTheyWere)
{
    using Enumerate = SQLRETURN (*)(SQLHENV, SQLUSMALLINT, SQLWCHAR*, SQLSMALLINT, SQLSMALLINT*,
                                    SQLWCHAR*, SQLSMALLINT, SQLSMALLINT*);
    // Both functions share one signature, so one loop covers them. The buffers have room and the
    // lengths start at -7, which no text length can be, so a write to either would show.
    for (Enumerate enumerate : {&SQLDataSourcesW, &SQLDriversW}) {
        SQLWCHAR first[8];
        SQLWCHAR second[8];
        std::fill(std::begin(first), std::end(first), widetest::fillUnit);
        std::fill(std::begin(second), std::end(second), widetest::fillUnit);
        SQLSMALLINT firstLength = -7;
        SQLSMALLINT secondLength = -7;
        EXPECT_EQ(SQL_NO_DATA, enumerate(&env, SQL_FETCH_FIRST, first, 8, &firstLength, second,
                                         8, &secondLength));
        EXPECT_EQ(-7, firstLength);
        EXPECT_EQ(-7, secondLength);
        for (int n = 0; n < 8; ++n) {
            EXPECT_EQ(widetest::fillUnit, first[n]);
            EXPECT_EQ(widetest::fillUnit, second[n]);
        }
    }
}
