#pragma once

// CDataStaticCursor: every row of a result set kept on the client, so that scrollable cursors and
// the catalog result sets are positioned without the server. Owned by the Sqlda of the result
// columns.
//
// Rows are stored byte for byte in the layout of the Sqlda row buffer, in blocks of
// max(65535 / row length, 40) rows. While the store is filled the XSQLVARs point straight into
// the next free slot, so each server fetch writes into the store without a copy; afterwards they
// point back at the row buffer, and a positioned row is copied into that buffer when it is read.
//
// BLOB and ARRAY values are read whole while the rows are stored: the 8-byte server id in the
// row is replaced by a pointer to an IscBlob holding the data, or to a CAttrArray holding the
// array's descriptor and elements (0 for NULL), owned by the store (one reference on each blob;
// each array with its element buffer) and freed when the store is destroyed. Writing a row back
// into the store keeps the stored row's BLOB and ARRAY slots, so a stored object is never shared
// or lost.
//
// Failures: a failed allocation throws SQLError -5 and leaves the rows stored so far; a failure
// while reading a blob or an array leaves that row out, with nothing of it kept.

#include "access/connection/IscApi.h"

namespace MorvexLibrary {

class CAttrArray;
class IscStatement;

class CDataStaticCursor {
public:
    static constexpr int blockBytes = 65535;
    static constexpr int minRowsInBlock = 40;
    static constexpr int blockTableStep = 10;

    // `rowBuffer` is the Sqlda row buffer that the XSQLVARs point back at after the filling;
    // `offsets` the data offset of each column (not owned). The XSQLVARs point at slot 0.
    CDataStaticCursor(IscStatement* statement, XSQLDA* sqlda, int* offsets, int lengthRow,
                      char* rowBuffer);
    // Releases the stored blobs, frees the blocks; XSQLVARs still pointing into the store are
    // pointed back at the row buffer first.
    ~CDataStaticCursor();

    CDataStaticCursor(const CDataStaticCursor&) = delete;
    CDataStaticCursor& operator=(const CDataStaticCursor&) = delete;

    // Completes the row that the last fetch wrote into the current slot and moves the XSQLVARs
    // to the next free slot.
    void addRow();
    // Advances one row, allocating a block when the row falls past the allocated ones.
    char* nextPosition();
    void restoreOriginalAdressFieldsSqlDa();
    // Positions before 0-based row n, so that the next >> reads row n. False (nothing changes)
    // unless 0 <= n <= rows stored.
    bool current(int n);
    // Advances to the next stored row and copies it into `destination`; false when there is none.
    bool operator>>(char* destination);
    // Advances to the next stored row and copies `source` into it; false when there is none.
    bool operator<<(char* source);
    // The current stored row from or to a buffer; false when no stored row is current.
    bool copyToCurrentSqlda(char* source);
    bool copyToBuffer(char* destination);
    int getCountRowsStaticCursor() const { return countAllRows; }
    int getRowsInBlock() const { return rowsInBlock; }
    int getCountBlocks() const { return countBlocks; }
    // Address of stored row `row` (0-based); null when it is not stored.
    char* getRow(int row);

    int* offsetSqldata;            // not owned
    XSQLDA* sqlda;                 // not owned
    bool hasBlobOrArray;
    int rowsInBlock;
    int lengthRow;
    char** blocks;                 // block table, malloc'ed; null entry = not allocated
    int* rowsInBlocks;             // rows of each allocated block, 0 for the others
    int countBlocks;
    int countAllRows;
    int currentBlock;
    char* currentRow;
    char* sqldaBuffer;             // the Sqlda row buffer
    int indicatorsOffset;
    int minRow;
    int maxRow;
    int curRow;                    // -1 = before the first row
    short* blobArrayColumns;       // owned; null when there are none
    short countBlobArrayColumns;
    IscStatement* statement;       // not owned

private:
    char* slotAddress(int row) const;
    void ensureBlock(int block);
    void growBlockTable();
    void freeStorage();
    void pointVarsAt(char* row, bool zeroIndicators);
    void storeBlobsOfCurrentRow();
    // A CAttrArray holding the whole array whose id is in the row's slot.
    CAttrArray* readArray(XSQLVAR* var, char* slot);
    void dropObjects(char* row, int columns);
    void copyRowKeepingObjects(char* target, const char* source);
    bool stored(int row) const { return row >= 0 && row < countAllRows; }

    int columns;                   // columns of the layout the store was made for
    bool redirected;               // the XSQLVARs point into the store
};

}  // namespace MorvexLibrary
