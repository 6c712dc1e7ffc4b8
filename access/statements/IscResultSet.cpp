// The result set: life cycle, row reading (value path, row buffer, static cursor) and the
// getters.

#include "access/statements/IscResultSet.h"

#include "access/Blob.h"
#include "access/connection/CQmDll.h"
#include "access/statements/IscStatement.h"
#include "access/base/SQLError.h"
#include "access/statements/Sqlda.h"
#include "access/values/Value.h"

namespace MorvexLibrary {

// Both base pointers start null because initResultSet fills them in. With a null owner the object
// stays inactive, and requireActive throws until a derived class calls initResultSet. The
// qualified call names this class's version, which is also the one a virtual call from a
// constructor would reach.
IscResultSet::IscResultSet(IscStatement* owner)
    : IscStatementMetaData(nullptr, nullptr), numberColumns(0), useCount(1),
      conversions(nullptr), valueWasNull(false), procedureDelivered(false), posRowInSet(0),
      sqlDataOffset(0), cursorState(cursorBeforeFirst), heldStatement(nullptr)
{
    if (owner)
        IscResultSet::initResultSet(owner);
}

IscResultSet::~IscResultSet()
{
    try {
        close();
    } catch (...) {
        // release() closes before it deletes and reports the failure there; a result set
        // deleted any other way loses nothing but the error.
    }
    // close() normally frees this array and nulls the pointer, and delete[] on null does nothing.
    delete[] conversions;
    // The values may hold blobs bound to the statement: they go before the statement does.
    values.alloc(0);
    // Dropped last, because sqlda points inside this statement and the release may delete it.
    if (heldStatement)
        heldStatement->release();
}

void IscResultSet::initResultSet(IscStatement* owner)
{
    // The new reference is taken before the old one is dropped, so binding again to the same
    // statement cannot bring its count to zero in between.
    owner->addRef();
    if (heldStatement)
        heldStatement->release();
    heldStatement = owner;
    statement = owner;
    // This is a pointer into the statement, not a copy: fetches write the statement's own row
    // buffer, and the pointer is good only while heldStatement keeps the statement alive.
    sqlda = &owner->outputSqlda;
    numberColumns = sqlda->getColumnCount();
    values.alloc(numberColumns);
    delete[] conversions;
    // The trailing parentheses set every slot to null. releaseRowData and getString call delete[]
    // on slots without knowing whether a text was ever stored, so they depend on this.
    conversions = new char*[numberColumns > 0 ? numberColumns : 1]();
    procedureDelivered = false;
    posRowInSet = 0;
    sqlDataOffset = 0;
    cursorState = cursorBeforeFirst;
}

void IscResultSet::notYetImplemented()
{
    throw SQLError(NOT_IMPLEMENTED, "not yet implemented");
}

void IscResultSet::requireActive()
{
    // The statement pointer doubles as the open flag. heldStatement cannot serve for this test,
    // since it stays set after close().
    if (!statement)
        throw SQLError(STATE_ERROR, "resultset is not active");
}

void IscResultSet::addRef()
{
    ++useCount;
}

int IscResultSet::release()
{
    // The count is kept in a local because useCount cannot be read once the object has been
    // deleted.
    int count = --useCount;
    if (count == 0) {
        // Closed here rather than in the destructor, so that a failing close (the server
        // cursor, the autocommit commit) reaches the caller; the object goes either way.
        try {
            close();
        } catch (...) {
            // The destructor calls close() again, but statement is already null by the time
            // deleteResultSet can throw, so the server side close is not repeated and the first
            // error is the one rethrown.
            delete this;
            throw;
        }
        delete this;
    }
    return count;
}

void IscResultSet::releaseRowData()
{
    for (LinkedNode* position = blobs.getHead(); blobs.more(position);)
        static_cast<Blob*>(blobs.getNext(&position))->release();
    // Emptying the list keeps a second call, such as close() after next(), from releasing the same
    // blobs twice.
    blobs.clear();
    // The array is null once close() has run, so repeated closes pass through here without effect.
    if (conversions) {
        for (int i = 0; i < numberColumns; ++i) {
            delete[] conversions[i];
            conversions[i] = nullptr;
        }
    }
}

// May be called repeatedly: after the first call statement is null and the server part is skipped.
// The values array is left in place until destruction.
void IscResultSet::close()
{
    releaseRowData();
    delete[] conversions;
    // getString takes a null array as the sign of a closed result set, so the pointer must be
    // cleared along with the memory.
    conversions = nullptr;
    if (!statement)
        return;
    // The statement is forgotten first, so nothing here runs twice whatever deleteResultSet
    // does. The held reference keeps the statement (and the Sqlda with a static cursor read
    // into it) alive until this object goes.
    IscStatement* owner = statement;
    statement = nullptr;
    owner->deleteResultSet(this);
}

// Reading rows.

bool IscResultSet::next()
{
    requireActive();
    // Texts and blobs handed out for the previous row end here, before the fetch, so callers must
    // be finished with them before they call next(), even if it then returns false or throws.
    releaseRowData();
    if (!conversions)
        conversions = new char*[numberColumns > 0 ? numberColumns : 1]();
    CQmDll* dll = statement->clientLibrary();
    ISC_STATUS status[ISC_STATUS_LENGTH] = {};
    // isc_dsql_fetch writes the row into the buffers that the XSQLDA points to. It returns 0 for a
    // row and 100 when there are no more; anything else is an error described in status.
    ISC_STATUS result = dll->isc_dsql_fetch()(status, &statement->statementHandle,
                                              static_cast<unsigned short>(statement->getDialect()),
                                              *sqlda);
    if (result == 0) {
        // Var counts from 1 and values from 0, so Var(1) fills values[0] and, with three columns,
        // Var(3) fills values[2].
        for (int i = 0; i < numberColumns; ++i)
            statement->setValue(&values.values[i], sqlda->Var(i + 1));
        return true;
    }
    // The end of the rows closes the result set, so a further next() throws from requireActive
    // instead of returning false again. A failure of that close also surfaces from this call.
    if (result == 100) {
        close();
        return false;
    }
    // A fetch error does not close the result set; that is left to the caller or to the last
    // release().
    statement->throwServerError(status);
}

// Fetches into the row buffer only: values keep their former contents, and the texts and blobs
// already handed out are not released. It is virtual so that readFromSystemCatalog picks up a
// derived class's row rewriting.
bool IscResultSet::nextFetch()
{
    requireActive();
    CQmDll* dll = statement->clientLibrary();
    ISC_STATUS status[ISC_STATUS_LENGTH] = {};
    ISC_STATUS result = dll->isc_dsql_fetch()(status, &statement->statementHandle,
                                              static_cast<unsigned short>(statement->getDialect()),
                                              *sqlda);
    if (result == 0)
        return true;
    if (result == 100) {
        close();
        return false;
    }
    statement->throwServerError(status);
}

// Nothing is fetched here. The first call returns true for the single row of a procedure and later
// calls return false, until initResultSet resets the flag.
bool IscResultSet::nextFromProcedure()
{
    if (procedureDelivered)
        return false;
    procedureDelivered = true;
    return true;
}

// Fetches directly instead of through nextFetch(), which would close the result set at the last
// row. The callback returns true for a row stored and false at the end; a server error leaves as
// an exception, so the only value returned is true.
bool IscResultSet::readStaticCursor()
{
    requireActive();
    CQmDll* dll = statement->clientLibrary();
    unsigned short dialect = static_cast<unsigned short>(statement->getDialect());
    IscStatement* owner = statement;
    ISC_STATUS status[ISC_STATUS_LENGTH] = {};
    // The Sqlda points the XSQLVARs back at the row buffer on every exit and leaves row 0 there.
    // The server cursor stays open; the result set is not closed by this read.
    sqlda->fillStaticCursor(owner, [&]() {
        ISC_STATUS result =
            dll->isc_dsql_fetch()(status, &owner->statementHandle, dialect, *sqlda);
        if (result == 0)
            return true;
        if (result == 100)
            return false;
        owner->throwServerError(status);
    });
    return true;
}

// Unlike readStaticCursor, reaching the last row closes the result set. A second call therefore
// throws, while the stored rows can still be read through sqlda.
bool IscResultSet::readFromSystemCatalog()
{
    requireActive();
    // Each row comes from the virtual nextFetch, which a catalog overrides to rewrite the row in
    // its store slot; at the end it closes the result set (the held reference keeps the Sqlda).
    sqlda->fillStaticCursor(heldStatement, [this]() { return nextFetch(); });
    return true;
}

// The static cursor calls from here on do not require an open result set, because the stored rows
// outlive close().
void IscResultSet::setCurrentRowInBufferStaticCursor(int row)
{
    sqlda->setCurrentRowInBufferStaticCursor(row);
}

void IscResultSet::copyNextSqldaInBufferStaticCursor()
{
    sqlda->copyNextSqldaInBufferStaticCursor();
}

void IscResultSet::copyNextSqldaFromBufferStaticCursor()
{
    sqlda->copyNextSqldaFromBufferStaticCursor();
}

int IscResultSet::getCountRowsStaticCursor()
{
    return sqlda->getCountRowsStaticCursor();
}

bool IscResultSet::getDataFromStaticCursor(int)
{
    // The row is the 0-based position given to setPosRowInSet, and the column argument is ignored.
    // With three stored rows, positions 0 to 2 load and position 3 returns false.
    if (posRowInSet < 0 || posRowInSet >= sqlda->getCountRowsStaticCursor())
        return false;
    // Loads the stored row into the row buffer; the store itself is never written here.
    return sqlda->loadRowFromStaticCursor(posRowInSet);
}

// Values.

Value* IscResultSet::getValue(int index)
{
    // Columns are numbered from 1: with four columns, 1 to 4 are accepted and map to elements 0 to
    // 3, while 0 and 5 throw.
    if (index < 1 || index > numberColumns)
        throw SQLError(STATE_ERROR, "invalid column index for result set");
    Value* value = &values.values[index - 1];
    // The getters all come through here, so wasNull() needs no work from them.
    valueWasNull = value->type == Value::Null;
    return value;
}

int IscResultSet::findColumn(const char* columnName)
{
    // A null name, or a result set not yet bound to a statement, is treated like an unknown column
    // and ends in the same SQLError.
    int index = columnName && sqlda ? sqlda->findColumn(columnName) : -1;
    if (index < 0)
        throw SQLError(STATE_ERROR, "invalid column name %s for result set",
                       columnName ? columnName : "");
    // The Sqlda counts from 0 and the getters from 1: a column found at 2 is returned as 3, which
    // getValue maps back to values[2].
    return index + 1;
}

Value* IscResultSet::getValue(const char* columnName)
{
    return getValue(findColumn(columnName));
}

bool IscResultSet::wasNull()
{
    // Describes the latest getValue call on any column, so it must be asked before another column
    // is read.
    return valueWasNull;
}

bool IscResultSet::getBoolean(int index) { return getValue(index)->getBoolean(); }
char IscResultSet::getByte(int index) { return getValue(index)->getByte(0); }
short IscResultSet::getShort(int index) { return getValue(index)->getShort(0); }
// The names are shifted against those of Value: getInt reads Value::getLong, and getLong reads
// Value::getQuad.
int IscResultSet::getInt(int index) { return getValue(index)->getLong(0); }
long long IscResultSet::getLong(int index) { return getValue(index)->getQuad(0); }
float IscResultSet::getFloat(int index) { return getValue(index)->getFloat(); }
double IscResultSet::getDouble(int index) { return getValue(index)->getDouble(); }
DateTime IscResultSet::getDate(int index) { return getValue(index)->getDate(); }
SqlTime IscResultSet::getTime(int index) { return getValue(index)->getTime(); }
TimeStamp IscResultSet::getTimestamp(int index) { return getValue(index)->getTimestamp(); }

// The overloads by name search the columns on each call; a loop over many rows can call findColumn
// once and use the number.
bool IscResultSet::getBoolean(const char* name) { return getBoolean(findColumn(name)); }
char IscResultSet::getByte(const char* name) { return getByte(findColumn(name)); }
short IscResultSet::getShort(const char* name) { return getShort(findColumn(name)); }
int IscResultSet::getInt(const char* name) { return getInt(findColumn(name)); }
long long IscResultSet::getLong(const char* name) { return getLong(findColumn(name)); }
float IscResultSet::getFloat(const char* name) { return getFloat(findColumn(name)); }
double IscResultSet::getDouble(const char* name) { return getDouble(findColumn(name)); }
DateTime IscResultSet::getDate(const char* name) { return getDate(findColumn(name)); }
SqlTime IscResultSet::getTime(const char* name) { return getTime(findColumn(name)); }
TimeStamp IscResultSet::getTimestamp(const char* name) { return getTimestamp(findColumn(name)); }

const char* IscResultSet::getString(int index)
{
    // This comes first because it checks the index that is then used on conversions.
    Value* value = getValue(index);
    if (!conversions)
        throw SQLError(STATE_ERROR, "resultset is not active");
    // A second getString on the same column invalidates the text returned by the first; texts of
    // other columns stay until the row changes or the result set closes.
    delete[] conversions[index - 1];
    // Cleared before the conversion, so that if it throws, releaseRowData does not free the old
    // text again.
    conversions[index - 1] = nullptr;
    // The slot's address is passed so that a text allocated for the conversion is owned here and
    // later freed with delete[].
    return value->getString(&conversions[index - 1]);
}

const char* IscResultSet::getString(const char* name)
{
    return getString(findColumn(name));
}

Blob* IscResultSet::getBlob(int index)
{
    Blob* blob = getValue(index)->getBlob();
    // The list takes charge of the blob's reference, which releaseRowData drops at the next next()
    // or at close(). A caller that needs the blob longer must hold a reference of its own.
    blobs.append(blob);
    return blob;
}

Blob* IscResultSet::getBlob(const char* name)
{
    return getBlob(findColumn(name));
}

void IscResultSet::setNull(int index)
{
    // Going through getValue means wasNull() afterwards tells whether the column was NULL before
    // this call.
    getValue(index)->setNull();
}

// Rewriting the current row buffer (the catalog result sets). Hidden columns beyond the counted
// ones may be written too, so the bound is the Sqlda's.

namespace {

void checkRowColumn(Sqlda* sqlda, int index)
{
    // The null test must come first, since the last condition dereferences sqlda.
    if (!sqlda || index < 1 || index > sqlda->getColumnCount())
        throw SQLError(STATE_ERROR, "invalid column index for result set");
}

}  // namespace

void IscResultSet::updateShort(int index, short value)
{
    checkRowColumn(sqlda, index);
    // Changes the row buffer, not values, so the getters do not see the new number for a row that
    // next() has already converted.
    sqlda->updateShort(index, value);
}

void IscResultSet::updateInt(int index, int value)
{
    checkRowColumn(sqlda, index);
    sqlda->updateInt(index, value);
}

void IscResultSet::updateString(int index, const char* value)
{
    checkRowColumn(sqlda, index);
    sqlda->updateVarying(index, value);
}

void IscResultSet::updateText(int index, const char* value)
{
    checkRowColumn(sqlda, index);
    sqlda->updateText(index, value);
}

// Position and cursor state.

void IscResultSet::setPosRowInSet(int position) { posRowInSet = position; }
int IscResultSet::getPosRowInSet() { return posRowInSet; }
// Gives out the address of the member, so the caller can change the offset in place; the pointer
// is valid only as long as this object.
intptr_t* IscResultSet::getSqlDataOffsetPtr() { return &sqlDataOffset; }
// Fetching does not move this state: next() and nextFetch() leave it alone, and the caller sets it
// through beforeFirst(), afterLast() and currRowsetStart().
bool IscResultSet::isBeforeFirst() { return cursorState == cursorBeforeFirst; }
bool IscResultSet::isAfterLast() { return cursorState == cursorAfterLast; }
bool IscResultSet::isCurrRowsetStart() { return cursorState == cursorRowsetStart; }
void IscResultSet::beforeFirst() { cursorState = cursorBeforeFirst; }
void IscResultSet::afterLast() { cursorState = cursorAfterLast; }
void IscResultSet::currRowsetStart() { cursorState = cursorRowsetStart; }

// Other operations.

StatementMetaData* IscResultSet::getMetaData()
{
    // The result set is its own description. The cast selects that base of the two, and no
    // reference is added, so the pointer lives only as long as the result set.
    return static_cast<IscStatementMetaData*>(this);
}

int IscResultSet::getColumnCount()
{
    // Taken from the Sqlda in initResultSet and not changed by close(), so it can still be asked
    // afterwards.
    return numberColumns;
}

int IscResultSet::objectVersion()
{
    return 1;
}

void IscResultSet::freeHTML(const char* html)
{
    // The text must come from new char[], to match this delete[].
    delete[] html;
}

const char* IscResultSet::genHTML(const char*, const char*, int)
{
    throw SQLError(NOT_IMPLEMENTED, "function is not implemented");
}

// Operations the result set does not offer.

const char* IscResultSet::getCursorName() { notYetImplemented(); }
// notYetImplemented is declared noreturn, which is why these bodies need no return value.
bool IscResultSet::isFirst() { notYetImplemented(); }
bool IscResultSet::isLast() { notYetImplemented(); }
bool IscResultSet::first() { notYetImplemented(); }
bool IscResultSet::last() { notYetImplemented(); }
int IscResultSet::getRow() { notYetImplemented(); }
bool IscResultSet::absolute(int) { notYetImplemented(); }
bool IscResultSet::relative(int) { notYetImplemented(); }
bool IscResultSet::previous() { notYetImplemented(); }
void IscResultSet::setFetchDirection(int) { notYetImplemented(); }
int IscResultSet::getFetchDirection() { notYetImplemented(); }
int IscResultSet::getFetchSize() { notYetImplemented(); }
int IscResultSet::getType() { notYetImplemented(); }
bool IscResultSet::rowUpdated() { notYetImplemented(); }
bool IscResultSet::rowInserted() { notYetImplemented(); }
bool IscResultSet::rowDeleted() { notYetImplemented(); }
void IscResultSet::updateNull(int) { notYetImplemented(); }
void IscResultSet::updateBoolean(int, bool) { notYetImplemented(); }
void IscResultSet::updateByte(int, char) { notYetImplemented(); }
void IscResultSet::updateLong(int, long long) { notYetImplemented(); }
void IscResultSet::updateFloat(int, float) { notYetImplemented(); }
void IscResultSet::updateDouble(int, double) { notYetImplemented(); }
void IscResultSet::updateBytes(int, int, const void*) { notYetImplemented(); }
void IscResultSet::updateDate(int, DateTime) { notYetImplemented(); }
void IscResultSet::updateTime(int, SqlTime) { notYetImplemented(); }
void IscResultSet::updateTimeStamp(int, TimeStamp) { notYetImplemented(); }
void IscResultSet::updateBlob(int, Blob*) { notYetImplemented(); }
void IscResultSet::updateNull(const char*) { notYetImplemented(); }
void IscResultSet::updateBoolean(const char*, bool) { notYetImplemented(); }
void IscResultSet::updateByte(const char*, char) { notYetImplemented(); }
// Only the overloads by number write short, int and string columns; a caller with a name must go
// through findColumn first.
void IscResultSet::updateShort(const char*, short) { notYetImplemented(); }
void IscResultSet::updateInt(const char*, int) { notYetImplemented(); }
void IscResultSet::updateLong(const char*, long long) { notYetImplemented(); }
void IscResultSet::updateFloat(const char*, float) { notYetImplemented(); }
void IscResultSet::updateDouble(const char*, double) { notYetImplemented(); }
void IscResultSet::updateString(const char*, const char*) { notYetImplemented(); }
void IscResultSet::updateBytes(const char*, int, const void*) { notYetImplemented(); }
void IscResultSet::updateDate(const char*, DateTime) { notYetImplemented(); }
void IscResultSet::updateTime(const char*, SqlTime) { notYetImplemented(); }
void IscResultSet::updateTimeStamp(const char*, TimeStamp) { notYetImplemented(); }
void IscResultSet::updateBlob(const char*, Blob*) { notYetImplemented(); }
void IscResultSet::insertRow() { notYetImplemented(); }
void IscResultSet::updateRow() { notYetImplemented(); }
void IscResultSet::deleteRow() { notYetImplemented(); }
void IscResultSet::refreshRow() { notYetImplemented(); }
void IscResultSet::cancelRowUpdates() { notYetImplemented(); }
void IscResultSet::moveToInsertRow() { notYetImplemented(); }
void IscResultSet::moveToCurrentRow() { notYetImplemented(); }
Statement* IscResultSet::getStatement() { notYetImplemented(); }

}  // namespace MorvexLibrary
