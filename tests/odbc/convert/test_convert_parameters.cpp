// Application text, wide text and bytes handed to server parameters: what the retyped XSQLVAR
// holds afterwards (type, length, where its data points, the bytes), for every server parameter
// type, with NULLs, lengths that are no lengths, bad and out-of-range text, truncation in the
// column's own units, date texts, array literals, pieces collected at execution, and blob
// parameters. The application's buffer is checked unchanged after every conversion.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "access/connection/Charsets.h"
#include "access/values/BinaryBlob.h"
#include "tests/support/ConvertTestSupport.h"

using namespace converttest;

namespace {

// A server parameter as the IPD describes it: XSQLVAR type (nullable code), scale, character
// set and bytes; the record's concise type and display size.
struct ParamSpec {
    // Used only to label failures: the table-driven test puts it into its trace together with the
    // case name.
    const char* name;
    // The type codes are odd because nullable XSQLVAR types are the base code plus one. The sqllen
    // counts bytes, not characters, and it is the limit at which text is cut.
    short sqltype, sqlscale, sqlsubtype, sqllen;
    short conciseType;
    short octetLength;
};

const ParamSpec smallintParam{"SMALLINT", 501, 0, 0, 2, SQL_C_SSHORT, 6};
const ParamSpec integerParam{"INTEGER", 497, 0, 0, 4, SQL_C_SLONG, 11};
const ParamSpec bigintParam{"BIGINT", 581, 0, 0, 8, SQL_C_SBIGINT, 19};
// The decimal column is a 4-byte integer with scale -2, yet the text "12.345" is still expected to
// go out whole: rounding to the scale is left to the server.
const ParamSpec numericParam{"NUMERIC(9,2)", 497, -2, 1, 4, SQL_C_SLONG, 11};
const ParamSpec doubleParam{"DOUBLE", 481, 0, 0, 8, SQL_C_DOUBLE, 57};
const ParamSpec floatParam{"FLOAT", 483, 0, 0, 4, SQL_C_FLOAT, 28};
const ParamSpec char5Param{"CHAR(5) NONE", 453, 0, 0, 5, SQL_C_CHAR, 5};
const ParamSpec char10Param{"CHAR(10) NONE", 453, 0, 0, 10, SQL_C_CHAR, 10};
// Ten characters at up to four UTF-8 bytes each give 40 bytes, so this is the parameter that tells
// a limit in bytes from one in characters.
const ParamSpec varchar10Param{"VARCHAR(10) UTF8", 449, 0, 4, 40, SQL_C_WCHAR, 10};
const ParamSpec dateParam{"DATE", 571, 0, 0, 4, SQL_C_TYPE_DATE, 10};
const ParamSpec timeParam{"TIME", 561, 0, 0, 4, SQL_C_TYPE_TIME, 13};
const ParamSpec timestampParam{"TIMESTAMP", 511, 0, 0, 8, SQL_C_TYPE_TIMESTAMP, 24};
const ParamSpec booleanParam{"BOOLEAN", 32765, 0, 0, 1, SQL_C_BIT, 1};
// Has the same type code as a CHAR but subtype 1 and a single byte, so the conversion has to parse
// the text and send one raw byte instead of the digits.
const ParamSpec tinyintParam{"TINYINT", 453, 0, 1, 1, SQL_C_STINYINT, 4};

// Adds server parameters and SQLBindParameter-style values to the shared fixture. Tests pair one
// descriptor from each side, convert, and then inspect the server cell.
class ParameterConversions : public ConvertTest {
protected:
    // Builds on the fixture's parameter() and then sets what that call is not given: the subtype,
    // the array flag and the matching wide converter. The subtype goes into both the XSQLVAR and
    // the attributes, so that the two descriptions agree.
    ServerCell* serverParam(const ParamSpec& spec, bool arrayElement = false)
    {
        ServerCell* cell = parameter(spec.sqltype, spec.sqlscale, spec.sqllen, spec.conciseType,
                                     spec.octetLength);
        cell->var.sqlsubtype = spec.sqlsubtype;
        cell->attributes.sqlsubtype = spec.sqlsubtype;
        cell->attributes.replaceForParamArray = arrayElement;
        // The old head is released and a new one made only after the subtype and array flag are in
        // place, so that its constructor sees the final attributes.
        cell->record.headSqlVar->release();
        cell->record.headSqlVar = new MorvexLibrary::IscHeadSqlVar(&cell->attributes);
        // The converter follows the subtype, which is why the same wide text becomes UTF-8 for the
        // VARCHAR parameter and single bytes for the NONE ones.
        cell->record.wcsToMbs = MorvexLibrary::adressWcsToMbs(spec.sqlsubtype);
        return cell;
    }

    // An application value bound as SQLBindParameter binds it: one cell for length and
    // indicator.
    DescRecord* bound(short cType, const std::string& bytes, SQLLEN length)
    {
        DescRecord* record = value(cType, bytes, length);
        // Both pointers share one cell, so SQL_NULL_DATA, SQL_NTS and a byte count all arrive
        // through the same value.
        record->octetLengthPtr = static_cast<SQLLEN*>(record->indicatorPtr);
        return record;
    }

    // The bytes the XSQLVAR hands the server.
    static std::string sent(const ServerCell* cell)
    {
        // A null pointer, a zero length and a negative length all give an empty string here. A
        // test that must tell them apart has to look at sqllen itself.
        if (!cell->var.sqldata || cell->var.sqllen <= 0)
            return std::string();
        return std::string(cell->var.sqldata, static_cast<size_t>(cell->var.sqllen));
    }
};

// Gives the raw two-byte units in host order without a terminator, so callers pass a byte count:
// "héllo" is 5 units and 10 bytes, and the surrogate pair is 2 units and 4 bytes. Using char16_t
// keeps this independent of the size of wchar_t.
std::string utf16(const std::u16string& text)
{
    std::string bytes(text.size() * 2, '\0');
    std::memcpy(&bytes[0], text.data(), bytes.size());
    return bytes;
}

std::string repeat(const std::string& piece, int count)
{
    std::string out;
    for (int i = 0; i < count; ++i)
        out += piece;
    return out;
}

constexpr SQLLEN nts = SQL_NTS;
constexpr short text453 = 453;  // SQL_TEXT, nullable

// One conversion and its expected outcome. For failures and NULLs only the return code, states,
// type and indicator are compared, so sentData and intoApplication are placeholders in those rows.
struct SendCase {
    const char* what;
    short cType;
    std::string value;  // the application's bytes (terminators included where NTS is used)
    SQLLEN length;      // the length/indicator cell
    const ParamSpec* param;
    // 0 is success, 1 success with a truncation warning (01004), and -1 an error.
    int rc;
    const char* states;
    // It is SQL_TEXT in every row, failing ones included: whatever the column was, the parameter
    // is retyped as text.
    short sentType;        // XSQLVAR type afterwards
    std::string sentData;  // what the server receives
    // An offset above 0 shows an escape being skipped in place: "{d '" is 4 characters and "{ts '"
    // is 5. The value -1 means the staging buffer, and -2 marks rows where the pointer is not
    // compared.
    int intoApplication;   // n >= 0: the application's buffer + n; else the staging buffer
    short serverIndicator;
};

const std::string e2 = "\xC3\xA9";  // é in UTF-8

// Some limits worked out: 39 letters plus a two-byte é make 41 bytes for a 40-byte column, and a
// cut at 40 would split the é, so 39 bytes go. A timestamp's fraction .123456 is shortened to
// .1234 without a warning. A wide length of 3 holds one whole unit, so "12" sends "1". In the byte
// literals "\000" ends after three octal digits, so "1\0002" is '1', a zero byte and '2'; explicit
// sizes keep such zeros in the string.
const std::vector<SendCase> sendCases = {
    // Narrow text: pointed at where it is, the server converts it.
    {"digits", SQL_C_CHAR, text("12345"), nts, &integerParam, 0, "", text453, "12345", 0, 0},
    {"counted digits", SQL_C_CHAR, "12345", 3, &integerParam, 0, "", text453, "123", 0, 0},
    {"blanks", SQL_C_CHAR, text(" 42 "), nts, &smallintParam, 0, "", text453, " 42 ", 0, 0},
    {"decimal", SQL_C_CHAR, text("12.345"), nts, &numericParam, 0, "", text453, "12.345", 0, 0},
    {"bigint", SQL_C_CHAR, text("9000000000"), nts, &bigintParam, 0, "", text453, "9000000000", 0, 0},
    {"exponent", SQL_C_CHAR, text("1.5e300"), nts, &doubleParam, 0, "", text453, "1.5e300", 0, 0},
    {"float", SQL_C_CHAR, text("2.5"), nts, &floatParam, 0, "", text453, "2.5", 0, 0},
    // Text longer than a number's display size goes whole: the server judges it.
    {"long number text", SQL_C_CHAR, text("0.000000000000000000000000001"), nts, &doubleParam, 0, "",
     text453, "0.000000000000000000000000001", 0, 0},
    {"fits char(5)", SQL_C_CHAR, text("abc"), nts, &char5Param, 0, "", text453, "abc", 0, 0},
    {"cut to char(5)", SQL_C_CHAR, text("abcdefg"), nts, &char5Param, 1, "01004", text453, "abcde", 0, 0},
    {"10 two-byte characters", SQL_C_CHAR, text(repeat(e2, 10)), nts, &varchar10Param, 0, "",
     text453, repeat(e2, 10), 0, 0},
    {"40 bytes", SQL_C_CHAR, text(std::string(40, 'a')), nts, &varchar10Param, 0, "", text453,
     std::string(40, 'a'), 0, 0},
    {"41 bytes", SQL_C_CHAR, text(std::string(41, 'a')), nts, &varchar10Param, 1, "01004", text453,
     std::string(40, 'a'), 0, 0},
    {"cut before a character", SQL_C_CHAR, text(std::string(39, 'a') + e2), nts, &varchar10Param, 1,
     "01004", text453, std::string(39, 'a'), 0, 0},
    {"date", SQL_C_CHAR, text("2024-01-02"), nts, &dateParam, 0, "", text453, "2024-01-02", 0, 0},
    {"date escape", SQL_C_CHAR, text("{d '2024-01-02'}"), nts, &dateParam, 0, "", text453,
     "2024-01-02", 4, 0},
    {"dd.mm.yyyy", SQL_C_CHAR, text("01.02.2024"), nts, &dateParam, 0, "", text453, "01.02.2024", 0, 0},
    {"timestamp escape", SQL_C_CHAR, text("{ts '2024-01-02 10:20:30.123456'}"), nts,
     &timestampParam, 0, "", text453, "2024-01-02 10:20:30.1234", 5, 0},
    {"time escape", SQL_C_CHAR, text("{t '10:20:30'}"), nts, &timeParam, 0, "", text453, "10:20:30", 4, 0},
    {"counted date", SQL_C_CHAR, "2024-01-02XYZ", 10, &dateParam, 0, "", text453, "2024-01-02", 0, 0},
    {"boolean", SQL_C_CHAR, text("true"), nts, &booleanParam, 0, "", text453, "true", 0, 0},
    {"tinyint -5", SQL_C_CHAR, text("-5"), nts, &tinyintParam, 0, "", text453, "\xFB", -1, 0},
    {"tinyint 255", SQL_C_CHAR, text("255"), nts, &tinyintParam, 0, "", text453, "\xFF", -1, 0},
    {"tinyint 300", SQL_C_CHAR, text("300"), nts, &tinyintParam, -1, "22003", text453, "", -2, 0},
    {"tinyint x1", SQL_C_CHAR, text("x1"), nts, &tinyintParam, -1, "22018", text453, "", -2, 0},
    {"tinyint 1-2", SQL_C_CHAR, text("1-2"), nts, &tinyintParam, -1, "22018", text453, "", -2, 0},
    {"null", SQL_C_CHAR, text("12"), SQL_NULL_DATA, &integerParam, 0, "", text453, "", -2, -1},
    {"empty", SQL_C_CHAR, text(""), nts, &integerParam, 0, "", text453, "", 0, 0},
    {"length -4", SQL_C_CHAR, text("12"), -4, &integerParam, -1, "HY090", text453, "", -2, 77},
    {"length -50", SQL_C_CHAR, text("12"), -50, &char5Param, -1, "HY090", text453, "", -2, 77},
    {"default parameter", SQL_C_CHAR, text("12"), SQL_DEFAULT_PARAM, &char5Param, -1, "07S01", text453,
     "", -2, 77},
    {"length -99", SQL_C_CHAR, text("12"), -99, &dateParam, -1, "HY090", text453, "", -2, 77},
    // Wide text: converted into the parameter's own buffer, in the column's character set.
    {"wide digits", SQL_C_WCHAR, wide("12345"), 10, &integerParam, 0, "", text453, "12345", -1, 0},
    {"wide terminated", SQL_C_WCHAR, wide("678"), nts, &integerParam, 0, "", text453, "678", -1, 0},
    {"wide into UTF8", SQL_C_WCHAR, utf16(u"h\u00e9llo"), 10, &varchar10Param, 0, "", text453,
     "h" + e2 + "llo", -1, 0},
    {"wide 10 characters", SQL_C_WCHAR, utf16(std::u16string(10, u'\u20ac')), 20, &varchar10Param,
     0, "", text453, repeat("\xE2\x82\xAC", 10), -1, 0},
    {"wide surrogate pair", SQL_C_WCHAR, utf16(u"\U0001D11E"), 4, &varchar10Param, 0, "", text453,
     "\xF0\x9D\x84\x9E", -1, 0},
    {"wide cut to char(5)", SQL_C_WCHAR, wide("abcdefg"), 14, &char5Param, 1, "01004", text453,
     "abcde", -1, 0},
    {"wide date escape", SQL_C_WCHAR, wide("{d '2024-01-02'}"), 32, &dateParam, 0, "", text453,
     "2024-01-02", -1, 0},
    {"wide non-ASCII date", SQL_C_WCHAR, utf16(u"2024-01-0\u0132"), 20, &dateParam, 0, "", text453,
     "2024-01-0?", -1, 0},
    {"wide tinyint", SQL_C_WCHAR, wide("-5"), 4, &tinyintParam, 0, "", text453, "\xFB", -1, 0},
    {"wide boolean", SQL_C_WCHAR, wide("false"), 10, &booleanParam, 0, "", text453, "false", -1, 0},
    {"wide null", SQL_C_WCHAR, wide("1"), SQL_NULL_DATA, &integerParam, 0, "", text453, "", -2, -1},
    {"wide odd length", SQL_C_WCHAR, wide("12"), 3, &integerParam, 0, "", text453, "1", -1, 0},
    {"wide length -7", SQL_C_WCHAR, wide("12"), -7, &integerParam, -1, "HY090", text453, "", -2, 77},
    // Bytes: 2-byte characters for a number, the bytes themselves for text.
    {"binary number", SQL_C_BINARY, std::string("1\0002\0003\0", 6), 6, &integerParam, 0, "",
     text453, "123", -1, 0},
    {"binary text", SQL_C_BINARY, std::string("ab\0c", 4), 4, &char5Param, 0, "", text453,
     std::string("ab\0c", 4), 0, 0},
    {"binary empty", SQL_C_BINARY, "", 0, &integerParam, 0, "", text453, "", -1, 0},
    {"binary null", SQL_C_BINARY, "1", SQL_NULL_DATA, &integerParam, 0, "", text453, "", -2, -1},
};

TEST_F(ParameterConversions, TextAndBytesForEveryParameterType)
{
    for (const SendCase& c : sendCases) {
        SCOPED_TRACE(std::string(c.what) + " into " + c.param->name);
        // The cases share one statement, so states left by the previous row would otherwise be
        // compared with this row's.
        statement.clearErrors();
        ServerCell* cell = serverParam(*c.param);
        DescRecord* app = bound(c.cType, c.value, c.length);
        // Copies 128 bytes rather than just the value, so that a terminator or padding written
        // behind the application's text is noticed as well.
        std::string before(reinterpret_cast<const char*>(bytes(app)), 128);
        EXPECT_EQ(run(app, &cell->record), c.rc);
        EXPECT_EQ(statement.states(), c.states);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes(app)), 128), before)
            << "the application's buffer is only read";
        // Type and indicator are compared before the early exit, so they are also pinned down for
        // rejected lengths, bad text and NULLs.
        EXPECT_EQ(cell->var.sqltype, c.sentType);
        EXPECT_EQ(cell->indicator, c.serverIndicator);
        // After an error or a NULL the data pointer and length carry no value for the server, so
        // nothing is expected of them.
        if (c.rc < 0 || c.serverIndicator < 0)
            continue;
        EXPECT_EQ(sent(cell), c.sentData);
        // Compares addresses, not only content: a copy with the right bytes would still fail where
        // the text is meant to be sent from the application's buffer.
        if (c.intoApplication >= 0)
            EXPECT_EQ(cell->var.sqldata, reinterpret_cast<char*>(app->dataPtr) + c.intoApplication);
        else
            EXPECT_TRUE(cell->var.sqldata >= cell->record.localDataPtr &&
                        cell->var.sqldata + cell->var.sqllen <=
                            cell->record.localDataPtr + cell->record.localDataLength)
                << "the parameter's own buffer";
    }
}

// Covers the two limits on reading application text: the count in the length cell, and the buffer
// length of the binding when the cell says SQL_NTS.
TEST_F(ParameterConversions, NumericTextNeverPassesTheLengthGiven)
{
    // The same application buffer read through the bind offsets of two rows.
    ServerCell* cell = serverParam(integerParam);
    DescRecord* app = buffer(SQL_C_CHAR, 8);
    // Two 8-byte values stand side by side with no terminator between them, so a conversion that
    // looked for the end of the text would run from the first into the second.
    std::memcpy(app->dataPtr, "11111111" "22222222", 16);
    SQLLEN lengths[2] = {8, 3};
    app->indicatorPtr = lengths;
    app->octetLengthPtr = lengths;
    SQLLEN dataOffset = 0, indicatorOffset = 0;
    // The addresses of the offsets are handed over, not their values, so changing the variables
    // below moves the binding to the next row without binding again.
    convert.setBindOffsetPtrFrom(&dataOffset, &indicatorOffset);
    // The conversion is chosen once and then called for both rows, so nothing about the first
    // row's length may stick to it.
    ConversionFunction conversion = convert.getAdressFunction(app, &cell->record);
    EXPECT_EQ((convert.*conversion)(app, &cell->record), 0);
    EXPECT_EQ(sent(cell), "11111111");
    // The second row starts 8 bytes further on and its length is lengths[1], which is 3: "222" is
    // sent even though the buffer holds eight digits and the first row sent eight.
    dataOffset = 8;
    indicatorOffset = sizeof(SQLLEN);
    EXPECT_EQ((convert.*conversion)(app, &cell->record), 0);
    EXPECT_EQ(sent(cell), "222");
    // Both offsets are locals and the data offset is now 8. Left in place, they would also shift
    // the binding of the next part.
    convert.setBindOffsetPtrFrom(nullptr, nullptr);

    // An unterminated text with SQL_NTS stops at the buffer length of the binding.
    ServerCell* other = serverParam(char10Param);
    DescRecord* unterminated = bound(SQL_C_CHAR, "abcdefgh", SQL_NTS);
    // The text has 8 characters and no terminator of its own, so only this limit of 4 can end it,
    // giving "abcd".
    unterminated->length = 4;
    EXPECT_EQ(run(unterminated, &other->record), 0);
    EXPECT_EQ(sent(other), "abcd");
}

// Converts twice into the same server cell. The first value leaves its length and bytes behind,
// and an empty second value must reset the length or the old data would be sent again.
TEST_F(ParameterConversions, AnEmptyValueNeverResendsAnEarlierOne)
{
    // The rows take three paths: two-byte characters in a binary value, a wide date escape, which
    // is staged and trimmed, and narrow text sent from the application's buffer.
    struct Case {
        short cType;
        std::string first;
        SQLLEN firstLength;
        std::string second;
        SQLLEN secondLength;
        const ParamSpec* param;
    } cases[] = {
        {SQL_C_BINARY, std::string("4\0002\0", 4), 4, "", 0, &integerParam},
        {SQL_C_WCHAR, wide("{d '2024-01-02'}"), 32, "", 0, &dateParam},
        {SQL_C_CHAR, "12", 2, "", 0, &integerParam},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cType);
        ServerCell* cell = serverParam(*c.param);
        DescRecord* first = bound(c.cType, c.first, c.firstLength);
        ConversionFunction conversion = convert.getAdressFunction(first, &cell->record);
        EXPECT_EQ((convert.*conversion)(first, &cell->record), 0);
        // Makes sure the first conversion really left something to resend; without it the check
        // for zero below could pass trivially.
        EXPECT_GT(cell->var.sqllen, 0);
        DescRecord* second = bound(c.cType, c.second, c.secondLength);
        EXPECT_EQ((convert.*conversion)(second, &cell->record), 0);
        // Read directly because sent() would also give an empty string for a null pointer. The
        // indicator of 0 on the next line keeps an empty value apart from NULL.
        EXPECT_EQ(cell->var.sqllen, 0);
        EXPECT_EQ(cell->indicator, 0);
    }
}

// SQLPutData pieces: each conversion runs on one piece with its own length.
TEST_F(ParameterConversions, PiecesCollectedAtExecution)
{
    ServerCell* cell = serverParam(char10Param);
    DescRecord* app = buffer(SQL_C_CHAR, 0);
    // Set before the conversion is looked up, so that the choice can take it into account. The
    // same function then serves all the pieces.
    app->dataAtExecution = true;
    ConversionFunction conversion = convert.getAdressFunction(app, &cell->record);
    SQLLEN length = 4;
    app->indicatorPtr = &length;
    app->octetLengthPtr = &length;
    const char* pieces[] = {"abcd", "efgh", "ijkl"};
    // The pieces add up to 4, 8 and 12 bytes against a column of 10. The third still contributes
    // "ij" and returns the warning, so the limit applies to the total and not to each piece.
    int results[] = {0, 0, 1};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        app->dataPtr = const_cast<char*>(pieces[i]);
        EXPECT_EQ((convert.*conversion)(app, &cell->record), results[i]);
    }
    EXPECT_EQ(statement.states(), "01004");
    EXPECT_EQ(sent(cell), "abcdefghij");
    // The pieces lie at different addresses, so the value has to be gathered in the parameter's
    // own buffer; pointing at the application's data would send only the last one.
    EXPECT_EQ(cell->var.sqldata, cell->record.localDataPtr);
    EXPECT_EQ(cell->var.sqllen, 10);

    // Wide pieces for a UTF8 column collect the column's bytes.
    statement.clearErrors();
    ServerCell* utf8 = serverParam(varchar10Param);
    DescRecord* wideApp = buffer(SQL_C_WCHAR, 0);
    wideApp->dataAtExecution = true;
    conversion = convert.getAdressFunction(wideApp, &utf8->record);
    std::string first = utf16(u"h\u00e9"), second = utf16(u"llo");
    wideApp->indicatorPtr = &length;
    wideApp->octetLengthPtr = &length;
    // The length cell counts the application's bytes: 4 bytes are "hé", which becomes 3 bytes of
    // UTF-8, and the next 6 bytes are "llo". The second piece must therefore be appended at the
    // converted size, not at the wide one.
    length = 4;
    wideApp->dataPtr = &first[0];
    EXPECT_EQ((convert.*conversion)(wideApp, &utf8->record), 0);
    length = 6;
    wideApp->dataPtr = &second[0];
    EXPECT_EQ((convert.*conversion)(wideApp, &utf8->record), 0);
    EXPECT_EQ(sent(utf8), "h" + e2 + "llo");
    EXPECT_EQ(statement.states(), "");
}

// Each server parameter is marked as an array element, so the literal is unpacked and its first
// element is treated like ordinary text, including the cut to the column's size.
TEST_F(ParameterConversions, ArrayParametersSendTheirFirstElement)
{
    // The doubled quote in 'it''s' comes out as one. With a length of 4 the parser sees only
    // "{7,8", so it must find the first element without a closing brace and never read the text
    // behind it.
    struct Case {
        short cType;
        std::string literal;
        SQLLEN length;
        const ParamSpec* param;
        std::string expected;
        int rc;
    } cases[] = {
        {SQL_C_CHAR, text("{10, 20}"), nts, &integerParam, "10", 0},
        {SQL_C_CHAR, text("{'it''s', 'b'}"), nts, &varchar10Param, "it's", 0},
        {SQL_C_CHAR, text("{'abcdefgh'}"), nts, &char5Param, "abcde", 1},
        {SQL_C_CHAR, "{7,8}garbage", 4, &integerParam, "7", 0},
        {SQL_C_WCHAR, utf16(u"{'\u00e9t\u00e9'}"), 14, &varchar10Param, e2 + "t" + e2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        statement.clearErrors();
        ServerCell* cell = serverParam(*c.param, true);
        DescRecord* app = bound(c.cType, c.literal, c.length);
        // Unpacking must not rewrite the literal in place. Removing a doubled quote inside the
        // application's buffer, for instance, would show up in this comparison.
        std::string before(reinterpret_cast<const char*>(bytes(app)), 128);
        EXPECT_EQ(run(app, &cell->record), c.rc);
        EXPECT_EQ(sent(cell), c.expected);
        EXPECT_EQ(cell->var.sqltype, text453);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes(app)), 128), before);
    }
}

// A blob that records what the parameter members write instead of reaching a server.
class RecordingBlob : public MorvexLibrary::BinaryBlob {
public:
    // The kind decides how text is taken: a binary blob reads it as hexadecimal digits, a text
    // blob takes it as it is.
    explicit RecordingBlob(int kind) { blobType = kind; }
    // Stores the data by its length, so zero bytes survive, and fills in a recognisable 8-byte id
    // with no terminator. That is the full size of the blob parameter's XSQLVAR data.
    void writeBlob(char* id, char* data, int length) override
    {
        writes.push_back(std::string(data, static_cast<size_t>(length)));
        std::memcpy(id, "BLOB-ID!", 8);
    }
    void writeBlob(char* id) override
    {
        // The prefix records which overload was called, so a test can tell a plain stream from a
        // hexadecimal one even when the collected bytes are equal.
        writes.push_back("stream:" + streamText());
        std::memcpy(id, "BLOB-ID!", 8);
    }
    void writeStreamHexToBlob(char* id) override
    {
        // Records the digits as collected, without decoding them: "hex:414243" means that the
        // conversion left the decoding to this call.
        writes.push_back("hex:" + streamText());
        std::memcpy(id, "BLOB-ID!", 8);
    }
    // Joins the collected segments. The offset advances by each segment's length and a length of
    // zero or less ends the loop, so pieces put in separately read as one run.
    std::string streamText()
    {
        std::string out;
        for (int offset = 0, n; (n = getSegmentLength(offset)) > 0; offset += n)
            out.append(getSegment(offset), static_cast<size_t>(n));
        return out;
    }
    // Holds one entry per write, so the tests can check that a value was written exactly once, or
    // not at all.
    std::vector<std::string> writes;
};

class BlobParameters : public ParameterConversions {
protected:
    // Sets up a nullable blob parameter (520 plus one) whose 8 bytes hold the blob id, and
    // attaches a fresh recorder. Each call replaces the recorder member, so a test must check its
    // writes before asking for the next parameter.
    ServerCell* blobParam(int kind)
    {
        ServerCell* cell = parameter(521, 0, 8, SQL_C_BINARY, 0);
        recorder = new RecordingBlob(kind);
        cell->record.dataBlobPtr = recorder;
        cell->record.isBlobOrArray = 520;
        // The largest int, so that no column length cuts the text on its way into the blob.
        cell->record.length = 2147483647;
        cell->record.wcsToMbs = MorvexLibrary::utf8_wcstombs;
        return cell;
    }
    RecordingBlob* recorder = nullptr;
};

TEST_F(BlobParameters, TextAndBytesBecomeBlobs)
{
    using K = MorvexLibrary::BinaryBlob;
    // 3000 euro signs take 6000 bytes as UTF-16 but 9000 as UTF-8, so the converted text is larger
    // than its source and a buffer sized from the input would be too small.
    const std::string many = repeat("\xE2\x82\xAC", 3000);
    struct Case {
        const char* what;
        int kind;
        short cType;
        std::string value;
        SQLLEN length;
        int rc;
        const char* states;
        std::string written;  // "" with serverNull: nothing written
        // Empty values are sent as NULL here, unlike the non-blob parameters, where an empty value
        // keeps the indicator at 0.
        bool serverNull;
    } cases[] = {
        {"text", K::textBlob, SQL_C_CHAR, text("hello"), nts, 0, "", "hello", false},
        {"hex text", K::binaryBlob, SQL_C_CHAR, text("414243"), nts, 0, "", "ABC", false},
        {"lower-case hex", K::binaryBlob, SQL_C_CHAR, "00ff7e", 6, 0, "", std::string("\0\xFF~", 3), false},
        {"no hex", K::binaryBlob, SQL_C_CHAR, text("41G2"), nts, -1, "22018", "", false},
        {"odd hex", K::binaryBlob, SQL_C_CHAR, text("414"), nts, -1, "22018", "", false},
        {"empty text", K::textBlob, SQL_C_CHAR, text(""), nts, 0, "", "", true},
        {"null", K::textBlob, SQL_C_CHAR, text("x"), SQL_NULL_DATA, 0, "", "", true},
        {"wide text", K::textBlob, SQL_C_WCHAR, utf16(u"h\u00e9llo"), 10, 0, "", "h" + e2 + "llo", false},
        {"wide three-byte characters", K::textBlob, SQL_C_WCHAR, utf16(std::u16string(3000, u'\u20ac')),
         6000, 0, "", many, false},
        {"wide hex", K::binaryBlob, SQL_C_WCHAR, wide("4142"), 8, 0, "", "AB", false},
        {"wide empty", K::textBlob, SQL_C_WCHAR, "", 0, 0, "", "", true},
        {"bytes", K::binaryBlob, SQL_C_BINARY, std::string("\0\1\2", 3), 3, 0, "", std::string("\0\1\2", 3), false},
        {"bytes into text", K::textBlob, SQL_C_BINARY, "abc", 3, 0, "", "abc", false},
        {"no bytes", K::binaryBlob, SQL_C_BINARY, "", 0, 0, "", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        statement.clearErrors();
        ServerCell* cell = blobParam(c.kind);
        // A value larger than the fixture's buffer lives in its own storage.
        std::string storage = c.value;
        DescRecord* app = buffer(c.cType, 0);
        // The storage is declared inside the loop body and so outlives the conversion. For an
        // empty string this still points at a valid terminator.
        app->dataPtr = &storage[0];
        *static_cast<SQLLEN*>(app->indicatorPtr) = c.length;
        // The octet length pointer is joined to the indicator by hand, since this case does not go
        // through bound().
        app->octetLengthPtr = static_cast<SQLLEN*>(app->indicatorPtr);
        std::string before = storage;
        EXPECT_EQ(run(app, &cell->record), c.rc);
        EXPECT_EQ(statement.states(), c.states);
        EXPECT_EQ(storage, before) << "the application's buffer is only read";
        // The XSQLVAR carries the blob id.
        EXPECT_EQ(cell->var.sqltype, 521);
        if (c.rc < 0) {
            // A bad digit or an odd count must be found before anything is written: "41G2" starts
            // with a valid pair, yet no part of it may reach the blob.
            EXPECT_TRUE(recorder->writes.empty());
            continue;
        }
        EXPECT_EQ(cell->indicator, c.serverNull ? -1 : 0);
        if (c.serverNull) {
            EXPECT_TRUE(recorder->writes.empty());
            continue;
        }
        // An ASSERT, because the next line reads element 0 and would go out of range if nothing
        // had been written.
        ASSERT_EQ(recorder->writes.size(), 1u);
        EXPECT_EQ(recorder->writes[0], c.written);
        // The id has to land in the cell's own data, which is what the server receives in place of
        // the value.
        EXPECT_EQ(std::string(cell->data, 8), "BLOB-ID!");
    }
}

// Calls the completing conversions directly on a blob that already holds all its pieces, the state
// reached once the application has put its last one.
TEST_F(BlobParameters, CollectedStreamsAreWrittenWhole)
{
    using K = MorvexLibrary::BinaryBlob;
    struct Case {
        int kind;
        // The splits ignore digit pairs: "41", "4" and "243" are valid only as the joined 414243.
        // Counting or checking pairs within single segments would reject them.
        std::vector<std::string> segments;
        bool asText;  // completed as text (hexadecimal for a binary blob) or as bytes
        int rc;
        std::string written;
    } cases[] = {
        {K::binaryBlob, {"41", "4", "243"}, true, 0, "hex:414243"},
        {K::binaryBlob, {"41", "4G"}, true, -1, ""},
        {K::binaryBlob, {"414"}, true, -1, ""},
        {K::textBlob, {"ab", "c"}, true, 0, "stream:abc"},
        {K::binaryBlob, {"\x01\x02", "\x03"}, false, 0, "stream:\x01\x02\x03"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        statement.clearErrors();
        ServerCell* cell = blobParam(c.kind);
        DescRecord* app = buffer(SQL_C_CHAR, 0);
        // The application's cell still says data-at-execution when the stream completes. It must
        // stay so for the next execution, and this negative marker must not be taken for a NULL.
        SQLLEN marker = SQL_DATA_AT_EXEC;
        app->indicatorPtr = &marker;
        // This is a second recorder, held by the application's descriptor. The stream is written
        // through it and not through the parameter's, so the checks below look here.
        RecordingBlob* collected = new RecordingBlob(c.kind);
        for (const std::string& segment : c.segments)
            collected->putLongSegment(static_cast<int>(segment.size()), segment.data());
        app->dataBlobPtr = collected;
        int rc = c.asText ? convert.convStreamHexStringToBlob(app, &cell->record)
                          : convert.convStreamToBlob(app, &cell->record);
        EXPECT_EQ(rc, c.rc);
        EXPECT_EQ(marker, SQL_DATA_AT_EXEC);
        if (c.rc < 0) {
            EXPECT_EQ(statement.states(), "22018");
            EXPECT_TRUE(collected->writes.empty());
            continue;
        }
        ASSERT_EQ(collected->writes.size(), 1u);
        EXPECT_EQ(collected->writes[0], c.written);
        EXPECT_EQ(cell->indicator, 0);
    }
}

// The varying layout is a two-byte length followed by the characters, with no terminator. The
// prefix uses up room: of 6 bytes only 4 are left for text, so "abcdefgh" is cut to "abcd" with a
// warning.
TEST_F(ParameterConversions, CharTextIntoTheVaryingLayout)
{
    struct Case {
        std::string column;
        SQLLEN room;
        std::string expected;
        SQLLEN indicator;
        int rc;
    } cases[] = {
        {text("abc"), 10, i16(3) + "abc", 3, 0},
        {text("abcdefgh"), 6, i16(4) + "abcd", 4, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        DescRecord* source = column(SQL_C_CHAR, 0, c.column, false, SQL_CHAR);
        DescRecord* target = buffer(SQL_C_CHAR, c.room);
        target->type = SQL_VARCHAR;
        // Called directly: an application buffer typed SQL_VARCHAR is read as plain text.
        EXPECT_EQ(convert.convStringToVarString(source, target), c.rc);
        EXPECT_EQ(written(target, c.expected.size()), c.expected);
        // The size written is checked as well as the content: 2 + 3 = 5 bytes for "abc" in a
        // buffer of 10, so the rest must not be padded.
        EXPECT_EQ(touched(target), c.expected.size());
        // After truncation the indicator gives the 4 characters stored, the same number as the
        // prefix, and not the 8 the column held.
        EXPECT_EQ(indicator(target), c.indicator);
    }
}

}  // namespace
