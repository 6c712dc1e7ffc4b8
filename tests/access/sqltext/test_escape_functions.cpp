// The ODBC scalar-function table and the rewriting of {fn ...} escapes, driven the way the SQL
// text translation drives it: from the last "{" backwards, the function rewritten, then the
// text copied from the cursor to the start up to the escape's "}", which is dropped.

#include <gtest/gtest.h>

#include <sqlext.h>

#include <cstring>
#include <string>
#include <vector>

#include "access/sqltext/CharTable.h"
#include "access/base/SQLError.h"
#include "access/sqltext/SupportFunctions.h"
#include "tests/support/AttachTestSupport.h"

using namespace MorvexLibrary;

namespace {

// Fill value for the test buffers. A byte at or past the limit that no longer holds it was written
// by the rewrite, since nothing else in translate touches that area.
constexpr char guardByte = '\x5A';
// Bytes allocated beyond the limit, so that an overrun of up to this length lands in memory the
// test owns and can be seen by comparing, instead of corrupting the heap.
constexpr size_t guardLength = 16;

// The "}" closing the escape whose text starts at p, outside quoted texts; null when none.
char* closingBrace(char* p)
{
    // Works on a NUL-terminated text and does not count nesting. That is enough here because the
    // escapes are handled from the last "{" backwards, so the first "}" outside quotes belongs to
    // the escape being handled.
    for (; *p; ++p) {
        if (isQuoteChar(*p)) {
            char quote = *p;
            // Skips to the quote character that opened the text, so a "}" or the other kind of
            // quote inside is ignored. A doubled quote such as 'it''s' needs no special case: the
            // first half closes the text and the second opens a new one at the next step of the
            // outer loop.
            for (++p; *p && *p != quote; ++p) {
            }
            // A quoted text without its end swallows the rest, so a "}" after the opening quote
            // cannot be taken for the closing one. This also keeps the outer ++p from stepping
            // past the NUL.
            if (!*p)
                return nullptr;
        } else if (*p == '}') {
            return p;
        }
    }
    return nullptr;
}

// Runs every function escape of `text` for a server of this profile in a buffer with `room`
// bytes beyond the text and its NUL; the bytes past the buffer's limit must stay untouched.
std::string translate(const std::string& text, size_t room = 4096,
                      const ServerProfile& server = ServerProfile())
{
    // Layout: the text, its NUL, `room` spare bytes, then the guard. The whole vector starts out
    // as guard bytes and only the text and NUL are copied over them.
    std::vector<char> buffer(text.size() + 1 + room + guardLength, guardByte);
    memcpy(buffer.data(), text.c_str(), text.size() + 1);
    char* base = buffer.data();
    // First byte the rewrite may not write. With room 0 it lies directly behind the text's NUL, so
    // a rewrite that makes the text longer has no space beyond what the escape itself occupies.
    const char* limit = base + text.size() + 1 + room;
    // The last "{" has no other escape behind it, so a nested one is finished before the one
    // around it: in {fn UCASE({fn LCASE(x)})} the outer pass already sees LOWER(x). Each pass
    // removes its "{" or cuts the text there, which ends the loop.
    for (char* start = strrchr(base, '{'); start; start = strrchr(base, '{')) {
        char* p = start + 1;
        // Blanks are allowed between the brace and "fn", as in "{ fn UCASE(x)}".
        while (*p == ' ')
            ++p;
        char* cursor = p;
        // Steps over "fn" without comparing the letters. The test for NUL keeps the cursor inside
        // the text when it ends early; for "{fn" the cursor then stands on the NUL. The blank
        // after "fn" is left to the call below.
        for (int i = 0; i < 2 && *cursor; ++i)
            ++cursor;
        // May change both the text and the pointers it is given, which is why the closing brace is
        // looked up only afterwards and from the cursor as the call left it.
        supportFn.translateNativeFunction(cursor, start, limit, server);
        char* brace = closingBrace(cursor);
        // No closing brace: the text is cut at the escape and the escapes before it stay
        // untranslated. The bare "{fn" therefore gives an empty result.
        if (!brace) {
            *start = '\0';  // as a malformed escape stops the translation
            break;
        }
        size_t head = static_cast<size_t>(brace - cursor);
        // The head has to move before the tail. It goes down over the "{fn" part and ends before
        // the brace, so the tail is still intact; moving the tail first would overwrite the end of
        // the head. The ranges can overlap, hence memmove.
        memmove(start, cursor, head);
        // Starts behind the "}" and so drops it; the + 1 takes the NUL along, without which the
        // remains of the longer text would stay visible.
        memmove(start + head, brace + 1, strlen(brace + 1) + 1);
    }
    // Checked on every call, also after a malformed escape, so each test that uses translate is a
    // bounds test as well. A failure is reported but the text is still returned and compared by
    // the caller.
    for (size_t i = 0; i < guardLength; ++i)
        EXPECT_EQ(limit[i], guardByte) << "written past the limit for " << text;
    return std::string(base);
}

// One function of the table with its rewriting. The first three fields are compared with the row
// that find returns; the last three feed the translation test, which runs the escape for several
// server versions.
struct FunctionCase {
    const char* name;
    int group;
    // Bit of the function in the SQLGetInfo mask of its group. It is no unique key: DATABASE and
    // DBNAME both carry SQL_FN_SYS_DBNAME.
    int odbcBit;
    const char* escape;
    const char* older;  // the text for a server without the rich built-ins (before 2.1)
    const char* rich;   // the text for a server with them; null: the same as older
};

const int str = CSupportFunction::groupString;
const int num = CSupportFunction::groupNumeric;
const int td = CSupportFunction::groupTimeDate;
const int sys = CSupportFunction::groupSystem;
const int cvt = CSupportFunction::groupConversion;

// Blanks in the expected texts count, such as the one before cast in CURDATE. Some forms compute:
// REPEAT(s, 3) pads '' to '***' and replaces each star by s; QUARTER turns month 4 into (4 + 2) /
// 3 = 2 and month 12 into 14 / 3, cut to 4; DAYOFWEEK adds 1 because the server's weekday is 0 for
// Sunday. A function whose older text equals the call inside the escape only loses the braces and
// "fn" there.
const FunctionCase functionCases[] = {
    {"BIT_LENGTH", str, SQL_FN_STR_BIT_LENGTH, "{fn BIT_LENGTH(s)}", "BIT_LENGTH(s)", nullptr},
    {"CHAR_LENGTH", str, SQL_FN_STR_CHAR_LENGTH, "{fn CHAR_LENGTH(s)}", "CHAR_LENGTH(s)", nullptr},
    {"CHARACTER_LENGTH", str, SQL_FN_STR_CHARACTER_LENGTH, "{fn CHARACTER_LENGTH(s)}",
     "CHARACTER_LENGTH(s)", nullptr},
    {"OCTET_LENGTH", str, SQL_FN_STR_OCTET_LENGTH, "{fn OCTET_LENGTH(s)}", "OCTET_LENGTH(s)",
     nullptr},
    {"POSITION", str, SQL_FN_STR_POSITION, "{fn POSITION('a' IN s)}", "POSITION('a' IN s)",
     nullptr},
    {"ASCII", str, SQL_FN_STR_ASCII, "{fn ASCII(s)}", "ASCII(s)", "ASCII_VAL(s)"},
    {"CHAR", str, SQL_FN_STR_CHAR, "{fn CHAR(65)}", "CHAR(65)", "ASCII_CHAR(65)"},
    {"CONCAT", str, SQL_FN_STR_CONCAT, "{fn CONCAT(a, b)}", "CONCAT(a, b)", "(a || b)"},
    {"DIFFERENCE", str, SQL_FN_STR_DIFFERENCE, "{fn DIFFERENCE(a, b)}", "DIFFERENCE(a, b)",
     nullptr},
    {"INSERT", str, SQL_FN_STR_INSERT, "{fn INSERT(s, 1, 2, 'x')}", "INSERT(s, 1, 2, 'x')",
     "OVERLAY(s PLACING 'x' FROM 1 FOR 2)"},
    {"LEFT", str, SQL_FN_STR_LEFT, "{fn LEFT(s, 2)}", "LEFT(s, 2)", nullptr},
    {"LENGTH", str, SQL_FN_STR_LENGTH, "{fn LENGTH(s)}", "LENGTH(s)",
     "CHAR_LENGTH(TRIM(TRAILING FROM s))"},
    {"LOCATE", str, SQL_FN_STR_LOCATE, "{fn LOCATE('a', s)}", "LOCATE('a', s)",
     "POSITION('a', s)"},
    {"LOCATE_2", str, SQL_FN_STR_LOCATE_2, "{fn LOCATE_2('a', s, 2)}", "LOCATE_2('a', s, 2)",
     "POSITION('a', s, 2)"},
    {"LTRIM", str, SQL_FN_STR_LTRIM, "{fn LTRIM(s)}", "LTRIM(s)", "TRIM(LEADING FROM s)"},
    {"REPEAT", str, SQL_FN_STR_REPEAT, "{fn REPEAT(s, 3)}", "REPEAT(s, 3)",
     "REPLACE(LPAD('', 3, '*'), '*', s)"},
    {"REPLACE", str, SQL_FN_STR_REPLACE, "{fn REPLACE(s, 'a', 'b')}", "REPLACE(s, 'a', 'b')",
     nullptr},
    {"RIGHT", str, SQL_FN_STR_RIGHT, "{fn RIGHT(s, 2)}", "RIGHT(s, 2)", nullptr},
    {"RTRIM", str, SQL_FN_STR_RTRIM, "{fn RTRIM(s)}", "RTRIM(s)", "TRIM(TRAILING FROM s)"},
    {"SOUNDEX", str, SQL_FN_STR_SOUNDEX, "{fn SOUNDEX(s)}", "SOUNDEX(s)", nullptr},
    {"SPACE", str, SQL_FN_STR_SPACE, "{fn SPACE(4)}", "SPACE(4)", "LPAD('', 4)"},
    {"SUBSTRING", str, SQL_FN_STR_SUBSTRING, "{fn SUBSTRING(s, 1, 2)}", "SUBSTRING(s, 1, 2)",
     "SUBSTRING(s FROM 1 FOR 2)"},
    {"LCASE", str, SQL_FN_STR_LCASE, "{fn LCASE(s)}", "LOWER(s)", nullptr},
    {"UCASE", str, SQL_FN_STR_UCASE, "{fn UCASE(s)}", "UPPER(s)", nullptr},
    {"ABS", num, SQL_FN_NUM_ABS, "{fn ABS(x)}", "ABS(x)", nullptr},
    {"ACOS", num, SQL_FN_NUM_ACOS, "{fn ACOS(x)}", "ACOS(x)", nullptr},
    {"ASIN", num, SQL_FN_NUM_ASIN, "{fn ASIN(x)}", "ASIN(x)", nullptr},
    {"ATAN", num, SQL_FN_NUM_ATAN, "{fn ATAN(x)}", "ATAN(x)", nullptr},
    {"ATAN2", num, SQL_FN_NUM_ATAN2, "{fn ATAN2(x, y)}", "ATAN2(x, y)", nullptr},
    {"CEILING", num, SQL_FN_NUM_CEILING, "{fn CEILING(x)}", "CEILING(x)", nullptr},
    {"COS", num, SQL_FN_NUM_COS, "{fn COS(x)}", "COS(x)", nullptr},
    {"COT", num, SQL_FN_NUM_COT, "{fn COT(x)}", "COT(x)", nullptr},
    {"DEGREES", num, SQL_FN_NUM_DEGREES, "{fn DEGREES(x)}", "DEGREES(x)", "((x) * 180 / PI())"},
    {"EXP", num, SQL_FN_NUM_EXP, "{fn EXP(x)}", "EXP(x)", nullptr},
    {"FLOOR", num, SQL_FN_NUM_FLOOR, "{fn FLOOR(x)}", "FLOOR(x)", nullptr},
    {"LOG", num, SQL_FN_NUM_LOG, "{fn LOG(x)}", "LOG(x)", "LN(x)"},
    {"LOG10", num, SQL_FN_NUM_LOG10, "{fn LOG10(x)}", "LOG10(x)", nullptr},
    {"MOD", num, SQL_FN_NUM_MOD, "{fn MOD(x, 3)}", "MOD(x, 3)", nullptr},
    {"PI", num, SQL_FN_NUM_PI, "{fn PI()}", "PI()", nullptr},
    {"POWER", num, SQL_FN_NUM_POWER, "{fn POWER(x, 2)}", "POWER(x, 2)", nullptr},
    {"RADIANS", num, SQL_FN_NUM_RADIANS, "{fn RADIANS(x)}", "RADIANS(x)", "((x) * PI() / 180)"},
    {"RAND", num, SQL_FN_NUM_RAND, "{fn RAND(7)}", "RAND(7)", "RAND()"},
    {"ROUND", num, SQL_FN_NUM_ROUND, "{fn ROUND(x, 2)}", "ROUND(x, 2)", nullptr},
    {"SIGN", num, SQL_FN_NUM_SIGN, "{fn SIGN(x)}", "SIGN(x)", nullptr},
    {"SIN", num, SQL_FN_NUM_SIN, "{fn SIN(x)}", "SIN(x)", nullptr},
    {"SQRT", num, SQL_FN_NUM_SQRT, "{fn SQRT(x)}", "SQRT(x)", nullptr},
    {"TAN", num, SQL_FN_NUM_TAN, "{fn TAN(x)}", "TAN(x)", nullptr},
    {"TRUNCATE", num, SQL_FN_NUM_TRUNCATE, "{fn TRUNCATE(x, 2)}", "TRUNCATE(x, 2)",
     "TRUNC(x, 2)"},
    {"DAYNAME", td, SQL_FN_TD_DAYNAME, "{fn DAYNAME(d)}", "DAYNAME(d)",
     "TRIM(TRAILING FROM DECODE(EXTRACT(WEEKDAY FROM d), 0, 'Sunday', 1, 'Monday', 2, "
     "'Tuesday', 3, 'Wednesday', 4, 'Thursday', 5, 'Friday', 6, 'Saturday'))"},
    {"MONTHNAME", td, SQL_FN_TD_MONTHNAME, "{fn MONTHNAME(d)}", "MONTHNAME(d)",
     "TRIM(TRAILING FROM DECODE(EXTRACT(MONTH FROM d), 1, 'January', 2, 'February', 3, "
     "'March', 4, 'April', 5, 'May', 6, 'June', 7, 'July', 8, 'August', 9, 'September', 10, "
     "'October', 11, 'November', 12, 'December'))"},
    {"QUARTER", td, SQL_FN_TD_QUARTER, "{fn QUARTER(d)}", "QUARTER(d)",
     "CAST(TRUNC((EXTRACT(MONTH FROM d) + 2) / 3) AS INTEGER)"},
    {"TIMESTAMPADD", td, SQL_FN_TD_TIMESTAMPADD, "{fn TIMESTAMPADD(SQL_TSI_DAY, 1, d)}",
     "TIMESTAMPADD(SQL_TSI_DAY, 1, d)", "DATEADD(DAY, 1, d)"},
    {"TIMESTAMPDIFF", td, SQL_FN_TD_TIMESTAMPDIFF, "{fn TIMESTAMPDIFF(SQL_TSI_DAY, a, b)}",
     "TIMESTAMPDIFF(SQL_TSI_DAY, a, b)", "DATEDIFF(DAY, a, b)"},
    {"WEEK", td, SQL_FN_TD_WEEK, "{fn WEEK(d)}", "WEEK(d)", "EXTRACT(WEEK FROM d)"},
    {"CURRENT_DATE", td, SQL_FN_TD_CURRENT_DATE, "{fn CURRENT_DATE()}", " CURRENT_DATE ",
     nullptr},
    {"CURRENT_TIME", td, SQL_FN_TD_CURRENT_TIME, "{fn CURRENT_TIME()}", " CURRENT_TIME ",
     nullptr},
    {"CURRENT_TIMESTAMP", td, SQL_FN_TD_CURRENT_TIMESTAMP, "{fn CURRENT_TIMESTAMP()}",
     " CURRENT_TIMESTAMP ", nullptr},
    {"CURDATE", td, SQL_FN_TD_CURDATE, "{fn CURDATE()}", " cast('now' as date)", nullptr},
    {"CURTIME", td, SQL_FN_TD_CURTIME, "{fn CURTIME()}", " cast('now' as time)", nullptr},
    {"NOW", td, SQL_FN_TD_NOW, "{fn NOW()}", " cast('now' as timestamp)", nullptr},
    {"DAYOFMONTH", td, SQL_FN_TD_DAYOFMONTH, "{fn DAYOFMONTH(d)}", " extract(day from d)",
     nullptr},
    {"DAYOFWEEK", td, SQL_FN_TD_DAYOFWEEK, "{fn DAYOFWEEK(d)}",
     " (1 + extract(weekday from d))", nullptr},
    // The server counts year days from 0; ODBC from 1.
    {"DAYOFYEAR", td, SQL_FN_TD_DAYOFYEAR, "{fn DAYOFYEAR(d)}",
     " (1 + extract(yearday from d))", nullptr},
    {"HOUR", td, SQL_FN_TD_HOUR, "{fn HOUR(t)}", " extract(hour from t)", nullptr},
    {"MINUTE", td, SQL_FN_TD_MINUTE, "{fn MINUTE(t)}", " extract(minute from t)", nullptr},
    {"MONTH", td, SQL_FN_TD_MONTH, "{fn MONTH(d)}", " extract(month from d)", nullptr},
    {"SECOND", td, SQL_FN_TD_SECOND, "{fn SECOND(t)}", " extract(second from t)",
     "CAST(FLOOR(EXTRACT(SECOND FROM t)) AS INTEGER)"},
    {"YEAR", td, SQL_FN_TD_YEAR, "{fn YEAR(d)}", " extract(year from d)", nullptr},
    {"EXTRACT", td, SQL_FN_TD_EXTRACT, "{fn EXTRACT(MONTH FROM d)}", "EXTRACT(MONTH FROM d)",
     nullptr},
    {"DATABASE", sys, SQL_FN_SYS_DBNAME, "{fn DATABASE()}", "DATABASE()",
     "RDB$GET_CONTEXT('SYSTEM', 'DB_NAME')"},
    {"DBNAME", sys, SQL_FN_SYS_DBNAME, "{fn DBNAME()}", "DBNAME()",
     "RDB$GET_CONTEXT('SYSTEM', 'DB_NAME')"},
    {"IFNULL", sys, SQL_FN_SYS_IFNULL, "{fn IFNULL(a, 0)}", "COALESCE(a, 0)", nullptr},
    {"USER", sys, SQL_FN_SYS_USERNAME, "{fn USER()}", "CURRENT_USER", nullptr},
    {"CONVERT", cvt, SQL_FN_CVT_CONVERT, "{fn CONVERT(x, SQL_INTEGER)}", " cast(x as integer) ",
     nullptr},
};

// Sets the two properties these tests vary and leaves the rest of the profile at its defaults. The
// character width matters for the lengths CONVERT writes into char and varchar types.
ServerProfile profileOf(int major, int minor, int bytesPerCharacter = 1)
{
    ServerProfile profile;
    profile.version = serverVersion(major, minor);
    profile.bytesPerCharacter = bytesPerCharacter;
    return profile;
}

// 2.0 stands for the servers below 2.1, the version at which the rich texts begin.
const ServerProfile older = profileOf(2, 0);
const ServerProfile rich = profileOf(3, 0);

TEST(EscapeFunctions, TableHoldsTheFunctionsInLookupOrder)
{
    // The number is written out, so a row added to or lost from functionCases has to be
    // acknowledged here. An ASSERT, like the one after it, ends the test before the loops run on a
    // table of the wrong size.
    ASSERT_EQ(sizeof(functionCases) / sizeof(functionCases[0]), 74u);
    ASSERT_EQ(supportFn.getCount(), SupportFunctions::functionCount);
    // Strictly less than 0 for each neighbouring pair: besides the order this rules out two rows
    // that compare equal, of which a lookup could return only one.
    for (int i = 1; i < supportFn.getCount(); ++i)
        EXPECT_LT(CSupportFunctionComparator::compare(supportFn.getRow(i - 1), supportFn.getRow(i)),
                  0)
            << supportFn.getRow(i)->name;
    for (const FunctionCase& c : functionCases) {
        const CSupportFunction* row = supportFn.find(c.name, static_cast<int>(strlen(c.name)));
        // ASSERT instead of EXPECT because the lines below dereference the row.
        ASSERT_NE(row, nullptr) << c.name;
        EXPECT_STREQ(row->name, c.name);
        EXPECT_EQ(row->group, c.group) << c.name;
        EXPECT_EQ(row->odbcBit, c.odbcBit) << c.name;
    }
}

TEST(EscapeFunctions, EachFunctionIsRewrittenForTheServerVersion)
{
    // Four profiles per function: a default-constructed one, which has to behave like a server
    // without the rich built-ins, 2.0 and 2.1 on either side of the boundary, and 3.0 to show that
    // the rich text stays in use after 2.1.
    for (const FunctionCase& c : functionCases) {
        EXPECT_EQ(translate(c.escape), c.older) << c.escape;
        EXPECT_EQ(translate(c.escape, 4096, older), c.older) << c.escape;
        EXPECT_EQ(translate(c.escape, 4096, profileOf(2, 1)), c.rich ? c.rich : c.older)
            << c.escape;
        EXPECT_EQ(translate(c.escape, 4096, rich), c.rich ? c.rich : c.older) << c.escape;
    }
}

// Every interval of TIMESTAMPADD and TIMESTAMPDIFF, in ODBC's units: fractions of a second are
// billionths, and weeks and quarters are whole ones.
TEST(EscapeFunctions, TimestampIntervals)
{
    // The units are converted in the text itself. Adding 5000000 billionths becomes 5000000 /
    // 1000000 = 5 milliseconds, and a difference of 5 milliseconds is multiplied back to 5000000.
    // Two weeks are added as 7 * (2) = 14 days; a difference of 20 days gives 20 / 7, cut to 2
    // weeks. The parentheses around n keep an argument like a + 1 together under the
    // multiplication or division.
    struct Case {
        const char* interval;
        const char* add;
        const char* diff;
    } cases[] = {
        {"SQL_TSI_FRAC_SECOND", "DATEADD(MILLISECOND, (n) / 1000000, t)",
         "(DATEDIFF(MILLISECOND, a, b) * 1000000)"},
        {"SQL_TSI_SECOND", "DATEADD(SECOND, n, t)", "DATEDIFF(SECOND, a, b)"},
        {"SQL_TSI_MINUTE", "DATEADD(MINUTE, n, t)", "DATEDIFF(MINUTE, a, b)"},
        {"SQL_TSI_HOUR", "DATEADD(HOUR, n, t)", "DATEDIFF(HOUR, a, b)"},
        {"sql_tsi_day", "DATEADD(DAY, n, t)", "DATEDIFF(DAY, a, b)"},
        {"SQL_TSI_WEEK", "DATEADD(DAY, 7 * (n), t)",
         "CAST(TRUNC(DATEDIFF(DAY, a, b) / 7) AS BIGINT)"},
        {"SQL_TSI_MONTH", "DATEADD(MONTH, n, t)", "DATEDIFF(MONTH, a, b)"},
        {"SQL_TSI_QUARTER", "DATEADD(MONTH, 3 * (n), t)",
         "CAST(TRUNC(DATEDIFF(MONTH, a, b) / 3) AS BIGINT)"},
        {"SQL_TSI_YEAR", "DATEADD(YEAR, n, t)", "DATEDIFF(YEAR, a, b)"},
    };
    for (const Case& c : cases) {
        std::string add = std::string("{fn TIMESTAMPADD(") + c.interval + ", n, t)}";
        // The extra blanks around the interval and behind the last argument must not appear in the
        // result: the expected texts are the same as for a call written without them. The
        // lower-case sql_tsi_day row shows that the interval is matched ignoring case.
        std::string diff = std::string("{fn TIMESTAMPDIFF( ") + c.interval + " , a, b )}";
        EXPECT_EQ(translate(add, 4096, rich), c.add) << add;
        EXPECT_EQ(translate(diff, 4096, rich), c.diff) << diff;
    }
    // An interval ODBC does not have, or another number of arguments: nothing is rewritten.
    EXPECT_EQ(translate("{fn TIMESTAMPADD(SQL_TSI_DECADE, 1, t)}", 4096, rich),
              "TIMESTAMPADD(SQL_TSI_DECADE, 1, t)");
    EXPECT_EQ(translate("{fn TIMESTAMPDIFF(SQL_TSI_DAY, a)}", 4096, rich),
              "TIMESTAMPDIFF(SQL_TSI_DAY, a)");
}

// The rich forms read their arguments whole: nested calls, literals with commas and
// parentheses, comments; a call with an argument count no form has is left as written.
TEST(EscapeFunctions, RichFormsTakeTheirArgumentsWhole)
{
    // A form is chosen by its argument count: SUBSTRING takes two or three, RAND none or the seed
    // that its rich text leaves out. CONCAT(a, , b) counts as three with an empty one in the
    // middle and stays as it is. Blanks around an argument go, while a comment before it is kept
    // with its comma. DEGREES wraps its argument, since a - b * 180 would multiply only b.
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"{fn LOCATE(',', f(a, ')'), 3)}", "POSITION(',', f(a, ')'), 3)"},
        {"{fn CONCAT( 'a,b' , {fn UCASE(x)} )}", "('a,b' || UPPER(x))"},
        {"{fn LTRIM(  /* c, d */ s  )}", "TRIM(LEADING FROM /* c, d */ s)"},
        {"{fn TRUNCATE(x + 1, 2)} * 3", "TRUNC(x + 1, 2) * 3"},
        {"{fn DEGREES(a - b)}", "((a - b) * 180 / PI())"},
        {"{fn RAND()}", "RAND()"},
        {"{fn DATABASE()}", "RDB$GET_CONTEXT('SYSTEM', 'DB_NAME')"},
        {"{fn SUBSTRING(s, 2)}", "SUBSTRING(s FROM 2)"},
        {"{fn LOCATE(a)}", "LOCATE(a)"},
        {"{fn CONCAT(a, b, c)}", "CONCAT(a, b, c)"},
        {"{fn CONCAT(a, , b)}", "CONCAT(a, , b)"},
        {"{fn INSERT(s, 1, 2)}", "INSERT(s, 1, 2)"},
        {"{fn LENGTH}", "LENGTH"},
        {"{fn LENGTH(s}", "LENGTH(s"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(translate(c.text, 4096, rich), c.expected) << c.text;
}

// Parameter markers reach the server once each and in the order written; a form that would
// drop one or change their order is refused rather than binding the parameters to other values.
TEST(EscapeFunctions, ParameterMarkersKeepTheirOrder)
{
    // Markers are bound by position, so what counts is their sequence in the new text. OVERLAY
    // puts the fourth argument of INSERT before the second and third: INSERT(s, ?, 2, ?) would
    // swap its two markers, whereas INSERT('abc', ?, ?, 'x') moves only a literal. REPEAT(?, ?)
    // would emit the count first, and RAND(?) would lose its marker. A question mark inside a
    // literal is no marker.
    struct Case {
        const char* text;
        const char* expected;  // null: refused
    } cases[] = {
        {"{fn LOCATE(?, ?, ?)}", "POSITION(?, ?, ?)"},
        {"{fn TIMESTAMPADD(SQL_TSI_WEEK, ?, ?)}", "DATEADD(DAY, 7 * (?), ?)"},
        {"{fn INSERT(?, 1, 2, 'x')}", "OVERLAY(? PLACING 'x' FROM 1 FOR 2)"},
        {"{fn INSERT('abc', ?, ?, 'x')}", "OVERLAY('abc' PLACING 'x' FROM ? FOR ?)"},
        {"{fn REPEAT('ab', ?)}", "REPLACE(LPAD('', ?, '*'), '*', 'ab')"},
        {"{fn REPEAT(?, 3)}", "REPLACE(LPAD('', 3, '*'), '*', ?)"},
        {"{fn CONCAT('?', ?)}", "('?' || ?)"},
        {"{fn INSERT(s, ?, 2, ?)}", nullptr},
        {"{fn REPEAT(?, ?)}", nullptr},
        {"{fn RAND(?)}", nullptr},
    };
    for (const Case& c : cases) {
        if (c.expected) {
            EXPECT_EQ(translate(c.text, 4096, rich), c.expected) << c.text;
            continue;
        }
        // The refused cases call the function directly, because translate would not let the test
        // look at the buffer after the error. The 4096 spare bytes make sure that the refusal is
        // not about space.
        std::vector<char> buffer(strlen(c.text) + 4096);
        memcpy(buffer.data(), c.text, strlen(c.text) + 1);
        char* start = buffer.data();
        // These texts begin with "{fn", so 3 characters on is where translate would place the
        // cursor.
        char* cursor = start + 3;
        MorvexLibrary::SQLError error = attachtest::expectSqlError([&] {
            supportFn.translateNativeFunction(cursor, start, buffer.data() + buffer.size(), rich);
        });
        EXPECT_EQ(error.getSqlcode(), SYNTAX_ERROR) << c.text;
        // The message is checked too, since the code alone would not tell this refusal from
        // another syntax error.
        EXPECT_NE(strstr(error.getText(), "parameter markers"), nullptr) << error.getText();
        // The refusal has to come before the first change to the text: after the error the escape
        // is still there as written.
        EXPECT_STREQ(buffer.data(), c.text);
    }
}

// The bitmasks of SQLGetInfo: every function of the table announced for exactly the servers
// whose built-ins run what it becomes there.
TEST(EscapeFunctions, AnnouncedFunctionsPerServerVersion)
{
    // Time and date functions announced for each version tested, down to 1.0. They become
    // CURRENT_..., cast('now' as ...) or extract(...), or are an EXTRACT already.
    const unsigned int oldestTimeDate =
        SQL_FN_TD_CURRENT_DATE | SQL_FN_TD_CURRENT_TIME | SQL_FN_TD_CURRENT_TIMESTAMP |
        SQL_FN_TD_CURDATE | SQL_FN_TD_CURTIME | SQL_FN_TD_NOW | SQL_FN_TD_DAYOFMONTH |
        SQL_FN_TD_DAYOFWEEK | SQL_FN_TD_DAYOFYEAR | SQL_FN_TD_HOUR | SQL_FN_TD_MINUTE |
        SQL_FN_TD_MONTH | SQL_FN_TD_SECOND | SQL_FN_TD_YEAR | SQL_FN_TD_EXTRACT;
    // Announced from 2.0 on, together with LCASE.
    const unsigned int lengths = SQL_FN_STR_BIT_LENGTH | SQL_FN_STR_CHAR_LENGTH |
                                 SQL_FN_STR_CHARACTER_LENGTH | SQL_FN_STR_OCTET_LENGTH;
    // Used for both interval masks, as TIMESTAMPADD and TIMESTAMPDIFF accept the same intervals.
    const unsigned int allIntervals =
        SQL_FN_TSI_FRAC_SECOND | SQL_FN_TSI_SECOND | SQL_FN_TSI_MINUTE | SQL_FN_TSI_HOUR |
        SQL_FN_TSI_DAY | SQL_FN_TSI_WEEK | SQL_FN_TSI_MONTH | SQL_FN_TSI_QUARTER |
        SQL_FN_TSI_YEAR;
    // Everything but SOUNDEX and DIFFERENCE, which no version has.
    const unsigned int richStrings =
        SQL_FN_STR_CONCAT | SQL_FN_STR_INSERT | SQL_FN_STR_LEFT | SQL_FN_STR_LTRIM |
        SQL_FN_STR_LENGTH | SQL_FN_STR_LOCATE | SQL_FN_STR_LCASE | SQL_FN_STR_REPEAT |
        SQL_FN_STR_REPLACE | SQL_FN_STR_RIGHT | SQL_FN_STR_RTRIM | SQL_FN_STR_SUBSTRING |
        SQL_FN_STR_UCASE | SQL_FN_STR_ASCII | SQL_FN_STR_CHAR | SQL_FN_STR_LOCATE_2 |
        SQL_FN_STR_SPACE | lengths | SQL_FN_STR_POSITION;
    // All or nothing: the numeric mask is 0 before 2.1 and holds all 24 functions of the group
    // from there on, including those whose text is the same for old and new servers.
    const unsigned int allNumeric =
        SQL_FN_NUM_ABS | SQL_FN_NUM_ACOS | SQL_FN_NUM_ASIN | SQL_FN_NUM_ATAN |
        SQL_FN_NUM_ATAN2 | SQL_FN_NUM_CEILING | SQL_FN_NUM_COS | SQL_FN_NUM_COT |
        SQL_FN_NUM_EXP | SQL_FN_NUM_FLOOR | SQL_FN_NUM_LOG | SQL_FN_NUM_MOD | SQL_FN_NUM_SIGN |
        SQL_FN_NUM_SIN | SQL_FN_NUM_SQRT | SQL_FN_NUM_TAN | SQL_FN_NUM_PI | SQL_FN_NUM_RAND |
        SQL_FN_NUM_DEGREES | SQL_FN_NUM_LOG10 | SQL_FN_NUM_POWER | SQL_FN_NUM_RADIANS |
        SQL_FN_NUM_ROUND | SQL_FN_NUM_TRUNCATE;
    const unsigned int allTimeDate = oldestTimeDate | SQL_FN_TD_DAYNAME | SQL_FN_TD_MONTHNAME |
                                     SQL_FN_TD_QUARTER | SQL_FN_TD_TIMESTAMPADD |
                                     SQL_FN_TD_TIMESTAMPDIFF | SQL_FN_TD_WEEK;
    // One row per version at which a mask changes, and 3.0 to show that nothing changes after 2.1.
    // IFNULL joins at 1.5, LCASE and the length functions at 2.0. A text passed on unchanged does
    // not mean that the function is announced: LEFT(s, 2) stays LEFT(s, 2) for 2.0, yet its bit
    // appears only from 2.1.
    struct Case {
        int major, minor;
        unsigned int strings, numeric, timeDate, system, intervals;
    } cases[] = {
        {1, 0, SQL_FN_STR_UCASE, 0, oldestTimeDate, SQL_FN_SYS_USERNAME, 0},
        {1, 5, SQL_FN_STR_UCASE, 0, oldestTimeDate, SQL_FN_SYS_USERNAME | SQL_FN_SYS_IFNULL, 0},
        {2, 0, SQL_FN_STR_UCASE | SQL_FN_STR_LCASE | lengths, 0, oldestTimeDate,
         SQL_FN_SYS_USERNAME | SQL_FN_SYS_IFNULL, 0},
        {2, 1, richStrings, allNumeric, allTimeDate,
         SQL_FN_SYS_USERNAME | SQL_FN_SYS_IFNULL | SQL_FN_SYS_DBNAME, allIntervals},
        {3, 0, richStrings, allNumeric, allTimeDate,
         SQL_FN_SYS_USERNAME | SQL_FN_SYS_IFNULL | SQL_FN_SYS_DBNAME, allIntervals},
    };
    for (const Case& c : cases) {
        int version = serverVersion(c.major, c.minor);
        std::string label = std::to_string(c.major) + "." + std::to_string(c.minor);
        EXPECT_EQ(supportFn.functionMask(SQL_STRING_FUNCTIONS, version), c.strings) << label;
        EXPECT_EQ(supportFn.functionMask(SQL_NUMERIC_FUNCTIONS, version), c.numeric) << label;
        EXPECT_EQ(supportFn.functionMask(SQL_TIMEDATE_FUNCTIONS, version), c.timeDate) << label;
        EXPECT_EQ(supportFn.functionMask(SQL_SYSTEM_FUNCTIONS, version), c.system) << label;
        EXPECT_EQ(supportFn.functionMask(SQL_TIMEDATE_ADD_INTERVALS, version), c.intervals)
            << label;
        EXPECT_EQ(supportFn.functionMask(SQL_TIMEDATE_DIFF_INTERVALS, version), c.intervals)
            << label;
        // The table does hold a CONVERT row with SQL_FN_CVT_CONVERT, but the mask asked for here
        // is expected to be 0 for each of these versions.
        EXPECT_EQ(supportFn.functionMask(SQL_CONVERT_FUNCTIONS, version), 0u) << label;
    }
}

TEST(EscapeFunctions, EscapesInsideStatements)
{
    // The blanks show how far a rewrite reaches. LCASE (x) keeps the one before its parenthesis
    // because only the name is replaced; USER } loses the one before the brace. CONVERT drops the
    // leading blank of a nested result, giving cast(extract(...), while DAYOFWEEK keeps it and
    // ends up with two after "from".
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        // Names are found ignoring case; the server text is written as in the table.
        {"select {fn ucase(name)} from t", "select UPPER(name) from t"},
        {"select {fn LCASE (x)} from t", "select LOWER (x) from t"},
        {"select { fn UCASE(x)} from t", "select UPPER(x) from t"},
        {"select {fn NOW()} from t", "select  cast('now' as timestamp) from t"},
        {"select {fn USER } from t", "select CURRENT_USER from t"},
        {"select {fn CONVERT(price, sql_double)} from t",
         "select  cast(price as double precision)  from t"},
        {"select {fn CONVERT( x ,  SQL_SMALLINT )}, y from t", "select  cast(x  as smallint) , y from t"},
        // Unknown names and types leave only the braces and "fn" out.
        {"select {fn FOO(x)} from t", "select FOO(x) from t"},
        {"select {fn CONVERT(x, SQL_GUID)} from t", "select CONVERT(x, SQL_GUID) from t"},
        // A name directly followed by the brace is not a table name.
        {"select {fn CURDATE} from t", "select CURDATE from t"},
        // Nested escapes, innermost first.
        {"select {fn UCASE({fn LCASE(x)})} from t", "select UPPER(LOWER(x)) from t"},
        {"select {fn CONVERT({fn YEAR(d)}, SQL_CHAR)} from t",
         "select  cast(extract(year from d) as char(32767))  from t"},
        {"{fn DAYOFWEEK({fn DAYOFWEEK(d)})}",
         " (1 + extract(weekday from  (1 + extract(weekday from d))))"},
    };
    // Run with the default profile, so the texts are those for a server without the rich
    // built-ins, and CHAR gets the length for one byte per character.
    for (const Case& c : cases)
        EXPECT_EQ(translate(c.text), c.expected) << c.text;
}

// The first argument of CONVERT ends at the comma of the argument list, not at one inside a
// nested call or a literal; DAYOFWEEK's group closes after its own argument list.
TEST(EscapeFunctions, ArgumentsWithParenthesesCommasAndLiterals)
{
    // A parenthesis or comma counts only outside literals and quoted names, and a comma only at
    // the outer level of the argument list. DAYOFWEEK needs its own group: without it, "* 2"
    // behind the escape would multiply the extract alone and not the sum. In "{fn MONTH } + f(x)"
    // the search for the argument list has to stop at the escape's end, or the parenthesis of f
    // would be taken. NOW drops whatever its argument list holds, up to the matching parenthesis.
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"{fn CONVERT(f(a, b), SQL_INTEGER)}", " cast(f(a, b) as integer) "},
        {"{fn CONVERT('a,b', SQL_CHAR)}", " cast('a,b' as char(32767)) "},
        {"{fn CONVERT('x, SQL_CHAR)', SQL_VARCHAR)}", " cast('x, SQL_CHAR)' as varchar(32765)) "},
        {"{fn CONVERT(\"A,B\", SQL_BIGINT)}", " cast(\"A,B\" as bigint) "},
        {"{fn DAYOFWEEK(d)} * 2", " (1 + extract(weekday from d)) * 2"},
        {"{fn DAYOFWEEK(cast(')' as date))} - 1",
         " (1 + extract(weekday from cast(')' as date))) - 1"},
        {"{fn MONTH(f('(', x))}", " extract(month from f('(', x))"},
        {"{fn NOW(')')}", " cast('now' as timestamp)"},
        // Malformed: nothing is rewritten; the head is not mistaken for a later "(".
        {"{fn MONTH } + f(x)", "MONTH  + f(x)"},
        {"{fn MONTH x(d)}", "MONTH x(d)"},
        {"{fn DAYOFWEEK(d}", "DAYOFWEEK(d"},
        {"{fn CONVERT(x)}", "CONVERT(x)"},
        {"{fn CONVERT(, SQL_CHAR)}", "CONVERT(, SQL_CHAR)"},
        {"{fn CONVERT(x, SQL_CHAR extra)}", "CONVERT(x, SQL_CHAR extra)"},
        {"{fn CONVERT(x, SQL_CHAR}", "CONVERT(x, SQL_CHAR"},
        {"{fn }", ""},
        {"{fn", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(translate(c.text), c.expected) << c.text;
}

// Every CONVERT target as the server expresses it: texts long enough for any value (the
// longest the connection's character set allows), exact numbers that keep a fraction, the
// types a version has.
TEST(EscapeFunctions, EveryConvertType)
{
    // The lengths are byte limits divided by the character width, rounded down. For char it is
    // 32767: 32767 / 4 = 8191 and 32767 / 3 = 10922. For varchar it is 32765: 32765 / 4 = 8191 and
    // 32765 / 3 = 10921. The wide types ignore the connection's width and use that of the set they
    // name, 4 for utf8 from 2.0 on and 3 for unicode_fss before, which is why their rows give 1
    // and still get the shorter lengths.
    struct Case {
        const char* type;
        int major, minor, bytesPerCharacter;
        const char* serverType;  // null: not converted
    } cases[] = {
        {"SQL_BIT", 3, 0, 4, "boolean"},
        {"SQL_BIT", 2, 5, 4, nullptr},
        {"SQL_TINYINT", 1, 0, 1, "smallint"},
        {"SQL_CHAR", 3, 0, 4, "char(8191)"},
        {"SQL_CHAR", 3, 0, 1, "char(32767)"},
        {"SQL_CHAR", 1, 0, 3, "char(10922)"},
        {"SQL_VARCHAR", 3, 0, 4, "varchar(8191)"},
        {"SQL_VARCHAR", 2, 0, 1, "varchar(32765)"},
        {"SQL_LONGVARCHAR", 3, 0, 4, "blob sub_type 1"},
        {"SQL_WCHAR", 3, 0, 1, "char(8191) character set utf8"},
        {"SQL_WCHAR", 1, 5, 1, "char(10922) character set unicode_fss"},
        {"SQL_WVARCHAR", 2, 0, 1, "varchar(8191) character set utf8"},
        {"SQL_WVARCHAR", 1, 0, 1, "varchar(10921) character set unicode_fss"},
        {"SQL_WLONGVARCHAR", 3, 0, 1, "blob sub_type 1 character set utf8"},
        {"SQL_WLONGVARCHAR", 1, 0, 1, "blob sub_type 1 character set unicode_fss"},
        {"SQL_REAL", 3, 0, 4, "float"},
        {"SQL_FLOAT", 3, 0, 4, "double precision"},
        {"SQL_DOUBLE", 3, 0, 4, "double precision"},
        {"SQL_BIGINT", 3, 0, 4, "bigint"},
        {"SQL_DECIMAL", 3, 0, 4, "decimal(18,4)"},
        {"SQL_NUMERIC", 1, 0, 1, "numeric(18,4)"},
        {"SQL_INTEGER", 3, 0, 4, "integer"},
        {"SQL_SMALLINT", 3, 0, 4, "smallint"},
        {"SQL_BINARY", 3, 0, 4, "blob"},
        {"SQL_VARBINARY", 3, 0, 4, "blob"},
        {"SQL_LONGVARBINARY", 3, 0, 4, "blob"},
        {"SQL_DATE", 3, 0, 4, "date"},
        {"SQL_TYPE_DATE", 3, 0, 4, "date"},
        {"SQL_TIME", 3, 0, 4, "time"},
        {"SQL_TYPE_TIME", 1, 0, 1, "time"},
        {"SQL_TIMESTAMP", 3, 0, 4, "timestamp"},
        {"sql_type_timestamp", 3, 0, 4, "timestamp"},
        {"SQL_GUID", 3, 0, 4, nullptr},
        {"SQL_INTERVAL_DAY", 3, 0, 4, nullptr},
    };
    for (const Case& c : cases) {
        // The "+ 1" behind the escape shows that the tail survives both a longer and a shorter
        // replacement.
        std::string text = std::string("{fn CONVERT(v, ") + c.type + ")} + 1";
        // A converted call is followed by two blanks, one that ends the cast text and one that
        // begins the tail. An unconverted call has only the latter.
        std::string expected = c.serverType
                                   ? std::string(" cast(v as ") + c.serverType + ")  + 1"
                                   : std::string("CONVERT(v, ") + c.type + ") + 1";
        EXPECT_EQ(translate(text, 4096, profileOf(c.major, c.minor, c.bytesPerCharacter)),
                  expected)
            << text << " on " << c.major << "." << c.minor;
    }
    // Prefixes and extensions of a type name are no type.
    EXPECT_EQ(translate("{fn CONVERT(v, SQL_INT)}"), "CONVERT(v, SQL_INT)");
    EXPECT_EQ(translate("{fn CONVERT(v, SQL_INTEGERS)}"), "CONVERT(v, SQL_INTEGERS)");
}

// The rewrite refuses to grow the text past the buffer's limit and leaves it unchanged then;
// with exactly the room it needs it succeeds.
TEST(EscapeFunctions, RewritesStayInsideTheBuffer)
{
    // Each text holds a single escape whose rewriting makes it longer. Text before and behind the
    // escape is included because the space needed depends on the whole text and not just on the
    // function.
    struct Case {
        const char* text;
        ServerProfile server;
    } cases[] = {
        {"{fn NOW()}", older},
        {"x{fn DAYOFWEEK(d)}y", older},
        {"{fn CONVERT(v, SQL_WCHAR)} tail", older},
        {"{fn MONTH(d)}", older},
        {"{fn CURTIME()}", older},
        {"{fn USER()}", older},
        {"{fn REPEAT(s, 3)} tail", rich},
        {"{fn DAYNAME(d)}", rich},
    };
    for (const Case& c : cases) {
        const char* text = c.text;
        // A first run with ample room supplies the expected text, from which the exact need is
        // derived.
        std::string expected = translate(text, 4096, c.server);
        // Growth of the working text while the escape is rewritten: the escape's "}" is still
        // there at that point.
        size_t needed = expected.size() + 1 > strlen(text) ? expected.size() + 1 - strlen(text)
                                                           : 0;
        EXPECT_EQ(translate(text, needed, c.server), expected) << text;
        // The second half takes one byte away from the need. With a need of 0 the limit would fall
        // on the text's own NUL and the case would prove nothing about growth, so the test stops
        // there.
        ASSERT_GT(needed, 0u) << text;
        std::vector<char> buffer(strlen(text) + 1 + needed + guardLength, guardByte);
        memcpy(buffer.data(), text, strlen(text) + 1);
        // The escape need not be at the beginning, as in "x{fn DAYOFWEEK(d)}y", where start is at
        // offset 1. The cursor again goes 3 characters on, behind "{fn".
        char* start = buffer.data() + (strchr(text, '{') - text);
        char* cursor = start + 3;
        const char* limit = buffer.data() + strlen(text) + needed;  // one byte short
        // Kept because the call is able to move start; after a refusal it must point to the same
        // "{" as before.
        char* startBefore = start;
        try {
            supportFn.translateNativeFunction(cursor, start, limit, c.server);
            ADD_FAILURE() << "no error for " << text;
        } catch (MorvexLibrary::SQLError& error) {
            // Tells the lack of space apart from the SYNTAX_ERROR given for parameter markers.
            EXPECT_EQ(error.getSqlcode(), TRUNCATION_ERROR);
            EXPECT_NE(strstr(error.getText(), "does not fit"), nullptr) << error.getText();
        }
        EXPECT_EQ(start, startBefore);
        EXPECT_STREQ(buffer.data(), text);
        // Begins right behind the text's NUL, not at the limit: a refused rewrite may not leave
        // traces even in the spare bytes it was allowed to use.
        for (size_t i = strlen(text) + 1; i < buffer.size(); ++i)
            EXPECT_EQ(buffer[i], guardByte) << text;
    }
}

TEST(EscapeFunctions, LongNamesAndArgumentsAreHandled)
{
    // An unknown name of 5000 characters has to come back whole. Code that first copied the name
    // into a buffer of fixed size would cut it or write past the end.
    std::string name(5000, 'Q');
    EXPECT_EQ(translate("{fn " + name + "(x)}"), name + "(x)");
    // The length of the argument does not count against the spare room, as the argument is already
    // part of the text; only the cast text around it is new.
    std::string value(10000, 'v');
    EXPECT_EQ(translate("{fn CONVERT(" + value + ", SQL_DATE)}"), " cast(" + value + " as date) ");
    // The closing parenthesis of the call is found only after 300 nested pairs have been matched,
    // and the added one has to go behind it and not behind an inner one.
    std::string deep = "{fn DAYOFWEEK(" + std::string(300, '(') + "d" + std::string(300, ')') + ")}";
    EXPECT_EQ(translate(deep), " (1 + extract(weekday from " + std::string(300, '(') + "d" +
                                   std::string(300, ')') + "))");
}

}  // namespace
