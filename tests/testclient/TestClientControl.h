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
//   isc_dsql_allocate_statement: db_in, stmt_in/stmt_out.
//   isc_dsql_prepare: tr_in, stmt_in/stmt_out; strings[0] SQL; numbers[0] length,
//       numbers[1] dialect, numbers[2] sqln of the XSQLDA (-1 without one).
//   isc_dsql_describe, isc_dsql_describe_bind: stmt_in; numbers[0] dialect,
//       numbers[1] sqln (-1 without an XSQLDA).
//   isc_dsql_execute, isc_dsql_execute2: tr_in/tr_out, stmt_in; numbers[0] dialect,
//       numbers[1] whether an output XSQLDA was given; vars: input XSQLDA at execute time.
//   isc_dsql_fetch: stmt_in; numbers[0] dialect, numbers[1] 0-based row delivered (-1 none).
//   isc_dsql_free_statement: stmt_in/stmt_out; numbers[0] option.
//   isc_dsql_set_cursor_name: stmt_in; strings[0] name; numbers[0] type.
//   isc_dsql_sql_info, isc_blob_info: stmt_in or blob_in; blocks[0] items;
//       numbers[0] item length, numbers[1] buffer length.
//   isc_create_blob, isc_create_blob2, isc_open_blob2: db_in, tr_in, blob_in/blob_out;
//       blocks[0] BPB; numbers[0] BPB length, numbers[1] blob id (high << 32 | low).
//   isc_put_segment: blob_in; blocks[0] segment data; numbers[0] length.
//   isc_get_segment: blob_in; numbers[0] buffer length, numbers[1] bytes returned.
//   isc_close_blob, isc_cancel_blob: blob_in/blob_out.
//   isc_que_events: db_in; blocks[0] EPB.  service calls: svc_in/svc_out; strings[0]
//       service name; blocks[0] SPB or request block, blocks[1] receive items.
//   isc_sqlcode: numbers[0] word 1.  isc_vax_integer: blocks[0] bytes, numbers[0] length.
#ifndef DURODE_TEST_CLIENT_CONTROL_H
#define DURODE_TEST_CLIENT_CONTROL_H

#include "access/connection/IscApi.h"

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

/* A described column or parameter. Names are copied; NULL names are empty, a NULL
   aliasname is the sqlname. */
typedef struct {
    short sqltype, sqlscale, sqlsubtype, sqllen;
    const char* sqlname;
    const char* relname;
    const char* ownname;
    const char* aliasname;
} TcColumn;

/* A row value in the column's described format: integers, floats, dates, times,
   timestamps, booleans and blob/array ids as their little-endian bytes (exactly the
   type's size), CHAR and VARCHAR as their characters only (at most sqllen bytes; CHAR
   is blank-padded when fetched). */
typedef struct {
    int is_null;
    const void* data;
    int length;
} TcValue;

/* States answered by tc_statement_state. */
enum {
    TC_STMT_UNKNOWN = 0,
    TC_STMT_ALLOCATED = 1,
    TC_STMT_PREPARED = 2,         /* prepared, no cursor open */
    TC_STMT_CURSOR_OPEN = 3,
    TC_STMT_CURSOR_AT_END = 4     /* open, the fetch answered 100 */
};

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

/* Statement scripts: what the server answers for statements whose SQL text matches
   (TC_MATCH_*; the newest exact match wins over the newest pattern match). Texts that
   no script matches are prepared with no columns and no parameters and the statement
   type of their first words (select 1, ... for update 12, insert 2, update 3, delete 4,
   DDL 5, execute procedure 8, set transaction 9, commit 10, rollback 11, set generator
   13); other texts fail as a syntax error (-104). Errors of one phase of a statement
   come from tc_script_sql_status with that entry point's name.
   tc_sql_script returns the script's id (> 0), or -1. The others return 0, or -1 for an
   unknown id or a bad argument. Columns and parameters come before rows. */
int tc_sql_script(const char* pattern, int match, int statement_type);
int tc_sql_add_column(int script, const TcColumn* column);
int tc_sql_add_param(int script, const TcColumn* param);
/* A row of values in the described format, one per column. */
int tc_sql_add_row(int script, const TcValue* values, int count);
/* A row in text form, one per column (NULL pointer: SQL NULL): integers and scaled
   numerics as decimal text ("-1234567.89"), floats as numbers, dates "YYYY-MM-DD", times
   "HH:MM:SS[.ffff]", timestamps "YYYY-MM-DD[ HH:MM:SS[.ffff]]", booleans "true"/"false",
   CHAR/VARCHAR as the characters, BLOB as the blob's content (stored as a new blob in
   segments of 16384 bytes), ARRAY and QUAD as a 64-bit number (high << 32 | low). */
int tc_sql_add_row_text(int script, const char* const* values, int count);
/* The rows given repeat in turn until `total` rows have been fetched. */
int tc_sql_repeat_rows(int script, long long total);
/* Record counts answered by isc_info_sql_records after an execution; for statements
   with a cursor the select count is the number of rows fetched. */
int tc_sql_counts(int script, long long inserts, long long updates, long long deletes,
                  long long selects);
/* Plan text of isc_info_sql_get_plan (a real one starts with a newline). */
int tc_sql_plan(int script, const char* plan);
/* The fetch of 0-based row `row` fails once per execution with `vector`. */
int tc_sql_fetch_error(int script, long long row, const ISC_STATUS* vector);

/* Statement handles: state (TC_STMT_*), rows fetched since the last execution (-1:
   unknown handle) and the cursor name (its length, -1 for an unknown handle). */
int tc_statement_state(unsigned int stmt);
long long tc_statement_rows_fetched(unsigned int stmt);
int tc_statement_cursor_name(unsigned int stmt, char* buffer, int size);

/* Blob store shared by the blob calls and by BLOB values of rows. tc_blob_store adds a
   blob of `length` bytes in segments of at most `segment` bytes (<= 0: one segment,
   split at 65535) and writes its id; tc_blob_append_segment adds a segment to a stored
   blob. Reads answer -1 for an unknown id; tc_blob_read copies at most `size` bytes and
   returns the whole length. Blobs created by isc_create_blob2 enter the store when they
   are closed. */
int tc_blob_store(const void* data, int length, int segment, ISC_QUAD* id);
int tc_blob_append_segment(const ISC_QUAD* id, const void* data, int length);
int tc_blob_length(const ISC_QUAD* id);
int tc_blob_read(const ISC_QUAD* id, void* buffer, int size);
int tc_blob_segment_count(const ISC_QUAD* id);
int tc_blob_segment_length(const ISC_QUAD* id, int k);
int tc_blob_count(void);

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

/* isc_print_blr lines: a call whose BLR string begins with the `length` bytes at `blr`
   prints `lines` (lines separated by newlines) through the caller's line routine; the
   newest matching script wins. length 0: every call. tc_script_reply("isc_print_blr",
   ordinal, lines, n) scripts the lines of one call. Returns 0, or -1 for a bad argument. */
int tc_print_blr_lines(const void* blr, int length, const char* lines);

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
    X(tc_release_blocked) X(tc_sql_script) X(tc_sql_add_column) X(tc_sql_add_param) \
    X(tc_sql_add_row) X(tc_sql_add_row_text) X(tc_sql_repeat_rows) X(tc_sql_counts) \
    X(tc_sql_plan) X(tc_sql_fetch_error) X(tc_statement_state) X(tc_statement_rows_fetched) \
    X(tc_statement_cursor_name) X(tc_blob_store) X(tc_blob_append_segment) X(tc_blob_length) \
    X(tc_blob_read) X(tc_blob_segment_count) X(tc_blob_segment_length) X(tc_blob_count) \
    X(tc_print_blr_lines)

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

// Builder of a statement script: columns and parameters first, then rows.
//   StatementScript(client, "select * from t")
//       .column(ISC_SQL_LONG + 1, 0, 0, 4, "ID", "T")
//       .row({"1"}).row({nullptr});
class StatementScript {
public:
    StatementScript(TestClient& client, const char* pattern, int match = TC_MATCH_EXACT,
                    int statementType = 1)
        : client_(client), id_(client.tc_sql_script(pattern, match, statementType)) {
        if (id_ < 0) throw std::invalid_argument("bad statement script");
    }
    int id() const { return id_; }

    // The owner is "SYSDBA" for table columns and empty otherwise; a null alias is the name.
    StatementScript& column(short sqltype, short sqlscale, short sqlsubtype, short sqllen,
                            const char* name, const char* relname = "",
                            const char* alias = nullptr) {
        TcColumn c{sqltype, sqlscale, sqlsubtype, sqllen, name, relname,
                   relname && *relname ? "SYSDBA" : "", alias};
        return check(client_.tc_sql_add_column(id_, &c));
    }
    StatementScript& column(const TcColumn& c) { return check(client_.tc_sql_add_column(id_, &c)); }
    StatementScript& param(short sqltype, short sqlscale, short sqlsubtype, short sqllen) {
        TcColumn c{sqltype, sqlscale, sqlsubtype, sqllen, "", "", "", ""};
        return check(client_.tc_sql_add_param(id_, &c));
    }
    StatementScript& row(std::initializer_list<const char*> texts) {
        std::vector<const char*> values(texts);
        return check(client_.tc_sql_add_row_text(id_, values.data(), static_cast<int>(values.size())));
    }
    StatementScript& row(const std::vector<TcValue>& values) {
        return check(client_.tc_sql_add_row(id_, values.data(), static_cast<int>(values.size())));
    }
    StatementScript& repeat(long long total) { return check(client_.tc_sql_repeat_rows(id_, total)); }
    StatementScript& counts(long long inserts, long long updates, long long deletes,
                            long long selects) {
        return check(client_.tc_sql_counts(id_, inserts, updates, deletes, selects));
    }
    StatementScript& plan(const char* text) { return check(client_.tc_sql_plan(id_, text)); }
    StatementScript& fetchError(long long row, std::initializer_list<ISC_STATUS> words) {
        std::vector<ISC_STATUS> vector(words);
        return check(client_.tc_sql_fetch_error(id_, row, vector.data()));
    }

private:
    StatementScript& check(int result) {
        if (result != 0) throw std::invalid_argument("statement script refused a definition");
        return *this;
    }
    TestClient& client_;
    int id_;
};

// The columns of "select * from ALLTYPES" as a real server describes them (one column
// of each type, UTF8 connection; 21 columns, one more than an inline XSQLDA holds).
inline std::vector<TcColumn> referenceColumns() {
    struct Spec {
        short type, scale, subtype, len;
        const char* name;
    };
    static const Spec specs[] = {
        {501, 0, 0, 2, "S_SMALLINT"},  {496, 0, 0, 4, "I_INT"},       {581, 0, 0, 8, "B_BIGINT"},
        {483, 0, 0, 4, "F_FLOAT"},     {481, 0, 0, 8, "D_DOUBLE"},    {501, -2, 1, 2, "N_4_2"},
        {497, -2, 1, 4, "N_9_2"},      {581, -4, 1, 8, "N_18_4"},     {581, -3, 2, 8, "DC_10_3"},
        {453, 0, 4, 20, "C_CHAR"},     {449, 0, 4, 80, "C_VCHAR"},    {449, 0, 0, 10, "V_NONE"},
        {449, 0, 1, 8, "V_OCTETS"},    {571, 0, 0, 4, "D_DATE"},      {561, 0, 0, 4, "T_TIME"},
        {511, 0, 0, 8, "T_TS"},        {521, 4, 1, 8, "BL_TEXT"},     {521, 0, 0, 8, "BL_BINARY"},
        {541, 0, 0, 8, "A_INT3"},      {541, 0, 0, 8, "A_INT2_3"},    {32765, 0, 0, 1, "BO_BOOL"},
    };
    std::vector<TcColumn> columns;
    for (const Spec& s : specs)
        columns.push_back({s.type, s.scale, s.subtype, s.len, s.name, "ALLTYPES", "SYSDBA", nullptr});
    return columns;
}

// Stored blobs read back whole, and stored from text.
inline std::string storedBlob(TestClient& client, const ISC_QUAD& id) {
    int length = client.tc_blob_length(&id);
    if (length < 0) throw std::out_of_range("no such blob");
    std::string data(static_cast<size_t>(length), '\0');
    client.tc_blob_read(&id, &data[0], length);
    return data;
}
inline ISC_QUAD storeBlob(TestClient& client, const std::string& data, int segment = 0) {
    ISC_QUAD id{};
    if (client.tc_blob_store(data.data(), static_cast<int>(data.size()), segment, &id) != 0)
        throw std::invalid_argument("blob refused");
    return id;
}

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
