// Server text read into numeric C types: CHAR and VARCHAR columns, narrow and wide character
// sets, every numeric target with its range, text that is no number, exponents, NULLs, the
// application's scale, and reads that never pass the column's bytes or the length word.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "access/values/BinaryBlob.h"
#include "tests/support/ConvertTestSupport.h"

using namespace converttest;

namespace {

enum class Layout { Char, WideChar, VarChar, WideVarChar };

const char* layoutName(Layout layout)
{
    switch (layout) {
    case Layout::Char: return "CHAR";
    case Layout::WideChar: return "CHAR UTF8";
    case Layout::VarChar: return "VARCHAR";
    default: return "VARCHAR UTF8";
    }
}

class TextToNumbers : public ConvertTest {
protected:
    // A text column of the layout holding `text`: the row bytes (length word first for VARCHAR,
    // blank padding to `size` characters for CHAR) and the record as the IRD describes it.
    DescRecord* textColumn(Layout layout, const std::string& text, size_t size = 20)
    {
        bool varying = layout == Layout::VarChar || layout == Layout::WideVarChar;
        bool wide = layout == Layout::WideChar || layout == Layout::WideVarChar;
        std::string bytes;
        if (varying) {
            bytes = i16(static_cast<int>(text.size())) + text;
        } else {
            bytes = text;
            if (bytes.size() < size)
                bytes.append(size - bytes.size(), ' ');
            bytes += '\0';
        }
        short type = wide ? (varying ? SQL_WVARCHAR : SQL_WCHAR) : (varying ? SQL_VARCHAR : SQL_CHAR);
        DescRecord* record = column(wide ? SQL_C_WCHAR : SQL_C_CHAR, 0, bytes, false, type);
        record->length = static_cast<SQLLEN>(size);
        return record;
    }
};

constexpr Layout layouts[] = {Layout::Char, Layout::WideChar, Layout::VarChar, Layout::WideVarChar};

struct ReadCase {
    const char* text;
    short cType;
    std::string expected;
    SQLLEN indicator;
};

TEST_F(TextToNumbers, EveryLayoutReadsNumberLiterals)
{
    const std::vector<ReadCase> cases = {
        {"42", SQL_C_LONG, i32(42), 4},
        {"42", SQL_C_SLONG, i32(42), 4},
        {"  -12.7 ", SQL_C_SLONG, i32(-12), 4},
        {"3.99", SQL_C_SSHORT, i16(3), 2},
        {"-3.99", SQL_C_SHORT, i16(-3), 2},
        {"1.5E+3", SQL_C_SLONG, i32(1500), 4},
        {"15e-1", SQL_C_SBIGINT, i64(1), 8},
        {"9007199254740993", SQL_C_SBIGINT, i64(9007199254740993LL), 8},
        {"18446744073709551615", SQL_C_UBIGINT, bytesOf(static_cast<uint64_t>(-1)), 8},
        {"-128", SQL_C_STINYINT, i8(-128), 1},
        {"-5", SQL_C_TINYINT, i8(-5), 1},
        {"255", SQL_C_UTINYINT, i8(255), 1},
        {"65535", SQL_C_USHORT, i16(65535), 2},
        {"4294967295", SQL_C_ULONG, bytesOf(static_cast<uint32_t>(4294967295u)), 4},
        {"2.5", SQL_C_FLOAT, f32(2.5f), 4},
        {"-1e-2", SQL_C_DOUBLE, f64(-0.01), 8},
        {"0.1", SQL_C_DOUBLE, f64(0.1), 8},
        {"123456789.125", SQL_C_DOUBLE, f64(123456789.125), 8},
    };
    for (Layout layout : layouts) {
        for (const ReadCase& c : cases) {
            SCOPED_TRACE(std::string(layoutName(layout)) + " " + c.text);
            DescRecord* target = buffer(c.cType);
            EXPECT_EQ(run(textColumn(layout, c.text), target), 0);
            EXPECT_EQ(statement.states(), "");
            EXPECT_EQ(written(target, c.expected.size()), c.expected);
            EXPECT_EQ(touched(target), c.expected.size());
            EXPECT_EQ(indicator(target), c.indicator);
            statement.clearErrors();
        }
    }
}

TEST_F(TextToNumbers, TextThatIsNoNumberOrDoesNotFitIsRefused)
{
    struct Case {
        const char* text;
        short cType;
        const char* state;
    } cases[] = {
        {"abc", SQL_C_SLONG, "22018"},        {"12abc", SQL_C_SLONG, "22018"},
        {"1-2", SQL_C_SLONG, "22018"},        {"'42'", SQL_C_SLONG, "22018"},
        {"1,234.50", SQL_C_DOUBLE, "22018"},  {"", SQL_C_SLONG, "22018"},
        {"1e", SQL_C_DOUBLE, "22018"},        {"--1", SQL_C_SSHORT, "22018"},
        {"300", SQL_C_STINYINT, "22003"},     {"-129", SQL_C_TINYINT, "22003"},
        {"256", SQL_C_UTINYINT, "22003"},     {"32768", SQL_C_SSHORT, "22003"},
        {"-1", SQL_C_ULONG, "22003"},         {"2147483648", SQL_C_SLONG, "22003"},
        {"9223372036854775808", SQL_C_SBIGINT, "22003"},
        {"1e309", SQL_C_DOUBLE, "22003"},     {"3.5e38", SQL_C_FLOAT, "22003"},
        {"1e20", SQL_C_SBIGINT, "22003"},
    };
    for (Layout layout : layouts) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(layoutName(layout)) + " " + c.text);
            DescRecord* target = buffer(c.cType);
            EXPECT_EQ(run(textColumn(layout, c.text), target), -1);
            EXPECT_EQ(statement.states(), c.state);
            // No low-order bits and no number read up to the first odd character.
            EXPECT_EQ(touched(target), 0u);
            statement.clearErrors();
        }
    }
}

TEST_F(TextToNumbers, NullColumnsGiveNullAndZero)
{
    for (Layout layout : layouts) {
        SCOPED_TRACE(layoutName(layout));
        DescRecord* source = textColumn(layout, "42");
        *static_cast<short*>(source->indicatorPtr) = -1;
        DescRecord* target = buffer(SQL_C_SLONG);
        EXPECT_EQ(run(source, target), 0);
        EXPECT_EQ(indicator(target), SQL_NULL_DATA);
        EXPECT_EQ(written(target, 4), i32(0));
        EXPECT_EQ(statement.states(), "");
    }
}

TEST_F(TextToNumbers, ReadsStayInsideTheColumn)
{
    // A CHAR(3) column: the row bytes after the column are never read.
    DescRecord* narrow = column(SQL_C_CHAR, 0, "123456", false, SQL_CHAR);
    narrow->length = 3;
    DescRecord* target = buffer(SQL_C_SLONG);
    EXPECT_EQ(run(narrow, target), 0);
    EXPECT_EQ(written(target, 4), i32(123));

    // A VARCHAR's length word decides, never the bytes behind it.
    DescRecord* varying = column(SQL_C_CHAR, 0, i16(2) + "1234", false, SQL_VARCHAR);
    varying->length = 10;
    target = buffer(SQL_C_SLONG);
    EXPECT_EQ(run(varying, target), 0);
    EXPECT_EQ(written(target, 4), i32(12));

    // A length word beyond the column reads only the column's bytes.
    DescRecord* lying = column(SQL_C_CHAR, 0, i16(300) + "7777", false, SQL_VARCHAR);
    lying->length = 4;
    target = buffer(SQL_C_SLONG);
    EXPECT_EQ(run(lying, target), 0);
    EXPECT_EQ(written(target, 4), i32(7777));
}

TEST_F(TextToNumbers, TheApplicationScaleScalesTheValue)
{
    struct Case {
        const char* text;
        short cType, scale;
        std::string expected;
        const char* state;
    } cases[] = {
        {"123.45", SQL_C_SLONG, 2, i32(12345), ""},
        {"123.456", SQL_C_SLONG, 2, i32(12345), ""},
        {"1.5", SQL_C_DOUBLE, 1, f64(15), ""},
        {"21474836.48", SQL_C_SLONG, 2, "", "22003"},
        {"1", SQL_C_SLONG, 19, "", "HY104"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        DescRecord* target = buffer(c.cType, 64, c.scale);
        EXPECT_EQ(run(textColumn(Layout::VarChar, c.text), target), c.state[0] ? -1 : 0);
        EXPECT_EQ(statement.states(), c.state);
        EXPECT_EQ(written(target, c.expected.size()), c.expected);
        statement.clearErrors();
    }
}

TEST_F(TextToNumbers, OnlyServerTextIsReadAsNumbers)
{
    // An ARRAY column holds an id, not text: no conversion into numbers.
    DescRecord* array = textColumn(Layout::VarChar, "12");
    MorvexLibrary::BinaryBlob* blob = new MorvexLibrary::BinaryBlob;
    blob->blobType = MorvexLibrary::BinaryBlob::arrayBlob;
    array->dataBlobPtr = blob;
    DescRecord* target = buffer(SQL_C_SLONG);
    EXPECT_EQ(run(array, target), -1);
    EXPECT_EQ(statement.states(), "07006");
    statement.clearErrors();

    // Text into BIT, NUMERIC and GUID targets has no conversion here either.
    for (short cType : {SQL_C_BIT, SQL_C_NUMERIC, SQL_C_GUID}) {
        SCOPED_TRACE(cType);
        EXPECT_EQ(run(textColumn(Layout::Char, "1"), buffer(cType)), -1);
        EXPECT_EQ(statement.states(), "07006");
        statement.clearErrors();
    }
}

}  // namespace
