/*
 * Sets up and tears down a statement handle, attaches result sets to it, and serves the closing,
 * cancelling and counting calls. setResultSet makes a result set current and resets the fetch
 * state; releaseResultSet undoes that, and releaseStatement goes further and drops the server
 * statement too. Column bindings live in listBindOut and input-parameter bindings in listBindIn,
 * and dropBindings empties a list together with the isPrepared flags of its records. The sql...
 * methods other than sqlCancel clear old diagnostics first, and those that can meet a server
 * exception turn it into an HY000 record.
 */
#include "odbc/handles/OdbcStatement.h"

#include "access/Connection.h"
#include "access/SQLException.h"
#include "access/statements/InternalStatement.h"
#include "access/statements/ResultSet.h"
#include "access/statements/StatementMetaData.h"
#include "odbc/convert/OdbcConvert.h"
#include "odbc/handles/OdbcConnection.h"
#include "odbc/handles/OdbcDesc.h"
#include "odbc/handles/OdbcEnv.h"
#include "odbc/handles/SafeThread.h"

namespace TessaleoLibrary {

OdbcStatement::OdbcStatement(OdbcConnection* connection, int number)
    : activeCalls(0),
      connection(connection),
      ard(nullptr),
      implicitArd(nullptr),
      apd(nullptr),
      implicitApd(nullptr),
      ird(nullptr),
      ipd(nullptr),
      getDataDesc(nullptr),
      convert(nullptr),
      listBindIn(nullptr),
      listBindOut(nullptr),
      listBindGetData(nullptr),
      resultSet(nullptr),
      execute(&OdbcStatement::executeStatement),
      fetchNext(&MorvexLibrary::ResultSet::nextFetch),
      statement(nullptr),
      resultSetMetaData(nullptr),
      auxiliaryStatement(nullptr),
      columnCount(0),
      outParamsRegistered(false),
      hasOutputParams(false),
      nextParam(0),
      endOfData(false),
      cancelRequested(false),
      currentFetched(0),
      fetchMode(0),
      cursorNamePending(false),
      isCatalogResultSet(false),
      staticCursorInUse(false),
      rowWiseFetch(true),
      retrieveData(SQL_RD_ON),
      dataOffsetPtr(nullptr),
      enableAutoIpd(SQL_TRUE),
      useBookmarks(SQL_UB_OFF),
      cursorSensitivity(SQL_INSENSITIVE),
      fetchBookmarkPtr(nullptr),
      noScan(SQL_NOSCAN_OFF),
      paramDataOffset(0),
      paramIndOffset(0),
      concurrency(SQL_CONCUR_READ_ONLY),
      cursorType(SQL_CURSOR_FORWARD_ONLY),
      cursorScrollable(SQL_NONSCROLLABLE),
      asyncEnable(false),
      rowNumber(0),
      paramRow(0),
      lastRowsetSize(0),
      bookmarkIndicator(0),
      maxRows(0),
      maxLength(0),
      prepared(false),
      rowsetStart(0),
      rowsInRowset(0),
      rowInRowset(0),
      paramDataAnnounced(false),
      paramDataNull(false),
      paramArrayResume(false),
      executedDirect(false),
      paramArrayRows(-1)
{
    // The server statement first: when it cannot be had nothing else has been made.
    statement = connection->connection->createInternalStatement();
    implicitArd = connection->allocDescriptor(odtApplicationRow);
    ard = implicitArd;
    implicitApd = connection->allocDescriptor(odtApplicationParameter);
    apd = implicitApd;
    ird = connection->allocDescriptor(odtImplementationRow);
    ipd = connection->allocDescriptor(odtImplementationParameter);
    cursorName.Format("SQL_CUR%d", number);
    listBindIn = new ListBindColumn(bindListSize);
    convert = new OdbcConvert(this, &isCatalogResultSet);
    listBindOut = new ListBindColumn(bindListSize);
}

OdbcStatement::~OdbcStatement()
{
    // Off the connection's list first, so that nothing it does for the descriptors deleted
    // below reaches this statement again.
    connection->statementDeleted(this);
    // Application descriptors keep their records: they outlive the statement.
    ard = implicitArd;
    apd = implicitApd;
    releaseBindings();
    releaseParameters();
    // Has to precede the deletes below: releasing an open result set still clears ird and ipd, and
    // the drop needs the server statement. An exception must not leave a destructor.
    try {
        releaseStatement();
    } catch (...) {
        // The statement goes either way.
    }
    if (statement)
        statement->release();
    delete implicitArd;
    delete implicitApd;
    delete ird;
    delete ipd;
    delete getDataDesc;
    delete listBindIn;
    delete listBindOut;
    delete listBindGetData;
    delete auxiliaryStatement;
    delete convert;
}

OdbcConnection* OdbcStatement::getConnection()
{
    return connection;
}

int OdbcStatement::getType()
{
    return 2;
}

int OdbcStatement::applicationOdbcVersion() const
{
    return connection && connection->env ? connection->env->odbcVersion : SQL_OV_ODBC3;
}

bool OdbcStatement::isStaticCursor() const
{
    // Comes first because it overrides both the cursor attributes and the catalog flag: a set that
    // is read only once has no rows to scroll over.
    if (forwardOnlyResult)
        return false;
    return (cursorType != SQL_CURSOR_FORWARD_ONLY && cursorScrollable == SQL_SCROLLABLE) ||
           isCatalogResultSet;
}

OdbcStatement::operator MorvexLibrary::Statement*()
{
    return statement->getStatement();
}

MorvexLibrary::StatementMetaData* OdbcStatement::getStatementMetaDataIRD()
{
    return resultSet ? resultSet->getMetaData() : statement->getStatementMetaDataIRD();
}

// --- result sets and the server statement ---

void OdbcStatement::releaseResultSet()
{
    if (resultSet) {
        // The members are cleared before set->release(), so an exception from it cannot leave this
        // object pointing at a result set already given up.
        MorvexLibrary::ResultSet* set = resultSet;
        resultSet = nullptr;
        resultSetMetaData = nullptr;
        dataOffsetPtr = nullptr;
        ird->clearDefined();
        ipd->clearDefined();
        set->release();
    }
    lastRowsetSize = 0;
    currentFetched = 0;
    isCatalogResultSet = false;
    forwardOnlyResult = false;
    // Reached even with no result set open. Each pointer is nulled after its delete, so a repeated
    // call, as in the destructor after a close, deletes nothing twice.
    delete getDataDesc;
    getDataDesc = nullptr;
    delete listBindGetData;
    listBindGetData = nullptr;
    delete auxiliaryStatement;
    auxiliaryStatement = nullptr;
}

void OdbcStatement::releaseStatement()
{
    endOfData = false;
    cancelRequested = false;
    columnCount = 0;
    prepared = false;
    releaseResultSet();
    statement->drop();
}

void OdbcStatement::setResultSet(MorvexLibrary::ResultSet* set, bool isCatalog)
{
    execute = &OdbcStatement::executeStatement;
    fetchNext = &MorvexLibrary::ResultSet::nextFetch;
    // The caller's reference is taken over. An earlier result set must have been released already,
    // because the pointer is overwritten here without a release.
    resultSet = set;
    isCatalogResultSet = isCatalog;
    resultSetMetaData = set->getMetaData();
    dataOffsetPtr = set->getSqlDataOffsetPtr();
    // With an active server statement the column bindings are not touched here and ird is only
    // updated. Otherwise ird is described afresh from this set, so bindings made against the
    // earlier description go first and rebindColumn runs last, once the new description stands.
    if (statement->isActive()) {
        ird->updateDefinedOut();
    } else {
        // Catalog and type-information sets describe their own rows.
        listBindOut->removeAll();
        ird->setDefaultImplDesc(resultSetMetaData, nullptr);
        ard->clearPrepared();
        rebindColumn();
    }
    // The conversions read the rows at the result set's data offset from here on.
    columnCount = set->getColumnCount();
    fetchMode = 0;
    endOfData = false;
    cancelRequested = false;
    currentFetched = 0;
    rowNumber = 0;
    lastRowsetSize = 0;
    bookmarkIndicator = 0;
    paramRow = 0;
    if (isCatalog)
        setCursorRowCount(set->getCountRowsStaticCursor());
}

// --- closing, freeing, cancelling ---

SQLRETURN OdbcStatement::sqlCloseCursor()
{
    clearErrors();
    try {
        cursorNamePending = false;
        releaseResultSet();
    } catch (MorvexLibrary::SQLException& exception) {
        postError("HY000", exception);
        return SQL_ERROR;
    }
    return sqlSuccess();
}

SQLRETURN OdbcStatement::sqlFreeStmt(int option)
{
    clearErrors();
    try {
        // The conversions' offsets are cleared here once the conversion engine is built.
        switch (option) {
        // Goes further than SQLCloseCursor: the server statement is closed and the parameter
        // descriptors are reset as well. The prepared flag and the column bindings are left as
        // they are.
        case SQL_CLOSE:
            cursorNamePending = false;
            releaseResultSet();
            statement->close();
            ipd->setDefined(false);
            ipd->clearPrepared();
            apd->clearPrepared();
            break;
        case SQL_UNBIND:
            releaseBindings();
            break;
        case SQL_RESET_PARAMS:
            releaseParameters();
            break;
        default:
            break;
        }
    } catch (MorvexLibrary::SQLException& exception) {
        postError("HY000", exception);
        return SQL_ERROR;
    }
    return sqlSuccess();
}

// Leaves earlier diagnostics in place, as another thread may be running a call that posts to them.
SQLRETURN OdbcStatement::sqlCancel()
{
    if (activeCalls.load() == 0 && nextParam != 0) {
        // Between the calls of a data-at-execution sequence nothing runs on the statement; the
        // guard keeps out a call that begins meanwhile on another thread.
        SafeConnectThread guard(connection);
        // Both conditions are tested again under the guard, because a call on another thread may
        // have started or ended the sequence since the first test.
        if (activeCalls.load() == 0 && dataAtExecutionPending()) {
            try {
                cancelDataAtExecution();
            } catch (MorvexLibrary::SQLException& exception) {
                postError("HY000", exception);
                return SQL_ERROR;
            }
            return SQL_SUCCESS;
        }
    }
    // ODBC 3: cancelling a statement that is doing nothing has no effect at all. A call running
    // on it (from another thread) has its next fetch cancelled; ODBC 2 applications always do.
    if (activeCalls.load() > 0 || applicationOdbcVersion() < static_cast<int>(SQL_OV_ODBC3))
        cancelRequested = true;
    return SQL_SUCCESS;
}

// --- descriptions of the result and the parameters ---

SQLRETURN OdbcStatement::sqlNumResultCols(SQLSMALLINT* columnCountPtr)
{
    clearErrors();
    // releaseStatement sets columnCount to 0 but releaseResultSet does not touch it, so the last
    // count still stands after the cursor is closed.
    if (columnCountPtr)
        *columnCountPtr = static_cast<SQLSMALLINT>(columnCount);
    return SQL_SUCCESS;
}

SQLRETURN OdbcStatement::sqlNumParams(SQLSMALLINT* parameterCountPtr)
{
    clearErrors();
    try {
        int parameters = statement->isActive() ? statement->getNumParams() : 0;
        if (parameterCountPtr)
            *parameterCountPtr = static_cast<SQLSMALLINT>(parameters);
    } catch (MorvexLibrary::SQLException& exception) {
        postError("HY000", exception);
        return SQL_ERROR;
    }
    return sqlSuccess();
}

// The first matching source wins, so the order matters: a parameter array's total, a DDL
// statement's count, an open static cursor's row total, the row number once fetching has begun,
// and last the server's update count. After fetches from a forward-only query, for example,
// rowNumber answers and not the update count. With nothing active the answer is -1.
SQLLEN OdbcStatement::rowsAffected()
{
    // A parameter array's rows count together.
    if (paramArrayRows >= 0 && apd->arraySize > 1 && statement->isActiveModify())
        return paramArrayRows;
    if (statement->isActiveDDL())
        return statement->getUpdateCount();
    if (resultSet && isStaticCursor())
        return cursorRowCount;
    if (fetchMode != 0)
        return static_cast<SQLLEN>(rowNumber);
    if (statement->isActive())
        return statement->getUpdateCount();
    return -1;
}

SQLRETURN OdbcStatement::sqlRowCount(SQLLEN* rowCountPtr)
{
    clearErrors();
    SQLLEN rows = -1;
    try {
        // Refused only when all three are missing: no DDL statement, nothing prepared, no result
        // set open. A prepared statement whose cursor is closed still gets an answer.
        if (!statement->isActiveDDL() && !prepared && !resultSet)
            return sqlReturn(SQL_ERROR, "HY010", "Function sequence error");
        rows = rowsAffected();
    } catch (MorvexLibrary::SQLException& exception) {
        postError("HY000", exception);
        return SQL_ERROR;
    }
    if (rowCountPtr)
        *rowCountPtr = rows;
    return sqlSuccess();
}

SQLRETURN OdbcStatement::sqlMoreResults()
{
    clearErrors();
    try {
        // A procedure is not asked for further results; it goes straight to the release and
        // SQL_NO_DATA.
        if (statement->isActive() && !statement->isActiveProcedure() &&
            statement->getMoreResults())
            return SQL_SUCCESS;
        // No further result: the cursor of the last one is closed, as after SQLCloseCursor.
        releaseResultSet();
    } catch (MorvexLibrary::SQLException& exception) {
        postError("HY000", exception);
        return SQL_ERROR;
    }
    return SQL_NO_DATA;
}

// --- the frame of column and parameter bindings ---

void OdbcStatement::releaseBindings()
{
    listBindOut->removeAll();
    ard->removeRecords();
    fetchMode = 0;
    delete getDataDesc;
    getDataDesc = nullptr;
    delete listBindGetData;
    listBindGetData = nullptr;
    delete auxiliaryStatement;
    auxiliaryStatement = nullptr;
}

void OdbcStatement::releaseParameters()
{
    listBindIn->removeAll();
    // A procedure's output parameters sit in the column list, so that list is emptied too. For
    // other statements it holds only columns and is kept.
    if (statement && statement->isActiveProcedure())
        listBindOut->removeAll();
    ipd->setDefined(false);
    ipd->clearPrepared();
    apd->removeRecords();
}

void OdbcStatement::unprepareRecords(OdbcDesc* descriptor)
{
    // A slot can be null where no record was made. Clearing the flag marks a record as unbound, so
    // that a later rebindColumn or rebindParam takes it up again.
    for (int n = 0; n < descriptor->recordsCount; ++n)
        if (DescRecord* record = descriptor->records[n])
            record->isPrepared = false;
}

void OdbcStatement::dropBindings(OdbcDesc* descriptor)
{
    // The tests are separate, not else-if, because one application descriptor can be current as
    // both ard and apd. A change to ird drops the column bindings as well, since a binding joins
    // an implementation record to an application record.
    if (descriptor == ard || descriptor == ird) {
        listBindOut->removeAll();
        unprepareRecords(ard);
    }
    if (descriptor == apd || descriptor == ipd) {
        listBindIn->removeAll();
        unprepareRecords(apd);
        // A procedure's output parameters are bound in the column list.
        if (outParamsRegistered) {
            listBindOut->removeAll();
            unprepareRecords(ard);
            outParamsRegistered = false;
        }
    }
    if (descriptor == getDataDesc && listBindGetData)
        listBindGetData->removeAll();
}

void OdbcStatement::descriptorDeleted(OdbcDesc* descriptor)
{
    // dropBindings must run while ard still equals descriptor, since it picks the lists by that
    // comparison. With the switch done first, the bindings would stay and refer to records that
    // are about to be deleted. The same holds for apd below.
    if (ard == descriptor) {
        dropBindings(descriptor);
        ard = implicitArd;
    }
    if (apd == descriptor) {
        dropBindings(descriptor);
        apd = implicitApd;
    }
}

}  // namespace TessaleoLibrary
