// Character-set table, lookups and the converters between character-set bytes and UTF-16.

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "access/connection/Charsets.h"

using namespace MorvexLibrary;

namespace {

using Units = std::vector<SQLWCHAR>;
using Bytes = std::vector<unsigned char>;

// Every destination is filled with this value first, so a unit that still holds it was never
// written. The tests look for it just past the terminator to catch a converter that writes too
// far. It must differ from 0, or an untouched unit would pass for a terminator.
constexpr SQLWCHAR unitPattern = 0xABAB;
constexpr unsigned char bytePattern = 0xAB;

// Runs a to-wide converter on exactly `bytes` (a heap block of that size, so reading past it
// shows under the sanitizer) into a pattern-filled destination.
struct WideResult {
    // The converter's return value, without the terminator. The tests use it as an index, so it
    // must be from 0 to room - 2 for the terminator and the pattern unit after it to lie inside
    // `units`.
    int count;
    Units units;  // the whole destination
};

// `n` is separate from the size of `bytes` so that a case can stop the converter inside the text.
// It must not exceed that size, because the block holds nothing more to read.
WideResult toWide(MbsToWcsFunction convert, const Bytes& bytes, unsigned n, size_t room = 16)
{
    std::unique_ptr<char[]> source(new char[bytes.size() ? bytes.size() : 1]);
    // An empty vector may return a null data(), which memcpy must not be given even for a size of
    // 0. The converter still gets a valid pointer, because the block has at least one byte.
    if (!bytes.empty())
        memcpy(source.get(), bytes.data(), bytes.size());
    WideResult result{0, Units(room, unitPattern)};
    result.count = convert(result.units.data(), source.get(), n);
    return result;
}

struct ByteResult {
    int count;
    Bytes bytes;  // the whole destination
};

// The converters to bytes take no source length, so the units need a closing 0; `units` is passed
// by value to let it be appended here. `n` is the room for characters only. A converter that adds
// a terminator may put it at index `n`, so `room` must be at least n + 1, which is why callers use
// 15 at most with the default 16.
ByteResult toBytes(WcsToMbsFunction convert, Units units, unsigned n, size_t room = 16)
{
    units.push_back(0);
    ByteResult result{0, Bytes(room, bytePattern)};
    result.count = convert(reinterpret_cast<char*>(result.bytes.data()), units.data(), n);
    return result;
}

// `count` comes straight from a converter. A negative one, or one above the size, would form an
// invalid range, so the destination must be larger than any result a case can give.
Units head(const Units& units, int count)
{
    return Units(units.begin(), units.begin() + count);
}

Bytes head(const Bytes& bytes, int count)
{
    return Bytes(bytes.begin(), bytes.begin() + count);
}

}  // namespace

// The position of a row equals its id, so a row inserted or removed in the middle would shift all
// later ids. The row at index charsetsCount has a null name and closes the table for a walk that
// doesn't know the count.
TEST(CharsetTable, RowsAreInIdOrderWithTheirSizes)
{
    for (int id = 0; id < charsetsCount; ++id) {
        EXPECT_EQ(charsetsTable[id].id, id);
        EXPECT_EQ(charsetsTable[id].nameLength,
                  static_cast<short>(strlen(charsetsTable[id].name)));
    }
    EXPECT_EQ(charsetsTable[charsetsCount].name, nullptr);
    // These ids still take up a row, which keeps later sets in place: ISO8859_13 is found at index
    // 40 although 24 to 33 are all such rows.
    for (int id : {19, 20, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 41, 42, 43})
        EXPECT_STREQ(charsetsTable[id].name, "NEXT") << id;
    EXPECT_STREQ(charsetsTable[3].name, "UNICODE_FSS");
    EXPECT_STREQ(charsetsTable[40].name, "ISO8859_13");
    EXPECT_STREQ(charsetsTable[60].name, "WIN1257");
}

// The size is the most bytes one character can take, for example 4 for id 4 and 2 for id 57. Ids
// on either side of the table, such as -1 and 61, give 1 instead of reading a row that doesn't
// exist.
TEST(CharsetTable, CharsetSize)
{
    struct Case {
        int id;
        int size;
    } cases[] = {{4, 4},  {3, 3},  {8, 3}, {57, 2}, {5, 2},  {44, 2},  {56, 2},
                 {21, 1}, {0, 1},  {60, 1}, {-1, 1}, {61, 1}, {200, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(getCharsetSize(c.id), c.size) << c.id;
}

// The lookup ignores case and accepts text after a table name, but it must not settle for the
// first name that fits. "ISO8859_13" also starts with "ISO8859_1", so stopping there would give 21
// instead of 40. An unknown name gives 0, which is also the id of NONE, so a caller can't tell the
// two apart.
TEST(CharsetTable, FindCharsetsCode)
{
    struct Case {
        const char* name;
        int id;
    } cases[] = {
        {"UTF8", 4},
        {"utf8", 4},
        {"WIN1252", 53},
        {"Win1252", 53},
        {"UNICODE_FSS", 3},
        {"no such set", 0},
        {"", 0},
        {"UTF8 ", 4},          // extra characters after a table name
        {"ISO8859_1", 21},
        {"ISO8859_13", 40},    // the whole name, not ISO8859_1
        {"iso8859_13 ", 40},
        {"ISO8859_2", 22},
        {"DOS866", 48},
        {"UTF", 0},            // shorter than every name it could be
    };
    for (const Case& c : cases)
        EXPECT_EQ(findCharsetsCode(c.name), c.id) << c.name;
    EXPECT_EQ(findCharsetsCode(nullptr), 0);
}

TEST(CharsetTable, ConverterChoice)
{
    EXPECT_EQ(adressMbsToWcs(3), fss_mbstowcs);
    EXPECT_EQ(adressWcsToMbs(3), fss_wcstombs);
    EXPECT_EQ(adressMbsToWcs(4), utf8_mbstowcs);
    EXPECT_EQ(adressWcsToMbs(4), utf8_wcstombs);
    // Ids outside the table convert as NONE does: byte for unit.
    for (int id : {-1, 61, 200}) {
        // The bytes 0xE9 and 0xFF are negative where char is signed. Widening them without going
        // through unsigned char would give 0xFFE9 and 0xFFFF, which this comparison would show.
        WideResult wide = toWide(adressMbsToWcs(id), {0x61, 0xE9, 0xFF}, 3);
        EXPECT_EQ(head(wide.units, wide.count), (Units{0x61, 0xE9, 0xFF})) << id;
        ByteResult bytes = toBytes(adressWcsToMbs(id), {0x61, 0xE9, 0xFF}, 15);
        EXPECT_EQ(head(bytes.bytes, bytes.count), (Bytes{0x61, 0xE9, 0xFF})) << id;
    }
}

// Malformed input is no error for this converter: it stops there, keeps the units before it and
// still writes the terminator. A character above the BMP counts as two units. For U+1F600,
// subtracting 0x10000 leaves 0xF600; its upper bits 0x3D give 0xD83D and its lower ten bits 0x200
// give 0xDE00.
TEST(Utf8ToWide, Conversions)
{
    struct Case {
        const char* what;
        Bytes bytes;
        unsigned n;
        Units expected;
    } cases[] = {
        {"ascii", {'a', 'b', 'c'}, 3, {'a', 'b', 'c'}},
        {"euro sign", {0xE2, 0x82, 0xAC}, 3, {0x20AC}},
        {"two-byte", {0xC3, 0xA9}, 2, {0xE9}},
        {"above the BMP", {0xF0, 0x9F, 0x98, 0x80}, 4, {0xD83D, 0xDE00}},
        {"highest code point", {0xF4, 0x8F, 0xBF, 0xBF}, 4, {0xDBFF, 0xDFFF}},
        {"U+FFFF is well formed", {0xEF, 0xBF, 0xBF}, 3, {0xFFFF}},
        {"overlong slash ends it", {'a', 0xC0, 0xAF, 'b'}, 4, {'a'}},
        {"cut off by n", {'a', 0xE2, 0x82, 0xAC}, 3, {'a'}},
        {"surrogate code point", {'x', 0xED, 0xA0, 0x80}, 4, {'x'}},
        {"above U+10FFFF", {0xF4, 0x90, 0x80, 0x80}, 4, {}},
        {"five-byte form", {0xF8, 0x88, 0x80, 0x80, 0x80}, 5, {}},
        {"stray continuation byte", {'a', 0x80, 'b'}, 3, {'a'}},
        {"NUL ends the walk", {'a', 'b', 0, 'c'}, 4, {'a', 'b'}},
        {"NUL as continuation", {0xC3, 0x00}, 2, {}},
        {"n shorter than the text", {'a', 'b', 'c'}, 2, {'a', 'b'}},
        {"n = 0", {'a'}, 0, {}},
    };
    for (const Case& c : cases) {
        WideResult result = toWide(utf8_mbstowcs, c.bytes, c.n);
        EXPECT_EQ(result.count, static_cast<int>(c.expected.size())) << c.what;
        EXPECT_EQ(head(result.units, result.count), c.expected) << c.what;
        // The terminator is expected in every case, also for n = 0 and for input that fails at its
        // first byte. The next check shows that nothing was written after it.
        EXPECT_EQ(result.units[static_cast<size_t>(result.count)], 0) << c.what << ": terminator";
        EXPECT_EQ(result.units[static_cast<size_t>(result.count) + 1], unitPattern) << c.what;
    }
}

// Without a destination this converter doesn't count the units: "abc" gives 12, four for each
// source byte, though it converts to 3. The value is fit for sizing a buffer, not as the length of
// the text.
TEST(Utf8ToWide, NullDestinationGivesABound)
{
    EXPECT_EQ(utf8_mbstowcs(nullptr, "abc", 3), 12);
    EXPECT_EQ(utf8_mbstowcs(nullptr, "", 0), 0);
}

// `n` limits the character bytes and leaves out the terminator. With 'a' and the euro sign, n = 3
// leaves 2 bytes after 'a' where 3 are needed, so the result is 1 byte. With n = 4 both fit and
// the terminator goes to index 4. A surrogate without its partner ends the text as malformed bytes
// do in the other direction.
TEST(WideToUtf8, Conversions)
{
    struct Case {
        const char* what;
        Units units;
        unsigned n;
        Bytes expected;
    } cases[] = {
        {"ascii", {'a', 'b'}, 10, {'a', 'b'}},
        {"two-byte", {0xE9}, 10, {0xC3, 0xA9}},
        {"euro sign", {0x20AC}, 10, {0xE2, 0x82, 0xAC}},
        {"surrogate pair", {0xD83D, 0xDE00}, 10, {0xF0, 0x9F, 0x98, 0x80}},
        {"lone low surrogate", {'a', 0xDE00, 'b'}, 10, {'a'}},
        {"high surrogate without partner", {0xD83D, 'b'}, 10, {}},
        {"high surrogate at the end", {'a', 0xD83D}, 10, {'a'}},
        {"three bytes do not fit in 2", {0x20AC}, 2, {}},
        {"room ends the walk", {'a', 0x20AC}, 3, {'a'}},
        {"exact fit", {'a', 0x20AC}, 4, {'a', 0xE2, 0x82, 0xAC}},
        {"n = 0", {'a'}, 0, {}},
    };
    for (const Case& c : cases) {
        ByteResult result = toBytes(utf8_wcstombs, c.units, c.n);
        EXPECT_EQ(result.count, static_cast<int>(c.expected.size())) << c.what;
        EXPECT_EQ(head(result.bytes, result.count), c.expected) << c.what;
        EXPECT_EQ(result.bytes[static_cast<size_t>(result.count)], 0) << c.what << ": terminator";
        EXPECT_EQ(result.bytes[static_cast<size_t>(result.count) + 1], bytePattern) << c.what;
    }
}

TEST(WideToUtf8, NullDestinationCountsWithUnlimitedRoom)
{
    Units units = {'A', 0x20AC, 0xD83D, 0xDE00, 0};
    // The units need 1, 3 and 4 bytes, the last for the pair, so the count is 8. The room of 0 has
    // no effect when there is no destination.
    EXPECT_EQ(utf8_wcstombs(nullptr, units.data(), 0), 8);
    EXPECT_EQ(utf8_wcstombs(nullptr, nullptr, 10), 0);
    Units empty = {0};
    EXPECT_EQ(utf8_wcstombs(nullptr, empty.data(), 10), 0);
}

// This converter treats bad input in two ways. Some of it is dropped and the walk goes on: after
// 0xC3 the byte 0x41 is no continuation, so the lead byte goes and 'A' is kept. An overlong form,
// a NUL inside a sequence or a value above U+10FFFF ends the walk at once, and then no terminator
// is written.
TEST(FssToWide, Conversions)
{
    struct Case {
        const char* what;
        Bytes bytes;
        unsigned n;
        Units expected;
        // When false, the unit after the result still holds the pattern. A caller therefore has to
        // rely on the returned count and not search for a 0.
        bool terminated;
    } cases[] = {
        {"two-byte", {0xC3, 0xA9}, 2, {0xE9}, true},
        {"broken sequence dropped", {0xC3, 0x41}, 2, {0x41}, true},
        {"overlong ends it", {0xC0, 0x80}, 2, {}, false},
        {"overlong after text", {'a', 0xC0, 0x80, 'b'}, 4, {'a'}, false},
        {"NUL as continuation", {'a', 0xC3, 0x00}, 3, {'a'}, false},
        {"cut off at the end", {'a', 0xC3}, 2, {'a'}, true},
        {"three-byte", {0xE2, 0x82, 0xAC}, 3, {0x20AC}, true},
        {"four-byte", {0xF0, 0x9F, 0x98, 0x80}, 4, {0xD83D, 0xDE00}, true},
        {"above U+10FFFF", {'a', 0xF4, 0x90, 0x80, 0x80}, 5, {'a'}, false},
        {"no row for the lead byte",
         {0xFE, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 'A'}, 8, {'A'}, true},
        {"NUL character ends it", {'a', 0, 'b'}, 3, {'a'}, true},
        {"n shorter than the text", {'a', 'b', 'c'}, 2, {'a', 'b'}, true},
    };
    for (const Case& c : cases) {
        WideResult result = toWide(fss_mbstowcs, c.bytes, c.n);
        EXPECT_EQ(result.count, static_cast<int>(c.expected.size())) << c.what;
        EXPECT_EQ(head(result.units, result.count), c.expected) << c.what;
        EXPECT_EQ(result.units[static_cast<size_t>(result.count)],
                  c.terminated ? 0 : unitPattern)
            << c.what << ": terminator";
    }
}

TEST(FssToWide, EmptyAndCounting)
{
    Units out(4, unitPattern);
    EXPECT_EQ(fss_mbstowcs(out.data(), nullptr, 4), 0);
    // The source is one NUL byte although `n` says 4, so the converter has to look at the first
    // byte before it trusts `n`.
    EXPECT_EQ(fss_mbstowcs(out.data(), "", 4), 0);
    EXPECT_EQ(out[0], unitPattern);  // nothing written
    const char text[] = "a\xC3\xA9\xF0\x9F\x98\x80";
    // The length leaves out the closing NUL of the literal. The seven bytes make 1 + 1 + 2 units,
    // so here a null destination gives the exact count, unlike utf8_mbstowcs.
    EXPECT_EQ(fss_mbstowcs(nullptr, text, sizeof(text) - 1), 4);  // 'a', 0xE9, a pair
}

// This converter adds no terminator even when there is room for one, so the returned count is the
// only mark of where the text ends. In the last case 'a' and 'b' use 2 of 3 bytes and 0xE9 needs
// 2, so it is left out whole.
TEST(WideToFss, Conversions)
{
    struct Case {
        const char* what;
        Units units;
        unsigned n;
        Bytes expected;
    } cases[] = {
        {"ascii", {'a'}, 4, {'a'}},
        {"two-byte", {0xE9}, 4, {0xC3, 0xA9}},
        {"three-byte", {0x20AC}, 4, {0xE2, 0x82, 0xAC}},
        {"surrogate pair as one character", {0xD83D, 0xDE00}, 4, {0xF0, 0x9F, 0x98, 0x80}},
        {"does not fit", {0x20AC}, 2, {}},
        {"room ends the walk", {'a', 'b', 0xE9}, 3, {'a', 'b'}},
    };
    for (const Case& c : cases) {
        ByteResult result = toBytes(fss_wcstombs, c.units, c.n);
        EXPECT_EQ(result.count, static_cast<int>(c.expected.size())) << c.what;
        EXPECT_EQ(head(result.bytes, result.count), c.expected) << c.what;
        EXPECT_EQ(result.bytes[static_cast<size_t>(result.count)], bytePattern)
            << c.what << ": no terminator";
    }
    // One byte for 'a' and three for the euro sign. As with UTF-8, the room of 0 is ignored while
    // counting.
    Units units = {'a', 0x20AC, 0};
    EXPECT_EQ(fss_wcstombs(nullptr, units.data(), 0), 4);
    EXPECT_EQ(fss_wcstombs(nullptr, nullptr, 4), 0);
}

TEST(CharsetConverters, RoundTripsThroughUtf8AndFss)
{
    // The values sit on both sides of each change in encoded length: 0x7F and 0x80, 0x7FF and
    // 0x800, then 0xFFFF and U+10000. 0xD7FF and 0xE000 are the neighbours of the surrogate range,
    // which must not be taken for half a pair.
    Units original = {'A', 0x7F, 0x80, 0x7FF, 0x800, 0xD7FF, 0xE000, 0xFFFD, 0xFFFF,
                      0xD800, 0xDC00, 0xDBFF, 0xDFFF};  // the last four: U+10000, U+10FFFF
    struct Pair {
        const char* name;
        WcsToMbsFunction toBytes;
        MbsToWcsFunction toWide;
    } pairs[] = {{"UTF8", utf8_wcstombs, utf8_mbstowcs}, {"FSS", fss_wcstombs, fss_mbstowcs}};
    for (const Pair& pair : pairs) {
        Units source = original;
        source.push_back(0);
        char bytes[64];
        // The text needs 29 bytes, well within 63. The way back uses this length because
        // fss_wcstombs leaves the buffer without a terminator.
        int length = pair.toBytes(bytes, source.data(), sizeof(bytes) - 1);
        ASSERT_GT(length, 0) << pair.name;
        Units back(64, unitPattern);
        int count = pair.toWide(back.data(), bytes, static_cast<unsigned>(length));
        EXPECT_EQ(head(back, count), original) << pair.name;
    }
}

namespace {

// Text of one character set: its id, the characters as UTF-16 and their bytes in the set.
struct FamilyCase {
    // Each row is checked in both directions, so its characters must map one to one between the
    // set and UTF-16.
    const char* family;
    int id;
    Units units;
    Bytes bytes;
};

const std::vector<FamilyCase>& familyCases()
{
    // The table is built on the first call and lives to the end of the process, so the returned
    // reference stays valid. The number of bytes needn't follow from the number of characters: the
    // JIS_0208 row has escape sequences before and after its four character bytes, 10 bytes for 2
    // characters. UNICODE_UCS2 puts the low byte first, so 0x20AC is 0xAC, 0x20.
    static const std::vector<FamilyCase> cases = {
        {"ISO8859_1", 21, {'c', 'a', 'f', 0xE9}, {0x63, 0x61, 0x66, 0xE9}},
        {"WIN1252", 53, {'c', 'a', 'f', 0xE9, ' ', 0x20AC}, {0x63, 0x61, 0x66, 0xE9, 0x20, 0x80}},
        {"DOS850", 11, {'c', 'a', 'f', 0xE9}, {0x63, 0x61, 0x66, 0x82}},
        {"DOS437", 10, {0xE9, 0xFC}, {0x82, 0x81}},
        {"ISO8859_2", 22, {0x142, 0xF3, 'd', 0x17A}, {0xB3, 0xF3, 0x64, 0xBC}},
        {"WIN1250", 51, {0x142, 0x161}, {0xB3, 0x9A}},
        {"WIN1251", 52, {0x41F, 0x440, 0x438}, {0xCF, 0xF0, 0xE8}},
        {"ISO8859_5", 35, {0x41C, 0x438, 0x440}, {0xBC, 0xD8, 0xE0}},
        {"DOS866", 48, {0x41C, 0x438, 0x440}, {0x8C, 0xA8, 0xE0}},
        {"WIN1253", 54, {0x3B1, 0x3B2}, {0xE1, 0xE2}},
        {"ISO8859_7", 37, {0x3B1, 0x3B2}, {0xE1, 0xE2}},
        {"WIN1255", 58, {0x5E9, 0x5DC, 0x5D5, 0x5DD}, {0xF9, 0xEC, 0xE5, 0xED}},
        {"SJIS_0208", 5, {0x65E5, 0x672C}, {0x93, 0xFA, 0x96, 0x7B}},
        {"EUJC_0208", 6, {0x65E5, 0x672C}, {0xC6, 0xFC, 0xCB, 0xDC}},
        {"JIS_0208", 7, {0x65E5, 0x672C},
         {0x1B, 0x24, 0x42, 0x46, 0x7C, 0x4B, 0x5C, 0x1B, 0x28, 0x42}},
        {"KSC_5601", 44, {0xD55C, 0xAD6D}, {0xC7, 0xD1, 0xB1, 0xB9}},
        {"BIG_5", 56, {0x4E2D, 0x6587}, {0xA4, 0xA4, 0xA4, 0xE5}},
        {"GB2312", 57, {0x4E2D, 0x6587}, {0xD6, 0xD0, 0xCE, 0xC4}},
        {"UNICODE_UCS2", 8, {0xE9, 0x20AC}, {0xE9, 0x00, 0xAC, 0x20}},
        {"NONE", 0, {'a', 0x80, 0xE9, 0xFF}, {0x61, 0x80, 0xE9, 0xFF}},
        {"OCTETS", 1, {0x00FE, 0x01}, {0xFE, 0x01}},
        {"ASCII", 2, {'a', 'b', 'c'}, {0x61, 0x62, 0x63}},
    };
    return cases;
}

}  // namespace

// Every family of character sets converts non-ASCII text by its own table in the process's
// default ("C") locale, which the driver never changes.
TEST(CharsetConverters, EveryFamilyConvertsNonAsciiTextInTheCLocale)
{
    // A conversion that went through the C library's locale would fail on non-ASCII text here. If
    // something had changed the locale, the rows could pass for the wrong reason, so the test
    // stops first.
    ASSERT_STREQ(setlocale(LC_CTYPE, nullptr), "C");
    for (const FamilyCase& c : familyCases()) {
        SCOPED_TRACE(c.family);
        MbsToWcsFunction convertToWide = adressMbsToWcs(c.id);
        WcsToMbsFunction convertToBytes = adressWcsToMbs(c.id);
        unsigned n = static_cast<unsigned>(c.bytes.size());

        WideResult wide = toWide(convertToWide, c.bytes, n);
        // A wrong count would make the following indexes and ranges meaningless, hence ASSERT. It
        // leaves the whole test, so families after the failing one are not tried.
        ASSERT_EQ(wide.count, static_cast<int>(c.units.size()));
        EXPECT_EQ(head(wide.units, wide.count), c.units);
        EXPECT_EQ(wide.units[c.units.size()], 0);
        EXPECT_EQ(wide.units[c.units.size() + 1], unitPattern);
        // This block has exactly `n` bytes, so reading past them shows in the counting call too.
        // For these sets the count without a destination is exact.
        std::unique_ptr<char[]> source(new char[n]);
        memcpy(source.get(), c.bytes.data(), n);
        EXPECT_EQ(convertToWide(nullptr, source.get(), n), static_cast<int>(c.units.size()));

        ByteResult bytes = toBytes(convertToBytes, c.units, 15);
        ASSERT_EQ(bytes.count, static_cast<int>(c.bytes.size()));
        EXPECT_EQ(head(bytes.bytes, bytes.count), c.bytes);
        EXPECT_EQ(bytes.bytes[c.bytes.size()], 0);
        EXPECT_EQ(bytes.bytes[c.bytes.size() + 1], bytePattern);
        // Here the converter is called directly, without toBytes to append the closing 0 that it
        // needs to stop.
        Units terminated = c.units;
        terminated.push_back(0);
        EXPECT_EQ(convertToBytes(nullptr, terminated.data(), 0), static_cast<int>(c.bytes.size()));
    }
}

TEST(CharsetConverters, TheRoomAndMalformedInputEndTheConversion)
{
    // A character whose bytes do not fit is not written, not even in part.
    ByteResult sjis = toBytes(adressWcsToMbs(5), {0x65E5, 0x672C}, 3);
    // Each character takes 2 bytes. After the first, 1 of the 3 is left, so the second is refused
    // and the terminator lands at index 2.
    EXPECT_EQ(sjis.count, 2);
    EXPECT_EQ(head(sjis.bytes, 3), (Bytes{0x93, 0xFA, 0x00}));
    ByteResult latin = toBytes(adressWcsToMbs(21), {'a', 0xE9, 'b'}, 2);
    // Two one-byte characters fill the room exactly. The terminator goes to index 2, outside `n`,
    // and 'b' is left out.
    EXPECT_EQ(latin.count, 2);
    EXPECT_EQ(head(latin.bytes, 3), (Bytes{0x61, 0xE9, 0x00}));

    // A character the set cannot show, and a lone surrogate, end it after what came before.
    ByteResult euro = toBytes(adressWcsToMbs(21), {'x', 0x20AC, 'y'}, 15);
    // Taking one more than the count brings the terminator into the comparison, so a single check
    // covers where the text ends and how it is closed.
    EXPECT_EQ(head(euro.bytes, euro.count + 1), (Bytes{0x78, 0x00}));
    ByteResult ascii = toBytes(adressWcsToMbs(2), {'x', 0xE9}, 15);
    EXPECT_EQ(ascii.count, 1);
    ByteResult lone = toBytes(adressWcsToMbs(53), {'x', 0xDE00, 'y'}, 15);
    EXPECT_EQ(lone.count, 1);

    // Bytes that are not a character of the set, a NUL byte, and a character cut off by n.
    WideResult bad = toWide(adressMbsToWcs(2), {0x61, 0xE9, 0x62}, 3);
    EXPECT_EQ(head(bad.units, bad.count + 1), (Units{0x61, 0x00}));
    WideResult nul = toWide(adressMbsToWcs(53), {0x61, 0x00, 0x62}, 3);
    EXPECT_EQ(head(nul.units, nul.count + 1), (Units{0x61, 0x00}));
    // 0xFA is in the block, but n = 2 leaves only the lead byte 0x93 visible. The converter must
    // not complete the character with a byte beyond `n`.
    WideResult cut = toWide(adressMbsToWcs(5), {0x61, 0x93, 0xFA}, 2);
    EXPECT_EQ(head(cut.units, cut.count + 1), (Units{0x61, 0x00}));

    // Empty and null sources.
    EXPECT_EQ(toWide(adressMbsToWcs(21), {}, 0).count, 0);
    // Called directly because toWide and toBytes always pass a real source pointer.
    EXPECT_EQ(adressMbsToWcs(21)(nullptr, nullptr, 0), 0);
    EXPECT_EQ(adressWcsToMbs(21)(nullptr, nullptr, 0), 0);
}
