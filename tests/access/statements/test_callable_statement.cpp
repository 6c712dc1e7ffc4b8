// The callable statement through the test client library: the call-escape rewrite, the text the
// server prepares, output values by output parameter number and their index errors, NULLs, each
// execution's own outputs, and the transaction rules of an execution.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "access/Blob.h"
#include "access/statements/CallableStatement.h"
#include "access/statements/IscCallableStatement.h"
#include "tests/support/ParamTestSupport.h"
#include "tests/support/StatementTestSupport.h"
#include "tests/testclient/TestClientProcedures.h"

using namespace MorvexLibrary;
using namespace stmttest;
using attachtest::callString;
using testclient::StatementScript;

namespace {

// One row of the rewrite table. A null `prepared` sends the loop down its exception branch, so a
// refusal cannot be mistaken for a rewrite that gives an empty text.
struct RewriteCase {
    const char* text;
    const char* prepared;  // null: refused
};

// The rewrite of call escapes into the server's execute procedure statement.
TEST(CallEscape, CallsAreRewrittenWithoutChangingWhatTheyMean)
{
    // Text without an opening brace comes back untouched, leading blanks included. Within an
    // escape, blanks after commas and comments go, but the blank in `5 - -3` must stay, because
    // `--` would start a comment. A backslash is an ordinary character, so the quote after it
    // closes the literal, and a brace inside a literal does not end the call. A missing closing
    // brace is accepted, and whatever follows the closing one is dropped.
    const RewriteCase cases[] = {
        {"execute procedure P ?", "execute procedure P ?"},
        {"  select * from p_sel(?)", "  select * from p_sel(?)"},
        {"{call p}", "execute procedure p"},
        {" { call p } ", "execute procedure p"},
        {"{CALL p(?)}", "execute procedure p(?)"},
        {"{call SHIP_ORDER(?, 'a b', 10)}", "execute procedure SHIP_ORDER(?,'a b',10)"},
        {"{call p('it''s', \"Q\"\"x\")}", "execute procedure p('it''s',\"Q\"\"x\")"},
        {"{call p('a\\', 'b')}", "execute procedure p('a\\','b')"},
        {"{call p((1 + 2) * 3, f (g(x), y))}", "execute procedure p((1 + 2) * 3,f(g(x),y))"},
        {"{call p(CAST(? AS INTEGER))}", "execute procedure p(CAST(? AS INTEGER))"},
        {"{call p(5 - -3, 4-2)}", "execute procedure p(5 - -3,4-2)"},
        {"{call p(1 /* one */, -- two\n 2)}", "execute procedure p(1,2)"},
        {"{call p(?)} and the rest", "execute procedure p(?)"},
        {"{call p(?)", "execute procedure p(?)"},
        {"{call p('}')}", "execute procedure p('}')"},
        {"{?=call p(?)}", nullptr},
        {"{? = call p}", nullptr},
        {"{fn ucase(?)}", nullptr},
        {"{}", nullptr},
    };
    for (const RewriteCase& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.prepared) {
            EXPECT_EQ(IscCallableStatement::rewriteSql(c.text), c.prepared);
            continue;
        }
        try {
            IscCallableStatement::rewriteSql(c.text);
            // Reached only when the rewrite returns instead of throwing; without it an accepted
            // call would pass unnoticed.
            ADD_FAILURE() << "accepted";
        } catch (SQLException& error) {
            EXPECT_EQ(error.getSqlcode(), SYNTAX_ERROR);
            EXPECT_EQ(std::string(error.getText()), "unsupported form of procedure call");
        }
    }
}

// Calls of any length are rewritten whole; one that would be longer than a statement can be is
// refused.
TEST(CallEscape, LongCallsAreBoundedByTheText)
{
    std::string arguments;
    // Builds 'aaaaa', 'bbbbb' and so on, the letter cycling through the alphabet, with a blank
    // after each comma that the rewrite has to remove.
    for (int i = 0; i < 3000; ++i)
        arguments += (i ? ", '" : "'") + std::string(5, static_cast<char>('a' + i % 26)) + "'";
    std::string call = "{call p(" + arguments + ")}";
    std::string prepared = IscCallableStatement::rewriteSql(call.c_str());
    // Each literal is 7 characters, five letters and two quotes, and 2999 bare commas join them:
    // 21 + 21000 + 2999 = 24020. A blank kept or an argument lost changes the sum.
    EXPECT_EQ(prepared.size(), std::string("execute procedure p()").size() + 3000 * 7 + 2999);
    // The last nine characters are a comma, a quoted literal of seven and the closing parenthesis.
    // 2999 % 26 is 9, so the literal is 'jjjjj', which proves that the end of the list was not cut
    // off.
    EXPECT_EQ(prepared.substr(prepared.size() - 9), ",'" + std::string(5, 'a' + 2999 % 26) + "')");
    std::string name(300, 'N');
    EXPECT_EQ(IscCallableStatement::rewriteSql(("{call " + name + "}").c_str()), "execute procedure " + name);

    // The literal's content alone is maxCallLength long, so the whole call is over the limit
    // whatever the rewrite adds or removes.
    std::string overLong = "{call p('" + std::string(IscCallableStatement::maxCallLength, 'x') + "')}";
    SQLError error = attachtest::expectSqlError([&] { IscCallableStatement::rewriteSql(overLong.c_str()); });
    EXPECT_EQ(error.getSqlcode(), SYNTAX_ERROR);
    // Skipping the first character removes the brace. The remaining text is still longer than
    // maxCallLength and comes back unchanged, so the limit applies to escapes only.
    EXPECT_EQ(IscCallableStatement::rewriteSql(overLong.c_str() + 1), overLong.c_str() + 1);  // no escape
}

// The procedure of the reference page: p_io (a integer, b varchar(10)) returns (x integer,
// y varchar(20), z numeric(9,2)).
class CallableTest : public StatementTest {
protected:
    // The script matches this text exactly, so the default call below, written with a blank after
    // its comma, finds it only if the rewrite drops that blank.
    static constexpr const char* pio = "execute procedure P_IO(?,?)";

    // Scripts the two inputs and three outputs but no row; each test adds the rows it needs. It
    // has to run before call(), because the statement is prepared as soon as it is made.
    StatementScript& procedure()
    {
        scripts.emplace_back(client(), pio, TC_MATCH_EXACT, isc_info_sql_stmt_exec_procedure);
        StatementScript& script = scripts.back();
        // Lengths are in bytes: 40 here and 80 for Y allow four bytes for each character of
        // varchar(10) and varchar(20).
        script.param(497, 0, 0, 4).param(449, 0, 4, 40);
        script.column(497, 0, 0, 4, "X", "P_IO").column(449, 0, 4, 80, "Y", "P_IO").column(497, -2, 1, 4, "Z", "P_IO");
        return script;
    }

    // The cast down is unchecked and relies on the connection making an IscCallableStatement. When
    // prepareCall throws, nothing is added to `made`.
    IscCallableStatement* call(const char* sql = "{call P_IO(?, ?)}")
    {
        CallableStatement* face = connection->prepareCall(sql);
        IscCallableStatement* statement = static_cast<IscCallableStatement*>(face);
        made.push_back(statement);
        return statement;
    }
};

TEST_F(CallableTest, ExecutionReadsTheOutputsByOutputParameterNumber)
{
    procedure().row({"42", "abc!", "5.20"});
    IscCallableStatement* statement = call();
    EXPECT_EQ(callString("isc_dsql_prepare"), pio);
    statement->setInt(1, 21);
    statement->setString(2, "abc");
    // Registered out of order on purpose: the lowest number, 3, becomes that of the first output
    // column, so 3, 4 and 5 read X, Y and Z.
    statement->registerOutParameter(4, 12);
    statement->registerOutParameter(3, 4);
    statement->registerOutParameter(5, 2, 2);
    EXPECT_TRUE(statement->execute());
    paramtest::SentParam a = paramtest::sentParam(0, 1);
    EXPECT_EQ(a.data, (Bytes{21, 0, 0, 0}));
    EXPECT_EQ(paramtest::sentParam(1, 1).text(), "abc");

    EXPECT_EQ(statement->getInt(3), 42);
    EXPECT_FALSE(statement->wasNull());
    EXPECT_EQ(statement->getLong(3), 42);
    EXPECT_EQ(statement->getShort(3), 42);
    EXPECT_EQ(statement->getByte(3), 42);
    EXPECT_DOUBLE_EQ(statement->getDouble(3), 42.0);
    EXPECT_STREQ(statement->getString(3), "42");
    EXPECT_STREQ(statement->getString(4), "abc!");
    EXPECT_STREQ(statement->getString(5), "5.20");
    EXPECT_TRUE(statement->getBoolean(3));

    // Numbers outside the registered outputs, and the same through the interface face.
    for (int outside : {2, 6, 0, -1}) {
        SCOPED_TRACE(outside);
        // 2 is an input, just below the first output, and 6 is just past the last one, since three
        // columns starting at 3 end at 5.
        SQLError error = attachtest::expectSqlError([&] { statement->getInt(outside); });
        EXPECT_EQ(error.getSqlcode(), STATE_ERROR);
        EXPECT_EQ(std::string(error.getText()), "invalid column index for procedure call");
    }

    // Every face leads to the same members: a parameter set through one, the execution run
    // through another, the outputs read through the third.
    CallableStatement* callable = statement;
    // Reaches PreparedStatement by way of IscPreparedStatement, while the second getNumParams
    // check goes by way of CallableStatement. Both must give 5, the two inputs plus the three
    // outputs.
    PreparedStatement* prepared = static_cast<IscPreparedStatement*>(statement);
    Statement* base = static_cast<IscStatement*>(statement);
    EXPECT_EQ(prepared->getNumParams(), 5);
    EXPECT_EQ(static_cast<PreparedStatement*>(callable)->getNumParams(), 5);
    EXPECT_EQ(base->objectVersion(), 1);
    EXPECT_EQ(callable->objectVersion(), 1);
    callable->setInt(1, 99);
    EXPECT_TRUE(prepared->execute());
    // Asks for the second execution's parameter. The registered numbers carry over, so X is still
    // read as 3.
    EXPECT_EQ(paramtest::sentParam(0, 2).data, (Bytes{99, 0, 0, 0}));
    EXPECT_EQ(callable->getInt(3), 42);
    EXPECT_STREQ(callable->getString(4), "abc!");
    EXPECT_TRUE(base->getMoreResults());
}

TEST_F(CallableTest, WithoutRegisteredOutputsTheNumbersStartAtZero)
{
    procedure().row({"1", "b", "1.25"});
    IscCallableStatement* statement = call("execute procedure P_IO(?,?)");
    statement->setInt(1, 1);
    statement->setString(2, "b");
    EXPECT_THROW(statement->getInt(0), SQLException);  // not executed yet
    statement->execute();
    EXPECT_EQ(statement->getInt(0), 1);
    EXPECT_STREQ(statement->getString(1), "b");
    EXPECT_STREQ(statement->getString(2), "1.25");
    // Three columns counted from zero end at 2.
    EXPECT_THROW(statement->getInt(3), SQLException);
    // Registration only lowers the first number.
    statement->registerOutParameter(4, 4);
    statement->registerOutParameter(2, 4);
    EXPECT_EQ(statement->firstOutParameter, 2);
    statement->registerOutParameter(3, 4);
    EXPECT_EQ(statement->firstOutParameter, 2);
    // X, read as number 0 before, is now number 2 without another execution: the first number is
    // applied when a value is read.
    EXPECT_EQ(statement->getInt(2), 1);
    // Zero cannot be registered, although unregistered outputs are read from zero.
    EXPECT_THROW(statement->registerOutParameter(0, 4), SQLException);
}

// Each execution replaces the outputs, NULLs included.
TEST_F(CallableTest, EachExecutionDeliversItsOwnOutputs)
{
    StatementScript& script = procedure();
    script.row({"2", "x!", "0.25"}).row({nullptr, "y!", nullptr});
    // Gives the second execution the second row; the two rows differ in every column, so a stale
    // output would show.
    testclient::rowsPerExecution(client().handle(), script.id());
    IscCallableStatement* statement = call();
    // Output 1 and input 1 do not clash: setInt(1) fills the input, while getInt(1) reads column
    // X.
    statement->registerOutParameter(1, 4);
    statement->setInt(1, 1);
    statement->setString(2, "x");
    statement->execute();
    const char* first = statement->getString(2);
    EXPECT_STREQ(first, "x!");
    EXPECT_EQ(statement->getInt(1), 2);
    EXPECT_FALSE(statement->wasNull());
    statement->setNull(1, 4);
    statement->setString(2, "y");
    statement->execute();
    // A NULL reads as 0 here and as an empty string below. wasNull() tells of the latest read, so
    // each check must directly follow its getter.
    EXPECT_EQ(statement->getInt(1), 0);
    EXPECT_TRUE(statement->wasNull());
    EXPECT_STREQ(statement->getString(2), "y!");
    EXPECT_FALSE(statement->wasNull());
    EXPECT_STREQ(statement->getString(3), "");
    EXPECT_TRUE(statement->wasNull());
    EXPECT_TRUE(paramtest::sentParam(0, 2).isNull());
}

// Under autocommit the call's work is committed like any other statement's; without it the
// transaction stays open. A failed call is rolled back under autocommit.
TEST_F(CallableTest, AutocommitCommitsTheCallAndRollsBackAFailure)
{
    procedure().row({"1", "a", "0.25"});
    struct Case {
        bool autoCommit;
        bool fails;
        int commits;
        int rollbacks;
    };
    const Case cases[] = {{true, false, 1, 0}, {false, false, 0, 0}, {true, true, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "autocommit " << c.autoCommit << " fails " << c.fails);
        connection->setAutoCommit(c.autoCommit);
        IscCallableStatement* statement = call();
        statement->setInt(1, 1);
        statement->setString(2, "a");
        // The call counters run on through all the cases, so each case compares against its own
        // starting counts. Plain and retaining forms are added together, as either one ends the
        // work.
        int commits = calls("isc_commit_transaction") + calls("isc_commit_retaining");
        int rollbacks = calls("isc_rollback_transaction") + calls("isc_rollback_retaining");
        if (c.fails) {
            // Counts from the executions so far, so the failure hits just the coming one.
            client().scriptStatus("isc_dsql_execute2", calls("isc_dsql_execute2") + 1,
                                  {isc_arg_gds, isc_arith_except, isc_arg_end});
            EXPECT_THROW(statement->execute(), SQLException);
        } else {
            statement->execute();
            EXPECT_EQ(statement->getInt(0), 1);  // the outputs stay readable after the commit
        }
        EXPECT_EQ(calls("isc_commit_transaction") + calls("isc_commit_retaining") - commits, c.commits);
        EXPECT_EQ(calls("isc_rollback_transaction") + calls("isc_rollback_retaining") - rollbacks, c.rollbacks);
        EXPECT_EQ(connection->getTransactionPending(), !c.autoCommit);
        // Ends the transaction that the case without autocommit leaves open, so the next case
        // starts clean. It must come after the checks, or it would upset the rollback count and
        // the pending state.
        connection->rollback();
    }
}

// A blob output is read whole before the commit ends its transaction.
TEST_F(CallableTest, BlobOutputsOutliveTheCommit)
{
    scripts.emplace_back(client(), "execute procedure P_BLOB", TC_MATCH_EXACT, isc_info_sql_stmt_exec_procedure);
    scripts.back().column(521, 1, 1, 8, "B", "P_BLOB").row({"blob text"});
    connection->setAutoCommit(true);
    IscCallableStatement* statement = call("{call P_BLOB}");
    statement->execute();
    int opens = calls("isc_open_blob2");
    // The blob has been opened although no output was asked for yet: execute() itself fetched it.
    EXPECT_EQ(opens, 1);
    EXPECT_LT(client().tc_find_call("isc_open_blob2", 1), client().tc_find_call("isc_commit_transaction", 1));
    Blob* blob = statement->getBlob(0);
    char text[16] = {};
    EXPECT_EQ(blob->getBytes(0, 15, text), 9);
    EXPECT_STREQ(text, "blob text");
    blob->release();
    // No further open, so getBlob() and getBytes() worked from the copy taken during execution.
    EXPECT_EQ(calls("isc_open_blob2"), opens);
}

// A call the server refuses, or an escape the driver does not take, makes no statement.
TEST_F(CallableTest, RefusedCallsLeaveNoStatement)
{
    EXPECT_EQ(attachtest::expectSqlError([&] { connection->prepareCall("{?=call p(?)}"); }).getSqlcode(),
              SYNTAX_ERROR);
    // The escape is refused during the rewrite, before the server is asked. That also leaves the
    // failure scripted next to hit the first prepare.
    EXPECT_EQ(calls("isc_dsql_prepare"), 0);
    client().scriptStatus("isc_dsql_prepare", 1, {isc_arg_gds, isc_dsql_error, isc_arg_gds, isc_dsql_procedure_err,
                                                  isc_arg_end});
    // The server's status holds two codes, and getQmcode() gives the first of them.
    EXPECT_EQ(attachtest::expectSqlError([&] { connection->prepareCall("{call NO_SUCH_PROC}"); }).getQmcode(),
              isc_dsql_error);
    EXPECT_EQ(callString("isc_dsql_prepare"), "execute procedure NO_SUCH_PROC");
}

}  // namespace
