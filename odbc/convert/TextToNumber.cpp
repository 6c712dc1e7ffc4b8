// The number-literal scanner and its conversions into the fixed-size C types.

#include "odbc/convert/TextToNumber.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace TessaleoLibrary {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// A plain range test takes any char value, negative ones included, and gives the same answer in
// every locale.
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Exponents beyond this cannot give a finite non-zero value of any target.
constexpr long exponentCap = 100000;

// The integer part of number x 10^scale as a magnitude; false when it exceeds 2^64 - 1.
bool integerMagnitude(const NumberText& number, int scale, unsigned __int128& magnitude)
{
    // Zero is already the answer when no digit lies left of the scaled point: 0.75 is held as
    // digits 75 with exponent -2, so integerDigits is 0. With scale 2 it is 2, and the result is
    // 75.
    magnitude = 0;
    long integerDigits = number.count + number.exponent + scale;
    if (number.count == 0 || integerDigits <= 0)
        return true;
    // 2^64 - 1 has 20 digits and the first kept digit is never zero, so a longer integer part
    // cannot fit. The test also bounds the loop and keeps the 128-bit sum from overflowing.
    if (integerDigits > 20)
        return false;
    for (long i = 0; i < integerDigits; ++i) {
        // Positions past the kept digits count as zeros, so 5e3 gives 5000; fraction digits are
        // never reached, so 12.9 gives 12.
        int digit = i < number.count ? number.digits[i] - '0' : 0;
        magnitude = magnitude * 10 + static_cast<unsigned>(digit);
    }
    return magnitude <= std::numeric_limits<uint64_t>::max();
}

// Truncates toward zero and writes `out` only when the result is Ok.
template <typename T>
NumberTextStatus toInteger(const NumberText& number, int scale, T& out)
{
    unsigned __int128 magnitude;
    if (!integerMagnitude(number, scale, magnitude))
        return NumberTextStatus::OutOfRange;
    // Tested before the sign, so -0.4 reads as 0 even for an unsigned target.
    if (magnitude == 0) {
        out = 0;
        return NumberTextStatus::Ok;
    }
    if (number.negative) {
        // The magnitude of the lowest value is one more than the highest value's.
        unsigned __int128 limit =
            std::numeric_limits<T>::is_signed
                ? static_cast<unsigned __int128>(std::numeric_limits<T>::max()) + 1
                : 0;
        // For int8_t the limit is 128, so -128 passes and -129 does not; for an unsigned type it
        // is 0, which refuses every negative value left here.
        if (magnitude > limit)
            return NumberTextStatus::OutOfRange;
        // Negating in 128 bits keeps the lowest int64_t value from overflowing before it is
        // narrowed.
        out = static_cast<T>(-static_cast<__int128>(magnitude));
        return NumberTextStatus::Ok;
    }
    if (magnitude > static_cast<unsigned __int128>(std::numeric_limits<T>::max()))
        return NumberTextStatus::OutOfRange;
    out = static_cast<T>(magnitude);
    return NumberTextStatus::Ok;
}

// The value as the nearest double, read from its digits so that the process locale's decimal
// point plays no part.
NumberTextStatus toDouble(const NumberText& number, int scale, double& out)
{
    if (number.count == 0) {
        out = 0.0;
        return NumberTextStatus::Ok;
    }
    long exponent = number.exponent + scale;
    // The 32 spare bytes hold the sign, the 'e', the exponent and the closing NUL.
    char text[NumberText::maxDigits + 32];
    int length = 0;
    if (number.negative)
        text[length++] = '-';
    for (int i = 0; i < number.count; ++i)
        text[length++] = number.digits[i];
    // The text carries no point at all: 12.5 with scale 0 is written as 125e-1.
    length += snprintf(text + length, sizeof text - static_cast<size_t>(length), "e%ld", exponent);
    double value = 0.0;
    std::from_chars_result result = std::from_chars(text, text + length, value);
    // from_chars reports overflow and underflow by the same code and leaves `value` unchanged, so
    // the decimal magnitude decides: 1e-400 gives -400 + 1, below zero, while 1e400 gives 401.
    if (result.ec == std::errc::result_out_of_range) {
        // Too small for a double reads as zero; too large is out of range.
        if (exponent + number.count < 0) {
            out = number.negative ? -0.0 : 0.0;
            return NumberTextStatus::Ok;
        }
        return NumberTextStatus::OutOfRange;
    }
    if (result.ec != std::errc() || !std::isfinite(value))
        return NumberTextStatus::OutOfRange;
    out = value;
    return NumberTextStatus::Ok;
}

}  // namespace

bool scanNumberText(const char* text, size_t length, NumberText& out)
{
    out = NumberText();
    if (!text)
        return false;
    size_t end = 0;
    while (end < length && text[end])
        ++end;
    size_t p = 0;
    while (p < end && isBlank(text[p]))
        ++p;
    while (end > p && isBlank(text[end - 1]))
        --end;
    // Set before the syntax is checked, so text that is refused below still has its trimmed bounds
    // here.
    out.start = text + p;
    out.length = end - p;

    if (p < end && (text[p] == '+' || text[p] == '-'))
        out.negative = text[p++] == '-';
    bool point = false;
    int mantissaDigits = 0;
    for (; p < end; ++p) {
        char c = text[p];
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (!isDigit(c))
            break;
        ++mantissaDigits;
        // For 0.05 the zero before the point changes nothing, the one after it makes the exponent
        // -1, and the 5 makes it -2.
        if (out.count == 0 && c == '0') {
            // A leading zero only moves the point.
            if (point)
                --out.exponent;
            continue;
        }
        if (out.count < NumberText::maxDigits) {
            out.digits[out.count++] = c;
            if (point)
                --out.exponent;
        } else if (!point) {
            // Digits beyond those kept only scale the integer part.
            ++out.exponent;
        }
    }
    // Zeros count as mantissa digits though they are not kept, so "0" passes while "." or a lone
    // sign fails.
    if (mantissaDigits == 0)
        return false;
    if (p < end && (text[p] == 'e' || text[p] == 'E')) {
        ++p;
        bool negativeExponent = false;
        if (p < end && (text[p] == '+' || text[p] == '-'))
            negativeExponent = text[p++] == '-';
        if (p == end || !isDigit(text[p]))
            return false;
        long exponent = 0;
        for (; p < end && isDigit(text[p]); ++p) {
            // Growth stops once the cap is reached, which keeps the sum from overflowing, but the
            // remaining digits are still consumed so that the end test below holds.
            if (exponent < exponentCap)
                exponent = exponent * 10 + (text[p] - '0');
        }
        out.exponent += negativeExponent ? -exponent : exponent;
    }
    // Anything left over, such as a second point or a blank between digits, refuses the whole
    // text.
    if (p != end)
        return false;
    // Zero is the empty digit string; without this, 0.00 would keep an exponent of -2.
    if (out.count == 0)
        out.exponent = 0;
    return true;
}

NumberTextStatus numberTextTo(const NumberText& number, int scale, int8_t& out)
{
    return toInteger(number, scale, out);
}

NumberTextStatus numberTextTo(const NumberText& number, int scale, uint8_t& out)
{
    return toInteger(number, scale, out);
}

NumberTextStatus numberTextTo(const NumberText& number, int scale, int16_t& out)
{
    return toInteger(number, scale, out);
}

NumberTextStatus numberTextTo(const NumberText& number, int scale, uint16_t& out)
{
    return toInteger(number, scale, out);
}

NumberTextStatus numberTextTo(const NumberText& number, int scale, int32_t& out)
{
    return toInteger(number, scale, out);
}

NumberTextStatus numberTextTo(const NumberText& number, int scale, uint32_t& out)
{
    return toInteger(number, scale, out);
}

NumberTextStatus numberTextTo(const NumberText& number, int scale, int64_t& out)
{
    return toInteger(number, scale, out);
}

NumberTextStatus numberTextTo(const NumberText& number, int scale, uint64_t& out)
{
    return toInteger(number, scale, out);
}

NumberTextStatus numberTextTo(const NumberText& number, int scale, float& out)
{
    double value;
    NumberTextStatus status = toDouble(number, scale, value);
    if (status != NumberTextStatus::Ok)
        return status;
    // Checked while still a double, because converting a value outside float's range is undefined;
    // 1e39 stops here.
    if (std::fabs(value) > static_cast<double>(std::numeric_limits<float>::max()))
        return NumberTextStatus::OutOfRange;
    out = static_cast<float>(value);
    return NumberTextStatus::Ok;
}

NumberTextStatus numberTextTo(const NumberText& number, int scale, double& out)
{
    return toDouble(number, scale, out);
}

}  // namespace TessaleoLibrary
