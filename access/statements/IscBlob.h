#pragma once

// IscBlob: a blob of the server, identified by its 8-byte id, over the in-memory BinaryBlob.
// The first content request reads the server blob whole into the segment stream; the writing
// operations create a new server blob from the stream, a buffer or hexadecimal text; the direct
// operations read or write pieces without the stream. Every server call runs in the transaction
// of the statement the blob is bound to (not owned).
//
// Data goes to isc_put_segment in pieces of at most `segmentSize` bytes (16384 while more remain,
// then the rest), so no piece ever exceeds the call's 16-bit length; reads ask for at most
// `segmentSize` bytes a call.
//
// Reference counted through BinaryBlob (use count 1 at construction).

#include "access/values/BinaryBlob.h"
#include "access/connection/IscApi.h"

namespace MorvexLibrary {

class IscStatement;
class Statement;

class IscBlob : public BinaryBlob {
public:
    static constexpr int segmentSize = 16384;

    IscBlob();
    // A blob bound to the column's blob id, text when the column's sub-type is 1.
    IscBlob(IscStatement* statement, XSQLVAR* var);
    ~IscBlob() override;

    using BinaryBlob::getSegment;

    // 2 (text) for sub-type 1, else 1 (binary).
    void setType(short subType);
    // Empties the stream and binds the blob to the statement and the 8-byte id at `sqldata`.
    void bind(Statement* statement, char* sqldata) override;
    void bind(IscStatement* statement, char* sqldata);
    // Takes statement and id of the IscBlob whose pointer is held in `slot` and reads its
    // segment chain (owning it only with `owns`).
    void attach(char* slot, bool fetched, bool owns) override;

    // Content reads: the server blob is read whole first when not yet fetched.
    int length() override;
    int getSegmentLength(int offset) override;
    char* getSegment(int offset) override;
    char* getString() override;
    int getSegment(int offset, int length, void* buffer) override;
    int getBytes(int offset, int length, void* buffer) override;
    int getBytesW(int offset, int length, void* buffer) override;
    int getBinary(int offset, int length, void* buffer) override;
    int getHexString(int offset, int length, void* buffer) override;

    // Whole writes: each creates a new server blob whose id goes to `blobIdOut`.
    void writeBlob(char* blobIdOut) override;
    void writeStreamHexToBlob(char* blobIdOut) override;
    void writeBlob(char* blobIdOut, char* data, int length) override;
    void writeStringHexToBlob(char* blobIdOut, char* text, int length) override;

    // Direct access.
    void directCreateBlob(char* blobIdOut) override;
    void directOpenBlob(char* blobId) override;
    bool directFetchBlob(char* buffer, int length, int& actual) override;
    bool directGetSegmentToHexStr(char* buffer, int length, int& actual) override;
    void directWriteBlob(char* data, int length) override;
    void directCloseBlob() override;

    // Reads the server blob whole into the stream (appending) and marks it fetched.
    void fetchBlob();

    int directLength;          // total length of the blob opened for direct reading
    IscStatement* statement;   // not owned
    ISC_QUAD blobId;
    isc_blob_handle blobHandle; // blob open for direct access; 0 = none
    bool fetched;              // the content is in the stream (or direct access has ended)
    bool directMode;           // open for direct reading: length() answers directLength

private:
    void ensureFetched();
    // Creates a server blob in the statement's transaction into `handle`; the id to `blobIdOut`.
    void createServerBlob(isc_blob_handle* handle, char* blobIdOut);
    // Writes `length` bytes in pieces of at most segmentSize; throws at the first failure.
    void putPieces(isc_blob_handle* handle, const char* data, int length);
    void closeServerBlob(isc_blob_handle* handle);
    // Closes the direct handle, ignoring the status.
    void closeDirectHandle();
    // The direct read loop; with `hex` each byte is stored as two hexadecimal characters.
    bool directRead(char* buffer, int length, int& actual, bool hex);
};

}  // namespace MorvexLibrary
