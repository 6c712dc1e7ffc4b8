// Internal state of the test client library: scripts, handle registry, call log,
// blocking rules and the Call frame that every entry point runs in.
#ifndef DURODE_TC_INTERNAL_H
#define DURODE_TC_INTERNAL_H

#include "access/connection/IscApi.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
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

// A modifying statement executed in a transaction: kept with the transaction until it ends,
// and among the database's committed work once it is committed.
struct Work {
    std::string path;             // the database the statement ran on
    std::string sql;
};

struct TrEntry {
    std::vector<uint32_t> dbs;
    bool prepared = false;
    std::vector<Work> work;       // not yet committed
    bool includes(uint32_t db) const {
        for (uint32_t member : dbs)
            if (member == db) return true;
        return false;
    }
};

// One column or parameter of a statement as the server describes it.
struct Column {
    short sqltype = 0, sqlscale = 0, sqlsubtype = 0, sqllen = 0;
    std::string sqlname, relname, ownname, aliasname;
};

// One value of a scripted row in the column's described format: integers, floats,
// dates and ids as their little-endian bytes, CHAR and VARCHAR as their characters
// (no padding, no length word).
struct Cell {
    bool null = false;
    Bytes data;
};
using Row = std::vector<Cell>;

// Rows of the built-in statements the server answers without a script.
enum class Builtin { None, CommittedCount };

// What the server answers for statements whose SQL text matches: the statement
// type, the described columns and parameters, the rows of a select (or the output
// of a procedure), the record counts and the plan.
struct SqlScript {
    int id = 0;
    Match match = Match::None;
    std::string pattern;
    int statementType = 0;
    std::vector<Column> columns;
    std::vector<Column> params;
    std::vector<Row> rows;
    long long repeatTo = -1;      // >= 0: the rows repeat in turn until this many
    bool hasCounts = false;
    long long counts[4] = {0, 0, 0, 0};  // insert, update, delete, select
    bool hasPlan = false;
    std::string plan;
    struct FetchError {
        long long row;            // 0-based row whose fetch fails
        Vector status;
    };
    std::vector<FetchError> fetchErrors;
    Builtin builtin = Builtin::None;
    std::string countPattern;     // Builtin::CommittedCount: the statements counted
    bool rowsPerExecution = false;  // the n-th execution of a statement delivers row n

    long long rowCount() const {
        if (rows.empty()) return 0;
        return repeatTo >= 0 ? repeatTo : static_cast<long long>(rows.size());
    }
    const Row& row(long long index) const {
        return rows[static_cast<size_t>(index % static_cast<long long>(rows.size()))];
    }
};

enum class Cursor { None, Open, AtEnd };

struct StmtEntry {
    uint32_t db = 0;
    std::string sql;
    bool prepared = false;
    std::shared_ptr<SqlScript> script;  // the matching script, or a default one
    Cursor cursor = Cursor::None;
    uint32_t cursorTr = 0;        // transaction the cursor was opened in
    long long nextRow = 0;        // 0-based row the next fetch delivers
    std::vector<bool> firedErrors;  // scripted fetch errors already answered
    bool executed = false;
    long long counts[4] = {0, 0, 0, 0};  // of the last execution: insert, update, delete, select
    std::string cursorName;
    long long executions = 0;     // since the statement was prepared
};


// A blob of the store: its segments as written, and whether it is a stream blob.
// A blob id is valid only in its database (0: a blob the test stored, valid in every one);
// a blob created and not yet used by a statement is temporary, valid only in its transaction.
struct StoredBlob {
    std::vector<Bytes> segments;
    bool stream = false;
    short subtype = 0;
    uint32_t db = 0;
    uint32_t temporaryIn = 0;     // the creating transaction while temporary; 0: permanent
};

struct BlobEntry {
    uint32_t db = 0, tr = 0;
    uint64_t id = 0;              // key of the blob in the store
    bool writing = false;         // created (open for writing) rather than opened
    StoredBlob pending;           // created blob: its data until it is closed
    size_t segment = 0;           // reading: current segment and offset inside it
    size_t offset = 0;
};

// What a started service request still has to give through isc_service_query: the lines of
// item 62 (each ending in the blank that stands for its newline), the data of items 66 and 68,
// and the queries (counted from the start, 1-based) that fail or find no data ready.
struct SvcOutput {
    std::deque<std::string> lines;
    size_t lineOffset = 0;        // bytes of the front line already delivered
    Bytes limbo;
    Bytes users;
    std::map<int, Vector> errors;
    std::set<int> notReady;
    int queries = 0;

    bool hasData() const { return !lines.empty() || !limbo.empty() || !users.empty(); }
};

struct SvcEntry {
    std::string name;
    std::string user;             // of the attach block, upper case
    bool running = false;         // a started request still has output or errors to give
    int action = 0;               // of the running request
    SvcOutput output;
};

// A user of the security database that the user actions maintain.
struct SvcUser {
    std::string name;             // upper case
    std::string password, firstName, middleName, lastName;
    int32_t userId = 0, groupId = 0;
};

// Service scripts and the security database: the output scripted for the next request started
// (each part replaces that part of the request's own output), and the users.
struct ServiceStore {
    SvcOutput pending;
    bool pendingLines = false, pendingLimbo = false, pendingUsers = false;
    std::vector<SvcUser> users{SvcUser{"SYSDBA", "masterkey", "", "", "", 0, 0}};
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
    std::vector<std::shared_ptr<SqlScript>> sqlScripts;
    int nextSqlScript = 1;
    std::map<uint64_t, StoredBlob> blobStore;
    std::vector<Work> committed;  // committed modifying statements, in commit order
    uint32_t nextBlobId = 1;
    ServiceStore services;
    bool logging = true;          // off: calls are answered but not recorded
    bool strictParameters = true;  // executions convert their parameters (TestClientParams.h)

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

    // Waits on the state's condition until `ready` holds, the state unlocked meanwhile.
    template <class Predicate>
    void wait(Predicate ready) {
        st_.changed.wait(lock_, ready);
    }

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
// The transaction is live and one of its databases is `db` (a transaction of another
// attachment is not valid for it).
ISC_STATUS checkTransactionFor(Registry& registry, uint32_t tr, uint32_t db);

// A blob id used in database `db` and transaction `tr`: valid when the blob is stored, belongs
// to the database and, while temporary, to the transaction. Returns 0 or the error code.
ISC_STATUS checkBlobId(State& st, uint64_t key, uint32_t db, uint32_t tr);
// The end of a transaction: committed work goes to the database's committed work (or is
// dropped), and temporary blobs created in it are dropped.
void endWork(State& st, TrEntry& tr, bool commit, uint32_t id);
// A DPB is empty or the version byte 1 followed by items of a tag, a length and the value, all
// inside the block. Returns 0 or the error code.
ISC_STATUS checkDpb(const Bytes& dpb);

// Event requests (TcEvents.cpp). A detach forgets those of its database and a reset all of
// them; both first wait, the state unlocked meanwhile, until no event routine of theirs runs.
void forgetEvents(Call& call, uint32_t db);
void resetEvents(std::unique_lock<std::mutex>& lock);

// Default reply data of a database-information item for one attachment.
bool defaultInfoItem(const DbEntry& db, int item, Bytes& data);
// The user an attachment works as: the DPB's, or SYSDBA when it named none.
std::string attachedUser(const DbEntry& db);

// Messages and SQL codes of the known server error codes.
const char* defaultMessage(long code);
long defaultSqlcode(long code);

// Server error codes that the published header of this project does not name.
constexpr ISC_STATUS tcCommandEndErr = 335544608;     // unexpected end of command
constexpr ISC_STATUS tcSingSelectErr = 335544652;     // multiple rows in singleton select
constexpr ISC_STATUS tcUnpreparedStmt = 335544711;    // unprepared dynamic SQL statement
constexpr ISC_STATUS tcStringTruncation = 335544914;  // string right truncation
constexpr ISC_STATUS tcSvcAttachErr = 335544792;      // cannot attach to services manager
constexpr ISC_STATUS tcSvcNotDefined = 335544563;     // service is not defined
constexpr ISC_STATUS tcSvcNoSupport = 335544814;      // services functionality not supported
constexpr ISC_STATUS tcSvcNoServiceId = 335545025;    // missing service ID in spb
constexpr ISC_STATUS tcSvcInUse = 335544716;          // service is currently busy
constexpr ISC_STATUS tcSpbBadForm = 335544562;        // unrecognized service parameter block
constexpr ISC_STATUS tcSvcNoSwitches = 335545037;     // all services need switches
constexpr ISC_STATUS tcGbakFileNames = 336330762;     // requires input and output filenames
constexpr ISC_STATUS tcGbakExiting = 336330835;       // exiting before completion
constexpr ISC_STATUS tcGstatNoDatabase = 336920578;   // please retry, giving a database name
constexpr ISC_STATUS tcGfixIncompatible = 335740932;  // incompatible switch combination
constexpr ISC_STATUS tcGfixNoOption = 335740948;      // please retry, specifying an option
constexpr ISC_STATUS tcUserNotFound = 335544753;      // user name not found
constexpr ISC_STATUS tcUserAddFailed = 335544754;     // error while adding the user
constexpr ISC_STATUS tcProblematicKey = 335545072;    // problematic key value
constexpr ISC_STATUS tcProcedureMismatch = 335544512;  // input parameter mismatch
constexpr ISC_STATUS tcFloatDivideByZero = 335544772;  // floating-point divide by zero
constexpr ISC_STATUS tcIntegerDivideByZero = 335544778;  // integer divide by zero
constexpr ISC_STATUS tcIntegerOverflow = 335544779;    // integer overflow
constexpr ISC_STATUS tcNumericOutOfRange = 335544916;  // numeric value is out of range
constexpr ISC_STATUS tcTruncationLimits = 335545033;   // expected length, actual length

// Blob ids: the key of the store is high word << 32 | low word.
uint64_t blobKey(const ISC_QUAD& id);
ISC_QUAD blobQuad(uint64_t key);
// A new blob in the store holding `data` in segments of at most `segment` bytes
// (segment <= 0: one segment, split only where it exceeds 65535 bytes). Needs the lock.
uint64_t storeBlob(State& st, const uint8_t* data, size_t length, int segment);

// The statement type the server gives an SQL text that no script describes, or 0
// when the text is not a statement (answered with a syntax error).
int defaultStatementType(const std::string& sql);
// The script describing a statement text: newest exact match first, then the newest
// pattern match; a default one (no columns, type from the text) when none matches.
std::shared_ptr<SqlScript> findSqlScript(State& st, const std::string& sql);

// Text forms of values: a decimal as an integer of the given scale (rounded half away
// from zero), a date as the server's day number, a time in 1/10000 s.
bool parseDecimal(const char* text, int scale, int64_t& out);
bool parseDate(const char* text, int32_t& out);
bool parseTime(const char* text, uint32_t& out);
bool parseTimestamp(const char* text, int32_t& date, uint32_t& time);

// Values of a row: parses the text form of a value for a column (nullptr: NULL).
// BLOB texts become new blobs of the store. False when the text does not fit the type.
bool parseCell(State& st, const Column& column, const char* text, Cell& out);
// Checks a value given in the described format (TcValue) against its column.
bool checkCell(const Column& column, const Cell& cell);

// Converts each input parameter from the type its XSQLVAR has into the described one, as the
// server does at execution. False with the server's vector for the first that does not fit.
bool checkParameters(State& st, const SqlScript& script, const XSQLDA* in, Vector& error);

// Closes a statement's cursor when the transaction it was opened in has ended.
void settleCursor(Registry& registry, StmtEntry& stmt);

// Writes one value into an XSQLVAR as the server does at fetch time: in the format of
// the XSQLVAR's current type, converting from the described one. False with the
// error vector when the value cannot be given in that type.
bool writeCell(const Column& column, const Cell& cell, XSQLVAR& var, Vector& error);

}  // namespace testclient

#endif
