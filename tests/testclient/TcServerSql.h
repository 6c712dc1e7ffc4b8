// What the emulated server itself does with a statement text at prepare time, beyond the
// scripts: the built-in functions of its version (a call of a function it lacks fails as
// "Function unknown"), ODBC escapes it never sees unless a driver forgets to translate them,
// literals cast to a text too short for them, and the evaluation of a select list over
// rdb$database built from literals and built-in functions (TcExpressions.cpp).
#ifndef DURODE_TC_SERVER_SQL_H
#define DURODE_TC_SERVER_SQL_H

#include "tests/testclient/TcInternal.h"

namespace testclient {

// The server version the library answers as: the major and minor number of its
// server-version information item (scripted or default) as major * 100 + minor; 100 when
// the item is unknown (an older server).
int emulatedServerVersion(State& st);

// Applies the server's own rules to a statement text being prepared on database `db`: may
// replace `script` (a text no script describes, evaluated by the server) or answer the
// server's error (false, `error` set).
bool serverPrepare(State& st, uint32_t db, const std::string& sql,
                   std::shared_ptr<SqlScript>& script, Vector& error);

// A value of an evaluated expression: its type as the server describes it and its content.
struct SqlValue {
    enum class Type { Smallint, Integer, Bigint, Double, Char, Varchar, Date, Time, Timestamp,
                      Boolean };
    Type type = Type::Integer;
    int scale = 0;          // exact numbers: digits after the decimal point
    int length = 0;         // Char, Varchar: declared characters
    bool null = false;
    int64_t exact = 0;      // Smallint to Bigint: the value times 10^scale
    double real = 0;
    std::string text;       // Char (unpadded), Varchar
    int32_t date = 0;       // Date, Timestamp: the server's day number
    uint32_t time = 0;      // Time, Timestamp: 1/10000 s since midnight
    bool boolean = false;
};

// What the evaluation of an expression needs of its statement, and the first failure the
// server reports when the row is fetched (a value that does not convert or does not fit).
struct EvalContext {
    int version = 300;
    std::string databasePath;
    std::string user;
    Vector fetchFailure;
};

// A failure the server reports when the statement is prepared (a function it lacks, an
// argument of a wrong type or number).
struct ServerFailure {
    Vector status;
};

// The select list of "select <list> from rdb$database" evaluated into one value and one
// column name per item: false when it holds something this emulation does not know (the
// caller then answers as without it). Throws ServerFailure for what the server refuses at
// prepare; what it refuses at fetch goes to the context.
bool evaluateSelectList(EvalContext& context, const std::string& list,
                        std::vector<SqlValue>& values, std::vector<std::string>& names);

// The lowest server version that has a built-in function of this (upper-case) name: 0 for a
// name that is no built-in function of any version, -1 for a name the emulation does not
// know (a user function, a procedure, a column).
int builtinSince(const std::string& name);

}  // namespace testclient

#endif
