// SQLBulkOperations on the statement handle over the test client library: the states it refuses,
// and the end of its auxiliary statement, which belongs to the statement alone, in every order
// in which the connection, the statement and the cursor may end (run under the sanitizers, a
// second deletion is a failure).

#include <gtest/gtest.h>

#include <string>

#include "tests/support/OdbcHandleTestSupport.h"

using namespace TessaleoLibrary;
using handletest::sql;
using handletest::States;
using handletest::states;

namespace {

class OdbcBulkTest : public handletest::OdbcHandleTest {
protected:
    void SetUp() override
    {
        handletest::OdbcHandleTest::SetUp();
        testclient::StatementScript(client(), "select id from items")
            .column(ISC_SQL_LONG, 0, 0, 4, "ID", "ITEMS")
            .row({"1"});
        int id = client().tc_sql_script("INSERT INTO \"ITEMS\"( \"ID\") values (?)",
                                        TC_MATCH_EXACT, isc_info_sql_stmt_insert);
        TcColumn param{ISC_SQL_LONG, 0, 0, 4, "", "", "", ""};
        client().tc_sql_add_param(id, &param);
        client().tc_sql_counts(id, 1, 0, 0, 0);
    }

    // A statement with an open result, a bound column and one SQL_ADD done.
    OdbcStatement* bulkAdded(OdbcConnection* on = nullptr)
    {
        OdbcStatement* made = statement(on);
        EXPECT_EQ(SQL_SUCCESS, made->sqlExecDirect(sql("select id from items"), SQL_NTS));
        EXPECT_EQ(SQL_SUCCESS, made->sqlBindCol(1, SQL_C_SLONG, &value, 0, &indicator));
        EXPECT_EQ(SQL_SUCCESS, made->sqlBulkOperations(SQL_ADD))
            << (states(*made).empty() ? "" : states(*made)[0]);
        EXPECT_NE(nullptr, made->auxiliaryStatement);
        return made;
    }

    // The auxiliary statement is not one of the connection's statements.
    static bool listed(OdbcConnection* on, OdbcStatement* statement)
    {
        for (OdbcObject* handle = on->statements; handle; handle = handle->next)
            if (handle == statement)
                return true;
        return false;
    }

    SQLINTEGER value = 41;
    SQLLEN indicator = 0;
};

}  // namespace

TEST_F(OdbcBulkTest, OperationsNeedAnOpenResult)
{
    OdbcStatement* stmt = statement();
    EXPECT_EQ(SQL_ERROR, stmt->sqlBulkOperations(SQL_ADD));
    EXPECT_EQ(States{"24000"}, states(*stmt));
    ASSERT_EQ(SQL_SUCCESS, stmt->sqlExecDirect(sql("select id from items"), SQL_NTS));
    for (int operation : {SQL_UPDATE_BY_BOOKMARK, SQL_DELETE_BY_BOOKMARK, 99}) {
        EXPECT_EQ(SQL_ERROR, stmt->sqlBulkOperations(operation)) << operation;
        EXPECT_EQ(States{"IM001"}, states(*stmt)) << operation;
    }
    // A forward-only cursor has no bookmarks to fetch at.
    EXPECT_EQ(SQL_ERROR, stmt->sqlBulkOperations(SQL_FETCH_BY_BOOKMARK));
    EXPECT_EQ(States{"IM001"}, states(*stmt));
}

TEST_F(OdbcBulkTest, TheAuxiliaryStatementIsTheStatementsAlone)
{
    OdbcStatement* stmt = bulkAdded();
    EXPECT_FALSE(listed(connection, stmt->auxiliaryStatement));
    EXPECT_TRUE(listed(connection, stmt));
    // Binding again makes the next SQL_ADD build its statement from the new bindings.
    EXPECT_EQ(SQL_SUCCESS, stmt->sqlBindCol(1, SQL_C_SLONG, &value, 0, &indicator));
    EXPECT_EQ(nullptr, stmt->auxiliaryStatement);
    EXPECT_EQ(SQL_SUCCESS, stmt->sqlBulkOperations(SQL_ADD));
    EXPECT_FALSE(listed(connection, stmt->auxiliaryStatement));
}

TEST_F(OdbcBulkTest, EveryTeardownOrderEndsTheAuxiliaryStatementOnce)
{
    enum Order { disconnect, deleteConnection, closeCursor, freeStatement, unbind };
    for (Order order : {disconnect, deleteConnection, closeCursor, freeStatement, unbind}) {
        SCOPED_TRACE(order);
        OdbcConnection* on = openConnection("/data/bulk.db");
        OdbcStatement* stmt = bulkAdded(on);
        int frees = calls("isc_dsql_free_statement");
        switch (order) {
        case disconnect:
            // With the cursor open: the connection ends its statements, and they theirs.
            EXPECT_EQ(SQL_SUCCESS, on->sqlDisconnect());
            EXPECT_EQ(nullptr, on->statements);
            delete on;
            break;
        case deleteConnection:
            delete on;
            break;
        case closeCursor:
            EXPECT_EQ(SQL_SUCCESS, stmt->sqlCloseCursor());
            EXPECT_EQ(nullptr, stmt->auxiliaryStatement);
            delete on;
            break;
        case freeStatement:
            delete stmt;
            EXPECT_EQ(SQL_SUCCESS, on->sqlDisconnect());
            delete on;
            break;
        case unbind:
            EXPECT_EQ(SQL_SUCCESS, stmt->sqlFreeStmt(SQL_UNBIND));
            EXPECT_EQ(nullptr, stmt->auxiliaryStatement);
            delete on;
            break;
        }
        // The select's and the insert's server statements were both freed.
        EXPECT_LE(frees + 2, calls("isc_dsql_free_statement"));
    }
}
