#pragma once

// The frame of the exported functions that work on one statement: the call counts as running on
// the statement (SQLCancel reads that) and holds the statement's connection guard while the
// statement method runs.

#include "odbc/exports/ExportHandles.h"
#include "odbc/handles/SafeThread.h"

namespace TessaleoLibrary {

template <typename Call>
SQLRETURN statementCall(SQLHSTMT handle, Call&& call)
{
    if (!handle)
        return SQL_INVALID_HANDLE;
    OdbcStatement* statement = asStatement(handle);
    return exportCall(statement, [&] {
        ++statement->activeCalls;
        struct Done {
            OdbcStatement* statement;
            ~Done() { --statement->activeCalls; }
        } done{statement};
        SafeConnectThread guard(statement->connection);
        return call(*statement);
    });
}

}  // namespace TessaleoLibrary
