#pragma once

// The translation of statement text before it reaches the server (Connection::getNativeSql):
// schema prefixes removed, mixed-case identifiers quoted, the outer parentheses of
// (SELECT ...) UNION (SELECT ...) dropped, the ODBC escapes rewritten ({fn}, {d}, {t}, {ts},
// {oj}, {escape}, {call} and {?= call}), TINYINT replaced in CREATE and ALTER statements, and the
// commands the driver runs itself reported by a negative result.
//
// The translation needs no connection: what it asks of one (the parameter counts of a procedure,
// the filing of a SET / DECLARE TRANSACTION) goes through NativeSqlHost. IscConnection::
// getNativeSql fills the settings from its attachment and metadata and is its own host.
//
// Quoted texts, quoted identifiers and comments are never rewritten. Every write stays inside
// the caller's buffer: a text that does not fit is refused with SQLError TRUNCATION_ERROR.

#include "access/sqltext/ServerProfile.h"

namespace MorvexLibrary {

// Result codes of getNativeSql (`nativeSqlResult`): > 0 the text was changed (a count of
// changes), 0 nothing changed, < 0 a command the driver runs itself.
enum NativeSqlResult {
    nativeSqlUnchanged = 0,
    nativeSqlCommit = -1,
    nativeSqlRollback = -2,
    nativeSqlCreateDatabase = -3,
    // -4 to -7: SET / DECLARE TRANSACTION, filed by the connection (TransactionText.h)
};

struct NativeSqlSettings {
    char quoteChar = 0;      // the identifier quote; 0 when identifiers are never quoted
    bool useSchema = false;  // remove schema prefixes; {call} names may carry a schema
    bool autoQuote = false;  // quote mixed-case identifiers (needs a quoteChar)
    ServerProfile server;    // what {fn}, {d}, {t} and {ts} become
};

// What the translation asks of its connection.
class NativeSqlHost {
public:
    // `getCountInputParamFromProcedure`: false when the procedure is unknown; otherwise its
    // input and output counts and whether rows can be selected from it.
    virtual bool procedureParameters(const char* name, int& inputs, int& outputs,
                                     bool& selectable) = 0;
    // `buildParamTransaction`: the NUL-terminated text after the keyword TRANSACTION; returns
    // -4, -5, -6 or -7 or throws SQLError.
    virtual int transactionStatement(char*& cursor, bool isDeclare) = 0;

protected:
    ~NativeSqlHost() = default;
};

// Procedure names of {call} hold at most this many characters.
constexpr int maxProcedureNameLength = 255;

// Translates `length` bytes of `sql` (no NUL needed after them; the text ends at a NUL within
// them) into `out`, which holds `outSize` bytes; `outLength` (may be null) receives the length
// of the text written to out, which is NUL-terminated. The callers give length + 4096 bytes;
// the translated text plus its NUL must fit in outSize, else SQLError TRUNCATION_ERROR and
// nothing is filed. Returns the result code above. Throws SQLError SYNTAX_ERROR "Unknown
// procedure '%s'" for a {call} of a procedure the host does not know, and what the host throws.
int translateNativeSql(const NativeSqlSettings& settings, NativeSqlHost& host, const char* sql,
                       int length, char* out, int outSize, int* outLength);

// Fits the argument list of a {call} at `cursor` (the NUL-terminated text just after the
// procedure name, in a buffer ending before `limit`) to the procedure's input count: empty
// arguments become "?", arguments beyond `inputs` are cut, the whole list goes when there are
// no inputs. Arguments are read whole: quoted texts, comments and nested parentheses are passed
// over. Returns -1 malformed (no "(" and no "}", no ")"), 0 fitted without loss, 1 arguments
// cut; on 0 and 1 the cursor points just after the list. Throws SQLError TRUNCATION_ERROR when
// an inserted "?" would not fit.
int buildParamProcedure(char*& cursor, int inputs, const char* limit);

}  // namespace MorvexLibrary
