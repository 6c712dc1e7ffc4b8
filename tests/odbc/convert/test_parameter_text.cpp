// Text forms of parameters: date and time text for the server, the first element of an array
// literal, hexadecimal blob text and character boundaries of multibyte text.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "odbc/convert/ParameterText.h"

using namespace TessaleoLibrary;

namespace {

// Returns what serverDateTimeText selects as a string. The result is a pointer and a length into
// the caller's own text, not a copy, so the text must outlive it. Leaving out the length passes
// the whole text.
std::string dateText(const std::string& text, size_t length = std::string::npos)
{
    const char* start = nullptr;
    size_t resultLength = 0;
    serverDateTimeText(text.data(), length == std::string::npos ? text.size() : length, start,
                       resultLength);
    // Both ends are checked against the full text rather than the shortened length; the expected
    // strings catch reading past that length.
    EXPECT_GE(start, text.data());
    EXPECT_LE(start + resultLength, text.data() + text.size());
    return std::string(start, resultLength);
}

TEST(ParameterText, DateAndTimeTextForTheServer)
{
    // Fractions are cut to four digits, not rounded: .999999 gives .9999. An escape with an
    // unknown letter, a missing quote or no closing brace comes back whole, braces included.
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"{ts '2024-01-02 10:20:30.123456'}", "2024-01-02 10:20:30.1234"},
        {"{TS '2024-01-02 10:20:30.12'}", "2024-01-02 10:20:30.12"},
        {"  { d '2024-01-02' }", "2024-01-02"},
        {"{D '2024-01-02'}", "2024-01-02"},
        {"{t '10:20:30'}", "10:20:30"},
        {"{t '10:20:30.999999'}", "10:20:30.9999"},
        {"2024-01-02", "2024-01-02"},
        {"  2024-01-02 10:20:30.1234567", "2024-01-02 10:20:30.1234"},
        {"01.02.2024", "01.02.2024"},
        {"29.02.2024 13:14:15.123456", "29.02.2024 13:14:15.1234"},
        {"{d '29.02.2024'}", "29.02.2024"},
        {"2/29/2024", "2/29/2024"},
        {"10:20:30.5", "10:20:30.5"},
        {"today", "today"},
        {"{x '2024-01-02'}", "{x '2024-01-02'}"},
        {"{d '2024-01-02", "{d '2024-01-02"},
        {"{d 2024-01-02}", "{d 2024-01-02}"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(dateText(c.text), c.expected);
    }
}

TEST(ParameterText, DateTextIsReadNoFurtherThanItsLength)
{
    // The length cell ends the value before the closing quote: not an escape any more.
    EXPECT_EQ(dateText("{d '2024-01-02'}garbage", 16), "2024-01-02");
    // Fourteen characters end right after the last digit, so quote and brace are both cut off and
    // the text stays as it is.
    EXPECT_EQ(dateText("{d '2024-01-02'}", 14), "{d '2024-01-02");
    EXPECT_EQ(dateText("2024-01-02 10:20:30.123456", 22), "2024-01-02 10:20:30.12");
    // The explicit 16 keeps the NUL and the junk inside the string; the result must end at the NUL
    // although the length goes on.
    std::string withNul("2024-01-02\0 junk", 16);
    EXPECT_EQ(dateText(withNul), "2024-01-02");
}

TEST(ParameterText, FirstElementOfAnArrayLiteral)
{
    // Inside quotes a doubled quote stands for one, and commas and braces are plain text. Nested
    // arrays are entered until a value is found, so { {7, 8}, {9}} gives 7.
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"{1, 2, 3}", "1"},     {"{10,20}", "10"},        {"{ 'ab c', 'x'}", "ab c"},
        {"{'it''s', 'b'}", "it's"}, {"{''''}", "'"},       {"{'a,b}'}", "a,b}"},
        {"{}", ""},             {"", ""},                 {"{ {7, 8}, {9}}", "7"},
        {"  42  ", "42"},       {"{'unterminated", "unterminated"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        char out[32];
        memset(out, 0x7E, sizeof out);
        size_t length = firstArrayElement(c.text, strlen(c.text), out, sizeof out);
        EXPECT_EQ(std::string(out, length), c.expected);
        // The element has no terminator, so the returned length is the only mark of its end; a NUL
        // written there would replace the fill byte.
        EXPECT_EQ(out[length], 0x7E) << "nothing is written past the element";
    }
}

TEST(ParameterText, ArrayElementStaysInsideItsBounds)
{
    // Four bytes are offered and the fifth is a guard. An element of exactly four characters fits,
    // as no terminator needs room.
    char out[5];
    memset(out, 0x7E, sizeof out);
    EXPECT_EQ(firstArrayElement("{'abcd'}", 8, out, 4), 4u);
    EXPECT_EQ(std::string(out, 4), "abcd");
    // A longer element tells its whole length and fills only the room given.
    memset(out, 0x7E, sizeof out);
    // The length counts the unescaped element: ab''cde is ab'cde, 6 characters, of which the first
    // 4 are stored.
    EXPECT_EQ(firstArrayElement("{'ab''cde'}", 11, out, 4), 6u);
    EXPECT_EQ(std::string(out, 4), "ab'c");
    EXPECT_EQ(out[4], 0x7E);
    // With no buffer and no room the call only measures.
    EXPECT_EQ(firstArrayElement("{'abcde'}", 9, nullptr, 0), 5u);
    // The length ends the literal inside the first element.
    EXPECT_EQ(firstArrayElement("{123456}", 3, out, 4), 2u);
    EXPECT_EQ(std::string(out, 2), "12");
    EXPECT_EQ(firstArrayElement(nullptr, 10, out, 4), 0u);
}

TEST(ParameterText, HexadecimalText)
{
    unsigned char out[8];
    memset(out, 0xEE, sizeof out);
    // Twelve digits of either case make six bytes, leaving the seventh at its fill value.
    ASSERT_TRUE(decodeHexText("414243ff00aB", 12, out));
    const unsigned char expected[] = {0x41, 0x42, 0x43, 0xFF, 0x00, 0xAB};
    EXPECT_EQ(memcmp(out, expected, sizeof expected), 0);
    EXPECT_EQ(out[6], 0xEE);

    const char* refused[] = {"414", "4G", "41 42", "0x41"};
    for (const char* text : refused) {
        SCOPED_TRACE(text);
        memset(out, 0xEE, sizeof out);
        EXPECT_FALSE(decodeHexText(text, strlen(text), out));
        // "414" and "41 42" begin with a valid pair, so a decoder that stored bytes before
        // checking the whole text would fail here.
        EXPECT_EQ(out[0], 0xEE);
    }
    EXPECT_TRUE(decodeHexText("", 0, out));
}

TEST(ParameterText, CharacterBoundaries)
{
    // "hé€𝄞": 1 + 2 + 3 + 4 bytes.
    const char text[] = "h\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E";
    // A length inside a character moves back to that character's start: 5 falls within the three
    // bytes at offsets 3 to 5, so the boundary is 3.
    struct Case {
        size_t length, expected;
    } cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 3}, {4, 3}, {5, 3}, {6, 6}, {7, 6}, {9, 6}, {10, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        EXPECT_EQ(characterBoundary(text, c.length, 4), c.expected);
        // With 1 as the last argument no bytes are grouped, and every length comes back unchanged.
        EXPECT_EQ(characterBoundary(text, c.length, 1), c.length);
    }
    // The first NUL ends the text; without one the given length does, and null text counts as
    // empty.
    EXPECT_EQ(boundedTextLength("abc\0def", 7), 3u);
    EXPECT_EQ(boundedTextLength("abcdef", 4), 4u);
    EXPECT_EQ(boundedTextLength(nullptr, 4), 0u);
}

}  // namespace
