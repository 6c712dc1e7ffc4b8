#pragma once

// The frames of the exported connection, statement and descriptor functions, shared by the ANSI
// and the wide entry points: the body runs inside exportCall, under the guard of the handle's
// connection (a statement call as statementCall runs it).

#include <utility>

#include "odbc/exports/ExportHandles.h"
#include "odbc/exports/StatementCall.h"
#include "odbc/handles/SafeThread.h"

namespace TessaleoLibrary {

// Runs `call` on the connection under its guard.
template <typename Call>
SQLRETURN onConnection(SQLHDBC handle, Call&& call)
{
    if (!handle)
        return SQL_INVALID_HANDLE;
    OdbcConnection* connection = asConnection(handle);
    return exportCall(connection, [&] {
        SafeConnectThread guard(connection);
        return call(*connection);
    });
}

// Runs `call` on the statement under its connection's guard, counted as running on it.
template <typename Call>
SQLRETURN onStatement(SQLHSTMT handle, Call&& call)
{
    return statementCall(handle, std::forward<Call>(call));
}

// Runs `call` on the descriptor under its connection's guard.
template <typename Call>
SQLRETURN onDescriptor(SQLHDESC handle, Call&& call)
{
    if (!handle)
        return SQL_INVALID_HANDLE;
    OdbcDesc* descriptor = asDescriptor(handle);
    return exportCall(descriptor, [&] {
        SafeConnectThread guard(descriptor->connection);
        return call(*descriptor);
    });
}

// SQL_LEN_BINARY_ATTR(n) stands for a binary value or buffer of n bytes.
inline int attributeLength(SQLINTEGER length)
{
    return length < -99 ? -100 - length : length;
}

}  // namespace TessaleoLibrary
