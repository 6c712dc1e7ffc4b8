#pragma once

// The service manager that administration programs obtain from createServices: backup, restore,
// database statistics, the server log, repair and user maintenance through the server's services
// interface, with their output polled piece by piece. The order of the 15 virtual operations is
// fixed; there is no virtual destructor (the object ends with release()).

#include <cstddef>
#include <cstdint>

namespace MorvexLibrary {

class Properties;

// One user of a users request's list, written by nextQueryUserInfo into the caller's buffer.
// Records and the strings they point to are laid out one after another with no alignment, so the
// record is packed: read its fields through this type (or with memcpy), never through a pointer to
// one of its members.
struct __attribute__((packed)) UserInfo {
    char* userName;    // NUL-terminated, in the caller's buffer
    char* firstName;   // or null
    char* middleName;  // or null
    char* lastName;    // or null
    char* reserved1;   // always null
    char* reserved2;   // always null
    int32_t groupId;   // 0 when the server sent none
    int32_t userId;    // 0 when the server sent none
    UserInfo* next;    // the next record in the same buffer, null for the last
};
static_assert(sizeof(UserInfo) == 64, "UserInfo is a 64-byte record");
static_assert(offsetof(UserInfo, groupId) == 48 && offsetof(UserInfo, next) == 56,
              "UserInfo field positions");

class ServiceManager {
public:
    // A new empty property list, owned by the caller (ended with its release()). The list given
    // to a start operation must live until the request is finished.
    virtual Properties* allocProperties() = 0;
    // Each start operation attaches to the service manager (detaching an earlier request first)
    // and starts one request described by the list's settings; the options are the bit sets of
    // the server's services interface. Failures throw SQLError.
    virtual void startBackupDatabase(Properties* properties, unsigned long options) = 0;
    virtual void startRestoreDatabase(Properties* properties, unsigned long options) = 0;
    // After a restore: makes the database read-only when "noReadOnly" starts with "N".
    virtual void exitRestoreDatabase() = 0;
    virtual void startStaticticsDatabase(Properties* properties, unsigned long options) = 0;
    virtual void startShowDatabaseLog(Properties* properties) = 0;
    virtual void startRepairDatabase(Properties* properties, unsigned long options,
                                     unsigned long options2) = 0;
    virtual void startUsersQuery(Properties* properties) = 0;
    // The pollers write from the start of `buffer` (at most `size` bytes), store the bytes
    // written in `length` and return true while more output is to come. `errorCount` is only
    // ever increased.
    virtual bool nextQuery(char* buffer, int size, int& length, int& errorCount) = 0;
    virtual bool nextQueryLimboTransactionInfo(char* buffer, int size, int& length) = 0;
    // Writes chained UserInfo records, the first at the start of `buffer`.
    virtual bool nextQueryUserInfo(char* buffer, int size, int& length) = 0;
    // Detaches from the service manager and drops the client-library binding.
    virtual void closeService() = 0;
    virtual int getDriverBuildKey() = 0;
    virtual int addRef() = 0;
    // At 0 the manager deletes itself (detaching first); returns the new count.
    virtual int release() = 0;

protected:
    ~ServiceManager() = default;
};

}  // namespace MorvexLibrary
