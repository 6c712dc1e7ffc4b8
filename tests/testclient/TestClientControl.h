// Control interface of the test client library (libtestclient.so).
//
// The library stands in for the server's client library: it exports the 57 isc_*
// entry points, answers them from scripts and defaults, and logs every call. Tests
// script and inspect it through the tc_* functions below, reached with dlopen of the
// same file the driver loads, so that both share one instance (TestClient below).
//
// Call log fields per entry point (index k of strings/blocks/numbers is 0-based):
//   isc_attach_database, isc_create_database: db_in/db_out; strings[0] path;
//       blocks[0] DPB; numbers[0] path length argument, numbers[1] DPB length
//       (create: numbers[2] database type).
//   isc_detach_database, isc_drop_database: db_in/db_out.
//   isc_database_info: db_in; blocks[0] item list; numbers[0] item-list length,
//       numbers[1] reply buffer length.
//   isc_start_transaction, isc_start_multiple: tr_in/tr_out; numbers[0] count;
//       db list entry k and blocks[k] = database handle and TPB of entry k.
//   isc_commit_transaction, isc_commit_retaining, isc_rollback_transaction,
//       isc_rollback_retaining: tr_in/tr_out.
//   isc_prepare_transaction2: tr_in/tr_out; blocks[0] message; numbers[0] its length.
//   isc_dsql_execute_immediate: db_in/db_out, tr_in/tr_out; strings[0] SQL;
//       numbers[0] length argument, numbers[1] dialect; vars: input XSQLDA.
//   isc_dsql_prepare: tr_in, stmt_in/stmt_out; strings[0] SQL; numbers[0] length,
//       numbers[1] dialect.
//   isc_dsql_execute, isc_dsql_execute2: tr_in/tr_out, stmt_in; numbers[0] dialect;
//       vars: input XSQLDA at execute time.
//   isc_dsql_free_statement: stmt_in/stmt_out; numbers[0] option.
//   isc_dsql_sql_info, isc_blob_info: stmt_in or blob_in; blocks[0] items;
//       numbers[0] item length, numbers[1] buffer length.
//   blob calls: db_in, tr_in, blob_in/blob_out; blocks[0] BPB or segment data.
//   isc_que_events: db_in; blocks[0] EPB.  service calls: svc_in/svc_out; strings[0]
//       service name; blocks[0] SPB or request block, blocks[1] receive items.
//   isc_sqlcode: numbers[0] word 1.  isc_vax_integer: blocks[0] bytes, numbers[0] length.
#ifndef DURODE_TEST_CLIENT_CONTROL_H
#define DURODE_TEST_CLIENT_CONTROL_H

#include "IscApi.h"

#ifdef __cplusplus
extern "C" {
#endif

/* SQL-text conditions of tc_script_sql_*. */
enum { TC_MATCH_EXACT = 1, TC_MATCH_SUBSTRING = 2, TC_MATCH_GLOB = 3 };

/* Handle kinds of tc_handle_state. */
enum { TC_DATABASE = 1, TC_TRANSACTION = 2, TC_STATEMENT = 3, TC_BLOB = 4, TC_SERVICE = 5 };

/* States answered by tc_handle_state. */
enum { TC_HANDLE_UNKNOWN = 0, TC_HANDLE_LIVE = 1, TC_HANDLE_SHUTDOWN = 2 };

typedef struct {
    char name[48];
    int ordinal;                  /* n-th call of this entry point, 1-based */
    ISC_STATUS result;            /* value returned (word 1 of the status vector) */
    isc_db_handle db_in, db_out;
    isc_tr_handle tr_in, tr_out;
    isc_stmt_handle stmt_in, stmt_out;
    isc_blob_handle blob_in, blob_out;
    isc_svc_handle svc_in, svc_out;
    int db_list_count;
    int number_count;
    int string_count;
    int block_count;
    int var_count;
} TcCall;

typedef struct {
    short sqltype, sqlscale, sqlsubtype, sqllen;
    int has_indicator;            /* sqlind was set */
    short indicator;              /* *sqlind at execute time */
    const void* sqldata;          /* where sqldata pointed */
    int data_length;              /* bytes captured from sqldata */
} TcVar;

/* Forget all scripts, handles, logs, stores and blocking rules. */
void tc_reset(void);

/* Scripted status for the ordinal-th call of an entry point (ordinal 0: every call).
   The vector is in the real format; strings are copied. A failure vector answers the
   call without any other effect; a success vector is written when the call succeeds.
   Returns 0, or -1 for a malformed vector or one longer than 20 words. */
int tc_script_status(const char* entry, int ordinal, const ISC_STATUS* vector);
/* Scripted output bytes (e.g. a whole information reply) for the ordinal-th call. */
int tc_script_reply(const char* entry, int ordinal, const void* bytes, int length);
/* The same for calls whose SQL text (given, or of their statement) matches. */
int tc_script_sql_status(const char* entry, const char* pattern, int match,
                         const ISC_STATUS* vector);
int tc_script_sql_reply(const char* entry, const char* pattern, int match, const void* bytes,
                        int length);
/* Convenience: the ordinal-th call of the entry point fails with 1, code, 0. */
int tc_fail_call(const char* entry, int ordinal, ISC_STATUS code);

/* isc_sqlcode answer for vectors whose code is `code`. */
void tc_set_sqlcode(ISC_STATUS code, long sqlcode);
/* Message text of a code for isc_interprete: '%' is literal, @1..@9 take the
   code's arguments, at most 1023 characters come out. */
void tc_set_message(ISC_STATUS code, const char* text);
/* Data bytes of a database-information item (without item byte and length);
   length < 0 makes the item unknown (answered with isc_info_error). */
void tc_set_info_item(int item, const void* data, int length);

/* Call log. Indexes are 0-based positions in the log. Logging is on after a reset;
   off, calls are answered (ordinals still count) but not recorded, for long runs. */
void tc_set_logging(int enabled);
int tc_call_count(const char* entry);        /* calls of an entry point; NULL: all */
int tc_find_call(const char* entry, int k);  /* log index of its k-th call (1-based), -1 */
int tc_get_call(int index, TcCall* out);     /* 1, or 0 when out of range */
long long tc_call_number(int index, int k);
/* Copies text or bytes (truncated to size, text NUL-terminated); returns the full
   length, -1 when absent. */
int tc_call_string(int index, int k, char* buffer, int size);
int tc_call_block(int index, int k, void* buffer, int size);
isc_db_handle tc_call_db(int index, int k);
int tc_call_var(int index, int k, TcVar* out);
int tc_call_var_data(int index, int k, void* buffer, int size);

/* Handle registry. */
int tc_handle_state(int kind, unsigned int handle);
int tc_database_path(unsigned int handle, char* buffer, int size);

/* Blocking: the ordinal-th call of the entry point (0: every call) waits until
   released. tc_wait_blocked returns 1 once such a call is waiting, 0 after timeout_ms. */
void tc_block_call(const char* entry, int ordinal);
int tc_wait_blocked(const char* entry, int timeout_ms);
void tc_release_blocked(const char* entry);

#ifdef __cplusplus
}

#define TC_CONTROL_FUNCTIONS(X) \
    X(tc_reset) X(tc_script_status) X(tc_script_reply) X(tc_script_sql_status) \
    X(tc_script_sql_reply) X(tc_fail_call) X(tc_set_sqlcode) X(tc_set_message) \
    X(tc_set_info_item) X(tc_set_logging) X(tc_call_count) X(tc_find_call) X(tc_get_call) X(tc_call_number) \
    X(tc_call_string) X(tc_call_block) X(tc_call_db) X(tc_call_var) X(tc_call_var_data) \
    X(tc_handle_state) X(tc_database_path) X(tc_block_call) X(tc_wait_blocked) \
    X(tc_release_blocked)

#include <dlfcn.h>

#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

namespace testclient {

using ::TcCall;
using ::TcVar;

// The control functions of the loaded test client library, resolved with dlsym from
// the same file the driver loads. The library is never unloaded.
class TestClient {
public:
#ifdef TEST_CLIENT_PATH
    TestClient() : TestClient(TEST_CLIENT_PATH) {}
#endif
    explicit TestClient(const char* path) : path_(path) {
        handle_ = dlopen(path, RTLD_NOW);
        if (!handle_) {
            const char* error = dlerror();
            throw std::runtime_error(error ? error : "dlopen failed");
        }
#define TC_RESOLVE(name) name = reinterpret_cast<decltype(&::name)>(resolve(#name));
        TC_CONTROL_FUNCTIONS(TC_RESOLVE)
#undef TC_RESOLVE
    }

    void* handle() const { return handle_; }
    const std::string& path() const { return path_; }

    // Any exported symbol, e.g. an isc_* entry point; null when missing.
    void* symbol(const char* name) const { return dlsym(handle_, name); }

    // Typed entry point: entry<isc_attach_database_t>("isc_attach_database").
    template <class F>
    F entry(const char* name) const {
        return reinterpret_cast<F>(resolve(name));
    }

    // A failure vector script from words (strings as pointers cast to ISC_STATUS).
    int scriptStatus(const char* entryName, int ordinal, std::initializer_list<ISC_STATUS> words) {
        std::vector<ISC_STATUS> vector(words);
        return tc_script_status(entryName, ordinal, vector.data());
    }

    TcCall call(int index) const {
        TcCall record{};
        if (!tc_get_call(index, &record)) throw std::out_of_range("no such call");
        return record;
    }
    std::string callString(int index, int k) const {
        int length = tc_call_string(index, k, nullptr, 0);
        if (length < 0) return std::string();
        std::string text(static_cast<size_t>(length) + 1, '\0');
        tc_call_string(index, k, &text[0], length + 1);
        text.resize(static_cast<size_t>(length));
        return text;
    }
    std::vector<unsigned char> callBlock(int index, int k) const {
        int length = tc_call_block(index, k, nullptr, 0);
        if (length < 0) return {};
        std::vector<unsigned char> bytes(static_cast<size_t>(length));
        tc_call_block(index, k, bytes.data(), length);
        return bytes;
    }

#define TC_MEMBER(name) decltype(&::name) name = nullptr;
    TC_CONTROL_FUNCTIONS(TC_MEMBER)
#undef TC_MEMBER

private:
    void* resolve(const char* name) const {
        void* address = dlsym(handle_, name);
        if (!address) throw std::runtime_error(std::string("missing symbol ") + name);
        return address;
    }

    std::string path_;
    void* handle_ = nullptr;
};

// Resets the library when a fixture starts and when it ends.
class TestClientReset {
public:
    explicit TestClientReset(TestClient& client) : client_(client) { client_.tc_reset(); }
    ~TestClientReset() { client_.tc_reset(); }
    TestClientReset(const TestClientReset&) = delete;
    TestClientReset& operator=(const TestClientReset&) = delete;

private:
    TestClient& client_;
};

// Value of one item of a parameter block (DPB, SPB attach block): version byte, then
// item, one length byte, value. Empty when absent; `found` tells the difference.
inline std::string parameterBlockItem(const std::vector<unsigned char>& block, int item,
                                      bool* found = nullptr) {
    if (found) *found = false;
    for (size_t position = 1; position + 1 < block.size();) {
        int tag = block[position];
        size_t length = block[position + 1];
        if (position + 2 + length > block.size()) break;
        if (tag == item) {
            if (found) *found = true;
            return std::string(block.begin() + static_cast<long>(position) + 2,
                               block.begin() + static_cast<long>(position + 2 + length));
        }
        position += 2 + length;
    }
    return std::string();
}

}  // namespace testclient

#endif  // __cplusplus

#endif
