#pragma once

#include "access/Blob.h"
#include "access/values/Stream.h"

namespace MorvexLibrary {

// An in-memory blob over its segment stream. The server blob and the server array derive from
// it and give the server operations their meaning; here those do nothing.
//
// Made with new (use count 1) and ended by the release() that brings the count to 0.
class BinaryBlob : public Blob, public Stream {
public:
    // Kinds of blobType.
    static constexpr int binaryBlob = 1;
    static constexpr int textBlob = 2;
    static constexpr int arrayBlob = 3;

    BinaryBlob();
    ~BinaryBlob() override;

    // The Stream overloads that this class does not replace stay reachable.
    using Stream::attach;
    using Stream::getSegment;
    using Stream::putSegment;

    void addRef() override;
    int release() override;
    void clear() override;
    int getBytes(int offset, int length, void* buffer) override;
    int getBytesW(int offset, int length, void* buffer) override;
    int getBinary(int offset, int length, void* buffer) override;
    int getHexString(int offset, int length, void* buffer) override;
    int length() override;
    int getSegmentLength(int offset) override;
    void putSegment(int length, const char* data, bool copy) override;
    void putLongSegment(int length, const char* data) override;
    char* getSegment(int offset) override;
    void writeBlob(char* blobIdOut) override;
    void writeStreamHexToBlob(char* blobIdOut) override;
    void writeBlob(char* blobIdOut, char* data, int length) override;
    void writeStringHexToBlob(char* blobIdOut, char* text, int length) override;
    void directCreateBlob(char* blobIdOut) override;
    void directOpenBlob(char* blobId) override;
    bool directFetchBlob(char* buffer, int length, int& actual) override;
    bool directGetSegmentToHexStr(char* buffer, int length, int& actual) override;
    void directWriteBlob(char* data, int length) override;
    void directCloseBlob() override;
    int getOffset() override;
    void bind(Statement* statement, char* sqldata) override;
    void attach(char* slot, bool fetched, bool owns) override;
    bool isBlob() override;
    bool isClob() override;
    bool isArray() override;

    // Copies up to `length` bytes from `offset` (the stream's read; `total` unchanged).
    int getSegment(int offset, int length, void* buffer) override;

    // Segment size of putLongSegment.
    static constexpr int longSegmentPiece = 16384;

    int blobType;    // binaryBlob, textBlob or arrayBlob; binaryBlob for a plain in-memory blob
    int useCount;
    int total;       // bytes delivered by the reads since the last clear
    bool populated;  // the data is loaded (a derived class clears it until it has loaded)

protected:
    // Loads the data when not yet populated; the in-memory blob has nothing to load.
    void populate();
};

}  // namespace MorvexLibrary
