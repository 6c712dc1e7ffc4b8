// Database information reports: page size, write-ahead-log settings and performance counters.

#include "access/catalog/IscDatabaseInfo.h"

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "access/connection/Attachment.h"
#include "access/connection/CQmDll.h"
#include "access/connection/IscApi.h"
#include "access/connection/IscConnection.h"
#include "access/base/SQLError.h"

namespace MorvexLibrary {

// The item lists are sent with their sizeof as length, so an item added to the array is requested
// without any other change to the call.
const char pageSizeInfoItems[2] = {isc_info_page_size, isc_info_end};
const char walInfoItems[5] = {isc_info_num_wal_buffers, isc_info_wal_buffer_size,
                              isc_info_wal_grpc_wait_usecs, isc_info_wal_ckpt_length,
                              isc_info_end};
// The order of the items is free, because readStatReply files each value by its item byte and not
// by its place in the reply.
const char statInfoItems[8] = {isc_info_reads,       isc_info_writes,     isc_info_fetches,
                               isc_info_marks,       isc_info_page_size,  isc_info_num_buffers,
                               isc_info_current_memory, isc_info_max_memory};

namespace {

constexpr int clusterHeader = 3;  // item byte and 2-byte little-endian length
// The widest value that fits an int64_t.
constexpr int maxValueLength = 8;

// A cluster of a reply: where its value starts and how long it is.
struct Cluster {
    unsigned char item;
    const char* data;
    int length;
};

// Reads the cluster at `position`; false when the reply ends before it or its length runs past
// the reply.
bool readCluster(const char* reply, int length, int position, Cluster* cluster)
{
    // The header is checked before it is read and the value length before the data pointer is
    // handed out, so a cluster that is returned lies wholly inside the reply. On false the
    // caller's cluster is left as it was.
    if (length - position < clusterHeader)
        return false;
    const unsigned char* header = reinterpret_cast<const unsigned char*>(reply + position);
    // Low byte first: the bytes 4 and 1 give 4 + 256 = 260.
    int valueLength = header[1] | (header[2] << 8);
    if (valueLength > length - position - clusterHeader)
        return false;
    cluster->item = header[0];
    cluster->data = reply + position + clusterHeader;
    cluster->length = valueLength;
    return true;
}

// The little-endian signed integer of 1 to 8 bytes, widened with its sign.
int64_t littleEndianValue(const char* data, int length)
{
    // The bytes are gathered unsigned, so a byte of 0x80 or more does not spread its sign over the
    // bytes above it.
    uint64_t value = 0;
    for (int i = 0; i < length; ++i)
        value |= static_cast<uint64_t>(static_cast<unsigned char>(data[i])) << (8 * i);
    // Fills the upper bytes when the top bit of a short value is set: FE FF gives 0xFFFE, bit 15
    // is set, and the result is -2. Eight bytes need no filling, and a shift by 64 would be
    // undefined. The length must be at least 1, which both callers check first.
    if (length < maxValueLength && (value >> (8 * length - 1)) & 1)
        value |= ~0ULL << (8 * length);
    return static_cast<int64_t>(value);
}

const char* walSettingName(unsigned char item)
{
    switch (item) {
    case isc_info_num_wal_buffers:
        return "NUM_LOG_BUFFERS";
    case isc_info_wal_buffer_size:
        return "LOG_BUFFER_SIZE";
    case isc_info_wal_grpc_wait_usecs:
        return "GROUP_COMMIT_WAIT_TIME";
    case isc_info_wal_ckpt_length:
        return "CHECK_POINT_LENGTH";
    default:
        return nullptr;
    }
}

// Points into the caller's record, so readStatReply can store a value without a second switch.
// Null stands for every other byte, the end and error items included.
int64_t* statCounter(stStatInfo& record, unsigned char item)
{
    switch (item) {
    case isc_info_fetches:
        return &record.fetches;
    case isc_info_marks:
        return &record.marks;
    case isc_info_reads:
        return &record.reads;
    case isc_info_writes:
        return &record.writes;
    case isc_info_current_memory:
        return &record.currentMemory;
    case isc_info_max_memory:
        return &record.maxMemory;
    case isc_info_num_buffers:
        return &record.numBuffers;
    case isc_info_page_size:
        return &record.pageSize;
    default:
        return nullptr;
    }
}

// The tests run from left to right, so each pointer is checked before the next one is followed.
// The reports call this before they use the attachment or its dll.
Attachment& openAttachment(IscConnection* connection)
{
    if (!connection || !connection->attachment || !connection->attachment->dll)
        throw SQLError(STATE_ERROR, "the connection is not open");
    return *connection->attachment;
}

}  // namespace

void stStatInfo::Remove()
{
    fetches = marks = reads = writes = 0;
    currentMemory = maxMemory = numBuffers = pageSize = elapsed = 0;
}

// A page size of 4096 reads PAGE_SIZE 4096 and a newline. The log settings form one list, such as
// SET NUM_LOG_BUFFERS = 8, LOG_BUFFER_SIZE = 1024, with a line break after each comma. Other items
// add nothing, and a reply without usable items gives an empty text.
JString infoReplyText(const char* reply, int length)
{
    std::string text;
    bool setUsed = false;
    // The first setting is introduced with SET, every later one continues the list.
    auto separator = [&]() {
        text += setUsed ? ", \n" : "  SET ";
        setUsed = true;
    };
    char number[32];
    Cluster cluster;
    // The step also runs after continue. By then readCluster has filled the cluster, since both
    // breaks come before it; an empty value still moves the walk on by its 3 header bytes.
    for (int position = 0; position < length; position += clusterHeader + cluster.length) {
        unsigned char item = static_cast<unsigned char>(reply[position]);
        // Tested before readCluster because these markers end the reply and need no length after
        // them.
        if (item == isc_info_end || item == isc_info_truncated)
            break;
        if (!readCluster(reply, length, position, &cluster))
            break;
        // A server without the setting answers the item with no value: nothing to show.
        if (cluster.length == 0 || cluster.length > maxValueLength)
            continue;
        long long value = littleEndianValue(cluster.data, cluster.length);
        if (item == isc_info_page_size) {
            snprintf(number, sizeof(number), "%lld", value);
            text += "PAGE_SIZE ";
            text += number;
            text += "\n";
        } else if (const char* name = walSettingName(item)) {
            snprintf(number, sizeof(number), "%lld", value);
            separator();
            text += name;
            text += " = ";
            text += number;
        }
    }
    return JString(text.data(), static_cast<int>(text.size()));
}

// Counters that the reply does not mention keep the value they had in the record.
void readStatReply(const char* reply, int length, stStatInfo& record)
{
    Cluster cluster;
    for (int position = 0; position < length; position += clusterHeader + cluster.length) {
        unsigned char item = static_cast<unsigned char>(reply[position]);
        int64_t* counter = statCounter(record, item);
        // An error cluster names an item the server does not know; that counter stays 0 and the
        // items after it are still read. End, truncation and anything unexpected end the walk.
        if (!counter && item != isc_info_error)
            break;
        if (!readCluster(reply, length, position, &cluster))
            break;
        // A value that is empty or wider than 8 bytes is passed over, and the walk still steps
        // across it by its stated length.
        if (counter && cluster.length > 0 && cluster.length <= maxValueLength)
            *counter = littleEndianValue(cluster.data, cluster.length);
    }
}

int64_t statElapsedNow()
{
    using namespace std::chrono;
    int64_t milliseconds =
        duration_cast<std::chrono::milliseconds>(system_clock::now().time_since_epoch()).count();
    // Counts hundredths of a second from statElapsedOrigin: 12340 ms become 1234 before the origin
    // is taken off. The source is the system clock, so a change of the computer's time shows in
    // the result.
    return milliseconds / 10 - statElapsedOrigin;
}

// Reports the full length of the text and not the copied part, so a caller can tell that it was
// cut: 20 characters into a buffer of 8 copy 7 and a NUL, and report 20. The reported length stops
// at SHRT_MAX. Either output pointer may be null.
void copyReportText(const char* text, int textLength, void* buffer, int bufferLength,
                    short* lengthPtr)
{
    if (buffer && bufferLength > 0) {
        int copied = textLength < bufferLength - 1 ? textLength : bufferLength - 1;
        if (copied > 0)
            memcpy(buffer, text, static_cast<size_t>(copied));
        // Written even when nothing was copied, so a buffer of one byte holds just the terminator.
        static_cast<char*>(buffer)[copied] = 0;
    }
    if (lengthPtr)
        *lengthPtr = static_cast<short>(textLength < SHRT_MAX ? textLength : SHRT_MAX);
}

int getInfoDatabase(IscConnection* connection, const char* items, int itemLength, void* buffer,
                    int bufferLength, short* lengthPtr)
{
    // Empties the output first, so the caller finds an empty text if openAttachment throws or the
    // request fails.
    copyReportText("", 0, buffer, bufferLength, lengthPtr);
    Attachment& attachment = openAttachment(connection);
    ISC_STATUS status[ISC_STATUS_LENGTH] = {};
    char reply[infoReplyLength] = {};
    // A nonzero result means failure. It becomes -1 with no message, while getStatInformations
    // throws for the same case.
    if (attachment.dll->isc_database_info()(status, &attachment.databaseHandle,
                                             static_cast<short>(itemLength), items,
                                             static_cast<short>(sizeof(reply)), reply))
        return -1;
    // The whole buffer is handed over because the length of the reply is not returned; the item
    // bytes tell the walk where to stop.
    JString text = infoReplyText(reply, static_cast<int>(sizeof(reply)));
    copyReportText(text.getString(), text.length(), buffer, bufferLength, lengthPtr);
    return 0;
}

int getPageDatabase(IscConnection* connection, void* buffer, int bufferLength, short* lengthPtr)
{
    return getInfoDatabase(connection, pageSizeInfoItems,
                           static_cast<int>(sizeof(pageSizeInfoItems)), buffer, bufferLength,
                           lengthPtr);
}

int getWalDatabase(IscConnection* connection, void* buffer, int bufferLength, short* lengthPtr)
{
    return getInfoDatabase(connection, walInfoItems, static_cast<int>(sizeof(walInfoItems)),
                           buffer, bufferLength, lengthPtr);
}

// Delivers the record itself as bytes, not a text, and returns 1. A failed request throws with the
// server's status, so there is no failure code to test.
int getStatInformations(IscConnection* connection, void* buffer, int bufferLength,
                        short* lengthPtr)
{
    // Cleared before the first call that can throw, so a failure leaves a length of 0.
    if (lengthPtr)
        *lengthPtr = 0;
    Attachment& attachment = openAttachment(connection);
    stStatInfo record;
    // Taken before the request, so the time the server needs to answer is not included.
    record.elapsed = statElapsedNow();
    ISC_STATUS status[ISC_STATUS_LENGTH] = {};
    char reply[infoReplyLength] = {};
    if (attachment.dll->isc_database_info()(status, &attachment.databaseHandle,
                                             static_cast<short>(sizeof(statInfoItems)),
                                             statInfoItems, static_cast<short>(sizeof(reply)),
                                             reply)) {
        JString text = attachment.getIscStatusText(status);
        throw SQLError(attachment.dll->isc_sqlcode()(status), status, "%s",
                       text.getString());
    }
    readStatReply(reply, static_cast<int>(sizeof(reply)), record);

    const int recordLength = static_cast<int>(sizeof(record));
    int written = 0;
    if (buffer && bufferLength > 0) {
        // A buffer shorter than the record gets only its leading bytes, without a terminator.
        written = bufferLength < recordLength ? bufferLength : recordLength;
        memcpy(buffer, &record, static_cast<size_t>(written));
    }
    // Unlike the text reports this is the number of bytes copied: the record's size at most, and 0
    // when there is no buffer.
    if (lengthPtr)
        *lengthPtr = static_cast<short>(written);
    return 1;
}

}  // namespace MorvexLibrary
