#pragma once

// Internals of the statement-text translation (NativeSql.cpp, NativeSqlEscapes.cpp): the
// bounded working text and the scanning helpers over NUL-terminated text.

#include <cstddef>
#include <memory>
#include <vector>

#include "access/sqltext/NativeSql.h"

namespace MorvexLibrary {
namespace nativesql {

// The working copy of the text: NUL-terminated inside a buffer of fixed capacity that no write
// reaches past. While the main pass appends, `size` is the text's length; the in-place passes
// afterwards keep it up to date through replace().
class WorkText {
public:
    explicit WorkText(size_t capacity);

    char* data() { return bytes.get(); }
    const char* limit() const { return bytes.get() + capacity; }
    size_t length() const { return size; }

    void append(char c);
    void append(const char* text, size_t count);
    void terminate() { bytes[size] = '\0'; }
    // Length taken again from the NUL, after a pass that edited the text in place.
    void resync();

    // Replaces `removed` bytes at `position` by `count` bytes of `replacement`, moving the rest
    // of the text with its NUL. Throws SQLError TRUNCATION_ERROR when it would not fit; then
    // nothing has changed.
    void replace(char* position, size_t removed, const char* replacement, size_t count);

    [[noreturn]] static void overflow();

private:
    std::unique_ptr<char[]> bytes;
    size_t capacity;
    size_t size = 0;
};

// Whether an opaque run [p, past) found by skipQuotedOrComment is closed: a quoted text whose
// closing quote was found, a block comment with its "*/", or a line comment (which ends at the
// end of the text anyway).
bool isClosed(const char* p, const char* past);

// Past the separators and comments at p (NUL-terminated text).
char* skipBlanks(char* p);

// True when p starts `word` (ignoring case) and the character after it is no identifier
// character (the end, a delimiter, a quote, an operator).
bool startsWord(const char* p, const char* word);

// True when p starts `word` (ignoring case) followed by the end or a delimiter.
bool startsKeyword(const char* p, const char* word);

// The first "}" at p or after it outside quoted texts and comments; null when there is none.
char* closingBrace(char* p);

// The escapes of a text whose main pass is done, from the last "{" backwards (NativeSqlEscapes).
class EscapeRewriter {
public:
    EscapeRewriter(const NativeSqlSettings& settings, NativeSqlHost& host, WorkText& text);

    // Rewrites the escapes whose braces stand at these offsets, the last first. Returns the
    // result of the rewritten escapes (1, or 2 when a {call} lost arguments), or 0 when the
    // first one processed was malformed; translation stops at a malformed escape.
    int rewriteAll(const std::vector<size_t>& braces);

private:
    // 0 malformed (translation stops), 1 rewritten, 2 a {call} that lost arguments.
    int rewrite(char* brace);
    int rewriteCall(char* brace, char* keyword);
    // Writes the server's type keyword in place of the d, t or ts at `keyword` (dialect 3);
    // returns where the escape's body now starts.
    char* rewriteLiteral(char* keyword);
    // Reads the procedure name at `p` into `name` (removing a schema prefix from the text when
    // schemas are used); false when malformed. `end` receives the position after the name.
    bool readProcedureName(char* p, char* name, char*& end);
    bool readPlainName(char* p, char* name, char*& end);
    bool readSchemaName(char* p, char* name, char*& end);
    // Closes the escape whose body is [from, close) at `to`: the body moves to `to` and the "}"
    // at `close` goes.
    void closeEscape(char* to, char* from, char* close);

    const NativeSqlSettings& settings;
    NativeSqlHost& host;
    WorkText& text;
};

}  // namespace nativesql
}  // namespace MorvexLibrary
