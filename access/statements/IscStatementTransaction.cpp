// The statement's transactions: which record it works in, starting it, the statement's own
// (local) transaction and the declared-transaction switches.

#include "access/connection/Attachment.h"
#include "access/connection/CNodeParamTransaction.h"
#include "access/connection/CQmDll.h"
#include "access/connection/IscConnection.h"
#include "access/statements/IscStatement.h"

namespace MorvexLibrary {

// Decides whether a statement works in its own transaction record or in its connection's, and
// starts, commits or rolls back transactions for it. The switching methods do not move the
// statement at once: they leave a request in switchPending and switchToLocal, which
// startTransaction carries out when no open transaction stands in the way. A LOCAL declaration
// travels from the connection into the statement's transactionInfo. commitLocal and rollbackLocal
// act on that own record, whichever record is active.
InfoTransaction& IscStatement::transactionRecord()
{
    return activeLocalTransaction ? transactionInfo : requireConnection()->transactionInfo;
}

void IscStatement::applySwitch()
{
    activeLocalTransaction = switchToLocal;
    switchPending = false;
}

isc_tr_handle IscStatement::startTransaction()
{
    IscConnection* owner = requireConnection();
    // A connection shared in its environment starts the transaction itself, and a pending switch
    // stays pending.
    if (owner->sharedInEnvironment)
        return owner->startTransaction();

    // Without a statement handle the switch can happen at once, even if the old record still has
    // an open transaction.
    if (!statementHandle && switchPending)
        applySwitch();
    // With a statement handle, an open transaction in the current record wins and the switch waits
    // for a later call that finds it ended.
    if (transactionRecord().transactionHandle)
        return transactionRecord().transactionHandle;
    if (switchPending) {
        applySwitch();
        // The record switched to may already have a transaction open, which is then joined instead
        // of starting a second one.
        if (transactionRecord().transactionHandle)
            return transactionRecord().transactionHandle;
    }

    InfoTransaction& record = transactionRecord();
    char buffer[InfoTransaction::maxDefaultTpbLength];
    int tpbLength = 0;
    const char* tpb = record.transactionTpb(buffer, *owner->attachment, &tpbLength);
    ISC_STATUS status[ISC_STATUS_LENGTH] = {};
    if (owner->clientLibrary->isc_start_transaction()(status, &record.transactionHandle, 1,
                                                       &owner->attachment->databaseHandle,
                                                       tpbLength, tpb))
        throwServerError(status);
    // Only work without autocommit is marked as waiting for a commit or rollback.
    if (!record.autoCommit)
        record.transactionPending = true;
    return record.transactionHandle;
}

void IscStatement::setReadOnlyTransaction()
{
    // Takes effect directly, without a pending switch. The zero handle below makes
    // startTransaction begin a new transaction with these settings.
    activeLocalTransaction = true;
    transactionInfo.transactionHandle = 0;
    transactionInfo.isolation = 2;  // SQL_TXN_READ_COMMITTED
    transactionInfo.options = InfoTransaction::optionReadOnly | InfoTransaction::optionNoWait;
    transactionInfo.autoCommit = true;
    transactionInfo.transactionPending = false;
}

void IscStatement::commitLocal()
{
    if (transactionInfo.transactionHandle) {
        CQmDll* dll = clientLibrary();
        ISC_STATUS status[ISC_STATUS_LENGTH] = {};
        bool failed = dll->isc_commit_transaction()(status, &transactionInfo.transactionHandle);
        // Without declared parameters the statement goes back to the connection's record, even
        // when the commit failed. The rollback below still works, because it uses transactionInfo
        // directly.
        if (!transactionInfo.paramTransaction)
            activeLocalTransaction = false;
        if (failed) {
            // The error is built before the rollback is tried, so it describes the commit.
            SQLError error = serverError(status);
            try {
                rollbackLocal();
            } catch (SQLException&) {
                // The commit's error is the one reported.
            }
            throw error;
        }
    }
    transactionInfo.transactionPending = false;
}

void IscStatement::rollbackLocal()
{
    if (transactionInfo.transactionHandle) {
        CQmDll* dll = clientLibrary();
        ISC_STATUS status[ISC_STATUS_LENGTH] = {};
        if (dll->isc_rollback_transaction()(status, &transactionInfo.transactionHandle))
            throwServerError(status);
    }
    transactionInfo.transactionPending = false;
}

// Declared transactions. The connection's `localParamTransaction` is the transaction most
// recently declared with the word LOCAL; a statement takes it over as its own.

namespace {

// Moves the connection's LOCAL declaration into the statement's record. True when the
// connection held one.
bool takeConnectionNode(IscConnection* connection, InfoTransaction& record)
{
    CNodeParamTransaction* node = connection->localParamTransaction;
    if (!node)
        return false;
    // A declaration without a parameter block is still consumed and reported as found, but leaves
    // the record's own parameters unchanged.
    if (node->tpb && node->tpbLength) {
        if (!record.paramTransaction)
            record.paramTransaction = new CNodeParamTransaction;
        *record.paramTransaction = *node;
    }
    delete node;
    connection->localParamTransaction = nullptr;
    return true;
}

}  // namespace

void IscStatement::declareLocalParamTransaction()
{
    // Declaring only stores the parameters: any pending switch is cancelled and the active record
    // stays as it is.
    switchPending = false;
    switchToLocal = false;
    takeConnectionNode(requireConnection(), transactionInfo);
}

void IscStatement::setActiveLocalParamTransaction()
{
    switchPending = true;
    switchToLocal = true;
    IscConnection* owner = requireConnection();
    // With no LOCAL declaration waiting, the own record takes its settings from the connection's
    // record.
    if (!takeConnectionNode(owner, transactionInfo))
        transactionInfo.setParam(owner->transactionInfo);
}

void IscStatement::delActiveLocalParamTransaction()
{
    switchPending = true;
    switchToLocal = false;
    delete transactionInfo.paramTransaction;
    transactionInfo.paramTransaction = nullptr;
    transactionInfo.setParam(requireConnection()->transactionInfo);
}

void IscStatement::switchTransaction(bool local)
{
    switchPending = true;
    // A switch to local is honoured only if parameters were declared; otherwise the request
    // becomes a switch to the connection's record.
    switchToLocal = local && transactionInfo.paramTransaction != nullptr;
}

}  // namespace MorvexLibrary
