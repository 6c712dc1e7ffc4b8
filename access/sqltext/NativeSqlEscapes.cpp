// The ODBC escapes of a statement text, rewritten in place from the last "{" backwards, so that
// nested escapes are rewritten innermost first: {fn} through the escape-function table, {d},
// {t} and {ts} into the server's typed literals, {oj} and {escape} by dropping their keyword
// (and for {escape}, only the braces), and the procedure calls {call} and {?= call} into
// EXECUTE PROCEDURE or SELECT * FROM with the argument list fitted to the procedure's input
// count.

#include <algorithm>
#include <cstring>
#include <string>

#include "access/sqltext/CharTable.h"
#include "access/sqltext/NativeSqlText.h"
#include "access/base/SQLError.h"
#include "access/sqltext/SupportFunctions.h"

namespace MorvexLibrary {
namespace nativesql {

namespace {

char* skipSeparators(char* p)
{
    while (isSeparator(*p))
        ++p;
    return p;
}

bool startsCommentAt(const char* p)
{
    return (p[0] == '-' && p[1] == '-') || (p[0] == '/' && p[1] == '*');
}

// The "," or ")" ending the argument at p, at nesting depth 0; quoted texts, comments and
// nested parentheses are passed over. Null when the text or the escape ("}") ends first.
char* argumentEnd(char* p, const char* end)
{
    int depth = 0;
    while (p < end) {
        const char* past = skipQuotedOrComment(p, end);
        if (past != p) {
            p = const_cast<char*>(past);
            continue;
        }
        char c = *p;
        if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (depth == 0)
                return p;
            --depth;
        } else if (c == ',' && depth == 0) {
            return p;
        } else if (c == '}') {
            return nullptr;
        }
        ++p;
    }
    return nullptr;
}

// The ")" closing an argument list whose arguments start at p; null when there is none.
char* listEnd(char* p, const char* end)
{
    char* stop = argumentEnd(p, end);
    while (stop && *stop == ',')
        stop = argumentEnd(stop + 1, end);
    return stop;
}

// Appends one character to a procedure name being read.
void addNameChar(char* name, int& length, char c)
{
    if (length == maxProcedureNameLength)
        throw SQLError(SYNTAX_ERROR, "the procedure name is longer than %d characters",
                       maxProcedureNameLength);
    name[length++] = c;
}

}  // namespace

EscapeRewriter::EscapeRewriter(const NativeSqlSettings& settings, NativeSqlHost& host,
                               WorkText& text)
    : settings(settings), host(host), text(text)
{
}

int EscapeRewriter::rewriteAll(const std::vector<size_t>& braces)
{
    int result = 0;
    for (auto position = braces.rbegin(); position != braces.rend(); ++position) {
        // The text before an escape is never touched by the rewriting of the later ones.
        char* brace = text.data() + *position;
        if (*position >= text.length() || *brace != '{')
            break;
        int done = rewrite(brace);
        if (!done)
            break;
        result = std::max(result, done);
    }
    return result;
}

void EscapeRewriter::closeEscape(char* to, char* from, char* close)
{
    size_t body = static_cast<size_t>(close - from);
    memmove(to, from, body);
    memmove(to + body, close + 1, strlen(close + 1) + 1);
    text.resync();
}

int EscapeRewriter::rewrite(char* brace)
{
    char* rp = skipSeparators(brace + 1);
    if (*rp == '?' || startsKeyword(rp, "call"))
        return rewriteCall(brace, rp);

    char* to = brace;
    if (startsWord(rp, "oj")) {
        rp += 2;
    } else if (startsWord(rp, "ts") || startsWord(rp, "d") || startsWord(rp, "t")) {
        rp = rewriteLiteral(rp);
    } else if (startsWord(rp, "escape")) {
        // {escape 'c'}: the LIKE escape clause, written without its braces.
    } else if (startsWord(rp, "fn")) {
        rp += 2;
        char* name = skipSeparators(rp);
        if (!supportFn.translateNativeFunction(rp, to, text.limit(), settings.server))
            rp = name;  // unknown or not rewritable: the text keeps the function as written
        text.resync();
    } else {
        return 0;  // no escape the driver knows
    }
    char* close = closingBrace(rp);
    if (!close)
        return 0;
    closeEscape(to, rp, close);
    return 1;
}

char* EscapeRewriter::rewriteLiteral(char* keyword)
{
    // {d '...'}, {t '...'} and {ts '...'} are typed literals of the server (a date, not a text,
    // so that date functions and comparisons with date columns take them); dialect 1 has no
    // such literals and takes the text.
    size_t keywordLength = (keyword[1] == 's' || keyword[1] == 'S') ? 2 : 1;
    if (settings.server.dialect < 3)
        return keyword + keywordLength;
    const char* type = keywordLength == 2 ? "timestamp" : (*keyword == 'd' || *keyword == 'D')
                                                              ? "date"
                                                              : "time";
    std::string head = std::string(type) + (isSeparator(keyword[keywordLength]) ? "" : " ");
    text.resync();
    text.replace(keyword, keywordLength, head.data(), head.size());
    return keyword;
}

int EscapeRewriter::rewriteCall(char* brace, char* keyword)
{
    char* p = keyword;
    if (*p == '?') {
        p = skipBlanks(p + 1);
        if (*p != '=')
            return 0;
        p = skipBlanks(p + 1);
        if (!startsKeyword(p, "call"))
            return 0;
    }
    char* nameStart = skipBlanks(p + 4);
    char name[maxProcedureNameLength + 1];
    char* nameEnd = nullptr;
    if (!readProcedureName(nameStart, name, nameEnd))
        return 0;

    int inputs = 0;
    int outputs = 0;
    bool selectable = false;
    if (!host.procedureParameters(name, inputs, outputs, selectable))
        throw SQLError(SYNTAX_ERROR, "Unknown procedure '%s'", name);

    char* cursor = nameEnd;
    int fitted = buildParamProcedure(cursor, inputs, text.limit());
    text.resync();
    if (fitted < 0)
        return 0;
    char* close = closingBrace(cursor);
    if (!close)
        return 0;
    text.replace(close, 1, nullptr, 0);

    // Exactly 18 characters stand between the brace's position and the name.
    static const char selectHead[] = "select * from     ";
    static const char executeHead[] = "execute procedure ";
    static_assert(sizeof(selectHead) == 19 && sizeof(executeHead) == 19, "head of 18 characters");
    const char* head = (outputs != 0 && selectable) ? selectHead : executeHead;
    text.replace(brace, static_cast<size_t>(nameStart - brace), head, 18);
    return fitted == 1 ? 2 : 1;
}

bool EscapeRewriter::readProcedureName(char* p, char* name, char*& end)
{
    return settings.useSchema ? readSchemaName(p, name, end) : readPlainName(p, name, end);
}

bool EscapeRewriter::readPlainName(char* p, char* name, char*& end)
{
    int length = 0;
    if (isQuoteChar(*p)) {
        // A quoted name runs to its closing quote (a doubled quote stands for one) and keeps
        // its case.
        char quote = *p;
        char* q = p + 1;
        for (;;) {
            if (!*q)
                return false;
            if (*q == quote) {
                if (q[1] != quote)
                    break;
                ++q;
            }
            addNameChar(name, length, *q++);
        }
        end = q + 1;
    } else {
        char* q = p;
        while (*q && !isDelimiter(*q) && !isQuoteChar(*q) && !startsCommentAt(q))
            addNameChar(name, length, upperAscii(*q++));
        end = q;
    }
    name[length] = '\0';
    return length > 0;
}

bool EscapeRewriter::readSchemaName(char* p, char* name, char*& end)
{
    for (;;) {
        char* partStart = p;
        char* q = p;
        char quote = isQuoteChar(*q) ? *q++ : '\0';
        char* partBegin = q;
        int length = 0;
        while (*q && !isDelimiter(*q) && *q != '.' &&
               !(quote ? *q == quote : isQuoteChar(*q) || startsCommentAt(q))) {
            addNameChar(name, length, quote ? *q : upperAscii(*q));
            ++q;
        }
        bool dotInside = false;
        char* after = q;
        if (quote) {
            if (*q == quote)
                after = q + 1;
            else if (*q == '.')
                dotInside = true;
            else
                return false;  // a quoted name without its closing quote
        }
        char* dot = dotInside ? after : skipSeparators(after);
        if (*dot == '.') {
            // The part read names a schema: it goes with its dot (the opening quote stays when
            // the dot stood inside the quotes), and the name is read again.
            char* from = dotInside ? partBegin : partStart;
            char* to = skipSeparators(dot + 1);
            text.replace(from, static_cast<size_t>(to - from), nullptr, 0);
            p = partStart;
            continue;
        }
        name[length] = '\0';
        end = after;
        return length > 0;
    }
}

}  // namespace nativesql

int buildParamProcedure(char*& cursor, int inputs, const char* limit)
{
    using nativesql::skipBlanks;
    using nativesql::listEnd;
    char* p = skipBlanks(cursor);
    if (*p == '}') {
        cursor = p;
        return 0;
    }
    if (*p != '(')
        return -1;
    char* open = p;
    char* end = p + strlen(p);

    if (inputs <= 0) {
        // No inputs: the whole list goes.
        char* close = listEnd(open + 1, end);
        if (!close)
            return -1;
        bool lost = skipBlanks(open + 1) != close;
        memmove(open, close + 1, static_cast<size_t>(end - close));
        cursor = open;
        return lost ? 1 : 0;
    }

    int count = 0;
    p = open + 1;
    for (;;) {
        p = skipBlanks(p);
        if (*p == ')') {  // no more arguments: fewer than inputs stay as they are
            cursor = p + 1;
            return 0;
        }
        char* stop;
        if (*p == ',') {
            // An empty argument becomes a parameter marker.
            if (end + 2 > limit)
                nativesql::WorkText::overflow();
            memmove(p + 1, p, static_cast<size_t>(end - p) + 1);
            *p = '?';
            ++end;
            stop = p + 1;
        } else {
            stop = nativesql::argumentEnd(p, end);
            if (!stop)
                return -1;
        }
        ++count;
        if (*stop == ')') {
            cursor = stop + 1;
            return 0;
        }
        if (count == inputs) {
            // More arguments than inputs: the rest of the list goes, its ")" stays.
            char* close = listEnd(stop + 1, end);
            if (!close)
                return -1;
            memmove(stop, close, static_cast<size_t>(end - close) + 1);
            cursor = stop + 1;
            return 1;
        }
        p = stop + 1;
    }
}

}  // namespace MorvexLibrary
