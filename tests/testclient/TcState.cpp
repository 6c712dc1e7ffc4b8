// Shared state of the test client library and the Call frame of the entry points.
#include "tests/testclient/TcInternal.h"
#include "tests/testclient/TcArrayStore.h"

#include <fnmatch.h>

#include <cstring>
#include <set>

namespace testclient {

// Holds the one shared State and the frame that an entry point's call runs in. Constructing a Call
// takes the state lock, counts the call, waits if a block rule applies and records it. The entry
// point can then ask for a scripted status or reply, and ends with fail or succeed, which write
// the status vector and note the result in the record. The Registry checks turn handles into an
// error code or 0, and the helpers copy the caller's vectors, descriptors and buffers, so that
// records do not depend on the caller's memory.
State& state() {
    // Never destroyed: clients may still call in from their own exit-time teardown.
    static State* instance = new State;
    return *instance;
}

void State::reset() {
    // Blocked calls are let go before their rules are forgotten.
    for (auto& rule : blocks) rule->released = true;
    changed.notify_all();
    // Calls still waiting hold their own shared pointer to their rule, so emptying the list does
    // not free it under them.
    blocks.clear();
    ordinals.clear();
    log.clear();
    scripts.clear();
    registry.clear();
    sqlcodes.clear();
    messages.clear();
    infoItems.clear();
    sqlScripts.clear();
    // Ids start again at 1, so an id kept from before the reset may name a different script
    // afterwards.
    nextSqlScript = 1;
    blobStore.clear();
    committed.clear();
    nextBlobId = 1;
    services = ServiceStore();
    resetArrayStore();
    logging = true;
    strictParameters = true;
}

const char* intern(const std::string& text) {
    // Guarded by its own lock: tc_* functions intern before taking the state lock.
    static std::mutex* poolMutex = new std::mutex;
    static std::set<std::string>* pool = new std::set<std::string>;
    std::lock_guard<std::mutex> guard(*poolMutex);
    // Elements of a set do not move and none is removed, so the pointer stays valid, even across
    // reset(). Equal texts share one pointer.
    return pool->insert(text).first->c_str();
}

// Copies a caller's status vector with its texts interned. When the result is false, out may hold
// the part read so far and must not be used.
bool parseVector(const ISC_STATUS* in, Vector& out) {
    out.clear();
    if (!in) return false;
    // Success: 0, 0, 0 (also 1, 0, 0); 1, 0 followed by warnings is kept whole.
    if (in[0] == isc_arg_end || (in[0] == isc_arg_gds && in[1] == 0 && in[2] == isc_arg_end)) {
        // Both forms of plain success are stored as the same three zeros.
        out = {0, 0, 0};
        return true;
    }
    size_t i = 0;
    while (in[i] != isc_arg_end) {
        ISC_STATUS tag = in[i];
        switch (tag) {
        case isc_arg_string:
        case isc_arg_interpreted:
        case isc_arg_sql_state: {
            // The word after the tag is a pointer. Its text is copied, since the caller may free
            // it; a null one becomes an empty text.
            const char* text = reinterpret_cast<const char*>(in[i + 1]);
            out.push_back(tag);
            out.push_back(reinterpret_cast<ISC_STATUS>(intern(text ? text : "")));
            i += 2;
            break;
        }
        case isc_arg_cstring: {
            // This argument takes three words: tag, length and pointer. The text needs no
            // terminator, as the length bounds the copy.
            ISC_STATUS length = in[i + 1];
            const char* text = reinterpret_cast<const char*>(in[i + 2]);
            if (length < 0 || (length > 0 && !text)) return false;
            std::string copy(text ? text : "", static_cast<size_t>(length));
            out.push_back(isc_arg_cstring);
            out.push_back(length);
            out.push_back(reinterpret_cast<ISC_STATUS>(intern(copy)));
            i += 3;
            break;
        }
        case isc_arg_gds:
        case isc_arg_number:
        case isc_arg_vms:
        case isc_arg_unix:
        case isc_arg_domain:
        case isc_arg_dos:
        case isc_arg_mpexl:
        case isc_arg_mpexl_ipc:
        case isc_arg_next_mach:
        case isc_arg_netware:
        case isc_arg_win32:
        case isc_arg_warning:
            out.push_back(tag);
            out.push_back(in[i + 1]);
            i += 2;
            break;
        default:
            // The number of words after an unknown tag is unknown, so the walk cannot go on.
            return false;
        }
        // Stops while there is still room for the end word, so an accepted vector fits into
        // ISC_STATUS_LENGTH words.
        if (out.size() >= ISC_STATUS_LENGTH) return false;
    }
    out.push_back(isc_arg_end);
    return true;
}

// The arguments are taken as they are, in pairs of tag and value. Text pointers among them must
// already be interned, because nothing is copied here.
Vector errorVector(ISC_STATUS code, std::initializer_list<ISC_STATUS> args) {
    Vector vector{isc_arg_gds, code};
    vector.insert(vector.end(), args.begin(), args.end());
    vector.push_back(isc_arg_end);
    return vector;
}

void writeInfoReply(char* buffer, int bufferLength, const Bytes& data) {
    if (!buffer || bufferLength <= 0) return;
    // A reply that does not fit is not written in part: the buffer is zeroed and starts with
    // isc_info_truncated. With a reply that fits, the bytes behind it stay untouched.
    if (data.size() > static_cast<size_t>(bufferLength)) {
        memset(buffer, 0, static_cast<size_t>(bufferLength));
        buffer[0] = static_cast<char>(isc_info_truncated);
        return;
    }
    if (!data.empty()) memcpy(buffer, data.data(), data.size());
}

std::vector<VarSnapshot> snapshotXsqlda(const XSQLDA* sqlda) {
    std::vector<VarSnapshot> vars;
    if (!sqlda) return vars;
    // sqld can exceed sqln when more columns are described than there are slots; only allocated
    // slots may be read.
    int count = sqlda->sqld < sqlda->sqln ? sqlda->sqld : sqlda->sqln;
    for (int i = 0; i < count; ++i) {
        const XSQLVAR& var = sqlda->sqlvar[i];
        VarSnapshot snap;
        snap.sqltype = var.sqltype;
        snap.sqlscale = var.sqlscale;
        snap.sqlsubtype = var.sqlsubtype;
        snap.sqllen = var.sqllen;
        snap.hasIndicator = var.sqlind != nullptr;
        snap.indicator = var.sqlind ? *var.sqlind : 0;
        snap.dataAddress = reinterpret_cast<uintptr_t>(var.sqldata);
        // The lowest bit of sqltype marks a nullable variable. Without it the indicator is ignored
        // and the data is copied.
        bool isNull = (var.sqltype & 1) && var.sqlind && *var.sqlind < 0;
        if (var.sqldata && !isNull && var.sqllen > 0) {
            size_t length = static_cast<size_t>(var.sqllen);
            if ((var.sqltype & ~1) == ISC_SQL_VARYING) {
                // A varying value is its 2-byte length and at most sqllen bytes.
                unsigned short used = 0;
                // The length prefix is copied out because sqldata need not be aligned for a short.
                memcpy(&used, var.sqldata, sizeof(used));
                // A prefix larger than sqllen is cut to it, so the copy stays within the declared
                // size.
                length = 2 + (used < var.sqllen ? used : static_cast<size_t>(var.sqllen));
            }
            snap.data.assign(var.sqldata, var.sqldata + length);
        }
        vars.push_back(std::move(snap));
    }
    return vars;
}

std::string argText(const char* text, int length) {
    if (!text) return std::string();
    // A length of 0 or less means a zero-terminated text here, while argBytes takes it as no data.
    if (length <= 0) return std::string(text);
    return std::string(text, static_cast<size_t>(length));
}

Bytes argBytes(const void* data, int length) {
    if (!data || length <= 0) return Bytes();
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    return Bytes(bytes, bytes + length);
}

// ---------------------------------------------------------------------------
// Registry

int Registry::activeTransactions(uint32_t db) const {
    // A transaction over databases 1 and 2 counts for both of them.
    int count = 0;
    for (const auto& entry : trs.live)
        for (uint32_t member : entry.second.dbs)
            if (member == db) ++count;
    return count;
}

bool Registry::transactionShutdown(const TrEntry& tr) {
    for (uint32_t member : tr.dbs) {
        DbEntry* db = dbs.find(member);
        // A database that is no longer registered counts as shut down.
        if (!db || db->shutdown) return true;
    }
    return false;
}

void Registry::forgetTransactionsOf(uint32_t db) {
    // A transaction that also spans other databases stays, and fails with the shut-down
    // attachment when it is used or ended.
    for (auto it = trs.live.begin(); it != trs.live.end();) {
        bool only = true;
        for (uint32_t id : it->second.dbs) only = only && id == db;
        // Erasing returns the next position, so the loop has no step of its own. For database 3, a
        // transaction on {3} goes and one on {3, 4} stays.
        it = only ? trs.live.erase(it) : std::next(it);
    }
}

void Registry::clear() {
    dbs.clear();
    trs.clear();
    stmts.clear();
    blobs.clear();
    svcs.clear();
}

// Returns 0 when the handle is usable. A database that was shut down but is still registered gives
// a different error from an unknown handle.
ISC_STATUS checkDatabase(Registry& registry, uint32_t db) {
    DbEntry* entry = db ? registry.dbs.find(db) : nullptr;
    if (!entry) return isc_bad_db_handle;
    if (entry->shutdown) return isc_att_shutdown;
    return 0;
}

ISC_STATUS checkTransaction(Registry& registry, uint32_t tr) {
    TrEntry* entry = tr ? registry.trs.find(tr) : nullptr;
    if (!entry) return isc_bad_trans_handle;
    if (registry.transactionShutdown(*entry)) return isc_att_shutdown;
    return 0;
}

// ---------------------------------------------------------------------------
// Call frame

Call::Call(const char* name, ISC_STATUS* status)
    : st_(state()), lock_(st_.mutex), status_(status ? status : local_) {
    // Calls are counted from 1 for each entry name, before any waiting, so a blocked call keeps
    // its number. In rules and scripts, 0 stands for every call.
    int ordinal = ++st_.ordinals[name];
    for (size_t i = 0; i < st_.blocks.size(); ++i) {
        // A copy of the shared pointer, because reset() may clear the list during the wait.
        std::shared_ptr<BlockRule> rule = st_.blocks[i];
        if (rule->released || rule->entry != name) continue;
        if (rule->ordinal != 0 && rule->ordinal != ordinal) continue;
        ++rule->waiting;
        // Wakes a test that waits for the call to arrive at the rule.
        st_.changed.notify_all();
        // Waiting releases the state lock, so the test and other calls go on.
        st_.changed.wait(lock_, [&] { return rule->released; });
        --rule->waiting;
        // At most one rule holds a call. The list may also have changed during the wait, so the
        // index must not be used further.
        break;
    }
    CallRecord record;
    record.name = name;
    record.ordinal = ordinal;
    logged_ = st_.logging;
    if (logged_) {
        // An index is kept because a pointer into the log would break when it grows. It is taken
        // after the wait, so the log follows the order in which calls went on.
        index_ = st_.log.size();
        st_.log.push_back(std::move(record));
    } else {
        scratch_ = std::move(record);
    }
}

Call::~Call() = default;

static bool sqlMatches(const Script& script, const std::string* sql) {
    // A script without a text match fits any call; the other kinds need an SQL text.
    if (script.match == Match::None) return true;
    if (!sql) return false;
    switch (script.match) {
    case Match::Exact:
        return *sql == script.pattern;
    case Match::Substring:
        return sql->find(script.pattern) != std::string::npos;
    case Match::Glob:
        return fnmatch(script.pattern.c_str(), sql->c_str(), FNM_CASEFOLD) == 0;
    default:
        return false;
    }
}

const Script* Call::findScript(bool wantStatus, const std::string* sql) const {
    const CallRecord& record = logged_ ? st_.log[index_] : scratch_;
    const Script* sqlScript = nullptr;
    const Script* everyCall = nullptr;
    // Newest first; a script for this very call wins over SQL-text scripts, which
    // win over scripts for every call.
    for (auto it = st_.scripts.rbegin(); it != st_.scripts.rend(); ++it) {
        const Script& script = *it;
        if (script.entry != record.name) continue;
        // Scripts lacking the wanted part are passed over, so a status and a reply can come from
        // different scripts.
        if (wantStatus ? !script.hasStatus : !script.hasReply) continue;
        if (script.match != Match::None) {
            // The search goes on after a hit, because an older script for this very call number
            // still takes precedence.
            if (!sqlScript && sqlMatches(script, sql)) sqlScript = &script;
        } else if (script.ordinal == record.ordinal) {
            return &script;
        } else if (script.ordinal == 0 && !everyCall) {
            everyCall = &script;
        }
    }
    return sqlScript ? sqlScript : everyCall;
}

bool Call::scripted(const std::string* sql) {
    const Script* script = findScript(true, sql);
    if (!script) return false;
    // A second word other than 0 is an error. The call is then fully answered, and true tells the
    // entry point to stop.
    if (script->status.size() > 1 && script->status[1] != 0) {
        fail(script->status);
        return true;
    }
    // A success vector, perhaps with warnings, is kept for succeed(), and false lets the entry
    // point do its normal work.
    haveSuccessVector_ = true;
    successVector_ = script->status;
    return false;
}

const Bytes* Call::scriptedReply(const std::string* sql) {
    const Script* script = findScript(false, sql);
    // The pointer leads into the script itself, so it is good only while the lock is held and the
    // scripts are unchanged. Null means that no reply is scripted.
    return script ? &script->reply : nullptr;
}

void Call::writeStatus(const Vector& vector) {
    // Vectors are at most ISC_STATUS_LENGTH words and end with isc_arg_end.
    size_t count = vector.size() < ISC_STATUS_LENGTH ? vector.size() : ISC_STATUS_LENGTH;
    for (size_t i = 0; i < count; ++i) status_[i] = vector[i];
    // Vectors of fewer than three words are filled up with zeros.
    for (size_t i = count; i < 3; ++i) status_[i] = 0;
    // A vector that fills or exceeds the array gets its last word overwritten, so readers always
    // find an end.
    if (count == ISC_STATUS_LENGTH) status_[count - 1] = isc_arg_end;
}

ISC_STATUS Call::fail(const Vector& vector) {
    writeStatus(vector);
    // status_ points to the frame's own array when the caller gave none, so the code can be read
    // back in both cases.
    rec().result = status_[1];
    return status_[1];
}

ISC_STATUS Call::succeed() {
    // Warnings from a scripted vector reach the caller's status, while the result stays 0.
    writeStatus(haveSuccessVector_ ? successVector_ : Vector{0, 0, 0});
    rec().result = 0;
    return 0;
}

}  // namespace testclient
