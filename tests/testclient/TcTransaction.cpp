// Transaction calls and isc_dsql_execute_immediate.
#include "tests/testclient/TcInternal.h"

#include <cctype>
#include <cstdarg>
#include <cstring>

namespace testclient {

namespace {

// Starts, prepares and ends transactions and runs immediate statements against the handles kept in
// the Registry. Both start calls turn their arguments into TebEntry lists for startTransaction,
// which checks them all before it registers one transaction. Statements that are not DDL gather in
// that transaction's work, and ending it decides whether they count as committed. Scripts are
// consulted before the handle checks, and a scripted result bypasses the registry code here.
struct TebEntry {
    isc_db_handle* db;
    long length;
    const char* tpb;
};

// A TPB is empty (the server's default transaction) or a version byte followed by
// known items; lock items carry a table name, the lock timeout a counted value.
bool validTpb(const Bytes& tpb) {
    if (tpb.empty()) return true;
    // Only these two version bytes are accepted, and a version byte alone is a valid block.
    if (tpb[0] != isc_tpb_version1 && tpb[0] != isc_tpb_version3) return false;
    // The index moves by whole items: after the version, a lock_read item with length 3 and "TAB"
    // takes five bytes, and the next item starts right behind them.
    for (size_t i = 1; i < tpb.size();) {
        uint8_t item = tpb[i++];
        if (item == isc_tpb_lock_read || item == isc_tpb_lock_write ||
            item == isc_tpb_lock_timeout) {
            // The item needs a length byte, so a block that ends right after the item is
            // malformed.
            if (i >= tpb.size()) return false;
            size_t length = tpb[i++];
            // The value may end exactly at the end of the block, but not beyond it.
            if (i + length > tpb.size()) return false;
            i += length;
        } else if (item < isc_tpb_consistency || item > isc_tpb_lock_timeout) {
            return false;
        }
    }
    return true;
}

// The caller's handle is set only when every entry has passed; on failure it keeps its value. The
// count is logged as given, even if the callers collected fewer entries.
ISC_STATUS startTransaction(Call& call, isc_tr_handle* tr, short count,
                            const std::vector<TebEntry>& entries) {
    CallRecord& rec = call.rec();
    Registry& registry = call.st().registry;
    rec.trIn = tr ? *tr : 0;
    rec.numbers.push_back(count);
    for (const TebEntry& entry : entries) {
        rec.dbList.push_back(entry.db ? *entry.db : 0);
        rec.blocks.push_back(argBytes(entry.tpb, static_cast<int>(entry.length)));
    }
    ISC_STATUS result = 0;
    if (call.scripted()) {
        result = rec.result;
    } else if (!tr || *tr != 0) {
        // The handle must be zero on entry, or a running transaction's handle would be
        // overwritten.
        result = call.fail(isc_bad_trans_handle);
    } else if (count < 1) {
        result = call.fail(isc_wronumarg);
    } else {
        // Built locally, so a bad entry leaves nothing behind in the registry.
        TrEntry transaction;
        for (const TebEntry& entry : entries) {
            uint32_t db = entry.db ? *entry.db : 0;
            if (ISC_STATUS error = checkDatabase(registry, db)) {
                result = call.fail(error);
                break;
            }
            // The number of databases accepted so far is also the index of the current entry's
            // block: at the third entry dbs holds two handles, so blocks[2] is checked. The push
            // below must therefore stay after this check.
            if (entry.length < 0 || (entry.length > 0 && !entry.tpb) ||
                !validTpb(rec.blocks[transaction.dbs.size()])) {
                result = call.fail(isc_bad_tpb_form);
                break;
            }
            transaction.dbs.push_back(db);
        }
        if (result == 0) {
            *tr = registry.trs.add(std::move(transaction));
            result = call.succeed();
        }
    }
    // Read after the assignment, so the log shows the new handle.
    rec.trOut = tr ? *tr : 0;
    return result;
}

// Commit and rollback, plain or retaining: the plain forms end the transaction and
// clear the caller's handle.
ISC_STATUS endTransaction(const char* entry, ISC_STATUS* status, isc_tr_handle* tr, bool retain) {
    Call call(entry, status);
    Registry& registry = call.st().registry;
    // A null pointer is treated as handle 0 from here on, so checkTransaction decides about both.
    uint32_t id = tr ? *tr : 0;
    call.rec().trIn = id;
    ISC_STATUS result;
    if (call.scripted()) {
        result = call.rec().result;
    } else if (ISC_STATUS error = checkTransaction(registry, id)) {
        // A transaction over an attachment that was shut down is lost with it: the end fails
        // and nothing of it is left.
        if (error == isc_att_shutdown) {
            // Ends the work as a rollback and then drops the entry. The caller's handle is not
            // cleared on this path.
            endWork(call.st(), *registry.trs.find(id), false, id);
            registry.trs.remove(id);
        }
        result = call.fail(error);
    } else {
        State& st = call.st();
        TrEntry& transaction = *registry.trs.find(id);
        // The entry name selects the outcome: "isc_commit_retaining" contains "commit", the
        // rollback names do not. The names passed in are therefore more than log text.
        bool commit = strstr(entry, "commit") != nullptr;
        if (retain) {
            // The transaction goes on, and so do its temporary blobs.
            if (commit) st.committed.insert(st.committed.end(), transaction.work.begin(),
                                            transaction.work.end());
            // Runs for both outcomes: committed statements have been copied by now, rolled back
            // ones are dropped. Without it a second commit would add the same statements again.
            transaction.work.clear();
        } else {
            // Must come before the removal, because transaction refers to the entry inside the
            // registry.
            endWork(st, transaction, commit, id);
            registry.trs.remove(id);
            *tr = 0;
        }
        result = call.succeed();
    }
    call.rec().trOut = tr ? *tr : 0;
    return result;
}

// Normalises a statement for prefix tests: "  create\n table t" becomes "CREATE TABLE T". Blanks
// and case inside quoted literals change too, so the result serves only for recognition, and the
// original text is what gets stored.
std::string upperWords(const std::string& sql) {
    std::string out;
    for (char c : sql) {
        if (isspace(static_cast<unsigned char>(c))) {
            if (!out.empty() && out.back() != ' ') out += ' ';
        } else {
            out += static_cast<char>(toupper(static_cast<unsigned char>(c)));
        }
    }
    size_t start = out.find_first_not_of(' ');
    return start == std::string::npos ? std::string() : out.substr(start);
}

// A text shorter than the prefix simply does not match.
bool startsWith(const std::string& text, const char* prefix) {
    return text.compare(0, strlen(prefix), prefix) == 0;
}

bool isCreateDatabase(const std::string& upper) {
    return startsWith(upper, "CREATE DATABASE ") || startsWith(upper, "CREATE SCHEMA ");
}

// Decides two things for isc_dsql_execute_immediate: which error a missing transaction gives, and
// whether the statement joins the transaction's work. The blank after each verb keeps longer words
// such as "CREATED" from matching.
bool isDdl(const std::string& upper) {
    static const char* const verbs[] = {"CREATE ", "ALTER ", "DROP ", "RECREATE ", "DECLARE ",
                                        "GRANT ", "REVOKE ", "COMMENT "};
    for (const char* verb : verbs)
        if (startsWith(upper, verb)) return true;
    return false;
}

// The first single-quoted literal after `from` (doubled quotes undone), or "".
std::string quotedAfter(const std::string& sql, size_t from) {
    size_t open = sql.find('\'', from);
    if (open == std::string::npos) return std::string();
    std::string value;
    // Reads 'it''s' as it's: a doubled quote adds one quote and skips its partner, a single one
    // ends the literal. Without a closing quote the rest of the text is taken.
    for (size_t i = open + 1; i < sql.size(); ++i) {
        if (sql[i] == '\'') {
            if (i + 1 < sql.size() && sql[i + 1] == '\'') {
                value += '\'';
                ++i;
            } else {
                break;
            }
        } else {
            value += sql[i];
        }
    }
    return value;
}

// CREATE DATABASE 'path' [USER 'name'] ...: a new attached database handle.
DbEntry createdDatabase(const std::string& sql) {
    DbEntry entry;
    entry.path = quotedAfter(sql, 0);
    std::string upper;
    // Changes case character by character, so positions in upper match those in sql. The blanks
    // squeezed out by upperWords would shift the offset used below.
    for (char c : sql) upper += static_cast<char>(toupper(static_cast<unsigned char>(c)));
    size_t user = upper.find(" USER ");
    if (user != std::string::npos) {
        entry.user = quotedAfter(sql, user);
        // The user name is stored in capitals, so 'sysdba' becomes SYSDBA.
        for (char& c : entry.user) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    }
    return entry;
}

}  // namespace

}  // namespace testclient

using namespace testclient;

extern "C" ISC_STATUS isc_start_transaction(ISC_STATUS* status, isc_tr_handle* tr, short count,
                                            ...) {
    Call call("isc_start_transaction", status);
    std::vector<TebEntry> entries;
    va_list args;
    va_start(args, count);
    // Each round takes three arguments, so the caller must pass three for each counted database,
    // up to 16. The full count still goes to startTransaction.
    for (short i = 0; i < count && i < 16; ++i) {
        TebEntry entry;
        entry.db = va_arg(args, isc_db_handle*);
        entry.length = va_arg(args, int);  // a short or int length, promoted to int
        entry.tpb = va_arg(args, const char*);
        entries.push_back(entry);
    }
    va_end(args);
    return startTransaction(call, tr, count, entries);
}

// Takes the same data as isc_start_transaction, but from an array of ISC_TEB instead of variable
// arguments.
extern "C" ISC_STATUS isc_start_multiple(ISC_STATUS* status, isc_tr_handle* tr, short count,
                                         void* tebVector) {
    Call call("isc_start_multiple", status);
    std::vector<TebEntry> entries;
    const ISC_TEB* tebs = static_cast<const ISC_TEB*>(tebVector);
    for (short i = 0; tebs && i < count && i < 16; ++i)
        entries.push_back({tebs[i].db_ptr, tebs[i].tpb_len, tebs[i].tpb_ptr});
    // Without this branch a missing array would pass as an empty list and start a transaction over
    // no database. It logs the handle and the count itself, since startTransaction is not reached.
    if (!tebs && count > 0) {
        call.rec().trIn = tr ? *tr : 0;
        call.rec().numbers.push_back(count);
        if (call.scripted()) return call.rec().result;
        return call.fail(isc_wronumarg);
    }
    return startTransaction(call, tr, count, entries);
}

extern "C" ISC_STATUS isc_commit_transaction(ISC_STATUS* status, isc_tr_handle* tr) {
    return endTransaction("isc_commit_transaction", status, tr, false);
}

// The transaction and its handle stay valid; only the work done so far is committed.
extern "C" ISC_STATUS isc_commit_retaining(ISC_STATUS* status, isc_tr_handle* tr) {
    return endTransaction("isc_commit_retaining", status, tr, true);
}

extern "C" ISC_STATUS isc_rollback_transaction(ISC_STATUS* status, isc_tr_handle* tr) {
    return endTransaction("isc_rollback_transaction", status, tr, false);
}

extern "C" ISC_STATUS isc_rollback_retaining(ISC_STATUS* status, isc_tr_handle* tr) {
    return endTransaction("isc_rollback_retaining", status, tr, true);
}

// Marks the transaction as prepared and leaves it open under the same handle. The message is
// logged but not examined.
extern "C" ISC_STATUS isc_prepare_transaction2(ISC_STATUS* status, isc_tr_handle* tr,
                                               ISC_USHORT length, const ISC_UCHAR* message) {
    Call call("isc_prepare_transaction2", status);
    CallRecord& rec = call.rec();
    uint32_t id = tr ? *tr : 0;
    rec.trIn = rec.trOut = id;
    rec.blocks.push_back(argBytes(message, length));
    rec.numbers.push_back(length);
    if (call.scripted()) return rec.result;
    if (ISC_STATUS error = checkTransaction(call.st().registry, id)) return call.fail(error);
    // The check above must pass first, because the entry found is used without a null test.
    call.st().registry.trs.find(id)->prepared = true;
    return call.succeed();
}

// The order of the branches matters: null pointers are ruled out before the handles are read, and
// database creation comes before the handle checks, since it starts with both handles zero.
extern "C" ISC_STATUS isc_dsql_execute_immediate(ISC_STATUS* status, isc_db_handle* db,
                                                 isc_tr_handle* tr, unsigned short length,
                                                 const char* sql, unsigned short dialect,
                                                 const XSQLDA* sqlda) {
    Call call("isc_dsql_execute_immediate", status);
    CallRecord& rec = call.rec();
    Registry& registry = call.st().registry;
    std::string text = argText(sql, length);
    rec.dbIn = db ? *db : 0;
    rec.trIn = tr ? *tr : 0;
    rec.strings.push_back(text);
    rec.numbers.push_back(length);
    rec.numbers.push_back(dialect);
    rec.vars = snapshotXsqlda(sqlda);
    std::string upper = upperWords(text);
    ISC_STATUS result;
    // The lookup is given the statement text as well.
    if (call.scripted(&text)) {
        result = rec.result;
    } else if (!db || !tr) {
        result = call.fail(isc_bad_db_handle);
    } else if (*db == 0 && *tr == 0 && isCreateDatabase(upper)) {
        // The statement creates the database and attaches the caller's handle to it;
        // no transaction is started.
        *db = registry.dbs.add(createdDatabase(text));
        result = call.succeed();
    } else if (ISC_STATUS error = checkDatabase(registry, *db)) {
        result = call.fail(error);
    } else if (*tr == 0) {
        // DDL without a transaction gets a longer vector: a general code, then isc_sqlerr with
        // -901, then the handle error. isc_sqlcode returns the -901 that follows isc_sqlerr. Other
        // statements get the handle error alone.
        result = isDdl(upper)
                     ? call.fail(errorVector(isc_dsql_error,
                                             {isc_arg_gds, isc_sqlerr, isc_arg_number, -901,
                                              isc_arg_gds, isc_bad_trans_handle}))
                     : call.fail(isc_bad_trans_handle);
    } else if (ISC_STATUS error = checkTransactionFor(registry, *tr, *db)) {
        result = call.fail(error);
    } else {
        // DDL succeeds but is not added to the work, so a later commit does not list it. Other
        // statements are kept in their original spelling with the path of the database.
        if (!isDdl(upper))
            registry.trs.find(*tr)->work.push_back({registry.dbs.find(*db)->path, text});
        result = call.succeed();
    }
    // Read after the branches, so a CREATE DATABASE logs 0 going in and the new handle coming out.
    rec.dbOut = db ? *db : 0;
    rec.trOut = tr ? *tr : 0;
    return result;
}
