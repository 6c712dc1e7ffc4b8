// The conversion of the wide functions' text: arguments converted whole or refused before the
// handle method sees them, results written with the length of the whole text and cut only by the
// application's buffer, handle methods that wrote nothing or failed, and the second call that
// gives a narrow text longer than the first room all the room it needs.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "odbc/exports/WideText.h"
#include "odbc/handles/OdbcEnv.h"
#include "tests/support/WideTestSupport.h"

using namespace TessaleoLibrary;
using widetest::mixedText;
using widetest::mixedUtf8;
using widetest::wide;

namespace {

// These tests hand the converters over explicitly, to narrow first and to wide second. Only the
// locale test below asks platformConverters() for them.
const TextConverters utf8{MorvexLibrary::utf8_wcstombs, MorvexLibrary::utf8_mbstowcs};

// The list keeps its own length, so a 0 unit in the middle counts as one of the units. Built from
// a pointer to a u"" literal, the string would end at that 0.
std::u16string units(std::initializer_list<char16_t> list)
{
    return std::u16string(list);
}

// A handle method's text result as the handle methods write it: at most bufferLength - 1 bytes
// and a terminator, the whole length through the cell.
template <typename T>
SQLRETURN writeNarrow(const std::string& text, SQLCHAR* buffer, int bufferLength, T* length)
{
    *length = static_cast<T>(text.size());
    // Nothing is written here, not even a terminator, but the length has already been reported.
    // Without this return a bufferLength of 0 would turn into a huge size_t below, and the whole
    // text would be copied into no room.
    if (bufferLength <= 0)
        return SQL_SUCCESS_WITH_INFO;
    // One byte is kept for the terminator: a room of 10 takes at most nine bytes of text. The cut
    // counts bytes, so it can fall inside a UTF-8 sequence.
    size_t copied = std::min(text.size(), static_cast<size_t>(bufferLength - 1));
    std::memcpy(buffer, text.data(), copied);
    buffer[copied] = 0;
    return copied == text.size() ? SQL_SUCCESS : SQL_SUCCESS_WITH_INFO;
}

// Joins the states of the handle's diagnostic records with blanks, reading from record 1 until
// SQL_NO_DATA. An empty answer means that the handle has no record.
std::string handleStates(OdbcObject& handle)
{
    std::string out;
    for (int number = 1;; ++number) {
        // Five characters and the terminator, cleared for each record so that the text always
        // ends.
        SQLCHAR state[6] = {};
        if (handle.sqlGetDiagRec(0, number, state, nullptr, nullptr, 0, nullptr) == SQL_NO_DATA)
            return out;
        out += (out.empty() ? "" : " ") + std::string(reinterpret_cast<char*>(state));
    }
}

}  // namespace

TEST(WideArgumentTest, TextsConvertWholeOrTheCallIsRefused)
{
    // Taken with a count of 5 this must end at the 0 and give "AB"; taken with a count of 0 it is
    // the empty text.
    const std::u16string withZero = units({u'A', u'B', 0, u'C', u'D'});
    const std::u16string loneHigh = units({u'A', 0xD83D, u'B'});
    const std::u16string loneLow = units({u'A', 0xDE00});
    // The pair D83D DE00 is the one character U+1F600, four bytes in UTF-8. Counting only the
    // first unit leaves half a pair, which is refused like a lone surrogate.
    const std::u16string pairFirst = units({0xD83D, 0xDE00, u'x'});
    struct Case {
        const char* what;
        const std::u16string* text;  // null: a null argument
        int length;
        bool inBytes;
        const char* refusal;
        std::string narrow;
    };
    // Lengths count units or bytes of the wide text, while the expected text is UTF-8. Eight units
    // give "Grüße" with a blank and two ideographs, 14 bytes; 10 bytes are five units and give
    // "Grüße", 7 bytes; 11 bytes give the same, as half a unit is not taken. SQL_NTS is the one
    // negative length accepted.
    const Case cases[] = {
        {"terminated", &mixedText, SQL_NTS, false, nullptr, mixedUtf8},
        {"counted in units, shorter than the text", &mixedText, 8, false, nullptr,
         "Gr\xC3\xBC\xC3\x9F" "e \xE6\x95\xB0\xE6\x8D\xAE"},
        {"counted in bytes", &mixedText, 10, true, nullptr, "Gr\xC3\xBC\xC3\x9F" "e"},
        {"an odd byte is not taken", &mixedText, 11, true, nullptr, "Gr\xC3\xBC\xC3\x9F" "e"},
        {"a 0 unit ends a counted text", &withZero, 5, false, nullptr, "AB"},
        {"a surrogate pair is one character", &pairFirst, 2, false, nullptr,
         "\xF0\x9F\x98\x80"},
        {"empty", &withZero, 0, false, nullptr, ""},
        {"negative length", &mixedText, -5, false, "HY090", ""},
        {"negative length of a null text", nullptr, -1, false, "HY090", ""},
        {"null text", nullptr, SQL_NTS, false, nullptr, ""},
        {"lone high surrogate", &loneHigh, SQL_NTS, false, "22018", ""},
        {"lone low surrogate", &loneLow, SQL_NTS, false, "22018", ""},
        {"half a pair counted", &pairFirst, 1, false, "22018", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<SQLWCHAR> given;
        if (c.text)
            given.assign(c.text->begin(), c.text->end());
        // The SQL_NTS cases need this terminator. In the counted cases it lies at or behind the
        // end of the count.
        given.push_back(0);
        const std::vector<SQLWCHAR> before = given;
        WideArgument argument(utf8, c.text ? given.data() : nullptr, c.length, c.inBytes);
        EXPECT_EQ(given, before);  // only read
        if (c.refusal) {
            ASSERT_NE(nullptr, argument.refusal());
            EXPECT_STREQ(c.refusal, argument.refusal());
            // A refused argument has no text to compare, so only its state is checked.
            continue;
        }
        EXPECT_EQ(nullptr, argument.refusal());
        // The length is that of the converted text in bytes, not the count that was passed in:
        // five units of "Grüße" answer 7.
        EXPECT_EQ(static_cast<int>(c.narrow.size()), argument.length());
        // A null argument stays null with length 0 and does not become an empty text. The "empty"
        // case goes on below and must have a text, so the handle method can tell the two apart.
        if (!c.text) {
            EXPECT_EQ(nullptr, argument.text());
            continue;
        }
        ASSERT_NE(nullptr, argument.text());
        EXPECT_EQ(c.narrow, reinterpret_cast<const char*>(argument.text()));
    }
}

TEST(WideArgumentTest, PlatformTextIsUtf8WhateverTheProcessLocale)
{
    // A Latin-1 process locale changes nothing: the platform's text is UTF-8.
    widetest::ScopedLocale locale(widetest::latin1Locale);
    // If the locale could not be set, the checks below would run under another one and prove
    // nothing about Latin-1.
    ASSERT_TRUE(locale.active()) << "the Latin-1 test locale is missing";
    std::vector<SQLWCHAR> text = wide(mixedText);
    WideArgument accepted(platformConverters(), text.data(), SQL_NTS);
    ASSERT_EQ(nullptr, accepted.refusal());
    EXPECT_EQ(mixedUtf8, reinterpret_cast<const char*>(accepted.text()));
    // DC00 is the second half of a pair with no first half before it, so no UTF-8 text stands for
    // it.
    std::vector<SQLWCHAR> lone = {u'a', 0xDC00, 0};
    WideArgument refused(platformConverters(), lone.data(), SQL_NTS);
    ASSERT_NE(nullptr, refused.refusal());
    EXPECT_STREQ("22018", refused.refusal());
}

TEST(WideResultTest, EveryBufferSizeGetsTheWholeLengthAndWhatFits)
{
    for (bool inBytes : {false, true}) {
        SCOPED_TRACE(inBytes ? "bytes" : "characters");
        OdbcEnv handle;
        // One read with a given buffer size. The sweep gets this function and a second one that
        // lists the handle's states, so both must work on the same handle.
        widetest::ReadText<SQLSMALLINT> read = [&](SQLWCHAR* buffer, int bufferLength,
                                                   SQLSMALLINT* length) {
            // The handle serves many reads. A record left by an earlier, cut read would otherwise
            // be counted for a later one that fits.
            handle.clearErrors();
            WideResult<SQLSMALLINT> out(buffer, bufferLength, length, inBytes);
            return callWithResults(
                &handle, utf8, true,
                [&] {
                    // The buffer and its room are asked of the result inside the call, not
                    // beforehand, because the method may be called a second time with a larger
                    // room.
                    return writeNarrow(mixedUtf8, out.narrow(), out.room(), out.lengthCell());
                },
                out);
        };
        widetest::sweepTruncation<SQLSMALLINT>(mixedText, inBytes, read,
                                               [&] { return handleStates(handle); });
    }
}

TEST(WideResultTest, TextThatFitsInUnitsIsNotCutByItsNarrowLength)
{
    // Three ideographs take nine bytes but only three of the four units given.
    const std::string ideographs = "\xE6\x95\xB0\xE6\x8D\xAE\xE5\xBA\x93";
    // The units start as 1, so the 0 that ends the text must have been written by the conversion.
    SQLWCHAR buffer[4] = {1, 1, 1, 1};
    SQLINTEGER length = -1;
    int calls = 0;
    WideResult<SQLINTEGER> out(buffer, 4, &length, false);
    SQLRETURN answer = callWithResults(
        nullptr, utf8, true,
        [&] {
            ++calls;
            return writeNarrow(ideographs, out.narrow(), out.room(), out.lengthCell());
        },
        out);
    EXPECT_EQ(SQL_SUCCESS, answer);
    // One call is enough only if the first narrow room holds the nine bytes and a terminator. A
    // room of four bytes, the buffer's count of units, would have cut the text.
    EXPECT_EQ(1, calls);
    EXPECT_EQ(u"数据库", widetest::text(buffer));
    // The length is in units here, neither the nine narrow bytes nor the six bytes of the wide
    // text.
    EXPECT_EQ(3, length);
}

TEST(WideResultTest, NarrowTextLongerThanTheFirstRoomIsReadAgainWhole)
{
    // 30000 ideographs: 90000 bytes, far beyond what a 10-unit buffer is first offered.
    std::string narrow;
    for (int n = 0; n < 30000; ++n)
        narrow += "\xE6\x95\xB0";
    SQLWCHAR buffer[10];
    // A 32-bit length cell is needed, since the narrow length of 90000 does not fit into
    // SQLSMALLINT.
    SQLINTEGER length = -1;
    int calls = 0;
    // The size is given in bytes: 20 bytes are the buffer's ten units.
    WideResult<SQLINTEGER> out(buffer, 20, &length, true);
    SQLRETURN answer = callWithResults(
        nullptr, utf8, true,
        [&] {
            ++calls;
            return writeNarrow(narrow, out.narrow(), out.room(), out.lengthCell());
        },
        out);
    // The first call reports 90000 bytes through the cell although its room is too small, and that
    // length sizes the room for the second call.
    EXPECT_EQ(2, calls);
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, answer);
    // The length of the whole text in bytes, 30000 units of two bytes each, although only nine
    // units fit with the terminator.
    EXPECT_EQ(60000, length);
    EXPECT_EQ(std::u16string(9, u'数'), widetest::text(buffer));
}

TEST(WideResultTest, EmptyTextIsTerminatedWithLengthZero)
{
    for (bool inBytes : {false, true}) {
        SQLWCHAR buffer[3] = {widetest::fillUnit, widetest::fillUnit, widetest::fillUnit};
        SQLSMALLINT length = -1;
        WideResult<SQLSMALLINT> out(buffer, 6, &length, inBytes);
        SQLRETURN answer = callWithResults(
            nullptr, utf8, true,
            [&] { return writeNarrow(std::string(), out.narrow(), out.room(), out.lengthCell()); },
            out);
        EXPECT_EQ(SQL_SUCCESS, answer);
        EXPECT_EQ(0, buffer[0]);
        // Only the terminator is written; the unit after it keeps its fill.
        EXPECT_EQ(widetest::fillUnit, buffer[1]);
        EXPECT_EQ(0, length);
    }
}

TEST(WideResultTest, MethodsThatWriteNothingOrFailLeaveTheBuffers)
{
    // What the handle method answers, and whether it writes a text before it answers.
    struct Case {
        const char* what;
        SQLRETURN answer;
        bool writes;
    };
    const Case cases[] = {
        {"no data, nothing written", SQL_NO_DATA, false},
        {"failure after writing", SQL_ERROR, true},
        {"success without a text", SQL_SUCCESS, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OdbcEnv handle;
        SQLWCHAR buffer[8];
        std::fill(std::begin(buffer), std::end(buffer), widetest::fillUnit);
        // A value that no conversion would give, so a length cell that was written shows.
        SQLSMALLINT length = -7;
        WideResult<SQLSMALLINT> out(buffer, 8, &length, false);
        SQLRETURN answer = callWithResults(
            &handle, utf8, true,
            [&] {
                // The text and its length go to the result's own narrow room and cell. They reach
                // the application's buffer only when the call is finished, which is why a failure
                // after writing can still leave that buffer alone.
                if (c.writes)
                    writeNarrow(std::string("abc"), out.narrow(), out.room(), out.lengthCell());
                return c.answer;
            },
            out);
        EXPECT_EQ(c.answer, answer);
        // An unwritten cell is not the same as an empty text, which would set the length to 0.
        // This holds for SQL_SUCCESS too when the method gave no text.
        EXPECT_EQ(-7, length);
        for (SQLWCHAR unit : buffer)
            EXPECT_EQ(widetest::fillUnit, unit);
        EXPECT_EQ("", handleStates(handle));
    }
}

TEST(WideResultTest, NoDataStaysNoDataWhenItsEmptyTextFindsNoRoom)
{
    OdbcEnv handle;
    SQLWCHAR buffer[1] = {widetest::fillUnit};
    SQLSMALLINT length = -7;
    // With a length of 0 there is no room even for the terminator of an empty text.
    WideResult<SQLSMALLINT> out(buffer, 0, &length, false);
    SQLRETURN answer = callWithResults(
        &handle, utf8, true,
        [&] {
            // The method's own answer is SQL_NO_DATA, so what the helper returns is dropped.
            writeNarrow(std::string(), out.narrow(), out.room(), out.lengthCell());
            return static_cast<SQLRETURN>(SQL_NO_DATA);
        },
        out);
    EXPECT_EQ(SQL_NO_DATA, answer);
    // Here the method did write its cell, so the length 0 is passed on, unlike the -7 that stays
    // when nothing was written.
    EXPECT_EQ(0, length);
    EXPECT_EQ(widetest::fillUnit, buffer[0]);
    // The missing terminator is not reported as a cut text: no record is added and the answer is
    // not turned into SQL_SUCCESS_WITH_INFO.
    EXPECT_EQ("", handleStates(handle));
}

TEST(WideStateTest, FiveUnitsAndATerminatorOnlyWhenWritten)
{
    SQLWCHAR buffer[8];
    std::fill(std::begin(buffer), std::end(buffer), widetest::fillUnit);
    WideState unwritten(buffer);
    // Nothing was put into the narrow state, so finishing must not touch the application's buffer.
    unwritten.finish();
    EXPECT_EQ(widetest::fillUnit, buffer[0]);

    WideState state(buffer);
    // Six bytes: the five characters of the state and its terminator.
    std::memcpy(state.narrow(), "42S02", 6);
    state.finish();
    EXPECT_EQ(u"42S02", widetest::text(buffer, 5));
    EXPECT_EQ(0, buffer[5]);
    EXPECT_EQ(widetest::fillUnit, buffer[6]);
    // Without an application buffer the handle method gets a null pointer too, as if it had been
    // called directly.
    EXPECT_EQ(nullptr, WideState(nullptr).narrow());
}
