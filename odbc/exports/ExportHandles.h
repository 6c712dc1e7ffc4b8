#pragma once

// Statement and descriptor handles at the C interface, and the freeing of both (shared by
// SQLFreeHandle, SQLFreeStmt and the descriptor functions).

#include "odbc/exports/ExportFrame.h"
#include "odbc/handles/OdbcDesc.h"
#include "odbc/handles/OdbcStatement.h"

namespace TessaleoLibrary {

inline OdbcStatement* asStatement(SQLHANDLE handle)
{
    return static_cast<OdbcStatement*>(asObject(handle));
}

inline OdbcDesc* asDescriptor(SQLHANDLE handle)
{
    return static_cast<OdbcDesc*>(asObject(handle));
}

// Deletes the statement under its connection's guard.
SQLRETURN freeStatement(SQLHSTMT handle);
// Deletes a descriptor the application allocated; an implicit one is refused with "HY017".
SQLRETURN freeDescriptor(SQLHDESC handle);

}  // namespace TessaleoLibrary
