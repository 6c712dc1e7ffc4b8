// Server character sets and the converters between their bytes and UTF-16 SQLWCHAR text.

#include "access/connection/Charsets.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <strings.h>

#include <unicode/utf8.h>

namespace MorvexLibrary {

// Maps a server character set name to an id, and an id to the pair of functions that convert its
// bytes to and from SQLWCHAR units. Name lookup and size lookup both read one constant table,
// while ids 3 and 4 get the converters written here and the other ids go to the ICU ones. The FSS
// pair is driven by a table of sequence lengths; the UTF-8 pair uses explicit ranges and is
// stricter about surrogates. No function keeps state between calls, so they need no set-up and no
// order.
#define CHARSET(name, id, size) {name, sizeof(name) - 1, id, size}

// The NEXT rows fill unused ids so that a row's index stays equal to its id, which getCharsetSize
// relies on. A row added or removed must be matched in charsetsCount. The null name of the last
// row stops the scan in findCharsetsCode.
const CharsetInfo charsetsTable[] = {
    CHARSET("NONE", 0, 1),
    CHARSET("OCTETS", 1, 1),
    CHARSET("ASCII", 2, 1),
    CHARSET("UNICODE_FSS", 3, 3),
    CHARSET("UTF8", 4, 4),
    CHARSET("SJIS_0208", 5, 2),
    CHARSET("EUJC_0208", 6, 2),
    CHARSET("JIS_0208", 7, 2),
    CHARSET("UNICODE_UCS2", 8, 3),
    CHARSET("DOS737", 9, 1),
    CHARSET("DOS437", 10, 1),
    CHARSET("DOS850", 11, 1),
    CHARSET("DOS865", 12, 1),
    CHARSET("DOS860", 13, 1),
    CHARSET("DOS863", 14, 1),
    CHARSET("DOS775", 15, 1),
    CHARSET("DOS858", 16, 1),
    CHARSET("DOS862", 17, 1),
    CHARSET("DOS864", 18, 1),
    CHARSET("NEXT", 19, 1),
    CHARSET("NEXT", 20, 1),
    CHARSET("ISO8859_1", 21, 1),
    CHARSET("ISO8859_2", 22, 1),
    CHARSET("ISO8859_3", 23, 1),
    CHARSET("NEXT", 24, 1),
    CHARSET("NEXT", 25, 1),
    CHARSET("NEXT", 26, 1),
    CHARSET("NEXT", 27, 1),
    CHARSET("NEXT", 28, 1),
    CHARSET("NEXT", 29, 1),
    CHARSET("NEXT", 30, 1),
    CHARSET("NEXT", 31, 1),
    CHARSET("NEXT", 32, 1),
    CHARSET("NEXT", 33, 1),
    CHARSET("ISO8859_4", 34, 1),
    CHARSET("ISO8859_5", 35, 1),
    CHARSET("ISO8859_6", 36, 1),
    CHARSET("ISO8859_7", 37, 1),
    CHARSET("ISO8859_8", 38, 1),
    CHARSET("ISO8859_9", 39, 1),
    CHARSET("ISO8859_13", 40, 1),
    CHARSET("NEXT", 41, 1),
    CHARSET("NEXT", 42, 1),
    CHARSET("NEXT", 43, 1),
    CHARSET("KSC_5601", 44, 2),
    CHARSET("DOS852", 45, 1),
    CHARSET("DOS857", 46, 1),
    CHARSET("DOS861", 47, 1),
    CHARSET("DOS866", 48, 1),
    CHARSET("DOS869", 49, 1),
    CHARSET("CYRL", 50, 1),
    CHARSET("WIN1250", 51, 1),
    CHARSET("WIN1251", 52, 1),
    CHARSET("WIN1252", 53, 1),
    CHARSET("WIN1253", 54, 1),
    CHARSET("WIN1254", 55, 1),
    CHARSET("BIG_5", 56, 2),
    CHARSET("GB2312", 57, 2),
    CHARSET("WIN1255", 58, 1),
    CHARSET("WIN1256", 59, 1),
    CHARSET("WIN1257", 60, 1),
    {nullptr, 0, 0, 0},
};

#undef CHARSET

int getCharsetSize(int id)
{
    // The upper bound also keeps id 61, the closing row of zeros, from giving a size of 0.
    if (id < 0 || id >= charsetsCount)
        return 1;
    return charsetsTable[id].bytesPerChar;
}

// Scans the whole table and keeps the longest hit. For "ISO8859_13" the row ISO8859_1 matches
// first (9 characters, id 21), then ISO8859_13 (10 characters, id 40) replaces it. A given name
// shorter than the row's, such as "UTF", does not match UTF8.
int findCharsetsCode(const char* name)
{
    if (!name)
        return 0;
    // The longest table name that begins the given name: a whole-name match always wins over a
    // shorter name that is only its prefix, and trailing characters (a blank) still match.
    int best = 0;
    int bestLength = 0;
    for (const CharsetInfo* row = charsetsTable; row->name; ++row) {
        // The strict comparison lets the first of several equal names win, so "NEXT" gives 19.
        if (row->nameLength > bestLength && !strncasecmp(name, row->name, row->nameLength)) {
            best = row->id;
            bestLength = row->nameLength;
        }
    }
    return best;
}

// Does no range check of its own: an id outside the table falls to the default branch, and
// icuMbsToWcs treats it as id 0.
MbsToWcsFunction adressMbsToWcs(int id)
{
    switch (id) {
    case 3:
        return fss_mbstowcs;
    case 4:
        return utf8_mbstowcs;
    default:
        return icuMbsToWcs(id);
    }
}

WcsToMbsFunction adressWcsToMbs(int id)
{
    switch (id) {
    case 3:
        return fss_wcstombs;
    case 4:
        return utf8_wcstombs;
    default:
        return icuWcsToMbs(id);
    }
}

namespace {

// The X/Open FSS-UTF table, one row per sequence length (1 to 6 bytes), ended by a zero mask.
struct FssRow {
    // Bits of the first byte that tell the sequence length; the byte belongs to this row when they
    // equal leadValue.
    uint32_t leadMask;
    uint32_t leadValue;
    // Six bits for each byte after the first, so shift / 6 + 1 is the sequence length.
    int shift;
    // Serves twice: decoding uses it to strip the length bits of the first byte, encoding uses it
    // as the largest value the row can hold.
    uint32_t valueMask;
    // Smallest value that needs this length; anything below it is an overlong form.
    uint32_t lowest;
};

const FssRow fssConversionTable[] = {
    {0x80, 0x00, 0 * 6, 0x7F, 0},
    {0xE0, 0xC0, 1 * 6, 0x7FF, 0x80},
    {0xF0, 0xE0, 2 * 6, 0xFFFF, 0x800},
    {0xF8, 0xF0, 3 * 6, 0x1FFFFF, 0x10000},
    {0xFC, 0xF8, 4 * 6, 0x3FFFFFF, 0x200000},
    {0xFE, 0xFC, 5 * 6, 0x7FFFFFFF, 0x4000000},
    {0, 0, 0, 0, 0},
};

constexpr uint32_t maxCodePoint = 0x10FFFF;

bool isHighSurrogate(uint32_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool isLowSurrogate(uint32_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Stores a code point as one unit or a surrogate pair (when `wcs` is given); returns the units.
int putCodePoint(SQLWCHAR* wcs, uint32_t codePoint)
{
    if (codePoint <= 0xFFFF) {
        if (wcs)
            wcs[0] = static_cast<SQLWCHAR>(codePoint);
        return 1;
    }
    if (wcs) {
        // 0xD7C0 is 0xD800 less 0x40, which takes off the 0x10000 offset of a pair in the same
        // step. U+1F600 gives 0xD7C0 + 0x7D = 0xD83D and 0xDC00 | 0x200 = 0xDE00.
        wcs[0] = static_cast<SQLWCHAR>(0xD7C0 + (codePoint >> 10));
        wcs[1] = static_cast<SQLWCHAR>(0xDC00 | (codePoint & 0x3FF));
    }
    return 2;
}

// Reads the character at wcs[*index] (a surrogate pair as one code point) and moves the index
// past it. False for a lone surrogate.
bool getCodePoint(const SQLWCHAR* wcs, int* index, uint32_t* codePoint)
{
    uint32_t unit = wcs[*index];
    // Looking one unit ahead stays inside the text, because a high surrogate is not the closing 0
    // unit. The constant 0x35FDC00 removes both surrogate bases and adds 0x10000: 0xD83D and
    // 0xDE00 give 0x1F600.
    if (isHighSurrogate(unit) && isLowSurrogate(wcs[*index + 1])) {
        *codePoint = (unit << 10) + wcs[*index + 1] - 0x35FDC00;
        *index += 2;
        return true;
    }
    if (isHighSurrogate(unit) || isLowSurrogate(unit))
        return false;
    *codePoint = unit;
    *index += 1;
    return true;
}

}  // namespace

// Decodes by trying the sequence lengths in turn, adding one byte for each. `wcs` needs room for n
// + 1 units, as no character yields more units than it has bytes. Callers must go by the returned
// count: an empty source, an overlong form or a NUL inside a character returns without storing a
// closing 0.
int fss_mbstowcs(SQLWCHAR* wcs, const char* mbs, unsigned n)
{
    const unsigned char* source = reinterpret_cast<const unsigned char*>(mbs);
    if (!source || !source[0])
        return 0;

    int count = 0;
    unsigned position = 0;
    while (position < n) {
        uint32_t lead = source[position++];
        uint32_t value = lead;
        bool complete = false;
        // When row k is tested, k following bytes are already folded into `value`. For 0xC3 0xA9
        // the first row fails, the second byte makes 0x30E9, and the second row matches and masks
        // it to 0xE9.
        for (const FssRow* row = fssConversionTable; row->leadMask; ++row) {
            if ((lead & row->leadMask) == row->leadValue) {
                value &= row->valueMask;
                // Overlong forms and values without a UTF-16 form end the conversion.
                if (value < row->lowest || value > maxCodePoint)
                    return count;
                complete = true;
                break;
            }
            if (position >= n)
                break;  // the source ends inside the character
            uint32_t next = source[position];
            if (next == 0)
                return count;
            if ((next & 0xC0) != 0x80)
                break;  // the broken character is dropped; `next` starts a new one
            value = (value << 6) | (next & 0x3F);
            ++position;
        }
        // Nothing is stored for a broken character; the walk resumes at `position`, or ends there
        // if the source is used up.
        if (!complete)
            continue;
        // Only a single zero byte gets here, since a longer form of zero is below its row's lowest
        // value.
        if (value == 0) {
            if (wcs)
                wcs[count] = 0;
            return count;
        }
        count += putCodePoint(wcs ? wcs + count : nullptr, value);
    }
    if (wcs)
        wcs[count] = 0;
    return count;
}

// Encodes each character with the shortest row that holds it. A lone surrogate is written as an
// ordinary 3-byte value, which fss_mbstowcs reads back as the same unit. The length is known only
// from the result, as no NUL byte is stored.
int fss_wcstombs(char* mbs, const SQLWCHAR* wcs, unsigned n)
{
    if (!wcs || !wcs[0])
        return 0;

    unsigned written = 0;
    int index = 0;
    while (wcs[index]) {
        uint32_t value = wcs[index];
        int used = 1;
        if (isHighSurrogate(value) && isLowSurrogate(wcs[index + 1])) {
            value = (value << 10) + wcs[index + 1] - 0x35FDC00;
            used = 2;
        }
        const FssRow* row = fssConversionTable;
        // For U+20AC the masks 0x7F and 0x7FF are too small and 0xFFFF fits, so the third row
        // gives the bytes E2 82 AC.
        while (row->leadMask && row->valueMask < value)
            ++row;
        if (!row->leadMask)
            break;
        unsigned length = static_cast<unsigned>(row->shift / 6 + 1);
        if (mbs) {
            // `written` does not pass n while storing, so the subtraction cannot wrap. A character
            // that does not fit is left out whole.
            if (length > n - written)
                break;
            int shift = row->shift;
            mbs[written] = static_cast<char>(row->leadValue | (value >> shift));
            for (unsigned i = 1; i < length; ++i) {
                shift -= 6;
                mbs[written + i] = static_cast<char>(0x80 | ((value >> shift) & 0x3F));
            }
        }
        written += length;
        index += used;
    }
    return static_cast<int>(written);
}

int utf8_mbstowcs(SQLWCHAR* wcs, const char* mbs, unsigned n)
{
    // Without a destination the source is not read: the result is an upper bound, 12 for 3 bytes,
    // capped before the multiplication can overflow an int.
    if (!wcs)
        return n > static_cast<unsigned>(INT_MAX / 4) ? INT_MAX : static_cast<int>(4 * n);
    int count = 0;
    const uint8_t* source = reinterpret_cast<const uint8_t*>(mbs);
    if (source) {
        // The ICU macro below works with a signed 32-bit position and length, so a larger n is
        // capped.
        int32_t length = n > static_cast<unsigned>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(n);
        int32_t position = 0;
        while (position < length) {
            UChar32 c = source[position++];
            if (c == 0)
                break;
            if (c >= 0x80) {
                // Strict form: every ill-formed sequence (truncated, overlong, surrogate, above
                // U+10FFFF) gives a negative result and ends the walk.
                c = utf8_nextCharSafeBody(source, &position, length, c, -1);
                if (c < 0)
                    break;
            }
            // No room check is needed if `wcs` holds n + 1 units: a character of 4 bytes gives 2
            // units, shorter ones give 1.
            count += putCodePoint(wcs + count, static_cast<uint32_t>(c));
        }
    }
    wcs[count] = 0;
    return count;
}

// Counts when `mbs` is null, ignoring n; otherwise stores at most n bytes plus the NUL, hence the
// room of n + 1.
int utf8_wcstombs(char* mbs, const SQLWCHAR* wcs, unsigned n)
{
    if (!wcs || !wcs[0]) {
        if (mbs)
            mbs[0] = 0;
        return 0;
    }
    unsigned written = 0;
    int index = 0;
    while (wcs[index]) {
        if (mbs && written >= n)
            break;
        uint32_t value;
        // Unlike fss_wcstombs, a lone surrogate stops the output here, and what came before it is
        // kept.
        if (!getCodePoint(wcs, &index, &value))
            break;
        // The character is built aside so that one cut off by the room leaves no partial bytes:
        // with n = 4 and 2 bytes written, a 3-byte character is dropped.
        unsigned char bytes[4];
        unsigned length;
        if (value <= 0x7F) {
            bytes[0] = static_cast<unsigned char>(value);
            length = 1;
        } else if (value <= 0x7FF) {
            bytes[0] = static_cast<unsigned char>(0xC0 | (value >> 6));
            bytes[1] = static_cast<unsigned char>(0x80 | (value & 0x3F));
            length = 2;
        } else if (value <= 0xFFFF) {
            bytes[0] = static_cast<unsigned char>(0xE0 | (value >> 12));
            bytes[1] = static_cast<unsigned char>(0x80 | ((value >> 6) & 0x3F));
            bytes[2] = static_cast<unsigned char>(0x80 | (value & 0x3F));
            length = 3;
        } else {
            bytes[0] = static_cast<unsigned char>(0xF0 | (value >> 18));
            bytes[1] = static_cast<unsigned char>(0x80 | ((value >> 12) & 0x3F));
            bytes[2] = static_cast<unsigned char>(0x80 | ((value >> 6) & 0x3F));
            bytes[3] = static_cast<unsigned char>(0x80 | (value & 0x3F));
            length = 4;
        }
        if (mbs) {
            if (length > n - written)
                break;
            memcpy(mbs + written, bytes, length);
        }
        written += length;
    }
    if (mbs)
        mbs[written] = 0;
    return static_cast<int>(written);
}

}  // namespace MorvexLibrary
