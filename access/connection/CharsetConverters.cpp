// The converters of every character set other than UNICODE_FSS and UTF8: ICU converters chosen
// by the character set's id, so that the result never depends on the process locale (which the
// driver never changes).
//
// Each id has its own pair of plain functions (the converter signatures carry no context); they
// share one ICU converter per id and thread, opened on first use and closed when the thread ends.
// NONE, OCTETS and the ids without a character set of their own carry bytes the server does not
// interpret: they convert one byte to one unit of the same value (ISO-8859-1), so every byte
// comes back as it went.

// The units ICU produces are the ODBC interface's 2-byte SQLWCHAR units.
#define UCHAR_TYPE uint16_t

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include "access/connection/Charsets.h"

static_assert(sizeof(UChar) == sizeof(SQLWCHAR), "ICU units are SQLWCHAR units");

namespace MorvexLibrary {

namespace {

const char byteTransparent[] = "ISO-8859-1";

// The ICU converter name of each id. UNICODE_FSS and UTF8 have converters of their own; ICU's
// UTF-8 stands for them here only for completeness.
const char* converterName(int id)
{
    switch (id) {
    case 2: return "US-ASCII";
    case 3:
    case 4: return "UTF-8";
    case 5: return "Shift_JIS";
    case 6: return "EUC-JP";
    case 7: return "ISO-2022-JP";
    case 8: return "UTF-16LE";
    case 9: return "ibm-737";
    case 10: return "ibm-437";
    case 11: return "ibm-850";
    case 12: return "ibm-865";
    case 13: return "ibm-860";
    case 14: return "ibm-863";
    case 15: return "ibm-775";
    case 16: return "ibm-858";
    case 17: return "ibm-862";
    case 18: return "ibm-864";
    case 21: return "ISO-8859-1";
    case 22: return "ISO-8859-2";
    case 23: return "ISO-8859-3";
    case 34: return "ISO-8859-4";
    case 35: return "ISO-8859-5";
    case 36: return "ISO-8859-6";
    case 37: return "ISO-8859-7";
    case 38: return "ISO-8859-8";
    case 39: return "ISO-8859-9";
    case 40: return "ISO-8859-13";
    case 44: return "windows-949";
    case 45: return "ibm-852";
    case 46: return "ibm-857";
    case 47: return "ibm-861";
    case 48: return "ibm-866";
    case 49: return "ibm-869";
    case 50: return "ibm-866";
    case 51: return "windows-1250";
    case 52: return "windows-1251";
    case 53: return "windows-1252";
    case 54: return "windows-1253";
    case 55: return "windows-1254";
    case 56: return "Big5";
    case 57: return "GB2312";
    case 58: return "windows-1255";
    case 59: return "windows-1256";
    case 60: return "windows-1257";
    default: return byteTransparent;  // NONE, OCTETS and NEXT
    }
}

struct ConverterCache {
    UConverter* converters[charsetsCount] = {};
    ~ConverterCache()
    {
        for (UConverter* converter : converters)
            if (converter)
                ucnv_close(converter);
    }
};

// The thread's converter for the id (0 to 60), reset to its initial state; null when ICU has none.
// Invalid input and characters without a mapping stop a conversion instead of being replaced.
UConverter* converterFor(int id)
{
    thread_local ConverterCache cache;
    UConverter*& converter = cache.converters[id];
    if (converter) {
        ucnv_reset(converter);
        return converter;
    }
    UErrorCode error = U_ZERO_ERROR;
    UConverter* opened = ucnv_open(converterName(id), &error);
    if (U_FAILURE(error))
        return nullptr;
    ucnv_setToUCallBack(opened, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &error);
    ucnv_setFromUCallBack(opened, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &error);
    if (U_FAILURE(error)) {
        ucnv_close(opened);
        return nullptr;
    }
    converter = opened;
    return converter;
}

bool isHighSurrogate(SQLWCHAR unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool isLowSurrogate(SQLWCHAR unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Bytes to units: the n source bytes are converted until they are used up, a NUL character
// comes, or the input is malformed or cut off; a 0 unit follows the output. Returns the units.
int convertToWide(int id, SQLWCHAR* wcs, const char* mbs, unsigned n)
{
    int count = 0;
    UConverter* converter = mbs ? converterFor(id) : nullptr;
    if (converter) {
        const char* source = mbs;
        const char* sourceEnd = mbs + n;
        UChar chunk[256];
        bool more = true;
        while (more) {
            UChar* target = chunk;
            UErrorCode error = U_ZERO_ERROR;
            ucnv_toUnicode(converter, &target, chunk + sizeof(chunk) / sizeof(chunk[0]),
                           &source, sourceEnd, nullptr, true, &error);
            more = error == U_BUFFER_OVERFLOW_ERROR;
            for (UChar* unit = chunk; unit < target; ++unit) {
                if (*unit == 0) {
                    more = false;
                    break;
                }
                if (wcs)
                    wcs[count] = *unit;
                ++count;
            }
        }
        // A malformed character ends the text; so does one of which only the high surrogate
        // came out.
        if (count > 0 && wcs && isHighSurrogate(wcs[count - 1]))
            --count;
    }
    if (wcs)
        wcs[count] = 0;
    return count;
}

// Units to bytes, one character at a time: a lone surrogate, a character the set cannot show,
// or one whose bytes do not fit in the n bytes of room ends the walk. A NUL byte follows the
// output. A null destination counts the bytes with unlimited room.
int convertToBytes(int id, char* mbs, const SQLWCHAR* wcs, unsigned n)
{
    unsigned written = 0;
    UConverter* converter = wcs && wcs[0] ? converterFor(id) : nullptr;
    if (converter) {
        char bytes[32];
        auto emit = [&](const UChar* units, int length, bool flush) {
            char* target = bytes;
            const UChar* source = units;
            UErrorCode error = U_ZERO_ERROR;
            ucnv_fromUnicode(converter, &target, bytes + sizeof(bytes), &source, units + length,
                             nullptr, flush, &error);
            if (U_FAILURE(error))
                return false;
            unsigned produced = static_cast<unsigned>(target - bytes);
            if (mbs) {
                if (produced > n - written)
                    return false;
                std::copy(bytes, target, mbs + written);
            }
            written += produced;
            return true;
        };
        for (int index = 0; wcs[index];) {
            int length = 1;
            if (isHighSurrogate(wcs[index]) && isLowSurrogate(wcs[index + 1]))
                length = 2;
            else if (isHighSurrogate(wcs[index]) || isLowSurrogate(wcs[index]))
                break;
            if (!emit(wcs + index, length, false))
                break;
            index += length;
        }
        // A stateful set (ISO-2022-JP) returns to its initial state at the end.
        emit(nullptr, 0, true);
    }
    if (mbs)
        mbs[written] = 0;
    return static_cast<int>(written);
}

template <int Id>
int toWideOf(SQLWCHAR* wcs, const char* mbs, unsigned n)
{
    return convertToWide(Id, wcs, mbs, n);
}

template <int Id>
int toBytesOf(char* mbs, const SQLWCHAR* wcs, unsigned n)
{
    return convertToBytes(Id, mbs, wcs, n);
}

template <int... Ids>
constexpr std::pair<MbsToWcsFunction, WcsToMbsFunction> pairOf(int id,
                                                              std::integer_sequence<int, Ids...>)
{
    constexpr MbsToWcsFunction toWide[] = {toWideOf<Ids>...};
    constexpr WcsToMbsFunction toBytes[] = {toBytesOf<Ids>...};
    return {toWide[id], toBytes[id]};
}

std::pair<MbsToWcsFunction, WcsToMbsFunction> convertersOf(int id)
{
    // Every id outside the table converts as NONE does.
    int slot = id >= 0 && id < charsetsCount ? id : 0;
    return pairOf(slot, std::make_integer_sequence<int, charsetsCount>());
}

}  // namespace

MbsToWcsFunction icuMbsToWcs(int id)
{
    return convertersOf(id).first;
}

WcsToMbsFunction icuWcsToMbs(int id)
{
    return convertersOf(id).second;
}

}  // namespace MorvexLibrary
