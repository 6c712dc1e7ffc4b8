// Statement scripts: what the server answers for an SQL text (type, description,
// rows, counts, plan), their tc_sql_* control functions and the statement queries.
#include "tests/testclient/TcInternal.h"
#include "tests/testclient/TestClientControl.h"

#include <fnmatch.h>

#include <cctype>
#include <cstring>

namespace testclient {

namespace {

// Keeps the statement scripts in the shared state and finds the one that answers an SQL text. A
// test creates a script with tc_sql_script and uses the returned id to add columns, rows,
// parameters, counts, a plan or fetch errors. findSqlScript later picks a script by its pattern,
// or makes a fresh one typed by the leading words of the text. The tc_* functions take the state
// lock themselves, while findSqlScript and storeBlob work on the State they are given and take no
// lock. Columns must be complete before the first row, since rows are checked against them.
bool matches(Match match, const std::string& pattern, const std::string& sql) {
    switch (match) {
    case Match::Exact: return sql == pattern;
    case Match::Substring: return sql.find(pattern) != std::string::npos;
    case Match::Glob: return fnmatch(pattern.c_str(), sql.c_str(), FNM_CASEFOLD) == 0;
    default: return false;
    }
}

// The words of a text in upper case, one blank between them.
std::string upperWords(const std::string& sql) {
    std::string out;
    for (char c : sql) {
        if (isspace(static_cast<unsigned char>(c))) {
            // A blank is added only after a word, so leading white space vanishes and a run of it
            // counts once: "  select\n\t1" becomes "SELECT 1".
            if (!out.empty() && out.back() != ' ') out += ' ';
        } else {
            out += static_cast<char>(toupper(static_cast<unsigned char>(c)));
        }
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

bool startsWithWord(const std::string& text, const char* word) {
    size_t length = strlen(word);
    if (text.compare(0, length, word) != 0) return false;
    // The next character must not be a letter or digit, so "UPDATED" is not UPDATE, while
    // "SELECT*" still counts as SELECT.
    return text.size() == length || !isalnum(static_cast<unsigned char>(text[length]));
}

Column columnOf(const TcColumn& in) {
    auto name = [](const char* text) {
        std::string value = text ? text : "";
        if (value.size() > 31) value.resize(31);  // the XSQLVAR holds 31 characters
        return value;
    };
    Column column;
    column.sqltype = in.sqltype;
    column.sqlscale = in.sqlscale;
    column.sqlsubtype = in.sqlsubtype;
    column.sqllen = in.sqllen;
    column.sqlname = name(in.sqlname);
    column.relname = name(in.relname);
    column.ownname = name(in.ownname);
    // Only a null alias falls back to the column name; an empty alias stays empty.
    column.aliasname = in.aliasname ? name(in.aliasname) : column.sqlname;
    return column;
}

// The caller must keep the result in a variable, as the lock ends with it. The mutex is not
// recursive, so nothing called under this lock may call locked() again.
std::unique_lock<std::mutex> locked() { return std::unique_lock<std::mutex>(state().mutex); }

// The list keeps ownership; the pointer is good only while the state lock is held.
SqlScript* scriptById(int id) {
    for (auto& script : state().sqlScripts)
        if (script->id == id) return script.get();
    return nullptr;
}

// Handle 0 is answered with null without a lookup.
StmtEntry* statementById(unsigned int handle) {
    return handle ? state().registry.stmts.find(handle) : nullptr;
}

}  // namespace

int defaultStatementType(const std::string& sql) {
    std::string text = upperWords(sql);
    while (!text.empty() && text[0] == '(') text.erase(0, 1);
    if (startsWithWord(text, "SELECT") || startsWithWord(text, "WITH"))
        return text.find(" FOR UPDATE") != std::string::npos ? isc_info_sql_stmt_select_for_upd
                                                             : isc_info_sql_stmt_select;
    // UPDATE OR INSERT has to be tested before plain UPDATE, which would match the same text.
    if (startsWithWord(text, "INSERT") || startsWithWord(text, "UPDATE OR INSERT"))
        return isc_info_sql_stmt_insert;
    if (startsWithWord(text, "UPDATE") || startsWithWord(text, "MERGE")) return isc_info_sql_stmt_update;
    if (startsWithWord(text, "DELETE")) return isc_info_sql_stmt_delete;
    if (startsWithWord(text, "EXECUTE PROCEDURE") || startsWithWord(text, "EXECUTE BLOCK"))
        return isc_info_sql_stmt_exec_procedure;
    if (startsWithWord(text, "SET TRANSACTION")) return isc_info_sql_stmt_start_trans;
    if (startsWithWord(text, "SET GENERATOR")) return isc_info_sql_stmt_set_generator;
    if (startsWithWord(text, "COMMIT")) return isc_info_sql_stmt_commit;
    if (startsWithWord(text, "ROLLBACK")) return isc_info_sql_stmt_rollback;
    if (startsWithWord(text, "SAVEPOINT") || startsWithWord(text, "RELEASE SAVEPOINT")) return 14;
    static const char* const ddl[] = {"CREATE", "ALTER", "DROP", "RECREATE", "DECLARE",
                                      "GRANT", "REVOKE", "COMMENT", "SET STATISTICS"};
    for (const char* verb : ddl)
        if (startsWithWord(text, verb)) return isc_info_sql_stmt_ddl;
    // An empty text or an unknown verb ends here. tc_sql_script refuses types below 1, so 0 comes
    // only from this fallback.
    return 0;
}

// An exact match wins over substring and glob scripts even when those are newer; within each pass
// the newest script wins. The shared pointer keeps the script alive for its user after reset() has
// emptied the list.
std::shared_ptr<SqlScript> findSqlScript(State& st, const std::string& sql) {
    auto& scripts = st.sqlScripts;
    for (auto it = scripts.rbegin(); it != scripts.rend(); ++it)
        if ((*it)->match == Match::Exact && (*it)->pattern == sql) return *it;
    for (auto it = scripts.rbegin(); it != scripts.rend(); ++it)
        if ((*it)->match != Match::Exact && matches((*it)->match, (*it)->pattern, sql)) return *it;
    // This script is not put in the list, so the next lookup of the same text builds another one.
    auto script = std::make_shared<SqlScript>();
    script->statementType = defaultStatementType(sql);
    return script;
}

// The high word fills the upper 32 bits: high 0x80 and low 5 give 0x8000000005. blobQuad splits
// the key the same way, and the two must stay inverse.
uint64_t blobKey(const ISC_QUAD& id) {
    return static_cast<uint64_t>(static_cast<uint32_t>(id.gds_quad_high)) << 32 | id.gds_quad_low;
}

ISC_QUAD blobQuad(uint64_t key) {
    ISC_QUAD id;
    id.gds_quad_high = static_cast<ISC_LONG>(static_cast<uint32_t>(key >> 32));
    id.gds_quad_low = static_cast<ISC_ULONG>(key & 0xffffffffu);
    return id;
}

uint64_t storeBlob(State& st, const uint8_t* data, size_t length, int segment) {
    // Ids as a server hands them out: 80 00 00 00, then a running number.
    uint64_t key = static_cast<uint64_t>(0x80) << 32 | st.nextBlobId++;
    // The entry is created before the loop, so a blob of length 0 exists too, with no segments.
    StoredBlob& blob = st.blobStore[key];
    // A segment size outside 1 to 65535 means 65535: 100000 bytes with segment 0 are stored as
    // pieces of 65535 and 34465 bytes.
    size_t piece = segment > 0 && segment <= 65535 ? static_cast<size_t>(segment) : 65535;
    for (size_t offset = 0; offset < length; offset += piece) {
        size_t count = length - offset < piece ? length - offset : piece;
        blob.segments.emplace_back(data + offset, data + offset + count);
    }
    return key;
}

}  // namespace testclient

using namespace testclient;

extern "C" int tc_sql_script(const char* pattern, int match, int statement_type) {
    if (!pattern || statement_type < 1 ||
        (match != TC_MATCH_EXACT && match != TC_MATCH_SUBSTRING && match != TC_MATCH_GLOB))
        return -1;
    auto lock = locked();
    auto script = std::make_shared<SqlScript>();
    script->id = state().nextSqlScript++;
    // The value is taken over unchanged, so the TC_MATCH_ constants must equal the Match
    // enumerators.
    script->match = static_cast<Match>(match);
    script->pattern = pattern;
    script->statementType = statement_type;
    state().sqlScripts.push_back(script);
    return script->id;
}

extern "C" int tc_sql_add_column(int id, const TcColumn* column) {
    auto lock = locked();
    SqlScript* script = scriptById(id);
    // A column added after the first row would leave the stored rows one cell short, so it is
    // refused.
    if (!script || !column || column->sqllen < 0 || !script->rows.empty()) return -1;
    script->columns.push_back(columnOf(*column));
    return 0;
}

// Parameters may be added at any time, as rows are not checked against them.
extern "C" int tc_sql_add_param(int id, const TcColumn* param) {
    auto lock = locked();
    SqlScript* script = scriptById(id);
    if (!script || !param || param->sqllen < 0) return -1;
    script->params.push_back(columnOf(*param));
    return 0;
}

extern "C" int tc_sql_add_row(int id, const TcValue* values, int count) {
    auto lock = locked();
    SqlScript* script = scriptById(id);
    if (!script || count < 0 || static_cast<size_t>(count) != script->columns.size() ||
        (count > 0 && !values))
        return -1;
    // The row is built aside and appended only when all its cells have passed, so a refusal leaves
    // the script unchanged. A script without columns accepts a row of count 0.
    Row row;
    for (int i = 0; i < count; ++i) {
        Cell cell;
        cell.null = values[i].is_null != 0;
        if (!cell.null) {
            if (values[i].length < 0 || (values[i].length > 0 && !values[i].data)) return -1;
            // Length 0 gives an empty value that is not NULL, and its data pointer may then be
            // null.
            cell.data = argBytes(values[i].data, values[i].length);
        }
        if (!checkCell(script->columns[static_cast<size_t>(i)], cell)) return -1;
        row.push_back(std::move(cell));
    }
    script->rows.push_back(std::move(row));
    return 0;
}

extern "C" int tc_sql_add_row_text(int id, const char* const* values, int count) {
    auto lock = locked();
    State& st = state();
    SqlScript* script = scriptById(id);
    if (!script || count < 0 || static_cast<size_t>(count) != script->columns.size() ||
        (count > 0 && !values))
        return -1;
    Row row(static_cast<size_t>(count));
    // Blob ids from here on belong to this row, because the held lock keeps other calls from
    // storing blobs. After a refusal the counter is not set back, so those ids are skipped.
    uint32_t firstBlob = st.nextBlobId;
    for (int i = 0; i < count; ++i) {
        if (!parseCell(st, script->columns[static_cast<size_t>(i)], values[i],
                       row[static_cast<size_t>(i)])) {
            // Blobs stored for the refused row are forgotten again.
            for (uint32_t n = firstBlob; n < st.nextBlobId; ++n)
                st.blobStore.erase(static_cast<uint64_t>(0x80) << 32 | n);
            return -1;
        }
    }
    script->rows.push_back(std::move(row));
    return 0;
}

extern "C" int tc_sql_repeat_rows(int id, long long total) {
    auto lock = locked();
    SqlScript* script = scriptById(id);
    if (!script || total < 0) return -1;
    // The total is stored as given, without comparing it to the number of rows.
    script->repeatTo = total;
    return 0;
}

extern "C" int tc_sql_counts(int id, long long inserts, long long updates, long long deletes,
                             long long selects) {
    auto lock = locked();
    SqlScript* script = scriptById(id);
    if (!script || inserts < 0 || updates < 0 || deletes < 0 || selects < 0) return -1;
    // The flag tells counts that are all zero from counts that were not given.
    script->hasCounts = true;
    script->counts[0] = inserts;
    script->counts[1] = updates;
    script->counts[2] = deletes;
    script->counts[3] = selects;
    return 0;
}

extern "C" int tc_sql_plan(int id, const char* plan) {
    auto lock = locked();
    SqlScript* script = scriptById(id);
    // An empty plan is accepted and still sets hasPlan.
    if (!script || !plan || strlen(plan) > 32000) return -1;
    script->hasPlan = true;
    script->plan = plan;
    return 0;
}

extern "C" int tc_sql_fetch_error(int id, long long row, const ISC_STATUS* vector) {
    SqlScript::FetchError error;
    // The vector is parsed before the lock is taken. It must hold an error: a success vector has 0
    // as its second word and is refused.
    if (row < 0 || !parseVector(vector, error.status) || error.status.size() < 2 ||
        error.status[1] == 0)
        return -1;
    error.row = row;
    auto lock = locked();
    SqlScript* script = scriptById(id);
    if (!script) return -1;
    script->fetchErrors.push_back(std::move(error));
    return 0;
}

extern "C" int tc_statement_state(unsigned int handle) {
    auto lock = locked();
    StmtEntry* stmt = statementById(handle);
    if (!stmt) return TC_STMT_UNKNOWN;
    // This runs before prepared and cursor are read, so the answer reflects what it leaves in the
    // entry.
    settleCursor(state().registry, *stmt);
    if (!stmt->prepared) return TC_STMT_ALLOCATED;
    switch (stmt->cursor) {
    case Cursor::Open: return TC_STMT_CURSOR_OPEN;
    case Cursor::AtEnd: return TC_STMT_CURSOR_AT_END;
    default: return TC_STMT_PREPARED;
    }
}

extern "C" long long tc_statement_rows_fetched(unsigned int handle) {
    auto lock = locked();
    StmtEntry* stmt = statementById(handle);
    // Rows are numbered from 0, so the next row's number is also the count of rows passed.
    return stmt ? stmt->nextRow : -1;
}

extern "C" int tc_statement_cursor_name(unsigned int handle, char* buffer, int size) {
    auto lock = locked();
    StmtEntry* stmt = statementById(handle);
    if (!stmt) return -1;
    const std::string& name = stmt->cursorName;
    if (buffer && size > 0) {
        // One byte is kept for the terminator. The full length is returned even when the copy is
        // cut: "CURSOR_A" with size 5 gives "CURS" and 8, and a null buffer just asks for the
        // length.
        size_t count = name.size() < static_cast<size_t>(size) - 1 ? name.size()
                                                                   : static_cast<size_t>(size) - 1;
        memcpy(buffer, name.data(), count);
        buffer[count] = '\0';
    }
    return static_cast<int>(name.size());
}
