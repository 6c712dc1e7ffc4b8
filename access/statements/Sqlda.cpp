// Sqlda: life cycle, row layout, row access and the static-cursor forwarders.

#include "access/statements/Sqlda.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <strings.h>

#include "access/statements/CAttrArray.h"
#include "access/statements/CDataStaticCursor.h"
#include "access/base/SQLError.h"

namespace MorvexLibrary {

namespace {

// Data bytes and alignment of one column in the row.
struct ColumnRoom {
    int size;
    int alignment;
};

// The alignment a described sqllen gives a fixed-size value: the sqllen itself when it is a
// power of two up to 8 (the server reports the type's size), else the type's natural size.
int fixedAlignment(int sqllen, int natural)
{
    // A sqllen of 4 gives alignment 4; a sqllen of 0 or 6 falls back to the natural value.
    if (sqllen == 1 || sqllen == 2 || sqllen == 4 || sqllen == 8)
        return sqllen;
    return natural;
}

// Expects the type without its nullable bit. allocBuffer lays out the row with these sizes and
// updateText and updateVarying derive their write limits from them, so a change here affects both.
ColumnRoom columnRoom(int type, int sqllen)
{
    switch (type) {
    case ISC_SQL_TEXT:
        return {sqllen + 1, 1};  // room for a terminator
    case ISC_SQL_VARYING:
        return {sqllen + 2, 2};  // 16-bit length, then the characters
    case ISC_SQL_SHORT:
        return {2, fixedAlignment(sqllen, 2)};
    case ISC_SQL_LONG:
    case ISC_SQL_FLOAT:
    case ISC_SQL_TYPE_TIME:
    case ISC_SQL_TYPE_DATE:
        return {4, fixedAlignment(sqllen, 4)};
    case ISC_SQL_DOUBLE:
    case ISC_SQL_D_FLOAT:
    case ISC_SQL_TIMESTAMP:
    case ISC_SQL_QUAD:
    case ISC_SQL_INT64:
        return {8, fixedAlignment(sqllen, 8)};
    case ISC_SQL_BOOLEAN:
        return {1, fixedAlignment(sqllen, 1)};
    case ISC_SQL_BLOB:
    case ISC_SQL_ARRAY:
        return {8, 4};  // the 8-byte server id
    default: {
        // Unknown types keep their length; the alignment is the largest power of two up to 8
        // that divides it, so the rounding below stays well defined.
        int alignment = sqllen > 0 ? (sqllen & -sqllen) : 1;
        return {sqllen, alignment > 8 ? 8 : alignment};
    }
    }
}

int64_t roundUp(int64_t offset, int alignment)
{
    // Works only for an alignment that is a power of two. Offset 9 with alignment 4 becomes 12
    // with its two low bits cleared, so 12; offset 8 stays 8.
    return (offset + alignment - 1) & ~static_cast<int64_t>(alignment - 1);
}

// Names of a description are counted texts of 32 bytes; one without a NUL is cut at its length.
void terminateName(char* name, short length)
{
    // A name that fills all 32 bytes loses its last character to the terminator; one with length
    // 20 and no NUL is cut at byte 20.
    if (strnlen(name, 32) == 32)
        name[(length >= 0 && length < 32) ? length : 31] = '\0';
}

}  // namespace

CAttrSqlVar::CAttrSqlVar()
    : sqltype(0), sqlscale(0), sqlsubtype(0), sqllen(0), array(nullptr), sqlvar(nullptr),
      replaceForParamArray(false)
{
}

CAttrSqlVar::~CAttrSqlVar()
{
    // The attribute owns its array descriptor, so deleting the attribute array also frees the
    // descriptors, including on allocBuffer's error paths.
    delete array;
}

// The object moves through fixed stages. It starts with the inline descriptor area, which
// checkOverflow replaces when a describe reports more columns than fit. allocBuffer then lays out
// one row and saves the described attributes. Column access and the static cursor work only after
// that layout.
Sqlda::Sqlda()
    : dataStaticCursor(nullptr), lengthBufferRows(0), offsetSqldata(nullptr), indicatorsOffset(0),
      sqlda(nullptr), buffer(nullptr), orgsqlvar(nullptr), needsBuffer(true), countOrgVars(0)
{
    init();
}

Sqlda::~Sqlda()
{
    remove();
}

// Overwrites the owning pointers without freeing them, so it may run only on a new object or right
// after remove, as clearSqlda does.
void Sqlda::init()
{
    memset(inlineSqlda, 0, sizeof(inlineSqlda));
    sqlda = reinterpret_cast<XSQLDA*>(inlineSqlda);
    sqlda->version = SQLDA_VERSION1;
    sqlda->sqln = inlineColumns;
    buffer = nullptr;
    orgsqlvar = nullptr;
    countOrgVars = 0;
    dataStaticCursor = nullptr;
    offsetSqldata = nullptr;
    lengthBufferRows = 0;
    indicatorsOffset = 0;
    needsBuffer = true;
}

bool Sqlda::checkOverflow()
{
    // sqld is the number of columns the server described and sqln the number the area can hold.
    if (sqlda->sqld <= sqlda->sqln)
        return false;
    int columns = sqlda->sqld;
    // Allocated before anything is released, so a failure leaves the old area and layout usable.
    // The new area is zeroed and holds no description yet; true tells the caller that the area was
    // replaced and has to be described again.
    XSQLDA* larger = static_cast<XSQLDA*>(calloc(1, XSQLDA_LENGTH(columns)));
    if (!larger)
        throw SQLError(STATE_ERROR, "no memory for a descriptor area of %d columns", columns);
    // The old layout and any static cursor over it end with the old area.
    deleteStaticCursor();
    deleteLayout();
    deleteSqlda();
    sqlda = larger;
    sqlda->version = SQLDA_VERSION1;
    sqlda->sqln = static_cast<ISC_SHORT>(columns);
    needsBuffer = true;
    return true;
}

void Sqlda::deleteStaticCursor()
{
    // The cursor was given the addresses of the descriptor area, the offsets and the row, so it
    // has to go before any of them is freed.
    delete dataStaticCursor;
    dataStaticCursor = nullptr;
}

// The XSQLVARs still point into the freed row afterwards; allocBuffer resets them with
// clearDataPointers.
void Sqlda::deleteLayout()
{
    delete[] buffer;
    buffer = nullptr;
    delete[] offsetSqldata;
    offsetSqldata = nullptr;
    delete[] orgsqlvar;
    orgsqlvar = nullptr;
    countOrgVars = 0;
    lengthBufferRows = 0;
    indicatorsOffset = 0;
}

void Sqlda::clearDataPointers()
{
    // sqld can exceed the area's capacity after a describe, so the smaller count keeps the loop
    // inside the area.
    int columns = sqlda->sqld < sqlda->sqln ? sqlda->sqld : sqlda->sqln;
    for (int n = 0; n < columns; ++n) {
        sqlda->sqlvar[n].sqldata = nullptr;
        sqlda->sqlvar[n].sqlind = nullptr;
    }
}

void Sqlda::allocBuffer(IscStatement* statement)
{
    // Once a layout succeeds, further calls do nothing until needsBuffer is set again, as init and
    // checkOverflow do.
    if (!needsBuffer)
        return;
    deleteStaticCursor();
    deleteLayout();
    int columns = sqlda->sqld > 0 ? sqlda->sqld : 0;
    if (columns > sqlda->sqln) {
        clearDataPointers();
        throw SQLError(STATE_ERROR, "descriptor area holds %d of %d columns", sqlda->sqln,
                       columns);
    }
    clearDataPointers();

    // Built aside and taken over only when the whole layout succeeded, so that a failure leaves
    // nothing half made and the next call lays out again.
    int* offsets = new (std::nothrow) int[columns > 0 ? columns : 1];
    CAttrSqlVar* attributes = new (std::nothrow) CAttrSqlVar[columns > 0 ? columns : 1];
    if (!offsets || !attributes) {
        delete[] offsets;
        delete[] attributes;
        throw SQLError(STATE_ERROR, "no memory for the layout of %d columns", columns);
    }
    // Offsets add up in 64 bits, so a row too long for an int is caught by the INT_MAX test below
    // before any narrowed offset is used.
    int64_t offset = 0;
    for (int n = 0; n < columns; ++n) {
        XSQLVAR* var = sqlda->sqlvar + n;
        CAttrSqlVar& attribute = attributes[n];
        // The description is copied because conversions may later retype the XSQLVAR; orgVar keeps
        // answering with what the server sent.
        attribute.sqltype = var->sqltype;
        attribute.sqlscale = var->sqlscale;
        attribute.sqlsubtype = var->sqlsubtype;
        attribute.sqllen = var->sqllen;
        attribute.sqlvar = var;
        terminateName(var->sqlname, var->sqlname_length);
        terminateName(var->relname, var->relname_length);
        terminateName(var->ownname, var->ownname_length);
        terminateName(var->aliasname, var->aliasname_length);
        ColumnRoom room = columnRoom(var->sqltype & ~1, var->sqllen);
        if (room.size <= 0) {
            delete[] offsets;
            delete[] attributes;
            throw SQLError(ZERO_LENGTH_VARIABLE, "Sqlda variable has zero length");
        }
        if ((var->sqltype & ~1) == ISC_SQL_ARRAY)
            attribute.array = describeArray(statement, var);
        // For example, a SHORT, a VARYING of 5 and a LONG of 4 bytes: the SHORT takes 0 to 1, the
        // VARYING 2 to 8, and the LONG is moved from 9 to 12 and ends at 16. The indicators then
        // start at 16 and the row is 28 bytes long.
        offset = roundUp(offset, room.alignment);
        offsets[n] = static_cast<int>(offset);
        offset += room.size;
    }
    int64_t indicators = roundUp(offset, 4);
    // Each indicator has a 4-byte slot, although sqlind uses it as a short.
    int64_t length = indicators + 4 * static_cast<int64_t>(columns);
    char* row = length > INT_MAX ? nullptr : new (std::nothrow) char[length > 0 ? length : 1];
    if (!row) {
        delete[] offsets;
        delete[] attributes;
        throw SQLError(STATE_ERROR, "no memory for a row of %lld bytes",
                       static_cast<long long>(length));
    }
    // A new row starts with zero data and zero indicators, so no column is NULL until something
    // sets it.
    memset(row, 0, length > 0 ? length : 1);

    // Nothing from here on can fail, so the members change together.
    offsetSqldata = offsets;
    orgsqlvar = attributes;
    countOrgVars = columns;
    buffer = row;
    indicatorsOffset = static_cast<int>(indicators);
    lengthBufferRows = static_cast<int>(length);
    for (int n = 0; n < columns; ++n) {
        sqlda->sqlvar[n].sqldata = buffer + offsetSqldata[n];
        sqlda->sqlvar[n].sqlind = reinterpret_cast<short*>(buffer + indicatorsOffset + 4 * n);
    }
    needsBuffer = false;
}

// The result belongs to the attribute it is stored in, which deletes it. Null is a normal answer
// that allocBuffer accepts.
CAttrArray* Sqlda::describeArray(IscStatement* statement, const XSQLVAR* var)
{
    // An array is described by its table and column. A column without them (an unnamed
    // parameter, a layout made without a statement), or one the server does not describe,
    // keeps no descriptor: the statement stays usable, and the array is described again when
    // it is read or written, where a failure is reported.
    if (!statement || var->relname[0] == '\0' || var->sqlname[0] == '\0')
        return nullptr;
    CAttrArray* array = new CAttrArray;
    try {
        array->loadAttributes(statement, var->relname, var->sqlname, var->sqlsubtype);
    } catch (SQLException&) {
        delete array;
        return nullptr;
    }
    return array;
}

// Matches by address, so var must be an element of this Sqlda's own area; a copy of it finds
// nothing. Null can also mean that the array has no descriptor.
const CAttrArray* Sqlda::describedArray(const XSQLVAR* var) const
{
    for (int n = 0; n < countOrgVars; ++n)
        if (orgsqlvar[n].sqlvar == var)
            return orgsqlvar[n].array;
    return nullptr;
}

void Sqlda::deleteSqlda()
{
    delete[] orgsqlvar;
    orgsqlvar = nullptr;
    countOrgVars = 0;
    // The inline area is part of the object, so only an area from calloc is freed.
    if (sqlda && sqlda != reinterpret_cast<XSQLDA*>(inlineSqlda))
        free(sqlda);
    // Going back to the inline area leaves no dangling pointer, but its contents are not reset
    // here; clearSqlda leaves that to init.
    sqlda = reinterpret_cast<XSQLDA*>(inlineSqlda);
}

void Sqlda::remove()
{
    deleteStaticCursor();
    delete[] buffer;
    buffer = nullptr;
    delete[] offsetSqldata;
    offsetSqldata = nullptr;
    deleteSqlda();
}

void Sqlda::clearSqlda()
{
    remove();
    init();
}

int Sqlda::laidOutColumn(int index)
{
    // Checks against the laid-out count, not sqld, so Var and orgVar throw until allocBuffer has
    // succeeded.
    if (index < 1 || index > countOrgVars || !orgsqlvar)
        throw SQLError(STATE_ERROR, "invalid column index %d", index);
    return index - 1;
}

XSQLVAR* Sqlda::Var(int index)
{
    return sqlda->sqlvar + laidOutColumn(index);
}

CAttrSqlVar* Sqlda::orgVar(int index)
{
    return orgsqlvar + laidOutColumn(index);
}

// Column names ---------------------------------------------------------------------------------

int Sqlda::getColumnCount()
{
    // This is the described count, available before the layout and possibly larger than the area
    // holds until checkOverflow has run.
    return sqlda->sqld;
}

const char* Sqlda::getColumnName(int index)
{
    return Var(index)->sqlname;
}

const char* Sqlda::getColumnLabel(int index)
{
    XSQLVAR* var = Var(index);
    // A column without an alias is labelled with its column name.
    return var->aliasname[0] ? var->aliasname : var->sqlname;
}

const char* Sqlda::getTableName(int index)
{
    return Var(index)->relname;
}

const char* Sqlda::getOwnerName(int index)
{
    // Called only for its index check; the owner is reported as empty for every valid column.
    laidOutColumn(index);
    return "";
}

// Returns a 0-based position, or -1 when nothing matches, while the other methods take 1-based
// numbers. It compares column names, not aliases, and the first of several equal names wins.
int Sqlda::findColumn(const char* name)
{
    if (!name)
        return -1;
    for (int n = 0; n < countOrgVars; ++n)
        if (strcasecmp(sqlda->sqlvar[n].sqlname, name) == 0)
            return n;
    return -1;
}

// Row access on the current row -----------------------------------------------------------------

bool Sqlda::isNull(int index)
{
    XSQLVAR* var = Var(index);
    // Only -1 means NULL; a missing indicator or any other value counts as not null.
    return var->sqlind && *var->sqlind == -1;
}

void Sqlda::setNull(int index)
{
    XSQLVAR* var = Var(index);
    if (var->sqlind)
        *var->sqlind = -1;
}

short Sqlda::getShort(int index)
{
    if (isNull(index))
        return 0;
    short value;
    // Copies two bytes whatever the column's type, so the caller has to know that the column holds
    // a short. memcpy makes the read independent of the address's alignment.
    memcpy(&value, Var(index)->sqldata, sizeof value);
    return value;
}

int Sqlda::getInt(int index)
{
    if (isNull(index))
        return 0;
    int value;
    memcpy(&value, Var(index)->sqldata, sizeof value);
    return value;
}

char* Sqlda::getText(int index, int& length)
{
    static char empty[1] = {0};
    if (isNull(index)) {
        length = 0;
        return empty;
    }
    XSQLVAR* var = Var(index);
    // The length is the full column width, including any padding. The pointer leads into the row
    // itself, so its text changes with the next row loaded.
    length = var->sqllen > 0 ? var->sqllen : 0;
    return var->sqldata;
}

char* Sqlda::getVarying(int index, int& length)
{
    static char empty[1] = {0};
    if (isNull(index)) {
        length = 0;
        return empty;
    }
    XSQLVAR* var = Var(index);
    unsigned short stored;
    memcpy(&stored, var->sqldata, sizeof stored);
    // The stored length is limited to the described width, so a stored 300 in a column of 20 gives
    // 20 and the reader stays inside the column's room.
    int room = orgVar(index)->sqllen;
    length = stored > room ? (room > 0 ? room : 0) : stored;
    return var->sqldata + 2;
}

void Sqlda::updateShort(int index, short value)
{
    XSQLVAR* var = Var(index);
    memcpy(var->sqldata, &value, sizeof value);
    // Storing a value also clears an earlier NULL.
    if (var->sqlind)
        *var->sqlind = 0;
}

void Sqlda::updateInt(int index, int value)
{
    XSQLVAR* var = Var(index);
    memcpy(var->sqldata, &value, sizeof value);
    if (var->sqlind)
        *var->sqlind = 0;
}

void Sqlda::updateText(int index, const char* value)
{
    XSQLVAR* var = Var(index);
    const CAttrSqlVar* attribute = orgVar(index);
    if (var->sqlind)
        *var->sqlind = 0;
    // The characters and their terminator stay inside the column's room in the row.
    int room = columnRoom(attribute->sqltype & ~1, attribute->sqllen).size - 1;
    // For a TEXT column of 10 the room is 11 - 1 = 10, so at most 10 characters are copied and the
    // terminator lands at index 10, the last byte. Longer text is cut silently, and a smaller
    // current sqllen lowers the limit.
    int limit = var->sqllen < room ? var->sqllen : room;
    if (limit <= 0)
        return;
    int n = 0;
    if (value)
        while (n < limit && value[n])
            ++n;
    // A null value copies nothing and is stored as empty text, not as NULL, because the indicator
    // was already cleared.
    memcpy(var->sqldata, value ? value : "", n);
    var->sqldata[n] = '\0';
}

void Sqlda::updateVarying(int index, const char* value)
{
    XSQLVAR* var = Var(index);
    const CAttrSqlVar* attribute = orgVar(index);
    if (var->sqlind)
        *var->sqlind = 0;
    // The 2 bytes taken off are the length prefix; no terminator is written, because the prefix
    // says where the text ends.
    int room = columnRoom(attribute->sqltype & ~1, attribute->sqllen).size - 2;
    int limit = var->sqllen < room ? var->sqllen : room;
    if (limit <= 0)
        return;
    int n = 0;
    if (value)
        while (n < limit && value[n])
            ++n;
    memcpy(var->sqldata + 2, value ? value : "", n);
    unsigned short stored = static_cast<unsigned short>(n);
    memcpy(var->sqldata, &stored, sizeof stored);
}

// Static cursor ----------------------------------------------------------------------------------

void Sqlda::initStaticCursor(IscStatement* statement)
{
    deleteStaticCursor();
    // The cursor takes the row's address, offsets and length at construction, so the layout must
    // be complete first.
    if (needsBuffer || !buffer)
        throw SQLError(STATE_ERROR, "%s", "the row is not laid out for a static cursor");
    dataStaticCursor =
        new CDataStaticCursor(statement, sqlda, offsetSqldata, lengthBufferRows, buffer);
}

void Sqlda::addRowSqldaInBufferStaticCursor()
{
    if (dataStaticCursor)
        dataStaticCursor->addRow();
}

bool Sqlda::copyNextSqldaInBufferStaticCursor()
{
    return dataStaticCursor && (*dataStaticCursor << buffer);
}

bool Sqlda::copyNextSqldaFromBufferStaticCursor()
{
    return dataStaticCursor && (*dataStaticCursor >> buffer);
}

bool Sqlda::setCurrentRowInBufferStaticCursor(int row)
{
    return dataStaticCursor && dataStaticCursor->current(row);
}

int Sqlda::getCountRowsStaticCursor()
{
    return dataStaticCursor ? dataStaticCursor->getCountRowsStaticCursor() : 0;
}

void Sqlda::restoreOrgAdressFieldsStaticCursor()
{
    if (dataStaticCursor)
        dataStaticCursor->restoreOriginalAdressFieldsSqlDa();
}

void Sqlda::saveCurrentSqldaToBuffer()
{
    if (dataStaticCursor)
        dataStaticCursor->copyToBuffer(buffer);
}

void Sqlda::restoreBufferToCurrentSqlda()
{
    if (dataStaticCursor)
        dataStaticCursor->copyToCurrentSqlda(buffer);
}

bool Sqlda::loadRowFromStaticCursor(int row)
{
    // The range is checked before the cursor moves, so a row outside 0 to count - 1 leaves both
    // its position and the row buffer unchanged.
    if (!dataStaticCursor || row < 0 || row >= dataStaticCursor->getCountRowsStaticCursor())
        return false;
    dataStaticCursor->current(row);
    return *dataStaticCursor >> buffer;
}

int Sqlda::fillStaticCursor(IscStatement* statement, const std::function<bool()>& fetchRow)
{
    initStaticCursor(statement);
    try {
        // The fetch runs first and the cursor is tested after it, because the fetch itself can
        // clear this Sqlda and delete the cursor.
        while (fetchRow() && dataStaticCursor)
            dataStaticCursor->addRow();
    } catch (...) {
        // An error from the fetch still gets the field addresses restored before it goes on to the
        // caller.
        if (dataStaticCursor)
            dataStaticCursor->restoreOriginalAdressFieldsSqlDa();
        throw;
    }
    // The fetch may have ended in a close that cleared this Sqlda (a dropped statement).
    if (!dataStaticCursor)
        return 0;
    dataStaticCursor->restoreOriginalAdressFieldsSqlDa();
    // Goes back to the start so that the first stored row is in the row buffer on return. With no
    // rows stored, the result of this read is ignored and the count returned is 0.
    dataStaticCursor->current(0);
    *dataStaticCursor >> buffer;
    return dataStaticCursor->getCountRowsStaticCursor();
}

}  // namespace MorvexLibrary
