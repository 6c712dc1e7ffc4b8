#pragma once

// CServiceManager: the ServiceManager over the client library's services interface. It keeps a
// client-library binding of its own, loaded by the first request and dropped by closeService,
// and at most one service attachment: each start operation detaches an earlier one first, and
// the last release() detaches too. Created by createServices (use count 1, nothing loaded, not
// attached).

#include <string>

#include "access/ServiceManager.h"
#include "access/connection/IscApi.h"

namespace MorvexLibrary {

class CQmDll;
class ServiceBlock;

class CServiceManager final : public ServiceManager {
public:
    static constexpr int replySize = 1024;

    CServiceManager();

    CServiceManager(const CServiceManager&) = delete;
    CServiceManager& operator=(const CServiceManager&) = delete;

    Properties* allocProperties() override;
    void startBackupDatabase(Properties* properties, unsigned long options) override;
    void startRestoreDatabase(Properties* properties, unsigned long options) override;
    void exitRestoreDatabase() override;
    void startStaticticsDatabase(Properties* properties, unsigned long options) override;
    void startShowDatabaseLog(Properties* properties) override;
    void startRepairDatabase(Properties* properties, unsigned long options,
                             unsigned long options2) override;
    void startUsersQuery(Properties* properties) override;
    bool nextQuery(char* buffer, int size, int& length, int& errorCount) override;
    bool nextQueryLimboTransactionInfo(char* buffer, int size, int& length) override;
    bool nextQueryUserInfo(char* buffer, int size, int& length) override;
    void closeService() override;
    int getDriverBuildKey() override;
    int addRef() override;
    int release() override;

private:
    ~CServiceManager();

    // The common start: the attach block, the library, the attachment, then the request.
    void startService(Properties* properties, const ServiceBlock& request);
    void buildAttachBlock(Properties* properties, ServiceBlock& block);
    // The request's database name: after the host prefix when the request is remote.
    const char* databaseName(Properties* properties);
    bool isRemote(Properties* properties);
    void loadClientLibrary(Properties* properties);
    void detachService();
    [[noreturn]] void throwServerError(const ISC_STATUS* status);

    // One isc_service_query for `item` into the cleared reply; false when the call failed.
    bool queryService(char item, char* reply, ISC_STATUS* status);
    bool nextTextQuery(char item, char* buffer, int size, int& length, int* errorCount);
    // Turns the complete users held in userCarry into records; returns the bytes written.
    int writeUserRecords(char* buffer, int size);
    void resetUserList();

    CQmDll* clientLibrary;      // owned; null until a request loads it, and after closeService
    Properties* properties;     // borrowed: the list of the most recent start operation
    isc_svc_handle serviceHandle;  // 0: not attached
    int useCount;
    // The user list arrives in pieces cut anywhere, even inside a cluster: the bytes of users
    // not yet turned into records wait here for the next call.
    std::string userCarry;
    // The last user in userCarry is whole (the piece that brought it was not cut).
    bool userCarryClosed;
    // The server has reported the end of the list; the next call returns false.
    bool userListEnded;
};

}  // namespace MorvexLibrary
