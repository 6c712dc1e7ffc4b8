// End to end: the server-event attributes 201, 202 and 203 through unixODBC's driver manager,
// with the driver named by its path in the connection string and the test client library
// delivering the events on its own threads.

#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "odbc/handles/OdbcEvents.h"
#include "tests/support/EventsTestSupport.h"
#include "tests/testclient/TestClientControl.h"
#include "tests/testclient/TestClientEvents.h"

namespace {

using eventstest::Bytes;
using eventstest::eventBlock;
using eventstest::recorder;

// Must stay equal to the Dbname in connectString, since posts are addressed by this path and the
// connection under test listens on that database.
const char databasePath[] = "/data/events.db";
const char connectString[] =
    "DRIVER=" DURODE_DRIVER_PATH ";Dbname=/data/events.db;Client=" TEST_CLIENT_PATH ";UID=SYSDBA";

testclient::TestClient& client()
{
    static testclient::TestClient instance(TEST_CLIENT_PATH);
    return instance;
}

testclient::EventsControl& events()
{
    // Building this from client() constructs the client first, and because statics are destroyed
    // in reverse order the client also outlives the control.
    static testclient::EventsControl instance(client());
    return instance;
}

// Joins the SQLSTATEs of the connection's diagnostic records with blanks, so comparing with a
// single state also proves that no second record exists. Without records the result is empty and
// firstNative keeps its old value.
std::string states(SQLHDBC dbc, SQLINTEGER* firstNative = nullptr)
{
    std::string out;
    for (SQLSMALLINT number = 1;; ++number) {
        SQLCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLCHAR message[1024] = {};
        SQLSMALLINT length = 0;
        if (!SQL_SUCCEEDED(SQLGetDiagRec(SQL_HANDLE_DBC, dbc, number, state, &native, message,
                                         sizeof message, &length)))
            return out;
        if (number == 1 && firstNative)
            *firstNative = native;
        out += (out.empty() ? "" : " ") + std::string(reinterpret_cast<char*>(state));
    }
}

// k counts the calls of one entry from 1, while the result is a position in the log of all calls,
// so two results can be compared to see which call came first. A negative result means no such
// call.
int callIndex(const char* entry, int k)
{
    return client().tc_find_call(entry, k);
}

class EndToEndEventsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The recorder is shared by the tests; clearing it before connecting makes take(1) mean
        // this test's first delivery.
        recorder().clear();
        ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env));
        ASSERT_EQ(SQL_SUCCESS, SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION,
                                             reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0));
        ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc));
        ASSERT_EQ(SQL_SUCCESS,
                  SQLDriverConnect(dbc, nullptr,
                                   reinterpret_cast<SQLCHAR*>(const_cast<char*>(connectString)),
                                   SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT))
            << states(dbc);
    }

    void TearDown() override
    {
        // TearDown also runs when SetUp stopped early or the test has closed the connection
        // itself, so null handles are skipped and the result of SQLDisconnect is ignored.
        if (dbc) {
            SQLDisconnect(dbc);
            SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        }
        if (env)
            SQLFreeHandle(SQL_HANDLE_ENV, env);
    }

    // The application's event block over its entries.
    ODBC_EVENTS_BLOCK_INFO blockOf(std::vector<ODBC_EVENT_INFO>& entries,
                                   ODBC_EVENTS_CALLBACK routine = eventstest::applicationRoutine)
    {
        // The block points into the vector and the driver writes counts back there, so the vector
        // must neither grow nor go away while the block is registered.
        ODBC_EVENTS_BLOCK_INFO block{};
        block.events = entries.data();
        block.count = static_cast<int>(entries.size());
        block.userData = &userValue;
        block.callback = routine;
        return block;
    }

    SQLRETURN requeue() { return SQLSetConnectAttr(dbc, 203, nullptr, 0); }

    // Attribute 202 with the n-th delivered block and the length the routine was given.
    SQLRETURN take(size_t n)
    {
        // An expectation does not leave the function, so the size check below is what keeps got[n
        // - 1] in range after a timeout.
        EXPECT_TRUE(recorder().waitFor(n));
        std::vector<eventstest::Delivery> got = recorder().taken();
        if (got.size() < n)
            return SQL_ERROR;
        // Kept in the fixture because the test hands the same bytes to attribute 202 once more,
        // with a bad length.
        copy = got[n - 1].updated;
        return SQLSetConnectAttr(dbc, 202, copy.data(), got[n - 1].length);
    }

    testclient::TestClientReset reset{client()};
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    int userValue = 0;
    Bytes copy;
};

}  // namespace

TEST_F(EndToEndEventsTest, RegisterTakeCountsAndQueueAgain)
{
    char nameA[] = "EV_A";
    char nameB[] = "EV_B";
    // The start values 5 and 1 differ from the -1 and 0 expected after registration, so an entry
    // that was not reset would show.
    std::vector<ODBC_EVENT_INFO> entries = {{nameA, 5, 1}, {nameB, 5, 1}};
    ODBC_EVENTS_BLOCK_INFO block = blockOf(entries);
    ASSERT_EQ(SQL_SUCCESS, SQLSetConnectAttr(dbc, 201, &block, sizeof block)) << states(dbc);
    EXPECT_EQ(-1, entries[0].countEvents);
    EXPECT_EQ(0, entries[1].changed);

    ASSERT_EQ(SQL_SUCCESS, requeue()) << states(dbc);
    ASSERT_EQ(SQL_SUCCESS, take(1)) << states(dbc);
    const eventstest::Delivery first = recorder().taken()[0];
    EXPECT_EQ(&userValue, static_cast<const ODBC_EVENTS_INFO*>(first.argument)->userData);
    // The first delivery comes without a post and carries 1 for both names. Taking it sets the
    // starting point, so countEvents goes from -1 to 0 and nothing is marked changed.
    EXPECT_EQ(eventBlock({{"EV_A", 1}, {"EV_B", 1}}), first.updated);
    EXPECT_EQ(0, entries[0].countEvents);
    EXPECT_EQ(0, entries[0].changed);

    ASSERT_EQ(SQL_SUCCESS, requeue());
    // The result 1 is the one request waiting for this name. The count of 3 then appears as the
    // difference from the starting point, while EV_A stays at 0.
    EXPECT_EQ(1, events().tc_post_event(databasePath, "EV_B", 3));
    ASSERT_EQ(SQL_SUCCESS, take(2));
    EXPECT_EQ(0, entries[0].countEvents);
    EXPECT_EQ(0, entries[0].changed);
    EXPECT_EQ(3, entries[1].countEvents);
    EXPECT_EQ(1, entries[1].changed);

    // A second registration, a block of the wrong size and a length the driver cannot use.
    std::vector<ODBC_EVENT_INFO> other = {{nameA, 9, 1}};
    ODBC_EVENTS_BLOCK_INFO second = blockOf(other);
    SQLINTEGER native = 0;
    EXPECT_EQ(SQL_ERROR, SQLSetConnectAttr(dbc, 201, &second, sizeof second));
    EXPECT_EQ("HY000", states(dbc, &native));
    EXPECT_EQ(-12, native);
    // The refused registration leaves the caller's entries alone: the 9 is still there.
    EXPECT_EQ(9, other[0].countEvents);
    // The first registration is still in force, yet the state is 01S02 and not HY000, so the size
    // is checked before the second registration is refused.
    EXPECT_EQ(SQL_ERROR, SQLSetConnectAttr(dbc, 201, &second, 32));
    EXPECT_EQ("01S02", states(dbc));
    EXPECT_EQ(SQL_ERROR, SQLSetConnectAttr(dbc, 202, copy.data(), SQL_NTS));
    EXPECT_EQ("HY090", states(dbc));
    // The attributes are set only.
    SQLINTEGER value = 0;
    EXPECT_EQ(SQL_ERROR, SQLGetConnectAttr(dbc, 201, &value, sizeof value, nullptr));
    EXPECT_EQ("HYC00", states(dbc));

    // Disconnecting cancels the queued request before the detach; a late post reaches nobody.
    ASSERT_EQ(SQL_SUCCESS, requeue());
    ASSERT_EQ(SQL_SUCCESS, SQLDisconnect(dbc));
    // Using the number of cancel calls as k selects the latest one.
    int cancel = callIndex("isc_cancel_events", client().tc_call_count("isc_cancel_events"));
    ASSERT_GE(cancel, 0);
    // The third queue call is the requeue just above, after the two earlier ones; equal numbers
    // tie the cancel to that very request.
    EXPECT_EQ(client().tc_call_number(callIndex("isc_que_events", 3), 1),
              client().tc_call_number(cancel, 0));
    EXPECT_LT(cancel, callIndex("isc_detach_database", 1));
    EXPECT_EQ(0, events().tc_post_event(databasePath, "EV_A", 1));
    EXPECT_EQ(2u, recorder().count());
}

namespace {

struct Race {
    std::atomic<bool> entered{false};
    std::atomic<bool> disconnecting{false};
    std::atomic<bool> finished{false};
    std::atomic<int> count{0};

    // The callback is a plain function without an object, so it finds its state here; the pointer
    // has to be set before a request is queued.
    static Race* current;

    // Reads the driver's record when it starts and again after the disconnect has begun.
    static void routine(void* argument, short, char*)
    {
        const ODBC_EVENTS_INFO* info = static_cast<const ODBC_EVENTS_INFO*>(argument);
        int before = info->count;
        current->entered = true;
        // Waits at most about two seconds (2000 steps of 1 ms), so a failing test ends instead of
        // hanging.
        for (int i = 0; i < 2000 && !current->disconnecting; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Gives the test thread time to get from setting the flag into SQLDisconnect.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // The record must still exist at this second read. With one event the count is 1, so the
        // sum is 2.
        current->count = before + info->count;
        current->finished = true;
    }
};

Race* Race::current = nullptr;

}  // namespace

TEST_F(EndToEndEventsTest, DisconnectWaitsForADeliveryUnderWay)
{
    Race race;
    Race::current = &race;
    char name[] = "EV_A";
    std::vector<ODBC_EVENT_INFO> entries = {{name, 0, 0}};
    ODBC_EVENTS_BLOCK_INFO block = blockOf(entries, Race::routine);
    ASSERT_EQ(SQL_SUCCESS, SQLSetConnectAttr(dbc, 201, &block, sizeof block));
    ASSERT_EQ(SQL_SUCCESS, requeue());
    for (int i = 0; i < 2000 && !race.entered; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(race.entered);
    // Set before the disconnect, which blocks until the routine returns, while the routine is
    // waiting for this flag.
    race.disconnecting = true;
    ASSERT_EQ(SQL_SUCCESS, SQLDisconnect(dbc));
    ASSERT_EQ(SQL_SUCCESS, SQLFreeHandle(SQL_HANDLE_DBC, dbc));
    // Keeps TearDown from freeing the handle a second time.
    dbc = SQL_NULL_HDBC;
    // Checked without waiting: it holds because SQLDisconnect did not return before the routine
    // had ended.
    EXPECT_TRUE(race.finished);
    EXPECT_EQ(2, race.count);
}
