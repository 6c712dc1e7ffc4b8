#include "odbc/exports/ExportFrame.h"

namespace TessaleoLibrary {

SQLRETURN reportFailure(OdbcObject* handle, const char* state, const char* text) noexcept
{
    if (handle) {
        try {
            handle->postError(state, JString(text));
        } catch (...) {
            // Without memory for the record the answer still says the call failed.
        }
    }
    return SQL_ERROR;
}

}  // namespace TessaleoLibrary
