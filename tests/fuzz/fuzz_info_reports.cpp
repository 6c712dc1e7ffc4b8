// Arbitrary replies through the walks of the database information reports (page size,
// write-ahead log, statistics) and the bounded copy of their text: every read stays inside the
// reply and every write inside the caller's buffer, whatever the lengths claim.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "access/catalog/IscDatabaseInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first byte chooses the caller's buffer length; the rest is the reply.
    int bufferLength = size ? data[0] : 0;
    const char* reply = size ? reinterpret_cast<const char*>(data + 1) : nullptr;
    int length = size ? static_cast<int>(size - 1) : 0;
    std::unique_ptr<char[]> copy(new char[length ? length : 1]);
    if (length)
        memcpy(copy.get(), reply, static_cast<size_t>(length));

    MorvexLibrary::JString text = MorvexLibrary::infoReplyText(copy.get(), length);
    std::unique_ptr<char[]> buffer(new char[bufferLength ? bufferLength : 1]);
    short textLength = 0;
    MorvexLibrary::copyReportText(text.getString(), text.length(), buffer.get(), bufferLength,
                                  &textLength);
    if (bufferLength > 0 && strlen(buffer.get()) >= static_cast<size_t>(bufferLength))
        __builtin_trap();

    MorvexLibrary::stStatInfo record;
    MorvexLibrary::readStatReply(copy.get(), length, record);
    return 0;
}
