// Control interface of the test client library's procedure executions.
//
// isc_dsql_execute2 of a statement whose script has columns writes a row of the script into
// the output XSQLDA (all NULL when the script has no rows): the first row, or with
// tc_sql_rows_per_execution the n-th execution's row (0-based, counted from the statement's
// preparation, the rows taken in turn), as a procedure answers each call with its own outputs.
#ifndef DURODE_TEST_CLIENT_PROCEDURES_H
#define DURODE_TEST_CLIENT_PROCEDURES_H

#ifdef __cplusplus
extern "C" {
#endif

/* The executions of statements of the script deliver its rows in turn. Returns 0, or -1 for
   an unknown script. */
int tc_sql_rows_per_execution(int script);

#ifdef __cplusplus
}

#include <dlfcn.h>

#include <stdexcept>

namespace testclient {

// tc_sql_rows_per_execution of the loaded test client library.
inline void rowsPerExecution(void* libraryHandle, int script) {
    auto function = reinterpret_cast<decltype(&::tc_sql_rows_per_execution)>(
        dlsym(libraryHandle, "tc_sql_rows_per_execution"));
    if (!function || function(script) != 0) throw std::runtime_error("rows per execution refused");
}

}  // namespace testclient

#endif  // __cplusplus

#endif
