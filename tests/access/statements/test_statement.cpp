// The statement execution core through the test client library: preparation and the statement
// kinds, each kind's execution path and autocommit, record counts, result-set hand-out, the
// transaction a statement works in, statement information and the reply readers.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "access/connection/CNodeParamTransaction.h"
#include "access/connection/EnvShare.h"
#include "tests/support/StatementTestSupport.h"

using namespace MorvexLibrary;
using namespace stmttest;

namespace {

using testclient::StatementScript;

// Preparation alone leaves the kind at stmtPrepare, with the column count already known; execute()
// turns it into stmtSelect and opens the cursor. A select has no record count, so getUpdateCount()
// answers -1.
TEST_F(StatementTest, SelectIsPreparedThenActiveWithAnOpenCursor)
{
    intRows("select id from t", 1, 2);
    IscStatement* select = prepared("select id from t");
    EXPECT_EQ(select->typeStmt, IscStatement::stmtPrepare);
    EXPECT_FALSE(select->isActiveSelect());
    EXPECT_EQ(select->numberColumns, 1);

    EXPECT_TRUE(select->execute());
    EXPECT_EQ(select->typeStmt, IscStatement::stmtSelect);
    EXPECT_TRUE(select->isActiveCursor());
    EXPECT_EQ(select->getUpdateCount(), -1);
    // The first call announces the single result, the second that nothing follows. Asking does not
    // close the cursor, as the server state checked next shows.
    EXPECT_TRUE(select->getMoreResults());
    EXPECT_FALSE(select->getMoreResults());
    EXPECT_EQ(client().tc_statement_state(select->statementHandle), TC_STMT_CURSOR_OPEN);
    // A select is committed when its last result set closes, not at execution.
    EXPECT_EQ(calls("isc_commit_transaction") + calls("isc_commit_retaining"), 0);
}

// Every server statement type: the kind after preparation and after execution, whether the
// execution commits (autocommit on and off), and whether the server statement survives.
TEST_F(StatementTest, EachStatementTypeHasItsExecutionPathAndAutocommit)
{
    // serverType is the statement type the scripted server reports; the two kinds are the typeStmt
    // values expected from it before and after execute(). Selects change kind on execution, while
    // the modifying kinds, DDL and procedures have theirs from preparation on.
    struct Case {
        const char* sql;
        int serverType;
        int preparedKind;
        int executedKind;
        bool commits;       // with autocommit on
        bool keepsHandle;
    };
    const Case cases[] = {
        {"select x from t", 1, IscStatement::stmtPrepare, IscStatement::stmtSelect, false, true},
        {"select x from t for update", 12, IscStatement::stmtPrepare,
         IscStatement::stmtSelectForUpdate, false, true},
        {"insert into t values (1)", 2, IscStatement::stmtInsert, IscStatement::stmtInsert, true,
         true},
        {"update t set x = 1", 3, IscStatement::stmtUpdate, IscStatement::stmtUpdate, true, true},
        {"delete from t", 4, IscStatement::stmtDelete, IscStatement::stmtDelete, true, true},
        {"create table u (x integer)", 5, IscStatement::stmtDdl, IscStatement::stmtDdl, true,
         false},
        {"execute procedure p", 8, IscStatement::stmtProcedure, IscStatement::stmtProcedure, true,
         true},
        {"set generator g to 5", 13, IscStatement::stmtPrepare, IscStatement::stmtPrepare, false,
         true},
    };
    // The whole table runs twice, because a commit is expected only where the case allows it and
    // autocommit is on; in manual mode no row may commit.
    for (bool autoCommit : {true, false}) {
        connection->setAutoCommit(autoCommit);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.sql) + (autoCommit ? " autocommit" : " manual"));
            // Scripts are matched by exact text, so the two passes need different texts: "delete
            // from t" gets one trailing blank with autocommit and two without. Each pass then
            // meets its own script and not the one left by the other.
            std::string sql = std::string(c.sql) + (autoCommit ? " " : "  ");
            StatementScript script(client(), sql.c_str(), TC_MATCH_EXACT, c.serverType);
            // Only the two select types describe an output column. The + 1 sets the low bit of the
            // SQL type, which marks the column as nullable.
            if (c.serverType == 1 || c.serverType == 12)
                script.column(ISC_SQL_LONG + 1, 0, 0, 4, "X", "T");
            // The call counter runs on through all cases, so the check below looks at the
            // difference from this value instead of the total.
            int commits = calls("isc_commit_transaction");

            IscStatement* statement = prepared(sql.c_str());
            EXPECT_EQ(statement->typeStmt, c.preparedKind);
            statement->execute();
            EXPECT_EQ(statement->typeStmt, c.executedKind);
            EXPECT_EQ(calls("isc_commit_transaction") - commits,
                      c.commits && autoCommit ? 1 : 0);
            // Under autocommit nothing counts as pending, not even for a select whose cursor is
            // still open and whose commit is yet to come. In manual mode all the kinds leave the
            // transaction pending, including those that change no rows.
            EXPECT_EQ(connection->getTransactionPending(), !autoCommit);
            EXPECT_EQ(statement->statementHandle != 0, c.keepsHandle);
            // Only the DDL case loses its server statement by executing. Without a handle the
            // statement is no longer active, so asking for a result set is a state error, unlike
            // the NO_RESULT_SET answer an executed update gives.
            if (!c.keepsHandle) {
                SQLError error = expectSqlError([&] { statement->getResultSet(); });
                EXPECT_EQ(error.getSqlcode(), STATE_ERROR);
                EXPECT_STREQ(error.getText(), "no active statement");
            }
            // In manual mode the transaction is still pending here. Closing the statement and
            // rolling back end the case's work, so that the next case's pending check does not see
            // this one's.
            statement->close();
            connection->rollback();
        }
    }
}

// The three counts are compared, not added up: an insert reported with 5 inserts, 2 updates and 6
// deletes yields 6, not 13 and not the 5 of its own kind. The statement type plays no part in the
// choice.
TEST_F(StatementTest, ModifyingStatementsCountTheLargestOfTheirRecordCounts)
{
    struct Case {
        const char* sql;
        int type;
        long long inserts, updates, deletes;
        int expected;
    };
    const Case cases[] = {
        {"update t set x = 1", 3, 0, 3, 0, 3},
        {"insert into t select * from u", 2, 7, 0, 0, 7},
        {"delete from t", 4, 0, 0, 4, 4},
        {"insert into t select * from v", 2, 5, 2, 6, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        // The script stays registered with the client after this temporary object is gone, which
        // is why nothing needs to hold it while the statement is prepared and executed.
        StatementScript(client(), c.sql, TC_MATCH_EXACT, c.type)
            .counts(c.inserts, c.updates, c.deletes, 0);
        IscStatement* statement = prepared(c.sql);
        // execute() returns false when there is no result set to fetch; for a select the same call
        // returns true.
        EXPECT_FALSE(statement->execute());
        EXPECT_EQ(statement->getUpdateCount(), c.expected);
        EXPECT_TRUE(statement->isActiveModify());
        // The statement is active, only without results, so the error is NO_RESULT_SET and not
        // STATE_ERROR.
        SQLError error = expectSqlError([&] { statement->getResultSet(); });
        EXPECT_EQ(error.getSqlcode(), NO_RESULT_SET);
        EXPECT_STREQ(error.getText(), "current statement doesn't return results");
    }
}

// With autocommit on, an executed procedure is committed at once: a later failing statement
// rolls back only its own work.
TEST_F(StatementTest, AutocommittedProcedureSurvivesALaterFailure)
{
    // The procedure's one output row arrives with the execution itself and lands in outputSqlda,
    // without a cursor or a fetch.
    StatementScript(client(), "execute procedure p", TC_MATCH_EXACT, 8)
        .column(ISC_SQL_LONG + 1, 0, 0, 4, "X")
        .row({"42"});
    StatementScript(client(), "insert into t values (1)", TC_MATCH_EXACT, 2);
    // A status vector is a run of tag and value pairs closed by isc_arg_end; here it holds one
    // error code without arguments.
    std::vector<ISC_STATUS> violation{isc_arg_gds, isc_unique_key_violation, isc_arg_end};
    // The failure is tied to the text of the insert, so the procedure, which goes through the same
    // isc_dsql_execute2 call, still succeeds.
    ASSERT_EQ(client().tc_script_sql_status("isc_dsql_execute2", "insert into t values (1)",
                                            TC_MATCH_EXACT, violation.data()),
              0);

    IscStatement* procedure = prepared("execute procedure p");
    EXPECT_TRUE(procedure->executeProcedure());
    // The value is copied out of the raw sqldata bytes, which avoids reading a char buffer through
    // an int pointer. Var() counts columns from 1.
    int32_t output = 0;
    memcpy(&output, procedure->outputSqlda.Var(1)->sqldata, sizeof(output));
    EXPECT_EQ(output, 42);
    ASSERT_EQ(calls("isc_commit_transaction"), 1);
    // The handle is taken from the recorded execution and compared with the handle passed to the
    // commit, which proves that the procedure's own transaction was the one committed.
    isc_tr_handle procedureTransaction = transactionOf("isc_dsql_execute2", 1);
    EXPECT_EQ(client().call(callIndex("isc_commit_transaction")).tr_in, procedureTransaction);

    IscStatement* insert = prepared("insert into t values (1)");
    SQLError error = expectSqlError([&] { insert->execute(); });
    EXPECT_EQ(error.getQmcode(), isc_unique_key_violation);
    ASSERT_EQ(calls("isc_rollback_transaction"), 1);
    // The rollback names a different transaction: the procedure's ended with its commit and the
    // insert worked in a new one. Had both shared one, the failure would have undone the
    // procedure's work as well.
    EXPECT_NE(client().call(callIndex("isc_rollback_transaction")).tr_in, procedureTransaction);

    // The same through execute(): the plain execution of a procedure commits too.
    IscStatement* again = prepared("execute procedure p");
    // The count reaches 2 because executeProcedure() committed once and the failed insert not at
    // all.
    again->execute();
    EXPECT_EQ(calls("isc_commit_transaction"), 2);
}

// A failed execution must end its transaction by rollback even though autocommit is on, and must
// hand the server's complete message chain to the caller.
TEST_F(StatementTest, FailedExecutionRollsBackAndReportsTheServerText)
{
    StatementScript(client(), "update t set x = 1", TC_MATCH_EXACT, 3);
    // Three errors are chained, the last with a numeric argument. The first code becomes the
    // Qmcode, -913 is the SQL code that belongs to a deadlock, and each error gives one line of
    // text, with the 10 put into the third.
    std::vector<ISC_STATUS> conflict{isc_arg_gds,    isc_deadlock,          isc_arg_gds,
                                     isc_update_conflict, isc_arg_gds, isc_concurrent_transaction,
                                     isc_arg_number, 10,                    isc_arg_end};
    ASSERT_EQ(client().tc_script_sql_status("isc_dsql_execute2", "update t set x = 1",
                                            TC_MATCH_EXACT, conflict.data()),
              0);
    IscStatement* update = prepared("update t set x = 1");
    SQLError error = expectSqlError([&] { update->execute(); });
    EXPECT_EQ(error.getSqlcode(), -913);
    EXPECT_EQ(error.getQmcode(), isc_deadlock);
    EXPECT_EQ(std::string(error.getText()),
              "deadlock\nupdate conflicts with concurrent update\n"
              "concurrent transaction number is 10");
    EXPECT_EQ(calls("isc_rollback_transaction"), 1);
    EXPECT_EQ(calls("isc_commit_transaction"), 0);
    // The statement stays prepared.
    EXPECT_NE(update->statementHandle, 0u);
    EXPECT_EQ(update->typeStmt, IscStatement::stmtUpdate);
}

// A failed preparation differs from a failed execution in what remains: the handle was allocated
// before the server rejected the text, so it exists although nothing was prepared.
TEST_F(StatementTest, PreparationFailuresCarryTheServerError)
{
    const char sql[] = "select * from no_such_table";
    // The SQL code does not come from the first error here but from the argument of isc_sqlerr,
    // -204, while the Qmcode is still the first code, isc_dsql_error. The table name travels as
    // the string argument of isc_random and becomes a line of its own.
    std::vector<ISC_STATUS> missing{isc_arg_gds,    isc_dsql_error,      isc_arg_gds,
                                    isc_sqlerr,     isc_arg_number,      -204,
                                    isc_arg_gds,    isc_dsql_relation_err, isc_arg_gds,
                                    isc_random,     isc_arg_string,      text("NO_SUCH_TABLE"),
                                    isc_arg_gds,    isc_dsql_line_col_error, isc_arg_number,
                                    1,              isc_arg_number,      15,
                                    isc_arg_end};
    ASSERT_EQ(client().tc_script_sql_status("isc_dsql_prepare", sql, TC_MATCH_EXACT,
                                            missing.data()),
              0);
    // The local variable hides the fixture function of the same name already in its own
    // initializer, hence this->. The prepared() helper is not used because the failing preparation
    // has to happen inside expectSqlError().
    IscStatement* statement = this->statement();
    SQLError error = expectSqlError([&] { statement->prepareStatement(sql); });
    EXPECT_EQ(error.getSqlcode(), -204);
    EXPECT_EQ(error.getQmcode(), isc_dsql_error);
    EXPECT_EQ(std::string(error.getText()),
              "Dynamic SQL Error\nSQL error code = -204\nTable unknown\nNO_SUCH_TABLE\n"
              "At line 1, column 15");
    // The allocated handle stays with the statement and is dropped with it.
    EXPECT_NE(statement->statementHandle, 0u);
    // The text is stored even though the preparation failed, so it can still be read from the
    // statement.
    EXPECT_STREQ(statement->sql.getString(), sql);
}

// 21 columns do not fit the inline XSQLDA of 20: the statement describes again into a larger
// one and lays out all 21.
TEST_F(StatementTest, WideSelectIsDescribedAgainIntoALargerArea)
{
    // The script takes its columns from the shared reference list, whose 21 entries are one more
    // than the inline area holds.
    StatementScript script(client(), "select * from alltypes");
    for (const TcColumn& column : testclient::referenceColumns())
        script.column(column);
    IscStatement* statement = prepared("select * from alltypes");
    ASSERT_EQ(calls("isc_dsql_describe"), 1);
    // The second description must ask about the statement just prepared, so the handle passed to
    // the call is compared with the statement's.
    int describe = callIndex("isc_dsql_describe");
    EXPECT_EQ(client().call(describe).stmt_in, statement->statementHandle);
    EXPECT_EQ(statement->numberColumns, 21);
    EXPECT_EQ(statement->outputSqlda.getColumnCount(), 21);
    XSQLDA* area = statement->outputSqlda;
    // sqln is the number of column slots the area was allocated with. It has to be at least the
    // number of columns, or the last ones would have no description; the checks on Var(21) and its
    // name show that the last slot was filled.
    EXPECT_EQ(area->sqln, 21);
    EXPECT_EQ(statement->outputSqlda.Var(21)->sqltype, 32765);
    EXPECT_STREQ(statement->outputSqlda.getColumnName(21), "BO_BOOL");

    // Twenty columns need no second description.
    StatementScript narrow(client(), "select twenty from alltypes");
    // The columns C0 to C19 fill the inline area exactly. The describe count then stays at the 1
    // left by the wide select, which fixes the limit at more than 20 and not at 20.
    for (int i = 0; i < 20; ++i)
        narrow.column(ISC_SQL_LONG, 0, 0, 4, ("C" + std::to_string(i)).c_str(), "ALLTYPES");
    prepared("select twenty from alltypes");
    EXPECT_EQ(calls("isc_dsql_describe"), 1);
}

// Result sets taken from one execution share its cursor, and each holds a reference on the
// statement. Closing one must not take the cursor away from the others, so the cursor is closed
// and the autocommit done only with the last.
TEST_F(StatementTest, ClosingTheLastResultSetClosesTheCursorAndCommits)
{
    intRows("select id from t", 1, 3);
    IscStatement* select = prepared("select id from t");
    select->execute();
    ResultSetHolder first(select->getResultSet());
    ResultSetHolder second(select->getResultSet());
    // One reference is the statement's own and two belong to the result sets.
    EXPECT_EQ(select->useCount, 3);

    first->close();
    EXPECT_EQ(freesWith(DSQL_close), 0);
    EXPECT_EQ(calls("isc_commit_transaction"), 0);
    EXPECT_TRUE(select->isActiveCursor());

    second->close();
    // The server statement is freed with DSQL_close, which ends the cursor but keeps the statement
    // prepared. The commit waited for this moment, since a plain commit would have closed the
    // cursor under its reader.
    EXPECT_EQ(freesWith(DSQL_close), 1);
    EXPECT_EQ(calls("isc_commit_transaction"), 1);
    EXPECT_TRUE(select->isActiveNone());
    EXPECT_FALSE(connection->getTransactionPending());
    // Closing again does nothing more.
    second->close();
    EXPECT_EQ(freesWith(DSQL_close), 1);
}

// A plain commit closes the server's cursors; closing the result set afterwards meets the
// server's "already closed" answer, which is no error. Any other failure is reported.
TEST_F(StatementTest, CursorClosedByTheServerIsNoErrorButOtherFailuresAre)
{
    // With autocommit off the commit comes from the test itself, while the result set is still
    // open; otherwise the close would be what triggers it.
    connection->setAutoCommit(false);
    intRows("select id from t", 1, 3);
    IscStatement* select = prepared("select id from t");
    select->execute();
    IscResultSet* set = static_cast<IscResultSet*>(select->getResultSet());
    connection->commit();
    EXPECT_NO_THROW(set->close());
    // The close request is still sent to the server once; only its "already closed" answer is
    // passed over.
    EXPECT_EQ(freesWith(DSQL_close), 1);
    set->release();

    select->execute();
    IscResultSet* failing = static_cast<IscResultSet*>(select->getResultSet());
    // tc_fail_call() takes the running number of the call that is to fail. With the calls made so
    // far counted here, frees + 1 is the next one, the cursor close caused by release().
    int frees = calls("isc_dsql_free_statement");
    ASSERT_EQ(client().tc_fail_call("isc_dsql_free_statement", frees + 1, isc_bad_stmt_handle),
              0);
    // The last release closes before it deletes: the failure reaches the caller, the object
    // is gone all the same (the sanitizer build checks nothing leaks).
    SQLError error = expectSqlError([&] { failing->release(); });
    EXPECT_EQ(error.getQmcode(), isc_bad_stmt_handle);
    EXPECT_TRUE(select->resultSets.isEmpty());
    // Although the close threw, the result set has left the statement's list and given back its
    // reference, so only the statement's own is left.
    EXPECT_EQ(select->useCount, 1);

    // Deleted without release, the destructor swallows the same failure instead of letting it
    // escape (which would end the process).
    IscStatement* other = prepared("select id from t");
    other->execute();
    IscResultSet* deleted = static_cast<IscResultSet*>(other->getResultSet());
    frees = calls("isc_dsql_free_statement");
    ASSERT_EQ(client().tc_fail_call("isc_dsql_free_statement", frees + 1, isc_bad_stmt_handle),
              0);
    // The direct delete goes past the reference count, so the destructor has to do the close, the
    // unlisting and the return of the reference. A C++ destructor is noexcept by default, so an
    // exception leaving it would call std::terminate.
    EXPECT_NO_THROW(delete deleted);
    EXPECT_TRUE(other->resultSets.isEmpty());
    EXPECT_EQ(other->useCount, 1);
    connection->rollback();
}

// An open cursor that no result set refers to does not block a new execution. The server statement
// is reused, so the handle stays the same, with one DSQL_close and no drop.
TEST_F(StatementTest, ExecutingAgainClosesAnEarlierCursorNobodyReads)
{
    intRows("select id from t", 1, 3);
    IscStatement* select = prepared("select id from t");
    select->execute();
    EXPECT_TRUE(select->isActiveCursor());
    // No result set was taken: the next execution closes the cursor itself and runs the same
    // server statement again.
    isc_stmt_handle handle = select->statementHandle;
    EXPECT_TRUE(select->execute());
    EXPECT_EQ(select->statementHandle, handle);
    EXPECT_EQ(freesWith(DSQL_close), 1);
    EXPECT_EQ(freesWith(DSQL_drop), 0);
    EXPECT_TRUE(select->isActiveCursor());
    // The first row read is 1 again, so the fresh cursor starts at the beginning of the rows.
    ResultSetHolder set(select->getResultSet());
    EXPECT_TRUE(set->next());
    EXPECT_EQ(set->getInt(1), 1);
}

// Reference counting decides when the server statement goes: a release that leaves references
// changes nothing at the server, while the last one drops the handle and takes the statement off
// the connection's list.
TEST_F(StatementTest, ReleaseDropsTheServerStatementAndUnlistsIt)
{
    // Created directly on the connection, because this test gives up the last reference itself and
    // checks what each release() returns.
    IscStatement* statement = static_cast<IscStatement*>(connection->createStatement());
    EXPECT_FALSE(connection->statements.isEmpty());
    statement->prepareStatement("select 1 from rdb$database");
    isc_stmt_handle handle = statement->statementHandle;
    // The extra reference makes two, so the first release returns 1 with the statement still
    // prepared, and the second returns 0 and frees it.
    statement->addRef();
    EXPECT_EQ(statement->release(), 1);
    EXPECT_EQ(client().tc_statement_state(handle), TC_STMT_PREPARED);
    EXPECT_EQ(statement->release(), 0);
    EXPECT_EQ(client().tc_statement_state(handle), TC_STMT_UNKNOWN);
    // The total number of free calls is also the number of the last one, so this reads the option
    // of the most recent call.
    EXPECT_EQ(freeOption(calls("isc_dsql_free_statement")), DSQL_drop);
    EXPECT_TRUE(connection->statements.isEmpty());
}

// Closing the connection detaches its statements: their back pointer becomes null and their handle
// 0. A statement or result set still held by a caller can then report a state error instead of
// reaching for a connection that is gone.
TEST_F(StatementTest, StatementOutlivingItsConnectionNeverTouchesIt)
{
    intRows("select id from t", 1, 2);
    IscStatement* select = static_cast<IscStatement*>(connection->createStatement());
    select->prepareStatement("select id from t");
    select->execute();
    IscResultSet* set = static_cast<IscResultSet*>(select->getResultSet());
    connection->close();
    // The fixture's pointer is cleared so that nothing run later uses the closed connection.
    connection = nullptr;
    EXPECT_EQ(select->connection, nullptr);
    EXPECT_EQ(select->statementHandle, 0u);
    SQLError error = expectSqlError([&] { set->nextFetch(); });
    EXPECT_EQ(error.getSqlcode(), STATE_ERROR);
    // The result set still holds a reference on the statement, so it is released first and the
    // statement's own reference last. Both must work without a connection.
    set->release();
    select->release();
}

// These calls belong to the interface but have no implementation, and each must say so by an error
// instead of silently doing nothing. The execute() overload that takes SQL text is among them;
// execute() without arguments, after prepareStatement(), is the supported way.
TEST_F(StatementTest, UnsupportedOperationsSayNotYetImplemented)
{
    IscStatement* s = statement();
    const std::vector<std::function<void()>> operations = {
        [&] { s->execute("select 1 from rdb$database"); },
        [&] { s->executeQuery("select 1 from rdb$database"); },
        [&] { s->executeUpdate("delete from t"); },
        [&] { s->setEscapeProcessing(true); },
        [&] { s->search("x"); },
        [&] { s->cancel(); },
        [&] { s->getQueryTimeout(); },
        [&] { s->getMaxRows(); },
        [&] { s->getMaxFieldSize(); },
        [&] { s->setQueryTimeout(1); },
        [&] { s->setMaxRows(1); },
        [&] { s->setMaxFieldSize(1); },
    };
    for (size_t i = 0; i < operations.size(); ++i) {
        // The lambdas have no names, so the index in the trace tells which operation failed.
        SCOPED_TRACE(i);
        SQLError error = expectSqlError(operations[i]);
        EXPECT_EQ(error.getSqlcode(), NOT_IMPLEMENTED);
        EXPECT_STREQ(error.getText(), "not yet implemented");
    }
    // In contrast to the list above, these two calls work without an error, even on a statement
    // that was never prepared.
    EXPECT_EQ(s->objectVersion(), 1);
    EXPECT_NO_THROW(s->clearResults());
}

// A cursor name belongs to the server statement, so the select is prepared first; the name is then
// read back through the client, which returns its length, 2 for "C1".
TEST_F(StatementTest, CursorNameGoesToTheServer)
{
    intRows("select id from t", 1, 1);
    IscStatement* select = prepared("select id from t");
    select->setCursorName("C1");
    char name[16] = {};
    EXPECT_EQ(client().tc_statement_cursor_name(select->statementHandle, name, sizeof(name)), 2);
    EXPECT_STREQ(name, "C1");
    SQLError error = expectSqlError([&] { select->setCursorName(""); });
    EXPECT_EQ(error.getSqlcode(), -104);
}

// Transactions.

TEST_F(StatementTest, StatementsWorkInTheConnectionsTransaction)
{
    StatementScript(client(), "update t set x = 1", TC_MATCH_EXACT, 3);
    // Autocommit is off so that the first execution leaves its transaction open and the second can
    // join it. With it on, a commit would come between the two.
    connection->setAutoCommit(false);
    IscStatement* first = prepared("update t set x = 1");
    IscStatement* second = prepared("update t set x = 1");
    first->execute();
    second->execute();
    // Two preparations and two executions together start one transaction, and both executions
    // carry the connection's handle.
    EXPECT_EQ(calls("isc_start_transaction"), 1);
    EXPECT_EQ(transactionOf("isc_dsql_execute2", 1), connection->transactionInfo.transactionHandle);
    EXPECT_EQ(transactionOf("isc_dsql_execute2", 2), connection->transactionInfo.transactionHandle);
    EXPECT_TRUE(connection->getTransactionPending());
    connection->rollback();
}

TEST_F(StatementTest, ReadOnlyLocalTransactionReturnsToTheConnectionAfterItsCommit)
{
    intRows("select id from t", 1, 2);
    IscStatement* select = statement();
    // The mode must be chosen before the preparation, because preparing already needs a
    // transaction and starts it, as the start count of 1 shows before anything is executed.
    select->setReadOnlyTransaction();
    select->prepareStatement("select id from t");
    ASSERT_EQ(calls("isc_start_transaction"), 1);
    // This parameter block differs from the connection's, checked further down, in its second and
    // third bytes: 8 and 7 here, 9 and 6 there. That is how the test tells which of the two was
    // started.
    EXPECT_EQ(callBlock("isc_start_transaction", 1, 0), (Bytes{3, 8, 7, 15, 17}));
    EXPECT_TRUE(select->isActiveLocalTransaction());
    // The local transaction is the statement's alone; the connection has not started one.
    EXPECT_EQ(connection->transactionInfo.transactionHandle, 0u);

    select->execute();
    ResultSetHolder set(select->getResultSet());
    // The loop body is empty because reaching the end of the rows is the point: the fetch that
    // finds no more rows does the closing and the commit.
    while (set->nextFetch()) {
    }
    // The end of the rows closed the cursor and committed the local transaction.
    EXPECT_EQ(calls("isc_commit_transaction"), 1);
    EXPECT_FALSE(select->isActiveLocalTransaction());
    EXPECT_EQ(select->transactionInfo.transactionHandle, 0u);

    // The next work runs in the connection's transaction, with the connection's TPB.
    select->execute();
    // The local mode lasted for one transaction. The second start belongs to the connection, and
    // the same prepared statement runs in it without a new preparation.
    EXPECT_EQ(calls("isc_start_transaction"), 2);
    EXPECT_EQ(callBlock("isc_start_transaction", 2, 0), (Bytes{3, 9, 6, 15, 17}));
    EXPECT_EQ(transactionOf("isc_dsql_execute2", 2), connection->transactionInfo.transactionHandle);
}

// A transaction declared on the connection is handed to a statement, which then differs from the
// read-only case above in two ways: it follows the node's own autocommit setting, and local mode
// survives a commit for as long as the node is there.
TEST_F(StatementTest, DeclaredLocalTransactionIsTakenOverAndSwitchedBack)
{
    StatementScript(client(), "update t set x = 1", TC_MATCH_EXACT, 3);
    // These bytes match neither the read-only block nor the connection's, so finding them in the
    // start call proves that the declared block was used.
    const char tpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_nowait, isc_tpb_concurrency};
    connection->localParamTransaction = new CNodeParamTransaction;
    connection->localParamTransaction->setTpbBuffer(tpb, sizeof(tpb));
    connection->localParamTransaction->autoCommit = false;

    IscStatement* update = statement();
    update->setActiveLocalParamTransaction();
    // The node moves from the connection to the statement and is not shared: the connection's
    // pointer is empty afterwards. This happens before the preparation, which starts the
    // transaction with the node's block.
    EXPECT_EQ(connection->localParamTransaction, nullptr);
    ASSERT_NE(update->transactionInfo.paramTransaction, nullptr);
    update->prepareStatement("update t set x = 1");
    EXPECT_TRUE(update->isActiveLocalTransaction());
    EXPECT_EQ(callBlock("isc_start_transaction", 1, 0), Bytes(tpb, tpb + sizeof(tpb)));
    update->execute();
    // The declared transaction is not autocommitted: its work stays pending.
    EXPECT_EQ(calls("isc_commit_transaction"), 0);
    EXPECT_TRUE(update->transactionInfo.transactionPending);
    // With autocommit off in the node, its work is ended by this explicit call.
    update->commitLocal();
    EXPECT_EQ(calls("isc_commit_transaction"), 1);
    // With a declared node the statement stays in local mode after its commit.
    EXPECT_TRUE(update->isActiveLocalTransaction());

    // The switch is a request for the work that follows; the mode is checked after the next
    // execution. The node stays with the statement, which is why the test deletes it separately
    // below.
    update->switchTransaction(false);
    // This execution is autocommitted, so its transaction is compared with the handle returned by
    // the second start call and not with what the connection holds afterwards. The commit total of
    // 2 is commitLocal() plus this autocommit.
    update->execute();
    EXPECT_FALSE(update->isActiveLocalTransaction());
    // The connection's own transaction, started with its TPB and autocommitted.
    EXPECT_EQ(transactionOf("isc_dsql_execute2", 2),
              client().call(callIndex("isc_start_transaction", 2)).tr_out);
    EXPECT_EQ(callBlock("isc_start_transaction", 2, 0), (Bytes{3, 9, 6, 15, 17}));
    EXPECT_EQ(calls("isc_commit_transaction"), 2);

    // Without a node of its own a switch to local mode does not happen.
    update->delActiveLocalParamTransaction();
    EXPECT_EQ(update->transactionInfo.paramTransaction, nullptr);
    update->switchTransaction(true);
    update->execute();
    EXPECT_FALSE(update->isActiveLocalTransaction());
}

// When the commit itself fails, the transaction would stay open at the server. It is therefore
// rolled back before the commit's error is thrown, and the statement returns to the connection's
// transaction with nothing pending.
TEST_F(StatementTest, FailedLocalCommitRollsBackAndThrows)
{
    StatementScript(client(), "update t set x = 1", TC_MATCH_EXACT, 3);
    IscStatement* update = statement();
    update->setReadOnlyTransaction();
    update->prepareStatement("update t set x = 1");
    // Preparation commits nothing, so the first commit call is the one that follows the execution.
    ASSERT_EQ(client().tc_fail_call("isc_commit_transaction", 1, isc_lock_conflict), 0);
    SQLError error = expectSqlError([&] { update->execute(); });
    EXPECT_EQ(error.getQmcode(), isc_lock_conflict);
    EXPECT_EQ(calls("isc_rollback_transaction"), 1);
    EXPECT_FALSE(update->transactionInfo.transactionPending);
    EXPECT_FALSE(update->isActiveLocalTransaction());
}

TEST_F(StatementTest, EnvironmentShareTransactionIsUsedWhateverTheLocalMode)
{
    StatementScript(client(), "update t set x = 1", TC_MATCH_EXACT, 3);
    // The connection must join the shared environment before the preparation, since that is when
    // the statement picks its transaction.
    connection->connectionToEnvShare();
    ASSERT_TRUE(connection->sharedInEnvironment);
    IscStatement* update = statement();
    // Local mode is requested on purpose: the shared transaction must win over it, so no
    // isc_start_transaction call may appear, only the one isc_start_multiple.
    update->setReadOnlyTransaction();
    update->prepareStatement("update t set x = 1");
    update->execute();
    EXPECT_EQ(calls("isc_start_transaction"), 0);
    ASSERT_EQ(calls("isc_start_multiple"), 1);
    isc_tr_handle shared = client().call(callIndex("isc_start_multiple")).tr_out;
    EXPECT_EQ(transactionOf("isc_dsql_prepare", 1), shared);
    EXPECT_EQ(transactionOf("isc_dsql_execute2", 1), shared);
    // The shared transaction is ended while the connection still takes part in it, and only then
    // does the connection leave.
    environmentShare.rollback();
    connection->connectionFromEnvShare();
}

// Statement information.

TEST_F(StatementTest, StatementTypeAndRecordCountsAreHandedOutRaw)
{
    StatementScript(client(), "update t set x = 1", TC_MATCH_EXACT, 3).counts(0, 2, 0, 2);
    IscStatement* update = prepared("update t set x = 1");
    update->execute();

    unsigned char buffer[64];
    // Starting at -1 makes it visible that the call sets the length.
    int length = -1;
    ASSERT_EQ(update->getStmtType(buffer, sizeof(buffer), &length), 0);
    EXPECT_EQ(length, 4);
    // The raw reply is the item code, a two-byte length with the low byte first, the value and an
    // end byte. The reported length, 4, covers the value alone; the value 3 is the type given in
    // the script.
    EXPECT_EQ(Bytes(buffer, buffer + 8), (Bytes{0x15, 0x04, 0x00, 0x03, 0, 0, 0, 0x01}));

    ASSERT_EQ(update->getStmtInfoCountRecords(buffer, sizeof(buffer), &length), 0);
    EXPECT_EQ(buffer[0], isc_info_sql_records);
    // The length is that of the records item: four counters of 1 + 2 + 4 = 7 bytes each and one
    // end byte make 29.
    EXPECT_EQ(length, 29);

    // A buffer too small for the answer: the server reports truncation, nothing is counted.
    unsigned char small[5];
    // Truncation is not a failure of the call, which still returns 0. A caller has to look at the
    // first byte or at the length of 0 to notice it.
    ASSERT_EQ(update->getStmtInfoCountRecords(small, sizeof(small), &length), 0);
    EXPECT_EQ(small[0], isc_info_truncated);
    EXPECT_EQ(length, 0);

    ASSERT_EQ(client().tc_fail_call("isc_dsql_sql_info", calls("isc_dsql_sql_info") + 1,
                                    isc_bad_stmt_handle),
              0);
    // A failing server call is reported by the return value -1 and not by an exception, and the
    // length is reset from its earlier value to 0.
    EXPECT_EQ(update->getStmtType(buffer, sizeof(buffer), &length), -1);
    EXPECT_EQ(length, 0);
}

TEST_F(StatementTest, PlanTextIsReshapedInsideTheBuffer)
{
    const char plan[] = "\nPLAN (ALLTYPES INDEX (RDB$PRIMARY1))";
    intRows("select id from t", 1, 1).plan(plan);
    IscStatement* select = prepared("select id from t");

    char buffer[128];
    // The filler byte makes a missing terminator show up in the string comparison.
    memset(buffer, 0x5a, sizeof(buffer));
    int length = -1;
    ASSERT_EQ(select->getStmtPlan(buffer, sizeof(buffer), &length), 0);
    // The plan is framed by two blanks and a newline in front, three characters like the item code
    // and length bytes of the reply, and by a newline behind. The length counts all of these but
    // not the terminator.
    std::string expected = std::string("  \n") + plan + "\n";
    EXPECT_EQ(length, static_cast<int>(expected.size()));
    EXPECT_EQ(std::string(buffer), expected);

    // Too small for the plan (the server answers isc_info_truncated): reported, never an
    // empty plan; the buffer holds an empty text.
    char small[10];
    memset(small, 0x5a, sizeof(small));
    SQLError truncated =
        expectSqlError([&] { select->getStmtPlan(small, sizeof(small), &length); });
    EXPECT_EQ(truncated.getSqlcode(), TRUNCATION_ERROR);
    EXPECT_EQ(small[0], '\0');

    // A reply that claims a longer plan than it carries is cut at the buffer.
    const unsigned char lying[] = {isc_info_sql_get_plan, 0xff, 0x00, 'P', 'L', 'A', 'N', ' ',
                                   'X', 'Y'};
    ASSERT_EQ(client().tc_script_sql_reply("isc_dsql_sql_info", "select id from t",
                                           TC_MATCH_EXACT, lying, sizeof(lying)),
              0);
    memset(small, 0x5a, sizeof(small));
    // The reply claims 255 bytes of plan, but the buffer holds 10. One is kept for the terminator,
    // which leaves 9: the three leading characters and "PLAN X". The Y and the closing newline
    // find no room, and the call still succeeds.
    ASSERT_EQ(select->getStmtPlan(small, sizeof(small), &length), 0);
    EXPECT_EQ(length, 9);
    EXPECT_EQ(std::string(small), "  \nPLAN X");
}

// Replies that lie about their lengths, are cut short or say nothing: the count walk stays
// inside the 128-byte reply and inside each item.
TEST_F(StatementTest, RecordCountWalkIsBoundedByTheReply)
{
    // type is what getUpdateCounts() must return and count what it must leave in updateCount; 0
    // stands for not found in the reply.
    struct Case {
        const char* name;
        Bytes reply;
        int type;
        long long count;
    };
    // In the first case the records item is 15 bytes long: two counters of 7 bytes and an end
    // byte. The larger counter, 9, wins, and the walk goes on to the type, 3. A length running
    // past the reply ends the walk, but a counter that overruns its item costs only the count: the
    // type behind it is still read as 4.
    const Case cases[] = {
        {"records then type",
         {0x17, 0x0f, 0x00, 0x0f, 0x04, 0x00, 0x05, 0, 0, 0, 0x0e, 0x04, 0x00, 0x09, 0, 0, 0,
          0x01, 0x15, 0x04, 0x00, 0x03, 0, 0, 0, 0x01},
         3, 9},
        {"item length past the reply", {0x15, 0xff, 0x7f, 0x03}, 0, 0},
        {"sub-item past its item",
         {0x17, 0x04, 0x00, 0x0f, 0x40, 0x00, 0x05, 0x15, 0x04, 0x00, 0x04, 0, 0, 0, 0x01},
         4, 0},
        {"truncated at once", {isc_info_truncated}, 0, 0},
        {"no end byte",
         Bytes{0x15, 0x04, 0x00, 0x02, 0, 0, 0}, 2, 0},
        {"unknown item skipped", {0x63, 0x02, 0x00, 0x11, 0x22, 0x15, 0x01, 0x00, 0x04, 0x01}, 4,
         0},
        // A count beyond 32 bits comes in 8 bytes: 5000000000 updated rows.
        {"eight-byte count",
         {0x17, 0x0c, 0x00, 0x0f, 0x08, 0x00, 0x00, 0xf2, 0x05, 0x2a, 0x01, 0, 0, 0, 0x01, 0x15,
          0x04, 0x00, 0x03, 0, 0, 0, 0x01},
         3, 5000000000LL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IscStatement* statement = prepared("update t set x = 1");
        // The call number is taken after the preparation, so the scripted reply goes to the
        // request made by getUpdateCounts() and not to one made earlier.
        ASSERT_EQ(client().tc_script_reply("isc_dsql_sql_info", calls("isc_dsql_sql_info") + 1,
                                           c.reply.data(), static_cast<int>(c.reply.size())),
                  0);
        EXPECT_EQ(statement->getUpdateCounts(), c.type);
        EXPECT_EQ(statement->updateCount, c.count);
    }
}

// The readers are static functions on plain bytes, so no fixture or client is needed.
TEST(StatementReplies, VaxIntegersAndParametersAreLittleEndianAndBounded)
{
    struct Case {
        Bytes bytes;
        short length;
        int value;
    };
    // Two bytes are read without a sign, so ff ff gives 65535 and not -1. The low byte comes
    // first: 10 27 is 0x2710, or 10000. A length of 0 reads nothing and gives 0.
    const Case cases[] = {
        {{0x10, 0x27}, 2, 10000}, {{0xff, 0x00}, 2, 255}, {{0xff, 0xff}, 2, 65535},
        {{0x01, 0x02, 0x03, 0x04}, 4, 0x04030201}, {{0x7f}, 1, 127}, {{0x12, 0x34}, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IscStatement::getVaxInteger(c.bytes.data(), c.length), c.value);

    // Each parameter is a two-byte length followed by its value, and the cursor moves past both: 2
    // + 2 bytes to offset 4, then 2 + 1 to offset 7.
    char reply[] = {0x02, 0x00, 0x34, 0x12, 0x01, 0x00, 0x07, 0x04, 0x00, 0x01};
    char* cursor = reply;
    const char* end = reply + sizeof(reply);
    EXPECT_EQ(IscStatement::get_parameter(&cursor, end), 0x1234);
    EXPECT_EQ(cursor, reply + 4);
    EXPECT_EQ(IscStatement::get_parameter(&cursor, end), 7);
    EXPECT_EQ(cursor, reply + 7);
    // The last parameter claims four bytes where one is left.
    EXPECT_EQ(IscStatement::get_parameter(&cursor, end), 0);
    // A parameter cut short gives 0 and moves the cursor to the end, not beyond it. Further calls
    // stay there and give 0, so a loop over a damaged reply cannot run out of the buffer.
    EXPECT_EQ(cursor, end);
    EXPECT_EQ(IscStatement::get_parameter(&cursor, end), 0);
    EXPECT_EQ(cursor, end);
}

}  // namespace
