#pragma once

// The ODBC scalar functions that the driver knows, and the rewriting of one {fn ...} escape in
// place in a statement text. The table is built once at load (`supportFn`) and only read
// afterwards; the working values of a rewrite live in a FunctionRewrite made per call, so texts
// translated at the same time on different connections do not disturb each other.
//
// Each function has the form the older servers get (its own name, a server name or an
// expression), with the first server version whose built-ins run it, and for servers with the
// rich built-ins (2.1 on) the SQL those built-ins give it its ODBC meaning with. The same rows
// decide what SQLGetInfo announces: a function is announced for a server that runs the form the
// function becomes there, so the translation and the announcement cannot disagree.

#include "access/base/MList.h"
#include "access/sqltext/ServerProfile.h"

namespace MorvexLibrary {

class FunctionRewrite;

// A translator rewrites the escape whose brace is at `start`; see FunctionRewrite.
using SupportTranslator = void (FunctionRewrite::*)(char*& cursor, char*& start);

// A form of a function for the servers with the rich built-ins: the text written for a call with
// `arguments` arguments, in which $1 to $9 stand for the arguments as written. `interval`, when
// set, is the SQL_TSI_ keyword the first argument must be (TIMESTAMPADD, TIMESTAMPDIFF).
struct FunctionTemplate {
    int arguments;
    const char* interval;
    const char* text;
};

// One row of the table. Held by value in an MList (moved bytewise; the texts are shared
// constants, never copied or freed).
class CSupportFunction {
public:
    enum Group { groupString = 0, groupNumeric = 1, groupTimeDate = 2, groupSystem = 3,
                 groupConversion = 4 };

    void remove();

    int group;
    int odbcBit;               // the function's bit in the ODBC mask of its group
    const char* name;          // ODBC name in capitals
    int nameLength;
    const char* serverText;    // the older servers' form: written in place of the escape's head
    int serverTextLength;
    SupportTranslator translator;
    int runsSince;             // first server version whose built-ins run that form; 0 none
    const FunctionTemplate* templates;  // the forms for the rich built-ins; null: the older
    int templateCount;                  // form serves those servers too

    // Whether a server of this version runs what the function becomes there.
    bool isAnnounced(int version) const;
};

// Shorter names first; names of equal length compare case-insensitively.
class CSupportFunctionComparator {
public:
    static int compare(const CSupportFunction* left, const CSupportFunction* right);
};

// The working values of one rewrite and its translators. `limit` is one past the last byte of
// the buffer that holds the NUL-terminated working text: no write goes at or past it.
class FunctionRewrite {
public:
    FunctionRewrite(const CSupportFunction* row, const char* limit, const ServerProfile& server);

    // Server text for the escape's head: the brace, "fn", the blanks and the name.
    void defaultTranslator(char*& cursor, char*& start);
    // Server text for the head through the "(" of the argument list.
    void bracketfromTranslator(char*& cursor, char*& start);
    // As bracketfromTranslator, for a server text that is an operator expression: the
    // expression is also closed with ")" after the argument list, so that an operator next to
    // the escape cannot split it ({fn DAYOFWEEK(d)} * 2).
    void groupedBracketfromTranslator(char*& cursor, char*& start);
    // Server text for the whole escape up to its ")" (included) or its "}" (kept).
    void fullreplaceTranslator(char*& cursor, char*& start);
    // {fn CONVERT(value, SQL_type)} to " cast(value as type) ", the type as the server
    // expresses it.
    void convertTranslator(char*& cursor, char*& start);
    // The whole escape up to the ")" of its argument list becomes the row's template for the
    // number of arguments given (and the interval, when the template names one); no template
    // fits: nothing is rewritten. Throws SQLError (SYNTAX_ERROR) when the template would drop
    // an argument holding a parameter marker or change the order of the parameter markers.
    void templateTranslator(char*& cursor, char*& start);

    // Replaces replaceLength bytes at `position` by `replacement` (outputLength bytes), moving
    // the rest of the text with its NUL; `position` advances past the replacement. Throws
    // SQLError when the text would not fit below the limit; then nothing has changed.
    void writeResult(const char* replacement, char*& position);

    const CSupportFunction* current;
    int replaceLength;  // bytes from the rewrite position that the replacement takes over
    int outputLength;   // length of the replacement
    int tailLength;     // length of the text from the escape's brace to its end, on entry
    bool rewritten;

private:
    // Room check for a text that grows by `growth` bytes from `position`.
    void requireRoom(const char* position, int growth) const;
    // Position of the argument list's "(" after the name (only separators between), or null.
    char* openingParenthesis(char* nameEnd) const;
    void bracketfrom(char*& cursor, char*& start, bool grouped);
    // Replaces [start, end) by `replacement`; start and cursor end up after it.
    void replaceWhole(char*& cursor, char*& start, char* end, const char* replacement,
                      int length);

    const char* limit;
    const ServerProfile& server;
};

class SupportFunctions {
public:
    static constexpr int tableSize = 50;
    static constexpr int functionCount = 74;

    SupportFunctions();

    SupportFunctions(const SupportFunctions&) = delete;
    SupportFunctions& operator=(const SupportFunctions&) = delete;

    // Rewrites the function escape whose "{" is at `start` into the SQL of the server
    // described by `server`; `cursor` points just past the letters fn. The text is
    // NUL-terminated inside a buffer that ends before `limit`. When a rewrite happened the
    // result is true and start and cursor both point just after the replacement; otherwise
    // start is unchanged and cursor points at the function name (or where a translator's scan
    // stopped). Unknown names change nothing. Throws SQLError (TRUNCATION_ERROR) when the
    // rewritten text would not fit, (SYNTAX_ERROR) when its parameter markers cannot be kept;
    // the text is then unchanged.
    bool translateNativeFunction(char*& cursor, char*& start, const char* limit,
                                 const ServerProfile& server = ServerProfile());

    // The bitmask that SQLGetInfo answers for a server of this version: infoType is one of
    // SQL_STRING_FUNCTIONS, SQL_NUMERIC_FUNCTIONS, SQL_TIMEDATE_FUNCTIONS,
    // SQL_SYSTEM_FUNCTIONS (the bits of the functions announced there), SQL_TIMEDATE_ADD_INTERVALS
    // and SQL_TIMEDATE_DIFF_INTERVALS (the intervals TIMESTAMPADD and TIMESTAMPDIFF take there);
    // 0 for any other type.
    unsigned int functionMask(int infoType, int version);

    // The row of a function name (any case), or null.
    const CSupportFunction* find(const char* name, int length);
    int getCount() { return table.GetCount(); }
    const CSupportFunction* getRow(int index) { return table[index]; }

private:
    void add(int group, int odbcBit, const char* name, const char* serverText,
             SupportTranslator translator, int runsSince, const FunctionTemplate* templates,
             int templateCount);
    template <int count>
    void add(int group, int odbcBit, const char* name, const char* serverText,
             SupportTranslator translator, int runsSince,
             const FunctionTemplate (&templates)[count])
    {
        add(group, odbcBit, name, serverText, translator, runsSince, templates, count);
    }
    // Written back under its own name.
    void addDefault(int group, int odbcBit, const char* name, int runsSince);
    template <int count>
    void addDefault(int group, int odbcBit, const char* name, int runsSince,
                    const FunctionTemplate (&templates)[count])
    {
        add(group, odbcBit, name, name, &FunctionRewrite::defaultTranslator, runsSince,
            templates, count);
    }

    MList<CSupportFunction, CSupportFunctionComparator> table;
};

// The table, built when the library is loaded.
extern SupportFunctions supportFn;

}  // namespace MorvexLibrary
