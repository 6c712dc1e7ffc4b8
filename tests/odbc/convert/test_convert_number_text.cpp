// Numbers read as narrow text, wide text and 2-byte units: the decimal point placed by the
// column's scale, the capacity rules (a cut fraction is "01004" with the full length, a cut
// integer part "22003", a zero-length buffer told the length it needs), NULLs.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/ConvertTestSupport.h"

using namespace converttest;

namespace {

// Checks how numbers become text inside a buffer of limited size. Each table row names a column
// value, a target type and a buffer length; the parameterised test builds both sides from it, runs
// the conversion and compares return code, posted state, stored bytes and indicator. These belong
// together: a text that fits returns 0, a cut one returns 1 and still reports its full length, and
// a refused one returns -1 and leaves buffer and indicator alone. Two plain tests cover server
// NULLs and a missing buffer, which the table leaves out.
struct TextCase {
    const char* name;
    short serverType;
    short serverScale;
    std::string value;
    short cType;
    SQLLEN bufferLength;
    std::string expected;  // bytes stored (terminator included); "" for none
    // Length in bytes of the whole text without its terminator, even when less was stored: 123.45
    // cut to 123 still reports 6, and its wide form reports 12.
    SQLLEN indicator;
    int rc;
    const char* states;
};

// Rows refused with 22003 expect the cell to keep its earlier content, so no length is reported
// for a text that was not stored.
constexpr SQLLEN unchanged = patternLength;

// With 6 bytes, 123.45 keeps 123.4 and the terminator. With 5 the cut would fall right after the
// point, so the point goes too and 123 is stored, the same as with 4. With 3 only 12 would fit,
// which is a different number, hence 22003. Wide capacity is rounded down to whole units, so 9
// bytes act like 8 and 1 byte acts like none. The binary rows need no terminator, so 6 bytes hold
// all of 255. The exponent form 1e+020 is refused rather than cut.
const std::vector<TextCase> textCases = {
    // Scales and signs.
    {"integer 0", SQL_C_SLONG, 0, i32(0), SQL_C_CHAR, 32, text("0"), 1, 0, ""},
    {"numeric 0 at scale 2", SQL_C_SLONG, 2, i32(0), SQL_C_CHAR, 32, text("0"), 1, 0, ""},
    {"numeric(9,2) 5", SQL_C_SLONG, 2, i32(5), SQL_C_CHAR, 32, text(".05"), 3, 0, ""},
    {"numeric(9,2) 12", SQL_C_SLONG, 2, i32(12), SQL_C_CHAR, 32, text(".12"), 3, 0, ""},
    {"numeric(9,2) -12345", SQL_C_SLONG, 2, i32(-12345), SQL_C_CHAR, 32, text("-123.45"), 7, 0, ""},
    {"scale 3 -7", SQL_C_SLONG, 3, i32(-7), SQL_C_CHAR, 32, text("-.007"), 5, 0, ""},
    {"integer 120", SQL_C_SLONG, 0, i32(120), SQL_C_CHAR, 32, text("120"), 3, 0, ""},
    {"numeric(4,3) as smallint", SQL_C_SSHORT, 3, i16(1234), SQL_C_CHAR, 32, text("1.234"), 5, 0, ""},
    {"smallint scale 6", SQL_C_SSHORT, 6, i16(1234), SQL_C_CHAR, 32, text("***"), 3, 0, ""},
    {"bigint scale 18", SQL_C_SBIGINT, 18, i64(1), SQL_C_CHAR, 32, text(".000000000000000001"), 19, 0, ""},
    {"bigint scale 19", SQL_C_SBIGINT, 19, i64(1), SQL_C_CHAR, 32, text("***"), 3, 0, ""},
    {"bigint scale -1", SQL_C_SBIGINT, -1, i64(1), SQL_C_CHAR, 32, text("***"), 3, 0, ""},
    {"bigint min", SQL_C_SBIGINT, 0, i64(INT64_MIN), SQL_C_CHAR, 32, text("-9223372036854775808"), 20, 0, ""},
    {"bigint min at scale 4", SQL_C_SBIGINT, 4, i64(INT64_MIN), SQL_C_CHAR, 32, text("-922337203685477.5808"), 21, 0, ""},
    {"tinyint 200", SQL_C_STINYINT, 0, i8(200), SQL_C_CHAR, 32, text("200"), 3, 0, ""},
    {"tinyint scale 4", SQL_C_STINYINT, 4, i8(5), SQL_C_CHAR, 32, text("***"), 3, 0, ""},
    {"double 123.456", SQL_C_DOUBLE, 0, f64(123.456), SQL_C_CHAR, 32, text("123.456"), 7, 0, ""},
    {"double -0.5", SQL_C_DOUBLE, 0, f64(-0.5), SQL_C_CHAR, 32, text("-0.5"), 4, 0, ""},
    {"double 1e20", SQL_C_DOUBLE, 0, f64(1e20), SQL_C_CHAR, 32, text("1e+020"), 6, 0, ""},
    {"real 0.1", SQL_C_FLOAT, 0, f32(0.1f), SQL_C_CHAR, 32, text("0.10000000149012"), 16, 0, ""},
    // Capacity: the whole text and its terminator.
    {"12345 in 6", SQL_C_SLONG, 0, i32(12345), SQL_C_CHAR, 6, text("12345"), 5, 0, ""},
    {"12345 in 5", SQL_C_SLONG, 0, i32(12345), SQL_C_CHAR, 5, "", unchanged, -1, "22003"},
    {"12345 in 4", SQL_C_SLONG, 0, i32(12345), SQL_C_CHAR, 4, "", unchanged, -1, "22003"},
    {"123.45 in 6", SQL_C_SLONG, 2, i32(12345), SQL_C_CHAR, 6, text("123.4"), 6, 1, "01004"},
    {"123.45 in 5", SQL_C_SLONG, 2, i32(12345), SQL_C_CHAR, 5, text("123"), 6, 1, "01004"},
    {"123.45 in 4", SQL_C_SLONG, 2, i32(12345), SQL_C_CHAR, 4, text("123"), 6, 1, "01004"},
    {"123.45 in 3", SQL_C_SLONG, 2, i32(12345), SQL_C_CHAR, 3, "", unchanged, -1, "22003"},
    {"-.05 in 3", SQL_C_SLONG, 2, i32(-5), SQL_C_CHAR, 3, "", unchanged, -1, "22003"},
    {"-.05 in 4", SQL_C_SLONG, 2, i32(-5), SQL_C_CHAR, 4, text("-.0"), 4, 1, "01004"},
    {"12345 in 0", SQL_C_SLONG, 0, i32(12345), SQL_C_CHAR, 0, "", 5, 1, "01004"},
    {"123.456 in 5", SQL_C_DOUBLE, 0, f64(123.456), SQL_C_CHAR, 5, text("123"), 7, 1, "01004"},
    {"123.456 in 3", SQL_C_DOUBLE, 0, f64(123.456), SQL_C_CHAR, 3, "", unchanged, -1, "22003"},
    {"1e+020 in 6", SQL_C_DOUBLE, 0, f64(1e20), SQL_C_CHAR, 6, "", unchanged, -1, "22003"},
    {"double in 0", SQL_C_DOUBLE, 0, f64(2.5), SQL_C_CHAR, 0, "", 3, 1, "01004"},
    // Wide text: capacity in 2-byte units, lengths in bytes.
    {"wide 12345", SQL_C_SLONG, 0, i32(12345), SQL_C_WCHAR, 64, wide("12345"), 10, 0, ""},
    {"wide 12345 in 8 bytes", SQL_C_SLONG, 0, i32(12345), SQL_C_WCHAR, 8, "", unchanged, -1, "22003"},
    {"wide 123.45 in 8 bytes", SQL_C_SLONG, 2, i32(12345), SQL_C_WCHAR, 8, wide("123"), 12, 1, "01004"},
    {"wide 123.45 in 9 bytes", SQL_C_SLONG, 2, i32(12345), SQL_C_WCHAR, 9, wide("123"), 12, 1, "01004"},
    {"wide 123.45 in 14 bytes", SQL_C_SLONG, 2, i32(12345), SQL_C_WCHAR, 14, wide("123.45"), 12, 0, ""},
    {"wide in 1 byte", SQL_C_SLONG, 0, i32(7), SQL_C_WCHAR, 1, "", 2, 1, "01004"},
    {"wide tinyint", SQL_C_STINYINT, 0, i8(200), SQL_C_WCHAR, 64, wide("200"), 6, 0, ""},
    {"wide smallint", SQL_C_SSHORT, 1, i16(-15), SQL_C_WCHAR, 64, wide("-1.5"), 8, 0, ""},
    {"wide bigint", SQL_C_SBIGINT, 0, i64(-1), SQL_C_WCHAR, 64, wide("-1"), 4, 0, ""},
    {"wide double", SQL_C_DOUBLE, 0, f64(0.25), SQL_C_WCHAR, 64, wide("0.25"), 8, 0, ""},
    {"wide double cut", SQL_C_DOUBLE, 0, f64(0.25), SQL_C_WCHAR, 6, wide("0"), 8, 1, "01004"},
    {"wide real", SQL_C_FLOAT, 0, f32(-2.5f), SQL_C_WCHAR, 64, wide("-2.5"), 8, 0, ""},
    // A 64-bit integer as 2-byte units without terminator.
    {"binary 255 in 16", SQL_C_SBIGINT, 0, i64(255), SQL_C_BINARY, 16, wide("255", false), 6, 0, ""},
    {"binary 255 in 6", SQL_C_SBIGINT, 0, i64(255), SQL_C_BINARY, 6, wide("255", false), 6, 0, ""},
    {"binary 255 in 4", SQL_C_SBIGINT, 0, i64(255), SQL_C_BINARY, 4, "", unchanged, -1, "22003"},
    {"binary 1.25 in 6", SQL_C_SBIGINT, 2, i64(125), SQL_C_BINARY, 6, wide("1.2", false), 8, 1, "01004"},
    {"binary 0", SQL_C_SBIGINT, 0, i64(0), SQL_C_BINARY, 16, wide("0", false), 2, 0, ""},
};

class NumberText : public ConvertTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(NumberText, StoresTheTextWithinTheBuffer)
{
    const TextCase& c = GetParam();
    DescRecord* to = buffer(c.cType, c.bufferLength);
    EXPECT_EQ(run(column(c.serverType, c.serverScale, c.value), to), c.rc);
    EXPECT_EQ(statement.states(), c.states);
    EXPECT_EQ(written(to, c.expected.size()), c.expected);
    EXPECT_EQ(touched(to), c.expected.size()) << "bytes past the text were written";
    // Checks the row as much as the code: an expected text longer than the buffer could otherwise
    // satisfy the comparisons above if the conversion overran by the same amount.
    EXPECT_LE(touched(to), static_cast<size_t>(c.bufferLength));
    EXPECT_EQ(indicator(to), c.indicator);
}

// GoogleTest accepts only letters, digits and underscores here and wants each name once. The index
// keeps names apart that differ just in punctuation: numeric(9,2) 5 at index 2 becomes
// numeric_9_2__5_2.
std::string textName(const ::testing::TestParamInfo<TextCase>& info)
{
    std::string name;
    for (const char* p = info.param.name; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name + "_" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(Numbers, NumberText, ::testing::ValuesIn(textCases), textName);

using NumberTextFrame = ConvertTest;

// A server NULL gives SQL_NULL_DATA and an empty text (a terminator only where it fits).
TEST_F(NumberTextFrame, NullGivesNullDataAndEmptyText)
{
    // The last two have no room for a terminator: zero bytes for narrow text, and one byte where a
    // wide terminator takes two.
    const struct {
        short cType;
        SQLLEN length;
        std::string expected;
    } targets[] = {{SQL_C_CHAR, 10, text("")}, {SQL_C_WCHAR, 10, wide("")},
                   {SQL_C_CHAR, 0, ""},        {SQL_C_WCHAR, 1, ""}};
    const short sources[] = {SQL_C_STINYINT, SQL_C_SSHORT, SQL_C_SLONG, SQL_C_SBIGINT,
                             SQL_C_FLOAT, SQL_C_DOUBLE};
    for (short source : sources) {
        for (const auto& target : targets) {
            SCOPED_TRACE(std::to_string(source) + " -> " + std::to_string(target.cType) +
                         " in " + std::to_string(target.length));
            DescRecord* to = buffer(target.cType, target.length);
            // The eight zero bytes cover the widest source type, and the final true marks the
            // column as NULL.
            EXPECT_EQ(run(column(source, 0, i64(0), true), to), 0);
            EXPECT_EQ(indicator(to), SQL_NULL_DATA);
            EXPECT_EQ(written(to, target.expected.size()), target.expected);
            EXPECT_EQ(touched(to), target.expected.size());
        }
    }
    // No state is cleared between the 24 pairs, so this one check covers them together, including
    // the targets too short for a terminator, where NULL gives no 01004.
    EXPECT_EQ(statement.states(), "");
}

// Without a buffer the indicator still tells the whole length.
TEST_F(NumberTextFrame, NullBufferReportsTheLength)
{
    DescRecord* to = buffer(SQL_C_CHAR, 0);
    // A null pointer differs from a zero-length buffer: 12345 in 0 bytes returns 1 with 01004,
    // while here the call returns 0 and posts nothing. The 7 is the length of -123.45.
    to->dataPtr = nullptr;
    EXPECT_EQ(run(column(SQL_C_SLONG, 2, i32(-12345)), to), 0);
    EXPECT_EQ(indicator(to), 7);
    EXPECT_EQ(statement.states(), "");
}

}  // namespace
