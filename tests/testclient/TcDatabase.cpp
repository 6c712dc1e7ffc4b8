// Database calls: attach, create, detach, drop and database information.
#include "tests/testclient/TcInternal.h"

#include <cctype>
#include <cstring>

namespace testclient {

namespace {

// Answers the database calls from an in-memory registry: attach and create add an entry, detach
// and drop take it out, and the information call reads it. Attach and create run through
// openDatabase, detach and drop through closeDatabase. Each call notes its arguments in its log
// record, then lets a script decide the outcome, and only without one goes on to its own checks
// and the registry. Information replies are put together item by item, with test overrides taking
// precedence over fixed defaults.
const char hostName[] = "host1";
const char serverVersionText[] = "LI-V3.0.11.33637 Quenmora 3.0";
const char iscVersionText[] = "LI-V6.3.11.33637 Quenmora 3.0";

// Least significant byte first: littleEndian(8192, 4) gives 00 20 00 00.
Bytes littleEndian(uint32_t value, int length) {
    Bytes bytes;
    for (int i = 0; i < length; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    return bytes;
}

void appendCounted(Bytes& out, const std::string& text) {
    // The length goes into a single byte, so longer text is cut at 255 to keep the prefix and the
    // characters in step.
    size_t length = text.size() > 255 ? 255 : text.size();
    out.push_back(static_cast<uint8_t>(length));
    out.insert(out.end(), text.begin(), text.begin() + static_cast<long>(length));
}

Bytes versionItem(const char* text) {
    Bytes data{1};
    appendCounted(data, text);
    return data;
}

// The user name of a DPB, upper-cased as the server reports it; empty when absent.
std::string dpbUser(const Bytes& dpb) {
    // Byte 0 is the DPB version; after it come items of tag, length byte and value. The loop
    // condition makes sure that both tag and length can be read.
    for (size_t i = 1; i + 1 < dpb.size();) {
        uint8_t tag = dpb[i];
        size_t length = dpb[i + 1];
        // A value that runs past the block ends the search. With 5 bytes, an item at index 1
        // claiming length 3 would need 1 + 2 + 3 = 6, so no name is returned.
        if (i + 2 + length > dpb.size()) break;
        if (tag == isc_dpb_user_name) {
            std::string user(dpb.begin() + static_cast<long>(i) + 2,
                             dpb.begin() + static_cast<long>(i + 2 + length));
            // toupper is undefined for negative values, hence the step through unsigned char for
            // bytes above 127.
            for (char& c : user) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
            return user;
        }
        i += 2 + length;
    }
    return std::string();
}

// Writes the item byte, a 16-bit length with the low byte first, and then the data: 300 bytes of
// data are announced as 2C 01. Data must stay below 65536 bytes to fit that length.
void appendCluster(Bytes& out, int item, const Bytes& data) {
    out.push_back(static_cast<uint8_t>(item));
    out.push_back(static_cast<uint8_t>(data.size()));
    out.push_back(static_cast<uint8_t>(data.size() >> 8));
    out.insert(out.end(), data.begin(), data.end());
}

// An unknown item: isc_info_error with the item and isc_infunk, as a real server does.
void appendErrorCluster(Bytes& out, int item) {
    Bytes data{static_cast<uint8_t>(item)};
    Bytes code = littleEndian(static_cast<uint32_t>(isc_infunk), 4);
    data.insert(data.end(), code.begin(), code.end());
    appendCluster(out, isc_info_error, data);
}

// Item 53: one cluster per user attached to the same database, newest attachment first, to an
// administrator's attachment; any other attachment sees only its own name.
void appendUserNames(Bytes& out, State& st, uint32_t id, const DbEntry& db) {
    bool administrator = attachedUser(db) == "SYSDBA";
    const auto& live = st.registry.dbs.live;
    for (auto it = live.rbegin(); it != live.rend(); ++it) {
        const DbEntry& other = it->second;
        // Two attachments share a database only when their stored paths are equal character for
        // character.
        if (other.path != db.path || other.shutdown) continue;
        // Compares handles, not names, so a second attachment by the same ordinary user is left
        // out as well.
        if (!administrator && it->first != id) continue;
        Bytes data;
        appendCounted(data, attachedUser(other));
        appendCluster(out, isc_info_user_names, data);
    }
}

// Clusters follow the order of the requested items, and isc_info_end or the item length stops the
// scan. Null items yield a reply of just the end byte. Fitting the reply to the caller's buffer is
// left to writeInfoReply.
Bytes buildInfoReply(State& st, uint32_t id, const DbEntry& db, const char* items,
                     int itemLength) {
    Bytes reply;
    for (int i = 0; items && i < itemLength; ++i) {
        // Without the cast, item codes above 127 would turn negative where char is signed and
        // match nothing.
        int item = static_cast<uint8_t>(items[i]);
        if (item == isc_info_end) break;
        auto override = st.infoItems.find(item);
        Bytes data;
        // User names may need several clusters for one item, while defaultInfoItem can supply only
        // one, so this item has its own path unless a test has overridden it.
        if (override == st.infoItems.end() && item == isc_info_user_names) {
            appendUserNames(reply, st, id, db);
        } else if (override != st.infoItems.end()) {
            if (override->second.known)
                appendCluster(reply, item, override->second.data);
            else
                appendErrorCluster(reply, item);
        } else if (defaultInfoItem(db, item, data)) {
            appendCluster(reply, item, data);
        } else {
            appendErrorCluster(reply, item);
        }
    }
    reply.push_back(isc_info_end);
    return reply;
}

// Attach and create share their frame: record the arguments, honour scripts, hand out
// the next database handle.
ISC_STATUS openDatabase(const char* entry, ISC_STATUS* status, short pathLength,
                        const char* path, isc_db_handle* db, short dpbLength, const char* dpb,
                        const short* dbType) {
    Call call(entry, status);
    CallRecord& rec = call.rec();
    std::string name = argText(path, pathLength);
    Bytes block = argBytes(dpb, dpbLength);
    // Read before the handle can change; dbOut is read after the branches, so the record shows
    // both sides of the call.
    rec.dbIn = db ? *db : 0;
    rec.strings.push_back(name);
    rec.blocks.push_back(block);
    rec.numbers.push_back(pathLength);
    rec.numbers.push_back(dpbLength);
    // Only create passes a type, so its record holds three numbers and that of attach two.
    if (dbType) rec.numbers.push_back(*dbType);
    ISC_STATUS result;
    // Scripts come before the argument checks, so a test can force a result even for arguments
    // that would be refused.
    if (call.scripted()) {
        result = rec.result;
    } else if (!db || *db != 0) {
        // The handle must exist and be zero on entry; otherwise a live handle would be overwritten
        // and lost.
        result = call.fail(isc_bad_db_handle);
    } else if (ISC_STATUS error = dpbLength > 0 && !dpb ? ISC_STATUS{isc_bad_dpb_form}
                                                        : checkDpb(block)) {
        result = call.fail(error);
    } else if (name.empty()) {
        // Chains isc_io_error, naming the operation and the empty file name, with isc_io_open_err
        // and Unix error 2, "no such file". The strings travel as plain addresses inside the
        // vector.
        result = call.fail(errorVector(isc_io_error,
                                       {isc_arg_string, reinterpret_cast<ISC_STATUS>(intern("open")),
                                        isc_arg_string, reinterpret_cast<ISC_STATUS>(intern("")),
                                        isc_arg_gds, isc_io_open_err, isc_arg_unix, 2}));
    } else {
        DbEntry entryValue;
        entryValue.path = name;
        entryValue.user = dpbUser(block);
        *db = call.st().registry.dbs.add(std::move(entryValue));
        result = call.succeed();
    }
    rec.dbOut = db ? *db : 0;
    return result;
}

// Detach and drop: check the handle, refuse while transactions are open.
ISC_STATUS closeDatabase(const char* entry, ISC_STATUS* status, isc_db_handle* db, bool drop) {
    Call call(entry, status);
    Registry& registry = call.st().registry;
    uint32_t id = db ? *db : 0;
    call.rec().dbIn = id;
    ISC_STATUS result;
    // A null pointer and a zero handle both become id 0, which is not looked up and so ends as a
    // bad handle.
    DbEntry* entryValue = id ? registry.dbs.find(id) : nullptr;
    if (call.scripted()) {
        result = call.rec().result;
    } else if (!entryValue) {
        result = call.fail(isc_bad_db_handle);
    } else if (entryValue->shutdown && drop) {
        // A shut-down attachment can still be detached, but no longer dropped.
        result = call.fail(isc_att_shutdown);
    } else if (!entryValue->shutdown && registry.activeTransactions(id) > 0) {
        // A detach shuts the attachment down: its transactions' work is lost and
        // every later call on it fails until it is detached again.
        if (!drop) entryValue->shutdown = true;
        // With two open transactions, the first detach fails and reports 2. The second finds the
        // attachment shut down, skips this branch and completes the cleanup. A refused drop leaves
        // the attachment usable.
        result = call.fail(errorVector(
            isc_open_trans, {isc_arg_number, registry.activeTransactions(id)}));
    } else {
        // Events, transactions, statements and blobs go before the attachment itself, so none of
        // them is left pointing at a handle that no longer exists.
        forgetEvents(call, id);
        registry.forgetTransactionsOf(id);
        // erase returns the following iterator; stepping on from an erased one would be undefined.
        for (auto it = registry.stmts.live.begin(); it != registry.stmts.live.end();)
            it = it->second.db == id ? registry.stmts.live.erase(it) : std::next(it);
        for (auto it = registry.blobs.live.begin(); it != registry.blobs.live.end();)
            it = it->second.db == id ? registry.blobs.live.erase(it) : std::next(it);
        registry.dbs.remove(id);
        *db = 0;
        result = call.succeed();
    }
    call.rec().dbOut = db ? *db : 0;
    return result;
}

}  // namespace

// Returns false for an item it does not know. True with empty data is a valid answer, so callers
// must go by the result and not by the size of the data.
bool defaultInfoItem(const DbEntry& db, int item, Bytes& data) {
    data.clear();
    switch (item) {
    case isc_info_db_id:
        data.push_back(2);
        appendCounted(data, db.path);
        appendCounted(data, hostName);
        return true;
    // The counters are constants and do not move with the work a test does.
    case isc_info_reads: data = littleEndian(121, 4); return true;
    case isc_info_writes: data = littleEndian(152, 4); return true;
    case isc_info_fetches: data = littleEndian(4774, 4); return true;
    case isc_info_marks: data = littleEndian(637, 4); return true;
    case isc_info_isc_version: data = versionItem(iscVersionText); return true;
    case isc_info_base_level: data = {1, 6}; return true;
    case isc_info_page_size: data = littleEndian(8192, 4); return true;
    case isc_info_num_buffers: data = littleEndian(2048, 4); return true;
    case isc_info_current_memory: data = littleEndian(20589424, 4); return true;
    case isc_info_max_memory: data = littleEndian(20685872, 4); return true;
    case isc_info_ods_version: data = littleEndian(12, 4); return true;
    case isc_info_num_wal_buffers:
    case isc_info_wal_buffer_size:
    case isc_info_wal_ckpt_length:
    case isc_info_wal_grpc_wait_usecs:
        return true;  // a server without a write-ahead log answers them empty
    // buildInfoReply does not reach this case, since it answers user names through an override or
    // appendUserNames.
    case isc_info_user_names:
        appendCounted(data, attachedUser(db));
        return true;
    case isc_info_db_sql_dialect: data = {3}; return true;
    case isc_info_qm_server_version: data = versionItem(serverVersionText); return true;
    default:
        return false;
    }
}

}  // namespace testclient

using namespace testclient;

extern "C" ISC_STATUS isc_attach_database(ISC_STATUS* status, short pathLength, const char* path,
                                          isc_db_handle* db, short dpbLength, const char* dpb) {
    return openDatabase("isc_attach_database", status, pathLength, path, db, dpbLength, dpb,
                        nullptr);
}

extern "C" ISC_STATUS isc_create_database(ISC_STATUS* status, short pathLength, const char* path,
                                          isc_db_handle* db, short dpbLength, const char* dpb,
                                          short dbType) {
    return openDatabase("isc_create_database", status, pathLength, path, db, dpbLength, dpb,
                        &dbType);
}

extern "C" ISC_STATUS isc_detach_database(ISC_STATUS* status, isc_db_handle* db) {
    return closeDatabase("isc_detach_database", status, db, false);
}

extern "C" ISC_STATUS isc_drop_database(ISC_STATUS* status, isc_db_handle* db) {
    return closeDatabase("isc_drop_database", status, db, true);
}

extern "C" ISC_STATUS isc_database_info(ISC_STATUS* status, isc_db_handle* db, short itemLength,
                                        const char* items, short bufferLength, char* buffer) {
    Call call("isc_database_info", status);
    CallRecord& rec = call.rec();
    uint32_t id = db ? *db : 0;
    rec.dbIn = rec.dbOut = id;
    rec.blocks.push_back(argBytes(items, itemLength));
    rec.numbers.push_back(itemLength);
    rec.numbers.push_back(bufferLength);
    if (call.scripted()) return rec.result;
    if (ISC_STATUS error = checkDatabase(call.st().registry, id)) return call.fail(error);
    // A scripted reply replaces only the contents: unlike in isc_dsql_sql_info, the database
    // handle must still have passed the check above.
    const Bytes* scripted = call.scriptedReply();
    DbEntry* entry = call.st().registry.dbs.find(id);
    // Dereferencing entry relies on checkDatabase having refused an unknown handle.
    writeInfoReply(buffer, bufferLength,
                   scripted ? *scripted
                            : buildInfoReply(call.st(), id, *entry, items, itemLength));
    return call.succeed();
}
