// End to end: server array columns of the built driver through unixODBC's driver manager, on
// the test client library's array store: a two-dimensional numeric(9,2) array bound as text,
// read with SQLGetData as narrow and wide text and as its elements' bytes, and a NULL; arrays of
// integer, numeric(9,2), varchar, char, date and double written with SQLBindParameter as text and
// read back equal, and the values an array refuses with their SQLSTATEs.

#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/EndToEndSupport.h"
#include "tests/testclient/TestClientArrays.h"

using endtoend::client;
using endtoend::sqlText;
using endtoend::states;

namespace {

// Lengths are preset to this so that an indicator the driver forgot to write cannot pass for a
// real length or for SQL_NULL_DATA.
constexpr SQLLEN filledLength = static_cast<SQLLEN>(0xABABABABABABABABull);

class EndToEndArraysTest : public ::testing::Test {
protected:
    // The order is fixed by ODBC: the version must be set on the environment before a connection
    // is allocated, and a statement needs an open connection. Each step asserts, since nothing
    // after a failed one could work.
    void SetUp() override
    {
        ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env));
        ASSERT_EQ(SQL_SUCCESS, SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION,
                                             reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0));
        ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc));
        std::string in = endtoend::driverConnectString("/data/arrays.db");
        ASSERT_EQ(SQL_SUCCESS, SQLDriverConnect(dbc, nullptr, sqlText(in.c_str()), SQL_NTS,
                                                nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT))
            << states(SQL_HANDLE_DBC, dbc);
        ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt));
    }

    // Runs even when SetUp stopped halfway, hence the checks for null handles. Handles go in
    // reverse order, and a connection has to be disconnected before it can be freed.
    void TearDown() override
    {
        if (stmt)
            SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        if (dbc) {
            SQLDisconnect(dbc);
            SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        }
        if (env)
            SQLFreeHandle(SQL_HANDLE_ENV, env);
    }

    // Declaration order matters: the client is reset before the array store is set up on it, and
    // the store is destroyed before the reset object. Both exist before SetUp connects.
    testclient::TestClientReset reset{client()};
    testclient::TestClientArrays arrays{client().handle()};
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
};

TEST_F(EndToEndArraysTest, ArrayColumnsReadAsTextAndAsTheirElements)
{
    // Two dimensions of two elements with 4 bytes each, so one array takes 16 bytes.
    arrays.column("ARR_T", "A_NUM2", 8, -2, 4, {{1, 2}, {1, 2}});
    std::vector<unsigned char> elements;
    // Elements are stored as unscaled integers in the machine's byte order. With scale -2, 12345
    // reads as 123.45, -5 as -0.05 and 2147483647 as 21474836.47.
    for (int32_t value : {12345, -5, 0, 2147483647}) {
        unsigned char bytes[4];
        std::memcpy(bytes, &value, 4);
        elements.insert(elements.end(), bytes, bytes + 4);
    }
    ISC_QUAD id = arrays.store("ARR_T", "A_NUM2", elements);
    // The scripted row takes the array's id as one 64-bit number in text form. The high half is
    // widened before the shift, because shifting a 32-bit value by 32 is undefined.
    std::string number = std::to_string((static_cast<unsigned long long>(id.gds_quad_high) << 32) | id.gds_quad_low);
    testclient::StatementScript(client(), "select a_num2 from arr_t")
        .column(541, 0, 0, 8, "A_NUM2", "ARR_T")
        .row({number.c_str()})
        .row({nullptr});
    // Both dimensions appear as one flat list, and each element keeps its two decimals, so zero is
    // "0.00".
    const std::string text = "{123.45,-0.05,0.00,21474836.47}";

    ASSERT_EQ(SQL_SUCCESS, SQLExecDirect(stmt, sqlText("select a_num2 from arr_t"), SQL_NTS))
        << states(SQL_HANDLE_STMT, stmt);
    // The column stays bound for both fetches, so the second one updates boundLength again for the
    // NULL row.
    char bound[64];
    SQLLEN boundLength = filledLength;
    ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 1, SQL_C_CHAR, bound, sizeof bound, &boundLength));
    ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt)) << states(SQL_HANDLE_STMT, stmt);
    EXPECT_EQ(static_cast<SQLLEN>(text.size()), boundLength);
    EXPECT_EQ(text, bound);

    // Narrow text in pieces of 8 bytes.
    std::string pieces;
    // Each piece carries 7 characters and a terminator. The 31 characters therefore take five
    // calls: four truncated ones with SQL_SUCCESS_WITH_INFO and a last one with 3 characters,
    // after which SQL_NO_DATA ends the loop.
    char piece[8];
    SQLLEN length = filledLength;
    SQLRETURN rc;
    while ((rc = SQLGetData(stmt, 1, SQL_C_CHAR, piece, sizeof piece, &length)) != SQL_NO_DATA) {
        // Without this check an error return would never become SQL_NO_DATA and the loop would not
        // end.
        ASSERT_TRUE(rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) << states(SQL_HANDLE_STMT, stmt);
        pieces += piece;
    }
    EXPECT_EQ(text, pieces);

    // Wide text: 2-byte units, the length in bytes.
    SQLWCHAR wide[64];
    length = filledLength;
    // The narrow text was read to its end, but asking for another C type starts again from the
    // beginning of the same column.
    ASSERT_EQ(SQL_SUCCESS, SQLGetData(stmt, 1, SQL_C_WCHAR, wide, sizeof wide, &length));
    EXPECT_EQ(static_cast<SQLLEN>(2 * text.size()), length);
    // Each wide unit is narrowed to one char, which is exact here because the text is plain ASCII.
    EXPECT_EQ(text, std::string(wide, wide + text.size()));

    // The elements' bytes.
    unsigned char bytes[32];
    // The fill shows where the driver stops writing: 16 bytes of elements, with byte 16 untouched,
    // so binary data gets no terminator.
    std::memset(bytes, 0xAB, sizeof bytes);
    length = filledLength;
    ASSERT_EQ(SQL_SUCCESS, SQLGetData(stmt, 1, SQL_C_BINARY, bytes, sizeof bytes, &length));
    EXPECT_EQ(16, length);
    EXPECT_EQ(elements, std::vector<unsigned char>(bytes, bytes + 16));
    EXPECT_EQ(0xAB, bytes[16]);

    ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt));
    EXPECT_EQ(SQL_NULL_DATA, boundLength);
    EXPECT_EQ(SQL_NO_DATA, SQLFetch(stmt));
}

// Parameters written as text through the driver manager, read back with SQLGetData as the same
// text; text and bytes the array cannot take are refused before anything is executed.
TEST_F(EndToEndArraysTest, ArrayParametersWrittenAsTextReadBackEqual)
{
    // `read` differs from `written` where the driver normalises: blanks between elements vanish, 0
    // becomes 0.00 at scale -2, CHAR elements are padded to 3 characters while VARCHAR ones are
    // not, and -1e300 gains a plus sign. A quote inside an element stays doubled. P_DBL also
    // covers a lower bound of 0.
    struct Case {
        const char* field;
        int dtype, scale, length;
        std::initializer_list<std::pair<short, short>> bounds;
        int characters;
        const char* written;
        const char* read;
    } cases[] = {
        {"P_INT", 8, 0, 4, {{1, 3}}, 0, "{1, -2, 3}", "{1,-2,3}"},
        {"P_NUM", 8, -2, 4, {{1, 2}, {1, 2}}, 0, "{123.45,-0.05,0,21474836.47}", "{123.45,-0.05,0.00,21474836.47}"},
        {"P_VC", 37, 0, 40, {{1, 2}}, 10, "{'abc','it''s'}", "{'abc','it''s'}"},
        {"P_CH", 14, 0, 3, {{1, 2}, {1, 1}, {1, 2}}, 3, "{'ab','','xyz','q'}", "{'ab ','   ','xyz','q  '}"},
        {"P_DT", 12, 0, 4, {{1, 2}}, 0, "{'2024-02-29','1858-11-17'}", "{'2024-02-29','1858-11-17'}"},
        {"P_DBL", 27, 0, 8, {{0, 1}}, 0, "{0.1,-1e300}", "{0.1,-1e+300}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        // The store has to know the column's type and bounds before the statement runs, as the
        // text is converted according to them.
        arrays.column("ARR_T", c.field, c.dtype, c.scale, c.length, c.bounds, c.characters);
        std::string insert = std::string("insert into arr_t (") + c.field + ") values (?)";
        int script = client().tc_sql_script(insert.c_str(), TC_MATCH_EXACT, isc_info_sql_stmt_insert);
        ASSERT_GT(script, 0);
        TcColumn param{541, 0, 0, 8, c.field, "ARR_T", "", ""};
        ASSERT_EQ(0, client().tc_sql_add_param(script, &param));
        client().tc_sql_counts(script, 1, 0, 0, 0);

        ASSERT_EQ(SQL_SUCCESS, SQLPrepare(stmt, sqlText(insert.c_str()), SQL_NTS)) << states(SQL_HANDLE_STMT, stmt);
        // Both the buffer and the indicator are read at SQLExecute, not when they are bound, so
        // they must stay alive until then.
        char text[128];
        std::strcpy(text, c.written);
        SQLLEN indicator = SQL_NTS;
        ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_LONGVARCHAR, 0, 0, text,
                                                sizeof text, &indicator));
        ASSERT_EQ(SQL_SUCCESS, SQLExecute(stmt)) << states(SQL_HANDLE_STMT, stmt);
        // The call count serves as the position of the newest execute, which is the one just made.
        int index = client().tc_find_call("isc_dsql_execute2", client().tc_call_count("isc_dsql_execute2"));
        // What is sent for the parameter is an 8-byte array id, not the elements. The store
        // translates this temporary id into the one under which the array can be read back.
        ISC_QUAD temporary{};
        ASSERT_EQ(8, client().tc_call_var_data(index, 0, &temporary, sizeof temporary));
        ISC_QUAD id = arrays.storedId(temporary);
        // The statement handle is reused for the select and for the next case, and the bound
        // buffers end with this pass of the loop.
        ASSERT_EQ(SQL_SUCCESS, SQLFreeStmt(stmt, SQL_RESET_PARAMS));

        std::string select = std::string("select ") + c.field + " from arr_t";
        std::string number = std::to_string((static_cast<unsigned long long>(id.gds_quad_high) << 32) | id.gds_quad_low);
        testclient::StatementScript(client(), select.c_str()).column(541, 0, 0, 8, c.field, "ARR_T").row({number.c_str()});
        ASSERT_EQ(SQL_SUCCESS, SQLExecDirect(stmt, sqlText(select.c_str()), SQL_NTS)) << states(SQL_HANDLE_STMT, stmt);
        ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt));
        char read[256];
        SQLLEN length = filledLength;
        ASSERT_EQ(SQL_SUCCESS, SQLGetData(stmt, 1, SQL_C_CHAR, read, sizeof read, &length));
        EXPECT_EQ(std::string(c.read), read);
        EXPECT_EQ(static_cast<SQLLEN>(std::strlen(c.read)), length);
        // An open cursor would block the next prepare on the same statement.
        ASSERT_EQ(SQL_SUCCESS, SQLCloseCursor(stmt));
    }

    // Refusals, each before the statement reaches the server.
    const char* insert = "insert into arr_t (p_int) values (?)";
    int script = client().tc_sql_script(insert, TC_MATCH_EXACT, isc_info_sql_stmt_insert);
    // P_INT was declared in the first case above with bounds 1 to 3, so it holds three 4-byte
    // integers, 12 bytes in all.
    TcColumn param{541, 0, 0, 8, "P_INT", "ARR_T", "", ""};
    ASSERT_EQ(0, client().tc_sql_add_param(script, &param));
    ASSERT_EQ(SQL_SUCCESS, SQLPrepare(stmt, sqlText(insert), SQL_NTS)) << states(SQL_HANDLE_STMT, stmt);
    // Too much data is 22001: four elements for three, or 16 bytes for 12. Data that does not form
    // the array is 22018: an element that is no number, a missing closing brace, or 8 bytes where
    // 12 are needed.
    struct Refusal {
        SQLSMALLINT cType;
        std::string value;
        const char* state;
    } refusals[] = {
        {SQL_C_CHAR, "{1,2,3,4}", "22001"},
        {SQL_C_CHAR, "{1,x,3}", "22018"},
        {SQL_C_CHAR, "{1,2", "22018"},
        {SQL_C_BINARY, std::string(16, '\1'), "22001"},
        {SQL_C_BINARY, std::string(8, '\1'), "22018"},
    };
    // Taken before the refusals so that the final comparison proves none of them led to an execute
    // call.
    int executions = client().tc_call_count("isc_dsql_execute2");
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.value.size());
        std::string value = r.value;
        // The exact size is passed instead of SQL_NTS, because the binary values are measured in
        // bytes and not by a terminator.
        SQLLEN indicator = static_cast<SQLLEN>(value.size());
        ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, r.cType,
                                                r.cType == SQL_C_CHAR ? SQL_LONGVARCHAR : SQL_LONGVARBINARY, 0, 0,
                                                &value[0], indicator, &indicator));
        EXPECT_EQ(SQL_ERROR, SQLExecute(stmt));
        // The whole list of states is compared, so a further diagnostic record beside the expected
        // one would fail too.
        EXPECT_EQ(r.state, states(SQL_HANDLE_STMT, stmt));
    }
    EXPECT_EQ(executions, client().tc_call_count("isc_dsql_execute2"));
}

}  // namespace
