// The ODBC scalar-function table and the rewriting of {fn ...} escapes.
//
// Every scan of a translator stays inside the escape: it stops at the escape's "}" and at the
// end of the text, and passes over quoted texts and comments whole, so nothing inside a string
// literal or a quoted identifier is ever taken for a parenthesis, a comma or a brace.

#include "access/sqltext/SupportFunctions.h"

#include <sqlext.h>

#include <cstring>
#include <strings.h>

#include "access/sqltext/CharTable.h"
#include "access/base/SQLError.h"

namespace MorvexLibrary {

SupportFunctions supportFn;

void CSupportFunction::remove()
{
    group = 0;
    odbcBit = 0;
    name = nullptr;
    nameLength = 0;
    serverText = nullptr;
    serverTextLength = 0;
    translator = nullptr;
}

int CSupportFunctionComparator::compare(const CSupportFunction* left,
                                        const CSupportFunction* right)
{
    if (left->nameLength != right->nameLength)
        return left->nameLength < right->nameLength ? -1 : 1;
    return strncasecmp(left->name, right->name, static_cast<size_t>(left->nameLength));
}

namespace {

struct ConvertType {
    const char* odbcType;
    const char* serverType;
};

const ConvertType convertTypes[] = {
    {"SQL_BIT", "char character set octets"},
    {"SQL_TINYINT", "char character set octets"},
    {"SQL_CHAR", "char"},
    {"SQL_VARCHAR", "varchar"},
    {"SQL_LONGVARCHAR", "blob sub_type 1"},
    {"SQL_REAL", "float"},
    {"SQL_FLOAT", "double precision"},
    {"SQL_DOUBLE", "double precision"},
    {"SQL_BIGINT", "bigint"},
    {"SQL_DECIMAL", "bigint"},
    {"SQL_NUMERIC", "bigint"},
    {"SQL_INTEGER", "integer"},
    {"SQL_SMALLINT", "smallint"},
    {"SQL_BINARY", "blob"},
    {"SQL_VARBINARY", "blob"},
    {"SQL_LONGVARBINARY", "blob"},
    {"SQL_DATE", "date"},
    {"SQL_TYPE_DATE", "date"},
    {"SQL_TYPE_TIME", "time"},
    {"SQL_TIMESTAMP", "timestamp"},
    {"SQL_TYPE_TIMESTAMP", "timestamp"},
};

const char* serverTypeOf(const char* type, size_t length)
{
    for (const ConvertType& entry : convertTypes)
        if (strlen(entry.odbcType) == length && strncasecmp(entry.odbcType, type, length) == 0)
            return entry.serverType;
    return nullptr;
}

char* skipSeparators(char* p)
{
    while (*p && isSeparator(*p))
        ++p;
    return p;
}

// Past a quoted text or comment starting at p (to the NUL when unterminated), else p itself.
char* skipOpaque(char* p)
{
    const char* end = p + strlen(p);
    return const_cast<char*>(skipQuotedOrComment(p, end));
}

// The first of `targets` at p or after it, outside quoted texts and comments; null at the NUL.
char* findOutside(char* p, const char* targets)
{
    while (*p) {
        char* past = skipOpaque(p);
        if (past != p) {
            p = past;
            continue;
        }
        if (strchr(targets, *p))
            return p;
        ++p;
    }
    return nullptr;
}

// The ")" that closes the "(" at `open`, or null when the escape ends ("}") or the text ends
// first.
char* closingParenthesis(char* open)
{
    int depth = 0;
    for (char* p = open; *p;) {
        char* past = skipOpaque(p);
        if (past != p) {
            p = past;
            continue;
        }
        if (*p == '(') {
            ++depth;
        } else if (*p == ')') {
            if (--depth == 0)
                return p;
        } else if (*p == '}') {
            return nullptr;
        }
        ++p;
    }
    return nullptr;
}

// The "," ending the first argument of a list starting at p (nested parentheses and quoted texts
// passed over), or null.
char* argumentComma(char* p)
{
    int depth = 0;
    while (*p) {
        char* past = skipOpaque(p);
        if (past != p) {
            p = past;
            continue;
        }
        if (*p == '(') {
            ++depth;
        } else if (*p == ')') {
            if (depth-- == 0)
                return nullptr;
        } else if (*p == '}') {
            return nullptr;
        } else if (*p == ',' && depth == 0) {
            return p;
        }
        ++p;
    }
    return nullptr;
}

}  // namespace

FunctionRewrite::FunctionRewrite(const CSupportFunction* row, const char* limit)
    : current(row), replaceLength(0), outputLength(row->serverTextLength), tailLength(0),
      rewritten(false), limit(limit)
{
}

void FunctionRewrite::requireRoom(const char* position, int growth) const
{
    if (growth <= 0)
        return;
    size_t needed = strlen(position) + 1 + static_cast<size_t>(growth);
    if (static_cast<size_t>(limit - position) < needed)
        throw SQLError(TRUNCATION_ERROR,
                       "the statement text does not fit its buffer after translating {fn %s}",
                       current->name);
}

void FunctionRewrite::writeResult(const char* replacement, char*& position)
{
    requireRoom(position, outputLength - replaceLength);
    size_t rest = strlen(position + replaceLength) + 1;
    memmove(position + outputLength, position + replaceLength, rest);
    memcpy(position, replacement, static_cast<size_t>(outputLength));
    position += outputLength;
    rewritten = true;
}

void FunctionRewrite::defaultTranslator(char*& cursor, char*& start)
{
    replaceLength = static_cast<int>(cursor + current->nameLength - start);
    writeResult(current->serverText, start);
    cursor = start;
}

char* FunctionRewrite::openingParenthesis(char* nameEnd) const
{
    char* p = skipSeparators(nameEnd);
    return *p == '(' ? p : nullptr;
}

void FunctionRewrite::bracketfrom(char*& cursor, char*& start, bool grouped)
{
    char* open = openingParenthesis(cursor + current->nameLength);
    if (!open)
        return;
    replaceLength = static_cast<int>(open + 1 - start);
    int growth = outputLength - replaceLength;
    char* close = nullptr;
    if (grouped) {
        close = closingParenthesis(open);
        if (!close)
            return;
        requireRoom(start, growth + 1);  // the head and the ")" that closes the group
    }
    writeResult(current->serverText, start);
    cursor = start;
    if (close) {
        close += growth;
        memmove(close + 2, close + 1, strlen(close + 1) + 1);
        close[1] = ')';
    }
}

void FunctionRewrite::bracketfromTranslator(char*& cursor, char*& start)
{
    bracketfrom(cursor, start, false);
}

void FunctionRewrite::groupedBracketfromTranslator(char*& cursor, char*& start)
{
    bracketfrom(cursor, start, true);
}

void FunctionRewrite::fullreplaceTranslator(char*& cursor, char*& start)
{
    char* stop = findOutside(cursor + current->nameLength, ")}");
    if (!stop)
        return;
    replaceLength = static_cast<int>(stop - start) + (*stop == ')' ? 1 : 0);
    writeResult(current->serverText, start);
    cursor = start;
}

void FunctionRewrite::convertTranslator(char*& cursor, char*& start)
{
    char* open = openingParenthesis(cursor + current->nameLength);
    if (!open)
        return;
    char* value = skipSeparators(open + 1);
    char* comma = argumentComma(value);
    if (!comma || comma == value)
        return;
    char* type = skipSeparators(comma + 1);
    char* typeEnd = type;
    while (*typeEnd && !isSeparator(*typeEnd) && *typeEnd != ')')
        ++typeEnd;
    const char* serverType = serverTypeOf(type, static_cast<size_t>(typeEnd - type));
    if (!serverType)
        return;
    char* close = skipSeparators(typeEnd);
    if (*close != ')')
        return;

    static const char head[] = " cast(";
    static const char middle[] = " as ";
    static const char tail[] = ") ";
    const int headLength = sizeof(head) - 1;
    const int valueLength = static_cast<int>(comma - value);
    const int typeLength = static_cast<int>(strlen(serverType));
    const int newLength = headLength + valueLength + static_cast<int>(sizeof(middle) - 1) +
                          typeLength + static_cast<int>(sizeof(tail) - 1);
    replaceLength = static_cast<int>(close + 1 - start);
    outputLength = newLength;
    requireRoom(start, newLength - replaceLength);

    // The value moves left first (it always stands after the head it is written behind), then
    // the text after the ")" moves to its new place, then the fixed parts are written.
    memmove(start + headLength, value, static_cast<size_t>(valueLength));
    memmove(start + newLength, close + 1, strlen(close + 1) + 1);
    memcpy(start, head, static_cast<size_t>(headLength));
    char* w = start + headLength + valueLength;
    memcpy(w, middle, sizeof(middle) - 1);
    w += sizeof(middle) - 1;
    memcpy(w, serverType, static_cast<size_t>(typeLength));
    w += typeLength;
    memcpy(w, tail, sizeof(tail) - 1);
    w += sizeof(tail) - 1;
    start = cursor = w;
    rewritten = true;
}

SupportFunctions::SupportFunctions() : table(tableSize)
{
    const int str = CSupportFunction::groupString;
    const int num = CSupportFunction::groupNumeric;
    const int td = CSupportFunction::groupTimeDate;
    const int sys = CSupportFunction::groupSystem;
    const SupportTranslator full = &FunctionRewrite::fullreplaceTranslator;
    const SupportTranslator bracket = &FunctionRewrite::bracketfromTranslator;
    const SupportTranslator plain = &FunctionRewrite::defaultTranslator;

    addDefault(str, SQL_FN_STR_BIT_LENGTH, "BIT_LENGTH");
    addDefault(str, SQL_FN_STR_CHAR_LENGTH, "CHAR_LENGTH");
    addDefault(str, SQL_FN_STR_CHARACTER_LENGTH, "CHARACTER_LENGTH");
    addDefault(str, SQL_FN_STR_OCTET_LENGTH, "OCTET_LENGTH");
    addDefault(str, SQL_FN_STR_POSITION, "POSITION");
    addDefault(str, SQL_FN_STR_ASCII, "ASCII");
    addDefault(str, SQL_FN_STR_CHAR, "CHAR");
    addDefault(str, SQL_FN_STR_CONCAT, "CONCAT");
    addDefault(str, SQL_FN_STR_DIFFERENCE, "DIFFERENCE");
    addDefault(str, SQL_FN_STR_INSERT, "INSERT");
    addDefault(str, SQL_FN_STR_LEFT, "LEFT");
    addDefault(str, SQL_FN_STR_LENGTH, "LENGTH");
    addDefault(str, SQL_FN_STR_LOCATE, "LOCATE");
    addDefault(str, SQL_FN_STR_LOCATE_2, "LOCATE_2");
    addDefault(str, SQL_FN_STR_LTRIM, "LTRIM");
    addDefault(str, SQL_FN_STR_REPEAT, "REPEAT");
    addDefault(str, SQL_FN_STR_REPLACE, "REPLACE");
    addDefault(str, SQL_FN_STR_RIGHT, "RIGHT");
    addDefault(str, SQL_FN_STR_RTRIM, "RTRIM");
    addDefault(str, SQL_FN_STR_SOUNDEX, "SOUNDEX");
    addDefault(str, SQL_FN_STR_SPACE, "SPACE");
    addDefault(str, SQL_FN_STR_SUBSTRING, "SUBSTRING");
    add(str, SQL_FN_STR_LCASE, "LCASE", "LOWER", plain);
    add(str, SQL_FN_STR_UCASE, "UCASE", "UPPER", plain);

    addDefault(num, SQL_FN_NUM_ABS, "ABS");
    addDefault(num, SQL_FN_NUM_ACOS, "ACOS");
    addDefault(num, SQL_FN_NUM_ASIN, "ASIN");
    addDefault(num, SQL_FN_NUM_ATAN, "ATAN");
    addDefault(num, SQL_FN_NUM_ATAN2, "ATAN2");
    addDefault(num, SQL_FN_NUM_CEILING, "CEILING");
    addDefault(num, SQL_FN_NUM_COS, "COS");
    addDefault(num, SQL_FN_NUM_COT, "COT");
    addDefault(num, SQL_FN_NUM_DEGREES, "DEGREES");
    addDefault(num, SQL_FN_NUM_EXP, "EXP");
    addDefault(num, SQL_FN_NUM_FLOOR, "FLOOR");
    addDefault(num, SQL_FN_NUM_LOG, "LOG");
    addDefault(num, SQL_FN_NUM_LOG10, "LOG10");
    addDefault(num, SQL_FN_NUM_MOD, "MOD");
    addDefault(num, SQL_FN_NUM_PI, "PI");
    addDefault(num, SQL_FN_NUM_POWER, "POWER");
    addDefault(num, SQL_FN_NUM_RADIANS, "RADIANS");
    addDefault(num, SQL_FN_NUM_RAND, "RAND");
    addDefault(num, SQL_FN_NUM_ROUND, "ROUND");
    addDefault(num, SQL_FN_NUM_SIGN, "SIGN");
    addDefault(num, SQL_FN_NUM_SIN, "SIN");
    addDefault(num, SQL_FN_NUM_SQRT, "SQRT");
    addDefault(num, SQL_FN_NUM_TAN, "TAN");
    addDefault(num, SQL_FN_NUM_TRUNCATE, "TRUNCATE");

    addDefault(td, SQL_FN_TD_DAYNAME, "DAYNAME");
    addDefault(td, SQL_FN_TD_MONTHNAME, "MONTHNAME");
    addDefault(td, SQL_FN_TD_QUARTER, "QUARTER");
    addDefault(td, SQL_FN_TD_TIMESTAMPADD, "TIMESTAMPADD");
    addDefault(td, SQL_FN_TD_TIMESTAMPDIFF, "TIMESTAMPDIFF");
    addDefault(td, SQL_FN_TD_WEEK, "WEEK");
    add(td, SQL_FN_TD_CURRENT_DATE, "CURRENT_DATE", " CURRENT_DATE ", full);
    add(td, SQL_FN_TD_CURRENT_TIME, "CURRENT_TIME", " CURRENT_TIME ", full);
    add(td, SQL_FN_TD_CURRENT_TIMESTAMP, "CURRENT_TIMESTAMP", " CURRENT_TIMESTAMP ", full);
    add(td, SQL_FN_TD_CURDATE, "CURDATE", " cast('now' as date)", full);
    add(td, SQL_FN_TD_CURTIME, "CURTIME", " cast('now' as time)", full);
    add(td, SQL_FN_TD_NOW, "NOW", " cast('now' as timestamp)", full);
    add(td, SQL_FN_TD_DAYOFMONTH, "DAYOFMONTH", " extract(day from ", bracket);
    add(td, SQL_FN_TD_DAYOFWEEK, "DAYOFWEEK", " (1 + extract(weekday from ",
        &FunctionRewrite::groupedBracketfromTranslator);
    add(td, SQL_FN_TD_DAYOFYEAR, "DAYOFYEAR", " extract(yearday from ", bracket);
    add(td, SQL_FN_TD_HOUR, "HOUR", " extract(hour from ", bracket);
    add(td, SQL_FN_TD_MINUTE, "MINUTE", " extract(minute from ", bracket);
    add(td, SQL_FN_TD_MONTH, "MONTH", " extract(month from ", bracket);
    add(td, SQL_FN_TD_SECOND, "SECOND", " extract(second from ", bracket);
    add(td, SQL_FN_TD_YEAR, "YEAR", " extract(year from ", bracket);

    addDefault(sys, SQL_FN_SYS_DBNAME, "DBNAME");
    add(sys, SQL_FN_SYS_IFNULL, "IFNULL", "COALESCE", plain);
    add(sys, SQL_FN_SYS_USERNAME, "USER", "CURRENT_USER", full);

    add(CSupportFunction::groupConversion, SQL_FN_CVT_CONVERT, "CONVERT", "CONVERT",
        &FunctionRewrite::convertTranslator);
}

void SupportFunctions::add(int group, int odbcBit, const char* name, const char* serverText,
                           SupportTranslator translator)
{
    CSupportFunction row;
    row.group = group;
    row.odbcBit = odbcBit;
    row.name = name;
    row.nameLength = static_cast<int>(strlen(name));
    row.serverText = serverText;
    row.serverTextLength = static_cast<int>(strlen(serverText));
    row.translator = translator;
    int index = table.SearchAndInsert(&row);
    if (index < 0)
        *table[~index] = row;
}

void SupportFunctions::addDefault(int group, int odbcBit, const char* name)
{
    add(group, odbcBit, name, name, &FunctionRewrite::defaultTranslator);
}

const CSupportFunction* SupportFunctions::find(const char* name, int length)
{
    CSupportFunction key;
    key.remove();
    key.name = name;
    key.nameLength = length;
    int index = table.Search(&key);
    return index < 0 ? nullptr : table[index];
}

bool SupportFunctions::translateNativeFunction(char*& cursor, char*& start, const char* limit)
{
    char* name = skipSeparators(cursor);
    cursor = name;
    char* nameEnd = name;
    while (*nameEnd && !isSeparator(*nameEnd) && *nameEnd != '(')
        ++nameEnd;
    if (nameEnd == name)
        return false;
    const CSupportFunction* row = find(name, static_cast<int>(nameEnd - name));
    if (!row)
        return false;
    FunctionRewrite rewrite(row, limit);
    rewrite.tailLength = static_cast<int>(strlen(start));
    (rewrite.*(row->translator))(cursor, start);
    return rewrite.rewritten;
}

}  // namespace MorvexLibrary
