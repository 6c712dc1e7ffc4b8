// The number-literal scanner: what counts as a number, exact integers, exponents, truncation
// toward zero, the range of every target type, and the length bound of the scan.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "odbc/convert/TextToNumber.h"

using namespace TessaleoLibrary;

namespace {

using S = NumberTextStatus;

// The string's own size is the scan bound and the scale stays 0 unless a test gives one, so the
// type of out alone selects the target.
template <typename T>
S read(const std::string& text, T& out, int scale = 0)
{
    return readNumberText(text.data(), text.size(), scale, out);
}

TEST(TextToNumber, TextThatIsNotANumberIsRefused)
{
    // The list runs against an integer and a floating target, so "inf", "nan" and "0x10" are
    // refused for a double too, although strtod would take them. An exponent needs whole digits of
    // its own, and only ASCII digits count, which rules out the Arabic-Indic pair.
    const char* cases[] = {"",      "   ",   "abc",  "12abc", "1-2",  "- 1",   "1.2.3", "'42'",
                           "1,234", "1e",    "1e+",  "e5",    ".",    "+",     "0x10",  "inf",
                           "nan",   "1 2",   "--1",  "+-1",   "1e5x", "١٢",    "1.5E+3.0"};
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        int32_t value = 77;
        EXPECT_EQ(read(text, value), S::NotNumber);
        EXPECT_EQ(value, 77);
        double real = 7.5;
        EXPECT_EQ(read(text, real), S::NotNumber);
        EXPECT_EQ(real, 7.5);
    }
}

TEST(TextToNumber, IntegerTargetsTruncateTowardZero)
{
    // The exponent is applied before the fraction is dropped: "15E-1" is 1.5 and gives 1, and
    // "92233720368547758.07e2" moves the point two places to give exactly the int64_t maximum.
    // 9007199254740993 is 2^53 + 1, which a double cannot hold, so a detour through double would
    // show as a value one lower.
    struct Case {
        const char* text;
        int64_t expected;
    } cases[] = {
        {"42", 42},           {"  42  ", 42},       {"\t-42\r\n", -42},  {"+7", 7},
        {"3.99", 3},          {"-3.99", -3},        {"-0.5", 0},         {".5", 0},
        {"5.", 5},            {"0", 0},             {"-0", 0},           {"000123", 123},
        {"1.5E+3", 1500},     {"1.5e3", 1500},      {"15E-1", 1},        {"-2.5e1", -25},
        {"1e0", 1},           {"123456789e-9", 0},  {"0.000e5", 0},      {"1e5", 100000},
        {"9007199254740993", 9007199254740993LL},
        {"9223372036854775807", std::numeric_limits<int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<int64_t>::min()},
        {"92233720368547758.07e2", std::numeric_limits<int64_t>::max()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        int64_t value = 77;
        ASSERT_EQ(read(c.text, value), S::Ok);
        EXPECT_EQ(value, c.expected);
    }
}

// Each target's bounds: the extreme values fit, one beyond is out of range and leaves the
// target untouched (no low-order bits).
template <typename T>
void expectBounds(const char* lowest, const char* highest, const char* belowLowest,
                  const char* aboveHighest)
{
    T value{};
    EXPECT_EQ(read(lowest, value), S::Ok) << lowest;
    EXPECT_EQ(value, std::numeric_limits<T>::min());
    EXPECT_EQ(read(highest, value), S::Ok) << highest;
    EXPECT_EQ(value, std::numeric_limits<T>::max());
    value = 9;
    EXPECT_EQ(read(belowLowest, value), S::OutOfRange) << belowLowest;
    EXPECT_EQ(read(aboveHighest, value), S::OutOfRange) << aboveHighest;
    EXPECT_EQ(value, 9);
}

TEST(TextToNumber, EveryIntegerTargetKeepsItsRange)
{
    expectBounds<int8_t>("-128", "127", "-129", "128");
    // A negative whole number is out of range for an unsigned target rather than wrapped: "-1"
    // must not become 255.
    expectBounds<uint8_t>("0", "255", "-1", "256");
    expectBounds<int16_t>("-32768", "32767", "-32769", "32768");
    expectBounds<uint16_t>("0", "65535", "-1", "65536");
    expectBounds<int32_t>("-2147483648", "2147483647", "-2147483649", "2147483648");
    expectBounds<uint32_t>("0", "4294967295", "-1", "4294967296");
    expectBounds<int64_t>("-9223372036854775808", "9223372036854775807",
                          "-9223372036854775809", "9223372036854775808");
    expectBounds<uint64_t>("0", "18446744073709551615", "-1", "18446744073709551616");

    int16_t small = 1;
    EXPECT_EQ(read("300", small), S::Ok);
    int8_t tiny = 1;
    // The low eight bits of 300 are 44, so a conversion that merely narrowed would report Ok here.
    EXPECT_EQ(read("300", tiny), S::OutOfRange);
    EXPECT_EQ(read("1e400", small), S::OutOfRange);
    EXPECT_EQ(read("123456789012345678901234567890", small), S::OutOfRange);
    // A fraction below 1 truncates to 0 even for unsigned targets and huge negative exponents.
    uint32_t unsignedValue = 5;
    EXPECT_EQ(read("-0.9", unsignedValue), S::Ok);
    EXPECT_EQ(unsignedValue, 0u);
    EXPECT_EQ(read("7e-99999999", unsignedValue), S::Ok);
    EXPECT_EQ(unsignedValue, 0u);
}

TEST(TextToNumber, FloatingTargets)
{
    // Results are compared exactly, so the conversion has to round as the compiler does for the
    // same literal. Underflow and overflow differ: 1e-320 survives as a subnormal and 1e-400
    // becomes 0 with Ok, while 1e309 below is OutOfRange.
    struct Case {
        const char* text;
        double expected;
    } cases[] = {
        {"2.5", 2.5},       {"-0.125", -0.125}, {"1.5E+3", 1500.0},
        {"1e-320", 1e-320}, {"1e-400", 0.0},    {"0.1", 0.1},       {"123456789012345678", 123456789012345678.0},
        {"1.7976931348623157e308", 1.7976931348623157e308},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        double value = 77;
        ASSERT_EQ(read(c.text, value), S::Ok);
        EXPECT_EQ(value, c.expected);
    }
    double real = 3;
    EXPECT_EQ(read("1e309", real), S::OutOfRange);
    EXPECT_EQ(read("-1e309", real), S::OutOfRange);
    EXPECT_EQ(real, 3);

    float single = 3;
    EXPECT_EQ(read("2.5", single), S::Ok);
    EXPECT_EQ(single, 2.5f);
    // The largest float is about 3.4028e38, so 3.4e38 fits and 3.5e38 does not, though a double
    // holds both.
    EXPECT_EQ(read("3.4e38", single), S::Ok);
    EXPECT_EQ(read("3.5e38", single), S::OutOfRange);
    EXPECT_EQ(read("-3.5e38", single), S::OutOfRange);
}

TEST(TextToNumber, ManyDigitsKeepTheirMagnitude)
{
    // 70 digits before the point: more than the scanner keeps, still read at the right power.
    std::string big = "1" + std::string(69, '0');
    double value = 0;
    ASSERT_EQ(read(big, value), S::Ok);
    EXPECT_DOUBLE_EQ(value, 1e69);
    // The 80 zeros after the point are not significant digits, but each lowers the power by one,
    // so the 5 stands at 10^-81.
    std::string fraction = "0." + std::string(80, '0') + "5";
    ASSERT_EQ(read(fraction, value), S::Ok);
    EXPECT_DOUBLE_EQ(value, 5e-81);
    int64_t integer = 0;
    EXPECT_EQ(read(big, integer), S::OutOfRange);
}

TEST(TextToNumber, TheScaleMovesThePoint)
{
    // The point moves before truncation and before the range check. With scale 2, "123.456"
    // becomes 12345.6 and gives 12345; with scale -2, "12345" becomes 123.45 and gives 123.
    int32_t value = 0;
    EXPECT_EQ(read("123.45", value, 2), S::Ok);
    EXPECT_EQ(value, 12345);
    EXPECT_EQ(read("123.456", value, 2), S::Ok);
    EXPECT_EQ(value, 12345);
    EXPECT_EQ(read("12345", value, -2), S::Ok);
    EXPECT_EQ(value, 123);
    double real = 0;
    EXPECT_EQ(read("1.5", real, 1), S::Ok);
    EXPECT_EQ(real, 15.0);
    // Scaled by two places this is 2147483648, one above the int32_t maximum, although the
    // unscaled number would fit.
    EXPECT_EQ(read("21474836.48", value, 2), S::OutOfRange);
}

TEST(TextToNumber, TheScanStopsAtTheLengthAndAtANul)
{
    const char text[] = "12345xyz";
    int32_t value = 0;
    EXPECT_EQ(readNumberText(text, 3, 0, value), S::Ok);
    EXPECT_EQ(value, 123);
    EXPECT_EQ(readNumberText(text, 6, 0, value), S::NotNumber);
    // A CHAR column's terminator ends the text before the bound.
    const char padded[] = {'4', '2', ' ', ' ', '\0', '9', '9'};
    // The bound of 7 covers the two nines, so reading past the NUL would not give 42; the blanks
    // before it are skipped as trailing space.
    EXPECT_EQ(readNumberText(padded, sizeof padded, 0, value), S::Ok);
    EXPECT_EQ(value, 42);
    // A null pointer is refused even with a length of 5, and a length of 0 counts as empty text.
    EXPECT_EQ(readNumberText(nullptr, 5, 0, value), S::NotNumber);
    EXPECT_EQ(readNumberText(text, 0, 0, value), S::NotNumber);
}

}  // namespace
