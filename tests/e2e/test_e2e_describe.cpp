// End to end: search patterns and null arguments of the catalog functions, and the description
// of parameters, through unixODBC's driver manager on the test client library.

#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/CatalogScripts.h"
#include "tests/support/EndToEndSupport.h"

using endtoend::client;
using endtoend::sqlText;
using endtoend::states;

namespace cs = catalogscripts;

namespace {

// Connects one statement through the driver manager for each test. One test runs catalog functions
// and inspects the SQL text the driver prepared for them, which the test client has recorded; the
// other scripts parameter descriptions and checks how they come back in ODBC terms. Neither looks
// at result rows.
class EndToEndDescribeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env));
        ASSERT_EQ(SQL_SUCCESS, SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION,
                                             reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0));
        ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc));
        std::string in = endtoend::driverConnectString("/data/describe.db");
        ASSERT_EQ(SQL_SUCCESS, SQLDriverConnect(dbc, nullptr, sqlText(in.c_str()), SQL_NTS,
                                                nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT))
            << states(SQL_HANDLE_DBC, dbc);
        ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt));
    }

    void TearDown() override
    {
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        SQLDisconnect(dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, env);
    }

    // The number of prepare calls so far doubles as the ordinal of the latest one. Call it
    // straight after the function under test, before anything else prepares a statement.
    std::string lastPrepared()
    {
        int count = client().tc_call_count("isc_dsql_prepare");
        return client().callString(client().tc_find_call("isc_dsql_prepare", count), 0);
    }

    std::string stmtStates() { return states(SQL_HANDLE_STMT, stmt); }

    testclient::TestClientReset reset{client()};
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
};

// The condition as it must appear in the prepared text, with its closing newline. The value is
// inserted as given, so quotes have to be doubled by the caller.
std::string equals(const char* column, const std::string& value)
{
    return std::string(column) + " = '" + value + "'\n";
}

// A pattern becomes two alternatives: the value followed by a blank and anything, or the value
// alone. For "IT%" the first is like 'IT% %' and the second like 'IT%', both with the backslash as
// escape character. The text must match to the letter, including the newline.
std::string like(const char* column, const std::string& value)
{
    return std::string("(") + column + " like '" + value + " %' ESCAPE '\\' or " + column +
           " like '" + value + "' ESCAPE '\\')\n";
}

}  // namespace

// Patterns as ODBC gives them: % and _ as wildcards, a backslash before a wildcard taking it
// literally, a null pattern restricting nothing; the query asks the server accordingly.
TEST_F(EndToEndDescribeTest, PatternsReachTheCatalogQueries)
{
    // Both catalog queries are scripted up front because the cases below mix SQLColumns and
    // SQLProcedures.
    cs::script(client(), cs::columns(), {});
    cs::script(client(), cs::procedures(), {});
    struct Case {
        const char* what;
        // Deferred so that each function runs in its own turn of the loop; the statement can hold
        // only one open cursor at a time.
        std::function<SQLRETURN()> call;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    // A percent sign leads to LIKE, and an escaped underscore keeps its backslash there.
    // ITEM_LINES, with a bare underscore and no percent sign, is expected as a plain equality. The
    // quote in O'HARA% arrives doubled, as an SQL literal requires.
    const Case cases[] = {
        {"percent",
         [&] {
             return SQLColumns(stmt, nullptr, 0, nullptr, 0, sqlText("IT%"), SQL_NTS, nullptr,
                               0);
         },
         {like("rfr.rdb$relation_name", "IT%")},
         {"(rfr.rdb$field_name like", "rfr.rdb$field_name ="}},
        {"an escaped underscore",
         [&] {
             return SQLColumns(stmt, nullptr, 0, nullptr, 0, sqlText("ITEMS"), SQL_NTS,
                               sqlText("A\\_B%"), SQL_NTS);
         },
         {equals("rfr.rdb$relation_name", "ITEMS"), like("rfr.rdb$field_name", "A\\_B%")},
         {}},
        {"a name with an underscore",
         [&] {
             return SQLColumns(stmt, nullptr, 0, nullptr, 0, sqlText("ITEM_LINES"), SQL_NTS,
                               nullptr, 0);
         },
         {equals("rfr.rdb$relation_name", "ITEM_LINES")},
         {}},
        {"null patterns",
         [&] { return SQLProcedures(stmt, nullptr, 0, nullptr, 0, nullptr, 0); },
         {},
         {"proc.rdb$owner_name =", "(proc.rdb$owner_name like", "proc.rdb$procedure_name =",
          "(proc.rdb$procedure_name like"}},
        {"a schema and a quote",
         [&] {
             return SQLProcedures(stmt, nullptr, 0, sqlText("SYSDBA"), SQL_NTS,
                                  sqlText("O'HARA%"), SQL_NTS);
         },
         {equals("proc.rdb$owner_name", "SYSDBA"), like("proc.rdb$procedure_name", "O''HARA%")},
         {}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(SQL_SUCCESS, c.call()) << c.what << ": " << stmtStates();
        // Read before the next case, whose own prepare would become the latest.
        std::string text = lastPrepared();
        for (const std::string& piece : c.present)
            EXPECT_NE(std::string::npos, text.find(piece)) << c.what << ": " << piece;
        for (const std::string& piece : c.absent)
            EXPECT_EQ(std::string::npos, text.find(piece)) << c.what << ": " << piece;
        // Without this the next catalog call would fail on the cursor that is still open.
        EXPECT_EQ(SQL_SUCCESS, SQLCloseCursor(stmt));
    }

    // The table is no pattern and cannot be left out where ODBC says so.
    int prepares = client().tc_call_count("isc_dsql_prepare");
    // A null table name is refused with HY009, whereas the null patterns above simply add no
    // condition.
    EXPECT_EQ(SQL_ERROR, SQLPrimaryKeys(stmt, nullptr, 0, nullptr, 0, nullptr, 0));
    EXPECT_EQ("HY009", stmtStates());
    EXPECT_EQ(SQL_ERROR, SQLStatistics(stmt, nullptr, 0, nullptr, 0, nullptr, 0, SQL_INDEX_ALL,
                                       SQL_QUICK));
    EXPECT_EQ("HY009", stmtStates());
    // The unchanged count shows that both calls were refused before any statement reached the
    // client library.
    EXPECT_EQ(prepares, client().tc_call_count("isc_dsql_prepare"));
}

// Scripts three parameters in the client library's terms and expects SQLNumParams and
// SQLDescribeParam to translate them. The script matches the exact text, so the same string has to
// be prepared.
TEST_F(EndToEndDescribeTest, ParametersAreDescribed)
{
    const char* text = "insert into items (id, name, price) values (?, ?, ?)";
    int id = client().tc_sql_script(text, TC_MATCH_EXACT, isc_info_sql_stmt_insert);
    // The added 1 marks a parameter as nullable, and the first lacks it. The 80 bytes of the
    // second are 20 characters of up to 4 bytes. The scale of -2 on the 64-bit integer makes it a
    // NUMERIC with 2 decimal digits.
    for (TcColumn param : {TcColumn{ISC_SQL_LONG, 0, 0, 4, "", "", "", ""},
                           TcColumn{ISC_SQL_VARYING + 1, 0, 4, 80, "", "", "", ""},
                           TcColumn{ISC_SQL_INT64 + 1, -2, 1, 8, "", "", "", ""}})
        ASSERT_EQ(0, client().tc_sql_add_param(id, &param));
    ASSERT_EQ(SQL_SUCCESS, SQLPrepare(stmt, sqlText(text), SQL_NTS)) << stmtStates();
    SQLSMALLINT count = 0;
    ASSERT_EQ(SQL_SUCCESS, SQLNumParams(stmt, &count));
    EXPECT_EQ(3, count);
    struct Expected {
        SQLSMALLINT type;
        SQLULEN size;
        SQLSMALLINT digits;
        SQLSMALLINT nullable;
    };
    const Expected expected[] = {{SQL_INTEGER, 10, 0, SQL_NO_NULLS},
                                 {SQL_WVARCHAR, 20, 0, SQL_NULLABLE},
                                 {SQL_NUMERIC, 18, 2, SQL_NULLABLE}};
    // Parameters are numbered from 1, the expectations from 0.
    for (SQLUSMALLINT n = 1; n <= 3; ++n) {
        // Preset to values no expectation contains, so an output the driver leaves unset fails the
        // comparison; size is unsigned and gets a byte pattern instead of -1.
        SQLSMALLINT type = -1, digits = -1, nullable = -1;
        SQLULEN size;
        std::memset(&size, 0xAB, sizeof size);
        ASSERT_EQ(SQL_SUCCESS, SQLDescribeParam(stmt, n, &type, &size, &digits, &nullable))
            << stmtStates();
        EXPECT_EQ(expected[n - 1].type, type) << n;
        EXPECT_EQ(expected[n - 1].size, size) << n;
        EXPECT_EQ(expected[n - 1].digits, digits) << n;
        EXPECT_EQ(expected[n - 1].nullable, nullable) << n;
    }
    SQLSMALLINT type = 0;
    // Number 4 is one past the last parameter. The null outputs must not matter, since the call
    // has to stop at the bad number.
    EXPECT_EQ(SQL_ERROR, SQLDescribeParam(stmt, 4, &type, nullptr, nullptr, nullptr));
    EXPECT_EQ("07009", stmtStates());
}
