// Server text (VARCHAR, CHAR, catalog VARCHAR) read into narrow, wide and binary buffers piece
// by piece: the sequence of pieces, lengths and return codes, values reassembled across buffer
// sizes, multibyte characters and surrogate pairs kept whole, bound columns, rows changing,
// NULLs, and the catalog reader's trimmed text.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/ReadTestSupport.h"

using namespace readtest;

namespace {

constexpr short charType = 452;
constexpr short varcharType = 448;
constexpr int utf8Set = 4;
constexpr int noneSet = 0;

class TextReadTest : public ReadTest {};

// One call of the column's conversion into the buffer, the buffer refilled first.
struct Call {
    int code;
    std::string states;
};

}  // namespace

TEST_F(TextReadTest, VarcharInSixBytePiecesThenNoDataThenStartsOver)
{
    DescRecord* column = textColumn(varcharType, noneSet, 20, "HELLO WORLD");
    AppBuffer& out = buffer(SQL_C_CHAR, 6);
    ConversionFunction read = choose(column, &out.record);
    struct Step {
        int code;
        std::string text;  // with its terminator
        SQLLEN length;
        const char* states;
    };
    const std::vector<Step> steps = {
        {1, std::string("HELLO\0", 6), 11, "01004"},
        {1, std::string(" WORL\0", 6), 6, "01004"},
        {0, std::string("D\0", 2), 1, ""},
        {SQL_NO_DATA, "", 0, ""},
        {1, std::string("HELLO\0", 6), 11, "01004"},
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        out.refill();
        statement.clearErrors();
        EXPECT_EQ(steps[i].code, call(read, column, &out.record));
        EXPECT_EQ(steps[i].states, statement.states());
        if (steps[i].code == SQL_NO_DATA)
            continue;
        EXPECT_EQ(steps[i].text, out.written(steps[i].text.size()));
        EXPECT_EQ(steps[i].length, out.indicator);
        EXPECT_TRUE(out.guardIntact(6));
    }
}

TEST_F(TextReadTest, EmptyVarcharIsOneEmptyPieceThenNoData)
{
    DescRecord* column = textColumn(varcharType, noneSet, 20, "");
    AppBuffer& out = buffer(SQL_C_CHAR, 8);
    ConversionFunction read = choose(column, &out.record);
    EXPECT_EQ(0, call(read, column, &out.record));
    EXPECT_EQ(0, out.indicator);
    EXPECT_EQ(0, out.bytes[0]);
    EXPECT_EQ(SQL_NO_DATA, call(read, column, &out.record));

    // Wide: the empty text is one 0 unit.
    DescRecord* again = textColumn(varcharType, utf8Set, 20, "");
    AppBuffer& wide = buffer(SQL_C_WCHAR, 8);
    ConversionFunction readWide = choose(again, &wide.record);
    EXPECT_EQ(0, call(readWide, again, &wide.record));
    EXPECT_EQ(0, wide.indicator);
    EXPECT_EQ(std::string(2, '\0'), wide.written(2));
    EXPECT_TRUE(wide.guardIntact(2));
    EXPECT_EQ(SQL_NO_DATA, call(readWide, again, &wide.record));
}

// A buffer too small for one unit never ends a read with SQL_SUCCESS: it is told the length
// with "01004" and the read stays where it was.
TEST_F(TextReadTest, BuffersTooSmallForAUnitAreReportedCutAndTheReadStaysPut)
{
    struct Case {
        const char* name;
        short cType;
        SQLLEN bufferLength;
        SQLLEN length;
        size_t written;  // bytes the call may write (the terminator)
    };
    const std::vector<Case> cases = {
        {"narrow 0", SQL_C_CHAR, 0, 5, 0},
        {"narrow 1", SQL_C_CHAR, 1, 5, 1},
        {"wide 0", SQL_C_WCHAR, 0, 10, 0},
        {"wide 1", SQL_C_WCHAR, 1, 10, 0},
        {"wide 3", SQL_C_WCHAR, 3, 10, 2},
        {"binary 0", SQL_C_BINARY, 0, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DescRecord* column = textColumn(varcharType, utf8Set, 20, "abcde");
        AppBuffer& out = buffer(c.cType, c.bufferLength);
        ConversionFunction read = choose(column, &out.record);
        for (int round = 0; round < 2; ++round) {
            out.refill();
            statement.clearErrors();
            EXPECT_EQ(1, call(read, column, &out.record));
            EXPECT_EQ("01004", statement.states());
            EXPECT_EQ(c.length, out.indicator);
            EXPECT_EQ(std::string(c.written, '\0'), out.written(c.written));
            EXPECT_TRUE(out.guardIntact(c.written));
        }
        // A buffer that holds the value then reads it whole, from its beginning.
        AppBuffer& whole = buffer(c.cType, 64);
        whole.record.conciseType = c.cType;
        EXPECT_EQ(0, call(read, column, &whole.record));
        EXPECT_EQ(c.length, whole.indicator);
    }
}

// Values reassembled from pieces of every buffer size: narrow, wide and binary targets, CHAR and
// VARCHAR sources, ASCII and multibyte text. Every length cell tells what was still to come
// before its piece; every piece but the last is "01004"; nothing is written past the buffer.
TEST_F(TextReadTest, PiecesReassembleForEveryBufferSize)
{
    const std::string ascii = "The quick brown fox jumps over the lazy dog 0123456789";
    const std::u32string mixed = U"h\u00e9llo w\u00f6rld \u20ac \U0001F600 \u4e2d\u6587 end";
    struct Source {
        const char* name;
        short sqltype;
        int charset;
        int characters;
        std::string value;        // stored bytes (a CHAR is padded to its characters)
        std::string narrow;       // what narrow and binary reads deliver
        std::string wide;         // what wide reads deliver (UTF-16 bytes)
    };
    std::u32string mixedPadded = mixed + std::u32string(3, U' ');
    const std::vector<Source> sources = {
        {"varchar none", varcharType, noneSet, 60, ascii, ascii, utf16(std::u32string(ascii.begin(), ascii.end()))},
        {"varchar utf8", varcharType, utf8Set, 30, utf8(mixed), utf8(mixed), utf16(mixed)},
        {"char utf8", charType, utf8Set, static_cast<int>(mixed.size()) + 3, utf8(mixed),
         utf8(mixedPadded), utf16(mixedPadded)},
    };
    for (const Source& source : sources) {
        for (short cType : {SQL_C_CHAR, SQL_C_WCHAR, SQL_C_BINARY}) {
            const bool wide = cType == SQL_C_WCHAR;
            const bool terminated = cType != SQL_C_BINARY;
            const std::string& expected = wide ? source.wide : source.narrow;
            const SQLLEN exact = static_cast<SQLLEN>(expected.size());
            // The smallest buffers that hold a unit and a terminator (a surrogate pair is two
            // units); the smaller ones are the test above.
            std::vector<SQLLEN> sizes = {17, exact, exact + 1, exact + 2};
            if (wide)
                sizes.insert(sizes.begin(), {6, 7});
            else if (terminated)
                sizes.insert(sizes.begin(), {2, 3});
            else
                sizes.insert(sizes.begin(), {1, 2});
            for (SQLLEN size : sizes) {
                SCOPED_TRACE(std::string(source.name) + " c type " + std::to_string(cType) +
                             " buffer " + std::to_string(size));
                DescRecord* column = textColumn(source.sqltype, source.charset,
                                                source.characters, source.value);
                AppBuffer& out = buffer(cType, size);
                Pieces pieces = readAll(column, out, wide ? 2 : 1, terminated, 5000);
                ASSERT_FALSE(pieces.codes.empty());
                EXPECT_EQ(SQL_NO_DATA, pieces.codes.back());
                EXPECT_EQ(expected, pieces.value);
                EXPECT_TRUE(pieces.guardsIntact);
                for (size_t i = 0; i + 1 < pieces.codes.size(); ++i)
                    EXPECT_EQ(i + 2 < pieces.codes.size() ? 1 : 0, pieces.codes[i]) << i;
                // Lengths: the bytes still to come before each piece, in the target's units.
                ASSERT_EQ(pieces.lengths.size() + 1, pieces.codes.size());
                EXPECT_EQ(exact, pieces.lengths.front());
                for (size_t i = 1; i < pieces.lengths.size(); ++i)
                    EXPECT_LT(pieces.lengths[i], pieces.lengths[i - 1]);
            }
        }
    }
}

// A CHAR(10) of a multibyte character set is padded to 40 bytes: its value is its 10
// characters, never the first 10 bytes.
TEST_F(TextReadTest, Utf8CharAndVarcharOfFourByteCharacters)
{
    const std::u32string full = U"\U0001F600\U0001F601\U0001F602\U0001F603\U0001F604"
                                U"\U0001F605\U0001F606\U0001F607\U0001F608\U0001F609";
    const std::u32string three = U"a\U0001F600b";
    struct Case {
        const char* name;
        short sqltype;
        std::u32string stored;
        std::u32string value;  // as read
    };
    const std::vector<Case> cases = {
        {"char(10) full", charType, full, full},
        {"char(10) three", charType, three, three + std::u32string(7, U' ')},
        {"varchar(10) full", varcharType, full, full},
        {"varchar(10) three", varcharType, three, three},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DescRecord* column = textColumn(c.sqltype, utf8Set, 10, utf8(c.stored));
        AppBuffer& narrow = buffer(SQL_C_CHAR, 100);
        EXPECT_EQ(0, call(choose(column, &narrow.record), column, &narrow.record));
        std::string bytes = utf8(c.value);
        EXPECT_EQ(static_cast<SQLLEN>(bytes.size()), narrow.indicator);
        EXPECT_EQ(bytes + std::string(1, '\0'), narrow.written(bytes.size() + 1));

        DescRecord* again = textColumn(c.sqltype, utf8Set, 10, utf8(c.stored));
        AppBuffer& wide = buffer(SQL_C_WCHAR, 100);
        EXPECT_EQ(0, call(choose(again, &wide.record), again, &wide.record));
        std::string units = utf16(c.value);
        EXPECT_EQ(static_cast<SQLLEN>(units.size()), wide.indicator);
        EXPECT_EQ(units + std::string(2, '\0'), wide.written(units.size() + 2));
    }
}

// Wide pieces end on whole characters: a buffer of room for 1 or 3 units delivers one pair per
// piece, never a high surrogate alone.
TEST_F(TextReadTest, SurrogatePairsAreNeverSplitBetweenPieces)
{
    const std::u32string text = U"\U0001F600x\U0001F601\U0001F602y";
    for (SQLLEN size : {6, 8, 10}) {
        SCOPED_TRACE(size);
        DescRecord* column = textColumn(varcharType, utf8Set, 20, utf8(text));
        AppBuffer& out = buffer(SQL_C_WCHAR, size);
        ConversionFunction read = choose(column, &out.record);
        std::string all;
        for (int calls = 0; calls < 20; ++calls) {
            out.refill();
            int code = call(read, column, &out.record);
            if (code == SQL_NO_DATA)
                break;
            ASSERT_TRUE(code == 0 || code == 1);
            size_t units = 0;
            while (out.bytes[2 * units] || out.bytes[2 * units + 1])
                ++units;
            ASSERT_GT(units, 0u);
            SQLWCHAR last;
            std::memcpy(&last, &out.bytes[2 * (units - 1)], 2);
            EXPECT_FALSE(last >= 0xD800 && last <= 0xDBFF);
            all += out.written(2 * units);
        }
        EXPECT_EQ(utf16(text), all);
    }
    // Room for one unit cannot hold a pair: cut, with nothing delivered, and no progress.
    DescRecord* column = textColumn(varcharType, utf8Set, 20, utf8(U"\U0001F600"));
    AppBuffer& out = buffer(SQL_C_WCHAR, 4);
    ConversionFunction read = choose(column, &out.record);
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(1, call(read, column, &out.record));
        EXPECT_EQ(4, out.indicator);
        EXPECT_EQ(std::string(2, '\0'), out.written(2));
    }
}

TEST_F(TextReadTest, WideVarcharOfTwoByteCharactersInSixBytes)
{
    DescRecord* column = textColumn(varcharType, utf8Set, 10, utf8(U"\u00e9\u00e8\u00ea"));
    AppBuffer& out = buffer(SQL_C_WCHAR, 6);
    ConversionFunction read = choose(column, &out.record);
    EXPECT_EQ(1, call(read, column, &out.record));
    EXPECT_EQ(6, out.indicator);
    EXPECT_EQ(utf16(U"\u00e9\u00e8") + std::string(2, '\0'), out.written(6));
    out.refill();
    EXPECT_EQ(0, call(read, column, &out.record));
    EXPECT_EQ(2, out.indicator);
    EXPECT_EQ(utf16(U"\u00ea") + std::string(2, '\0'), out.written(4));
    EXPECT_EQ(SQL_NO_DATA, call(read, column, &out.record));
}

// Bound columns receive the value from its beginning at every row and leave the state of
// SQLGetData alone.
TEST_F(TextReadTest, BoundColumnsStartAtTheBeginningAndLeaveSqlGetDataAlone)
{
    DescRecord* column = textColumn(varcharType, noneSet, 20, "ABCDEFG");
    AppBuffer& bound = buffer(SQL_C_CHAR, 4);
    ConversionFunction read = choose(column, &bound.record);
    convert.boundColumnMode = true;
    for (int row = 0; row < 2; ++row) {
        bound.refill();
        statement.clearErrors();
        EXPECT_EQ(1, call(read, column, &bound.record));
        EXPECT_EQ("01004", statement.states());
        EXPECT_EQ(std::string("ABC\0", 4), bound.written(4));
        EXPECT_EQ(7, bound.indicator);
    }
    convert.boundColumnMode = false;
    AppBuffer& got = buffer(SQL_C_CHAR, 64);
    ConversionFunction getData = choose(column, &got.record);
    EXPECT_EQ(0, call(getData, column, &got.record));
    EXPECT_EQ(std::string("ABCDEFG\0", 8), got.written(8));

    // An empty value bound first is still one empty piece for SQLGetData.
    DescRecord* empty = textColumn(varcharType, noneSet, 20, "");
    convert.boundColumnMode = true;
    EXPECT_EQ(0, call(read, empty, &bound.record));
    convert.boundColumnMode = false;
    EXPECT_EQ(0, call(getData, empty, &got.record));
    EXPECT_EQ(0, got.indicator);
    EXPECT_EQ(SQL_NO_DATA, call(getData, empty, &got.record));
}

TEST_F(TextReadTest, AnotherRowStartsTheReadAgain)
{
    DescRecord* column = textColumn(varcharType, noneSet, 20, "ABCDEFG");
    AppBuffer& out = buffer(SQL_C_CHAR, 4);
    ConversionFunction read = choose(column, &out.record);
    EXPECT_EQ(1, call(read, column, &out.record));
    EXPECT_EQ(1, call(read, column, &out.record));
    EXPECT_EQ(std::string("DEF\0", 4), out.written(4));
    ++statement.row;
    EXPECT_EQ(1, call(read, column, &out.record));
    EXPECT_EQ(std::string("ABC\0", 4), out.written(4));
    EXPECT_EQ(7, out.indicator);
}

TEST_F(TextReadTest, NullsGiveTheNullIndicatorAndAnEmptyText)
{
    for (short cType : {SQL_C_CHAR, SQL_C_WCHAR, SQL_C_BINARY}) {
        SCOPED_TRACE(cType);
        for (short sqltype : {charType, varcharType}) {
            DescRecord* column = textColumn(sqltype, utf8Set, 10, "x", true);
            AppBuffer& out = buffer(cType, 16);
            EXPECT_EQ(0, call(choose(column, &out.record), column, &out.record));
            EXPECT_EQ(SQL_NULL_DATA, out.indicator);
            size_t zeroed = cType == SQL_C_WCHAR ? 2 : 1;
            EXPECT_EQ(std::string(zeroed, '\0'), out.written(zeroed));
            EXPECT_TRUE(out.guardIntact(zeroed));
        }
    }
}

// Catalog text: trailing blanks go, every call starts from the beginning, and the length told
// is the whole text's even when the buffer held less.
TEST_F(TextReadTest, CatalogTextIsTrimmedAndTellsItsWholeLength)
{
    bool catalog = true;
    OdbcConvert catalogConvert(&statement, &catalog);
    struct Case {
        const char* name;
        std::string stored;
        short cType;
        SQLLEN bufferLength;
        std::string expected;  // terminator included
        SQLLEN length;
        int code;
    };
    const std::vector<Case> cases = {
        {"trimmed", "EMPLOYEE      ", SQL_C_CHAR, 32, std::string("EMPLOYEE\0", 9), 8, 0},
        {"all blank", "     ", SQL_C_CHAR, 32, std::string(1, '\0'), 0, 0},
        {"cut", "EMPLOYEE   ", SQL_C_CHAR, 5, std::string("EMPL\0", 5), 8, 1},
        {"no room", "EMPLOYEE", SQL_C_CHAR, 1, std::string(1, '\0'), 8, 1},
        {"wide", "EMPLOYEE  ", SQL_C_WCHAR, 32, converttest::wide("EMPLOYEE"), 16, 0},
        {"wide cut", "EMPLOYEE", SQL_C_WCHAR, 10, converttest::wide("EMPL"), 16, 1},
        {"wide multibyte", utf8(U"CAF\u00c9 "), SQL_C_WCHAR, 32,
         utf16(U"CAF\u00c9") + std::string(2, '\0'), 8, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DescRecord* column = textColumn(varcharType, utf8Set, 31, c.stored);
        AppBuffer& out = buffer(c.cType, c.bufferLength);
        ConversionFunction read = catalogConvert.getAdressFunction(column, &out.record);
        EXPECT_TRUE(read == (c.cType == SQL_C_CHAR ? &OdbcConvert::convVarStringSystemToString
                                                   : &OdbcConvert::convVarStringSystemToStringW));
        for (int round = 0; round < 2; ++round) {
            out.refill();
            statement.clearErrors();
            EXPECT_EQ(c.code, (catalogConvert.*read)(column, &out.record));
            EXPECT_EQ(c.code ? "01004" : "", statement.states());
            EXPECT_EQ(c.length, out.indicator);
            EXPECT_EQ(c.expected, out.written(c.expected.size()));
            EXPECT_TRUE(out.guardIntact(c.expected.size()));
        }
    }
}

// Which reader a text column gets, by its type and the target's.
TEST_F(TextReadTest, TextColumnsChooseTheirReaders)
{
    struct Case {
        const char* name;
        short sqltype;
        short recordType;
        short conciseType;
        short cType;
        ConversionFunction expected;
    };
    using C = OdbcConvert;
    const std::vector<Case> cases = {
        {"varchar as char", varcharType, SQL_VARCHAR, SQL_C_CHAR, SQL_C_CHAR, &C::convVarStringToString},
        {"varchar as wchar", varcharType, SQL_VARCHAR, SQL_C_CHAR, SQL_C_WCHAR, &C::convVarStringToStringW},
        {"varchar as binary", varcharType, SQL_VARCHAR, SQL_C_CHAR, SQL_C_BINARY, &C::convVarStringToBinary},
        {"char as char", charType, SQL_CHAR, SQL_C_CHAR, SQL_C_CHAR, &C::convStringToString},
        {"char as wchar", charType, SQL_CHAR, SQL_C_CHAR, SQL_C_WCHAR, &C::convStringToStringW},
        {"char as binary", charType, SQL_CHAR, SQL_C_CHAR, SQL_C_BINARY, &C::convStringToBinary},
        // Text of a wide character set read as bytes delivers every byte, no terminator.
        {"wvarchar as binary", varcharType, SQL_WVARCHAR, SQL_C_WCHAR, SQL_C_BINARY, &C::convVarStringToBinary},
        {"wchar as binary", charType, SQL_WCHAR, SQL_C_WCHAR, SQL_C_BINARY, &C::convStringToBinary},
        {"wvarchar as char", varcharType, SQL_WVARCHAR, SQL_C_WCHAR, SQL_C_CHAR, &C::convVarStringToString},
        {"varchar as date", varcharType, SQL_VARCHAR, SQL_C_CHAR, SQL_C_TYPE_DATE, &C::convVarStringToTagDate},
        {"char as timestamp", charType, SQL_CHAR, SQL_C_CHAR, SQL_C_TIMESTAMP, &C::convStringToTagTimestamp},
        {"char as guid", charType, SQL_CHAR, SQL_C_CHAR, SQL_C_GUID, &C::notYetImplemented},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DescRecord* column = textColumn(c.sqltype, utf8Set, 10, "x");
        column->type = c.recordType;
        column->conciseType = c.conciseType;
        AppBuffer& out = buffer(c.cType, 16);
        EXPECT_TRUE(choose(column, &out.record) == c.expected);
    }
}

// Wide text ends where the column's converter stops (a NUL, a sequence UTF-8 refuses), with
// long runs of ASCII on either side; what comes after is not delivered, and the read ends.
TEST_F(TextReadTest, WideTextEndsWhereTheConverterStops)
{
    const std::string run(40, 'x');
    struct Case {
        const char* name;
        std::string stored;
        std::u32string delivered;
    };
    const std::vector<Case> cases = {
        {"nul", run + std::string("ab\0cd", 5) + run, std::u32string(40, U'x') + U"ab"},
        {"bad byte", run + "\xC3\xA9" + "z\xFFq" + run, std::u32string(40, U'x') + U"\u00e9z"},
        {"cut sequence", run + "\xE2\x82", std::u32string(40, U'x')},
        {"lone continuation", "\x80" + run, U""},
        {"whole", run + "\xE2\x82\xAC" + run, std::u32string(40, U'x') + U"\u20ac" +
                                                std::u32string(40, U'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DescRecord* column = textColumn(varcharType, utf8Set, 100, c.stored);
        AppBuffer& out = buffer(SQL_C_WCHAR, 400);
        ConversionFunction read = choose(column, &out.record);
        EXPECT_EQ(0, call(read, column, &out.record));
        const std::string units = utf16(c.delivered);
        EXPECT_EQ(static_cast<SQLLEN>(units.size()), out.indicator);
        EXPECT_EQ(units + std::string(2, '\0'), out.written(units.size() + 2));
        EXPECT_EQ(SQL_NO_DATA, call(read, column, &out.record));
    }
}
