// The ODBC statement handle over the test client library: its states and their errors,
// preparing and executing by the strategy the text calls for, row counts, cursor names, the
// statement attributes with the exact bytes they write, the current application descriptors,
// cancelling, and the order in which statements and descriptors may go.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "access/Connection.h"
#include "access/statements/InternalStatement.h"
#include "odbc/handles/OdbcError.h"
#include "tests/support/OdbcHandleTestSupport.h"

using namespace TessaleoLibrary;
using handletest::Cells;
using handletest::sql;
using handletest::States;
using handletest::states;
using testclient::StatementScript;

namespace {

// Adds two helpers to the shared handle fixture. Tests script what the client library should
// answer for a given text, drive the handle, and then check return codes, SQLSTATEs and the
// recorded entry point calls, which show whether a request got as far as the client library.
class OdbcStatementCoreTest : public handletest::OdbcHandleTest {
protected:
    // The SQL text of the k-th call of an entry point.
    std::string callText(const char* entry, int k = 1)
    {
        // A negative index means that call was not made. Returning an empty string then makes a
        // text comparison fail plainly instead of looking up a call that does not exist.
        int index = client().tc_find_call(entry, k);
        return index < 0 ? std::string() : client().callString(index, 0);
    }

    // A select of two columns (CHAR(10) and INTEGER) with two rows.
    void scriptSelect(const char* text = "select name, id from t")
    {
        // The text here has to agree with the one a test prepares, or the script does not apply.
        // Adding 1 to an ISC type code sets its low bit, which marks the column as nullable.
        StatementScript(client(), text)
            .column(ISC_SQL_TEXT + 1, 0, 0, 10, "NAME", "T")
            .column(ISC_SQL_LONG + 1, 0, 0, 4, "ID", "T")
            .row({"alpha", "1"})
            .row({"beta", "2"});
    }
};

}  // namespace

// --- states and their errors ---

TEST_F(OdbcStatementCoreTest, ExecuteAndRowCountNeedSomethingPrepared)
{
    // The local variable hides the fixture method of the same name, even inside its own
    // initializer, so the call has to go through this->.
    OdbcStatement* statement = this->statement();
    EXPECT_EQ(SQL_ERROR, statement->sqlExecute());
    EXPECT_EQ(States{"HY010"}, states(*statement));
    SQLLEN rows = 5;
    EXPECT_EQ(SQL_ERROR, statement->sqlRowCount(&rows));
    EXPECT_EQ(States{"HY010"}, states(*statement));
    // A failing call leaves the output argument alone: rows still holds the 5 it was given.
    EXPECT_EQ(5, rows);
    // An execution may go through either entry point. Adding both counts keeps the check
    // independent of which one the driver picks.
    EXPECT_EQ(0, calls("isc_dsql_execute") + calls("isc_dsql_execute2"));

    // A text that fails to prepare leaves nothing prepared either.
    client().scriptStatus("isc_dsql_prepare", 1, {isc_arg_gds, isc_dsql_error, isc_arg_end});
    EXPECT_EQ(SQL_ERROR, statement->sqlPrepare(sql("select name from t"), SQL_NTS));
    // The exact match on the single state HY010 also shows that the error left by the failed
    // prepare was cleared when this call began.
    EXPECT_EQ(SQL_ERROR, statement->sqlExecute());
    EXPECT_EQ(States{"HY010"}, states(*statement));
}

TEST_F(OdbcStatementCoreTest, TextArgumentsAreChecked)
{
    OdbcStatement* statement = this->statement();
    // One rejected pair of text and length, with the SQLSTATE that both preparing and direct
    // execution must report for it.
    struct Case {
        const SQLCHAR* text;
        int length;
        const char* state;
    };
    // SQL_NTS is -3 and the one negative length with a meaning, so -1 and -100 are both invalid.
    // The null text is paired with SQL_NTS so that its pointer is the only thing wrong with it.
    const Case cases[] = {
        {nullptr, SQL_NTS, "HY009"},
        {sql("select 1 from t"), -1, "HY090"},
        {sql("select 1 from t"), -100, "HY090"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SQL_ERROR, statement->sqlPrepare(c.text, c.length)) << c.length;
        EXPECT_EQ(States{c.state}, states(*statement));
        EXPECT_EQ(SQL_ERROR, statement->sqlExecDirect(c.text, c.length)) << c.length;
        EXPECT_EQ(States{c.state}, states(*statement));
    }
    // Three cases through two calls each make six rejections, and none of them may reach the
    // client library.
    EXPECT_EQ(0, calls("isc_dsql_prepare"));

    // An explicit length takes exactly that many bytes.
    ASSERT_EQ(SQL_SUCCESS, statement->sqlPrepare(sql("delete from t; garbage"), 13));
    // "delete from t" is 13 characters long, so the semicolon and what follows it must not be
    // sent.
    EXPECT_EQ("delete from t", callText("isc_dsql_prepare"));
}

TEST_F(OdbcStatementCoreTest, PreparedSelectOpensACursorThatClosesAndReopens)
{
    scriptSelect();
    OdbcStatement* statement = this->statement();
    ASSERT_EQ(SQL_SUCCESS, statement->sqlPrepare(sql("select name, id from t"), SQL_NTS));
    SQLSMALLINT columns = -1;
    // The column count is available from the prepare alone; the null result set below shows that
    // no cursor was needed to get it.
    EXPECT_EQ(SQL_SUCCESS, statement->sqlNumResultCols(&columns));
    EXPECT_EQ(2, columns);
    EXPECT_EQ(nullptr, statement->resultSet);

    // The streamed text is evaluated only when the assertion fails, so the first state is not
    // looked up in an empty list after a success.
    ASSERT_EQ(SQL_SUCCESS, statement->sqlExecute()) << states(*statement)[0];
    ASSERT_NE(nullptr, statement->resultSet);
    EXPECT_EQ(1, calls("isc_dsql_execute") + calls("isc_dsql_execute2"));
    SQLLEN rows = 0;
    EXPECT_EQ(SQL_SUCCESS, statement->sqlRowCount(&rows));
    // For a select the number of rows is unknown while the cursor is open, and -1 says so. A value
    // of 0 would claim an empty result.
    EXPECT_EQ(-1, rows);

    // Executing again closes the open cursor first.
    ASSERT_EQ(SQL_SUCCESS, statement->sqlExecute());
    EXPECT_NE(nullptr, statement->resultSet);

    // Closing is repeatable here: the second sqlCloseCursor and both SQL_CLOSE calls find no
    // cursor and still succeed. None of them drops the prepared text, which the last execution
    // relies on.
    EXPECT_EQ(SQL_SUCCESS, statement->sqlCloseCursor());
    EXPECT_EQ(nullptr, statement->resultSet);
    EXPECT_EQ(SQL_SUCCESS, statement->sqlCloseCursor());
    EXPECT_EQ(SQL_SUCCESS, statement->sqlFreeStmt(SQL_CLOSE));
    EXPECT_EQ(SQL_SUCCESS, statement->sqlFreeStmt(SQL_CLOSE));
    // Still prepared.
    EXPECT_EQ(SQL_SUCCESS, statement->sqlExecute());
    EXPECT_NE(nullptr, statement->resultSet);
}

TEST_F(OdbcStatementCoreTest, MoreResultsEndsTheLastResult)
{
    scriptSelect();
    OdbcStatement* statement = this->statement();
    ASSERT_EQ(SQL_SUCCESS, statement->sqlExecDirect(sql("select name, id from t"), SQL_NTS));
    ASSERT_NE(nullptr, statement->resultSet);
    // SQL_NO_DATA is more than an answer: the call also closes the current cursor, and it leaves
    // no diagnostic record behind.
    EXPECT_EQ(SQL_NO_DATA, statement->sqlMoreResults());
    EXPECT_EQ(nullptr, statement->resultSet);
    EXPECT_EQ(States{}, states(*statement));

    // A statement without results has none further either.
    OdbcStatement* fresh = this->statement();
    EXPECT_EQ(SQL_NO_DATA, fresh->sqlMoreResults());
}

TEST_F(OdbcStatementCoreTest, ModifyingStatementsCountTheirRows)
{
    // A modifying text, its statement type, the counts the server reports by kind of change, and
    // the row count expected from them. One of the three counts is set in each case, so reading
    // the wrong kind would give 0.
    struct Case {
        const char* text;
        int type;
        long long inserts, updates, deletes;
        SQLLEN rows;
    };
    const Case cases[] = {
        {"insert into t values (1)", isc_info_sql_stmt_insert, 1, 0, 0, 1},
        {"update t set id = id + 1", isc_info_sql_stmt_update, 0, 7, 0, 7},
        {"delete from t where id > 3", isc_info_sql_stmt_delete, 0, 0, 4, 4},
    };
    for (const Case& c : cases) {
        StatementScript(client(), c.text, TC_MATCH_EXACT, c.type)
            .counts(c.inserts, c.updates, c.deletes, 0);
        // Each text runs once directly and once through prepare and execute, on a new statement
        // each time, so that no count can be left over from the previous round.
        for (bool direct : {true, false}) {
            OdbcStatement* statement = this->statement();
            if (direct) {
                ASSERT_EQ(SQL_SUCCESS, statement->sqlExecDirect(sql(c.text), SQL_NTS)) << c.text;
            } else {
                ASSERT_EQ(SQL_SUCCESS, statement->sqlPrepare(sql(c.text), SQL_NTS)) << c.text;
                ASSERT_EQ(SQL_SUCCESS, statement->sqlExecute()) << c.text;
            }
            // The diagnostics header tells the same count until the next call.
            SQLLEN diagnosed = -9;
            // Record number 0 addresses the diagnostics header. It has to be read before
            // sqlRowCount, because a further call on the statement may reset it. The starting
            // value -9 is neither a valid count nor the -1 for unknown, so an unwritten output
            // shows.
            EXPECT_EQ(SQL_SUCCESS, statement->sqlGetDiagField(0, SQL_DIAG_ROW_COUNT, &diagnosed,
                                                              0, nullptr));
            EXPECT_EQ(c.rows, diagnosed) << c.text;
            SQLLEN rows = -9;
            EXPECT_EQ(SQL_SUCCESS, statement->sqlRowCount(&rows));
            EXPECT_EQ(c.rows, rows) << c.text;
            EXPECT_EQ(nullptr, statement->resultSet);
        }
    }
}

TEST_F(OdbcStatementCoreTest, ChangingNoRowIsNoDataForOdbc3AndAWarningForOdbc2)
{
    StatementScript(client(), "update t set id = 0 where id < 0", TC_MATCH_EXACT,
                    isc_info_sql_stmt_update)
        .counts(0, 0, 0, 0);
    OdbcStatement* statement = this->statement();
    // The update succeeds on the server but changes nothing. ODBC 3 expresses that in the return
    // code alone, so the list of states stays empty.
    EXPECT_EQ(SQL_NO_DATA,
              statement->sqlExecDirect(sql("update t set id = 0 where id < 0"), SQL_NTS));
    EXPECT_EQ(States{}, states(*statement));
    SQLLEN rows = -9;
    // SQL_NO_DATA still counts as a completed execution: the row count is readable and is 0, not
    // an HY010 error.
    EXPECT_EQ(SQL_SUCCESS, statement->sqlRowCount(&rows));
    EXPECT_EQ(0, rows);

    // The version is changed after the text was prepared, and the next execution already follows
    // it. The driver therefore has to read it from the environment on each execution and not keep
    // it from the prepare. Running sqlExecute here also relies on direct execution leaving its
    // text prepared.
    env->odbcVersion = SQL_OV_ODBC2;
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, statement->sqlExecute());
    EXPECT_EQ(States{"01S03"}, states(*statement));
}

TEST_F(OdbcStatementCoreTest, DdlRunsAndCountsNoRows)
{
    OdbcStatement* statement = this->statement();
    ASSERT_EQ(SQL_SUCCESS,
              statement->sqlExecDirect(sql("create table t2 (id integer)"), SQL_NTS));
    EXPECT_EQ("create table t2 (id integer)", callText("isc_dsql_prepare"));
    SQLLEN rows = -9;
    EXPECT_EQ(SQL_SUCCESS, statement->sqlRowCount(&rows));
    // DDL has a known count of 0, unlike an open select, which answers -1.
    EXPECT_EQ(0, rows);
    SQLSMALLINT columns = -1;
    EXPECT_EQ(SQL_SUCCESS, statement->sqlNumResultCols(&columns));
    EXPECT_EQ(0, columns);
}

TEST_F(OdbcStatementCoreTest, ParametersAreCountedFromTheDescription)
{
    StatementScript(client(), "update t set name = ? where id = ?", TC_MATCH_EXACT,
                    isc_info_sql_stmt_update)
        .param(ISC_SQL_VARYING + 1, 0, 0, 10)
        .param(ISC_SQL_LONG + 1, 0, 0, 4);
    OdbcStatement* statement = this->statement();
    SQLSMALLINT parameters = -1;
    EXPECT_EQ(SQL_SUCCESS, statement->sqlNumParams(&parameters));
    // Asking before anything is prepared succeeds with 0, where sqlExecute and sqlRowCount would
    // report HY010. Starting at -1 proves that the 0 was written.
    EXPECT_EQ(0, parameters);
    ASSERT_EQ(SQL_SUCCESS,
              statement->sqlPrepare(sql("update t set name = ? where id = ?"), SQL_NTS));
    EXPECT_EQ(SQL_SUCCESS, statement->sqlNumParams(&parameters));
    EXPECT_EQ(2, parameters);
    // Nothing is bound: the execution stops before the server.
    EXPECT_EQ(SQL_ERROR, statement->sqlExecute());
    // 07002 reports too few bound parameters: the text has two markers and the application bound
    // none.
    EXPECT_EQ(States{"07002"}, states(*statement));
    EXPECT_EQ(0, calls("isc_dsql_execute") + calls("isc_dsql_execute2"));
}

// --- the strategies of the driver's own commands ---

TEST_F(OdbcStatementCoreTest, CommitAndRollbackTextsEndTheConnectionsWork)
{
    // The attribute value is an integer carried in the pointer argument itself, not an address.
    // With autocommit left on, the insert would end its own transaction and leave COMMIT nothing
    // to do.
    connection->sqlSetConnectAttr(SQL_ATTR_AUTOCOMMIT,
                                  reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0);
    StatementScript(client(), "insert into t values (5)", TC_MATCH_EXACT,
                    isc_info_sql_stmt_insert)
        .counts(1, 0, 0, 0);
    // The work and the command that ends it use separate statements, since a commit acts on the
    // connection and not on the statement that issues it.
    OdbcStatement* work = this->statement();
    ASSERT_EQ(SQL_SUCCESS, work->sqlExecDirect(sql("insert into t values (5)"), SQL_NTS));
    EXPECT_TRUE(connection->connection->getTransactionPending());

    OdbcStatement* statement = this->statement();
    ASSERT_EQ(SQL_SUCCESS, statement->sqlPrepare(sql("COMMIT"), SQL_NTS));
    SQLSMALLINT columns = -1;
    EXPECT_EQ(SQL_SUCCESS, statement->sqlNumResultCols(&columns));
    EXPECT_EQ(0, columns);
    int prepares = calls("isc_dsql_prepare");
    // The one prepare counted belongs to the insert. Preparing COMMIT added none, so the driver
    // recognised the text itself and did not send it to the server as SQL.
    EXPECT_EQ(1, prepares);
    ASSERT_EQ(SQL_SUCCESS, statement->sqlExecute());
    EXPECT_EQ(1, calls("isc_commit_transaction"));
    EXPECT_FALSE(connection->connection->getTransactionPending());
    EXPECT_EQ(prepares, calls("isc_dsql_prepare"));

    // The insert is still prepared after the commit. Running it again creates new pending work, so
    // that ROLLBACK has a transaction to end.
    ASSERT_EQ(SQL_SUCCESS, work->sqlExecute());
    ASSERT_EQ(SQL_SUCCESS, statement->sqlExecDirect(sql("ROLLBACK"), SQL_NTS));
    EXPECT_EQ(1, calls("isc_rollback_transaction"));
}

TEST_F(OdbcStatementCoreTest, FailingCommitOrRollbackIsReportedOnTheStatement)
{
    connection->sqlSetConnectAttr(SQL_ATTR_AUTOCOMMIT,
                                  reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0);
    StatementScript(client(), "insert into t values (5)", TC_MATCH_EXACT,
                    isc_info_sql_stmt_insert)
        .counts(1, 0, 0, 0);
    // A command, the entry point made to fail for it, the error code that entry point returns, and
    // the SQLSTATE and part of the message the statement must then show.
    struct Case {
        const char* text;
        const char* entry;
        ISC_STATUS code;
        const char* state;
        const char* message;
    };
    const Case cases[] = {
        {"COMMIT", "isc_commit_transaction", isc_lock_conflict, "40001", "lock conflict"},
        // An ODBC 3 application gets the ODBC 3 state.
        {"ROLLBACK", "isc_rollback_transaction", isc_bad_trans_handle, "HY000",
         "invalid transaction handle"},
    };
    for (const Case& c : cases) {
        OdbcStatement* statement = this->statement();
        // Pending work is needed in each round. Without it, the commit or rollback might not reach
        // the entry point that is scripted to fail.
        ASSERT_EQ(SQL_SUCCESS, statement->sqlExecDirect(sql("insert into t values (5)"), SQL_NTS));
        // Failures are scripted by call number, so the calls made so far plus one selects the next
        // call: with none made yet, that is call 1.
        client().scriptStatus(c.entry, calls(c.entry) + 1, {isc_arg_gds, c.code, isc_arg_end});
        EXPECT_EQ(SQL_ERROR, statement->sqlExecDirect(sql(c.text), SQL_NTS)) << c.text;
        EXPECT_EQ(States{c.state}, states(*statement)) << c.text;
        EXPECT_NE(std::string::npos, handletest::firstMessage(*statement).find(c.message))
            << c.text;
        // The command came in through the statement, so the application looks for the error there.
        // The connection must not keep a copy of it.
        EXPECT_EQ(States{}, states(*connection)) << c.text;
    }
}

TEST_F(OdbcStatementCoreTest, DeclaredTransactionTakesEffectAtPrepare)
{
    OdbcStatement* statement = this->statement();
    ASSERT_EQ(SQL_SUCCESS,
              statement->sqlPrepare(sql("SET TRANSACTION LOCAL READ ONLY"), SQL_NTS))
        << (states(*statement).empty() ? "" : handletest::firstMessage(*statement));
    // The driver handles the declaration itself. The later sqlExecute has nothing left to send,
    // but must still succeed for applications that always pair it with a prepare.
    EXPECT_EQ(0, calls("isc_dsql_prepare"));
    EXPECT_EQ(SQL_SUCCESS, statement->sqlExecute());
    EXPECT_EQ(0, calls("isc_dsql_prepare") + calls("isc_dsql_execute"));
}

// --- parameter arrays ---

TEST_F(OdbcStatementCoreTest, ParameterSetSizeIsReadAtExecution)
{
    StatementScript(client(), "insert into t values (7)", TC_MATCH_EXACT,
                    isc_info_sql_stmt_insert)
        .counts(1, 0, 0, 0);
    OdbcStatement* statement = this->statement();
    ASSERT_EQ(SQL_SUCCESS, statement->sqlPrepare(sql("insert into t values (7)"), SQL_NTS));
    // The array is set after the text was prepared: every row runs.
    SQLUSMALLINT status[3] = {99, 99, 99};
    // The 99 here and in the status array is a marker that no correct run leaves behind, so an
    // entry the driver failed to write is noticed.
    SQLULEN processed = 99;
    ASSERT_EQ(SQL_SUCCESS, statement->sqlSetStmtAttr(SQL_ATTR_PARAMSET_SIZE,
                                                     reinterpret_cast<SQLPOINTER>(3), 0));
    ASSERT_EQ(SQL_SUCCESS, statement->sqlSetStmtAttr(SQL_ATTR_PARAM_STATUS_PTR, status, 0));
    ASSERT_EQ(SQL_SUCCESS,
              statement->sqlSetStmtAttr(SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0));
    SQLLEN applicationOffset = 0;
    // The bind offset pointer belongs to the application. Running the array must leave the same
    // pointer in the descriptor afterwards, which is checked below.
    statement->apd->bindOffsetPtr = &applicationOffset;
    ASSERT_EQ(SQL_SUCCESS, statement->sqlExecute());
    // The text has no parameters, so the array size alone decides the number of runs: size 3 gives
    // three executions, one for each row.
    EXPECT_EQ(3, calls("isc_dsql_execute") + calls("isc_dsql_execute2"));
    EXPECT_EQ(3u, processed);
    for (SQLUSMALLINT entry : status)
        EXPECT_EQ(SQL_PARAM_SUCCESS, entry);
    EXPECT_EQ(&applicationOffset, statement->apd->bindOffsetPtr);

    // Back to single rows: one execution.
    ASSERT_EQ(SQL_SUCCESS, statement->sqlSetStmtAttr(SQL_ATTR_PARAMSET_SIZE,
                                                     reinterpret_cast<SQLPOINTER>(1), 0));
    ASSERT_EQ(SQL_SUCCESS, statement->sqlExecute());
    // The count is cumulative: three from the array and one from this single run.
    EXPECT_EQ(4, calls("isc_dsql_execute") + calls("isc_dsql_execute2"));
}

TEST_F(OdbcStatementCoreTest, ParameterArrayRowThatFailsOnTheServerIsMarked)
{
    StatementScript(client(), "insert into t values (8)", TC_MATCH_EXACT,
                    isc_info_sql_stmt_insert)
        .counts(1, 0, 0, 0);
    OdbcStatement* statement = this->statement();
    ASSERT_EQ(SQL_SUCCESS, statement->sqlPrepare(sql("insert into t values (8)"), SQL_NTS));
    SQLUSMALLINT status[3] = {99, 99, 99};
    statement->sqlSetStmtAttr(SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(3), 0);
    statement->sqlSetStmtAttr(SQL_ATTR_PARAM_STATUS_PTR, status, 0);
    // Call 2 is the second row of the array. The same failure is scripted for both execute entry
    // points, since the driver may use either. The two strings after the code fill in the
    // constraint and table names of the message.
    client().scriptStatus("isc_dsql_execute", 2,
                          {isc_arg_gds, isc_unique_key_violation, isc_arg_string,
                           attachtest::text("PK_T"), isc_arg_string, attachtest::text("T"),
                           isc_arg_end});
    client().scriptStatus("isc_dsql_execute2", 2,
                          {isc_arg_gds, isc_unique_key_violation, isc_arg_string,
                           attachtest::text("PK_T"), isc_arg_string, attachtest::text("T"),
                           isc_arg_end});
    // The failing row is marked and the others still run.
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, statement->sqlExecute());
    // One failed row out of three makes the whole call SQL_SUCCESS_WITH_INFO and not an error,
    // with a single record for the row that failed.
    EXPECT_EQ(States{"23000"}, states(*statement));
    EXPECT_EQ(SQL_PARAM_SUCCESS, status[0]);
    EXPECT_EQ(SQL_PARAM_ERROR, status[1]);
    EXPECT_EQ(SQL_PARAM_SUCCESS, status[2]);
    // Row numbers in diagnostics count from 1 while the status array counts from 0, so row 2 here
    // is the same row as status[1].
    EXPECT_EQ(2, statement->errors->rowNumber);
    EXPECT_EQ(3, client().tc_call_count("isc_dsql_execute") + client().tc_call_count("isc_dsql_execute2"));
    // The application set no offset here, so the pointer must be null again even though a row
    // failed on the way.
    EXPECT_EQ(nullptr, statement->apd->bindOffsetPtr);
}

// --- the implementation row descriptor of a prepared select ---

TEST_F(OdbcStatementCoreTest, RowDescriptorDescribesTheColumnsAndTheirLiterals)
{
    // The second and third arguments are scale and subtype. C_INT and C_NUMERIC share the same
    // 4-byte type code, and only scale -2 with subtype 1 makes the second one a SQL_NUMERIC.
    StatementScript(client(), "select * from kinds")
        .column(ISC_SQL_TEXT + 1, 0, 0, 10, "C_CHAR", "KINDS")
        .column(ISC_SQL_VARYING + 1, 0, 0, 20, "C_VARCHAR", "KINDS")
        .column(ISC_SQL_LONG + 1, 0, 0, 4, "C_INT", "KINDS")
        .column(ISC_SQL_LONG + 1, -2, 1, 4, "C_NUMERIC", "KINDS")
        .column(ISC_SQL_DOUBLE + 1, 0, 0, 8, "C_DOUBLE", "KINDS")
        .column(ISC_SQL_TYPE_DATE + 1, 0, 0, 4, "C_DATE", "KINDS")
        .column(ISC_SQL_TIMESTAMP + 1, 0, 0, 8, "C_TS", "KINDS")
        .column(ISC_SQL_BLOB + 1, 0, 0, 8, "C_BLOB", "KINDS");
    OdbcStatement* statement = this->statement();
    ASSERT_EQ(SQL_SUCCESS, statement->sqlPrepare(sql("select * from kinds"), SQL_NTS));
    // The row descriptor is already filled by the prepare; no execution or cursor is needed to
    // read it.
    OdbcDesc* ird = statement->ird;
    SQLSMALLINT count = 0;
    ASSERT_EQ(SQL_SUCCESS, ird->sqlGetDescField(0, SQL_DESC_COUNT, &count, 0, nullptr));
    ASSERT_EQ(8, count);

    // What one column's record must report: its name, its SQL type, and the text to put before and
    // after a literal of that type.
    struct Case {
        const char* name;
        int type;
        const char* prefix;
        const char* suffix;
    };
    // Character literals are quoted, numbers are not, dates and times take their escapes.
    const Case cases[] = {
        {"C_CHAR", SQL_CHAR, "'", "'"},
        {"C_VARCHAR", SQL_VARCHAR, "'", "'"},
        {"C_INT", SQL_INTEGER, "", ""},
        {"C_NUMERIC", SQL_NUMERIC, "", ""},
        {"C_DOUBLE", SQL_DOUBLE, "", ""},
        {"C_DATE", SQL_TYPE_DATE, "{d'", "'}"},
        {"C_TS", SQL_TYPE_TIMESTAMP, "{ts'", "'}"},
        {"C_BLOB", SQL_LONGVARBINARY, "", ""},
    };
    // Descriptor records of columns start at 1, as record 0 is the bookmark. The cases are matched
    // to columns by position, so they must stay in the order of the script above.
    int number = 0;
    for (const Case& c : cases) {
        ++number;
        char text[32];
        SQLINTEGER length = -1;
        ASSERT_EQ(SQL_SUCCESS,
                  ird->sqlGetDescField(number, SQL_DESC_NAME, text, sizeof text, &length));
        EXPECT_STREQ(c.name, text);
        SQLSMALLINT type = 0;
        ASSERT_EQ(SQL_SUCCESS, ird->sqlGetDescField(number, SQL_DESC_TYPE, &type, 0, nullptr));
        EXPECT_EQ(c.type, type) << c.name;
        ASSERT_EQ(SQL_SUCCESS, ird->sqlGetDescField(number, SQL_DESC_LITERAL_PREFIX, text,
                                                    sizeof text, &length));
        EXPECT_STREQ(c.prefix, text) << c.name;
        ASSERT_EQ(SQL_SUCCESS, ird->sqlGetDescField(number, SQL_DESC_LITERAL_SUFFIX, text,
                                                    sizeof text, &length));
        EXPECT_STREQ(c.suffix, text) << c.name;
        ASSERT_EQ(SQL_SUCCESS,
                  ird->sqlGetDescField(number, SQL_DESC_TABLE_NAME, text, sizeof text, &length));
        EXPECT_STREQ("KINDS", text) << c.name;
    }
}

TEST_F(OdbcStatementCoreTest, CopyOfTheRowDescriptorKeepsTheRowBufferToItself)
{
    scriptSelect();
    OdbcStatement* statement = this->statement();
    ASSERT_EQ(SQL_SUCCESS, statement->sqlExecDirect(sql("select name, id from t"), SQL_NTS));
    // Once the cursor is open, the record of the second column points into the statement's row
    // buffer. These checks make sure there are real pointers that the copy could wrongly take
    // over.
    const DescRecord* column = statement->ird->findRecord(2);
    ASSERT_NE(nullptr, column);
    ASSERT_NE(nullptr, column->dataPtr);
    ASSERT_NE(nullptr, column->indicatorPtr);

    OdbcDesc* copy = descriptor();
    // This is an assignment inside the assertion, not a comparison: the descriptor's operator=
    // takes the source as a pointer and gives back an ODBC return code.
    ASSERT_EQ(SQL_SUCCESS, *copy = statement->ird);
    EXPECT_EQ(2, copy->count);
    for (int number = 1; number <= 2; ++number) {
        const DescRecord* record = copy->findRecord(number);
        ASSERT_NE(nullptr, record);
        // The description of the column is copied, while the three pointers checked next are left
        // null. They refer to memory owned by the source statement, which the copy could outlive.
        EXPECT_EQ(statement->ird->findRecord(number)->type, record->type);
        EXPECT_EQ(nullptr, record->dataPtr) << number;
        EXPECT_EQ(nullptr, record->indicatorPtr) << number;
        EXPECT_EQ(nullptr, record->octetLengthPtr) << number;
    }
    // Through the copy as the ARD, no fetch could write into the statement's own row buffer.
    ASSERT_EQ(SQL_SUCCESS, statement->sqlSetStmtAttr(
                               SQL_ATTR_APP_ROW_DESC,
                               static_cast<SQLHANDLE>(static_cast<OdbcObject*>(copy)), 0));
    // Reading through statement->ard shows that the copy is now the row descriptor in use, and
    // that its second column counts as unbound.
    EXPECT_EQ(nullptr, statement->ard->findRecord(2)->dataPtr);

    // Closing the cursor makes the row descriptor unreadable again.
    ASSERT_EQ(SQL_SUCCESS, statement->sqlCloseCursor());
    // HY007 means the statement behind the source descriptor is not in a prepared state. The error
    // is recorded on the descriptor being assigned to, not on the statement.
    EXPECT_EQ(SQL_ERROR, *copy = statement->ird);
    EXPECT_EQ(States{"HY007"}, states(*copy));
}
