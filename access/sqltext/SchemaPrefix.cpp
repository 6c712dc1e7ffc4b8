// Schema-prefix removal. One forward pass finds the dotted references and the table lists (after
// FROM at a query level, INSERT and UPDATE); the prefixes of references in table lists are the
// schema names of the statement. A second pass copies the text without those prefixes (and
// without the prefixes of every three-part reference).

#include "access/sqltext/SchemaPrefix.h"

#include <cstring>
#include <strings.h>

#include "access/sqltext/CharTable.h"
#include "access/base/MList.h"

namespace MorvexLibrary {

void CSchemaIdentifier::remove()
{
    text = nullptr;
    removeAlways = false;
    quoted = false;
    offset = 0;
    length = 0;
}

namespace {

// The lists are growable arrays in order of discovery; they are never searched.
struct DiscoveryOrder {
    static int compare(const CSchemaIdentifier*, const CSchemaIdentifier*) { return 0; }
};

using IdentifierList = MList<CSchemaIdentifier, DiscoveryOrder>;

constexpr int identifierListSize = 50;
// Parenthesis levels whose state is kept; deeper levels share the state of the last one.
constexpr int maxTrackedDepth = 64;

bool sameWord(const char* start, const char* end, const char* word)
{
    size_t length = strlen(word);
    if (static_cast<size_t>(end - start) != length)
        return false;
    for (size_t i = 0; i < length; ++i)
        if (upperAscii(start[i]) != word[i])
            return false;
    return true;
}

const char* identifierEnd(const char* p, const char* end)
{
    while (p < end && isIdentifierChar(*p))
        ++p;
    return p;
}

void append(IdentifierList& list, const CSchemaIdentifier& identifier)
{
    *list(list.GetCount()) = identifier;
}

class SchemaScanner {
public:
    SchemaScanner(const char* text, const char* end)
        : text(text), end(end), found(identifierListSize), schemas(identifierListSize)
    {
        levels[0] = {false, true};  // the statement itself is a query level
    }

    // Scans from `start`; false when a quoted prefix is not a plain name.
    bool scan(const char* start);
    // Writes the text without the removed prefixes; returns its length.
    int write(char* out);
    bool hasSchemas() const { return schemas.GetCount() > 0; }

private:
    struct Level {
        bool tableContext;  // inside a table list
        bool query;         // a SELECT stands at this level, so FROM starts a table list
    };

    Level& level() { return levels[depth]; }
    void openLevel();
    void closeLevel();
    void keyword(const char* start, const char* wordEnd);
    const char* dottedReference(const char* dot);
    const char* partEnd(const char* p);
    bool isSchema(const CSchemaIdentifier& identifier);

    const char* text;
    const char* end;
    IdentifierList found;    // every dotted reference
    IdentifierList schemas;  // references in table lists
    Level levels[maxTrackedDepth];
    int depth = 0;
    int untrackedDepth = 0;
    const char* wordStart = nullptr;  // the last unquoted word
    const char* wordEnd = nullptr;
    const char* quotedStart = nullptr;  // the last quoted text
    const char* quotedEnd = nullptr;
    bool badQuotedPrefix = false;
};

void SchemaScanner::openLevel()
{
    if (depth + 1 < maxTrackedDepth)
        levels[++depth] = {false, false};
    else
        ++untrackedDepth;
}

void SchemaScanner::closeLevel()
{
    if (untrackedDepth)
        --untrackedDepth;
    else if (depth > 0)
        --depth;
}

void SchemaScanner::keyword(const char* start, const char* stop)
{
    if (sameWord(start, stop, "FROM")) {
        if (level().query)
            level().tableContext = true;
    } else if (sameWord(start, stop, "INSERT") || sameWord(start, stop, "UPDATE")) {
        // INSERT( is the string function, not a statement.
        const char* next = stop;
        while (next < end && isSeparator(*next))
            ++next;
        if (next == end || *next != '(')
            level().tableContext = true;
    } else if (sameWord(start, stop, "SELECT")) {
        level().tableContext = false;
        level().query = true;
    } else if (sameWord(start, stop, "ON") || sameWord(start, stop, "SET") ||
               sameWord(start, stop, "VALUES") || sameWord(start, stop, "WHERE")) {
        level().tableContext = false;
    }
}

// One part of a dotted name: a quoted text or a run of identifier characters.
const char* SchemaScanner::partEnd(const char* p)
{
    if (p < end && isQuoteChar(*p))
        return skipQuotedOrComment(p, end);
    return identifierEnd(p, end);
}

const char* SchemaScanner::dottedReference(const char* dot)
{
    CSchemaIdentifier reference = {text, false, false, 0, 0};
    const char* prefixStart;
    if (quotedEnd == dot) {
        // The whole quoted name is the prefix; it must be a plain name.
        for (const char* p = quotedStart + 1; p < dot - 1; ++p)
            if (!isIdentifierChar(*p))
                badQuotedPrefix = true;
        if (dot - quotedStart < 2 || dot[-1] != *quotedStart)
            badQuotedPrefix = true;
        prefixStart = quotedStart;
        reference.quoted = true;
    } else if (wordEnd == dot) {
        bool digits = true;
        for (const char* p = wordStart; p < dot; ++p)
            if (!(charClass(*p) & charDigit))
                digits = false;
        if (digits)
            return dot + 1;  // a number such as 1.5
        prefixStart = wordStart;
    } else {
        return dot + 1;  // a dot after punctuation or an operator
    }

    const char* prefixEnd = dot;
    const char* p = partEnd(dot + 1);
    while (p < end && *p == '.') {
        if (!reference.removeAlways) {
            reference.removeAlways = true;
            if (level().tableContext)
                prefixEnd = p;
        }
        p = partEnd(p + 1);
    }
    reference.offset = static_cast<int>(prefixStart - text);
    reference.length = static_cast<int>(prefixEnd - prefixStart);
    if (level().tableContext) {
        append(schemas, reference);
        reference.removeAlways = true;
    }
    append(found, reference);
    return p;
}

bool SchemaScanner::scan(const char* start)
{
    const char* p = start;
    while (p < end) {
        char c = *p;
        if (isQuoteChar(c)) {
            quotedStart = p;
            p = quotedEnd = skipQuotedOrComment(p, end);
        } else if (startsComment(p, end)) {
            p = skipQuotedOrComment(p, end);
        } else if (c == '(') {
            openLevel();
            ++p;
        } else if (c == ')') {
            closeLevel();
            ++p;
        } else if (c == '.') {
            p = dottedReference(p);
        } else if (isIdentifierChar(c)) {
            wordStart = p;
            p = wordEnd = identifierEnd(p, end);
            keyword(wordStart, wordEnd);
        } else {
            ++p;
        }
    }
    return !badQuotedPrefix;
}

bool SchemaScanner::isSchema(const CSchemaIdentifier& identifier)
{
    for (int i = 0; i < schemas.GetCount(); ++i) {
        const CSchemaIdentifier* schema = schemas[i];
        if (schema->length == identifier.length &&
            strncasecmp(text + schema->offset, text + identifier.offset,
                        static_cast<size_t>(identifier.length)) == 0)
            return true;
    }
    return false;
}

int SchemaScanner::write(char* out)
{
    char* w = out;
    const char* copied = text;
    for (int i = 0; i < found.GetCount(); ++i) {
        const CSchemaIdentifier& identifier = *found[i];
        if (!identifier.removeAlways && !isSchema(identifier))
            continue;
        const char* prefix = text + identifier.offset;
        memcpy(w, copied, static_cast<size_t>(prefix - copied));
        w += prefix - copied;
        copied = prefix + identifier.length + 1;  // the prefix and its dot
    }
    memcpy(w, copied, static_cast<size_t>(end - copied));
    w += end - copied;
    *w = '\0';
    return static_cast<int>(w - out);
}

// The first word must be SELECT, UPDATE, INSERT or DELETE when it begins with S, U, I or D.
bool acceptedFirstWord(const char* p, const char* end)
{
    if (p == end)
        return true;
    const char* word;
    switch (upperAscii(*p)) {
    case 'S':
        word = "SELECT";
        break;
    case 'U':
        word = "UPDATE";
        break;
    case 'I':
        word = "INSERT";
        break;
    case 'D':
        word = "DELETE";
        break;
    default:
        return true;
    }
    size_t length = strlen(word);
    if (static_cast<size_t>(end - p) < length || strncasecmp(p, word, length) != 0)
        return false;
    return p + length == end || !isIdentifierChar(p[length]);
}

}  // namespace

int removeSchemaPrefixes(const char* text, int length, char* out, int& outLength)
{
    outLength = length;
    if (!text || !out || length < 0)
        return 0;
    const char* end = text + length;
    const char* p = text;
    while (p < end && isSeparator(*p))
        ++p;
    if (!acceptedFirstWord(p, end))
        return 0;

    SchemaScanner scanner(text, end);
    bool usable = scanner.scan(p);
    if (!usable)
        return 0;
    if (!scanner.hasSchemas()) {
        memcpy(out, text, static_cast<size_t>(length));
        out[length] = '\0';
        return 1;
    }
    outLength = scanner.write(out);
    return 1;
}

}  // namespace MorvexLibrary
