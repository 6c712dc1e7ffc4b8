// The environment handle: allocation, its list of connections, environment attributes, the
// end of transactions over the environment, and the call guards.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "tests/support/AttachTestSupport.h"
#include "access/DatabaseMetaData.h"
#include "access/EnvironmentShare.h"
#include "access/Factories.h"
#include "access/connection/IscConnection.h"
#include "odbc/handles/OdbcConnection.h"
#include "odbc/handles/OdbcEnv.h"
#include "tests/support/OdbcTestSupport.h"
#include "access/base/SQLError.h"
#include "odbc/handles/SafeThread.h"

using namespace TessaleoLibrary;

namespace {

// Output buffers are filled with this byte before a call. Any byte that still holds it afterwards
// counts as untouched, which shows how far the call wrote.
constexpr unsigned char fill = 0xAB;

// The cast goes through OdbcObject first because the tests treat a handle as the address of that
// base. A void pointer carries no type, so casting it straight to OdbcConnection would skip any
// adjustment between base and derived.
OdbcConnection* asConnection(SQLHANDLE handle)
{
    return static_cast<OdbcConnection*>(static_cast<OdbcObject*>(handle));
}

std::string stateOf(OdbcObject& handle, int record = 1)
{
    // Five characters of state plus the terminator. Zeroing the buffer means the result is a
    // valid, empty string even when the call writes nothing.
    SQLCHAR state[6] = {};
    handle.sqlGetDiagRec(0, record, state, nullptr, nullptr, 0, nullptr);
    return std::string(reinterpret_cast<char*>(state));
}

int recordCount(OdbcObject& handle)
{
    // Starts at -1, which is no valid count, so a call that leaves the field alone cannot pass for
    // "no records".
    SQLINTEGER count = -1;
    handle.sqlGetDiagField(0, SQL_DIAG_NUMBER, &count, 0, nullptr);
    return count;
}

// An environment share that records what the environment asks of it.
class FakeShare : public MorvexLibrary::EnvironmentShare {
public:
    // The test sets this number by hand; it does not follow the connections really in the list.
    int getCountConnection() override { return members; }
    void sqlEndTran(int operation) override
    {
        // Recorded before the throw, so a failing end still shows up in the list.
        operations.push_back(operation);
        if (fail)
            throw MorvexLibrary::SQLError(-901, 335544332, "%s", "shared commit failed");
    }
    EnvironmentShare* createShare() override { return nullptr; }
    void addRef() override { ++references; }
    // Only counts down and never deletes, because the tests keep the share on the stack.
    int release() override { return --references; }
    int members = 0;
    bool fail = false;
    // Starts at one to stand for the reference the environment holds: the tests assign envShare
    // directly, without addRef.
    int references = 1;
    std::vector<int> operations;
};

}  // namespace

TEST(OdbcEnvironment, ReadsTheInitialisationFileNames)
{
    {
        // Both variables must be set before the environment is constructed, since the file names
        // are checked with no other call in between.
        odbctest::ScopedEnvironment ini("ODBCINI", "/tmp/some/odbc.ini");
        odbctest::ScopedEnvironment inst("ODBCINST", "/tmp/some/odbcinst.ini");
        OdbcEnv env;
        EXPECT_STREQ("/tmp/some/odbc.ini", env.odbcIniFileName);
        EXPECT_STREQ("/tmp/some/odbcinst.ini", env.odbcInstIniFileName);
        EXPECT_EQ(SQL_OV_ODBC3, env.odbcVersion);
        EXPECT_EQ(0, env.getType());
        EXPECT_EQ(nullptr, env.getConnection());
    }
    odbctest::ScopedEnvironment ini("ODBCINI", nullptr);
    odbctest::ScopedEnvironment inst("ODBCINST", nullptr);
    // A new environment is needed here, because the names of the first one were settled under the
    // other values.
    OdbcEnv env;
    EXPECT_STREQ("ODBC.INI", env.odbcIniFileName);
    EXPECT_STREQ("ODBCINST.INI", env.odbcInstIniFileName);
}

TEST(OdbcEnvironment, AllocateEnvironment)
{
    SQLHANDLE output = nullptr;
    ASSERT_EQ(SQL_SUCCESS, allocateHandle(SQL_HANDLE_ENV, nullptr, &output));
    ASSERT_NE(nullptr, output);
    OdbcEnv* env = static_cast<OdbcEnv*>(static_cast<OdbcObject*>(output));

    // A pointer that is not null to begin with, so the check below proves that a refused call
    // clears the output.
    SQLHANDLE second = reinterpret_cast<SQLHANDLE>(0x1);
    // An environment has no parent, so passing an existing one as the input handle is an error.
    EXPECT_EQ(SQL_ERROR, allocateHandle(SQL_HANDLE_ENV, output, &second));
    EXPECT_EQ(nullptr, second);
    EXPECT_EQ(SQL_ERROR, allocateHandle(SQL_HANDLE_ENV, nullptr, nullptr));
    // Neither refusal leaves a record on the existing environment, not even the one that was given
    // it as input.
    EXPECT_EQ(0, recordCount(*env));
    delete env;
}

TEST(OdbcEnvironment, AllocateConnections)
{
    OdbcEnv env;
    // An earlier record that the next call must drop: the count below is 1, for HY009 alone, and
    // not 2.
    env.postError("01000", JString("left from before"));
    EXPECT_EQ(SQL_ERROR, allocateHandle(SQL_HANDLE_DBC, &env, nullptr));
    ASSERT_EQ(1, recordCount(env));
    EXPECT_EQ("HY009", stateOf(env));
    EXPECT_EQ(nullptr, env.connections);
    // Without an environment there is nowhere to post a diagnostic, so the answer is an invalid
    // handle, although the output pointer is null here as well.
    EXPECT_EQ(SQL_INVALID_HANDLE, allocateHandle(SQL_HANDLE_DBC, nullptr, nullptr));

    SQLHANDLE first = nullptr, second = nullptr;
    ASSERT_EQ(SQL_SUCCESS, allocateHandle(SQL_HANDLE_DBC, &env, &first));
    // The successful allocation has also cleared the HY009 record of the failed one.
    EXPECT_EQ(0, recordCount(env));
    ASSERT_EQ(SQL_SUCCESS, allocateHandle(SQL_HANDLE_DBC, &env, &second));
    OdbcConnection* older = asConnection(first);
    OdbcConnection* newer = asConnection(second);
    // New connections go in at the head, so the list now runs from newer to older.
    EXPECT_EQ(newer, env.connections);
    EXPECT_EQ(older, newer->next);
    EXPECT_EQ(&env, older->env);
    EXPECT_EQ(1, older->getType());
    EXPECT_EQ(older, older->getConnection());

    SQLHANDLE statement = reinterpret_cast<SQLHANDLE>(0x1);
    // A statement cannot be allocated from an environment. The output is cleared and the failure
    // is posted on the environment.
    EXPECT_EQ(SQL_ERROR, env.allocHandle(SQL_HANDLE_STMT, &statement));
    EXPECT_EQ(nullptr, statement);
    EXPECT_EQ("HY000", stateOf(env));

    // Freeing a connection takes it off the list, wherever it is.
    delete newer;
    EXPECT_EQ(older, env.connections);
    delete older;
    EXPECT_EQ(nullptr, env.connections);
}

TEST(OdbcEnvironment, ConnectionClosedForgetsTheShareWithTheLastConnection)
{
    OdbcEnv env;
    FakeShare share;
    SQLHANDLE a = nullptr, b = nullptr, c = nullptr;
    allocateHandle(SQL_HANDLE_DBC, &env, &a);
    allocateHandle(SQL_HANDLE_DBC, &env, &b);
    allocateHandle(SQL_HANDLE_DBC, &env, &c);
    // Set only after the allocations and without addRef, so the share's initial count of 1 is the
    // reference to be given back. The list at this point is c, b, a.
    env.envShare = &share;

    env.connectionClosed(asConnection(b));  // the middle one
    EXPECT_EQ(asConnection(c), env.connections);
    EXPECT_EQ(asConnection(a), env.connections->next);
    env.connectionClosed(asConnection(b));  // not listed any more: nothing happens
    EXPECT_EQ(&share, env.envShare);
    // With c gone, a is still listed, so the share has to stay.
    env.connectionClosed(asConnection(c));
    EXPECT_EQ(&share, env.envShare);
    // This empties the list: the environment drops its pointer and releases once, taking the count
    // from 1 to 0.
    env.connectionClosed(asConnection(a));
    EXPECT_EQ(nullptr, env.envShare);
    EXPECT_EQ(0, share.references);  // its reference is given back

    // connectionClosed only unlinks a connection and does not free it, so all three are still the
    // test's to delete.
    for (SQLHANDLE handle : {a, b, c})
        delete asConnection(handle);
}

TEST(OdbcEnvironment, EnvironmentGoneBeforeItsConnections)
{
    auto* env = new OdbcEnv;
    SQLHANDLE handle = nullptr;
    ASSERT_EQ(SQL_SUCCESS, allocateHandle(SQL_HANDLE_DBC, env, &handle));
    // The environment does not free its connections; it clears their pointers back to it, and the
    // handle stays valid for its holder to delete.
    delete env;
    OdbcConnection* connection = asConnection(handle);
    EXPECT_EQ(nullptr, connection->env);
    delete connection;  // must not reach the freed environment
}

TEST(OdbcEnvironment, Attributes)
{
    OdbcEnv env;
    struct SetCase {
        int attribute;
        // Pointer-sized, because integer attributes travel in the pointer argument itself and not
        // in memory it points to.
        std::intptr_t value;
        SQLRETURN answer;
    };
    const SetCase sets[] = {{SQL_ATTR_ODBC_VERSION, SQL_OV_ODBC2, SQL_SUCCESS},
                            {SQL_ATTR_CONNECTION_POOLING, SQL_CP_ONE_PER_DRIVER, SQL_SUCCESS},
                            {SQL_ATTR_OUTPUT_NTS, SQL_FALSE, SQL_SUCCESS},
                            {SQL_ATTR_CP_MATCH, SQL_CP_RELAXED_MATCH, SQL_ERROR},
                            {12345, 1, SQL_ERROR}};
    for (const SetCase& c : sets) {
        EXPECT_EQ(c.answer,
                  env.sqlSetEnvAttr(c.attribute, reinterpret_cast<SQLPOINTER>(c.value), 0))
            << c.attribute;
        // The last two cases both fail, yet the count stays 1 after the second, so each call
        // starts by clearing the previous records.
        EXPECT_EQ(c.answer == SQL_ERROR ? 1 : 0, recordCount(env));
        if (c.answer == SQL_ERROR) {
            EXPECT_EQ("HYC00", stateOf(env));
        }
    }
    EXPECT_EQ(SQL_OV_ODBC2, env.odbcVersion);

    struct GetCase {
        int attribute;
        SQLRETURN answer;
        SQLINTEGER value;
    };
    // The version reads 3 whatever the application declared.
    const GetCase gets[] = {{SQL_ATTR_ODBC_VERSION, SQL_SUCCESS, SQL_OV_ODBC3},
                            {SQL_ATTR_CONNECTION_POOLING, SQL_SUCCESS, 0},
                            {SQL_ATTR_OUTPUT_NTS, SQL_SUCCESS, 1},
                            {SQL_ATTR_CP_MATCH, SQL_ERROR, 0}};
    for (const GetCase& c : gets) {
        // Raw bytes, twice the size of a SQLINTEGER, so that a write wider than four bytes can be
        // seen.
        unsigned char value[8];
        unsigned char length[8];
        std::memset(value, fill, sizeof value);
        std::memset(length, fill, sizeof length);
        EXPECT_EQ(c.answer, env.sqlGetEnvAttr(c.attribute, value, 8,
                                              reinterpret_cast<SQLINTEGER*>(length)))
            << c.attribute;
        if (c.answer == SQL_SUCCESS) {
            SQLINTEGER read;
            std::memcpy(&read, value, 4);
            EXPECT_EQ(c.value, read);
            SQLINTEGER readLength;
            std::memcpy(&readLength, length, 4);
            EXPECT_EQ(4, readLength);
        } else {
            EXPECT_EQ("HYC00", stateOf(env));
        }
        // After a success bytes 4 to 7 must be untouched; after an error all eight must be, in the
        // value and in the length.
        for (int n = c.answer == SQL_SUCCESS ? 4 : 0; n < 8; ++n) {
            EXPECT_EQ(fill, value[n]);
            EXPECT_EQ(fill, length[n]);
        }
    }
    // Both output pointers may be null; the call still succeeds.
    EXPECT_EQ(SQL_SUCCESS, env.sqlGetEnvAttr(SQL_ATTR_ODBC_VERSION, nullptr, 0, nullptr));
}

TEST(OdbcEnvironment, EnumerationIsLeftToTheDriverManager)
{
    OdbcEnv env;
    env.postError("01000", JString("kept"));
    SQLCHAR name[16], description[16];
    std::memset(name, fill, sizeof name);
    std::memset(description, fill, sizeof description);
    SQLSMALLINT nameLength = 77, descriptionLength = 77;
    EXPECT_EQ(SQL_NO_DATA, env.sqlDataSources(SQL_FETCH_FIRST, name, 16, &nameLength,
                                              description, 16, &descriptionLength));
    EXPECT_EQ(SQL_NO_DATA, env.sqlDrivers(SQL_FETCH_FIRST, name, 16, &nameLength, description,
                                          16, &descriptionLength));
    for (int n = 0; n < 16; ++n) {
        EXPECT_EQ(fill, name[n]);
        EXPECT_EQ(fill, description[n]);
    }
    EXPECT_EQ(77, nameLength);
    // Unlike the calls above, these two leave the existing diagnostics in place.
    EXPECT_EQ(1, recordCount(env));
}

TEST(OdbcEnvironment, EndTranEndsTheConnectionsWorkAndChecksTheCompletionType)
{
    OdbcEnv env;
    FakeShare share;
    share.references = 2;  // the environment's and a member's
    env.envShare = &share;
    share.members = 2;
    // The share is ended by its members' own ends, never behind the connections' backs.
    SQLHANDLE a = nullptr;
    // This connection is allocated but never connected, so it has no transaction to end and the
    // commit succeeds.
    allocateHandle(SQL_HANDLE_DBC, &env, &a);
    EXPECT_EQ(SQL_SUCCESS, env.sqlEndTran(SQL_COMMIT));
    EXPECT_TRUE(share.operations.empty());
    EXPECT_EQ(0, recordCount(env));

    // SQL_COMMIT is 0 and SQL_ROLLBACK is 1, so 2 and -1 are the nearest values outside the range.
    for (int type : {2, -1, 99}) {
        EXPECT_EQ(SQL_ERROR, env.sqlEndTran(type)) << type;
        EXPECT_EQ("HY012", stateOf(env)) << type;
    }
    delete asConnection(a);
}

// --- over server connections of the test client library ---

class OdbcServerTest : public ::testing::Test {
protected:
    // Opens a server connection for an ODBC connection of `env`; the handle stands connected.
    OdbcConnection* openConnection()
    {
        SQLHANDLE handle = nullptr;
        // EXPECT and not ASSERT, because ASSERT returns without a value and this function returns
        // a pointer.
        EXPECT_EQ(SQL_SUCCESS, allocateHandle(SQL_HANDLE_DBC, &env, &handle));
        OdbcConnection* odbc = asConnection(handle);
        auto* server = static_cast<MorvexLibrary::IscConnection*>(createConnection());
        attachtest::Props props({{"user", "SYSDBA"}});
        server->openDatabase("/data/ref.db", props);
        // Both fields are set by hand, since no ODBC connect call runs here. The connection guard
        // takes its lock only on a connected handle, so the guard tests depend on this.
        odbc->connection = server;
        odbc->connected = true;
        return odbc;
    }

    void TearDown() override
    {
        // Deleting the head moves env.connections on to the next one, which ends the loop. The
        // environment's own destructor would leave the connections allocated.
        while (env.connections)
            delete env.connections;
    }

    // Declared before env, so it is constructed first and outlives the environment.
    testclient::TestClientReset reset{attachtest::client()};
    OdbcEnv env;
};

TEST_F(OdbcServerTest, EndTranReportsTheFailingConnection)
{
    OdbcConnection* older = openConnection();
    OdbcConnection* newer = openConnection();
    // Each connection needs a transaction of its own, or there would be no commit to count or to
    // make fail.
    static_cast<MorvexLibrary::IscConnection*>(older->connection)->startTransaction();
    static_cast<MorvexLibrary::IscConnection*>(newer->connection)->startTransaction();
    // The newest connection commits first; the older one's commit fails with a code that maps
    // to no state of its own (invalid transaction handle).
    int commits = attachtest::calls("isc_commit_transaction");
    ASSERT_EQ(0, attachtest::client().tc_fail_call("isc_commit_transaction", commits + 2,
                                                  335544332));

    EXPECT_EQ(SQL_ERROR, env.sqlEndTran(SQL_COMMIT));
    EXPECT_EQ(0, recordCount(*newer));
    ASSERT_EQ(1, recordCount(*older));
    EXPECT_EQ("HY000", stateOf(*older));
    // The environment the application ended holds the same failure.
    ASSERT_EQ(1, recordCount(env));
    EXPECT_EQ("HY000", stateOf(env));
    // Exactly two further commits: both connections were tried and the failed one was not
    // repeated.
    EXPECT_EQ(commits + 2, attachtest::calls("isc_commit_transaction"));
}

TEST_F(OdbcServerTest, DiagnosticsNameTheServerOfAnOpenConnection)
{
    OdbcConnection* open = openConnection();
    open->dsn = "shop";
    // The fields below are read from record 1, so a record has to exist first.
    open->postError("HY000", JString("x"));
    const std::string product = open->connection->getMetaData()->getDatabaseProductName();
    ASSERT_FALSE(product.empty());
    SQLCHAR text[128];
    SQLSMALLINT length = 0;
    EXPECT_EQ(SQL_SUCCESS,
              open->sqlGetDiagField(1, SQL_DIAG_SERVER_NAME, text, sizeof text, &length));
    EXPECT_EQ(product, reinterpret_cast<char*>(text));
    // The reported length leaves out the terminator.
    EXPECT_EQ(static_cast<SQLSMALLINT>(product.size()), length);
    EXPECT_EQ(SQL_SUCCESS,
              open->sqlGetDiagField(1, SQL_DIAG_CONNECTION_NAME, text, sizeof text, &length));
    EXPECT_STREQ("shop", reinterpret_cast<char*>(text));
}

// --- guards ---

namespace {

// Holds a guard on `target` while another thread asks for one; true when the other thread got
// its guard only after this one let go.
template <typename Guard, typename Target>
bool waitsForTheHolder(Target* target)
{
    std::atomic<bool> trying{false};
    std::atomic<bool> released{false};
    // A plain bool is enough: the other thread writes it and this one reads it only after join.
    bool enteredAfterRelease = false;
    // Held through a pointer so that the guard can be let go in the middle of the function.
    auto holder = std::make_unique<Guard>(target);
    std::thread other([&] {
        trying = true;
        Guard guard(target);
        enteredAfterRelease = released.load();
    });
    // Without this wait the other thread might start only after the release, and the test would
    // pass even with a guard that locks nothing.
    while (!trying)
        std::this_thread::yield();
    // Gives the other thread every chance to get in early if the guard let it.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Must come before the reset. The other order would let the waiting thread in while the flag
    // is still false, and a correct guard would look broken.
    released = true;
    holder.reset();
    other.join();
    return enteredAfterRelease;
}

// True when another thread takes a guard on `other` while this one holds a guard on `held`.
template <typename Guard, typename Target>
bool runsAlongside(Target* held, Target* other)
{
    Guard holder(held);
    // The async policy forces a second thread. A deferred task would run on this one, where taking
    // the guard again proves nothing.
    auto done = std::async(std::launch::async, [other] { Guard guard(other); });
    // A deadline only to turn a hang into a failure.
    return done.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
}

}  // namespace

TEST(OdbcGuards, EnvironmentGuardSerialises)
{
    OdbcEnv env;
    EXPECT_TRUE((waitsForTheHolder<SafeEnvThread>(&env)));
    {
        SafeEnvThread outer(&env);
        SafeEnvThread inner(&env);  // the same thread may take it again
        EXPECT_EQ(&env, inner.env);
    }
    OdbcEnv otherEnv;
    EXPECT_TRUE((runsAlongside<SafeEnvThread>(&env, &otherEnv)));
    // A null target is accepted and leaves the guard without an environment.
    SafeEnvThread none(nullptr);
    EXPECT_EQ(nullptr, none.env);
    SafeDllThread dll;
    (void)dll;
}

TEST_F(OdbcServerTest, ConnectionGuardSerialisesOneConnection)
{
    OdbcConnection* first = openConnection();
    OdbcConnection* second = openConnection();
    EXPECT_TRUE((waitsForTheHolder<SafeConnectThread>(first)));
    // Calls on another connection do not wait.
    EXPECT_TRUE((runsAlongside<SafeConnectThread>(first, second)));
    {
        SafeConnectThread outer(first);
        SafeConnectThread inner(first);
        // The nested guard holds the connection too; a null here would mean that it took no lock.
        EXPECT_EQ(first, inner.connection);
    }
}

TEST_F(OdbcServerTest, ConnectionGuardLocksOnlyWhenAsked)
{
    OdbcConnection* open = openConnection();
    open->safeThread = false;
    {
        SafeConnectThread guard(open);
        EXPECT_EQ(nullptr, guard.connection);
    }
    // The same connection is both held and asked for, so this can succeed only if neither guard
    // locks it.
    EXPECT_TRUE((runsAlongside<SafeConnectThread>(open, open)));

    // Allocated but never opened, so the guard leaves it unlocked without safeThread being
    // touched.
    SQLHANDLE handle = nullptr;
    allocateHandle(SQL_HANDLE_DBC, &env, &handle);
    OdbcConnection* closed = asConnection(handle);
    SafeConnectThread notConnected(closed);
    EXPECT_EQ(nullptr, notConnected.connection);
    EXPECT_TRUE((runsAlongside<SafeConnectThread>(closed, closed)));
    SafeConnectThread none(nullptr);
    EXPECT_EQ(nullptr, none.connection);
}
