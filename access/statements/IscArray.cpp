// Server arrays: whole reads and writes of the elements, their text form, and the buffer
// ownership between an array object and the static-cursor rows.

#include "access/statements/IscArray.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "access/base/SQLError.h"
#include "access/connection/CQmDll.h"
#include "access/statements/ArrayText.h"
#include "access/statements/IscStatement.h"
#include "access/values/Value.h"

namespace MorvexLibrary {

namespace {

// A name of an XSQLVAR (32 bytes, counted) as terminated text.
std::string varName(const char* field, short length)
{
    size_t size = strnlen(field, 32);
    if (length >= 0 && static_cast<size_t>(length) < size)
        size = static_cast<size_t>(length);
    return std::string(field, size);
}

}  // namespace

IscArray::IscArray(IscStatement* owner, XSQLVAR* var, const CAttrArray* described)
{
    init();
    statement = owner;
    bind(owner, var, described);
}

IscArray::~IscArray()
{
    freeOwnedData();
}

void IscArray::init()
{
    pendingSubType = 0;
    blobType = arrayBlob;
    statement = nullptr;
    memset(arrayId, 0xFF, sizeof arrayId);
    arrayIdPtr = arrayId;
    ownsData = false;
    textReady = false;
    dataFetched = false;
    noElements = false;
}

void IscArray::freeOwnedData()
{
    if (ownsData)
        free(dataBuffer);
    dataBuffer = nullptr;
    ownsData = false;
}

void IscArray::ownBuffer()
{
    if (ownsData && dataBuffer)
        return;
    // A buffer that belongs to a row stays with it; this array takes one of its own.
    dataBuffer = nullptr;
    ownsData = false;
    if (dimensions() > 0 && wholeSliceBytes() > INT_MAX)
        throw SQLError(STATE_ERROR, "an array of %lld bytes is too large", wholeSliceBytes());
    // Zeroed, so that no byte of it is ever sent or shown unset.
    dataBuffer = static_cast<char*>(calloc(dataSize > 0 ? static_cast<size_t>(dataSize) : 1, 1));
    if (!dataBuffer)
        throw SQLError(STATE_ERROR, "no memory for an array of %d bytes", dataSize);
    ownsData = true;
}

void IscArray::requireStatement() const
{
    if (!statement)
        throw SQLError(STATE_ERROR, "%s", "the array is not bound to a statement");
}

void IscArray::requireDescriptor()
{
    if (dimensions() == 0 && !pendingField.empty()) {
        // Described now, so that a lookup the server refuses reports its own error here.
        requireStatement();
        freeOwnedData();
        std::string relation = pendingRelation, field = pendingField;
        pendingRelation.clear();
        pendingField.clear();
        loadAttributes(statement, relation.c_str(), field.c_str(), pendingSubType);
        ownBuffer();
    }
    if (dimensions() == 0)
        throw SQLError(STATE_ERROR, "%s",
                       "the array has no descriptor: its column is not an array or not named");
}

// Binding.

void IscArray::bind(IscStatement* owner, XSQLVAR* var, const CAttrArray* described)
{
    if (!var || !var->sqldata)
        throw SQLError(STATE_ERROR, "%s", "the array column has no data slot");
    statement = owner;
    if (arrayIdPtr == var->sqldata && dataBuffer) {
        // The same slot: its current id is read anew, with the descriptor already known.
        BinaryBlob::clear();
        if (!ownsData)
            ownBuffer();
        textReady = dataFetched = noElements = false;
        total = 0;
        return;
    }
    BinaryBlob::clear();
    freeOwnedData();
    arrayIdPtr = var->sqldata;
    textReady = dataFetched = noElements = false;
    total = 0;
    blobType = arrayBlob;
    if (described) {
        static_cast<CAttrArray&>(*this) = *described;
        dataBuffer = nullptr;
        pendingRelation.clear();
        pendingField.clear();
    } else {
        std::string relation = varName(var->relname, var->relname_length);
        std::string field = varName(var->sqlname, var->sqlname_length);
        // Without names (an unnamed parameter) the array stays undescribed: it is refused when
        // it is read or written. A lookup the server refuses is tried again then.
        pendingRelation.clear();
        pendingField.clear();
        if (!relation.empty() && !field.empty()) {
            requireStatement();
            try {
                loadAttributes(owner, relation.c_str(), field.c_str(), var->sqlsubtype);
            } catch (SQLException&) {
                pendingRelation = relation;
                pendingField = field;
                pendingSubType = var->sqlsubtype;
            }
        }
    }
    ownBuffer();
}

void IscArray::bind(Statement*, char* idSlot)
{
    BinaryBlob::clear();
    if (!ownsData)
        ownBuffer();
    arrayIdPtr = idSlot ? idSlot : arrayId;
    textReady = dataFetched = noElements = false;
    total = 0;
}

void IscArray::attach(char* slot, bool fetched, bool owns)
{
    CAttrArray* row = nullptr;
    if (slot)
        memcpy(&row, slot, sizeof row);
    BinaryBlob::clear();
    freeOwnedData();
    total = 0;
    textReady = false;
    // The id slot of a row holds no id; a later bind must not take it for the same one.
    arrayIdPtr = arrayId;
    if (!row) {
        noElements = true;
        dataFetched = true;
        return;
    }
    static_cast<CAttrArray&>(*this) = *row;
    pendingRelation.clear();
    pendingField.clear();
    ownsData = owns && dataBuffer;
    dataFetched = fetched && dataBuffer;
    noElements = false;
}

void IscArray::detach(CAttrArray* target)
{
    if (!target)
        return;
    *target = static_cast<const CAttrArray&>(*this);
    ownsData = false;
}

void IscArray::clear()
{
    BinaryBlob::clear();
    textReady = false;
}

// Reading.

void IscArray::getBytesFromArray()
{
    requireStatement();
    requireDescriptor();
    ownBuffer();
    isc_tr_handle transaction = statement->startTransaction();
    CQmDll* dll = statement->clientLibrary();
    ISC_STATUS status[ISC_STATUS_LENGTH] = {};
    ISC_LONG count = dataSize;
    if (dll->isc_array_get_slice()(status, statement->databaseHandlePointer(), &transaction,
                                   reinterpret_cast<ISC_QUAD*>(arrayIdPtr), &arrayDesc,
                                   dataBuffer, &count))
        statement->throwServerError(status);
    // A zero id (a NULL column) answers no bytes: the value has no elements.
    noElements = count == 0 && dataSize > 0;
    if (count != 0 && count != dataSize)
        throw SQLError(STATE_ERROR, "the server sent %d bytes of an array of %d bytes",
                       static_cast<int>(count), dataSize);
    dataFetched = true;
}

void IscArray::requireElements()
{
    if (!dataFetched)
        getBytesFromArray();
}

int IscArray::length()
{
    requireElements();
    return noElements ? 0 : dataSize;
}

int IscArray::getBinary(int offset, int length, void* buffer)
{
    requireElements();
    int size = noElements || !dataBuffer ? 0 : dataSize;
    if (offset < 0 || length <= 0 || offset >= size || !buffer)
        return 0;
    int count = length < size - offset ? length : size - offset;
    memcpy(buffer, dataBuffer + offset, static_cast<size_t>(count));
    total += count;
    return count;
}

void IscArray::fetchArrayToString()
{
    requireElements();
    BinaryBlob::clear();
    if (!noElements) {
        std::string text = arrayElementsToText(*this, dataBuffer);
        Stream::putSegment(static_cast<int>(text.size()), text.data(), true);
    }
    textReady = true;
}

int IscArray::getLength()
{
    if (!textReady)
        fetchArrayToString();
    return BinaryBlob::getLength();
}

int IscArray::getSegment(int offset, int length, void* buffer)
{
    if (!textReady)
        fetchArrayToString();
    return BinaryBlob::getSegment(offset, length, buffer);
}

int IscArray::getSegmentLength(int offset)
{
    if (!textReady)
        fetchArrayToString();
    return BinaryBlob::getSegmentLength(offset);
}

char* IscArray::getSegment(int offset)
{
    if (!textReady)
        fetchArrayToString();
    return BinaryBlob::getSegment(offset);
}

char* IscArray::getString()
{
    if (!textReady)
        fetchArrayToString();
    return BinaryBlob::getString();
}

int IscArray::getBytes(int offset, int length, void* buffer)
{
    if (!textReady)
        fetchArrayToString();
    return BinaryBlob::getBytes(offset, length, buffer);
}

int IscArray::getBytesW(int offset, int length, void* buffer)
{
    if (!textReady)
        fetchArrayToString();
    return BinaryBlob::getBytesW(offset, length, buffer);
}

int IscArray::getHexString(int offset, int length, void* buffer)
{
    if (!textReady)
        fetchArrayToString();
    return BinaryBlob::getHexString(offset, length, buffer);
}

// Writing.

void IscArray::wrongSize(int bytes) const
{
    // More bytes than the array holds would be cut; fewer are no value of the array.
    throw SQLError(bytes > dataSize ? TRUNCATION_ERROR : CONVERSION_ERROR,
                   "%d bytes of data do not fit an array of %d bytes", bytes, dataSize);
}

int IscArray::putSlice(char* idSlot)
{
    requireStatement();
    requireDescriptor();
    if (!idSlot)
        throw SQLError(NULL_POINTER, "%s", "no slot for the id of the array written");
    isc_tr_handle transaction = statement->startTransaction();
    CQmDll* dll = statement->clientLibrary();
    // A zero id asks for a new array; the server writes the new id there.
    memset(idSlot, 0, 8);
    arrayIdPtr = idSlot;
    ISC_STATUS status[ISC_STATUS_LENGTH] = {};
    ISC_LONG count = dataSize;
    if (dll->isc_array_put_slice()(status, statement->databaseHandlePointer(), &transaction,
                                   reinterpret_cast<ISC_QUAD*>(idSlot), &arrayDesc, dataBuffer,
                                   &count) ||
        count != dataSize) {
        if (status[1])
            statement->throwServerError(status);
        throw SQLError(STATE_ERROR, "the server took %d bytes of an array of %d bytes",
                       static_cast<int>(count), dataSize);
    }
    // The buffer holds the new array's elements: the text of what was written can be read.
    dataFetched = true;
    noElements = false;
    textReady = false;
    return static_cast<int>(count);
}

int IscArray::writeArray(Value* value)
{
    if (!value)
        throw SQLError(NULL_POINTER, "%s", "no value for the array");
    requireDescriptor();
    ownBuffer();
    switch (value->type) {
    case Value::String:
    case Value::Char:
    case Value::Varchar:
        arrayTextToElements(*this, value->data.string, value->length, dataBuffer);
        break;
    case Value::BlobPtr: {
        Blob* blob = value->data.blob;
        int offset = 0;
        int length;
        while (blob && (length = blob->getSegmentLength(offset)) > 0) {
            if (length > dataSize - offset)
                wrongSize(offset + length);
            memcpy(dataBuffer + offset, blob->getSegment(offset), static_cast<size_t>(length));
            offset += length;
        }
        if (offset != dataSize)
            wrongSize(offset);
        break;
    }
    default:
        throw SQLError(NOT_IMPLEMENTED, "an array parameter takes text or binary data, not a value of kind %d",
                       static_cast<int>(value->type));
    }
    return putSlice(arrayIdPtr);
}

void IscArray::writeStringHexToBlob(char* idSlot, char* text, int length)
{
    requireDescriptor();
    ownBuffer();
    arrayTextToElements(*this, text, length, dataBuffer);
    putSlice(idSlot);
}

void IscArray::writeBlob(char* idSlot)
{
    // Every segment the caller put into the stream, not just the first: a long binary value is
    // kept in pieces.
    requireDescriptor();
    ownBuffer();
    int size = BinaryBlob::getLength();
    if (size != dataSize)
        wrongSize(size);
    if (size > 0 && Stream::getSegment(0, size, static_cast<void*>(dataBuffer)) != size)
        wrongSize(size);
    putSlice(idSlot);
}

void IscArray::writeBlob(char* idSlot, char* data, int length)
{
    requireDescriptor();
    if (length != dataSize)
        wrongSize(length);
    if (length > 0 && !data)
        throw SQLError(NULL_POINTER, "%s", "no data for the array");
    ownBuffer();
    if (length > 0)
        memcpy(dataBuffer, data, static_cast<size_t>(length));
    putSlice(idSlot);
}

void IscArray::writeStreamHexToBlob(char* idSlot)
{
    // The text the caller put into the stream in pieces (data at execution), parsed whole.
    requireDescriptor();
    ownBuffer();
    int size = BinaryBlob::getLength();
    std::string text(static_cast<size_t>(size > 0 ? size : 0), '\0');
    if (size > 0 && Stream::getSegment(0, size, static_cast<void*>(&text[0])) != size)
        throw SQLError(STATE_ERROR, "%s", "the collected array text could not be read");
    arrayTextToElements(*this, text.data(), size, dataBuffer);
    putSlice(idSlot);
}

}  // namespace MorvexLibrary
