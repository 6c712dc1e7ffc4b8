// The connection handle's transactions through its ODBC calls: what SQLDisconnect counts as
// pending and reports, the autocommit attribute after a failed commit, SQLNativeSql filing
// nothing, a server access layer that cannot make a connection, and calls running on one
// connection from several threads while another thread disconnects it.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "access/connection/Attachment.h"
#include "access/connection/CNodeParamTransaction.h"
#include "access/connection/EnvShare.h"
#include "access/connection/IscConnection.h"
#include "access/statements/IscStatement.h"
#include "odbc/handles/OdbcConnection.h"
#include "odbc/handles/OdbcEnv.h"
#include "tests/support/AttachTestSupport.h"
#include "tests/support/OdbcTestSupport.h"

using namespace TessaleoLibrary;
using attachtest::calls;
using attachtest::client;

namespace {

const SQLCHAR* text(const char* value)
{
    return reinterpret_cast<const SQLCHAR*>(value);
}

// The handle holds the address of the OdbcObject base. Turning it back must therefore go through
// OdbcObject* before OdbcConnection*, as open() does, because a void pointer cast straight to the
// derived class gets no address adjustment.
SQLHANDLE asHandle(OdbcObject* object)
{
    return static_cast<SQLHANDLE>(object);
}

// Reaches past the ODBC handle to the server connection under it. The cast is unchecked and the
// pointer is null once a disconnect has gone through, so call this only while the handle is
// connected.
MorvexLibrary::IscConnection* server(OdbcConnection* connection)
{
    return static_cast<MorvexLibrary::IscConnection*>(connection->connection);
}

// Collects the SQLSTATE of each diagnostic record in record order, starting at record 1 and
// stopping at SQL_NO_DATA. Comparing the whole list therefore also proves that no extra record was
// posted. Each state is five characters plus the terminating NUL.
std::vector<std::string> states(OdbcObject& handle)
{
    std::vector<std::string> out;
    for (int record = 1;; ++record) {
        SQLCHAR state[6] = {};
        if (handle.sqlGetDiagRec(0, record, state, nullptr, nullptr, 0, nullptr) == SQL_NO_DATA)
            return out;
        out.emplace_back(reinterpret_cast<char*>(state));
    }
}

// Returns the text of the first record alone. The buffer starts zeroed, so the result is an empty
// string if the call writes nothing.
std::string message(OdbcObject& handle)
{
    SQLCHAR text[1024] = {};
    handle.sqlGetDiagRec(0, 1, nullptr, nullptr, text, sizeof text, nullptr);
    return reinterpret_cast<char*>(text);
}

using States = std::vector<std::string>;

// A data source on the test client library and an environment whose connections the tests
// allocate.
class OdbcTransactionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The stream is a temporary, destroyed at the end of the statement, so the file is flushed
        // and closed before a connect looks up the data source.
        std::ofstream(dir.file("odbc.ini")) << "[beta]\n"
                                               "Dbname = /data/beta.db\n"
                                               "Client = " TEST_CLIENT_PATH "\n"
                                               "User = SYSDBA\n";
        std::ofstream(dir.file("odbcinst.ini")).close();
        sysIni = std::make_unique<odbctest::ScopedEnvironment>("ODBCSYSINI", dir.path.c_str());
        userIni =
            std::make_unique<odbctest::ScopedEnvironment>("ODBCINI", dir.file("odbc.ini").c_str());
        env = std::make_unique<OdbcEnv>();
    }

    void TearDown() override
    {
        // Each delete has to take the connection off the environment's list, since the loop
        // rereads the head until it is null. The connections must go while env still exists.
        while (env->connections)
            delete env->connections;
    }

    // Returns a connected handle that stays on the fixture environment's list, where TearDown
    // deletes it. The checks are EXPECT rather than ASSERT because ASSERT returns without a value,
    // which a function returning a pointer cannot do.
    OdbcConnection* open(bool autoCommit = true)
    {
        SQLHANDLE handle = nullptr;
        EXPECT_EQ(SQL_SUCCESS, allocateHandle(SQL_HANDLE_DBC, env.get(), &handle));
        OdbcConnection* connection = static_cast<OdbcConnection*>(static_cast<OdbcObject*>(handle));
        if (!autoCommit) {
            // Set before connecting, so the attribute is already off when the server connection is
            // made.
            EXPECT_EQ(SQL_SUCCESS, setAutoCommit(connection, false));
        }
        EXPECT_EQ(SQL_SUCCESS,
                  connection->sqlConnect(text("beta"), SQL_NTS, nullptr, 0, nullptr, 0));
        return connection;
    }

    static SQLRETURN setAutoCommit(OdbcConnection* connection, bool on)
    {
        // An integer attribute travels in the pointer argument itself rather than behind it, hence
        // the casts and the zero length.
        return connection->sqlSetConnectAttr(
            SQL_ATTR_AUTOCOMMIT,
            reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(on ? SQL_AUTOCOMMIT_ON
                                                                 : SQL_AUTOCOMMIT_OFF)),
            0);
    }

    static SQLUINTEGER autoCommitAttribute(OdbcConnection* connection)
    {
        // 99 is neither SQL_AUTOCOMMIT_OFF nor SQL_AUTOCOMMIT_ON, so a call that succeeds without
        // writing the value still fails the caller's comparison.
        SQLUINTEGER value = 99;
        EXPECT_EQ(SQL_SUCCESS,
                  connection->sqlGetConnectAttr(SQL_ATTR_AUTOCOMMIT, &value, 0, nullptr));
        return value;
    }

    // Members are destroyed in reverse order: the environment handle first, then the two
    // environment variables, then the directory they point into, and the client reset last. Keep
    // this order when adding members.
    testclient::TestClientReset reset{client()};
    odbctest::TemporaryDirectory dir;
    std::unique_ptr<odbctest::ScopedEnvironment> sysIni;
    std::unique_ptr<odbctest::ScopedEnvironment> userIni;
    std::unique_ptr<OdbcEnv> env;
};

}  // namespace

TEST_F(OdbcTransactionTest, DisconnectIsRefusedWhileAStatementsDeclaredTransactionHoldsWork)
{
    testclient::StatementScript(client(), "update t set x = 1", TC_MATCH_EXACT, 3);
    OdbcConnection* connection = open();
    const char tpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_wait, isc_tpb_concurrency};
    // The declared settings must be in place before the statement is switched to them and
    // prepared. The statement is made directly on the server connection and autocommit is on, so
    // the pending work lies in the statement's own transaction, and the disconnect must look there
    // to find it.
    server(connection)->localParamTransaction = new MorvexLibrary::CNodeParamTransaction;
    server(connection)->localParamTransaction->setTpbBuffer(tpb, sizeof(tpb));
    auto* update =
        static_cast<MorvexLibrary::IscStatement*>(server(connection)->createStatement());
    update->setActiveLocalParamTransaction();
    update->prepareStatement("update t set x = 1");
    update->execute();

    // The refusal has to come before anything is torn down: the handle stays connected and no
    // detach reaches the client library.
    EXPECT_EQ(SQL_ERROR, connection->sqlDisconnect());
    EXPECT_EQ(States{"25000"}, states(*connection));
    EXPECT_TRUE(connection->connected);
    EXPECT_EQ(0, calls("isc_detach_database"));

    // The application ends the work, and the disconnect goes through.
    EXPECT_EQ(SQL_SUCCESS, connection->sqlEndTran(SQL_COMMIT));
    EXPECT_EQ(SQL_SUCCESS, connection->sqlDisconnect());
    EXPECT_EQ(1, calls("isc_detach_database"));
    update->release();
}

TEST_F(OdbcTransactionTest, ARefusedDetachDisconnectsWithADisconnectError)
{
    OdbcConnection* connection = open();
    // In the template, @1 stands for the number argument of the scripted vector, here 1. The later
    // search uses only the wording before the parenthesis, so it does not depend on that
    // substitution.
    client().tc_set_message(isc_open_trans, "cannot disconnect database with open transactions "
                                            "(@1 active)");
    ASSERT_EQ(0, client().scriptStatus("isc_detach_database", 1,
                                       {isc_arg_gds, isc_open_trans, isc_arg_number, 1,
                                        isc_arg_end}));
    // Unlike pending work, a failed detach does not keep the connection open. The server's error
    // is passed on as a warning, and the handle ends up disconnected with its server connection
    // gone.
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, connection->sqlDisconnect());
    EXPECT_EQ(States{"01002"}, states(*connection));
    EXPECT_NE(std::string::npos,
              message(*connection).find("cannot disconnect database with open transactions"));
    EXPECT_FALSE(connection->connected);
    EXPECT_EQ(nullptr, connection->connection);
}

TEST_F(OdbcTransactionTest, TheAutocommitAttributeFollowsTheServerConnectionAfterAFailure)
{
    OdbcConnection* connection = open(false);
    // Gives the switch to autocommit something to commit; otherwise the scripted commit failure
    // would have no call to strike.
    server(connection)->startTransaction();
    // Only the first commit is scripted to fail, so the second attempt to turn autocommit on can
    // succeed.
    ASSERT_EQ(0, client().tc_fail_call("isc_commit_transaction", 1, isc_deadlock));
    // Turning autocommit on commits the pending work; that fails, and both stay off.
    EXPECT_EQ(SQL_ERROR, setAutoCommit(connection, true));
    EXPECT_EQ(1u, states(*connection).size());
    EXPECT_FALSE(connection->connection->getAutoCommit());
    EXPECT_EQ(static_cast<SQLUINTEGER>(SQL_AUTOCOMMIT_OFF), autoCommitAttribute(connection));

    // Without a failure they move together.
    EXPECT_EQ(SQL_SUCCESS, setAutoCommit(connection, true));
    EXPECT_TRUE(connection->connection->getAutoCommit());
    EXPECT_EQ(static_cast<SQLUINTEGER>(SQL_AUTOCOMMIT_ON), autoCommitAttribute(connection));
}

TEST_F(OdbcTransactionTest, NativeSqlOfATransactionStatementFilesNothing)
{
    OdbcConnection* connection = open();
    const char* const texts[] = {
        "SET TRANSACTION READ ONLY NO WAIT",
        "SET TRANSACTION LOCAL READ ONLY",
        "SET TRANSACTION NAME nativesql_t1 READ ONLY",
        "DECLARE TRANSACTION NAME nativesql_t2 READ ONLY",
    };
    for (const char* in : texts) {
        SCOPED_TRACE(in);
        SQLCHAR out[256];
        SQLINTEGER length = 0;
        EXPECT_TRUE(SQL_SUCCEEDED(connection->sqlNativeSql(text(in), SQL_NTS, out, sizeof out,
                                                          &length)));
        // Both places are checked after each text, since the list mixes the plain, LOCAL and named
        // forms.
        EXPECT_EQ(nullptr, server(connection)->transactionInfo.paramTransaction);
        EXPECT_EQ(nullptr, server(connection)->localParamTransaction);
    }
    // The named ones were not filed either: a reference to them is unknown.
    SQLCHAR out[256];
    EXPECT_EQ(SQL_ERROR, connection->sqlNativeSql(text("SET TRANSACTION NAME nativesql_t1"),
                                                  SQL_NTS, out, sizeof out, nullptr));
    // The key carries nothing but the name, and the search goes through the shared environment
    // list rather than this connection.
    for (const char* name : {"nativesql_t1", "nativesql_t2"}) {
        MorvexLibrary::CNodeParamTransaction key;
        key.setName(name, static_cast<int>(std::strlen(name)));
        EXPECT_FALSE(MorvexLibrary::environmentShare.findParamTransactionFromList(key)) << name;
    }
    // The next transaction starts with the connection's own settings.
    server(connection)->startTransaction();
    // Reads block 0 of the first logged isc_start_transaction call. The comparison is exact, so
    // one setting left over from the texts above would fail it.
    std::vector<unsigned char> tpb = attachtest::callBlock("isc_start_transaction", 1, 0);
    EXPECT_EQ(tpb, (std::vector<unsigned char>{3, 9, 6, 15, 17}));
}

TEST_F(OdbcTransactionTest, AServerAccessLayerThatMakesNoConnectionIsAnAllocationError)
{
    // Replaces only the factory method, so the rest of sqlConnect runs as usual until it gets a
    // null server connection. The object is local and is destroyed before TearDown runs.
    class NoServer : public OdbcConnection {
    public:
        using OdbcConnection::OdbcConnection;
        MorvexLibrary::Connection* createServerConnection() override { return nullptr; }
    } connection(env.get());
    EXPECT_EQ(SQL_ERROR, connection.sqlConnect(text("beta"), SQL_NTS, nullptr, 0, nullptr, 0));
    EXPECT_EQ(States{"HY001"}, states(connection));
    EXPECT_FALSE(connection.connected);
}

// Calls on one connection from several threads while another thread disconnects it: the
// disconnect waits for the call inside the server, the waiting calls run one at a time before
// or after it, and nothing is freed from under a call (the sanitizer build checks the last).
TEST_F(OdbcTransactionTest, DisconnectWaitsForTheCallsRunningOnTheConnection)
{
    OdbcConnection* connection = open();
    SQLHDBC handle = asHandle(connection);
    // Set after open(), so the calls made while connecting are not held up.
    client().tc_block_call("isc_database_info", 0);

    // One call is inside the server, holding the connection.
    std::atomic<SQLRETURN> inside{99};
    std::thread holder([&] {
        char report[64];
        SQLSMALLINT length = 0;
        inside = SQLGetInfo(handle, 180, report, sizeof report, &length);
    });
    ASSERT_EQ(1, client().tc_wait_blocked("isc_database_info", 10000));

    // Others wait for it, and so does the disconnect.
    constexpr int waiting = 4;
    // Built at full size because atomics can be neither copied nor moved, which rules out growing
    // the vector.
    std::vector<std::atomic<SQLRETURN>> answers(waiting);
    std::vector<std::thread> callers;
    for (int i = 0; i < waiting; ++i) {
        answers[static_cast<size_t>(i)] = 99;
        // The index is captured by value because the loop goes on changing it; the buffers are
        // local, so the threads share only the handle and the answers. Calls 0 and 2 use
        // SQLGetInfo, 1 and 3 SQLGetConnectAttr.
        callers.emplace_back([&, i] {
            SQLUINTEGER isolation = 0;
            char name[64];
            SQLSMALLINT length = 0;
            answers[static_cast<size_t>(i)] =
                i % 2 ? SQLGetConnectAttr(handle, SQL_ATTR_TXN_ISOLATION, &isolation, 0,
                                          nullptr)
                      : SQLGetInfo(handle, SQL_DBMS_NAME, name, sizeof name, &length);
        });
    }
    std::atomic<SQLRETURN> disconnected{99};
    std::atomic<bool> disconnecting{false};
    std::thread disconnector([&] {
        disconnecting = true;
        disconnected = SQLDisconnect(handle);
    });
    while (!disconnecting)
        std::this_thread::yield();
    // The flag shows only that the thread is about to call SQLDisconnect, so the pause gives it
    // time to get inside. On a slow machine the checks below may prove less, but they do not fail
    // wrongly.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(0, calls("isc_detach_database")) << "the disconnect did not wait";
    EXPECT_EQ(99, disconnected.load());

    // Must come before the joins: the holder cannot return while blocked, and the others wait for
    // it.
    client().tc_release_blocked("isc_database_info");
    holder.join();
    for (std::thread& caller : callers)
        caller.join();
    disconnector.join();

    EXPECT_EQ(SQL_SUCCESS, inside.load());
    EXPECT_EQ(SQL_SUCCESS, disconnected.load());
    EXPECT_EQ(1, calls("isc_detach_database"));
    // A call that got the connection after the disconnect found it closed.
    for (const auto& answer : answers)
        EXPECT_TRUE(answer == SQL_SUCCESS || answer == SQL_ERROR) << answer;
    EXPECT_FALSE(connection->connected);
}

// Each environment has a share of its own: ending one environment's work leaves the shared
// transaction of another environment's connections running.
TEST_F(OdbcTransactionTest, EndingOneEnvironmentNeverEndsAnothersShare)
{
    OdbcEnv otherEnv;
    // The share is joined before the transaction starts, so that the start goes through the share.
    auto join = [](OdbcConnection* connection) {
        EXPECT_EQ(SQL_SUCCESS,
                  connection->sqlSetConnectAttr(OdbcConnection::attrEnvironmentShare,
                                                reinterpret_cast<SQLPOINTER>(1), 0));
        server(connection)->startTransaction();
    };
    OdbcConnection* mine = open(false);
    join(mine);
    SQLHANDLE handle = nullptr;
    ASSERT_EQ(SQL_SUCCESS, allocateHandle(SQL_HANDLE_DBC, &otherEnv, &handle));
    auto* theirs = static_cast<OdbcConnection*>(static_cast<OdbcObject*>(handle));
    EXPECT_EQ(SQL_SUCCESS, setAutoCommit(theirs, false));
    ASSERT_EQ(SQL_SUCCESS, theirs->sqlConnect(text("beta"), SQL_NTS, nullptr, 0, nullptr, 0));
    join(theirs);
    ASSERT_NE(env->envShare, otherEnv.envShare);
    EXPECT_EQ(2, calls("isc_start_multiple"));
    // Copied while the transaction runs, so its state can still be asked for after the rollback.
    isc_tr_handle theirTransaction = server(theirs)->attachment->sharedTransactionHandle;

    EXPECT_EQ(SQL_SUCCESS, env->sqlEndTran(SQL_COMMIT));
    EXPECT_FALSE(mine->connection->getTransactionPending());
    EXPECT_TRUE(theirs->connection->getTransactionPending());
    EXPECT_EQ(TC_HANDLE_LIVE, client().tc_handle_state(TC_TRANSACTION, theirTransaction));

    EXPECT_EQ(SQL_SUCCESS, otherEnv.sqlEndTran(SQL_ROLLBACK));
    EXPECT_EQ(TC_HANDLE_UNKNOWN, client().tc_handle_state(TC_TRANSACTION, theirTransaction));
    // This connection belongs to the local environment, which TearDown does not visit, so it is
    // deleted here before otherEnv goes out of scope.
    delete theirs;
}
