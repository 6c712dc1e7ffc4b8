// The rules the test client library holds its callers to as a real client library does:
// database parameter blocks are validated, a transaction belongs to its databases, a blob id to
// its database and a temporary one to its transaction; item 53 lists the attached users as a
// real server does, and CURRENT_USER each attachment's own user; and the work transactions
// commit.
#include "tests/support/TestClientFixture.h"
#include "tests/testclient/TestClientWork.h"

namespace testclient {
namespace {

// The helpers that call the client API come in two kinds. attachWith, open, insertBlob and end
// hand the status back, because a refusal is often what the test looks for. createdBlob and
// userNames record a test failure themselves when a step that has to work does not. prepared does
// either one, depending on whether the caller passes a result pointer.
class TestClientRules : public TestClientTest {
protected:
    // The instance is built on the first call and kept until the process ends, so one object
    // serves every test that asks for it.
    static TestClientWork& work() {
        static TestClientWork instance(TEST_CLIENT_PATH);
        return instance;
    }

    // Clears the handle before the call, so that a caller can tell from a zero handle afterwards
    // that a refused attach gave nothing out. The block goes over exactly as given, malformed or
    // empty, and its size has to fit a short.
    ISC_STATUS attachWith(const std::vector<unsigned char>& dpb, isc_db_handle* db) {
        ISC_STATUS_ARRAY status{};
        *db = 0;
        return isc().isc_attach_database(status, 0, "/data/ref.db", db,
                                         static_cast<short>(dpb.size()),
                                         reinterpret_cast<const char*>(dpb.data()));
    }

    // A statement prepared on `db` in `tr`; the prepare's result in `result`.
    isc_stmt_handle prepared(isc_db_handle& db, isc_tr_handle& tr, const char* sql,
                             ISC_STATUS* result = nullptr) {
        // With a result pointer the prepare may fail and the caller judges the status; without one
        // a failure is recorded together with the SQL text. The statement handle comes back in
        // both cases, so after a refused prepare it names a statement that is allocated but not
        // prepared.
        ISC_STATUS_ARRAY status{};
        isc_stmt_handle stmt = 0;
        EXPECT_EQ(0, isc().isc_dsql_allocate_statement(status, &db, &stmt));
        ISC_STATUS answer = isc().isc_dsql_prepare(status, &tr, &stmt, 0, sql, 3, nullptr);
        if (result) *result = answer;
        else EXPECT_EQ(0, answer) << sql;
        return stmt;
    }

    // A new blob of `db` created and closed in `tr`; its id.
    ISC_QUAD createdBlob(isc_db_handle& db, isc_tr_handle& tr) {
        // The id is filled in by the create call. Nothing stores the blob in a row here, so it is
        // still temporary when the id is returned, and a test decides whether insertBlob makes it
        // permanent.
        ISC_STATUS_ARRAY status{};
        isc_blob_handle blob = 0;
        ISC_QUAD id{};
        EXPECT_EQ(0, isc().isc_create_blob2(status, &db, &tr, &blob, &id, 0, nullptr));
        EXPECT_EQ(0, isc().isc_put_segment(status, &blob, 3, "abc"));
        EXPECT_EQ(0, isc().isc_close_blob(status, &blob));
        return id;
    }

    // Tells whether `id` can be read in `tr`. The open's answer is kept in its own variable
    // because the close that follows reuses the status array; the close is skipped after a
    // refusal, when there is no open blob.
    ISC_STATUS open(isc_db_handle& db, isc_tr_handle& tr, ISC_QUAD id) {
        ISC_STATUS_ARRAY status{};
        isc_blob_handle blob = 0;
        ISC_STATUS result = isc().isc_open_blob2(status, &db, &tr, &blob, &id, 0, nullptr);
        if (!result) isc().isc_close_blob(status, &blob);
        return result;
    }

    // Executes an insert of one BLOB parameter holding `id`.
    ISC_STATUS insertBlob(isc_db_handle& db, isc_tr_handle& tr, ISC_QUAD id) {
        // The script has to be in place before the prepare below, which looks for a statement with
        // exactly this text. The added 1 marks the parameter as nullable, and 8 is the size of an
        // ISC_QUAD.
        StatementScript(control(), "insert into t values (?)", TC_MATCH_EXACT, 2)
            .param(ISC_SQL_BLOB + 1, 0, 0, 8);
        // No result pointer is passed, so the prepare must succeed even when the id is going to be
        // refused. The id is first handed over by the execute, and its status is what the caller
        // gets.
        isc_stmt_handle stmt = prepared(db, tr, "insert into t values (?)");
        // Raw storage for a descriptor with one variable. A char array has no alignment of its own
        // that suits an XSQLDA, hence the alignas, and the zero fill leaves the unused fields
        // empty.
        alignas(XSQLDA) char area[XSQLDA_LENGTH(1)] = {};
        XSQLDA* in = reinterpret_cast<XSQLDA*>(area);
        in->version = SQLDA_VERSION1;
        in->sqln = in->sqld = 1;
        // An indicator of 0 says the value is not NULL. It has to be supplied because the odd
        // sqltype below declares the parameter nullable.
        short indicator = 0;
        in->sqlvar[0].sqltype = ISC_SQL_BLOB + 1;
        in->sqlvar[0].sqllen = 8;
        in->sqlvar[0].sqldata = reinterpret_cast<char*>(&id);
        in->sqlvar[0].sqlind = &indicator;
        ISC_STATUS_ARRAY status{};
        return isc().isc_dsql_execute(status, &tr, &stmt, 3, in);
    }

    // Any text other than the two commits rolls back. The comparison goes through std::string
    // because == on two char pointers would compare addresses. After "commit retaining" the
    // transaction goes on and `tr` stays usable; the other two end it.
    ISC_STATUS end(const char* how, isc_tr_handle& tr) {
        ISC_STATUS_ARRAY status{};
        if (std::string(how) == "commit") return isc().isc_commit_transaction(status, &tr);
        if (std::string(how) == "commit retaining") return isc().isc_commit_retaining(status, &tr);
        return isc().isc_rollback_transaction(status, &tr);
    }

    // Returns the reply up to and including its end byte, without the unused rest of the buffer,
    // so that a test can compare it whole.
    std::vector<unsigned char> userNames(isc_db_handle& db) {
        ISC_STATUS_ARRAY status{};
        const char items[] = {isc_info_user_names, isc_info_end};
        char reply[128] = {};
        EXPECT_EQ(0, isc().isc_database_info(status, &db, sizeof items, items, sizeof reply,
                                             reply));
        size_t length = 0;
        // Steps from cluster to cluster: one tag byte, two length bytes, then the data. The end
        // byte is looked for at tag positions, so a 1 inside the data does not stop the walk. For
        // a CLERK cluster of length 6 the step is 3 + 6 = 9. Adding the low length byte alone is
        // enough for lengths below 256, and the buffer has 128 bytes.
        while (length < sizeof reply && static_cast<unsigned char>(reply[length]) != isc_info_end)
            length += 3 + static_cast<unsigned char>(reply[length + 1]);
        return std::vector<unsigned char>(reply, reply + length + 1);
    }
};

}  // namespace

// Each block goes through a real attach, and both the status and the handle are checked. The first
// four blocks are accepted, among them one with no bytes at all; the others differ from a valid
// block in one respect each.
TEST_F(TestClientRules, DatabaseParameterBlocksAreValidatedLikeTransactionBlocks) {
    struct Case {
        const char* what;
        // A version byte, then items of a tag, a one-byte length and the value. The accepted
        // timeout 44, 1, 0, 0 is little-endian, 44 + 256 = 300. In "length past the end" the
        // length says 5 while a single byte is left.
        std::vector<unsigned char> dpb;
        ISC_STATUS expected;
    } cases[] = {
        {"empty", {}, 0},
        {"version only", {isc_dpb_version1}, 0},
        {"user and password", {1, 28, 2, 'a', 'b', 29, 0}, 0},
        {"timeout of four bytes", {1, 57, 4, 44, 1, 0, 0}, 0},
        {"no version byte", {28, 2, 'a', 'b'}, isc_bad_dpb_form},
        {"another version", {2, 28, 0}, isc_bad_dpb_form},
        {"tag 0", {1, 0, 0}, isc_bad_dpb_form},
        {"unknown tag", {1, 200, 0}, isc_bad_dpb_form},
        {"length past the end", {1, 28, 5, 'a'}, isc_bad_dpb_form},
        {"tag without length", {1, 28}, isc_bad_dpb_form},
        {"timeout of five bytes", {1, 57, 5, 1, 0, 0, 0, 0}, isc_bad_dpb_content},
    };
    for (const Case& c : cases) {
        isc_db_handle db = 0;
        EXPECT_EQ(c.expected, attachWith(c.dpb, &db)) << c.what;
        // A handle must be given out exactly when the attach succeeded; a refused block leaves the
        // zero that attachWith put there.
        EXPECT_EQ(c.expected == 0, db != 0) << c.what;
    }
}

// One transaction runs on a alone, and everything tried with it on b has to be refused: prepare,
// immediate execution, blob creation and the execution of a statement prepared elsewhere.
TEST_F(TestClientRules, ATransactionServesOnlyItsOwnDatabases) {
    isc_db_handle a = attach("/data/a.db");
    isc_db_handle b = attach("/data/b.db");
    isc_tr_handle onA = start(a);
    ISC_STATUS_ARRAY status{};

    ISC_STATUS result = 0;
    // Passing `result` keeps the expected refusal from being recorded as a failure inside
    // prepared.
    prepared(b, onA, "select 1 from rdb$database", &result);
    EXPECT_EQ(isc_bad_trans_handle, result);
    EXPECT_EQ(isc_bad_trans_handle,
              isc().isc_dsql_execute_immediate(status, &b, &onA, 0, "insert into t values (1)",
                                               3, nullptr));
    isc_blob_handle blob = 0;
    ISC_QUAD id{};
    EXPECT_EQ(isc_bad_trans_handle,
              isc().isc_create_blob2(status, &b, &onA, &blob, &id, 0, nullptr));
    // A statement prepared on b cannot run in a's transaction either.
    isc_tr_handle onB = start(b);
    // Prepared properly in b's own transaction, so that the refusal below can come from the
    // execute alone. The same statement then runs in onB and later in `both`, which shows that the
    // refusal did not spoil it.
    isc_stmt_handle stmt = prepared(b, onB, "delete from t");
    EXPECT_EQ(isc_bad_trans_handle, isc().isc_dsql_execute(status, &onA, &stmt, 3, nullptr));
    EXPECT_EQ(0, isc().isc_dsql_execute(status, &onB, &stmt, 3, nullptr));

    // A transaction over both serves both.
    ISC_TEB entries[2] = {{&a, 0, nullptr}, {&b, 0, nullptr}};
    // The entries hold the addresses of the variables a and b, so both have to stay alive and
    // attached until the start has returned.
    isc_tr_handle both = 0;
    ASSERT_EQ(0, isc().isc_start_multiple(status, &both, 2, entries));
    EXPECT_EQ(0, isc().isc_dsql_execute(status, &both, &stmt, 3, nullptr));
    EXPECT_EQ(0, isc().isc_dsql_execute_immediate(status, &a, &both, 0, "delete from t", 3,
                                                  nullptr));
}

// Follows one blob from temporary to permanent, with a second transaction on the same database and
// one on another database as observers. The order matters: the refusals are checked before the
// insert that makes the id permanent.
TEST_F(TestClientRules, ABlobIdBelongsToItsDatabaseAndATemporaryOneToItsTransaction) {
    isc_db_handle a = attach("/data/a.db");
    isc_db_handle b = attach("/data/b.db");
    isc_tr_handle first = start(a);
    isc_tr_handle onB = start(b);
    ISC_QUAD id = createdBlob(a, first);

    // Temporary: readable in its own transaction only, and never in another database.
    EXPECT_EQ(0, open(a, first, id));
    // Started while `first` is still active, and kept open so that the same transaction is refused
    // the id now and can read it after the commit.
    isc_tr_handle second = start(a);
    EXPECT_EQ(isc_bad_segstr_id, open(a, second, id));
    EXPECT_EQ(isc_bad_segstr_id, open(b, onB, id));
    // The refused insert must not make the blob permanent or use it up, since `first` still has to
    // store it below.
    EXPECT_EQ(isc_bad_segstr_id, insertBlob(a, second, id));

    // Stored in a row by a statement of its transaction it is permanent: every transaction of
    // its database reads it, other databases still do not.
    EXPECT_EQ(0, insertBlob(a, first, id));
    EXPECT_EQ(0, end("commit", first));
    EXPECT_EQ(0, open(a, second, id));
    EXPECT_EQ(isc_bad_segstr_id, open(b, onB, id));

    // A temporary blob nobody stored is gone with its transaction.
    isc_tr_handle third = start(a);
    ISC_QUAD dropped = createdBlob(a, third);
    EXPECT_EQ(0, end("rollback", third));
    // A length of -1 says that the library no longer knows the id.
    EXPECT_EQ(-1, control().tc_blob_length(&dropped));
    // Blobs the test stores are valid everywhere.
    ISC_QUAD stored = storeBlob(control(), "xyz");
    EXPECT_EQ(0, open(b, onB, stored));
    EXPECT_EQ(0, open(a, second, stored));
}

// The order of the attaches is part of the test: SYSDBA comes first and CLERK second, so a list
// with the newest first starts with CLERK.
TEST_F(TestClientRules, ItemFiftyThreeListsTheAttachedUsersAsARealServer) {
    isc_db_handle sysdba = attach("/data/ref.db", "SYSDBA");
    isc_db_handle clerk = attach("/data/ref.db", "CLERK");
    attach("/data/other.db", "ANOTHER");  // another database: not listed
    // The administrator sees every user, newest attachment first; another user only itself.
    const std::vector<unsigned char> both = {0x35, 0x06, 0x00, 0x05, 'C', 'L', 'E', 'R', 'K',
                                             0x35, 0x07, 0x00, 0x06, 'S', 'Y', 'S', 'D', 'B',
                                             'A',  0x01};
    // Each cluster is the item byte 0x35, a two-byte length with the low byte first, a count byte
    // and the name. CLERK has 5 letters, so the count is 5 and the length 6, the count byte
    // included.
    const std::vector<unsigned char> own = {0x35, 0x06, 0x00, 0x05, 'C', 'L', 'E',
                                            'R',  'K',  0x01};
    EXPECT_EQ(both, userNames(sysdba));
    EXPECT_EQ(own, userNames(clerk));

    // The built-in query tells each attachment who it is.
    for (auto pair : {std::make_pair(&sysdba, std::string("SYSDBA")),
                      std::make_pair(&clerk, std::string("CLERK"))}) {
        isc_tr_handle tr = start(*pair.first);
        isc_stmt_handle stmt = prepared(*pair.first, tr, "select CURRENT_USER from rdb$database");
        alignas(XSQLDA) char area[XSQLDA_LENGTH(1)] = {};
        XSQLDA* out = reinterpret_cast<XSQLDA*>(area);
        out->version = SQLDA_VERSION1;
        out->sqln = 1;
        ISC_STATUS_ARRAY status{};
        ASSERT_EQ(0, isc().isc_dsql_describe(status, &stmt, 3, out));
        ASSERT_EQ(1, out->sqld);
        // The lowest bit of sqltype only says whether the column is nullable; it is masked off so
        // that either form passes.
        EXPECT_EQ(ISC_SQL_VARYING, out->sqlvar[0].sqltype & ~1);
        char value[512] = {};
        short indicator = 0;
        out->sqlvar[0].sqldata = value;
        out->sqlvar[0].sqlind = &indicator;
        // The row comes straight from execute2 through the output descriptor, without a fetch, so
        // the buffer and the indicator have to be set before this call.
        ASSERT_EQ(0, isc().isc_dsql_execute2(status, &tr, &stmt, 3, nullptr, out));
        unsigned short length = 0;
        // A varying value starts with a two-byte length, followed by text without a terminator.
        // memcpy reads the length without asking for an aligned address; for CLERK it is 5 and the
        // text starts at value + 2.
        memcpy(&length, value, sizeof length);
        EXPECT_EQ(pair.second, std::string(value + 2, length));
    }
}

// `total` carries over from case to case, because the library goes on counting for the same
// database: 0 before the loop, 1 after the commit, still 1 after the rollback, 2 after the
// retaining commit.
TEST_F(TestClientRules, CommittedWorkIsKeptAndRolledBackWorkDropped) {
    isc_db_handle db = attach("/data/work.db");
    ISC_STATUS_ARRAY status{};
    struct Case {
        const char* end;
        int kept;
    } cases[] = {{"commit", 1}, {"rollback", 0}, {"commit retaining", 1}};
    int total = 0;
    for (const Case& c : cases) {
        isc_tr_handle tr = start(db);
        ASSERT_EQ(0, isc().isc_dsql_execute_immediate(status, &db, &tr, 0,
                                                      "insert into t values (1)", 3, nullptr));
        // A select is no work.
        isc_stmt_handle select = prepared(db, tr, "select x from t");
        ASSERT_EQ(0, isc().isc_dsql_execute(status, &tr, &select, 3, nullptr));
        // The insert has run but its transaction is still open, so the count must be the one from
        // before this case.
        EXPECT_EQ(total, work().tc_committed_count("/data/work.db", "insert*")) << c.end;
        EXPECT_EQ(0, end(c.end, tr)) << c.end;
        total += c.kept;
        EXPECT_EQ(total, work().tc_committed_count("/data/work.db", "insert into t*")) << c.end;
        // A retaining commit leaves the handle set, and the transaction that lives on has to be
        // ended here. Nothing was executed in it since the commit, so the rollback takes nothing
        // off the count. After a plain commit or a rollback the handle is 0.
        if (tr) end("rollback", tr);
    }
    EXPECT_EQ(0, work().tc_committed_count("/data/other.db", "*"));

    // A statement counting it answers one row with the count.
    int script = StatementScript(control(), "select count(*) from t").id();
    // Ties the scripted statement to a pattern: its row then holds the number of committed
    // statements that match.
    ASSERT_EQ(0, work().tc_sql_count_committed(script, "insert into t*"));
    isc_tr_handle tr = start(db);
    isc_stmt_handle count = prepared(db, tr, "select count(*) from t");
    alignas(XSQLDA) char area[XSQLDA_LENGTH(1)] = {};
    XSQLDA* out = reinterpret_cast<XSQLDA*>(area);
    out->version = SQLDA_VERSION1;
    out->sqln = 1;
    ASSERT_EQ(0, isc().isc_dsql_describe(status, &count, 3, out));
    // Starts at -1, a value no count can have, so a fetch that wrote nothing would be noticed.
    long long value = -1;
    out->sqlvar[0].sqldata = reinterpret_cast<char*>(&value);
    ASSERT_EQ(0, isc().isc_dsql_execute(status, &tr, &count, 3, nullptr));
    ASSERT_EQ(0, isc().isc_dsql_fetch(status, &count, 3, out));
    EXPECT_EQ(2, value);
    // 100 is what a fetch returns when there are no more rows, so the count comes as a single row.
    EXPECT_EQ(100, isc().isc_dsql_fetch(status, &count, 3, out));
}

TEST_F(TestClientRules, ATextColumnsSubTypeMayCarryItsCollation) {
    // varchar(10) character set utf8 collate unicode_ci: 449 / 772 / 40 (772 = 3 << 8 | 4).
    StatementScript(control(), "select v from t")
        .column(449, 0, 772, 40, "V", "T")
        .row({"h\xc3\xa9llo"});
    isc_db_handle db = attach("/data/ref.db");
    isc_tr_handle tr = start(db);
    isc_stmt_handle stmt = prepared(db, tr, "select v from t");
    alignas(XSQLDA) char area[XSQLDA_LENGTH(1)] = {};
    XSQLDA* out = reinterpret_cast<XSQLDA*>(area);
    out->version = SQLDA_VERSION1;
    out->sqln = 1;
    ISC_STATUS_ARRAY status{};
    ASSERT_EQ(0, isc().isc_dsql_describe(status, &stmt, 3, out));
    // The sub type has to arrive whole, not reduced to the character set in its low byte: 772 &
    // 255 is 4, and 772 >> 8 is 3 for the collation.
    EXPECT_EQ(772, out->sqlvar[0].sqlsubtype);
    // The length is in bytes: 10 characters of up to 4 bytes each. The buffer below needs 2 bytes
    // more for the length prefix.
    EXPECT_EQ(40, out->sqlvar[0].sqllen);
    char value[64] = {};
    short indicator = 0;
    out->sqlvar[0].sqldata = value;
    out->sqlvar[0].sqlind = &indicator;
    ASSERT_EQ(0, isc().isc_dsql_execute(status, &tr, &stmt, 3, nullptr));
    ASSERT_EQ(0, isc().isc_dsql_fetch(status, &stmt, 3, out));
    unsigned short length = 0;
    memcpy(&length, value, sizeof length);
    // The length prefix counts bytes, not characters: the accented letter takes two, so these five
    // characters have length 6.
    EXPECT_EQ("h\xc3\xa9llo", std::string(value + 2, length));
}

}  // namespace testclient
