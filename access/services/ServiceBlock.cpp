// Bounded parameter and request blocks of the services interface.

#include "access/services/ServiceBlock.h"

#include <cstring>
#include <strings.h>

#include "access/base/SQLError.h"

namespace MorvexLibrary {

ServiceBlock::~ServiceBlock()
{
    // A plain memset on an object about to end could be optimized away; explicit_bzero is not.
    explicit_bzero(bytes, sizeof(bytes));
}

void ServiceBlock::reserve(size_t count, const char* setting)
{
    // Since used never exceeds capacity, the subtraction cannot wrap, whereas used + count could.
    // With 500 bytes used, 12 more fit and 13 are refused.
    if (count > capacity - used) {
        if (setting)
            throw SQLError(TRUNCATION_ERROR, "the %s setting does not fit in the %d-byte service block",
                           setting, static_cast<int>(capacity));
        throw SQLError(TRUNCATION_ERROR, "the service block is longer than %d bytes",
                       static_cast<int>(capacity));
    }
}

void ServiceBlock::putByte(uint8_t byte, const char* setting)
{
    reserve(1, setting);
    bytes[used++] = byte;
}

void ServiceBlock::putShortText(uint8_t tag, const char* value, const char* setting)
{
    size_t length = value ? strlen(value) : 0;
    // A longer value would lose its high bits in the one-byte length: 256 would be written as 0.
    if (length > maxShortText)
        throw SQLError(TRUNCATION_ERROR, "the %s setting is longer than %d bytes", setting,
                       static_cast<int>(maxShortText));
    // Room for the whole item is checked before its first byte, so a refusal never leaves half an
    // item.
    reserve(2 + length, setting);
    bytes[used++] = tag;
    bytes[used++] = static_cast<uint8_t>(length);
    if (length)
        memcpy(bytes + used, value, length);
    used += length;
}

void ServiceBlock::putText(uint8_t tag, const char* value, const char* setting)
{
    // Null is written as an item of length 0.
    size_t length = value ? strlen(value) : 0;
    // The block's capacity is far below the two-byte length's limit.
    reserve(3 + length, setting);
    bytes[used++] = tag;
    // Low byte first: a length of 300 is written as 44, 1.
    bytes[used++] = static_cast<uint8_t>(length & 0xFF);
    bytes[used++] = static_cast<uint8_t>(length >> 8);
    if (length)
        memcpy(bytes + used, value, length);
    used += length;
}

void ServiceBlock::putNumber(uint8_t tag, uint32_t value, const char* setting)
{
    // One tag and four value bytes, with no length: 4096 follows its tag as 0, 16, 0, 0.
    reserve(5, setting);
    bytes[used++] = tag;
    for (int i = 0; i < 4; ++i)
        bytes[used++] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace MorvexLibrary
