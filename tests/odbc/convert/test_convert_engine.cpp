// The conversion engine itself: bind offsets, pairs without a conversion, the retyping of
// server parameters, the bookmark column and the powers of ten.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/support/ConvertTestSupport.h"

using namespace converttest;
using TessaleoLibrary::listScale;

namespace {

using ConvertEngine = ConvertTest;

TEST_F(ConvertEngine, FreshObjectAddsNothing)
{
    char cell[4];
    EXPECT_EQ(convert.getAdressBindDataTo(cell), cell);
    EXPECT_EQ(convert.getAdressBindIndTo(cell), cell);
    EXPECT_EQ(convert.getAdressBindDataFrom(cell), cell);
    EXPECT_EQ(convert.getAdressBindIndFrom(cell), cell);
}

// The offsets are read at each conversion: changing the cell moves the next one.
TEST_F(ConvertEngine, OffsetsFollowTheirCells)
{
    SQLLEN k = 16;
    convert.setBindOffsetPtrTo(&k, nullptr);
    char cell[64];
    EXPECT_EQ(convert.getAdressBindDataTo(cell), cell + 16);
    EXPECT_EQ(convert.getAdressBindIndTo(cell), cell);
    EXPECT_EQ(convert.getAdressBindDataTo(nullptr), nullptr);
    k = 32;
    EXPECT_EQ(convert.getAdressBindDataTo(cell), cell + 32);
    k = -8;
    EXPECT_EQ(convert.getAdressBindDataTo(cell + 8), cell);

    // A conversion writes at the moved address, and its indicator at its own offset.
    DescRecord* from = column(SQL_C_SLONG, 0, i32(0x01020304));
    DescRecord* to = buffer(SQL_C_LONG);
    SQLLEN data = 8, ind = 0;
    convert.setBindOffsetPtrTo(&data, &ind);
    EXPECT_EQ(run(from, to), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes(to)) + 8, 4), i32(0x01020304));
    EXPECT_EQ(bytes(to)[0], pattern);
    EXPECT_EQ(indicator(to), 4);
    EXPECT_EQ(convert.getBindOffsetPtrTo(), &data);

    convert.setBindOffsetPtrTo(nullptr, nullptr);
    EXPECT_EQ(convert.getAdressBindDataTo(cell), cell);
}

TEST_F(ConvertEngine, SourceOffsetsMoveTheServerRow)
{
    DescRecord* from = column(SQL_C_SLONG, 0, i32(1) + i32(2));
    DescRecord* to = buffer(SQL_C_LONG);
    SQLLEN row = 4;
    convert.setBindOffsetPtrFrom(&row, nullptr);
    EXPECT_EQ(run(from, to), 0);
    EXPECT_EQ(written(to, 4), i32(2));
}

// Pairs without a conversion are chosen like any other and refused when they run.
TEST_F(ConvertEngine, PairsWithoutConversionAnswer07006)
{
    const struct {
        short serverType;
        short cType;
    } pairs[] = {{SQL_C_SLONG, SQL_C_TYPE_DATE}, {SQL_C_SSHORT, SQL_C_GUID},
                 {SQL_C_DOUBLE, SQL_C_TIMESTAMP}, {SQL_C_SLONG, SQL_C_DEFAULT},
                 {SQL_C_SLONG, 6},               {SQL_C_FLOAT, SQL_C_NUMERIC}};
    for (const auto& pair : pairs) {
        SCOPED_TRACE(std::to_string(pair.serverType) + " -> " + std::to_string(pair.cType));
        statement.clearErrors();
        DescRecord* to = buffer(pair.cType);
        ConversionFunction conversion = convert.getAdressFunction(column(pair.serverType, 0, i32(1)), to);
        EXPECT_EQ(conversion, &OdbcConvert::notYetImplemented);
        EXPECT_EQ(statement.states(), "") << "nothing is posted at binding time";
        EXPECT_EQ(run(column(pair.serverType, 0, i32(1)), to), -1);
        EXPECT_EQ(statement.states(), "07006");
        EXPECT_EQ(touched(to), 0u);
        EXPECT_EQ(indicator(to), patternLength);
    }
}

// The XSQLVAR of a server parameter is retyped for the application's C type when the binding
// is made.
TEST_F(ConvertEngine, ParameterRetypedForTheCType)
{
    const struct {
        short conciseType;  // of the implementation record
        short scale;
        short sqltype;      // the XSQLVAR afterwards
        short sqlscale;
        short sqllen;
    } cases[] = {
        {SQL_C_CHAR, 0, 453, 0, 0},         {SQL_C_WCHAR, 0, 453, 0, 0},
        {SQL_C_SLONG, 2, 497, -2, 4},       {SQL_C_SSHORT, 1, 501, -1, 2},
        {SQL_C_SBIGINT, 4, 581, -4, 8},     {SQL_C_NUMERIC, 2, 581, -2, 8},
        {SQL_C_DOUBLE, 0, 481, 0, 8},       {SQL_C_FLOAT, 0, 483, 0, 4},
        {SQL_C_TYPE_DATE, 0, 571, 0, 4},    {SQL_C_TYPE_TIME, 0, 561, 0, 4},
        {SQL_C_TYPE_TIMESTAMP, 0, 511, 0, 8}, {SQL_C_STINYINT, 0, 453, 0, 1},
        {SQL_C_BIT, 0, 32765, 0, 1},        {SQL_C_BINARY, 0, 521, 0, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.conciseType);
        // Described as a nullable BLOB, so that every retyping shows.
        ServerCell* target = parameter(521, 0, 8, c.conciseType);
        target->record.scale = c.scale;
        convert.getAdressFunction(value(SQL_C_LONG, i32(1)), &target->record);
        EXPECT_EQ(target->var.sqltype, c.sqltype);
        EXPECT_EQ(target->var.sqlscale, c.sqlscale);
        EXPECT_EQ(target->var.sqllen, c.sqllen);
    }
}

// The bookmark column: the statement's 32-bit row number read into the type the application
// bound, and setZeroColumn writing row + 1 at the width of that type.
TEST_F(ConvertEngine, BookmarkColumn)
{
    const struct {
        short cType;
        std::string expected;
    } cases[] = {{SQL_C_BINARY, i32(8)}, {SQL_C_ULONG, i32(8)}, {SQL_C_BOOKMARK, i64(8)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cType);
        DescRecord* from = column(c.cType, 0, i32(8));
        from->isZeroColumn = true;
        DescRecord* to = buffer(c.cType, 4);
        to->isZeroColumn = true;
        EXPECT_EQ(run(from, to), 0);
        EXPECT_EQ(written(to, c.expected.size()), c.expected);
        EXPECT_EQ(touched(to), c.expected.size());
        EXPECT_EQ(indicator(to), static_cast<SQLLEN>(c.expected.size()));

        DescRecord* zero = buffer(c.cType);
        SQLLEN offset = 16;
        convert.setBindOffsetPtrTo(&offset, nullptr);
        convert.setZeroColumn(zero, 41);
        convert.setBindOffsetPtrTo(nullptr, nullptr);
        std::string expected = c.expected.size() == 8 ? i64(42) : i32(42);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes(zero)) + 16, expected.size()),
                  expected);
        EXPECT_EQ(touched(zero), 16 + expected.size());
        EXPECT_EQ(indicator(zero), static_cast<SQLLEN>(expected.size()));
    }
    // A bookmark bound as a type that cannot hold it has no conversion.
    DescRecord* from = column(SQL_C_DOUBLE, 0, i32(8));
    from->isZeroColumn = true;
    EXPECT_EQ(convert.getAdressFunction(from, buffer(SQL_C_DOUBLE)), &OdbcConvert::notYetImplemented);
}

TEST_F(ConvertEngine, PowersOfTen)
{
    int64_t power = 1;
    for (int i = 0; i <= 18; ++i) {
        EXPECT_EQ(listScale[i], power) << i;
        if (i < 18)
            power *= 10;
    }
    EXPECT_EQ(listScale[18], 1000000000000000000LL);
}

}  // namespace
