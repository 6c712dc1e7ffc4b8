// SQL_NUMERIC_STRUCT in both directions: server numbers read into the struct, and an
// application's struct sent to a numeric parameter.
//
// The struct: precision, scale (signed), sign (1 positive, 0 negative) and a 16-byte
// little-endian magnitude. Reading writes the magnitude into val[0..7] and zeros val[8..15];
// sending reads all 16 bytes, so a magnitude that needs more than 64 bits but fits the target
// after rescaling is sent right, and one that does not fit gives "22003".

#include <cmath>
#include <cstdint>
#include <cstring>

#include "odbc/convert/ConvertFrame.h"
#include "odbc/convert/ConvertNumbers.h"

namespace TessaleoLibrary {

using numbers::UWide;
using numbers::Wide;

namespace {

constexpr int numericSize = sizeof(SQL_NUMERIC_STRUCT);
static_assert(numericSize == 19, "the numeric struct is 19 bytes");

SQL_NUMERIC_STRUCT makeNumeric(int64_t value, int precision, int scale)
{
    SQL_NUMERIC_STRUCT numeric = {};
    numeric.precision = static_cast<SQLCHAR>(precision);
    numeric.scale = static_cast<SQLSCHAR>(scale);
    numeric.sign = value < 0 ? 0 : 1;
    uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    // The magnitude is little-endian, as this platform's integers are.
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "little-endian magnitudes");
    std::memcpy(numeric.val, &magnitude, sizeof magnitude);
    return numeric;
}

UWide magnitudeOf(const SQL_NUMERIC_STRUCT& numeric)
{
    UWide magnitude = 0;
    for (int i = SQL_MAX_NUMERIC_LEN - 1; i >= 0; --i)
        magnitude = (magnitude << 8) | numeric.val[i];
    return magnitude;
}

// magnitude x 10^(to - from), cut toward zero; false when the result exceeds 128 bits.
bool rescaleMagnitude(UWide& magnitude, int from, int to)
{
    constexpr UWide limit = ~UWide(0) / 10;
    for (int i = from; i < to; ++i) {
        if (magnitude > limit)
            return false;
        magnitude *= 10;
    }
    for (int i = to; i < from && magnitude != 0; ++i)
        magnitude /= 10;
    return true;
}

// The struct's value at the target's scale, when it fits in 127 bits.
bool numericValue(const SQL_NUMERIC_STRUCT& numeric, int targetScale, Wide& value)
{
    UWide magnitude = magnitudeOf(numeric);
    if (!rescaleMagnitude(magnitude, numeric.scale, targetScale))
        return false;
    if (magnitude > UWide(UINT64_MAX))
        return false;  // beyond every target width; keeps the negation below exact
    value = static_cast<Wide>(magnitude);
    if (numeric.sign == 0)
        value = -value;
    return true;
}

template <typename Target>
int numericToInteger(OdbcConvert* convert, DescRecord* from, DescRecord* to)
{
    return convert->convertFixed<SQL_NUMERIC_STRUCT, Target>(
        from, to, [&](const SQL_NUMERIC_STRUCT& numeric, Target& out) {
            Wide value;
            if (!numericValue(numeric, to->scale, value) ||
                !numbers::narrow(value, numbers::rangeOf<Target>(to), out))
                return convert->postOutOfRange();
            return 0;
        });
}

template <typename Target>
int numericToFloating(OdbcConvert* convert, DescRecord* from, DescRecord* to)
{
    return convert->convertFixed<SQL_NUMERIC_STRUCT, Target>(
        from, to, [](const SQL_NUMERIC_STRUCT& numeric, Target& out) {
            double value = static_cast<double>(magnitudeOf(numeric));
            value /= std::pow(10.0, numeric.scale);
            out = static_cast<Target>(numeric.sign ? value : -value);
            return 0;
        });
}

// An integer source copied into the struct with the source's precision and scale.
template <typename Source>
int integerToNumeric(OdbcConvert* convert, DescRecord* from, DescRecord* to)
{
    return convert->convertFixed<Source, SQL_NUMERIC_STRUCT>(
        from, to, [&](Source value, SQL_NUMERIC_STRUCT& out) {
            out = makeNumeric(static_cast<int64_t>(numbers::valueOf(value, from)), from->precision,
                              from->scale);
            return 0;
        });
}

}  // namespace

int OdbcConvert::convTinyIntToTagNumeric(DescRecord* from, DescRecord* to)
{
    return integerToNumeric<uint8_t>(this, from, to);
}

int OdbcConvert::convShortToTagNumeric(DescRecord* from, DescRecord* to)
{
    return integerToNumeric<int16_t>(this, from, to);
}

int OdbcConvert::convLongToTagNumeric(DescRecord* from, DescRecord* to)
{
    return integerToNumeric<int32_t>(this, from, to);
}

int OdbcConvert::convBigintToTagNumeric(DescRecord* from, DescRecord* to)
{
    return integerToNumeric<int64_t>(this, from, to);
}

// A double (a NUMERIC kept in double precision, or a DOUBLE column) into the struct at the
// target's precision and scale: the value at the source's scale, rounded to an integer (0.29 at
// scale 2 is 29, although 0.29 x 100 is 28.999... in binary), then rescaled to the target's.
int OdbcConvert::convDoubleToTagNumeric(DescRecord* from, DescRecord* to)
{
    return convertFixed<double, SQL_NUMERIC_STRUCT>(
        from, to, [&](double value, SQL_NUMERIC_STRUCT& out) {
            if (!numbers::validScale(from->scale) || !numbers::validScale(to->scale))
                return postInvalidScale();
            double rounded = std::round(value * static_cast<double>(listScale[from->scale]));
            // -2^63 <= rounded < 2^63, both bounds exact; a NaN fails.
            if (!(rounded >= -9223372036854775808.0 && rounded < 9223372036854775808.0))
                return postOutOfRange();
            Wide wide = static_cast<int64_t>(rounded);
            numbers::rescale(wide, from->scale, to->scale, to->scale != 0);
            if (wide < INT64_MIN || wide > INT64_MAX)
                return postOutOfRange();
            out = makeNumeric(static_cast<int64_t>(wide), to->precision, to->scale);
            return 0;
        });
}

int OdbcConvert::convTagNumericToTinyInt(DescRecord* from, DescRecord* to)
{
    return numericToInteger<int8_t>(this, from, to);
}

int OdbcConvert::convTagNumericToShort(DescRecord* from, DescRecord* to)
{
    return numericToInteger<int16_t>(this, from, to);
}

int OdbcConvert::convTagNumericToLong(DescRecord* from, DescRecord* to)
{
    return numericToInteger<int32_t>(this, from, to);
}

int OdbcConvert::convTagNumericToBigint(DescRecord* from, DescRecord* to)
{
    return numericToInteger<int64_t>(this, from, to);
}

int OdbcConvert::convTagNumericToFloat(DescRecord* from, DescRecord* to)
{
    return numericToFloating<float>(this, from, to);
}

int OdbcConvert::convTagNumericToDouble(DescRecord* from, DescRecord* to)
{
    return numericToFloating<double>(this, from, to);
}

}  // namespace TessaleoLibrary
