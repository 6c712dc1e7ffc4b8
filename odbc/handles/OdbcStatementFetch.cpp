// OdbcStatement: fetching rowsets into the bound columns: SQLFetch, SQLFetchScroll and
// SQLExtendedFetch over a forward-only server cursor and over the client-side static cursor,
// the rows-fetched count, the row status array and the bookmark column.
//
// Row addressing. Row r of a rowset lies at the bound address plus the application's bind
// offset (SQL_ATTR_ROW_BIND_OFFSET_PTR) plus, with row-wise binding (a bind type, i.e. the size
// of the application's row struct), r x bind type for data and indicator alike; with
// column-wise binding r x the column's element size for the data and r x sizeof(SQLLEN) for the
// indicator.
//
// Row status: each delivered row is SQL_ROW_SUCCESS, SQL_ROW_SUCCESS_WITH_INFO when a value of
// it was cut, or SQL_ROW_ERROR when a value could not be converted (that value's cell keeps
// what it held); the entries after the last delivered row up to the rowset size are
// SQL_ROW_NOROW. A rowset whose every row failed answers SQL_ERROR.
//
// SQL_ATTR_MAX_ROWS limits the rows of the result as a whole, whatever the binding.

#include "access/SQLException.h"
#include "access/statements/ResultSet.h"
#include "odbc/convert/OdbcConvert.h"
#include "odbc/handles/OdbcDesc.h"
#include "odbc/handles/OdbcError.h"
#include "odbc/handles/OdbcStatement.h"

namespace TessaleoLibrary {

namespace {

SQLUSMALLINT rowStatus(int code)
{
    switch (code) {
    case 0:
        return SQL_ROW_SUCCESS;
    case 1:
        return SQL_ROW_SUCCESS_WITH_INFO;
    default:
        return SQL_ROW_ERROR;
    }
}

}  // namespace

OdbcStatement::RowOffsets::RowOffsets(OdbcConvert* convert) : convert(convert)
{
    convert->setBindOffsetPtrTo(&data, &indicator);
}

OdbcStatement::RowOffsets::~RowOffsets()
{
    convert->setBindOffsetPtrTo(nullptr, nullptr);
}

bool OdbcStatement::getSchemaFetchData() const
{
    // A bind offset alone does not make the binding row-wise: column-wise arrays at an offset
    // still step by their element size.
    return ard->bindType != SQL_BIND_BY_COLUMN;
}

SQLRETURN OdbcStatement::sqlFetch()
{
    clearErrors();
    if (!resultSet)
        return sqlReturn(SQL_ERROR, "24000", "Invalid cursor state");
    if (cancelRequested) {
        releaseResultSet();
        return sqlReturn(SQL_ERROR, "S1008", "Operation canceled");
    }
    if (fetchMode == 0) {
        startFetching(1);
        rebindColumn();
    }
    rowWiseFetch = getSchemaFetchData();
    if (staticCursorInUse)
        return sqlFetchScrollCursorStatic(SQL_FETCH_NEXT, 1);
    return fetchData();
}

SQLRETURN OdbcStatement::sqlFetchScroll(int orientation, SQLLEN offset)
{
    clearErrors();
    if (!resultSet)
        return sqlReturn(SQL_ERROR, "24000", "Invalid cursor state");
    if (fetchMode == 0) {
        startFetching(3);
        rebindColumn();
    }
    if (cancelRequested) {
        releaseResultSet();
        return sqlReturn(SQL_ERROR, "S1008", "Operation canceled");
    }
    if (!staticCursorInUse && orientation != SQL_FETCH_NEXT)
        return sqlReturn(SQL_ERROR, "HY106", "Fetch type out of range");
    rowWiseFetch = getSchemaFetchData();
    if (staticCursorInUse)
        return sqlFetchScrollCursorStatic(orientation, offset);
    return fetchData();
}

SQLRETURN OdbcStatement::sqlExtendedFetch(int orientation, SQLLEN offset, SQLULEN* rowCount,
                                          SQLUSMALLINT* rowStatusArray)
{
    clearErrors();
    if (!resultSet)
        return sqlReturn(SQL_ERROR, "24000", "Invalid cursor state");
    if (cancelRequested) {
        releaseResultSet();
        return sqlReturn(SQL_ERROR, "S1008", "Operation canceled");
    }
    if (fetchMode == 0) {
        startFetching(2);
        rebindColumn();
    }
    if (!staticCursorInUse && orientation != SQL_FETCH_NEXT)
        return sqlReturn(SQL_ERROR, "HY106", "Fetch type out of range");
    rowWiseFetch = getSchemaFetchData();
    // The call's own count and status cells serve this call only: the application's
    // SQL_ATTR_ROWS_FETCHED_PTR and SQL_ATTR_ROW_STATUS_PTR are put back afterwards.
    SQLULEN* savedRowsProcessed = ird->rowsProcessedPtr;
    SQLUSMALLINT* savedStatus = ird->arrayStatusPtr;
    ird->rowsProcessedPtr = rowCount;
    ird->arrayStatusPtr = rowStatusArray;
    SQLRETURN result = staticCursorInUse ? sqlFetchScrollCursorStatic(orientation, offset)
                                         : fetchData();
    ird->rowsProcessedPtr = savedRowsProcessed;
    ird->arrayStatusPtr = savedStatus;
    return result;
}

void OdbcStatement::startFetching(int mode)
{
    fetchMode = mode;
    convert->setBindOffsetPtrFrom(dataOffsetPtr, nullptr);
    staticCursorInUse = isStaticCursor();
    rowsetStart = 0;
    rowsInRowset = 0;
}

int OdbcStatement::returnRow(SQLULEN row, RowOffsets& cells)
{
    const SQLLEN base = ard->bindOffsetPtr ? *ard->bindOffsetPtr : 0;
    const SQLLEN bindType = ard->bindType;
    if (rowWiseFetch) {
        cells.data = base + static_cast<SQLLEN>(row) * bindType;
        cells.indicator = cells.data;
    } else {
        cells.indicator = base + static_cast<SQLLEN>(row * sizeof(SQLLEN));
    }
    int result = 0;
    convert->boundColumnMode = true;
    const int count = listBindOut->GetCount();
    CBindColumn* bindings = listBindOut->GetRoot();
    for (int i = 0; i < count; ++i) {
        CBindColumn& binding = bindings[i];
        if (!rowWiseFetch)
            cells.data = base + static_cast<SQLLEN>(row) * binding.appRecord->elementSize;
        int code = (convert->*binding.implRecord->fnConv)(binding.implRecord, binding.appRecord);
        if (code == 0 || code == SQL_NO_DATA)
            continue;
        markConversionRecords(row, binding.number);
        if (code == 1) {
            if (result == 0)
                result = 1;
        } else {
            result = -1;
        }
    }
    convert->boundColumnMode = false;
    return result;
}

void OdbcStatement::markConversionRecords(SQLULEN row, int column)
{
    for (OdbcError* error = errors; error; error = error->next)
        if (error->rowNumber == 0 && error->columnNumber == 0) {
            error->setRowNumber(static_cast<SQLLEN>(row) + 1);
            error->columnNumber = column;
        }
}

void OdbcStatement::setZeroColumn(SQLULEN row, RowOffsets& cells, int bookmark)
{
    if (listBindOut->GetCount() == 0 || (*listBindOut)[0]->number != 0)
        return;
    DescRecord* app = (*listBindOut)[0]->appRecord;
    const SQLLEN base = ard->bindOffsetPtr ? *ard->bindOffsetPtr : 0;
    if (rowWiseFetch) {
        cells.data = base + static_cast<SQLLEN>(row) * ard->bindType;
        cells.indicator = cells.data;
    } else {
        cells.data = base + static_cast<SQLLEN>(row) * app->elementSize;
        cells.indicator = base + static_cast<SQLLEN>(row * sizeof(SQLLEN));
    }
    convert->setZeroColumn(app, bookmark);
}

SQLRETURN OdbcStatement::finishRowset(SQLULEN delivered, SQLULEN failed, SQLULEN rowsetSize)
{
    if (SQLUSMALLINT* status = ird->arrayStatusPtr)
        for (SQLULEN row = delivered; row < rowsetSize; ++row)
            status[row] = SQL_ROW_NOROW;
    if (delivered > 0 && failed == delivered)
        return SQL_ERROR;
    return sqlSuccess();
}

SQLRETURN OdbcStatement::fetchData()
{
    SQLULEN localCount;
    SQLULEN* rowsFetched = ird->rowsProcessedPtr ? ird->rowsProcessedPtr : &localCount;
    const SQLULEN rowsetSize = ard->arraySize ? ard->arraySize : 1;
    SQLUSMALLINT* status = ird->arrayStatusPtr;
    if (endOfData) {
        *rowsFetched = 0;
        rowsInRowset = 0;
        return SQL_NO_DATA;
    }
    RowOffsets cells(convert);
    SQLULEN delivered = 0;
    SQLULEN failed = 0;
    try {
        while (delivered < rowsetSize) {
            if (maxRows != 0 && rowNumber >= maxRows) {
                endOfData = true;
                break;
            }
            if (!(resultSet->*fetchNext)())
                break;
            ++currentFetched;
            ++rowNumber;
            int code = retrieveData == SQL_RD_ON ? returnRow(delivered, cells) : 0;
            if (code < 0)
                ++failed;
            if (status)
                status[delivered] = rowStatus(code);
            ++delivered;
        }
    } catch (MorvexLibrary::SQLException& exception) {
        OdbcError* error = postError("HY000", exception);
        error->setRowNumber(static_cast<SQLLEN>(delivered) + 1);
        if (status && delivered < rowsetSize)
            status[delivered] = SQL_ROW_ERROR;
        *rowsFetched = delivered;
        rowsInRowset = 0;
        return SQL_ERROR;
    }
    *rowsFetched = delivered;
    rowsInRowset = delivered;
    rowInRowset = 0;
    if (delivered == 0) {
        endOfData = true;
        return SQL_NO_DATA;
    }
    // Without data retrieval the bookmark of the last row passed is still given, in that
    // row's element.
    if (retrieveData != SQL_RD_ON)
        setZeroColumn(delivered - 1, cells, static_cast<int>(rowNumber) - 1);
    if (delivered < rowsetSize)
        endOfData = true;
    return finishRowset(delivered, failed, rowsetSize);
}

}  // namespace TessaleoLibrary
