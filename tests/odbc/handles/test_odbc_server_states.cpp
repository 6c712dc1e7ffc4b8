// SQLSTATEs of server failures reported through a statement: the state of the most specific
// code anywhere in the status vector (the leading "Dynamic SQL Error" and "arithmetic
// exception" codes say nothing of the cause), the SQL code when no code is listed, "HY000"
// otherwise. The vectors are those a server of this family sends.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/OdbcHandleTestSupport.h"

using namespace TessaleoLibrary;
using handletest::sql;
using handletest::States;
using handletest::states;

namespace {

// Status vector slots are integers, so a string argument travels as its address. The characters
// must outlive every use of the vector; the string literals passed here do.
ISC_STATUS text(const char* value)
{
    return reinterpret_cast<ISC_STATUS>(value);
}

class ServerStateTest : public handletest::OdbcHandleTest {};

}  // namespace

TEST_F(ServerStateTest, StateComesFromTheMostSpecificCodeOfTheVector)
{
    // One failure: a label for assertion messages, the vector the client will report, and the
    // SQLSTATE expected from it.
    struct Case {
        const char* what;
        std::vector<ISC_STATUS> vector;
        const char* state;
    };
    // Each vector is a run of tagged entries ended by 0: tag 1 precedes a code, 2 a string and 4 a
    // number. In "column unknown" the two leading codes and the number -206 are passed over, and
    // 335544578 decides on 42S22. "function unknown" shows that a listed SQL code, here -804, does
    // not rule out the HY000 fallback.
    const Case cases[] = {
        {"table unknown",
         {1, 335544569, 1, 335544436, 4, -204, 1, 335544580, 1, 335544382, 2, text("NO_SUCH_TABLE"),
          1, 336397208, 4, 1, 4, 15, 0},
         "42S02"},
        {"syntax error",
         {1, 335544569, 1, 335544436, 4, -104, 1, 335544634, 4, 1, 4, 1, 1, 335544382, 2,
          text("selec"), 0},
         "42000"},
        {"column unknown",
         {1, 335544569, 1, 335544436, 4, -206, 1, 335544578, 1, 335544382, 2, text("{FN"), 0},
         "42S22"},
        {"no permission",
         {1, 335544352, 2, text("INSERT"), 2, text("TABLE"), 2, text("T"), 0},
         "42000"},
        {"unique key",
         {1, 335544665, 2, text("INTEG_2"), 2, text("ALLTYPES"), 0},
         "23000"},
        {"string truncation",
         {1, 335544321, 1, 335544914, 1, 335545033, 4, 10, 4, 11, 0},
         "22001"},
        {"numeric out of range", {1, 335544321, 1, 335544916, 0}, "22003"},
        {"integer overflow", {1, 335544779, 0}, "22003"},
        {"conversion", {1, 335544334, 2, text("abc"), 0}, "22018"},
        {"conversion of a parameter",
         {1, 335544569, 1, 335544436, 4, -303, 1, 335544334, 2, text("abc"), 0},
         "22018"},
        {"integer divide by zero", {1, 335544321, 1, 335544778, 0}, "22012"},
        {"floating divide by zero", {1, 335544321, 1, 335544772, 0}, "22012"},
        {"update conflict", {1, 335544336, 1, 335544451, 1, 335544878, 4, 10, 0}, "40001"},
        {"procedure unknown",
         {1, 335544569, 1, 335544436, 4, -204, 1, 335544581, 1, 335544382, 2,
          text("NO_SUCH_PROC"), 0},
         "42S02"},
        {"function unknown",
         {1, 335544569, 1, 335544436, 4, -804, 1, 335544586, 1, 335544382, 2, text("SOUNDEX"),
          0},
         "HY000"},
        {"parameter mismatch", {1, 335544569, 1, 335544512, 2, text("P_IO"), 0}, "HY000"},
    };
    // Numbering gives every case its own text ("select 1 from t", "select 2 from t"), so under
    // exact matching a script left from one case cannot answer the prepare of another.
    int n = 0;
    for (const Case& c : cases) {
        std::string statementText = "select " + std::to_string(++n) + " from t";
        ASSERT_EQ(0, client().tc_script_sql_status("isc_dsql_prepare", statementText.c_str(),
                                                   TC_MATCH_EXACT, c.vector.data()))
            << c.what;
        // The qualifier is required: the local variable already hides the fixture method of the
        // same name inside its own initializer.
        OdbcStatement* statement = this->statement();
        EXPECT_EQ(SQL_ERROR, statement->sqlPrepare(sql(statementText.c_str()), SQL_NTS))
            << c.what;
        EXPECT_EQ(States{c.state}, states(*statement)) << c.what;
        // Position 0 means the message must begin with the prefix, not merely contain it.
        EXPECT_EQ(0u, handletest::firstMessage(*statement).find(
                          "[ODBC Quenmora Driver][Quenmora]"))
            << c.what;
    }
}

TEST_F(ServerStateTest, ExecutionFailuresCarryTheirStateAndSqlCode)
{
    // Script the statement as a working insert first, so that the failures added below strike at
    // execution and not at prepare.
    testclient::StatementScript(client(), "insert into v values ('abcdefghijk')", TC_MATCH_EXACT,
                                isc_info_sql_stmt_insert);
    std::vector<ISC_STATUS> vector = {1, 335544321, 1, 335544914, 1, 335545033, 4, 10, 4, 11, 0};
    // Both execute entry points get the failure, so the test does not depend on which one the
    // driver calls.
    for (const char* entry : {"isc_dsql_execute", "isc_dsql_execute2"})
        ASSERT_EQ(0, client().tc_script_sql_status(entry, "insert into v values ('abcdefghijk')",
                                                   TC_MATCH_EXACT, vector.data()));
    OdbcStatement* statement = this->statement();
    EXPECT_EQ(SQL_ERROR,
              statement->sqlExecDirect(sql("insert into v values ('abcdefghijk')"), SQL_NTS));
    EXPECT_EQ(States{"22001"}, states(*statement));
    SQLINTEGER native = 0;
    SQLCHAR message[512] = {};
    statement->sqlGetDiagRec(SQL_HANDLE_STMT, 1, nullptr, &native, message, sizeof message,
                             nullptr);
    // The vector holds no -802 entry, so the native code has to be derived from the listed codes.
    EXPECT_EQ(-802, native);
    std::string textOf(reinterpret_cast<char*>(message));
    EXPECT_NE(std::string::npos, textOf.find("string right truncation"));
    // The vector's numeric arguments 10 and 11 must be filled into the message text; 11 is also
    // the length of the inserted literal.
    EXPECT_NE(std::string::npos, textOf.find("expected length 10, actual 11"));
}
