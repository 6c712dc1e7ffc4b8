/*
 * Builds, copies and tears down descriptor records, and manages the memory a record owns. Copying
 * goes through the pointer form of operator=, which setDefault wraps to keep the target's own
 * buffers. The staging buffer is sized from octetLength and the server column's character
 * multiple, and isLocalDataPtr decides whether it may be freed. A parameter sent in pieces goes
 * through begin, put and end, collecting in dataBlobPtr, which has to be attached beforehand for
 * the pieces to be kept.
 */
#include "odbc/handles/DescRecord.h"

#include <cstdlib>

#include "access/Blob.h"
#include "access/statements/HeadSqlVar.h"

namespace TessaleoLibrary {

// Pointers start null and isLocalDataPtr false, so a record that was never bound can be destroyed.
// Both type fields start as SQL_C_DEFAULT, the value operator= tests to see whether a type was
// given.
DescRecord::DescRecord()
    : isDefined(false),
      isPrepared(false),
      isIndicatorSqlda(false),
      isZeroColumn(false),
      isLocalDataPtr(false),
      localDataPtr(nullptr),
      localDataLength(0),
      getDataCType(0),
      isBlobOrArray(0),
      dataAtExecution(false),
      startedTransfer(false),
      elementSize(0),
      dataOffset(0),
      currentFetched(0),
      dataReturned(false),
      headSqlVar(nullptr),
      dataBlobPtr(nullptr),
      type(SQL_C_DEFAULT),
      datetimeIntervalCode(0),
      conciseType(SQL_C_DEFAULT),
      autoUniqueValue(0),
      caseSensitive(0),
      datetimeIntervalPrecision(0),
      displaySize(0),
      fixedPrecScale(0),
      numPrecRadix(0),
      length(0),
      nullable(0),
      octetLength(0),
      octetLengthPtr(nullptr),
      parameterType(SQL_PARAM_INPUT),
      precision(0),
      scale(0),
      searchable(0),
      isUnsigned(0),
      updatable(0),
      indicatorPtr(nullptr),
      unnamed(0),
      dataPtr(nullptr),
      // Until a column gives its own, UTF-8, whatever the process locale.
      wcsToMbs(MorvexLibrary::adressWcsToMbs(MorvexLibrary::utf8CharsetId)),
      mbsToWcs(MorvexLibrary::adressMbsToWcs(MorvexLibrary::utf8CharsetId)),
      fnConv(nullptr)
{
}

DescRecord::~DescRecord()
{
    releaseAllocMemory();
}

bool DescRecord::operator=(const DescRecord* source)
{
    if (!source)
        return false;
    dataAtExecution = source->dataAtExecution;
    startedTransfer = source->startedTransfer;
    type = source->type;
    datetimeIntervalCode = source->datetimeIntervalCode;
    conciseType = source->conciseType;
    autoUniqueValue = source->autoUniqueValue;
    caseSensitive = source->caseSensitive;
    datetimeIntervalPrecision = source->datetimeIntervalPrecision;
    displaySize = source->displaySize;
    fixedPrecScale = source->fixedPrecScale;
    numPrecRadix = source->numPrecRadix;
    length = source->length;
    nullable = source->nullable;
    octetLength = source->octetLength;
    octetLengthPtr = source->octetLengthPtr;
    precision = source->precision;
    scale = source->scale;
    searchable = source->searchable;
    isUnsigned = source->isUnsigned;
    updatable = source->updatable;
    indicatorPtr = source->indicatorPtr;
    unnamed = source->unnamed;
    dataPtr = source->dataPtr;
    // Runs after the plain copy so that it can override it: a source with type SQL_C_CHAR and
    // concise type SQL_C_DEFAULT leaves the target with SQL_C_CHAR in both.
    if (source->type != SQL_C_DEFAULT && source->conciseType == SQL_C_DEFAULT)
        conciseType = source->type;
    if (source->indicatorPtr && !source->octetLengthPtr)
        octetLengthPtr = source->appIndicator();
    return true;
}

void DescRecord::setDefault(DescRecord* target) const
{
    if (!target)
        return;
    // Saved first because the assignment below overwrites both pointers. Assigning `this`, a
    // pointer, picks the copying operator=; the reference form is deleted.
    void* keptIndicator = target->indicatorPtr;
    SQLPOINTER keptData = target->dataPtr;
    *target = this;
    target->indicatorPtr = keptIndicator;
    target->dataPtr = keptData;
}

void DescRecord::initZeroColumn()
{
    autoUniqueValue = 0;
    caseSensitive = 0;
    datetimeIntervalCode = 0;
    displaySize = 8;
    fixedPrecScale = 0;
    numPrecRadix = 0;
    nullable = SQL_NO_NULLS;
    octetLength = 4;
    precision = 4;
    scale = 0;
    searchable = SQL_PRED_NONE;
    unnamed = SQL_UNNAMED;
    isUnsigned = 0;
    updatable = 0;
    catalogName = "";
    label = "";
    literalPrefix = "";
    literalSuffix = "";
    localTypeName = "";
    name = "";
    schemaName = "";
    tableName = "";
    typeName = "";
}

bool DescRecord::allocateLocalDataPtr(int size)
{
    // The old buffer goes before the new size is checked, so a failed call also loses the previous
    // contents.
    freeLocalDataPtr();
    if (size == 0)
        size = getBufferLength();
    // Catches a negative argument as well as a computed length of zero, such as octetLength -1
    // gives.
    if (size <= 0)
        return false;
    localDataPtr = static_cast<char*>(std::malloc(static_cast<size_t>(size)));
    isLocalDataPtr = localDataPtr != nullptr;
    localDataLength = isLocalDataPtr ? size : 0;
    return isLocalDataPtr;
}

void DescRecord::freeLocalDataPtr()
{
    // The flag, not the pointer, decides ownership; repeated calls do nothing.
    if (!isLocalDataPtr)
        return;
    isLocalDataPtr = false;
    std::free(localDataPtr);
    localDataPtr = nullptr;
    localDataLength = 0;
}

void DescRecord::releaseAllocMemory()
{
    // Each pointer is nulled after its release, so the destructor can follow an explicit call
    // without giving up a reference twice.
    if (headSqlVar) {
        headSqlVar->release();
        headSqlVar = nullptr;
    }
    if (dataBlobPtr) {
        dataBlobPtr->release();
        dataBlobPtr = nullptr;
    }
    freeLocalDataPtr();
}

int DescRecord::getBufferLength() const
{
    int multiple = headSqlVar ? headSqlVar->getSqlMultiple() : 1;
    // The extra character is scaled too: octetLength 10 with a multiple of 4 gives 44 bytes, not
    // 41.
    return static_cast<int>(octetLength + 1) * multiple;
}

void DescRecord::beginBlobDataTransfer()
{
    // Emptied so that pieces of an earlier transfer don't precede the new ones.
    if (dataBlobPtr)
        dataBlobPtr->clear();
    startedTransfer = true;
}

void DescRecord::putBlobSegmentData(int size, const char* data)
{
    if (dataBlobPtr)
        dataBlobPtr->putLongSegment(size, data);
}

void DescRecord::endBlobDataTransfer()
{
    // Only the flag changes; the collected pieces stay in dataBlobPtr.
    startedTransfer = false;
}

}  // namespace TessaleoLibrary
