#pragma once

#include <sqltypes.h>

// Decimal text of a double with a fixed number of significant digits, for narrow (char) and wide
// (2-byte SQLWCHAR) text alike: one algorithm, instantiated for both character types.
//
// With precision p, P = p - 1 significant digits are shown (p = 7 for floats, 15 for doubles),
// trailing zeros removed. Magnitudes of more than P integer digits, and below 0.0001, use an
// exponent form with three exponent digits ("1e+020", "1.234e-005"). A NaN gives "NaN", the
// infinities "Infinity" and "-Infinity"; negative zero gives "0". The precision is held to
// minPrecision..maxPrecision.

namespace TessaleoLibrary {

template <typename TypeChar>
class ConvertFloatToString {
public:
    static constexpr int minPrecision = 2;
    static constexpr int maxPrecision = 32;

    // Writes the text and its terminator into `buffer`, at most `room` characters including the
    // terminator: a longer text is cut to room - 1 characters. `*count` (when count is not null)
    // receives the number of characters written without the terminator; with room 0 (or a null
    // buffer) nothing is written and the count is 0. Whether the text was cut is told by
    // isTruncated() and getFullLength().
    ConvertFloatToString(double value, TypeChar* buffer, int room, int* count, int precision = 15,
                         TypeChar point = '.');

    // Rounds the digit string at `position` (0-based, at least 1): when the digit there is '5' or
    // above, the digit before it is incremented with carries to the left; a carry out of the
    // first digit moves `digits` one place back to a new first digit '1' (so the caller keeps a
    // free byte in front of the string) and adds 1 to `exponent`. Digits from `position` on are
    // not shown afterwards.
    static void roundStringNumber(char*& digits, int position, int& exponent);

    int getFullLength() const { return fullLength; }
    bool isTruncated() const { return truncated; }

    // Longest text of any value at the largest precision, without terminator.
    static constexpr int maxTextLength = 2 * maxPrecision + 16;

    // Builds the whole text in narrow characters; returns its length.
    static int buildText(double value, char* text, int precision, char point);

private:
    int fullLength = 0;
    bool truncated = false;
};

extern template class ConvertFloatToString<char>;
extern template class ConvertFloatToString<SQLWCHAR>;

}  // namespace TessaleoLibrary

namespace MorvexLibrary {
using TessaleoLibrary::ConvertFloatToString;
}
