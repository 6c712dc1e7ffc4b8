// The connection's server-event attributes over the test client library: registering the
// application's events (201), taking the counts of an updated block (202), queueing again
// (203), their refusals, and disconnecting while events are queued or being delivered.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "odbc/handles/OdbcConnection.h"
#include "odbc/handles/OdbcEnv.h"
#include "odbc/handles/OdbcEvents.h"
#include "tests/support/AttachTestSupport.h"
#include "tests/support/EventsTestSupport.h"
#include "tests/support/OdbcTestSupport.h"
#include "tests/testclient/TestClientEvents.h"

using namespace TessaleoLibrary;
using eventstest::Bytes;
using eventstest::eventBlock;
using eventstest::recorder;

namespace {

// Drives the attributes 201, 202 and 203 of an OdbcConnection and checks what reaches the
// application's entries, the test client library and the diagnostic records. An Application owns
// the names, the entries and the block that 201 registers; 203 queues a request, and the recorder
// keeps what the event routine is given. takeDelivery waits for such a delivery and hands its
// block back through 202, after which counts() shows the result. A request serves one delivery, so
// each further round starts with another 203. The recorder and the client are shared by the tests,
// so the fixture clears the one and holds a reset object for the other.
const char databasePath[] = "/data/events.db";

testclient::EventsControl& events()
{
    // Built on the first call and bound to the one shared client, so the posts of all tests go
    // through the same control object.
    static testclient::EventsControl instance(attachtest::client());
    return instance;
}

// One diagnostic record copied out of the handle, so that it can still be compared after later
// calls on that handle.
struct Record {
    std::string state;
    SQLINTEGER native;
    std::string message;
};

std::vector<Record> records(OdbcObject& handle)
{
    std::vector<Record> out;
    // Record numbers start at 1. The loop ends on SQL_NO_DATA alone; a record read with any other
    // return code is added to the list.
    for (int number = 1;; ++number) {
        // Five characters of SQLSTATE and the terminating zero.
        SQLCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLCHAR message[1024] = {};
        if (handle.sqlGetDiagRec(0, number, state, &native, message, sizeof message, nullptr) ==
            SQL_NO_DATA)
            return out;
        out.push_back({reinterpret_cast<char*>(state), native, reinterpret_cast<char*>(message)});
    }
}

// Joins the states with blanks, so one comparison checks their number and order as well: two
// records give "01004 HY000", none gives an empty string.
std::string states(OdbcObject& handle)
{
    std::string out;
    for (const Record& record : records(handle))
        out += (out.empty() ? "" : " ") + record.state;
    return out;
}

// The application's side: its entries and the block of attribute 201.
struct Application {
    explicit Application(std::vector<std::string> list) : names(std::move(list))
    {
        // The entries point into the strings of names, so names must not grow or be reassigned
        // afterwards without setting nameEvent again. The start values 77 and 1 differ from what a
        // registration writes (-1 and 0), which shows whether the driver touched an entry.
        for (std::string& name : names)
            entries.push_back({&name[0], 77, 1});
        // Taken after the loop, because push_back may move the entries and leave an earlier
        // pointer dangling.
        block.events = entries.data();
        block.count = static_cast<int>(entries.size());
        // The two integers only lend their addresses: the tests compare the pointers that come
        // back with them.
        block.userData = &first;
        block.userData2 = &second;
        block.callback = eventstest::applicationRoutine;
    }
    // The block and the entries hold pointers into this very object; a copy would still point to
    // the original.
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Pairs of countEvents and changed in the order of the entries, read from the application's
    // own memory, where the driver writes them.
    std::vector<std::pair<long long, int>> counts() const
    {
        std::vector<std::pair<long long, int>> out;
        for (const ODBC_EVENT_INFO& entry : entries)
            out.emplace_back(entry.countEvents, entry.changed);
        return out;
    }

    std::vector<std::string> names;
    std::vector<ODBC_EVENT_INFO> entries;
    ODBC_EVENTS_BLOCK_INFO block{};
    int first = 0;
    int second = 0;
};

using Counts = std::vector<std::pair<long long, int>>;

class OdbcEventsTest : public ::testing::Test {
protected:
    // The recorder outlives a single test. Without the clearing, waitFor(1) could be satisfied by
    // a delivery of the test before.
    OdbcEventsTest() { recorder().clear(); }

    void SetUp() override
    {
        // Empty configuration files in a temporary directory, with the two variables pointing
        // there before the environment handle is made, keep the machine's own ODBC settings out of
        // the tests.
        std::ofstream(dir.file("odbc.ini")).close();
        std::ofstream(dir.file("odbcinst.ini")).close();
        sysIni = std::make_unique<odbctest::ScopedEnvironment>("ODBCSYSINI", dir.path.c_str());
        userIni =
            std::make_unique<odbctest::ScopedEnvironment>("ODBCINI", dir.file("odbc.ini").c_str());
        env = std::make_unique<OdbcEnv>();
    }

    void TearDown() override
    {
        // Each pass deletes the head of the list, so the loop relies on a connection taking itself
        // off the environment's list when it is destroyed. It runs here because env must still be
        // alive for that.
        while (env->connections)
            delete env->connections;
    }

    OdbcConnection* allocate()
    {
        SQLHANDLE handle = nullptr;
        EXPECT_EQ(SQL_SUCCESS, allocateHandle(SQL_HANDLE_DBC, env.get(), &handle));
        // The void pointer is taken as the address of the OdbcObject base, so the way to the
        // derived class leads through that type.
        return static_cast<OdbcConnection*>(static_cast<OdbcObject*>(handle));
    }

    // Returns the code instead of checking it and takes an allocated handle, so a test can also
    // connect the same handle again after a disconnect.
    SQLRETURN connect(OdbcConnection* connection)
    {
        const std::string in =
            std::string("Dbname=") + databasePath + ";Client=" TEST_CLIENT_PATH ";UID=SYSDBA";
        return connection->sqlDriverConnect(
            nullptr, reinterpret_cast<const SQLCHAR*>(in.c_str()), SQL_NTS, nullptr, 0, nullptr,
            SQL_DRIVER_NOPROMPT);
    }

    OdbcConnection* open()
    {
        OdbcConnection* connection = allocate();
        EXPECT_EQ(SQL_SUCCESS, connect(connection));
        return connection;
    }

    static SQLRETURN registerEvents(OdbcConnection* connection, Application& application)
    {
        return connection->sqlSetConnectAttr(201, &application.block, sizeof application.block);
    }

    // Attribute 202 with the n-th delivered block (1-based) and its length.
    SQLRETURN takeDelivery(OdbcConnection* connection, size_t n)
    {
        // A helper with a return value cannot use ASSERT, so a missing delivery is noted here and
        // the size check below keeps got[n - 1] inside the vector.
        EXPECT_TRUE(recorder().waitFor(n));
        std::vector<eventstest::Delivery> got = recorder().taken();
        if (got.size() < n)
            return SQL_ERROR;
        // Kept in the fixture and not in a local, because a test passes the same block once more
        // after disconnecting.
        delivered = got[n - 1].updated;
        return connection->sqlSetConnectAttr(202, delivered.data(),
                                             static_cast<int>(delivered.size()));
    }

    static int calls(const char* entry) { return attachtest::calls(entry); }
    static Bytes lastQueuedBlock()
    {
        // The number of calls so far is also the ordinal of the latest one: after two queueings
        // the block of call 2 is read. At least one request must have been queued.
        return attachtest::callBlock("isc_que_events", calls("isc_que_events"));
    }

    // Members are destroyed in reverse order, so this one goes last, after env, and the two
    // environment variables go before the directory they name.
    testclient::TestClientReset reset{attachtest::client()};
    odbctest::TemporaryDirectory dir;
    std::unique_ptr<odbctest::ScopedEnvironment> sysIni;
    std::unique_ptr<odbctest::ScopedEnvironment> userIni;
    std::unique_ptr<OdbcEnv> env;
    Bytes delivered;
};

}  // namespace

// Three rounds on one registration: the first delivery only sets the starting point, the second
// brings two posts of EV_A, the third one post of EV_B.
TEST_F(OdbcEventsTest, RegisterQueueAndTakeTheCounts)
{
    OdbcConnection* connection = open();
    Application application({"EV_A", "EV_B"});
    ASSERT_EQ(SQL_SUCCESS, registerEvents(connection, application)) << states(*connection);
    // The start values 77 and 1 are gone: -1 stands for a count not yet known.
    EXPECT_EQ((Counts{{-1, 0}, {-1, 0}}), application.counts());
    // Registering queues nothing; the application's names are no longer needed.
    EXPECT_EQ(0, calls("isc_que_events"));
    // The application's string now reads XV_A, while the block queued next must still carry EV_A,
    // which shows that the driver keeps its own copy of the name.
    application.names[0][0] = 'X';

    ASSERT_EQ(SQL_SUCCESS, connection->sqlSetConnectAttr(203, nullptr, 0));
    EXPECT_EQ(eventBlock({{"EV_A", 0}, {"EV_B", 0}}), lastQueuedBlock());
    ASSERT_TRUE(recorder().waitFor(1));
    // The routine gets the driver's record with the application's values.
    const eventstest::Delivery first = recorder().taken()[0];
    // The argument is the driver's record, not the application's block. Its events pointer is
    // still that of the application, so the counts are written straight into the application's
    // entries.
    const ODBC_EVENTS_INFO* info = static_cast<const ODBC_EVENTS_INFO*>(first.argument);
    EXPECT_EQ(&application.first, info->userData);
    EXPECT_EQ(&application.second, info->userData2);
    EXPECT_EQ(application.entries.data(), info->events);
    EXPECT_EQ(2, info->count);
    // One version byte, then for each event a length byte, four letters and a four-byte count: 1 +
    // 2 * 9 = 19.
    EXPECT_EQ(19, first.length);
    ASSERT_EQ(SQL_SUCCESS, takeDelivery(connection, 1)) << states(*connection);
    // The first delivery came without a post. Going from -1 to 0 is not reported as a change.
    EXPECT_EQ((Counts{{0, 0}, {0, 0}}), application.counts());

    ASSERT_EQ(SQL_SUCCESS, connection->sqlSetConnectAttr(203, nullptr, 0));
    EXPECT_EQ(eventBlock({{"EV_A", 1}, {"EV_B", 1}}), lastQueuedBlock());
    // The result is the number of requests the post reached: 1 while a request is queued, 0 after
    // the disconnect in a later test.
    EXPECT_EQ(1, events().tc_post_event(databasePath, "EV_A", 2));
    ASSERT_EQ(SQL_SUCCESS, takeDelivery(connection, 2));
    EXPECT_EQ((Counts{{2, 1}, {0, 0}}), application.counts());

    // The exported function passes SQL_LEN_BINARY_ATTR(n) on as the length n.
    ASSERT_EQ(SQL_SUCCESS, connection->sqlSetConnectAttr(203, nullptr, 0));
    EXPECT_EQ(1, events().tc_post_event(databasePath, "EV_B", 1));
    ASSERT_TRUE(recorder().waitFor(3));
    Bytes third = recorder().taken()[2].updated;
    // The macro turns a length n into -100 - n, so the 19 bytes of this block arrive at the
    // exported function as -119 and must be turned back before the block is read.
    ASSERT_EQ(SQL_SUCCESS, SQLSetConnectAttr(static_cast<SQLHANDLE>(connection), 202, third.data(),
                                             SQL_LEN_BINARY_ATTR(static_cast<int>(third.size()))));
    // EV_A had no post in this round: its count stays 2 and only its changed flag falls back to 0.
    EXPECT_EQ((Counts{{2, 0}, {1, 1}}), application.counts());
}

TEST_F(OdbcEventsTest, RefusedRegistrationsRegisterNothing)
{
    struct Case {
        const char* label;
        // A plain function pointer is enough, since the lambdas below capture nothing.
        void (*spoil)(Application&);
        bool nullValue;
        std::string state;
        SQLINTEGER native;
    };
    // Null pointers in the block itself give HY009 with native code 0, a name that cannot be used
    // gives HY000 with -5. The bad name is the second one, so the first entry has already been
    // found good when the refusal comes.
    const Case cases[] = {
        {"no block", [](Application&) {}, true, "HY009", 0},
        {"no routine", [](Application& a) { a.block.callback = nullptr; }, false, "HY009", 0},
        {"no entries", [](Application& a) { a.block.events = nullptr; }, false, "HY009", 0},
        {"a null name", [](Application& a) { a.entries[1].nameEvent = nullptr; }, false, "HY000",
         -5},
        {"a name of 256 bytes",
         [](Application& a) {
             // 255 is the most that the length byte of an event block can hold. The new string has
             // its own memory, so the entry's pointer must be set again.
             a.names[1] = std::string(256, 'n');
             a.entries[1].nameEvent = &a.names[1][0];
         },
         false, "HY000", -5},
    };
    for (const Case& c : cases) {
        OdbcConnection* connection = open();
        Application application({"EV_A", "EV_B"});
        c.spoil(application);
        EXPECT_EQ(SQL_ERROR, connection->sqlSetConnectAttr(
                                 201, c.nullValue ? nullptr : &application.block, 40))
            << c.label;
        std::vector<Record> got = records(*connection);
        ASSERT_EQ(1u, got.size()) << c.label;
        EXPECT_EQ(c.state, got[0].state) << c.label;
        EXPECT_EQ(c.native, got[0].native) << c.label;
        // Both entries still hold their start values, so the names are checked before the first
        // entry is written.
        EXPECT_EQ((Counts{{77, 1}, {77, 1}}), application.counts()) << c.label;
        // Nothing registered: the other attributes refuse, and a sound block registers.
        EXPECT_EQ(SQL_ERROR, connection->sqlSetConnectAttr(203, nullptr, 0)) << c.label;
        EXPECT_EQ("01S02", states(*connection)) << c.label;
        Application sound({"EV_A"});
        EXPECT_EQ(SQL_SUCCESS, registerEvents(connection, sound)) << c.label;
    }
}

TEST_F(OdbcEventsTest, ASecondRegistrationIsAnErrorAndTheFirstStays)
{
    OdbcConnection* connection = open();
    Application application({"EV_A"});
    ASSERT_EQ(SQL_SUCCESS, registerEvents(connection, application));
    Application again({"EV_B"});
    EXPECT_EQ(SQL_ERROR, registerEvents(connection, again));
    std::vector<Record> got = records(*connection);
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ("HY000", got[0].state);
    EXPECT_EQ(-12, got[0].native);
    // The refused block is left as it was, start values included.
    EXPECT_EQ((Counts{{77, 1}}), again.counts());

    ASSERT_EQ(SQL_SUCCESS, connection->sqlSetConnectAttr(203, nullptr, 0));
    // The queued block names EV_A, and the record delivered below carries the first application's
    // userData: nothing of the second block was taken over.
    EXPECT_EQ(eventBlock({{"EV_A", 0}}), lastQueuedBlock());
    ASSERT_TRUE(recorder().waitFor(1));
    EXPECT_EQ(&application.first,
              static_cast<const ODBC_EVENTS_INFO*>(recorder().taken()[0].argument)->userData);
}

TEST_F(OdbcEventsTest, RefusedUpdatesAndQueueings)
{
    OdbcConnection* connection = open();
    Application application({"EV_A"});
    ASSERT_EQ(SQL_SUCCESS, registerEvents(connection, application));
    // The block carries a count of 3, so a refused call that used it all the same would move the
    // entry away from -1.
    Bytes block = eventBlock({{"EV_A", 3}});
    struct Case {
        const char* label;
        void* value;
        int length;
        const char* state;
    };
    // SQL_NTS and SQL_IS_POINTER are negative markers and not byte counts, so they cannot say how
    // far the block may be read. The 10 of the last row is the true size of a block with one
    // four-letter name: 1 + 1 + 4 + 4.
    const Case cases[] = {
        {"SQL_NTS", block.data(), SQL_NTS, "HY090"},
        {"SQL_IS_POINTER", block.data(), SQL_IS_POINTER, "HY090"},
        {"no block", nullptr, 10, "HY009"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SQL_ERROR, connection->sqlSetConnectAttr(202, c.value, c.length)) << c.label;
        EXPECT_EQ(c.state, states(*connection)) << c.label;
        EXPECT_EQ((Counts{{-1, 0}}), application.counts()) << c.label;
    }
    // A block of 5 bytes holds no count: nothing moves.
    EXPECT_EQ(SQL_SUCCESS, connection->sqlSetConnectAttr(202, block.data(), 5));
    // Five bytes end inside the name, before the count. The call succeeds and the entry keeps its
    // values.
    EXPECT_EQ((Counts{{-1, 0}}), application.counts());

    // A failed queueing is an error with the server's code and text.
    attachtest::scriptFailure("isc_que_events", 1, {isc_arg_gds, isc_bad_db_handle, isc_arg_end});
    // The failure is scripted for call 1, which is this one, because neither the registration nor
    // the updates above queue anything.
    EXPECT_EQ(SQL_ERROR, connection->sqlSetConnectAttr(203, nullptr, 0));
    std::vector<Record> got = records(*connection);
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ("HY000", got[0].state);
    EXPECT_EQ(-904, got[0].native);
    EXPECT_NE(std::string::npos,
              got[0].message.find("invalid database handle (no active connection)"))
        << got[0].message;
}

TEST_F(OdbcEventsTest, DisconnectCancelsTheQueuedRequestAndEndsTheRegistration)
{
    OdbcConnection* connection = open();
    Application application({"EV_A"});
    ASSERT_EQ(SQL_SUCCESS, registerEvents(connection, application));
    ASSERT_EQ(SQL_SUCCESS, connection->sqlSetConnectAttr(203, nullptr, 0));
    ASSERT_EQ(SQL_SUCCESS, takeDelivery(connection, 1));
    // The first request is delivered without a post, so it would leave nothing to cancel. The
    // second one stays queued, and its id is what the cancel call must name.
    ASSERT_EQ(SQL_SUCCESS, connection->sqlSetConnectAttr(203, nullptr, 0));
    const long long queuedId =
        attachtest::client().tc_call_number(attachtest::callIndex("isc_que_events", 2), 1);

    ASSERT_EQ(SQL_SUCCESS, connection->sqlDisconnect());
    const int cancelIndex = attachtest::callIndex("isc_cancel_events", calls("isc_cancel_events"));
    EXPECT_EQ(queuedId, attachtest::client().tc_call_number(cancelIndex, 0));
    // The request has to be cancelled while the database is still attached.
    EXPECT_LT(cancelIndex, attachtest::callIndex("isc_detach_database"));
    // A late post reaches nobody.
    EXPECT_EQ(0, events().tc_post_event(databasePath, "EV_A", 1));
    EXPECT_EQ(1u, recorder().count());
    // The block is a good one of 10 bytes, so the refusal comes from the missing connection alone.
    EXPECT_EQ(SQL_ERROR, connection->sqlSetConnectAttr(202, delivered.data(), 10));
    EXPECT_EQ("08003", states(*connection));
    EXPECT_EQ(SQL_ERROR, connection->sqlSetConnectAttr(203, nullptr, 0));
    EXPECT_EQ("01S02", states(*connection));

    // Connected again, the handle registers anew.
    ASSERT_EQ(SQL_SUCCESS, connect(connection));
    Application next({"EV_B"});
    EXPECT_EQ(SQL_SUCCESS, registerEvents(connection, next)) << states(*connection);
}

namespace {

// An event routine that is still running while the application disconnects on its own
// thread: it reads the driver's record once when it starts and once after the disconnect has
// begun.
struct Race {
    // The flags are atomic because the routine runs on the delivery's thread while the test reads
    // and sets them on its own.
    std::atomic<bool> entered{false};
    std::atomic<bool> disconnecting{false};
    std::atomic<bool> finished{false};
    std::atomic<void*> seen{nullptr};

    // Static, to fit the callback's type; the Race object is reached through the record's
    // userData.
    static void routine(void* argument, short, char*)
    {
        const ODBC_EVENTS_INFO* info = static_cast<const ODBC_EVENTS_INFO*>(argument);
        Race* race = static_cast<Race*>(info->userData);
        race->entered = true;
        // Ends after about two seconds at the latest, so a test that goes wrong fails instead of
        // hanging.
        for (int i = 0; i < 2000 && !race->disconnecting; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Long enough for a disconnect that does not wait to free the record.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // The late read goes through the record itself. seen is stored before finished, so whoever
        // sees finished also sees the pointer.
        race->seen = info->userData2;
        race->finished = true;
    }
};

}  // namespace

TEST_F(OdbcEventsTest, ADeliveryRacingWithDisconnectNeverReadsFreedMemory)
{
    // The second round frees the handle as well, right after the disconnect.
    for (bool freeHandle : {false, true}) {
        OdbcConnection* connection = open();
        // The race lives on this stack frame and the routine writes to it, so it must stay until
        // the routine has returned.
        Race race;
        int marker = 0;
        Application application({"EV_A", "EV_B"});
        application.block.callback = Race::routine;
        application.block.userData = &race;
        application.block.userData2 = &marker;
        ASSERT_EQ(SQL_SUCCESS, registerEvents(connection, application));
        ASSERT_EQ(SQL_SUCCESS, connection->sqlSetConnectAttr(203, nullptr, 0));
        // The disconnect may start only once the routine is running; otherwise there would be no
        // delivery to race with.
        for (int i = 0; i < 2000 && !race.entered; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(race.entered);

        // Set before the disconnect, since the routine waits for it: a disconnect that waits for
        // the routine would otherwise sit out the whole two seconds.
        race.disconnecting = true;
        SQLHANDLE handle = static_cast<SQLHANDLE>(connection);
        ASSERT_EQ(SQL_SUCCESS, SQLDisconnect(handle));
        if (freeHandle) {
            ASSERT_EQ(SQL_SUCCESS, SQLFreeHandle(SQL_HANDLE_DBC, handle));
        }
        // The disconnect waited for the routine, which read a live record to its end.
        EXPECT_TRUE(race.finished);
        EXPECT_EQ(&marker, race.seen.load());
    }
}
