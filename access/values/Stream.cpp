/*
 * Keeps a byte sequence as a linked list of segments and reads it back by offset as raw bytes,
 * hexadecimal or 2-byte units. The first putSegment on an empty stream fixes the mode for all
 * later ones: copy mode gathers the data in allocated segments, reference mode stores only
 * pointers to the caller's memory. The bounded reads share walk, which finds the segments covering
 * a range and passes each piece to a lambda. In consecutive mode walk also remembers where it
 * stopped, so forward reads need not start at the head again. totalLength bounds reads and
 * appends.
 */
#include "access/values/Stream.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

#include "access/values/HexTables.h"

namespace MorvexLibrary {

namespace {

int smaller(int a, int b)
{
    return a < b ? a : b;
}

void putUnit(void* buffer, int index, uint16_t unit)
{
    // memcpy lets the target buffer have any alignment.
    memcpy(static_cast<char*>(buffer) + 2 * static_cast<size_t>(index), &unit, sizeof(unit));
}

}  // namespace

Stream::Stream()
    : totalLength(0), minSegment(0), segmentHeaderSize(static_cast<int>(sizeof(Segment))),
      lastSegmentSize(0), copyMode(false), ownsSegments(true),
      firstSegment{0, nullptr, nullptr, false, nullptr}, head(nullptr), tail(nullptr),
      consecutiveRead(false), readSegment(nullptr), readOffset(0)
{
}

Stream::~Stream()
{
    clear();
}

Segment* Stream::allocateSegment(int dataSize)
{
    // Header and data share one block, so a single free() releases both.
    void* block = malloc(sizeof(Segment) + static_cast<size_t>(dataSize));
    if (!block)
        throw std::bad_alloc();
    Segment* segment = static_cast<Segment*>(block);
    segment->length = 0;
    segment->address = reinterpret_cast<char*>(segment + 1);
    segment->next = nullptr;
    segment->allocated = true;
    segment->ownedCopy = nullptr;
    return segment;
}

void Stream::appendSegment(Segment* segment)
{
    if (tail)
        tail->next = segment;
    else
        head = segment;
    tail = segment;
}

void Stream::putSegment(int length, const char* data, bool copy)
{
    if (length <= 0 || !data)
        return;
    // Tested by subtraction, since adding first could itself overflow, and before the stream is
    // changed.
    if (length > INT_MAX - totalLength)
        throw std::length_error("stream longer than INT_MAX bytes");

    // The first data of an empty stream chooses the mode; in later calls `copy` is ignored until
    // clear() empties the list.
    if (!head) {
        copyMode = copy;
        if (!copyMode) {
            // Reference mode never writes the caller's data; the pointer is only stored.
            firstSegment = Segment{length, const_cast<char*>(data), nullptr, false, nullptr};
            // The first reference uses the node embedded in the stream, so a single referenced
            // buffer needs no allocation.
            head = tail = &firstSegment;
        } else {
            int size = length > minSegment ? length : minSegment;
            Segment* segment = allocateSegment(size);
            lastSegmentSize = size;
            memcpy(segment->address, data, static_cast<size_t>(length));
            segment->length = length;
            appendSegment(segment);
        }
        totalLength += length;
        return;
    }

    // The caller's data must stay valid and unchanged for as long as the stream is read.
    if (!copyMode) {
        Segment* segment = allocateSegment(0);  // header only, refers to the caller's data
        segment->address = const_cast<char*>(data);
        segment->length = length;
        appendSegment(segment);
        totalLength += length;
        return;
    }

    int remaining = length;
    // lastSegmentSize is the capacity of the tail. With minSegment 100, a put of 10 bytes leaves
    // room for 90; a following put of 120 fills those and places 30 in a new segment of 100.
    int room = lastSegmentSize - tail->length;
    if (room > 0) {
        int part = smaller(room, remaining);
        memcpy(tail->address + tail->length, data, static_cast<size_t>(part));
        tail->length += part;
        data += part;
        remaining -= part;
    }
    if (remaining > 0) {
        int size = remaining > minSegment ? remaining : minSegment;
        Segment* segment = allocateSegment(size);
        lastSegmentSize = size;
        memcpy(segment->address, data, static_cast<size_t>(remaining));
        segment->length = remaining;
        appendSegment(segment);
    }
    totalLength += length;
}

void Stream::putSegment(const char* text)
{
    if (!text || !*text)
        return;
    size_t length = strlen(text);
    if (length > static_cast<size_t>(INT_MAX))
        throw std::length_error("stream longer than INT_MAX bytes");
    // Asks for a copy, but a stream already in reference mode keeps only the pointer, so the text
    // must then outlive its use here.
    putSegment(static_cast<int>(length), text, true);
}

void Stream::setSegment(Segment* segment, int size, const char* data)
{
    if (!segment || size < 0 || size > INT_MAX - totalLength)
        return;
    delete[] segment->ownedCopy;
    // Nulled before the new below, so that clear() does not delete the old copy again if the
    // allocation throws.
    segment->ownedCopy = nullptr;
    if (copyMode && data) {
        segment->ownedCopy = new char[size > 0 ? size : 1];
        memcpy(segment->ownedCopy, data, static_cast<size_t>(size));
        segment->address = segment->ownedCopy;
    } else {
        segment->address = const_cast<char*>(data);
    }
    segment->length = data ? size : 0;
    totalLength += segment->length;
    // The data area no longer is the segment's own: appends must not fill it.
    if (segment == tail)
        lastSegmentSize = segment->length;
}

// Passes the bytes from `offset` on to `consume`, at most `length` of them and one segment's piece
// at a time. `consume` returns how many it took and may set `stop`; the result is the sum, which
// is smaller than `length` at the end of the stream or after a stop.
template <typename Consume>
int Stream::walk(int offset, int length, Consume&& consume)
{
    if (offset < 0 || length <= 0 || offset >= totalLength)
        return 0;
    Segment* segment = head;
    int segmentOffset = 0;
    // The remembered segment helps only if it begins at or before `offset`; a read further back
    // starts at the head.
    if (consecutiveRead && readSegment && offset >= readOffset) {
        segment = readSegment;
        segmentOffset = readOffset;
    }
    int done = 0;
    for (; segment; segmentOffset += segment->length, segment = segment->next) {
        int position = offset + done;
        // Skips segments before the wanted position, and empty ones as well, so `consume` gets at
        // least one byte.
        if (segmentOffset + segment->length <= position)
            continue;
        int start = position - segmentOffset;
        int wanted = smaller(length - done, segment->length - start);
        bool stop = false;
        int taken = consume(segment->address + start, wanted, stop);
        done += taken;
        if (stop || taken < wanted || done == length) {
            if (consecutiveRead) {
                // A segment taken from its first to its last byte is finished, and the next read
                // can begin at its successor. After a partial take it is kept; at the end of the
                // list the null pointer sends the next read back to the head.
                if (stop || taken < segment->length) {
                    readSegment = segment;
                    readOffset = segmentOffset;
                } else {
                    readSegment = segment->next;
                    readOffset = readSegment ? segmentOffset + segment->length : 0;
                }
            }
            break;
        }
    }
    return done;
}

int Stream::getSegment(int offset, int length, void* buffer)
{
    char* out = static_cast<char*>(buffer);
    return walk(offset, length, [&out](const char* data, int count, bool&) {
        memcpy(out, data, static_cast<size_t>(count));
        out += count;
        return count;
    });
}

int Stream::getSegment(int offset, int length, char* buffer, char stopCharacter)
{
    char* out = buffer;
    return walk(offset, length, [&out, stopCharacter](const char* data, int count, bool& stop) {
        const void* found = memchr(data, stopCharacter, static_cast<size_t>(count));
        if (found) {
            // The stop character itself is delivered and counted.
            count = static_cast<int>(static_cast<const char*>(found) - data) + 1;
            stop = true;
        }
        memcpy(out, data, static_cast<size_t>(count));
        out += count;
        return count;
    });
}

int Stream::getSegmentToHexStr(int offset, int length, char* buffer)
{
    char* out = buffer;
    return walk(offset, length, [&out](const char* data, int count, bool&) {
        for (int i = 0; i < count; ++i) {
            // The cast keeps bytes above 0x7F from becoming negative indexes. The buffer needs 2 *
            // length characters, no terminator is added, and the result counts source bytes.
            const char* pair = conwBinToHexStr + 2 * static_cast<unsigned char>(data[i]);
            *out++ = pair[0];
            *out++ = pair[1];
        }
        return count;
    });
}

int Stream::getSegmentToBinary(int offset, int length, void* buffer)
{
    // Each byte is zero-extended, 0xE9 to 0x00E9, so the buffer needs 2 * length bytes.
    int units = 0;
    return walk(offset, length, [&units, buffer](const char* data, int count, bool&) {
        for (int i = 0; i < count; ++i)
            putUnit(buffer, units++, static_cast<unsigned char>(data[i]));
        return count;
    });
}

// Converts multibyte text of the current C locale to UTF-16. `length` limits both the bytes read
// and the units written. The result counts only the bytes of completed characters, so a character
// cut off by the end of the range can be read again from offset + result.
int Stream::getSegmentW(int offset, int length, SQLWCHAR* buffer)
{
    mbstate_t state{};
    int units = 0;
    int completed = 0;  // bytes of characters converted
    int pending = 0;    // bytes of a character begun at the end of a segment
    walk(offset, length, [&](const char* data, int count, bool& stop) {
        int i = 0;
        while (i < count) {
            wchar_t wide = 0;
            size_t used = mbrtowc(&wide, data + i, static_cast<size_t>(count - i), &state);
            // mbrtowc has absorbed the rest of this segment into `state`. Reporting all bytes as
            // taken makes walk go on to the next segment, where the character is completed.
            if (used == static_cast<size_t>(-2)) {
                pending += count - i;  // continued in the next segment
                return count;
            }
            if (used == static_cast<size_t>(-1)) {
                stop = true;
                return i;
            }
            uint32_t code = static_cast<uint32_t>(wide);
            int needed = code > 0xFFFF ? 2 : 1;
            // Surrogate codes are no characters by themselves, and a pair is not split when only
            // one unit is left.
            if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) || units + needed > length) {
                stop = true;
                return i;
            }
            if (needed == 2) {
                // 0x1F600 minus 0x10000 is 0xF600, which gives the pair 0xD83D, 0xDE00.
                code -= 0x10000;
                putUnit(buffer, units++, static_cast<uint16_t>(0xD800 + (code >> 10)));
                putUnit(buffer, units++, static_cast<uint16_t>(0xDC00 + (code & 0x3FF)));
            } else {
                putUnit(buffer, units++, static_cast<uint16_t>(code));
            }
            int bytes = used == 0 ? 1 : static_cast<int>(used);  // 0: a NUL byte
            // `used` counts only bytes from this segment: a three-byte character split 2 + 1 has
            // pending 2 and used 1, and adds 3.
            completed += pending + bytes;
            pending = 0;
            i += bytes;
        }
        return count;
    });
    return completed;
}

char* Stream::getString()
{
    // The caller owns the array and releases it with delete[]. NUL bytes in the data are copied
    // like others, so getLength() tells the real size.
    char* text = new char[static_cast<size_t>(totalLength) + 1];
    char* out = text;
    for (Segment* segment = head; segment; segment = segment->next) {
        memcpy(out, segment->address, static_cast<size_t>(segment->length));
        out += segment->length;
    }
    *out = 0;
    return text;
}

int Stream::getLength()
{
    return totalLength;
}

char* Stream::convStrHexToBinary(char* text, int length)
{
    if (!text)
        return nullptr;
    // All digits are checked before the first write, so a rejected text is left unchanged.
    for (int i = 0; i < length; ++i) {
        if (!isHexDigit(text[i]))
            return nullptr;
    }
    // Converts in place: byte i is written after digits 2i and 2i + 1 are read, so no unread digit
    // is overwritten. "4A6F" becomes the two bytes "JO"-style values 0x4A and 0x6F; an odd last
    // digit is ignored, and no terminator is added.
    for (int i = 0; i < length / 2; ++i) {
        unsigned char high = charTableHexToDigit[static_cast<unsigned char>(text[2 * i])];
        unsigned char low = charTableHexToDigit[static_cast<unsigned char>(text[2 * i + 1])];
        text[i] = static_cast<char>((high << 4) | low);
    }
    return text;
}

// Gives direct access without copying; the pointer is good for getSegmentLength(offset) bytes, as
// the next segment lies elsewhere in memory.
char* Stream::getSegment(int offset)
{
    if (offset < 0)
        return nullptr;
    int segmentOffset = 0;
    for (Segment* segment = head; segment; segment = segment->next) {
        if (offset < segmentOffset + segment->length)
            return segment->address + (offset - segmentOffset);
        segmentOffset += segment->length;
    }
    return nullptr;
}

int Stream::getSegmentLength(int offset)
{
    if (offset < 0)
        return 0;
    int segmentOffset = 0;
    for (Segment* segment = head; segment; segment = segment->next) {
        // With segments of 4 and 6 bytes, offset 5 lies in the second and leaves 4 + 6 - 5 = 5
        // bytes.
        if (offset < segmentOffset + segment->length)
            return segmentOffset + segment->length - offset;
        segmentOffset += segment->length;
    }
    return 0;
}

void Stream::setMinSegment(int size)
{
    // With 0, new segments are exactly as large as the data put into them.
    minSegment = size > 0 ? size : 0;
}

void Stream::setConsecutiveRead(bool on)
{
    consecutiveRead = on;
    // Switching either way forgets the position, so the next read starts at the head.
    readSegment = nullptr;
    readOffset = 0;
}

void Stream::attach(Stream* other, bool owns)
{
    if (!other || other == this)
        return;
    clear();
    // The nodes are shared, not copied. The head may be the node embedded in `other`, so `other`
    // must outlive the use of this list; with `owns` false, clear() here leaves the nodes alone.
    head = other->head;
    tail = other->tail;
    totalLength = other->totalLength;
    minSegment = other->minSegment;
    lastSegmentSize = other->lastSegmentSize;
    copyMode = other->copyMode;
    ownsSegments = owns;
    readSegment = nullptr;
    readOffset = 0;
}

void Stream::clear()
{
    if (!ownsSegments)
        return;
    for (Segment* segment = head; segment;) {
        // Read before the node is freed.
        Segment* next = segment->next;
        delete[] segment->ownedCopy;
        segment->ownedCopy = nullptr;
        // The embedded first node is part of the stream and must not be passed to free().
        if (segment->allocated)
            free(segment);
        segment = next;
    }
    firstSegment = Segment{0, nullptr, nullptr, false, nullptr};
    head = tail = nullptr;
    readSegment = nullptr;
    readOffset = 0;
    totalLength = 0;
    lastSegmentSize = 0;
}

}  // namespace MorvexLibrary
