// Blob and array columns read into application buffers piece by piece: a text blob or an
// array's text form as narrow or wide text, a binary blob as hexadecimal text (two upper-case
// digits a byte, every piece holding whole bytes), the bytes of a blob or of an array's
// elements, and the first bytes of a blob as a fixed-size number.
//
// Loading. The column's Blob object (`dataBlobPtr` of the implementation record) is pointed at
// the current row's value at the first read of a row, and again when a read of the same row
// starts over after data was delivered: over the static cursor it takes the value the row holds
// (attach); otherwise it is bound to the row's blob or array id and reads the value whole on
// first use. A bound column of a forward cursor reads only its first piece: the blob is opened
// for direct reading, read, closed, and bound again to the id for a later SQLGetData.
//
// The piecewise state and the rules of a piece are those of the text readers
// (ConvertTextReads.cpp); the offsets count what the target receives: bytes, or hexadecimal
// digits of a binary blob read as text. Wide pieces never split a character: the bytes of a
// character cut off at the end of a piece begin the next piece.

#include <cstring>

#include "access/Blob.h"
#include "access/values/Stream.h"
#include "odbc/convert/ConvertFrame.h"

namespace TessaleoLibrary {

using MorvexLibrary::Blob;

namespace {

bool isHighSurrogate(SQLWCHAR unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

// The length of an array's text form (made on request), else the blob's length.
int arrayTextLength(Blob* blob)
{
    if (auto* stream = dynamic_cast<MorvexLibrary::Stream*>(blob))
        return stream->getLength();
    return blob->length();
}

// Ends a direct read whatever happens: the blob is closed and bound again to the row's id, so
// that a later read of the same row finds it whole.
class DirectRead {
public:
    DirectRead(Blob* blob, MorvexLibrary::Statement* statement, char* cell)
        : blob(blob), statement(statement), cell(cell)
    {
    }
    ~DirectRead()
    {
        if (blob) {
            blob->directCloseBlob();
            blob->bind(statement, cell);
        }
    }
    DirectRead(const DirectRead&) = delete;
    DirectRead& operator=(const DirectRead&) = delete;

private:
    Blob* blob;
    MorvexLibrary::Statement* statement;
    char* cell;
};

// Copies `count` units (bytes, or hexadecimal digits when `hex`) of the value from `offset` on;
// the units copied.
int readPiece(Blob* blob, bool direct, bool hex, bool elements, int offset, int count,
              char* buffer)
{
    if (count <= 0)
        return 0;
    int actual = 0;
    if (direct) {
        if (hex)
            blob->directGetSegmentToHexStr(buffer, count / 2, actual);
        else
            blob->directFetchBlob(buffer, count, actual);
        return actual;
    }
    if (hex)
        return 2 * blob->getHexString(offset / 2, count / 2, buffer);
    if (elements)
        return blob->getBinary(offset, count, buffer);
    return blob->getBytes(offset, count, buffer);
}

}  // namespace

Blob* OdbcConvert::loadBlob(DescRecord* from, char* cell, bool rowChanged, bool& direct)
{
    Blob* blob = from->dataBlobPtr;
    const bool staticRows = rowSource && rowSource->rowsFromStaticCursor();
    direct = boundColumnMode && !staticRows && !blob->isArray();
    if (direct) {
        blob->bind(rowSource ? rowSource->serverStatement() : nullptr, cell);
        blob->directOpenBlob(cell);
        return blob;
    }
    if (rowChanged || (from->dataOffset == 0 && blob->getOffset() != 0)) {
        if (staticRows)
            blob->attach(cell, true, false);
        else
            blob->bind(rowSource ? rowSource->serverStatement() : nullptr, cell);
    }
    return blob;
}

int OdbcConvert::readBlob(DescRecord* from, DescRecord* to, BlobTarget kind)
{
    PieceCells cells;
    if (!beginPiece(from, to, kind == BlobTarget::WideText ? 2 : 1, cells))
        return 0;
    if (!from->dataBlobPtr || !cells.source) {
        storePieceLength(to, cells.indicator, 0);
        return 0;
    }
    bool direct;
    Blob* blob = loadBlob(from, cells.source, cells.rowChanged, direct);
    DirectRead directRead(direct ? blob : nullptr,
                          rowSource ? rowSource->serverStatement() : nullptr, cells.source);

    const bool array = blob->isArray();
    const bool elements = array && kind == BlobTarget::Bytes;
    const bool hex = kind != BlobTarget::Bytes && !array && blob->isBlob();
    // An array read as bytes is its elements' data, as text its text form.
    int total = array && !elements ? arrayTextLength(blob) : blob->length();
    if (hex)
        total *= 2;
    int offset = from->dataOffset;
    if (offset < 0 || offset > total)
        offset = total;
    const int remaining = total - offset;
    const SQLLEN unitBytes = kind == BlobTarget::WideText ? 2 : 1;

    if (!cells.target) {
        storePieceLength(to, cells.indicator, remaining * unitBytes);
        return 0;
    }
    if (remaining == 0 && from->dataReturned) {
        from->dataOffset = 0;
        storePieceLength(to, cells.indicator, 0);
        return SQL_NO_DATA;
    }
    const SQLLEN capacity = to->length > 0 ? to->length : 0;
    if (kind != BlobTarget::WideText) {
        SQLLEN room = kind == BlobTarget::Text ? capacity - 1 : capacity;
        if (room < 0)
            room = 0;
        int piece = remaining < room ? remaining : static_cast<int>(room);
        if (hex)
            piece &= ~1;
        int got = 0;
        if (capacity > 0) {
            got = readPiece(blob, direct, hex, elements, offset, piece, cells.target);
            if (kind == BlobTarget::Text)
                cells.target[got] = 0;
            if (!boundColumnMode) {
                from->dataReturned = true;
                from->dataOffset = offset + got;
            }
        }
        storePieceLength(to, cells.indicator, remaining);
        return got < remaining ? postTruncation() : 0;
    }

    // Wide text: `room` units and a 0 unit.
    const SQLLEN room = capacity >= 2 ? capacity / 2 - 1 : 0;
    if (capacity < 2) {
        storePieceLength(to, cells.indicator, static_cast<SQLLEN>(remaining) * 2);
        return remaining > 0 ? postTruncation() : 0;
    }
    int units = 0;     // units delivered
    int consumed = 0;  // source units (bytes or digits) they took
    if (hex) {
        int piece = (remaining < room ? remaining : static_cast<int>(room)) & ~1;
        if (byteScratch.size() < static_cast<size_t>(piece) + 1)
            byteScratch.resize(static_cast<size_t>(piece) + 1);
        consumed = readPiece(blob, direct, true, false, offset, piece, byteScratch.data());
        for (int i = 0; i < consumed; ++i)
            frame::store<SQLWCHAR>(cells.target + 2 * i, static_cast<unsigned char>(byteScratch[i]));
        units = consumed;
    } else {
        // A character takes at most 4 bytes: reading 3 bytes beyond the room lets a piece end
        // on a whole character even when the room holds one unit.
        SQLLEN wanted = room + 3;
        int piece = remaining < wanted ? remaining : static_cast<int>(wanted);
        if (byteScratch.size() < static_cast<size_t>(piece) + 1)
            byteScratch.resize(static_cast<size_t>(piece) + 1);
        int got = readPiece(blob, direct, false, elements, offset, piece, byteScratch.data());
        int made = toWideScratch(from, byteScratch.data(), got);
        units = made < room ? made : static_cast<int>(room);
        if (units > 0 && units < made && isHighSurrogate(wideScratch[units - 1]))
            --units;
        if (made == 0 && got > 0 && room > 0 && (got >= 4 || got == remaining)) {
            // Bytes that make no character: nothing more of the value can be shown.
            consumed = remaining;
        } else {
            consumed = bytesOfUnits(from, byteScratch.data(), units);
        }
        if (units > 0)
            std::memcpy(cells.target, wideScratch.data(), static_cast<size_t>(units) * 2);
    }
    frame::store<SQLWCHAR>(cells.target + 2 * units, 0);
    if (!boundColumnMode) {
        from->dataReturned = true;
        from->dataOffset = offset + consumed;
    }
    const bool last = consumed >= remaining;
    // The last piece tells its own length; before it, what the rest can take at most.
    storePieceLength(to, cells.indicator,
                     last ? static_cast<SQLLEN>(units) * 2 : static_cast<SQLLEN>(remaining) * 2);
    return last ? 0 : postTruncation();
}

int OdbcConvert::convBlobToString(DescRecord* from, DescRecord* to)
{
    return readBlob(from, to, BlobTarget::Text);
}

int OdbcConvert::convBlobToStringW(DescRecord* from, DescRecord* to)
{
    return readBlob(from, to, BlobTarget::WideText);
}

int OdbcConvert::convBlobToBlob(DescRecord* from, DescRecord* to)
{
    return readBlob(from, to, BlobTarget::Bytes);
}

// The first bytes of the blob, up to the size of T, at every call; a blob longer than T is
// reported cut. A fixed-size target holds its size whatever the buffer length says, as ODBC
// has it for fixed-size C types.
template <typename T>
int OdbcConvert::readBlobPrefix(DescRecord* from, DescRecord* to)
{
    constexpr int size = static_cast<int>(sizeof(T));
    PieceCells cells;
    if (!beginPiece(from, to, 1, cells)) {
        if (cells.isNull && cells.target && !to->isIndicatorSqlda)
            std::memset(cells.target, 0, size);
        return 0;
    }
    if (!from->dataBlobPtr || !cells.source) {
        storePieceLength(to, cells.indicator, 0);
        return 0;
    }
    const bool sizeToIndicator = !to->isIndicatorSqlda && cells.indicator;
    if (!cells.target) {
        if (sizeToIndicator)
            frame::store<SQLLEN>(cells.indicator, size);
        return 0;
    }
    bool direct;
    Blob* blob = loadBlob(from, cells.source, cells.rowChanged, direct);
    DirectRead directRead(direct ? blob : nullptr,
                          rowSource ? rowSource->serverStatement() : nullptr, cells.source);
    const int total = blob->length();
    if (total == 0 && from->dataReturned) {
        storePieceLength(to, cells.indicator, 0);
        return SQL_NO_DATA;
    }
    const int piece = total < size ? total : size;
    const int got = readPiece(blob, direct, false, blob->isArray(), 0, piece, cells.target);
    if (!boundColumnMode)
        from->dataReturned = true;
    if (sizeToIndicator)
        frame::store<SQLLEN>(cells.indicator, size);
    return got < total ? postTruncation() : 0;
}

int OdbcConvert::convBlobToTinyInt(DescRecord* from, DescRecord* to)
{
    return readBlobPrefix<int8_t>(from, to);
}

int OdbcConvert::convBlobToShort(DescRecord* from, DescRecord* to)
{
    return readBlobPrefix<int16_t>(from, to);
}

int OdbcConvert::convBlobToLong(DescRecord* from, DescRecord* to)
{
    return readBlobPrefix<int32_t>(from, to);
}

int OdbcConvert::convBlobToFloat(DescRecord* from, DescRecord* to)
{
    return readBlobPrefix<float>(from, to);
}

int OdbcConvert::convBlobToBigint(DescRecord* from, DescRecord* to)
{
    return readBlobPrefix<int64_t>(from, to);
}

int OdbcConvert::convBlobToDouble(DescRecord* from, DescRecord* to)
{
    return readBlobPrefix<double>(from, to);
}

}  // namespace TessaleoLibrary
