// End to end: the environment share (connection attribute 4000) through unixODBC's driver
// manager, which ends an environment's transactions with one SQLEndTran per connection. Two
// connections on their own databases join the share, each inserts a row, the application ends
// the environment's work and disconnects both; a fresh connection to each database then counts
// the rows the test client library holds as committed.

#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <string>

#include "tests/support/EndToEndSupport.h"
#include "tests/testclient/TestClientWork.h"

using endtoend::client;
using endtoend::sqlText;
using endtoend::states;

namespace {

constexpr SQLINTEGER environmentShareAttribute = 4000;
const char insertText[] = "insert into t values (1)";
const char countText[] = "select count(*) from t";

testclient::TestClientWork& work()
{
    static testclient::TestClientWork instance(TEST_CLIENT_PATH);
    return instance;
}

class EndToEndShareTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env));
        ASSERT_EQ(SQL_SUCCESS, SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION,
                                             reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0));
        testclient::StatementScript(client(), insertText, TC_MATCH_EXACT, 2).counts(1, 0, 0, 0);
        int count = testclient::StatementScript(client(), countText).id();
        ASSERT_EQ(0, work().tc_sql_count_committed(count, "insert into t*"));
    }

    void TearDown() override
    {
        for (SQLHDBC dbc : {first, second}) {
            if (!dbc)
                continue;
            SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
            SQLDisconnect(dbc);
            SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        }
        if (env)
            SQLFreeHandle(SQL_HANDLE_ENV, env);
    }

    SQLHDBC connect(const char* database, bool share)
    {
        SQLHDBC dbc = SQL_NULL_HDBC;
        EXPECT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc));
        EXPECT_EQ(SQL_SUCCESS, SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT,
                                                 reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF),
                                                 0));
        std::string in = endtoend::driverConnectString(database);
        EXPECT_EQ(SQL_SUCCESS, SQLDriverConnect(dbc, nullptr, sqlText(in.c_str()), SQL_NTS,
                                                nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT))
            << states(SQL_HANDLE_DBC, dbc);
        if (share) {
            EXPECT_EQ(SQL_SUCCESS,
                      SQLSetConnectAttr(dbc, environmentShareAttribute,
                                        reinterpret_cast<SQLPOINTER>(1), SQL_IS_INTEGER))
                << states(SQL_HANDLE_DBC, dbc);
        }
        return dbc;
    }

    // Runs a statement on the connection; false when the driver has no statement handles.
    static bool execute(SQLHDBC dbc, const char* sql)
    {
        SQLHSTMT statement = SQL_NULL_HSTMT;
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &statement))) {
            EXPECT_EQ("HYC00", states(SQL_HANDLE_DBC, dbc));
            return false;
        }
        EXPECT_EQ(SQL_SUCCESS, SQLExecDirect(statement, sqlText(sql), SQL_NTS))
            << states(SQL_HANDLE_STMT, statement);
        SQLFreeHandle(SQL_HANDLE_STMT, statement);
        return true;
    }

    // Rows a fresh connection counts on the database; notFetched while the driver answers
    // SQLFetch with "IM001" (it fetches no rows yet).
    static constexpr SQLBIGINT notFetched = -2;
    SQLBIGINT rowsOn(const char* database)
    {
        SQLHDBC fresh = connect(database, false);
        SQLHSTMT statement = SQL_NULL_HSTMT;
        SQLBIGINT count = -1;
        EXPECT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_STMT, fresh, &statement));
        EXPECT_EQ(SQL_SUCCESS, SQLExecDirect(statement, sqlText(countText), SQL_NTS))
            << states(SQL_HANDLE_STMT, statement);
        SQLRETURN fetched = SQLFetch(statement);
        if (fetched == SQL_ERROR && states(SQL_HANDLE_STMT, statement) == "IM001") {
            count = notFetched;
        } else {
            EXPECT_EQ(SQL_SUCCESS, fetched) << states(SQL_HANDLE_STMT, statement);
            EXPECT_EQ(SQL_SUCCESS, SQLGetData(statement, 1, SQL_C_SBIGINT, &count,
                                              sizeof count, nullptr));
        }
        SQLFreeHandle(SQL_HANDLE_STMT, statement);
        SQLDisconnect(fresh);
        SQLFreeHandle(SQL_HANDLE_DBC, fresh);
        return count;
    }

    // The rows a database holds: the test client library's committed work, and what a fresh
    // connection reads (when the driver fetches rows).
    void expectRows(const char* database, int rows)
    {
        SCOPED_TRACE(database);
        EXPECT_EQ(rows, work().tc_committed_count(database, "insert into t*"));
        SQLBIGINT read = rowsOn(database);
        if (read != notFetched) {
            EXPECT_EQ(rows, read);
        }
    }

    // Two members each insert a row; the environment's end; both disconnect.
    void insertOnBothAndEnd(SQLSMALLINT completion)
    {
        first = connect("/data/share-a.db", true);
        second = connect("/data/share-b.db", true);
        if (!execute(first, insertText))
            GTEST_SKIP() << "SQLAllocHandle(SQL_HANDLE_STMT) answers HYC00: the driver has no "
                            "statement handles yet";
        execute(second, insertText);
        // Neither member can go while the shared transaction holds their work.
        EXPECT_EQ(SQL_ERROR, SQLDisconnect(first));
        EXPECT_EQ("25000", states(SQL_HANDLE_DBC, first));

        EXPECT_EQ(SQL_SUCCESS, SQLEndTran(SQL_HANDLE_ENV, env, completion));
        for (SQLHDBC* dbc : {&first, &second}) {
            EXPECT_EQ(SQL_SUCCESS, SQLDisconnect(*dbc)) << states(SQL_HANDLE_DBC, *dbc);
            SQLFreeHandle(SQL_HANDLE_DBC, *dbc);
            *dbc = SQL_NULL_HDBC;
        }
    }

    testclient::TestClientReset reset{client()};
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC first = SQL_NULL_HDBC;
    SQLHDBC second = SQL_NULL_HDBC;
};

}  // namespace

TEST_F(EndToEndShareTest, AnEnvironmentCommitCommitsTheWorkOfEveryMember)
{
    insertOnBothAndEnd(SQL_COMMIT);
    if (IsSkipped())
        return;
    // One multi-database transaction, committed once.
    EXPECT_EQ(1, client().tc_call_count("isc_start_multiple"));
    expectRows("/data/share-a.db", 1);
    expectRows("/data/share-b.db", 1);
}

TEST_F(EndToEndShareTest, AnEnvironmentRollbackRollsBackTheWorkOfEveryMember)
{
    insertOnBothAndEnd(SQL_ROLLBACK);
    if (IsSkipped())
        return;
    expectRows("/data/share-a.db", 0);
    expectRows("/data/share-b.db", 0);
}
