// The ODBC 2 connection options in their wide form, called directly (the driver manager maps
// them onto the attributes): text options within SQL_MAX_OPTION_STRING_LENGTH bytes, number
// options passed as they are.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/OdbcHandleTestSupport.h"
#include "tests/support/WideTestSupport.h"

using namespace TessaleoLibrary;

namespace {

class WideConnectOptionTest : public handletest::OdbcHandleTest {};

}  // namespace

TEST_F(WideConnectOptionTest, TextOptionsHaveTheRoomOfTheOptionString)
{
    // A database path of 200 characters: 400 bytes, more than the option's 256.
    const std::string path = "/data/" + std::string(191, 'd') + ".db";
    OdbcConnection* longNamed = openConnection(path.c_str());
    std::vector<SQLWCHAR> option(300, widetest::fillUnit);
    ASSERT_EQ(SQL_SUCCESS_WITH_INFO,
              SQLGetConnectOptionW(longNamed, SQL_CURRENT_QUALIFIER, option.data()));
    const size_t room = SQL_MAX_OPTION_STRING_LENGTH / 2;
    EXPECT_EQ(widetest::fromLatin1(path.substr(0, room - 1)),
              widetest::text(option.data(), room - 1));
    EXPECT_EQ(0, option[room - 1]);
    EXPECT_EQ(widetest::fillUnit, option[room]);
    EXPECT_EQ(handletest::States{"01004"}, handletest::states(*longNamed));

    std::fill(option.begin(), option.end(), widetest::fillUnit);
    ASSERT_EQ(SQL_SUCCESS, SQLGetConnectOptionW(connection, SQL_CURRENT_QUALIFIER, option.data()));
    EXPECT_EQ(u"/data/handles.db", widetest::text(option.data()));
    // Setting it is accepted and changes nothing.
    std::vector<SQLWCHAR> other = widetest::wide(u"/data/other.db");
    EXPECT_EQ(SQL_SUCCESS, SQLSetConnectOptionW(connection, SQL_CURRENT_QUALIFIER,
                                                reinterpret_cast<SQLULEN>(other.data())));
}

TEST_F(WideConnectOptionTest, NumberOptionsPassAsTheyAre)
{
    ASSERT_EQ(SQL_SUCCESS, SQLSetConnectOptionW(connection, SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF));
    SQLUINTEGER autoCommit = 99;
    ASSERT_EQ(SQL_SUCCESS, SQLGetConnectOptionW(connection, SQL_AUTOCOMMIT, &autoCommit));
    EXPECT_EQ(static_cast<SQLUINTEGER>(SQL_AUTOCOMMIT_OFF), autoCommit);
}
