// The ODBC scalar-function table: for each function the form the older servers get and the
// forms the rich built-ins (2.1 on) give it its ODBC meaning with, the lookup by name, and the
// SQLGetInfo bitmasks taken from the same rows.

#include "access/sqltext/SupportFunctions.h"

#include <sqlext.h>

#include <cstring>
#include <strings.h>

#include "access/base/SQLError.h"
#include "access/sqltext/CharTable.h"

namespace MorvexLibrary {

// The constructor fills the table during static initialization. The form arrays further down are
// constant-initialized, so they are ready before it runs although they are defined after this
// line. A static object in another source file must not use the table from its own constructor,
// because the order between files is not fixed.
SupportFunctions supportFn;

// Only drops the pointers, since the row owns none of the texts. find uses it to give a search key
// defined values in the fields it does not set.
void CSupportFunction::remove()
{
    group = 0;
    odbcBit = 0;
    name = nullptr;
    nameLength = 0;
    serverText = nullptr;
    serverTextLength = 0;
    translator = nullptr;
    runsSince = 0;
    templates = nullptr;
    templateCount = 0;
}

// Uses the same condition as translateNativeFunction uses to choose a form, so the two must change
// together. LOG has only a template: false for 200, true for 201. LCASE has only an older form
// from 2.0 on: false for 105, true for 200.
bool CSupportFunction::isAnnounced(int version) const
{
    if (templates && version >= richBuiltinsVersion)
        return true;
    // The test against 0 is needed because a plain version comparison would accept a row marked 0
    // on every server.
    return runsSince != 0 && version >= runsSince;
}

// This is the order the table is sorted and searched by, so rows are not in alphabetical order:
// USER (4 letters) comes before ASCII (5).
int CSupportFunctionComparator::compare(const CSupportFunction* left,
                                        const CSupportFunction* right)
{
    if (left->nameLength != right->nameLength)
        return left->nameLength < right->nameLength ? -1 : 1;
    // The lengths are equal here, and the comparison is bounded by that length because a search
    // key points into the statement text, where no NUL follows the name.
    return strncasecmp(left->name, right->name, static_cast<size_t>(left->nameLength));
}

namespace {

// Server versions whose built-ins run the older forms: every server, and the first versions
// with COALESCE, with LOWER and the length functions, and with the rich set.
constexpr int allServers = serverVersion(1, 0);
// Versions compare as plain integers: 1.5 is 105, 2.0 is 200 and 2.1 is 201.
constexpr int since15 = serverVersion(1, 5);
constexpr int since20 = serverVersion(2, 0);
constexpr int since21 = richBuiltinsVersion;
// Marks a row whose older form runs on no server. Such a row is announced only where its templates
// apply.
constexpr int never = 0;

// The forms for the rich built-ins. ODBC meanings the server's own functions do not have
// are built from them: LOG is the natural logarithm, LENGTH leaves trailing blanks out,
// DAYOFWEEK counts from 1 on Sunday, DAYOFYEAR from 1 on January 1st. No form names an
// argument twice, so a parameter marker is never duplicated.
const FunctionTemplate asciiForms[] = {{1, nullptr, "ASCII_VAL($1)"}};
const FunctionTemplate charForms[] = {{1, nullptr, "ASCII_CHAR($1)"}};
// The parentheses keep an operator written next to the escape from binding to just one of the two
// operands.
const FunctionTemplate concatForms[] = {{2, nullptr, "($1 || $2)"}};
// INSERT(a, 2, 3, b) becomes OVERLAY(a PLACING b FROM 2 FOR 3). The fourth argument moves ahead of
// the second and third, so parameter markers there and in the fourth would change order, which
// templateTranslator refuses with an error.
const FunctionTemplate insertForms[] = {{4, nullptr, "OVERLAY($1 PLACING $4 FROM $2 FOR $3)"}};
const FunctionTemplate lengthForms[] = {{1, nullptr, "CHAR_LENGTH(TRIM(TRAILING FROM $1))"}};
// The argument count selects the form: two arguments search from the beginning, three pass on the
// start position. The order of the arguments stays the same, so parameter markers keep theirs.
const FunctionTemplate locateForms[] = {{2, nullptr, "POSITION($1, $2)"},
                                        {3, nullptr, "POSITION($1, $2, $3)"}};
const FunctionTemplate ltrimForms[] = {{1, nullptr, "TRIM(LEADING FROM $1)"}};
const FunctionTemplate rtrimForms[] = {{1, nullptr, "TRIM(TRAILING FROM $1)"}};
// $2 copies of a one-character text, each replaced by the text to repeat.
const FunctionTemplate repeatForms[] = {{2, nullptr, "REPLACE(LPAD('', $2, '*'), '*', $1)"}};
const FunctionTemplate spaceForms[] = {{1, nullptr, "LPAD('', $1)"}};
const FunctionTemplate substringForms[] = {{2, nullptr, "SUBSTRING($1 FROM $2)"},
                                           {3, nullptr, "SUBSTRING($1 FROM $2 FOR $3)"}};

// The inner parentheses keep an argument that is itself an expression together: DEGREES(a + b)
// must multiply the whole sum by 180, not only b.
const FunctionTemplate degreesForms[] = {{1, nullptr, "(($1) * 180 / PI())"}};
const FunctionTemplate logForms[] = {{1, nullptr, "LN($1)"}};
const FunctionTemplate radiansForms[] = {{1, nullptr, "(($1) * PI() / 180)"}};
// The server's random numbers take no seed.
const FunctionTemplate randForms[] = {{0, nullptr, "RAND()"}, {1, nullptr, "RAND()"}};
const FunctionTemplate truncateForms[] = {{2, nullptr, "TRUNC($1, $2)"}};

// The names without the blanks that pad them to the longest.
const FunctionTemplate daynameForms[] = {
    {1, nullptr,
     "TRIM(TRAILING FROM DECODE(EXTRACT(WEEKDAY FROM $1), 0, 'Sunday', 1, 'Monday', 2, "
     "'Tuesday', 3, 'Wednesday', 4, 'Thursday', 5, 'Friday', 6, 'Saturday'))"}};
const FunctionTemplate monthnameForms[] = {
    {1, nullptr,
     "TRIM(TRAILING FROM DECODE(EXTRACT(MONTH FROM $1), 1, 'January', 2, 'February', 3, "
     "'March', 4, 'April', 5, 'May', 6, 'June', 7, 'July', 8, 'August', 9, 'September', 10, "
     "'October', 11, 'November', 12, 'December'))"}};
// Whole quarters and weeks also in dialect 1, where an integer division has a fraction.
const FunctionTemplate quarterForms[] = {
    {1, nullptr, "CAST(TRUNC((EXTRACT(MONTH FROM $1) + 2) / 3) AS INTEGER)"}};
// The seconds of the time without their fraction.
const FunctionTemplate secondForms[] = {
    {1, nullptr, "CAST(FLOOR(EXTRACT(SECOND FROM $1)) AS INTEGER)"}};
const FunctionTemplate weekForms[] = {{1, nullptr, "EXTRACT(WEEK FROM $1)"}};
// Fractions of a second are billionths in ODBC and milliseconds to DATEADD and DATEDIFF.
const FunctionTemplate timestampaddForms[] = {
    {3, "SQL_TSI_FRAC_SECOND", "DATEADD(MILLISECOND, ($2) / 1000000, $3)"},
    {3, "SQL_TSI_SECOND", "DATEADD(SECOND, $2, $3)"},
    {3, "SQL_TSI_MINUTE", "DATEADD(MINUTE, $2, $3)"},
    {3, "SQL_TSI_HOUR", "DATEADD(HOUR, $2, $3)"},
    {3, "SQL_TSI_DAY", "DATEADD(DAY, $2, $3)"},
    {3, "SQL_TSI_WEEK", "DATEADD(DAY, 7 * ($2), $3)"},
    {3, "SQL_TSI_MONTH", "DATEADD(MONTH, $2, $3)"},
    {3, "SQL_TSI_QUARTER", "DATEADD(MONTH, 3 * ($2), $3)"},
    {3, "SQL_TSI_YEAR", "DATEADD(YEAR, $2, $3)"},
};
// $1 appears in no text here, because the interval keyword only serves to choose the row. Weeks
// and quarters are cut toward zero: 20 days give 2 weeks and 8 months give 2 quarters. TRUNC does
// this also where the division yields a fraction. A difference of 2 milliseconds becomes 2000000
// billionths.
const FunctionTemplate timestampdiffForms[] = {
    {3, "SQL_TSI_FRAC_SECOND", "(DATEDIFF(MILLISECOND, $2, $3) * 1000000)"},
    {3, "SQL_TSI_SECOND", "DATEDIFF(SECOND, $2, $3)"},
    {3, "SQL_TSI_MINUTE", "DATEDIFF(MINUTE, $2, $3)"},
    {3, "SQL_TSI_HOUR", "DATEDIFF(HOUR, $2, $3)"},
    {3, "SQL_TSI_DAY", "DATEDIFF(DAY, $2, $3)"},
    {3, "SQL_TSI_WEEK", "CAST(TRUNC(DATEDIFF(DAY, $2, $3) / 7) AS BIGINT)"},
    {3, "SQL_TSI_MONTH", "DATEDIFF(MONTH, $2, $3)"},
    {3, "SQL_TSI_QUARTER", "CAST(TRUNC(DATEDIFF(MONTH, $2, $3) / 3) AS BIGINT)"},
    {3, "SQL_TSI_YEAR", "DATEDIFF(YEAR, $2, $3)"},
};

const FunctionTemplate databaseForms[] = {{0, nullptr, "RDB$GET_CONTEXT('SYSTEM', 'DB_NAME')"}};

// The SQL_FN_TSI_ bit of each interval keyword.
struct IntervalBit {
    // Compared with strcmp against the interval of a template, so both must be spelled in the same
    // capitals.
    const char* keyword;
    unsigned int bit;
};
// An interval that gets a template but no entry here would be translated without being announced.
const IntervalBit intervalBits[] = {
    {"SQL_TSI_FRAC_SECOND", SQL_FN_TSI_FRAC_SECOND}, {"SQL_TSI_SECOND", SQL_FN_TSI_SECOND},
    {"SQL_TSI_MINUTE", SQL_FN_TSI_MINUTE},           {"SQL_TSI_HOUR", SQL_FN_TSI_HOUR},
    {"SQL_TSI_DAY", SQL_FN_TSI_DAY},                 {"SQL_TSI_WEEK", SQL_FN_TSI_WEEK},
    {"SQL_TSI_MONTH", SQL_FN_TSI_MONTH},             {"SQL_TSI_QUARTER", SQL_FN_TSI_QUARTER},
    {"SQL_TSI_YEAR", SQL_FN_TSI_YEAR},
};

// The intervals a function's forms take on a server of this version.
unsigned int intervalMask(const CSupportFunction* row, int version)
{
    // A null row covers a name that find does not know. Below 2.1 the templates are not used, so
    // no interval is available there.
    if (!row || !row->templates || version < richBuiltinsVersion)
        return 0;
    unsigned int mask = 0;
    // Forms without an interval keyword are skipped; each of the others adds the bit of the entry
    // with the same keyword.
    for (int i = 0; i < row->templateCount; ++i)
        for (const IntervalBit& interval : intervalBits)
            if (row->templates[i].interval && strcmp(row->templates[i].interval,
                                                     interval.keyword) == 0)
                mask |= interval.bit;
    return mask;
}

}  // namespace

// Every row goes in through a search by name, so the calls may stand in any order. Only a repeated
// name would make the order matter, because the later row replaces the earlier one.
SupportFunctions::SupportFunctions() : table(tableSize)
{
    const int str = CSupportFunction::groupString;
    const int num = CSupportFunction::groupNumeric;
    const int td = CSupportFunction::groupTimeDate;
    const int sys = CSupportFunction::groupSystem;
    const SupportTranslator full = &FunctionRewrite::fullreplaceTranslator;
    const SupportTranslator bracket = &FunctionRewrite::bracketfromTranslator;
    const SupportTranslator grouped = &FunctionRewrite::groupedBracketfromTranslator;
    const SupportTranslator plain = &FunctionRewrite::defaultTranslator;

    addDefault(str, SQL_FN_STR_BIT_LENGTH, "BIT_LENGTH", since20);
    addDefault(str, SQL_FN_STR_CHAR_LENGTH, "CHAR_LENGTH", since20);
    addDefault(str, SQL_FN_STR_CHARACTER_LENGTH, "CHARACTER_LENGTH", since20);
    addDefault(str, SQL_FN_STR_OCTET_LENGTH, "OCTET_LENGTH", since20);
    addDefault(str, SQL_FN_STR_POSITION, "POSITION", since21);
    // With `never` and a template, the function is announced from 2.1 on only. An older server
    // gets the name as written, through defaultTranslator.
    addDefault(str, SQL_FN_STR_ASCII, "ASCII", never, asciiForms);
    addDefault(str, SQL_FN_STR_CHAR, "CHAR", never, charForms);
    addDefault(str, SQL_FN_STR_CONCAT, "CONCAT", never, concatForms);
    // Neither an older form nor a template: known to the table but announced for no version. The
    // escape is still rewritten to the bare name, which leaves room for a function of that name
    // defined in the database.
    addDefault(str, SQL_FN_STR_DIFFERENCE, "DIFFERENCE", never);
    addDefault(str, SQL_FN_STR_INSERT, "INSERT", never, insertForms);
    addDefault(str, SQL_FN_STR_LEFT, "LEFT", since21);
    addDefault(str, SQL_FN_STR_LENGTH, "LENGTH", never, lengthForms);
    addDefault(str, SQL_FN_STR_LOCATE, "LOCATE", never, locateForms);
    // Shares the forms of LOCATE but needs a row of its own, because ODBC gives it a separate bit.
    addDefault(str, SQL_FN_STR_LOCATE_2, "LOCATE_2", never, locateForms);
    addDefault(str, SQL_FN_STR_LTRIM, "LTRIM", never, ltrimForms);
    addDefault(str, SQL_FN_STR_REPEAT, "REPEAT", never, repeatForms);
    addDefault(str, SQL_FN_STR_REPLACE, "REPLACE", since21);
    addDefault(str, SQL_FN_STR_RIGHT, "RIGHT", since21);
    addDefault(str, SQL_FN_STR_RTRIM, "RTRIM", never, rtrimForms);
    addDefault(str, SQL_FN_STR_SOUNDEX, "SOUNDEX", never);
    addDefault(str, SQL_FN_STR_SPACE, "SPACE", never, spaceForms);
    addDefault(str, SQL_FN_STR_SUBSTRING, "SUBSTRING", never, substringForms);
    // Only the head of the escape changes from LCASE to LOWER; the argument list stays as written.
    add(str, SQL_FN_STR_LCASE, "LCASE", "LOWER", plain, since20, nullptr, 0);
    add(str, SQL_FN_STR_UCASE, "UCASE", "UPPER", plain, allServers, nullptr, 0);

    addDefault(num, SQL_FN_NUM_ABS, "ABS", since21);
    addDefault(num, SQL_FN_NUM_ACOS, "ACOS", since21);
    addDefault(num, SQL_FN_NUM_ASIN, "ASIN", since21);
    addDefault(num, SQL_FN_NUM_ATAN, "ATAN", since21);
    addDefault(num, SQL_FN_NUM_ATAN2, "ATAN2", since21);
    addDefault(num, SQL_FN_NUM_CEILING, "CEILING", since21);
    addDefault(num, SQL_FN_NUM_COS, "COS", since21);
    addDefault(num, SQL_FN_NUM_COT, "COT", since21);
    addDefault(num, SQL_FN_NUM_DEGREES, "DEGREES", never, degreesForms);
    addDefault(num, SQL_FN_NUM_EXP, "EXP", since21);
    addDefault(num, SQL_FN_NUM_FLOOR, "FLOOR", since21);
    addDefault(num, SQL_FN_NUM_LOG, "LOG", never, logForms);
    addDefault(num, SQL_FN_NUM_LOG10, "LOG10", since21);
    addDefault(num, SQL_FN_NUM_MOD, "MOD", since21);
    addDefault(num, SQL_FN_NUM_PI, "PI", since21);
    addDefault(num, SQL_FN_NUM_POWER, "POWER", since21);
    addDefault(num, SQL_FN_NUM_RADIANS, "RADIANS", never, radiansForms);
    addDefault(num, SQL_FN_NUM_RAND, "RAND", never, randForms);
    addDefault(num, SQL_FN_NUM_ROUND, "ROUND", since21);
    addDefault(num, SQL_FN_NUM_SIGN, "SIGN", since21);
    addDefault(num, SQL_FN_NUM_SIN, "SIN", since21);
    addDefault(num, SQL_FN_NUM_SQRT, "SQRT", since21);
    addDefault(num, SQL_FN_NUM_TAN, "TAN", since21);
    addDefault(num, SQL_FN_NUM_TRUNCATE, "TRUNCATE", never, truncateForms);

    addDefault(td, SQL_FN_TD_DAYNAME, "DAYNAME", never, daynameForms);
    addDefault(td, SQL_FN_TD_MONTHNAME, "MONTHNAME", never, monthnameForms);
    addDefault(td, SQL_FN_TD_QUARTER, "QUARTER", never, quarterForms);
    addDefault(td, SQL_FN_TD_TIMESTAMPADD, "TIMESTAMPADD", never, timestampaddForms);
    addDefault(td, SQL_FN_TD_TIMESTAMPDIFF, "TIMESTAMPDIFF", never, timestampdiffForms);
    addDefault(td, SQL_FN_TD_WEEK, "WEEK", never, weekForms);
    // The server's own EXTRACT(field FROM value), as ODBC writes it.
    addDefault(td, SQL_FN_TD_EXTRACT, "EXTRACT", allServers);
    // The blanks around the server text keep it from running into a word next to the escape.
    add(td, SQL_FN_TD_CURRENT_DATE, "CURRENT_DATE", " CURRENT_DATE ", full, allServers,
        nullptr, 0);
    add(td, SQL_FN_TD_CURRENT_TIME, "CURRENT_TIME", " CURRENT_TIME ", full, allServers,
        nullptr, 0);
    add(td, SQL_FN_TD_CURRENT_TIMESTAMP, "CURRENT_TIMESTAMP", " CURRENT_TIMESTAMP ", full,
        allServers, nullptr, 0);
    add(td, SQL_FN_TD_CURDATE, "CURDATE", " cast('now' as date)", full, allServers, nullptr, 0);
    add(td, SQL_FN_TD_CURTIME, "CURTIME", " cast('now' as time)", full, allServers, nullptr, 0);
    add(td, SQL_FN_TD_NOW, "NOW", " cast('now' as timestamp)", full, allServers, nullptr, 0);
    // The server text ends inside an open parenthesis, which the escape's own ")" closes: {fn
    // DAYOFMONTH(d)} becomes " extract(day from d)".
    add(td, SQL_FN_TD_DAYOFMONTH, "DAYOFMONTH", " extract(day from ", bracket, allServers,
        nullptr, 0);
    // The server counts week days from 0 on Sunday and year days from 0 on January 1st.
    add(td, SQL_FN_TD_DAYOFWEEK, "DAYOFWEEK", " (1 + extract(weekday from ", grouped,
        allServers, nullptr, 0);
    // The text opens two parentheses, so it needs the grouped translator: the escape's ")" closes
    // the extract and the translator adds the other. For February 1st the server counts 31 and the
    // result is 32.
    add(td, SQL_FN_TD_DAYOFYEAR, "DAYOFYEAR", " (1 + extract(yearday from ", grouped,
        allServers, nullptr, 0);
    add(td, SQL_FN_TD_HOUR, "HOUR", " extract(hour from ", bracket, allServers, nullptr, 0);
    add(td, SQL_FN_TD_MINUTE, "MINUTE", " extract(minute from ", bracket, allServers, nullptr, 0);
    add(td, SQL_FN_TD_MONTH, "MONTH", " extract(month from ", bracket, allServers, nullptr, 0);
    // Has both forms. Older servers return the seconds with their fraction, while from 2.1 on the
    // template cuts 12.75 to 12.
    add(td, SQL_FN_TD_SECOND, "SECOND", " extract(second from ", bracket, allServers,
        secondForms);
    add(td, SQL_FN_TD_YEAR, "YEAR", " extract(year from ", bracket, allServers, nullptr, 0);

    // DATABASE is the ODBC name of the function; DBNAME is kept for the texts that use it.
    addDefault(sys, SQL_FN_SYS_DBNAME, "DATABASE", never, databaseForms);
    // Same bit as DATABASE, so having both rows does not change the mask.
    addDefault(sys, SQL_FN_SYS_DBNAME, "DBNAME", never, databaseForms);
    add(sys, SQL_FN_SYS_IFNULL, "IFNULL", "COALESCE", plain, since15, nullptr, 0);
    // The whole escape is replaced, so an empty argument list after USER goes too.
    add(sys, SQL_FN_SYS_USERNAME, "USER", "CURRENT_USER", full, allServers, nullptr, 0);

    // This group matches none of the information types in functionMask, so CONVERT adds no bit to
    // those masks.
    add(CSupportFunction::groupConversion, SQL_FN_CVT_CONVERT, "CONVERT", "CONVERT",
        &FunctionRewrite::convertTranslator, allServers, nullptr, 0);
}

// The row keeps the pointers it is given, so the names, server texts and templates must live as
// long as the table. String constants and the static arrays above do.
void SupportFunctions::add(int group, int odbcBit, const char* name, const char* serverText,
                           SupportTranslator translator, int runsSince,
                           const FunctionTemplate* templates, int templateCount)
{
    CSupportFunction row;
    row.group = group;
    row.odbcBit = odbcBit;
    row.name = name;
    row.nameLength = static_cast<int>(strlen(name));
    row.serverText = serverText;
    row.serverTextLength = static_cast<int>(strlen(serverText));
    row.translator = translator;
    row.runsSince = runsSince;
    row.templates = templates;
    row.templateCount = templateCount;
    // A negative result is taken as the complement of the position where a row of this name
    // already stands, and that row is overwritten: -6 means position ~(-6) = 5.
    int index = table.SearchAndInsert(&row);
    if (index < 0)
        *table[~index] = row;
}

void SupportFunctions::addDefault(int group, int odbcBit, const char* name, int runsSince)
{
    add(group, odbcBit, name, name, &FunctionRewrite::defaultTranslator, runsSince, nullptr, 0);
}

// Reads just `length` bytes of `name`, so it can point into the middle of a statement. The
// comparator looks at the name and its length only, which is why the key needs no other values.
// The result points into the table and is not the caller's to free.
const CSupportFunction* SupportFunctions::find(const char* name, int length)
{
    CSupportFunction key;
    key.remove();
    key.name = name;
    key.nameLength = length;
    int index = table.Search(&key);
    return index < 0 ? nullptr : table[index];
}

// Combines the bits of the rows in one group that isAnnounced accepts for the version. The two
// interval types are answered from the templates of a single function instead.
unsigned int SupportFunctions::functionMask(int infoType, int version)
{
    int group;
    switch (infoType) {
    case SQL_STRING_FUNCTIONS:
        group = CSupportFunction::groupString;
        break;
    case SQL_NUMERIC_FUNCTIONS:
        group = CSupportFunction::groupNumeric;
        break;
    case SQL_TIMEDATE_FUNCTIONS:
        group = CSupportFunction::groupTimeDate;
        break;
    case SQL_SYSTEM_FUNCTIONS:
        group = CSupportFunction::groupSystem;
        break;
    case SQL_TIMEDATE_ADD_INTERVALS:
        // The number is the length of the name, which must match exactly because the comparator
        // checks lengths first.
        return intervalMask(find("TIMESTAMPADD", 12), version);
    case SQL_TIMEDATE_DIFF_INTERVALS:
        return intervalMask(find("TIMESTAMPDIFF", 13), version);
    default:
        return 0;
    }
    unsigned int mask = 0;
    for (int i = 0; i < table.GetCount(); ++i) {
        const CSupportFunction* row = table[i];
        if (row->group == group && row->isAnnounced(version))
            mask |= static_cast<unsigned int>(row->odbcBit);
    }
    return mask;
}

// Finds the name after the letters fn, looks up its row and lets one translator do the rewriting.
// The cursor is moved to the name even when the result is false, whereas `start` changes only
// through a translator.
bool SupportFunctions::translateNativeFunction(char*& cursor, char*& start, const char* limit,
                                               const ServerProfile& server)
{
    char* name = cursor;
    while (*name && isSeparator(*name))
        ++name;
    cursor = name;
    char* nameEnd = name;
    // The name ends at a separator, at the "(" of its arguments or at the end of the text, so NOW
    // ( ) and NOW() give the same name.
    while (*nameEnd && !isSeparator(*nameEnd) && *nameEnd != '(')
        ++nameEnd;
    if (nameEnd == name)
        return false;
    const CSupportFunction* row = find(name, static_cast<int>(nameEnd - name));
    if (!row)
        return false;
    FunctionRewrite rewrite(row, limit, server);
    // Measured from the brace to the NUL before anything is written, since the translators work
    // with the length on entry.
    rewrite.tailLength = static_cast<int>(strlen(start));
    SupportTranslator translator = row->translator;
    // From 2.1 on a template takes precedence over the row's own translator; a row without
    // templates keeps its translator on every server.
    if (row->templates && server.hasRichBuiltins())
        translator = &FunctionRewrite::templateTranslator;
    (rewrite.*translator)(cursor, start);
    // Stays false when no template fits the number of arguments, as for SUBSTRING with four. The
    // row's own translator is not tried afterwards.
    return rewrite.rewritten;
}

}  // namespace MorvexLibrary
