// Arbitrary bytes through the converters (FSS-UTF, UTF-8 and a few ICU ones, a stateful one
// among them) and back: no read past the source, no write past the room given.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "access/connection/Charsets.h"

using namespace MorvexLibrary;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::unique_ptr<char[]> bytes(new char[size ? size : 1]);
    if (size)
        memcpy(bytes.get(), data, size);
    unsigned n = static_cast<unsigned>(size);
    for (int id : {3, 4, 0, 5, 7, 8, 44, 53}) {
        MbsToWcsFunction toWide = adressMbsToWcs(id);
        WcsToMbsFunction toBytes = adressWcsToMbs(id);
        // At most one unit per source byte (a 4-byte character gives 2), plus the terminator.
        std::vector<SQLWCHAR> wide(size + 1);
        int units = toWide(wide.data(), bytes.get(), n);
        if (units < 0 || static_cast<size_t>(units) > size)
            __builtin_trap();
        wide[static_cast<size_t>(units)] = 0;
        int needed = toBytes(nullptr, wide.data(), 0);
        std::unique_ptr<char[]> back(new char[static_cast<size_t>(needed) + 1]);
        int written = toBytes(back.get(), wide.data(), static_cast<unsigned>(needed));
        if (written > needed)
            __builtin_trap();
        // Less room than needed: still inside it.
        unsigned room = static_cast<unsigned>(needed / 2);
        std::unique_ptr<char[]> half(new char[room + 1]);
        if (toBytes(half.get(), wide.data(), room) > static_cast<int>(room))
            __builtin_trap();
    }
    // Raw units, lone surrogates included, to bytes.
    std::vector<SQLWCHAR> units(size / 2 + 1, 0);
    if (size >= 2)
        memcpy(units.data(), data, (size / 2) * 2);
    units[size / 2] = 0;
    for (int id : {3, 4, 0, 5, 7, 8, 44, 53}) {
        WcsToMbsFunction toBytes = adressWcsToMbs(id);
        int needed = toBytes(nullptr, units.data(), 0);
        std::unique_ptr<char[]> out(new char[static_cast<size_t>(needed) + 1]);
        if (toBytes(out.get(), units.data(), static_cast<unsigned>(needed)) > needed)
            __builtin_trap();
    }
    return 0;
}
