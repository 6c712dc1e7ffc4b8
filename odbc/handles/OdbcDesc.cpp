/*
 * Keeps the records of an ODBC descriptor and fills those of the implementation roles from the
 * server's metadata. Records come into being through getDescRecord, which grows the pointer array,
 * raises count and creates the record, while findRecord only looks. For an implementation
 * descriptor, setDefaultImplDesc has to run first, since it stores the metadata and makes the
 * records that updateDefinedOut or updateDefinedIn then fill. The connection is told before
 * records are deleted, because statements hold bindings into them. The static functions map SQL
 * types to C types and sizes without touching a descriptor.
 */
#include "odbc/handles/OdbcDesc.h"

#include <cstring>
#include <new>

#include "access/statements/HeadSqlVar.h"
#include "access/statements/StatementMetaData.h"
#include "odbc/handles/OdbcConnection.h"

namespace TessaleoLibrary {

namespace {

// What literals of an SQL type are written between, as the type information reports it.
struct LiteralQuotes {
    const char* prefix;
    const char* suffix;
};

// Date, time and timestamp literals use the ODBC escape syntax, so a time reads {t'10:30:00'}.
// Types without a case get two empty strings, not null.
LiteralQuotes literalQuotes(int sqlType)
{
    switch (sqlType) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR:
        return {"'", "'"};
    case SQL_DATE:
    case SQL_TYPE_DATE:
        return {"{d'", "'}"};
    case SQL_TIME:
    case SQL_TYPE_TIME:
        return {"{t'", "'}"};
    case SQL_TIMESTAMP:
    case SQL_TYPE_TIMESTAMP:
        return {"{ts'", "'}"};
    default:
        return {"", ""};
    }
}

// Lets defFromMetaData assign metadata texts without a null test at each field. A null label
// becomes an empty name, which then counts as SQL_UNNAMED.
const char* orEmpty(const char* text)
{
    return text ? text : "";
}

}  // namespace

// An IRD alone starts with headDefined false, as it has nothing to describe until
// setDefaultImplDesc finds columns. The record array is first allocated by getDescRecord.
OdbcDesc::OdbcDesc(OdbcDescType type, OdbcConnection* connection)
    : allocType(SQL_DESC_ALLOC_AUTO),
      arraySize(1),
      arrayStatusPtr(nullptr),
      bindOffsetPtr(nullptr),
      bindType(0),
      count(0),
      rowsProcessedPtr(nullptr),
      connection(connection),
      metaDataIn(nullptr),
      metaDataOut(nullptr),
      descType(type),
      recordsCount(0),
      records(nullptr),
      headDefined(type != odtImplementationRow)
{
}

// When records exist, removeRecords calls the connection once more after descriptorDeleted, so a
// non-null connection has to stay alive until this destructor ends.
OdbcDesc::~OdbcDesc()
{
    if (connection)
        connection->descriptorDeleted(this);
    removeRecords();
}

OdbcConnection* OdbcDesc::getConnection()
{
    return connection;
}

int OdbcDesc::getType()
{
    return 3;
}

bool OdbcDesc::isApplicationRole() const
{
    return descType == odtApplication || descType == odtApplicationParameter ||
           descType == odtApplicationRow;
}

bool OdbcDesc::isImplementationRole() const
{
    return descType == odtImplementationParameter || descType == odtImplementationRow;
}

// The array never shrinks here. The trailing parentheses zero the new slots, which getDescRecord
// reads as records not made yet. Only pointers move, so addresses of existing records stay valid.
void OdbcDesc::growRecords(int capacity)
{
    if (capacity <= recordsCount)
        return;
    DescRecord** grown = new DescRecord*[capacity]();
    if (records)
        std::memcpy(grown, records, sizeof(DescRecord*) * static_cast<size_t>(recordsCount));
    delete[] records;
    records = grown;
    recordsCount = capacity;
}

// On an empty descriptor, number 5 gives 25 slots with grow and 6 without, and count becomes 5.
// The slot reference is taken after growing, because growRecords frees the old array.
DescRecord* OdbcDesc::getDescRecord(int number, bool grow)
{
    if (number >= recordsCount)
        growRecords(grow ? number + 20 : number + 1);
    if (number > count)
        count = static_cast<short>(number);
    DescRecord*& slot = records[number];
    if (!slot) {
        slot = new DescRecord;
        slot->isIndicatorSqlda = isImplementationRole();
    }
    return slot;
}

DescRecord* OdbcDesc::findRecord(int number) const
{
    return number >= 0 && number < recordsCount ? records[number] : nullptr;
}

void OdbcDesc::allocBookmarkField()
{
    getDescRecord(0, true);
}

// Starts at 1, so the bookmark record is not made here, and passes false for grow, so no spare
// slots are added.
void OdbcDesc::makeRecordsUpTo(int number)
{
    for (int n = 1; n <= number; ++n)
        getDescRecord(n, false);
}

void OdbcDesc::clearDefined()
{
    for (int n = 0; n < recordsCount; ++n)
        if (records[n]) {
            records[n]->isDefined = false;
            records[n]->currentFetched = 0;
        }
    headDefined = false;
}

// Leaves the descriptor empty but usable: header pointers and metadata stay, and the next
// getDescRecord allocates a new array.
void OdbcDesc::removeRecords()
{
    // Statements drop their bindings into these records before they go.
    if (connection && records)
        connection->descriptorRecordsRemoved(this);
    for (int n = 0; n < recordsCount; ++n)
        delete records[n];
    delete[] records;
    records = nullptr;
    recordsCount = 0;
    count = 0;
}

void OdbcDesc::clearPrepared()
{
    // Slots can be null when numbers were skipped: setting record 5 alone leaves 1 to 4 empty.
    for (int n = 0; n < recordsCount; ++n) {
        DescRecord* record = records[n];
        if (!record)
            continue;
        record->isPrepared = false;
        record->freeLocalDataPtr();
        if (record->headSqlVar)
            record->headSqlVar->restoreOrgPtrSqlData();
    }
}

void OdbcDesc::releasePrepared()
{
    for (int n = 0; n < recordsCount; ++n)
        if (records[n]) {
            records[n]->isPrepared = false;
            records[n]->releaseAllocMemory();
        }
}

// An IPD keeps its existing records and gains the ones it lacks. Any other role loses its records
// and starts again from the column description.
void OdbcDesc::setDefaultImplDesc(MorvexLibrary::StatementMetaData* columns,
                                  MorvexLibrary::StatementMetaData* parameters)
{
    metaDataOut = columns;
    metaDataIn = parameters;
    if (descType == odtImplementationParameter) {
        int parameterCount = metaDataIn ? metaDataIn->getColumnCount() : 0;
        // Assigned outright because getDescRecord can only raise count: going from five parameters
        // to two has to lower it.
        count = static_cast<short>(parameterCount);
        makeRecordsUpTo(parameterCount);
        return;
    }
    headDefined = false;
    removeRecords();
    allocType = SQL_DESC_ALLOC_AUTO;
    arraySize = 1;
    // The row status array and the rows-fetched cell are the application's statement
    // attributes (SQL_ATTR_ROW_STATUS_PTR, SQL_ATTR_ROWS_FETCHED_PTR): a new description of the
    // rows keeps them.
    bindOffsetPtr = nullptr;
    count = 0;
    if (columns) {
        int columnCount = columns->getColumnCount();
        count = static_cast<short>(columnCount);
        makeRecordsUpTo(columnCount);
        // A statement without columns leaves the descriptor undefined, and sqlGetDescField and
        // sqlGetDescRec then refuse to read an IRD.
        headDefined = columnCount > 0;
    }
}

// Records with isDefined set are skipped, so a repeated call leaves them as they are until
// clearDefined resets the flag. Missing records are not created.
void OdbcDesc::updateDefinedOut()
{
    int columnCount = metaDataOut ? metaDataOut->getColumnCount() : 0;
    for (int n = 1; n <= columnCount; ++n) {
        DescRecord* record = findRecord(n);
        if (record && !record->isDefined) {
            record->freeLocalDataPtr();
            defFromMetaDataOut(n, record);
        }
    }
    headDefined = true;
}

// Takes each existing parameter record whether or not isDefined is set, so values already in it
// are replaced.
void OdbcDesc::updateDefinedIn()
{
    int parameterCount = metaDataIn ? metaDataIn->getColumnCount() : 0;
    for (int n = 1; n <= parameterCount; ++n) {
        DescRecord* record = findRecord(n);
        if (record) {
            record->freeLocalDataPtr();
            defFromMetaDataIn(n, record);
        }
    }
}

void OdbcDesc::defFromMetaDataOut(int number, DescRecord* record)
{
    defFromMetaData(metaDataOut, number, record);
}

void OdbcDesc::defFromMetaDataIn(int number, DescRecord* record)
{
    defFromMetaData(metaDataIn, number, record);
    if (metaDataIn)
        record->isBlobOrArray = metaDataIn->isBlobOrArray(number);
}

void OdbcDesc::defFromMetaData(MorvexLibrary::StatementMetaData* metaData, int number,
                               DescRecord* record)
{
    if (!metaData || !record)
        return;
    int realType = 0;
    // Two types come back: the return value sets the record's type and literal quotes, while
    // realType, filled by the call, decides the concise C type.
    int sqlType = metaData->getColumnType(number, realType);
    int columnSize = metaData->getPrecision(number);
    int displaySize = metaData->getColumnDisplaySize(number);
    LiteralQuotes quotes = literalQuotes(sqlType);

    record->autoUniqueValue = 0;
    record->caseSensitive = 0;
    record->catalogName = "";
    record->datetimeIntervalCode = 0;
    record->displaySize = displaySize;
    record->fixedPrecScale = 0;
    record->label = orEmpty(metaData->getColumnLabel(number));
    record->length = columnSize;
    record->literalPrefix = quotes.prefix;
    record->literalSuffix = quotes.suffix;
    record->localTypeName = orEmpty(metaData->getSqlTypeName(number));
    record->name = record->label;
    record->baseColumnName = orEmpty(metaData->getColumnName(number));
    record->nullable = metaData->isNullable(number) ? SQL_NULLABLE : SQL_NO_NULLS;
    // A result column's octet length sizes the application's buffers: bytes, not characters.
    record->octetLength =
        descType == odtImplementationRow ? metaData->getOctetLength(number) : displaySize;
    record->precision = static_cast<short>(columnSize);
    record->numPrecRadix = metaData->getNumPrecRadix(number);
    record->scale = static_cast<short>(metaData->getScale(number));
    record->schemaName = "";
    record->searchable = 0;
    record->tableName = orEmpty(metaData->getTableName(number));
    record->baseTableName = record->tableName;
    record->type = static_cast<short>(sqlType);
    record->conciseType = getConciseType(realType);
    record->typeName = orEmpty(metaData->getColumnTypeName(number));
    // Judged by the name, which was copied from the label: a column with an empty label is
    // SQL_UNNAMED even if baseColumnName has text.
    record->unnamed = record->name.length() == 0 ? SQL_UNNAMED : SQL_NAMED;
    record->isUnsigned = 0;
    record->updatable = SQL_ATTR_WRITE;
    record->mbsToWcs = metaData->getAdressMbsToWcs(number);
    record->wcsToMbs = metaData->getAdressWcsToMbs(number);
    record->isDefined = true;

    metaData->getSqlData(number, record->dataBlobPtr, record->headSqlVar);
    // With no headSqlVar after the call, dataPtr and indicatorPtr keep the values they had.
    if (record->headSqlVar) {
        record->dataPtr = record->headSqlVar->getSqlData();
        record->indicatorPtr = record->headSqlVar->getSqlInd();
    }
}

// Long types map to SQL_C_BINARY, the character ones included. A type without a case is returned
// unchanged, which suits types such as SQL_TYPE_DATE whose SQL and C codes are the same number.
short OdbcDesc::getConciseType(int sqlType)
{
    switch (sqlType) {
    case SQL_CHAR:
    case SQL_VARCHAR:
        return SQL_C_CHAR;
    case SQL_INTEGER:
        return SQL_C_SLONG;
    case SQL_SMALLINT:
        return SQL_C_SSHORT;
    case SQL_FLOAT:
    case SQL_DOUBLE:
        return SQL_C_DOUBLE;
    case SQL_REAL:
        return SQL_C_FLOAT;
    case SQL_LONGVARCHAR:
    case SQL_LONGVARBINARY:
    case SQL_WLONGVARCHAR:
        return SQL_C_BINARY;
    case SQL_WCHAR:
    case SQL_WVARCHAR:
        return SQL_C_WCHAR;
    case SQL_BIT:
        return SQL_C_BIT;
    case SQL_TINYINT:
        return SQL_C_STINYINT;
    case SQL_BIGINT:
        return SQL_C_SBIGINT;
    default:
        return static_cast<short>(sqlType);
    }
}

// For some types the buffer length decides: a BIGINT with length 0 gives SQL_C_SBIGINT but with 20
// gives SQL_C_CHAR, and a date with length 11 is text but with 6 a date structure. Wide character
// types give SQL_C_CHAR here, unlike in getConciseType.
short OdbcDesc::getDefaultFromSQLToConciseType(int sqlType, SQLLEN bufferLength)
{
    switch (sqlType) {
    case SQL_CHAR:
    case SQL_NUMERIC:
    case SQL_DECIMAL:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR:
        return SQL_C_CHAR;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
        return SQL_C_BINARY;
    case SQL_BIT:
        return SQL_C_BIT;
    case SQL_TINYINT:
        return SQL_C_STINYINT;
    case SQL_BIGINT:
        return bufferLength == 0 ? SQL_C_SBIGINT : SQL_C_CHAR;
    case SQL_INTEGER:
        return SQL_C_SLONG;
    case SQL_SMALLINT:
        return SQL_C_SSHORT;
    case SQL_FLOAT:
    case SQL_DOUBLE:
        return SQL_C_DOUBLE;
    case SQL_REAL:
        return SQL_C_FLOAT;
    case SQL_TYPE_DATE:
        return bufferLength == 11 ? SQL_C_CHAR : SQL_C_TYPE_DATE;
    case SQL_TYPE_TIME:
        return bufferLength == 14 ? SQL_C_CHAR : SQL_C_TYPE_TIME;
    case SQL_TYPE_TIMESTAMP:
        return bufferLength == 25 ? SQL_C_CHAR : SQL_C_TYPE_TIMESTAMP;
    default:
        // The older date codes and the interval range have C codes equal to their SQL codes, so
        // the number passes through.
        if (sqlType == SQL_DATE || sqlType == SQL_TIME || sqlType == SQL_TIMESTAMP ||
            (sqlType >= SQL_INTERVAL_YEAR && sqlType <= SQL_INTERVAL_MINUTE_TO_SECOND))
            return static_cast<short>(sqlType);
        return SQL_C_DEFAULT;
    }
}

SQLLEN OdbcDesc::getConciseSize(int cType, SQLLEN length)
{
    switch (cType) {
    case SQL_C_CHAR:
    case SQL_C_WCHAR:
    case SQL_C_BINARY:
        return length;
    case SQL_C_NUMERIC:
    case SQL_DECIMAL:
        return sizeof(SQL_NUMERIC_STRUCT);
    case SQL_C_LONG:
    case SQL_C_FLOAT:
    case SQL_C_SLONG:
    case SQL_C_ULONG:
        return 4;
    case SQL_C_SHORT:
    case SQL_C_SSHORT:
    case SQL_C_USHORT:
        return 2;
    case SQL_C_DOUBLE:
    case SQL_C_SBIGINT:
    case SQL_C_UBIGINT:
        return 8;
    case SQL_C_DATE:
    case SQL_C_TIME:
    case SQL_C_TYPE_DATE:
    case SQL_C_TYPE_TIME:
        // Both the date and the time structure hold three 16-bit fields.
        return 6;
    case SQL_C_TIMESTAMP:
    case SQL_C_TYPE_TIMESTAMP:
        // Six 16-bit fields and a 32-bit fraction: 6 * 2 + 4 = 16.
        return 16;
    case SQL_C_TINYINT:
    case SQL_C_BIT:
    case SQL_C_STINYINT:
    case SQL_C_UTINYINT:
        return 1;
    case SQL_C_GUID:
        return sizeof(SQLGUID);
    default:
        if (cType >= SQL_C_INTERVAL_YEAR && cType <= SQL_C_INTERVAL_MINUTE_TO_SECOND)
            return sizeof(SQL_INTERVAL_STRUCT);
        return length;
    }
}

// Tests the lower bound alone. The reading functions compare with count themselves, while the
// setting functions let a higher number create its record.
bool OdbcDesc::refusedNumber(int recNumber)
{
    if (recNumber >= 0)
        return false;
    postError("07009", JString("Invalid descriptor index"));
    return true;
}

}  // namespace TessaleoLibrary
