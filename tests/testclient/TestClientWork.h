// Control interface of the test client library for the work transactions commit.
//
// The library keeps every modifying statement (insert, update, delete, execute procedure, DML
// through isc_dsql_execute_immediate) with the transaction it ran in; a commit (plain or
// retaining) adds them to the committed work of their database, a rollback or a lost attachment
// drops them. Tests read the committed work directly, or through a statement whose one row is a
// count of it, as a later connection would see the rows.
#ifndef DURODE_TEST_CLIENT_WORK_H
#define DURODE_TEST_CLIENT_WORK_H

#ifdef __cplusplus
extern "C" {
#endif

/* Committed statements on the database `path` whose SQL text matches the glob `pattern`
   (case-insensitive). */
int tc_committed_count(const char* path, const char* pattern);
/* Makes a statement script answer one row of one BIGINT column: the committed statements on
   the statement's database whose SQL text matches `pattern`, counted at execution. Returns 0,
   or -1 for an unknown script. */
int tc_sql_count_committed(int script, const char* pattern);

#ifdef __cplusplus
}

#define TC_WORK_FUNCTIONS(X) X(tc_committed_count) X(tc_sql_count_committed)

#include <dlfcn.h>

#include <stdexcept>
#include <string>

namespace testclient {

// The work control functions of the loaded test client library (the file the driver loads).
class TestClientWork {
public:
    explicit TestClientWork(const char* path) {
        void* handle = dlopen(path, RTLD_NOW);
        if (!handle) throw std::runtime_error("the test client library cannot be loaded");
#define TC_WORK_RESOLVE(name)                                                   \
    name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name));           \
    if (!name) throw std::runtime_error(std::string("missing symbol ") + #name);
        TC_WORK_FUNCTIONS(TC_WORK_RESOLVE)
#undef TC_WORK_RESOLVE
    }

#define TC_WORK_MEMBER(name) decltype(&::name) name = nullptr;
    TC_WORK_FUNCTIONS(TC_WORK_MEMBER)
#undef TC_WORK_MEMBER
};

}  // namespace testclient

#endif  // __cplusplus

#endif
