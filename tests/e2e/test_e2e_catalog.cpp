// End to end: the catalog functions of the built driver through unixODBC's driver manager, on the
// test client library answering the catalog queries as a real server would. Each result is
// fetched whole (every column of every row, read as text) and compared; the column names come
// from SQLDescribeCol. Then the types that SQLColumns, SQLDescribeCol, SQLColAttribute and
// SQLGetTypeInfo report for one column of each server type are compared with each other.

#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/CatalogScripts.h"
#include "tests/support/EndToEndSupport.h"

using endtoend::client;
using endtoend::sqlText;
using endtoend::states;

namespace cs = catalogscripts;

namespace {

using Row = std::vector<std::string>;
using Rows = std::vector<Row>;

// Stands for a null cell in expected and fetched rows. It keeps null apart from an empty text,
// which several results use for the catalog name.
const std::string N = "<NULL>";

// Names go into the scripts padded, while the expected rows hold them bare, so a comparison also
// proves that the driver trims them.
std::string pad(const std::string& name)
{
    return cs::padded(name);
}

// A test scripts the rows that the system tables would return, calls a catalog function, and
// compares the fetched text with the rows an application should see. The handles are made by
// connect and released by disconnect, so that a test can change the ODBC version in between.
class EndToEndCatalogTest : public ::testing::Test {
protected:
    void SetUp() override { connect(SQL_OV_ODBC3); }

    // Expects all three handles to be null, as it overwrites them: call disconnect first when a
    // connection is open. The version goes on the environment, so changing it takes a new
    // environment and not just a new connection.
    void connect(SQLULEN version)
    {
        ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env));
        ASSERT_EQ(SQL_SUCCESS, SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION,
                                             reinterpret_cast<SQLPOINTER>(version), 0));
        ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc));
        std::string in = endtoend::driverConnectString("/data/catalog.db");
        // An ODBC 2 application is told that the driver is an ODBC 3 one (a warning).
        ASSERT_TRUE(SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, sqlText(in.c_str()), SQL_NTS,
                                                   nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT)))
            << states(SQL_HANDLE_DBC, dbc);
        ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt))
            << states(SQL_HANDLE_DBC, dbc);
    }

    // Frees from the statement outwards and then clears the handles. A second call finds nothing
    // to do, which lets a test disconnect on its own and TearDown run afterwards.
    void disconnect()
    {
        if (stmt)
            SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        if (dbc) {
            SQLDisconnect(dbc);
            SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        }
        if (env)
            SQLFreeHandle(SQL_HANDLE_ENV, env);
        stmt = dbc = env = nullptr;
    }

    void TearDown() override { disconnect(); }

    // The statement's records, with their messages.
    std::string stmtStates()
    {
        std::string out;
        // One line for each record, beginning with its SQLSTATE, so the first five characters of
        // the result are the state of the first record.
        for (const endtoend::Diagnostic& record : endtoend::diagnostics(SQL_HANDLE_STMT, stmt))
            out += record.state + " " + record.message + "\n";
        return out;
    }

    std::vector<std::string> columnNames()
    {
        SQLSMALLINT count = 0;
        EXPECT_EQ(SQL_SUCCESS, SQLNumResultCols(stmt, &count));
        std::vector<std::string> names;
        for (SQLUSMALLINT c = 1; c <= count; ++c) {
            // Zeroed, so that a failing call yields an empty name rather than stray bytes. A name
            // of 64 characters or more would be cut and reported as SQL_SUCCESS_WITH_INFO, which
            // fails the check.
            SQLCHAR name[64] = {};
            EXPECT_EQ(SQL_SUCCESS, SQLDescribeCol(stmt, c, name, sizeof name, nullptr, nullptr,
                                                  nullptr, nullptr, nullptr));
            names.emplace_back(reinterpret_cast<char*>(name));
        }
        return names;
    }

    // Every row of the open result, each column read as text.
    Rows fetchAll()
    {
        SQLSMALLINT count = 0;
        EXPECT_EQ(SQL_SUCCESS, SQLNumResultCols(stmt, &count));
        Rows rows;
        SQLRETURN answer;
        // Only a plain success continues the loop. A warning ends it just as an error does, and
        // the check for SQL_NO_DATA after the loop then reports it.
        while ((answer = SQLFetch(stmt)) == SQL_SUCCESS) {
            Row row;
            for (SQLUSMALLINT c = 1; c <= count; ++c) {
                // Values are expected to fit whole: the string below takes its length from the
                // indicator, which gives the full length of the value even when the buffer is
                // smaller.
                char value[600];
                SQLLEN indicator = 0;
                EXPECT_EQ(SQL_SUCCESS, SQLGetData(stmt, c, SQL_C_CHAR, value, sizeof value,
                                                  &indicator))
                    << "column " << c << ": " << stmtStates();
                // Null is tested first, because SQL_NULL_DATA is negative and would turn into a
                // huge size in the conversion below.
                row.push_back(indicator == SQL_NULL_DATA
                                  ? N
                                  : std::string(value, static_cast<size_t>(indicator)));
            }
            rows.push_back(row);
        }
        EXPECT_EQ(SQL_NO_DATA, answer) << stmtStates();
        // Done with the result, as applications are before they use the statement again.
        EXPECT_EQ(SQL_SUCCESS, SQLCloseCursor(stmt));
        return rows;
    }

    // The text of the last statement the server prepared.
    std::string lastPrepared()
    {
        // Calls are numbered from 1, so the count is also the number of the last one. At least one
        // statement must have been prepared.
        int count = client().tc_call_count("isc_dsql_prepare");
        return client().callString(client().tc_find_call("isc_dsql_prepare", count), 0);
    }

    void expectRows(const Rows& expected, const Rows& actual)
    {
        // Stops here on a different number of rows, as the loop indexes both lists by the same r.
        // Comparing row by row makes a failure name the row.
        ASSERT_EQ(expected.size(), actual.size());
        for (size_t r = 0; r < expected.size(); ++r)
            EXPECT_EQ(expected[r], actual[r]) << "row " << r;
    }

    SQLLEN rowCount()
    {
        // Starts from a value that is neither a count nor the -1 of an unknown count, so a call
        // that leaves the cell alone shows up.
        SQLLEN rows = -9;
        EXPECT_EQ(SQL_SUCCESS, SQLRowCount(stmt, &rows)) << stmtStates();
        return rows;
    }

    // As a member it exists before SetUp connects and goes only after TearDown has disconnected.
    testclient::TestClientReset reset{client()};
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
};

}  // namespace

// Covers the ordinary listing first, then the special argument forms of SQLTables that list table
// types, schemas and catalogs.
TEST_F(EndToEndCatalogTest, TablesOfEveryKind)
{
    // The type is derived from other cells: the system flag "1" gives SYSTEM TABLE, view source
    // that is not null ("blr") gives VIEW, and neither leaves TABLE. The owner SYSDBA is returned
    // by the server, yet TABLE_SCHEM is expected to be null.
    cs::script(client(), cs::tables(),
               {{"", pad("SYSDBA").c_str(), pad("RDB$RELATIONS").c_str(), "TABLE", nullptr, "1",
                 nullptr, nullptr},
                {"", pad("SYSDBA").c_str(), pad("ITEMS").c_str(), "TABLE", nullptr, "0", nullptr,
                 "Things we sell"},
                {"", pad("SYSDBA").c_str(), pad("ITEM_VIEW").c_str(), "TABLE", nullptr, "0",
                 "blr", nullptr}});
    ASSERT_EQ(SQL_SUCCESS, SQLTables(stmt, nullptr, 0, nullptr, 0, sqlText("%"), SQL_NTS,
                                     nullptr, 0))
        << stmtStates();
    EXPECT_EQ((std::vector<std::string>{"TABLE_CAT", "TABLE_SCHEM", "TABLE_NAME", "TABLE_TYPE",
                                        "REMARKS"}),
              columnNames());
    // The count is asked before the first fetch, so it cannot come from the rows the application
    // has read.
    EXPECT_EQ(3, rowCount());
    expectRows({{"", N, "RDB$RELATIONS", "SYSTEM TABLE", N},
                {"", N, "ITEMS", "TABLE", "Things we sell"},
                {"", N, "ITEM_VIEW", "VIEW", N}},
               fetchAll());
    // The pattern reaches the server as a LIKE with an escape character, so an application can ask
    // for a literal underscore or percent sign. The doubled backslash is a single one in the SQL.
    EXPECT_NE(std::string::npos,
              lastPrepared().find("tbl.rdb$relation_name like '%' ESCAPE '\\'"));

    // The three enumerations of ODBC: the table types, the schemas, the catalogs.
    cs::script(client(), cs::tableTypes(), {{nullptr, nullptr, nullptr, "SYSTEM TABLE", nullptr}});
    // Empty names with "%" as the type ask for the list of types. The script returns only SYSTEM
    // TABLE, while three rows are expected: TABLE and VIEW are added by the driver.
    ASSERT_EQ(SQL_SUCCESS, SQLTables(stmt, sqlText(""), SQL_NTS, sqlText(""), SQL_NTS,
                                     sqlText(""), SQL_NTS, sqlText("%"), SQL_NTS))
        << stmtStates();
    expectRows({{N, N, N, "SYSTEM TABLE", N}, {N, N, N, "TABLE", N}, {N, N, N, "VIEW", N}},
               fetchAll());

    // The schema list is told from the other enumerations by its varchar(7) catalog column. It has
    // the same five columns as the type list, so their description is reused.
    cs::script(client(),
               {"select distinct cast (NULL as varchar(7)) as table_cat", cs::tableTypes().columns},
               {{nullptr, pad("BOB").c_str(), nullptr, nullptr, nullptr},
                {nullptr, pad("SYSDBA").c_str(), nullptr, nullptr, nullptr}});
    ASSERT_EQ(SQL_SUCCESS, SQLTables(stmt, sqlText(""), SQL_NTS, sqlText("%"), SQL_NTS,
                                     sqlText(""), SQL_NTS, nullptr, 0))
        << stmtStates();
    expectRows({{N, "BOB", N, N, N}, {N, "SYSDBA", N, N, N}}, fetchAll());

    // The text to match spans a line break of the driver's query. It needs both casts, since the
    // varchar(255) catalog column is what sets this query apart from the schema one.
    cs::script(client(),
               {"as varchar(255)) as table_cat,\ncast (NULL as varchar(31)) as table_schem",
                cs::tableTypes().columns},
               {{"", nullptr, nullptr, nullptr, nullptr}});
    ASSERT_EQ(SQL_SUCCESS, SQLTables(stmt, sqlText("%"), SQL_NTS, sqlText(""), SQL_NTS,
                                     sqlText(""), SQL_NTS, nullptr, 0))
        << stmtStates();
    expectRows({{"", N, N, N, N}}, fetchAll());
    // RDB$DATABASE has exactly one row, which makes it a source for a single constant row.
    EXPECT_NE(std::string::npos, lastPrepared().find("from rdb$database tbl"));
}

TEST_F(EndToEndCatalogTest, ColumnsOfATable)
{
    // One column of the table, as the system tables store it and as SQLColumns must report it. The
    // raw values are texts because the scripted rows are given as text; nullptr is a null cell.
    struct Field {
        const char* name;
        // The server's type code does not settle the ODBC type alone: 8 with subtype 0 is INTEGER,
        // and 8 with subtype 1 is NUMERIC.
        const char* type;
        const char* subType;
        // Counted in characters, while length below counts bytes: NAME has 20 characters in 80
        // bytes, which become COLUMN_SIZE 20 and CHAR_OCTET_LENGTH 80.
        const char* characterLength;
        const char* characterSet;
        // Stored as a negative power of ten: PRICE has -2 and is reported with 2 decimal digits.
        const char* scale;
        const char* length;
        // When present it becomes the column size: PRICE has 9, and its buffer length is 9 + 2 =
        // 11, which leaves room for the sign and the point.
        const char* precision;
        // "1" gives NULLABLE 0 and IS_NULLABLE NO, as for ID; a null cell means that the column
        // accepts nulls.
        const char* notNull;
        // Holds the clause with its keyword, whereas COLUMN_DEF holds the bare value: "DEFAULT
        // 'none'" becomes 'none', quotes kept.
        const char* ownDefault;
        Row expected;  // DATA_TYPE .. CHAR_OCTET_LENGTH, then IS_NULLABLE
    };
    // clang-format off
    const std::vector<Field> fields = {
        {"ID", "8", "0", nullptr, nullptr, "0", "4", nullptr, "1", "DEFAULT 0",
         {"4", "INTEGER", "10", "4", "0", "10", "0", N, "0", "4", N, N, "NO"}},
        {"PRICE", "8", "1", nullptr, nullptr, "-2", "4", "9", nullptr, nullptr,
         {"2", "NUMERIC", "9", "11", "2", "10", "1", N, N, "2", N, N, "YES"}},
        {"NAME", "37", "0", "20", "4", "0", "80", nullptr, nullptr, "DEFAULT 'none'",
         {"-9", "VARCHAR", "20", "80", N, N, "1", N, "'none'", "-9", N, "80", "YES"}},
        {"BORN", "12", "0", nullptr, nullptr, "0", "4", nullptr, nullptr, nullptr,
         {"91", "DATE", "10", "6", N, N, "1", N, N, "9", "1", N, "YES"}},
        {"STAMP", "35", "0", nullptr, nullptr, "0", "8", nullptr, nullptr, nullptr,
         {"93", "TIMESTAMP", "24", "16", "4", N, "1", N, N, "9", "3", N, "YES"}},
        {"NOTES", "261", "1", nullptr, "4", "0", "8", nullptr, nullptr, nullptr,
         {"-1", "BLOB SUB_TYPE TEXT", "2147483647", "2147483647", N, N, "1", N, N, "-1",
          N, N, "YES"}},
        {"BIG", "16", "0", nullptr, nullptr, "0", "8", nullptr, nullptr, nullptr,
         {"-5", "BIGINT", "18", "20", "0", "10", "1", N, N, "-5", N, N, "YES"}},
    };
    // clang-format on
    std::vector<std::vector<std::string>> keep;
    std::vector<cs::TextRow> rows;
    for (size_t i = 0; i < fields.size(); ++i) {
        const Field& f = fields[i];
        // The rows below are built from pointers into these strings, so keep must stay alive until
        // the script has been made. When keep grows, its inner vectors are moved and their strings
        // stay where they are, so earlier pointers remain good.
        keep.push_back({pad("SYSDBA"), pad("ITEMS"), pad(f.name), pad("RDB$" + std::to_string(i)),
                        std::to_string(i)});
        // This reference is good for the current pass only, as the next push_back may move the
        // vector it names.
        const std::vector<std::string>& k = keep.back();
        // The cells follow the column order of cs::columns(), so a value put one place off would
        // be read as its neighbour. The scale, the type and the name are each given twice, for
        // both the table's column and the field behind it.
        rows.push_back({"", k[0].c_str(), k[1].c_str(), k[2].c_str(), f.type, k[3].c_str(),
                        nullptr, f.characterSet, f.scale, f.scale, f.notNull, nullptr,
                        k[2].c_str(), f.type, f.subType, "10", "10", "YES", f.characterLength,
                        nullptr, "0", nullptr, k[4].c_str(), f.length, f.precision,
                        f.ownDefault, nullptr});
    }
    cs::script(client(), cs::columns(), rows);
    // The name is given in lower case on purpose: the last check of this test looks for 'ITEMS' in
    // the prepared text.
    ASSERT_EQ(SQL_SUCCESS, SQLColumns(stmt, nullptr, 0, nullptr, 0, sqlText("items"), SQL_NTS,
                                      nullptr, 0))
        << stmtStates();
    EXPECT_EQ((std::vector<std::string>{
                  "TABLE_CAT", "TABLE_SCHEM", "TABLE_NAME", "COLUMN_NAME", "DATA_TYPE",
                  "TYPE_NAME", "COLUMN_SIZE", "BUFFER_LENGTH", "DECIMAL_DIGITS",
                  "NUM_PREC_RADIX", "NULLABLE", "REMARKS", "COLUMN_DEF", "SQL_DATA_TYPE",
                  "SQL_DATETIME_SUB", "CHAR_OCTET_LENGTH", "ORDINAL_POSITION", "IS_NULLABLE"}),
              columnNames());
    Rows expected;
    for (size_t i = 0; i < fields.size(); ++i) {
        // Puts a full row together from the part all rows share and the field's own expectations.
        // The catalog is an empty text, the schema a null.
        Row row = {"", N, "ITEMS", fields[i].name};
        // The last expected cell, IS_NULLABLE, is held back, because ORDINAL_POSITION comes before
        // it in the result.
        row.insert(row.end(), fields[i].expected.begin(), fields[i].expected.end() - 1);
        // The server counts positions from 0 and ODBC from 1: ID is scripted with "0" and expected
        // with "1".
        row.push_back(std::to_string(i + 1));
        row.push_back(fields[i].expected.back());
        expected.push_back(row);
    }
    expectRows(expected, fetchAll());
    // The name was upper-cased (identifiers are not quoted on this connection).
    EXPECT_NE(std::string::npos, lastPrepared().find("rfr.rdb$relation_name = 'ITEMS'"));
}

TEST_F(EndToEndCatalogTest, KeysIndexesAndPrivileges)
{
    // As the server stores the names (the script) and as the catalog hands them out.
    const std::string sysdba = "SYSDBA", items = "ITEMS", lines = "LINES", id = "ID";
    const std::string itemId = "ITEM_ID", pk = "RDB$PRIMARY1", fk = "FK_LINES";
    const std::string byName = "BY_NAME", name = "NAME", bob = "BOB";
    // The padded copies are named variables, as the cases below keep pointers to their characters
    // and need them until the end of the test.
    const std::string sysdbaP = pad(sysdba), itemsP = pad(items), linesP = pad(lines);
    const std::string idP = pad(id), itemIdP = pad(itemId), pkP = pad(pk), fkP = pad(fk);
    const std::string byNameP = pad(byName), nameP = pad(name), bobP = pad(bob);
    // One catalog function: the query to answer, the rows the server returns for it, the call
    // itself, and the rows the application must get. The call is a function object because each of
    // these functions has its own argument list.
    struct Case {
        const char* what;
        cs::CatalogQuery query;
        std::vector<cs::TextRow> rows;
        std::function<SQLRETURN()> call;
        Rows expected;
    };
    const Case cases[] = {
        {"SQLPrimaryKeys", cs::primaryKeys(),
         {{"", sysdbaP.c_str(), itemsP.c_str(), idP.c_str(), "1", pkP.c_str()}},
         [&] {
             // The scripted row has an owner and padded names; the result has a null schema and
             // trimmed names.
             return SQLPrimaryKeys(stmt, nullptr, 0, nullptr, 0, sqlText("ITEMS"), SQL_NTS);
         },
         {{"", N, items, id, "1", pk}}},
        {"SQLForeignKeys", cs::foreignKeys(),
         {{"", sysdbaP.c_str(), itemsP.c_str(), idP.c_str(), "", sysdbaP.c_str(), linesP.c_str(),
           itemIdP.c_str(), "1", "0", "0", fkP.c_str(), pkP.c_str(), "7", "CASCADE    ",
           "SET NULL   "},
          {"", sysdbaP.c_str(), itemsP.c_str(), idP.c_str(), "", sysdbaP.c_str(), linesP.c_str(),
           itemIdP.c_str(), "1", "0", "0", fkP.c_str(), pkP.c_str(), "7", "RESTRICT   ", nullptr}},
         [&] {
             // Only the primary key table is named, which asks for the foreign keys that refer to
             // ITEMS. The rules arrive as padded words after placeholder zeros and must come out
             // as codes: CASCADE 0, RESTRICT 1, SET NULL 2, and 3, no action, for a null rule.
             return SQLForeignKeys(stmt, nullptr, 0, nullptr, 0, sqlText("ITEMS"), SQL_NTS,
                                   nullptr, 0, nullptr, 0, nullptr, 0);
         },
         {{"", N, items, id, "", N, lines, itemId, "1", "0", "2", fk, pk, "7"},
          {"", N, items, id, "", N, lines, itemId, "1", "1", "3", fk, pk, "7"}}},
        {"SQLStatistics", cs::statistics(),
         {{"", sysdbaP.c_str(), itemsP.c_str(), "0", nullptr, nullptr, "0", nullptr, nullptr,
           nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
          {"", sysdbaP.c_str(), itemsP.c_str(), "0", pkP.c_str(), pkP.c_str(), "3", "0",
           idP.c_str(), nullptr, "0", nullptr, nullptr, "0", "PRIMARY KEY"},
          {"", sysdbaP.c_str(), itemsP.c_str(), "1", byNameP.c_str(), byNameP.c_str(), "3", "0",
           nameP.c_str(), nullptr, "0", nullptr, nullptr, "1", nullptr}},
         [&] {
             // Index positions move from 0 to 1, and the sort flag turns into a letter: "0" gives
             // A and "1" gives D. The first row describes the table itself, so its uniqueness is
             // expected as null although the server sent "0".
             return SQLStatistics(stmt, nullptr, 0, nullptr, 0, sqlText("ITEMS"), SQL_NTS,
                                  SQL_INDEX_ALL, SQL_QUICK);
         },
         {{"", N, items, N, N, N, "0", N, N, N, N, N, N},
          {"", N, items, "0", pk, pk, "3", "1", id, "A", "0", N, N},
          {"", N, items, "1", byName, byName, "3", "1", name, "D", "0", N, N}}},
        {"SQLSpecialColumns", cs::specialColumns(),
         {{"8", idP.c_str(), "8", idP.c_str(), "0", "0", "0", "8", "PRIMARY KEY", "1", "4", "0",
           nullptr, "0", nullptr, nullptr},
          {"37", nameP.c_str(), "37", nameP.c_str(), "0", "0", "0", "37", nullptr, "2", "80", "0",
           nullptr, "0", "20", "4"}},
         [&] {
             // Two columns are scripted but only ID carries the PRIMARY KEY mark, so NAME must be
             // dropped. The leading 2 is the session scope, and the final 1 says that the column
             // is not a pseudo-column.
             return SQLSpecialColumns(stmt, SQL_BEST_ROWID, nullptr, 0, nullptr, 0,
                                      sqlText("ITEMS"), SQL_NTS, SQL_SCOPE_SESSION,
                                      SQL_NULLABLE);
         },
         {{"2", id, "4", "INTEGER", "10", "4", "0", "1"}}},
        {"SQLTablePrivileges", cs::tablePrivileges(),
         {{"", sysdbaP.c_str(), itemsP.c_str(), sysdbaP.c_str(), sysdbaP.c_str(), "S      ", "YES",
           "1"},
          {"", sysdbaP.c_str(), itemsP.c_str(), sysdbaP.c_str(), bobP.c_str(), "U      ", "YES",
           "0"}},
         [&] {
             // The letters S and U become SELECT and UPDATE. IS_GRANTABLE follows the last
             // scripted cell, not the constant YES before it. Where SYSDBA holds the right on its
             // own table the grantor is reported as _SYSTEM; for BOB it stays SYSDBA.
             return SQLTablePrivileges(stmt, nullptr, 0, nullptr, 0, sqlText("IT%"), SQL_NTS);
         },
         {{"", N, items, "_SYSTEM", sysdba, "SELECT", "YES"},
          {"", N, items, sysdba, bob, "UPDATE", "NO"}}},
        {"SQLColumnPrivileges", cs::columnPrivileges(),
         {{"", sysdbaP.c_str(), itemsP.c_str(), nameP.c_str(), sysdbaP.c_str(), bobP.c_str(),
           "R      ", "1"}},
         [&] {
             // The padded letter R must come out as REFERENCES, and the grant flag "1" as YES.
             return SQLColumnPrivileges(stmt, nullptr, 0, nullptr, 0, sqlText("ITEMS"), SQL_NTS,
                                        sqlText("N%"), SQL_NTS);
         },
         {{"", N, items, name, sysdba, bob, "REFERENCES", "YES"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Scripted just before the call, so each case is answered by its own rows.
        cs::script(client(), c.query, c.rows);
        ASSERT_EQ(SQL_SUCCESS, c.call()) << stmtStates();
        // Compared with the rows expected, not those scripted: SQLSpecialColumns gets two rows
        // from the server and must count one.
        EXPECT_EQ(static_cast<SQLLEN>(c.expected.size()), rowCount());
        // fetchAll also closes the cursor, which leaves the statement ready for the next case.
        expectRows(c.expected, fetchAll());
    }
}

TEST_F(EndToEndCatalogTest, ProceduresAndTheirParameters)
{
    const std::string sysdba = pad("SYSDBA"), totals = pad("TOTALS");
    // The null in the fifth cell must be reported as 0 output parameters. The remark arrives in
    // the ninth and last cell but is expected in REMARKS, ahead of the procedure type.
    cs::script(client(), cs::procedures(),
               {{"", sysdba.c_str(), totals.c_str(), "1", nullptr, "1", nullptr, "1",
                 "Sums the orders"}});
    ASSERT_EQ(SQL_SUCCESS, SQLProcedures(stmt, nullptr, 0, nullptr, 0, sqlText("TOT%"), SQL_NTS))
        << stmtStates();
    EXPECT_EQ((std::vector<std::string>{"PROCEDURE_CAT", "PROCEDURE_SCHEM", "PROCEDURE_NAME",
                                        "NUM_INPUT_PARAMS", "NUM_OUTPUT_PARAMS",
                                        "NUM_RESULT_SETS", "REMARKS", "PROCEDURE_TYPE"}),
              columnNames());
    expectRows({{"", N, "TOTALS", "1", "0", "1", "Sums the orders", "1"}}, fetchAll());

    const std::string day = pad("DAY"), amount = pad("AMOUNT");
    // The fifth cell gives the direction: "0" for DAY becomes COLUMN_TYPE 1, an input, and "1" for
    // AMOUNT becomes 4, an output. AMOUNT has type 16 with subtype 2 and scale -4, so it is a
    // DECIMAL with 4 decimal digits, size 18 and buffer length 20.
    cs::script(client(), cs::procedureColumns(),
               {{"", sysdba.c_str(), totals.c_str(), day.c_str(), "0", "12", totals.c_str(), "4",
                 nullptr, "0", "10", "1", nullptr, nullptr, "12", "0", "4", "1", "YES", nullptr,
                 nullptr, nullptr, nullptr},
                {"", sysdba.c_str(), totals.c_str(), amount.c_str(), "1", "16", totals.c_str(),
                 "8", nullptr, "-4", "10", "1", nullptr, nullptr, "16", "2", "8", "1", "YES",
                 "18", "The sum", nullptr, nullptr}});
    ASSERT_EQ(SQL_SUCCESS, SQLProcedureColumns(stmt, nullptr, 0, nullptr, 0, sqlText("TOTALS"),
                                               SQL_NTS, nullptr, 0))
        << stmtStates();
    std::vector<std::string> names = columnNames();
    // Fatal, because the next two checks index the list up to 18.
    ASSERT_EQ(19u, names.size());
    EXPECT_EQ("COLUMN_TYPE", names[4]);
    EXPECT_EQ("IS_NULLABLE", names[18]);
    expectRows({{"", N, "TOTALS", "DAY", "1", "91", "DATE", "10", "6", N, N, "1", N, N, "9", "1", N,
                 "1", "YES"},
                {"", N, "TOTALS", "AMOUNT", "4", "3", "DECIMAL", "18", "20", "4", "10", "1",
                 "The sum", N, "3", N, N, "1", "YES"}},
               fetchAll());
}

// An empty catalog result must still behave as a result: it has columns and a count, and answers
// SQL_NO_DATA wherever the fetch goes.
TEST_F(EndToEndCatalogTest, RowVersionColumnsHaveNoRowInAnyDirection)
{
    const std::string id = pad("ID");
    // The script does return a primary key row, so the empty result comes from the kind of column
    // asked for and not from an empty answer. The same script serves the second call further down.
    cs::script(client(), cs::specialColumns(),
               {{"8", id.c_str(), "8", id.c_str(), "0", "0", "0", "8", "PRIMARY KEY", "1", "4",
                 "0", nullptr, "0", nullptr, nullptr}});
    // Fetches other than SQL_FETCH_NEXT need a scrollable cursor, and the type must be chosen
    // before the result is opened.
    ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE,
                                          reinterpret_cast<SQLPOINTER>(SQL_CURSOR_STATIC), 0));
    ASSERT_EQ(SQL_SUCCESS, SQLSpecialColumns(stmt, SQL_ROWVER, nullptr, 0, nullptr, 0,
                                             sqlText("ITEMS"), SQL_NTS, SQL_SCOPE_CURROW,
                                             SQL_NO_NULLS))
        << stmtStates();
    // The eight columns are described even though no row follows.
    EXPECT_EQ(8u, columnNames().size());
    EXPECT_EQ(0, rowCount());
    struct Direction {
        SQLSMALLINT orientation;
        SQLLEN offset;
    };
    // Takes in both ends, absolute positions counted from either end, and relative moves. They run
    // one after another on the same cursor, so each also starts from where the one before left it.
    const Direction directions[] = {{SQL_FETCH_NEXT, 0},     {SQL_FETCH_FIRST, 0},
                                    {SQL_FETCH_LAST, 0},     {SQL_FETCH_ABSOLUTE, 1},
                                    {SQL_FETCH_ABSOLUTE, -1}, {SQL_FETCH_PRIOR, 0},
                                    {SQL_FETCH_RELATIVE, 1}};
    for (const Direction& d : directions)
        EXPECT_EQ(SQL_NO_DATA, SQLFetchScroll(stmt, d.orientation, d.offset))
            << "orientation " << d.orientation << " " << d.offset << ": " << stmtStates();
    EXPECT_EQ(SQL_NO_DATA, SQLFetch(stmt));
    ASSERT_EQ(SQL_SUCCESS, SQLCloseCursor(stmt));

    // The best row identifier of the same table is there, in every direction.
    ASSERT_EQ(SQL_SUCCESS, SQLSpecialColumns(stmt, SQL_BEST_ROWID, nullptr, 0, nullptr, 0,
                                             sqlText("ITEMS"), SQL_NTS, SQL_SCOPE_CURROW,
                                             SQL_NO_NULLS));
    // With a single row the last and the first are the same; both fetches must find it, which
    // shows that the empty result above did not depend on the cursor.
    EXPECT_EQ(SQL_SUCCESS, SQLFetchScroll(stmt, SQL_FETCH_LAST, 0)) << stmtStates();
    EXPECT_EQ(SQL_SUCCESS, SQLFetchScroll(stmt, SQL_FETCH_FIRST, 0)) << stmtStates();
}

namespace {

// The 22 rows of the type information, as an ODBC 3 application on a database whose default
// character set has one byte per character must see them.
Rows typeInformation()
{
    // The creation parameters and the quote that the rows share. The helpers below fill in what a
    // family of types has in common, leaving only the differing cells to be written out.
    const std::string L = "length", P = "precision,scale", Q = "'";
    // Character types: quoted literals and case-sensitive. A null create means that the type takes
    // no length, as for the text blobs, and becomes a null cell.
    auto text = [&](const char* name, const char* type, const char* size, const char* create,
                    const char* searchable, const char* sqlType) {
        return Row{name, type, size, Q, Q, create ? create : N, "1", "1", searchable, N, "0", N,
                   name, N, N, sqlType, N, N, N};
    };
    // The three binary types are all the same server blob, so only the type code differs. It fills
    // both DATA_TYPE and SQL_DATA_TYPE.
    auto binary = [&](const char* type) {
        return Row{"BLOB SUB_TYPE 0", type, "2147483647", N, N, N, "1", "0", "0", N, "0", N,
                   "BLOB SUB_TYPE 0", N, N, type, N, N, N};
    };
    // Exact numbers count in radix 10 and have a minimum scale of 0. The maximum scale is 18 where
    // digits after the point are possible and 0 for the plain integers.
    auto exact = [&](const char* name, const char* type, const char* size, const char* create,
                     const char* maxScale) {
        return Row{name, type, size, N, N, create ? create : N, "1", "0", "2", "0", "0", "0", name,
                   "0", maxScale, type, N, "10", N};
    };
    auto approximate = [&](const char* name, const char* type, const char* size) {
        return Row{name, type, size, N, N, N, "1", "0", "2", "0", "0", "0", name, N, N, type, N,
                   "2", N};
    };
    // SQL_DATA_TYPE is 9 for all three, with the subcode 1, 2 or 3 telling them apart. The
    // literals use the ODBC escape form, such as {d'...'}. The scales are strings, not pointers,
    // so that the null marker can be passed for DATE.
    auto datetime = [&](const char* name, const char* type, const char* size, const char* prefix,
                        const std::string& minScale, const std::string& maxScale,
                        const char* sub) {
        return Row{name, type, size, prefix, "'}", N, "1", "0", "2", N, "0", N, name, minScale,
                   maxScale, "9", sub, N, N};
    };
    // The order matters to callers that change rows by index: the three plain text types are 0 to
    // 2, the date and time types 19 to 21. The UNICODE_FSS sizes are the plain ones divided by
    // three bytes per character and rounded down: 32767 / 3 = 10922, 32765 / 3 = 10921, 2147483647
    // / 3 = 715827882.
    return {
        text("CHAR", "1", "32767", L.c_str(), "3", "1"),
        text("VARCHAR", "12", "32765", L.c_str(), "3", "12"),
        text("BLOB SUB_TYPE TEXT", "-1", "2147483647", nullptr, "0", "-1"),
        text("CHAR(x) CHARACTER SET UNICODE_FSS", "-8", "10922", L.c_str(), "3", "-8"),
        text("VARCHAR(x) CHARACTER SET UNICODE_FSS", "-9", "10921", L.c_str(), "3", "-9"),
        text("BLOB SUB_TYPE TEXT CHARACTER SET UNICODE_FSS", "-10", "715827882", nullptr, "0",
             "-10"),
        binary("-4"),
        binary("-3"),
        binary("-2"),
        exact("NUMERIC", "2", "18", P.c_str(), "18"),
        exact("DECIMAL", "3", "18", P.c_str(), "18"),
        exact("INTEGER", "4", "10", nullptr, "0"),
        exact("SMALLINT", "-6", "5", nullptr, "0"),
        exact("SMALLINT", "5", "5", nullptr, "0"),
        // Approximate numbers in binary digits (NUM_PREC_RADIX 2), as describe gives them.
        approximate("DOUBLE PRECISION", "6", "53"),
        approximate("FLOAT", "7", "24"),
        approximate("DOUBLE PRECISION", "8", "53"),
        exact("BIGINT", "-5", "18", nullptr, "18"),
        Row{"BOOLEAN", "-7", "1", N, N, N, "1", "0", "2", "0", "0", "0", "BOOLEAN", N, N, "-7", N,
            N, N},
        datetime("DATE", "91", "10", "{d'", N, N, "1"),
        datetime("TIME", "92", "13", "{t'", "0", "4", "2"),
        datetime("TIMESTAMP", "93", "24", "{ts'", "0", "4", "3"),
    };
}

// ODBC orders the rows by DATA_TYPE.
Rows byDataType(Rows rows)
{
    // The codes are compared as numbers; as texts, "12" would come before "2". The rows were
    // passed by value, so the caller's own list keeps its order.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& left, const Row& right) {
        return std::stoi(left[1]) < std::stoi(right[1]);
    });
    return rows;
}

// The row of one DATA_TYPE.
const Row& typeRow(const Rows& rows, const char* type)
{
    // Returns a reference into the caller's list, which must therefore outlive it. The comparison
    // is by content, as the cell is a std::string.
    for (const Row& row : rows)
        if (row[1] == type)
            return row;
    // Thrown only when the expected table itself lacks the type; googletest reports the exception
    // as a failure of the test.
    throw std::out_of_range(type);
}

}  // namespace

// Reads the same list in turn through SQLGetData, through bound columns, and with a static cursor
// asked for, and requires the same rows each time.
TEST_F(EndToEndCatalogTest, TypeInformationRowsAreReadWhole)
{
    Rows expected = byDataType(typeInformation());
    ASSERT_EQ(SQL_SUCCESS, SQLGetTypeInfo(stmt, SQL_ALL_TYPES)) << stmtStates();
    EXPECT_EQ((std::vector<std::string>{
                  "TYPE_NAME", "DATA_TYPE", "COLUMN_SIZE", "LITERAL_PREFIX", "LITERAL_SUFFIX",
                  "CREATE_PARAMS", "NULLABLE", "CASE_SENSITIVE", "SEARCHABLE",
                  "UNSIGNED_ATTRIBUTE", "FIXED_PREC_SCALE", "AUTO_UNIQUE_VALUE", "LOCAL_TYPE_NAME",
                  "MINIMUM_SCALE", "MAXIMUM_SCALE", "SQL_DATA_TYPE", "SQL_DATETIME_SUB",
                  "NUM_PREC_RADIX", "INTERVAL_PRECISION"}),
              columnNames());
    expectRows(expected, fetchAll());

    // One type, asked by its ODBC 2 code; an unknown type: no row.
    ASSERT_EQ(SQL_SUCCESS, SQLGetTypeInfo(stmt, SQL_DATE)) << stmtStates();
    // SQL_DATE is 9, the ODBC 2 code, yet an ODBC 3 application must get the row whose DATA_TYPE
    // is 91.
    expectRows({typeRow(expected, "91")}, fetchAll());
    // A type the driver does not have is no error: the call succeeds and the result is empty.
    ASSERT_EQ(SQL_SUCCESS, SQLGetTypeInfo(stmt, SQL_GUID)) << stmtStates();
    expectRows({}, fetchAll());

    // Bound columns read the same rows: the row addresses are whole pointers.
    ASSERT_EQ(SQL_SUCCESS, SQLGetTypeInfo(stmt, SQL_ALL_TYPES)) << stmtStates();
    // Three C types of different widths, so that a value written too wide or read from the wrong
    // place shows in one of them.
    char name[64];
    SQLSMALLINT type = 0;
    SQLINTEGER size = 0;
    SQLLEN nameLength = 0, typeLength = 0, sizeLength = 0;
    ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 1, SQL_C_CHAR, name, sizeof name, &nameLength));
    ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 2, SQL_C_SSHORT, &type, 0, &typeLength));
    ASSERT_EQ(SQL_SUCCESS, SQLBindCol(stmt, 3, SQL_C_SLONG, &size, 0, &sizeLength));
    for (const Row& row : expected) {
        // Each fetch refills the same three variables, so they are compared before the next one.
        ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt)) << stmtStates();
        EXPECT_EQ(row[0], std::string(name, static_cast<size_t>(nameLength)));
        EXPECT_EQ(row[1], std::to_string(type));
        EXPECT_EQ(row[2], std::to_string(size));
    }
    EXPECT_EQ(SQL_NO_DATA, SQLFetch(stmt));
    ASSERT_EQ(SQL_SUCCESS, SQLCloseCursor(stmt));
    // Unbound because the statement is used again: later fetches would go on writing to these
    // variables.
    ASSERT_EQ(SQL_SUCCESS, SQLFreeStmt(stmt, SQL_UNBIND));

    // With a scrollable cursor asked for, the rows are there all the same, read forward.
    ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE,
                                          reinterpret_cast<SQLPOINTER>(SQL_CURSOR_STATIC), 0));
    ASSERT_EQ(SQL_SUCCESS, SQLGetTypeInfo(stmt, SQL_ALL_TYPES)) << stmtStates();
    expectRows(expected, fetchAll());
    ASSERT_EQ(SQL_SUCCESS, SQLGetTypeInfo(stmt, SQL_ALL_TYPES)) << stmtStates();
    // The static cursor was accepted, but a jump to the last row is refused with HY106, fetch type
    // out of range, so this result can only be read forward.
    EXPECT_EQ(SQL_ERROR, SQLFetchScroll(stmt, SQL_FETCH_LAST, 0));
    EXPECT_EQ("HY106", stmtStates().substr(0, 5));
}

TEST_F(EndToEndCatalogTest, TypeInformationFollowsTheVersionAndTheCharacterSet)
{
    // SetUp has connected as an ODBC 3 application; the version can only change with a new
    // environment.
    disconnect();
    connect(SQL_OV_ODBC2);
    // The driver's question about the character set is answered with 4 bytes per character, and
    // must be scripted before the type information is asked for.
    testclient::StatementScript(client(), "rdb$bytes_per_character", TC_MATCH_SUBSTRING)
        .column(ISC_SQL_SHORT + 1, 0, 0, 2, "RDB$BYTES_PER_CHARACTER", "RDB$CHARACTER_SETS")
        .row({"4"});
    Rows expected = typeInformation();
    // Sizes are in characters, so the byte limits are divided by 4 and rounded down: 32767 and
    // 32765 both give 8191, and 2147483647 gives 536870911. The UNICODE_FSS rows keep their sizes,
    // as they name their own character set.
    expected[0][2] = "8191";
    expected[1][2] = "8191";
    expected[2][2] = "536870911";
    // ODBC 2 has its own codes for date, time and timestamp: 9, 10 and 11 in place of 91, 92 and
    // 93. Only DATA_TYPE changes; the SQL_DATA_TYPE cell stays 9.
    expected[19][1] = "9";
    expected[20][1] = "10";
    expected[21][1] = "11";
    // Sorted only after the changes, as the indexes above belong to the unsorted list. The new
    // codes also move the three rows from the end to just before VARCHAR, which is 12.
    expected = byDataType(expected);
    ASSERT_EQ(SQL_SUCCESS, SQLGetTypeInfo(stmt, SQL_ALL_TYPES)) << stmtStates();
    expectRows(expected, fetchAll());
    // The reverse of the SQL_DATE question: the ODBC 3 code 93 asked by an ODBC 2 application must
    // find the row numbered 11.
    ASSERT_EQ(SQL_SUCCESS, SQLGetTypeInfo(stmt, SQL_TYPE_TIMESTAMP)) << stmtStates();
    expectRows({typeRow(expected, "11")}, fetchAll());
}

// One column of each server type: what the column catalog says of the table's column agrees
// with the description of a select of it and with the type information of its type.
TEST_F(EndToEndCatalogTest, TypesAgreeAcrossColumnsDescriptionsAndTypeInformation)
{
    // Describes the same column twice, as the system tables store it and as a prepared select
    // reports it. The two must be kept in step by hand, or the test compares unlike columns.
    struct Kind {
        const char* name;
        // the field as the system tables hold it
        const char* type;
        const char* subType;
        const char* characterLength;
        const char* characterSet;
        const char* scale;
        const char* length;
        const char* precision;
        // the column as a select describes it
        TcColumn described;
    };
    // Builds the select's side of a column. The type codes are odd because their lowest bit marks
    // the column as nullable: 449 is the varying type 448 plus 1.
    auto var = [](short type, short scale, short sub, short length, const char* name) {
        return TcColumn{type, scale, sub, length, name, "ALLTYPES", "SYSDBA", nullptr};
    };
    // clang-format off
    const Kind kinds[] = {
        {"S_SMALLINT", "7", "0", nullptr, nullptr, "0", "2", nullptr,
         var(501, 0, 0, 2, "S_SMALLINT")},
        {"I_INT", "8", "0", nullptr, nullptr, "0", "4", nullptr, var(497, 0, 0, 4, "I_INT")},
        {"B_BIGINT", "16", "0", nullptr, nullptr, "0", "8", nullptr, var(581, 0, 0, 8, "B_BIGINT")},
        {"F_FLOAT", "10", "0", nullptr, nullptr, "0", "4", nullptr, var(483, 0, 0, 4, "F_FLOAT")},
        {"D_DOUBLE", "27", "0", nullptr, nullptr, "0", "8", nullptr, var(481, 0, 0, 8, "D_DOUBLE")},
        {"N_4_2", "7", "1", nullptr, nullptr, "-2", "2", "4", var(501, -2, 1, 2, "N_4_2")},
        {"N_9_2", "8", "1", nullptr, nullptr, "-2", "4", "9", var(497, -2, 1, 4, "N_9_2")},
        {"N_18_4", "16", "1", nullptr, nullptr, "-4", "8", "18", var(581, -4, 1, 8, "N_18_4")},
        {"DC_18_3", "16", "2", nullptr, nullptr, "-3", "8", "18", var(581, -3, 2, 8, "DC_18_3")},
        {"C_CHAR", "14", "0", "5", "4", "0", "20", nullptr, var(453, 0, 4, 20, "C_CHAR")},
        {"C_VCHAR", "37", "0", "20", "4", "0", "80", nullptr, var(449, 0, 4, 80, "C_VCHAR")},
        {"V_NONE", "37", "0", "10", "0", "0", "10", nullptr, var(449, 0, 0, 10, "V_NONE")},
        {"D_DATE", "12", "0", nullptr, nullptr, "0", "4", nullptr, var(571, 0, 0, 4, "D_DATE")},
        {"T_TIME", "13", "0", nullptr, nullptr, "0", "4", nullptr, var(561, 0, 0, 4, "T_TIME")},
        {"T_TS", "35", "0", nullptr, nullptr, "0", "8", nullptr, var(511, 0, 0, 8, "T_TS")},
        {"BL_TEXT", "261", "1", nullptr, "4", "0", "8", nullptr, var(521, 4, 1, 8, "BL_TEXT")},
        {"BL_BINARY", "261", "0", nullptr, nullptr, "0", "8", nullptr,
         var(521, 0, 0, 8, "BL_BINARY")},
        {"BO_BOOL", "23", "0", nullptr, nullptr, "0", "1", nullptr, var(32765, 0, 0, 1, "BO_BOOL")},
    };
    // clang-format on
    std::vector<std::vector<std::string>> keep;
    std::vector<cs::TextRow> rows;
    // Gets its columns one by one in the loop below, so column n of the select is the same as row
    // n of the catalog.
    testclient::StatementScript select(client(), "select * from alltypes");
    for (const Kind& k : kinds) {
        // The size is read before the new entry goes in, so positions start at 0. As in the test
        // of SQLColumns, keep owns the strings that the row points to.
        keep.push_back({pad("SYSDBA"), pad("ALLTYPES"), pad(k.name), std::to_string(keep.size())});
        const std::vector<std::string>& s = keep.back();
        rows.push_back({"", s[0].c_str(), s[1].c_str(), s[2].c_str(), k.type, s[2].c_str(),
                        nullptr, k.characterSet, k.scale, k.scale, nullptr, nullptr,
                        s[2].c_str(), k.type, k.subType, "10", "10", "YES", k.characterLength,
                        nullptr, "0", nullptr, s[3].c_str(), k.length, k.precision, nullptr,
                        nullptr});
        select.column(k.described);
    }
    cs::script(client(), cs::columns(), rows);
    ASSERT_EQ(SQL_SUCCESS, SQLColumns(stmt, nullptr, 0, nullptr, 0, sqlText("ALLTYPES"), SQL_NTS,
                                      nullptr, 0))
        << stmtStates();
    Rows catalog = fetchAll();
    // The loop below takes kinds[n - 1] for each catalog row, so the two must have the same
    // length.
    ASSERT_EQ(sizeof kinds / sizeof kinds[0], catalog.size());

    // Two more statements, so that the select stays prepared while the type information is opened
    // and closed once for each column.
    SQLHSTMT described = SQL_NULL_HSTMT, types = SQL_NULL_HSTMT;
    ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_STMT, dbc, &described));
    ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_STMT, dbc, &types));
    // Prepared but never executed: the description has to be complete before any row is asked for.
    ASSERT_EQ(SQL_SUCCESS, SQLPrepare(described, sqlText("select * from alltypes"), SQL_NTS));
    for (SQLUSMALLINT n = 1; n <= catalog.size(); ++n) {
        const Row& column = catalog[n - 1];
        SCOPED_TRACE(kinds[n - 1].name);
        // The starting -1 is no valid answer for the digits, so a cell that the driver leaves
        // alone fails the comparison.
        SQLSMALLINT type = 0, digits = -1, nullable = -1;
        SQLULEN size = 0;
        ASSERT_EQ(SQL_SUCCESS, SQLDescribeCol(described, n, nullptr, 0, nullptr, &type, &size,
                                              &digits, &nullable));
        EXPECT_EQ(column[4], std::to_string(type));                          // DATA_TYPE
        EXPECT_EQ(column[6], std::to_string(size));                          // COLUMN_SIZE
        // The catalog can say null where digits do not apply, as for a VARCHAR, but SQLDescribeCol
        // has only a number to give and answers 0.
        EXPECT_EQ(column[8] == N ? "0" : column[8], std::to_string(digits)); // DECIMAL_DIGITS
        SQLLEN concise = 0, octets = 0;
        ASSERT_EQ(SQL_SUCCESS, SQLColAttribute(described, n, SQL_DESC_CONCISE_TYPE, nullptr, 0,
                                               nullptr, &concise));
        // The type must be the same whether it is asked through SQLDescribeCol or as a column
        // attribute.
        EXPECT_EQ(type, concise);
        char typeName[64] = {};
        ASSERT_EQ(SQL_SUCCESS, SQLColAttribute(described, n, SQL_DESC_TYPE_NAME, typeName,
                                               sizeof typeName, nullptr, nullptr));
        EXPECT_EQ(column[5], typeName);  // TYPE_NAME
        // Text columns: the bytes a value takes, as the column catalog counts them.
        ASSERT_EQ(SQL_SUCCESS, SQLColAttribute(described, n, SQL_DESC_OCTET_LENGTH, nullptr, 0,
                                               nullptr, &octets));
        // Only the character columns have this cell: C_VCHAR holds 20 characters of 4 bytes, so
        // both sides must say 80. For other types the catalog has null and there is nothing to
        // compare.
        if (column[15] != N) {
            EXPECT_EQ(column[15], std::to_string(octets));  // CHAR_OCTET_LENGTH
        }

        // The type information has exactly one row of that type.
        ASSERT_EQ(SQL_SUCCESS, SQLGetTypeInfo(types, type));
        ASSERT_EQ(SQL_SUCCESS, SQLFetch(types));
        SQLSMALLINT infoType = 0;
        // Column 2 of the type information is DATA_TYPE.
        ASSERT_EQ(SQL_SUCCESS, SQLGetData(types, 2, SQL_C_SSHORT, &infoType, 0, nullptr));
        EXPECT_EQ(type, infoType);
        // A second row would mean that the type is listed twice, or that the filter by type let
        // others through.
        EXPECT_EQ(SQL_NO_DATA, SQLFetch(types));
        // Closes the result so that the next column can ask again on the same statement.
        SQLFreeStmt(types, SQL_CLOSE);
    }
    // TearDown knows only the fixture's own statement, so these two are freed here. If an ASSERT
    // leaves the test earlier, the disconnect ends them.
    SQLFreeHandle(SQL_HANDLE_STMT, described);
    SQLFreeHandle(SQL_HANDLE_STMT, types);
}

// Every numeric field of SQLColAttribute goes whole into the application's SQLLEN cell, and
// every text field within its buffer with its full length, through the driver manager.
TEST_F(EndToEndCatalogTest, ColumnAttributesFillTheirCellsThroughTheDriverManager)
{
    // The script has no rows, as the statement is only prepared and its columns are asked about.
    testclient::StatementScript(client(), "select big, name from items")
        .column(ISC_SQL_INT64 + 1, 0, 0, 8, "BIG", "ITEMS")
        .column(ISC_SQL_VARYING + 1, 0, 4, 80, "NAME", "ITEMS");
    ASSERT_EQ(SQL_SUCCESS, SQLPrepare(stmt, sqlText("select big, name from items"), SQL_NTS));
    // One attribute with the value expected for each of the two columns. An attribute of the whole
    // result, such as the column count, has the same value for both.
    struct Numeric {
        SQLUSMALLINT field;
        SQLLEN big;
        SQLLEN name;
    };
    // NAME shows characters and bytes apart: 80 bytes of 4 per character give a display size of 20
    // and an octet length of 80. BIG takes 20 places as text, a sign and 19 digits. The radix is 0
    // for text, which has none.
    const Numeric numbers[] = {
        {SQL_DESC_COUNT, 2, 2},
        {SQL_DESC_CONCISE_TYPE, SQL_BIGINT, SQL_WVARCHAR},
        {SQL_DESC_DISPLAY_SIZE, 20, 20},
        {SQL_DESC_OCTET_LENGTH, 20, 80},
        {SQL_DESC_PRECISION, 18, 20},
        {SQL_DESC_SCALE, 0, 0},
        {SQL_DESC_NULLABLE, SQL_NULLABLE, SQL_NULLABLE},
        {SQL_DESC_SEARCHABLE, SQL_PRED_SEARCHABLE, SQL_PRED_SEARCHABLE},
        {SQL_DESC_UNNAMED, SQL_NAMED, SQL_NAMED},
        {SQL_DESC_NUM_PREC_RADIX, 10, 0},
        {SQL_COLUMN_LENGTH, 20, 20},
    };
    for (const Numeric& c : numbers) {
        for (SQLUSMALLINT column : {1, 2}) {
            SQLLEN cell;
            // Filled with a pattern first: where SQLLEN has eight bytes, a driver that wrote only
            // four would leave 0xAB in the rest, and even a correct small number would compare as
            // wrong.
            std::memset(&cell, 0xAB, sizeof cell);
            ASSERT_EQ(SQL_SUCCESS,
                      SQLColAttribute(stmt, column, c.field, nullptr, 0, nullptr, &cell))
                << c.field << ": " << stmtStates();
            EXPECT_EQ(column == 1 ? c.big : c.name, cell) << "field " << c.field;
        }
    }
    struct Text {
        SQLUSMALLINT field;
        const char* big;
        const char* name;
    };
    const Text texts[] = {
        {SQL_DESC_NAME, "BIG", "NAME"},
        {SQL_DESC_LABEL, "BIG", "NAME"},
        {SQL_DESC_TYPE_NAME, "BIGINT", "VARCHAR"},
        {SQL_DESC_TABLE_NAME, "ITEMS", "ITEMS"},
        {SQL_DESC_BASE_COLUMN_NAME, "BIG", "NAME"},
    };
    // Expects the ODBC rule for text that does not fit: the buffer gets what fits with a
    // terminator, the length tells the full size, and the call answers with a warning.
    for (const Text& c : texts) {
        for (SQLUSMALLINT column : {1, 2}) {
            const std::string expected = column == 1 ? c.big : c.name;
            // Just large enough for three characters and the terminator: "BIG" fits, while "NAME"
            // is cut to "NAM" with the length still 4.
            char buffer[4];
            // The pattern has no zero byte, so a missing terminator makes the comparison with the
            // buffer fail.
            std::memset(buffer, 0xAB, sizeof buffer);
            SQLSMALLINT length = -1;
            SQLRETURN answer =
                SQLColAttribute(stmt, column, c.field, buffer, sizeof buffer, &length, nullptr);
            // The terminator needs a place too, hence the strict comparison: 3 < 4 is a plain
            // success, and 4 characters are already cut.
            EXPECT_EQ(expected.size() < sizeof buffer ? SQL_SUCCESS : SQL_SUCCESS_WITH_INFO,
                      answer);
            // The full length of the text, not the number of bytes written: "BIGINT" leaves "BIG"
            // in the buffer and reports 6.
            EXPECT_EQ(static_cast<SQLSMALLINT>(expected.size()), length);
            EXPECT_EQ(expected.substr(0, sizeof buffer - 1), buffer);
        }
    }
}
