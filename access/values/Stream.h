#pragma once

#include <cwchar>

#include <sqltypes.h>

namespace MorvexLibrary {

// One piece of a stream's data.
struct Segment {
    int length;      // bytes of data
    char* address;   // the data
    Segment* next;
    // Set on segments that a stream obtained with malloc (header and data area in one block);
    // clear frees only those, never a stream's inline first segment.
    bool allocated;
    // Data copy made by setSegment in copy mode (array new); freed with the segment.
    char* ownedCopy;
};

// A chain of byte segments read back by offset and length.
//
// The first append fixes the mode: in reference mode the segments refer to the caller's data,
// which must outlive the stream; in copy mode the data is copied into the stream's own segments.
// With sequential reads on, a read resumes at the segment where the previous one ended (for
// readers whose every read starts at or after the end of the previous one); a read before that
// position starts again at the head.
//
// Reads deliver fewer bytes at the end of the stream (possibly 0); negative offsets and lengths
// read nothing. Sizes are ints: an append that would take the stream beyond INT_MAX bytes throws
// std::length_error.
class Stream {
public:
    Stream();
    virtual ~Stream();

    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    // All bytes and a terminator in a new array (array new of getLength() + 1); the caller
    // deletes it.
    virtual char* getString();
    // Copies up to `length` bytes from `offset`, stopping after a byte equal to `stop`; returns
    // the bytes copied (the stop byte included).
    virtual int getSegment(int offset, int length, char* buffer, char stop);
    // Sets the segment's length and data (the pointer in reference mode, an owned copy in copy
    // mode) and adds `size` to the stream's length. The segment must be one of this stream's.
    virtual void setSegment(Segment* segment, int size, const char* data);
    // Turns hexadecimal text into bytes in place, two digits a byte (high digit first), length / 2
    // bytes; an odd last digit is ignored. Returns the text, or null (text unchanged) when any of
    // the `length` characters is not a hexadecimal digit.
    virtual char* convStrHexToBinary(char* text, int length);
    // Each byte zero-extended into a 16-bit unit; `buffer` holds `length` units (any alignment).
    // Returns the bytes consumed.
    virtual int getSegmentToBinary(int offset, int length, void* buffer);
    // Two upper-case hexadecimal characters a byte, no terminator; `buffer` holds 2 * `length`
    // characters. Returns the bytes consumed.
    virtual int getSegmentToHexStr(int offset, int length, char* buffer);
    // Copies up to `length` bytes from `offset`; returns the bytes copied.
    virtual int getSegment(int offset, int length, void* buffer);
    // Converts the bytes by the current locale's multibyte conversion into UTF-16 units (no
    // terminator); `buffer` holds `length` units (any alignment) and no more are written. Stops
    // at a sequence the conversion rejects (or one that no longer fits). Returns the bytes
    // consumed.
    virtual int getSegmentW(int offset, int length, SQLWCHAR* buffer);
    // Appends a NUL-terminated text (copying); nothing for null or "".
    virtual void putSegment(const char* text);
    // Appends `length` bytes; `copy` fixes the mode on the first append and is ignored later.
    virtual void putSegment(int length, const char* data, bool copy);
    virtual int getLength();

    // Pointer to the byte at `offset` inside its segment; null past the end.
    char* getSegment(int offset);
    // Bytes from `offset` to the end of its segment; 0 past the end.
    int getSegmentLength(int offset);
    void setMinSegment(int size);
    void setConsecutiveRead(bool on);
    // Reads the other stream's chain; only a stream given `owns` frees it.
    void attach(Stream* other, bool owns);
    // When the stream owns its segments: frees them and empties the stream; otherwise nothing.
    void clear();

protected:
    int totalLength;
    int minSegment;
    int segmentHeaderSize;
    int lastSegmentSize;
    bool copyMode;
    bool ownsSegments;
    Segment firstSegment;
    Segment* head;
    Segment* tail;
    bool consecutiveRead;
    Segment* readSegment;
    int readOffset;

private:
    Segment* allocateSegment(int dataSize);
    void appendSegment(Segment* segment);
    // Walks the bytes [offset, offset + length): `consume(data, count, stop)` handles a run of
    // bytes inside one segment and returns how many it took; taking fewer, or setting `stop`,
    // ends the walk. Returns the total taken.
    template <typename Consume>
    int walk(int offset, int length, Consume&& consume);
};

}  // namespace MorvexLibrary
