/*
 * Keeps a blob's data in the inherited segment stream and reads it back through four conversions.
 * Those four reads, and the two length queries, first call populate() while the populated flag is
 * false; the reads then add their result to total, which getOffset() reports. The getSegment()
 * pair and the put methods go straight to the stream and leave both flag and total alone.
 */
#include "access/values/BinaryBlob.h"

namespace MorvexLibrary {

// The count starts at 1 for the creator's own reference, and populated starts true because there
// is nothing to load here.
BinaryBlob::BinaryBlob() : blobType(binaryBlob), useCount(1), total(0), populated(true)
{
}

BinaryBlob::~BinaryBlob() = default;

void BinaryBlob::addRef()
{
    ++useCount;
}

int BinaryBlob::release()
{
    // The new count is kept in a local because useCount no longer exists once the object has
    // deleted itself.
    int count = --useCount;
    if (count == 0)
        delete this;
    return count;
}

void BinaryBlob::populate()
{
    populated = true;
}

void BinaryBlob::clear()
{
    // Emptying the stream leaves populated as it was, so clearing does not by itself cause a new
    // load.
    Stream::clear();
    total = 0;
}

int BinaryBlob::getBytes(int offset, int length, void* buffer)
{
    if (!populated)
        populate();
    // The qualified name calls the stream's read directly; the virtual getSegment() could run a
    // derived class's override instead.
    int count = Stream::getSegment(offset, length, buffer);
    total += count;
    return count;
}

int BinaryBlob::getBytesW(int offset, int length, void* buffer)
{
    if (!populated)
        populate();
    int count = getSegmentW(offset, length, static_cast<SQLWCHAR*>(buffer));
    total += count;
    return count;
}

int BinaryBlob::getBinary(int offset, int length, void* buffer)
{
    if (!populated)
        populate();
    int count = getSegmentToBinary(offset, length, buffer);
    total += count;
    return count;
}

int BinaryBlob::getHexString(int offset, int length, void* buffer)
{
    if (!populated)
        populate();
    int count = getSegmentToHexStr(offset, length, static_cast<char*>(buffer));
    total += count;
    return count;
}

int BinaryBlob::length()
{
    if (!populated)
        populate();
    return totalLength;
}

int BinaryBlob::getSegmentLength(int offset)
{
    if (!populated)
        populate();
    return Stream::getSegmentLength(offset);
}

void BinaryBlob::putSegment(int length, const char* data, bool copy)
{
    Stream::putSegment(length, data, copy);
}

void BinaryBlob::putLongSegment(int length, const char* data)
{
    // A length of 40000 is stored as 16384, 16384 and 7232 bytes. Exactly 16384 skips the loop and
    // stays one segment, and a length of 0 still makes one put call.
    while (length > longSegmentPiece) {
        Stream::putSegment(longSegmentPiece, data, true);
        data += longSegmentPiece;
        length -= longSegmentPiece;
    }
    Stream::putSegment(length, data, true);
}

char* BinaryBlob::getSegment(int offset)
{
    // Without the Stream:: qualifier this override would call itself.
    return Stream::getSegment(offset);
}

int BinaryBlob::getSegment(int offset, int length, void* buffer)
{
    return Stream::getSegment(offset, length, buffer);
}

int BinaryBlob::getOffset()
{
    return total;
}

bool BinaryBlob::isBlob()
{
    return blobType == binaryBlob;
}

bool BinaryBlob::isClob()
{
    return blobType == textBlob;
}

bool BinaryBlob::isArray()
{
    return blobType == arrayBlob;
}

// The server operations belong to the server blob and array; the in-memory blob has no server
// object to write, open or bind.
void BinaryBlob::writeBlob(char*) {}
void BinaryBlob::writeStreamHexToBlob(char*) {}
void BinaryBlob::writeBlob(char*, char*, int) {}
void BinaryBlob::writeStringHexToBlob(char*, char*, int) {}
void BinaryBlob::directCreateBlob(char*) {}
void BinaryBlob::directOpenBlob(char*) {}
void BinaryBlob::directWriteBlob(char*, int) {}
void BinaryBlob::directCloseBlob() {}
void BinaryBlob::bind(Statement*, char*) {}
void BinaryBlob::attach(char*, bool, bool) {}

bool BinaryBlob::directFetchBlob(char*, int, int& actual)
{
    // Zero bytes together with false tells the caller that nothing was fetched.
    actual = 0;
    return false;
}

bool BinaryBlob::directGetSegmentToHexStr(char*, int, int& actual)
{
    actual = 0;
    return false;
}

}  // namespace MorvexLibrary
