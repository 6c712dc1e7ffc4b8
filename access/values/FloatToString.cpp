/*
 * Produces decimal digits with plain modf arithmetic. The constructor has buildText write the
 * whole text into a local narrow array, then copies it into the caller's buffer of either
 * character type, cutting it to fit and swapping in the requested point. buildText collects at
 * least one digit more than it shows, rounds on that digit with roundStringNumber and strips
 * trailing zeros. Its `exponent` counts the digits before the point or, when negative, the zeros
 * right after it, and decides between plain and exponent form.
 */
#include "access/values/FloatToString.h"

#include <cmath>
#include <cstring>

namespace TessaleoLibrary {

namespace {

// Integer digits of a finite double: at most 309.
constexpr int maxIntegerDigits = 309;

int toDigit(double d)
{
    // Clamped so that the character made from it stays a decimal digit whatever rounding did to
    // `d`.
    int digit = static_cast<int>(d);
    return digit < 0 ? 0 : (digit > 9 ? 9 : digit);
}

// Appends "e+NNN" or "e-NNN" with exactly three exponent digits.
char* putExponent(char* out, char sign, int exponent)
{
    *out++ = 'e';
    *out++ = sign;
    *out++ = static_cast<char>('0' + exponent / 100 % 10);
    *out++ = static_cast<char>('0' + exponent / 10 % 10);
    *out++ = static_cast<char>('0' + exponent % 10);
    return out;
}

// Number of digits left after dropping trailing zeros, at least `minimum`.
int trimZeros(const char* digits, int count, int minimum)
{
    while (count > minimum && digits[count - 1] == '0')
        --count;
    return count;
}

}  // namespace

template <typename TypeChar>
void ConvertFloatToString<TypeChar>::roundStringNumber(char*& digits, int position, int& exponent)
{
    if (position < 1 || digits[position] < '5')
        return;
    int i = position - 1;
    for (; i >= 0; --i) {
        if (digits[i] != '9') {
            ++digits[i];
            return;
        }
        digits[i] = '0';
    }
    // Every digit before `position` was a nine: for 99.6 at two digits, "996" has become "006",
    // and the new '1' in front with one more integer place makes it read 100.
    --digits;
    digits[0] = '1';
    ++exponent;
}

template <typename TypeChar>
int ConvertFloatToString<TypeChar>::buildText(double value, char* text, int precision, char point)
{
    char* out = text;
    // NaN is tested before the sign and so gets no minus; infinity is tested before the digit
    // loops, which need a finite value.
    if (std::isnan(value)) {
        memcpy(text, "NaN", 3);
        return 3;
    }
    if (value < 0) {
        *out++ = '-';
        value = -value;
    }
    if (std::isinf(value)) {
        memcpy(out, "Infinity", 8);
        return static_cast<int>(out - text) + 8;
    }
    if (precision < minPrecision)
        precision = minPrecision;
    if (precision > maxPrecision)
        precision = maxPrecision;
    const int shown = precision - 1;  // P

    // One spare byte in front for a rounding carry, room for every integer digit of a double.
    char digitBuffer[1 + maxIntegerDigits + maxPrecision + 2];
    char* digits = digitBuffer + 1;
    double integerPart;
    double fraction = modf(value, &integerPart);
    int exponent = 0;  // E

    if (integerPart != 0) {
        // Integer digits from the least significant end, then put in order.
        char reversed[maxIntegerDigits];
        // The fraction of integerPart / 10 carries the last digit: 123 gives 12.3 and so 3. Adding
        // 0.03 keeps a fraction stored as 0.2999... from falling to the digit below.
        while (integerPart >= 1 && exponent < maxIntegerDigits) {
            double quotient;
            double f = modf(integerPart / 10, &quotient);
            reversed[exponent++] = static_cast<char>('0' + toDigit((f + 0.03) * 10));
            integerPart = quotient;
        }
        for (int i = 0; i < exponent; ++i)
            digits[i] = reversed[exponent - 1 - i];
        int count = exponent;

        // More integer digits than may be shown: 1234567 at precision 5 keeps four, the fifth
        // rounds 1234 up to 1235, and the text is "1.235e+006".
        if (exponent > shown) {
            roundStringNumber(digits, shown, exponent);
            *out++ = digits[0];
            *out++ = point;
            int more = trimZeros(digits + 1, shown - 1, 0);
            memcpy(out, digits + 1, static_cast<size_t>(more));
            out += more;
            if (more == 0)
                --out;  // no digit after the point: drop the point too
            out = putExponent(out, '+', exponent - 1);
            return static_cast<int>(out - text);
        }
        // The digit at index `shown` is fetched for rounding only.
        while (count < shown + 1) {
            double digit;
            fraction = modf(fraction * 10, &digit);
            digits[count++] = static_cast<char>('0' + toDigit(digit));
        }
        roundStringNumber(digits, shown, exponent);
        memcpy(out, digits, static_cast<size_t>(exponent));
        out += exponent;
        // Negative when a carry raised `exponent` above `shown`; no fraction is written then.
        int fractionDigits = shown - exponent;
        if (fractionDigits > 0) {
            int kept = trimZeros(digits + exponent, fractionDigits, 0);
            if (kept > 0) {
                *out++ = point;
                memcpy(out, digits + exponent, static_cast<size_t>(kept));
                out += kept;
            }
        }
        return static_cast<int>(out - text);
    }

    if (fraction == 0) {
        text[0] = '0';  // also for negative zero: no sign
        return 1;
    }
    // Each step removes one zero after the point: 0.05 ends as 0.5 with exponent -1.
    while (fraction * 10 < 1) {
        fraction *= 10;
        --exponent;
    }
    for (int i = 0; i <= shown; ++i) {
        double digit;
        fraction = modf(fraction * 10, &digit);
        digits[i] = static_cast<char>('0' + toDigit(digit));
    }
    roundStringNumber(digits, shown, exponent);
    int count = trimZeros(digits, shown, 1);
    // Reached only when rounding carried a value just below 1 up to "1".
    if (exponent == 1) {
        memcpy(out, digits, static_cast<size_t>(count));
        return static_cast<int>(out - text) + count;
    }
    // 0.00001234 arrives with exponent -4 and becomes "1.234e-005".
    if (exponent <= -4) {
        *out++ = digits[0];
        if (count > 1) {
            *out++ = point;
            memcpy(out, digits + 1, static_cast<size_t>(count - 1));
            out += count - 1;
        }
        out = putExponent(out, '-', 1 - exponent);
        return static_cast<int>(out - text);
    }
    *out++ = '0';
    *out++ = point;
    for (int i = 0; i < -exponent; ++i)
        *out++ = '0';
    memcpy(out, digits, static_cast<size_t>(count));
    return static_cast<int>(out - text) + count;
}

template <typename TypeChar>
ConvertFloatToString<TypeChar>::ConvertFloatToString(double value, TypeChar* buffer, int room,
                                                     int* count, int precision, TypeChar point)
{
    char text[maxTextLength + 1];
    // Only ASCII points can be written by the narrow builder; others are put in afterwards.
    const char narrowPoint = '.';
    fullLength = buildText(value, text, precision, narrowPoint);
    int written = 0;
    if (buffer && room > 0) {
        // A text exactly as long as `room` is cut too, since the terminator needs a place.
        written = fullLength < room ? fullLength : room - 1;
        for (int i = 0; i < written; ++i)
            buffer[i] = text[i] == narrowPoint ? point : static_cast<TypeChar>(text[i]);
        buffer[written] = 0;
    }
    truncated = written < fullLength;
    if (count)
        *count = written;
}

// The members are defined in this .cpp, so a further character type needs its own instantiation
// here.
template class ConvertFloatToString<char>;
template class ConvertFloatToString<SQLWCHAR>;

}  // namespace TessaleoLibrary
