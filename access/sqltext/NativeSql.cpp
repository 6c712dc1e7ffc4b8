// The statement-text translation: schema removal, the main pass (identifier quoting, the
// parentheses of a UNION of parenthesized selects, the positions of the escapes), the
// classification of the driver's own commands with the TINYINT rewrite, and the hand-over of
// the result into the caller's buffer. The escapes themselves are in NativeSqlEscapes.cpp.

#include "access/sqltext/NativeSql.h"

#include <cstring>
#include <strings.h>

#include "access/sqltext/CharTable.h"
#include "access/sqltext/NativeSqlText.h"
#include "access/base/SQLError.h"
#include "access/sqltext/SchemaPrefix.h"
#include "access/sqltext/TransactionText.h"

namespace MorvexLibrary {
namespace nativesql {

WorkText::WorkText(size_t capacity) : bytes(new char[capacity]), capacity(capacity)
{
    bytes[0] = '\0';
}

void WorkText::overflow()
{
    throw SQLError(TRUNCATION_ERROR, "the translated statement text does not fit its buffer");
}

void WorkText::append(char c)
{
    if (size + 1 >= capacity)
        overflow();
    bytes[size++] = c;
}

void WorkText::append(const char* text, size_t count)
{
    if (count >= capacity - size)
        overflow();
    memcpy(bytes.get() + size, text, count);
    size += count;
}

void WorkText::resync()
{
    size = strlen(bytes.get());
}

void WorkText::replace(char* position, size_t removed, const char* replacement, size_t count)
{
    size_t offset = static_cast<size_t>(position - bytes.get());
    size_t rest = size - offset - removed + 1;  // the text after the removed bytes, with its NUL
    if (count > removed && offset + count + rest > capacity)
        overflow();
    memmove(position + count, position + removed, rest);
    if (count)
        memcpy(position, replacement, count);
    size = size - removed + count;
}

bool isClosed(const char* p, const char* past)
{
    if (isQuoteChar(*p)) {
        // Inside, quotes come in doubled pairs; the closing one makes their number odd.
        int quotes = 0;
        for (const char* q = p + 1; q < past; ++q)
            quotes += *q == *p;
        return quotes % 2 == 1;
    }
    if (p[0] == '/')
        return past - p >= 4 && past[-2] == '*' && past[-1] == '/';
    return true;  // a line comment ends with its line or with the text
}

char* skipBlanks(char* p)
{
    for (;;) {
        while (isSeparator(*p))
            ++p;
        if (!((p[0] == '-' && p[1] == '-') || (p[0] == '/' && p[1] == '*')))
            return p;
        p = const_cast<char*>(skipQuotedOrComment(p, p + strlen(p)));
    }
}

namespace {

bool isWordChar(char c)
{
    // Bytes 128 to 255 belong to the identifier they stand in (UTF-8 names), so that a quote is
    // never put in the middle of a name.
    return isIdentifierChar(c) || static_cast<unsigned char>(c) >= 0x80;
}

bool matchesWord(const char* p, const char* word, size_t length)
{
    return strncasecmp(p, word, length) == 0;
}

}  // namespace

bool startsWord(const char* p, const char* word)
{
    size_t length = strlen(word);
    return matchesWord(p, word, length) && !isWordChar(p[length]);
}

bool startsKeyword(const char* p, const char* word)
{
    size_t length = strlen(word);
    return matchesWord(p, word, length) && (!p[length] || isDelimiter(p[length]));
}

char* closingBrace(char* p)
{
    const char* end = p + strlen(p);
    while (*p) {
        const char* past = skipQuotedOrComment(p, end);
        if (past != p) {
            p = const_cast<char*>(past);
            continue;
        }
        if (*p == '}')
            return p;
        ++p;
    }
    return nullptr;
}

namespace {

// The escape keywords, which identifier quoting leaves as written.
const char* const escapeKeywords[] = {"fn", "call", "oj", "d", "t", "ts", "escape"};

// The main pass and the classification over one text.
class Translation {
public:
    Translation(const NativeSqlSettings& settings, NativeSqlHost& host, WorkText& text,
                size_t outSize)
        : settings(settings), host(host), text(text), outSize(outSize)
    {
    }

    // Copies [p, end) into the working text; false when an unterminated quoted text or comment
    // ended the pass.
    bool mainPass(const char* p, const char* end);
    // The driver's commands and the TINYINT rewrite, on a text without escapes.
    int classify();

    int result = 0;
    std::vector<size_t> braces;  // offsets of the "{" outside quoted texts and comments

private:
    const char* copyOpaque(const char* p, const char* end, bool& closed);
    const char* copyBlanks(const char* p, const char* end, bool& closed);
    const char* copyWord(const char* p, const char* end);
    const char* copyEscapeHead(const char* p, const char* end);
    void replaceTinyint(char* p);
    void requireFit() const;

    const NativeSqlSettings& settings;
    NativeSqlHost& host;
    WorkText& text;
    size_t outSize;
};

bool startsOpaque(const char* p, const char* end)
{
    return isQuoteChar(*p) || startsComment(p, end);
}

const char* wordEnd(const char* p, const char* end)
{
    while (p < end && isWordChar(*p))
        ++p;
    return p;
}

bool isKeywordAt(const char* p, const char* end, const char* word)
{
    size_t length = strlen(word);
    return static_cast<size_t>(end - p) >= length && matchesWord(p, word, length) &&
           (p + length == end || isDelimiter(p[length]));
}

// Whether the text at p, past separators and comments, opens a parenthesized group.
bool startsGroup(const char* p, const char* end)
{
    while (p < end) {
        if (isSeparator(*p)) {
            ++p;
        } else if (startsComment(p, end)) {
            p = skipQuotedOrComment(p, end);
        } else {
            return *p == '(';
        }
    }
    return false;
}

const char* Translation::copyOpaque(const char* p, const char* end, bool& closed)
{
    const char* past = skipQuotedOrComment(p, end);
    closed = isClosed(p, past);
    text.append(p, static_cast<size_t>(past - p));
    return past;
}

const char* Translation::copyBlanks(const char* p, const char* end, bool& closed)
{
    while (p < end && closed) {
        if (isSeparator(*p))
            text.append(*p++);
        else if (startsComment(p, end))
            p = copyOpaque(p, end, closed);
        else
            break;
    }
    return p;
}

const char* Translation::copyWord(const char* p, const char* end)
{
    const char* past = wordEnd(p, end);
    size_t length = static_cast<size_t>(past - p);
    bool mixed = false;
    // A run that begins with a digit is a number (1E5), never a name.
    if (settings.autoQuote && !(charClass(*p) & charDigit)) {
        // Mixed case: begins with A to Z and holds a to z, or begins otherwise and holds A to Z.
        bool startsUpper = *p >= 'A' && *p <= 'Z';
        for (const char* q = p + 1; q < past && !mixed; ++q)
            mixed = startsUpper ? (*q >= 'a' && *q <= 'z') : (*q >= 'A' && *q <= 'Z');
    }
    if (mixed) {
        text.append(settings.quoteChar);
        text.append(p, length);
        text.append(settings.quoteChar);
        ++result;
    } else {
        text.append(p, length);
    }
    return past;
}

const char* Translation::copyEscapeHead(const char* p, const char* end)
{
    // The keyword of an escape (and the function name of {fn}) is no identifier of the
    // statement: it is copied as written, never quoted.
    auto copySeparators = [&] {
        while (p < end && isSeparator(*p))
            text.append(*p++);
    };
    copySeparators();
    if (p < end && *p == '?') {
        text.append(*p++);
        copySeparators();
        if (p < end && *p == '=')
            text.append(*p++);
        copySeparators();
    }
    const char* past = wordEnd(p, end);
    size_t length = static_cast<size_t>(past - p);
    for (const char* keyword : escapeKeywords) {
        if (strlen(keyword) != length || !matchesWord(p, keyword, length))
            continue;
        text.append(p, length);
        p = past;
        if (length == 2 && matchesWord(keyword, "fn", 2)) {
            copySeparators();
            const char* name = p;
            p = wordEnd(p, end);
            text.append(name, static_cast<size_t>(p - name));
        }
        break;
    }
    return p;
}

bool Translation::mainPass(const char* p, const char* end)
{
    while (p < end && isSeparator(*p))
        ++p;
    bool groupMode = startsGroup(p, end);
    int depth = 0;
    size_t groupOpen = 0;
    bool closed = true;
    while (p < end && closed) {
        char c = *p;
        if (startsOpaque(p, end)) {
            if (groupMode && depth == 0 && isQuoteChar(c))
                groupMode = false;
            p = copyOpaque(p, end, closed);
            continue;
        }
        if (groupMode && depth == 0) {
            if (isSeparator(c)) {
                text.append(c);
                ++p;
                continue;
            }
            if (c == '(') {
                groupOpen = text.length();
                text.append(' ');
                depth = 1;
                ++result;
                ++p;
                continue;
            }
            groupMode = false;
        } else if (groupMode) {
            if (c == '(') {
                ++depth;
            } else if (c == ')' && --depth == 0) {
                text.append(' ');
                ++result;
                p = copyBlanks(p + 1, end, closed);
                groupMode = closed && p < end && isKeywordAt(p, end, "UNION");
                if (groupMode)
                    p = copyWord(p, end);
                continue;
            }
        }
        if (c == '{') {
            braces.push_back(text.length());
            text.append(c);
            p = copyEscapeHead(p + 1, end);
            continue;
        }
        if (settings.autoQuote && isWordChar(c)) {
            p = copyWord(p, end);
            continue;
        }
        text.append(c);
        ++p;
    }
    if (groupMode && depth > 0) {
        // A group that never closes keeps its parenthesis: the server reports the statement.
        text.data()[groupOpen] = '(';
        --result;
    }
    text.terminate();
    return closed;
}

void Translation::requireFit() const
{
    if (text.length() + 1 > outSize)
        WorkText::overflow();
}

// COMMIT or ROLLBACK alone, or with WORK: everything else after the word (RETAINING, TO
// SAVEPOINT, a second statement) goes to the server as written.
bool isBareCommand(char* p)
{
    p = skipBlanks(p);
    if (startsKeyword(p, "WORK"))
        p = skipBlanks(p + 4);
    return *p == '\0';
}

void Translation::replaceTinyint(char* p)
{
    static const char octets[] = "CHAR CHARACTER SET OCTETS";
    const size_t octetsLength = sizeof(octets) - 1;
    const size_t tinyintLength = 7;
    char* end = text.data() + text.length();
    while (p < end) {
        const char* past = skipQuotedOrComment(p, end);
        if (past != p) {
            p = const_cast<char*>(past);
            continue;
        }
        if (isDelimiter(p[-1]) && startsKeyword(p, "TINYINT")) {
            text.replace(p, tinyintLength, octets, octetsLength);
            p += octetsLength;
            end = text.data() + text.length();
            ++result;
            continue;
        }
        ++p;
    }
}

int Translation::classify()
{
    char* p = skipBlanks(text.data());
    if (startsKeyword(p, "COMMIT"))
        return isBareCommand(p + 6) ? nativeSqlCommit : result;
    if (startsKeyword(p, "ROLLBACK"))
        return isBareCommand(p + 8) ? nativeSqlRollback : result;

    for (bool isDeclare : {false, true}) {
        char* cursor = p;
        const char* word = isDeclare ? "DECLARE" : "SET";
        if (!isMatchExt(cursor, word, static_cast<int>(strlen(word))))
            continue;
        if (!isMatchExt(cursor, "TRANSACTION", 11))
            return result;
        // The definition is filed now: make sure the text the caller reads fits first.
        requireFit();
        return host.transactionStatement(cursor, isDeclare);
    }

    if (startsKeyword(p, "CREATE")) {
        char* q = skipBlanks(p + 6);
        if (startsKeyword(q, "DATABASE") || (matchesWord(q, "DATABASE", 8) && isQuoteChar(q[8])))
            return nativeSqlCreateDatabase;
        replaceTinyint(p + 6);
    } else if (startsKeyword(p, "ALTER")) {
        replaceTinyint(p + 5);
    }
    return result;
}

}  // namespace
}  // namespace nativesql

int translateNativeSql(const NativeSqlSettings& given, NativeSqlHost& host, const char* sql,
                       int length, char* out, int outSize, int* outLength)
{
    using namespace nativesql;
    NativeSqlSettings settings = given;
    settings.autoQuote = settings.autoQuote && settings.quoteChar != '\0';
    if (!sql || !out)
        throw SQLError(NULL_POINTER, "no statement text or no buffer for the translated text");
    if (length < 0 || outSize < 1)
        throw SQLError(STATE_ERROR, "invalid statement length %d or buffer size %d", length,
                       outSize);

    size_t n = strnlen(sql, static_cast<size_t>(length));
    const char* source = sql;
    std::unique_ptr<char[]> withoutSchema;
    int result = 0;
    if (settings.useSchema) {
        withoutSchema.reset(new char[n + 1]);
        int schemaLength = 0;
        if (removeSchemaPrefixes(sql, static_cast<int>(n), withoutSchema.get(), schemaLength) ==
            1) {
            source = withoutSchema.get();
            n = static_cast<size_t>(schemaLength);
            result = 1;
        }
    }

    // The working text may grow past the final length for a while (an escape's rewrite before
    // an outer escape shrinks it again); the caller's buffer decides what fits in the end.
    size_t outCapacity = static_cast<size_t>(outSize);
    size_t growthBound = 4 * n + 4096;
    WorkText text((outCapacity < growthBound ? outCapacity : growthBound) + n + 256);
    Translation translation(settings, host, text, outCapacity);
    translation.result = result;

    int code;
    if (!translation.mainPass(source, source + n)) {
        code = translation.result;  // unterminated quoted text: the server reports it
    } else if (translation.braces.empty()) {
        code = translation.classify();
    } else {
        int escapes = EscapeRewriter(settings, host, text).rewriteAll(translation.braces);
        text.resync();
        code = escapes ? escapes : translation.result;
    }

    if (text.length() + 1 > outCapacity)
        WorkText::overflow();
    memcpy(out, text.data(), text.length() + 1);
    if (outLength)
        *outLength = static_cast<int>(text.length());
    return code;
}

}  // namespace MorvexLibrary
