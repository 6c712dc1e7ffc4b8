// The end of a connection's work: which transactions count as pending, what closing rolls back
// before it detaches, and a detach the server refuses.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "access/connection/CNodeParamTransaction.h"
#include "tests/support/StatementTestSupport.h"

using namespace MorvexLibrary;
using namespace stmttest;
using testclient::StatementScript;

namespace {

const char updateText[] = "update t set x = 1";

class ConnectionEndTest : public StatementTest {
protected:
    // A statement running the declared local transaction the connection holds, with autocommit
    // off, its update executed.
    IscStatement* declaredUpdate()
    {
        const char tpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_nowait,
                            isc_tpb_concurrency};
        connection->localParamTransaction = new CNodeParamTransaction;
        connection->localParamTransaction->setTpbBuffer(tpb, sizeof(tpb));
        connection->localParamTransaction->autoCommit = false;
        IscStatement* update = statement();
        update->setActiveLocalParamTransaction();
        update->prepareStatement(updateText);
        update->execute();
        return update;
    }

    // Position of the last call of the entry point in the log.
    static int lastCall(const char* entry) { return callIndex(entry, calls(entry)); }

    // The connection is released here; the statements stay for the fixture.
    void closeConnection()
    {
        IscConnection* closing = connection;
        connection = nullptr;
        closing->release();
    }
};

}  // namespace

TEST_F(ConnectionEndTest, AStatementsDeclaredTransactionWithWorkIsPendingWork)
{
    StatementScript(client(), updateText, TC_MATCH_EXACT, 3);
    IscStatement* update = declaredUpdate();
    // The connection's own transaction holds nothing; the statement's does.
    EXPECT_FALSE(connection->transactionInfo.transactionPending);
    EXPECT_TRUE(connection->getTransactionPending());
    update->commitLocal();
    EXPECT_FALSE(connection->getTransactionPending());
}

TEST_F(ConnectionEndTest, SwitchingAutocommitOffLeavesTheRunningTransactionPending)
{
    StatementScript(client(), "select id from t", TC_MATCH_EXACT, 1)
        .column(ISC_SQL_LONG + 1, 0, 0, 4, "ID", "T");
    // Under autocommit the prepare starts a transaction that autocommit will end.
    prepared("select id from t");
    ASSERT_NE(connection->transactionInfo.transactionHandle, 0u);
    EXPECT_FALSE(connection->getTransactionPending());
    connection->setAutoCommit(false);
    // Work done from now on goes into it, and nothing will end it by itself.
    EXPECT_TRUE(connection->getTransactionPending());
    connection->setAutoCommit(true);
    EXPECT_FALSE(connection->getTransactionPending());
    EXPECT_EQ(connection->transactionInfo.transactionHandle, 0u);

    // Switching off with no transaction running leaves nothing pending.
    connection->setAutoCommit(false);
    EXPECT_FALSE(connection->getTransactionPending());
}

TEST_F(ConnectionEndTest, CloseRollsBackEveryOpenTransactionBeforeItDetaches)
{
    StatementScript(client(), updateText, TC_MATCH_EXACT, 3);
    declaredUpdate();
    isc_tr_handle local = client().call(lastCall("isc_start_transaction")).tr_out;
    connection->setAutoCommit(false);
    isc_tr_handle own = connection->startTransaction();
    isc_db_handle database = connection->databaseHandle;

    closeConnection();
    // Both were rolled back, then the detach went through: no work outlives the connection
    // and the attachment is not lost.
    ASSERT_EQ(calls("isc_rollback_transaction"), 2);
    std::vector<isc_tr_handle> rolledBack = {
        client().call(callIndex("isc_rollback_transaction", 1)).tr_in,
        client().call(callIndex("isc_rollback_transaction", 2)).tr_in};
    EXPECT_EQ(rolledBack, (std::vector<isc_tr_handle>{local, own}));
    EXPECT_EQ(calls("isc_commit_transaction"), 0);
    ASSERT_EQ(calls("isc_detach_database"), 1);
    EXPECT_GT(lastCall("isc_detach_database"), lastCall("isc_rollback_transaction"));
    EXPECT_EQ(client().call(lastCall("isc_detach_database")).result, 0);
    EXPECT_EQ(client().tc_handle_state(TC_DATABASE, database), TC_HANDLE_UNKNOWN);
}

TEST_F(ConnectionEndTest, ADetachTheServerRefusesIsReported)
{
    isc_db_handle database = connection->databaseHandle;
    client().tc_set_message(isc_open_trans, "cannot disconnect database with open transactions "
                                            "(@1 active)");
    ASSERT_EQ(client().scriptStatus("isc_detach_database", 1,
                                    {isc_arg_gds, isc_open_trans, isc_arg_number, 1, isc_arg_end}),
              0);
    IscConnection* closing = connection;
    connection = nullptr;
    SQLError refused = expectSqlError([&] { closing->release(); });
    EXPECT_EQ(refused.getQmcode(), isc_open_trans);
    EXPECT_STREQ(refused.getText(), "cannot disconnect database with open transactions (1 active)");
    // The handle is detached again, as a refused attachment needs.
    EXPECT_EQ(calls("isc_detach_database"), 2);
    EXPECT_EQ(client().tc_handle_state(TC_DATABASE, database), TC_HANDLE_UNKNOWN);

    // A clone holding the same attachment leaves the detach to the last holder.
    IscConnection* first = static_cast<IscConnection*>(createConnection());
    attachtest::Props props({{"user", "SYSDBA"}});
    first->openDatabase("/data/ref.db", props);
    Connection* copy = first->clone();
    first->release();
    EXPECT_EQ(calls("isc_detach_database"), 2);
    copy->release();
    EXPECT_EQ(calls("isc_detach_database"), 3);
}
