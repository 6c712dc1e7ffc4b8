// The statement execution core: preparing, executing in the transaction that applies, autocommit,
// record counts, result sets and the statement-information requests.

#include "access/statements/IscStatement.h"

#include <cstring>

#include "access/connection/Attachment.h"
#include "access/connection/CNodeParamTransaction.h"
#include "access/connection/CQmDll.h"
#include "access/connection/IscConnection.h"
#include "access/statements/IscResultSet.h"

namespace MorvexLibrary {

// Runs one server statement from preparation to commit. prepareStatement allocates and describes
// the server statement; execute and executeProcedure run that handle in the transaction
// startTransaction supplies, then read the statement type and counts back through getUpdateCounts,
// which sends the request below. The kind, the cursor flag and the list of result sets are shared
// state that decides when the cursor is closed and when autoCommitCommit runs. Changes are
// committed right after execution, whereas a select stays open until its last result set leaves
// through deleteResultSet. Server failures are turned into SQLError by serverError, so callers see
// exceptions, not status vectors.
const char IscStatement::stmtInfoRequest[3] = {isc_info_sql_records, isc_info_sql_stmt_type,
                                               isc_info_end};

namespace {

// True when a status vector reports the cursor-close error among its codes: the server had
// already closed the cursor (a plain commit does that).
bool cursorAlreadyClosed(const ISC_STATUS* status)
{
    // The vector is a run of tagged entries, and the bound i + 1 keeps the read of a tag's value
    // inside the array. With two gds entries whose second code is the cursor error, i goes 0, 2
    // and matches there.
    for (int i = 0; i + 1 < ISC_STATUS_LENGTH && status[i] != isc_arg_end;) {
        ISC_STATUS tag = status[i];
        if (tag == isc_arg_gds && status[i + 1] == isc_dsql_cursor_close_err)
            return true;
        // A counted string takes three slots (tag, length, pointer), the other tags two. Stepping
        // by two over it would read the pointer as the next tag.
        i += tag == isc_arg_cstring ? 3 : 2;
    }
    return false;
}

}  // namespace

// The initial use count belongs to the creator. Nothing is asked of the server here: the handle
// stays 0 until prepareStatement.
IscStatement::IscStatement(IscConnection* connection)
    : connection(connection), useCount(1), numberColumns(0), resultsCount(0), resultsSequence(0),
      statementHandle(0), activeLocalTransaction(false), switchPending(false),
      switchToLocal(false), updateCount(0), typeStmt(stmtNone), openCursor(false)
{
}

IscStatement::~IscStatement()
{
    // Every result set holds a reference, so none is listed here unless the statement was
    // deleted behind their backs; they are cut loose rather than called back into this object.
    for (LinkedNode* position = resultSets.getHead(); resultSets.more(position);) {
        IscResultSet* resultSet = static_cast<IscResultSet*>(resultSets.getNext(&position));
        // A result set that outlives this object is left with a null pointer, not a dangling one.
        resultSet->statement = nullptr;
    }
    resultSets.clear();
    try {
        // Must come before the connection pointer is cleared, because the drop goes through the
        // connection's client library. An exception leaving a destructor would end the program,
        // hence the empty handler.
        freeStatementHandle();
    } catch (...) {
    }
    if (connection) {
        connection->deleteStatement(this);
        connection = nullptr;
    }
}

void IscStatement::notYetImplemented()
{
    throw SQLError(NOT_IMPLEMENTED, "not yet implemented");
}

// Access to the connection.

IscConnection* IscStatement::requireConnection()
{
    // Checks all three pointers, so that callers can follow the connection, its attachment and its
    // client library without tests of their own. After connectionClosed this throws.
    if (!connection || !connection->attachment || !connection->clientLibrary)
        throw SQLError(STATE_ERROR, "the statement's connection is not open");
    return connection;
}

CQmDll* IscStatement::clientLibrary()
{
    return requireConnection()->clientLibrary;
}

isc_db_handle* IscStatement::databaseHandlePointer()
{
    return &requireConnection()->attachment->databaseHandle;
}

int IscStatement::getDialect()
{
    return requireConnection()->getDatabaseDialect();
}

SQLError IscStatement::serverError(const ISC_STATUS* status)
{
    IscConnection* owner = requireConnection();
    // The text goes through "%s" below so that a percent sign in a server message is not taken as
    // a format directive.
    JString text = owner->getIscStatusText(status);
    return SQLError(owner->clientLibrary->isc_sqlcode()(status), status,
                    "%s", text.getString());
}

void IscStatement::throwServerError(const ISC_STATUS* status)
{
    throw serverError(status);
}

// Identity and reference counting.

void IscStatement::addRef()
{
    ++useCount;
}

int IscStatement::release()
{
    // The count is kept in a local because no member may be read after the delete.
    int count = --useCount;
    if (count == 0)
        delete this;
    return count;
}

int IscStatement::objectVersion()
{
    return 1;
}

// Operations the statement does not offer.

bool IscStatement::execute(const char*) { notYetImplemented(); }
// These bodies need no return value: notYetImplemented is declared noreturn.
ResultSet* IscStatement::executeQuery(const char*) { notYetImplemented(); }
int IscStatement::executeUpdate(const char*) { notYetImplemented(); }
void IscStatement::setEscapeProcessing(bool) { notYetImplemented(); }
ResultSet* IscStatement::search(const char*) { notYetImplemented(); }
void IscStatement::cancel() { notYetImplemented(); }
int IscStatement::getQueryTimeout() { notYetImplemented(); }
int IscStatement::getMaxRows() { notYetImplemented(); }
int IscStatement::getMaxFieldSize() { notYetImplemented(); }
void IscStatement::setQueryTimeout(int) { notYetImplemented(); }
void IscStatement::setMaxRows(int) { notYetImplemented(); }
void IscStatement::setMaxFieldSize(int) { notYetImplemented(); }

void IscStatement::clearResults()
{
}

// Kinds.

bool IscStatement::isActiveSelect()
{
    // A select that is prepared but not yet executed has the kind stmtPrepare, so it does not
    // count as active here.
    return typeStmt == stmtSelect || typeStmt == stmtSelectForUpdate;
}

bool IscStatement::isActiveSelectForUpdate()
{
    return typeStmt == stmtSelectForUpdate;
}

bool IscStatement::isActiveProcedure()
{
    return typeStmt == stmtProcedure;
}

bool IscStatement::isActiveModify()
{
    // Insert 0x88, update 0x90 and delete 0xa0 share the bit 0x80. A procedure (0x40) and a fresh
    // preparation (0x100) do not have it, so 0x40 & 0x80 gives 0.
    return (typeStmt & stmtModify) != 0;
}

bool IscStatement::isActiveNone()
{
    return typeStmt == stmtNone;
}

bool IscStatement::isActiveDDL()
{
    return typeStmt == stmtDdl;
}

bool IscStatement::isActiveCursor()
{
    return isActiveSelect() && openCursor;
}

bool IscStatement::isActiveLocalTransaction()
{
    return activeLocalTransaction;
}

bool IscStatement::hasPendingLocalWork()
{
    return activeLocalTransaction && transactionInfo.transactionHandle &&
           transactionInfo.transactionPending;
}

// Results.

long long IscStatement::getUpdateCount()
{
    // A statement with result columns reports -1, so that rows to fetch are not confused with a
    // count of changed rows.
    return outputSqlda.getColumnCount() > 0 ? -1 : updateCount;
}

bool IscStatement::getMoreResults()
{
    // Execution sets the count to 1 and the sequence to 0, so the first call answers whether there
    // are columns and the second returns false.
    if (resultsSequence < resultsCount) {
        ++resultsSequence;
        return outputSqlda.getColumnCount() > 0;
    }
    return false;
}

ResultSet* IscStatement::getResultSet()
{
    if (!statementHandle)
        throw SQLError(STATE_ERROR, "no active statement");
    // The kind alone is not enough: a procedure with output columns is no select, yet it may have
    // a result set.
    if (!isActiveSelect() && outputSqlda.getColumnCount() < 1)
        throw SQLError(NO_RESULT_SET, "current statement doesn't return results");
    IscResultSet* resultSet = new IscResultSet(this);
    resultSets.append(resultSet);
    return resultSet;
}

void IscStatement::setCursorName(const char* name)
{
    CQmDll* dll = clientLibrary();
    ISC_STATUS status[ISC_STATUS_LENGTH] = {};
    if (dll->isc_dsql_set_cursor_name()(status, &statementHandle, name ? name : "", 0))
        throwServerError(status);
}

void IscStatement::close()
{
    // Closing a result set releases its hold on nothing here, but the walk keeps a reference of
    // its own so that this object outlives the loop whatever the result sets do.
    addRef();
    bool failed = false;
    // A placeholder, thrown only after a real failure has replaced it.
    SQLError firstError(0, 0, "%s", "");
    for (LinkedNode* position = resultSets.getHead(); resultSets.more(position);) {
        IscResultSet* resultSet = static_cast<IscResultSet*>(resultSets.getNext(&position));
        try {
            // Closing unlists the result set through deleteResultSet, so the position has to move
            // on before this call.
            resultSet->close();
        } catch (SQLException& exception) {
            // Every result set is closed; the first failure is reported at the end.
            if (!failed) {
                const SQLError* error = dynamic_cast<const SQLError*>(&exception);
                // An SQLError is copied as it is; another exception type is rebuilt from its codes
                // and text.
                firstError = error ? *error
                                   : SQLError(exception.getSqlcode(), exception.getQmcode(),
                                              "%s", exception.getText());
            }
            failed = true;
        }
    }
    try {
        // When the last result set left, deleteResultSet reset the kind and did the commit. This
        // branch therefore serves a select still marked active, such as one executed without a
        // result set being requested.
        if (isActiveSelect()) {
            openCursor = false;
            autoCommitCommit();
        }
    } catch (...) {
        release();
        throw;
    }
    // This may delete the object, so only local variables are used from here on.
    release();
    if (failed)
        throw firstError;
}

void IscStatement::freeStatementHandle()
{
    if (connection && statementHandle && connection->clientLibrary) {
        ISC_STATUS status[ISC_STATUS_LENGTH] = {};
        connection->clientLibrary->isc_dsql_free_statement()(status, &statementHandle,
                                                              DSQL_drop);
        // Cleared whatever the server answered, so the handle is not dropped twice or used again.
        statementHandle = 0;
    }
}

void IscStatement::connectionClosed()
{
    // The server statement is not dropped here; with a null connection the destructor skips both
    // the drop and the unlisting.
    connection = nullptr;
}

// Preparing and executing.

void IscStatement::prepareStatement(const char* text)
{
    if (!text)
        throw SQLError(NULL_POINTER, "no SQL text to prepare");
    clearResults();
    sql = text;
    if (statementHandle) {
        // Prepared again without a drop: the old description must not be reused.
        freeStatementHandle();
        inputSqlda.clearSqlda();
        outputSqlda.clearSqlda();
    }
    isc_tr_handle transaction = startTransaction();
    CQmDll* dll = clientLibrary();
    unsigned short dialect = static_cast<unsigned short>(getDialect());
    ISC_STATUS status[ISC_STATUS_LENGTH] = {};
    if (dll->isc_dsql_allocate_statement()(status, databaseHandlePointer(), &statementHandle))
        throwServerError(status);
    // The length 0 tells the client library that the text ends at its null character.
    if (dll->isc_dsql_prepare()(status, &transaction, &statementHandle, 0, text, dialect,
                                outputSqlda))
        throwServerError(status);
    // When the first description did not fit, the columns are described again. The row buffer is
    // allocated afterwards, because it depends on the complete description.
    if (outputSqlda.checkOverflow() &&
        dll->isc_dsql_describe()(status, &statementHandle, dialect, outputSqlda))
        throwServerError(status);
    outputSqlda.allocBuffer(this);

    openCursor = false;
    // Stays in force when the switch below finds no listed type. A select is one such case, and
    // becomes active only in execute.
    typeStmt = stmtPrepare;
    resultsCount = 1;
    resultsSequence = 0;
    switch (getUpdateCounts()) {
    case isc_info_sql_stmt_insert:
        typeStmt = stmtInsert;
        break;
    case isc_info_sql_stmt_update:
        typeStmt = stmtUpdate;
        break;
    case isc_info_sql_stmt_delete:
        typeStmt = stmtDelete;
        break;
    case isc_info_sql_stmt_ddl:
        typeStmt = stmtDdl;
        break;
    case isc_info_sql_stmt_exec_procedure:
        typeStmt = stmtProcedure;
        break;
    default:
        break;
    }
    numberColumns = outputSqlda.getColumnCount();
}

void IscStatement::endPreviousSelect()
{
    // A select whose result sets are all gone but whose cursor the server may still hold: the
    // same server statement runs again, so its cursor is closed, not the statement dropped.
    if (!isActiveSelect() || !resultSets.isEmpty())
        return;
    if (statementHandle)
        closeCursor();
    // The state is reset before the commit, so a commit that throws does not leave the statement
    // marked as an active select.
    typeStmt = stmtNone;
    resultsCount = 0;
    resultsSequence = 0;
    openCursor = false;
    autoCommitCommit();
}

bool IscStatement::execute()
{
    // Has to precede startTransaction: it may commit, and a transaction handle fetched earlier
    // could then be stale.
    endPreviousSelect();
    isc_tr_handle transaction = startTransaction();
    CQmDll* dll = clientLibrary();
    ISC_STATUS status[ISC_STATUS_LENGTH] = {};
    // No output area is passed, since the rows of a select are fetched later through its cursor.
    if (dll->isc_dsql_execute2()(status, &transaction, &statementHandle,
                                 static_cast<unsigned short>(getDialect()), inputSqlda,
                                 nullptr)) {
        // Built before the cleanup, whose own calls may fail and must not replace this error.
        SQLError error = serverError(status);
        try {
            if (connection->getAutoCommit())
                connection->rollbackAuto();
            clearSelect();
        } catch (SQLException&) {
            // The execution's error is the one reported.
        }
        throw error;
    }

    resultsCount = 1;
    resultsSequence = 0;
    // Read before any commit or drop below, because the request needs the server statement.
    int type = getUpdateCounts();
    // Only a select's kind is cleared. An insert keeps the kind set at preparation, so
    // isActiveModify still holds after it has run.
    if (isActiveSelect())
        typeStmt = stmtNone;
    openCursor = false;
    switch (type) {
    case isc_info_sql_stmt_select:
        typeStmt = stmtSelect;
        openCursor = true;
        break;
    case isc_info_sql_stmt_select_for_upd:
        typeStmt = stmtSelectForUpdate;
        openCursor = true;
        break;
    case isc_info_sql_stmt_insert:
    case isc_info_sql_stmt_update:
    case isc_info_sql_stmt_delete:
    case isc_info_sql_stmt_exec_procedure:
        // A procedure may change data like the three modifying statements; committed the same
        // way, a later failing statement cannot roll its work back.
        autoCommitCommit();
        break;
    case isc_info_sql_stmt_ddl:
        clearSelect();
        autoCommitCommit();
        // The handle is 0 afterwards, so getResultSet throws until the statement is prepared
        // again.
        freeStatementHandle();
        break;
    default:
        break;
    }
    // Tells whether there are result columns, not whether the execution succeeded; a failure has
    // thrown by now.
    return outputSqlda.getColumnCount() > 0;
}

bool IscStatement::executeProcedure()
{
    isc_tr_handle transaction = startTransaction();
    CQmDll* dll = clientLibrary();
    ISC_STATUS status[ISC_STATUS_LENGTH] = {};
    // The output area is passed here, so the single output row arrives with the call and no cursor
    // is opened.
    if (dll->isc_dsql_execute2()(status, &transaction, &statementHandle,
                                 static_cast<unsigned short>(getDialect()), inputSqlda,
                                 outputSqlda)) {
        SQLError error = serverError(status);
        try {
            if (connection->getAutoCommit())
                connection->rollbackAuto();
        } catch (SQLException&) {
        }
        throw error;
    }
    resultsCount = 1;
    resultsSequence = 0;
    // Unlike execute, this leaves typeStmt and openCursor alone; the kind found at preparation
    // remains.
    switch (getUpdateCounts()) {
    case isc_info_sql_stmt_insert:
    case isc_info_sql_stmt_update:
    case isc_info_sql_stmt_delete:
    case isc_info_sql_stmt_exec_procedure:
        // The outputs are already in the row buffer; the procedure's work is committed now.
        autoCommitCommit();
        break;
    default:
        break;
    }
    return outputSqlda.getColumnCount() > 0;
}

void IscStatement::autoCommitCommit()
{
    // Local mode takes precedence. With a local transaction whose autoCommit is off nothing is
    // committed, even when the connection's own autocommit is on.
    if (activeLocalTransaction) {
        if (transactionInfo.autoCommit)
            commitLocal();
    } else if (connection && connection->getAutoCommit()) {
        connection->commitAuto();
    }
}

void IscStatement::clearSelect()
{
    if (!isActiveSelect())
        return;
    resultsCount = 0;
    resultsSequence = 0;
    openCursor = false;
    typeStmt = stmtNone;
    autoCommitCommit();
    // Unlike endPreviousSelect, which keeps the server statement for another run, this drops it.
    freeStatementHandle();
}

void IscStatement::closeCursor()
{
    CQmDll* dll = clientLibrary();
    ISC_STATUS status[ISC_STATUS_LENGTH] = {};
    // DSQL_close ends only the cursor; the prepared statement stays usable for the next execute.
    if (dll->isc_dsql_free_statement()(status, &statementHandle, DSQL_close) &&
        !cursorAlreadyClosed(status))
        throwServerError(status);
}

void IscStatement::deleteResultSet(IscResultSet* resultSet)
{
    resultSets.deleteItem(resultSet);
    if (!resultSets.isEmpty())
        return;
    // Noted before the two resets below, because isActiveCursor reads both fields.
    bool cursor = isActiveCursor();
    openCursor = false;
    typeStmt = stmtNone;
    if (!connection)
        return;
    // The cursor is closed ahead of the commit. Without a connection this point is not reached, as
    // closeCursor would throw.
    if (cursor && statementHandle)
        closeCursor();
    autoCommitCommit();
}

}  // namespace MorvexLibrary
