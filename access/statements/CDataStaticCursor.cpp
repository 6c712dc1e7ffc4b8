// CDataStaticCursor: the client-side store of the rows of a result set.

#include "access/statements/CDataStaticCursor.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "access/statements/IscArray.h"
#include "access/statements/IscBlob.h"
#include "access/statements/IscStatement.h"
#include "access/base/SQLError.h"

namespace MorvexLibrary {

namespace {

// Never returns, so callers use the pointer they just tested without an else branch. The byte
// count is a long long because a block's size may exceed an int.
[[noreturn]] void outOfMemory(const char* what, long long bytes)
{
    throw SQLError(STATE_ERROR, "no memory for the static cursor %s (%lld bytes)", what, bytes);
}

// Copies the pointer out with memcpy because a slot is plain row bytes, with no promise of pointer
// alignment. Only meaningful once storeBlobsOfCurrentRow has replaced the server id in the slot.
void* slotPointer(const char* slot)
{
    void* object;
    memcpy(&object, slot, sizeof object);
    return object;
}

void setSlotPointer(char* slot, void* object)
{
    memcpy(slot, &object, sizeof object);
}

}  // namespace

CDataStaticCursor::CDataStaticCursor(IscStatement* statement, XSQLDA* sqlda, int* offsets,
                                     int lengthRow, char* rowBuffer)
    : offsetSqldata(offsets), sqlda(sqlda), hasBlobOrArray(false), rowsInBlock(0),
      lengthRow(lengthRow > 0 ? lengthRow : 0), blocks(nullptr), rowsInBlocks(nullptr),
      countBlocks(0), countAllRows(0), currentBlock(0), currentRow(nullptr),
      sqldaBuffer(rowBuffer), indicatorsOffset(0), minRow(0), maxRow(0), curRow(0),
      blobArrayColumns(nullptr), countBlobArrayColumns(0), statement(statement),
      columns(sqlda->sqld > 0 ? sqlda->sqld : 0), redirected(false)
{
    // The last 4 bytes per column of a row are its indicators: a 100-byte row of 3 columns has
    // them from offset 88, column 2 at 96. The member is read here, not the parameter of the same
    // name, because it is held to at least 0.
    indicatorsOffset = this->lengthRow - 4 * columns;
    int divisor = this->lengthRow > 0 ? this->lengthRow : 1;
    // Rows of 100 bytes give 655 per block; rows of 2000 bytes would give 32 and are raised to 40,
    // so such a block takes 80000 bytes.
    rowsInBlock = blockBytes / divisor;
    if (rowsInBlock < minRowsInBlock)
        rowsInBlock = minRowsInBlock;

    // A constructor that throws gets no destructor call, so whatever was allocated up to then is
    // freed here by hand.
    try {
        for (int n = 0; n < columns; ++n) {
            // The low bit of sqltype only says that the column is nullable; it is masked off
            // before types are compared.
            int type = sqlda->sqlvar[n].sqltype & ~1;
            if (type == ISC_SQL_BLOB || type == ISC_SQL_ARRAY)
                ++countBlobArrayColumns;
        }
        if (countBlobArrayColumns) {
            hasBlobOrArray = true;
            blobArrayColumns = new (std::nothrow) short[countBlobArrayColumns];
            if (!blobArrayColumns)
                outOfMemory("columns", countBlobArrayColumns * 2LL);
            short k = 0;
            for (int n = 0; n < columns; ++n) {
                int type = sqlda->sqlvar[n].sqltype & ~1;
                if (type == ISC_SQL_BLOB || type == ISC_SQL_ARRAY)
                    blobArrayColumns[k++] = static_cast<short>(n);
            }
        }
        growBlockTable();
        // Block 0 exists from here until the store ends, even with no rows; current(0) relies on
        // it when it reads rowsInBlocks[0].
        ensureBlock(0);
    } catch (...) {
        freeStorage();
        throw;
    }
    currentBlock = 0;
    currentRow = blocks[0];
    minRow = 0;
    maxRow = rowsInBlocks[0];
    curRow = 0;
    pointVarsAt(currentRow, true);
}

CDataStaticCursor::~CDataStaticCursor()
{
    if (redirected)
        restoreOriginalAdressFieldsSqlDa();
    // Objects go before the blocks, since the only pointers to them lie in the rows. Only counted
    // rows are visited: the open slot after them may hold server ids or unset bytes, which must
    // not be taken for pointers.
    if (hasBlobOrArray)
        for (int row = 0; row < countAllRows; ++row)
            dropObjects(slotAddress(row), countBlobArrayColumns);
    freeStorage();
}

void CDataStaticCursor::freeStorage()
{
    // Entries without a block are null, which free accepts. The members are reset afterwards, so a
    // second call finds nothing to free.
    for (int n = 0; blocks && n < countBlocks; ++n)
        free(blocks[n]);
    free(blocks);
    blocks = nullptr;
    free(rowsInBlocks);
    rowsInBlocks = nullptr;
    countBlocks = 0;
    delete[] blobArrayColumns;
    blobArrayColumns = nullptr;
}

// With 655 rows per block, row 1400 is slot 90 of block 2. Does no range check: the caller makes
// sure that the block is allocated.
char* CDataStaticCursor::slotAddress(int row) const
{
    return blocks[row / rowsInBlock] + static_cast<size_t>(row % rowsInBlock) * lengthRow;
}

char* CDataStaticCursor::getRow(int row)
{
    return stored(row) ? slotAddress(row) : nullptr;
}

void CDataStaticCursor::growBlockTable()
{
    int count = countBlocks + blockTableStep;
    // Each table is replaced only once its larger copy exists, so a failure loses nothing.
    char** largerBlocks = static_cast<char**>(realloc(blocks, count * sizeof(char*)));
    if (!largerBlocks)
        outOfMemory("block table", count * static_cast<long long>(sizeof(char*)));
    blocks = largerBlocks;
    // ensureBlock takes null to mean "not allocated", so the entries realloc added must be cleared
    // before use.
    for (int n = countBlocks; n < count; ++n)
        blocks[n] = nullptr;
    int* largerCounts = static_cast<int*>(realloc(rowsInBlocks, count * sizeof(int)));
    if (!largerCounts)
        outOfMemory("block table", count * static_cast<long long>(sizeof(int)));
    rowsInBlocks = largerCounts;
    for (int n = countBlocks; n < count; ++n)
        rowsInBlocks[n] = 0;
    // Raised last: if the second realloc fails, the old count still describes both tables, and the
    // extra block entries hold only nulls.
    countBlocks = count;
}

// Makes the block usable and does nothing if it already is, so callers may ask for it before every
// move. The new memory is not cleared.
void CDataStaticCursor::ensureBlock(int block)
{
    while (block >= countBlocks)
        growBlockTable();
    if (blocks[block])
        return;
    size_t bytes = static_cast<size_t>(lengthRow) * rowsInBlock;
    char* memory = static_cast<char*>(malloc(bytes > 0 ? bytes : 1));
    if (!memory)
        outOfMemory("block", static_cast<long long>(bytes));
    // Blocks never move once allocated, even when the table grows, so row addresses and the
    // XSQLVAR pointers into them stay valid.
    blocks[block] = memory;
    rowsInBlocks[block] = rowsInBlock;
}

char* CDataStaticCursor::nextPosition()
{
    int next = curRow + 1;
    int block = next / rowsInBlock;
    ensureBlock(block);
    // The position changes only after ensureBlock has succeeded; a failed allocation leaves the
    // cursor on its old row.
    curRow = next;
    currentBlock = block;
    minRow = block * rowsInBlock;
    maxRow = minRow + rowsInBlocks[block];
    currentRow = slotAddress(next);
    return currentRow;
}

// Redirects the data and indicator pointers of each column to a row laid out like the row buffer.
// Indicators are zeroed for a fresh slot, whose memory is unset, but kept when pointing back at
// the row buffer, where they may belong to a value.
void CDataStaticCursor::pointVarsAt(char* row, bool zeroIndicators)
{
    for (int n = 0; n < columns; ++n) {
        XSQLVAR* var = sqlda->sqlvar + n;
        char* indicator = row + indicatorsOffset + 4 * n;
        var->sqldata = row + offsetSqldata[n];
        var->sqlind = reinterpret_cast<short*>(indicator);
        if (zeroIndicators)
            memset(indicator, 0, 4);
    }
    redirected = row != sqldaBuffer;
}

void CDataStaticCursor::restoreOriginalAdressFieldsSqlDa()
{
    pointVarsAt(sqldaBuffer, false);
    redirected = false;
}

void CDataStaticCursor::addRow()
{
    // The slot after this row exists before anything of the row is changed, so a failed
    // allocation leaves the row as the fetch wrote it and uncounted.
    ensureBlock((curRow + 1) / rowsInBlock);
    storeBlobsOfCurrentRow();
    // Counted only once its ids have become objects, because the destructor treats the slots of
    // each counted row as owned pointers.
    ++countAllRows;
    nextPosition();
    pointVarsAt(currentRow, true);
}

// Replaces each BLOB or ARRAY id in the current slot by a pointer to an object with the data read.
// A negative indicator means NULL and stores a null pointer. `done` counts the columns converted
// so far, which tells the cleanup how many slots hold pointers.
void CDataStaticCursor::storeBlobsOfCurrentRow()
{
    if (!hasBlobOrArray)
        return;
    int done = 0;
    try {
        for (; done < countBlobArrayColumns; ++done) {
            int n = blobArrayColumns[done];
            XSQLVAR* var = sqlda->sqlvar + n;
            char* slot = currentRow + offsetSqldata[n];
            short indicator;
            memcpy(&indicator, currentRow + indicatorsOffset + 4 * n, sizeof indicator);
            void* object = nullptr;
            if (indicator >= 0 && (var->sqltype & ~1) == ISC_SQL_ARRAY) {
                object = readArray(var, slot);
            } else if (indicator >= 0) {
                // Bound to the id in this row's slot, whatever the XSQLVAR points at now.
                XSQLVAR column = *var;
                column.sqldata = slot;
                IscBlob* blob = new IscBlob(statement, &column);
                try {
                    blob->fetchBlob();
                } catch (...) {
                    blob->release();
                    throw;
                }
                object = blob;
            }
            setSlotPointer(slot, object);
        }
    } catch (...) {
        // The row is left out: the objects already made for it go with it.
        dropObjects(currentRow, done);
        throw;
    }
}

CAttrArray* CDataStaticCursor::readArray(XSQLVAR* var, char* slot)
{
    // Read through an array bound to the id in this row's slot; the row then owns the
    // descriptor copy and the element buffer.
    XSQLVAR column = *var;
    column.sqldata = slot;
    const CAttrArray* described = statement ? statement->outputSqlda.describedArray(var) : nullptr;
    IscArray* array = new IscArray(statement, &column, described);
    CAttrArray* kept = nullptr;
    try {
        array->getBytesFromArray();
        kept = new CAttrArray;
        // Hands descriptor and elements to `kept`, so the IscArray can be released below while the
        // row keeps the data.
        array->detach(kept);
    } catch (...) {
        delete kept;
        array->release();
        throw;
    }
    array->release();
    return kept;
}

// Frees the objects of the first `count` BLOB and ARRAY columns, counted in blobArrayColumns, not
// in columns of the row.
void CDataStaticCursor::dropObjects(char* row, int count)
{
    for (int k = 0; k < count; ++k) {
        int n = blobArrayColumns[k];
        char* slot = row + offsetSqldata[n];
        void* object = slotPointer(slot);
        if (!object)
            continue;
        if ((sqlda->sqlvar[n].sqltype & ~1) == ISC_SQL_BLOB) {
            static_cast<IscBlob*>(object)->release();
        } else {
            CAttrArray* array = static_cast<CAttrArray*>(object);
            // CAttrArray does not free its element buffer, so that goes first, with free.
            free(array->dataBuffer);
            delete array;
        }
        // A cleared slot is skipped by a later pass, so no object is released twice.
        setSlotPointer(slot, nullptr);
    }
}

bool CDataStaticCursor::current(int n)
{
    if (n < 0 || n > countAllRows)
        return false;
    // Stands one row before n, since >> and << advance first. current(0) gives -1 and no current
    // row; n equal to the row count is accepted, and the next >> then returns false.
    curRow = n - 1;
    if (curRow < 0) {
        currentBlock = 0;
        minRow = 0;
        maxRow = rowsInBlocks[0];
        currentRow = nullptr;
        return true;
    }
    currentBlock = curRow / rowsInBlock;
    minRow = currentBlock * rowsInBlock;
    maxRow = minRow + rowsInBlocks[currentBlock];
    currentRow = slotAddress(curRow);
    return true;
}

bool CDataStaticCursor::operator>>(char* destination)
{
    if (!stored(curRow + 1))
        return false;
    // Row curRow + 1 is stored, so its block exists and this allocates nothing.
    nextPosition();
    // BLOB and ARRAY slots are copied as pointers: the destination borrows the objects, which the
    // store still owns and frees.
    memcpy(destination, currentRow, lengthRow);
    return true;
}

bool CDataStaticCursor::operator<<(char* source)
{
    if (!stored(curRow + 1))
        return false;
    nextPosition();
    copyRowKeepingObjects(currentRow, source);
    return true;
}

bool CDataStaticCursor::copyToCurrentSqlda(char* source)
{
    if (!stored(curRow))
        return false;
    copyRowKeepingObjects(currentRow, source);
    return true;
}

bool CDataStaticCursor::copyToBuffer(char* destination)
{
    if (!stored(curRow))
        return false;
    memcpy(destination, currentRow, lengthRow);
    return true;
}

void CDataStaticCursor::copyRowKeepingObjects(char* target, const char* source)
{
    if (target == source)
        return;
    if (!hasBlobOrArray) {
        memcpy(target, source, lengthRow);
        return;
    }
    // The stored objects and their NULL marks stay with the row that owns them: a row copied
    // from another one must not take over (and later release) that row's blobs.
    struct Kept {
        char slot[8];
        char indicator[4];
    };
    // Allocated before the target is touched, so running out of memory here leaves the stored row
    // unchanged.
    std::vector<Kept> kept(countBlobArrayColumns);
    for (int k = 0; k < countBlobArrayColumns; ++k) {
        int n = blobArrayColumns[k];
        memcpy(kept[k].slot, target + offsetSqldata[n], 8);
        memcpy(kept[k].indicator, target + indicatorsOffset + 4 * n, 4);
    }
    memcpy(target, source, lengthRow);
    for (int k = 0; k < countBlobArrayColumns; ++k) {
        int n = blobArrayColumns[k];
        memcpy(target + offsetSqldata[n], kept[k].slot, 8);
        memcpy(target + indicatorsOffset + 4 * n, kept[k].indicator, 4);
    }
}

}  // namespace MorvexLibrary
