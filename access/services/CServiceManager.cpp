// The service manager's requests: attaching to the server's service manager, the request blocks
// of backup, restore, statistics, the server log, repair and user maintenance, the read-only step
// after a restore, and the manager's lifetime.

#include "access/services/CServiceManager.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "access/base/Parameters.h"
#include "access/base/SQLError.h"
#include "access/connection/CQmDll.h"
#include "access/connection/IscConnection.h"
#include "access/services/ServiceBlock.h"

namespace MorvexLibrary {

namespace {

// The service name "<server>:service_mgr" is composed in a buffer of this size.
constexpr size_t serviceNameSize = 96;
// 96 less the 13 bytes of ":service_mgr" with its NUL leaves 83 bytes for the server name.
constexpr size_t maxServerName = serviceNameSize - sizeof(":service_mgr");

// Null and the empty string both count as not set.
bool isSet(const char* value)
{
    return value && *value;
}

// A setting the request cannot do without; its absence is refused by name.
const char* requiredSetting(Properties* properties, const char* key)
{
    const char* value = properties->findValue(key, nullptr);
    // Only an absent setting is refused; an empty value passes and is returned as it stands.
    if (!value)
        throw SQLError(STATE_ERROR, "the service request needs the %s setting", key);
    return value;
}

// A decimal setting; absent or not a number counts as 0. Sent as the low 32 bits.
uint32_t numberSetting(Properties* properties, const char* key)
{
    const char* value = properties->findValue(key, "0");
    // Parsing stops at the first character that is no digit, so "4096k" gives 4096, and "-1"
    // becomes 4294967295.
    return static_cast<uint32_t>(strtol(value, nullptr, 10));
}

// An absent or empty setting adds nothing to the block, not even a zero-length item. The key goes
// along so that a refusal for lack of room can name the setting.
void putTextWhenSet(ServiceBlock& block, uint8_t tag, Properties* properties, const char* key)
{
    const char* value = properties->findValue(key, nullptr);
    if (isSet(value))
        block.putText(tag, value, key);
}

// The test is on the text, not the number: "0" is sent as an item holding 0, while an empty value
// is left out.
void putNumberWhenSet(ServiceBlock& block, uint8_t tag, Properties* properties, const char* key)
{
    if (isSet(properties->findValue(key, nullptr)))
        block.putNumber(tag, numberSetting(properties, key), key);
}

void checkProperties(Properties* properties)
{
    // Runs before a start operation stores the list, so a refused call leaves the earlier
    // request's list in place.
    if (!properties)
        throw SQLError(STATE_ERROR, "the service request has no settings");
}

}  // namespace

CServiceManager::CServiceManager()
    : clientLibrary(nullptr), properties(nullptr), serviceHandle(0), useCount(1),
      userCarryClosed(false), userListEnded(false)
{
}

CServiceManager::~CServiceManager()
{
    // Detaching calls through the binding, so it has to come before the delete.
    detachService();
    delete clientLibrary;
}

Properties* CServiceManager::allocProperties()
{
    // A new list on each call; the manager keeps no pointer to it until a start operation is given
    // it.
    return new Parameters;
}

int CServiceManager::getDriverBuildKey()
{
    // The same key as the connection's: both halves of the driver come from one build.
    return IscConnection::driverBuildKey;
}

int CServiceManager::addRef()
{
    return ++useCount;
}

int CServiceManager::release()
{
    // The creator holds the first count. After delete this no member may be read, hence the
    // literal 0 instead of useCount.
    if (--useCount == 0) {
        delete this;
        return 0;
    }
    return useCount;
}

// ---------------------------------------------------------------------------
// Attachment and the client library

void CServiceManager::loadClientLibrary(Properties* settings)
{
    const char* client = settings ? settings->findValue("Client", nullptr) : nullptr;
    // A library named by the "Client" setting is tried alone; only the default one has a fallback.
    // Null settings select the default too.
    const char* primary = isSet(client) ? client : CQmDll::defaultClient;
    const char* fallback = isSet(client) ? nullptr : CQmDll::fallbackClient;
    CQmDll* library = new CQmDll;
    if (!library->LoadDll(primary, fallback)) {
        // No binding is kept, so the next request tries to load again.
        delete library;
        throw SQLError(-904, isc_unavailable,
                       "Unable to connect to data source: library '%s' failed to load", primary);
    }
    // Stored only after a successful load, so a non-null clientLibrary always means a usable
    // binding.
    clientLibrary = library;
}

void CServiceManager::detachService()
{
    // Does nothing when not attached, so it can be called at any time. The status is not looked
    // at: the destructor runs this too and must not throw.
    if (serviceHandle && clientLibrary && clientLibrary->_isc_service_detach) {
        ISC_STATUS status[ISC_STATUS_LENGTH] = {};
        clientLibrary->_isc_service_detach(status, &serviceHandle);
    }
    // A handle the library failed to detach is of no further use to this manager.
    serviceHandle = 0;
}

void CServiceManager::closeService()
{
    // A second call is harmless. With no attachment the binding stays loaded, for instance after a
    // failed attach, and the next request uses it again.
    if (!serviceHandle)
        return;
    // The detach needs the library's entry point, so the binding is dropped last.
    detachService();
    resetUserList();
    if (clientLibrary) {
        clientLibrary->Release();
        delete clientLibrary;
        clientLibrary = nullptr;
    }
}

void CServiceManager::throwServerError(const ISC_STATUS* status)
{
    // The text is bounded however many messages the vector holds.
    JString text = iscStatusText(clientLibrary->isc_interprete(), status);
    // Needs a loaded binding and a status vector from a failed call, whose element 1 is the error
    // code. The server's text goes through "%s" so that a percent sign in it is not taken for a
    // format.
    throw SQLError(clientLibrary->isc_sqlcode()(status), static_cast<int>(status[1]), "%s",
                   text.getString());
}

bool CServiceManager::isRemote(Properties* settings)
{
    return isSet(settings->findValue("serverName", nullptr));
}

const char* CServiceManager::databaseName(Properties* settings)
{
    const char* name = requiredSetting(settings, "Dbname");
    if (isRemote(settings)) {
        // With serverName set, "host:/data/a.fdb" yields "/data/a.fdb", since the service
        // attachment already names the host. The result points into the setting's value, so it
        // lives no longer than that value.
        const char* colon = strchr(name, ':');
        if (colon)
            return colon + 1;
    }
    return name;
}

void CServiceManager::buildAttachBlock(Properties* settings, ServiceBlock& block)
{
    // The version bytes must lead the block. Each item after them is a tag, a one-byte length and
    // the text, which limits user and password to 255 bytes each.
    block.putByte(isc_spb_version);
    block.putByte(isc_spb_current_version);
    block.putShortText(isc_spb_user_name, requiredSetting(settings, "User"), "User");
    block.putShortText(isc_spb_password, requiredSetting(settings, "Password"), "Password");
}

void CServiceManager::startService(Properties* settings, const ServiceBlock& request)
{
    ServiceBlock attachBlock;
    // Built before anything is loaded or detached: a missing User or Password, or a server name
    // that is too long, leaves the earlier attachment standing.
    buildAttachBlock(settings, attachBlock);

    char serviceName[serviceNameSize];
    const char* server = settings->findValue("serverName", nullptr);
    if (isSet(server)) {
        // Checked up front so that snprintf cannot cut the name: 83 bytes, the 12 of the suffix
        // and the NUL fill the buffer exactly.
        if (strlen(server) > maxServerName)
            throw SQLError(TRUNCATION_ERROR, "the serverName setting is longer than %d bytes",
                           static_cast<int>(maxServerName));
        snprintf(serviceName, sizeof(serviceName), "%s:service_mgr", server);
    } else {
        // Without a host prefix the client library attaches to the local service manager.
        snprintf(serviceName, sizeof(serviceName), "service_mgr");
    }

    // "Client" is read only here, so a different library takes effect only after closeService has
    // dropped the present one.
    if (!clientLibrary)
        loadClientLibrary(settings);
    // One attachment per manager: an earlier request's is ended before the new one starts.
    detachService();
    // Bytes of an earlier user list must not be joined to the new request's replies.
    resetUserList();

    ISC_STATUS status[ISC_STATUS_LENGTH] = {};
    // The 0 tells the library that the service name is NUL-terminated. Both block lengths fit an
    // unsigned short because a ServiceBlock holds at most 512 bytes.
    if (clientLibrary->isc_service_attach()(status, 0, serviceName, &serviceHandle,
                                            static_cast<unsigned short>(attachBlock.length()),
                                            attachBlock.data()))
        throwServerError(status);
    // If the start is refused, the attachment just made stays in serviceHandle until the next
    // start, closeService or the last release ends it.
    if (clientLibrary->isc_service_start()(status, &serviceHandle, nullptr,
                                           static_cast<unsigned short>(request.length()),
                                           request.data()))
        throwServerError(status);
}

// ---------------------------------------------------------------------------
// Requests

void CServiceManager::startBackupDatabase(Properties* settings, unsigned long options)
{
    checkProperties(settings);
    // Kept for exitRestoreDatabase, which reads the list later, so the caller must keep it alive
    // until then.
    properties = settings;
    ServiceBlock request;
    // The action byte comes first in every request block; the server reads what follows as that
    // action's items.
    request.putByte(isc_action_svc_backup);
    request.putText(isc_spb_dbname, databaseName(settings), "Dbname");
    request.putText(isc_spb_bkp_file, requiredSetting(settings, "backupFile"), "backupFile");
    if (options)
        request.putNumber(isc_spb_options, static_cast<uint32_t>(options));
    // Asks the server for progress lines, which nextQuery then fetches.
    request.putByte(isc_spb_verbose);
    // Absent, 0 or not a number: the item is left out and the server uses its own factor.
    uint32_t factor = numberSetting(settings, "blockingFactor");
    if (factor)
        request.putNumber(isc_spb_bkp_factor, factor, "blockingFactor");
    startService(settings, request);
}

void CServiceManager::startRestoreDatabase(Properties* settings, unsigned long options)
{
    checkProperties(settings);
    properties = settings;
    // Without "replace an existing database" the restore creates a new one.
    if (!(options & isc_spb_res_replace))
        options |= isc_spb_res_create;
    ServiceBlock request;
    request.putByte(isc_action_svc_restore);
    // Sent without a test for 0, because the create or the replace bit is set by now.
    request.putNumber(isc_spb_options, static_cast<uint32_t>(options));
    request.putByte(isc_spb_verbose);
    // Page size and buffer count go out only when not 0; otherwise the server chooses them.
    uint32_t pageSize = numberSetting(settings, "PageSize");
    if (pageSize)
        request.putNumber(isc_spb_res_page_size, pageSize, "PageSize");
    uint32_t buffers = numberSetting(settings, "buffersSize");
    if (buffers)
        request.putNumber(isc_spb_res_buffers, buffers, "buffersSize");
    request.putText(isc_spb_bkp_file, requiredSetting(settings, "backupFile"), "backupFile");
    request.putText(isc_spb_dbname, requiredSetting(settings, "Dbname"), "Dbname");
    startService(settings, request);
}

void CServiceManager::startStaticticsDatabase(Properties* settings, unsigned long options)
{
    checkProperties(settings);
    properties = settings;
    ServiceBlock request;
    request.putByte(isc_action_svc_db_stats);
    request.putText(isc_spb_dbname, databaseName(settings), "Dbname");
    // With no option bits the item is omitted and the server produces its default statistics.
    if (options)
        request.putNumber(isc_spb_options, static_cast<uint32_t>(options));
    startService(settings, request);
}

void CServiceManager::startShowDatabaseLog(Properties* settings)
{
    checkProperties(settings);
    properties = settings;
    ServiceBlock request;
    // The log belongs to the server, so no database is named; the settings serve only for the
    // attachment.
    request.putByte(isc_action_svc_get_ib_log);
    startService(settings, request);
}

void CServiceManager::startRepairDatabase(Properties* settings, unsigned long options,
                                          unsigned long options2)
{
    checkProperties(settings);
    properties = settings;
    ServiceBlock request;
    request.putByte(isc_action_svc_repair);
    request.putText(isc_spb_dbname, databaseName(settings), "Dbname");
    // The two option words travel as separate items under the same tag, and a word of 0 is not
    // sent. With options 0 and options2 set, the block holds one options item.
    if (options)
        request.putNumber(isc_spb_options, static_cast<uint32_t>(options));
    if (options2)
        request.putNumber(isc_spb_options, static_cast<uint32_t>(options2));
    startService(settings, request);
}

void CServiceManager::startUsersQuery(Properties* settings)
{
    checkProperties(settings);
    properties = settings;
    ServiceBlock request;
    // The first non-empty setting wins, in the order displayUser, deleteUser, addUser, modifyUser.
    // Their values are not examined, so even "N" selects the action.
    if (isSet(settings->findValue("displayUser", nullptr))) {
        request.putByte(isc_action_svc_display_user);
        // Without a userName the item is left out, and the server lists all users.
        putTextWhenSet(request, isc_spb_sec_username, settings, "userName");
    } else if (isSet(settings->findValue("deleteUser", nullptr))) {
        request.putByte(isc_action_svc_delete_user);
        putTextWhenSet(request, isc_spb_sec_username, settings, "userName");
    } else {
        if (isSet(settings->findValue("addUser", nullptr)))
            request.putByte(isc_action_svc_add_user);
        else if (isSet(settings->findValue("modifyUser", nullptr)))
            request.putByte(isc_action_svc_modify_user);
        else
            // Sent without an action, the first item's tag would be read as one.
            throw SQLError(STATE_ERROR,
                           "the users request needs one of the displayUser, deleteUser, addUser "
                           "or modifyUser settings");
        // Empty fields are not sent, so a modify request cannot blank a name by passing an empty
        // setting.
        putTextWhenSet(request, isc_spb_sec_username, settings, "userName");
        putTextWhenSet(request, isc_spb_sec_password, settings, "userPassword");
        putTextWhenSet(request, isc_spb_sec_firstname, settings, "firstName");
        putTextWhenSet(request, isc_spb_sec_middlename, settings, "middleName");
        putTextWhenSet(request, isc_spb_sec_lastname, settings, "lastName");
        // A groupId or userId of "0" is still sent.
        putNumberWhenSet(request, isc_spb_sec_groupid, settings, "groupId");
        putNumberWhenSet(request, isc_spb_sec_userid, settings, "userId");
    }
    startService(settings, request);
}

void CServiceManager::exitRestoreDatabase()
{
    // Works on the list of the latest start operation, whichever it was, so it belongs after the
    // restore and before another start. With no start so far there is nothing to do.
    if (!properties)
        return;
    const char* noReadOnly = properties->findValue("noReadOnly", nullptr);
    // The step runs only when the value begins with a capital N; an absent setting or any other
    // value leaves the database as restored.
    if (!noReadOnly || noReadOnly[0] != 'N')
        return;

    // A database parameter block has the same tag, length, value layout, so ServiceBlock serves
    // here too and wipes the password at the end.
    ServiceBlock dpb;
    dpb.putByte(isc_dpb_version1);
    dpb.putShortText(isc_dpb_user_name, requiredSetting(properties, "User"), "User");
    dpb.putShortText(isc_dpb_password, requiredSetting(properties, "Password"), "Password");
    // Set the database read-only: an item of length 1 holding 1.
    dpb.putByte(isc_dpb_set_db_readonly);
    dpb.putByte(1);
    dpb.putByte(1);
    // Passed whole, host prefix included, because isc_attach_database takes the host from the name
    // itself.
    const char* database = requiredSetting(properties, "Dbname");

    // The binding may have been dropped by closeService after the restore.
    if (!clientLibrary)
        loadClientLibrary(properties);
    ISC_STATUS status[ISC_STATUS_LENGTH] = {};
    isc_db_handle databaseHandle = 0;
    // The server applies the read-only item while attaching, so no statement has to follow. The
    // handle is local and serviceHandle is not touched.
    if (clientLibrary->isc_attach_database()(status, 0, database, &databaseHandle,
                                             static_cast<short>(dpb.length()), dpb.data()))
        throwServerError(status);
    // Unlike detachService, a failure here is reported to the caller.
    if (clientLibrary->isc_detach_database()(status, &databaseHandle))
        throwServerError(status);
}

}  // namespace MorvexLibrary
