// Float and double sources into fixed-size numbers.
//
// Into an integer: the value times 10^(target scale), rounded half away from zero (a float in
// single precision throughout). A result outside the target's width, an infinity or a NaN gives
// "22003"; a double beyond the range of a float target likewise.

#include <cfloat>
#include <cmath>
#include <cstdint>

#include "odbc/convert/ConvertFrame.h"
#include "odbc/convert/ConvertNumbers.h"

namespace TessaleoLibrary {

namespace {

// Turns one float or double cell into a fixed-size number by giving convertFixed a lambda for the
// single value; the frame has dealt with NULL before the lambda runs and stores its result only on
// code 0. Integer targets share floatingToInteger and boolean targets floatingToBoolean, while
// float and double targets carry their own lambdas. Only the integer path looks at a scale, the
// target's.
template <typename Source, typename Target>
int floatingToInteger(OdbcConvert* convert, DescRecord* from, DescRecord* to)
{
    return convert->convertFixed<Source, Target>(from, to, [&](Source value, Target& out) {
        // The scale is checked first because it indexes listScale below.
        if (!numbers::validScale(to->scale))
            return convert->postInvalidScale();
        if (to->scale != 0)
            value *= static_cast<Source>(listScale[to->scale]);
        // The half takes the value's sign so that trunc then yields the nearest integer: 1.25 at
        // target scale 1 is 12.5, then 13.0, stored as 13; -2.5 at scale 0 becomes -3.
        value = value < 0 ? value - Source(0.5) : value + Source(0.5);
        // The range is tested after rounding: as a double, 2147483647.4 still fits a signed 32-bit
        // target, 2147483647.5 does not.
        if (!numbers::floatingToInteger(std::trunc(static_cast<double>(value)),
                                        numbers::rangeOf<Target>(to), out))
            return convert->postOutOfRange();
        return 0;
    });
}

template <typename Source>
int floatingToBoolean(OdbcConvert* convert, DescRecord* from, DescRecord* to)
{
    return convert->convertFixed<Source, uint8_t>(from, to, [](Source value, uint8_t& out) {
        // NaN compares unequal to zero and gives 1, as 0.3 does; -0.0 gives 0.
        out = value != 0;
        return 0;
    });
}

}  // namespace

int OdbcConvert::convFloatToBoolean(DescRecord* from, DescRecord* to)
{
    return floatingToBoolean<float>(this, from, to);
}

int OdbcConvert::convFloatToTinyInt(DescRecord* from, DescRecord* to)
{
    return floatingToInteger<float, int8_t>(this, from, to);
}

int OdbcConvert::convFloatToShort(DescRecord* from, DescRecord* to)
{
    return floatingToInteger<float, int16_t>(this, from, to);
}

int OdbcConvert::convFloatToLong(DescRecord* from, DescRecord* to)
{
    return floatingToInteger<float, int32_t>(this, from, to);
}

int OdbcConvert::convFloatToBigint(DescRecord* from, DescRecord* to)
{
    return floatingToInteger<float, int64_t>(this, from, to);
}

int OdbcConvert::convFloatToFloat(DescRecord* from, DescRecord* to)
{
    return convertFixed<float, float>(from, to, [](float value, float& out) {
        out = value;
        return 0;
    });
}

// Widening is exact and needs no check.
int OdbcConvert::convFloatToDouble(DescRecord* from, DescRecord* to)
{
    return convertFixed<float, double>(from, to, [](float value, double& out) {
        out = value;
        return 0;
    });
}

int OdbcConvert::convDoubleToBoolean(DescRecord* from, DescRecord* to)
{
    return floatingToBoolean<double>(this, from, to);
}

int OdbcConvert::convDoubleToTinyInt(DescRecord* from, DescRecord* to)
{
    return floatingToInteger<double, int8_t>(this, from, to);
}

int OdbcConvert::convDoubleToShort(DescRecord* from, DescRecord* to)
{
    return floatingToInteger<double, int16_t>(this, from, to);
}

int OdbcConvert::convDoubleToLong(DescRecord* from, DescRecord* to)
{
    return floatingToInteger<double, int32_t>(this, from, to);
}

int OdbcConvert::convDoubleToBigint(DescRecord* from, DescRecord* to)
{
    return floatingToInteger<double, int64_t>(this, from, to);
}

int OdbcConvert::convDoubleToFloat(DescRecord* from, DescRecord* to)
{
    return convertFixed<double, float>(from, to, [this](double value, float& out) {
        // Infinities and NaN skip the error and are stored as such. A finite 1e39 must be refused
        // before the cast, which C++ leaves undefined for values outside float's range.
        if (std::isfinite(value) && std::fabs(value) > FLT_MAX)
            return postOutOfRange();
        out = static_cast<float>(value);
        return 0;
    });
}

int OdbcConvert::convDoubleToDouble(DescRecord* from, DescRecord* to)
{
    return convertFixed<double, double>(from, to, [](double value, double& out) {
        out = value;
        return 0;
    });
}

}  // namespace TessaleoLibrary
