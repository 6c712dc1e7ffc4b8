#pragma once

// Schema-prefix removal: the servers have no schemas, so table references written OWNER.TABLE
// and column references written OWNER.TABLE.COLUMN lose the prefix that names a schema before
// the statement goes to the server. IscConnection::removeSchemaFromSQL is the connection's face
// of removeSchemaPrefixes.

namespace MorvexLibrary {

// One dotted reference found in the statement text.
class CSchemaIdentifier {
public:
    void remove();

    const char* text;   // start of the statement text
    bool removeAlways;  // the prefix goes whatever it names
    bool quoted;        // the prefix was written in quotes
    int offset;         // start of the prefix, from the start of the text
    int length;         // length of the prefix, without the dot after it
};

// Reads `length` bytes of `text` (no NUL needed) and writes the text to use into `out`, which
// must have room for length + 1 bytes. outLength is set to length first.
// Result 1: out holds the text to use, NUL-terminated, and outLength its length (at most
// length). Result 0: the caller goes on with its own text (a statement whose first word begins
// with S, U, I or D but is not SELECT, UPDATE, INSERT or DELETE, or a quoted prefix that is not a
// plain name); out may have been written.
//
// Quoted texts and comments are never looked into; a FROM inside parentheses that do not hold a
// query (EXTRACT(YEAR FROM x), SUBSTRING(x FROM 2)) does not start a table list; keywords count
// only as whole words.
int removeSchemaPrefixes(const char* text, int length, char* out, int& outLength);

}  // namespace MorvexLibrary
