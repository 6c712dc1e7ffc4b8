// The catalog functions of the statement handle over the test client library: the arguments that
// reach each catalog query (lengths, null and empty texts, patterns, table types), the arguments
// ODBC refuses, the state the statement is left in (columns, stored rows, row count, the result
// set it had before), the row-version form without rows, and server failures.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "access/statements/ResultSet.h"
#include "tests/support/CatalogScripts.h"
#include "tests/support/OdbcHandleTestSupport.h"

using namespace TessaleoLibrary;
using handletest::sql;
using handletest::States;
using handletest::states;

namespace cs = catalogscripts;

namespace {

// The search conditions as the catalog queries write them.
std::string equals(const char* prefix, const char* column, const std::string& value)
{
    // The blank added here follows the one that the prefix may end with: equals(" and ", "c", "X")
    // gives " and  c = 'X'" with two blanks before the column. The tests search for these texts
    // byte for byte, so the blanks count.
    return std::string(prefix) + " " + column + " = '" + value + "'\n";
}

// A pattern is asked twice because the catalog's names are padded with blanks. "ITEMS" followed by
// blanks is found by 'ITEMS %', and a name that fills its column by 'ITEMS' alone. The doubled
// backslash is a single one in the query.
std::string like(const char* prefix, const char* column, const std::string& value)
{
    return std::string(prefix) + " (" + column + " like '" + value + " %' ESCAPE '\\' or " +
           column + " like '" + value + "' ESCAPE '\\')\n";
}

// Tables and system tables are relations without a view definition and differ in the system flag.
// The view condition does not look at the flag. The parentheses keep each pair together when the
// conditions are joined by "or".
const char typeTable[] = "(tbl.rdb$view_blr is null and tbl.rdb$system_flag = 0)";
const char typeView[] = "tbl.rdb$view_blr is not null";
const char typeSystem[] = "(tbl.rdb$view_blr is null and tbl.rdb$system_flag = 1)";

class OdbcCatalogTest : public handletest::OdbcHandleTest {
protected:
    void SetUp() override
    {
        // The base class goes first, since statement() works on what its set-up has made.
        handletest::OdbcHandleTest::SetUp();
        stmt = statement();
    }

    // The text of the last statement prepared on the server.
    std::string lastPrepared()
    {
        int count = calls("isc_dsql_prepare");
        if (count == 0)
            return std::string();
        // The test client numbers the calls of a function from 1, so the count of the calls is
        // also the number of the last one.
        return client().callString(client().tc_find_call("isc_dsql_prepare", count), 0);
    }

    SQLLEN rowCount()
    {
        // Not a count that a statement would answer, so a cell that was not written shows.
        SQLLEN rows = -9;
        EXPECT_EQ(SQL_SUCCESS, stmt->sqlRowCount(&rows)) << states(*stmt)[0];
        return rows;
    }

    OdbcStatement* stmt = nullptr;
};

}  // namespace

// Every catalog function reaches its own query with its arguments in their places, and leaves
// the statement with the catalog's shown columns and its stored rows.
TEST_F(OdbcCatalogTest, EachFunctionRunsItsQueryWithItsArguments)
{
    // One catalog function: the scripted query and its row (empty for no rows), the call, the
    // conditions its arguments must turn into, and the number of columns shown.
    struct Case {
        const char* what;
        cs::CatalogQuery query;
        cs::TextRow row;
        std::function<SQLRETURN(OdbcStatement&)> call;
        std::vector<std::string> conditions;  // in the query's text, in this order
        int columns;
    };
    // The scripted row is built from c_str() pointers, so the padded names are kept in variables
    // that last for the whole test.
    const std::string items = cs::padded("ITEMS"), sysdba = cs::padded("SYSDBA");
    const Case cases[] = {
        {"SQLTables", cs::tables(),
         {"", sysdba.c_str(), items.c_str(), "TABLE", nullptr, "0", nullptr, nullptr},
         [](OdbcStatement& s) {
             // A wildcard makes the owner a pattern. The table's length of 5 cuts "ITEMSXX" to
             // "ITEMS", which has none and is compared for equality.
             return s.sqlTables(nullptr, 0, sql("SYS%"), SQL_NTS, sql("ITEMSXX"), 5, nullptr, 0);
         },
         {like(" where ", "tbl.rdb$owner_name", "SYS%"),
          equals(" and ", "tbl.rdb$relation_name", "ITEMS")},
         5},
        {"SQLColumns", cs::columns(), {}, [](OdbcStatement& s) {
             // The catalog name restricts nothing. It only comes back as a constant in the select
             // list, so it is looked for there.
             return s.sqlColumns(sql("CAT"), SQL_NTS, nullptr, 0, sql("ITEMS"), SQL_NTS,
                                 sql("ID%"), SQL_NTS);
         },
         {"select cast( 'CAT' as varchar(255))", equals(" and ", "rfr.rdb$relation_name", "ITEMS"),
          like(" and ", "rfr.rdb$field_name", "ID%")},
         18},
        {"SQLStatistics", cs::statistics(), {}, [](OdbcStatement& s) {
             // The table name must appear twice, once for the table's own row and once for the
             // rows of its indexes.
             return s.sqlStatistics(nullptr, 0, nullptr, 0, sql("ITEMS"), SQL_NTS,
                                    SQL_INDEX_ALL, SQL_QUICK);
         },
         {equals(" where ", "rl.rdb$relation_name", "ITEMS"),
          equals(" where ", "idx.rdb$relation_name", "ITEMS")},
         13},
        {"SQLPrimaryKeys", cs::primaryKeys(), {}, [](OdbcStatement& s) {
             return s.sqlPrimaryKeys(nullptr, 0, sql("SYSDBA"), SQL_NTS, sql("ITEMS"), SQL_NTS);
         },
         {equals(" and ", "tbl.rdb$owner_name", "SYSDBA"),
          equals(" and ", "rel.rdb$relation_name", "ITEMS")},
         6},
        {"SQLForeignKeys", cs::foreignKeys(), {}, [](OdbcStatement& s) {
             // The first table is the one with the primary key and the second the one that refers
             // to it; exchanged arguments would fail the check.
             return s.sqlForeignKeys(nullptr, 0, nullptr, 0, sql("ITEMS"), SQL_NTS, nullptr, 0,
                                     nullptr, 0, sql("LINES"), SQL_NTS);
         },
         {equals(" and ", "pidx.rdb$relation_name", "ITEMS"),
          equals(" and ", "fkey.rdb$relation_name", "LINES")},
         14},
        {"SQLProcedures", cs::procedures(), {}, [](OdbcStatement& s) {
             // The backslash stays in the pattern, where the query's ESCAPE clause gives it its
             // meaning: an underscore that stands for itself.
             return s.sqlProcedures(nullptr, 0, nullptr, 0, sql("GET\\_%"), SQL_NTS);
         },
         {like(" where ", "proc.rdb$procedure_name", "GET\\_%")},
         8},
        {"SQLProcedureColumns", cs::procedureColumns(), {}, [](OdbcStatement& s) {
             // An underscore alone does not make a pattern here: "A_B" is compared for equality.
             return s.sqlProcedureColumns(nullptr, 0, nullptr, 0, sql("TOTAL"), SQL_NTS,
                                          sql("A_B"), SQL_NTS);
         },
         {equals(" and ", "pp.rdb$procedure_name", "TOTAL"),
          equals(" and ", "pp.rdb$parameter_name", "A_B")},
         19},
        {"SQLSpecialColumns", cs::specialColumns(), {}, [](OdbcStatement& s) {
             return s.sqlSpecialColumns(SQL_BEST_ROWID, nullptr, 0, nullptr, 0, sql("ITEMS"),
                                        SQL_NTS, SQL_SCOPE_SESSION, SQL_NULLABLE);
         },
         {equals("\t\tand ", "rfr.rdb$relation_name", "ITEMS")},
         8},
        {"SQLTablePrivileges", cs::tablePrivileges(), {}, [](OdbcStatement& s) {
             return s.sqlTablePrivileges(nullptr, 0, nullptr, 0, sql("IT%"), SQL_NTS);
         },
         {like(" and ", "tbl.rdb$relation_name", "IT%")},
         7},
        {"SQLColumnPrivileges", cs::columnPrivileges(), {}, [](OdbcStatement& s) {
             // The table is compared as a name, while the column may be a pattern.
             return s.sqlColumnPrivileges(nullptr, 0, nullptr, 0, sql("ITEMS"), SQL_NTS,
                                          sql("N%"), SQL_NTS);
         },
         {equals(" and ", "rfr.rdb$relation_name", "ITEMS"),
          like(" and ", "rfr.rdb$field_name", "N%")},
         8},
    };
    // The cases share one statement, so each call also has to replace the catalog result set of
    // the one before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A scripted row is given twice, so the expected row count of 2 cannot be mistaken for a
        // plain success flag or a single row.
        cs::script(client(), c.query, c.row.empty() ? std::vector<cs::TextRow>{}
                                                    : std::vector<cs::TextRow>{c.row, c.row});
        ASSERT_EQ(SQL_SUCCESS, c.call(*stmt)) << states(*stmt)[0];
        std::string text = lastPrepared();
        size_t at = 0;
        for (const std::string& condition : c.conditions) {
            size_t found = text.find(condition, at);
            EXPECT_NE(std::string::npos, found) << condition << "\nin\n" << text;
            // The next search starts behind the condition just found, which checks the order as
            // well as the presence. After a miss it stays where it was, so one missing condition
            // does not hide the others.
            at = found == std::string::npos ? at : found + condition.size();
        }
        SQLSMALLINT columns = -1;
        EXPECT_EQ(SQL_SUCCESS, stmt->sqlNumResultCols(&columns));
        // Only the columns shown to the application count: the scripted SQLTables row has eight
        // values, but five columns are visible.
        EXPECT_EQ(c.columns, columns);
        EXPECT_TRUE(stmt->isCatalogResultSet);
        // The rows were read whole when the set was made; SQLRowCount answers how many.
        EXPECT_EQ(c.row.empty() ? 0 : 2, rowCount());
    }
}

TEST_F(OdbcCatalogTest, TextsWithALengthAreCopiedAndNullOrEmptyTextsRestrictNothing)
{
    cs::script(client(), cs::primaryKeys(), {});
    // Longer than the counted lengths below: 5 gives ITEMS, 9 gives ITEMS_AND, and SQL_NTS takes
    // it all.
    const char name[] = "ITEMS_AND_MORE";
    struct Case {
        const SQLCHAR* schema;
        int schemaLength;
        int tableLength;
        std::string conditions;
    };
    // In the last case both texts have a length of 0 behind valid pointers. That is an empty text,
    // which restricts nothing, and not a null table name, which is refused with HY009.
    const Case cases[] = {
        {nullptr, 0, 5, equals(" and ", "rel.rdb$relation_name", "ITEMS")},
        {sql(""), SQL_NTS, 9, equals(" and ", "rel.rdb$relation_name", "ITEMS_AND")},
        {sql("SYSDBA_X"), 6, SQL_NTS,
         equals(" and ", "tbl.rdb$owner_name", "SYSDBA") +
             equals(" and ", "rel.rdb$relation_name", "ITEMS_AND_MORE")},
        {sql("SYSDBA"), 0, 0, ""},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(SQL_SUCCESS, stmt->sqlPrimaryKeys(nullptr, 0, c.schema, c.schemaLength,
                                                    sql(name), c.tableLength));
        std::string text = lastPrepared();
        // The marker is 19 characters long with its line end, so the tail starts right after it.
        // Comparing everything up to the end of the query also shows a condition that should not
        // be there.
        std::string tail = text.substr(text.find("seg.rdb$index_name\n") + 19);
        EXPECT_EQ(c.conditions + " order by rel.rdb$relation_name, idx.rdb$index_name, "
                                 "seg.rdb$field_position",
                  tail);
    }
}

TEST_F(OdbcCatalogTest, TableTypesAreSplitIntoAtMostSixteenItems)
{
    cs::script(client(), cs::tables(), {});
    std::string sixteenUnknown, fifteenUnknown;
    // Gives "X0,X1," and so on up to "X15,", sixteen unknown names that each end in a comma.
    for (int n = 0; n < 16; ++n)
        sixteenUnknown += "X" + std::to_string(n) + ",";
    // Dropping "X0," leaves fifteen names, so a "VIEW" added to them is the sixteenth item. Added
    // to the full list it is the seventeenth.
    fifteenUnknown = sixteenUnknown.substr(sixteenUnknown.find(',') + 1);
    const std::string sixteenItems = fifteenUnknown + "VIEW";
    const std::string seventeenItems = sixteenUnknown + "VIEW";
    // The list is held as a pointer, so the two long lists above must live as long as the cases.
    struct Case {
        const char* what;
        const SQLCHAR* types;
        std::string restriction;  // after the table's own condition
    };
    const std::string both = std::string(" and (") + typeTable + " or " + typeView + ")\n";
    // Unknown items add no condition: "TABLE " with its blank is one, so only the view remains.
    // When no item is known, the whole restriction is left out and the query asks for every type,
    // as the seventeen items show.
    const Case cases[] = {
        {"quoted items", sql("'TABLE','VIEW'"), both},
        {"a blank before an item is skipped", sql("TABLE, VIEW"), both},
        {"a blank after an item stays in it", sql("TABLE ,VIEW"),
         std::string(" and (") + typeView + ")\n"},
        {"text after a closing quote is dropped", sql("'SYSTEM TABLE'xx ,  'VIEW'"),
         std::string(" and (") + typeSystem + " or " + typeView + ")\n"},
        {"a null list restricts nothing", nullptr, ""},
        {"the sixteenth item counts", sql(sixteenItems.c_str()),
         std::string(" and (") + typeView + ")\n"},
        {"the seventeenth is ignored", sql(seventeenItems.c_str()), ""},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(SQL_SUCCESS,
                  stmt->sqlTables(nullptr, 0, nullptr, 0, sql("T"), SQL_NTS, c.types, SQL_NTS))
            << c.what;
        std::string text = lastPrepared();
        // The table name gives the query a fixed first condition. The types' restriction is
        // whatever stands between it and the order clause.
        std::string condition = equals(" where ", "tbl.rdb$relation_name", "T");
        size_t at = text.find(condition);
        ASSERT_NE(std::string::npos, at) << c.what;
        size_t end = text.find(" order by");
        EXPECT_EQ(c.restriction, text.substr(at + condition.size(), end - at - condition.size()))
            << c.what;
    }
}

TEST_F(OdbcCatalogTest, StatisticsAsksForUniqueIndexesOrAll)
{
    cs::script(client(), cs::statistics(), {});
    // Appears in the query only when unique indexes alone are asked for.
    const char uniqueOnly[] = "where idx.rdb$unique_flag = 1\n";
    struct Case {
        int unique;
        int reserved;
        bool onlyUnique;
    };
    // For each uniqueness the SQL_QUICK case comes before the SQL_ENSURE one, because the loop
    // stores the first text and compares the second with it.
    const Case cases[] = {{SQL_INDEX_UNIQUE, SQL_QUICK, true},
                          {SQL_INDEX_ALL, SQL_QUICK, false},
                          {SQL_INDEX_UNIQUE, SQL_ENSURE, true},
                          {SQL_INDEX_ALL, SQL_ENSURE, false}};
    // Indexed by the uniqueness argument itself: SQL_INDEX_UNIQUE is 0 and SQL_INDEX_ALL is 1.
    std::string quickText[2];
    for (const Case& c : cases) {
        ASSERT_EQ(SQL_SUCCESS, stmt->sqlStatistics(nullptr, 0, nullptr, 0, sql("ITEMS"), SQL_NTS,
                                                   c.unique, c.reserved));
        std::string text = lastPrepared();
        EXPECT_EQ(c.onlyUnique, text.find(uniqueOnly) != std::string::npos) << text;
        // SQL_ENSURE asks for nothing more than SQL_QUICK.
        if (c.reserved == SQL_QUICK)
            quickText[c.unique] = text;
        else
            EXPECT_EQ(quickText[c.unique], text);
    }
}

TEST_F(OdbcCatalogTest, ArgumentsOdbcRefusesLeaveTheOpenResultSet)
{
    cs::script(client(), cs::tables(),
               {{"", "SYSDBA", "ITEMS", "TABLE", nullptr, "0", nullptr, nullptr}});
    // Null texts with a length of 0 are accepted here and ask for all tables. This opens the set
    // that the refused calls below must leave alone.
    ASSERT_EQ(SQL_SUCCESS,
              stmt->sqlTables(nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0));
    // Compared after the loop: arguments have to be refused before any query is prepared on the
    // server.
    int prepares = calls("isc_dsql_prepare");
    MorvexLibrary::ResultSet* open = stmt->resultSet;
    struct Case {
        const char* what;
        std::function<SQLRETURN(OdbcStatement&)> call;
        const char* state;
    };
    const Case cases[] = {
        {"negative length", [](OdbcStatement& s) {
             // -1 is not SQL_NTS, which is -3, so it is an invalid length and not the mark of a
             // terminated text.
             return s.sqlColumns(nullptr, 0, sql("S"), -1, nullptr, 0, nullptr, 0);
         }, "HY090"},
        {"negative length of a null text", [](OdbcStatement& s) {
             // The length is checked even where there is no text for it to measure.
             return s.sqlTables(nullptr, -7, nullptr, 0, nullptr, 0, nullptr, 0);
         }, "HY090"},
        {"primary keys of no table", [](OdbcStatement& s) {
             return s.sqlPrimaryKeys(nullptr, 0, sql("SYSDBA"), SQL_NTS, nullptr, 0);
         }, "HY009"},
        {"statistics of no table", [](OdbcStatement& s) {
             return s.sqlStatistics(nullptr, 0, nullptr, 0, nullptr, 0, SQL_INDEX_ALL, SQL_QUICK);
         }, "HY009"},
        {"statistics uniqueness", [](OdbcStatement& s) {
             return s.sqlStatistics(nullptr, 0, nullptr, 0, sql("T"), SQL_NTS, 2, SQL_QUICK);
         }, "HY100"},
        {"statistics accuracy", [](OdbcStatement& s) {
             return s.sqlStatistics(nullptr, 0, nullptr, 0, sql("T"), SQL_NTS, SQL_INDEX_ALL, 7);
         }, "HY101"},
        {"foreign keys of no table", [](OdbcStatement& s) {
             // One of the two tables is enough for this function, but the owners' names do not
             // stand in for either.
             return s.sqlForeignKeys(nullptr, 0, sql("SYSDBA"), SQL_NTS, nullptr, 0, nullptr, 0,
                                     sql("SYSDBA"), SQL_NTS, nullptr, 0);
         }, "HY009"},
        {"special columns of no table", [](OdbcStatement& s) {
             return s.sqlSpecialColumns(SQL_BEST_ROWID, nullptr, 0, nullptr, 0, nullptr, 0,
                                        SQL_SCOPE_CURROW, SQL_NO_NULLS);
         }, "HY009"},
        {"special columns kind", [](OdbcStatement& s) {
             // The kinds are SQL_BEST_ROWID, 1, and SQL_ROWVER, 2, so 3 is the first value beyond
             // them.
             return s.sqlSpecialColumns(3, nullptr, 0, nullptr, 0, sql("T"), SQL_NTS,
                                        SQL_SCOPE_CURROW, SQL_NO_NULLS);
         }, "HY097"},
        {"special columns scope", [](OdbcStatement& s) {
             return s.sqlSpecialColumns(SQL_BEST_ROWID, nullptr, 0, nullptr, 0, sql("T"),
                                        SQL_NTS, 3, SQL_NO_NULLS);
         }, "HY098"},
        {"special columns nullable", [](OdbcStatement& s) {
             // The row-version form answers no rows, yet its arguments are checked like those of
             // the other form.
             return s.sqlSpecialColumns(SQL_ROWVER, nullptr, 0, nullptr, 0, sql("T"), SQL_NTS,
                                        SQL_SCOPE_SESSION, 2);
         }, "HY099"},
        {"column privileges of no table", [](OdbcStatement& s) {
             return s.sqlColumnPrivileges(nullptr, 0, nullptr, 0, nullptr, 0, sql("%"), SQL_NTS);
         }, "HY009"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SQL_ERROR, c.call(*stmt)) << c.what;
        // The whole list is compared, so a state left over from the case before would fail it as
        // well.
        EXPECT_EQ(States{c.state}, states(*stmt)) << c.what;
        // The same object is still attached, not a new set with equal content.
        EXPECT_EQ(open, stmt->resultSet) << c.what;
    }
    EXPECT_EQ(prepares, calls("isc_dsql_prepare"));
    // The set that stayed open still answers its one row.
    EXPECT_EQ(1, rowCount());
}

TEST_F(OdbcCatalogTest, CatalogCallEndsTheSelectThatWasOpen)
{
    // Two rows that are never fetched keep the cursor open until the catalog call. The 1 added to
    // the type marks the column as nullable.
    testclient::StatementScript(client(), "select id from t")
        .column(ISC_SQL_LONG + 1, 0, 0, 4, "ID", "T")
        .row({"1"})
        .row({"2"});
    ASSERT_EQ(SQL_SUCCESS, stmt->sqlExecDirect(sql("select id from t"), SQL_NTS));
    // The handle of the select on the server, taken from its prepare call, so its state can be
    // asked after the statement has moved on.
    unsigned int server = client().call(client().tc_find_call("isc_dsql_prepare", 1)).stmt_in;
    // Makes sure that there is an open cursor to end, or the check after the catalog call would
    // pass without proving anything.
    ASSERT_EQ(TC_STMT_CURSOR_OPEN, client().tc_statement_state(server));
    cs::script(client(), cs::procedures(), {});
    ASSERT_EQ(SQL_SUCCESS, stmt->sqlProcedures(nullptr, 0, nullptr, 0, nullptr, 0));
    // The select's server statement was freed, and the statement now describes the catalog.
    EXPECT_NE(TC_STMT_CURSOR_OPEN, client().tc_statement_state(server));
    SQLCHAR name[40] = {};
    SQLSMALLINT length = 0;
    // The description must come from the catalog set, since the select had a single column and no
    // third one.
    ASSERT_EQ(SQL_SUCCESS, stmt->sqlDescribeCol(3, name, sizeof name, &length, nullptr, nullptr,
                                                nullptr, nullptr));
    EXPECT_STREQ("PROCEDURE_NAME", reinterpret_cast<char*>(name));
    EXPECT_EQ(0, rowCount());
}

TEST_F(OdbcCatalogTest, RowVersionColumnsAnswerNoRows)
{
    const std::string id = cs::padded("ID");
    cs::script(client(), cs::specialColumns(),
               {{"8", id.c_str(), "8", id.c_str(), "0", "0", "0", "8", "PRIMARY KEY", "1", "4",
                 "0", nullptr, "0", nullptr, nullptr}});
    ASSERT_EQ(SQL_SUCCESS, stmt->sqlSpecialColumns(SQL_BEST_ROWID, nullptr, 0, nullptr, 0,
                                                   sql("ITEMS"), SQL_NTS, SQL_SCOPE_CURROW,
                                                   SQL_NO_NULLS));
    // The scripted query does have a row for this table, so the 0 below comes from the row-version
    // form and not from an empty script.
    EXPECT_EQ(1, rowCount());
    ASSERT_EQ(SQL_SUCCESS, stmt->sqlSpecialColumns(SQL_ROWVER, nullptr, 0, nullptr, 0,
                                                   sql("ITEMS"), SQL_NTS, SQL_SCOPE_CURROW,
                                                   SQL_NO_NULLS));
    SQLSMALLINT columns = 0;
    stmt->sqlNumResultCols(&columns);
    // The application still sees the full set of columns and can bind them as usual; only the rows
    // are missing.
    EXPECT_EQ(8, columns);
    EXPECT_EQ(0, rowCount());
    // The stored rows themselves are empty, not just the count that SQLRowCount answers.
    EXPECT_EQ(0, stmt->resultSet->getCountRowsStaticCursor());
}

TEST_F(OdbcCatalogTest, ServerFailureOfTheQueryIsPosted)
{
    // The message is registered for the code that the status vector carries, so the client library
    // can turn the failure into this text.
    client().tc_set_message(335544569, "Dynamic SQL Error");
    ISC_STATUS failure[] = {isc_arg_gds, 335544569, isc_arg_end};
    // The failure is tied to a piece of the query's text, so it strikes only the prepare of the
    // procedures query.
    client().tc_script_sql_status("isc_dsql_prepare", "from rdb$procedures proc",
                                  TC_MATCH_SUBSTRING, failure);
    EXPECT_EQ(SQL_ERROR, stmt->sqlProcedures(nullptr, 0, nullptr, 0, sql("X"), SQL_NTS));
    // Stops the test here if nothing was posted, since the next line reads the first state.
    ASSERT_FALSE(states(*stmt).empty());
    EXPECT_EQ("HY000", states(*stmt)[0]);
    EXPECT_NE(std::string::npos, handletest::firstMessage(*stmt).find("Dynamic SQL Error"));
    // A failed query leaves no half-made result set attached to the statement.
    EXPECT_EQ(nullptr, stmt->resultSet);
}

TEST_F(OdbcCatalogTest, TypeInformationIsReadRowByRow)
{
    ASSERT_EQ(SQL_SUCCESS, stmt->sqlGetTypeInfo(SQL_ALL_TYPES));
    // Type information does not go through the stored rows of the catalog functions, so the flag
    // they set must stay off.
    EXPECT_FALSE(stmt->isCatalogResultSet);
    SQLSMALLINT columns = 0;
    stmt->sqlNumResultCols(&columns);
    EXPECT_EQ(19, columns);
    SQLCHAR name[40] = {};
    // Describes the last of the 19 columns, which shows that the numbering reaches the end. The
    // null pointers stand for details the caller does not want.
    ASSERT_EQ(SQL_SUCCESS, stmt->sqlDescribeCol(19, name, sizeof name, nullptr, nullptr, nullptr,
                                                nullptr, nullptr));
    EXPECT_STREQ("INTERVAL_PRECISION", reinterpret_cast<char*>(name));
}
