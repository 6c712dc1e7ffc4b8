// The connection: factory, attach and create through it, transactions, autocommit and the
// automatic end over the statements listed on it.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/support/AttachTestSupport.h"
#include "access/connection/Attachment.h"
#include "access/connection/CNodeParamTransaction.h"
#include "access/connection/EnvShare.h"
#include "access/Factories.h"
#include "access/connection/IscConnection.h"
#include "access/connection/ListedStatement.h"

using namespace MorvexLibrary;
using namespace attachtest;

namespace {

const char databasePath[] = "/data/ref.db";

// The connection under test, ended at the end of the test.
struct ConnectionHolder {
    // The holder owns the one reference that createConnection gives. A test that releases the
    // connection itself must set this pointer to null, or the destructor would release it a second
    // time.
    IscConnection* connection = static_cast<IscConnection*>(createConnection());
    ~ConnectionHolder()
    {
        if (connection)
            connection->release();
    }
    IscConnection* operator->() { return connection; }
};

class ConnectionTest : public ::testing::Test {
protected:
    // Members are built in this order and destroyed in reverse. The client is therefore reset
    // before the connection is made, and `reset` is still there when the holder releases the
    // connection and its detach reaches the client.
    testclient::TestClientReset reset{client()};
    ConnectionHolder holder;
    // A plain copy of the holder's pointer that owns nothing. It dangles once the last reference
    // is gone.
    IscConnection* connection = holder.connection;

    // With the default user the open runs no administrator test, so it starts no transaction of
    // its own. The tests that count transaction calls from zero depend on this; another user
    // without a role would add a start and an end to their counts.
    void open(std::initializer_list<Setting> settings = {{"user", "SYSDBA"}})
    {
        Props props(settings);
        connection->openDatabase(databasePath, props);
    }

    isc_tr_handle lastTransaction(const char* entry = "isc_start_transaction")
    {
        return client().call(callIndex(entry, calls(entry))).tr_out;
    }
};

// A statement listed on a connection, recording what the connection asks of it.
class FakeStatement : public ListedStatement {
public:
    // The fakes of a test write to one shared vector, which shows the order of calls across
    // statements and not just within one. The vector must outlive each fake, because only a
    // reference is kept.
    FakeStatement(std::vector<std::string>& events, std::string name, bool cursor, bool local)
        : events(events), name(std::move(name)), cursor(cursor), local(local)
    {
    }

    void close() override { events.push_back(name + ".close"); }
    void freeStatementHandle() override { events.push_back(name + ".free"); }
    // Whether the statement has an open cursor or a local transaction is fixed at construction.
    // The connection reads both to decide how an automatic end treats the statement and which form
    // ends its own transaction.
    bool isActiveCursor() override { return cursor; }
    bool isActiveLocalTransaction() override { return local; }
    bool hasPendingLocalWork() override { return local && pendingLocal; }
    void commitLocal() override
    {
        // The event is recorded before the throw, so a failing local commit still shows up as a
        // visited statement.
        events.push_back(name + ".commitLocal");
        if (failLocal)
            throw SQLError(-901, 335544332, "%s", "local commit failed");
    }
    void rollbackLocal() override { events.push_back(name + ".rollbackLocal"); }
    void connectionClosed() override { events.push_back(name + ".connectionClosed"); }

    bool failLocal = false;
    bool pendingLocal = false;

private:
    std::vector<std::string>& events;
    std::string name;
    bool cursor;
    bool local;
};

}  // namespace

// A connection must answer these questions before it has an attachment, with autocommit on and no
// transaction pending. ping() has to return quietly as well, since an exception here would fail
// the test.
TEST(ConnectionFactory, NewConnectionIsNotAttached)
{
    Connection* connection = createConnection();
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(connection->getDriverBuildKey(), 2000154);
    EXPECT_FALSE(connection->isConnected());
    EXPECT_EQ(connection->objectVersion(), 1);
    EXPECT_TRUE(connection->getAutoCommit());
    EXPECT_EQ(connection->getTransactionIsolation(), 0);
    EXPECT_FALSE(connection->getTransactionPending());
    EXPECT_EQ(connection->getUseAppOdbcVersion(), 3);
    EXPECT_EQ(connection->getConnectionCharsetCode(), 0);
    EXPECT_EQ(connection->getEnvironmentShare(), static_cast<EnvironmentShare*>(&environmentShare));
    connection->ping();
    Properties* properties = connection->allocProperties();
    ASSERT_NE(properties, nullptr);
    EXPECT_EQ(properties->getCount(), 0);
    properties->release();
    // A new connection has one reference, so this makes two. The first release() returns the one
    // that is left and the second returns 0, after which the pointer must not be used.
    connection->addRef();
    EXPECT_EQ(connection->release(), 1);
    EXPECT_EQ(connection->release(), 0);
}

// Each call is wrapped in a function so that it runs inside expectSqlError, which hands back the
// error it threw. All of them must report the same code and text.
TEST(ConnectionFactory, OperationsNotOfferedThrowNotYetImplemented)
{
    Connection* connection = createConnection();
    std::vector<std::pair<const char*, std::function<void()>>> operations = {
        {"clearWarnings", [&] { connection->clearWarnings(); }},
        {"getCatalog", [&] { connection->getCatalog(); }},
        {"isClosed", [&] { connection->isClosed(); }},
        {"isReadOnly", [&] { connection->isReadOnly(); }},
        {"nativeSQL", [&] { connection->nativeSQL("select 1"); }},
        {"setCatalog", [&] { connection->setCatalog("x"); }},
        {"setReadOnly", [&] { connection->setReadOnly(true); }},
        {"hasRole", [&] { connection->hasRole(nullptr, "R"); }},
        {"genHTML", [&] { connection->genHTML(nullptr, 0); }},
    };
    for (auto& operation : operations) {
        SQLError error = expectSqlError(operation.second);
        EXPECT_EQ(error.getSqlcode(), -2) << operation.first;
        EXPECT_STREQ(error.getText(), "not yet implemented") << operation.first;
    }
    connection->release();
}

TEST_F(ConnectionTest, OpenTakesTheAttachmentsHandleAndCharset)
{
    open({{"user", "SYSDBA"}, {"charset", "UTF8"}});
    EXPECT_TRUE(connection->isConnected());
    ASSERT_NE(connection->attachment, nullptr);
    EXPECT_NE(connection->getHandleDb(), 0u);
    // The connection keeps its own copies of the handle and the client library next to the
    // attachment. These checks hold the copies to the attachment's values, since code may use
    // either.
    EXPECT_EQ(connection->databaseHandle, connection->getHandleDb());
    EXPECT_EQ(connection->clientLibrary, connection->attachment->dll);
    EXPECT_EQ(connection->getDatabaseDialect(), 3);
    EXPECT_EQ(connection->getConnectionCharsetCode(), 4);
    EXPECT_EQ(connection->getConnectionMbsToWcs(), utf8_mbstowcs);
    EXPECT_EQ(connection->getConnectionWcsToMbs(), utf8_wcstombs);
    EXPECT_STREQ(connection->getDatabaseServerName(), "host1");
    // An attached connection refuses another open. Replacing the attachment silently would pull
    // the handle from under whatever is using it.
    SQLError again = expectSqlError([&] { open(); });
    EXPECT_EQ(again.getSqlcode(), STATE_ERROR);
}

TEST_F(ConnectionTest, ServerNameFallsBackToTheHostName)
{
    // The 4 is the length of "path" and the last 0 is the length of the site name, so the answer
    // is complete but names no server.
    const char dbId[] = {2, 4, 'p', 'a', 't', 'h', 0};  // empty site name
    client().tc_set_info_item(isc_info_db_id, dbId, sizeof(dbId));
    open();
    // The buffer is zeroed and gethostname is told one byte less, so the name is terminated even
    // if it was cut.
    char host[256] = {};
    ASSERT_EQ(gethostname(host, sizeof(host) - 1), 0);
    EXPECT_STREQ(connection->getDatabaseServerName(), host);
}

// After a failed attach the connection has to look as it did before: no attachment, no library and
// not connected. Otherwise a later open would be refused as a second one.
TEST_F(ConnectionTest, AFailedOpenLeavesTheConnectionUnattached)
{
    scriptFailure("isc_attach_database", 1, ioErrorVector(databasePath, isc_io_open_err));
    SQLError error = expectSqlError([&] { open(); });
    EXPECT_EQ(error.getSqlcode(), -902);
    EXPECT_EQ(error.getQmcode(), isc_io_error);
    // The text is the driver's own wording and leaves out the path that was given to the error
    // vector, while the server code stays available through getQmcode().
    EXPECT_STREQ(error.getText(), "File Database is not found");
    EXPECT_FALSE(connection->isConnected());
    EXPECT_EQ(connection->attachment, nullptr);
    EXPECT_EQ(connection->clientLibrary, nullptr);
    // The connection can try again.
    client().tc_reset();
    open();
    EXPECT_TRUE(connection->isConnected());
}

// The command is composed from the path and the settings, and the comparison covers it whole, down
// to the blank after the last clause.
TEST_F(ConnectionTest, CreateDatabaseAttachesAndReportsFailuresWithoutServerCode)
{
    {
        Props props({{"user", "SYSDBA"}, {"password", "pw"}});
        connection->createDatabase("/data/created.db", props);
        EXPECT_TRUE(connection->isConnected());
        EXPECT_NE(connection->databaseHandle, 0u);
        EXPECT_EQ(callString("isc_dsql_execute_immediate"),
                  "CREATE DATABASE '/data/created.db' USER 'SYSDBA' PASSWORD 'pw' ");
    }
    ConnectionHolder other;
    scriptFailure("isc_dsql_execute_immediate", 0, {isc_arg_gds, isc_io_create_err, isc_arg_end});
    Props props;
    SQLError error = expectSqlError([&] { other->createDatabase("/data/x.db", props); });
    // The code in the status vector is deliberately absent from this error: createDatabase gives
    // 0, whereas sqlExecuteCreateDatabase passes the server code on.
    EXPECT_EQ(error.getQmcode(), 0);
    EXPECT_FALSE(other->isConnected());
}

// The command makes a database of its own, so it must not run on the connection's handles. Both
// handles go in as 0, and the new database comes out in a handle that is used only to detach it.
TEST_F(ConnectionTest, CreateDatabaseCommandUsesItsOwnHandles)
{
    open();
    isc_db_handle own = connection->databaseHandle;
    connection->sqlExecuteCreateDatabase("CREATE DATABASE '/data/other.db'");
    int execute = callIndex("isc_dsql_execute_immediate");
    TcCall call = client().call(execute);
    EXPECT_EQ(call.db_in, 0u);
    EXPECT_EQ(call.tr_in, 0u);
    // The first number is the length of the statement, where 0 means that the text ends at its
    // NUL. The second is the SQL dialect.
    EXPECT_EQ(client().tc_call_number(execute, 0), 0);
    EXPECT_EQ(client().tc_call_number(execute, 1), 3);
    // The database it made is detached again; the connection's own stays.
    int detach = callIndex("isc_detach_database");
    // The detach is matched to the handle the command returned. Detaching the connection's own
    // handle instead would leave an IscConnection that looks attached but no longer works.
    EXPECT_EQ(client().call(detach).db_in, call.db_out);
    EXPECT_EQ(client().tc_handle_state(TC_DATABASE, call.db_out), TC_HANDLE_UNKNOWN);
    EXPECT_EQ(client().tc_handle_state(TC_DATABASE, own), TC_HANDLE_LIVE);

    scriptFailure("isc_dsql_execute_immediate", 0, {isc_arg_gds, isc_dsql_error, isc_arg_end});
    SQLError error = expectSqlError(
        [&] { connection->sqlExecuteCreateDatabase("CREATE DATABASE '/data/bad.db'"); });
    EXPECT_EQ(error.getQmcode(), isc_dsql_error);
}

// The block starts with 3, followed by one byte each for access and waiting and then the
// isolation. Read only turns 9 into 8, no wait turns 6 into 7, and an unknown isolation falls back
// to read committed. A lock timeout adds 21, its length 2 and the value with the low byte first:
// 300 is 44 + 1 * 256, so 44, 1. It is added only for a waiting transaction, a value other than 0
// and a server of version 2 or later.
TEST_F(ConnectionTest, DefaultTransactionParameterBlocks)
{
    struct Case {
        const char* what;
        int isolation;
        // Two flags: 1 makes the transaction read-only, 2 makes it not wait, and 3 does both.
        int options;
        const char* numbersText;  // server version item; null keeps the default (3.0)
        const char* lockTimeout;
        Bytes tpb;
    } cases[] = {
        {"defaults", 0, 0, nullptr, "", {3, 9, 6, 15, 17}},
        {"read committed", 2, 0, nullptr, "", {3, 9, 6, 15, 17}},
        {"read uncommitted", 1, 0, nullptr, "", {3, 9, 6, 15, 18}},
        {"repeatable read", 4, 0, nullptr, "", {3, 9, 6, 2}},
        {"serializable", 8, 0, nullptr, "", {3, 9, 6, 1}},
        {"unknown isolation", 16, 0, nullptr, "", {3, 9, 6, 15, 17}},
        {"read-only no-wait serializable", 8, 3, nullptr, "", {3, 8, 7, 1}},
        {"read only", 2, 1, nullptr, "", {3, 8, 6, 15, 17}},
        {"no wait", 2, 2, nullptr, "", {3, 9, 7, 15, 17}},
        {"lock timeout on version 2", 4, 0, "XY-V2.1.7.55 Quenmora 2.1", "10",
         {3, 9, 6, 2, 21, 2, 10, 0}},
        {"lock timeout 300", 2, 0, "XY-V2.1.7.55 Quenmora 2.1", "300",
         {3, 9, 6, 15, 17, 21, 2, 44, 1}},
        {"no lock timeout without waiting", 4, 2, "XY-V2.1.7.55 Quenmora 2.1", "10",
         {3, 9, 7, 2}},
        {"lock timeout on version 3", 4, 0, nullptr, "10", {3, 9, 6, 2, 21, 2, 10, 0}},
        {"no lock timeout on version 1", 4, 0, "XY-V1.5.6.5026 Quenmora 1.5", "10",
         {3, 9, 6, 2}},
        {"no lock timeout of 0", 4, 0, "XY-V2.1.7.55 Quenmora 2.1", "0", {3, 9, 6, 2}},
    };
    for (const Case& c : cases) {
        // The reset removes the server version set by an earlier case and starts the call counts
        // again, so callIndex() finds this case's start.
        client().tc_reset();
        if (c.numbersText) {
            // The item is a 1, one byte for the length and the text itself, so a version text has
            // to stay below 256 characters. It is set before the open, so the connection can't
            // have read the default version first.
            Bytes data = {1, static_cast<unsigned char>(strlen(c.numbersText))};
            data.insert(data.end(), c.numbersText, c.numbersText + strlen(c.numbersText));
            client().tc_set_info_item(isc_info_qm_server_version, data.data(),
                                      static_cast<int>(data.size()));
        }
        ConnectionHolder own;
        Props props({{"user", "SYSDBA"}, {"useLockTimeout", c.lockTimeout}});
        own->openDatabase(databasePath, props);
        own->setTransactionIsolation(c.isolation);
        own->setExtInitTransaction(c.options);
        isc_tr_handle handle = own->startTransaction();
        EXPECT_NE(handle, 0u) << c.what;
        EXPECT_EQ(callBlock("isc_start_transaction"), c.tpb) << c.what;
        int start = callIndex("isc_start_transaction");
        // The number is how many databases the transaction covers. The next check shows that the
        // one database is this connection's.
        EXPECT_EQ(client().tc_call_number(start, 0), 1) << c.what;
        EXPECT_EQ(client().tc_call_db(start, 0), own->databaseHandle) << c.what;
        // Ends the transaction before `own` goes out of scope, so no case depends on what closing
        // does with a running one.
        own->rollback();
    }
}

// A declared block goes to the library byte for byte, and nothing from the isolation level or the
// options is mixed into it. Its autocommit flag takes effect at the start and not when it is
// assigned, which is why the flag is checked only afterwards.
TEST_F(ConnectionTest, ADeclaredTransactionReplacesTheDefaultBlock)
{
    open();
    CNodeParamTransaction* declared = new CNodeParamTransaction;
    const char tpb[] = {3, 8, 2, 6};
    declared->setTpbBuffer(tpb, sizeof(tpb));
    declared->autoCommit = false;
    connection->transactionInfo.paramTransaction = declared;  // the record owns it now
    connection->startTransaction();
    EXPECT_EQ(callBlock("isc_start_transaction"), (Bytes{3, 8, 2, 6}));
    // The declared transaction's autocommit flag becomes the record's.
    EXPECT_FALSE(connection->getAutoCommit());
    // Pending follows from autocommit being off. With autocommit on, a start leaves this flag
    // false.
    EXPECT_TRUE(connection->getTransactionPending());
    connection->rollback();
}

// startTransaction() may be called before any piece of work. While a transaction runs it returns
// the same handle and makes no library call, so callers needn't check first.
TEST_F(ConnectionTest, StartReusesTheRunningTransaction)
{
    open();
    isc_tr_handle first = connection->startTransaction();
    EXPECT_EQ(connection->startTransaction(), first);
    EXPECT_EQ(calls("isc_start_transaction"), 1);
    EXPECT_EQ(first, connection->transactionInfo.transactionHandle);
    EXPECT_FALSE(connection->getTransactionPending());  // autocommit is on
}

TEST_F(ConnectionTest, CommitRollbackAndRetainingForms)
{
    open();
    // With autocommit on, a start wouldn't set the pending flag, and the check that an end clears
    // it would prove nothing.
    connection->setAutoCommit(false);
    struct Case {
        const char* what;
        std::function<void()> end;
        const char* entry;
        // The retaining forms commit or roll back the work but keep the transaction, so the next
        // start would reuse it. With the other forms the library no longer knows the handle and
        // the record must go back to 0. No statement is listed here, so the Auto forms act as the
        // plain ones.
        bool keepsHandle;
    } cases[] = {
        {"commit", [&] { connection->commit(); }, "isc_commit_transaction", false},
        {"rollback", [&] { connection->rollback(); }, "isc_rollback_transaction", false},
        {"commit retaining", [&] { connection->commitRetaining(); }, "isc_commit_retaining",
         true},
        {"rollback retaining", [&] { connection->rollbackRetaining(); }, "isc_rollback_retaining",
         true},
        {"commitAuto", [&] { connection->commitAuto(); }, "isc_commit_transaction", false},
        {"rollbackAuto", [&] { connection->rollbackAuto(); }, "isc_rollback_transaction", false},
    };
    for (const Case& c : cases) {
        isc_tr_handle handle = connection->startTransaction();
        EXPECT_TRUE(connection->getTransactionPending()) << c.what;
        // Calls are counted relative to this point because two cases share an entry and the
        // rollback closing a round can add to the count. Calls are numbered from 1, so before + 1
        // is the one just made.
        int before = calls(c.entry);
        c.end();
        EXPECT_EQ(calls(c.entry), before + 1) << c.what;
        EXPECT_EQ(client().call(callIndex(c.entry, before + 1)).tr_in, handle) << c.what;
        EXPECT_FALSE(connection->getTransactionPending()) << c.what;
        EXPECT_EQ(connection->transactionInfo.transactionHandle, c.keepsHandle ? handle : 0u)
            << c.what;
        EXPECT_EQ(client().tc_handle_state(TC_TRANSACTION, handle),
                  c.keepsHandle ? TC_HANDLE_LIVE : TC_HANDLE_UNKNOWN)
            << c.what;
        // Ends the transaction that a retaining form kept. After the other forms there is none,
        // and this makes no library call.
        connection->rollback();
    }
}

// Each of these may be called with no transaction. The flag is set by hand because no normal path
// leaves it set without a handle. The loop shows that no call reaches the library; that the flag
// is cleared is checked for commit() alone.
TEST_F(ConnectionTest, EndingWithoutATransactionOnlyClearsThePendingFlag)
{
    open();
    for (auto end : std::vector<std::function<void()>>{
             [&] { connection->commit(); }, [&] { connection->rollback(); },
             [&] { connection->commitRetaining(); }, [&] { connection->rollbackRetaining(); },
             [&] { connection->prepareTransaction(); }}) {
        connection->transactionInfo.transactionPending = true;
        end();
    }
    EXPECT_EQ(calls("isc_commit_transaction") + calls("isc_rollback_transaction") +
                  calls("isc_commit_retaining") + calls("isc_rollback_retaining") +
                  calls("isc_prepare_transaction2"),
              0);
    connection->transactionInfo.transactionPending = true;
    connection->commit();
    EXPECT_FALSE(connection->getTransactionPending());
}

// A failed end mustn't leave the work half decided. A failed commit is followed by a rollback, a
// failed retaining commit by a retaining rollback, and a failed retaining rollback by a plain one.
// The caller sees the error of the first call, not the outcome of the second.
TEST_F(ConnectionTest, FailedEndsRollBackAndReportTheFirstError)
{
    open();
    struct Case {
        const char* what;
        std::function<void()> end;
        const char* failing;
        const char* followUp;
        bool keepsHandle;  // the follow-up is a retaining rollback
    } cases[] = {
        {"commit", [&] { connection->commit(); }, "isc_commit_transaction",
         "isc_rollback_transaction", false},
        {"commit retaining", [&] { connection->commitRetaining(); }, "isc_commit_retaining",
         "isc_rollback_retaining", true},
        {"rollback retaining", [&] { connection->rollbackRetaining(); },
         "isc_rollback_retaining", "isc_rollback_transaction", false},
    };
    for (const Case& c : cases) {
        isc_tr_handle handle = connection->startTransaction();
        // The failure is set for the next call of that entry. In the last case the ordinal is 2,
        // because the case before it already made one retaining rollback as its follow-up. That
        // case also kept its transaction, so the start above it returns the same handle.
        int ordinal = calls(c.failing) + 1;
        int followUps = calls(c.followUp);
        ASSERT_EQ(client().tc_fail_call(c.failing, ordinal, isc_deadlock), 0);
        SQLError error = expectSqlError(c.end);
        EXPECT_EQ(error.getQmcode(), isc_deadlock) << c.what;
        EXPECT_EQ(calls(c.followUp), followUps + 1) << c.what;
        EXPECT_EQ(connection->transactionInfo.transactionHandle, c.keepsHandle ? handle : 0u)
            << c.what;
    }
    // A failing rollback leaves the handle as the library left it.
    isc_tr_handle handle = connection->startTransaction();
    // A plain rollback has nothing weaker to fall back on. The handle stays in the record so that
    // the rollback can be repeated, and the last line does so; only the one numbered call was set
    // to fail.
    ASSERT_EQ(client().tc_fail_call("isc_rollback_transaction", calls("isc_rollback_transaction") + 1,
                                    isc_network_error),
              0);
    SQLError error = expectSqlError([&] { connection->rollback(); });
    EXPECT_EQ(error.getQmcode(), isc_network_error);
    EXPECT_EQ(connection->transactionInfo.transactionHandle, handle);
    connection->rollback();
}

// Preparing leaves the transaction in place and still pending, so a commit or rollback must
// follow.
TEST_F(ConnectionTest, PrepareTransactionIsTheFirstPhaseOnly)
{
    open();
    connection->setAutoCommit(false);
    isc_tr_handle handle = connection->startTransaction();
    connection->prepareTransaction();
    int prepare = callIndex("isc_prepare_transaction2");
    EXPECT_EQ(client().call(prepare).tr_in, handle);
    // The length of the message sent along with the prepare; none is given.
    EXPECT_EQ(client().tc_call_number(prepare, 0), 0);
    EXPECT_TRUE(connection->getTransactionPending());
    connection->commit();
    // The second call is chosen because the successful prepare above was the first. The error is
    // passed on, and the test then ends the transaction itself.
    ASSERT_EQ(client().tc_fail_call("isc_prepare_transaction2", 2, isc_no_recon), 0);
    connection->startTransaction();
    EXPECT_EQ(expectSqlError([&] { connection->prepareTransaction(); }).getQmcode(),
              isc_no_recon);
    connection->rollback();
}

// Turning autocommit on commits what is pending, since later work would no longer share a
// transaction with it. Only this change commits: setting it off again, or on again with nothing
// pending, leaves the count as it was.
TEST_F(ConnectionTest, AutocommitSwitchCommitsPendingWork)
{
    open();
    connection->setAutoCommit(false);
    connection->startTransaction();
    EXPECT_TRUE(connection->getTransactionPending());
    connection->setAutoCommit(false);  // off again: nothing is committed
    EXPECT_EQ(calls("isc_commit_transaction"), 0);
    connection->setAutoCommit(true);
    EXPECT_EQ(calls("isc_commit_transaction"), 1);
    EXPECT_FALSE(connection->getTransactionPending());
    EXPECT_TRUE(connection->getAutoCommit());
    connection->setAutoCommit(true);  // on while nothing is pending
    EXPECT_EQ(calls("isc_commit_transaction"), 1);
}

// An automatic end has two parts: it first ends the local transactions of the listed statements,
// then the connection's own. One open cursor anywhere in the list turns the second part into the
// retaining form, because a plain commit or rollback would close the cursor.
TEST_F(ConnectionTest, AutomaticEndWalksEveryStatement)
{
    open();
    std::vector<std::string> events;
    // It reports a local transaction as well as a cursor, so the missing "cursor.commitLocal"
    // shows that the cursor takes precedence.
    FakeStatement cursor(events, "cursor", true, true);
    FakeStatement local(events, "local", false, true);
    FakeStatement plain(events, "plain", false, false);
    connection->addStatement(&cursor);
    connection->addStatement(&local);
    connection->addStatement(&plain);

    connection->setAutoCommit(false);
    isc_tr_handle handle = connection->startTransaction();
    connection->commitAuto();
    // An open cursor is not ended locally, and keeps the transaction through retaining.
    EXPECT_EQ(events, std::vector<std::string>{"local.commitLocal"});
    EXPECT_EQ(calls("isc_commit_retaining"), 1);
    EXPECT_EQ(calls("isc_commit_transaction"), 0);
    EXPECT_EQ(connection->transactionInfo.transactionHandle, handle);
    EXPECT_FALSE(connection->getTransactionPending());

    events.clear();
    // The handle is still live after the retaining commit, so no new start is needed. The rollback
    // takes the same path as the commit.
    connection->rollbackAuto();
    EXPECT_EQ(events, std::vector<std::string>{"local.rollbackLocal"});
    EXPECT_EQ(calls("isc_rollback_retaining"), 1);

    // Without a cursor the plain forms end it.
    EXPECT_TRUE(connection->deleteStatement(&cursor));
    EXPECT_FALSE(connection->deleteStatement(&cursor));
    connection->commitAuto();
    EXPECT_EQ(calls("isc_commit_transaction"), 1);
    EXPECT_EQ(connection->transactionInfo.transactionHandle, 0u);

    // A failing local end does not stop the walk or the connection's end; it is reported.
    FakeStatement second(events, "second", false, true);
    connection->addStatement(&second);
    local.failLocal = true;
    events.clear();
    connection->startTransaction();
    SQLError error = expectSqlError([&] { connection->commitAuto(); });
    EXPECT_STREQ(error.getText(), "local commit failed");
    EXPECT_EQ(events, (std::vector<std::string>{"local.commitLocal", "second.commitLocal"}));
    // One plain commit from before and one from this call, so the connection's transaction was
    // ended before the local error was thrown.
    EXPECT_EQ(calls("isc_commit_transaction"), 2);
    // The fakes are local to this function and are gone before the fixture releases the
    // connection. Without this the close would walk pointers to destroyed objects.
    connection->statements.clear();
}

// Closing finishes one statement before it goes to the next: close its cursor, free its handle,
// then tell it that the connection is gone. The last step must come last, because the first two
// still need the connection.
TEST_F(ConnectionTest, CloseDetachesEveryStatementFromTheConnection)
{
    open();
    std::vector<std::string> events;
    FakeStatement first(events, "first", true, false);
    FakeStatement second(events, "second", false, false);
    connection->addStatement(&first);
    connection->addStatement(&second);
    // Copied now because the connection no longer exists when the handle's state is checked.
    isc_db_handle handle = connection->databaseHandle;
    // The test takes over the holder's reference, so the fixture won't release the connection
    // again.
    holder.connection = nullptr;
    EXPECT_EQ(connection->release(), 0);  // the last reference closes it
    EXPECT_EQ(events, (std::vector<std::string>{"first.close", "first.free",
                                                "first.connectionClosed", "second.close",
                                                "second.free", "second.connectionClosed"}));
    // No transaction was started, so the close has none to end.
    EXPECT_EQ(calls("isc_commit_transaction") + calls("isc_rollback_transaction"), 0);
    EXPECT_EQ(client().tc_handle_state(TC_DATABASE, handle), TC_HANDLE_UNKNOWN);
}

// A clone doesn't attach again; it shares the attachment and copies its handle. The database must
// stay attached until both are released, in whichever order.
TEST_F(ConnectionTest, CloneSharesTheAttachment)
{
    open();
    Connection* copy = connection->clone();
    IscConnection* clone = static_cast<IscConnection*>(copy);
    EXPECT_EQ(clone->attachment, connection->attachment);
    EXPECT_EQ(clone->databaseHandle, connection->databaseHandle);
    EXPECT_EQ(clone->clientLibrary, connection->clientLibrary);
    EXPECT_TRUE(clone->getAutoCommit());
    EXPECT_FALSE(clone->sharedInEnvironment);
    isc_db_handle handle = connection->databaseHandle;
    // Releasing the original first is the harder order: the handle has to stay live for the clone,
    // and only the clone's release detaches it.
    holder.connection->release();
    holder.connection = nullptr;
    EXPECT_EQ(client().tc_handle_state(TC_DATABASE, handle), TC_HANDLE_LIVE);
    copy->release();
    EXPECT_EQ(client().tc_handle_state(TC_DATABASE, handle), TC_HANDLE_UNKNOWN);
}

TEST_F(ConnectionTest, StatusTextAndSettersPassThrough)
{
    open();
    client().tc_set_message(isc_deadlock, "deadlock");
    // Kind, code and end mark: the shortest vector that carries an error. The text is the message
    // that was set for the code on the client.
    std::vector<ISC_STATUS> vector = {isc_arg_gds, isc_deadlock, isc_arg_end};
    EXPECT_STREQ(connection->getIscStatusText(vector.data()), "deadlock");
    connection->setUseAppOdbcVersion(2);
    EXPECT_EQ(connection->getUseAppOdbcVersion(), 2);
    connection->setTransactionIsolation(8);
    EXPECT_EQ(connection->getTransactionIsolation(), 8);
}

// Asking the role table costs a query at open, so it is skipped where the answer is known or not
// wanted: for SYSDBA, and when a role is given. A prepared statement would show that the query
// ran.
TEST_F(ConnectionTest, AdministratorTestRunsOnlyForOtherUsersWithoutARole)
{
    struct Case {
        const char* what;
        std::vector<Setting> settings;
    } skipped[] = {
        {"administrator by name", {{"user", "SYSDBA"}}},
        {"role given", {{"user", "bob"}, {"role", "reader"}}},
    };
    for (const Case& c : skipped) {
        client().tc_reset();
        ConnectionHolder own;
        Props props(c.settings);
        own->openDatabase(databasePath, props);
        EXPECT_TRUE(own->isConnected()) << c.what;
        EXPECT_EQ(calls("isc_dsql_prepare"), 0) << c.what;
    }
}

TEST_F(ConnectionTest, AFailingAdministratorTestFailsTheOpenAndDetaches)
{
    client().tc_set_message(isc_no_priv, "no permission for read access to TABLE RDB$ROLES");
    std::vector<ISC_STATUS> success = {0, 0, isc_arg_end};
    // Allocating the statement is scripted to succeed, so the refusal comes at the prepare of the
    // query on the role table and nowhere earlier.
    ASSERT_EQ(client().tc_script_status("isc_dsql_allocate_statement", 0, success.data()), 0);
    std::vector<ISC_STATUS> refused = {isc_arg_gds, isc_no_priv, isc_arg_end};
    ASSERT_EQ(client().tc_script_sql_status("isc_dsql_prepare", "RDB$ROLES", TC_MATCH_SUBSTRING,
                                            refused.data()),
              0);
    SQLError error = expectSqlError([&] { open({{"user", "bob"}, {"password", "pw"}}); });
    EXPECT_EQ(error.getQmcode(), isc_no_priv);
    EXPECT_STREQ(error.getText(), "no permission for read access to TABLE RDB$ROLES");
    EXPECT_FALSE(connection->isConnected());

    std::string sql = callString("isc_dsql_prepare");
    // Only parts of the query are compared: the tables it reads, the restriction to the role table
    // and the sort order. The order matters because the test looks at the first row alone.
    EXPECT_NE(sql.find("from rdb$relations tbl, rdb$user_privileges priv"), std::string::npos);
    EXPECT_NE(sql.find(" and  tbl.rdb$relation_name = 'RDB$ROLES'\n"), std::string::npos);
    EXPECT_NE(sql.find(" order by tbl.rdb$relation_name, priv.rdb$privilege, priv.rdb$user"),
              std::string::npos);
    // Its own read-only transaction is rolled back and the database detached.
    EXPECT_EQ(callBlock("isc_start_transaction"), (Bytes{3, 8, 7, 15, 17}));
    // The handles are taken from the client's record of calls, since the connection keeps neither
    // of them after a failed open.
    isc_tr_handle transaction = client().call(callIndex("isc_start_transaction")).tr_out;
    EXPECT_EQ(client().tc_handle_state(TC_TRANSACTION, transaction), TC_HANDLE_UNKNOWN);
    isc_db_handle database = client().call(callIndex("isc_attach_database")).db_out;
    EXPECT_EQ(client().tc_handle_state(TC_DATABASE, database), TC_HANDLE_UNKNOWN);
}

namespace {

// One answer of the role table to the administrator test: the type of the GRANTEE column and
// the grantee of each row in the catalog's order (nullptr: NULL).
struct RoleTableCase {
    const char* what;
    short granteeType;  // 449 VARCHAR, 453 CHAR (blank-padded)
    std::vector<const char*> grantees;
    const char* user;
    // What isAdmin() must return after the open.
    bool admin;
    // The row then has nine values, and reading GRANTEE must not depend on the server describing
    // exactly the columns of the catalog.
    bool extraColumn;   // the server describes one more column than the catalog shows
};

// The table-privileges catalog's columns as the server describes them, and one row per grantee.
void scriptRoleTable(const RoleTableCase& c)
{
    // The answer applies to a statement whose text contains the name in quotes, as the query's
    // condition has it. The script object is gone when this function returns, so the answer has to
    // stay with the client until the open asks for it.
    testclient::StatementScript script(client(), "'RDB$ROLES'", TC_MATCH_SUBSTRING);
    script.column(449, 0, 4, 28, "TABLE_CAT")
        .column(449, 0, 4, 124, "TABLE_SCHEM")
        .column(449, 0, 4, 124, "TABLE_NAME")
        .column(449, 0, 4, 124, "GRANTOR")
        .column(c.granteeType, 0, 4, 124, "GRANTEE")
        .column(449, 0, 4, 44, "PRIVILEGE")
        .column(449, 0, 4, 12, "ISGRANTABLE")
        .column(501, 0, 0, 2, "GRANT_OPTION");
    // The additional column goes last so that GRANTEE keeps its place as the fifth. It has to be
    // described before any row is added, and each row below supplies a value for it.
    if (c.extraColumn)
        script.column(501, 0, 0, 2, "EXTRA");
    for (const char* grantee : c.grantees) {
        if (c.extraColumn)
            script.row({"", "SYSDBA", "RDB$ROLES", "SYSDBA", grantee, "S", "YES", "0", "0"});
        else
            script.row({"", "SYSDBA", "RDB$ROLES", "SYSDBA", grantee, "S", "YES", "0"});
    }
}

}  // namespace

// The open compares the user with the grantee of the first row, exact in case and over the whole
// name, after cutting blanks from the end of the grantee. With rows "ALICE" and "BOB", user BOB is
// no administrator; with "BOB" followed by three blanks he is. A NULL grantee or an empty result
// means no, not an error.
TEST_F(ConnectionTest, TheFirstGranteeOnTheRoleTableIsAnAdministrator)
{
    const RoleTableCase cases[] = {
        {"varchar grantee equals the user", 449, {"BOB"}, "BOB", true, false},
        {"case matters", 449, {"BOB"}, "bob", false, false},
        {"another grantee", 449, {"ALICE"}, "BOB", false, false},
        {"only the first row counts", 449, {"ALICE", "BOB"}, "BOB", false, false},
        {"trailing blanks dropped", 449, {"BOB   "}, "BOB", true, false},
        {"char column padded", 453, {"BOB"}, "BOB", true, false},
        {"longer name", 449, {"BOBBY"}, "BOB", false, false},
        {"shorter name", 449, {"BO"}, "BOB", false, false},
        {"null grantee", 449, {nullptr}, "BOB", false, false},
        {"no row", 449, {}, "BOB", false, false},
        {"a further described column", 449, {"BOB"}, "BOB", true, true},
    };
    for (const RoleTableCase& c : cases) {
        client().tc_reset();
        // Scripted after the reset, which would drop it, and before the open, which runs the
        // query.
        scriptRoleTable(c);
        ConnectionHolder own;
        Props props({{"user", c.user}});
        own->openDatabase(databasePath, props);
        EXPECT_EQ(own->attachment->isAdmin(), c.admin) << c.what;

        // The grants of every user are listed: no filter on the current user or PUBLIC.
        std::string sql = callString("isc_dsql_prepare");
        EXPECT_NE(sql.find(" and  tbl.rdb$relation_name = 'RDB$ROLES'\n"), std::string::npos)
            << c.what;
        // A filter on the current user would hide the rows of others, and then the first row would
        // no longer be the first grantee of the table.
        EXPECT_EQ(sql.find("PUBLIC"), std::string::npos) << c.what;
        // Its own read-only transaction, committed at the end; the statement is dropped.
        EXPECT_EQ(callBlock("isc_start_transaction"), (Bytes{3, 8, 7, 15, 17})) << c.what;
        // A query that succeeds commits its transaction, whatever the answer; the refused one
        // above was rolled back.
        EXPECT_EQ(calls("isc_commit_transaction"), 1) << c.what;
        EXPECT_EQ(calls("isc_rollback_transaction"), 0) << c.what;
        isc_stmt_handle statement = client().call(callIndex("isc_dsql_prepare")).stmt_in;
        EXPECT_EQ(client().tc_statement_state(statement), TC_STMT_UNKNOWN) << c.what;
        // The transaction of the administrator test must not stay in the connection's record, or
        // the first startTransaction() would reuse a handle that has already ended.
        EXPECT_EQ(own->transactionInfo.transactionHandle, 0u) << c.what;
    }
}
