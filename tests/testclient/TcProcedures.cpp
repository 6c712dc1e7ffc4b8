// Procedure executions: the scripting of the outputs that each isc_dsql_execute2 delivers.
#include "tests/testclient/TcInternal.h"
#include "tests/testclient/TestClientProcedures.h"

using namespace testclient;

extern "C" int tc_sql_rows_per_execution(int id) {
    std::unique_lock<std::mutex> lock(state().mutex);
    for (const std::shared_ptr<SqlScript>& script : state().sqlScripts) {
        if (script->id == id) {
            script->rowsPerExecution = true;
            return 0;
        }
    }
    return -1;
}
