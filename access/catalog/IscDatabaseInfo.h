#pragma once

// The database information reports behind the driver-specific SQLGetInfo types 180 (page size
// as text), 181 (write-ahead-log settings as text) and 182 (a record of performance counters).
// Each asks isc_database_info on the connection's database handle and walks the reply.
//
// Every write into the caller's buffer is bounded by the buffer length it gives, and a null
// buffer or length pointer is not written through.

#include <cstdint>

#include "access/base/JString.h"

namespace MorvexLibrary {

class IscConnection;

// Information type 182: nine signed 64-bit counters in the machine's byte order. Counters the
// server does not answer stay 0.
struct stStatInfo {
    int64_t fetches;       // isc_info_fetches
    int64_t marks;         // isc_info_marks
    int64_t reads;         // isc_info_reads
    int64_t writes;        // isc_info_writes
    int64_t currentMemory; // isc_info_current_memory
    int64_t maxMemory;     // isc_info_max_memory
    int64_t numBuffers;    // isc_info_num_buffers
    int64_t pageSize;      // isc_info_page_size
    int64_t elapsed;       // wall clock in 1/100 s since 1992-01-28 12:00 UTC

    stStatInfo() { Remove(); }
    // Zeroes every field.
    void Remove();
};

static_assert(sizeof(stStatInfo) == 72, "the statistics record is 72 bytes");

// The information requests and the size of the reply buffer they are read into.
extern const char pageSizeInfoItems[2];
extern const char walInfoItems[5];
extern const char statInfoItems[8];
constexpr int infoReplyLength = 256;

// Centiseconds since 1970-01-01 00:00 UTC at which `elapsed` counts 0 (696600000 seconds).
constexpr int64_t statElapsedOrigin = 69660000000LL;

// The text of a page-size or write-ahead-log reply. The walk stays inside `length` bytes and
// inside each cluster, and stops at isc_info_end, at isc_info_truncated and at a cluster whose
// length runs past the reply. Clusters of other items (an isc_info_error answer among them) and
// clusters without a value (length 0) add nothing.
JString infoReplyText(const char* reply, int length);

// Reads the counters of a statistics reply into the record, with the same bounds. The walk
// skips isc_info_error clusters and ends at any item that is not one of the eight counters.
void readStatReply(const char* reply, int length, stStatInfo& record);

// The current value of `elapsed`.
int64_t statElapsedNow();

// Copies a report text into the caller's buffer: at most bufferLength - 1 characters and a NUL;
// the length pointer receives the length of the whole text (at most 32767).
void copyReportText(const char* text, int textLength, void* buffer, int bufferLength,
                    short* lengthPtr);

// The text reports: 0, or -1 with an empty text and length 0 when the request fails.
int getInfoDatabase(IscConnection* connection, const char* items, int itemLength, void* buffer,
                    int bufferLength, short* lengthPtr);
int getPageDatabase(IscConnection* connection, void* buffer, int bufferLength, short* lengthPtr);
int getWalDatabase(IscConnection* connection, void* buffer, int bufferLength, short* lengthPtr);

// The statistics record: writes min(bufferLength, 72) bytes of it and gives that count through
// the length pointer; answers 1. When the request fails nothing is written, the length is 0 and
// the server's error is thrown (SQLError).
int getStatInformations(IscConnection* connection, void* buffer, int bufferLength,
                        short* lengthPtr);

}  // namespace MorvexLibrary
