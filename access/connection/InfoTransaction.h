#pragma once

// The transaction record of a connection and of each statement: handle, ODBC isolation value,
// read-only / no-wait options, autocommit and pending flags, and an optional declared
// transaction whose prebuilt parameter block replaces the default one.

#include "access/connection/IscApi.h"

namespace MorvexLibrary {

class Attachment;
class CNodeParamTransaction;

class InfoTransaction {
public:
    // Option bits.
    static constexpr int optionReadOnly = 1;
    static constexpr int optionNoWait = 2;
    // The default TPB has at most this many bytes.
    static constexpr int maxDefaultTpbLength = 9;

    InfoTransaction();
    // Deletes the declared transaction.
    ~InfoTransaction();

    InfoTransaction(const InfoTransaction&) = delete;
    InfoTransaction& operator=(const InfoTransaction&) = delete;

    // Takes isolation, options and autocommit of another record.
    void setParam(const InfoTransaction& other);

    // The default TPB for this record's settings into `tpb` (maxDefaultTpbLength bytes); returns
    // its length. The lock-timeout item is added only to waiting transactions on a server of
    // major version 2 whose lock-timeout setting is not 0.
    int buildDefaultTpb(char* tpb, const Attachment& attachment) const;

    // The TPB to start a transaction with: the declared transaction's when the record holds one
    // with a TPB (its autocommit flag then becomes the record's), else the default TPB built into
    // `buffer`. `length` receives the length.
    const char* transactionTpb(char* buffer, const Attachment& attachment, int* length);

    isc_tr_handle transactionHandle;        // 0 = no transaction
    int isolation;                          // ODBC value: 1, 2, 4, 8; 0 counts as 2
    int options;                            // optionReadOnly | optionNoWait
    bool autoCommit;
    bool transactionPending;                // open, and autocommit will not end it
    CNodeParamTransaction* paramTransaction; // owned; null when none
};

}  // namespace MorvexLibrary
