// OdbcStatement: column bindings (SQLBindCol and their completion when the columns are known),
// SQLGetData and SQLSetPos.
//
// A column binding is a CBindColumn {column, IRD record, ARD record} in listBindOut, ordered by
// column; the conversion chosen for it is kept in the IRD record. SQLGetData targets are records
// of their own descriptor (getDataDesc), bound in listBindGetData by column number, with the
// conversion in the target record.

#include <cstdio>
#include <vector>

#include "access/SQLException.h"
#include "access/statements/ResultSet.h"
#include "odbc/convert/OdbcConvert.h"
#include "odbc/handles/OdbcConnection.h"
#include "odbc/handles/OdbcDesc.h"
#include "odbc/handles/OdbcStatement.h"

namespace TessaleoLibrary {

namespace {

// The C types an application may bind or read.
bool isApplicationType(int type)
{
    switch (type) {
    case SQL_C_CHAR:
    case SQL_C_NUMERIC:
    case SQL_DECIMAL:
    case SQL_C_LONG:
    case SQL_C_SHORT:
    case SQL_C_FLOAT:
    case SQL_C_DOUBLE:
    case SQL_C_DATE:
    case SQL_C_TIME:
    case SQL_C_TIMESTAMP:
    case SQL_C_TYPE_DATE:
    case SQL_C_TYPE_TIME:
    case SQL_C_TYPE_TIMESTAMP:
    case SQL_C_DEFAULT:
    case SQL_C_UTINYINT:
    case SQL_C_UBIGINT:
    case SQL_C_STINYINT:
    case SQL_C_SBIGINT:
    case SQL_C_ULONG:
    case SQL_C_USHORT:
    case SQL_C_SLONG:
    case SQL_C_SSHORT:
    case SQL_C_GUID:
    case SQL_C_WCHAR:
    case SQL_C_BIT:
    case SQL_C_TINYINT:
    case SQL_C_BINARY:
        return true;
    default:
        // The interval codes are consecutive in the ODBC headers, so a range test covers the
        // thirteen of them, from a single year field to minute-to-second.
        return type >= SQL_C_INTERVAL_YEAR && type <= SQL_C_INTERVAL_MINUTE_TO_SECOND;
    }
}

SQLRETURN invalidType(OdbcStatement* statement, int type)
{
    char text[64];
    snprintf(text, sizeof text, "Invalid application buffer type (%d)", type);
    return statement->sqlReturn(SQL_ERROR, "HY003", text);
}

}  // namespace

// The application's binding goes into the ARD record first. If the result columns are already
// known, the conversion is chosen at once and a bad pair is refused here; otherwise the record
// waits, unprepared, until rebindColumn completes it. The argument checks come before any change,
// so a call they refuse leaves the earlier binding as it was.
SQLRETURN OdbcStatement::sqlBindCol(int column, int targetType, SQLPOINTER targetValue,
                                    SQLLEN bufferLength, SQLLEN* strLenOrInd)
{
    clearErrors();
    if (column < 0)
        return sqlReturn(SQL_ERROR, "07009", "Invalid descriptor index");
    if (!isApplicationType(targetType))
        return invalidType(this, targetType);
    if (bufferLength < 0)
        return sqlReturn(SQL_ERROR, "HY090", "Invalid string or buffer length");
    // The upper limit can be tested only once the IRD is defined. Before that any column number is
    // accepted, and rebindColumn later passes over those beyond the result's last column.
    if (ird->isDefined() && column > ird->count)
        return sqlReturn(SQL_ERROR, "07009", "Invalid descriptor index");

    DescRecord* record = ard->getDescRecord(column);
    record->parameterType = SQL_PARAM_OUTPUT;
    record->type = static_cast<short>(targetType);
    record->conciseType = static_cast<short>(targetType);
    // Two null pointers still leave a defined record; bulkInsert looks at the pointers themselves
    // to treat such a column as unbound.
    record->dataPtr = targetValue;
    record->indicatorPtr = strLenOrInd;
    record->length = bufferLength;
    record->scale = 0;
    record->isDefined = true;
    // Clearing this flag marks the record as still lacking a conversion, which is what
    // rebindColumn looks for.
    record->isPrepared = false;
    record->elementSize = bufferLength;

    if (ird->isDefined()) {
        if (column == 0)
            prepareBookmarkColumn(record);
        bool converts = bindOutputColumn(column, record);
        // Choosing defaults may rewrite fields of the record, so the application's length is put
        // back afterwards.
        record->length = bufferLength;
        if (!converts) {
            // A pair without a conversion is refused now, not at every fetch.
            removeBindColumn(column);
            // An undefined record is skipped by rebindColumn and counts as unbound in bulkInsert,
            // so the refused binding cannot come back later.
            record->isDefined = false;
            record->isPrepared = false;
            delete auxiliaryStatement;
            auxiliaryStatement = nullptr;
            return sqlReturn(SQL_ERROR, "07006", "Restricted data type attribute violation");
        }
    }
    // The auxiliary INSERT holds its own copies of the ARD records, taken when it was made. Any
    // change of binding makes them stale, so it is dropped and the next bulkInsert builds another.
    delete auxiliaryStatement;
    auxiliaryStatement = nullptr;
    return sqlSuccess();
}

// Makes the statement's own rowNumber and bookmarkIndicator the source of column 0, so the
// ordinary conversion can deliver a bookmark. It must run before the conversion for column 0 is
// used; sqlGetData relies on this link when it changes rowNumber for a moment.
void OdbcStatement::prepareBookmarkColumn(DescRecord* appRecord)
{
    DescRecord* impl = ird->getDescRecord(0);
    impl->dataPtr = &rowNumber;
    impl->indicatorPtr = &bookmarkIndicator;
    appRecord->initZeroColumn();
}

// Completes one binding: resolves a default C type, picks the conversion, settles the element size
// and lists the pair. Answers false only when no conversion exists for the pair; by then the pair
// is already listed, and sqlBindCol takes it out again.
bool OdbcStatement::bindOutputColumn(int column, DescRecord* app)
{
    // Without output metadata nothing can be chosen yet. The record stays unprepared, so this true
    // means "not refused" rather than "bound".
    if (!ird->metaDataOut)
        return true;
    DescRecord* impl = ird->getDescRecord(column);
    if (column == 0) {
        app->setDefault(impl);
        impl->isZeroColumn = true;
        app->isZeroColumn = true;
    } else {
        if (!impl->isDefined)
            ird->defFromMetaDataOut(column, impl);
        if (app->conciseType == SQL_C_DEFAULT) {
            impl->setDefault(app);
            app->conciseType = OdbcDesc::getDefaultFromSQLToConciseType(impl->type, 0);
        }
    }
    // This has to follow the default handling above, since the choice depends on the final concise
    // type.
    impl->fnConv = convert->getAdressFunction(impl, app);

    // For text and binary the element size is the buffer length the application gave. For the
    // other types that length does not count, and the size comes from the C type.
    switch (app->conciseType) {
    case SQL_C_CHAR:
    case SQL_C_WCHAR:
    case SQL_C_BINARY:
        if (app->elementSize == 0 && app->dataPtr) {
            postError("HY090", JString("Invalid string or buffer length"));
            app->elementSize = OdbcDesc::getConciseSize(app->conciseType, app->length);
        }
        break;
    default:
        app->elementSize = OdbcDesc::getConciseSize(app->conciseType, app->length);
        break;
    }
    addBindColumn(column, impl, app);
    impl->isPrepared = true;
    app->isPrepared = true;
    return impl->fnConv != &OdbcConvert::notYetImplemented;
}

// Keeps one entry per column: the slot found or made for the number is overwritten, so binding a
// column again replaces its pair. A negative answer of the search is the complement of the
// position, so -1 stands for slot 0 and -4 for slot 3.
void OdbcStatement::addBindColumn(int column, DescRecord* implRecord, DescRecord* appRecord)
{
    CBindColumn binding(column, implRecord, appRecord);
    int index = listBindOut->SearchAndInsert(&binding);
    if (index < 0)
        index = ~index;
    *(*listBindOut)[index] = binding;
}

// Rebuilds the list without the column: with 1, 2 and 3 bound, removing 2 empties the list and
// adds 1 and 3 again. A column that is not listed leaves the same bindings.
void OdbcStatement::removeBindColumn(int column)
{
    // The bindings own nothing: the others are kept and put back in order.
    std::vector<CBindColumn> kept;
    for (int i = 0; i < listBindOut->GetCount(); ++i) {
        const CBindColumn* binding = (*listBindOut)[i];
        if (binding->number != column)
            kept.push_back(*binding);
    }
    listBindOut->removeAll();
    for (const CBindColumn& binding : kept)
        addBindColumn(binding.number, binding.implRecord, binding.appRecord);
}

// Completes the bindings made before the result's columns were known. Records already prepared are
// left alone, so calling it again does no further work on them.
void OdbcStatement::rebindColumn()
{
    int columns = ird->count;
    if (columns == 0)
        return;
    DescRecord* bookmark = ard->findRecord(0);
    if (bookmark && bookmark->isDefined && !bookmark->isPrepared) {
        prepareBookmarkColumn(bookmark);
        SQLLEN length = bookmark->length;
        bindOutputColumn(0, bookmark);
        bookmark->length = length;
    }
    // Only columns present on both sides are completed: with 3 result columns and bindings up to
    // 5, the loop stops at 3 and records 4 and 5 stay unprepared.
    int last = columns < ard->count ? columns : ard->count;
    for (int column = 1; column <= last; ++column) {
        DescRecord* record = ard->findRecord(column);
        if (record && record->isDefined && !record->isPrepared) {
            SQLLEN length = record->length;
            bindOutputColumn(column, record);
            record->length = length;
        }
    }
}

// --- SQLGetData ---

SQLRETURN OdbcStatement::sqlGetData(int column, int targetType, SQLPOINTER targetValue,
                                    SQLLEN bufferLength, SQLLEN* strLenOrInd)
{
    clearErrors();
    if (!resultSet)
        return sqlReturn(SQL_ERROR, "24000", "Invalid cursor state");
    if (column < 0 || (ird->isDefined() && column > ird->count))
        return sqlReturn(SQL_ERROR, "07009", "Invalid descriptor index");
    // SQL_ARD_TYPE is no buffer type itself; it asks for the type of the column's ARD record,
    // which is copied further down.
    if (targetType != SQL_ARD_TYPE && !isApplicationType(targetType))
        return invalidType(this, targetType);
    if (bufferLength < 0)
        return sqlReturn(SQL_ERROR, "HY090", "Invalid string or buffer length");
    // A row must be in hand: not before the first fetch, nor after the end.
    if (fetchMode == 0 || rowsInRowset == 0)
        return sqlReturn(SQL_ERROR, "24000", "Invalid cursor state");
    // A forward-only cursor holds the last row of its rowset only: another row of a block is
    // not read as if it were that one.
    if (!staticCursorInUse && rowInRowset + 1 != rowsInRowset)
        return sqlReturn(SQL_ERROR, "HY109", "Invalid cursor position");

    // The list and its descriptor are created together at the first call, so testing one covers
    // both. They are kept apart from the SQLBindCol bindings, which SQLGetData must not disturb.
    if (!listBindGetData) {
        listBindGetData = new ListBindColumn(bindListSize);
        getDataDesc = connection->allocDescriptor(odtGetData);
        if (ird->count > 0)
            getDataDesc->getDescRecord(ird->count, false);
    }
    DescRecord* record = getDataDesc->getDescRecord(column);
    // The same type as last time keeps its conversion, so a long value can be read in pieces over
    // several calls. The type compared is the one requested, not conciseType, because
    // SQL_C_DEFAULT is replaced there by the resolved type. A record whose preparation failed is
    // still unprepared and is tried again.
    if (record->getDataCType == targetType) {
        if (!record->isPrepared && prepareGetData(column, record) != 0)
            return SQL_ERROR;
    } else {
        record->parameterType = SQL_PARAM_OUTPUT;
        if (targetType == SQL_ARD_TYPE) {
            *record = ard->findRecord(column);
        } else {
            record->type = static_cast<short>(targetType);
            record->conciseType = static_cast<short>(targetType);
            record->length = bufferLength;
        }
        // Set after the ARD record may have been copied over this one, so that the copy cannot
        // replace the requested type.
        record->getDataCType = static_cast<short>(targetType);
        record->isPrepared = false;
        if (prepareGetData(column, record) != 0)
            return SQL_ERROR;
    }
    // The buffer may differ at each call even when the conversion is reused, so the target is set
    // every time, after the preparation that may overwrite these fields.
    record->dataPtr = targetValue;
    record->length = bufferLength;
    record->indicatorPtr = strLenOrInd;

    // With SQL_RD_OFF the target is recorded but no value is delivered, and the call still
    // succeeds.
    if (retrieveData == SQL_RD_ON) {
        try {
            convert->setBindOffsetPtrFrom(dataOffsetPtr, nullptr);
            if (staticCursorInUse)
                resultSet->getDataFromStaticCursor(column);
            convert->setBindOffsetPtrTo(nullptr, nullptr);
            CBindColumn* binding = (*listBindGetData)[column];
            // The bookmark of the row in hand: a static cursor's position, a forward cursor's
            // row number.
            SQLULEN savedRowNumber = rowNumber;
            // The conversion reads column 0 through the pointer to rowNumber, so the static
            // cursor's position is lent to it for this one call. Positions count from 0 and
            // bookmarks from 1: position 6 gives bookmark 7.
            if (column == 0 && staticCursorInUse)
                rowNumber = static_cast<SQLULEN>(resultSet->getPosRowInSet()) + 1;
            int code = (convert->*record->fnConv)(binding->implRecord, record);
            rowNumber = savedRowNumber;
            if (code == SQL_NO_DATA)
                return SQL_NO_DATA;
            if (code == -1)
                return SQL_ERROR;
            if (code == 1)
                return SQL_SUCCESS_WITH_INFO;
        } catch (MorvexLibrary::SQLException& exception) {
            postError("HY000", exception);
            return SQL_ERROR;
        }
    }
    return sqlSuccess();
}

// Readies a SQLGetData target: resolves its type, picks the conversion and enters the pair under
// its column number. Returns 0, or -1 with the diagnostic already posted, so the caller only has
// to return SQL_ERROR.
int OdbcStatement::prepareGetData(int column, DescRecord* app)
{
    if (ird->isDefined()) {
        if (column > ird->count) {
            postError("07009", JString("Invalid descriptor index"));
            return -1;
        }
        if (column == 0)
            prepareBookmarkColumn(app);
    }
    DescRecord* impl = ird->getDescRecord(column);
    if (column == 0) {
        app->setDefault(impl);
        impl->isZeroColumn = true;
        app->isZeroColumn = true;
    } else {
        if (!impl->isDefined)
            ird->defFromMetaDataOut(column, impl);
        if (app->conciseType == SQL_C_DEFAULT) {
            // The assignment below replaces the whole record with the column's IRD record, so the
            // application's pointers and length are saved first and put back after it.
            void* data = app->dataPtr;
            void* indicator = app->indicatorPtr;
            SQLLEN length = app->length;
            *app = impl;
            app->dataPtr = data;
            app->indicatorPtr = indicator;
            app->length = length;
            app->conciseType = OdbcDesc::getDefaultFromSQLToConciseType(impl->type, length);
        }
    }
    // The conversion is kept in the target record, not in the IRD record, because a column that is
    // also bound by SQLBindCol has its own conversion there.
    app->fnConv = convert->getAdressFunction(impl, app);
    if (app->fnConv == &OdbcConvert::notYetImplemented) {
        postError("07006", JString("Restricted data type attribute violation"));
        return -1;
    }
    // A column read again with another type starts again from its beginning.
    impl->currentFetched = ~currentFetched;
    app->isPrepared = true;
    *(*listBindGetData)(column) = CBindColumn(column, impl, app);
    return 0;
}

// --- SQLSetPos ---

SQLRETURN OdbcStatement::sqlSetPos(SQLSETPOSIROW row, int operation, int)
{
    // The diagnostics of the fetch stay: SQLSetPos adds to them.
    if (!resultSet)
        return sqlReturn(SQL_ERROR, "24000", "Invalid cursor state");
    if (operation != SQL_POSITION)
        return sqlReturn(SQL_ERROR, "HYC00", "Optional feature not implemented");
    // Rows count from 1 within the rowset in hand; 0 is the rowset itself, at its first row.
    if (row > rowsInRowset)
        return sqlReturn(SQL_ERROR, "HY107", "Row value out of range");
    // Rows 0 and 1 both give index 0. On a forward-only cursor with a rowset of 10, only row 10
    // passes the test below; row 0 passes only when the rowset has one row.
    SQLULEN index = row == 0 ? 0 : row - 1;
    if (staticCursorInUse) {
        // The cursor's position counts from 0 over the whole result: with rowsetStart 20, row 3 of
        // the rowset is position 22.
        resultSet->setPosRowInSet(static_cast<int>(rowsetStart + index));
    } else if (index + 1 != rowsInRowset) {
        // A forward-only cursor holds only the last row it fetched.
        return sqlReturn(SQL_ERROR, "HY109", "Invalid cursor position");
    }
    // sqlGetData compares this index with the rowset's size to tell whether a forward-only cursor
    // still holds the row.
    rowInRowset = index;
    // The count moves on as for a newly fetched row, so the mark left in a column's record by
    // earlier reads no longer matches it.
    ++currentFetched;
    // The records kept from earlier calls are not this call's warnings.
    return SQL_SUCCESS;
}

}  // namespace TessaleoLibrary
