// The connection over the client library: attachment, transactions, autocommit and the link to
// the environment share.

#include "access/connection/IscConnection.h"

#include <memory>

#include "access/connection/Attachment.h"
#include "access/connection/CNodeParamTransaction.h"
#include "access/connection/CQmDll.h"
#include "access/connection/Charsets.h"
#include "access/connection/EnvShare.h"
#include "access/connection/ListedStatement.h"
#include "access/base/Parameters.h"
#include "access/base/SQLError.h"
#include "access/catalog/IscDatabaseMetaData.h"
#include "access/events/IscUserEvents.h"
#include "access/statements/IscCallableStatement.h"
#include "access/statements/IscOdbcStatement.h"
#include "access/statements/IscPreparedStatement.h"
#include "access/statements/IscStatement.h"

namespace MorvexLibrary {

// Wraps one database attachment of the client library, with the connection's own transaction and
// the list of statements created on it. openDatabase or createDatabase must supply the attachment
// before startTransaction can work; after that startTransaction hands out either the connection's
// own handle or, for a member of an environment share, the shared one. Commit and rollback in
// their plain and retaining forms pass through endTransaction first and then through the share,
// while autocommit goes through endAuto, which also visits the statements' local transactions.
// close ends open work, detaches and deletes the object.
IscConnection::IscConnection()
    : localParamTransaction(nullptr), attachment(nullptr), clientLibrary(nullptr),
      databaseHandle(0), metaData(nullptr), userEvents(nullptr), sharedInEnvironment(false),
      share(&environmentShare), useAppOdbcVersion(3), useCount(1)
{
}

// Drops whatever the connection still holds. After close() the notifier pointer is already null,
// so the notifier is told and released only once.
IscConnection::~IscConnection()
{
    // The notifier's queued request is cancelled while the database is still attached, so that
    // no event routine runs once the connection has gone.
    if (userEvents) {
        userEvents->connectionClosed();
        userEvents->release();
    }
    delete metaData;
    if (attachment)
        attachment->release();
    delete localParamTransaction;
    share->release();
}

// Throws unconditionally, which is why the stubs that call it need no return statement even when
// they are declared to return a value.
void IscConnection::notYetImplemented()
{
    throw SQLError(NOT_IMPLEMENTED, "not yet implemented");
}

// Guards the calls that go through clientLibrary or attachment. Both pointers are set together by
// takeAttachment and cleared together by discardAttachment.
void IscConnection::requireLibrary() const
{
    if (!attachment || !clientLibrary)
        throw SQLError(STATE_ERROR, "the connection is not open");
}

// Builds the error without throwing it, so that endTransaction can keep it while a recovery call
// runs. Needs a live attachment and library, since both are dereferenced unchecked.
SQLError IscConnection::serverError(const ISC_STATUS* status)
{
    JString text = attachment->getIscStatusText(status);
    // The server's text is passed as an argument to a fixed "%s" format, so a percent sign inside
    // the message is not read as a conversion.
    return SQLError(clientLibrary->isc_sqlcode()(status), status, "%s",
                    text.getString());
}

void IscConnection::throwServerError(const ISC_STATUS* status)
{
    throw serverError(status);
}

// Operations this connection does not offer, and those whose objects come with the statements
// and the metadata.

void IscConnection::clearWarnings() { notYetImplemented(); }
JString IscConnection::getCatalog() { notYetImplemented(); }
bool IscConnection::isClosed() { notYetImplemented(); }
bool IscConnection::isReadOnly() { notYetImplemented(); }
JString IscConnection::nativeSQL(const char*) { notYetImplemented(); }
void IscConnection::setCatalog(const char*) { notYetImplemented(); }
void IscConnection::setReadOnly(bool) { notYetImplemented(); }
bool IscConnection::hasRole(const char*, const char*) { notYetImplemented(); }
JString IscConnection::genHTML(Properties*, int) { notYetImplemented(); }

// Tears down in a fixed order: statements, open transactions, notifier, attachment, then the
// object itself. The object is deleted whatever useCount holds and even when the detach fails, so
// the caller must not touch the pointer afterwards, not even after catching the exception.
void IscConnection::close()
{
    // getNext moves position on before the body works on the statement, so the loop no longer
    // depends on the current node.
    for (LinkedNode* position = statements.getHead(); statements.more(position);) {
        ListedStatement* statement = static_cast<ListedStatement*>(statements.getNext(&position));
        try {
            statement->close();
        } catch (SQLException&) {
            // Closing goes on: the statement is dropped below whatever its cursor did.
        }
        // Nothing that was not committed outlives the connection, and a server refuses to
        // detach an attachment with an active transaction.
        if (statement->isActiveLocalTransaction()) {
            try {
                statement->rollbackLocal();
            } catch (SQLException&) {
                // The detach below reports what stays open.
            }
        }
        try {
            statement->freeStatementHandle();
        } catch (SQLException&) {
        }
        // Comes last for each statement, because the cursor, transaction and handle calls above
        // still work through the connection.
        statement->connectionClosed();
    }
    statements.clear();
    rollbackOpenWork();
    // The notifier's queued request is cancelled while the database is still attached, so that
    // no event routine runs once the connection has gone.
    if (userEvents) {
        userEvents->connectionClosed();
        userEvents->release();
        userEvents = nullptr;
    }
    // A refused detach is held in a local, because the error has to outlive the object: after the
    // delete no member may be read, and only this local is used for the throw.
    std::unique_ptr<SQLError> refused = detachAttachment();
    delete this;
    if (refused)
        throw *refused;
}

// Failures are swallowed here so that closing can go on to the detach.
void IscConnection::rollbackOpenWork()
{
    // The connection's own transaction only: the share decides for its transaction below.
    if (transactionInfo.transactionHandle) {
        try {
            // No recovery is passed, since a failed rollback has no further step to fall back on.
            endTransaction(&CQmDll::isc_rollback_transaction, nullptr);
        } catch (SQLException&) {
        }
    }
    if (sharedInEnvironment) {
        // The share has to learn of the departure while this connection still exists and is still
        // attached.
        share->closingMember(this);
        sharedInEnvironment = false;
    }
}

// Returns the failure instead of throwing it, so that close() can delete the object first. Null
// means either a successful detach or nothing to detach. With a clone still open the attachment's
// count is above 1, so this connection merely gives up its hold in the destructor.
std::unique_ptr<SQLError> IscConnection::detachAttachment()
{
    // A clone holds the same attachment: only the last holder detaches.
    if (!attachment || attachment->useCount > 1)
        return nullptr;
    try {
        attachment->detach();
    } catch (SQLException& exception) {
        return std::unique_ptr<SQLError>(new SQLError(exception.getSqlcode(),
                                                      exception.getQmcode(), "%s",
                                                      exception.getText()));
    }
    return nullptr;
}

void IscConnection::addRef()
{
    ++useCount;
}

// Dropping the last reference closes the connection, so an error from the detach can come out of
// this call. The literal 0 is returned because useCount no longer exists after close().
int IscConnection::release()
{
    if (--useCount == 0) {
        close();
        return 0;
    }
    return useCount;
}

int IscConnection::objectVersion()
{
    return 1;
}

int IscConnection::getDriverBuildKey()
{
    return driverBuildKey;
}

void IscConnection::ping()
{
}

Properties* IscConnection::allocProperties()
{
    return new Parameters;
}

// Tells only whether an attachment object is held; the server is not contacted.
bool IscConnection::isConnected()
{
    return attachment != nullptr;
}

bool IscConnection::getAutoCommit()
{
    return transactionInfo.autoCommit;
}

int IscConnection::getTransactionIsolation()
{
    return transactionInfo.isolation;
}

// Only stores the level. Transaction parameters are built in startTransaction, so a transaction
// already running keeps the ones it began with.
void IscConnection::setTransactionIsolation(int level)
{
    transactionInfo.isolation = level;
}

bool IscConnection::getTransactionPending()
{
    if (transactionInfo.transactionPending)
        return true;
    // A statement's declared transaction is one of the connection's transactions too.
    for (LinkedNode* position = statements.getHead(); statements.more(position);) {
        ListedStatement* statement = static_cast<ListedStatement*>(statements.getNext(&position));
        if (statement->hasPendingLocalWork())
            return true;
    }
    return false;
}

bool IscConnection::hasOpenCursor()
{
    for (LinkedNode* position = statements.getHead(); statements.more(position);) {
        ListedStatement* statement = static_cast<ListedStatement*>(statements.getNext(&position));
        if (statement->isActiveCursor())
            return true;
    }
    return false;
}

void IscConnection::setExtInitTransaction(int options)
{
    transactionInfo.options = options;
}

int IscConnection::getUseAppOdbcVersion()
{
    return useAppOdbcVersion;
}

void IscConnection::setUseAppOdbcVersion(int version)
{
    useAppOdbcVersion = version;
}

int IscConnection::getConnectionCharsetCode()
{
    return attachment ? attachment->charsetCode : 0;
}

WcsToMbsFunction IscConnection::getConnectionWcsToMbs()
{
    return adressWcsToMbs(getConnectionCharsetCode());
}

MbsToWcsFunction IscConnection::getConnectionMbsToWcs()
{
    return adressMbsToWcs(getConnectionCharsetCode());
}

EnvironmentShare* IscConnection::getEnvironmentShare()
{
    return &environmentShare;
}

// Null selects the process-wide environmentShare. A member must leave its share first, because the
// old share would otherwise keep this connection in its list.
void IscConnection::setEnvironmentShare(EnvironmentShare* given)
{
    if (sharedInEnvironment)
        throw SQLError(STATE_ERROR, "the connection is a member of an environment share");
    EnvShare* next = given ? static_cast<EnvShare*>(given) : &environmentShare;
    // The new share is referenced before the old one is released, so that passing the share
    // already in use cannot drop its last reference in between.
    next->addRef();
    share->release();
    share = next;
}

// Joining is refused while the shared transaction runs, unless this connection is already a
// member; a repeated call by a member passes the check.
void IscConnection::connectionToEnvShare()
{
    if (!attachment)
        throw SQLError(STATE_ERROR, "the connection is not open");
    if (share->isTransactionRunning() && !share->isMember(this))
        throw SQLError(STATE_ERROR,
                       "the shared transaction of the environment is running: end it before "
                       "another connection joins");
    sharedInEnvironment = share->addConnection(this);
}

void IscConnection::connectionFromEnvShare()
{
    share->removeConnection(this);
    sharedInEnvironment = false;
}

// The copy shares the attachment and so the database handle, but nothing else: it starts with no
// transaction, no statements, default transaction settings and the default share. Cloning an
// unopened connection gives another unopened one.
Connection* IscConnection::clone()
{
    IscConnection* copy = new IscConnection;
    if (attachment) {
        attachment->addRef();
        copy->attachment = attachment;
        copy->clientLibrary = attachment->dll;
        copy->databaseHandle = attachment->databaseHandle;
    }
    return copy;
}

Statement* IscConnection::createStatement()
{
    IscStatement* statement = new IscStatement(this);
    addStatement(statement);
    return statement;
}

// The statement is listed only once prepare has succeeded, so a failed prepare can release it
// without leaving a dangling entry in the list.
PreparedStatement* IscConnection::prepareStatement(const char* sql)
{
    IscPreparedStatement* statement = new IscPreparedStatement(this);
    try {
        statement->prepare(sql);
    } catch (...) {
        statement->release();
        throw;
    }
    addStatement(statement);
    return statement;
}

CallableStatement* IscConnection::prepareCall(const char* sql)
{
    IscCallableStatement* statement = new IscCallableStatement(this);
    try {
        statement->prepare(sql);
    } catch (...) {
        statement->release();
        throw;
    }
    addStatement(statement);
    return statement;
}

InternalStatement* IscConnection::createInternalStatement()
{
    IscOdbcStatement* statement = new IscOdbcStatement(this);
    addStatement(statement);
    return statement;
}

// Created on first request and kept: later calls return the same object, which the connection owns
// and deletes in its destructor.
DatabaseMetaData* IscConnection::getMetaData()
{
    if (!metaData)
        metaData = new IscDatabaseMetaData(this);
    return metaData;
}

void IscConnection::addStatement(ListedStatement* statement)
{
    statements.append(statement);
}

bool IscConnection::deleteStatement(ListedStatement* statement)
{
    return statements.deleteItem(statement);
}

isc_db_handle IscConnection::getHandleDb()
{
    return attachment ? attachment->databaseHandle : 0;
}

// Answers dialect 3 while no attachment exists.
int IscConnection::getDatabaseDialect()
{
    return attachment ? attachment->getDatabaseDialect() : 3;
}

// The attachment's own site name wins; with no attachment or an empty name the answer comes from
// the global environmentShare, not from the share this connection was given.
JString IscConnection::getDatabaseServerName()
{
    if (attachment && !attachment->siteName.IsEmpty())
        return attachment->siteName;
    return environmentShare.getDatabaseServerName();
}

JString IscConnection::getIscStatusText(const ISC_STATUS* status)
{
    requireLibrary();
    return attachment->getIscStatusText(status);
}

// Attaching.

void IscConnection::takeAttachment()
{
    databaseHandle = attachment->databaseHandle;
    clientLibrary = attachment->dll;
}

// Returns the connection to its unopened state after a failed open, so that another attempt is not
// refused as already open. Copes with a null attachment, which is what remains if its construction
// threw.
void IscConnection::discardAttachment()
{
    if (attachment)
        attachment->release();
    attachment = nullptr;
    clientLibrary = nullptr;
    databaseHandle = 0;
}

void IscConnection::openDatabase(const char* database, Properties* properties)
{
    if (attachment)
        throw SQLError(STATE_ERROR, "the connection is already open");
    if (!properties)
        throw SQLError(NULL_POINTER, "no connection properties");
    try {
        attachment = new Attachment;
        attachment->openDatabase(database, properties);
        takeAttachment();
        // The role check needs an attached database and is skipped when the attachment already
        // counts as a role or as administrator. It runs inside the try, so its failure also
        // discards the new attachment.
        if (databaseHandle && !attachment->isRole && !attachment->admin)
            checkRoleAdministrator();
    } catch (SQLException& exception) {
        discardAttachment();
        throw SQLError(exception.getSqlcode(), exception.getQmcode(), "%s", exception.getText());
    } catch (...) {
        discardAttachment();
        throw;
    }
}

void IscConnection::createDatabase(const char* database, Properties* properties)
{
    if (attachment)
        throw SQLError(STATE_ERROR, "the connection is already open");
    if (!properties)
        throw SQLError(NULL_POINTER, "no connection properties");
    try {
        attachment = new Attachment;
        attachment->createDatabase(database, properties);
        takeAttachment();
    } catch (SQLException& exception) {
        discardAttachment();
        throw SQLError(exception.getSqlcode(), 0, "%s", exception.getText());
    } catch (...) {
        discardAttachment();
        throw;
    }
}

// Runs the statement through the library of a connection that is already open, but with database
// and transaction handles of its own, starting at zero. The connection's attachment and
// transaction are not touched.
void IscConnection::sqlExecuteCreateDatabase(const char* sql)
{
    requireLibrary();
    ISC_STATUS status[ISC_STATUS_LENGTH] = {};
    isc_db_handle database = 0;
    isc_tr_handle transaction = 0;
    if (clientLibrary->isc_dsql_execute_immediate()(status, &database, &transaction, 0, sql, 3,
                                                     nullptr) &&
        status[1])
        throwServerError(status);
    // The new database is only created here, not used: end what the statement produced.
    clientLibrary->isc_commit_transaction()(status, &transaction);
    clientLibrary->isc_detach_database()(status, &database);
}

// Transactions.

isc_tr_handle IscConnection::startTransaction()
{
    requireLibrary();
    if (sharedInEnvironment)
        return share->sharedHandleFor(this);
    if (transactionInfo.transactionHandle)
        return transactionInfo.transactionHandle;

    // The parameter block may lie in this stack buffer, so it has to be used before the method
    // returns.
    char buffer[InfoTransaction::maxDefaultTpbLength];
    int tpbLength;
    const char* tpb = transactionInfo.transactionTpb(buffer, *attachment, &tpbLength);
    ISC_STATUS status[ISC_STATUS_LENGTH] = {};
    // The 1 is the number of databases in the transaction; the handle address, block length and
    // block that follow describe that single one.
    if (clientLibrary->isc_start_transaction()(status, &transactionInfo.transactionHandle, 1,
                                                &attachment->databaseHandle, tpbLength, tpb))
        throwServerError(status);
    // Under autocommit the work is not marked pending, because endAuto is expected to finish it;
    // setAutoCommit marks it if autocommit is switched off first.
    if (!transactionInfo.autoCommit)
        transactionInfo.transactionPending = true;
    return transactionInfo.transactionHandle;
}

// Common path for the four ways to end the connection's own transaction; end selects the client
// library entry point. With no transaction running it just clears the pending flag and succeeds.
// On failure it runs recover, if given, and then throws the original error, leaving the flag to
// whatever the recovery did.
void IscConnection::endTransaction(EndCall end, void (IscConnection::*recover)())
{
    if (!transactionInfo.transactionHandle) {
        transactionInfo.transactionPending = false;
        return;
    }
    ISC_STATUS status[ISC_STATUS_LENGTH] = {};
    if ((clientLibrary->*end)()(status, &transactionInfo.transactionHandle)) {
        // Captured before recovery, which makes further library calls.
        SQLError error = serverError(status);
        if (recover) {
            try {
                (this->*recover)();
            } catch (SQLException&) {
                // The first failure is the one reported.
            }
        }
        throw error;
    }
    transactionInfo.transactionPending = false;
}

void IscConnection::commit()
{
    endTransaction(&CQmDll::isc_commit_transaction, &IscConnection::rollback);
    // A member's work is the shared transaction's: its commit ends that, for every member.
    if (sharedInEnvironment)
        share->endTransaction(true, false);
}

void IscConnection::rollback()
{
    endTransaction(&CQmDll::isc_rollback_transaction, nullptr);
    if (sharedInEnvironment)
        share->endTransaction(false, false);
}

// Failures step down: if the retaining commit fails, rollbackRetaining is tried, and if that fails
// too, a full rollback. The caller still receives the error of the commit, since each outer level
// swallows what its recovery throws.
void IscConnection::commitRetaining()
{
    endTransaction(&CQmDll::isc_commit_retaining, &IscConnection::rollbackRetaining);
    if (sharedInEnvironment)
        share->endTransaction(true, true);
}

void IscConnection::rollbackRetaining()
{
    endTransaction(&CQmDll::isc_rollback_retaining, &IscConnection::rollback);
    if (sharedInEnvironment)
        share->endTransaction(false, true);
}

// First phase of a two-phase commit. The handle stays set and the pending flag is unchanged, so
// the transaction must still be finished by commit or rollback. Does nothing when the connection
// has no transaction of its own.
void IscConnection::prepareTransaction()
{
    if (!transactionInfo.transactionHandle)
        return;
    ISC_STATUS status[ISC_STATUS_LENGTH] = {};
    if (clientLibrary->isc_prepare_transaction2()(status, &transactionInfo.transactionHandle, 0,
                                                   nullptr))
        throwServerError(status);
}

// Ends statement transactions first, then the connection's or the shared one. Retaining is used
// when a cursor is open, because a plain commit or rollback would close it. For example, with
// three statements of which one has an open cursor, the local transactions of the other two are
// ended, the cursor's statement is skipped, and commitRetaining runs.
void IscConnection::endAuto(bool commitWork)
{
    bool cursorOpen = false;
    std::unique_ptr<SQLError> firstError;
    for (LinkedNode* position = statements.getHead(); statements.more(position);) {
        ListedStatement* statement = static_cast<ListedStatement*>(statements.getNext(&position));
        if (statement->isActiveCursor()) {
            cursorOpen = true;
            continue;
        }
        if (!statement->isActiveLocalTransaction())
            continue;
        try {
            if (commitWork)
                statement->commitLocal();
            else
                statement->rollbackLocal();
        } catch (SQLException& exception) {
            // Every statement is still visited; the first failure is reported at the end.
            if (!firstError)
                firstError.reset(new SQLError(exception.getSqlcode(), exception.getQmcode(), "%s",
                                              exception.getText()));
        }
    }
    if (sharedInEnvironment) {
        // The shared transaction keeps itself for the open cursors of every member.
        transactionInfo.transactionPending = false;
        share->endTransaction(commitWork, true);
    } else if (cursorOpen) {
        if (commitWork)
            commitRetaining();
        else
            rollbackRetaining();
    } else if (commitWork) {
        commit();
    } else {
        rollback();
    }
    // Thrown only after the connection's transaction has been ended as well. If that step throws
    // itself, its error is the one the caller sees.
    if (firstError)
        throw *firstError;
}

void IscConnection::commitAuto()
{
    endAuto(true);
}

void IscConnection::rollbackAuto()
{
    endAuto(false);
}

// Switching on commits pending work first, while the flag is still off; if that commit throws, the
// flag keeps its old value. Switching off commits nothing: a transaction left running becomes
// pending, so getTransactionPending then answers true until it is ended. Setting the value already
// in force changes nothing.
void IscConnection::setAutoCommit(bool autoCommit)
{
    if (!transactionInfo.autoCommit && autoCommit && getTransactionPending())
        commitAuto();
    if (transactionInfo.autoCommit && !autoCommit) {
        // A transaction that autocommit started and has not ended yet is one that autocommit
        // will no longer end: its work is pending from now on.
        if (transactionInfo.transactionHandle)
            transactionInfo.transactionPending = true;
        // For a member the work lies in the shared transaction, so the share has to be told as
        // well.
        if (sharedInEnvironment)
            share->markWorkPending();
    }
    transactionInfo.autoCommit = autoCommit;
}

}  // namespace MorvexLibrary
