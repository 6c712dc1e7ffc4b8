// Dynamic SQL calls: allocate, prepare, describe, execute, fetch, free, cursor names
// and statement information, answered from the statement scripts.
#include "tests/testclient/TcInternal.h"
#include "tests/testclient/TcArrayStore.h"
#include "tests/testclient/TcServerSql.h"

#include <fnmatch.h>

#include <cstring>

namespace testclient {

namespace {

// Plays the dynamic SQL calls from two records: the StmtEntry behind a statement handle and the
// SqlScript found for its SQL text. Allocating creates the entry, preparing attaches the script,
// and describe, execute, fetch and info then read columns, rows and counts from it. The entry
// carries what changes between calls, such as cursor state, next row and number of executions.
// Each call logs its arguments, lets a script override the result, and only then runs its own
// checks. A select executed without an output XSQLDA opens a cursor that fetch advances; it is
// bound to its transaction and ends with it.
uint32_t value(const uint32_t* handle) { return handle ? *handle : 0; }

ISC_STATUS textArg(const char* text) { return reinterpret_cast<ISC_STATUS>(intern(text)); }

// The server's DSQL failures, word for word.
Vector cursorNotOpen() {
    // Unlike dsqlError, this vector starts at isc_sqlerr, with no isc_dsql_error in front of it.
    return errorVector(isc_sqlerr, {isc_arg_number, -504, isc_arg_gds, isc_dsql_cursor_err,
                                    isc_arg_gds, isc_dsql_cursor_not_open});
}

// Puts the general DSQL error first, then the SQL code, then the specific cause. Code that looks
// only at the first error therefore sees isc_dsql_error for every cause.
Vector dsqlError(long sqlcode, ISC_STATUS code) {
    return errorVector(isc_dsql_error, {isc_arg_gds, isc_sqlerr, isc_arg_number, sqlcode,
                                        isc_arg_gds, code});
}

Vector sqldaError() { return dsqlError(-804, isc_dsql_sqlda_err); }

// Token unknown at the first word of the text; an empty text ends unexpectedly.
Vector syntaxError(const std::string& sql) {
    size_t start = sql.find_first_not_of(" \t\r\n");
    if (start == std::string::npos) return dsqlError(-104, tcCommandEndErr);
    size_t end = sql.find_first_of(" \t\r\n", start);
    // The token is everything up to the next white space, so "FOO(1) x" reports "FOO(1)".
    std::string token = sql.substr(start, end == std::string::npos ? std::string::npos : end - start);
    int line = 1, column = 1;
    for (size_t i = 0; i < start; ++i) {
        if (sql[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return errorVector(isc_dsql_error,
                       {isc_arg_gds, isc_sqlerr, isc_arg_number, -104, isc_arg_gds,
                        isc_dsql_token_unk_err, isc_arg_number, line, isc_arg_number, column,
                        isc_arg_gds, isc_random, isc_arg_string, textArg(token.c_str())});
}

// Null means handle 0 or an unknown one. The pointer leads into the registry and is no longer
// valid once the statement has been dropped.
StmtEntry* statement(Call& call, uint32_t id) {
    return id ? call.st().registry.stmts.find(id) : nullptr;
}

// The statement's SQL text, the key of SQL-text scripts for calls on a statement.
const std::string* statementSql(Call& call, uint32_t id) {
    // Null when there is no such statement; the text is empty until a prepare has stored one.
    StmtEntry* entry = statement(call, id);
    return entry ? &entry->sql : nullptr;
}

bool validSqlda(const XSQLDA* sqlda) { return sqlda && sqlda->version == SQLDA_VERSION1; }

// The field must hold 32 bytes: up to 31 characters and at least one zero byte. A 40-character
// name is cut to 31, and the length says 31 too.
void copyName(const std::string& name, ISC_SHORT& length, char* field) {
    size_t count = name.size() < 31 ? name.size() : 31;
    memset(field, 0, 32);
    memcpy(field, name.data(), count);
    length = static_cast<ISC_SHORT>(count);
}

// A describe: sqld is the number of columns, every XSQLVAR that fits is filled; data
// and indicator pointers stay as the caller set them.
void describe(const std::vector<Column>& columns, XSQLDA* sqlda) {
    // Set to the full count even when fewer entries fit, so the caller can enlarge the XSQLDA and
    // describe again: 5 columns with sqln 2 fill two entries and set sqld to 5.
    sqlda->sqld = static_cast<ISC_SHORT>(columns.size());
    // A negative sqln has to be caught before the conversion, which would turn it into a huge
    // room.
    size_t room = sqlda->sqln > 0 ? static_cast<size_t>(sqlda->sqln) : 0;
    for (size_t i = 0; i < columns.size() && i < room; ++i) {
        const Column& column = columns[i];
        XSQLVAR& var = sqlda->sqlvar[i];
        var.sqltype = column.sqltype;
        var.sqlscale = column.sqlscale;
        var.sqlsubtype = column.sqlsubtype;
        var.sqllen = column.sqllen;
        copyName(column.sqlname, var.sqlname_length, var.sqlname);
        copyName(column.relname, var.relname_length, var.relname);
        copyName(column.ownname, var.ownname_length, var.ownname);
        copyName(column.aliasname, var.aliasname_length, var.aliasname);
    }
}

// Writes a row (null: all NULL) through the XSQLVARs of an output XSQLDA.
bool writeRow(const SqlScript& script, const Row* row, const XSQLDA* sqlda, Vector& error) {
    size_t count = script.columns.size();
    // Too few XSQLVARs is an error here, while describe merely fills those that fit: a row cannot
    // be delivered in part.
    if (!validSqlda(sqlda) || sqlda->sqln < 0 || static_cast<size_t>(sqlda->sqln) < count) {
        error = sqldaError();
        return false;
    }
    Cell nullCell;
    nullCell.null = true;
    for (size_t i = 0; i < count; ++i) {
        // The pointers are the caller's; the XSQLDA itself is not changed.
        XSQLVAR& var = const_cast<XSQLVAR&>(sqlda->sqlvar[i]);
        // The first cell that fails ends the row with its error; cells before it have already been
        // written to the caller's buffers.
        if (!writeCell(script.columns[i], row ? (*row)[i] : nullCell, var, error)) return false;
    }
    return true;
}

bool isSelect(int type) {
    return type == isc_info_sql_stmt_select || type == isc_info_sql_stmt_select_for_upd;
}

// The pattern has to cover the whole text, so finding a word inside it takes * on both sides. Case
// is ignored, and since FNM_PATHNAME is not set, * also runs across slashes.
bool sqlMatchesGlob(const std::string& pattern, const std::string& sql) {
    return fnmatch(pattern.c_str(), sql.c_str(), FNM_CASEFOLD) == 0;
}

bool isModifying(int type) {
    return type == isc_info_sql_stmt_insert || type == isc_info_sql_stmt_update ||
           type == isc_info_sql_stmt_delete || type == isc_info_sql_stmt_exec_procedure;
}

// A row of a built-in statement, or row `index` of the script. `builtin` holds a made row.
const Row* rowOf(State& st, const StmtEntry& entry, long long index, Row& builtin) {
    // The result points either into the script or at the caller's `builtin`, so both must outlive
    // its use.
    const SqlScript& script = *entry.script;
    if (script.builtin == Builtin::None) return &script.row(index);
    // Builtin::CommittedCount: the committed work of the statement's database.
    Cell cell;
    const DbEntry* db = st.registry.dbs.find(entry.db);
    long long count = 0;
    // Work is compared by path and not by handle, so commits made through another attachment to
    // the same path count too. If the database is gone, the count stays 0.
    for (const Work& work : st.committed)
        if (db && work.path == db->path && sqlMatchesGlob(script.countPattern, work.sql)) ++count;
    // The count becomes an 8-byte integer with the low byte first: 3 is stored as 03 followed by
    // seven zero bytes.
    for (int i = 0; i < 8; ++i) cell.data.push_back(static_cast<uint8_t>(count >> (8 * i)));
    builtin = Row{cell};
    return &builtin;
}

// Blob ids given as BLOB parameters: each must be valid in the statement's database and
// transaction; a temporary blob stored in a row becomes permanent.
ISC_STATUS takeBlobParameters(State& st, const XSQLDA* in, uint32_t db, uint32_t tr) {
    if (!in) return 0;
    int count = in->sqld < in->sqln ? in->sqld : in->sqln;
    for (int i = 0; i < count; ++i) {
        const XSQLVAR& var = in->sqlvar[i];
        // The lowest bit of sqltype only says that NULL is allowed, so it is masked off before
        // comparing: 521 and 520 are both blobs.
        if ((var.sqltype & ~1) != ISC_SQL_BLOB || !var.sqldata) continue;
        // A parameter is NULL only if its type allows it and the indicator is negative; its data
        // is then not read.
        if ((var.sqltype & 1) && var.sqlind && *var.sqlind < 0) continue;
        ISC_QUAD id;
        // Copied rather than cast, because the caller's buffer need not be aligned for an
        // ISC_QUAD.
        memcpy(&id, var.sqldata, sizeof id);
        uint64_t key = blobKey(id);
        // A zero id names no blob, so there is nothing to check or keep.
        if (key == 0) continue;
        // Has to come before the subscript below, which would create an entry for an unknown key.
        if (ISC_STATUS error = checkBlobId(st, key, db, tr)) return error;
        StoredBlob& blob = st.blobStore[key];
        blob.temporaryIn = 0;
        blob.db = db;
    }
    return 0;
}

// 100 tells the caller that there is no row. succeed() runs first and the recorded result is
// replaced after it, so the log shows the same 100 the caller gets.
ISC_STATUS answer100(Call& call) {
    call.succeed();
    call.rec().result = 100;
    return 100;
}

ISC_STATUS describeCall(const char* name, ISC_STATUS* status, isc_stmt_handle* stmt,
                        unsigned short dialect, XSQLDA* sqlda, bool bind) {
    Call call(name, status);
    CallRecord& rec = call.rec();
    rec.stmtIn = rec.stmtOut = value(stmt);
    rec.numbers.push_back(dialect);
    // -1 records a missing XSQLDA, which keeps it apart from one with no room.
    rec.numbers.push_back(sqlda ? sqlda->sqln : -1);
    if (call.scripted(statementSql(call, value(stmt)))) return rec.result;
    StmtEntry* entry = statement(call, value(stmt));
    if (!entry) return call.fail(isc_bad_stmt_handle);
    if (!entry->prepared) return call.fail(tcUnpreparedStmt);
    if (!validSqlda(sqlda)) return call.fail(sqldaError());
    // Parameters and columns share the Column form, so the two describe calls differ only in this
    // choice.
    describe(bind ? entry->script->params : entry->script->columns, sqlda);
    return call.succeed();
}

// Serves both execute calls. Whether `out` is null decides what a select does: without it a cursor
// is opened, with it the single row is returned at once. The execution counter and the row counts
// change only after the last check, so a refused call leaves them as they were.
ISC_STATUS executeCall(const char* name, ISC_STATUS* status, isc_tr_handle* tr,
                       isc_stmt_handle* stmt, unsigned short dialect, const XSQLDA* in,
                       const XSQLDA* out) {
    Call call(name, status);
    CallRecord& rec = call.rec();
    Registry& registry = call.st().registry;
    rec.trIn = rec.trOut = value(tr);
    rec.stmtIn = rec.stmtOut = value(stmt);
    rec.numbers.push_back(dialect);
    rec.numbers.push_back(out != nullptr);
    // Taken before the script check, so the log shows the parameters of scripted calls too.
    rec.vars = snapshotXsqlda(in);
    if (call.scripted(statementSql(call, value(stmt)))) return rec.result;
    StmtEntry* entry = statement(call, value(stmt));
    if (!entry) return call.fail(isc_bad_stmt_handle);
    if (!entry->prepared) return call.fail(tcUnpreparedStmt);
    if (ISC_STATUS error = checkDatabase(registry, entry->db)) return call.fail(error);
    if (ISC_STATUS error = checkTransactionFor(registry, value(tr), entry->db))
        return call.fail(error);
    // Must run before the open-cursor test below; a cursor left from a finished transaction would
    // otherwise cause a false -502.
    settleCursor(registry, *entry);
    const SqlScript& script = *entry->script;
    // The input XSQLDA holds exactly the statement's parameters (none: it may be absent).
    size_t params = script.params.size();
    // For two parameters, sqld must be exactly 2 and sqln at least 2. A null `in` passes only when
    // the statement has no parameters.
    if (in ? !validSqlda(in) || in->sqld < 0 || in->sqln < in->sqld ||
                 static_cast<size_t>(in->sqld) != params
           : params > 0)
        return call.fail(sqldaError());
    Vector paramError;
    // The count above is checked in every case; this further check applies only when
    // strictParameters is set.
    if (call.st().strictParameters && !checkParameters(call.st(), script, in, paramError)) return call.fail(paramError);
    int type = script.statementType;
    bool cursor = isSelect(type) && !out;
    // A cursor that has reached its end still counts as open, so it has to be closed before the
    // select is executed again.
    if (cursor && entry->cursor != Cursor::None) return call.fail(dsqlError(-502, isc_dsql_cursor_open_err));
    // Comes after the checks above because it changes the blob store: accepted temporary blobs
    // become permanent.
    if (ISC_STATUS error = takeBlobParameters(call.st(), in, entry->db, value(tr)))
        return call.fail(error);

    // The row written keeps the arrays its ARRAY parameters name.
    if (ISC_STATUS error = storeArrayParameters(value(tr), in)) return call.fail(error);
    // A built-in statement has no scripted rows; its one row is made by rowOf when needed.
    long long rows = script.builtin != Builtin::None ? 1 : script.rowCount();
    if (out && !script.columns.empty()) {
        // A singleton select or a procedure returns its row in the same call.
        if (isSelect(type) && rows > 1) return call.fail(dsqlError(-811, tcSingSelectErr));
        // Returns before the counter and the executed flag are touched, so an empty singleton
        // select does not count as an execution.
        if (isSelect(type) && rows == 0) return answer100(call);
        Vector error;
        Row builtin;
        // With rowsPerExecution, successive executions walk through the rows and start over: with
        // 3 rows, the first four give rows 0, 1, 2 and 0. A select has at most one row at this
        // point, so this matters for other statements, such as procedures.
        long long index = script.rowsPerExecution && rows > 0 ? entry->executions % rows : 0;
        // Without any row, the null pointer makes writeRow fill all output columns with NULL.
        const Row* row = rows > 0 ? rowOf(call.st(), *entry, index, builtin) : nullptr;
        if (!writeRow(script, row, out, error)) return call.fail(error);
    }
    // Raised only after the row has been chosen, so the first execution uses index 0.
    ++entry->executions;
    // Both find results are used untested, relying on the attachment and transaction checks above.
    // The path is stored instead of the handle because rowOf compares paths.
    if (isModifying(type))
        registry.trs.find(value(tr))->work.push_back({registry.dbs.find(entry->db)->path,
                                                      entry->sql});
    // The slots are insert, update, delete and select, in the order 0 to 3 that statementInfo
    // expects.
    for (int k = 0; k < 4; ++k) entry->counts[k] = script.hasCounts ? script.counts[k] : 0;
    entry->executed = true;
    entry->nextRow = 0;
    if (cursor) {
        entry->cursor = Cursor::Open;
        entry->cursorTr = value(tr);
        // One flag for each scripted fetch error, cleared here so that the errors strike again on
        // every newly opened cursor.
        entry->firedErrors.assign(script.fetchErrors.size(), false);
        // For a cursor the select count starts at zero and follows the rows really fetched, in
        // place of the scripted figure.
        entry->counts[3] = 0;
    }
    return call.succeed();
}

// Item byte, 16-bit length with the low byte first, then the data: a 4-byte number takes 1 + 2 + 4
// = 7 bytes.
void appendCluster(Bytes& out, int item, const Bytes& data) {
    out.push_back(static_cast<uint8_t>(item));
    out.push_back(static_cast<uint8_t>(data.size()));
    out.push_back(static_cast<uint8_t>(data.size() >> 8));
    out.insert(out.end(), data.begin(), data.end());
}

// Keeps the low 32 bits, whatever the size of the number: 10 becomes 0A 00 00 00.
Bytes littleEndian(long long number) {
    Bytes bytes;
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(number >> (8 * i)));
    return bytes;
}

// A scripted plan wins even when it is empty, and statements other than selects have none.
// Otherwise the first column with a relation name supplies the table, so a select from EMP gives
// "PLAN (EMP NATURAL)" after a newline; RDB$DATABASE serves when no column names one.
std::string planOf(const SqlScript& script) {
    if (script.hasPlan) return script.plan;
    if (!isSelect(script.statementType)) return std::string();
    std::string relation = "RDB$DATABASE";
    for (const Column& column : script.columns) {
        if (!column.relname.empty()) {
            relation = column.relname;
            break;
        }
    }
    return "\nPLAN (" + relation + " NATURAL)";
}

Bytes statementInfo(const StmtEntry& entry, const char* items, int itemLength) {
    Bytes reply;
    for (int i = 0; items && i < itemLength; ++i) {
        // Keeps codes above 127 positive where char is signed, so that they can match the case
        // labels.
        int item = static_cast<uint8_t>(items[i]);
        if (item == isc_info_end) break;
        switch (item) {
        case isc_info_sql_stmt_type:
            appendCluster(reply, item, littleEndian(entry.script->statementType));
            break;
        case isc_info_sql_get_plan: {
            std::string plan = planOf(*entry.script);
            appendCluster(reply, item, Bytes(plan.begin(), plan.end()));
            break;
        }
        case isc_info_sql_records: {
            // Update, delete, select, insert: the order a real server answers them in.
            static const int order[][2] = {{isc_info_req_update_count, 1},
                                           {isc_info_req_delete_count, 2},
                                           {isc_info_req_select_count, 3},
                                           {isc_info_req_insert_count, 0}};
            // The counts form a reply within the reply, with an end byte of their own: four
            // clusters of 7 bytes and the end byte make 29 bytes of data.
            Bytes counts;
            for (const auto& entryItem : order)
                appendCluster(counts, entryItem[0], littleEndian(entry.counts[entryItem[1]]));
            counts.push_back(isc_info_end);
            appendCluster(reply, item, counts);
            break;
        }
        // An unknown item does not stop the reply. It is answered by an error cluster of 5 data
        // bytes, the item and isc_infunk, and the scan goes on.
        default: {
            Bytes data{static_cast<uint8_t>(item)};
            Bytes code = littleEndian(isc_infunk);
            data.insert(data.end(), code.begin(), code.end());
            appendCluster(reply, isc_info_error, data);
            break;
        }
        }
    }
    reply.push_back(isc_info_end);
    return reply;
}

}  // namespace

// A transaction that the registry no longer holds has ended, and its cursor with it. The cursor
// field is corrected only when this runs, so call it before relying on stmt.cursor.
void settleCursor(Registry& registry, StmtEntry& stmt) {
    if (stmt.cursor != Cursor::None && !registry.trs.find(stmt.cursorTr)) stmt.cursor = Cursor::None;
}

}  // namespace testclient

using namespace testclient;

extern "C" ISC_STATUS isc_dsql_allocate_statement(ISC_STATUS* status, isc_db_handle* db,
                                                  isc_stmt_handle* stmt) {
    Call call("isc_dsql_allocate_statement", status);
    CallRecord& rec = call.rec();
    rec.dbIn = rec.dbOut = value(db);
    rec.stmtIn = rec.stmtOut = value(stmt);
    if (call.scripted()) return rec.result;
    if (ISC_STATUS error = checkDatabase(call.st().registry, value(db))) return call.fail(error);
    // The handle must come in as zero, so that a statement still in use is not overwritten and
    // lost.
    if (!stmt || *stmt != 0) return call.fail(isc_bad_stmt_handle);
    StmtEntry entry;
    entry.db = value(db);
    *stmt = call.st().registry.stmts.add(std::move(entry));
    // Set once more because the value noted above was the zero that came in.
    rec.stmtOut = *stmt;
    return call.succeed();
}

extern "C" ISC_STATUS isc_dsql_prepare(ISC_STATUS* status, isc_tr_handle* tr,
                                       isc_stmt_handle* stmt, unsigned short length,
                                       const char* sql, unsigned short dialect, XSQLDA* sqlda) {
    Call call("isc_dsql_prepare", status);
    CallRecord& rec = call.rec();
    Registry& registry = call.st().registry;
    std::string text = argText(sql, length);
    rec.trIn = rec.trOut = value(tr);
    rec.stmtIn = rec.stmtOut = value(stmt);
    rec.strings.push_back(text);
    rec.numbers.push_back(length);
    rec.numbers.push_back(dialect);
    rec.numbers.push_back(sqlda ? sqlda->sqln : -1);
    // Matches scripts against the new text; the entry still holds the text of the previous prepare
    // here.
    if (call.scripted(&text)) return rec.result;
    StmtEntry* entry = statement(call, value(stmt));
    if (!entry) return call.fail(isc_bad_stmt_handle);
    if (ISC_STATUS error = checkDatabase(registry, entry->db)) return call.fail(error);
    if (ISC_STATUS error = checkTransactionFor(registry, value(tr), entry->db))
        return call.fail(error);
    // Preparing again ends what the statement was: cursor, counts, description.
    entry->prepared = false;
    entry->cursor = Cursor::None;
    entry->executed = false;
    entry->executions = 0;
    entry->nextRow = 0;
    for (long long& count : entry->counts) count = 0;
    // The new text stays even if a later check fails, while `prepared` remains false until the
    // end. After a failed prepare the old statement is therefore gone, and executing answers
    // tcUnpreparedStmt.
    entry->sql = text;
    std::shared_ptr<SqlScript> script = findSqlScript(call.st(), text);
    if (script->statementType == 0) return call.fail(syntaxError(text));
    Vector serverError;
    if (!serverPrepare(call.st(), entry->db, text, script, serverError)) return call.fail(serverError);
    // A null XSQLDA is fine and merely skips the description; one that is given must have the
    // right version.
    if (sqlda && !validSqlda(sqlda)) return call.fail(sqldaError());
    // The entry shares ownership, so its script lives on for as long as the statement uses it.
    entry->script = script;
    entry->prepared = true;
    if (sqlda) describe(script->columns, sqlda);
    return call.succeed();
}

extern "C" ISC_STATUS isc_dsql_describe(ISC_STATUS* status, isc_stmt_handle* stmt,
                                        unsigned short dialect, XSQLDA* sqlda) {
    return describeCall("isc_dsql_describe", status, stmt, dialect, sqlda, false);
}

extern "C" ISC_STATUS isc_dsql_describe_bind(ISC_STATUS* status, isc_stmt_handle* stmt,
                                             unsigned short dialect, XSQLDA* sqlda) {
    return describeCall("isc_dsql_describe_bind", status, stmt, dialect, sqlda, true);
}

extern "C" ISC_STATUS isc_dsql_execute(ISC_STATUS* status, isc_tr_handle* tr,
                                       isc_stmt_handle* stmt, unsigned short dialect,
                                       const XSQLDA* in) {
    return executeCall("isc_dsql_execute", status, tr, stmt, dialect, in, nullptr);
}

extern "C" ISC_STATUS isc_dsql_execute2(ISC_STATUS* status, isc_tr_handle* tr,
                                        isc_stmt_handle* stmt, unsigned short dialect,
                                        const XSQLDA* in, const XSQLDA* out) {
    return executeCall("isc_dsql_execute2", status, tr, stmt, dialect, in, out);
}

extern "C" ISC_STATUS isc_dsql_fetch(ISC_STATUS* status, isc_stmt_handle* stmt,
                                     unsigned short dialect, const XSQLDA* sqlda) {
    Call call("isc_dsql_fetch", status);
    CallRecord& rec = call.rec();
    Registry& registry = call.st().registry;
    rec.stmtIn = rec.stmtOut = value(stmt);
    rec.numbers.push_back(dialect);
    // Stands for "no row delivered" and is replaced by the row index only on success, so the log
    // tells a fetched row from an error or the end.
    rec.numbers.push_back(-1);
    if (call.scripted(statementSql(call, value(stmt)))) return rec.result;
    StmtEntry* entry = statement(call, value(stmt));
    if (!entry) return call.fail(isc_bad_stmt_handle);
    if (ISC_STATUS error = checkDatabase(registry, entry->db)) return call.fail(error);
    settleCursor(registry, *entry);
    if (!entry->prepared || entry->cursor == Cursor::None) return call.fail(cursorNotOpen());
    // One fetch past the end is answered 100; the next one is out of step.
    if (entry->cursor == Cursor::AtEnd) return call.fail(isc_req_sync);
    // Fetch is given no transaction, so the one that opened the cursor is checked.
    if (ISC_STATUS error = checkTransaction(registry, entry->cursorTr)) return call.fail(error);
    const SqlScript& script = *entry->script;
    long long total = script.builtin != Builtin::None ? 1 : script.rowCount();
    // With 2 rows, the first two fetches deliver rows 0 and 1, the third returns 100 and the
    // fourth fails with isc_req_sync. As this test comes first, an error scripted for a row past
    // the last one does not fire.
    if (entry->nextRow >= total) {
        entry->cursor = Cursor::AtEnd;
        return answer100(call);
    }
    for (size_t k = 0; k < script.fetchErrors.size(); ++k) {
        if (script.fetchErrors[k].row != entry->nextRow) continue;
        // Keeps the index valid if the script has gained errors since the cursor was opened.
        if (k >= entry->firedErrors.size()) entry->firedErrors.resize(k + 1, false);
        if (entry->firedErrors[k]) continue;
        // Each error strikes once per cursor. nextRow does not move, so the following fetch
        // delivers the very row at which the error occurred.
        entry->firedErrors[k] = true;
        return call.fail(script.fetchErrors[k].status);
    }
    Vector error;
    Row builtin;
    // The position advances only after the row has been written, so a fetch refused for its XSQLDA
    // can be repeated without losing a row.
    if (!writeRow(script, rowOf(call.st(), *entry, entry->nextRow, builtin), sqlda, error))
        return call.fail(error);
    rec.numbers[1] = entry->nextRow;
    // Row indexes start at 0, so the raised position is also the number of rows delivered so far.
    entry->counts[3] = ++entry->nextRow;
    return call.succeed();
}

extern "C" ISC_STATUS isc_dsql_free_statement(ISC_STATUS* status, isc_stmt_handle* stmt,
                                              unsigned short option) {
    Call call("isc_dsql_free_statement", status);
    CallRecord& rec = call.rec();
    rec.stmtIn = rec.stmtOut = value(stmt);
    rec.numbers.push_back(option);
    if (call.scripted(statementSql(call, value(stmt)))) return rec.result;
    StmtEntry* entry = statement(call, value(stmt));
    if (!entry) return call.fail(isc_bad_stmt_handle);
    // Done before the switch so that closing a cursor whose transaction has ended is answered with
    // -501.
    settleCursor(call.st().registry, *entry);
    switch (option) {
    case DSQL_close:
        if (entry->cursor == Cursor::None) return call.fail(dsqlError(-501, isc_dsql_cursor_close_err));
        entry->cursor = Cursor::None;
        break;
    case DSQL_drop:
        // Removing the entry leaves the pointer dangling, so nothing below may use it.
        // Dereferencing stmt is fine, since a null one would have given no entry.
        call.st().registry.stmts.remove(*stmt);
        *stmt = 0;
        rec.stmtOut = 0;
        break;
    case DSQL_unprepare:
        // The handle stays valid and can be prepared again. The SQL text is kept too, so scripts
        // that match on it still apply to this statement.
        entry->prepared = false;
        entry->cursor = Cursor::None;
        break;
    default:
        return call.fail(isc_wish_list);
    }
    return call.succeed();
}

extern "C" ISC_STATUS isc_dsql_set_cursor_name(ISC_STATUS* status, isc_stmt_handle* stmt,
                                               const char* name, unsigned short type) {
    Call call("isc_dsql_set_cursor_name", status);
    CallRecord& rec = call.rec();
    rec.stmtIn = rec.stmtOut = value(stmt);
    rec.strings.push_back(argText(name, 0));
    rec.numbers.push_back(type);
    if (call.scripted(statementSql(call, value(stmt)))) return rec.result;
    StmtEntry* entry = statement(call, value(stmt));
    if (!entry) return call.fail(isc_bad_stmt_handle);
    // An empty name has no token to report, so syntaxError answers with the unexpected end of
    // command.
    if (!name || !*name) return call.fail(syntaxError(""));
    entry->cursorName = name;
    return call.succeed();
}

extern "C" ISC_STATUS isc_dsql_sql_info(ISC_STATUS* status, isc_stmt_handle* stmt,
                                        short itemLength, const char* items, short bufferLength,
                                        char* buffer) {
    Call call("isc_dsql_sql_info", status);
    CallRecord& rec = call.rec();
    rec.stmtIn = rec.stmtOut = value(stmt);
    rec.blocks.push_back(argBytes(items, itemLength));
    rec.numbers.push_back(itemLength);
    rec.numbers.push_back(bufferLength);
    // Null for an unknown statement; both script lookups still run, so a scripted answer does not
    // need a valid handle.
    const std::string* sql = statementSql(call, value(stmt));
    if (call.scripted(sql)) return rec.result;
    // A scripted reply answers in place of the statement's own, truncation rule included.
    if (const Bytes* reply = call.scriptedReply(sql)) {
        writeInfoReply(buffer, bufferLength, *reply);
        return call.succeed();
    }
    // Only replies built from the statement get this far, so the handle and the prepared state
    // matter for them alone.
    StmtEntry* entry = statement(call, value(stmt));
    if (!entry) return call.fail(isc_bad_stmt_handle);
    if (!entry->prepared) return call.fail(tcUnpreparedStmt);
    settleCursor(call.st().registry, *entry);
    writeInfoReply(buffer, bufferLength, statementInfo(*entry, items, itemLength));
    return call.succeed();
}
