// End to end: SQLBulkOperations of the built driver through unixODBC's driver manager, on the
// test client library. SQL_ADD inserts the bound rowset through an INSERT of the result's table:
// every value reaches its own column, with and without SQL_COLUMN_IGNORE, row-wise and
// column-wise, in the transaction declared for it; the statement that runs it goes once whatever
// the order of teardown; SQL_FETCH_BY_BOOKMARK fetches at the bookmark of a static cursor.

#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "tests/support/EndToEndSupport.h"
#include "tests/testclient/TestClientParams.h"

using endtoend::client;
using endtoend::sqlText;
using endtoend::states;

namespace {

// SetUp scripts this text and openResult executes it; sharing one constant keeps the two the same,
// character for character.
const char selectText[] = "select id, name, price from items";

// One parameter value as the library received it, in a readable form: integers (with their
// scale), texts, or NULL.
std::string valueOf(const TcVar& var, const std::string& data)
{
    // An indicator of -1 marks a null. It is tested before the type, because the type still reads
    // as text or integer while the bytes carry no value.
    if (var.has_indicator && var.indicator == -1)
        return "NULL";
    // The lowest bit of the type code only says whether the value may be null; clearing it sends
    // 448 and 449 alike to the varying case.
    switch (var.sqltype & ~1) {
    case ISC_SQL_VARYING: {
        // A varying value starts with a two-byte length and the characters follow it, so the data
        // must hold at least two bytes. Bytes past that length are left out.
        unsigned short length = 0;
        std::memcpy(&length, data.data(), sizeof length);
        return "'" + data.substr(2, length) + "'";
    }
    // Fixed text has no length prefix: the whole data is the value, trailing blanks included.
    case ISC_SQL_TEXT:
        return "'" + data + "'";
    case ISC_SQL_LONG: {
        int value = 0;
        std::memcpy(&value, data.data(), sizeof value);
        std::string digits = std::to_string(value);
        // A negative scale counts the digits after the point: 770 with scale -2 gives "770", the
        // point goes in at 3 - 2 = 1, and the result is 7.70. The number needs at least as many
        // digits as the scale has places.
        if (var.sqlscale < 0)
            digits.insert(digits.size() - static_cast<size_t>(-var.sqlscale), ".");
        return digits;
    }
    // An unexpected type comes out as its number, so a comparison fails with the type in its
    // message and not with misread bytes.
    default:
        return "<type " + std::to_string(var.sqltype) + ">";
    }
}

// One run of a prepared statement as the library saw it: the text given at prepare, the
// transaction handle passed to the execute, and the parameters in order, already made readable by
// valueOf.
struct Execution {
    std::string sql;
    isc_tr_handle transaction;
    std::vector<std::string> values;
};

// Each test gets a fresh connection and one statement. SetUp scripts the select and the INSERT
// texts the tests lead to; a test opens the result, binds buffers and calls SQLBulkOperations,
// then reads from the client's call log what reached the library. The checks therefore look at the
// texts, values and transactions sent, not at stored rows.
class EndToEndBulkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testclient::strictParameters(client(), true);
        ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env));
        // The version has to be set before a connection handle is allocated on the environment;
        // the driver manager refuses the allocation otherwise.
        ASSERT_EQ(SQL_SUCCESS, SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION,
                                             reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0));
        ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc));
        std::string in = endtoend::driverConnectString("/data/bulk.db");
        ASSERT_EQ(SQL_SUCCESS, SQLDriverConnect(dbc, nullptr, sqlText(in.c_str()), SQL_NTS,
                                                nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT))
            << states(SQL_HANDLE_DBC, dbc);
        ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt));

        // Two rows with ids 1 and 2, so that a test can tell from the id which position a fetch
        // reached. The added 1 in a type code marks the column as nullable.
        testclient::StatementScript(client(), selectText)
            .column(ISC_SQL_LONG, 0, 0, 4, "ID", "ITEMS")
            .column(ISC_SQL_VARYING + 1, 0, 4, 80, "NAME", "ITEMS")
            .column(ISC_SQL_LONG + 1, -2, 1, 4, "PRICE", "ITEMS")
            .row({"1", "one", "1.50"})
            .row({"2", "two", "2.25"});
        // One script for each column list the tests produce: all three columns, without the name,
        // without the price, and the id alone. The parameters stand in the order of the columns in
        // the text.
        scriptInsert("INSERT INTO \"ITEMS\"( \"ID\", \"NAME\", \"PRICE\") values (?, ?, ?)",
                     {param(ISC_SQL_LONG, 0, 0, 4), param(ISC_SQL_VARYING + 1, 0, 4, 80),
                      param(ISC_SQL_LONG + 1, -2, 1, 4)});
        scriptInsert("INSERT INTO \"ITEMS\"( \"ID\", \"PRICE\") values (?, ?)",
                     {param(ISC_SQL_LONG, 0, 0, 4), param(ISC_SQL_LONG + 1, -2, 1, 4)});
        scriptInsert("INSERT INTO \"ITEMS\"( \"ID\", \"NAME\") values (?, ?)",
                     {param(ISC_SQL_LONG, 0, 0, 4), param(ISC_SQL_VARYING + 1, 0, 4, 80)});
        scriptInsert("INSERT INTO \"ITEMS\"( \"ID\") values (?)", {param(ISC_SQL_LONG, 0, 0, 4)});
    }

    // Handles go from the innermost outwards, as a connection cannot be freed while connected nor
    // an environment while it has connections. The null checks matter: SetUp may have stopped half
    // way, and the teardown test gives up its statement itself.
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

    // Describes a parameter by type, scale, subtype and length only; the name fields stay empty.
    static TcColumn param(short type, short scale, short subtype, short length)
    {
        return TcColumn{type, scale, subtype, length, "", "", "", ""};
    }

    // Registers one INSERT text with its parameters. The match is exact, so a change in the
    // driver's spacing or quoting of the text needs the same change here. A failing ASSERT leaves
    // only this helper, but googletest then skips the test body, since SetUp has recorded a fatal
    // failure.
    void scriptInsert(const char* text, const std::vector<TcColumn>& params)
    {
        int id = client().tc_sql_script(text, TC_MATCH_EXACT, isc_info_sql_stmt_insert);
        ASSERT_GT(id, 0);
        for (const TcColumn& p : params)
            ASSERT_EQ(0, client().tc_sql_add_param(id, &p));
        client().tc_sql_counts(id, 1, 0, 0, 0);
    }

    std::string stmtStates() { return states(SQL_HANDLE_STMT, stmt); }

    // Every execution of a prepared statement in the call log, in order, with its text.
    std::vector<Execution> executions()
    {
        // Maps a statement handle to the text last prepared on it. The log is replayed in order
        // because a handle value can come back after a free, and an execute must get the text that
        // was current at that moment.
        std::map<unsigned int, std::string> prepared;
        std::vector<Execution> out;
        for (int index = 0; index < client().tc_call_count(nullptr); ++index) {
            TcCall call = client().call(index);
            std::string name = call.name;
            if (name == "isc_dsql_prepare") {
                prepared[call.stmt_out] = client().callString(index, 0);
            } else if (name == "isc_dsql_execute" || name == "isc_dsql_execute2") {
                // The execute carries no text of its own, only the handle. A handle with no
                // prepare in the log gets an empty text.
                Execution execution{prepared[call.stmt_in], call.tr_in, {}};
                TcVar var{};
                for (int k = 0; client().tc_call_var(index, k, &var); ++k) {
                    // The first call, without a buffer, only asks for the length; the second
                    // copies the bytes. A length of zero or less leaves the data empty.
                    int length = client().tc_call_var_data(index, k, nullptr, 0);
                    std::string data(static_cast<size_t>(length > 0 ? length : 0), '\0');
                    if (length > 0)
                        client().tc_call_var_data(index, k, &data[0], length);
                    execution.values.push_back(valueOf(var, data));
                }
                out.push_back(execution);
            }
        }
        return out;
    }

    // The executions of INSERTs, as "text: value, value".
    std::vector<std::string> inserts()
    {
        std::vector<std::string> out;
        for (const Execution& e : executions()) {
            // Drops the select that opened the result and other statements; the comparison is
            // case-sensitive and looks at the first six characters only.
            if (e.sql.compare(0, 6, "INSERT") != 0)
                continue;
            // Each value follows the colon after one blank, so a run with id 5 alone ends in
            // "values (?): 5".
            std::string line = e.sql + ":";
            for (const std::string& value : e.values)
                line += " " + value;
            out.push_back(line);
        }
        return out;
    }

    // Opens the scripted result with the given cursor. The statement must have no open cursor, as
    // ODBC does not let these attributes change under one. Both are set on each call, so an
    // earlier choice on the same statement does not carry over.
    void openResult(SQLULEN cursorType = SQL_CURSOR_STATIC, bool bookmarks = false)
    {
        ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE,
                                              reinterpret_cast<SQLPOINTER>(cursorType), 0));
        ASSERT_EQ(SQL_SUCCESS,
                  SQLSetStmtAttr(stmt, SQL_ATTR_USE_BOOKMARKS,
                                 reinterpret_cast<SQLPOINTER>(bookmarks ? SQL_UB_VARIABLE
                                                                        : SQL_UB_OFF),
                                 0));
        ASSERT_EQ(SQL_SUCCESS, SQLExecDirect(stmt, sqlText(selectText), SQL_NTS)) << stmtStates();
    }

    // Built with the fixture object before SetUp and destroyed with it after TearDown, so the
    // calls made while the handles are freed still fall within its life.
    testclient::TestClientReset reset{client()};
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
};

// A rowset bound row-wise.
struct Item {
    // Each value sits beside its own indicator. The driver is given the addresses in the first
    // item and steps by sizeof(Item) for both, so values and indicators must stay inside this one
    // struct.
    SQLINTEGER id;
    SQLLEN idIndicator;
    char name[24];
    SQLLEN nameIndicator;
    char price[12];
    SQLLEN priceIndicator;
};

}  // namespace

// Adds the same three bound items three times: whole, with the name ignored, and with the price
// ignored. That makes nine executions in the log, three for each call.
TEST_F(EndToEndBulkTest, RowsAreAddedAndIgnoredColumnsAreLeftOut)
{
    openResult();
    // The third price has text in its buffer but a null indicator: the indicator has to win, and
    // NULL is expected in place of '9.90'.
    Item items[3] = {{7, 0, "seven", SQL_NTS, "7.70", SQL_NTS},
                     {8, 0, "eight", SQL_NTS, "8.80", SQL_NTS},
                     {9, 0, "nine", SQL_NTS, "9.90", SQL_NULL_DATA}};
    // Any value other than SQL_BIND_BY_COLUMN is taken as the row size in bytes. It must be the
    // size of the whole struct, padding included, or the second and third rows are read from the
    // wrong place.
    ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_ROW_BIND_TYPE,
                                          reinterpret_cast<SQLPOINTER>(sizeof(Item)), 0));
    ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE,
                                          reinterpret_cast<SQLPOINTER>(3), 0));
    ASSERT_EQ(SQL_SUCCESS,
              SQLBindCol(stmt, 1, SQL_C_SLONG, &items[0].id, 0, &items[0].idIndicator));
    ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 2, SQL_C_CHAR, items[0].name, sizeof items[0].name,
                                      &items[0].nameIndicator));
    ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 3, SQL_C_CHAR, items[0].price,
                                      sizeof items[0].price, &items[0].priceIndicator));
    ASSERT_EQ(SQL_SUCCESS, SQLBulkOperations(stmt, SQL_ADD)) << stmtStates();
    const char all[] = "INSERT INTO \"ITEMS\"( \"ID\", \"NAME\", \"PRICE\") values (?, ?, ?):";
    // The prices go as the application's text, for the server to convert.
    EXPECT_EQ((std::vector<std::string>{std::string(all) + " 7 'seven' '7.70'",
                                        std::string(all) + " 8 'eight' '8.80'",
                                        std::string(all) + " 9 'nine' NULL"}),
              inserts());

    // The name ignored: each value goes to its own column.
    for (Item& item : items)
        item.nameIndicator = SQL_COLUMN_IGNORE;
    ASSERT_EQ(SQL_SUCCESS, SQLBulkOperations(stmt, SQL_ADD)) << stmtStates();
    // Then the price: the next call builds its own column list.
    for (Item& item : items) {
        // The name has to be put back to SQL_NTS, or both columns would be left out and only the
        // id inserted.
        item.nameIndicator = SQL_NTS;
        item.priceIndicator = SQL_COLUMN_IGNORE;
    }
    // A new id in the last item sets this call's rows apart from those of the call before: 10 is
    // expected with 'nine', not 9.
    items[2].id = 10;
    ASSERT_EQ(SQL_SUCCESS, SQLBulkOperations(stmt, SQL_ADD)) << stmtStates();
    // The log still holds the first call's three inserts, which were checked above, so the
    // comparison starts at the fourth. The size is asserted first because the iterator begin() + 3
    // relies on it.
    std::vector<std::string> done = inserts();
    ASSERT_EQ(9u, done.size());
    const char noName[] = "INSERT INTO \"ITEMS\"( \"ID\", \"PRICE\") values (?, ?):";
    const char noPrice[] = "INSERT INTO \"ITEMS\"( \"ID\", \"NAME\") values (?, ?):";
    EXPECT_EQ((std::vector<std::string>{std::string(noName) + " 7 '7.70'",
                                        std::string(noName) + " 8 '8.80'",
                                        std::string(noName) + " 9 NULL",
                                        std::string(noPrice) + " 7 'seven'",
                                        std::string(noPrice) + " 8 'eight'",
                                        std::string(noPrice) + " 10 'nine'"}),
              std::vector<std::string>(done.begin() + 3, done.end()));
    // The cursor stays where it was: the rows of the result are still fetched from the start.
    ASSERT_EQ(SQL_SUCCESS, SQLFetchScroll(stmt, SQL_FETCH_FIRST, 0)) << stmtStates();
    // The fetch writes into the same bound items, so 7 and 8 give way to 1 and 2. The result has
    // only two rows, which is why the third item is not looked at.
    EXPECT_EQ(1, items[0].id);
    EXPECT_EQ(2, items[1].id);
}

// No bind type is set, so the default, column-wise binding, applies: each column has its own array
// and its own indicator array.
TEST_F(EndToEndBulkTest, ColumnWiseArraysAreAddedRowByRow)
{
    openResult();
    SQLINTEGER ids[2] = {21, 22};
    SQLLEN idIndicators[2] = {0, 0};
    char names[2][8] = {"a", "bb"};
    SQLLEN nameIndicators[2] = {SQL_NTS, SQL_NULL_DATA};
    ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE,
                                          reinterpret_cast<SQLPOINTER>(2), 0));
    ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 1, SQL_C_SLONG, ids, 0, idIndicators));
    // The length given is that of one element, 8, and also the step between rows: the second name
    // is read at names + 8. The second indicator makes that row's name NULL although the buffer
    // holds "bb".
    ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 2, SQL_C_CHAR, names, sizeof names[0],
                                      nameIndicators));
    // The price is bound to nothing: it is not inserted.
    ASSERT_EQ(SQL_SUCCESS, SQLBulkOperations(stmt, SQL_ADD)) << stmtStates();
    const char noPrice[] = "INSERT INTO \"ITEMS\"( \"ID\", \"NAME\") values (?, ?):";
    EXPECT_EQ((std::vector<std::string>{std::string(noPrice) + " 21 'a'",
                                        std::string(noPrice) + " 22 NULL"}),
              inserts());
}

// Runs one insert in each autocommit mode on the same connection and follows its transaction
// handle through the log, from the start to the commit that ends or retains it.
TEST_F(EndToEndBulkTest, TheInsertRunsInItsOwnTransactionCommittedWithAutocommit)
{
    struct Case {
        SQLULEN autocommit;
        bool committedAtOnce;
    };
    for (const Case& c : {Case{SQL_AUTOCOMMIT_ON, true}, Case{SQL_AUTOCOMMIT_OFF, false}}) {
        SCOPED_TRACE(c.autocommit);
        ASSERT_EQ(SQL_SUCCESS, SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT,
                                                 reinterpret_cast<SQLPOINTER>(c.autocommit), 0));
        openResult();
        SQLINTEGER id = 5;
        // The name is bound but ignored and the price is not bound at all; both leave the list, so
        // the id is the only column in the expected text.
        SQLLEN idIndicator = 0, ignored = SQL_COLUMN_IGNORE;
        char name[8] = "x";
        ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 1, SQL_C_SLONG, &id, 0, &idIndicator));
        ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 2, SQL_C_CHAR, name, sizeof name, &ignored));
        // Taken just before the operation, so that commit number commits + 1 is the first one made
        // after it.
        int commits = client().tc_call_count("isc_commit_transaction");
        ASSERT_EQ(SQL_SUCCESS, SQLBulkOperations(stmt, SQL_ADD)) << stmtStates();
        std::vector<Execution> done = executions();
        ASSERT_FALSE(done.empty());
        // The insert is the last execution so far; the select, and on the second pass the first
        // pass's statements, come before it.
        isc_tr_handle used = done.back().transaction;
        EXPECT_EQ("INSERT INTO \"ITEMS\"( \"ID\") values (?)", done.back().sql);
        // The transaction is the one declared for the insert: read-write, read committed,
        // without record versions, no wait.
        int started = -1;
        // Calls are found by a number that starts at 1. The search runs to the end and keeps the
        // last start that returned this handle, since a handle value may have been used before.
        for (int k = 1; k <= client().tc_call_count("isc_start_transaction"); ++k) {
            int index = client().tc_find_call("isc_start_transaction", k);
            if (client().call(index).tr_out == used)
                started = index;
        }
        if (c.committedAtOnce) {
            ASSERT_GE(started, 0);
            std::vector<unsigned char> tpb = client().callBlock(started, 0);
            // Looks for each option anywhere in the parameter block; the order of the options is
            // not checked.
            for (unsigned char item : {isc_tpb_write, isc_tpb_read_committed,
                                       isc_tpb_no_rec_version, isc_tpb_nowait})
                EXPECT_NE(tpb.end(), std::find(tpb.begin(), tpb.end(), item)) << int(item);
            EXPECT_EQ(commits + 1, client().tc_call_count("isc_commit_transaction"));
            int commit = client().tc_find_call("isc_commit_transaction", commits + 1);
            EXPECT_EQ(used, client().call(commit).tr_in);
        } else {
            // The rows wait in the connection's transaction for the application's commit
            // (which retains the transaction while the result's cursor is open).
            EXPECT_EQ(commits, client().tc_call_count("isc_commit_transaction"));
            // Counted before SQLEndTran, so that a retaining commit found under the next number
            // belongs to this call.
            int retained = client().tc_call_count("isc_commit_retaining");
            ASSERT_EQ(SQL_SUCCESS, SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT));
            // Either kind of commit will do: a negative index means there was no new full commit,
            // and the retaining one is looked up instead. Both must name the insert's transaction.
            int commit = client().tc_find_call("isc_commit_transaction", commits + 1);
            if (commit < 0)
                commit = client().tc_find_call("isc_commit_retaining", retained + 1);
            ASSERT_GE(commit, 0);
            EXPECT_EQ(used, client().call(commit).tr_in);
        }
        // The bound variables end with this pass, while the statement would keep their addresses.
        // The cursor is closed as well, since openResult sets cursor attributes on the next pass.
        ASSERT_EQ(SQL_SUCCESS, SQLFreeStmt(stmt, SQL_UNBIND));
        ASSERT_EQ(SQL_SUCCESS, SQLCloseCursor(stmt));
    }
}

TEST_F(EndToEndBulkTest, FailuresAreReportedOnTheStatement)
{
    openResult();
    SQLINTEGER id = 5;
    SQLLEN idIndicator = 0;
    char name[8] = "x";
    SQLLEN nameIndicator = SQL_NTS;
    char price[8] = "1.00";
    SQLLEN priceIndicator = SQL_NTS;
    ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 1, SQL_C_SLONG, &id, 0, &idIndicator));
    ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 2, SQL_C_CHAR, name, sizeof name, &nameIndicator));
    ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 3, SQL_C_CHAR, price, sizeof price, &priceIndicator));
    // A key already there: the server refuses the insert.
    ISC_STATUS duplicate[] = {isc_arg_gds, 335544665, isc_arg_end};
    // The error is scripted for both execute entry points, so the test does not depend on which
    // one the driver uses. The substring matches whatever column list follows.
    for (const char* entry : {"isc_dsql_execute", "isc_dsql_execute2"})
        client().tc_script_sql_status(entry, "INSERT INTO \"ITEMS\"", TC_MATCH_SUBSTRING,
                                      duplicate);
    EXPECT_EQ(SQL_ERROR, SQLBulkOperations(stmt, SQL_ADD));
    // The text of the records starts with the first SQLSTATE, five characters long; 23000 is the
    // integrity constraint violation.
    EXPECT_EQ("23000", stmtStates().substr(0, 5)) << stmtStates();

    // Other operations.
    EXPECT_EQ(SQL_ERROR, SQLBulkOperations(stmt, SQL_UPDATE_BY_BOOKMARK));
    // IM001 says that the driver does not support the function. The earlier 23000 cannot linger
    // here, because a new call on the statement clears its records.
    EXPECT_EQ("IM001", stmtStates().substr(0, 5));
}

TEST_F(EndToEndBulkTest, FetchByBookmarkNeedsAStaticCursor)
{
    openResult(SQL_CURSOR_STATIC, true);
    SQLINTEGER id = 0;
    ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 1, SQL_C_SLONG, &id, 0, nullptr));
    // Bookmark 2 stands for the second scripted row, whose id is 2. The attribute holds the
    // variable's address, not its value, so the variable must live until the fetch.
    SQLINTEGER bookmark = 2;
    ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_FETCH_BOOKMARK_PTR, &bookmark, 0));
    ASSERT_EQ(SQL_SUCCESS, SQLBulkOperations(stmt, SQL_FETCH_BY_BOOKMARK)) << stmtStates();
    EXPECT_EQ(2, id);

    ASSERT_EQ(SQL_SUCCESS, SQLCloseCursor(stmt));
    // Reopened forward-only and, by the default argument, without bookmarks: the same operation
    // must now be refused.
    openResult(SQL_CURSOR_FORWARD_ONLY);
    EXPECT_EQ(SQL_ERROR, SQLBulkOperations(stmt, SQL_FETCH_BY_BOOKMARK));
    EXPECT_EQ("IM001", stmtStates().substr(0, 5));
}

// The statement that runs the INSERT goes once, whatever goes first.
TEST_F(EndToEndBulkTest, TeardownInAnyOrderEndsTheInsertStatementOnce)
{
    enum Order { disconnectFirst, freeStatementFirst, closeCursorFirst };
    for (Order order : {disconnectFirst, freeStatementFirst, closeCursorFirst}) {
        SCOPED_TRACE(order);
        // Each pass ends with no statement, so the second and third allocate a new one on the
        // connection.
        if (!stmt) {
            ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt));
        }
        openResult();
        SQLINTEGER id = 31;
        SQLLEN idIndicator = 0;
        ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 1, SQL_C_SLONG, &id, 0, &idIndicator));
        ASSERT_EQ(SQL_SUCCESS, SQLBulkOperations(stmt, SQL_ADD)) << stmtStates();
        // Counted after the insert has run, so that only the frees caused by the teardown are
        // measured.
        int frees = client().tc_call_count("isc_dsql_free_statement");
        switch (order) {
        case disconnectFirst:
            ASSERT_EQ(SQL_SUCCESS, SQLDisconnect(dbc));
            // SQLDisconnect frees the connection's statements too. The handle is dead from here on
            // and is cleared, so that neither the next pass nor TearDown uses it.
            stmt = SQL_NULL_HSTMT;
            {
                // The block confines the string to this case, as C++ forbids jumping to a later
                // label past its initialization. The reconnection gives the next orders a live
                // connection.
                std::string in = endtoend::driverConnectString("/data/bulk.db");
                ASSERT_EQ(SQL_SUCCESS,
                          SQLDriverConnect(dbc, nullptr, sqlText(in.c_str()), SQL_NTS, nullptr, 0,
                                           nullptr, SQL_DRIVER_NOPROMPT));
            }
            break;
        case freeStatementFirst:
            ASSERT_EQ(SQL_SUCCESS, SQLFreeHandle(SQL_HANDLE_STMT, stmt));
            stmt = SQL_NULL_HSTMT;
            break;
        case closeCursorFirst:
            // Here the cursor is already closed when the statement is freed, so the free must
            // still release both server statements.
            ASSERT_EQ(SQL_SUCCESS, SQLCloseCursor(stmt));
            ASSERT_EQ(SQL_SUCCESS, SQLFreeHandle(SQL_HANDLE_STMT, stmt));
            stmt = SQL_NULL_HSTMT;
            break;
        }
        // Both server statements were freed: the select's and the insert's.
        EXPECT_LE(frees + 2, client().tc_call_count("isc_dsql_free_statement"));
    }
}
