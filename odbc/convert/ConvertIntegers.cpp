// Integer sources (TinyInt, Short, Long, Bigint) into fixed-size numbers.
//
// Scales: value x 10^(target scale) / 10^(source scale), exactly. The WithScale members cut the
// result toward zero; Bigint sources round half away from zero when the target keeps decimals
// (a target scale of 0 only cuts). A result that the target's width cannot hold gives "22003",
// a scale outside 0..18 "HY104"; both leave the target as it was. A copy into a target of the
// same width is checked too: 60000 as SQL_C_USHORT does not fit a SMALLINT.

#include <cstdint>

#include "odbc/convert/ConvertFrame.h"
#include "odbc/convert/ConvertNumbers.h"

namespace TessaleoLibrary {

using numbers::Wide;

namespace {

// Selects how the integer members treat the two records' scales before a value is narrowed to its
// target. Each member names its source and target widths and a mode, and one of three shared
// templates does the work inside convertFixed: widen to Wide, rescale if asked, then check the
// range, test for zero or convert to floating point. The frame sets the target's indicator before
// the value is converted, so an error leaves the data cell unwritten but not the indicator. The
// plain TinyInt to TinyInt copy alone bypasses the templates.
enum class Scaling {
    // Both scales are ignored, even invalid ones. The dispatcher picks a plain member with a
    // WithScale twin only when both scales are 0.
    None,      // the value as it is
    // 12345 at scale 2 sent to scale 1 is 1234.5 and becomes 1234. For floating targets nothing is
    // cut: the division is done in double and keeps its fraction.
    Truncate,  // rescaled, cut toward zero
    // 12345 at scale 2 becomes 1235 at target scale 1, but 123 at target scale 0.
    Bigint,    // rescaled, rounded when the target keeps decimals
};

template <typename Source, typename Target>
int integerToInteger(OdbcConvert* convert, DescRecord* from, DescRecord* to, Scaling scaling)
{
    return convert->convertFixed<Source, Target>(from, to, [&](Source value, Target& out) {
        // Source fixes only the width that is loaded; the record tells how to read the bits. An
        // SQL_C_USHORT of 60000 is loaded as the int16_t -5536, and valueOf turns it back into
        // 60000.
        Wide wide = numbers::valueOf(value, from);
        if (scaling != Scaling::None &&
            !numbers::rescale(wide, from->scale, to->scale,
                              scaling == Scaling::Bigint && to->scale != 0))
            return convert->postInvalidScale();
        // Narrowing comes last because only the rescaled value has to fit: 3200000 at scale 2 is
        // too big for a SMALLINT, yet at target scale 0 it is 32000 and passes.
        if (!numbers::narrow(wide, numbers::rangeOf<Target>(to), out))
            return convert->postOutOfRange();
        return 0;
    });
}

template <typename Source>
int integerToBoolean(OdbcConvert* convert, DescRecord* from, DescRecord* to, Scaling scaling)
{
    return convert->convertFixed<Source, uint8_t>(from, to, [&](Source value, uint8_t& out) {
        // The record's signedness is not consulted: without rescaling, a zero is the same bit
        // pattern signed or unsigned, and nothing else matters to the test.
        Wide wide = value;
        if (scaling != Scaling::None &&
            !numbers::rescale(wide, from->scale, to->scale,
                              scaling == Scaling::Bigint && to->scale != 0))
            return convert->postInvalidScale();
        // The test follows the rescaling, so in Bigint mode 5 at scale 2 becomes 0 at target scale
        // 0 and gives false, while 100 becomes 1 and gives true.
        out = wide != 0;
        return 0;
    });
}

template <typename Source, typename Target>
int integerToFloating(OdbcConvert* convert, DescRecord* from, DescRecord* to, Scaling scaling)
{
    return convert->convertFixed<Source, Target>(from, to, [&](Source raw, Target& out) {
        Wide value = numbers::valueOf(raw, from);
        // Large values lose low digits here without an error: 16777217 becomes 16777216 in a
        // float.
        if (scaling == Scaling::None) {
            out = static_cast<Target>(value);
            return 0;
        }
        // One check covers both branches below, neither of which tests for a bad scale itself.
        if (!numbers::validScale(from->scale) || !numbers::validScale(to->scale))
            return convert->postInvalidScale();
        if (scaling == Scaling::Bigint) {
            // Rescaled as an integer first, then converted.
            Wide wide = value;
            // The result is not tested because both scales have just been accepted. With target
            // scale 0 the decimals are cut here, before the floating type is reached: 12345 at
            // scale 2 gives 123.
            numbers::rescale(wide, from->scale, to->scale, to->scale != 0);
            out = static_cast<Target>(wide);
        } else {
            // The quotient is formed in double even for a float target and narrowed once at the
            // end: 12345 at scale 2 and target scale 0 gives about 123.45.
            out = static_cast<Target>(
                numbers::rescaleDouble(static_cast<double>(value), from->scale, to->scale));
        }
        return 0;
    });
}

}  // namespace

// TinyInt: one byte; a server's byte reads as 0..255, an application's by its C type.

int OdbcConvert::convTinyIntToBoolean(DescRecord* from, DescRecord* to)
{
    // Bit sources come here too, so any nonzero byte is stored as 1, not copied.
    return integerToBoolean<uint8_t>(this, from, to, Scaling::None);
}

int OdbcConvert::convTinyIntToTinyInt(DescRecord* from, DescRecord* to)
{
    // The byte is copied bit for bit, without valueOf or a range step.
    return convertFixed<uint8_t, uint8_t>(from, to, [](uint8_t value, uint8_t& out) {
        out = value;
        return 0;
    });
}

int OdbcConvert::convTinyIntToShort(DescRecord* from, DescRecord* to)
{
    return integerToInteger<uint8_t, int16_t>(this, from, to, Scaling::None);
}

int OdbcConvert::convTinyIntToLong(DescRecord* from, DescRecord* to)
{
    return integerToInteger<uint8_t, int32_t>(this, from, to, Scaling::None);
}

int OdbcConvert::convTinyIntToBigint(DescRecord* from, DescRecord* to)
{
    return integerToInteger<uint8_t, int64_t>(this, from, to, Scaling::None);
}

int OdbcConvert::convTinyIntToFloat(DescRecord* from, DescRecord* to)
{
    return integerToFloating<uint8_t, float>(this, from, to, Scaling::None);
}

int OdbcConvert::convTinyIntToDouble(DescRecord* from, DescRecord* to)
{
    return integerToFloating<uint8_t, double>(this, from, to, Scaling::None);
}

int OdbcConvert::convTinyIntToTinyIntWithScale(DescRecord* from, DescRecord* to)
{
    return integerToInteger<uint8_t, int8_t>(this, from, to, Scaling::Truncate);
}

int OdbcConvert::convTinyIntToShortWithScale(DescRecord* from, DescRecord* to)
{
    return integerToInteger<uint8_t, int16_t>(this, from, to, Scaling::Truncate);
}

int OdbcConvert::convTinyIntToLongWithScale(DescRecord* from, DescRecord* to)
{
    return integerToInteger<uint8_t, int32_t>(this, from, to, Scaling::Truncate);
}

int OdbcConvert::convTinyIntToBigintWithScale(DescRecord* from, DescRecord* to)
{
    return integerToInteger<uint8_t, int64_t>(this, from, to, Scaling::Truncate);
}

int OdbcConvert::convTinyIntToFloatWithScale(DescRecord* from, DescRecord* to)
{
    return integerToFloating<uint8_t, float>(this, from, to, Scaling::Truncate);
}

int OdbcConvert::convTinyIntToDoubleWithScale(DescRecord* from, DescRecord* to)
{
    return integerToFloating<uint8_t, double>(this, from, to, Scaling::Truncate);
}

// Short: signed 16-bit.

int OdbcConvert::convShortToBoolean(DescRecord* from, DescRecord* to)
{
    return integerToBoolean<int16_t>(this, from, to, Scaling::None);
}

int OdbcConvert::convShortToTinyInt(DescRecord* from, DescRecord* to)
{
    // 300 fits neither a signed nor an unsigned byte and is refused rather than wrapped.
    return integerToInteger<int16_t, int8_t>(this, from, to, Scaling::None);
}

int OdbcConvert::convShortToShort(DescRecord* from, DescRecord* to)
{
    return integerToInteger<int16_t, int16_t>(this, from, to, Scaling::None);
}

int OdbcConvert::convShortToLong(DescRecord* from, DescRecord* to)
{
    return integerToInteger<int16_t, int32_t>(this, from, to, Scaling::None);
}

int OdbcConvert::convShortToBigint(DescRecord* from, DescRecord* to)
{
    return integerToInteger<int16_t, int64_t>(this, from, to, Scaling::None);
}

int OdbcConvert::convShortToFloat(DescRecord* from, DescRecord* to)
{
    return integerToFloating<int16_t, float>(this, from, to, Scaling::None);
}

int OdbcConvert::convShortToDouble(DescRecord* from, DescRecord* to)
{
    return integerToFloating<int16_t, double>(this, from, to, Scaling::None);
}

int OdbcConvert::convShortToTinyIntWithScale(DescRecord* from, DescRecord* to)
{
    return integerToInteger<int16_t, int8_t>(this, from, to, Scaling::Truncate);
}

int OdbcConvert::convShortToShortWithScale(DescRecord* from, DescRecord* to)
{
    return integerToInteger<int16_t, int16_t>(this, from, to, Scaling::Truncate);
}

int OdbcConvert::convShortToLongWithScale(DescRecord* from, DescRecord* to)
{
    return integerToInteger<int16_t, int32_t>(this, from, to, Scaling::Truncate);
}

int OdbcConvert::convShortToBigintWithScale(DescRecord* from, DescRecord* to)
{
    return integerToInteger<int16_t, int64_t>(this, from, to, Scaling::Truncate);
}

int OdbcConvert::convShortToFloatWithScale(DescRecord* from, DescRecord* to)
{
    return integerToFloating<int16_t, float>(this, from, to, Scaling::Truncate);
}

int OdbcConvert::convShortToDoubleWithScale(DescRecord* from, DescRecord* to)
{
    return integerToFloating<int16_t, double>(this, from, to, Scaling::Truncate);
}

// Long: signed 32-bit.

int OdbcConvert::convLongToBoolean(DescRecord* from, DescRecord* to)
{
    return integerToBoolean<int32_t>(this, from, to, Scaling::None);
}

int OdbcConvert::convLongToTinyInt(DescRecord* from, DescRecord* to)
{
    return integerToInteger<int32_t, int8_t>(this, from, to, Scaling::None);
}

int OdbcConvert::convLongToShort(DescRecord* from, DescRecord* to)
{
    return integerToInteger<int32_t, int16_t>(this, from, to, Scaling::None);
}

// Besides ordinary 32-bit columns this member delivers the bookmark, the statement's row number,
// also when column 0 is bound as binary; the indicator then receives 4, the size of the target
// type.
int OdbcConvert::convLongToLong(DescRecord* from, DescRecord* to)
{
    return integerToInteger<int32_t, int32_t>(this, from, to, Scaling::None);
}

int OdbcConvert::convLongToBigint(DescRecord* from, DescRecord* to)
{
    return integerToInteger<int32_t, int64_t>(this, from, to, Scaling::None);
}

int OdbcConvert::convLongToFloat(DescRecord* from, DescRecord* to)
{
    return integerToFloating<int32_t, float>(this, from, to, Scaling::None);
}

int OdbcConvert::convLongToDouble(DescRecord* from, DescRecord* to)
{
    return integerToFloating<int32_t, double>(this, from, to, Scaling::None);
}

int OdbcConvert::convLongToTinyIntWithScale(DescRecord* from, DescRecord* to)
{
    return integerToInteger<int32_t, int8_t>(this, from, to, Scaling::Truncate);
}

int OdbcConvert::convLongToShortWithScale(DescRecord* from, DescRecord* to)
{
    return integerToInteger<int32_t, int16_t>(this, from, to, Scaling::Truncate);
}

int OdbcConvert::convLongToLongWithScale(DescRecord* from, DescRecord* to)
{
    // Raising the scale can overflow: 30000000 at scale 0 sent to scale 2 is 3000000000, more than
    // a signed 32-bit target holds.
    return integerToInteger<int32_t, int32_t>(this, from, to, Scaling::Truncate);
}

int OdbcConvert::convLongToBigintWithScale(DescRecord* from, DescRecord* to)
{
    return integerToInteger<int32_t, int64_t>(this, from, to, Scaling::Truncate);
}

int OdbcConvert::convLongToFloatWithScale(DescRecord* from, DescRecord* to)
{
    return integerToFloating<int32_t, float>(this, from, to, Scaling::Truncate);
}

int OdbcConvert::convLongToDoubleWithScale(DescRecord* from, DescRecord* to)
{
    return integerToFloating<int32_t, double>(this, from, to, Scaling::Truncate);
}

// Bigint: signed 64-bit, rescaled between the two records' scales.

int OdbcConvert::convBigintToBoolean(DescRecord* from, DescRecord* to)
{
    return integerToBoolean<int64_t>(this, from, to, Scaling::Bigint);
}

int OdbcConvert::convBigintToTinyInt(DescRecord* from, DescRecord* to)
{
    // The integer members from here on have no WithScale twin, so they apply the scales
    // themselves. NUMERIC columns, held as scaled 64-bit integers, take this path as well.
    return integerToInteger<int64_t, int8_t>(this, from, to, Scaling::Bigint);
}

int OdbcConvert::convBigintToShort(DescRecord* from, DescRecord* to)
{
    return integerToInteger<int64_t, int16_t>(this, from, to, Scaling::Bigint);
}

int OdbcConvert::convBigintToLong(DescRecord* from, DescRecord* to)
{
    return integerToInteger<int64_t, int32_t>(this, from, to, Scaling::Bigint);
}

int OdbcConvert::convBigintToBigint(DescRecord* from, DescRecord* to)
{
    // Equal scales cancel out, so the value skips the rescaling and with it the scale check; the
    // range check still runs.
    return integerToInteger<int64_t, int64_t>(
        this, from, to, from->scale == to->scale ? Scaling::None : Scaling::Bigint);
}

int OdbcConvert::convBigintToFloat(DescRecord* from, DescRecord* to)
{
    return integerToFloating<int64_t, float>(this, from, to, Scaling::Bigint);
}

int OdbcConvert::convBigintToDouble(DescRecord* from, DescRecord* to)
{
    // The dispatcher chooses this only while both scales are 0, where rescaling changes nothing.
    // Beyond 2^53 a double drops low digits: 9007199254740993 becomes 9007199254740992.
    return integerToFloating<int64_t, double>(this, from, to, Scaling::Bigint);
}

int OdbcConvert::convBigintToFloatWithScale(DescRecord* from, DescRecord* to)
{
    return integerToFloating<int64_t, float>(this, from, to, Scaling::Truncate);
}

int OdbcConvert::convBigintToDoubleWithScale(DescRecord* from, DescRecord* to)
{
    // Truncate, not Bigint, is what keeps the decimals of a scaled NUMERIC column: the Bigint mode
    // would cut them at target scale 0.
    return integerToFloating<int64_t, double>(this, from, to, Scaling::Truncate);
}

}  // namespace TessaleoLibrary
