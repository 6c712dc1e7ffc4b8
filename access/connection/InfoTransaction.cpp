// Transaction records and their default transaction parameter block.

#include "access/connection/InfoTransaction.h"

#include "access/connection/Attachment.h"
#include "access/connection/CNodeParamTransaction.h"

namespace MorvexLibrary {

InfoTransaction::InfoTransaction()
    : transactionHandle(0), isolation(0), options(0), autoCommit(true), transactionPending(false),
      paramTransaction(nullptr)
{
}

InfoTransaction::~InfoTransaction()
{
    // The destructor makes no client call, so a transaction still open in transactionHandle has to
    // be ended before the record goes. Deleting a null paramTransaction does nothing.
    delete paramTransaction;
}

// The handle, the pending flag and the declared transaction stay as they are: the first two
// describe this record's own running transaction, and copying the owned pointer would make both
// records delete it.
void InfoTransaction::setParam(const InfoTransaction& other)
{
    isolation = other.isolation;
    options = other.options;
    autoCommit = other.autoCommit;
}

int InfoTransaction::buildDefaultTpb(char* tpb, const Attachment& attachment) const
{
    int length = 0;
    tpb[length++] = isc_tpb_version3;
    tpb[length++] = (options & optionReadOnly) ? isc_tpb_read : isc_tpb_write;
    bool wait = !(options & optionNoWait);
    tpb[length++] = wait ? isc_tpb_wait : isc_tpb_nowait;
    switch (isolation) {
    case 4:  // SQL_TXN_REPEATABLE_READ
        tpb[length++] = isc_tpb_concurrency;
        break;
    case 8:  // SQL_TXN_SERIALIZABLE
        tpb[length++] = isc_tpb_consistency;
        break;
    case 1:  // SQL_TXN_READ_UNCOMMITTED
        tpb[length++] = isc_tpb_read_committed;
        tpb[length++] = isc_tpb_no_rec_version;
        break;
    default:  // SQL_TXN_READ_COMMITTED and everything else
        tpb[length++] = isc_tpb_read_committed;
        tpb[length++] = isc_tpb_rec_version;
        break;
    }
    int lockTimeout = attachment.getUseLockTimeoutWaitTransactions();
    if (wait && attachment.supportsLockTimeout() && lockTimeout) {
        // Item, length 2, then the seconds with the low byte first: 300 = 0x012C is sent as 21, 2,
        // 0x2C, 0x01. With at most five bytes before it, this gives the limit of 9.
        tpb[length++] = isc_tpb_lock_timeout;
        tpb[length++] = 2;
        tpb[length++] = static_cast<char>(lockTimeout & 0xFF);
        tpb[length++] = static_cast<char>((lockTimeout >> 8) & 0xFF);
    }
    return length;
}

const char* InfoTransaction::transactionTpb(char* buffer, const Attachment& attachment,
                                            int* length)
{
    if (paramTransaction && paramTransaction->tpb && paramTransaction->tpbLength) {
        // autoCommit can change here, so a value read before this call may be out of date
        // afterwards.
        autoCommit = paramTransaction->autoCommit;
        *length = paramTransaction->tpbLength;
        return paramTransaction->tpb;
    }
    *length = buildDefaultTpb(buffer, attachment);
    return buffer;
}

}  // namespace MorvexLibrary
