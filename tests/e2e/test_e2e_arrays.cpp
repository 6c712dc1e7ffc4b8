// End to end: server array columns of the built driver through unixODBC's driver manager, on
// the test client library's array store: a two-dimensional numeric(9,2) array bound as text,
// read with SQLGetData as narrow and wide text and as its elements' bytes, and a NULL.

#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/EndToEndSupport.h"
#include "tests/testclient/TestClientArrays.h"

using endtoend::client;
using endtoend::sqlText;
using endtoend::states;

namespace {

constexpr SQLLEN filledLength = static_cast<SQLLEN>(0xABABABABABABABABull);

class EndToEndArraysTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env));
        ASSERT_EQ(SQL_SUCCESS, SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION,
                                             reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0));
        ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc));
        std::string in = endtoend::driverConnectString("/data/arrays.db");
        ASSERT_EQ(SQL_SUCCESS, SQLDriverConnect(dbc, nullptr, sqlText(in.c_str()), SQL_NTS,
                                                nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT))
            << states(SQL_HANDLE_DBC, dbc);
        ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt));
    }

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

    testclient::TestClientReset reset{client()};
    testclient::TestClientArrays arrays{client().handle()};
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
};

TEST_F(EndToEndArraysTest, ArrayColumnsReadAsTextAndAsTheirElements)
{
    arrays.column("ARR_T", "A_NUM2", 8, -2, 4, {{1, 2}, {1, 2}});
    std::vector<unsigned char> elements;
    for (int32_t value : {12345, -5, 0, 2147483647}) {
        unsigned char bytes[4];
        std::memcpy(bytes, &value, 4);
        elements.insert(elements.end(), bytes, bytes + 4);
    }
    ISC_QUAD id = arrays.store("ARR_T", "A_NUM2", elements);
    std::string number = std::to_string((static_cast<unsigned long long>(id.gds_quad_high) << 32) | id.gds_quad_low);
    testclient::StatementScript(client(), "select a_num2 from arr_t")
        .column(541, 0, 0, 8, "A_NUM2", "ARR_T")
        .row({number.c_str()})
        .row({nullptr});
    const std::string text = "{123.45,-0.05,0.00,21474836.47}";

    ASSERT_EQ(SQL_SUCCESS, SQLExecDirect(stmt, sqlText("select a_num2 from arr_t"), SQL_NTS))
        << states(SQL_HANDLE_STMT, stmt);
    char bound[64];
    SQLLEN boundLength = filledLength;
    ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 1, SQL_C_CHAR, bound, sizeof bound, &boundLength));
    ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt)) << states(SQL_HANDLE_STMT, stmt);
    EXPECT_EQ(static_cast<SQLLEN>(text.size()), boundLength);
    EXPECT_EQ(text, bound);

    // Narrow text in pieces of 8 bytes.
    std::string pieces;
    char piece[8];
    SQLLEN length = filledLength;
    SQLRETURN rc;
    while ((rc = SQLGetData(stmt, 1, SQL_C_CHAR, piece, sizeof piece, &length)) != SQL_NO_DATA) {
        ASSERT_TRUE(rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) << states(SQL_HANDLE_STMT, stmt);
        pieces += piece;
    }
    EXPECT_EQ(text, pieces);

    // Wide text: 2-byte units, the length in bytes.
    SQLWCHAR wide[64];
    length = filledLength;
    ASSERT_EQ(SQL_SUCCESS, SQLGetData(stmt, 1, SQL_C_WCHAR, wide, sizeof wide, &length));
    EXPECT_EQ(static_cast<SQLLEN>(2 * text.size()), length);
    EXPECT_EQ(text, std::string(wide, wide + text.size()));

    // The elements' bytes.
    unsigned char bytes[32];
    std::memset(bytes, 0xAB, sizeof bytes);
    length = filledLength;
    ASSERT_EQ(SQL_SUCCESS, SQLGetData(stmt, 1, SQL_C_BINARY, bytes, sizeof bytes, &length));
    EXPECT_EQ(16, length);
    EXPECT_EQ(elements, std::vector<unsigned char>(bytes, bytes + 16));
    EXPECT_EQ(0xAB, bytes[16]);

    ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt));
    EXPECT_EQ(SQL_NULL_DATA, boundLength);
    EXPECT_EQ(SQL_NO_DATA, SQLFetch(stmt));
}

}  // namespace
