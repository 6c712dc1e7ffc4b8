// The rewriting of one {fn ...} escape: the translators of the function table.
//
// Every scan of a translator stays inside the escape: it stops at the escape's "}" and at the
// end of the text, and passes over quoted texts and comments whole, so nothing inside a string
// literal or a quoted identifier is ever taken for a parenthesis, a comma or a brace.

#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

#include "access/base/SQLError.h"
#include "access/sqltext/CharTable.h"
#include "access/sqltext/SupportFunctions.h"

namespace MorvexLibrary {

namespace {

// A CONVERT target: the ODBC type, the server type (with %d for a character length) and the
// first server version that has it. Several entries of one ODBC type stand newest first.
struct ConvertType {
    const char* odbcType;
    const char* serverType;
    int since;
    int maxBytes;           // the longest value in bytes, for %d; 0 without a length
    int bytesPerCharacter;  // of the type's character set; 0: the connection's
};

// The server's largest CHAR and VARCHAR values, in bytes.
constexpr int maxCharBytes = 32767;
constexpr int maxVarcharBytes = 32765;

const ConvertType convertTypes[] = {
    {"SQL_BIT", "boolean", serverVersion(3, 0), 0, 0},
    {"SQL_TINYINT", "smallint", 0, 0, 0},
    {"SQL_CHAR", "char(%d)", 0, maxCharBytes, 0},
    {"SQL_VARCHAR", "varchar(%d)", 0, maxVarcharBytes, 0},
    {"SQL_LONGVARCHAR", "blob sub_type 1", 0, 0, 0},
    {"SQL_WCHAR", "char(%d) character set utf8", serverVersion(2, 0), maxCharBytes, 4},
    {"SQL_WCHAR", "char(%d) character set unicode_fss", 0, maxCharBytes, 3},
    {"SQL_WVARCHAR", "varchar(%d) character set utf8", serverVersion(2, 0), maxVarcharBytes, 4},
    {"SQL_WVARCHAR", "varchar(%d) character set unicode_fss", 0, maxVarcharBytes, 3},
    {"SQL_WLONGVARCHAR", "blob sub_type 1 character set utf8", serverVersion(2, 0), 0, 0},
    {"SQL_WLONGVARCHAR", "blob sub_type 1 character set unicode_fss", 0, 0, 0},
    {"SQL_REAL", "float", 0, 0, 0},
    {"SQL_FLOAT", "double precision", 0, 0, 0},
    {"SQL_DOUBLE", "double precision", 0, 0, 0},
    {"SQL_BIGINT", "bigint", 0, 0, 0},
    // Without a scale of its own the value keeps four decimals.
    {"SQL_DECIMAL", "decimal(18,4)", 0, 0, 0},
    {"SQL_NUMERIC", "numeric(18,4)", 0, 0, 0},
    {"SQL_INTEGER", "integer", 0, 0, 0},
    {"SQL_SMALLINT", "smallint", 0, 0, 0},
    {"SQL_BINARY", "blob", 0, 0, 0},
    {"SQL_VARBINARY", "blob", 0, 0, 0},
    {"SQL_LONGVARBINARY", "blob", 0, 0, 0},
    {"SQL_DATE", "date", 0, 0, 0},
    {"SQL_TYPE_DATE", "date", 0, 0, 0},
    {"SQL_TIME", "time", 0, 0, 0},
    {"SQL_TYPE_TIME", "time", 0, 0, 0},
    {"SQL_TIMESTAMP", "timestamp", 0, 0, 0},
    {"SQL_TYPE_TIMESTAMP", "timestamp", 0, 0, 0},
};

// The server type of a CONVERT target for this server, or the empty text.
std::string serverTypeOf(const char* type, size_t length, const ServerProfile& server)
{
    for (const ConvertType& entry : convertTypes) {
        if (strlen(entry.odbcType) != length || strncasecmp(entry.odbcType, type, length) != 0 ||
            server.version < entry.since)
            continue;
        if (!entry.maxBytes)
            return entry.serverType;
        int bytes = entry.bytesPerCharacter ? entry.bytesPerCharacter : server.bytesPerCharacter;
        char text[64];
        snprintf(text, sizeof text, entry.serverType, entry.maxBytes / (bytes < 1 ? 1 : bytes));
        return text;
    }
    return std::string();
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

// One argument of a call, separators around it left out.
struct Argument {
    const char* begin;
    const char* end;
    bool hasMarker;  // holds a "?" outside quoted texts and comments
};

constexpr int maxTemplateArguments = 9;

// Splits the list between the "(" at `open` and its ")" at `close` at its commas of depth 0.
// False when it has more than maxTemplateArguments arguments or an empty one.
bool splitArguments(char* open, char* close, Argument* arguments, int& count)
{
    count = 0;
    char* p = skipSeparators(open + 1);
    if (p == close)
        return true;
    const char* begin = p;
    int depth = 0;
    for (;;) {
        char* past = skipOpaque(p);
        if (past != p) {
            p = past;
            continue;
        }
        if (*p == '(') {
            ++depth;
        } else if (*p == ')' && depth > 0) {
            --depth;
        } else if ((*p == ',' && depth == 0) || p == close) {
            const char* end = p;
            while (end > begin && isSeparator(end[-1]))
                --end;
            if (end == begin || count == maxTemplateArguments)
                return false;
            bool marker = false;
            for (char* q = const_cast<char*>(begin); q < end;) {
                char* after = skipOpaque(q);
                if (after != q) {
                    q = after;
                    continue;
                }
                marker = marker || *q == '?';
                ++q;
            }
            arguments[count++] = {begin, end, marker};
            if (p == close)
                return true;
            begin = p = skipSeparators(p + 1);
            continue;
        }
        ++p;
    }
}

bool sameWord(const Argument& argument, const char* word)
{
    size_t length = strlen(word);
    return static_cast<size_t>(argument.end - argument.begin) == length &&
           strncasecmp(argument.begin, word, length) == 0;
}

}  // namespace

FunctionRewrite::FunctionRewrite(const CSupportFunction* row, const char* limit,
                                 const ServerProfile& server)
    : current(row), replaceLength(0), outputLength(row->serverTextLength), tailLength(0),
      rewritten(false), limit(limit), server(server)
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

void FunctionRewrite::replaceWhole(char*& cursor, char*& start, char* end,
                                   const char* replacement, int length)
{
    replaceLength = static_cast<int>(end - start);
    outputLength = length;
    writeResult(replacement, start);
    cursor = start;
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
    std::string serverType = serverTypeOf(type, static_cast<size_t>(typeEnd - type), server);
    if (serverType.empty())
        return;
    char* close = skipSeparators(typeEnd);
    if (*close != ')')
        return;

    static const char head[] = " cast(";
    static const char middle[] = " as ";
    static const char tail[] = ") ";
    const int headLength = sizeof(head) - 1;
    const int valueLength = static_cast<int>(comma - value);
    const int typeLength = static_cast<int>(serverType.size());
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
    memcpy(w, serverType.data(), static_cast<size_t>(typeLength));
    w += typeLength;
    memcpy(w, tail, sizeof(tail) - 1);
    w += sizeof(tail) - 1;
    start = cursor = w;
    rewritten = true;
}

void FunctionRewrite::templateTranslator(char*& cursor, char*& start)
{
    char* open = openingParenthesis(cursor + current->nameLength);
    if (!open)
        return;
    char* close = closingParenthesis(open);
    if (!close)
        return;
    Argument arguments[maxTemplateArguments];
    int count = 0;
    if (!splitArguments(open, close, arguments, count))
        return;
    const FunctionTemplate* form = nullptr;
    for (int i = 0; i < current->templateCount && !form; ++i) {
        const FunctionTemplate& candidate = current->templates[i];
        if (candidate.arguments == count &&
            (!candidate.interval || (count > 0 && sameWord(arguments[0], candidate.interval))))
            form = &candidate;
    }
    if (!form)
        return;

    // The parameter markers must reach the server once each, in the order written.
    std::string output;
    int uses[maxTemplateArguments] = {};
    int lastMarker = -1;
    bool markersKept = true;
    for (const char* t = form->text; *t; ++t) {
        if (*t == '$' && t[1] >= '1' && t[1] <= '9' && t[1] - '1' < count) {
            int index = t[1] - '1';
            const Argument& argument = arguments[index];
            if (argument.hasMarker) {
                markersKept = markersKept && uses[index] == 0 && index > lastMarker;
                lastMarker = index;
            }
            ++uses[index];
            output.append(argument.begin, static_cast<size_t>(argument.end - argument.begin));
            ++t;
        } else {
            output += *t;
        }
    }
    for (int i = 0; i < count; ++i)
        markersKept = markersKept && (uses[i] > 0 || !arguments[i].hasMarker);
    if (!markersKept)
        throw SQLError(SYNTAX_ERROR,
                       "{fn %s} cannot be translated with parameter markers in these arguments: "
                       "the server's form would change their order or drop one",
                       current->name);
    replaceWhole(cursor, start, close + 1, output.data(), static_cast<int>(output.size()));
}

}  // namespace MorvexLibrary
