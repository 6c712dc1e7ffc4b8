#pragma once

// The driver's server-event records as the application lays them out (64-bit layout). The
// application registers events by setting connection attribute 201 to a
// tagODBC_EVENTS_BLOCK_INFO (40 bytes); the client library then calls the block's routine on a
// thread of its own with the driver's tagODBC_EVENTS_INFO record as its argument, the length of
// the updated event block and the block. The application copies the block and, on its own
// thread, sets attribute 202 to the copy (its length as the attribute's length) to update the
// counts in its entries, and attribute 203 to queue the events again.
//
// Plain C layout: applications include this header as it is.

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The event routine: the argument (the driver's tagODBC_EVENTS_INFO), the length of the updated
   event block and the block, which stays valid only while the routine runs. */
typedef void (*ODBC_EVENTS_CALLBACK)(void* argument, short length, char* updated);

/* One event of the application (24 bytes). */
typedef struct tagODBC_EVENT_INFO {
    char* nameEvent;        /* the event name, a terminated text */
    int64_t countEvents;    /* -1 at registration, then the count set by attribute 202 */
    unsigned char changed;  /* 0 at registration, then set by attribute 202 */
} ODBC_EVENT_INFO;

/* The value of attribute 201 (40 bytes). */
typedef struct tagODBC_EVENTS_BLOCK_INFO {
    ODBC_EVENT_INFO* events;
    int count;
    void* userData;
    void* userData2;
    ODBC_EVENTS_CALLBACK callback;
} ODBC_EVENTS_BLOCK_INFO;

/* The driver's copy of the block, handed to the event routine as its argument. It lives until
   the connection is released, and no routine runs after that. */
typedef struct tagODBC_EVENTS_INFO {
    void* userData;
    void* userData2;
    ODBC_EVENT_INFO* events;
    int count;
} ODBC_EVENTS_INFO;

#ifdef __cplusplus
}

static_assert(sizeof(ODBC_EVENT_INFO) == 24, "an event entry is 24 bytes");
static_assert(offsetof(ODBC_EVENT_INFO, countEvents) == 8, "the count follows the name");
static_assert(offsetof(ODBC_EVENT_INFO, changed) == 16, "the flag follows the count");
static_assert(sizeof(ODBC_EVENTS_BLOCK_INFO) == 40, "the event block is 40 bytes");
static_assert(offsetof(ODBC_EVENTS_BLOCK_INFO, count) == 8, "the count follows the entries");
static_assert(offsetof(ODBC_EVENTS_BLOCK_INFO, userData) == 16, "user values at 16 and 24");
static_assert(offsetof(ODBC_EVENTS_BLOCK_INFO, callback) == 32, "the routine is at 32");
#endif
