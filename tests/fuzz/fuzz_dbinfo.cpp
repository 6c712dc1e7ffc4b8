// Arbitrary database information replies through the attachment's reply walk: it must stay
// inside the reply and inside each item, whatever the lengths claim.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "access/connection/Attachment.h"
#include "access/connection/CQmDll.h"

namespace {

// The client library's isc_vax_integer: little-endian, signed, 1 to 4 bytes.
ISC_LONG vaxInteger(const char* bytes, short length)
{
    if (!bytes || length <= 0 || length > 4)
        return 0;
    uint32_t value = 0;
    for (short i = 0; i < length; ++i)
        value |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
    if (length < 4 && (value & (1u << (8 * length - 1))))
        value |= ~0u << (8 * length);
    return static_cast<ISC_LONG>(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MorvexLibrary::Attachment* attachment = new MorvexLibrary::Attachment;
    attachment->dll = new MorvexLibrary::CQmDll;
    attachment->dll->_isc_vax_integer = vaxInteger;
    std::unique_ptr<char[]> reply(new char[size ? size : 1]);
    if (size)
        memcpy(reply.get(), data, size);
    attachment->parseDatabaseInfo(reply.get(), static_cast<int>(size));
    attachment->release();
    return 0;
}
