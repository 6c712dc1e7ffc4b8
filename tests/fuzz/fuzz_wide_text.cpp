// Arbitrary wide arguments and narrow results through the wide functions' conversion, for a few
// character sets (FSS-UTF, UTF-8, NONE, single-byte and stateful ICU ones) and every small buffer
// size: an argument converts whole or is refused, its narrow text is terminated at its length;
// a result never writes past the application's buffer, is terminated inside it, and reports at
// least what it wrote.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "odbc/exports/WideText.h"

using namespace TessaleoLibrary;

namespace {

constexpr SQLWCHAR guard = 0xABAB;

TextConverters convertersOf(int id)
{
    return {MorvexLibrary::adressWcsToMbs(id), MorvexLibrary::adressMbsToWcs(id)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    static const int ids[] = {3, 4, 0, 21, 7, 53, 52, 57};
    TextConverters converters = convertersOf(ids[data[0] % (sizeof ids / sizeof ids[0])]);
    int bufferLength = data[1] % 64;
    bool inBytes = data[2] & 1;
    bool counted = data[2] & 2;
    data += 3;
    size -= 3;

    // The bytes as units, ended by a 0 unit.
    std::vector<SQLWCHAR> units(size / 2 + 1, 0);
    if (size >= 2)
        std::memcpy(units.data(), data, (size / 2) * 2);
    int length = counted ? static_cast<int>(size / 2) * (inBytes ? 2 : 1) : SQL_NTS;
    WideArgument argument(converters, units.data(), length, inBytes);
    if (!argument.refusal()) {
        if (argument.length() < 0 || !argument.text() || argument.text()[argument.length()] != 0)
            __builtin_trap();
    }

    // The bytes as a handle method's narrow text.
    std::string narrow(reinterpret_cast<const char*>(data), size);
    narrow = narrow.c_str();  // a handle method's text ends at its first NUL
    std::vector<SQLWCHAR> buffer(static_cast<size_t>(bufferLength) + 8, guard);
    SQLINTEGER reported = -7;
    WideResult<SQLINTEGER> result(buffer.data(), bufferLength, &reported, inBytes);
    SQLRETURN answer = callWithResults(
        nullptr, converters, true,
        [&] {
            *result.lengthCell() = static_cast<SQLINTEGER>(narrow.size());
            int room = result.room();
            size_t copied = narrow.size() < static_cast<size_t>(room)
                                ? narrow.size()
                                : static_cast<size_t>(room - 1);
            std::memcpy(result.narrow(), narrow.data(), copied);
            result.narrow()[copied] = 0;
            return static_cast<SQLRETURN>(SQL_SUCCESS);
        },
        result);
    size_t capacity = static_cast<size_t>(inBytes ? bufferLength / 2 : bufferLength);
    for (size_t n = capacity; n < buffer.size(); ++n)
        if (buffer[n] != guard)
            __builtin_trap();
    if (capacity > 0) {
        size_t end = 0;
        while (end < capacity && buffer[end] != 0)
            ++end;
        if (end == capacity)
            __builtin_trap();  // not terminated inside the buffer
        long units = inBytes ? reported / 2 : reported;
        if (units < static_cast<long>(end))
            __builtin_trap();
        bool whole = static_cast<long>(end) == units && units < static_cast<long>(capacity);
        if ((answer == SQL_SUCCESS) != whole)
            __builtin_trap();
    }
    return 0;
}
