#pragma once

// EnvShare: what the connections of the process share: the multi-database transaction over the
// member connections, the store of named declared transactions and the local host name. One
// object per process, `environmentShare`, built at library load and destroyed at exit.
//
// An internal lock keeps calls from different connections apart (membership, the shared handle
// and the members' copies of it, the store, the first reading of the host name). It is taken
// innermost: nothing here waits for a connection's or the environment's lock.

#include "access/connection/CNodeParamTransaction.h"
#include "access/EnvironmentShare.h"
#include "access/connection/IscApi.h"
#include "access/base/JString.h"
#include "access/base/MList.h"
#include "access/base/Mutex.h"

namespace MorvexLibrary {

class IscConnection;

class EnvShare : public EnvironmentShare {
public:
    static constexpr int maxConnections = 16;

    EnvShare();
    ~EnvShare();

    EnvShare(const EnvShare&) = delete;
    EnvShare& operator=(const EnvShare&) = delete;

    int getCountConnection() override;
    void sqlEndTran(int operation) override;

    // Adds a connection to the members. True when it is (or already was) a member; false when 16
    // connections are members, or when the multi-database transaction is running (a database
    // cannot join a transaction that has started).
    bool addConnection(IscConnection* connection);
    // Removes a member. Its attachment's copy of the shared handle is cleared, so it never works
    // under the transaction again; when the last member leaves a running transaction, nobody can
    // end it any more, so it is rolled back.
    void removeConnection(IscConnection* connection);
    bool isMember(IscConnection* connection);
    bool isTransactionRunning();

    // Starts the multi-database transaction over all members when none runs; every member's
    // attachment receives the handle and every member's transaction is marked pending.
    void startTransaction();
    // The shared handle for a member's work, starting the transaction when the member's copy is
    // 0. Never returns 0.
    isc_tr_handle sharedHandleFor(IscConnection* connection);
    void commit();
    void rollback();
    // No members, no transaction.
    void clear();

    // The local host name, read once per process.
    JString getDatabaseServerName();

    // Files a declared transaction under its names; an equal key replaces the stored definition.
    void addParamTransactionToList(CNodeParamTransaction& record);
    // Copies the stored definition with an equal key into the record; a key without a USING name
    // also finds a transaction of that name filed with one. False when none matches.
    bool findParamTransactionFromList(CNodeParamTransaction& record);

    IscConnection* connections[maxConnections]; // members, packed from 0 in joining order
    int countConnection;
    isc_tr_handle transactionHandle;             // the multi-database transaction; 0 = none
    MList<CNodeParamTransaction, CParamTransactionComparator>* listParamTransaction; // owned
    JString hostName;

private:
    // Entry points of the library the running transaction was started through. The library is
    // never unloaded, so they stay callable after the member that supplied them has gone.
    struct EndEntryPoints {
        isc_commit_transaction_t commit;
        isc_rollback_transaction_t rollback;
        isc_sqlcode_t sqlcode;
        isc_interprete_t interprete;
    };

    void endTransaction(bool commit);
    // After an end: members not pending; when the transaction ended, their copies cleared.
    void afterEnd();

    EndEntryPoints endEntryPoints;
    Mutex lock;
};

extern EnvShare environmentShare;

}  // namespace MorvexLibrary
