// The test client library's dynamic SQL: statement scripts, describe, execute, fetch in
// the real row formats, cursor states and errors, statement information.
#include "tests/support/TestClientFixture.h"

#include <algorithm>
#include <cstring>

namespace testclient {
namespace {

using Bytes = std::vector<unsigned char>;

// An XSQLDA with room for n XSQLVARs and, once bound, one buffer per XSQLVAR.
class Area {
public:
    // The vector zero-fills its bytes, so sqld and the pointers start at zero. The version and
    // sqln have to be set by the caller; a different version is refused, as
    // MisshapenXsqldasAreRefused shows.
    explicit Area(int n) : bytes_(XSQLDA_LENGTH(n)) {
        sqlda()->version = SQLDA_VERSION1;
        sqlda()->sqln = static_cast<ISC_SHORT>(n);
    }
    XSQLDA* sqlda() { return reinterpret_cast<XSQLDA*>(bytes_.data()); }
    // There is no range check: `i` must be below the n given to the constructor.
    XSQLVAR& var(int i) { return sqlda()->sqlvar[i]; }

    // Points every described XSQLVAR at its own buffer (pre-filled with 0xAB) and indicator.
    void bind() {
        // sqld can exceed sqln when the statement has more columns than the area has room for:
        // with 21 columns and room for 20, only 20 may be touched.
        int count = std::min(sqlda()->sqld, sqlda()->sqln);
        data_.assign(static_cast<size_t>(count), Bytes());
        // The start value is neither 0 nor -1, so a test can tell that a fetch really wrote the
        // indicator.
        indicators_.assign(static_cast<size_t>(count), 0x5a5a);
        for (int i = 0; i < count; ++i) {
            // The two extra bytes hold the length in front of a varying value; for other types
            // they are spare and show a write past sqllen.
            data_[static_cast<size_t>(i)].assign(static_cast<size_t>(var(i).sqllen) + 2, 0xAB);
            var(i).sqldata = reinterpret_cast<char*>(data_[static_cast<size_t>(i)].data());
            var(i).sqlind = &indicators_[static_cast<size_t>(i)];
        }
    }
    // Copies from the start of the buffer; `length` may be at most sqllen + 2.
    Bytes data(int i, size_t length) const {
        const Bytes& d = data_[static_cast<size_t>(i)];
        return Bytes(d.begin(), d.begin() + static_cast<long>(length));
    }
    short indicator(int i) const { return indicators_[static_cast<size_t>(i)]; }

private:
    std::vector<char> bytes_;
    std::vector<Bytes> data_;
    std::vector<short> indicators_;
};

class TestClientDsql : public TestClientTest {
protected:
    // The statements below run on this attachment and transaction. A test that ends `tr_` cannot
    // execute afterwards without starting a new one.
    void SetUp() override {
        db_ = attach("/data/ref.db");
        tr_ = start(db_);
    }

    // A failure is recorded but does not stop the test; the returned handle is then whatever the
    // call left in `stmt`.
    isc_stmt_handle allocate() {
        isc_stmt_handle stmt = 0;
        EXPECT_EQ(0, isc().isc_dsql_allocate_statement(status_, &db_, &stmt));
        return stmt;
    }
    // Allocates and prepares; the XSQLDA receives the description.
    isc_stmt_handle prepare(const char* sql, Area& area) {
        isc_stmt_handle stmt = allocate();
        // sqld may come back larger than the area's room, which is not an error here.
        EXPECT_EQ(0, isc().isc_dsql_prepare(status_, &tr_, &stmt, 0, sql, 3, area.sqlda())) << sql;
        return stmt;
    }
    // Takes the handle by reference because the call wants its address. Without `in` the statement
    // is run with no parameters.
    ISC_STATUS execute(isc_stmt_handle& stmt, const XSQLDA* in = nullptr) {
        return isc().isc_dsql_execute(status_, &tr_, &stmt, 3, in);
    }
    // The area must be described and bound first, since the values go through its pointers.
    ISC_STATUS fetch(isc_stmt_handle& stmt, Area& area) {
        return isc().isc_dsql_fetch(status_, &stmt, 3, area.sqlda());
    }
    // Returns the whole buffer, filled with 0x5a beforehand, so callers compare a prefix or pick
    // bytes by offset.
    Bytes info(isc_stmt_handle& stmt, std::initializer_list<char> items, short size = 128) {
        std::vector<char> request(items);
        std::vector<char> buffer(static_cast<size_t>(size), '\x5a');
        EXPECT_EQ(0, isc().isc_dsql_sql_info(status_, &stmt, static_cast<short>(request.size()),
                                             request.data(), size, buffer.data()));
        return Bytes(buffer.begin(), buffer.end());
    }

    isc_db_handle db_ = 0;
    isc_tr_handle tr_ = 0;
    // One vector shared by the helpers: it holds the result of the latest call, so messages and
    // SQL codes must be read before the next one.
    ISC_STATUS_ARRAY status_{};
};

// The code for using a statement that has not been prepared; HandlesFollowTheServersRules checks
// its message.
ISC_STATUS tcUnprepared() { return 335544711; }

// Names in an XSQLVAR are counted, not terminated, so the length decides where they stop.
std::string name(const char* field, short length) { return std::string(field, static_cast<size_t>(length)); }

// Plays the usual sequence for an unknown number of columns: prepare into a small area, read sqld,
// then describe again into one that is large enough.
TEST_F(TestClientDsql, DescribeFillsWhatFitsAndReportsEveryColumn) {
    StatementScript script(control(), "select * from alltypes");
    for (const TcColumn& c : referenceColumns()) script.column(c);

    Area small(20);
    isc_stmt_handle stmt = prepare("select * from alltypes", small);
    EXPECT_EQ(21, small.sqlda()->sqld);  // one more than the XSQLDA holds
    Area large(21);
    ASSERT_EQ(0, isc().isc_dsql_describe(status_, &stmt, 3, large.sqlda()));
    EXPECT_EQ(21, large.sqlda()->sqld);
    // Compared field by field against the list that was scripted. Name and alias must agree here,
    // because these columns have no alias of their own.
    std::vector<TcColumn> expected = referenceColumns();
    for (int i = 0; i < 21; ++i) {
        const XSQLVAR& var = large.var(i);
        const TcColumn& c = expected[static_cast<size_t>(i)];
        EXPECT_EQ(c.sqltype, var.sqltype) << c.sqlname;
        EXPECT_EQ(c.sqlscale, var.sqlscale) << c.sqlname;
        EXPECT_EQ(c.sqlsubtype, var.sqlsubtype) << c.sqlname;
        EXPECT_EQ(c.sqllen, var.sqllen) << c.sqlname;
        EXPECT_EQ(c.sqlname, name(var.sqlname, var.sqlname_length));
        EXPECT_EQ(c.sqlname, name(var.aliasname, var.aliasname_length));
        EXPECT_EQ("ALLTYPES", name(var.relname, var.relname_length));
        EXPECT_EQ("SYSDBA", name(var.ownname, var.ownname_length));
        // The small area was too short for the whole row, yet the 20 entries it has must be
        // filled.
        if (i < 20) {
            EXPECT_EQ(c.sqltype, small.var(i).sqltype);
        }
    }
    int index = control().tc_find_call("isc_dsql_prepare", 1);
    // The log keeps the room the caller offered, 20, not the 21 columns reported back.
    EXPECT_EQ(20, control().tc_call_number(index, 2));
}

TEST_F(TestClientDsql, ExpressionsAndParametersAreDescribedAsScripted) {
    // The helper object is gone at the end of this statement, but the script stays with the
    // library and answers the prepare below. Its numbers are type, scale, subtype and length; an
    // odd type means the value may be NULL.
    StatementScript(control(), "select i_int as alias_i, i_int + 1, count(*) from alltypes")
        .column(497, 0, 0, 4, "I_INT", "ALLTYPES", "ALIAS_I")
        .column(580, 0, 0, 8, "ADD", "", "ADD")
        .column(580, 0, 0, 8, "COUNT");
    Area out(3);
    prepare("select i_int as alias_i, i_int + 1, count(*) from alltypes", out);
    EXPECT_EQ("ALIAS_I", name(out.var(0).aliasname, out.var(0).aliasname_length));
    EXPECT_EQ("I_INT", name(out.var(0).sqlname, out.var(0).sqlname_length));
    // A computed column has no table, and then no owner is reported either.
    EXPECT_EQ(0, out.var(1).relname_length);
    EXPECT_EQ(0, out.var(1).ownname_length);
    // This column was scripted without an alias, so its name serves as one.
    EXPECT_EQ("COUNT", name(out.var(2).aliasname, out.var(2).aliasname_length));

    StatementScript(control(), "insert into t (i_int, c_vchar, n_9_2, t_ts) values (?, ?, ?, ?)",
                    TC_MATCH_EXACT, isc_info_sql_stmt_insert)
        .param(496, 0, 0, 4).param(449, 0, 4, 80).param(497, -2, 1, 4).param(511, 0, 0, 8);
    Area params(4);
    isc_stmt_handle insert = prepare("insert into t (i_int, c_vchar, n_9_2, t_ts) values (?, ?, ?, ?)", params);
    EXPECT_EQ(0, params.sqlda()->sqld);  // prepare describes the output: none
    // Input parameters need a call of their own; it overwrites the area that the prepare has just
    // described as empty.
    ASSERT_EQ(0, isc().isc_dsql_describe_bind(status_, &insert, 3, params.sqlda()));
    ASSERT_EQ(4, params.sqlda()->sqld);
    const short expected[4][4] = {{496, 0, 0, 4}, {449, 0, 4, 80}, {497, -2, 1, 4}, {511, 0, 0, 8}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(expected[i][0], params.var(i).sqltype);
        EXPECT_EQ(expected[i][1], params.var(i).sqlscale);
        EXPECT_EQ(expected[i][2], params.var(i).sqlsubtype);
        EXPECT_EQ(expected[i][3], params.var(i).sqllen);
        // Parameters have no names, so the length is zero.
        EXPECT_EQ(0, params.var(i).sqlname_length);
    }
}

// Every type of the reference page, fetched into buffers of the described layout.
TEST_F(TestClientDsql, RowsArriveInTheRealFormats) {
    // The script needs one value per column, in column order. Values are given as text and turned
    // into the column's type.
    StatementScript script(control(), "select * from alltypes");
    for (const TcColumn& c : referenceColumns()) script.column(c);
    script.row({"-3", "1", "9000000000", "1.5", "2.25", "12.34", "-1234567.89", "12.3456",
                "-5.125", "ab", "hello", "none", "x", "2024-02-29", "13:14:15.1234",
                "1858-11-17 00:00:01", "text blob", "bin", "0x8000000001",
                "0x8000000002", "true"});
    Area area(21);
    isc_stmt_handle stmt = prepare("select * from alltypes", area);
    // After the prepare, which supplies the lengths, and before the fetch, which needs the
    // pointers.
    area.bind();
    ASSERT_EQ(0, execute(stmt));
    ASSERT_EQ(0, fetch(stmt, area));

    // Scaled numbers arrive as integers: 12.34 is 1234, or d2 04. A date counts days from
    // 1858-11-17, so 2024-02-29 is 60369, or d1 eb. A time counts ten-thousandths of a second:
    // 13:14:15.1234 is 476551234. The blob columns given as text get new ids, low parts 1 and 2,
    // while a value written as 0x8000000001 is taken as the id itself.
    struct Expect {
        int column;
        Bytes bytes;
    } cases[] = {
        {0, {0xfd, 0xff}},
        {1, {0x01, 0, 0, 0}},
        {2, {0x00, 0x1a, 0x71, 0x18, 0x02, 0, 0, 0}},
        {3, {0x00, 0x00, 0xc0, 0x3f}},
        {4, {0, 0, 0, 0, 0, 0, 0x02, 0x40}},
        {5, {0xd2, 0x04}},
        {6, {0xeb, 0x32, 0xa4, 0xf8}},
        {7, {0x40, 0xe2, 0x01, 0, 0, 0, 0, 0}},  // 123456
        {8, {0xfb, 0xeb, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}},
        {10, {0x05, 0x00, 'h', 'e', 'l', 'l', 'o'}},
        {13, {0xd1, 0xeb, 0x00, 0x00}},
        {14, {0x42, 0x98, 0x67, 0x1c}},
        {15, {0, 0, 0, 0, 0x10, 0x27, 0, 0}},
        {16, {0x80, 0, 0, 0, 0x01, 0, 0, 0}},
        {17, {0x80, 0, 0, 0, 0x02, 0, 0, 0}},
        {18, {0x80, 0, 0, 0, 0x01, 0, 0, 0}},
        {20, {0x01}},
    };
    for (const Expect& c : cases) {
        EXPECT_EQ(c.bytes, area.data(c.column, c.bytes.size())) << "column " << c.column;
        // The low bit of sqltype marks a column that may be NULL; the indicator is checked only
        // for those.
        if (area.var(c.column).sqltype & 1) {
            EXPECT_EQ(0, area.indicator(c.column));
        }
    }
    Bytes padded{'a', 'b'};
    // A fixed-length text is filled with blanks up to sqllen, here from 2 to 20 characters.
    padded.resize(20, ' ');
    EXPECT_EQ(padded, area.data(9, 20));
    EXPECT_EQ(0xAB, area.data(9, 21)[20]);  // nothing past sqllen
    // A text blob value is a new blob of the store, holding the text.
    ISC_QUAD id;
    // Copied rather than cast, because a byte buffer promises no alignment for the structure.
    memcpy(&id, area.var(16).sqldata, sizeof id);
    EXPECT_EQ("text blob", storedBlob(control(), id));
}

// Two rows with the NULL in a different column show that the indicator is written for values as
// well, going from -1 back to 0.
TEST_F(TestClientDsql, NullsSetTheIndicatorAndLeaveTheData) {
    StatementScript(control(), "select a, b from t")
        .column(497, 0, 0, 4, "A", "T").column(449, 0, 0, 10, "B", "T")
        .row({nullptr, "x"}).row({"7", nullptr});
    Area area(2);
    isc_stmt_handle stmt = prepare("select a, b from t", area);
    area.bind();
    ASSERT_EQ(0, execute(stmt));
    ASSERT_EQ(0, fetch(stmt, area));
    EXPECT_EQ(-1, area.indicator(0));
    // Still the fill from bind(): a NULL leaves the buffer alone, so a caller must look at the
    // indicator first.
    EXPECT_EQ((Bytes{0xAB, 0xAB, 0xAB, 0xAB}), area.data(0, 4));
    EXPECT_EQ(0, area.indicator(1));
    ASSERT_EQ(0, fetch(stmt, area));
    EXPECT_EQ(0, area.indicator(0));
    EXPECT_EQ((Bytes{7, 0, 0, 0}), area.data(0, 4));
    EXPECT_EQ(-1, area.indicator(1));
    EXPECT_EQ(100, fetch(stmt, area));

    // A NULL for a NOT NULL column is refused when scripted.
    StatementScript strict(control(), "select id from t", TC_MATCH_EXACT);
    // 496 is even, so the column cannot be NULL, and the script refuses the row at once instead of
    // failing in a later fetch.
    strict.column(496, 0, 0, 4, "ID", "T");
    EXPECT_THROW(strict.row({nullptr}), std::invalid_argument);
}

// Follows the cursor past its end: two rows, one answer of 100, and from then on an error.
TEST_F(TestClientDsql, FetchEndsWith100ThenIsOutOfStep) {
    StatementScript(control(), "select n from t").column(497, 0, 0, 4, "N", "T").row({"1"}).row({"2"});
    Area area(1);
    isc_stmt_handle stmt = prepare("select n from t", area);
    area.bind();
    ASSERT_EQ(0, execute(stmt));
    EXPECT_EQ(TC_STMT_CURSOR_OPEN, control().tc_statement_state(stmt));
    EXPECT_EQ(0, fetch(stmt, area));
    EXPECT_EQ(0, fetch(stmt, area));
    EXPECT_EQ(2, control().tc_statement_rows_fetched(stmt));
    EXPECT_EQ(100, fetch(stmt, area));
    // The end of the rows is told by the return value alone; the status vector holds no error.
    EXPECT_EQ(0, status_[1]);
    EXPECT_EQ(TC_STMT_CURSOR_AT_END, control().tc_statement_state(stmt));
    EXPECT_EQ(isc_req_sync, fetch(stmt, area));
    EXPECT_EQ(-901, isc().isc_sqlcode(status_));
    EXPECT_EQ(std::vector<std::string>{"request synchronization error"}, messages(status_));
    // The call log tells which row each fetch delivered.
    EXPECT_EQ(1, control().tc_call_number(control().tc_find_call("isc_dsql_fetch", 2), 1));
    EXPECT_EQ(-1, control().tc_call_number(control().tc_find_call("isc_dsql_fetch", 3), 1));
}

// Drives one statement through the ways a cursor can be in the wrong state. The order matters,
// because each step relies on the state the one before has left.
TEST_F(TestClientDsql, CursorErrorsAreTheServersOwn) {
    StatementScript(control(), "select n from t").column(497, 0, 0, 4, "N", "T").row({"1"});
    Area area(1);
    isc_stmt_handle stmt = prepare("select n from t", area);
    area.bind();
    const std::vector<std::string> notOpen{"SQL error code = -504", "Invalid cursor reference",
                                           "Cursor is not open"};
    // Before execution.
    EXPECT_EQ(isc_sqlerr, fetch(stmt, area));
    // The returned value is the first code of the vector. Here that is isc_sqlerr, without the
    // dynamic SQL error in front that the -502 and -501 cases have.
    EXPECT_EQ((std::vector<ISC_STATUS>{1, isc_sqlerr, 4, -504, 1, isc_dsql_cursor_err, 1,
                                       isc_dsql_cursor_not_open, 0}),
              std::vector<ISC_STATUS>(status_, status_ + 9));
    EXPECT_EQ(notOpen, messages(status_));
    EXPECT_EQ(-504, isc().isc_sqlcode(status_));

    // Reopening an open cursor; closing twice.
    ASSERT_EQ(0, execute(stmt));
    // Executing again does not restart the rows; the cursor has to be closed first.
    EXPECT_EQ(isc_dsql_error, execute(stmt));
    EXPECT_EQ(-502, isc().isc_sqlcode(status_));
    ASSERT_EQ(0, isc().isc_dsql_free_statement(status_, &stmt, DSQL_close));
    // Closing leaves the statement prepared, so the execution further down needs no new prepare.
    EXPECT_EQ(TC_STMT_PREPARED, control().tc_statement_state(stmt));
    EXPECT_EQ(isc_dsql_error, isc().isc_dsql_free_statement(status_, &stmt, DSQL_close));
    EXPECT_EQ(-501, isc().isc_sqlcode(status_));
    EXPECT_EQ((std::vector<std::string>{"Dynamic SQL Error", "SQL error code = -501",
                                        "Attempt to reclose a closed cursor"}),
              messages(status_));
    EXPECT_EQ(isc_sqlerr, fetch(stmt, area));

    // A plain commit closes the cursor; a retaining one keeps it.
    ASSERT_EQ(0, execute(stmt));
    ASSERT_EQ(0, isc().isc_commit_retaining(status_, &tr_));
    // This fetch reads the one row there is, through a cursor that was opened before the retaining
    // commit.
    EXPECT_EQ(0, fetch(stmt, area));
    ASSERT_EQ(0, isc().isc_commit_transaction(status_, &tr_));
    EXPECT_EQ(isc_sqlerr, fetch(stmt, area));
    EXPECT_EQ(notOpen, messages(status_));
    // The commit closed the cursor but did not undo the prepare.
    EXPECT_EQ(TC_STMT_PREPARED, control().tc_statement_state(stmt));

    // Unknown handles.
    isc_stmt_handle unknown = 77;
    EXPECT_EQ(isc_bad_stmt_handle, isc().isc_dsql_free_statement(status_, &unknown, DSQL_drop));
    EXPECT_EQ(std::vector<std::string>{"invalid statement handle"}, messages(status_));
}

TEST_F(TestClientDsql, StatementTypesRecordCountsAndPlan) {
    // No script exists for these texts, so the type is taken from the statement itself. Leading
    // blanks and letter case do not matter, and FOR UPDATE changes a select from 1 to 12.
    struct Case {
        const char* sql;
        int type;
    } cases[] = {
        {"select * from t", 1},
        {"  SELECT a FROM t FOR UPDATE", 12},
        {"insert into t values (1)", 2},
        {"update t set a = 1", 3},
        {"delete from t", 4},
        {"create table x (a integer)", 5},
        {"execute procedure p", 8},
        {"commit", 10},
        {"set generator g to 1", 13},
    };
    for (const Case& c : cases) {
        Area area(1);
        isc_stmt_handle stmt = prepare(c.sql, area);
        Bytes reply = info(stmt, {isc_info_sql_stmt_type, isc_info_end}, 16);
        // One cluster with a four-byte number, low byte first, then the end item: eight of the
        // sixteen bytes.
        EXPECT_EQ((Bytes{0x15, 0x04, 0x00, static_cast<unsigned char>(c.type), 0, 0, 0, 0x01}),
                  Bytes(reply.begin(), reply.begin() + 8))
            << c.sql;
    }

    StatementScript(control(), "update t set a = 1 where b < 3", TC_MATCH_EXACT, 3).counts(0, 2, 0, 2);
    Area none(1);
    isc_stmt_handle update = prepare("update t set a = 1 where b < 3", none);
    ASSERT_EQ(0, execute(update));
    Bytes records = info(update, {isc_info_sql_records, isc_info_end}, 40);
    // The outer cluster has 0x1d = 29 bytes: four inner clusters of seven bytes, and an end item
    // of their own. The second 0x01 ends the whole reply.
    Bytes expected{0x17, 0x1d, 0x00, 0x0f, 0x04, 0x00, 0x02, 0x00, 0x00, 0x00, 0x10, 0x04,
                   0x00, 0x00, 0x00, 0x00, 0x00, 0x0d, 0x04, 0x00, 0x02, 0x00, 0x00, 0x00,
                   0x0e, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x01};
    EXPECT_EQ(expected, Bytes(records.begin(), records.begin() + static_cast<long>(expected.size())));

    // A select counts the rows fetched.
    StatementScript(control(), "select i_int from alltypes where i_int = 1")
        .column(496, 0, 0, 4, "I_INT", "ALLTYPES").row({"1"})
        .plan("\nPLAN (ALLTYPES INDEX (RDB$PRIMARY1))");
    Area area(1);
    isc_stmt_handle select = prepare("select i_int from alltypes where i_int = 1", area);
    area.bind();
    ASSERT_EQ(0, execute(select));
    ASSERT_EQ(0, fetch(select, area));
    records = info(select, {isc_info_sql_records, isc_info_end}, 40);
    // The outer header takes 3 bytes and an inner cluster 7, so the third cluster starts at 3 + 7
    // + 7 = 17 and its number 3 bytes later. One byte is enough to check, as the counts are small.
    EXPECT_EQ(1, records[17 + 3]);  // select count
    EXPECT_EQ(0, records[3 + 3]);   // update count
    Bytes plan = info(select, {isc_info_sql_get_plan, isc_info_end});
    std::string text = "\nPLAN (ALLTYPES INDEX (RDB$PRIMARY1))";
    // 0x25 = 37 is the length of the plan text, including the line break at its start.
    Bytes expectedPlan{0x16, 0x25, 0x00};
    expectedPlan.insert(expectedPlan.end(), text.begin(), text.end());
    expectedPlan.push_back(0x01);
    EXPECT_EQ(expectedPlan, Bytes(plan.begin(), plan.begin() + static_cast<long>(expectedPlan.size())));
    // A reply that does not fit is isc_info_truncated and zeros.
    Bytes truncated = info(select, {isc_info_sql_get_plan, isc_info_end}, 10);
    EXPECT_EQ((Bytes{0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0}), truncated);
}

// isc_dsql_execute2 can deliver a row without a fetch. It works for a procedure's output and for a
// select that yields exactly one row.
TEST_F(TestClientDsql, ProcedureOutputAndSingletonSelectsComeWithTheExecution) {
    StatementScript(control(), "execute procedure p ?", TC_MATCH_EXACT, isc_info_sql_stmt_exec_procedure)
        .param(497, 0, 0, 4)
        .column(497, 0, 0, 4, "Y")
        .row({"42"});
    Area out(1);
    isc_stmt_handle stmt = prepare("execute procedure p ?", out);
    out.bind();
    Area in(1);
    ASSERT_EQ(0, isc().isc_dsql_describe_bind(status_, &stmt, 3, in.sqlda()));
    int32_t x = 21;
    short notNull = 0;
    // The description gives type and length only; the caller supplies the value and the indicator.
    in.var(0).sqldata = reinterpret_cast<char*>(&x);
    in.var(0).sqlind = &notNull;
    // The output area was bound before this call, because the row is written during the execution.
    ASSERT_EQ(0, isc().isc_dsql_execute2(status_, &tr_, &stmt, 3, in.sqlda(), out.sqlda()));
    EXPECT_EQ((Bytes{42, 0, 0, 0}), out.data(0, 4));
    EXPECT_EQ(0, out.indicator(0));
    EXPECT_EQ(TC_STMT_PREPARED, control().tc_statement_state(stmt));  // no cursor
    int index = control().tc_find_call("isc_dsql_execute2", 1);
    EXPECT_EQ(1, control().tc_call_number(index, 1));
    int32_t sent = 0;
    EXPECT_EQ(4, control().tc_call_var_data(index, 0, &sent, sizeof sent));
    EXPECT_EQ(21, sent);
    // Without its parameters the execution is refused.
    EXPECT_EQ(isc_dsql_error, isc().isc_dsql_execute2(status_, &tr_, &stmt, 3, nullptr, out.sqlda()));
    EXPECT_EQ(-804, isc().isc_sqlcode(status_));

    struct Case {
        int rows;
        ISC_STATUS result;
    } cases[] = {{0, 100}, {1, 0}, {2, isc_dsql_error}};
    // No row is answered with 100 as by a fetch, one row is success, and more than one is an error
    // with code -811.
    for (const Case& c : cases) {
        // The row count is part of the text, so each case gets a script of its own.
        std::string sql = "select a from one" + std::to_string(c.rows);
        StatementScript script(control(), sql.c_str());
        script.column(497, 0, 0, 4, "A", "ONE");
        for (int r = 0; r < c.rows; ++r) script.row({"5"});
        Area area(1);
        isc_stmt_handle select = prepare(sql.c_str(), area);
        area.bind();
        EXPECT_EQ(c.result, isc().isc_dsql_execute2(status_, &tr_, &select, 3, nullptr, area.sqlda()))
            << c.rows;
        if (c.rows == 2) {
            EXPECT_EQ(-811, isc().isc_sqlcode(status_));
        }
        if (c.rows == 1) {
            EXPECT_EQ((Bytes{5, 0, 0, 0}), area.data(0, 4));
        }
    }
}

// The log must hold the values of the moment of the call, since callers reuse the same variables
// for the next execution.
TEST_F(TestClientDsql, ExecutionLogsTheParametersAsTheyAreThen) {
    StatementScript(control(), "update t set v = ? where id = ?", TC_MATCH_EXACT, 3)
        .param(449, 0, 0, 10).param(496, 0, 0, 4).counts(0, 1, 0, 1);
    Area none(1);
    isc_stmt_handle stmt = prepare("update t set v = ? where id = ?", none);
    Area in(2);
    ASSERT_EQ(0, isc().isc_dsql_describe_bind(status_, &stmt, 3, in.sqlda()));
    // The caller retypes the text parameter and points it at its own characters.
    char text[] = "abc";
    int32_t id = 9;
    short ind[2] = {0, 0};
    // The description said varying text of length 10. The caller may replace that with fixed text
    // whose length is the number of characters; the 1 added keeps it nullable.
    in.var(0).sqltype = ISC_SQL_TEXT + 1;
    in.var(0).sqllen = 3;
    in.var(0).sqldata = text;
    in.var(0).sqlind = &ind[0];
    in.var(1).sqldata = reinterpret_cast<char*>(&id);
    in.var(1).sqlind = &ind[1];
    ASSERT_EQ(0, execute(stmt, in.sqlda()));
    // Changes the variables between the two executions. The second must log the new values,
    // although the area itself was not touched.
    ind[0] = -1;
    id = 10;
    ASSERT_EQ(0, execute(stmt, in.sqlda()));

    int first = control().tc_find_call("isc_dsql_execute", 1);
    int second = control().tc_find_call("isc_dsql_execute", 2);
    TcVar var{};
    ASSERT_EQ(1, control().tc_call_var(first, 0, &var));
    EXPECT_EQ(ISC_SQL_TEXT + 1, var.sqltype);
    EXPECT_EQ(3, var.sqllen);
    // The log holds the caller's own pointer as well as a copy of the data; the copy is read with
    // tc_call_var_data.
    EXPECT_EQ(text, var.sqldata);
    char captured[8] = {};
    EXPECT_EQ(3, control().tc_call_var_data(first, 0, captured, sizeof captured));
    EXPECT_STREQ("abc", captured);
    ASSERT_EQ(1, control().tc_call_var(second, 0, &var));
    EXPECT_EQ(-1, var.indicator);
    // With the indicator at -1 no data is logged, although sqldata still points to the text.
    EXPECT_EQ(0, var.data_length);
    int32_t number = 0;
    control().tc_call_var_data(second, 1, &number, sizeof number);
    EXPECT_EQ(10, number);
    Bytes records = info(stmt, {isc_info_sql_records, isc_info_end}, 40);
    // The update count is in the first inner cluster: its number starts at 3 + 3 = 6.
    EXPECT_EQ(1, records[3 + 3]);  // update count

    // Too few or too many parameters for the statement.
    for (short count : {1, 3}) {
        // Room for three, so that a count of 3 is within the area and only disagrees with the
        // statement's two parameters.
        Area wrong(3);
        wrong.sqlda()->sqld = count;
        EXPECT_EQ(isc_dsql_error, execute(stmt, wrong.sqlda())) << count;
        EXPECT_EQ(-804, isc().isc_sqlcode(status_));
    }
}

// Errors come from three sources here: scripted for one call and text, found by the library in the
// text itself, and scripted for one row of a result.
TEST_F(TestClientDsql, PhaseErrorsAndSyntaxErrorsReadLikeTheServers) {
    // A missing table, scripted for the prepare of that text.
    std::vector<ISC_STATUS> missing{1, isc_dsql_error, 1, isc_sqlerr, 4, -204, 1, isc_dsql_relation_err,
                                    1, isc_random, 2, text("NO_SUCH_TABLE"), 1, isc_dsql_line_col_error,
                                    4, 1, 4, 15, 0};
    // The pattern is in lower case and the statement has the name in upper case, so the match
    // ignores case.
    ASSERT_EQ(0, control().tc_script_sql_status("isc_dsql_prepare", "*no_such_table*", TC_MATCH_GLOB,
                                                missing.data()));
    Area area(1);
    isc_stmt_handle stmt = allocate();
    EXPECT_EQ(isc_dsql_error,
              isc().isc_dsql_prepare(status_, &tr_, &stmt, 0, "select * from NO_SUCH_TABLE", 3, area.sqlda()));
    EXPECT_EQ(-204, isc().isc_sqlcode(status_));
    EXPECT_EQ((std::vector<std::string>{"Dynamic SQL Error", "SQL error code = -204", "Table unknown",
                                        "NO_SUCH_TABLE", "At line 1, column 15"}),
              messages(status_));
    // A failed prepare leaves the statement allocated, so it can be prepared again but not
    // executed.
    EXPECT_EQ(TC_STMT_ALLOCATED, control().tc_statement_state(stmt));
    EXPECT_EQ(tcUnprepared(), execute(stmt));

    // No script is involved: the library rejects the unknown first word itself and names it with
    // its position.
    EXPECT_EQ(isc_dsql_error, isc().isc_dsql_prepare(status_, &tr_, &stmt, 0, "selec x from", 3, area.sqlda()));
    EXPECT_EQ(-104, isc().isc_sqlcode(status_));
    EXPECT_EQ((std::vector<std::string>{"Dynamic SQL Error", "SQL error code = -104",
                                        "Token unknown - line 1, column 1", "selec"}),
              messages(status_));

    // An error of one phase: the execution of a statement whose text matches.
    std::vector<ISC_STATUS> duplicate{1, isc_unique_key_violation, 2, text("INTEG_2"), 2, text("ALLTYPES"), 0};
    // Tied to the execution alone, so the prepare of the same text below succeeds.
    ASSERT_EQ(0, control().tc_script_sql_status("isc_dsql_execute", "insert into alltypes", TC_MATCH_SUBSTRING,
                                                duplicate.data()));
    ASSERT_EQ(0, isc().isc_dsql_prepare(status_, &tr_, &stmt, 0, "insert into alltypes (i_int) values (1)", 3,
                                        area.sqlda()));
    EXPECT_EQ(isc_unique_key_violation, execute(stmt));
    EXPECT_EQ(-803, isc().isc_sqlcode(status_));

    // A fetch error scripted for one row answers once; the rows go on after it.
    StatementScript(control(), "select n from t")
        .column(497, 0, 0, 4, "N", "T").row({"1"}).row({"2"})
        .fetchError(1, {1, isc_deadlock, 1, isc_update_conflict, 0});
    isc_stmt_handle select = prepare("select n from t", area);
    area.bind();
    // The second round shows that the error belongs to the execution: it comes once in each of
    // them.
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(0, execute(select));
        EXPECT_EQ(0, fetch(select, area));
        EXPECT_EQ(isc_deadlock, fetch(select, area));
        EXPECT_EQ(-913, isc().isc_sqlcode(status_));
        EXPECT_EQ(0, fetch(select, area));
        EXPECT_EQ((Bytes{2, 0, 0, 0}), area.data(0, 4));
        EXPECT_EQ(100, fetch(select, area));
        // Needed for the second round, since executing with the cursor still open is refused.
        ASSERT_EQ(0, isc().isc_dsql_free_statement(status_, &select, DSQL_close));
    }
}

TEST_F(TestClientDsql, RepeatedRowsServeLongResults) {
    StatementScript(control(), "select n, s from big")
        .column(497, 0, 0, 4, "N", "BIG").column(449, 0, 0, 8, "S", "BIG")
        .row({"1", "one"}).row({"2", nullptr}).row({"3", "three"})
        .repeat(5000);
    Area area(2);
    isc_stmt_handle stmt = prepare("select n, s from big", area);
    area.bind();
    ASSERT_EQ(0, execute(stmt));
    // Keeps the 5001 fetches of the loop out of the call log.
    control().tc_set_logging(0);
    int rows = 0;
    ISC_STATUS result;
    while ((result = fetch(stmt, area)) == 0) {
        int32_t n;
        memcpy(&n, area.var(0).sqldata, sizeof n);
        // Row numbers start at 0, so row 4999 has remainder 1: it is the second scripted row, with
        // value 2 and a NULL.
        ASSERT_EQ(rows % 3 + 1, n) << rows;
        ASSERT_EQ(rows % 3 == 1 ? -1 : 0, area.indicator(1)) << rows;
        ++rows;
    }
    control().tc_set_logging(1);
    EXPECT_EQ(100, result);
    EXPECT_EQ(5000, rows);
    // Row 4999 is a NULL of the second column: its data is left from row 4998.
    EXPECT_EQ((Bytes{3, 0, 'o', 'n', 'e'}), area.data(1, 5));
}

// A caller may retype an output XSQLVAR; the server converts the value to that type.
TEST_F(TestClientDsql, RetypedColumnsReceiveConvertedValues) {
    struct Case {
        const char* what;
        TcColumn column;
        const char* value;
        // The target scale counts: -5.13 read with scale -3 becomes -5130. Going to text, the
        // column's scale decides, so 12.5 in a column of scale -2 gives "12.50".
        short sqltype, sqlscale, sqllen;
        ISC_STATUS result;
        Bytes expected;
    } cases[] = {
        {"numeric to text", {497, -2, 1, 4, "N", "", "", nullptr}, "-1234567.89", 453, 0, 12, 0,
         {'-', '1', '2', '3', '4', '5', '6', '7', '.', '8', '9', ' '}},
        {"numeric to varying", {497, -2, 1, 4, "N", "", "", nullptr}, "12.5", 449, 0, 8, 0,
         {5, 0, '1', '2', '.', '5', '0'}},
        {"numeric to double", {497, -2, 1, 4, "N", "", "", nullptr}, "2.25", 481, 0, 8, 0,
         {0, 0, 0, 0, 0, 0, 0x02, 0x40}},
        {"numeric to scaled bigint", {497, -2, 1, 4, "N", "", "", nullptr}, "-5.13", 581, -3, 8, 0,
         {0xf6, 0xeb, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}},
        {"bigint overflows smallint", {581, 0, 0, 8, "B", "", "", nullptr}, "40000", 501, 0, 2,
         isc_arith_except, {}},
        {"varchar digits to integer", {449, 0, 0, 10, "V", "", "", nullptr}, " 42 ", 497, 0, 4, 0,
         {42, 0, 0, 0}},
        {"varchar letters to integer", {449, 0, 0, 10, "V", "", "", nullptr}, "abc", 497, 0, 4,
         isc_convert_error, {}},
        {"date to text", {571, 0, 0, 4, "D", "", "", nullptr}, "2024-02-29", 449, 0, 12, 0,
         {10, 0, '2', '0', '2', '4', '-', '0', '2', '-', '2', '9'}},
        {"timestamp to date", {511, 0, 0, 8, "TS", "", "", nullptr}, "2024-02-29 13:14:15", 571, 0, 4, 0,
         {0xd1, 0xeb, 0x00, 0x00}},
        {"text too long", {449, 0, 0, 10, "V", "", "", nullptr}, "abcdef", 453, 0, 3, isc_arith_except, {}},
        {"integer to boolean", {497, 0, 0, 4, "I", "", "", nullptr}, "1", 32765, 0, 1, isc_convert_error, {}},
    };
    int n = 0;
    for (const Case& c : cases) {
        // The running number makes the text unique, so a case cannot pick up the script of
        // another.
        std::string sql = "select conversion " + std::to_string(n++);
        StatementScript(control(), sql.c_str()).column(c.column).row({c.value});
        Area area(1);
        isc_stmt_handle stmt = prepare(sql.c_str(), area);
        // The order is fixed: the prepare writes the description, these lines change it, and
        // bind() then sizes the buffer by the new sqllen.
        area.var(0).sqltype = c.sqltype;
        area.var(0).sqlscale = c.sqlscale;
        area.var(0).sqlsubtype = 0;  // as the retyping operations leave it
        area.var(0).sqllen = c.sqllen;
        area.bind();
        ASSERT_EQ(0, execute(stmt));
        EXPECT_EQ(c.result, fetch(stmt, area)) << c.what;
        if (c.result == 0) {
            EXPECT_EQ(c.expected, area.data(0, c.expected.size())) << c.what;
            EXPECT_EQ(0, area.indicator(0)) << c.what;
        }
    }
    // The SQL code is derived from the vector alone, so one built by hand will do; the zeros
    // behind the code end it.
    ISC_STATUS_ARRAY status{};
    status[0] = 1;
    status[1] = isc_convert_error;
    EXPECT_EQ(-413, isc().isc_sqlcode(status));
}

// Tries one wrong area after another on the same open cursor, and repairs it in between. The final
// fetch proves that none of them moved the cursor.
TEST_F(TestClientDsql, MisshapenXsqldasAreRefused) {
    StatementScript(control(), "select a, b from t")
        .column(497, 0, 0, 4, "A", "T").column(497, 0, 0, 4, "B", "T").row({nullptr, "1"});
    Area area(2);
    isc_stmt_handle stmt = prepare("select a, b from t", area);
    area.bind();
    ASSERT_EQ(0, execute(stmt));

    Area oneVar(1);
    // sqld promises two columns while sqln still says there is room for one.
    oneVar.sqlda()->sqld = 2;
    EXPECT_EQ(isc_dsql_error, fetch(stmt, oneVar));  // room for one column only
    EXPECT_EQ(-804, isc().isc_sqlcode(status_));
    area.var(0).sqlind = nullptr;  // a NULL needs an indicator
    EXPECT_EQ(isc_dsql_error, fetch(stmt, area));
    // Restores the indicator pointer taken away above; it also gives fresh buffers.
    area.bind();
    area.var(0).sqltype = ISC_SQL_LONG;  // nor can a not-nullable XSQLVAR take it
    EXPECT_EQ(isc_dsql_error, fetch(stmt, area));
    area.var(0).sqltype = ISC_SQL_LONG + 1;
    area.sqlda()->version = 2;
    EXPECT_EQ(isc_dsql_error, fetch(stmt, area));
    EXPECT_EQ(isc_dsql_error, isc().isc_dsql_describe(status_, &stmt, 3, area.sqlda()));
    area.sqlda()->version = SQLDA_VERSION1;
    // Still the first row, with the NULL in its first column, and so the count of fetched rows is
    // 1.
    EXPECT_EQ(0, fetch(stmt, area));  // the refused fetches delivered nothing
    EXPECT_EQ(-1, area.indicator(0));
    EXPECT_EQ(1, control().tc_statement_rows_fetched(stmt));
}

// Walks a statement through its states, from allocated to prepared, back to allocated and finally
// dropped, with refused calls in between.
TEST_F(TestClientDsql, HandlesFollowTheServersRules) {
    isc_stmt_handle stmt = allocate();
    EXPECT_EQ(1u, stmt);
    EXPECT_EQ(TC_STMT_ALLOCATED, control().tc_statement_state(stmt));
    isc_stmt_handle used = stmt;
    // Like the other handles, a statement handle must be zero before it is filled.
    EXPECT_EQ(isc_bad_stmt_handle, isc().isc_dsql_allocate_statement(status_, &db_, &used));
    isc_db_handle noDb = 9;
    isc_stmt_handle fresh = 0;
    EXPECT_EQ(isc_bad_db_handle, isc().isc_dsql_allocate_statement(status_, &noDb, &fresh));
    Area area(1);
    isc_tr_handle noTr = 0;
    EXPECT_EQ(isc_bad_trans_handle, isc().isc_dsql_prepare(status_, &noTr, &stmt, 0, "select 1 from t", 3,
                                                           area.sqlda()));
    // The prepare without a transaction was refused, so the statement is still unprepared.
    EXPECT_EQ(tcUnprepared(), isc().isc_dsql_describe(status_, &stmt, 3, area.sqlda()));
    EXPECT_EQ(std::vector<std::string>{"Attempt to execute an unprepared dynamic SQL statement."},
              messages(status_));

    ASSERT_EQ(0, isc().isc_dsql_prepare(status_, &tr_, &stmt, 0, "select 1 from t", 3, area.sqlda()));
    ASSERT_EQ(0, isc().isc_dsql_set_cursor_name(status_, &stmt, "C1", 0));
    char cursorName[8];
    EXPECT_EQ(2, control().tc_statement_cursor_name(stmt, cursorName, sizeof cursorName));
    EXPECT_STREQ("C1", cursorName);
    // Unprepare takes back the prepare but keeps the handle; drop also clears the handle.
    ASSERT_EQ(0, isc().isc_dsql_free_statement(status_, &stmt, DSQL_unprepare));
    EXPECT_EQ(TC_STMT_ALLOCATED, control().tc_statement_state(stmt));
    ASSERT_EQ(0, isc().isc_dsql_free_statement(status_, &stmt, DSQL_drop));
    EXPECT_EQ(0u, stmt);
    EXPECT_EQ(TC_STMT_UNKNOWN, control().tc_statement_state(1));
    isc_stmt_handle dropped = 1;
    EXPECT_EQ(isc_bad_stmt_handle, fetch(dropped, area));
    // The two refused allocations above used up no number, so this is 2.
    EXPECT_EQ(2u, allocate());  // handles are not reused
}

// The first text fits all three scripts and takes the exact one, although it is not the newest.
// The second is in upper case and still finds the pattern. The third fits the substring alone.
TEST_F(TestClientDsql, ScriptsMatchByTextNewestExactFirst) {
    StatementScript(control(), "select * from t*", TC_MATCH_GLOB).column(497, 0, 0, 4, "GLOB");
    StatementScript(control(), "select * from t", TC_MATCH_EXACT).column(497, 0, 0, 4, "EXACT");
    StatementScript(control(), "from t", TC_MATCH_SUBSTRING).column(497, 0, 0, 4, "NEWER");
    struct Case {
        const char* sql;
        const char* column;
    } cases[] = {{"select * from t", "EXACT"}, {"SELECT * FROM T2", "GLOB"}, {"select a from t", "NEWER"}};
    for (const Case& c : cases) {
        Area area(1);
        // The prepare already describes the columns, so the column name tells which script
        // answered.
        prepare(c.sql, area);
        EXPECT_EQ(c.column, name(area.var(0).sqlname, area.var(0).sqlname_length)) << c.sql;
    }
    // Called directly, the library reports a refused script with -1, where StatementScript throws.
    EXPECT_EQ(-1, control().tc_sql_script("x", 7, 1));
    EXPECT_EQ(-1, control().tc_sql_add_row_text(99, nullptr, 0));
    // A value that does not fit its column is refused.
    StatementScript narrow(control(), "select c from n");
    narrow.column(449, 0, 0, 2, "C");
    // Three characters for a column of length 2 are refused when the row is added, not when it is
    // fetched.
    EXPECT_THROW(narrow.row({"abc"}), std::invalid_argument);
    // Dates are checked against the calendar: 2023 is not a leap year, so it has no 29 February.
    EXPECT_THROW(StatementScript(control(), "select d from n").column(571, 0, 0, 4, "D").row({"2023-02-29"}),
                 std::invalid_argument);
}

}  // namespace
}  // namespace testclient
