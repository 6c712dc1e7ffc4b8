// Server events in the server access layer: the names list, the event block the notifier
// queues, the counts it takes from the updated blocks, its refusals, and the cancelling of the
// queued request when it is replaced and when the connection closes.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "access/Factories.h"
#include "access/UserEvents.h"
#include "access/connection/IscConnection.h"
#include "access/events/IscUserEvents.h"
#include "access/events/ParametersEvents.h"
#include "tests/support/AttachTestSupport.h"
#include "tests/support/EventsTestSupport.h"
#include "tests/testclient/TestClientEvents.h"

using namespace MorvexLibrary;
using namespace attachtest;
using eventstest::eventBlock;
using eventstest::recorder;

namespace {

// The fixture's connections attach to this path and tc_post_event is given the same one, so a post
// reaches the events registered here.
const char databasePath[] = "/data/events.db";

// Built on the first call and then shared by the tests of this file. Some tests below name a local
// UserEvents pointer `events`, which hides this function inside its scope.
testclient::EventsControl& events()
{
    static testclient::EventsControl instance(client());
    return instance;
}

// A names list filled with the given names, released at the end of the test.
struct Names {
    // The initializer of `list` has run before this body, so the names go into a new list in the
    // given order. A name's position here is also its index in the notifier's counts.
    explicit Names(const std::vector<std::string>& names = {})
    {
        for (const std::string& name : names)
            list->putNameEvent(name.c_str());
    }
    ~Names() { list->release(); }
    // A copy would release the same list a second time, so copying is ruled out.
    Names(const Names&) = delete;
    Names& operator=(const Names&) = delete;

    ParametersEvents* list = new ParametersEvents;
};

// What the notifier reports for one name. The count is -1 until a block has given it a value, and
// the flag speaks only of the last block applied.
struct Count {
    int count;
    bool changed;
    bool operator==(const Count& other) const
    {
        return count == other.count && changed == other.changed;
    }
};

// This must stand in the same namespace as Count, where gtest finds it by argument-dependent
// lookup. A failed comparison then prints {3, changed} and not raw bytes.
std::ostream& operator<<(std::ostream& out, const Count& value)
{
    return out << "{" << value.count << ", " << (value.changed ? "changed" : "unchanged") << "}";
}

std::vector<Count> counts(UserEvents* notifier)
{
    std::vector<Count> out;
    for (int i = 0; i < notifier->getCountRegisteredNameEvents(); ++i)
        out.push_back({notifier->getCountEvents(i), notifier->isChanged(i)});
    return out;
}

TEST(ParametersEvents, NamesKeepTheirOrderAndAreFoundIgnoringCase)
{
    Names names;
    std::string first = "EV_A";
    names.list->putNameEvent(first.c_str());
    first[0] = 'X';  // the list holds its own copy
    names.list->putNameEvent("ev_b");
    names.list->putNameEvent("C");
    ASSERT_EQ(3, names.list->getCount());
    EXPECT_STREQ("EV_A", names.list->getNameEvent(0));
    EXPECT_STREQ("ev_b", names.list->getNameEvent(1));
    EXPECT_STREQ("C", names.list->getNameEvent(2));
    // Valid indexes are 0 to 2 here. One past the end and a negative index both give null and
    // throw nothing.
    EXPECT_EQ(nullptr, names.list->getNameEvent(3));
    EXPECT_EQ(nullptr, names.list->getNameEvent(-1));

    struct Lookup {
        const char* name;
        int index;
    };
    // The whole name is compared: EV_ is a prefix of EV_A and still gives -1. A null name is
    // answered with -1 too.
    for (const Lookup& lookup : {Lookup{"ev_a", 0}, Lookup{"EV_B", 1}, Lookup{"c", 2},
                                 Lookup{"EV_C", -1}, Lookup{"EV_", -1}, Lookup{nullptr, -1}})
        EXPECT_EQ(lookup.index, names.list->findIndex(lookup.name))
            << (lookup.name ? lookup.name : "null");

    // Registered names count -1 and are not changed; out of range gives 0 and false.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(-1, names.list->getCountExecutedEvents(i));
        EXPECT_FALSE(names.list->isChanged(i));
    }
    EXPECT_EQ(0, names.list->getCountExecutedEvents(3));
    EXPECT_EQ(0, names.list->getCountExecutedEvents(-1));
    EXPECT_FALSE(names.list->isChanged(3));
}

TEST(ParametersEvents, NamesTheBlockCannotHoldAreRefused)
{
    Names names({"FIRST"});
    // The event block keeps a name's length in one byte, so 255 is the longest name it can
    // describe.
    const std::string longest(255, 'n');
    const std::string tooLong(256, 'n');
    SQLError error = expectSqlError([&] { names.list->putNameEvent(nullptr); });
    EXPECT_EQ(STATE_ERROR, error.getSqlcode());
    error = expectSqlError([&] { names.list->putNameEvent(tooLong.c_str()); });
    EXPECT_EQ(STATE_ERROR, error.getSqlcode());
    EXPECT_NE(nullptr, std::strstr(error.getText(), "longer than 255 bytes")) << error.getText();
    // A refused name leaves the list as it was, so the next accepted name lands at index 1, right
    // after FIRST.
    EXPECT_EQ(1, names.list->getCount());

    names.list->putNameEvent(longest.c_str());
    EXPECT_EQ(2, names.list->getCount());
    EXPECT_EQ(longest, names.list->getNameEvent(1));
}

// A connection attached to the test client library, and its notifier once registered.
class UserEventsTest : public ::testing::Test {
protected:
    // The recorder is shared between tests, and the tests count deliveries from 1, so what an
    // earlier test left there has to go first.
    UserEventsTest() { recorder().clear(); }
    // The notifier goes first, while its connection is still open. This body runs before the
    // members are destroyed, so `reset` is still alive during both releases.
    ~UserEventsTest() override
    {
        if (notifier)
            notifier->release();
        for (IscConnection* connection : connections)
            connection->release();
    }

    IscConnection* open()
    {
        IscConnection* connection = static_cast<IscConnection*>(createConnection());
        // Stored before the attach, so that the destructor still releases the connection if
        // openDatabase throws.
        connections.push_back(connection);
        Props props({{"user", "SYSDBA"}});
        connection->openDatabase(databasePath, props);
        return connection;
    }

    // Call it once per test: it opens a new connection and overwrites `notifier` without releasing
    // the old one. When it is the first to open a connection, that connection is connections[0].
    UserEvents* registerNames(const std::vector<std::string>& list)
    {
        // This list is released when the function returns, while the notifier lives on, so the
        // tests also rely on the notifier keeping what it needs of the names.
        Names names(list);
        notifier = open()->prepareUserEvents(names.list, eventstest::applicationRoutine, nullptr);
        return notifier;
    }

    // The block and length of the last isc_que_events call.
    static eventstest::Bytes queuedBlock()
    {
        // Ordinals start at 1, so the number of calls so far is also the ordinal of the last one.
        int index = callIndex("isc_que_events", calls("isc_que_events"));
        EXPECT_EQ(static_cast<long long>(client().callBlock(index, 0).size()),
                  client().tc_call_number(index, 0));
        return client().callBlock(index, 0);
    }

    // Waits for the next delivery (the `n`-th one) and applies its block.
    eventstest::Bytes applyDelivery(size_t n)
    {
        // An ASSERT cannot be used in a function that returns a value. After a timeout the size
        // check below therefore returns an empty block, and got[n - 1] is not read out of range.
        EXPECT_TRUE(recorder().waitFor(n));
        // Taking the deliveries does not empty the recorder, so `n` counts from the start of the
        // test and not from the last call.
        std::vector<eventstest::Delivery> got = recorder().taken();
        if (got.size() < n)
            return {};
        eventstest::Bytes updated = got[n - 1].updated;
        // A delivery alone does not move the notifier's counts; they change only when its block is
        // handed over like this.
        notifier->updateResultEvents(reinterpret_cast<char*>(updated.data()),
                                     static_cast<int>(updated.size()));
        return updated;
    }

    testclient::TestClientReset reset{client()};
    std::vector<IscConnection*> connections;
    // Owned by the fixture. A test that releases it itself must set it to null, or the destructor
    // releases it again.
    UserEvents* notifier = nullptr;
};

// A block is one leading byte, then for each name a length byte, the name and a four-byte count.
// For A and BC that makes 1 + 6 + 7 = 14 bytes.
TEST_F(UserEventsTest, TheEventBlockHoldsEveryNameWithACountOfZero)
{
    struct Case {
        std::vector<std::string> names;
        eventstest::Bytes block;
    };
    // The bytes are spelled out and not built with eventBlock, so the expected layout does not
    // depend on that helper.
    const Case cases[] = {
        {{"A", "BC"}, {1, 1, 'A', 0, 0, 0, 0, 2, 'B', 'C', 0, 0, 0, 0}},
        {{"X"}, {0x01, 0x01, 0x58, 0x00, 0x00, 0x00, 0x00}},
        {{"EV_A", "EV_B"},
         {0x01, 0x04, 0x45, 0x56, 0x5f, 0x41, 0x00, 0x00, 0x00, 0x00, 0x04, 0x45, 0x56, 0x5f,
          0x42, 0x00, 0x00, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        Names names(c.names);
        UserEvents* events = open()->prepareUserEvents(names.list, eventstest::applicationRoutine,
                                                       nullptr);
        // The block is read from the recorded isc_que_events call, so nothing can be compared
        // before the request is queued.
        events->queEvents(nullptr);
        EXPECT_EQ(c.block, queuedBlock()) << c.names[0];
        EXPECT_EQ(static_cast<int>(c.names.size()), events->getCountRegisteredNameEvents());
        // This notifier is not stored in the fixture, so the test releases it; the connection
        // stays open until the destructor runs.
        events->release();
    }
    // Fifteen names E1 to E15 make a block of 112 bytes.
    std::vector<std::string> fifteen;
    for (int i = 1; i <= 15; ++i)
        fifteen.push_back("E" + std::to_string(i));
    registerNames(fifteen)->queEvents(nullptr);
    // E1 to E9 have 2 letters and E10 to E15 have 3, 36 in all. With 5 more bytes for each of the
    // 15 names and the leading byte: 36 + 75 + 1 = 112.
    EXPECT_EQ(112u, queuedBlock().size());
}

TEST_F(UserEventsTest, ABlockPastTheShortLengthIsRefused)
{
    // 126 names of 255 bytes and one of one byte fill 32767 bytes exactly.
    std::vector<std::string> list(126, std::string(255, 'n'));
    // 126 names take 126 * 260 = 32760 bytes, the leading byte makes 32761, and this name adds 1 +
    // 1 + 4 = 6, which gives 32767.
    list.push_back("a");
    registerNames(list)->queEvents(nullptr);
    EXPECT_EQ(32767u, queuedBlock().size());

    // One more letter gives 32768, the smallest block that is refused.
    list.back() = "ab";
    Names names(list);
    // The first connection already has a notifier and would refuse for that reason, so the length
    // is tested on a second one.
    IscConnection* connection = open();
    SQLError error = expectSqlError([&] {
        connection->prepareUserEvents(names.list, eventstest::applicationRoutine, nullptr);
    });
    EXPECT_EQ(STATE_ERROR, error.getSqlcode());
    EXPECT_STREQ("the event block of 32768 bytes is longer than 32767 bytes", error.getText());
    // Nothing was kept: the connection registers a list that fits.
    Names small({"EV_A"});
    // Had the refused registration left a notifier behind, this call would fail with
    // EVENTS_ALREADY_REGISTERED.
    UserEvents* events =
        connection->prepareUserEvents(small.list, eventstest::applicationRoutine, nullptr);
    EXPECT_EQ(1, events->getCountRegisteredNameEvents());
    events->release();
}

TEST_F(UserEventsTest, ARegistrationWithoutARoutineIsRefused)
{
    Names names({"EV_A"});
    IscConnection* connection = open();
    SQLError error =
        expectSqlError([&] { connection->prepareUserEvents(names.list, nullptr, nullptr); });
    EXPECT_EQ(STATE_ERROR, error.getSqlcode());
    // The same list and connection are accepted once a routine is given, so the refusal changed
    // neither of them.
    UserEvents* events =
        connection->prepareUserEvents(names.list, eventstest::applicationRoutine, nullptr);
    EXPECT_EQ(1, events->getCountRegisteredNameEvents());
    events->release();
}

TEST_F(UserEventsTest, ASecondRegistrationIsRefusedAndTheFirstGoesOn)
{
    registerNames({"EV_A"});
    Names again({"EV_B"});
    SQLError error = expectSqlError([&] {
        connections[0]->prepareUserEvents(again.list, eventstest::applicationRoutine, nullptr);
    });
    EXPECT_EQ(EVENTS_ALREADY_REGISTERED, error.getSqlcode());
    EXPECT_STREQ("this is executed", error.getText());
    notifier->queEvents(nullptr);
    // The first notifier still queues its own EV_A; the refused EV_B has not found its way into
    // the block.
    EXPECT_EQ(eventBlock({{"EV_A", 0}}), queuedBlock());
}

TEST_F(UserEventsTest, CountsFollowTheDeliveries)
{
    registerNames({"EV_A", "EV_B"});
    // Registration alone asks the server nothing, so both names still stand at -1.
    EXPECT_EQ((std::vector<Count>{{-1, false}, {-1, false}}), counts(notifier));
    // Without an argument the routine gets the notifier. The first delivery comes at once with
    // the counts 1: the counts become 0 and are not marked changed.
    notifier->queEvents(nullptr);
    ASSERT_TRUE(recorder().waitFor(1));
    EXPECT_EQ(static_cast<void*>(notifier), recorder().taken()[0].argument);
    applyDelivery(1);
    EXPECT_EQ((std::vector<Count>{{0, false}, {0, false}}), counts(notifier));

    // Queued again, the block carries the delivered counts and waits for a post.
    int argument = 0;
    // The address is passed through to the routine unchanged and compared below, so the variable
    // has to outlive the delivery.
    notifier->queEvents(&argument);
    EXPECT_EQ(eventBlock({{"EV_A", 1}, {"EV_B", 1}}), queuedBlock());
    // The request waits with a count of 1, so 3 posts bring EV_A to 4. The result 1 becomes 0 in
    // the closing test, where no request is left.
    EXPECT_EQ(1, events().tc_post_event(databasePath, "EV_A", 3));
    eventstest::Bytes updated = applyDelivery(2);
    EXPECT_EQ(&argument, recorder().taken()[1].argument);
    EXPECT_EQ(eventBlock({{"EV_A", 4}, {"EV_B", 1}}), updated);
    // A reported count is the delivered count less 1: 4 gives 3 and 1 gives 0. Only EV_A differs
    // from before, so only EV_A is flagged.
    EXPECT_EQ((std::vector<Count>{{3, true}, {0, false}}), counts(notifier));

    notifier->queEvents(&argument);
    EXPECT_EQ(1, events().tc_post_event(databasePath, "EV_B", 2));
    applyDelivery(3);
    // The block now holds 4 and 3. EV_A keeps its 3, as counts add up over deliveries and do not
    // start again, but it loses its flag; EV_B goes from 0 to 2.
    EXPECT_EQ((std::vector<Count>{{3, false}, {2, true}}), counts(notifier));
    ASSERT_EQ(1, events().tc_wait_event_deliveries(2000));
}

TEST_F(UserEventsTest, UpdatedBlocksWrittenByHand)
{
    using Step = std::vector<uint32_t>;
    struct Case {
        const char* label;
        std::vector<Step> steps;  // counts of the names A, BB and CCC in each updated block
        std::vector<Count> expected;
    };
    // The flag is set when a count differs from the one before, except for the step from -1 to 0
    // on a first delivery. The value 0x101 is 257 and gives 256; read from its low byte alone it
    // would give 0. A signed 200 would come out as -57.
    const Case cases[] = {
        {"first delivery", {{1, 1, 1}}, {{0, false}, {0, false}, {0, false}}},
        {"one name moves", {{1, 1, 1}, {4, 1, 1}}, {{3, true}, {0, false}, {0, false}}},
        {"a count of 200 is unsigned", {{1, 200, 1}}, {{0, false}, {199, true}, {0, false}}},
        {"the third name at its own place", {{1, 1, 7}}, {{0, false}, {0, false}, {6, true}}},
        {"a count back to 0 keeps its flag", {{1, 2, 1}, {1, 1, 1}},
         {{0, false}, {0, true}, {0, false}}},
        {"unchanged after a change", {{1, 5, 1}, {1, 5, 1}}, {{0, false}, {4, false}, {0, false}}},
        {"little-endian counts", {{1, 1, 1}, {0x101, 1, 0x10001}},
         {{256, true}, {0, false}, {65536, true}}},
    };
    for (const Case& c : cases) {
        Names names({"A", "BB", "CCC"});
        // A new notifier for each case, so that the counts start from -1 again.
        UserEvents* events = open()->prepareUserEvents(names.list, eventstest::applicationRoutine,
                                                       nullptr);
        for (const Step& step : c.steps) {
            eventstest::Bytes block =
                eventBlock({{"A", step[0]}, {"BB", step[1]}, {"CCC", step[2]}});
            // No request is queued here: a block can be applied without one, which keeps the
            // server's own counts out of the result.
            events->updateResultEvents(reinterpret_cast<char*>(block.data()),
                                       static_cast<int>(block.size()));
        }
        EXPECT_EQ(c.expected, counts(events)) << c.label;
        events->release();
    }
}

TEST_F(UserEventsTest, OnlyTheGivenLengthOfTheUpdatedBlockIsRead)
{
    registerNames({"EV_A", "EV_B"});
    const eventstest::Bytes full = eventBlock({{"EV_A", 5}, {"EV_B", 9}});
    // A block of exactly the first name's 10 bytes, in memory of exactly that size.
    std::unique_ptr<char[]> cut(new char[10]);
    // A read past the tenth byte leaves the allocation, where a memory checker can report it.
    std::memcpy(cut.get(), full.data(), 10);
    notifier->updateResultEvents(cut.get(), 10);
    // EV_A gets 5 - 1 = 4, while EV_B, which lies past the given length, stays at -1.
    EXPECT_EQ((std::vector<Count>{{4, true}, {-1, false}}), counts(notifier));

    // An empty or missing block changes no count and marks none changed.
    notifier->updateResultEvents(nullptr, 0);
    notifier->updateResultEvents(cut.get(), 0);
    notifier->updateResultEvents(nullptr, 19);
    // The count 4 stays, but its flag is cleared even though no block was read.
    EXPECT_EQ((std::vector<Count>{{4, false}, {-1, false}}), counts(notifier));

    // The second name's count was never taken: the next queueing still waits for it from 0.
    notifier->queEvents(nullptr);
    EXPECT_EQ(eventBlock({{"EV_A", 5}, {"EV_B", 0}}), queuedBlock());
    ASSERT_EQ(1, events().tc_wait_event_deliveries(2000));
}

TEST_F(UserEventsTest, QueueingAgainCancelsTheRequestStillQueued)
{
    registerNames({"EV_A"});
    notifier->queEvents(nullptr);
    // Applying the first block makes the next request carry the count 1. It then stays queued
    // until a post, which this test needs.
    applyDelivery(1);
    notifier->queEvents(nullptr);
    int first = callIndex("isc_que_events", 2);
    // Number 1 of a recorded isc_que_events call is the request's id, the value that
    // isc_cancel_events takes as its number 0.
    const long long queuedId = client().tc_call_number(first, 1);
    ASSERT_EQ(1, events().tc_events_queued(connections[0]->getHandleDb()));

    notifier->queEvents(nullptr);
    // The last cancel is taken because queueing the second request had already cancelled the
    // first, fired one.
    int cancelIndex = callIndex("isc_cancel_events", calls("isc_cancel_events"));
    EXPECT_EQ(queuedId, client().tc_call_number(cancelIndex, 0));
    // The old request has to go before the new one is queued, or one post could fire both.
    EXPECT_LT(cancelIndex, callIndex("isc_que_events", 3));
    EXPECT_EQ(1, events().tc_events_queued(connections[0]->getHandleDb()));
    EXPECT_EQ(1, events().tc_post_event(databasePath, "EV_A", 1));
    ASSERT_TRUE(recorder().waitFor(2));
    // The wait comes before the count is read, so that an unwanted third delivery would still be
    // counted.
    ASSERT_EQ(1, events().tc_wait_event_deliveries(2000));
    EXPECT_EQ(2u, recorder().count());
}

TEST_F(UserEventsTest, AFailedQueueingThrowsTheServerError)
{
    registerNames({"EV_A"});
    // Only the first isc_que_events call is made to fail; the second one below goes through.
    scriptFailure("isc_que_events", 1, {isc_arg_gds, isc_bad_db_handle, isc_arg_end});
    SQLError error = expectSqlError([&] { notifier->queEvents(nullptr); });
    EXPECT_EQ(-904, error.getSqlcode());
    EXPECT_EQ(isc_bad_db_handle, error.getQmcode());
    EXPECT_STREQ("invalid database handle (no active connection)", error.getText());
    // Nothing is queued, so nothing is cancelled at the next queueing.
    notifier->queEvents(nullptr);
    EXPECT_EQ(0, calls("isc_cancel_events"));
    ASSERT_EQ(1, events().tc_wait_event_deliveries(2000));
}

TEST_F(UserEventsTest, ClosingTheConnectionCancelsTheQueuedRequestWhileAttached)
{
    registerNames({"EV_A"});
    notifier->queEvents(nullptr);
    applyDelivery(1);
    notifier->queEvents(nullptr);
    // The id is read before the close, so that it can be compared with the cancel that the close
    // makes.
    const long long queuedId =
        client().tc_call_number(callIndex("isc_que_events", 2), 1);

    // Queueing again cancelled the first (fired) request; closing cancels the second.
    ASSERT_EQ(1, calls("isc_cancel_events"));
    IscConnection* connection = connections[0];
    // The test releases the connection itself, so it must leave the vector first or the destructor
    // would release it again.
    connections.clear();
    connection->release();
    ASSERT_EQ(2, calls("isc_cancel_events"));
    int cancelIndex = callIndex("isc_cancel_events", 2);
    EXPECT_EQ(queuedId, client().tc_call_number(cancelIndex, 0));
    // The request belongs to the attachment, so its cancel has to reach the server before the
    // detach.
    EXPECT_LT(cancelIndex, callIndex("isc_detach_database"));
    EXPECT_EQ(0, events().tc_post_event(databasePath, "EV_A", 1));

    // The notifier outlives its connection without touching it.
    SQLError error = expectSqlError([&] { notifier->queEvents(nullptr); });
    EXPECT_EQ(STATE_ERROR, error.getSqlcode());
    // The result 0 means that no reference is left; the pointer is then cleared to keep the
    // destructor away from it.
    EXPECT_EQ(0, notifier->release());
    notifier = nullptr;
    EXPECT_EQ(2, calls("isc_cancel_events"));
    // Only the first request was ever delivered; the cancelled one did not reach the routine.
    EXPECT_EQ(1u, recorder().count());
}

}  // namespace
