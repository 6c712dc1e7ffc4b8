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

using namespace MorvexLibrary;

namespace {

constexpr char guardByte = '\x5A';
constexpr size_t guardLength = 16;

// The "}" closing the escape whose text starts at p, outside quoted texts; null when none.
char* closingBrace(char* p)
{
    for (; *p; ++p) {
        if (isQuoteChar(*p)) {
            char quote = *p;
            for (++p; *p && *p != quote; ++p) {
            }
            if (!*p)
                return nullptr;
        } else if (*p == '}') {
            return p;
        }
    }
    return nullptr;
}

// Runs every function escape of `text` in a buffer with `room` bytes beyond the text and its
// NUL; the bytes past the buffer's limit must stay untouched.
std::string translate(const std::string& text, size_t room = 4096)
{
    std::vector<char> buffer(text.size() + 1 + room + guardLength, guardByte);
    memcpy(buffer.data(), text.c_str(), text.size() + 1);
    char* base = buffer.data();
    const char* limit = base + text.size() + 1 + room;
    for (char* start = strrchr(base, '{'); start; start = strrchr(base, '{')) {
        char* p = start + 1;
        while (*p == ' ')
            ++p;
        char* cursor = p;
        for (int i = 0; i < 2 && *cursor; ++i)
            ++cursor;
        supportFn.translateNativeFunction(cursor, start, limit);
        char* brace = closingBrace(cursor);
        if (!brace) {
            *start = '\0';  // as a malformed escape stops the translation
            break;
        }
        size_t head = static_cast<size_t>(brace - cursor);
        memmove(start, cursor, head);
        memmove(start + head, brace + 1, strlen(brace + 1) + 1);
    }
    for (size_t i = 0; i < guardLength; ++i)
        EXPECT_EQ(limit[i], guardByte) << "written past the limit for " << text;
    return std::string(base);
}

struct FunctionCase {
    const char* name;
    int group;
    int odbcBit;
    const char* escape;
    const char* expected;
};

const int str = CSupportFunction::groupString;
const int num = CSupportFunction::groupNumeric;
const int td = CSupportFunction::groupTimeDate;
const int sys = CSupportFunction::groupSystem;
const int cvt = CSupportFunction::groupConversion;

const FunctionCase functionCases[] = {
    {"BIT_LENGTH", str, SQL_FN_STR_BIT_LENGTH, "{fn BIT_LENGTH(s)}", "BIT_LENGTH(s)"},
    {"CHAR_LENGTH", str, SQL_FN_STR_CHAR_LENGTH, "{fn CHAR_LENGTH(s)}", "CHAR_LENGTH(s)"},
    {"CHARACTER_LENGTH", str, SQL_FN_STR_CHARACTER_LENGTH, "{fn CHARACTER_LENGTH(s)}",
     "CHARACTER_LENGTH(s)"},
    {"OCTET_LENGTH", str, SQL_FN_STR_OCTET_LENGTH, "{fn OCTET_LENGTH(s)}", "OCTET_LENGTH(s)"},
    {"POSITION", str, SQL_FN_STR_POSITION, "{fn POSITION('a' IN s)}", "POSITION('a' IN s)"},
    {"ASCII", str, SQL_FN_STR_ASCII, "{fn ASCII(s)}", "ASCII(s)"},
    {"CHAR", str, SQL_FN_STR_CHAR, "{fn CHAR(65)}", "CHAR(65)"},
    {"CONCAT", str, SQL_FN_STR_CONCAT, "{fn CONCAT(a, b)}", "CONCAT(a, b)"},
    {"DIFFERENCE", str, SQL_FN_STR_DIFFERENCE, "{fn DIFFERENCE(a, b)}", "DIFFERENCE(a, b)"},
    {"INSERT", str, SQL_FN_STR_INSERT, "{fn INSERT(s, 1, 2, 'x')}", "INSERT(s, 1, 2, 'x')"},
    {"LEFT", str, SQL_FN_STR_LEFT, "{fn LEFT(s, 2)}", "LEFT(s, 2)"},
    {"LENGTH", str, SQL_FN_STR_LENGTH, "{fn LENGTH(s)}", "LENGTH(s)"},
    {"LOCATE", str, SQL_FN_STR_LOCATE, "{fn LOCATE('a', s)}", "LOCATE('a', s)"},
    {"LOCATE_2", str, SQL_FN_STR_LOCATE_2, "{fn LOCATE_2('a', s, 2)}", "LOCATE_2('a', s, 2)"},
    {"LTRIM", str, SQL_FN_STR_LTRIM, "{fn LTRIM(s)}", "LTRIM(s)"},
    {"REPEAT", str, SQL_FN_STR_REPEAT, "{fn REPEAT(s, 3)}", "REPEAT(s, 3)"},
    {"REPLACE", str, SQL_FN_STR_REPLACE, "{fn REPLACE(s, 'a', 'b')}", "REPLACE(s, 'a', 'b')"},
    {"RIGHT", str, SQL_FN_STR_RIGHT, "{fn RIGHT(s, 2)}", "RIGHT(s, 2)"},
    {"RTRIM", str, SQL_FN_STR_RTRIM, "{fn RTRIM(s)}", "RTRIM(s)"},
    {"SOUNDEX", str, SQL_FN_STR_SOUNDEX, "{fn SOUNDEX(s)}", "SOUNDEX(s)"},
    {"SPACE", str, SQL_FN_STR_SPACE, "{fn SPACE(4)}", "SPACE(4)"},
    {"SUBSTRING", str, SQL_FN_STR_SUBSTRING, "{fn SUBSTRING(s, 1, 2)}", "SUBSTRING(s, 1, 2)"},
    {"LCASE", str, SQL_FN_STR_LCASE, "{fn LCASE(s)}", "LOWER(s)"},
    {"UCASE", str, SQL_FN_STR_UCASE, "{fn UCASE(s)}", "UPPER(s)"},
    {"ABS", num, SQL_FN_NUM_ABS, "{fn ABS(x)}", "ABS(x)"},
    {"ACOS", num, SQL_FN_NUM_ACOS, "{fn ACOS(x)}", "ACOS(x)"},
    {"ASIN", num, SQL_FN_NUM_ASIN, "{fn ASIN(x)}", "ASIN(x)"},
    {"ATAN", num, SQL_FN_NUM_ATAN, "{fn ATAN(x)}", "ATAN(x)"},
    {"ATAN2", num, SQL_FN_NUM_ATAN2, "{fn ATAN2(x, y)}", "ATAN2(x, y)"},
    {"CEILING", num, SQL_FN_NUM_CEILING, "{fn CEILING(x)}", "CEILING(x)"},
    {"COS", num, SQL_FN_NUM_COS, "{fn COS(x)}", "COS(x)"},
    {"COT", num, SQL_FN_NUM_COT, "{fn COT(x)}", "COT(x)"},
    {"DEGREES", num, SQL_FN_NUM_DEGREES, "{fn DEGREES(x)}", "DEGREES(x)"},
    {"EXP", num, SQL_FN_NUM_EXP, "{fn EXP(x)}", "EXP(x)"},
    {"FLOOR", num, SQL_FN_NUM_FLOOR, "{fn FLOOR(x)}", "FLOOR(x)"},
    {"LOG", num, SQL_FN_NUM_LOG, "{fn LOG(x)}", "LOG(x)"},
    {"LOG10", num, SQL_FN_NUM_LOG10, "{fn LOG10(x)}", "LOG10(x)"},
    {"MOD", num, SQL_FN_NUM_MOD, "{fn MOD(x, 3)}", "MOD(x, 3)"},
    {"PI", num, SQL_FN_NUM_PI, "{fn PI()}", "PI()"},
    {"POWER", num, SQL_FN_NUM_POWER, "{fn POWER(x, 2)}", "POWER(x, 2)"},
    {"RADIANS", num, SQL_FN_NUM_RADIANS, "{fn RADIANS(x)}", "RADIANS(x)"},
    {"RAND", num, SQL_FN_NUM_RAND, "{fn RAND()}", "RAND()"},
    {"ROUND", num, SQL_FN_NUM_ROUND, "{fn ROUND(x, 2)}", "ROUND(x, 2)"},
    {"SIGN", num, SQL_FN_NUM_SIGN, "{fn SIGN(x)}", "SIGN(x)"},
    {"SIN", num, SQL_FN_NUM_SIN, "{fn SIN(x)}", "SIN(x)"},
    {"SQRT", num, SQL_FN_NUM_SQRT, "{fn SQRT(x)}", "SQRT(x)"},
    {"TAN", num, SQL_FN_NUM_TAN, "{fn TAN(x)}", "TAN(x)"},
    {"TRUNCATE", num, SQL_FN_NUM_TRUNCATE, "{fn TRUNCATE(x, 2)}", "TRUNCATE(x, 2)"},
    {"DAYNAME", td, SQL_FN_TD_DAYNAME, "{fn DAYNAME(d)}", "DAYNAME(d)"},
    {"MONTHNAME", td, SQL_FN_TD_MONTHNAME, "{fn MONTHNAME(d)}", "MONTHNAME(d)"},
    {"QUARTER", td, SQL_FN_TD_QUARTER, "{fn QUARTER(d)}", "QUARTER(d)"},
    {"TIMESTAMPADD", td, SQL_FN_TD_TIMESTAMPADD, "{fn TIMESTAMPADD(SQL_TSI_DAY, 1, d)}",
     "TIMESTAMPADD(SQL_TSI_DAY, 1, d)"},
    {"TIMESTAMPDIFF", td, SQL_FN_TD_TIMESTAMPDIFF, "{fn TIMESTAMPDIFF(SQL_TSI_DAY, a, b)}",
     "TIMESTAMPDIFF(SQL_TSI_DAY, a, b)"},
    {"WEEK", td, SQL_FN_TD_WEEK, "{fn WEEK(d)}", "WEEK(d)"},
    {"CURRENT_DATE", td, SQL_FN_TD_CURRENT_DATE, "{fn CURRENT_DATE()}", " CURRENT_DATE "},
    {"CURRENT_TIME", td, SQL_FN_TD_CURRENT_TIME, "{fn CURRENT_TIME()}", " CURRENT_TIME "},
    {"CURRENT_TIMESTAMP", td, SQL_FN_TD_CURRENT_TIMESTAMP, "{fn CURRENT_TIMESTAMP()}",
     " CURRENT_TIMESTAMP "},
    {"CURDATE", td, SQL_FN_TD_CURDATE, "{fn CURDATE()}", " cast('now' as date)"},
    {"CURTIME", td, SQL_FN_TD_CURTIME, "{fn CURTIME()}", " cast('now' as time)"},
    {"NOW", td, SQL_FN_TD_NOW, "{fn NOW()}", " cast('now' as timestamp)"},
    {"DAYOFMONTH", td, SQL_FN_TD_DAYOFMONTH, "{fn DAYOFMONTH(d)}", " extract(day from d)"},
    {"DAYOFWEEK", td, SQL_FN_TD_DAYOFWEEK, "{fn DAYOFWEEK(d)}",
     " (1 + extract(weekday from d))"},
    {"DAYOFYEAR", td, SQL_FN_TD_DAYOFYEAR, "{fn DAYOFYEAR(d)}", " extract(yearday from d)"},
    {"HOUR", td, SQL_FN_TD_HOUR, "{fn HOUR(t)}", " extract(hour from t)"},
    {"MINUTE", td, SQL_FN_TD_MINUTE, "{fn MINUTE(t)}", " extract(minute from t)"},
    {"MONTH", td, SQL_FN_TD_MONTH, "{fn MONTH(d)}", " extract(month from d)"},
    {"SECOND", td, SQL_FN_TD_SECOND, "{fn SECOND(t)}", " extract(second from t)"},
    {"YEAR", td, SQL_FN_TD_YEAR, "{fn YEAR(d)}", " extract(year from d)"},
    {"DBNAME", sys, SQL_FN_SYS_DBNAME, "{fn DBNAME()}", "DBNAME()"},
    {"IFNULL", sys, SQL_FN_SYS_IFNULL, "{fn IFNULL(a, 0)}", "COALESCE(a, 0)"},
    {"USER", sys, SQL_FN_SYS_USERNAME, "{fn USER()}", "CURRENT_USER"},
    {"CONVERT", cvt, SQL_FN_CVT_CONVERT, "{fn CONVERT(x, SQL_INTEGER)}", " cast(x as integer) "},
};

TEST(EscapeFunctions, TableHoldsTheSeventyTwoFunctionsInLookupOrder)
{
    ASSERT_EQ(sizeof(functionCases) / sizeof(functionCases[0]), 72u);
    ASSERT_EQ(supportFn.getCount(), SupportFunctions::functionCount);
    for (int i = 1; i < supportFn.getCount(); ++i)
        EXPECT_LT(CSupportFunctionComparator::compare(supportFn.getRow(i - 1), supportFn.getRow(i)),
                  0)
            << supportFn.getRow(i)->name;
    for (const FunctionCase& c : functionCases) {
        const CSupportFunction* row = supportFn.find(c.name, static_cast<int>(strlen(c.name)));
        ASSERT_NE(row, nullptr) << c.name;
        EXPECT_STREQ(row->name, c.name);
        EXPECT_EQ(row->group, c.group) << c.name;
        EXPECT_EQ(row->odbcBit, c.odbcBit) << c.name;
    }
}

TEST(EscapeFunctions, EachFunctionIsRewritten)
{
    for (const FunctionCase& c : functionCases)
        EXPECT_EQ(translate(c.escape), c.expected) << c.escape;
}

TEST(EscapeFunctions, EscapesInsideStatements)
{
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
        {"select {fn CONVERT(x, SQL_WCHAR)} from t", "select CONVERT(x, SQL_WCHAR) from t"},
        {"select {fn CONVERT(x, SQL_TIME)} from t", "select CONVERT(x, SQL_TIME) from t"},
        // A name directly followed by the brace is not a table name.
        {"select {fn CURDATE} from t", "select CURDATE from t"},
        // Nested escapes, innermost first.
        {"select {fn UCASE({fn LCASE(x)})} from t", "select UPPER(LOWER(x)) from t"},
        {"select {fn CONVERT({fn YEAR(d)}, SQL_CHAR)} from t",
         "select  cast(extract(year from d) as char)  from t"},
        {"{fn DAYOFWEEK({fn DAYOFWEEK(d)})}",
         " (1 + extract(weekday from  (1 + extract(weekday from d))))"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(translate(c.text), c.expected) << c.text;
}

// The first argument of CONVERT ends at the comma of the argument list, not at one inside a
// nested call or a literal; DAYOFWEEK's group closes after its own argument list.
TEST(EscapeFunctions, ArgumentsWithParenthesesCommasAndLiterals)
{
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"{fn CONVERT(f(a, b), SQL_INTEGER)}", " cast(f(a, b) as integer) "},
        {"{fn CONVERT('a,b', SQL_CHAR)}", " cast('a,b' as char) "},
        {"{fn CONVERT('x, SQL_CHAR)', SQL_VARCHAR)}", " cast('x, SQL_CHAR)' as varchar) "},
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

TEST(EscapeFunctions, EveryConvertType)
{
    struct Case {
        const char* type;
        const char* serverType;
    } cases[] = {
        {"SQL_BIT", "char character set octets"}, {"SQL_TINYINT", "char character set octets"},
        {"SQL_CHAR", "char"}, {"SQL_VARCHAR", "varchar"},
        {"SQL_LONGVARCHAR", "blob sub_type 1"}, {"SQL_REAL", "float"},
        {"SQL_FLOAT", "double precision"}, {"SQL_DOUBLE", "double precision"},
        {"SQL_BIGINT", "bigint"}, {"SQL_DECIMAL", "bigint"}, {"SQL_NUMERIC", "bigint"},
        {"SQL_INTEGER", "integer"}, {"SQL_SMALLINT", "smallint"}, {"SQL_BINARY", "blob"},
        {"SQL_VARBINARY", "blob"}, {"SQL_LONGVARBINARY", "blob"}, {"SQL_DATE", "date"},
        {"SQL_TYPE_DATE", "date"}, {"SQL_TYPE_TIME", "time"}, {"SQL_TIMESTAMP", "timestamp"},
        {"sql_type_timestamp", "timestamp"},
    };
    for (const Case& c : cases) {
        std::string text = std::string("{fn CONVERT(v, ") + c.type + ")} + 1";
        EXPECT_EQ(translate(text), std::string(" cast(v as ") + c.serverType + ")  + 1") << text;
    }
    // Prefixes and extensions of a type name are no type.
    EXPECT_EQ(translate("{fn CONVERT(v, SQL_INT)}"), "CONVERT(v, SQL_INT)");
    EXPECT_EQ(translate("{fn CONVERT(v, SQL_INTEGERS)}"), "CONVERT(v, SQL_INTEGERS)");
}

// The rewrite refuses to grow the text past the buffer's limit and leaves it unchanged then;
// with exactly the room it needs it succeeds.
TEST(EscapeFunctions, RewritesStayInsideTheBuffer)
{
    const char* texts[] = {
        "{fn NOW()}",
        "x{fn DAYOFWEEK(d)}y",
        "{fn CONVERT(v, SQL_TINYINT)} tail",
        "{fn MONTH(d)}",
        "{fn CURTIME()}",
        "{fn USER()}",
    };
    for (const char* text : texts) {
        std::string expected = translate(text);
        // Growth of the working text while the escape is rewritten: the escape's "}" is still
        // there at that point.
        size_t needed = expected.size() + 1 > strlen(text) ? expected.size() + 1 - strlen(text)
                                                           : 0;
        EXPECT_EQ(translate(text, needed), expected) << text;
        ASSERT_GT(needed, 0u) << text;
        std::vector<char> buffer(strlen(text) + 1 + needed + guardLength, guardByte);
        memcpy(buffer.data(), text, strlen(text) + 1);
        char* start = buffer.data() + (strchr(text, '{') - text);
        char* cursor = start + 3;
        const char* limit = buffer.data() + strlen(text) + needed;  // one byte short
        char* startBefore = start;
        try {
            supportFn.translateNativeFunction(cursor, start, limit);
            ADD_FAILURE() << "no error for " << text;
        } catch (MorvexLibrary::SQLError& error) {
            EXPECT_EQ(error.getSqlcode(), TRUNCATION_ERROR);
            EXPECT_NE(strstr(error.getText(), "does not fit"), nullptr) << error.getText();
        }
        EXPECT_EQ(start, startBefore);
        EXPECT_STREQ(buffer.data(), text);
        for (size_t i = strlen(text) + 1; i < buffer.size(); ++i)
            EXPECT_EQ(buffer[i], guardByte) << text;
    }
}

TEST(EscapeFunctions, LongNamesAndArgumentsAreHandled)
{
    std::string name(5000, 'Q');
    EXPECT_EQ(translate("{fn " + name + "(x)}"), name + "(x)");
    std::string value(10000, 'v');
    EXPECT_EQ(translate("{fn CONVERT(" + value + ", SQL_DATE)}"), " cast(" + value + " as date) ");
    std::string deep = "{fn DAYOFWEEK(" + std::string(300, '(') + "d" + std::string(300, ')') + ")}";
    EXPECT_EQ(translate(deep), " (1 + extract(weekday from " + std::string(300, '(') + "d" +
                                   std::string(300, ')') + "))");
}

}  // namespace
