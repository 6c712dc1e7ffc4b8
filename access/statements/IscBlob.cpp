// Server blobs: whole reads into the segment stream, whole writes, and direct piecewise access.

#include "access/statements/IscBlob.h"

#include <cstring>

#include "access/connection/CQmDll.h"
#include "access/values/HexTables.h"
#include "access/connection/IscConnection.h"
#include "access/statements/IscStatement.h"
#include "access/base/SQLError.h"

namespace MorvexLibrary {

namespace {

// Serves server blobs in two ways. Whole reads load every server segment into the inherited stream
// on first use and answer from there afterwards, with `fetched` telling whether that has happened.
// Whole writes create a new server blob, send the data in pieces of at most `segmentSize` bytes
// and close it, handing its id to the caller. Direct access bypasses the stream: one of the open
// or create calls sets `blobHandle`, reads or writes then move data piecewise, and closing ends
// it. Server calls go through the bound statement and its transaction, so `bind` or `attach` has
// to come first.
bool isZeroId(const ISC_QUAD& id)
{
    return id.gds_quad_high == 0 && id.gds_quad_low == 0;
}

// Two upper-case hexadecimal characters per byte, in place: the `count` bytes at `data` become
// 2 * `count` characters. Working from the last byte backwards never overwrites an unread byte.
void expandToHex(char* data, int count)
{
    for (int i = count - 1; i >= 0; --i) {
        // The byte is copied out first because at i = 0 the two characters land on the byte
        // itself. With the two bytes 4A 6F, i = 1 fills positions 2 and 3 with "6F", then i = 0
        // fills positions 0 and 1 with "4A".
        unsigned char byte = static_cast<unsigned char>(data[i]);
        data[2 * i] = conwBinToHexStr[2 * byte];
        data[2 * i + 1] = conwBinToHexStr[2 * byte + 1];
    }
}

[[noreturn]] void invalidHexText()
{
    throw SQLError(CONVERSION_ERROR, "invalid hexadecimal text for a binary blob");
}

}  // namespace

IscBlob::IscBlob()
    : directLength(0), statement(nullptr), blobId{0, 0}, blobHandle(0), fetched(false),
      directMode(false)
{
}

// The delegated constructor runs first, so `bind` already works on initialised members.
IscBlob::IscBlob(IscStatement* owner, XSQLVAR* var) : IscBlob()
{
    setType(var->sqlsubtype);
    bind(owner, var->sqldata);
}

IscBlob::~IscBlob() = default;

// Every subtype other than text counts as binary. The choice decides whether
// `writeStringHexToBlob` stores its text as it stands or converts it from hexadecimal.
void IscBlob::setType(short subType)
{
    blobType = subType == isc_blob_text ? textBlob : binaryBlob;
}

// Copies the 8-byte id out of the slot, so a later change of the slot is not seen until the next
// `bind`. A null slot gives the zero id, which `ensureFetched` takes as having nothing on the
// server. Nothing is read here; the first whole read does that.
void IscBlob::bind(IscStatement* owner, char* sqldata)
{
    // `fetchBlob` appends to the stream, so segments of the previous value must be gone before the
    // new one is loaded.
    clear();
    statement = owner;
    if (sqldata)
        memcpy(&blobId, sqldata, sizeof(blobId));
    else
        blobId = ISC_QUAD{0, 0};
    fetched = false;
    total = 0;
}

void IscBlob::bind(Statement* owner, char* sqldata)
{
    // A statement of another class becomes null here; reading a blob with a nonzero id then throws
    // STATE_ERROR in `fetchBlob`.
    bind(dynamic_cast<IscStatement*>(owner), sqldata);
}

// The slot holds a pointer to another IscBlob, not a blob id. Its statement and id are taken over
// along with its stream, so when `isFetched` is false the next whole read can still load the value
// from the server.
void IscBlob::attach(char* slot, bool isFetched, bool owns)
{
    IscBlob* other = nullptr;
    // Copied bytewise, since the slot is a plain character buffer that need not be aligned for a
    // pointer.
    memcpy(&other, slot, sizeof(other));
    total = 0;
    if (!other) {
        // A NULL value's slot: nothing to read.
        clear();
        // `blobId` still names the earlier value; without this flag the next read would load that
        // blob instead of finding an empty stream.
        fetched = true;
        return;
    }
    statement = other->statement;
    blobId = other->blobId;
    fetched = isFetched;
    Stream::attach(other, owns);
}

// Whole reading.

void IscBlob::ensureFetched()
{
    if (fetched)
        return;
    // A blob without a server id (a data-at-execution transfer collecting its data) has nothing
    // to read from the server: its stream is its content.
    if (isZeroId(blobId)) {
        // Set even though nothing was loaded, so that later reads skip the id test and use the
        // stream directly.
        fetched = true;
        return;
    }
    fetchBlob();
}

// Opens the blob, appends each received piece to the stream and closes it. `fetched` is set only
// at the end, so a failed read does not count as loaded.
void IscBlob::fetchBlob()
{
    if (!statement)
        throw SQLError(STATE_ERROR, "the blob is not bound to a statement");
    isc_tr_handle transaction = statement->startTransaction();
    CQmDll* dll = statement->clientLibrary();
    ISC_STATUS status[ISC_STATUS_LENGTH] = {};
    isc_blob_handle handle = 0;
    ISC_QUAD id = blobId;
    if (dll->isc_open_blob2()(status, statement->databaseHandlePointer(), &transaction, &handle,
                              &id, 0, nullptr))
        statement->throwServerError(status);

    char buffer[segmentSize];
    for (;;) {
        unsigned short received = 0;
        ISC_STATUS result = dll->isc_get_segment()(status, &handle, &received, segmentSize, buffer);
        // `isc_segment` is no failure: the server segment was longer than the buffer, and the next
        // call delivers its remainder. Both results carry data to keep.
        if (result == 0 || result == isc_segment) {
            if (received > segmentSize)
                received = segmentSize;
            BinaryBlob::putSegment(received, buffer, true);
            continue;
        }
        if (result == isc_segstr_eof)
            break;
        // The error is built before the close and the close gets a status vector of its own, so
        // the cause of the failed read is what gets thrown.
        SQLError error = statement->serverError(status);
        ISC_STATUS closeStatus[ISC_STATUS_LENGTH] = {};
        dll->isc_close_blob()(closeStatus, &handle);
        throw error;
    }
    // Everything has been read; a failing close loses nothing.
    dll->isc_close_blob()(status, &handle);
    fetched = true;
}

int IscBlob::length()
{
    // In direct mode the stream is not filled, so the length comes from what the server reported
    // at opening; asking for it does not trigger a whole read.
    if (directMode)
        return directLength;
    ensureFetched();
    return BinaryBlob::length();
}

// Like the readers below, loads the value on first use and then leaves the work to the base class,
// so repeated calls cost no further server access.
int IscBlob::getSegmentLength(int offset)
{
    ensureFetched();
    return BinaryBlob::getSegmentLength(offset);
}

char* IscBlob::getSegment(int offset)
{
    ensureFetched();
    return BinaryBlob::getSegment(offset);
}

char* IscBlob::getString()
{
    ensureFetched();
    return BinaryBlob::getString();
}

int IscBlob::getSegment(int offset, int length, void* buffer)
{
    ensureFetched();
    return BinaryBlob::getSegment(offset, length, buffer);
}

int IscBlob::getBytes(int offset, int length, void* buffer)
{
    ensureFetched();
    return BinaryBlob::getBytes(offset, length, buffer);
}

int IscBlob::getBytesW(int offset, int length, void* buffer)
{
    ensureFetched();
    return BinaryBlob::getBytesW(offset, length, buffer);
}

int IscBlob::getBinary(int offset, int length, void* buffer)
{
    ensureFetched();
    return BinaryBlob::getBinary(offset, length, buffer);
}

int IscBlob::getHexString(int offset, int length, void* buffer)
{
    ensureFetched();
    return BinaryBlob::getHexString(offset, length, buffer);
}

// Whole writing.

void IscBlob::createServerBlob(isc_blob_handle* handle, char* blobIdOut)
{
    // `putPieces` and `closeServerBlob` use the statement without testing it; they rely on this
    // check having run first.
    if (!statement)
        throw SQLError(STATE_ERROR, "the blob is not bound to a statement");
    isc_tr_handle transaction = statement->startTransaction();
    CQmDll* dll = statement->clientLibrary();
    ISC_STATUS status[ISC_STATUS_LENGTH] = {};
    ISC_QUAD id{0, 0};
    if (dll->isc_create_blob2()(status, statement->databaseHandlePointer(), &transaction, handle,
                                &id, 0, nullptr))
        statement->throwServerError(status);
    // The id goes out bytewise: the parameter's data slot need not be aligned.
    if (blobIdOut)
        memcpy(blobIdOut, &id, sizeof(id));
}

// Splits the data because one put call takes its length as an unsigned short. A length of 2 *
// `segmentSize` + 10 goes out as three segments, the last of 10 bytes. Null or empty data sends
// nothing, which leaves a newly created blob empty.
void IscBlob::putPieces(isc_blob_handle* handle, const char* data, int length)
{
    if (!data || length <= 0)
        return;
    CQmDll* dll = statement->clientLibrary();
    ISC_STATUS status[ISC_STATUS_LENGTH] = {};
    while (length > 0) {
        int piece = length > segmentSize ? segmentSize : length;
        if (dll->isc_put_segment()(status, handle, static_cast<unsigned short>(piece), data))
            statement->throwServerError(status);
        data += piece;
        length -= piece;
    }
}

// A failing close is an error here, unlike after reading: the written blob is complete only once
// the server has accepted the close.
void IscBlob::closeServerBlob(isc_blob_handle* handle)
{
    CQmDll* dll = statement->clientLibrary();
    ISC_STATUS status[ISC_STATUS_LENGTH] = {};
    if (dll->isc_close_blob()(status, handle))
        statement->throwServerError(status);
}

// The id reaches `blobIdOut` at creation, before any data is sent, so a filled slot alone does not
// prove that the write succeeded.
void IscBlob::writeBlob(char* blobIdOut, char* data, int length)
{
    isc_blob_handle handle = 0;
    createServerBlob(&handle, blobIdOut);
    putPieces(&handle, data, length);
    closeServerBlob(&handle);
}

// Writes the stream's content as a new blob. If this object still names an unread server blob,
// that one is loaded first, so the call then copies it.
void IscBlob::writeBlob(char* blobIdOut)
{
    ensureFetched();
    isc_blob_handle handle = 0;
    createServerBlob(&handle, blobIdOut);
    // One stored segment at a time; a segment longer than one piece goes out in pieces.
    for (int offset = 0;;) {
        // A length of zero or less marks the end of the stream; otherwise it is the distance to
        // the next stored segment.
        int length = Stream::getSegmentLength(offset);
        if (length <= 0)
            break;
        putPieces(&handle, Stream::getSegment(offset), length);
        offset += length;
    }
    closeServerBlob(&handle);
}

// For a binary blob the text is converted in place, so the caller's buffer is changed: the four
// characters "4A6F" become the two bytes 4A 6F, and length / 2 = 2 bytes are written. Null text or
// a negative length writes an empty blob.
void IscBlob::writeStringHexToBlob(char* blobIdOut, char* text, int length)
{
    if (!text || length < 0)
        length = 0;
    if (blobType == textBlob) {
        writeBlob(blobIdOut, text, length);
        return;
    }
    // Checked before anything is created: text that is no hexadecimal would be stored as
    // garbage bytes.
    if (length && !convStrHexToBinary(text, length))
        invalidHexText();
    writeBlob(blobIdOut, text, length / 2);
}

void IscBlob::writeStreamHexToBlob(char* blobIdOut)
{
    // Needed before the digit check, because the loops below read the stream directly and would
    // not load an unread value themselves.
    ensureFetched();
    // The digits are checked first, and the stream is read as one hexadecimal text: a digit pair
    // may straddle two stored segments. The stream itself is left as it is.
    for (int offset = 0;;) {
        int length = Stream::getSegmentLength(offset);
        if (length <= 0)
            break;
        const char* digits = Stream::getSegment(offset);
        for (int i = 0; i < length; ++i) {
            if (!isHexDigit(digits[i]))
                invalidHexText();
        }
        offset += length;
    }

    isc_blob_handle handle = 0;
    createServerBlob(&handle, blobIdOut);
    char bytes[segmentSize];
    int count = 0;
    // Lives outside the segment loop so that it survives a segment's end. With stored segments
    // "4A6" and "F", the first yields the byte 4A and leaves 6 waiting; the second completes 6F.
    int pendingHigh = -1;  // a first digit waiting for its partner
    for (int offset = 0;;) {
        int length = Stream::getSegmentLength(offset);
        if (length <= 0)
            break;
        const unsigned char* digits =
            reinterpret_cast<const unsigned char*>(Stream::getSegment(offset));
        for (int i = 0; i < length; ++i) {
            // The table is indexed by an unsigned character, and the first pass has already
            // refused anything that is not a digit.
            int digit = charTableHexToDigit[digits[i]];
            if (pendingHigh < 0) {
                pendingHigh = digit;
                continue;
            }
            bytes[count++] = static_cast<char>((pendingHigh << 4) | digit);
            pendingHigh = -1;
            if (count == segmentSize) {
                putPieces(&handle, bytes, count);
                count = 0;
            }
        }
        // Each stored segment ends a server segment, as when it was written piece by piece.
        putPieces(&handle, bytes, count);
        // The buffer starts empty for the next segment; without this the bytes just sent would be
        // sent again.
        count = 0;
        offset += length;
    }
    closeServerBlob(&handle);
}

// Direct access.

void IscBlob::closeDirectHandle()
{
    // A zero handle means nothing is open, which makes repeated closing harmless.
    if (!blobHandle)
        return;
    // Without a connection or client library there is no one to tell, so the handle is merely
    // forgotten. A failing close is ignored too.
    if (statement && statement->connection && statement->connection->clientLibrary) {
        ISC_STATUS status[ISC_STATUS_LENGTH] = {};
        statement->clientLibrary()->isc_close_blob()(status, &blobHandle);
    }
    blobHandle = 0;
}

// Starts a piecewise write: `directWriteBlob` may follow any number of times, then
// `directCloseBlob`. A direct handle still open is closed first, since there is room for only one.
void IscBlob::directCreateBlob(char* blobIdOut)
{
    closeDirectHandle();
    createServerBlob(&blobHandle, blobIdOut);
}

void IscBlob::directOpenBlob(char* id)
{
    fetched = false;
    closeDirectHandle();
    if (!statement)
        throw SQLError(STATE_ERROR, "the blob is not bound to a statement");
    isc_tr_handle transaction = statement->startTransaction();
    CQmDll* dll = statement->clientLibrary();
    ISC_STATUS status[ISC_STATUS_LENGTH] = {};
    ISC_QUAD serverId{0, 0};
    if (id)
        memcpy(&serverId, id, sizeof(serverId));
    if (dll->isc_open_blob2()(status, statement->databaseHandlePointer(), &transaction,
                              &blobHandle, &serverId, 0, nullptr))
        statement->throwServerError(status);

    // Asks for the total length up front so that `length()` can answer before any data is read.
    static const char items[] = {isc_info_blob_total_length};
    unsigned char reply[64] = {};
    if (dll->isc_blob_info()(status, &blobHandle, sizeof(items), items, sizeof(reply),
                             reinterpret_cast<char*>(reply))) {
        SQLError error = statement->serverError(status);
        closeDirectHandle();
        throw error;
    }
    int totalLength = 0;
    if (reply[0] == isc_info_blob_total_length) {
        // The reply is the item code in byte 0, the value's size in bytes 1 and 2, and the value
        // from byte 3. A size of 4 puts the value in bytes 3 to 6. A value that is too wide, or a
        // different item, leaves the length at 0.
        int size = IscStatement::getVaxInteger(reply + 1, 2);
        if (size <= 4 && 3 + size <= static_cast<int>(sizeof(reply)))
            totalLength = IscStatement::getVaxInteger(reply + 3, static_cast<short>(size));
    }
    directLength = totalLength;
    directMode = true;
    total = 0;
}

// Reads up to `length` blob bytes and returns true once the blob's end was met. In hexadecimal
// form each byte takes two characters, so `buffer` needs room for 2 * `length`, and `actual`
// counts characters.
bool IscBlob::directRead(char* buffer, int length, int& actual, bool hex)
{
    actual = 0;
    if (length <= 0 || !buffer)
        return false;
    // A blob already read to its end (or never opened) has nothing more to give.
    if (!blobHandle)
        return true;
    CQmDll* dll = statement->clientLibrary();
    ISC_STATUS status[ISC_STATUS_LENGTH] = {};
    int request = length > segmentSize ? segmentSize : length;
    int remaining = length;
    char* position = buffer;
    bool end = false;
    while (remaining > 0) {
        unsigned short received = 0;
        ISC_STATUS result = dll->isc_get_segment()(status, &blobHandle, &received,
                                                   static_cast<unsigned short>(request), position);
        // The end shows only when a call asks beyond the last byte. Reading 10 bytes of a 4-byte
        // blob returns true with 4 delivered; reading exactly 4 returns false, and the next call
        // returns true with `actual` 0.
        if (result == isc_segstr_eof) {
            directCloseBlob();
            end = true;
            break;
        }
        if (result && result != isc_segment)
            statement->throwServerError(status);
        int count = received > request ? request : received;
        if (hex) {
            // The raw bytes were received at `position` and are widened there, before the next
            // piece is placed behind them.
            expandToHex(position, count);
            position += 2 * count;
        } else {
            position += count;
        }
        // Counts blob bytes even in hexadecimal form, where `position` has moved twice as far.
        remaining -= count;
        // Keeps the last request from running past what the caller asked for.
        if (remaining < request)
            request = remaining;
    }
    actual = static_cast<int>(position - buffer);
    total += actual;
    return end;
}

bool IscBlob::directFetchBlob(char* buffer, int length, int& actual)
{
    return directRead(buffer, length, actual, false);
}

bool IscBlob::directGetSegmentToHexStr(char* buffer, int length, int& actual)
{
    return directRead(buffer, length, actual, true);
}

void IscBlob::directWriteBlob(char* data, int length)
{
    if (!blobHandle)
        throw SQLError(STATE_ERROR, "no blob is open for writing");
    putPieces(&blobHandle, data, length);
}

// Also called by `directRead` at the blob's end. Marking the value as fetched keeps later whole
// reads on the stream instead of loading from the server, and `length()` reports the stream again.
void IscBlob::directCloseBlob()
{
    closeDirectHandle();
    fetched = true;
    directMode = false;
}

}  // namespace MorvexLibrary
