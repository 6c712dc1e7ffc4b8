#pragma once

// The frame of every exported ODBC function: the body takes its call guard and calls one handle
// method; whatever it throws ends here, as a diagnostic record on the handle ("HY001" for a
// failed allocation, else "HY000") and SQL_ERROR. Nothing thrown ever crosses the C interface.
//
// Handles given to the application are the objects' addresses as `OdbcObject*`; the driver
// manager checks them, the frame only refuses null ones.

#include <new>

#include "odbc/handles/OdbcConnection.h"
#include "odbc/handles/OdbcEnv.h"
#include "odbc/handles/OdbcObject.h"

// An ODBC entry point of the driver library (exported through DuroDe.map).
#define DURODE_EXPORT extern "C" __attribute__((visibility("default")))

namespace TessaleoLibrary {

inline OdbcObject* asObject(SQLHANDLE handle)
{
    return static_cast<OdbcObject*>(handle);
}

inline OdbcEnv* asEnv(SQLHANDLE handle)
{
    return static_cast<OdbcEnv*>(asObject(handle));
}

inline OdbcConnection* asConnection(SQLHANDLE handle)
{
    return static_cast<OdbcConnection*>(asObject(handle));
}

// Posts the failure on `handle` (when given) and answers SQL_ERROR; never throws.
SQLRETURN reportFailure(OdbcObject* handle, const char* state, const char* text) noexcept;

// Runs an entry point's body; `handle` receives the record of anything the body throws (null:
// nobody can, as after the handle was freed or in the diagnostic functions themselves).
template <typename Body>
SQLRETURN exportCall(OdbcObject* handle, Body&& body) noexcept
{
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return reportFailure(handle, "HY001", "Memory allocation error");
    } catch (...) {
        return reportFailure(handle, "HY000", "General error");
    }
}

}  // namespace TessaleoLibrary
