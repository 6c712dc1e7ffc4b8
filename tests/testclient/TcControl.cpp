// The tc_* control interface: scripts, messages, call-log queries and blocking rules.
#include "tests/testclient/TcInternal.h"
#include "tests/testclient/TestClientControl.h"

#include <chrono>
#include <cstring>

using namespace testclient;

namespace {

// Lets a test steer the client and read back what happened: it queues scripted statuses and
// replies, copies fields out of the call log, looks up handles and holds calls on block rules.
// Everything lives in the one object state() returns, and that object is touched only under its
// mutex, which locked() takes. The script functions check their arguments and build a Script
// without the lock, and only addScript takes it, so they can call one another freely. A blocked
// call is handled in three steps: add the rule, wait until a call is held by it, then release it.
std::unique_lock<std::mutex> locked() { return std::unique_lock<std::mutex>(state().mutex); }

// Takes the lock itself, so a caller must not already hold it: std::mutex is not recursive.
// Scripts are kept in the order they were added.
int addScript(Script script) {
    auto lock = locked();
    state().scripts.push_back(std::move(script));
    return 0;
}

// Returns 0 once the script is queued and -1 for a null entry, a negative ordinal or a vector that
// parseVector rejects; a refused script leaves the queue unchanged.
int statusScript(const char* entry, int ordinal, Match match, const char* pattern,
                 const ISC_STATUS* vector) {
    if (!entry || ordinal < 0) return -1;
    Script script;
    if (!parseVector(vector, script.status)) return -1;
    script.entry = entry;
    script.ordinal = ordinal;
    script.match = match;
    script.pattern = pattern ? pattern : "";
    script.hasStatus = true;
    return addScript(std::move(script));
}

// A length of 0 is accepted even with null bytes and queues an empty reply, which hasReply keeps
// distinct from having no reply. A positive length without bytes is refused.
int replyScript(const char* entry, int ordinal, Match match, const char* pattern,
                const void* bytes, int length) {
    if (!entry || ordinal < 0 || length < 0 || (length > 0 && !bytes)) return -1;
    Script script;
    script.entry = entry;
    script.ordinal = ordinal;
    script.match = match;
    script.pattern = pattern ? pattern : "";
    script.hasReply = true;
    script.reply = argBytes(bytes, length);
    return addScript(std::move(script));
}

// Must pass before the caller's int is cast to Match, since the cast itself would accept any
// number.
bool validMatch(int match) {
    return match == TC_MATCH_EXACT || match == TC_MATCH_SUBSTRING || match == TC_MATCH_GLOB;
}

// The pointer refers into the shared log, so the caller must hold the lock for as long as it uses
// the record.
const CallRecord* record(int index) {
    const auto& log = state().log;
    if (index < 0 || static_cast<size_t>(index) >= log.size()) return nullptr;
    return &log[static_cast<size_t>(index)];
}

// Returns the full length whatever was copied, so a null buffer asks for the size and a larger
// result reveals a cut. Text gives up one byte of room for the terminator: 10 characters into a
// size of 4 copy 3, put '\0' at index 3 and return 10.
int copyOut(const void* data, size_t length, void* buffer, int size, bool text) {
    if (buffer && size > 0) {
        size_t room = static_cast<size_t>(size) - (text ? 1 : 0);
        size_t count = length < room ? length : room;
        if (count) memcpy(buffer, data, count);
        if (text) static_cast<char*>(buffer)[count] = '\0';
    }
    return static_cast<int>(length);
}

}  // namespace

extern "C" void tc_reset(void) {
    auto lock = locked();
    // Events are reset while the rest of the state is still in place, and they are given the lock
    // that is already held.
    resetEvents(lock);
    state().reset();
}

extern "C" int tc_script_status(const char* entry, int ordinal, const ISC_STATUS* vector) {
    return statusScript(entry, ordinal, Match::None, nullptr, vector);
}

extern "C" int tc_script_reply(const char* entry, int ordinal, const void* bytes, int length) {
    return replyScript(entry, ordinal, Match::None, nullptr, bytes, length);
}

extern "C" int tc_script_sql_status(const char* entry, const char* pattern, int match,
                                    const ISC_STATUS* vector) {
    // A null pattern is refused here, whereas statusScript would quietly turn it into an empty
    // one.
    if (!pattern || !validMatch(match)) return -1;
    return statusScript(entry, 0, static_cast<Match>(match), pattern, vector);
}

extern "C" int tc_script_sql_reply(const char* entry, const char* pattern, int match,
                                   const void* bytes, int length) {
    if (!pattern || !validMatch(match)) return -1;
    return replyScript(entry, 0, static_cast<Match>(match), pattern, bytes, length);
}

extern "C" int tc_fail_call(const char* entry, int ordinal, ISC_STATUS code) {
    // Code 0 in a status vector means success, so it cannot stand for a failure.
    if (code == 0) return -1;
    ISC_STATUS vector[] = {isc_arg_gds, code, isc_arg_end};
    return tc_script_status(entry, ordinal, vector);
}

extern "C" void tc_set_sqlcode(ISC_STATUS code, long sqlcode) {
    auto lock = locked();
    state().sqlcodes[static_cast<long>(code)] = sqlcode;
}

extern "C" void tc_set_message(ISC_STATUS code, const char* text) {
    auto lock = locked();
    // A null text stores an empty message; it does not remove the entry.
    state().messages[static_cast<long>(code)] = text ? text : "";
}

extern "C" void tc_set_info_item(int item, const void* data, int length) {
    auto lock = locked();
    InfoItem entry;
    // A negative length marks the item as unknown, and buildInfoReply then answers it with an
    // error cluster. Length 0 keeps it known, with empty data.
    entry.known = length >= 0;
    entry.data = argBytes(data, length);
    state().infoItems[item] = std::move(entry);
}

extern "C" void tc_set_logging(int enabled) {
    auto lock = locked();
    state().logging = enabled != 0;
}

extern "C" int tc_call_count(const char* entry) {
    auto lock = locked();
    if (!entry) return static_cast<int>(state().log.size());
    int count = 0;
    for (const CallRecord& rec : state().log) count += rec.name == entry;
    return count;
}

// k counts from 1, while the result is a 0-based log index fit for tc_get_call. If the log holds
// attach, prepare, attach, then k = 2 for attach returns 2 and k = 3 returns -1.
extern "C" int tc_find_call(const char* entry, int k) {
    auto lock = locked();
    if (!entry || k < 1) return -1;
    const auto& log = state().log;
    for (size_t i = 0; i < log.size(); ++i)
        if (log[i].name == entry && --k == 0) return static_cast<int>(i);
    return -1;
}

// Returns 1 on success, or 0 with `out` untouched. The counts filled in at the end bound the k
// that the tc_call_* functions accept for this record.
extern "C" int tc_get_call(int index, TcCall* out) {
    auto lock = locked();
    const CallRecord* rec = record(index);
    if (!rec || !out) return 0;
    memset(out, 0, sizeof *out);
    copyOut(rec->name.c_str(), rec->name.size(), out->name, sizeof out->name, true);
    out->ordinal = rec->ordinal;
    out->result = rec->result;
    out->db_in = rec->dbIn;
    out->db_out = rec->dbOut;
    out->tr_in = rec->trIn;
    out->tr_out = rec->trOut;
    out->stmt_in = rec->stmtIn;
    out->stmt_out = rec->stmtOut;
    out->blob_in = rec->blobIn;
    out->blob_out = rec->blobOut;
    out->svc_in = rec->svcIn;
    out->svc_out = rec->svcOut;
    out->db_list_count = static_cast<int>(rec->dbList.size());
    out->number_count = static_cast<int>(rec->numbers.size());
    out->string_count = static_cast<int>(rec->strings.size());
    out->block_count = static_cast<int>(rec->blocks.size());
    out->var_count = static_cast<int>(rec->vars.size());
    return 1;
}

// A recorded 0 and a missing number look the same here; number_count from tc_get_call tells them
// apart.
extern "C" long long tc_call_number(int index, int k) {
    auto lock = locked();
    const CallRecord* rec = record(index);
    if (!rec || k < 0 || static_cast<size_t>(k) >= rec->numbers.size()) return 0;
    return rec->numbers[static_cast<size_t>(k)];
}

extern "C" int tc_call_string(int index, int k, char* buffer, int size) {
    auto lock = locked();
    const CallRecord* rec = record(index);
    if (!rec || k < 0 || static_cast<size_t>(k) >= rec->strings.size()) return -1;
    const std::string& text = rec->strings[static_cast<size_t>(k)];
    return copyOut(text.data(), text.size(), buffer, size, true);
}

extern "C" int tc_call_block(int index, int k, void* buffer, int size) {
    auto lock = locked();
    const CallRecord* rec = record(index);
    if (!rec || k < 0 || static_cast<size_t>(k) >= rec->blocks.size()) return -1;
    const Bytes& bytes = rec->blocks[static_cast<size_t>(k)];
    // Blocks are binary, so no terminator is written and the whole buffer can be filled.
    return copyOut(bytes.data(), bytes.size(), buffer, size, false);
}

extern "C" isc_db_handle tc_call_db(int index, int k) {
    auto lock = locked();
    const CallRecord* rec = record(index);
    if (!rec || k < 0 || static_cast<size_t>(k) >= rec->dbList.size()) return 0;
    return rec->dbList[static_cast<size_t>(k)];
}

extern "C" int tc_call_var(int index, int k, TcVar* out) {
    auto lock = locked();
    const CallRecord* rec = record(index);
    if (!rec || !out || k < 0 || static_cast<size_t>(k) >= rec->vars.size()) return 0;
    const VarSnapshot& var = rec->vars[static_cast<size_t>(k)];
    out->sqltype = var.sqltype;
    out->sqlscale = var.sqlscale;
    out->sqlsubtype = var.sqlsubtype;
    out->sqllen = var.sqllen;
    out->has_indicator = var.hasIndicator;
    out->indicator = var.indicator;
    // This is the address noted when the call was made, good for comparing; the buffer behind it
    // may be gone. tc_call_var_data returns the saved contents.
    out->sqldata = reinterpret_cast<const void*>(var.dataAddress);
    out->data_length = static_cast<int>(var.data.size());
    return 1;
}

extern "C" int tc_call_var_data(int index, int k, void* buffer, int size) {
    auto lock = locked();
    const CallRecord* rec = record(index);
    if (!rec || k < 0 || static_cast<size_t>(k) >= rec->vars.size()) return -1;
    const Bytes& data = rec->vars[static_cast<size_t>(k)].data;
    return copyOut(data.data(), data.size(), buffer, size, false);
}

// A statement, blob or service counts as live while the registry holds it, even when its database
// has been shut down.
extern "C" int tc_handle_state(int kind, unsigned int handle) {
    auto lock = locked();
    Registry& registry = state().registry;
    switch (kind) {
    case TC_DATABASE: {
        DbEntry* db = registry.dbs.find(handle);
        if (!db) return TC_HANDLE_UNKNOWN;
        return db->shutdown ? TC_HANDLE_SHUTDOWN : TC_HANDLE_LIVE;
    }
    case TC_TRANSACTION: {
        TrEntry* tr = registry.trs.find(handle);
        if (!tr) return TC_HANDLE_UNKNOWN;
        return registry.transactionShutdown(*tr) ? TC_HANDLE_SHUTDOWN : TC_HANDLE_LIVE;
    }
    case TC_STATEMENT: return registry.stmts.find(handle) ? TC_HANDLE_LIVE : TC_HANDLE_UNKNOWN;
    case TC_BLOB: return registry.blobs.find(handle) ? TC_HANDLE_LIVE : TC_HANDLE_UNKNOWN;
    case TC_SERVICE: return registry.svcs.find(handle) ? TC_HANDLE_LIVE : TC_HANDLE_UNKNOWN;
    default: return TC_HANDLE_UNKNOWN;
    }
}

extern "C" int tc_database_path(unsigned int handle, char* buffer, int size) {
    auto lock = locked();
    DbEntry* db = state().registry.dbs.find(handle);
    if (!db) return -1;
    // Works for a shut-down attachment too, since its entry stays in the registry until it is
    // detached.
    return copyOut(db->path.data(), db->path.size(), buffer, size, true);
}

extern "C" void tc_block_call(const char* entry, int ordinal) {
    if (!entry || ordinal < 0) return;
    auto lock = locked();
    auto rule = std::make_shared<BlockRule>();
    rule->entry = entry;
    rule->ordinal = ordinal;
    state().blocks.push_back(rule);
}

// Returns 1 once a call is waiting on an unreleased rule for this entry, and 0 on timeout. The
// condition is tested before the first wait, so a call that is already held is reported at once.
extern "C" int tc_wait_blocked(const char* entry, int timeout_ms) {
    if (!entry) return 0;
    auto lock = locked();
    State& st = state();
    auto waiting = [&] {
        for (const auto& rule : st.blocks)
            if (rule->entry == entry && !rule->released && rule->waiting > 0) return true;
        return false;
    };
    // wait_for gives up the mutex while it sleeps, which lets other threads change the rules
    // meanwhile.
    return st.changed.wait_for(lock, std::chrono::milliseconds(timeout_ms), waiting) ? 1 : 0;
}

// Releases every rule for the entry, whatever its ordinal. The rules stay in the list, marked as
// released.
extern "C" void tc_release_blocked(const char* entry) {
    if (!entry) return;
    auto lock = locked();
    for (auto& rule : state().blocks)
        if (rule->entry == entry) rule->released = true;
    state().changed.notify_all();
}
