#pragma once

// Reading text as a number: the one scanner behind every conversion of server text into an
// application's numeric buffer. The text must be a whole number literal: optional blanks, an
// optional sign, digits with at most one decimal point, an optional exponent ("1.5E+3"), optional
// blanks. Anything else is not a number ("22018"); a number the target cannot hold is out of
// range ("22003"). Integer targets receive the value truncated toward zero.

#include <cstddef>
#include <cstdint>

namespace TessaleoLibrary {

enum class NumberTextStatus { Ok, NotNumber, OutOfRange };

// A scanned number: value = digits x 10^exponent, the digits without leading zeros.
struct NumberText {
    static constexpr int maxDigits = 64;

    bool negative = false;
    int count = 0;          // significant digits kept in `digits`
    long exponent = 0;
    char digits[maxDigits];
    const char* start = nullptr;  // the literal inside the text, blanks removed
    size_t length = 0;
};

// Scans at most `length` bytes of `text` (a NUL ends it earlier). False when the text is not a
// number literal.
bool scanNumberText(const char* text, size_t length, NumberText& out);

// The value x 10^scale into the target type. On anything but Ok, `out` is left unchanged.
NumberTextStatus numberTextTo(const NumberText& number, int scale, int8_t& out);
NumberTextStatus numberTextTo(const NumberText& number, int scale, uint8_t& out);
NumberTextStatus numberTextTo(const NumberText& number, int scale, int16_t& out);
NumberTextStatus numberTextTo(const NumberText& number, int scale, uint16_t& out);
NumberTextStatus numberTextTo(const NumberText& number, int scale, int32_t& out);
NumberTextStatus numberTextTo(const NumberText& number, int scale, uint32_t& out);
NumberTextStatus numberTextTo(const NumberText& number, int scale, int64_t& out);
NumberTextStatus numberTextTo(const NumberText& number, int scale, uint64_t& out);
NumberTextStatus numberTextTo(const NumberText& number, int scale, float& out);
NumberTextStatus numberTextTo(const NumberText& number, int scale, double& out);

// Scan and conversion in one step.
template <typename T>
NumberTextStatus readNumberText(const char* text, size_t length, int scale, T& out)
{
    NumberText number;
    if (!scanNumberText(text, length, number))
        return NumberTextStatus::NotNumber;
    return numberTextTo(number, scale, out);
}

}  // namespace TessaleoLibrary
