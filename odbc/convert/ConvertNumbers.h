#pragma once

// Arithmetic shared by the numeric conversions: exact integers wide enough for any 64-bit value
// times 10^18, scaling by powers of ten, and the narrowing into a target width. Included only by
// the conversion families' own files.

#include <cmath>
#include <cstdint>
#include <type_traits>

#include "odbc/convert/OdbcConvert.h"

namespace TessaleoLibrary {
namespace numbers {

__extension__ typedef __int128 Wide;
__extension__ typedef unsigned __int128 UWide;

// The values an integer target holds: by the signedness of an application's C type
// (SQL_C_UTINYINT, SQL_C_USHORT, SQL_C_ULONG, SQL_C_UBIGINT unsigned, the others signed); a
// server parameter is signed, except the one-byte TINYINT, which takes -128..255 alike.
struct Range {
    Wide low;
    Wide high;
};

template <typename T>
inline Range rangeOf(const DescRecord* to)
{
    constexpr int bits = 8 * sizeof(T);
    constexpr Range signedRange = {-(Wide(1) << (bits - 1)), (Wide(1) << (bits - 1)) - 1};
    constexpr Range unsignedRange = {0, (Wide(1) << bits) - 1};
    if (to->isIndicatorSqlda)
        return bits == 8 ? Range{signedRange.low, unsignedRange.high} : signedRange;
    switch (to->conciseType) {
    case SQL_C_UTINYINT:
    case SQL_C_USHORT:
    case SQL_C_ULONG:
    case SQL_C_UBIGINT:
        return unsignedRange;
    default:
        return signedRange;
    }
}

// The value of an integer cell as its record means it. An application record's C type says the
// signedness (-25 as SQL_C_STINYINT is -25, 60000 as SQL_C_USHORT is 60000), whichever member of
// that width reads the cell; a server record's cell is read as the member's source type.
template <typename Source>
inline Wide valueOf(Source raw, const DescRecord* from)
{
    if (!from->isIndicatorSqlda) {
        switch (from->conciseType) {
        case SQL_C_UTINYINT:
        case SQL_C_USHORT:
        case SQL_C_ULONG:
        case SQL_C_UBIGINT:
            return Wide(static_cast<std::make_unsigned_t<Source>>(raw));
        case SQL_C_TINYINT:
        case SQL_C_STINYINT:
        case SQL_C_SHORT:
        case SQL_C_SSHORT:
        case SQL_C_LONG:
        case SQL_C_SLONG:
        case SQL_C_SBIGINT:
            return Wide(static_cast<std::make_signed_t<Source>>(raw));
        default:
            break;
        }
    }
    return Wide(raw);
}

// The low-order bits of `value` in the width of T, when the range holds it.
template <typename T>
inline bool narrow(Wide value, Range range, T& out)
{
    if (value < range.low || value > range.high)
        return false;
    out = static_cast<T>(static_cast<uint64_t>(value));
    return true;
}

inline bool validScale(int scale)
{
    return scale >= 0 && scale <= maxScale;
}

// value x 10^to / 10^from, cutting toward zero; with `round`, a cut part of half a unit or more
// rounds away from zero instead. False (value unchanged) when a scale is outside 0..18.
inline bool rescale(Wide& value, int from, int to, bool round)
{
    if (!validScale(from) || !validScale(to))
        return false;
    if (to > from) {
        value *= listScale[to - from];
    } else if (from > to) {
        Wide divisor = listScale[from - to];
        Wide quotient = value / divisor;
        Wide remainder = value % divisor;
        if (round) {
            if (2 * remainder >= divisor)
                ++quotient;
            else if (-2 * remainder >= divisor)
                --quotient;
        }
        value = quotient;
    }
    return true;
}

// value x 10^to / 10^from in double arithmetic (scales already checked).
inline double rescaleDouble(double value, int from, int to)
{
    if (to > from)
        return value * static_cast<double>(listScale[to - from]);
    if (from > to)
        return value / static_cast<double>(listScale[from - to]);
    return value;
}

// A rounded floating value as an exact integer, when the range holds it.
template <typename T>
inline bool floatingToInteger(double rounded, Range range, T& out)
{
    // The bounds of every range are exact in a double; a NaN fails both tests.
    if (!(rounded >= static_cast<double>(range.low) &&
          rounded < static_cast<double>(range.high) + 1.0))
        return false;
    Wide value = rounded < 0 ? Wide(static_cast<int64_t>(rounded))
                             : Wide(static_cast<uint64_t>(rounded));
    return narrow(value, range, out);
}

}  // namespace numbers
}  // namespace TessaleoLibrary
