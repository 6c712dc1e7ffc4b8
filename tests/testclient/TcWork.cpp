// The committed work of the databases, and statements that count it.
#include "tests/testclient/TcInternal.h"
#include "tests/testclient/TestClientWork.h"

#include <fnmatch.h>

using namespace testclient;

// Counts committed statements whose database path equals path exactly and whose text matches the
// shell-style pattern regardless of case. The lock is held for the whole scan.
extern "C" __attribute__((visibility("default"))) int tc_committed_count(const char* path,
                                                                        const char* pattern) {
    if (!path || !pattern) return 0;
    std::lock_guard<std::mutex> lock(state().mutex);
    int count = 0;
    for (const Work& work : state().committed)
        if (work.path == path && fnmatch(pattern, work.sql.c_str(), FNM_CASEFOLD) == 0) ++count;
    return count;
}

// Makes an existing script answer with a count in place of its own columns. Returns 0, or -1 for a
// null pattern or an unknown script id.
extern "C" __attribute__((visibility("default"))) int tc_sql_count_committed(
    int script, const char* pattern) {
    if (!pattern) return -1;
    std::lock_guard<std::mutex> lock(state().mutex);
    for (auto& candidate : state().sqlScripts) {
        if (candidate->id != script) continue;
        Column count;
        count.sqltype = ISC_SQL_INT64;
        count.sqllen = 8;
        count.sqlname = count.aliasname = "COUNT";
        // Replaces the script's columns with one INT64 column that is not nullable.
        candidate->columns = {count};
        candidate->builtin = Builtin::CommittedCount;
        candidate->countPattern = pattern;
        return 0;
    }
    return -1;
}
