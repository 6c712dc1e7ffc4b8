// The process-wide environment share: the multi-database transaction, the declared-transaction
// store and the host name.

#include "access/connection/EnvShare.h"

#include <cstring>
#include <unistd.h>

#include "access/connection/Attachment.h"
#include "access/connection/CQmDll.h"
#include "access/connection/IscConnection.h"
#include "access/base/SQLError.h"

namespace MorvexLibrary {

EnvShare environmentShare;

namespace {

// Holds the share's lock for one operation.
class Hold {
public:
    explicit Hold(Mutex& mutex) : mutex(mutex) { mutex.lock(); }
    ~Hold() { mutex.release(); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

private:
    Mutex& mutex;
};

}  // namespace

EnvShare::EnvShare()
    : countConnection(0), transactionHandle(0), listParamTransaction(nullptr),
      endEntryPoints{nullptr, nullptr, nullptr, nullptr}
{
    clear();
}

EnvShare::~EnvShare()
{
    delete listParamTransaction;  // frees every record's TPB
    listParamTransaction = nullptr;
}

void EnvShare::clear()
{
    Hold hold(lock);
    for (IscConnection*& member : connections)
        member = nullptr;
    countConnection = 0;
    transactionHandle = 0;
}

int EnvShare::getCountConnection()
{
    Hold hold(lock);
    return countConnection;
}

void EnvShare::sqlEndTran(int operation)
{
    if (operation == 0)
        commit();
    else if (operation == 1)
        rollback();
}

bool EnvShare::isMember(IscConnection* connection)
{
    Hold hold(lock);
    for (int i = 0; i < countConnection; ++i)
        if (connections[i] == connection)
            return true;
    return false;
}

bool EnvShare::isTransactionRunning()
{
    Hold hold(lock);
    return transactionHandle != 0;
}

bool EnvShare::addConnection(IscConnection* connection)
{
    Hold hold(lock);
    if (isMember(connection))
        return true;
    if (countConnection >= maxConnections || transactionHandle)
        return false;
    connections[countConnection++] = connection;
    return true;
}

void EnvShare::removeConnection(IscConnection* connection)
{
    Hold hold(lock);
    int index = 0;
    while (index < countConnection && connections[index] != connection)
        ++index;
    if (index == countConnection)
        return;
    if (connection->attachment)
        connection->attachment->sharedTransactionHandle = 0;
    for (int i = index + 1; i < countConnection; ++i)
        connections[i - 1] = connections[i];
    connections[--countConnection] = nullptr;

    if (!countConnection && transactionHandle) {
        // Nobody can end it through the share any more; its work was never confirmed.
        ISC_STATUS status[ISC_STATUS_LENGTH] = {};
        if (endEntryPoints.rollback)
            endEntryPoints.rollback(status, &transactionHandle);
        transactionHandle = 0;
    }
}

void EnvShare::startTransaction()
{
    Hold hold(lock);
    if (transactionHandle || !countConnection)
        return;

    ISC_TEB entries[maxConnections];
    for (int i = 0; i < countConnection; ++i)
        if (!connections[i]->attachment || !connections[i]->clientLibrary)
            throw SQLError(STATE_ERROR, "a member of the environment share is not open");
    for (int i = 0; i < countConnection; ++i) {
        entries[i].db_ptr = &connections[i]->attachment->databaseHandle;
        entries[i].tpb_len = 0;
        entries[i].tpb_ptr = nullptr;
    }
    IscConnection* first = connections[0];
    CQmDll* dll = first->clientLibrary;
    ISC_STATUS status[ISC_STATUS_LENGTH] = {};
    if (dll->isc_start_multiple()(status, &transactionHandle,
                                  static_cast<short>(countConnection), entries)) {
        transactionHandle = 0;
        JString text = first->getIscStatusText(status);
        throw SQLError(dll->isc_sqlcode()(status), status, "%s",
                       text.getString());
    }
    endEntryPoints.commit = dll->isc_commit_transaction();
    endEntryPoints.rollback = dll->isc_rollback_transaction();
    endEntryPoints.sqlcode = dll->isc_sqlcode();
    endEntryPoints.interprete = dll->isc_interprete();
    // Every member's database is in the transaction, so every member has work pending until the
    // share ends it (a member cannot be disconnected from under it).
    for (int i = 0; i < countConnection; ++i) {
        connections[i]->attachment->sharedTransactionHandle = transactionHandle;
        connections[i]->transactionInfo.transactionPending = true;
    }
}

isc_tr_handle EnvShare::sharedHandleFor(IscConnection* connection)
{
    Hold hold(lock);
    if (!isMember(connection) || !connection->attachment)
        throw SQLError(STATE_ERROR, "the connection is not a member of the environment share");
    Attachment* attachment = connection->attachment;
    if (!attachment->sharedTransactionHandle)
        startTransaction();
    if (!attachment->sharedTransactionHandle)
        throw SQLError(STATE_ERROR,
                       "the connection's database is not part of the shared transaction");
    return attachment->sharedTransactionHandle;
}

void EnvShare::afterEnd()
{
    for (int i = 0; i < countConnection; ++i) {
        connections[i]->transactionInfo.transactionPending = false;
        if (!transactionHandle && connections[i]->attachment)
            connections[i]->attachment->sharedTransactionHandle = 0;
    }
}

void EnvShare::endTransaction(bool commitWork)
{
    Hold hold(lock);
    if (!transactionHandle)
        return;
    ISC_STATUS status[ISC_STATUS_LENGTH] = {};
    isc_rollback_transaction_t end = commitWork ? endEntryPoints.commit : endEntryPoints.rollback;
    ISC_STATUS failed = end(status, &transactionHandle);
    afterEnd();
    if (!failed)
        return;

    // The texts are taken before a rollback reuses the library's message storage.
    JString text = iscStatusText(endEntryPoints.interprete, status);
    SQLError error(endEntryPoints.sqlcode(status), status, "%s",
                   text.getString());
    if (commitWork) {
        try {
            endTransaction(false);
        } catch (SQLException&) {
            // The commit's error is the one reported.
        }
    }
    throw error;
}

void EnvShare::commit()
{
    endTransaction(true);
}

void EnvShare::rollback()
{
    endTransaction(false);
}

JString EnvShare::getDatabaseServerName()
{
    Hold hold(lock);
    if (hostName.IsEmpty()) {
        char name[256];
        if (gethostname(name, sizeof(name)) == 0) {
            name[sizeof(name) - 1] = 0;
            hostName = name;
        }
    }
    return hostName;
}

void EnvShare::addParamTransactionToList(CNodeParamTransaction& record)
{
    Hold hold(lock);
    if (!listParamTransaction)
        listParamTransaction = new MList<CNodeParamTransaction, CParamTransactionComparator>(5);
    int index = listParamTransaction->SearchAndInsert(&record);
    if (index < 0)
        index = ~index;
    *(*listParamTransaction)[index] = record;
}

bool EnvShare::findParamTransactionFromList(CNodeParamTransaction& record)
{
    Hold hold(lock);
    if (!listParamTransaction)
        return false;
    int index = listParamTransaction->Search(&record);
    if (index < 0 && !record.usingNameLength) {
        // A reference without a USING name finds a transaction of that name whatever its USING
        // name: the first of the run of records with the name.
        int lo = 0;
        int hi = listParamTransaction->GetCount() - 1;
        while (lo <= hi) {
            int mid = (lo + hi) >> 1;
            int result = CParamTransactionComparator::compareNames(
                &record, (*listParamTransaction)[mid]);
            if (result <= 0) {
                if (!result)
                    index = mid;
                hi = mid - 1;
            } else {
                lo = mid + 1;
            }
        }
    }
    if (index < 0)
        return false;
    record = *(*listParamTransaction)[index];
    return true;
}

}  // namespace MorvexLibrary
