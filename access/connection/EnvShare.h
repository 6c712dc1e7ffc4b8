#pragma once

// EnvShare: what the connections of the process share: the multi-database transaction over the
// member connections, the store of named declared transactions and the local host name. The
// process-wide object `environmentShare`, built at library load and destroyed at exit, holds the
// store and the host name, and is the share of connections that were given no other. Each ODBC
// environment makes a share of its own (createShare) for its connections, so that ending one
// environment's multi-database transaction never ends another's.
//
// Any member's end of its work ends the multi-database transaction for all of them, once: the
// other members' ends then find nothing left to do. A member with autocommit off that works in
// the transaction leaves work pending on every member until it is ended.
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

class EnvShare final : public EnvironmentShare {
public:
    static constexpr int maxConnections = 16;

    // The process-wide share.
    EnvShare();
    ~EnvShare();

    EnvShare(const EnvShare&) = delete;
    EnvShare& operator=(const EnvShare&) = delete;

    int getCountConnection() override;
    // 0 commits the multi-database transaction, 1 rolls it back (plain forms).
    void sqlEndTran(int operation) override;
    EnvironmentShare* createShare() override;
    void addRef() override;
    int release() override;

    // Adds a connection to the members. True when it is (or already was) a member; false when 16
    // connections are members, or when the multi-database transaction is running (a database
    // cannot join a transaction that has started).
    bool addConnection(IscConnection* connection);
    // Removes a member. Refused with SQLError STATE_ERROR while the multi-database transaction
    // runs: the member's database is in it and could not be detached until the others end it.
    void removeConnection(IscConnection* connection);
    // A member is closing: it leaves the share. A running multi-database transaction is committed
    // when it holds no pending work and rolled back when the closing member was its last;
    // pending work of other members is left to them (the closing database then cannot be
    // detached, which its connection reports). Never throws.
    void closingMember(IscConnection* connection);
    bool isMember(IscConnection* connection);
    bool isTransactionRunning();
    // Work that no end has covered yet, from a member with autocommit off.
    bool isWorkPending();
    // A member switched autocommit off while the transaction runs: it no longer ends by itself.
    void markWorkPending();

    // Starts the multi-database transaction over all members when none runs; every member's
    // attachment receives the handle.
    void startTransaction();
    // The shared handle for a member's work, starting the transaction when the member's copy is
    // 0; work of a member with autocommit off becomes pending on every member. Never returns 0.
    isc_tr_handle sharedHandleFor(IscConnection* connection);
    // Ends the multi-database transaction (commit or rollback) when it runs. `automatic` (the
    // end of SQLEndTran and autocommit) keeps it, with the retaining forms, while a statement of
    // a member has an open cursor, and then does nothing when no work is pending. A failed
    // commit is rolled back (a failed retaining form with the next form down) and thrown.
    void endTransaction(bool commitWork, bool automatic);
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
    // A share of an ODBC environment, made by createShare with one reference.
    struct Made {};
    explicit EnvShare(Made);

    // Entry points of the library the running transaction was started through. The library is
    // never unloaded, so they stay callable after the member that supplied them has gone.
    struct EndEntryPoints {
        isc_commit_transaction_t commit;
        isc_commit_retaining_t commitRetaining;
        isc_rollback_transaction_t rollback;
        isc_rollback_retaining_t rollbackRetaining;
        isc_sqlcode_t sqlcode;
        isc_interprete_t interprete;
    };
    enum class End { commit, commitRetaining, rollback, rollbackRetaining };

    // One client call ending the transaction; false with the status filled when it failed.
    bool callEnd(End end, ISC_STATUS* status);
    bool anyCursorOpen();
    void removeMember(int index);
    // After an end: no work pending, members not pending; when the transaction ended, their
    // copies cleared.
    void afterEnd();

    EndEntryPoints endEntryPoints;
    Mutex lock;
    bool made;     // made by createShare (destroyed with its last reference)
    int useCount;  // references of a made share
    bool workPending;
};

extern EnvShare environmentShare;

}  // namespace MorvexLibrary
