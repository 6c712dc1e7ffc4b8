// Server events of the test client library against the replies a real client library gives:
// requests fired at once and by posts, the updated blocks, cancelling and detaching.
#include "tests/support/EventsTestSupport.h"
#include "tests/support/TestClientFixture.h"
#include "tests/testclient/TestClientEvents.h"

#include <atomic>
#include <thread>

namespace testclient {
namespace {

using eventstest::Bytes;
using eventstest::eventBlock;
using eventstest::recorder;

// Requests for event counts are queued through the isc_ calls, posts are made through the control
// side, and the callbacks that result are checked in a shared recorder. A request fires when its
// block's counts differ from the database's, either while it is queued or at a later post, and is
// then used up. Callbacks run on another thread, so a test lets them settle before it reads the
// recorder. The later tests cover cancelling, detaching and refused arguments.
const char databasePath[] = "/data/events.db";

class TestClientEvents : public TestClientTest {
protected:
    // The recorder is reached through a free function and can hold deliveries of an earlier test,
    // which would upset the exact counts expected below.
    TestClientEvents() { recorder().clear(); }

    // Built at the first call and then reused by the later tests of the process.
    static EventsControl& events() {
        static EventsControl instance(control());
        return instance;
    }

    // The handle is passed by value, so the call gets the address of a copy, while the id is a
    // reference and shows what the call wrote. The length goes through a short, which limits a
    // block to 32767 bytes.
    ISC_STATUS queue(isc_db_handle db, const Bytes& block, ISC_LONG& id, void* argument = nullptr,
                     isc_callback routine = eventstest::clientRoutine) {
        ISC_STATUS_ARRAY status{};
        return isc().isc_que_events(status, &db, &id, static_cast<short>(block.size()),
                                    block.data(), routine, argument);
    }

    ISC_STATUS cancel(isc_db_handle db, ISC_LONG& id) {
        ISC_STATUS_ARRAY status{};
        return isc().isc_cancel_events(status, &db, &id);
    }

    // The deliveries so far once every routine has returned.
    std::vector<eventstest::Delivery> settled() {
        // Waiting first makes a check for zero deliveries meaningful, since a callback still on
        // its way would otherwise be missed. Reading does not empty the recorder: the posts test
        // sees one delivery, then two.
        EXPECT_EQ(1, events().tc_wait_event_deliveries(2000));
        return recorder().taken();
    }

    // Counts in a database start at 1, so zeros differ and such a request fires without a post.
    // The block is 19 bytes: one for the version, then twice a length byte, four letters and a
    // four-byte count.
    const Bytes twoNames = eventBlock({{"EV_A", 0}, {"EV_B", 0}});
};

TEST_F(TestClientEvents, FirstRequestFiresAtOnceOnAnotherThreadWithEveryCountAtOne) {
    isc_db_handle db = attach(databasePath);
    // The recorded event buffer of EV_A and EV_B.
    ASSERT_EQ((Bytes{0x01, 0x04, 0x45, 0x56, 0x5f, 0x41, 0x00, 0x00, 0x00, 0x00, 0x04, 0x45,
                     0x56, 0x5f, 0x42, 0x00, 0x00, 0x00, 0x00}),
              twoNames);
    int marker = 0;
    // Starts at a value no successful call hands out, so the 1 below must have been written by the
    // call.
    ISC_LONG id = -1;
    ASSERT_EQ(0, queue(db, twoNames, id, &marker));
    EXPECT_EQ(1, id);
    ASSERT_TRUE(recorder().waitFor(1));
    std::vector<eventstest::Delivery> got = settled();
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(&marker, got[0].argument);
    EXPECT_EQ(19, got[0].length);
    EXPECT_EQ((Bytes{0x01, 0x04, 0x45, 0x56, 0x5f, 0x41, 0x01, 0x00, 0x00, 0x00, 0x04, 0x45,
                     0x56, 0x5f, 0x42, 0x01, 0x00, 0x00, 0x00}),
              got[0].updated);
    EXPECT_NE(std::this_thread::get_id(), got[0].thread);

    // Ids are one per call and not reused; the call log holds the block and the id.
    ISC_LONG next = 0;
    // The updated block now matches the database's counts, so this request stays waiting.
    ASSERT_EQ(0, queue(db, got[0].updated, next));
    EXPECT_EQ(2, next);
    // Occurrences are counted from 1. Of the logged numbers, 0 is the block length and 1 the id
    // handed out.
    int index = control().tc_find_call("isc_que_events", 2);
    EXPECT_EQ(got[0].updated, control().callBlock(index, 0));
    EXPECT_EQ(19, control().tc_call_number(index, 0));
    EXPECT_EQ(2, control().tc_call_number(index, 1));
    EXPECT_EQ(db, control().call(index).db_in);
}

TEST_F(TestClientEvents, PostsFireRequestsWhoseCountsDiffer) {
    isc_db_handle db = attach(databasePath);
    ISC_LONG id = 0;
    // Both counts equal the starting value 1, so nothing fires until a post.
    const Bytes current = eventBlock({{"EV_A", 1}, {"EV_B", 1}});
    ASSERT_EQ(0, queue(db, current, id));
    EXPECT_EQ(1, events().tc_events_queued(db));
    // A name the block does not hold changes nothing.
    EXPECT_EQ(0, events().tc_post_event(databasePath, "OTHER", 1));
    // Another database's post neither.
    EXPECT_EQ(0, events().tc_post_event("/data/elsewhere.db", "EV_A", 1));
    EXPECT_EQ(0u, settled().size());

    // The result is the number of requests the post fired.
    EXPECT_EQ(1, events().tc_post_event(databasePath, "EV_A", 1));
    std::vector<eventstest::Delivery> got = settled();
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(eventBlock({{"EV_A", 2}, {"EV_B", 1}}), got[0].updated);
    EXPECT_EQ(0, events().tc_events_queued(db));

    // Two posts of EV_A and one of EV_B before the next request: it fires at once.
    events().tc_post_event(databasePath, "EV_A", 2);
    events().tc_post_event(databasePath, "EV_B", 1);
    // Counts go on growing with no request queued: EV_A was 2 and gains 2, EV_B was 1 and gains 1.
    EXPECT_EQ(4, events().tc_event_count(databasePath, "EV_A"));
    ASSERT_EQ(0, queue(db, got[0].updated, id));
    got = settled();
    // Both names changed, yet the request brings one delivery, which carries both new counts.
    ASSERT_EQ(2u, got.size());
    EXPECT_EQ(eventBlock({{"EV_A", 4}, {"EV_B", 2}}), got[1].updated);
    EXPECT_EQ(2, events().tc_event_deliveries());
}

TEST_F(TestClientEvents, EveryRequestOfTheDatabaseFires) {
    isc_db_handle first = attach(databasePath);
    isc_db_handle second = attach(databasePath);
    const Bytes current = eventBlock({{"EV_A", 1}});
    ISC_LONG a = 0, b = 0, c = 0;
    ASSERT_EQ(0, queue(first, current, a));
    ASSERT_EQ(0, queue(first, current, b));
    ASSERT_EQ(0, queue(second, current, c));
    // Two requests share one attachment and the third sits on another, but the post goes by
    // database path and reaches all three.
    EXPECT_EQ(3, events().tc_post_event(databasePath, "EV_A", 1));
    EXPECT_EQ(3u, settled().size());
}

TEST_F(TestClientEvents, CancelledAndEmptyRequestsNeverFire) {
    isc_db_handle db = attach(databasePath);
    ISC_LONG id = 0;
    ASSERT_EQ(0, queue(db, eventBlock({{"EV_A", 1}}), id));
    ASSERT_EQ(0, cancel(db, id));
    EXPECT_EQ(0, id);
    // Unknown ids and a second cancel are answered 0.
    ISC_LONG unknown = 999;
    EXPECT_EQ(0, cancel(db, unknown));
    EXPECT_EQ(0, unknown);
    // The first cancel set id to 0, so 0 is what is passed here.
    EXPECT_EQ(0, cancel(db, id));
    int index = control().tc_find_call("isc_cancel_events", 1);
    // The log keeps the id as it was passed in, 1, although the variable has since been zeroed.
    EXPECT_EQ(1, control().tc_call_number(index, 0));

    // A request of length 0 gets an id and never fires.
    ISC_LONG empty = 0;
    ASSERT_EQ(0, queue(db, Bytes(), empty));
    EXPECT_GT(empty, 0);
    EXPECT_EQ(0, events().tc_post_event(databasePath, "EV_A", 5));
    // The one left is the empty request: it holds no name a post could match, but still counts as
    // queued.
    EXPECT_EQ(1, events().tc_events_queued(db));
    EXPECT_EQ(0u, settled().size());
}

TEST_F(TestClientEvents, DetachEndsTheRequestsAndRefusesNewOnes) {
    isc_db_handle db = attach(databasePath);
    // Detaching takes the address of db and may overwrite it, so the old value is kept for the
    // checks on a closed handle.
    const isc_db_handle attached = db;
    ISC_LONG id = 0;
    ASSERT_EQ(0, queue(db, eventBlock({{"EV_A", 1}}), id));
    ISC_STATUS_ARRAY status{};
    ASSERT_EQ(0, isc().isc_detach_database(status, &db));
    EXPECT_EQ(0, events().tc_post_event(databasePath, "EV_A", 1));
    EXPECT_EQ(0u, settled().size());

    ISC_LONG again = 0;
    ISC_STATUS_ARRAY refused{};
    isc_db_handle gone = attached;
    EXPECT_EQ(isc_bad_db_handle, isc().isc_que_events(refused, &gone, &again, 5,
                                                      eventBlock({{"EV_A", 1}}).data(),
                                                      eventstest::clientRoutine, nullptr));
    EXPECT_EQ(-904, isc().isc_sqlcode(refused));
    EXPECT_EQ(std::vector<std::string>{"invalid database handle (no active connection)"},
              messages(refused));
    // A closed handle is answered with -1, which tells it apart from an open one with 0 requests.
    EXPECT_EQ(-1, events().tc_events_queued(attached));
}

TEST_F(TestClientEvents, MalformedBlocksAndMissingArgumentsAreRefused) {
    isc_db_handle db = attach(databasePath);
    struct Case {
        const char* label;
        Bytes block;
    };
    // A well-formed block for A takes 7 bytes: version 1, length 1, the letter and four count
    // bytes. Each case breaks one of these; in the last, the name claims 9 bytes where 5 remain.
    const Case cases[] = {
        {"version 2", {2, 1, 'A', 0, 0, 0, 0}},
        {"count cut short", {1, 1, 'A', 0, 0, 0}},
        {"name past the end", {1, 9, 'A', 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        ISC_LONG id = 0;
        EXPECT_NE(0, queue(db, c.block, id)) << c.label;
        EXPECT_EQ(0, id) << c.label;
    }
    ISC_LONG id = 0;
    EXPECT_EQ(isc_wronumarg, queue(db, twoNames, id, nullptr, nullptr));
    ISC_STATUS_ARRAY status{};
    // The block is valid here and in the call before, so the refusal comes from the missing
    // routine or id pointer.
    EXPECT_EQ(isc_wronumarg, isc().isc_que_events(status, &db, nullptr, 19, twoNames.data(),
                                                  eventstest::clientRoutine, nullptr));
    EXPECT_EQ(0, events().tc_events_queued(db));
    EXPECT_EQ(0u, settled().size());
}

// A routine that is running when its request is cancelled or its database detached: the call
// returns only once the routine has returned.
struct SlowRoutine {
    // Atomic because the routine sets the flags on its own thread while the test reads them.
    std::atomic<bool> entered{false};
    std::atomic<bool> finished{false};

    static void run(void* argument, ISC_USHORT, const ISC_UCHAR*) {
        SlowRoutine* self = static_cast<SlowRoutine*>(argument);
        self->entered = true;
        // Keeps the routine running long enough that a call which did not wait would return while
        // finished is still false.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        self->finished = true;
    }
    // Gives up after about two seconds, so a routine that is not called fails the test instead of
    // hanging it.
    bool waitEntered() {
        for (int i = 0; i < 2000 && !entered; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return entered;
    }
};

TEST_F(TestClientEvents, CancelAndDetachWaitForARunningRoutine) {
    for (bool detach : {false, true}) {
        isc_db_handle db = attach(databasePath);
        // Lives for one round of the loop and is used by the callback through its address, so the
        // callback must have returned before the round ends.
        SlowRoutine routine;
        ISC_LONG id = 0;
        ASSERT_EQ(0, queue(db, twoNames, id, &routine, SlowRoutine::run));
        // Without this the cancel or detach could come before the routine starts, and the wait
        // would not be tested.
        ASSERT_TRUE(routine.waitEntered());
        ISC_STATUS_ARRAY status{};
        if (detach)
            ASSERT_EQ(0, isc().isc_detach_database(status, &db));
        else
            ASSERT_EQ(0, isc().isc_cancel_events(status, &db, &id));
        EXPECT_TRUE(routine.finished) << (detach ? "detach" : "cancel");
    }
}

}  // namespace
}  // namespace testclient
