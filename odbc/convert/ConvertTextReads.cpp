// Server text read into application buffers piece by piece: VARCHAR (a 16-bit byte count, then
// the bytes), CHAR (the column's bytes), and the VARCHAR of a catalog result set, as narrow
// text, wide text or bytes.
//
// Piecewise state, kept in the source (implementation) record: `dataOffset` the source bytes
// already delivered in this row, `dataReturned` whether a piece of this row was delivered,
// `currentFetched` the row they belong to. A read of another row starts at the beginning; after
// the last piece the next call answers SQL_NO_DATA and the one after it starts over. Bound
// columns (boundColumnMode) always receive the value from its beginning and leave the state
// for SQLGetData as it was.
//
// Every piece holds at least one unit (byte, or wide character) or is reported cut ("01004")
// with the length still to come, so that a buffer too small for anything never ends a read
// with SQL_SUCCESS. A wide piece never ends between the two halves of a surrogate pair.

#include <cstdint>
#include <cstring>

#include "access/connection/Charsets.h"
#include "access/statements/HeadSqlVar.h"
#include "odbc/convert/ConvertFrame.h"

namespace TessaleoLibrary {

namespace {

bool isHighSurrogate(SQLWCHAR unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool isUtf8(const DescRecord* record)
{
    return record->mbsToWcs == MorvexLibrary::utf8_mbstowcs;
}

bool isUtf8Family(const DescRecord* record)
{
    return isUtf8(record) || record->mbsToWcs == MorvexLibrary::fss_mbstowcs;
}

// Bytes of a UTF-8 sequence by its lead byte.
int utf8SequenceLength(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if ((lead & 0xE0) == 0xC0)
        return 2;
    if ((lead & 0xF0) == 0xE0)
        return 3;
    return 4;
}

}  // namespace

unsigned int OdbcConvert::currentRow() const
{
    return rowSource ? rowSource->rowCounter() : 0;
}

bool OdbcConvert::beginPiece(DescRecord* from, DescRecord* to, int unitBytes, PieceCells& cells)
{
    cells.target = getAdressBindDataTo(static_cast<char*>(to->dataPtr));
    cells.indicator = getAdressBindIndTo(static_cast<char*>(to->indicatorPtr));
    cells.source = nullptr;
    cells.rowChanged = false;
    char* sourceIndicator = getAdressBindIndFrom(static_cast<char*>(from->indicatorPtr));
    cells.isNull = frame::isNullIndicator(from, sourceIndicator);
    if (cells.isNull) {
        if (cells.indicator)
            frame::storeIndicator(to, cells.indicator, SQL_NULL_DATA);
        if (cells.target && !to->isIndicatorSqlda && to->length >= unitBytes)
            std::memset(cells.target, 0, unitBytes);
        return false;
    }
    if (to->isIndicatorSqlda && cells.indicator)
        frame::storeIndicator(to, cells.indicator, 0);
    cells.source = getAdressBindDataFrom(static_cast<char*>(from->dataPtr));
    const unsigned int row = currentRow();
    cells.rowChanged = from->currentFetched != row;
    if (cells.rowChanged) {
        from->dataOffset = 0;
        from->dataReturned = false;
        from->currentFetched = row;
    }
    return true;
}

void OdbcConvert::storePieceLength(DescRecord* to, char* indicator, SQLLEN length)
{
    if (to->isIndicatorSqlda) {
        if (to->headSqlVar)
            to->headSqlVar->setSqlLen(static_cast<short>(length));
        return;
    }
    if (indicator)
        frame::store<SQLLEN>(indicator, length);
}

int OdbcConvert::deliverBytePiece(DescRecord* from, DescRecord* to, PieceCells& cells,
                                  const char* bytes, int total, bool terminated)
{
    int offset = from->dataOffset;
    if (offset < 0 || offset > total)
        offset = total;
    const int remaining = total - offset;
    if (!cells.target) {
        storePieceLength(to, cells.indicator, remaining);
        return 0;
    }
    if (remaining == 0 && from->dataReturned) {
        from->dataOffset = 0;
        storePieceLength(to, cells.indicator, total);
        return SQL_NO_DATA;
    }
    const SQLLEN capacity = to->length > 0 ? to->length : 0;
    SQLLEN room = terminated ? capacity - 1 : capacity;
    if (room < 0)
        room = 0;
    const int piece = remaining < room ? remaining : static_cast<int>(room);
    if (capacity > 0) {
        std::memcpy(cells.target, bytes + offset, piece);
        if (terminated)
            cells.target[piece] = 0;
        if (!boundColumnMode) {
            from->dataReturned = true;
            from->dataOffset = offset + piece;
        }
    }
    storePieceLength(to, cells.indicator, remaining);
    return piece < remaining ? postTruncation() : 0;
}

namespace {

// Bytes of the UTF-8 text that made its first `units` units (well-formed whole characters).
int utf8BytesOfUnits(const char* bytes, int units)
{
    int position = 0;
    int made = 0;
    // Runs of ASCII, eight bytes at a time: each byte one unit.
    while (made + 8 <= units) {
        uint64_t word;
        std::memcpy(&word, bytes + position, sizeof word);
        if (word & 0x8080808080808080ull)
            break;
        made += 8;
        position += 8;
    }
    while (made < units) {
        int length = utf8SequenceLength(static_cast<unsigned char>(bytes[position]));
        made += length == 4 ? 2 : 1;
        position += length;
    }
    return position;
}

// Each byte a unit. The buffers never overlap, which lets the loop work on many bytes at once.
void widenAscii(SQLWCHAR* __restrict out, const unsigned char* __restrict in, int count)
{
    int k = 0;
    // Blocks of eight, which the compiler turns into wide moves.
    for (; k + 8 <= count; k += 8) {
        out[k] = in[k];
        out[k + 1] = in[k + 1];
        out[k + 2] = in[k + 2];
        out[k + 3] = in[k + 3];
        out[k + 4] = in[k + 4];
        out[k + 5] = in[k + 5];
        out[k + 6] = in[k + 6];
        out[k + 7] = in[k + 7];
    }
    for (; k < count; ++k)
        out[k] = in[k];
}

}  // namespace

int OdbcConvert::toWideScratch(DescRecord* from, const char* bytes, int count)
{
    if (count <= 0)
        return 0;
    // A byte never makes more than one unit.
    if (wideScratch.size() < static_cast<size_t>(count) + 1)
        wideScratch.resize(static_cast<size_t>(count) + 1);
    if (!isUtf8(from)) {
        int units = from->mbsToWcs(wideScratch.data(), bytes, static_cast<unsigned>(count));
        if (units < 0)
            units = 0;
        return units > count ? count : units;
    }
    // UTF-8: runs of ASCII are widened here, the runs between them go to the converter, which
    // ends the text at a sequence it refuses (as at a NUL).
    SQLWCHAR* out = wideScratch.data();
    int units = 0;
    int i = 0;
    while (i < count) {
        // The run of ASCII bytes (a NUL ends the text), found eight bytes at a time, then
        // widened in one loop.
        int run = i;
        while (run + 8 <= count) {
            uint64_t word;
            std::memcpy(&word, bytes + run, sizeof word);
            const uint64_t high = 0x8080808080808080ull;
            if ((word & high) || ((word - 0x0101010101010101ull) & ~word & high))
                break;
            run += 8;
        }
        while (run < count && static_cast<unsigned char>(bytes[run]) < 0x80 && bytes[run] != 0)
            ++run;
        widenAscii(out + units, reinterpret_cast<const unsigned char*>(bytes) + i, run - i);
        units += run - i;
        i = run;
        if (i < count && bytes[i] == 0)
            return units;
        if (i == count)
            break;
        int end = i;
        while (end < count && static_cast<unsigned char>(bytes[end]) >= 0x80)
            ++end;
        int made = from->mbsToWcs(out + units, bytes + i, static_cast<unsigned>(end - i));
        if (made < 0)
            made = 0;
        units += made;
        if (utf8BytesOfUnits(bytes + i, made) < end - i)
            break;
        i = end;
    }
    return units;
}

int OdbcConvert::bytesOfUnits(DescRecord* from, const char* bytes, int units)
{
    if (units <= 0)
        return 0;
    if (isUtf8(from))
        return utf8BytesOfUnits(bytes, units);
    SQLWCHAR kept = wideScratch[units];
    wideScratch[units] = 0;
    int count = from->wcsToMbs(nullptr, wideScratch.data(), 0);
    wideScratch[units] = kept;
    return count < 0 ? 0 : count;
}

int OdbcConvert::deliverWidePiece(DescRecord* from, DescRecord* to, PieceCells& cells,
                                  const char* bytes, int total)
{
    int offset = from->dataOffset;
    if (offset < 0 || offset > total)
        offset = total;
    const int remaining = total - offset;
    if (remaining == 0 && from->dataReturned && cells.target) {
        from->dataOffset = 0;
        storePieceLength(to, cells.indicator, static_cast<SQLLEN>(total) * 2);
        return SQL_NO_DATA;
    }
    const int units = toWideScratch(from, bytes + offset, remaining);
    if (!cells.target) {
        storePieceLength(to, cells.indicator, static_cast<SQLLEN>(units) * 2);
        return 0;
    }
    const SQLLEN capacity = to->length > 0 ? to->length : 0;
    const SQLLEN room = capacity >= 2 ? capacity / 2 - 1 : 0;
    int piece = units < room ? units : static_cast<int>(room);
    if (piece > 0 && piece < units && isHighSurrogate(wideScratch[piece - 1]))
        --piece;
    if (capacity >= 2) {
        if (piece > 0)
            std::memcpy(cells.target, wideScratch.data(), static_cast<size_t>(piece) * 2);
        frame::store<SQLWCHAR>(cells.target + 2 * piece, 0);
        if (!boundColumnMode) {
            from->dataReturned = true;
            from->dataOffset =
                offset + (piece < units ? bytesOfUnits(from, bytes + offset, piece) : remaining);
        }
    }
    storePieceLength(to, cells.indicator, static_cast<SQLLEN>(units) * 2);
    return piece < units ? postTruncation() : 0;
}

// A CHAR column of n characters in a multibyte character set holds n x bytes-per-character
// bytes: the value padded with blanks. Its value is its first n characters.
int OdbcConvert::fixedTextLength(DescRecord* from, const char* data)
{
    const int characters = from->length > 0 ? static_cast<int>(from->length) : 0;
    const int multiple = from->headSqlVar ? from->headSqlVar->getSqlMultiple() : 1;
    if (multiple <= 1 || characters == 0)
        return characters;
    const int bytes = characters * multiple;
    if (isUtf8Family(from)) {
        int seen = 0;
        for (int i = 0; i < bytes; ++i) {
            if ((static_cast<unsigned char>(data[i]) & 0xC0) != 0x80) {
                if (seen == characters)
                    return i;
                ++seen;
            }
        }
        return bytes;
    }
    // Other character sets: the characters beyond n are padding blanks (one byte each).
    int extra = toWideScratch(from, data, bytes) - characters;
    int end = bytes;
    while (extra > 0 && end > 0 && data[end - 1] == ' ') {
        --end;
        --extra;
    }
    return end;
}

int OdbcConvert::convVarStringToString(DescRecord* from, DescRecord* to)
{
    PieceCells cells;
    if (!beginPiece(from, to, 1, cells) || !cells.source)
        return 0;
    return deliverBytePiece(from, to, cells, cells.source + 2,
                            frame::load<unsigned short>(cells.source), true);
}

int OdbcConvert::convVarStringToStringW(DescRecord* from, DescRecord* to)
{
    PieceCells cells;
    if (!beginPiece(from, to, 2, cells) || !cells.source)
        return 0;
    return deliverWidePiece(from, to, cells, cells.source + 2,
                            frame::load<unsigned short>(cells.source));
}

int OdbcConvert::convVarStringToBinary(DescRecord* from, DescRecord* to)
{
    PieceCells cells;
    if (!beginPiece(from, to, 1, cells) || !cells.source)
        return 0;
    return deliverBytePiece(from, to, cells, cells.source + 2,
                            frame::load<unsigned short>(cells.source), false);
}

int OdbcConvert::convStringToString(DescRecord* from, DescRecord* to)
{
    PieceCells cells;
    if (!beginPiece(from, to, 1, cells) || !cells.source)
        return 0;
    return deliverBytePiece(from, to, cells, cells.source, fixedTextLength(from, cells.source),
                            true);
}

int OdbcConvert::convStringToStringW(DescRecord* from, DescRecord* to)
{
    PieceCells cells;
    if (!beginPiece(from, to, 2, cells) || !cells.source)
        return 0;
    return deliverWidePiece(from, to, cells, cells.source, fixedTextLength(from, cells.source));
}

int OdbcConvert::convStringToBinary(DescRecord* from, DescRecord* to)
{
    PieceCells cells;
    if (!beginPiece(from, to, 1, cells) || !cells.source)
        return 0;
    return deliverBytePiece(from, to, cells, cells.source, fixedTextLength(from, cells.source),
                            false);
}

// Catalog text: the varying text without its trailing blanks, from its beginning at every call
// (no piecewise state). The length reported is the whole text's, also when it was cut.

namespace {

int trimmedLength(const char* text, int length)
{
    while (length > 0 && text[length - 1] == ' ')
        --length;
    return length;
}

}  // namespace

int OdbcConvert::convVarStringSystemToString(DescRecord* from, DescRecord* to)
{
    PieceCells cells;
    if (!beginPiece(from, to, 1, cells) || !cells.source)
        return 0;
    const char* text = cells.source + 2;
    const int length = trimmedLength(text, frame::load<unsigned short>(cells.source));
    storePieceLength(to, cells.indicator, length);
    if (!cells.target)
        return 0;
    const SQLLEN capacity = to->length > 0 ? to->length : 0;
    if (capacity == 0)
        return length > 0 ? postTruncation() : 0;
    const int piece = length < capacity ? length : static_cast<int>(capacity - 1);
    std::memcpy(cells.target, text, piece);
    cells.target[piece] = 0;
    return piece < length ? postTruncation() : 0;
}

int OdbcConvert::convVarStringSystemToStringW(DescRecord* from, DescRecord* to)
{
    PieceCells cells;
    if (!beginPiece(from, to, 2, cells) || !cells.source)
        return 0;
    const char* text = cells.source + 2;
    const int units =
        toWideScratch(from, text, trimmedLength(text, frame::load<unsigned short>(cells.source)));
    storePieceLength(to, cells.indicator, static_cast<SQLLEN>(units) * 2);
    if (!cells.target)
        return 0;
    const SQLLEN capacity = to->length > 0 ? to->length : 0;
    if (capacity < 2)
        return units > 0 ? postTruncation() : 0;
    const SQLLEN room = capacity / 2 - 1;
    int piece = units < room ? units : static_cast<int>(room);
    if (piece > 0 && piece < units && isHighSurrogate(wideScratch[piece - 1]))
        --piece;
    if (piece > 0)
        std::memcpy(cells.target, wideScratch.data(), static_cast<size_t>(piece) * 2);
    frame::store<SQLWCHAR>(cells.target + 2 * piece, 0);
    return piece < units ? postTruncation() : 0;
}

}  // namespace TessaleoLibrary
