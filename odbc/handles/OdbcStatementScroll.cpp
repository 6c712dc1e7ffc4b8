// OdbcStatement: scrolling over the client-side static cursor (every scrollable cursor and
// every catalog result set). The rowset start is kept by the statement (rowsetStart) and
// mirrored in the result set's position, which SQLSetPos moves within the rowset for
// SQLGetData; the next scroll goes on from the rowset start.
//
// Positions are 0-based row indexes; N is the number of rows of the result (at most
// SQL_ATTR_MAX_ROWS), R the rowset size.

#include <cstdint>
#include <cstring>

#include "access/SQLException.h"
#include "access/statements/ResultSet.h"
#include "odbc/convert/OdbcConvert.h"
#include "odbc/handles/OdbcDesc.h"
#include "odbc/handles/OdbcError.h"
#include "odbc/handles/OdbcStatement.h"

namespace TessaleoLibrary {

namespace {

// Where an orientation leads: a rowset start, or one of the two ends.
enum class Move { Start, BeforeFirst, AfterLast };

struct Target {
    Move move;
    SQLLEN start;
    bool beforeStartWarning;  // "01S06": a rowset cut at the first row
};

Target at(SQLLEN start, bool warning = false)
{
    return {Move::Start, start, warning};
}

const Target beforeFirstEnd = {Move::BeforeFirst, 0, false};
const Target afterLastEnd = {Move::AfterLast, 0, false};

// SQL_FETCH_ABSOLUTE: a positive offset counts from the first row, a negative one from the
// last; -1 is the last full rowset.
Target absoluteTarget(SQLLEN offset, SQLLEN rows, SQLLEN rowsetSize)
{
    if (offset >= 1)
        return at(offset - 1);
    if (offset == -1)
        return at(rows - rowsetSize > 0 ? rows - rowsetSize : 0);
    if (offset == 0)
        return beforeFirstEnd;
    if (rows < -offset)
        return rowsetSize < -offset ? beforeFirstEnd : at(0, true);
    return at(rows + offset);
}

// SQL_FETCH_RELATIVE: from the rowset start; from before the first row or after the last it
// counts as SQL_FETCH_ABSOLUTE toward the rows.
Target relativeTarget(SQLLEN offset, SQLLEN start, SQLLEN rows, SQLLEN rowsetSize,
                      bool atRowsetStart, bool beforeFirst, bool afterLast)
{
    if (!atRowsetStart) {
        if ((beforeFirst && offset > 0) || (afterLast && offset < 0))
            return absoluteTarget(offset, rows, rowsetSize);
        if (beforeFirst)
            return beforeFirstEnd;
        if (afterLast)
            return afterLastEnd;
        return at(start + offset);
    }
    if (start == 0 && offset < 0)
        return beforeFirstEnd;
    SQLLEN first = start + offset;
    if (start < 1 || first >= 0)
        return first > rows ? afterLastEnd : at(first);
    return rowsetSize < -offset ? beforeFirstEnd : at(0, true);
}

}  // namespace

void OdbcStatement::setRowsetStart(SQLLEN start)
{
    rowsetStart = static_cast<SQLULEN>(start);
    resultSet->setPosRowInSet(static_cast<int>(start));
}

SQLRETURN OdbcStatement::sqlFetchScrollCursorStatic(int orientation, SQLLEN offset)
{
    SQLULEN localCount;
    SQLULEN* rowsFetched = ird->rowsProcessedPtr ? ird->rowsProcessedPtr : &localCount;
    const SQLLEN rowsetSize = ard->arraySize ? static_cast<SQLLEN>(ard->arraySize) : 1;
    SQLLEN rows = resultSet->getCountRowsStaticCursor();
    if (maxRows != 0 && static_cast<SQLULEN>(rows) > maxRows)
        rows = static_cast<SQLLEN>(maxRows);
    const SQLLEN start = static_cast<SQLLEN>(rowsetStart);

    Target target = at(start);
    switch (orientation) {
    case SQL_FETCH_NEXT:
        if (endOfData && start == rows - 1) {
            // Already past the last rowset.
            resultSet->afterLast();
            *rowsFetched = 0;
            rowsInRowset = 0;
            return SQL_NO_DATA;
        }
        // From before the first row the next rowset is the first.
        target = at(resultSet->isBeforeFirst() ? 0 : start + static_cast<SQLLEN>(lastRowsetSize));
        break;
    case SQL_FETCH_FIRST:
        target = at(0);
        break;
    case SQL_FETCH_LAST:
        if (rows != 0)
            target = at(rows - rowsetSize > 0 ? rows - rowsetSize : 0);
        break;
    case SQL_FETCH_PRIOR:
        if (rows == 0 || start < 1) {
            resultSet->beforeFirst();
            setRowsetStart(0);
            lastRowsetSize = 0;
            *rowsFetched = 0;
            rowsInRowset = 0;
            return SQL_NO_DATA;
        }
        target = at(start - rowsetSize + (resultSet->isAfterLast() ? 1 : 0));
        if (target.start < 0)
            target = at(0, true);
        break;
    case SQL_FETCH_ABSOLUTE:
        target = absoluteTarget(offset, rows, rowsetSize);
        break;
    case SQL_FETCH_RELATIVE:
        target = relativeTarget(offset, start, rows, rowsetSize, resultSet->isCurrRowsetStart(),
                                resultSet->isBeforeFirst(), resultSet->isAfterLast());
        break;
    case SQL_FETCH_BOOKMARK: {
        if (!fetchBookmarkPtr && fetchMode == 3 && applicationOdbcVersion() == SQL_OV_ODBC3)
            return sqlReturn(SQL_ERROR, "HY111", "Invalid bookmark value");
        // Bookmarks are row numbers from 1; the low 32 bits of the cell hold them.
        int32_t bookmark = 0;
        if (fetchBookmarkPtr)
            std::memcpy(&bookmark, fetchBookmarkPtr, sizeof bookmark);
        SQLLEN first = bookmark + offset - 1;
        target = first < 0 ? beforeFirstEnd : first >= rows ? afterLastEnd : at(first);
        break;
    }
    default:
        return sqlReturn(SQL_ERROR, "HY106", "Fetch type out of range");
    }

    if (target.move == Move::BeforeFirst) {
        resultSet->beforeFirst();
        setRowsetStart(0);
        lastRowsetSize = 0;
    } else if (target.move == Move::AfterLast) {
        resultSet->afterLast();
        setRowsetStart(rows > 0 ? rows - 1 : 0);
    }
    if (target.move != Move::Start) {
        *rowsFetched = 0;
        rowsInRowset = 0;
        return SQL_NO_DATA;
    }
    return deliverStaticRowset(target.start, target.beforeStartWarning, rows, rowsetSize,
                               rowsFetched);
}

SQLRETURN OdbcStatement::deliverStaticRowset(SQLLEN start, bool beforeStartWarning, SQLLEN rows,
                                             SQLLEN rowsetSize, SQLULEN* rowsFetched)
{
    lastRowsetSize = static_cast<SQLULEN>(rowsetSize);
    if (start < 0 || rows == 0) {
        resultSet->beforeFirst();
        setRowsetStart(0);
        *rowsFetched = 0;
        rowsInRowset = 0;
        return SQL_NO_DATA;
    }
    if (start >= rows) {
        resultSet->afterLast();
        setRowsetStart(rows - 1);
        *rowsFetched = 0;
        rowsInRowset = 0;
        return SQL_NO_DATA;
    }
    setRowsetStart(start);
    resultSet->currRowsetStart();
    endOfData = false;
    rowNumber = static_cast<SQLULEN>(start);
    const SQLLEN covered = rows - start < rowsetSize ? rows - start : rowsetSize;

    RowOffsets cells(convert);
    if (retrieveData != SQL_RD_ON) {
        // Positioned only: the bookmark of the rowset's first row is given.
        setZeroColumn(0, cells, static_cast<int>(start));
        *rowsFetched = 0;
        rowsInRowset = static_cast<SQLULEN>(covered);
        rowInRowset = 0;
        if (beforeStartWarning)
            postError("01S06",
                      JString("Attempt to fetch before the result set returned the first rowset"));
        return sqlSuccess();
    }

    SQLUSMALLINT* status = ird->arrayStatusPtr;
    SQLULEN delivered = 0;
    SQLULEN failed = 0;
    try {
        resultSet->setCurrentRowInBufferStaticCursor(static_cast<int>(start));
        while (static_cast<SQLLEN>(delivered) < rowsetSize &&
               static_cast<SQLLEN>(rowNumber) < rows) {
            resultSet->copyNextSqldaFromBufferStaticCursor();
            ++currentFetched;
            ++rowNumber;
            int code = returnRow(delivered, cells);
            if (code < 0)
                ++failed;
            if (status)
                status[delivered] = code == 0 ? SQL_ROW_SUCCESS
                                    : code == 1 ? SQL_ROW_SUCCESS_WITH_INFO
                                                : SQL_ROW_ERROR;
            ++delivered;
        }
    } catch (MorvexLibrary::SQLException& exception) {
        OdbcError* error = postError("HY000", exception);
        error->setRowNumber(static_cast<SQLLEN>(delivered) + 1);
        *rowsFetched = delivered;
        rowsInRowset = 0;
        return SQL_ERROR;
    }
    *rowsFetched = delivered;
    rowsInRowset = delivered;
    rowInRowset = 0;
    if (static_cast<SQLLEN>(delivered) < rowsetSize) {
        endOfData = delivered == 0 || static_cast<SQLLEN>(rowNumber) == rows;
        if (delivered == 0 && endOfData) {
            resultSet->afterLast();
            return SQL_NO_DATA;
        }
    }
    if (beforeStartWarning)
        postError("01S06",
                  JString("Attempt to fetch before the result set returned the first rowset"));
    return finishRowset(delivered, failed, static_cast<SQLULEN>(rowsetSize));
}

}  // namespace TessaleoLibrary
