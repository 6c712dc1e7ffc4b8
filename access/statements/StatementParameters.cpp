// Input parameters of prepared statements: their description, their markers in the text and the
// array-parameter rewrite.

#include "access/statements/StatementParameters.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <strings.h>

#include "access/connection/CQmDll.h"
#include "access/statements/IscStatement.h"

namespace MorvexLibrary {

namespace {

// What each character of a text is part of.
enum CharClass : char { code = 0, literal = 1, identifier = 2, comment = 3 };

// Classifies every character: string literals and quoted identifiers end at a quote that is not
// doubled; "--" comments end at the end of the line, "/* */" comments at their closing mark.
// Whatever is not closed runs to the end of the text.
std::vector<char> classify(const char* sql, int length)
{
    std::vector<char> classes(static_cast<size_t>(length), code);
    int i = 0;
    while (i < length) {
        char c = sql[i];
        if (c == '\'' || c == '"') {
            CharClass kind = c == '\'' ? literal : identifier;
            classes[i++] = kind;
            while (i < length) {
                classes[i] = kind;
                if (sql[i] == c) {
                    if (i + 1 < length && sql[i + 1] == c) {
                        classes[i + 1] = kind;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
        } else if (c == '-' && i + 1 < length && sql[i + 1] == '-') {
            while (i < length && sql[i] != '\n')
                classes[i++] = comment;
        } else if (c == '/' && i + 1 < length && sql[i + 1] == '*') {
            classes[i] = classes[i + 1] = comment;
            i += 2;
            while (i < length) {
                classes[i] = comment;
                if (sql[i] == '*' && i + 1 < length && sql[i + 1] == '/') {
                    classes[i + 1] = comment;
                    i += 2;
                    break;
                }
                ++i;
            }
        } else {
            ++i;
        }
    }
    return classes;
}

// The column name written before the "=" that precedes the marker at `marker`, and the offset
// just after it (where "[1]" goes). False when there is none: no "=" between the previous marker
// and this one, nothing but blanks before the "=", or something other than a name there.
bool nameBeforeMarker(const char* sql, const std::vector<char>& classes, int marker,
                      std::string& name, int& insertion)
{
    int equals = marker - 1;
    while (equals >= 0 && !(classes[equals] == code && sql[equals] == '=')) {
        if (classes[equals] == code && sql[equals] == '?')
            return false;
        --equals;
    }
    if (equals < 0)
        return false;
    int last = equals - 1;
    while (last >= 0 && classes[last] == code && sql[last] == ' ')
        --last;
    if (last < 0)
        return false;

    name.clear();
    if (classes[last] == identifier && sql[last] == '"') {
        // A quoted name: back to its opening quote; doubled quotes stand for one.
        int first = last;
        while (first > 0 && classes[first - 1] == identifier)
            --first;
        for (int i = first + 1; i < last; ++i) {
            name += sql[i];
            if (sql[i] == '"')
                ++i;
        }
    } else if (classes[last] == code) {
        int first = last;
        while (first > 0 && classes[first - 1] == code && sql[first - 1] != ' ')
            --first;
        name.assign(sql + first, static_cast<size_t>(last - first + 1));
    } else {
        return false;
    }
    insertion = last + 1;
    return !name.empty();
}

int textLength(const char* sql)
{
    size_t size = strlen(sql);
    return size > static_cast<size_t>(INT32_MAX) ? INT32_MAX : static_cast<int>(size);
}

std::vector<int> markersOf(const char* sql, const std::vector<char>& classes)
{
    std::vector<int> markers;
    for (size_t i = 0; i < classes.size(); ++i)
        if (classes[i] == code && sql[i] == '?')
            markers.push_back(static_cast<int>(i));
    return markers;
}

// The name of an XSQLVAR field pair, its length kept inside the 32-byte field.
int nameLength(short length)
{
    return length < 0 ? 0 : length > 32 ? 32 : length;
}

}  // namespace

void describeInputParameters(IscStatement* statement)
{
    CQmDll* dll = statement->clientLibrary();
    unsigned short dialect = static_cast<unsigned short>(statement->getDialect());
    ISC_STATUS status[ISC_STATUS_LENGTH] = {};
    if (dll->isc_dsql_describe_bind()(status, &statement->statementHandle, dialect,
                                      statement->inputSqlda))
        statement->throwServerError(status);
    if (statement->inputSqlda.checkOverflow() &&
        dll->isc_dsql_describe_bind()(status, &statement->statementHandle, dialect,
                                      statement->inputSqlda))
        statement->throwServerError(status);
}

std::vector<int> parameterMarkers(const char* sql)
{
    if (!sql)
        return std::vector<int>();
    return markersOf(sql, classify(sql, textLength(sql)));
}

int replacementArrayParamForStmtUpdate(const char* sql, XSQLDA* sqlda, std::string& rewritten,
                                       std::vector<int>& numbers)
{
    rewritten.clear();
    numbers.clear();
    if (!sql || !sqlda)
        return 0;
    int count = std::min<int>(sqlda->sqld, sqlda->sqln);
    bool scanned = false;
    std::vector<char> classes;
    std::vector<int> markers;
    std::vector<int> insertions;

    for (int j = 0; j < count; ++j) {
        XSQLVAR& var = sqlda->sqlvar[j];
        if ((var.sqltype & ~1) != ISC_SQL_ARRAY || var.sqlname_length != 0)
            continue;
        if (!scanned) {
            classes = classify(sql, textLength(sql));
            markers = markersOf(sql, classes);
            scanned = true;
        }
        if (j >= static_cast<int>(markers.size()))
            break;
        std::string name;
        int insertion = 0;
        if (!nameBeforeMarker(sql, classes, markers[j], name, insertion))
            continue;
        for (int k = 0; k < j; ++k) {
            XSQLVAR& earlier = sqlda->sqlvar[k];
            int length = nameLength(earlier.sqlname_length);
            if (length != static_cast<int>(name.size()) ||
                strncasecmp(earlier.sqlname, name.data(), static_cast<size_t>(length)) != 0)
                continue;
            memcpy(var.sqlname, earlier.sqlname, sizeof var.sqlname);
            var.sqlname_length = earlier.sqlname_length;
            memcpy(var.relname, earlier.relname, sizeof var.relname);
            var.relname_length = earlier.relname_length;
            insertions.push_back(insertion);
            numbers.push_back(j + 1);
            break;
        }
    }
    if (numbers.empty())
        return 0;

    // Each insertion lies after the previous parameter's marker, so they come in text order.
    size_t length = static_cast<size_t>(textLength(sql));
    rewritten.reserve(length + 3 * insertions.size());
    size_t copied = 0;
    for (int insertion : insertions) {
        size_t at = static_cast<size_t>(insertion);
        if (at < copied)
            at = copied;
        rewritten.append(sql + copied, at - copied);
        rewritten += "[1]";
        copied = at;
    }
    rewritten.append(sql + copied, length - copied);
    return static_cast<int>(numbers.size());
}

}  // namespace MorvexLibrary
