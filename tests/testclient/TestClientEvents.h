// Control interface of the test client library's server events (TcEvents.cpp).
//
// isc_que_events queues a request for the names of an event block; the event routine is called
// once per request, on a thread of its own, with the request's argument, the block's length
// and the updated block (the same layout, the database's counts), and the block passed is
// valid only while the routine runs. A request fires at once when a count in its block
// differs from the database's (on a new database every count is 1, so the first request
// always fires at once), else when a post makes them differ. isc_cancel_events and a detach
// end the requests of their id or database: a routine not yet called is never called, and
// they return only once a routine of theirs that is running has returned (unless it is the
// routine itself that calls them).
//
// Call log fields:
//   isc_que_events: db_in/db_out; blocks[0] event block; numbers[0] its length,
//       numbers[1] the request id given back (0 when refused).
//   isc_cancel_events: db_in/db_out; numbers[0] the id passed.
#ifndef DURODE_TEST_CLIENT_EVENTS_H
#define DURODE_TEST_CLIENT_EVENTS_H

#include "tests/testclient/TestClientControl.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Posts `count` (> 0) occurrences of the event `name` in the database at `path`, as a committed
   transaction does: the database's count of the name grows by `count` and every queued request
   of an attachment to that database whose block now differs fires. Returns the number of
   requests fired, -1 for a bad argument. */
int tc_post_event(const char* path, const char* name, int count);
/* The database's count of an event name (1 when never posted). */
long long tc_event_count(const char* path, const char* name);
/* Requests queued on an attachment and not yet fired; -1 for an unknown handle. */
int tc_events_queued(unsigned int db);
/* Event routines called since the last reset. */
int tc_event_deliveries(void);
/* Waits until no event routine is running or about to run: 1, or 0 after timeout_ms. */
int tc_wait_event_deliveries(int timeout_ms);

#ifdef __cplusplus
}

#define TC_EVENTS_FUNCTIONS(X) \
    X(tc_post_event) X(tc_event_count) X(tc_events_queued) X(tc_event_deliveries) \
    X(tc_wait_event_deliveries)

namespace testclient {

// The event control functions of the loaded test client library.
struct EventsControl {
    explicit EventsControl(const TestClient& client) {
#define TC_EVENTS_RESOLVE(name) name = client.entry<decltype(&::name)>(#name);
        TC_EVENTS_FUNCTIONS(TC_EVENTS_RESOLVE)
#undef TC_EVENTS_RESOLVE
    }

#define TC_EVENTS_MEMBER(name) decltype(&::name) name = nullptr;
    TC_EVENTS_FUNCTIONS(TC_EVENTS_MEMBER)
#undef TC_EVENTS_MEMBER
};

}  // namespace testclient

#endif
#endif
