// Decimal text of floating-point numbers, narrow and wide.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "access/values/FloatToString.h"

using TessaleoLibrary::ConvertFloatToString;

namespace {

// Checks that ConvertFloatToString gives the expected decimal text in char and SQLWCHAR, stays
// within the room it is given and loses no more than the rounding allows. The constructor does the
// conversion into the caller's buffer, so this helper and wide can drop the object at once and
// build a string from the buffer and the reported count. A table of exact texts drives both
// helpers, and random bit patterns are then read back with strtod. Here room must not exceed the
// 128 characters of the local buffer.
std::string narrow(double value, int precision = 15, int room = 64, int* count = nullptr)
{
    char buffer[128];
    int written = -1;
    ConvertFloatToString<char>(value, buffer, room, &written, precision, '.');
    if (count)
        *count = written;
    return std::string(buffer, static_cast<size_t>(written));
}

// Folds the wide text back to char so that one table of expected texts serves both character
// types. That is valid because digits, signs, points and the special names are ASCII.
std::string wide(double value, int precision = 15, SQLWCHAR point = '.')
{
    SQLWCHAR buffer[128];
    int written = -1;
    ConvertFloatToString<SQLWCHAR>(value, buffer, 128, &written, precision, point);
    std::string text;
    for (int i = 0; i < written; ++i) {
        EXPECT_LT(buffer[i], 128) << "non-ASCII unit";
        text += static_cast<char>(buffer[i]);
    }
    // The count leaves out the terminator, so it is also the terminator's index.
    EXPECT_EQ(buffer[written], 0) << "terminator";
    return text;
}

struct TextCase {
    double value;
    // The text shows one significant digit fewer than this number: 15 gives fourteen threes for
    // 1/3, and 7 gives 3.14159. Trailing zeros are dropped.
    int precision;
    const char* text;
};

// At precision 15 the plain form covers 0.0001 up to 1e13, and 9.5e-5 and 1e14 take the exponent
// form with at least three exponent digits. Negative zero loses its sign. Rounding can lengthen
// the plain form: 99999.5 with five digits becomes 100000.
const TextCase textCases[] = {
    {0.0, 15, "0"},
    {-0.0, 15, "0"},
    {-2.5, 15, "-2.5"},
    {1.0, 15, "1"},
    {0.1, 15, "0.1"},
    {1.0 / 3, 15, "0.33333333333333"},
    {0.999999999999999, 15, "1"},
    {-0.999999999999999, 15, "-1"},
    {1e-4, 15, "0.0001"},
    {9.5e-5, 15, "9.5e-005"},
    {1e13, 15, "10000000000000"},
    {1e14, 15, "1e+014"},
    {static_cast<double>(3.14159274f), 7, "3.14159"},
    {static_cast<double>(0.1f), 15, "0.10000000149012"},
    {123.456, 15, "123.456"},
    {2.5, 15, "2.5"},
    {100.0, 15, "100"},
    {1e20, 15, "1e+020"},
    {-1e20, 15, "-1e+020"},
    {123456789012345.0, 15, "1.2345678901235e+014"},
    {0.00001234, 15, "1.234e-005"},
    {0.05, 15, "0.05"},
    {0.5, 15, "0.5"},
    {0.001, 15, "0.001"},
    {9.995, 3, "10"},    // rounding at 2 digits carries into a new integer digit
    {9.995, 4, "9.99"},  // 9.995 is stored as 9.99499999...
    {99999.5, 6, "100000"},
    {0.0999999999999999, 15, "0.1"},
    {0.00009999999999999999, 15, "0.0001"},
    {1e300, 15, "1e+300"},
    {DBL_MAX, 15, "1.7976931348623e+308"},
    {-DBL_MAX, 15, "-1.7976931348623e+308"},
    {DBL_MIN, 15, "2.2250738585072e-308"},
    {std::numeric_limits<double>::denorm_min(), 15, "4.9406564584125e-324"},
    {-1e-300, 15, "-1e-300"},
    {123.456, 2, "1e+002"},
    {123.456, 0, "1e+002"},   // precisions below 2 count as 2
    {123.456, -7, "1e+002"},
    {std::numeric_limits<double>::quiet_NaN(), 15, "NaN"},
    {std::numeric_limits<double>::infinity(), 15, "Infinity"},
    {-std::numeric_limits<double>::infinity(), 15, "-Infinity"},
};

}  // namespace

TEST(FloatText, NarrowAndWideTexts)
{
    for (const TextCase& c : textCases) {
        SCOPED_TRACE(c.text);
        int count = -1;
        EXPECT_EQ(narrow(c.value, c.precision, 64, &count), c.text);
        EXPECT_EQ(count, static_cast<int>(strlen(c.text)));
        EXPECT_EQ(wide(c.value, c.precision), c.text);
    }
}

TEST(FloatText, PointCharacterIsTheCallers)
{
    char buffer[32];
    int count = 0;
    ConvertFloatToString<char>(-2.5, buffer, sizeof(buffer), &count, 15, ',');
    EXPECT_STREQ(buffer, "-2,5");
    // The exponent form has to use the caller's point as well, not just the plain form.
    ConvertFloatToString<char>(0.00001234, buffer, sizeof(buffer), &count, 15, ',');
    EXPECT_STREQ(buffer, "1,234e-005");
    EXPECT_EQ(wide(123.456, 15, ','), "123,456");
}

// The text never goes beyond the room; a cut keeps room - 1 characters and a terminator, the
// count says how many were written and the object says that the text was cut.
TEST(FloatText, RoomBoundsEveryWrite)
{
    struct Case {
        double value;
        // Counts the terminator: 123.456 has seven characters and needs room 8. A cut does not
        // round and may end inside the exponent, as "1e+" does, so the flag must be consulted
        // before the text is used as a number.
        int room;
        const char* stored;
        bool truncated;
    } cases[] = {
        {123.456, 5, "123.", true},  {123.456, 1, "", true},      {123.456, 8, "123.456", false},
        {123.456, 7, "123.45", true}, {1e20, 10, "1e+020", false}, {1e20, 4, "1e+", true},
        {1e20, 7, "1e+020", false},  {-1e-300, 3, "-1", true},    {0.0, 2, "0", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.stored) + " room " + std::to_string(c.room));
        char buffer[32];
        memset(buffer, 0x7f, sizeof(buffer));
        int count = -1;
        // Kept as a named object because the flag and the full length are asked for after the
        // conversion.
        ConvertFloatToString<char> text(c.value, buffer, c.room, &count, 15, '.');
        EXPECT_STREQ(buffer, c.stored);
        EXPECT_EQ(count, static_cast<int>(strlen(c.stored)));
        EXPECT_EQ(text.isTruncated(), c.truncated);
        EXPECT_GE(text.getFullLength(), count);
        for (int i = c.room; i < static_cast<int>(sizeof(buffer)); ++i)
            ASSERT_EQ(buffer[i], 0x7f) << "byte " << i << " written";

        SQLWCHAR units[32];
        // Both bytes of each unit are marked, so even half a unit written beyond the room would be
        // noticed. Room counts units here, not bytes.
        for (SQLWCHAR& unit : units)
            unit = 0x7f7f;
        int unitCount = -1;
        ConvertFloatToString<SQLWCHAR>(c.value, units, c.room, &unitCount, 15, '.');
        EXPECT_EQ(unitCount, count);
        EXPECT_EQ(units[unitCount], 0);
        for (int i = c.room; i < 32; ++i)
            ASSERT_EQ(units[i], 0x7f7f) << "unit " << i << " written";
    }

    char untouched[4] = {'x', 'x', 'x', 'x'};
    int count = -1;
    // Room 0 leaves no place for a terminator: the buffer stays as it was, the count is 0 and the
    // text counts as cut. Precision and point are left to their defaults.
    ConvertFloatToString<char> none(1.5, untouched, 0, &count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(untouched[0], 'x');
    EXPECT_TRUE(none.isTruncated());
    ConvertFloatToString<char>(1.5, untouched, -3, &count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(untouched[0], 'x');
    ConvertFloatToString<char>(1.5, nullptr, 10, &count);
    EXPECT_EQ(count, 0);
    // Room 4 fits "1.5" and its terminator exactly.
    ConvertFloatToString<char>(1.5, untouched, 4, nullptr);  // no count wanted
    EXPECT_STREQ(untouched, "1.5");
}

// Any precision, the largest included, stays within the builder's bounds.
TEST(FloatText, LargePrecisionsStayBounded)
{
    const double values[] = {DBL_MAX, -DBL_MAX, DBL_MIN, 1.0 / 3, -2.0 / 3, 1e-320, 123.456e100};
    for (double value : values) {
        for (int precision : {16, 20, 32, 33, 1000, INT32_MAX}) {
            // Sized to the documented maximum plus a terminator, with nothing to spare, so the
            // constant itself is under test.
            char text[ConvertFloatToString<char>::maxTextLength + 1];
            int length = ConvertFloatToString<char>::buildText(value, text, precision, '.');
            EXPECT_GT(length, 0);
            EXPECT_LE(length, ConvertFloatToString<char>::maxTextLength);
        }
    }
}

// The text read back is the value to within the shown digits, over the whole exponent range.
TEST(FloatText, TextReadsBackAsTheValue)
{
    // A fixed seed gives the same sequence in each run, so a reported failure can be repeated. The
    // unsigned arithmetic wraps modulo 2^64 by design.
    uint64_t state = 0x9E3779B97F4A7C15ULL;
    for (int i = 0; i < 20000; ++i) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // Taking the bits as a double spreads the values evenly over signs and exponents, which
        // random decimal numbers would not do.
        uint64_t bits = state;
        double value;
        memcpy(&value, &bits, sizeof(value));
        if (!std::isfinite(value))
            continue;
        for (int precision : {7, 15}) {
            std::string text = narrow(value, precision);
            // The exponent form's three digits are read by strtod as well.
            double back = strtod(text.c_str(), nullptr);
            // Fourteen digits round with a relative error of at most 5e-14 and six digits with
            // 5e-6; the limits allow four times as much.
            double tolerance = precision == 15 ? 2e-13 : 2e-5;
            // Near and below the smallest normal double few significant bits remain, so a relative
            // error means little and the difference is checked absolutely.
            if (value == 0 || std::fabs(value) < 1e-307) {
                EXPECT_NEAR(back, value, 1e-300) << text;
                continue;
            }
            EXPECT_LE(std::fabs(back - value) / std::fabs(value), tolerance)
                << "value " << value << " text " << text;
        }
    }
}

TEST(FloatText, RoundStringNumberCarries)
{
    struct Case {
        const char* digits;
        // The number of digits to keep; the digit at this index decides. With 4, "12345" looks at
        // the 5 and becomes 1235. In "99995" the carry runs through every kept digit, giving 1000
        // and an exponent one higher.
        int position;
        const char* rounded;  // the first `position` digits after rounding
        int exponentChange;
    } cases[] = {
        {"12345", 4, "1235", 0}, {"12344", 4, "1234", 0}, {"99995", 4, "1000", 1},
        {"19999", 1, "2", 0},    {"95", 1, "1", 1},       {"1234", 0, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.digits);
        char buffer[16] = {0};
        // The digits start one byte into the buffer, which leaves a zero byte in front of them.
        strcpy(buffer + 1, c.digits);
        char* digits = buffer + 1;
        // An arbitrary start value: what matters is the change, which is one when the carry adds a
        // digit.
        int exponent = 5;
        ConvertFloatToString<char>::roundStringNumber(digits, c.position, exponent);
        EXPECT_EQ(std::string(digits, strlen(c.rounded)), c.rounded);
        EXPECT_EQ(exponent, 5 + c.exponentChange);
    }
}
