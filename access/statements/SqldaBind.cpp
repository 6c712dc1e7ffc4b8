// Sqlda: binding values to the parameters of a statement, BLOB parameters written to the server.

#include "access/statements/Sqlda.h"

#include <cstring>

#include "access/Blob.h"
#include "access/connection/CQmDll.h"
#include "access/statements/IscArray.h"
#include "access/statements/IscStatement.h"
#include "access/base/SQLError.h"
#include "access/values/Value.h"

namespace MorvexLibrary {

namespace {

// Largest piece handed to one isc_put_segment call; it must stay at or below 65535, because write
// casts the piece length to unsigned short.
constexpr int blobSegment = 16384;

// Being noreturn, it can end a switch branch or a check without a return or break after it.
[[noreturn]] void notYetImplemented()
{
    throw SQLError(NOT_IMPLEMENTED, "%s", "not yet implemented");
}

// Raw bytes of the numeric kinds that a BLOB parameter takes as they are.
int rawLength(Value::Type type)
{
    switch (type) {
    case Value::Short:
        return 2;
    case Value::Long:
    case Value::Float:
        return 4;
    case Value::Quad:
    case Value::Double:
        return 8;
    default:
        return -1;
    }
}

// The server blob being written: cancelled unless it was closed, so that a failure leaves no
// open blob behind.
class BlobWriter {
public:
    // Creates the blob in the statement's transaction. The server's id for it lands in blobId,
    // which for a parameter is its data slot in the row buffer, so executing the statement
    // afterwards passes that id. If creation fails, the constructor throws and the destructor does
    // not run.
    BlobWriter(IscStatement* statement, char* blobId) : statement(statement)
    {
        isc_tr_handle transaction = statement->startTransaction();
        dll = statement->clientLibrary();
        ISC_STATUS_ARRAY status = {0};
        if (dll->isc_create_blob2()(status, statement->databaseHandlePointer(), &transaction, &handle,
                                    reinterpret_cast<ISC_QUAD*>(blobId), 0, nullptr))
            statement->throwServerError(status);
    }
    ~BlobWriter()
    {
        // A handle that is still set means close was not reached or did not succeed. The status of
        // the cancel is dropped, since throwing here while another error unwinds would end the
        // program.
        if (handle) {
            ISC_STATUS_ARRAY status = {0};
            dll->isc_cancel_blob()(status, &handle);
        }
    }
    BlobWriter(const BlobWriter&) = delete;
    BlobWriter& operator=(const BlobWriter&) = delete;

    // Segments of 16384 bytes while more remain, then the rest: no piece exceeds the 16-bit
    // length of isc_put_segment.
    void write(const char* data, int length)
    {
        // For 40000 bytes the pieces are 16384, 16384 and 7232. A length of 0 sends nothing, which
        // leaves an empty blob rather than a null one.
        while (length > 0) {
            int piece = length > blobSegment ? blobSegment : length;
            ISC_STATUS_ARRAY status = {0};
            if (dll->isc_put_segment()(status, &handle, static_cast<unsigned short>(piece), data))
                statement->throwServerError(status);
            data += piece;
            length -= piece;
        }
    }
    void close()
    {
        ISC_STATUS_ARRAY status = {0};
        if (dll->isc_close_blob()(status, &handle))
            statement->throwServerError(status);
        // Clearing the handle tells the destructor that nothing is left to cancel. When the close
        // throws, this line is skipped and the destructor still cancels.
        handle = 0;
    }

private:
    IscStatement* statement;
    CQmDll* dll = nullptr;
    // Nonzero from creation until a successful close.
    isc_blob_handle handle = 0;
};

}  // namespace

// Validates first and changes the XSQLVAR afterwards, so a refused value leaves the earlier
// binding as it was. BLOB and ARRAY parameters are handed on, because they send their content to
// the server now and keep an id in the row buffer. Other kinds are bound by pointing the XSQLVAR
// at the value itself.
void Sqlda::setValue(int index, Value* value, IscStatement* statement)
{
    // The index must lie within both the described parameters and the current layout, since a new
    // description can have a different count from the row laid out earlier.
    if (index < 0 || index >= sqlda->sqld || index >= countOrgVars)
        throw SQLError(STATE_ERROR, "invalid parameter index %d", index);
    XSQLVAR* var = sqlda->sqlvar + index;
    if (!var->sqlind)
        throw SQLError(STATE_ERROR, "%s", "the parameters are not laid out");
    // The low bit of sqltype is the nullable flag, and an earlier bind may have set it; the
    // comparison needs the bare type.
    int type = var->sqltype & ~1;
    if (type == ISC_SQL_BLOB) {
        setBlob(var, value, statement);
        return;
    }
    if (type == ISC_SQL_ARRAY) {
        setArray(var, value, statement);
        return;
    }

    switch (value->type) {
    case Value::Null:
    case Value::String:
    case Value::Short:
    case Value::Long:
    case Value::Quad:
    case Value::Float:
    case Value::Double:
    case Value::Date:
    case Value::TimeType:
    case Value::Timestamp:
    case Value::Boolean:
        break;
    default:
        notYetImplemented();
    }
    // A text longer than the 16-bit sqllen can say is refused rather than wrapped.
    if (value->type == Value::String && value->length > maxTextParameterLength)
        throw SQLError(TRUNCATION_ERROR, "text parameter of %d bytes is longer than %d bytes",
                       static_cast<int>(value->length), maxTextParameterLength);

    // Clears the described scale, which would otherwise apply to the bound number: with scale -2,
    // an integer 5 would be read as 0.05.
    var->sqlscale = 0;
    // Default target for kinds stored inside the value; the String case replaces it with the
    // address of the characters.
    var->sqldata = reinterpret_cast<char*>(&value->data);
    *var->sqlind = 0;
    switch (value->type) {
    case Value::Null:
        // The server looks at the indicator only when the nullable bit is set, so a null needs
        // both the bit and -1.
        var->sqltype |= 1;  // the described type stays
        *var->sqlind = -1;
        break;
    case Value::String:
        var->sqltype = ISC_SQL_TEXT;
        var->sqldata = value->data.string;
        // The check above keeps the length at 32767 or less, so the cast to short cannot wrap. A
        // negative length is bound as empty text.
        var->sqllen = static_cast<short>(value->length > 0 ? value->length : 0);
        break;
    case Value::Short:
        var->sqltype = ISC_SQL_SHORT;
        var->sqllen = 2;
        break;
    case Value::Long:
        var->sqltype = ISC_SQL_LONG;
        var->sqllen = 4;
        break;
    case Value::Quad:
        var->sqltype = ISC_SQL_INT64;
        var->sqllen = 8;
        break;
    case Value::Float:
        var->sqltype = ISC_SQL_FLOAT;
        var->sqllen = 4;
        break;
    case Value::Double:
        var->sqltype = ISC_SQL_DOUBLE;
        var->sqllen = 8;
        break;
    // Date, time and timestamp are converted to the server's form in the value's own storage,
    // because sqldata points there and a local variable would be gone before the statement
    // executes. From here on the value's data holds the server's form while its type is unchanged.
    case Value::Date: {
        ISC_DATE date = IscStatement::getIscDate(value->data.date);
        memcpy(&value->data, &date, sizeof date);
        var->sqltype = ISC_SQL_TYPE_DATE;
        var->sqllen = 4;
        break;
    }
    case Value::TimeType: {
        ISC_TIME time = IscStatement::getIscTime(value->data.time);
        memcpy(&value->data, &time, sizeof time);
        var->sqltype = ISC_SQL_TYPE_TIME;
        var->sqllen = 4;
        break;
    }
    case Value::Timestamp: {
        ISC_TIMESTAMP timestamp = IscStatement::getIscTimeStamp(value->data.timestamp);
        memcpy(&value->data, &timestamp, sizeof timestamp);
        var->sqltype = ISC_SQL_TIMESTAMP;
        var->sqllen = 8;
        break;
    }
    default:  // Value::Boolean
        var->sqltype = ISC_SQL_BOOLEAN;
        var->sqllen = 1;
        break;
    }
}

// Leaves sqldata aimed at the row buffer, unlike the scalar kinds in setValue, because that slot
// receives the blob id. A null touches just the flag and the indicator, and no blob is created.
void Sqlda::setBlob(XSQLVAR* var, Value* value, IscStatement* statement)
{
    if (value->type == Value::Null) {
        var->sqltype |= 1;
        if (var->sqlind)
            *var->sqlind = -1;
        return;
    }
    // Refused before a server blob is made for it.
    if (value->type != Value::String && value->type != Value::BlobPtr &&
        rawLength(value->type) < 0)
        notYetImplemented();
    if (!var->sqldata)
        throw SQLError(STATE_ERROR, "%s", "the parameters are not laid out");
    // A null bound earlier may have left the nullable bit and -1 behind; both are reset so that
    // the new id is not taken for null.
    var->sqltype &= ~1;
    if (var->sqlind)
        *var->sqlind = 0;
    writeBlobParameter(var, value, statement);
}

// Expects the checks of setBlob to have passed: a kind with a raw length, text or a Blob, and a
// data slot for the id. An exception from any step leaves through the writer's destructor, which
// cancels the unfinished blob.
void Sqlda::writeBlobParameter(XSQLVAR* var, Value* value, IscStatement* statement)
{
    BlobWriter writer(statement, var->sqldata);
    switch (value->type) {
    case Value::String:
        writer.write(value->data.string, value->length > 0 ? value->length : 0);
        break;
    case Value::BlobPtr: {
        Blob* blob = value->data.blob;
        int offset = 0;
        int length;
        // Walks the source by byte offset until it reports no more data, and write splits a long
        // segment further. A null Blob pointer gives an empty blob.
        while (blob && (length = blob->getSegmentLength(offset)) > 0) {
            writer.write(blob->getSegment(offset), length);
            offset += length;
        }
        break;
    }
    default:
        // Numbers go out as their bytes in memory, not as text: a Long becomes a four-byte blob.
        writer.write(reinterpret_cast<const char*>(&value->data), rawLength(value->type));
        break;
    }
    writer.close();
}

// Follows the same order as setBlob: null first, then the kind, then the data slot, and the server
// is involved last.
void Sqlda::setArray(XSQLVAR* var, Value* value, IscStatement* statement)
{
    if (value->type == Value::Null) {
        var->sqltype |= 1;
        if (var->sqlind)
            *var->sqlind = -1;
        return;
    }
    // Refused before anything is written for it.
    if (value->type != Value::String && value->type != Value::BlobPtr)
        throw SQLError(NOT_IMPLEMENTED, "%s", "an array parameter takes text or binary data");
    if (!var->sqldata)
        throw SQLError(STATE_ERROR, "%s", "the parameters are not laid out");
    var->sqltype &= ~1;
    if (var->sqlind)
        *var->sqlind = 0;
    // The new array's id goes straight into the parameter's data slot.
    IscArray* array = new IscArray(statement, var, describedArray(var));
    try {
        array->writeArray(value);
    } catch (...) {
        // The reference taken by new is given back on both paths; the catch exists so that a
        // failed write does not leak the array.
        array->release();
        throw;
    }
    array->release();
}

}  // namespace MorvexLibrary
