// Internal state of the test client library: scripts, handle registry, call log,
// blocking rules and the Call frame that every entry point runs in.
#ifndef DURODE_TC_INTERNAL_H
#define DURODE_TC_INTERNAL_H

#include "IscApi.h"

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

// Every entry point is declared from its pointer type, so a definition whose signature
// differs from the published one fails to compile.
#define TC_DECLARE_ENTRY_POINT(name) \
    extern "C" __attribute__((visibility("default"))) std::remove_pointer_t<name##_t> name;
ISC_API_ENTRY_POINTS(TC_DECLARE_ENTRY_POINT)
#undef TC_DECLARE_ENTRY_POINT

namespace testclient {

using Bytes = std::vector<uint8_t>;
// A status vector in the real format: tag/value words ending with isc_arg_end.
using Vector = std::vector<ISC_STATUS>;

struct VarSnapshot {
    short sqltype = 0, sqlscale = 0, sqlsubtype = 0, sqllen = 0;
    bool hasIndicator = false;
    short indicator = 0;
    uintptr_t dataAddress = 0;
    Bytes data;
};

struct CallRecord {
    std::string name;
    int ordinal = 0;
    ISC_STATUS result = 0;
    uint32_t dbIn = 0, dbOut = 0, trIn = 0, trOut = 0, stmtIn = 0, stmtOut = 0;
    uint32_t blobIn = 0, blobOut = 0, svcIn = 0, svcOut = 0;
    std::vector<uint32_t> dbList;
    std::vector<long long> numbers;
    std::vector<std::string> strings;
    std::vector<Bytes> blocks;
    std::vector<VarSnapshot> vars;
};

enum class Match { None = 0, Exact = 1, Substring = 2, Glob = 3 };

struct Script {
    std::string entry;
    int ordinal = 0;              // 0: every call
    Match match = Match::None;    // SQL-text condition
    std::string pattern;
    bool hasStatus = false;
    Vector status;
    bool hasReply = false;
    Bytes reply;
};

struct BlockRule {
    std::string entry;
    int ordinal = 0;              // 0: every call
    int waiting = 0;
    bool released = false;
};

struct DbEntry {
    std::string path;
    std::string user;
    bool shutdown = false;        // detached with open transactions
};

struct TrEntry {
    std::vector<uint32_t> dbs;
    bool prepared = false;
};

struct StmtEntry {
    uint32_t db = 0;
    std::string sql;
};

struct BlobEntry {
    uint32_t db = 0, tr = 0;
};

struct SvcEntry {
    std::string name;
};

// Handles are small integers handed out in order; ended handles are forgotten
// and never reused until the next reset.
template <class T>
struct HandleTable {
    uint32_t next = 1;
    std::map<uint32_t, T> live;

    uint32_t add(T value) {
        uint32_t id = next++;
        live.emplace(id, std::move(value));
        return id;
    }
    T* find(uint32_t id) {
        auto it = live.find(id);
        return it == live.end() ? nullptr : &it->second;
    }
    bool remove(uint32_t id) { return live.erase(id) != 0; }
    void clear() {
        next = 1;
        live.clear();
    }
};

struct Registry {
    HandleTable<DbEntry> dbs;
    HandleTable<TrEntry> trs;
    HandleTable<StmtEntry> stmts;
    HandleTable<BlobEntry> blobs;
    HandleTable<SvcEntry> svcs;

    int activeTransactions(uint32_t db) const;
    bool transactionShutdown(const TrEntry& tr);
    void forgetTransactionsOf(uint32_t db);
    void clear();
};

// One database-information item: data bytes, or unknown (answered as an error cluster).
struct InfoItem {
    bool known = true;
    Bytes data;
};

struct State {
    std::mutex mutex;
    std::condition_variable changed;
    std::map<std::string, int> ordinals;
    std::vector<CallRecord> log;
    std::vector<Script> scripts;
    std::vector<std::shared_ptr<BlockRule>> blocks;
    Registry registry;
    std::map<long, long> sqlcodes;
    std::map<long, std::string> messages;
    std::map<int, InfoItem> infoItems;
    bool logging = true;          // off: calls are answered but not recorded

    void reset();
};

State& state();

// Copies a string into storage that lives for the rest of the process, so status
// vectors handed to callers stay valid however long they keep them.
const char* intern(const std::string& text);

// Parses a caller's vector in the real format into an owned one (strings interned).
// False when it is malformed or longer than ISC_STATUS_LENGTH words.
bool parseVector(const ISC_STATUS* in, Vector& out);

// The vector 1, code, args..., 0 from a list of words given after the code.
Vector errorVector(ISC_STATUS code, std::initializer_list<ISC_STATUS> args = {});

// Writes a bounded copy of `data` as an info reply; a reply that does not fit is
// answered with isc_info_truncated followed by zeros.
void writeInfoReply(char* buffer, int bufferLength, const Bytes& data);

// Snapshot of every XSQLVAR of an input XSQLDA, taken at execute time.
std::vector<VarSnapshot> snapshotXsqlda(const XSQLDA* sqlda);

// Text of the NUL-terminated or counted string argument of a call.
std::string argText(const char* text, int length);
Bytes argBytes(const void* data, int length);

// Answer of a status-less function or of a client call: one frame per entry point.
// Takes the ordinal, waits while a blocking rule holds the call, appends the log
// record and keeps the state locked until it is destroyed.
class Call {
public:
    Call(const char* name, ISC_STATUS* status);
    ~Call();
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    CallRecord& rec() { return logged_ ? st_.log[index_] : scratch_; }
    State& st() { return st_; }

    // Applies a scripted status: a scripted failure is written to the caller's
    // vector and true is returned (the call is answered); a scripted success
    // vector is kept for succeed(). `sql` is the statement text the call carries.
    bool scripted(const std::string* sql = nullptr);
    // Scripted reply bytes for calls with output data, or null.
    const Bytes* scriptedReply(const std::string* sql = nullptr);

    // A success vector was scripted for this call.
    bool scriptedSuccess() const { return haveSuccessVector_; }

    ISC_STATUS fail(const Vector& vector);
    ISC_STATUS fail(ISC_STATUS code) { return fail(errorVector(code)); }
    ISC_STATUS succeed();

private:
    const Script* findScript(bool wantStatus, const std::string* sql) const;
    void writeStatus(const Vector& vector);

    State& st_;
    std::unique_lock<std::mutex> lock_;
    ISC_STATUS* status_;
    ISC_STATUS local_[ISC_STATUS_LENGTH];
    size_t index_ = 0;
    bool logged_ = true;
    CallRecord scratch_;
    bool haveSuccessVector_ = false;
    Vector successVector_;
};

// Checks shared by the entry points: a database handle that is live and not shut down.
// Returns 0 or the error code to fail with.
ISC_STATUS checkDatabase(Registry& registry, uint32_t db);
ISC_STATUS checkTransaction(Registry& registry, uint32_t tr);

// Default reply data of a database-information item for one attachment.
bool defaultInfoItem(const DbEntry& db, int item, Bytes& data);

// Messages and SQL codes of the known server error codes.
const char* defaultMessage(long code);
long defaultSqlcode(long code);

}  // namespace testclient

#endif
