// End to end: statements and descriptors of the built driver through unixODBC's driver manager,
// on a database of the test client library. DDL and the three modifying statements, executed
// directly and prepared, with their row counts; result columns; statement attributes read back
// into pre-filled cells; an application descriptor made the ARD and freed; descriptor fields and
// records; server errors with their SQLSTATEs.

#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/EndToEndSupport.h"

using endtoend::client;
using endtoend::sqlText;
using endtoend::states;

namespace {

// Google Test builds a new fixture object for each test, so a test starts with its own
// environment, connection and statement. Tests that need server answers script them under a SQL
// text first, then pass the same text to ODBC calls on stmt, so the script has to come before the
// prepare or execution that uses it. Later calls in a test build on the state earlier ones left in
// stmt, such as a prepared text or an open cursor. The byte defined here fills a cell before a
// read, so that bytes the driver did not write can be recognised.
constexpr unsigned char fill = 0xAB;

class EndToEndStatementTest : public ::testing::Test {
protected:
    // A failed ASSERT leaves SetUp at once and the test body is not run, but TearDown still is.
    // The handles not yet allocated then keep their null values, which TearDown tests for.
    void SetUp() override
    {
        ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env));
        // The version has to be declared before a connection is allocated; the driver manager
        // refuses the allocation with a sequence error otherwise.
        ASSERT_EQ(SQL_SUCCESS, SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION,
                                             reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0));
        ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc));
        std::string in = endtoend::driverConnectString("/data/statements.db");
        ASSERT_EQ(SQL_SUCCESS, SQLDriverConnect(dbc, nullptr, sqlText(in.c_str()), SQL_NTS,
                                                nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT))
            << states(SQL_HANDLE_DBC, dbc);
        // A statement can only be allocated on an open connection, so this comes last.
        ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt))
            << states(SQL_HANDLE_DBC, dbc);
    }

    void TearDown() override
    {
        // Handles go in the reverse order of their creation: the driver manager does not free an
        // environment that still has connections.
        if (stmt)
            SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        if (dbc) {
            // A connection handle has to be disconnected before it can be freed.
            SQLDisconnect(dbc);
            SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        }
        if (env)
            SQLFreeHandle(SQL_HANDLE_ENV, env);
    }

    std::string stmtStates() { return states(SQL_HANDLE_STMT, stmt); }

    // The cell starts at -9, a value no case expects and different from ODBC's -1 for an unknown
    // count, so a call that succeeds without writing is noticed.
    SQLLEN rowCount()
    {
        SQLLEN rows = -9;
        EXPECT_EQ(SQL_SUCCESS, SQLRowCount(stmt, &rows)) << stmtStates();
        return rows;
    }

    // As a member this is constructed before SetUp opens a handle and destroyed after TearDown has
    // freed them.
    testclient::TestClientReset reset{client()};
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
};

}  // namespace

TEST_F(EndToEndStatementTest, StatementsRunDirectlyAndPreparedWithExactRowCounts)
{
    // The three counts are what the scripted server reports for the statement; rows is what ODBC
    // has to answer from them.
    struct Case {
        const char* text;
        int type;
        long long inserts, updates, deletes;
        SQLLEN rows;
    };
    // The expected counts 0, 1, 2 and 3 all differ, so a count left over from the preceding
    // statement shows. The DDL statement has to answer 0, not -1.
    const Case cases[] = {
        {"create table items (id integer, name varchar(20))", isc_info_sql_stmt_ddl, 0, 0, 0,
         0},
        {"insert into items values (1, 'one')", isc_info_sql_stmt_insert, 1, 0, 0, 1},
        {"update items set name = 'uno' where id < 3", isc_info_sql_stmt_update, 0, 2, 0, 2},
        {"delete from items where id > 1", isc_info_sql_stmt_delete, 0, 0, 3, 3},
    };
    for (const Case& c : cases) {
        // The type and counts are tied to the exact text, and both the direct and the prepared run
        // below draw on them.
        testclient::StatementScript(client(), c.text, TC_MATCH_EXACT, c.type)
            .counts(c.inserts, c.updates, c.deletes, 0);
        ASSERT_EQ(SQL_SUCCESS, SQLExecDirect(stmt, sqlText(c.text), SQL_NTS))
            << c.text << ": " << stmtStates();
        SQLLEN diagnosed = -9;
        // Record number 0 addresses the diagnostic header. It is read straight after the execution
        // because the next call on the statement, such as SQLRowCount, replaces the header.
        EXPECT_EQ(SQL_SUCCESS, SQLGetDiagField(SQL_HANDLE_STMT, stmt, 0, SQL_DIAG_ROW_COUNT,
                                               &diagnosed, 0, nullptr));
        EXPECT_EQ(c.rows, diagnosed) << c.text;
        EXPECT_EQ(c.rows, rowCount()) << c.text;
        // Zero columns tells an application that there is no result set to fetch; -1 would mean
        // the cell was not written.
        SQLSMALLINT columns = -1;
        EXPECT_EQ(SQL_SUCCESS, SQLNumResultCols(stmt, &columns));
        EXPECT_EQ(0, columns) << c.text;

        // The same handle takes the text again without being closed first, which works because
        // these statements leave no cursor open.
        ASSERT_EQ(SQL_SUCCESS, SQLPrepare(stmt, sqlText(c.text), SQL_NTS)) << c.text;
        ASSERT_EQ(SQL_SUCCESS, SQLExecute(stmt)) << c.text << ": " << stmtStates();
        EXPECT_EQ(c.rows, rowCount()) << c.text;
    }
    // Four texts are prepared twice, once inside SQLExecDirect and once by SQLPrepare: 4 x 2 = 8.
    // A further prepare inside SQLExecute would raise the count.
    EXPECT_EQ(8, client().tc_call_count("isc_dsql_prepare"));
}

TEST_F(EndToEndStatementTest, ResultColumnsAreCountedAndTheCursorCloses)
{
    // Adding 1 to a type code sets the client library's flag for a nullable column.
    testclient::StatementScript(client(), "select id, name from items")
        .column(ISC_SQL_LONG + 1, 0, 0, 4, "ID", "ITEMS")
        .column(ISC_SQL_VARYING + 1, 0, 0, 20, "NAME", "ITEMS")
        .row({"1", "one"});
    ASSERT_EQ(SQL_SUCCESS, SQLPrepare(stmt, sqlText("select id, name from items"), SQL_NTS));
    SQLSMALLINT columns = -1;
    // The count is asked for between prepare and execution, so it has to come from the description
    // of the prepared statement.
    EXPECT_EQ(SQL_SUCCESS, SQLNumResultCols(stmt, &columns));
    EXPECT_EQ(2, columns);
    ASSERT_EQ(SQL_SUCCESS, SQLExecute(stmt)) << stmtStates();
    // There is one result set, so the answer is SQL_NO_DATA, and the cursor is closed on the way.
    // With the cursor still open the next SQLExecute would fail.
    EXPECT_EQ(SQL_NO_DATA, SQLMoreResults(stmt));
    // A cursor closed by SQLMoreResults, and one closed by SQLCloseCursor, execute again.
    ASSERT_EQ(SQL_SUCCESS, SQLExecute(stmt)) << stmtStates();
    EXPECT_EQ(SQL_SUCCESS, SQLCloseCursor(stmt));
    ASSERT_EQ(SQL_SUCCESS, SQLExecute(stmt)) << stmtStates();
    // SQL_CLOSE discards the cursor but keeps the prepared text, which the last SQLExecute needs.
    EXPECT_EQ(SQL_SUCCESS, SQLFreeStmt(stmt, SQL_CLOSE));
    // Cancelling a statement that does nothing changes nothing.
    EXPECT_EQ(SQL_SUCCESS, SQLCancel(stmt));
    ASSERT_EQ(SQL_SUCCESS, SQLExecute(stmt)) << stmtStates();
}

TEST_F(EndToEndStatementTest, AttributesAreReadBackAtTheirWidths)
{
    // The width is the number of bytes the driver may write for the attribute: 8 for an SQLULEN, 4
    // for a 32-bit value.
    struct Case {
        SQLINTEGER attribute;
        SQLULEN value;
        size_t width;
    };
    // The first value needs more than 32 bits: a driver that kept only the low half of 0x100000007
    // would give back 7.
    const Case cases[] = {
        {SQL_ATTR_MAX_ROWS, 0x100000007ULL, 8},
        {SQL_ATTR_ROW_ARRAY_SIZE, 25, 8},
        {SQL_ATTR_PARAMSET_SIZE, 4, 8},
        {SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_STATIC, 8},
        {SQL_ATTR_RETRIEVE_DATA, SQL_RD_OFF, 8},
        {SQL_ATTR_ENABLE_AUTO_IPD, SQL_FALSE, 4},
    };
    for (const Case& c : cases) {
        // For integer attributes the pointer argument carries the value itself, not an address.
        ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, c.attribute,
                                              reinterpret_cast<SQLPOINTER>(c.value), 0))
            << c.attribute << ": " << stmtStates();
        // Sixteen bytes leave 8 or 12 guard bytes behind the value, and the alignment suits an
        // eight-byte store.
        alignas(8) unsigned char cell[16];
        std::memset(cell, fill, sizeof cell);
        SQLINTEGER length = -7;
        ASSERT_EQ(SQL_SUCCESS, SQLGetStmtAttr(stmt, c.attribute, cell, sizeof cell, &length))
            << c.attribute << ": " << stmtStates();
        // Zeroed first, because a width of 4 fills only half of it.
        SQLULEN read = 0;
        std::memcpy(&read, cell, c.width);
        EXPECT_EQ(c.value, read) << c.attribute;
        // With width 4, bytes 4 to 15 must still hold the fill; with width 8, bytes 8 to 15.
        for (size_t n = c.width; n < sizeof cell; ++n)
            EXPECT_EQ(fill, cell[n]) << c.attribute << " byte " << n;
    }
}

TEST_F(EndToEndStatementTest, ApplicationDescriptorServesAsTheArdUntilItIsFreed)
{
    // Kept to check later that the statement returns to this same descriptor.
    SQLHDESC implicitArd = SQL_NULL_HDESC;
    ASSERT_EQ(SQL_SUCCESS, SQLGetStmtAttr(stmt, SQL_ATTR_APP_ROW_DESC, &implicitArd, 0, nullptr));
    ASSERT_NE(nullptr, implicitArd);

    SQLHDESC desc = SQL_NULL_HDESC;
    // An application descriptor belongs to the connection, not to a statement.
    ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_DESC, dbc, &desc))
        << states(SQL_HANDLE_DBC, dbc);
    SQLSMALLINT allocType = 0;
    ASSERT_EQ(SQL_SUCCESS, SQLGetDescField(desc, 0, SQL_DESC_ALLOC_TYPE, &allocType, 0, nullptr));
    EXPECT_EQ(SQL_DESC_ALLOC_USER, allocType);

    // A column described on the descriptor alone.
    SQLINTEGER value = 0;
    SQLLEN indicator = 0;
    // The descriptor stores the addresses of value and indicator, so both variables have to
    // outlive it. One variable serves as length and indicator cell.
    ASSERT_EQ(SQL_SUCCESS, SQLSetDescRec(desc, 1, SQL_C_SLONG, 0, sizeof value, 0, 0, &value,
                                         &indicator, &indicator))
        << states(SQL_HANDLE_DESC, desc);
    ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_APP_ROW_DESC, desc, 0)) << stmtStates();
    SQLHDESC current = SQL_NULL_HDESC;
    ASSERT_EQ(SQL_SUCCESS, SQLGetStmtAttr(stmt, SQL_ATTR_APP_ROW_DESC, &current, 0, nullptr));
    EXPECT_EQ(desc, current);
    SQLSMALLINT count = 0;
    // Setting record 1 raised the count from 0 to 1, and it is read here through the handle the
    // statement reports.
    ASSERT_EQ(SQL_SUCCESS, SQLGetDescField(current, 0, SQL_DESC_COUNT, &count, 0, nullptr));
    EXPECT_EQ(1, count);
    SQLSMALLINT type = 0;
    SQLLEN length = 0;
    SQLCHAR name[8];
    ASSERT_EQ(SQL_SUCCESS, SQLGetDescRec(desc, 1, name, sizeof name, nullptr, &type, nullptr,
                                         &length, nullptr, nullptr, nullptr));
    EXPECT_EQ(SQL_C_SLONG, type);
    EXPECT_EQ(static_cast<SQLLEN>(sizeof value), length);

    // Freed while current: the statement is back on its implicit ARD and works on.
    ASSERT_EQ(SQL_SUCCESS, SQLFreeHandle(SQL_HANDLE_DESC, desc));
    ASSERT_EQ(SQL_SUCCESS, SQLGetStmtAttr(stmt, SQL_ATTR_APP_ROW_DESC, &current, 0, nullptr));
    EXPECT_EQ(implicitArd, current);
    // The row array size is stored in the header of the current ARD. Reading 3 from implicitArd
    // below proves that the statement really writes there, beyond merely reporting that handle.
    EXPECT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE,
                                          reinterpret_cast<SQLPOINTER>(3), 0));
    SQLULEN arraySize = 0;
    ASSERT_EQ(SQL_SUCCESS,
              SQLGetDescField(implicitArd, 0, SQL_DESC_ARRAY_SIZE, &arraySize, 0, nullptr));
    EXPECT_EQ(3u, arraySize);
}

TEST_F(EndToEndStatementTest, RowDescriptorIsCopiedWithoutTheDriversBuffers)
{
    testclient::StatementScript(client(), "select id, name from items")
        .column(ISC_SQL_LONG + 1, 0, 0, 4, "ID", "ITEMS")
        .column(ISC_SQL_VARYING + 1, 0, 0, 20, "NAME", "ITEMS")
        .row({"1", "one"});
    ASSERT_EQ(SQL_SUCCESS, SQLExecDirect(stmt, sqlText("select id, name from items"), SQL_NTS));
    SQLHDESC ird = SQL_NULL_HDESC;
    ASSERT_EQ(SQL_SUCCESS, SQLGetStmtAttr(stmt, SQL_ATTR_IMP_ROW_DESC, &ird, 0, nullptr));
    SQLCHAR text[16];
    SQLINTEGER length = 0;
    // Column 2 is character data, whose literals open with a quote; column 1 is an integer and has
    // an empty prefix.
    ASSERT_EQ(SQL_SUCCESS, SQLGetDescField(ird, 2, SQL_DESC_LITERAL_PREFIX, text, sizeof text,
                                           &length));
    EXPECT_STREQ("'", reinterpret_cast<char*>(text));
    ASSERT_EQ(SQL_SUCCESS, SQLGetDescField(ird, 1, SQL_DESC_LITERAL_PREFIX, text, sizeof text,
                                           &length));
    EXPECT_STREQ("", reinterpret_cast<char*>(text));

    SQLHDESC copy = SQL_NULL_HDESC;
    ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_DESC, dbc, &copy));
    // The target is an application descriptor, so pointers copied into it would later be taken for
    // buffers of the application.
    ASSERT_EQ(SQL_SUCCESS, SQLCopyDesc(ird, copy)) << states(SQL_HANDLE_DESC, copy);
    SQLSMALLINT count = 0;
    ASSERT_EQ(SQL_SUCCESS, SQLGetDescField(copy, 0, SQL_DESC_COUNT, &count, 0, nullptr));
    EXPECT_EQ(2, count);
    for (SQLSMALLINT record = 1; record <= 2; ++record) {
        // Starts at a non-null address, so a null result can only have been written by the call.
        SQLPOINTER pointer = &count;
        ASSERT_EQ(SQL_SUCCESS,
                  SQLGetDescField(copy, record, SQL_DESC_DATA_PTR, &pointer, 0, nullptr));
        EXPECT_EQ(nullptr, pointer) << record;
        pointer = &count;
        ASSERT_EQ(SQL_SUCCESS,
                  SQLGetDescField(copy, record, SQL_DESC_INDICATOR_PTR, &pointer, 0, nullptr));
        EXPECT_EQ(nullptr, pointer) << record;
    }
    // The IRD itself cannot be written.
    EXPECT_EQ(SQL_ERROR, SQLCopyDesc(copy, ird));
    EXPECT_EQ(SQL_SUCCESS, SQLFreeHandle(SQL_HANDLE_DESC, copy));
}

TEST_F(EndToEndStatementTest, ServerErrorsComeBackWithTheirStates)
{
    // The status vector is a list of tags and values: 1 introduces an error code, 4 a number, 2 a
    // string, and 0 ends the list.
    std::vector<ISC_STATUS> truncation = {1, 335544321, 1, 335544914, 1, 335545033, 4, 10, 4, 11,
                                          0};
    const char* text = "insert into items values (2, 'abcdefghijklmnopqrstuvwxyz')";
    testclient::StatementScript(client(), text, TC_MATCH_EXACT, isc_info_sql_stmt_insert);
    // Both execute entry points get the error, so the test does not depend on which of them the
    // driver calls.
    for (const char* entry : {"isc_dsql_execute", "isc_dsql_execute2"})
        ASSERT_EQ(0, client().tc_script_sql_status(entry, text, TC_MATCH_EXACT,
                                                   truncation.data()));
    EXPECT_EQ(SQL_ERROR, SQLExecDirect(stmt, sqlText(text), SQL_NTS));
    std::vector<endtoend::Diagnostic> records = endtoend::diagnostics(SQL_HANDLE_STMT, stmt);
    // The three codes of the vector have to arrive as one record.
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ("22001", records[0].state);
    // The vector holds no -802, so the native code has to be derived from the error codes.
    EXPECT_EQ(-802, records[0].native);

    // A string travels as its address inside a status element; the literal lives as long as the
    // program.
    std::vector<ISC_STATUS> missing = {1, 335544569, 1, 335544436, 4, -204, 1, 335544580, 1,
                                       335544382, 2,
                                       reinterpret_cast<ISC_STATUS>("NO_SUCH"), 0};
    // This error comes at prepare, so SQLPrepare itself has to report it, without waiting for an
    // execution.
    ASSERT_EQ(0, client().tc_script_sql_status("isc_dsql_prepare", "select * from no_such",
                                               TC_MATCH_EXACT, missing.data()));
    EXPECT_EQ(SQL_ERROR, SQLPrepare(stmt, sqlText("select * from no_such"), SQL_NTS));
    EXPECT_EQ("42S02", stmtStates());
}
