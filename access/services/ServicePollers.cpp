// The service manager's pollers over isc_service_query: text output (lines of backup, restore,
// statistics, the server log and repair; limbo transactions) and the user list as chained
// UserInfo records.
//
// Each reply is an item byte, a two-byte length, the data and an end byte: 1 (end), 2 (the
// reply was truncated) or, after an empty item, 4 (no data yet). Every length is checked
// against the reply before a byte of the data is read.

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "access/base/SQLError.h"
#include "access/connection/CQmDll.h"
#include "access/services/CServiceManager.h"

namespace MorvexLibrary {

namespace {

constexpr char noDataText[] = "no data available at this moment";
// Bytes of a reply around its data: the item, the two-byte length and the end byte.
constexpr int replyFrame = 4;
// A cut user is carried to the next call; no user of a real list comes near this size.
constexpr size_t maxUserCarry = 16384;

// Text written into the caller's buffer in the manner of snprintf: never past `size`, and
// NUL-terminated whenever the buffer has room for anything.
class TextOutput {
public:
    TextOutput(char* buffer, int size) : buffer(buffer), room(buffer && size > 0 ? size : 0)
    {
        if (room)
            buffer[0] = 0;
    }

    void append(const char* bytes, size_t count)
    {
        if (!room)
            return;
        size_t free = room - 1 - used;
        if (count > free)
            count = free;
        memcpy(buffer + used, bytes, count);
        used += count;
        buffer[used] = 0;
    }

    void format(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        char text[128];
        va_list arguments;
        va_start(arguments, format);
        int count = vsnprintf(text, sizeof(text), format, arguments);
        va_end(arguments);
        if (count > 0)
            append(text, strlen(text));
    }

    int length() const { return static_cast<int>(used); }

private:
    char* buffer;
    size_t room;
    size_t used = 0;
};

int signedByte(char byte)
{
    return static_cast<signed char>(byte);
}

unsigned littleEndian16(const char* bytes)
{
    return static_cast<unsigned char>(bytes[0]) | static_cast<unsigned char>(bytes[1]) << 8;
}

bool isTextCluster(unsigned char tag)
{
    return tag == isc_spb_sec_username || tag == isc_spb_sec_password ||
           tag == isc_spb_sec_groupname || tag == isc_spb_sec_firstname ||
           tag == isc_spb_sec_middlename || tag == isc_spb_sec_lastname;
}

// The administrator flag that some servers add after the group.
constexpr unsigned char adminCluster = 13;

// Size of the user-list cluster at `at`, or 0 when the data end inside it. Tags the list does
// not use are one byte each.
size_t clusterSize(const std::string& data, size_t at)
{
    unsigned char tag = static_cast<unsigned char>(data[at]);
    size_t available = data.size() - at;
    if (isTextCluster(tag)) {
        if (available < 3)
            return 0;
        size_t size = 3 + littleEndian16(data.data() + at + 1);
        return available >= size ? size : 0;
    }
    if (tag == isc_spb_sec_userid || tag == isc_spb_sec_groupid || tag == adminCluster)
        return available >= 5 ? 5 : 0;
    return 1;
}

}  // namespace

bool CServiceManager::queryService(char item, char* reply, ISC_STATUS* status)
{
    if (!serviceHandle || !clientLibrary)
        throw SQLError(STATE_ERROR, "no service request has been started");
    // A failed call leaves nothing of an earlier reply to be read as this one.
    memset(reply, 0, replySize);
    char items[1] = {item};
    clientLibrary->isc_service_query()(status, &serviceHandle, nullptr, 0, nullptr, 1, items,
                                       replySize, reply);
    return status[1] == 0;
}

bool CServiceManager::nextTextQuery(char item, char* buffer, int size, int& length,
                                    int* errorCount)
{
    length = 0;
    char reply[replySize];
    ISC_STATUS status[ISC_STATUS_LENGTH] = {};
    bool succeeded = queryService(item, reply, status);
    bool more = reply[0] == item;
    if (!succeeded) {
        // Only the line poller goes on past a failure, and only with a reply in hand.
        if (!errorCount || !more)
            throwServerError(status);
        ++*errorCount;
    }

    TextOutput out(buffer, size);
    auto formatError = [&](const char* format, int value) {
        out.format(format, value);
        if (errorCount)
            ++*errorCount;
    };
    if (reply[0] != item) {
        if (reply[0] != isc_info_end)
            formatError("\nFormat error ... <%d>", signedByte(reply[0]));
        more = false;
    } else {
        int dataLength = clientLibrary->isc_vax_integer()(reply + 1, 2);
        if (dataLength < 0 || dataLength > replySize - replyFrame) {
            formatError("\nFormat error ... <%d>", dataLength);
            more = false;
        } else if (dataLength == 0) {
            char next = reply[3];
            if (next == isc_info_data_not_ready) {
                out.format("\n%s", noDataText);
            } else if (next != isc_info_end) {
                formatError("\nFormat error ... <%d>", signedByte(next));
                more = false;
            } else {
                more = false;
            }
        } else {
            // The line as sent: a long line comes in pieces, each without a terminator.
            out.append(reply + 3, static_cast<size_t>(dataLength));
            char next = reply[3 + dataLength];
            if (next != isc_info_truncated && next != isc_info_end)
                formatError("\nFormat error ... encountered <%d>", signedByte(next));
        }
    }
    // A failed call ends the output: nothing after it can be trusted to come.
    if (!succeeded)
        more = false;
    length = out.length();
    return more;
}

bool CServiceManager::nextQuery(char* buffer, int size, int& length, int& errorCount)
{
    return nextTextQuery(isc_info_svc_line, buffer, size, length, &errorCount);
}

bool CServiceManager::nextQueryLimboTransactionInfo(char* buffer, int size, int& length)
{
    return nextTextQuery(isc_info_svc_limbo_trans, buffer, size, length, nullptr);
}

// ---------------------------------------------------------------------------
// The user list

void CServiceManager::resetUserList()
{
    userCarry.clear();
    userCarryClosed = false;
    userListEnded = false;
}

int CServiceManager::writeUserRecords(char* buffer, int size)
{
    const size_t room = buffer && size > 0 ? static_cast<size_t>(size) : 0;
    size_t used = 0;
    char* previous = nullptr;
    for (;;) {
        // Clusters before a user name belong to no record and are passed over.
        size_t at = 0;
        while (at < userCarry.size() && userCarry[at] != isc_spb_sec_username) {
            size_t cluster = clusterSize(userCarry, at);
            if (!cluster) {
                if (userListEnded)
                    at = userCarry.size();
                break;
            }
            at += cluster;
        }
        userCarry.erase(0, at);
        if (userCarry.empty() || userCarry[0] != isc_spb_sec_username)
            break;

        // A user runs to the next name cluster. The last one is whole when the piece that
        // brought it was not cut; a cluster cut in two always waits for its rest, unless the
        // list has ended (then the cut cluster is dropped).
        size_t end = 0;
        bool whole = userCarryClosed || userListEnded;
        size_t needed = sizeof(UserInfo);
        while (end < userCarry.size()) {
            if (end && userCarry[end] == isc_spb_sec_username) {
                whole = true;
                break;
            }
            size_t cluster = clusterSize(userCarry, end);
            if (!cluster) {
                whole = userListEnded;
                break;
            }
            unsigned char tag = static_cast<unsigned char>(userCarry[end]);
            if (tag == isc_spb_sec_username || tag == isc_spb_sec_firstname ||
                tag == isc_spb_sec_middlename || tag == isc_spb_sec_lastname)
                needed += cluster - 3 + 1;
            end += cluster;
        }
        if (!whole)
            break;
        if (!end) {
            // An ended list whose last name cluster is cut: nothing more can come of it.
            userCarry.clear();
            break;
        }
        if (needed > room - used) {
            if (!used)
                throw SQLError(TRUNCATION_ERROR,
                               "a user record of %d bytes does not fit in the %d-byte buffer",
                               static_cast<int>(needed), static_cast<int>(room));
            break;
        }

        char* record = buffer + used;
        char* strings = record + sizeof(UserInfo);
        UserInfo info = {};
        for (size_t position = 0; position < end;) {
            const char* cluster = userCarry.data() + position;
            unsigned char tag = static_cast<unsigned char>(*cluster);
            size_t clusterLength = clusterSize(userCarry, position);
            char* text = nullptr;
            if (tag == isc_spb_sec_username || tag == isc_spb_sec_firstname ||
                tag == isc_spb_sec_middlename || tag == isc_spb_sec_lastname) {
                size_t textLength = clusterLength - 3;
                text = strings;
                memcpy(text, cluster + 3, textLength);
                text[textLength] = 0;
                strings += textLength + 1;
            }
            switch (tag) {
            case isc_spb_sec_username:
                info.userName = text;
                break;
            case isc_spb_sec_firstname:
                info.firstName = text;
                break;
            case isc_spb_sec_middlename:
                info.middleName = text;
                break;
            case isc_spb_sec_lastname:
                info.lastName = text;
                break;
            case isc_spb_sec_groupid:
                info.groupId = clientLibrary->isc_vax_integer()(cluster + 1, 4);
                break;
            case isc_spb_sec_userid:
                info.userId = clientLibrary->isc_vax_integer()(cluster + 1, 4);
                break;
            default:
                break;
            }
            position += clusterLength;
        }
        // Records lie at any byte position: written and linked with memcpy only.
        memcpy(record, &info, sizeof(info));
        if (previous)
            memcpy(previous + offsetof(UserInfo, next), &record, sizeof(record));
        previous = record;
        used += needed;
        userCarry.erase(0, end);
    }
    return static_cast<int>(used);
}

bool CServiceManager::nextQueryUserInfo(char* buffer, int size, int& length)
{
    length = 0;
    if (!serviceHandle || !clientLibrary)
        throw SQLError(STATE_ERROR, "no service request has been started");

    // Users already received go out before the server is asked for more.
    length = writeUserRecords(buffer, size);
    if (length)
        return true;
    if (userListEnded) {
        resetUserList();
        return false;
    }

    char reply[replySize];
    ISC_STATUS status[ISC_STATUS_LENGTH] = {};
    if (!queryService(isc_info_svc_get_users, reply, status)) {
        resetUserList();
        throwServerError(status);
    }
    TextOutput out(buffer, size);
    auto endWithFormatError = [&](int value) {
        resetUserList();
        out.format("\nFormat error ... <%d>", value);
        length = out.length();
        return false;
    };
    if (reply[0] != isc_info_svc_get_users) {
        if (reply[0] == isc_info_end) {
            resetUserList();
            return false;
        }
        return endWithFormatError(signedByte(reply[0]));
    }
    int dataLength = clientLibrary->isc_vax_integer()(reply + 1, 2);
    if (dataLength < 0 || dataLength > replySize - replyFrame)
        return endWithFormatError(dataLength);

    if (dataLength == 0) {
        char next = reply[3];
        if (next == isc_info_data_not_ready) {
            if (userCarry.empty()) {
                out.format("\n%s", noDataText);
                length = out.length();
            }
            return true;
        }
        if (next != isc_info_end)
            return endWithFormatError(signedByte(next));
        userListEnded = true;
    } else {
        if (userCarry.size() + static_cast<size_t>(dataLength) > maxUserCarry) {
            resetUserList();
            throw SQLError(TRUNCATION_ERROR, "a user of the server's list is longer than %d bytes",
                           static_cast<int>(maxUserCarry));
        }
        userCarry.append(reply + 3, static_cast<size_t>(dataLength));
        // The server cuts the list where its reply is full; a shorter piece ends with a whole
        // user.
        userCarryClosed = dataLength < replySize - replyFrame - 1 &&
                          reply[3 + dataLength] == isc_info_end;
    }
    length = writeUserRecords(buffer, size);
    if (length || !userListEnded)
        return true;
    resetUserList();
    return false;
}

}  // namespace MorvexLibrary
