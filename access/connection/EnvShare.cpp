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

// Lets several connections work in one transaction that spans their databases, and stores declared
// transactions for the whole process. Connections join first; the first request for the shared
// handle starts the transaction over all members and copies its handle into each attachment, and
// an end clears those copies once the handle is gone. Joining and ordinary leaving are refused
// while it runs, so the member list matches the databases it was started on, apart from members
// that close. Entry points take one lock and call each other while holding it, so it must be
// re-enterable by its thread; helpers such as afterEnd and callEnd rely on their caller holding
// it.
EnvShare environmentShare;

namespace {

// Holds the share's lock for one operation.
class Hold {
public:
    explicit Hold(Mutex& mutex) : mutex(mutex) { mutex.lock(); }
    // Runs on a throw as well, so an SQLError raised inside an operation does not leave the share
    // locked.
    ~Hold() { mutex.release(); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

private:
    Mutex& mutex;
};

}  // namespace

// A share built this way is not reference counted: `made` stays false, so addRef does nothing and
// release answers 1 without deleting.
EnvShare::EnvShare()
    : countConnection(0), transactionHandle(0), listParamTransaction(nullptr),
      endEntryPoints{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}, made(false),
      useCount(0), workPending(false)
{
    clear();
}

// The initial count of 1 belongs to the caller of createShare, who gives it back with release.
EnvShare::EnvShare(Made) : EnvShare()
{
    made = true;
    useCount = 1;
}

EnvShare::~EnvShare()
{
    delete listParamTransaction;  // frees every record's TPB
    listParamTransaction = nullptr;
}

EnvironmentShare* EnvShare::createShare()
{
    return new EnvShare(Made{});
}

void EnvShare::addRef()
{
    Hold hold(lock);
    if (made)
        ++useCount;
}

// Drops one reference and deletes the share at zero; from 2 it returns 1, and the next call
// deletes and returns 0.
int EnvShare::release()
{
    int count;
    {
        // The inner block ends the hold before `delete this`, which destroys the mutex. The count
        // is copied out because the member is gone by then.
        Hold hold(lock);
        if (!made)
            return 1;
        count = --useCount;
    }
    if (count == 0)
        delete this;
    return count;
}

// Resets the fields only: it makes no library call and leaves the attachments' copies of the
// handle as they are.
void EnvShare::clear()
{
    Hold hold(lock);
    for (IscConnection*& member : connections)
        member = nullptr;
    countConnection = 0;
    transactionHandle = 0;
    workPending = false;
}

int EnvShare::getCountConnection()
{
    Hold hold(lock);
    return countConnection;
}

void EnvShare::sqlEndTran(int operation)
{
    // The values are those of ODBC's SQL_COMMIT and SQL_ROLLBACK; any other operation is ignored.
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

bool EnvShare::isWorkPending()
{
    Hold hold(lock);
    return workPending;
}

// Marks every member, not just the one that did the work, because they all share the one
// transaction. Without a running transaction there is nothing to mark.
void EnvShare::markWorkPending()
{
    Hold hold(lock);
    if (!transactionHandle)
        return;
    workPending = true;
    for (int i = 0; i < countConnection; ++i)
        connections[i]->transactionInfo.transactionPending = true;
}

// Adding a member twice succeeds and changes nothing, even while the transaction runs. A new one
// is refused when the table is full or the transaction runs, since its set of databases is fixed
// at the start.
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

// Needs a valid index and the lock held. Later members move down one slot so that slots 0 to
// countConnection - 1 stay filled, which the loops over members depend on.
void EnvShare::removeMember(int index)
{
    IscConnection* connection = connections[index];
    if (connection->attachment)
        connection->attachment->sharedTransactionHandle = 0;
    for (int i = index + 1; i < countConnection; ++i)
        connections[i - 1] = connections[i];
    connections[--countConnection] = nullptr;
}

void EnvShare::removeConnection(IscConnection* connection)
{
    Hold hold(lock);
    for (int index = 0; index < countConnection; ++index) {
        if (connections[index] != connection)
            continue;
        // Checked only once the connection is found, so a connection that is not a member passes
        // silently even during a transaction.
        if (transactionHandle)
            throw SQLError(STATE_ERROR,
                           "the shared transaction of the environment is running: end it before "
                           "a connection leaves the share");
        removeMember(index);
        return;
    }
}

// The way out for a connection that is going away: unlike removeConnection, it does not refuse
// while the transaction runs. It ends the transaction when that harms no other member, and
// otherwise leaves it running for them.
void EnvShare::closingMember(IscConnection* connection)
{
    Hold hold(lock);
    int index = 0;
    while (index < countConnection && connections[index] != connection)
        ++index;
    if (index == countConnection)
        return;
    if (transactionHandle && (!workPending || countConnection == 1)) {
        // Without pending work nothing is lost by ending it; with work and no other member,
        // nobody could ever commit it. Other members' pending work is theirs to end.
        ISC_STATUS status[ISC_STATUS_LENGTH] = {};
        // A failed commit without pending work is followed by a rollback; a failed rollback is not
        // retried. Neither failure is reported, and the member leaves regardless.
        if (!callEnd(workPending ? End::rollback : End::commit, status) && !workPending)
            callEnd(End::rollback, status);
        afterEnd();
    }
    removeMember(index);
    if (!countConnection) {
        // Without members nobody can use or end what may be left of it.
        transactionHandle = 0;
        workPending = false;
    }
}

// Does nothing when the transaction already runs or there are no members. On failure it throws
// with the handle at 0, so a later call can try again.
void EnvShare::startTransaction()
{
    Hold hold(lock);
    if (transactionHandle || !countConnection)
        return;

    ISC_TEB entries[maxConnections];
    // All members are checked before anything is started, so one closed member fails the call
    // without side effects.
    for (int i = 0; i < countConnection; ++i)
        if (!connections[i]->attachment || !connections[i]->clientLibrary)
            throw SQLError(STATE_ERROR, "a member of the environment share is not open");
    for (int i = 0; i < countConnection; ++i) {
        entries[i].db_ptr = &connections[i]->attachment->databaseHandle;
        // An empty parameter block asks the server for its default transaction options.
        entries[i].tpb_len = 0;
        entries[i].tpb_ptr = nullptr;
    }
    IscConnection* first = connections[0];
    CQmDll* dll = first->clientLibrary;
    ISC_STATUS status[ISC_STATUS_LENGTH] = {};
    // The first member's library starts the transaction for all of them; a nonzero result means
    // failure, with the details in `status`.
    if (dll->isc_start_multiple()(status, &transactionHandle,
                                  static_cast<short>(countConnection), entries)) {
        transactionHandle = 0;
        JString text = first->getIscStatusText(status);
        throw SQLError(dll->isc_sqlcode()(status), status, "%s",
                       text.getString());
    }
    // Kept in the share so that ending does not depend on the first member, which may have left by
    // then. CQmDll does not unload its library, so the pointers stay callable.
    endEntryPoints.commit = dll->isc_commit_transaction();
    endEntryPoints.commitRetaining = dll->isc_commit_retaining();
    endEntryPoints.rollback = dll->isc_rollback_transaction();
    endEntryPoints.rollbackRetaining = dll->isc_rollback_retaining();
    endEntryPoints.sqlcode = dll->isc_sqlcode();
    endEntryPoints.interprete = dll->isc_interprete();
    workPending = false;
    for (int i = 0; i < countConnection; ++i)
        connections[i]->attachment->sharedTransactionHandle = transactionHandle;
}

// Gives the handle a member's statement must run under, starting the transaction on first use.
isc_tr_handle EnvShare::sharedHandleFor(IscConnection* connection)
{
    Hold hold(lock);
    if (!isMember(connection) || !connection->attachment)
        throw SQLError(STATE_ERROR, "the connection is not a member of the environment share");
    Attachment* attachment = connection->attachment;
    // startTransaction returns at once if the transaction already runs, so an attachment that was
    // not part of the start still has no handle and is rejected by the next test.
    if (!attachment->sharedTransactionHandle)
        startTransaction();
    if (!attachment->sharedTransactionHandle)
        throw SQLError(STATE_ERROR,
                       "the connection's database is not part of the shared transaction");
    // With autocommit on, the work is not marked as pending here.
    if (!connection->transactionInfo.autoCommit) {
        // One transaction: work a member leaves for a later end keeps every member from
        // disconnecting until it is ended.
        workPending = true;
        for (int i = 0; i < countConnection; ++i)
            connections[i]->transactionInfo.transactionPending = true;
    }
    return attachment->sharedTransactionHandle;
}

// Runs after an end whether it succeeded or not. The library zeroes the handle on a full end;
// after a retaining one it stays set, and so do the attachments' copies.
void EnvShare::afterEnd()
{
    workPending = false;
    for (int i = 0; i < countConnection; ++i) {
        connections[i]->transactionInfo.transactionPending = false;
        if (!transactionHandle && connections[i]->attachment)
            connections[i]->attachment->sharedTransactionHandle = 0;
    }
}

// Returns true on success and otherwise leaves the reason in `status`. The four entry points share
// one signature, so a single pointer serves them all.
bool EnvShare::callEnd(End end, ISC_STATUS* status)
{
    isc_commit_transaction_t call = nullptr;
    switch (end) {
    case End::commit: call = endEntryPoints.commit; break;
    case End::commitRetaining: call = endEntryPoints.commitRetaining; break;
    case End::rollback: call = endEntryPoints.rollback; break;
    case End::rollbackRetaining: call = endEntryPoints.rollbackRetaining; break;
    }
    if (!call) {
        // The library lacks the entry point: a failure like any other.
        status[0] = isc_arg_gds;
        status[1] = isc_wish_list;
        status[2] = isc_arg_end;
        return false;
    }
    // The address is passed because the library itself clears the handle when the transaction is
    // over.
    return call(status, &transactionHandle) == 0;
}

bool EnvShare::anyCursorOpen()
{
    for (int i = 0; i < countConnection; ++i)
        if (connections[i]->hasOpenCursor())
            return true;
    return false;
}

// An explicit end is always a plain one. An automatic end with a cursor open on any member uses
// the retaining form, because a plain end would close those cursors: commitWork, automatic, an
// open cursor and pending work together give commitRetaining.
void EnvShare::endTransaction(bool commitWork, bool automatic)
{
    Hold hold(lock);
    if (!transactionHandle)
        return;
    bool retaining = automatic && anyCursorOpen();
    if (retaining && !workPending)
        return;  // kept for the open cursors, with nothing left to end
    End end = commitWork ? (retaining ? End::commitRetaining : End::commit)
                         : (retaining ? End::rollbackRetaining : End::rollback);
    ISC_STATUS status[ISC_STATUS_LENGTH] = {};
    if (callEnd(end, status)) {
        afterEnd();
        return;
    }

    // The texts are taken before a recovering call reuses the library's message storage.
    JString text = iscStatusText(endEntryPoints.interprete, status);
    // Built now and thrown last, so the caller sees the first failure while the share is already
    // consistent again. -901 stands in when no sqlcode function is at hand.
    SQLError error(endEntryPoints.sqlcode ? endEntryPoints.sqlcode(status) : -901, status, "%s",
                   text.getString());
    // No transaction stays open behind a failed commit; a failed retaining rollback is followed
    // by a plain one.
    ISC_STATUS recovery[ISC_STATUS_LENGTH] = {};
    // Recovery steps down: a failed commit goes to rollback, a failed retaining commit to a
    // retaining rollback and then a plain one. A failed plain rollback has no further step. The
    // separate `recovery` vector keeps the original status intact.
    if (end == End::commit || end == End::rollbackRetaining)
        callEnd(End::rollback, recovery);
    else if (end == End::commitRetaining && !callEnd(End::rollbackRetaining, recovery))
        callEnd(End::rollback, recovery);
    afterEnd();
    throw error;
}

// Passes false for `automatic`, so open cursors do not make it retaining.
void EnvShare::commit()
{
    endTransaction(true, false);
}

void EnvShare::rollback()
{
    endTransaction(false, false);
}

// Returns the name of the machine this process runs on, asked for once and then kept. If the call
// fails the name stays empty and the next call tries again.
JString EnvShare::getDatabaseServerName()
{
    Hold hold(lock);
    if (hostName.IsEmpty()) {
        char name[256];
        if (gethostname(name, sizeof(name)) == 0) {
            // gethostname need not end a name it had to cut, so the last byte is set here.
            name[sizeof(name) - 1] = 0;
            hostName = name;
        }
    }
    return hostName;
}

// Files a copy of the record, with its own copy of the TPB, so the caller keeps ownership of what
// was passed. The list is created with the first record.
void EnvShare::addParamTransactionToList(CNodeParamTransaction& record)
{
    Hold hold(lock);
    if (!listParamTransaction)
        listParamTransaction = new MList<CNodeParamTransaction, CParamTransactionComparator>(5);
    // A negative result is the complement of the slot just inserted: -1 means slot 0, -3 means
    // slot 2. A result of 0 or more is an existing record with the same key, which is overwritten.
    int index = listParamTransaction->SearchAndInsert(&record);
    if (index < 0)
        index = ~index;
    *(*listParamTransaction)[index] = record;
}

// `record` is both the key and the result: on success it is overwritten with a copy that owns its
// TPB, on failure it is left unchanged.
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
            // A match does not stop the search but moves it left, to reach the first of the run.
            // With names A, B, B and key B, mid 1 matches, mid 0 is too small, and index 1
            // remains. Without a match the index stays negative.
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
