// Fixed-size numeric conversions: every numeric server column type read into every numeric C
// type (and the refused pairs), scales in both directions, NULLs, values out of the target's
// range, numeric structs, and numbers sent to retyped server parameters.

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/ConvertTestSupport.h"

using namespace converttest;

namespace {

// Checks numeric conversions in both directions through two tables and a few plain tests. For
// reads, a row describes a server column and the application buffer it goes to; for sends, an
// application value and a server parameter, whose XSQLVAR may be retyped when the conversion is
// chosen and is therefore examined after the run. Both parameterised tests compare the return code
// and posted state before they look at the cells. The plain tests cover what a row cannot express
// well: one scaled value over many integer targets, NULLs, missing cells, a binding used for a
// second value, and the refusal of array parameters.
struct ReadCase {
    const char* name;
    short serverType;   // concise type of the implementation record (its storage)
    // Decimal digits held in a stored integer, so 12345 at scale 2 is 123.45. A double already
    // holds its real value; for a numeric struct it is first rounded at this scale and then moved
    // to the struct's scale. At column scale 2, 0.29 becomes 29 although the product 0.29 * 100
    // falls just under it; at column scale 0, 123.456 becomes 123 and then 12300 at struct scale
    // 2.
    short serverScale;
    std::string value;  // the server's bytes
    // The sign of the C type decides the range: a SMALLINT of 200 fits SQL_C_UTINYINT but is
    // refused for SQL_C_TINYINT, and -1 is refused for SQL_C_ULONG instead of wrapping round to
    // 4294967295.
    short cType;
    // Scale wanted by the application. From 12345 at column scale 2, a long at scale 3 receives
    // 123450 and one at scale 0 receives 123. Digits dropped from a stored integer at target scale
    // 0 are truncated, -12399 giving -123, while the bigint rows with a smaller scale above 0
    // round, 1234567 at scale 4 giving 12346 at scale 2. A numeric struct left at scale 0 takes
    // over the scale of an integer column.
    short cScale;
    std::string expected;  // the bytes the application buffer receives ("" for none)
    // A value refused for its range or scale still reports the fixed size of the target, for
    // example 4 for a long, whereas a pair without a conversion leaves the cell as it was.
    SQLLEN indicator;      // what the length/indicator cell receives
    int rc;
    const char* states;
};

// Used only by the 07006 rows, because the other refusals in this table do write the target's
// size.
constexpr SQLLEN unchanged = patternLength;

// SQL_C_NUMERIC records built by the fixture carry precision 18; an application buffer 0.
const std::vector<ReadCase> readCases = {
    // TINYINT column (one byte, read as 0..255), 200.
    {"tinyint/char", SQL_C_STINYINT, 0, i8(200), SQL_C_CHAR, 0, text("200"), 3, 0, ""},
    {"tinyint/wchar", SQL_C_STINYINT, 0, i8(200), SQL_C_WCHAR, 0, wide("200"), 6, 0, ""},
    {"tinyint/numeric", SQL_C_STINYINT, 0, i8(200), SQL_C_NUMERIC, 0, numeric(18, 0, 1, 200), 19, 0, ""},
    {"tinyint/bit", SQL_C_STINYINT, 0, i8(200), SQL_C_BIT, 0, i8(1), 1, 0, ""},
    {"tinyint/sbigint", SQL_C_STINYINT, 0, i8(200), SQL_C_SBIGINT, 0, i64(200), 8, 0, ""},
    {"tinyint/long", SQL_C_STINYINT, 0, i8(200), SQL_C_LONG, 0, i32(200), 4, 0, ""},
    {"tinyint/short", SQL_C_STINYINT, 0, i8(200), SQL_C_SHORT, 0, i16(200), 2, 0, ""},
    {"tinyint/utinyint", SQL_C_STINYINT, 0, i8(200), SQL_C_UTINYINT, 0, i8(200), 1, 0, ""},
    {"tinyint/float", SQL_C_STINYINT, 0, i8(200), SQL_C_FLOAT, 0, f32(200), 4, 0, ""},
    {"tinyint/double", SQL_C_STINYINT, 0, i8(200), SQL_C_DOUBLE, 0, f64(200), 8, 0, ""},
    {"tinyint/binary", SQL_C_STINYINT, 0, i8(200), SQL_C_BINARY, 0, "", unchanged, -1, "07006"},
    {"utinyint 0xFF/short", SQL_C_UTINYINT, 0, i8(0xFF), SQL_C_SHORT, 0, i16(255), 2, 0, ""},
    {"stinyint 0xFF/short", SQL_C_STINYINT, 0, i8(0xFF), SQL_C_SHORT, 0, i16(255), 2, 0, ""},
    // BOOLEAN column.
    {"bit/char", SQL_C_BIT, 0, i8(1), SQL_C_CHAR, 0, text("1"), 1, 0, ""},
    {"bit/bit", SQL_C_BIT, 0, i8(1), SQL_C_BIT, 0, i8(1), 1, 0, ""},
    {"bit/long", SQL_C_BIT, 0, i8(1), SQL_C_SLONG, 0, i32(1), 4, 0, ""},
    {"bit/double", SQL_C_BIT, 0, i8(0), SQL_C_DOUBLE, 0, f64(0), 8, 0, ""},
    // SMALLINT column, -3.
    {"short/char", SQL_C_SSHORT, 0, i16(-3), SQL_C_CHAR, 0, text("-3"), 2, 0, ""},
    {"short/wchar", SQL_C_SSHORT, 0, i16(-3), SQL_C_WCHAR, 0, wide("-3"), 4, 0, ""},
    {"short/numeric", SQL_C_SSHORT, 0, i16(-3), SQL_C_NUMERIC, 0, numeric(18, 0, 0, 3), 19, 0, ""},
    {"short/bit", SQL_C_SSHORT, 0, i16(-3), SQL_C_BIT, 0, i8(1), 1, 0, ""},
    {"short 0/bit", SQL_C_SSHORT, 0, i16(0), SQL_C_BIT, 0, i8(0), 1, 0, ""},
    {"short/sbigint", SQL_C_SSHORT, 0, i16(-3), SQL_C_SBIGINT, 0, i64(-3), 8, 0, ""},
    {"short/long", SQL_C_SSHORT, 0, i16(-3), SQL_C_LONG, 0, i32(-3), 4, 0, ""},
    {"short/short", SQL_C_SSHORT, 0, i16(-3), SQL_C_SHORT, 0, i16(-3), 2, 0, ""},
    {"short/tinyint", SQL_C_SSHORT, 0, i16(-3), SQL_C_TINYINT, 0, i8(-3), 1, 0, ""},
    {"short/float", SQL_C_SSHORT, 0, i16(-3), SQL_C_FLOAT, 0, f32(-3), 4, 0, ""},
    {"short/double", SQL_C_SSHORT, 0, i16(-3), SQL_C_DOUBLE, 0, f64(-3), 8, 0, ""},
    {"short/binary", SQL_C_SSHORT, 0, i16(-3), SQL_C_BINARY, 0, "", unchanged, -1, "07006"},
    {"short 300/tinyint", SQL_C_SSHORT, 0, i16(300), SQL_C_TINYINT, 0, "", 1, -1, "22003"},
    {"short 200/tinyint", SQL_C_SSHORT, 0, i16(200), SQL_C_TINYINT, 0, "", 1, -1, "22003"},
    {"short 200/utinyint", SQL_C_SSHORT, 0, i16(200), SQL_C_UTINYINT, 0, i8(200), 1, 0, ""},
    {"short -1/utinyint", SQL_C_SSHORT, 0, i16(-1), SQL_C_UTINYINT, 0, "", 1, -1, "22003"},
    {"short -1/ulong", SQL_C_SSHORT, 0, i16(-1), SQL_C_ULONG, 0, "", 4, -1, "22003"},
    // INTEGER column.
    {"long/char", SQL_C_SLONG, 0, i32(-42), SQL_C_CHAR, 0, text("-42"), 3, 0, ""},
    {"long 0/char", SQL_C_SLONG, 0, i32(0), SQL_C_CHAR, 0, text("0"), 1, 0, ""},
    {"long/wchar", SQL_C_SLONG, 0, i32(-42), SQL_C_WCHAR, 0, wide("-42"), 6, 0, ""},
    {"long/numeric", SQL_C_SLONG, 0, i32(-42), SQL_C_NUMERIC, 0, numeric(18, 0, 0, 42), 19, 0, ""},
    {"long/bit", SQL_C_SLONG, 0, i32(-42), SQL_C_BIT, 0, i8(1), 1, 0, ""},
    {"long/ubigint", SQL_C_SLONG, 0, i32(70000), SQL_C_UBIGINT, 0, i64(70000), 8, 0, ""},
    {"long/ulong", SQL_C_SLONG, 0, i32(70000), SQL_C_ULONG, 0, i32(70000), 4, 0, ""},
    {"long/short", SQL_C_SLONG, 0, i32(-42), SQL_C_SHORT, 0, i16(-42), 2, 0, ""},
    {"long 70000/short", SQL_C_SLONG, 0, i32(70000), SQL_C_SSHORT, 0, "", 2, -1, "22003"},
    {"long/tinyint", SQL_C_SLONG, 0, i32(-42), SQL_C_STINYINT, 0, i8(-42), 1, 0, ""},
    {"long/float", SQL_C_SLONG, 0, i32(-42), SQL_C_FLOAT, 0, f32(-42), 4, 0, ""},
    {"long/double", SQL_C_SLONG, 0, i32(-42), SQL_C_DOUBLE, 0, f64(-42), 8, 0, ""},
    {"long/binary", SQL_C_SLONG, 0, i32(-42), SQL_C_BINARY, 0, "", unchanged, -1, "07006"},
    // BIGINT column.
    {"bigint/char", SQL_C_SBIGINT, 0, i64(9000000000), SQL_C_CHAR, 0, text("9000000000"), 10, 0, ""},
    {"bigint/wchar", SQL_C_SBIGINT, 0, i64(9000000000), SQL_C_WCHAR, 0, wide("9000000000"), 20, 0, ""},
    {"bigint/numeric", SQL_C_SBIGINT, 0, i64(9000000000), SQL_C_NUMERIC, 0, numeric(18, 0, 1, 9000000000), 19, 0, ""},
    {"bigint/bit", SQL_C_SBIGINT, 0, i64(9000000000), SQL_C_BIT, 0, i8(1), 1, 0, ""},
    {"bigint/sbigint", SQL_C_SBIGINT, 0, i64(-9000000000), SQL_C_SBIGINT, 0, i64(-9000000000), 8, 0, ""},
    {"bigint/long", SQL_C_SBIGINT, 0, i64(-7), SQL_C_LONG, 0, i32(-7), 4, 0, ""},
    {"bigint 9e9/long", SQL_C_SBIGINT, 0, i64(9000000000), SQL_C_LONG, 0, "", 4, -1, "22003"},
    {"bigint/short", SQL_C_SBIGINT, 0, i64(-7), SQL_C_SHORT, 0, i16(-7), 2, 0, ""},
    {"bigint/tinyint", SQL_C_SBIGINT, 0, i64(7), SQL_C_TINYINT, 0, i8(7), 1, 0, ""},
    {"bigint/float", SQL_C_SBIGINT, 0, i64(9000000000), SQL_C_FLOAT, 0, f32(9e9f), 4, 0, ""},
    {"bigint/double", SQL_C_SBIGINT, 0, i64(9000000000), SQL_C_DOUBLE, 0, f64(9e9), 8, 0, ""},
    {"bigint/binary", SQL_C_SBIGINT, 0, i64(255), SQL_C_BINARY, 0, wide("255", false), 6, 0, ""},
    {"bigint min/sbigint", SQL_C_SBIGINT, 0, i64(INT64_MIN), SQL_C_SBIGINT, 0, i64(INT64_MIN), 8, 0, ""},
    // REAL column: rounded half away from zero into integers.
    {"float/char", SQL_C_FLOAT, 0, f32(1.5f), SQL_C_CHAR, 0, text("1.5"), 3, 0, ""},
    {"float 0.1/char", SQL_C_FLOAT, 0, f32(0.1f), SQL_C_CHAR, 0, text("0.10000000149012"), 16, 0, ""},
    {"float/wchar", SQL_C_FLOAT, 0, f32(1.5f), SQL_C_WCHAR, 0, wide("1.5"), 6, 0, ""},
    {"float/numeric", SQL_C_FLOAT, 0, f32(1.5f), SQL_C_NUMERIC, 0, "", unchanged, -1, "07006"},
    {"float/bit", SQL_C_FLOAT, 0, f32(0.25f), SQL_C_BIT, 0, i8(1), 1, 0, ""},
    {"float 2.5/long", SQL_C_FLOAT, 0, f32(2.5f), SQL_C_LONG, 0, i32(3), 4, 0, ""},
    {"float -2.5/long", SQL_C_FLOAT, 0, f32(-2.5f), SQL_C_LONG, 0, i32(-3), 4, 0, ""},
    {"float 2.4/long", SQL_C_FLOAT, 0, f32(2.4f), SQL_C_LONG, 0, i32(2), 4, 0, ""},
    {"float/short", SQL_C_FLOAT, 0, f32(-1.5f), SQL_C_SHORT, 0, i16(-2), 2, 0, ""},
    {"float/tinyint", SQL_C_FLOAT, 0, f32(1.5f), SQL_C_TINYINT, 0, i8(2), 1, 0, ""},
    {"float/sbigint", SQL_C_FLOAT, 0, f32(1.5f), SQL_C_SBIGINT, 0, i64(2), 8, 0, ""},
    {"float/float", SQL_C_FLOAT, 0, f32(1.5f), SQL_C_FLOAT, 0, f32(1.5f), 4, 0, ""},
    {"float/double", SQL_C_FLOAT, 0, f32(1.5f), SQL_C_DOUBLE, 0, f64(1.5), 8, 0, ""},
    {"float/binary", SQL_C_FLOAT, 0, f32(1.5f), SQL_C_BINARY, 0, "", unchanged, -1, "07006"},
    {"float 3e10/long", SQL_C_FLOAT, 0, f32(3e10f), SQL_C_LONG, 0, "", 4, -1, "22003"},
    {"float 1e30/sbigint", SQL_C_FLOAT, 0, f32(1e30f), SQL_C_SBIGINT, 0, "", 8, -1, "22003"},
    {"float nan/short", SQL_C_FLOAT, 0, f32(std::numeric_limits<float>::quiet_NaN()), SQL_C_SHORT, 0, "", 2, -1, "22003"},
    // DOUBLE PRECISION column.
    {"double/char", SQL_C_DOUBLE, 0, f64(123.456), SQL_C_CHAR, 0, text("123.456"), 7, 0, ""},
    {"double 1e20/char", SQL_C_DOUBLE, 0, f64(1e20), SQL_C_CHAR, 0, text("1e+020"), 6, 0, ""},
    {"double/wchar", SQL_C_DOUBLE, 0, f64(2.25), SQL_C_WCHAR, 0, wide("2.25"), 8, 0, ""},
    {"double/numeric", SQL_C_DOUBLE, 0, f64(2.25), SQL_C_NUMERIC, 0, numeric(0, 0, 1, 2), 19, 0, ""},
    {"double/bit", SQL_C_DOUBLE, 0, f64(2.25), SQL_C_BIT, 0, i8(1), 1, 0, ""},
    {"double/sbigint", SQL_C_DOUBLE, 0, f64(-2.5), SQL_C_SBIGINT, 0, i64(-3), 8, 0, ""},
    {"double/long", SQL_C_DOUBLE, 0, f64(2.25), SQL_C_LONG, 0, i32(2), 4, 0, ""},
    {"double -0.5/long", SQL_C_DOUBLE, 0, f64(-0.5), SQL_C_LONG, 0, i32(-1), 4, 0, ""},
    {"double/short", SQL_C_DOUBLE, 0, f64(2.25), SQL_C_SHORT, 0, i16(2), 2, 0, ""},
    {"double/tinyint", SQL_C_DOUBLE, 0, f64(2.25), SQL_C_TINYINT, 0, i8(2), 1, 0, ""},
    {"double/float", SQL_C_DOUBLE, 0, f64(2.25), SQL_C_FLOAT, 0, f32(2.25f), 4, 0, ""},
    {"double/double", SQL_C_DOUBLE, 0, f64(2.25), SQL_C_DOUBLE, 0, f64(2.25), 8, 0, ""},
    {"double/binary", SQL_C_DOUBLE, 0, f64(2.25), SQL_C_BINARY, 0, "", unchanged, -1, "07006"},
    {"double 5e9/long", SQL_C_DOUBLE, 0, f64(5e9), SQL_C_LONG, 0, "", 4, -1, "22003"},
    {"double 4e9/ulong", SQL_C_DOUBLE, 0, f64(4e9), SQL_C_ULONG, 0, i32(4000000000LL), 4, 0, ""},
    {"double 1e19/ubigint", SQL_C_DOUBLE, 0, f64(1e19), SQL_C_UBIGINT, 0, bytesOf(uint64_t(10000000000000000000ULL)), 8, 0, ""},
    {"double 2e19/sbigint", SQL_C_DOUBLE, 0, f64(2e19), SQL_C_SBIGINT, 0, "", 8, -1, "22003"},
    {"double inf/long", SQL_C_DOUBLE, 0, f64(INFINITY), SQL_C_LONG, 0, "", 4, -1, "22003"},
    {"double 1e300/float", SQL_C_DOUBLE, 0, f64(1e300), SQL_C_FLOAT, 0, "", 4, -1, "22003"},
    {"double 1.2345/long scale 2", SQL_C_DOUBLE, 0, f64(1.2345), SQL_C_LONG, 2, i32(123), 4, 0, ""},
    // Scaled columns.
    {"numeric(18,4)/sbigint scale 2", SQL_C_SBIGINT, 4, i64(1234567), SQL_C_SBIGINT, 2, i64(12346), 8, 0, ""},
    {"numeric(18,4)/sbigint scale 0", SQL_C_SBIGINT, 4, i64(1234567), SQL_C_SBIGINT, 0, i64(123), 8, 0, ""},
    {"numeric(18,4) negative/sbigint scale 2", SQL_C_SBIGINT, 4, i64(-1234567), SQL_C_SBIGINT, 2, i64(-12346), 8, 0, ""},
    {"numeric(18,4)/double", SQL_C_SBIGINT, 4, i64(1234567), SQL_C_DOUBLE, 0, f64(123.4567), 8, 0, ""},
    {"numeric(18,2)/numeric", SQL_C_SBIGINT, 2, i64(-12345), SQL_C_NUMERIC, 0, numeric(18, 2, 0, 12345), 19, 0, ""},
    {"numeric(18,2)/char", SQL_C_SBIGINT, 2, i64(-12345), SQL_C_CHAR, 0, text("-123.45"), 7, 0, ""},
    {"numeric(9,2)/double", SQL_C_SLONG, 2, i32(12345), SQL_C_DOUBLE, 0, f64(123.45), 8, 0, ""},
    {"numeric(9,2)/float", SQL_C_SLONG, 2, i32(12345), SQL_C_FLOAT, 0, f32(123.45f), 4, 0, ""},
    {"numeric(9,2)/long", SQL_C_SLONG, 2, i32(12345), SQL_C_LONG, 0, i32(123), 4, 0, ""},
    {"numeric(9,2) negative/long", SQL_C_SLONG, 2, i32(-12399), SQL_C_LONG, 0, i32(-123), 4, 0, ""},
    {"numeric(9,2)/long scale 3", SQL_C_SLONG, 2, i32(12345), SQL_C_LONG, 3, i32(123450), 4, 0, ""},
    {"numeric(9,2)/sbigint", SQL_C_SLONG, 2, i32(12345), SQL_C_SBIGINT, 0, i64(123), 8, 0, ""},
    {"numeric(9,2)/bit", SQL_C_SLONG, 2, i32(5), SQL_C_BIT, 0, i8(1), 1, 0, ""},
    {"numeric(4,2)/double", SQL_C_SSHORT, 2, i16(1234), SQL_C_DOUBLE, 0, f64(12.34), 8, 0, ""},
    {"numeric(4,2)/numeric", SQL_C_SSHORT, 2, i16(1234), SQL_C_NUMERIC, 0, numeric(18, 2, 1, 1234), 19, 0, ""},
    {"double-stored numeric(15,2) 0.29/numeric scale 2", SQL_C_DOUBLE, 2, f64(0.29), SQL_C_NUMERIC, 2, numeric(0, 2, 1, 29), 19, 0, ""},
    {"double-stored numeric(15,2) -0.29/numeric scale 2", SQL_C_DOUBLE, 2, f64(-0.29), SQL_C_NUMERIC, 2, numeric(0, 2, 0, 29), 19, 0, ""},
    {"double 123.456/numeric scale 2", SQL_C_DOUBLE, 0, f64(123.456), SQL_C_NUMERIC, 2, numeric(0, 2, 1, 12300), 19, 0, ""},
    {"double 1e20/numeric", SQL_C_DOUBLE, 0, f64(1e20), SQL_C_NUMERIC, 0, "", 19, -1, "22003"},
    // Scales outside 0..18 never index the table of powers.
    {"application scale 19", SQL_C_SLONG, 2, i32(12345), SQL_C_LONG, 19, "", 4, -1, "HY104"},
    {"application scale -1", SQL_C_SBIGINT, 0, i64(5), SQL_C_SBIGINT, -1, "", 8, -1, "HY104"},
    {"application scale 40 on a double", SQL_C_DOUBLE, 0, f64(1.5), SQL_C_LONG, 40, "", 4, -1, "HY104"},
    {"column scale 25", SQL_C_SBIGINT, 25, i64(5), SQL_C_DOUBLE, 0, "", 8, -1, "HY104"},
    {"numeric struct scale 30", SQL_C_DOUBLE, 2, f64(1.5), SQL_C_NUMERIC, 30, "", 19, -1, "HY104"},
    // Bigint rescaling at the edge of the 64-bit range.
    {"bigint max to scale 1", SQL_C_SBIGINT, 0, i64(INT64_MAX), SQL_C_SBIGINT, 1, "", 8, -1, "22003"},
    {"bigint max from scale 1", SQL_C_SBIGINT, 1, i64(INT64_MAX), SQL_C_SBIGINT, 0, i64(INT64_MAX / 10), 8, 0, ""},
    {"bigint min rounded", SQL_C_SBIGINT, 2, i64(INT64_MIN), SQL_C_SBIGINT, 1, i64(INT64_MIN / 10 - 1), 8, 0, ""},
};

// GoogleTest builds a new fixture object for each row, so a row does not depend on members changed
// by the one before.
class NumericReads : public ConvertTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(NumericReads, WritesExactlyTheTargetValue)
{
    const ReadCase& c = GetParam();
    DescRecord* from = column(c.serverType, c.serverScale, c.value);
    // 64 bytes exceed each expected value in the table, the largest fixed target being the 19-byte
    // numeric struct, so capacity plays no part and a write past the value shows up.
    DescRecord* to = buffer(c.cType, 64, c.cScale);
    EXPECT_EQ(run(from, to), c.rc);
    EXPECT_EQ(statement.states(), c.states);
    EXPECT_EQ(written(to, c.expected.size()), c.expected);
    // For a refused row this means 0 bytes, so a partly stored number fails here even though the
    // comparison above, with an empty text, passes trivially.
    EXPECT_EQ(touched(to), c.expected.size()) << "bytes past the value were written";
    EXPECT_EQ(indicator(to), c.indicator);
}

// Turns the row's title into a form GoogleTest accepts in a test name: tinyint/char at index 0
// becomes tinyint_char_0. The index keeps titles unique after their punctuation is gone.
std::string caseName(const ::testing::TestParamInfo<ReadCase>& info)
{
    std::string name;
    // The cast matters because std::isalnum has undefined behaviour for a negative char.
    for (const char* p = info.param.name; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name + "_" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(EveryPair, NumericReads, ::testing::ValuesIn(readCases), caseName);

using NumericConversions = ConvertTest;

// A NUMERIC(4,2) stored as SMALLINT holding 12.34 reads as 12 in every integer C type, and the
// same value kept as INTEGER or BIGINT does too.
TEST_F(NumericConversions, ScaleAppliesForEveryIntegerTarget)
{
    // Signed and unsigned integers of 1, 2, 4 and 8 bytes, so that a scale ignored for just one
    // width or sign is noticed.
    const short integerTypes[] = {SQL_C_TINYINT, SQL_C_STINYINT, SQL_C_UTINYINT, SQL_C_SHORT,
                                  SQL_C_SSHORT,  SQL_C_USHORT,   SQL_C_LONG,     SQL_C_SLONG,
                                  SQL_C_ULONG,   SQL_C_SBIGINT,  SQL_C_UBIGINT};
    struct Source {
        short type;
        std::string value;
    };
    // The three widths store the same digits, 1234, which the column scale of 2 turns into 12.34;
    // each target then drops the .34.
    const Source sources[] = {{SQL_C_SSHORT, i16(1234)}, {SQL_C_SLONG, i32(1234)},
                              {SQL_C_SBIGINT, i64(1234)}};
    for (const Source& source : sources) {
        for (short cType : integerTypes) {
            SCOPED_TRACE("source " + std::to_string(source.type) + ", C type " +
                         std::to_string(cType));
            DescRecord* to = buffer(cType);
            EXPECT_EQ(run(column(source.type, 2, source.value), to), 0);
            // Cleared first because a target fills only its own 1, 2, 4 or 8 bytes. The copy puts
            // them at the low end on a little-endian machine, and no sign extension is needed as
            // 12 is positive.
            int64_t value = 0;
            size_t size = static_cast<size_t>(indicator(to));
            // Stops the test before the copy if the indicator is not a plausible size:
            // SQL_NULL_DATA, which is -1, would become a huge size_t and overrun value.
            ASSERT_LE(size, sizeof value);
            std::memcpy(&value, bytes(to), size);
            EXPECT_EQ(value, 12);
            // Ties the reported length to the bytes stored: a conversion that wrote 4 bytes but
            // reported 2 would still read back as 12.
            EXPECT_EQ(touched(to), size);
        }
    }
}

// A server NULL gives SQL_NULL_DATA in the whole indicator and a zero value, for every numeric
// C type; it is never an error.
TEST_F(NumericConversions, NullGivesNullDataAndZero)
{
    // A non-zero value sits behind the NULL flag, so a conversion that ignored the flag would
    // store 7 and fail the zero check.
    const struct {
        short serverType;
        std::string value;
    } sources[] = {{SQL_C_STINYINT, i8(7)}, {SQL_C_SSHORT, i16(7)}, {SQL_C_SLONG, i32(7)},
                   {SQL_C_SBIGINT, i64(7)}, {SQL_C_FLOAT, f32(7)},  {SQL_C_DOUBLE, f64(7)}};
    const struct {
        short cType;
        size_t size;
    } targets[] = {{SQL_C_BIT, 1},   {SQL_C_TINYINT, 1}, {SQL_C_SHORT, 2}, {SQL_C_LONG, 4},
                   {SQL_C_FLOAT, 4}, {SQL_C_DOUBLE, 8},  {SQL_C_SBIGINT, 8}, {SQL_C_NUMERIC, 19}};
    for (const auto& source : sources) {
        for (const auto& target : targets) {
            if (source.serverType == SQL_C_FLOAT && target.cType == SQL_C_NUMERIC)
                continue;  // no such conversion
            SCOPED_TRACE(std::to_string(source.serverType) + " -> " +
                         std::to_string(target.cType));
            DescRecord* to = buffer(target.cType);
            EXPECT_EQ(run(column(source.serverType, 0, source.value, true), to), 0);
            EXPECT_EQ(indicator(to), SQL_NULL_DATA);
            EXPECT_EQ(written(to, target.size), std::string(target.size, '\0'));
            // The zero fill ends with the target's own size; the next byte of the buffer is not
            // part of it.
            EXPECT_EQ(bytes(to)[target.size], pattern);
        }
    }
    // Nothing clears the states between the 47 pairs, so one check at the end is enough.
    EXPECT_EQ(statement.states(), "");
}

// Without a data buffer only the indicator is written; without an indicator only the value.
TEST_F(NumericConversions, MissingCellsAreSkipped)
{
    DescRecord* to = buffer(SQL_C_LONG);
    // Only the length is asked for here: the indicator still receives 4, the size of a long, and
    // the call succeeds.
    to->dataPtr = nullptr;
    EXPECT_EQ(run(column(SQL_C_SLONG, 0, i32(5)), to), 0);
    EXPECT_EQ(indicator(to), 4);

    DescRecord* noIndicator = buffer(SQL_C_DOUBLE);
    // With no cell for the length the conversion must test the pointer before writing through it,
    // and still store 5 as an 8-byte double.
    noIndicator->indicatorPtr = nullptr;
    EXPECT_EQ(run(column(SQL_C_SLONG, 0, i32(5)), noIndicator), 0);
    EXPECT_EQ(written(noIndicator, 8), f64(5));
}

// Numbers sent to server parameters: the XSQLVAR retyped for the application's C type, the
// scale applied, the value written in the server's representation.
struct SendCase {
    const char* name;
    short cType;
    std::string value;
    // Scale of the application's number, which counts together with the parameter's own: 12345 at
    // scale 2 sent to an unscaled integer arrives as 123.
    short cScale;
    // The sqlscale is negative for decimals: -2 stores two digits after the point, so 123 is sent
    // as 12300 and 5 as 500.
    short sqltype, sqlscale, sqllen;  // the parameter as described (text in a 1-byte set)
    // Selects the type the XSQLVAR receives, whatever sqltype was described. A record typed
    // SQL_C_NUMERIC ends as 581, as one typed SQL_C_SBIGINT does, and one typed SQL_C_CHAR ends as
    // 453 even where 449 was described.
    short conciseType;                // the implementation record's concise type
    short sentType, sentScale;        // the XSQLVAR after binding
    // Text is given without a terminator, because a text parameter carries its length in sqllen.
    // Empty means that the value is refused.
    std::string sent;                 // the bytes in the parameter's data slot
    int rc;
    // A text too long for the parameter is 22001, unlike a read, where a number whose integer part
    // does not fit is 22003.
    const char* states;
};

// In a numeric struct the sign is separate, 1 for positive and 0 for negative, and the magnitude
// is given as a low and a high 64-bit half. 10^20 is 5 * 2^64 + 0x6BC75E2D63100000; at scale 5 it
// shrinks to 10^15 and fits a bigint, at scale 0 it does not and gives 22003. A struct is
// truncated, 12.5 to 12, while a double is rounded, 2.5 to 3. Unsigned C types keep their value or
// are refused: 2^63 reaches a double intact but is out of range for a signed bigint.
const std::vector<SendCase> sendCases = {
    {"long to numeric(9,2)", SQL_C_LONG, i32(123), 0, 497, -2, 4, SQL_C_SLONG, 497, -2, i32(12300), 0, ""},
    {"long 5 to numeric(18,2)", SQL_C_SLONG, i32(5), 0, 581, -2, 8, SQL_C_SBIGINT, 581, -2, i64(500), 0, ""},
    {"short 5 to numeric(18,2)", SQL_C_SSHORT, i16(5), 0, 581, -2, 8, SQL_C_SBIGINT, 581, -2, i64(500), 0, ""},
    {"tinyint 5 to numeric(18,2)", SQL_C_TINYINT, i8(5), 0, 581, -2, 8, SQL_C_SBIGINT, 581, -2, i64(500), 0, ""},
    {"bigint 5 to numeric(18,2)", SQL_C_SBIGINT, i64(5), 0, 581, -2, 8, SQL_C_SBIGINT, 581, -2, i64(500), 0, ""},
    {"double 5 to numeric(18,2)", SQL_C_DOUBLE, f64(5), 0, 581, -2, 8, SQL_C_SBIGINT, 581, -2, i64(500), 0, ""},
    {"float 5 to numeric(18,2)", SQL_C_FLOAT, f32(5), 0, 581, -2, 8, SQL_C_SBIGINT, 581, -2, i64(500), 0, ""},
    {"struct 5 to numeric(18,2)", SQL_C_NUMERIC, numeric(1, 0, 1, 5), 0, 581, -2, 8, SQL_C_SBIGINT, 581, -2, i64(500), 0, ""},
    {"long 5 to a record typed numeric", SQL_C_LONG, i32(5), 0, 581, -2, 8, SQL_C_NUMERIC, 581, -2, i64(500), 0, ""},
    {"short 5 to numeric(4,2)", SQL_C_SHORT, i16(5), 0, 501, -2, 2, SQL_C_SSHORT, 501, -2, i16(500), 0, ""},
    {"long 12345 scale 2 to integer", SQL_C_LONG, i32(12345), 2, 497, 0, 4, SQL_C_SLONG, 497, 0, i32(123), 0, ""},
    {"double 1.5 to integer", SQL_C_DOUBLE, f64(1.5), 0, 497, 0, 4, SQL_C_SLONG, 497, 0, i32(2), 0, ""},
    {"double 3e10 to integer", SQL_C_DOUBLE, f64(3e10), 0, 497, 0, 4, SQL_C_SLONG, 497, 0, "", -1, "22003"},
    {"bigint to smallint out of range", SQL_C_SBIGINT, i64(40000), 0, 501, 0, 2, SQL_C_SSHORT, 501, 0, "", -1, "22003"},
    {"double to double precision", SQL_C_DOUBLE, f64(2.25), 0, 481, 0, 8, SQL_C_DOUBLE, 481, 0, f64(2.25), 0, ""},
    {"long to float", SQL_C_LONG, i32(3), 0, 483, 0, 4, SQL_C_FLOAT, 483, 0, f32(3), 0, ""},
    {"struct -123.45 to scale 2", SQL_C_NUMERIC, numeric(5, 2, 0, 12345), 0, 581, -2, 8, SQL_C_SBIGINT, 581, -2, i64(-12345), 0, ""},
    {"struct -123.45 to scale 0", SQL_C_NUMERIC, numeric(5, 2, 0, 12345), 0, 581, 0, 8, SQL_C_SBIGINT, 581, 0, i64(-123), 0, ""},
    {"struct of 10^20 at scale 5", SQL_C_NUMERIC, numeric(21, 5, 1, 0x6BC75E2D63100000ULL, 5), 0, 581, 0, 8, SQL_C_SBIGINT, 581, 0, i64(1000000000000000LL), 0, ""},
    {"struct of 10^20 at scale 0", SQL_C_NUMERIC, numeric(21, 0, 1, 0x6BC75E2D63100000ULL, 5), 0, 581, 0, 8, SQL_C_SBIGINT, 581, 0, "", -1, "22003"},
    {"struct too large for integer", SQL_C_NUMERIC, numeric(10, 0, 1, 3000000000ULL), 0, 497, 0, 4, SQL_C_SLONG, 497, 0, "", -1, "22003"},
    {"struct 12.5 to integer", SQL_C_NUMERIC, numeric(3, 1, 1, 125), 0, 497, 0, 4, SQL_C_SLONG, 497, 0, i32(12), 0, ""},
    {"struct to double", SQL_C_NUMERIC, numeric(5, 2, 0, 12345), 0, 481, 0, 8, SQL_C_DOUBLE, 481, 0, f64(-123.45), 0, ""},
    {"tinyint travels as one character", SQL_C_UTINYINT, i8(200), 0, 453, 0, 1, SQL_C_STINYINT, 453, 0, i8(200), 0, ""},
    {"double 2.5 to tinyint", SQL_C_DOUBLE, f64(2.5), 0, 453, 0, 1, SQL_C_STINYINT, 453, 0, i8(3), 0, ""},
    {"long to boolean", SQL_C_LONG, i32(7), 0, 32765, 0, 1, SQL_C_BIT, 32765, 0, i8(1), 0, ""},
    {"long 77 to char(10)", SQL_C_LONG, i32(77), 0, 453, 0, 10, SQL_C_CHAR, 453, 0, "77", 0, ""},
    {"double to varchar(10)", SQL_C_DOUBLE, f64(-1.25), 0, 449, 0, 10, SQL_C_CHAR, 453, 0, "-1.25", 0, ""},
    {"long to nchar(10)", SQL_C_LONG, i32(-5), 0, 453, 0, 10, SQL_C_WCHAR, 453, 0, "-5", 0, ""},
    {"long too long for char(3)", SQL_C_LONG, i32(123456), 0, 453, 0, 3, SQL_C_CHAR, 453, 0, "", -1, "22001"},
    {"struct to a text parameter", SQL_C_NUMERIC, numeric(3, 0, 1, 5), 0, 453, 0, 10, SQL_C_CHAR, 453, 0, "", -1, "07006"},
    // The application's C type says the signedness of its cell.
    {"stinyint -25 to integer", SQL_C_STINYINT, i8(-25), 0, 497, 0, 4, SQL_C_SLONG, 497, 0, i32(-25), 0, ""},
    {"tinyint -25 to numeric(18,2)", SQL_C_TINYINT, i8(-25), 0, 581, -2, 8, SQL_C_SBIGINT, 581, -2, i64(-2500), 0, ""},
    {"utinyint 200 to integer", SQL_C_UTINYINT, i8(200), 0, 497, 0, 4, SQL_C_SLONG, 497, 0, i32(200), 0, ""},
    {"ushort 60000 to integer", SQL_C_USHORT, i16(60000), 0, 497, 0, 4, SQL_C_SLONG, 497, 0, i32(60000), 0, ""},
    {"ushort 60000 to smallint", SQL_C_USHORT, i16(60000), 0, 501, 0, 2, SQL_C_SSHORT, 501, 0, "", -1, "22003"},
    {"ulong 4000000000 to bigint", SQL_C_ULONG, i32(4000000000LL), 0, 581, 0, 8, SQL_C_SBIGINT, 581, 0, i64(4000000000LL), 0, ""},
    {"ubigint 2^63 to double", SQL_C_UBIGINT, i64(INT64_MIN), 0, 481, 0, 8, SQL_C_DOUBLE, 481, 0, f64(9223372036854775808.0), 0, ""},
    {"ubigint 2^63 to bigint", SQL_C_UBIGINT, i64(INT64_MIN), 0, 581, 0, 8, SQL_C_SBIGINT, 581, 0, "", -1, "22003"},
    {"ubigint 2^64-1 to char(30)", SQL_C_UBIGINT, i64(-1), 0, 453, 0, 30, SQL_C_CHAR, 453, 0, "18446744073709551615", 0, ""},
    {"ushort 60000 to char(10)", SQL_C_USHORT, i16(60000), 0, 453, 0, 10, SQL_C_CHAR, 453, 0, "60000", 0, ""},
};

class NumericSends : public ConvertTest, public ::testing::WithParamInterface<SendCase> {};

TEST_P(NumericSends, RetypesAndWritesTheParameter)
{
    const SendCase& c = GetParam();
    ServerCell* target = parameter(c.sqltype, c.sqlscale, c.sqllen, c.conciseType, c.sqllen);
    // The third argument is the application's indicator; 0 marks the value as present, where
    // SQL_NULL_DATA would send a NULL.
    DescRecord* from = value(c.cType, c.value, 0, c.cScale);
    EXPECT_EQ(run(from, &target->record), c.rc);
    EXPECT_EQ(statement.states(), c.states);
    // Retyping happens inside run, when the conversion is chosen, so these two checks hold for
    // refused values as well as stored ones.
    EXPECT_EQ(target->var.sqltype, c.sentType);
    EXPECT_EQ(target->var.sqlscale, c.sentScale);
    // A pair without a conversion is refused without the NULL indicator being checked here. The
    // rows failing with 22003 or 22001 do expect 0. The state is wrapped in std::string because !=
    // on two char pointers would compare addresses.
    if (std::string(c.states) != "07006") {
        EXPECT_EQ(target->indicator, 0) << "the server's indicator says not NULL";
    }
    // An empty sent marks a refused row; there the first byte of the slot must still hold the
    // pattern.
    if (!c.sent.empty()) {
        // Building a std::string from a null pointer is undefined, so the test ends here instead.
        ASSERT_NE(target->var.sqldata, nullptr);
        EXPECT_EQ(std::string(target->var.sqldata, c.sent.size()), c.sent);
        // Text sets sqllen to the number of characters sent, 77 in a char(10) giving 2. The other
        // types have a fixed width, so for them the byte just after the value is checked instead.
        if (target->var.sqltype == 453)
            EXPECT_EQ(target->var.sqllen, static_cast<short>(c.sent.size()));
        else
            EXPECT_EQ(static_cast<unsigned char>(target->data[c.sent.size()]), pattern);
    } else {
        EXPECT_EQ(static_cast<unsigned char>(target->data[0]), pattern) << "nothing was sent";
    }
}

// Works like caseName, with long to numeric(9,2) at index 0 becoming long_to_numeric_9_2__0.
std::string sendName(const ::testing::TestParamInfo<SendCase>& info)
{
    std::string name;
    for (const char* p = info.param.name; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name + "_" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(Parameters, NumericSends, ::testing::ValuesIn(sendCases), sendName);

// An application NULL sets the server's NULL indicator and writes nothing else; a later value
// clears it again.
TEST_F(NumericConversions, ParameterNullThenValue)
{
    ServerCell* target = parameter(453, 0, 10, SQL_C_CHAR, 10);
    DescRecord* from = value(SQL_C_LONG, i32(77), SQL_NULL_DATA);
    // The conversion is chosen once and called twice, as for a statement executed again with the
    // same binding. It must therefore read the application's indicator at each call and not when
    // it is chosen.
    ConversionFunction conversion = convert.getAdressFunction(from, &target->record);
    EXPECT_EQ((convert.*conversion)(from, &target->record), 0);
    EXPECT_EQ(target->indicator, -1);
    EXPECT_EQ(static_cast<unsigned char>(target->data[0]), pattern);

    *static_cast<SQLLEN*>(from->indicatorPtr) = 0;
    EXPECT_EQ((convert.*conversion)(from, &target->record), 0);
    // The second call has to write 0 here itself; if it wrote only the text, the -1 of the first
    // call would still mark 77 as NULL.
    EXPECT_EQ(target->indicator, 0);
    EXPECT_EQ(std::string(target->var.sqldata, 2), "77");
    // Shortened from the described 10 to the two characters of 77, since no terminator marks the
    // end.
    EXPECT_EQ(target->var.sqllen, 2);
}

// No number is ever written as text into the 8-byte id slot of an array or blob parameter.
TEST_F(NumericConversions, NumberToArrayParameterIsRefused)
{
    ServerCell* target = parameter(541, 0, 8, SQL_C_CHAR, 30);
    // With this field set the conversion must be refused, although the concise type SQL_C_CHAR
    // alone lets a long go out as text, as the char(10) row of the table shows.
    target->record.isBlobOrArray = 540;
    DescRecord* from = value(SQL_C_LONG, i32(123));
    EXPECT_EQ(run(from, &target->record), -1);
    EXPECT_EQ(statement.states(), "07006");
    // All eight id bytes are compared, since the text 123 would change just the first three.
    EXPECT_EQ(std::string(target->data, 8), std::string(8, static_cast<char>(pattern)));
}

}  // namespace
