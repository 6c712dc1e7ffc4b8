// The environment share: the multi-database transaction over member connections, the
// declared-transaction store and the host name.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/support/AttachTestSupport.h"
#include "access/connection/Attachment.h"
#include "access/connection/EnvShare.h"
#include "access/Factories.h"
#include "access/connection/IscConnection.h"

using namespace MorvexLibrary;
using namespace attachtest;

namespace {

// The cast gives the tests the concrete type, whose databaseHandle, attachment and share they read
// directly. The caller owes the result one release().
IscConnection* newConnection()
{
    return static_cast<IscConnection*>(createConnection());
}

// Attached connections on their own databases; released (and so out of the share) at the end.
class EnvShareTest : public ::testing::Test {
protected:
    // The tests compare absolute call counts, so each must start from a fresh client. As a fixture
    // member it is rebuilt for each test and destroyed only after TearDown, so the releases there
    // still run under it.
    testclient::TestClientReset reset{client()};
    // Connections that TearDown still owes a release. A test that releases one itself must first
    // take it out of this list, or it would be released twice.
    std::vector<IscConnection*> connections;

    IscConnection* attached(const std::string& path)
    {
        IscConnection* connection = newConnection();
        Props props({{"user", "SYSDBA"}});
        connection->openDatabase(path.c_str(), props);
        connections.push_back(connection);
        return connection;
    }

    // environmentShare is global and outlives the test, so a member or a running transaction left
    // behind would spill into the next one. The two checks make the test that left it behind fail
    // instead.
    void TearDown() override
    {
        for (IscConnection* connection : connections)
            connection->release();
        connections.clear();
        EXPECT_EQ(environmentShare.getCountConnection(), 0);
        EXPECT_FALSE(environmentShare.isTransactionRunning());
    }

    // calls() gives the number of calls so far and callIndex() counts occurrences from 1, so
    // together they pick the latest call. tr_out is the handle that call handed back.
    static isc_tr_handle lastHandle(const char* entry)
    {
        return client().call(callIndex(entry, calls(entry))).tr_out;
    }
};

// Callers read the block after the vector passed here is gone, so the record has to hold its own
// copy. With the defaults it has an empty USING name and a block of length 0.
CNodeParamTransaction record(const std::string& name, const std::string& usingName = "",
                             std::vector<char> tpb = {})
{
    CNodeParamTransaction node;
    node.setName(name.data(), static_cast<int>(name.size()));
    node.setUsingName(usingName.data(), static_cast<int>(usingName.size()));
    node.setTpbBuffer(tpb.data(), static_cast<int>(tpb.size()));
    return node;
}

}  // namespace

// Traces one shared transaction through two members: the first start opens it on both databases,
// the second start only joins it, and whichever member ends it first ends it for both.
TEST_F(EnvShareTest, TwoConnectionsShareOneTransactionEndedOnce)
{
    IscConnection* a = attached("/data/a.db");
    IscConnection* b = attached("/data/b.db");
    a->setAutoCommit(false);
    b->setAutoCommit(false);
    a->connectionToEnvShare();
    b->connectionToEnvShare();
    ASSERT_TRUE(a->sharedInEnvironment);
    ASSERT_TRUE(b->sharedInEnvironment);
    EXPECT_EQ(environmentShare.getCountConnection(), 2);

    isc_tr_handle shared = a->startTransaction();
    ASSERT_NE(shared, 0u);
    EXPECT_EQ(calls("isc_start_multiple"), 1);
    EXPECT_EQ(calls("isc_start_transaction"), 0);
    int start = callIndex("isc_start_multiple");
    // Both databases must be named in this single call, because a transaction's set of databases
    // is fixed when it starts. The entries stand in joining order, a at 0 and b at 1, and each has
    // an empty parameter block.
    EXPECT_EQ(client().tc_call_number(start, 0), 2);
    EXPECT_EQ(client().tc_call_db(start, 0), a->databaseHandle);
    EXPECT_EQ(client().tc_call_db(start, 1), b->databaseHandle);
    EXPECT_TRUE(client().callBlock(start, 0).empty());
    EXPECT_TRUE(client().callBlock(start, 1).empty());
    EXPECT_EQ(lastHandle("isc_start_multiple"), shared);

    EXPECT_EQ(a->attachment->sharedTransactionHandle, shared);
    EXPECT_EQ(b->attachment->sharedTransactionHandle, shared);
    // The second member gets the running handle back without another server call, so the count of
    // isc_start_multiple stays at 1.
    EXPECT_EQ(b->startTransaction(), shared);
    EXPECT_EQ(calls("isc_start_multiple"), 1);
    // Work with autocommit off is pending on both: neither may be closed from under it.
    EXPECT_TRUE(a->getTransactionPending());
    EXPECT_TRUE(b->getTransactionPending());

    // A member's end is the shared transaction's end, for both; the other member's end of the
    // same work then finds nothing left.
    a->commitAuto();
    EXPECT_EQ(calls("isc_commit_transaction"), 1);
    EXPECT_EQ(client().call(callIndex("isc_commit_transaction")).tr_in, shared);
    EXPECT_EQ(client().tc_handle_state(TC_TRANSACTION, shared), TC_HANDLE_UNKNOWN);
    EXPECT_FALSE(environmentShare.isTransactionRunning());
    EXPECT_EQ(a->attachment->sharedTransactionHandle, 0u);
    EXPECT_EQ(b->attachment->sharedTransactionHandle, 0u);
    EXPECT_FALSE(a->getTransactionPending());
    EXPECT_FALSE(b->getTransactionPending());
    b->commitAuto();
    EXPECT_EQ(calls("isc_commit_transaction"), 1);

    // The next work starts a new multi-database transaction; a member's rollback ends it.
    isc_tr_handle next = b->startTransaction();
    EXPECT_EQ(calls("isc_start_multiple"), 2);
    EXPECT_NE(next, 0u);
    EXPECT_EQ(a->attachment->sharedTransactionHandle, next);
    // The first of these two rollbacks reaches the server and clears the shared handle. The second
    // finds no transaction, which is why the count below is 1 and not 2.
    b->rollback();
    a->rollbackAuto();
    EXPECT_EQ(calls("isc_rollback_transaction"), 1);
    EXPECT_FALSE(environmentShare.isTransactionRunning());
    environmentShare.sqlEndTran(1);  // nothing left
    EXPECT_EQ(calls("isc_rollback_transaction"), 1);
}

// Pending work is a state of the share, not of one member: it depends on the autocommit setting of
// the members that started or joined the transaction, and every member then reports the same
// answer.
TEST_F(EnvShareTest, WorkUnderAutocommitIsNotPendingAndAutocommitEndsTheSharedTransaction)
{
    IscConnection* a = attached("/data/a.db");
    IscConnection* b = attached("/data/b.db");
    b->setAutoCommit(false);
    a->connectionToEnvShare();
    b->connectionToEnvShare();
    a->startTransaction();
    // Only a, which is under autocommit, has started work so far. That b has autocommit off does
    // not count until b itself asks for the transaction.
    EXPECT_FALSE(a->getTransactionPending());
    EXPECT_FALSE(b->getTransactionPending());
    // A member with autocommit off leaves work for a later end.
    b->startTransaction();
    EXPECT_TRUE(a->getTransactionPending());
    EXPECT_TRUE(environmentShare.isWorkPending());
    // The automatic commit after a member's statement ends it for both.
    a->commitAuto();
    EXPECT_EQ(calls("isc_commit_transaction"), 1);
    EXPECT_FALSE(b->getTransactionPending());

    // Switching autocommit off while the shared transaction runs leaves its work pending.
    a->startTransaction();
    EXPECT_FALSE(environmentShare.isWorkPending());
    // The transaction was started under autocommit, so nothing was pending a line earlier. Once a
    // switches off, no automatic commit will end it, and the share has to turn its work into
    // pending work at that moment.
    a->setAutoCommit(false);
    EXPECT_TRUE(a->getTransactionPending());
    EXPECT_TRUE(b->getTransactionPending());
    // Without this end, TearDown would release a while b is still a member and work is pending,
    // the situation in which the closing test below sees the detach refused.
    environmentShare.rollback();
}

// Members of one share take part in one transaction, while another share's transaction runs beside
// it under its own handle. Ending either one must leave the other live.
TEST_F(EnvShareTest, EachEnvironmentsShareEndsOnlyItsOwnTransaction)
{
    // createShare() hands the test a reference of its own to each share, given back by the
    // release() calls at the end.
    EnvironmentShare* first = environmentShare.createShare();
    EnvironmentShare* second = environmentShare.createShare();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first, second);
    IscConnection* a = attached("/data/a.db");
    IscConnection* b = attached("/data/b.db");
    IscConnection* c = attached("/data/c.db");
    // The share has to be chosen before joining: connectionToEnvShare() enters whichever share the
    // connection points to, and a member can no longer change it.
    a->setEnvironmentShare(first);
    b->setEnvironmentShare(first);
    c->setEnvironmentShare(second);
    for (IscConnection* connection : {a, b, c}) {
        connection->setAutoCommit(false);
        connection->connectionToEnvShare();
    }
    EXPECT_EQ(first->getCountConnection(), 2);
    EXPECT_EQ(second->getCountConnection(), 1);
    EXPECT_EQ(environmentShare.getCountConnection(), 0);

    isc_tr_handle ab = a->startTransaction();
    isc_tr_handle own = c->startTransaction();
    EXPECT_NE(ab, own);
    EXPECT_EQ(b->startTransaction(), ab);
    // The first start covers a and b, so it names 2 databases. The second is c's alone and names
    // 1.
    EXPECT_EQ(client().tc_call_number(callIndex("isc_start_multiple", 1), 0), 2);
    EXPECT_EQ(client().tc_call_number(callIndex("isc_start_multiple", 2), 0), 1);

    b->commitAuto();
    EXPECT_EQ(client().tc_handle_state(TC_TRANSACTION, ab), TC_HANDLE_UNKNOWN);
    EXPECT_EQ(client().tc_handle_state(TC_TRANSACTION, own), TC_HANDLE_LIVE);
    EXPECT_TRUE(c->getTransactionPending());
    // The transaction of this share was already ended by b's commit, so the rollback has nothing
    // to do. In particular it must not reach the transaction of the other share.
    first->sqlEndTran(1);
    EXPECT_EQ(client().tc_handle_state(TC_TRANSACTION, own), TC_HANDLE_LIVE);
    c->rollbackAuto();
    EXPECT_EQ(client().tc_handle_state(TC_TRANSACTION, own), TC_HANDLE_UNKNOWN);

    // A connection that is a member keeps its share; the shares live while referenced.
    EXPECT_EQ(expectSqlError([&] { a->setEnvironmentShare(second); }).getSqlcode(),
              STATE_ERROR);
    first->release();
    second->release();
    // The test's own reference is gone, so the share is reached through the member and not through
    // first. It goes on living on the references of a and b until TearDown releases them.
    EXPECT_EQ(a->share->getCountConnection(), 2);  // still held by its members
}

TEST_F(EnvShareTest, ThreeMembersGiveThreeEntriesWithEmptyParameterBlocks)
{
    IscConnection* members[3] = {attached("/data/1.db"), attached("/data/2.db"),
                                 attached("/data/3.db")};
    for (IscConnection* member : members)
        member->connectionToEnvShare();
    // The last member starts the transaction, yet the entries checked below still run from the
    // first database to the third: their order comes from joining, not from who starts.
    isc_tr_handle shared = members[2]->startTransaction();
    int start = callIndex("isc_start_multiple");
    EXPECT_EQ(client().tc_call_number(start, 0), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(client().tc_call_db(start, i), members[i]->databaseHandle);
        EXPECT_TRUE(client().callBlock(start, i).empty());
        EXPECT_EQ(members[i]->attachment->sharedTransactionHandle, shared);
    }
    environmentShare.rollback();
}

TEST_F(EnvShareTest, OtherEndOperationsDoNothing)
{
    IscConnection* a = attached("/data/a.db");
    a->connectionToEnvShare();
    environmentShare.sqlEndTran(0);  // no transaction yet
    environmentShare.sqlEndTran(1);
    EXPECT_EQ(calls("isc_commit_transaction") + calls("isc_rollback_transaction"), 0);
    a->startTransaction();
    // Operation 0 commits and 1 rolls back; any other value is ignored. Here 2 and -1 arrive while
    // a transaction is running, so doing nothing means that it keeps running and neither end is
    // called.
    environmentShare.sqlEndTran(2);
    environmentShare.sqlEndTran(-1);
    EXPECT_EQ(calls("isc_commit_transaction") + calls("isc_rollback_transaction"), 0);
    EXPECT_TRUE(environmentShare.isTransactionRunning());
    environmentShare.sqlEndTran(1);
    EXPECT_EQ(calls("isc_rollback_transaction"), 1);
}

// Works on the member table directly with connections that were never opened. addConnection()
// accepts those, whereas connectionToEnvShare() refuses them.
TEST_F(EnvShareTest, Membership)
{
    std::vector<IscConnection*> plain;
    for (int i = 0; i < 17; ++i)
        plain.push_back(newConnection());

    EXPECT_TRUE(environmentShare.addConnection(plain[0]));
    // Adding a member again succeeds without taking a second slot, so the count stays at 1.
    EXPECT_TRUE(environmentShare.addConnection(plain[0]));
    EXPECT_EQ(environmentShare.getCountConnection(), 1);
    environmentShare.removeConnection(plain[5]);  // not a member
    EXPECT_EQ(environmentShare.getCountConnection(), 1);

    EXPECT_TRUE(environmentShare.addConnection(plain[1]));
    EXPECT_TRUE(environmentShare.addConnection(plain[2]));
    environmentShare.removeConnection(plain[0]);
    EXPECT_EQ(environmentShare.getCountConnection(), 2);
    // Removal closes the gap and keeps the order: from plain 0, 1, 2, taking out 0 leaves 1 and 2
    // in the first two slots and null in the third.
    EXPECT_EQ(environmentShare.connections[0], plain[1]);
    EXPECT_EQ(environmentShare.connections[1], plain[2]);
    EXPECT_EQ(environmentShare.connections[2], nullptr);

    // Two members are in already and this adds 14 more, numbers 3 to 16, which fills the table at
    // exactly 16.
    for (int i = 3; i < 17; ++i)
        EXPECT_TRUE(environmentShare.addConnection(plain[i])) << i;
    EXPECT_EQ(environmentShare.getCountConnection(), 16);
    EXPECT_FALSE(environmentShare.addConnection(plain[0]));  // a 17th
    // Membership is tested before the limit, so a full share still answers true for a connection
    // it holds.
    EXPECT_TRUE(environmentShare.addConnection(plain[5]));   // already a member
    EXPECT_EQ(environmentShare.getCountConnection(), 16);

    // An attached 17th connection keeps working in its own transactions.
    IscConnection* late = attached("/data/late.db");
    // A full share does not make joining throw, unlike joining during a running transaction. The
    // connection merely stays outside, and its next start goes through isc_start_transaction.
    late->connectionToEnvShare();
    EXPECT_FALSE(late->sharedInEnvironment);
    late->startTransaction();
    EXPECT_EQ(calls("isc_start_transaction"), 1);
    late->rollback();

    // These were put into the global share by hand, so they are taken out by hand before their
    // release, or the table could keep pointers to them. plain[0] is no member by now, and
    // removing a non-member changes nothing.
    for (IscConnection* connection : plain) {
        environmentShare.removeConnection(connection);
        connection->release();
    }
}

TEST_F(EnvShareTest, JoiningWhileTheSharedTransactionRunsIsRefused)
{
    IscConnection* a = attached("/data/a.db");
    IscConnection* b = attached("/data/b.db");
    a->connectionToEnvShare();
    isc_tr_handle shared = a->startTransaction();

    // The running transaction was started without b's database and cannot take it in later.
    // connectionToEnvShare() reports this as an error, while addConnection() just returns false,
    // and both leave b outside.
    SQLError error = expectSqlError([&] { b->connectionToEnvShare(); });
    EXPECT_EQ(error.getSqlcode(), STATE_ERROR);
    EXPECT_FALSE(b->sharedInEnvironment);
    EXPECT_FALSE(environmentShare.isMember(b));
    EXPECT_FALSE(environmentShare.addConnection(b));
    // Its work never runs under handle 0 or the shared handle of other databases.
    isc_tr_handle own = b->startTransaction();
    EXPECT_NE(own, 0u);
    EXPECT_NE(own, shared);
    EXPECT_EQ(calls("isc_start_transaction"), 1);
    b->rollback();

    // A member joining again is fine.
    a->connectionToEnvShare();
    EXPECT_TRUE(a->sharedInEnvironment);
    // With the transaction ended, the next start will name its databases afresh, so b can now
    // join.
    environmentShare.commit();
    b->connectionToEnvShare();  // after the end
    EXPECT_TRUE(b->sharedInEnvironment);
}

TEST_F(EnvShareTest, AMemberCannotLeaveWhileTheSharedTransactionRuns)
{
    IscConnection* a = attached("/data/a.db");
    IscConnection* b = attached("/data/b.db");
    a->connectionToEnvShare();
    b->connectionToEnvShare();
    isc_tr_handle shared = a->startTransaction();

    // Its database is in the transaction: it could not be detached until the others end it.
    EXPECT_EQ(expectSqlError([&] { a->connectionFromEnvShare(); }).getSqlcode(), STATE_ERROR);
    EXPECT_TRUE(a->sharedInEnvironment);
    EXPECT_EQ(a->attachment->sharedTransactionHandle, shared);
    EXPECT_EQ(b->startTransaction(), shared);

    b->commit();
    EXPECT_EQ(client().call(callIndex("isc_commit_transaction")).tr_in, shared);
    a->connectionFromEnvShare();
    EXPECT_FALSE(a->sharedInEnvironment);
    EXPECT_EQ(a->attachment->sharedTransactionHandle, 0u);
    // Outside the share, a starts a transaction on its own database alone, through
    // isc_start_transaction and with a handle of its own.
    isc_tr_handle own = a->startTransaction();
    EXPECT_NE(own, shared);
    EXPECT_EQ(calls("isc_start_transaction"), 1);
    a->rollback();

    // Joining again after the end starts a fresh shared transaction for it.
    a->connectionToEnvShare();
    isc_tr_handle fresh = a->startTransaction();
    EXPECT_NE(fresh, shared);
    EXPECT_EQ(calls("isc_start_multiple"), 2);
    environmentShare.rollback();
}

TEST_F(EnvShareTest, ClosingAMemberEndsWhatNobodyElseCanAndLeavesTheOthersWork)
{
    // The last member with uncommitted work: nobody could commit it any more.
    IscConnection* a = attached("/data/a.db");
    a->setAutoCommit(false);
    a->connectionToEnvShare();
    isc_tr_handle shared = a->startTransaction();
    // The test releases the connection itself, so the fixture must forget it first.
    connections.clear();
    a->release();
    EXPECT_EQ(calls("isc_rollback_transaction"), 1);
    EXPECT_EQ(client().call(callIndex("isc_rollback_transaction")).tr_in, shared);
    EXPECT_FALSE(environmentShare.isTransactionRunning());
    EXPECT_EQ(calls("isc_detach_database"), 1);
    EXPECT_EQ(client().call(callIndex("isc_detach_database")).result, 0);

    // A transaction without pending work is committed, so the database can be detached.
    IscConnection* b = attached("/data/b.db");
    IscConnection* c = attached("/data/c.db");
    b->connectionToEnvShare();
    c->connectionToEnvShare();
    // Both members are under autocommit, so nothing is pending and b's closing may commit the
    // transaction although c stays a member. The commit has to precede the detach, which the
    // server refuses while the database is in a transaction.
    shared = b->startTransaction();
    connections = {c};
    b->release();
    EXPECT_EQ(client().call(callIndex("isc_commit_transaction")).tr_in, shared);
    EXPECT_EQ(client().call(callIndex("isc_detach_database", calls("isc_detach_database"))).result,
              0);
    EXPECT_EQ(environmentShare.getCountConnection(), 1);

    // Another member's pending work is not rolled back behind its back: the detach of the
    // closing database is refused, and said so.
    IscConnection* d = attached("/data/d.db");
    d->connectionToEnvShare();
    c->setAutoCommit(false);
    // The start names the databases of both members, so d's database is now tied to a transaction
    // whose pending work belongs to c.
    c->startTransaction();
    connections = {c};
    int rollbacks = calls("isc_rollback_transaction");
    // The release throws, but only after d has left the share: the count below is back to 1, and
    // no rollback was sent for c's work.
    SQLError refused = expectSqlError([&] { d->release(); });
    EXPECT_EQ(refused.getQmcode(), isc_open_trans);
    EXPECT_EQ(calls("isc_rollback_transaction"), rollbacks);
    EXPECT_TRUE(c->getTransactionPending());
    EXPECT_EQ(environmentShare.getCountConnection(), 1);
    // The shut-down attachment fails the others' commit: the loss is reported there too.
    EXPECT_EQ(expectSqlError([&] { c->commit(); }).getQmcode(), isc_att_shutdown);
}

TEST_F(EnvShareTest, ClosingAMemberLeavesTheShare)
{
    IscConnection* a = attached("/data/a.db");
    a->connectionToEnvShare();
    EXPECT_TRUE(environmentShare.isMember(a));
    connections.clear();
    a->release();
    EXPECT_EQ(environmentShare.getCountConnection(), 0);
}

TEST_F(EnvShareTest, FailedStartAndCommit)
{
    IscConnection* a = attached("/data/a.db");
    IscConnection* b = attached("/data/b.db");
    a->connectionToEnvShare();
    b->connectionToEnvShare();

    client().tc_set_message(isc_lock_conflict, "lock conflict on no wait transaction");
    // Only the first call is made to fail, so the second start further down goes through. In
    // between, the failed start must leave neither a running transaction nor a handle on the
    // attachments, or that retry would be handed a dead one.
    ASSERT_EQ(client().tc_fail_call("isc_start_multiple", 1, isc_lock_conflict), 0);
    SQLError start = expectSqlError([&] { a->startTransaction(); });
    EXPECT_EQ(start.getQmcode(), isc_lock_conflict);
    EXPECT_STREQ(start.getText(), "lock conflict on no wait transaction");
    EXPECT_FALSE(environmentShare.isTransactionRunning());
    EXPECT_EQ(a->attachment->sharedTransactionHandle, 0u);

    isc_tr_handle shared = a->startTransaction();
    ASSERT_EQ(client().tc_fail_call("isc_commit_transaction", 1, isc_deadlock), 0);
    // A failed commit leaves the transaction alive on the server. The share therefore rolls back
    // the same handle and clears it from the members, yet the caller gets the commit's error, here
    // the deadlock.
    SQLError commit = expectSqlError([&] { environmentShare.sqlEndTran(0); });
    EXPECT_EQ(commit.getQmcode(), isc_deadlock);
    EXPECT_EQ(calls("isc_rollback_transaction"), 1);
    EXPECT_EQ(client().call(callIndex("isc_rollback_transaction")).tr_in, shared);
    EXPECT_FALSE(environmentShare.isTransactionRunning());
    EXPECT_EQ(b->attachment->sharedTransactionHandle, 0u);
}

TEST_F(EnvShareTest, OnlyMembersAreHandedTheSharedTransaction)
{
    IscConnection* a = attached("/data/a.db");
    // An attached connection that never joined gets an error and not a handle, since its database
    // is not part of the shared transaction.
    EXPECT_EQ(expectSqlError([&] { environmentShare.sharedHandleFor(a); }).getSqlcode(),
              STATE_ERROR);
    IscConnection* closed = newConnection();
    EXPECT_EQ(expectSqlError([&] { closed->connectionToEnvShare(); }).getSqlcode(), STATE_ERROR);
    closed->release();
}

TEST(EnvShareHost, HostNameIsTheLocalOne)
{
    char host[256] = {};
    // gethostname need not terminate a name that it cuts. Keeping back the last byte of the zeroed
    // array guarantees a terminated string.
    ASSERT_EQ(gethostname(host, sizeof(host) - 1), 0);
    EXPECT_STREQ(environmentShare.getDatabaseServerName(), host);
    EXPECT_STREQ(environmentShare.getDatabaseServerName(), host);
}

// ---------------------------------------------------------------------------------------------
// Declared-transaction records and the store

TEST(DeclaredTransactions, RecordsCopyTheirParameterBlock)
{
    CNodeParamTransaction first = record("name-a", "db-a", {3, 9, 2, 6});
    first.autoCommit = true;
    first.lockTimeout = 30;
    CNodeParamTransaction copy;
    copy = first;
    // Each record must own its block. With a shared pointer, remove() on the copy further down
    // would take the block from the original too.
    EXPECT_NE(copy.tpb, first.tpb);
    EXPECT_EQ(std::vector<char>(copy.tpb, copy.tpb + copy.tpbLength),
              (std::vector<char>{3, 9, 2, 6}));
    EXPECT_EQ(std::string(copy.name, copy.nameLength), "name-a");
    EXPECT_EQ(std::string(copy.usingName, copy.usingNameLength), "db-a");
    EXPECT_TRUE(copy.autoCommit);
    EXPECT_EQ(copy.lockTimeout, 30);
    CNodeParamTransaction& same = copy;
    // An assignment that freed its own block before copying would lose the data here, as source
    // and target are the same record.
    copy = same;  // self-assignment keeps the block
    EXPECT_EQ(copy.tpbLength, 4);
    copy.remove();
    EXPECT_EQ(copy.tpb, nullptr);
    EXPECT_EQ(copy.nameLength, 0);

    // Names are cut to 31 characters.
    std::string longName(40, 'n');
    CNodeParamTransaction cut = record(longName);
    EXPECT_EQ(cut.nameLength, CNodeParamTransaction::getMaxLengthName());
    EXPECT_EQ(CNodeParamTransaction::getMaxLengthName(), 31);
}

TEST(DeclaredTransactions, ComparatorOrder)
{
    auto compare = [](const CNodeParamTransaction& left, const CNodeParamTransaction& right) {
        return CParamTransactionComparator::compare(&left, &right);
    };
    // The name decides first and the USING name second. A text that is the beginning of another
    // orders before it, so "abc" comes before "abcd", and letter case is ignored in both parts.
    EXPECT_LT(compare(record("t1", "abc"), record("t1", "abcd")), 0);
    EXPECT_GT(compare(record("t1", "abcd"), record("t1", "abc")), 0);
    EXPECT_LT(compare(record("ab"), record("abc")), 0);
    EXPECT_LT(compare(record("abc"), record("abd")), 0);
    EXPECT_EQ(compare(record("ABC"), record("abc")), 0);
    EXPECT_EQ(compare(record("t1", "DB"), record("T1", "db")), 0);
    // Without a USING name a record orders first among those of its name; the order is
    // symmetric.
    EXPECT_LT(compare(record("t1"), record("t1", "db")), 0);
    EXPECT_GT(compare(record("t1", "db"), record("t1")), 0);
    // The USING name counts only between equal names: "t0" stays before "t1" however late its
    // USING name would sort.
    EXPECT_LT(compare(record("t0", "zzzz"), record("t1")), 0);
}

TEST(DeclaredTransactions, FilingTwiceReplacesAndLookupIgnoresCase)
{
    // The store belongs to the global share and nothing here takes the records out again, so the
    // names have to differ from those of other tests that use it.
    CNodeParamTransaction first = record("store_t1", "", {3, 9, 2, 6});
    environmentShare.addParamTransactionToList(first);
    CNodeParamTransaction second = record("store_t1", "", {3, 8, 15, 7, 18});
    second.autoCommit = true;
    environmentShare.addParamTransactionToList(second);

    CNodeParamTransaction key = record("STORE_T1");
    // A successful lookup overwrites the key with the filed record. The key comes back with the
    // second block, its autocommit setting and the spelling "store_t1" in place of the "STORE_T1"
    // it was asked with.
    ASSERT_TRUE(environmentShare.findParamTransactionFromList(key));
    EXPECT_EQ(std::vector<char>(key.tpb, key.tpb + key.tpbLength),
              (std::vector<char>{3, 8, 15, 7, 18}));
    EXPECT_TRUE(key.autoCommit);
    EXPECT_EQ(std::string(key.name, key.nameLength), "store_t1");

    // A reference without a USING name finds a transaction filed with one.
    CNodeParamTransaction withUsing = record("store_t2", "db1", {3, 9, 1, 6});
    environmentShare.addParamTransactionToList(withUsing);
    CNodeParamTransaction byName = record("Store_T2");
    ASSERT_TRUE(environmentShare.findParamTransactionFromList(byName));
    EXPECT_EQ(std::string(byName.usingName, byName.usingNameLength), "db1");
    // Only a key without a USING name matches any record of its name. A key that gives one must
    // match it, so "db2" does not find the record filed with "db1".
    CNodeParamTransaction otherUsing = record("store_t2", "db2");
    EXPECT_FALSE(environmentShare.findParamTransactionFromList(otherUsing));

    CNodeParamTransaction missing = record("store_absent");
    EXPECT_FALSE(environmentShare.findParamTransactionFromList(missing));
    EXPECT_EQ(missing.tpbLength, 0);
}

TEST(DeclaredTransactions, EveryFiledRecordIsFoundAgain)
{
    // Names with and without USING names in a mixed order: a comparator that is not a total
    // order files some records where a search cannot reach them, or out of order.
    std::mt19937 random(12345);
    std::vector<std::pair<std::string, std::string>> keys;
    // There are 40 names, each with no USING name or one of 7, so at most 320 different pairs.
    // Among 300 draws some repeat, which exercises replacing as well as inserting.
    for (int i = 0; i < 300; ++i) {
        std::string name = "fa" + std::to_string(random() % 40);
        std::string usingName = (random() % 3) ? "u" + std::to_string(random() % 7) : "";
        keys.emplace_back(name, usingName);
    }
    MList<CNodeParamTransaction, CParamTransactionComparator> store(5);
    for (const auto& key : keys) {
        CNodeParamTransaction node = record(key.first, key.second, {3});
        // A result of 0 or more is the index of an equal record; a negative one is the complement
        // of the index where a new record went in. Inserted at 3 it returns -4, and ~(-4) is 3.
        // Either way the slot is then filled by assignment.
        int index = store.SearchAndInsert(&node);
        *store[index < 0 ? ~index : index] = node;
    }
    // Strictly less, not less or equal: this proves the order and also that no key was filed
    // twice.
    for (int i = 1; i < store.GetCount(); ++i)
        EXPECT_LT(CParamTransactionComparator::compare(store[i - 1], store[i]), 0) << i;
    // Only the number of distinct keys is taken from this, so the sort need not agree with the
    // comparator. The keys are all lower case, so plain string equality and the comparator's
    // case-blind equality give the same count.
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    EXPECT_EQ(store.GetCount(), static_cast<int>(keys.size()));
    for (const auto& key : keys) {
        CNodeParamTransaction probe = record(key.first, key.second);
        int index = store.Search(&probe);
        ASSERT_GE(index, 0) << key.first << " using " << key.second;
        // Search() has to land on the exact pair. A probe without a USING name must reach the
        // record that has none, not a neighbour of the same name.
        EXPECT_EQ(std::string(store[index]->usingName, store[index]->usingNameLength), key.second);
    }
}
