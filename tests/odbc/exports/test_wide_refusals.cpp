// Lengths the wide functions refuse, called directly (the driver manager checks some of them
// itself): a negative text length other than SQL_NTS, and a negative buffer length for a text
// result, answer "HY090" before any text is read or anything reaches the server.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/OdbcHandleTestSupport.h"
#include "tests/support/WideTestSupport.h"

using namespace TessaleoLibrary;

namespace {

class WideRefusalTest : public handletest::OdbcHandleTest {};

}  // namespace

TEST_F(WideRefusalTest, NegativeLengthsAreRefusedBeforeAnyTextIsRead)
{
    OdbcStatement* statement = this->statement();
    OdbcDesc* descriptor = this->descriptor();
    SQLHANDLE idle = nullptr;
    // A second connection that is allocated but not connected, for the connect functions, which
    // are meant for a connection that is not open yet.
    ASSERT_EQ(SQL_SUCCESS, allocateHandle(SQL_HANDLE_DBC, env.get(), &idle));
    // Two units and no terminator: reading them as a terminated text would run past them.
    SQLWCHAR text[2] = {widetest::fillUnit, widetest::fillUnit};
    SQLWCHAR out[8];
    SQLSMALLINT shortLength = 0;
    SQLINTEGER length = 0;
    // The handle is where the call's records are looked up. The call is stored rather than made,
    // so the loop can take the server call count before and after it; the lambdas capture locals
    // by reference and so may only run inside this test.
    struct Case {
        const char* what;
        OdbcObject* handle;
        std::function<SQLRETURN()> call;
    };
    const Case cases[] = {
        {"SQLConnectW", static_cast<OdbcObject*>(idle),
         [&] { return SQLConnectW(idle, text, -5, nullptr, 0, nullptr, 0); }},
        {"SQLDriverConnectW in", static_cast<OdbcObject*>(idle),
         [&] {
             // The output buffer is valid here, so only the length of the input text can cause the
             // refusal.
             return SQLDriverConnectW(idle, nullptr, text, -5, out, 8, &shortLength,
                                      SQL_DRIVER_NOPROMPT);
         }},
        {"SQLDriverConnectW out", static_cast<OdbcObject*>(idle),
         [&] {
             // The reverse case: a terminated text with SQL_NTS, which is negative but allowed,
             // leaves the output length of -1 as the only thing to refuse.
             std::vector<SQLWCHAR> in = widetest::wide(u"DBNAME=/data/x.db");
             return SQLDriverConnectW(idle, nullptr, in.data(), SQL_NTS, out, -1, &shortLength,
                                      SQL_DRIVER_NOPROMPT);
         }},
        {"SQLBrowseConnectW", static_cast<OdbcObject*>(idle),
         [&] { return SQLBrowseConnectW(idle, text, -2, out, 8, &shortLength); }},
        {"SQLNativeSqlW in", connection,
         [&] { return SQLNativeSqlW(connection, text, -5, out, 8, &length); }},
        {"SQLNativeSqlW out", connection,
         [&] {
             std::vector<SQLWCHAR> in = widetest::wide(u"select 1 from t");
             return SQLNativeSqlW(connection, in.data(), SQL_NTS, out, -1, &length);
         }},
        {"SQLPrepareW", statement, [&] { return SQLPrepareW(statement, text, -5); }},
        {"SQLExecDirectW", statement, [&] { return SQLExecDirectW(statement, text, -4); }},
        {"SQLSetCursorNameW", statement, [&] { return SQLSetCursorNameW(statement, text, -2); }},
        {"SQLGetCursorNameW", statement,
         [&] { return SQLGetCursorNameW(statement, out, -1, &shortLength); }},
        {"SQLSetConnectAttrW", connection,
         [&] { return SQLSetConnectAttrW(connection, SQL_ATTR_CURRENT_CATALOG, text, -5); }},
        {"SQLGetConnectAttrW", connection,
         [&] {
             return SQLGetConnectAttrW(connection, SQL_ATTR_CURRENT_CATALOG, out, -1, &length);
         }},
        {"SQLGetInfoW", connection,
         [&] { return SQLGetInfoW(connection, SQL_DBMS_NAME, out, -1, &shortLength); }},
        {"SQLGetStmtAttrW", statement,
         [&] { return SQLGetStmtAttrW(statement, 11999, out, -1, &length); }},
        {"SQLSetDescFieldW", descriptor,
         [&] { return SQLSetDescFieldW(descriptor, 1, SQL_DESC_NAME, text, -5); }},
        {"SQLGetDescFieldW", descriptor,
         [&] { return SQLGetDescFieldW(descriptor, 1, SQL_DESC_NAME, out, -1, &length); }},
        {"SQLGetDescRecW", descriptor,
         [&] {
             return SQLGetDescRecW(descriptor, 1, out, -1, &shortLength, nullptr, nullptr,
                                   nullptr, nullptr, nullptr, nullptr);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Equal counts on both sides show that the refused call made none.
        int before = calls(nullptr);
        EXPECT_EQ(SQL_ERROR, c.call());
        // Several cases share the same statement, connection or descriptor, yet each expects
        // exactly one state, so a call has to drop the records of the one before.
        EXPECT_EQ(handletest::States{"HY090"}, handletest::states(*c.handle));
        EXPECT_EQ(before, calls(nullptr));
    }
    // This test allocated the idle connection, so it deletes it, and only after the loop because
    // table entries point at it. The void pointer goes through OdbcObject, the type by which the
    // table also reads it, before the cast down to the connection.
    delete static_cast<OdbcConnection*>(static_cast<OdbcObject*>(idle));
}

TEST_F(WideRefusalTest, LengthsOfOtherValuesPassAsTheAnsiFunctionsTakeThem)
{
    OdbcStatement* statement = this->statement();
    // A statement attribute that is a number, read with SQL_IS_UINTEGER as its length.
    SQLULEN rows = 99;
    // SQL_IS_UINTEGER is -5, the same number that is refused above as a text length. For a numeric
    // attribute it names the value's type, so the length check must depend on the attribute and
    // not on the sign alone.
    ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttrW(statement, SQL_ATTR_MAX_ROWS,
                                           reinterpret_cast<SQLPOINTER>(25), SQL_IS_UINTEGER));
    ASSERT_EQ(SQL_SUCCESS,
              SQLGetStmtAttrW(statement, SQL_ATTR_MAX_ROWS, &rows, SQL_IS_UINTEGER, nullptr));
    EXPECT_EQ(25u, rows);
    // A connection attribute that is a number.
    SQLUINTEGER autoCommit = 99;
    // Nothing in this test sets the attribute, so the expected value is the state the fixture's
    // connection starts with.
    ASSERT_EQ(SQL_SUCCESS, SQLGetConnectAttrW(connection, SQL_ATTR_AUTOCOMMIT, &autoCommit,
                                              SQL_IS_UINTEGER, nullptr));
    EXPECT_EQ(static_cast<SQLUINTEGER>(SQL_AUTOCOMMIT_ON), autoCommit);
    // An information item that is a number ignores the length.
    SQLUSMALLINT maximum = 0;
    // Here -1 comes with a 16-bit number, so it is not refused as a buffer length and the item is
    // still written.
    ASSERT_EQ(SQL_SUCCESS,
              SQLGetInfoW(connection, SQL_MAX_CURSOR_NAME_LEN, &maximum, -1, nullptr));
    EXPECT_EQ(31, maximum);
}
