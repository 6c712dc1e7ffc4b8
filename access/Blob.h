#pragma once

namespace MorvexLibrary {

class Statement;

// The blob interface of the server access layer: an in-memory blob (BinaryBlob), a server blob
// (IscBlob) or a server array (IscArray). Reference counted: the holder of a reference ends it
// with release(), which deletes the object at 0. Never deleted through this interface.
//
// Offsets and lengths are in bytes of the blob's data. The read operations return the bytes they
// consumed.
class Blob {
public:
    virtual void addRef() = 0;
    virtual int release() = 0;
    virtual void clear() = 0;
    // Bytes as they are.
    virtual int getBytes(int offset, int length, void* buffer) = 0;
    // Bytes converted to UTF-16 units by the current locale; `buffer` holds `length` units.
    virtual int getBytesW(int offset, int length, void* buffer) = 0;
    // Each byte as one 16-bit unit; `buffer` holds `length` units.
    virtual int getBinary(int offset, int length, void* buffer) = 0;
    // Two upper-case hexadecimal characters a byte; `buffer` holds 2 * `length` characters.
    virtual int getHexString(int offset, int length, void* buffer) = 0;
    virtual int length() = 0;
    // Bytes from `offset` to the end of the segment holding it; 0 past the end.
    virtual int getSegmentLength(int offset) = 0;
    virtual void putSegment(int length, const char* data, bool copy) = 0;
    // Appends in copied pieces of at most 16384 bytes.
    virtual void putLongSegment(int length, const char* data) = 0;
    // The byte at `offset` inside its segment; null past the end.
    virtual char* getSegment(int offset) = 0;
    // Writes the blob's own data as a new server blob whose id goes to `blobIdOut`.
    virtual void writeBlob(char* blobIdOut) = 0;
    // The same, each stored segment hexadecimal text converted to bytes first.
    virtual void writeStreamHexToBlob(char* blobIdOut) = 0;
    // Writes `length` bytes of `data` as a new server blob.
    virtual void writeBlob(char* blobIdOut, char* data, int length) = 0;
    // Writes hexadecimal text (binary blob) or the text itself (text blob) as a new server blob.
    virtual void writeStringHexToBlob(char* blobIdOut, char* text, int length) = 0;
    // Direct access without the stream: create, open, read pieces, write pieces, close.
    virtual void directCreateBlob(char* blobIdOut) = 0;
    virtual void directOpenBlob(char* blobId) = 0;
    // Reads up to `length` bytes; `actual` gets the bytes read. True at the end of the blob.
    virtual bool directFetchBlob(char* buffer, int length, int& actual) = 0;
    // Reads up to `length` bytes as hexadecimal text (2 * `length` characters of room);
    // `actual` gets the characters stored. True at the end of the blob.
    virtual bool directGetSegmentToHexStr(char* buffer, int length, int& actual) = 0;
    virtual void directWriteBlob(char* data, int length) = 0;
    virtual void directCloseBlob() = 0;
    // Bytes delivered by the reads since the blob was loaded or cleared.
    virtual int getOffset() = 0;
    // Binds the blob to a statement and the 8-byte blob id at `sqldata`.
    virtual void bind(Statement* statement, char* sqldata) = 0;
    // Takes the blob held in a static-cursor row slot.
    virtual void attach(char* slot, bool fetched, bool owns) = 0;
    virtual bool isBlob() = 0;   // binary blob
    virtual bool isClob() = 0;   // text blob
    virtual bool isArray() = 0;  // server array

protected:
    ~Blob() = default;
};

}  // namespace MorvexLibrary
