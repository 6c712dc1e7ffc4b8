// The table, table-privilege, primary-key, foreign-key and index catalogs: the exact SQL text
// each one sends for its arguments and settings, and the rewritten rows compared whole.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/CatalogTestSupport.h"
#include "access/catalog/IscCrossReferenceResultSet.h"
#include "access/catalog/IscTablesResultSet.h"

using namespace catalogtest;
using MorvexLibrary::IscCrossReferenceResultSet;
using MorvexLibrary::SQLError;

namespace {

using Settings = std::vector<attachtest::Setting>;

// Search conditions in the two forms the catalogs write.
std::string equals(const std::string& prefix, const std::string& column, const std::string& value)
{
    // The prefix brings its own blanks, so " where " gives two blanks before the column, and the
    // newline closes the condition. Nothing is escaped or upper-cased here: a caller must pass the
    // value as it should stand in the SQL, so a name O'NEIL is given as O''NEIL.
    return prefix + " " + column + " = '" + value + "'\n";
}
// A pattern is tested twice because catalog names may arrive padded with blanks. For the value
// EMP% the text holds like 'EMP% %', which accepts trailing blanks after the name, and like
// 'EMP%', which matches the name as it stands. The parentheses keep the or from splitting the
// conditions joined around it.
std::string like(const std::string& prefix, const std::string& column, const std::string& value)
{
    return prefix + " (" + column + " like '" + value + " %' ESCAPE '\\' or " + column +
           " like '" + value + "' ESCAPE '\\')\n";
}

// Settings under which patterns keep their case: dialect 3 with quoted, case-sensitive names.
const Settings caseKept = {{"quoted", "Y"}, {"sensitive", "Y"}};

// Stands for SQL NULL in the expected rows, which is kept apart from an empty string: an ordinary
// table row has "" as its catalog, while a row of the schema list has NULL there.
const std::string N = null();

// ---------------------------------------------------------------------------------------------
// Tables

const char tablesSelect[] =
    "' as varchar(255)) as table_cat,\n"
    "cast (tbl.rdb$owner_name as varchar(31)) as table_schem,\n"
    "cast (tbl.rdb$relation_name as varchar(31)) as table_name,\n"
    "cast ('TABLE' as varchar(13)) as table_type,\n"
    "cast (NULL as varchar(255)) as remarks,\n"
    "tbl.rdb$system_flag,\n"
    "tbl.rdb$view_blr as view_blr,\n"
    "tbl.rdb$description as remarks_blob\n"
    "from rdb$relations tbl\n";
// Starts with a blank and follows the conditions directly. The keys are columns of rdb$relations,
// and the descending flag puts system tables (flag 1) before user tables (flag 0).
const char tablesOrder[] =
    " order by tbl.rdb$system_flag desc, tbl.rdb$owner_name, tbl.rdb$relation_name";
// The three type conditions test the view BLR first and the system flag second. A relation with
// BLR is a view whatever its flag; the flag only separates TABLE from SYSTEM TABLE among relations
// without BLR.
const char typeTable[] = "(tbl.rdb$view_blr is null and tbl.rdb$system_flag = 0)";
const char typeView[] = "tbl.rdb$view_blr is not null";
const char typeSystem[] = "(tbl.rdb$view_blr is null and tbl.rdb$system_flag = 1)";

// Assembles the whole ordinary query. The catalog goes inside an SQL literal that tablesSelect
// closes with its first character, so BOOKS gives select cast( 'BOOKS' as varchar(255)). The
// catalog must come with its quotes already doubled, and the conditions must bring their own where
// and final newline.
std::string tablesQuery(const std::string& catalog, const std::string& conditions)
{
    return "select cast( '" + catalog + tablesSelect + conditions + tablesOrder;
}

// Begins with the quote that closes the data-source name, so a caller puts select cast( ' and the
// name in front of it. Since rdb$database holds exactly one row, the list has one row too.
const char catalogListSelect[] =
    "' as varchar(255)) as table_cat,\n"
    "cast (NULL as varchar(31)) as table_schem,\n"
    "cast (NULL as varchar(31)) as table_name,\n"
    "cast (NULL as varchar(13)) as table_type,\n"
    "cast (NULL as varchar(255)) as remarks\n"
    "from rdb$database tbl\n";
// An owner appears in rdb$relations once for each relation owned, so distinct is what reduces the
// result to one row per owner.
const char schemaListQuery[] =
    "select distinct cast (NULL as varchar(7)) as table_cat,\n"
    "cast (tbl.rdb$owner_name as varchar(31)) as table_schem,\n"
    "cast (NULL as varchar(31)) as table_name,\n"
    "cast (NULL as varchar(13)) as table_type,\n"
    "cast (NULL as varchar(255)) as remarks\n"
    "from rdb$relations tbl\n";
// Yields a single row from the one-row rdb$database, naming only SYSTEM TABLE. The result set
// makes the other two types out of that row, as the enumeration test expects.
const char typeListQuery[] =
    "select cast (NULL as varchar(7)) as table_cat,\n"
    "cast (NULL as varchar(31)) as table_schem,\n"
    "cast (NULL as varchar(31)) as table_name,\n"
    "cast ('SYSTEM TABLE' as varchar(13)) as table_type,\n"
    "cast (NULL as varchar(255)) as remarks\n"
    "from rdb$database tbl\n";

// Describes the columns in the order of tablesSelect, which the scripted rows and null flags must
// follow as well. The last three, the system flag, the view BLR and the description blob, only
// feed the rewriting: the rows compared later stop after REMARKS.
std::vector<TcColumn> tablesColumns()
{
    // In the Firebird client API the lowest bit of a column type marks it as nullable, which is
    // why raw types in these descriptions are written as the type plus 1.
    return {varcharColumn("TABLE_CAT", 255),
            varcharColumn("TABLE_SCHEM", 31),
            varcharColumn("TABLE_NAME", 31),
            varcharColumn("TABLE_TYPE", 13),
            varcharColumn("REMARKS", 255),
            smallintColumn("RDB$SYSTEM_FLAG", "RDB$RELATIONS"),
            TcColumn{ISC_SQL_BLOB + 1, 0, 2, 8, "VIEW_BLR", "RDB$RELATIONS", "SYSDBA", nullptr},
            textBlobColumn("REMARKS_BLOB", "RDB$RELATIONS")};
}
// The enumeration queries return only the five visible columns, with no helper columns behind
// them. The catalog length has to agree with the cast in the query: 255 for the catalog list, 7
// for the schema and type lists.
std::vector<TcColumn> listColumns(short catalogLength)
{
    return {varcharColumn("TABLE_CAT", catalogLength), varcharColumn("TABLE_SCHEM", 31),
            varcharColumn("TABLE_NAME", 31), varcharColumn("TABLE_TYPE", 13),
            varcharColumn("REMARKS", 255)};
}

// Shared fixture for all tests of this file. Its helper shortens getTables calls, while the other
// catalogs are called through metaData() directly.
class CatalogTablesTest : public CatalogTest {
protected:
    // Runs getTables and returns the set; the SQL it sent is lastPreparedSql().
    IscResultSet* tables(const char* catalog, const char* schema, const char* table,
                         std::vector<const char*> types = {})
    {
        // An empty type list is passed as count 0 with a null pointer. The vector lives only for
        // this call, and the returned set is a bare pointer, so callers put it into a
        // CatalogHolder at once.
        return static_cast<IscResultSet*>(metaData()->getTables(
            catalog, schema, table, static_cast<int>(types.size()),
            types.empty() ? nullptr : types.data()));
    }
};

// Each case opens with its own settings, because upper-casing depends on the dialect and on how
// quoted names are treated. Only the prepared text is compared here; the rows are the subject of
// OrdinaryRowsAreRewritten.
TEST_F(CatalogTablesTest, OrdinaryQueryText)
{
    struct Case {
        const char* what;
        Settings settings;
        const char* catalog;
        const char* schema;
        const char* table;
        std::vector<const char*> types;
        std::string expected;
    };
    // The cases fix these rules: null and "" both mean no condition; the first condition takes
    // where and later ones take and; a percent sign or a backslash escape makes a like pattern,
    // but an underscore alone does not. Thus A_B is compared with = while A\_B% goes through like.
    // The order is schema, table, then types.
    const Case cases[] = {
        {"no arguments", {}, nullptr, nullptr, nullptr, {}, tablesQuery("", "")},
        {"empty arguments", {}, "", "", "", {}, tablesQuery("", "")},
        {"catalog pasted into the first column", {}, "BOOKS", nullptr, nullptr, {},
         tablesQuery("BOOKS", "")},
        {"table alone takes where", {}, nullptr, nullptr, "EMPLOYEE", {},
         tablesQuery("", equals(" where ", "tbl.rdb$relation_name", "EMPLOYEE"))},
        {"schema then table", {}, nullptr, "SYSDBA", "EMP%", {},
         tablesQuery("", equals(" where ", "tbl.rdb$owner_name", "SYSDBA") +
                             like(" and ", "tbl.rdb$relation_name", "EMP%"))},
        {"underscore alone compares for equality", {}, nullptr, nullptr, "A_B", {},
         tablesQuery("", equals(" where ", "tbl.rdb$relation_name", "A_B"))},
        {"backslash escape makes a like pattern", {}, nullptr, nullptr, "A\\_B%", {},
         tablesQuery("", like(" where ", "tbl.rdb$relation_name", "A\\_B%"))},
        {"lower case upper-cased with a blank quote string", {}, nullptr, "sysdba", "emp", {},
         tablesQuery("", equals(" where ", "tbl.rdb$owner_name", "SYSDBA") +
                             equals(" and ", "tbl.rdb$relation_name", "EMP"))},
        {"quoted sensitive names keep their case", caseKept, nullptr, nullptr, "Emp", {},
         tablesQuery("", equals(" where ", "tbl.rdb$relation_name", "Emp"))},
        {"dialect 1 upper-cases even quoted names", {{"dialect", "1"}, {"quoted", "Y"},
                                                     {"sensitive", "Y"}},
         nullptr, nullptr, "emp", {}, tablesQuery("", equals(" where ", "tbl.rdb$relation_name",
                                                             "EMP"))},
        {"types alone", {}, nullptr, nullptr, nullptr, {"TABLE", "VIEW"},
         tablesQuery("", std::string(" where (") + typeTable + " or " + typeView + ")\n")},
        {"types after a pattern, in the order given", {}, nullptr, nullptr, "T%",
         {"SYSTEM TABLE", "TABLE"},
         tablesQuery("", like(" where ", "tbl.rdb$relation_name", "T%") + " and (" +
                             typeSystem + " or " + typeTable + ")\n")},
        {"unknown and lower-case types restrict nothing", {}, nullptr, nullptr, nullptr,
         {"table", "SYNONYM", "%"}, tablesQuery("", "")},
        {"unknown types are skipped among known ones", {}, nullptr, nullptr, nullptr,
         {"view", "VIEW"}, tablesQuery("", std::string(" where (") + typeView + ")\n")},
        // Catalog "%" with a schema is no enumeration.
        {"catalog percent with a schema", {}, "%", "SYSDBA", nullptr, {},
         tablesQuery("%", equals(" where ", "tbl.rdb$owner_name", "SYSDBA"))},
        {"schema percent with a table", {}, nullptr, "%", "T", {},
         tablesQuery("", like(" where ", "tbl.rdb$owner_name", "%") +
                             equals(" and ", "tbl.rdb$relation_name", "T"))},
        {"type percent among others", {}, nullptr, nullptr, nullptr, {"%", "TABLE"},
         tablesQuery("", std::string(" where (") + typeTable + ")\n")},
    };
    // The holder goes out of scope at the end of each pass, so a set is given up before the next
    // case opens with other settings.
    for (const Case& c : cases) {
        open(c.settings);
        CatalogHolder set(tables(c.catalog, c.schema, c.table, c.types));
        EXPECT_EQ(lastPreparedSql(), c.expected) << c.what;
    }
}

// Each argument carries a quote followed by text that would be SQL if the literal ended early.
// Doubling the quote keeps that text inside the literal.
TEST_F(CatalogTablesTest, ValuesArePastedOnlyInsideDoubledQuotes)
{
    open();
    // The catalog keeps its case and only has its quote doubled, giving it''s; --. The schema and
    // table are also upper-cased, so A'B%;drop becomes A''B%;DROP, and its percent sign still
    // selects the like form.
    CatalogHolder set(tables("it's; --", "O'NEIL", "A'B%;drop", {"TABLE"}));
    EXPECT_EQ(lastPreparedSql(),
              tablesQuery("it''s; --", equals(" where ", "tbl.rdb$owner_name", "O''NEIL") +
                                           like(" and ", "tbl.rdb$relation_name", "A''B%;DROP") +
                                           " and (" + typeTable + ")\n"));

    // The data-source name of the catalog list too.
    open({{"dsn", "Bob's; DSN"}});
    // Catalog "%" without schema, table or types asks for the catalog list, where the text in the
    // first column is the data-source name from the settings and not the argument. Its quote is
    // doubled and its case is kept.
    CatalogHolder list(tables("%", nullptr, nullptr));
    EXPECT_EQ(lastPreparedSql(), std::string("select cast( 'Bob''s; DSN") + catalogListSelect);
}

// Scripts one server answer and reads it under each schema mode. The server sends TABLE as the
// type of every row, so SYSTEM TABLE and VIEW in the expected rows can only come from the
// rewriting by flag and BLR.
TEST_F(CatalogTablesTest, OrdinaryRowsAreRewritten)
{
    std::string longRemark(2000, 'r');
    // Rows as the server sends them: blank-padded names, the system flag, a view's BLR and a
    // description blob.
    auto script = [&]() {
        // The second list runs parallel to the rows, and true marks a NULL whatever text stands in
        // the row. Column 5 is the system flag, 6 the view BLR and 7 the description. PHONES has
        // BLR and so becomes a VIEW, RDB$RELATIONS has flag 1 and no BLR and so becomes a SYSTEM
        // TABLE, and OLD with a NULL flag stays a TABLE.
        scriptQuery(tablesQuery("", ""), tablesColumns(),
                    {{"", padded("SYSDBA"), padded("RDB$RELATIONS"), "TABLE", "", "1", "", ""},
                     {"", padded("SYSDBA"), padded("EMPLOYEE"), "TABLE", "", "0", "", "Staff"},
                     {"", padded("BOB"), padded("PHONES"), "TABLE", "", "0", "blr", ""},
                     {"", padded("BOB"), padded("NOTES"), "TABLE", "", "0", "", longRemark},
                     {"", padded("BOB"), padded("OLD"), "TABLE", "", "", "", ""}},
                    {{false, false, false, false, true, false, true, true},
                     {false, false, false, false, true, false, true, false},
                     {false, false, false, false, true, false, false, true},
                     {false, false, false, false, true, false, true, false},
                     {false, false, false, false, true, true, true, true}});
    };
    // A description longer than REMARKS is cut to 255 bytes.
    std::string cutRemark = longRemark.substr(0, 255);
    struct Case {
        const char* what;
        const char* useSchema;
        std::string sysdba, bob;
    };
    // The mode affects only the owner column. In mode 0 it is NULL for every row, and in modes 1
    // and 2 the blank-padded owner passes through unchanged.
    const Case cases[] = {
        {"schema mode 0 hides the owner", "0", N, N},
        {"schema mode 1 shows it", "1", padded("SYSDBA"), padded("BOB")},
        {"schema mode 2 shows it", "2", padded("SYSDBA"), padded("BOB")},
    };
    for (const Case& c : cases) {
        open({{"useSchema", c.useSchema}});
        // The answer is scripted anew after each open and before the catalog call that consumes
        // it.
        script();
        // The mark is taken once scripting is done and just before the call, so the transaction
        // check at the end of the pass looks at what this catalog call did.
        int mark = logMark();
        CatalogHolder set(tables(nullptr, nullptr, nullptr));
        // The description blob fills REMARKS, which the server always sends as NULL: Staff appears
        // whole, the 2000-byte text is cut, and a missing description leaves NULL. The catalog
        // stays an empty string and does not turn into NULL.
        expectRows(storedRows(set.get()),
                   {{"", c.sysdba, padded("RDB$RELATIONS"), "SYSTEM TABLE", N},
                    {"", c.sysdba, padded("EMPLOYEE"), "TABLE", "Staff"},
                    {"", c.bob, padded("PHONES"), "VIEW", N},
                    {"", c.bob, padded("NOTES"), "TABLE", cutRemark},
                    {"", c.bob, padded("OLD"), "TABLE", N}});
        expectOwnTransactionCommitted(mark);
    }
}

// The enumeration forms select from sources without the ordinary query's sort columns: a real
// server refuses them with an order clause ("Column unknown", -206), as scripted here.
TEST_F(CatalogTablesTest, EnumerationFormsCarryNoOrderClause)
{
    struct Case {
        const char* what;
        const char* catalog;
        const char* schema;
        const char* table;
        std::vector<const char*> types;
        std::string sql;
        std::vector<TcColumn> columns;
        std::vector<std::vector<std::string>> serverRows;
        std::vector<std::vector<bool>> serverNulls;
        Rows expected;
    };
    // Each flag list leaves a single column non-NULL, the one its enumeration is about: 0 for the
    // catalog, 1 for the schema, 3 for the table type.
    const std::vector<bool> onlyCatalog = {false, true, true, true, true};
    const std::vector<bool> onlySchema = {true, false, true, true, true};
    const std::vector<bool> onlyType = {true, true, true, false, true};
    // An enumeration needs "%" in one argument and nothing in the others, where null and "" count
    // alike. That is why the cases mix the two. As soon as another argument has a value, the
    // ordinary query is sent, as OrdinaryQueryText shows for catalog "%" with schema SYSDBA.
    const Case cases[] = {
        {"catalog list: the data-source name", "%", "", nullptr, {},
         std::string("select cast( 'Books") + catalogListSelect, listColumns(255),
         {{"Books", "", "", "", ""}}, {onlyCatalog}, {{"Books", N, N, N, N}}},
        {"schema list: the distinct owners, shown whatever the schema mode", "", "%", "", {},
         schemaListQuery, listColumns(7),
         {{"", padded("BOB"), "", "", ""}, {"", padded("SYSDBA"), "", "", ""}},
         {onlySchema, onlySchema},
         {{N, padded("BOB"), N, N, N}, {N, padded("SYSDBA"), N, N, N}}},
        {"table-type list: three rows from one", nullptr, nullptr, nullptr, {"%"},
         typeListQuery, listColumns(7), {{"", "", "", "SYSTEM TABLE", ""}}, {onlyType},
         {{N, N, N, "SYSTEM TABLE", N}, {N, N, N, "TABLE", N}, {N, N, N, "VIEW", N}}},
    };
    for (const Case& c : cases) {
        // Schema mode 0 hides owners in ordinary rows. Using it here proves that the schema list
        // still shows them, since a list of NULL owners would be useless.
        open({{"dsn", "Books"}, {"useSchema", "0"}});
        // A status vector is a run of tag and value pairs closed by isc_arg_end. This one reports
        // a dynamic SQL error and an SQL error code whose numeric argument is -206.
        std::vector<ISC_STATUS> columnUnknown = {isc_arg_gds, isc_dsql_error, isc_arg_gds,
                                                 isc_sqlerr, isc_arg_number, -206, isc_arg_end};
        // The pattern catches the catalog and type lists, which read rdb$database, if an order
        // clause follows. The expected texts contain no such clause, so they do not match it and
        // can still be prepared.
        ASSERT_EQ(client().tc_script_sql_status("isc_dsql_prepare", "*from rdb$database tbl*order*",
                                                TC_MATCH_GLOB, columnUnknown.data()),
                  0);
        // Does the same for the schema list, recognised by its distinct. The ordinary query on
        // rdb$relations has no distinct, so this pattern does not touch it.
        ASSERT_EQ(client().tc_script_sql_status("isc_dsql_prepare", "select distinct*order by*",
                                                TC_MATCH_GLOB, columnUnknown.data()),
                  0);
        scriptQuery(c.sql, c.columns, c.serverRows, c.serverNulls);
        int mark = logMark();
        CatalogHolder set(tables(c.catalog, c.schema, c.table, c.types));
        EXPECT_EQ(lastPreparedSql(), c.sql) << c.what;
        EXPECT_EQ(set->getColumnCount(), 5) << c.what;
        // For the type list the server sends one row and three are expected, in the order SYSTEM
        // TABLE, TABLE, VIEW, which is also their alphabetical order.
        expectRows(storedRows(set.get()), c.expected);
        expectOwnTransactionCommitted(mark);
    }
}

// A data-source name as long as ODBC allows (32 characters) fits the catalog column: the
// server does not refuse the literal, and the one row names the data source whole.
TEST_F(CatalogTablesTest, TheLongestDataSourceNameFitsTheCatalogList)
{
    // A name of one repeated letter has no quote to double and cannot contain the text searched
    // for below, so it can be pasted into the expected SQL as it is.
    const std::string dsn(32, 'D');
    open({{"dsn", dsn}});
    const std::string sql = "select cast( '" + dsn + catalogListSelect;
    scriptQuery(sql, listColumns(255), {{dsn, "", "", "", ""}},
                {{false, true, true, true, true}});
    CatalogHolder set(tables("%", "", nullptr));
    EXPECT_EQ(lastPreparedSql(), sql);
    expectRows(storedRows(set.get()), {{dsn, N, N, N, N}});

    // The server refuses a literal longer than the column it is cast to, as it refused the
    // catalog list when its column held 31 characters.
    std::string narrow = sql;
    // Changes only the first varchar(255), twelve characters long, which is the cast of the
    // data-source name. The cast of the remarks further on keeps its length.
    narrow.replace(narrow.find("varchar(255)"), 12, "varchar(31)");
    // The scripted row carries 32 characters for a column described with 31, so the value is one
    // character too long for it.
    scriptQuery(narrow, listColumns(31), {{dsn, "", "", "", ""}},
                {{false, true, true, true, true}});
    // The narrowed text is one the catalog does not send, so it is run through a plain statement
    // on the same connection.
    auto* statement =
        static_cast<MorvexLibrary::IscStatement*>(connection->createStatement());
    statement->prepareStatement(narrow.c_str());
    // Execution, fetching the result set and reading the first row all sit inside the lambda, so
    // the check holds at whichever of these steps the error surfaces. The holder is destroyed as
    // the exception leaves the lambda, before the statement is released.
    SQLError error = attachtest::expectSqlError([&] {
        statement->execute();
        CatalogHolder rows(statement->getResultSet());
        rows->next();
    });
    // Firebird reports a string that is too long for its target under the arithmetic exception
    // code, whose message covers string truncation as well.
    EXPECT_EQ(error.getQmcode(), isc_arith_except);
    // No holder owns this statement, so it is released by hand, after the result set is gone.
    statement->release();
}

TEST_F(CatalogTablesTest, ARefusedQueryFailsTheCatalog)
{
    open();
    // Gives the error code a message text, so that the test can check both the code and the
    // wording that reach the caller.
    client().tc_set_message(isc_no_priv, "no permission for read access to TABLE RDB$RELATIONS");
    std::vector<ISC_STATUS> refused = {isc_arg_gds, isc_no_priv, isc_arg_end};
    // The pattern matches the from clause of the ordinary query, so the failure comes at prepare,
    // before any row is read.
    ASSERT_EQ(client().tc_script_sql_status("isc_dsql_prepare", "*rdb$relations tbl*",
                                            TC_MATCH_GLOB, refused.data()),
              0);
    int mark = logMark();
    // The call is expected to throw, so there is no set to hold and its result is dropped.
    SQLError error = attachtest::expectSqlError([&] { tables(nullptr, nullptr, nullptr); });
    EXPECT_EQ(error.getQmcode(), isc_no_priv);
    EXPECT_STREQ(error.getText(), "no permission for read access to TABLE RDB$RELATIONS");
    // No transaction of the catalog is left running.
    for (int k = 1; k <= calls("isc_start_transaction"); ++k) {
        // Starts are counted from 1, and the index gives the place of the k-th start in the call
        // log. Only starts at or after the mark belong to the catalog call; earlier ones are
        // passed over.
        int index = client().tc_find_call("isc_start_transaction", k);
        if (index >= mark) {
            // The handle that the start call gave out must no longer be live. A commit and a
            // rollback both satisfy this, since only a transaction left open matters here.
            EXPECT_NE(client().tc_handle_state(TC_TRANSACTION, client().call(index).tr_out),
                      TC_HANDLE_LIVE);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Table privileges

const char privilegesSelect[] =
    "select cast ('' as varchar(7)) as table_cat,cast (tbl.rdb$owner_name as varchar(31)) as "
    "table_schem,cast (tbl.rdb$relation_name as varchar(31)) as table_name,cast "
    "(priv.rdb$grantor as varchar(31)) as grantor,cast (priv.rdb$user as varchar(31)) as "
    "grantee,cast (priv.rdb$privilege as varchar(11)) as privilege,cast ('YES' as varchar(3)) "
    "as isgrantable, priv.rdb$grant_option as GRANT_OPTION from rdb$relations tbl, "
    "rdb$user_privileges priv\n"
    "where tbl.rdb$relation_name = priv.rdb$relation_name\n"
    // Grants on single columns are no table privileges.
    "and priv.rdb$field_name is null\n";
// Follows either the fixed where clause directly or the filter and search conditions, each of
// which ends in a newline.
const char privilegesOrder[] =
    " order by tbl.rdb$relation_name, priv.rdb$privilege, priv.rdb$user";

// Limits the grants to one grantee plus PUBLIC. The cases pass 8 for a user and 13 for a role, and
// PUBLIC is always matched as type 8. For READER and 13 the first half is priv.rdb$user = 'READER'
// and priv.rdb$user_type = 13. The outer parentheses are needed: without them the or would let
// PUBLIC grants bypass the join and the search conditions.
std::string privilegeFilter(const std::string& user, int type)
{
    return "and priv.rdb$object_type = 0\nand ( (priv.rdb$user = '" + user +
           "' and priv.rdb$user_type = " + std::to_string(type) +
           ")\n\tor (priv.rdb$user = 'PUBLIC' and priv.rdb$user_type = 8) )\n";
}

// Who is connected decides the filter, and the arguments only add to it. The catalog argument
// "ignored" must leave no trace in the SQL.
TEST_F(CatalogTablesTest, TablePrivilegesQueryText)
{
    struct Case {
        const char* what;
        Settings settings;
        const char* schema;
        const char* table;
        std::string expected;
    };
    // With a role set, the filter names the role in place of the user BOB, and reader is
    // upper-cased to READER. The filter comes before the schema and table conditions, which all
    // take and because the select already has its where.
    const Case cases[] = {
        {"administrator: every grant", {}, nullptr, nullptr,
         std::string(privilegesSelect) + privilegesOrder},
        {"user: own and public grants", {{"user", "BOB"}}, nullptr, "EMP%",
         privilegesSelect + privilegeFilter("BOB", 8) +
             like(" and ", "tbl.rdb$relation_name", "EMP%") + privilegesOrder},
        {"role: grants to the role", {{"user", "BOB"}, {"role", "reader"}}, "SYSDBA", "EMP",
         privilegesSelect + privilegeFilter("READER", 13) +
             equals(" and ", "tbl.rdb$owner_name", "SYSDBA") +
             equals(" and ", "tbl.rdb$relation_name", "EMP") + privilegesOrder},
        {"quotes of the user name doubled", {{"user", "O'HARA; --"}}, nullptr, "it's",
         privilegesSelect + privilegeFilter("O''HARA; --", 8) +
             equals(" and ", "tbl.rdb$relation_name", "IT''S") + privilegesOrder},
    };
    for (const Case& c : cases) {
        open(c.settings);
        CatalogHolder set(metaData()->getTablePrivileges("ignored", c.schema, c.table));
        EXPECT_EQ(lastPreparedSql(), c.expected) << c.what;
    }
}

TEST_F(CatalogTablesTest, TablePrivilegeRowsAreRewritten)
{
    // GRANT_OPTION is the eighth column and only serves to compute ISGRANTABLE; it is missing from
    // the expected rows.
    std::vector<TcColumn> columns = {varcharColumn("TABLE_CAT", 7),
                                     varcharColumn("TABLE_SCHEM", 31),
                                     varcharColumn("TABLE_NAME", 31),
                                     varcharColumn("GRANTOR", 31),
                                     varcharColumn("GRANTEE", 31),
                                     varcharColumn("PRIVILEGE", 11),
                                     varcharColumn("ISGRANTABLE", 3),
                                     smallintColumn("GRANT_OPTION", "RDB$USER_PRIVILEGES")};
    std::string emp = padded("EMP");
    std::string sysdba = padded("SYSDBA");
    std::string bob = padded("BOB");
    // The privilege arrives as one letter padded with blanks, and ISGRANTABLE arrives as YES in
    // every row. The grant options 1, 0, NULL and 2 are all present, so the NO values expected
    // below must come from that last column.
    std::vector<std::vector<std::string>> server = {
        {"", sysdba, emp, sysdba, sysdba, "D     ", "YES", "1"},
        {"", sysdba, emp, sysdba, bob, "I     ", "YES", "0"},
        {"", sysdba, emp, sysdba, bob, "R     ", "YES", ""},
        {"", sysdba, emp, bob, sysdba, "S     ", "YES", "2"},
        {"", sysdba, emp, sysdba, bob, "U     ", "YES", "0"},
        {"", sysdba, emp, sysdba, bob, "M     ", "YES", "0"},
    };
    std::vector<std::vector<bool>> nulls(server.size(), std::vector<bool>(8, false));
    // Makes the grant option of the REFERENCES row NULL, which has to read as not grantable.
    nulls[2][7] = true;
    for (const char* useSchema : {"0", "1"}) {
        open({{"useSchema", useSchema}});
        scriptQuery(std::string(privilegesSelect) + privilegesOrder, columns, server, nulls);
        int mark = logMark();
        CatalogHolder set(metaData()->getTablePrivileges(nullptr, nullptr, nullptr));
        std::string schema = *useSchema == '0' ? N : sysdba;
        // Known letters become words, while M has no translation and passes through with its
        // blanks. Options 1 and 2 give YES, 0 and NULL give NO. In the first row grantor, grantee
        // and owner are all SYSDBA and the grantor turns into _SYSTEM; the fourth row, granted to
        // SYSDBA by BOB, keeps its grantor.
        expectRows(storedRows(set.get()),
                   {{"", schema, emp, "_SYSTEM", sysdba, "DELETE", "YES"},
                    {"", schema, emp, sysdba, bob, "INSERT", "NO"},
                    {"", schema, emp, sysdba, bob, "REFERENCES", "NO"},
                    {"", schema, emp, bob, sysdba, "SELECT", "YES"},
                    {"", schema, emp, sysdba, bob, "UPDATE", "NO"},
                    {"", schema, emp, sysdba, bob, "M     ", "NO"}});
        expectOwnTransactionCommitted(mark);
    }
}

// ---------------------------------------------------------------------------------------------
// Primary keys

const char primaryKeysSelect[] =
    "select cast ('' as varchar(7)) as table_cat,\n"
    "\tcast (tbl.rdb$owner_name as varchar(31)) as table_schem,\n"
    "\tcast (rel.rdb$relation_name as varchar(31)) as table_name,\n"
    "\tcast (seg.rdb$field_name as varchar(31)) as column_name,\n"
    "\tcast (seg.rdb$field_position+1 as smallint) as key_seq,\n"
    "\tcast (rel.rdb$constraint_name as varchar(31)) as pk_name\n"
    "from rdb$relation_constraints rel, rdb$indices idx, rdb$index_segments seg,\n"
    "     rdb$relations tbl\n"
    " where rel.rdb$constraint_type = 'PRIMARY KEY'\n"
    " and rel.rdb$relation_name = tbl.rdb$relation_name\n"
    " and rel.rdb$index_name = idx.rdb$index_name\n"
    " and idx.rdb$index_name = seg.rdb$index_name\n";
// Sorting by segment position within an index keeps the columns of a compound key in key order.
const char primaryKeysOrder[] =
    " order by rel.rdb$relation_name, idx.rdb$index_name, seg.rdb$field_position";

// Checks the query text first and then the rows for one table. Every condition starts with and,
// since the select already has a where clause.
TEST_F(CatalogTablesTest, PrimaryKeys)
{
    struct Case {
        const char* what;
        const char* schema;
        const char* table;
        std::string conditions;
    };
    // The schema is compared with the owner in rdb$relations and the table with the name in the
    // constraint row, so the two conditions use different aliases.
    const Case cases[] = {
        {"no patterns", nullptr, nullptr, ""},
        {"table", nullptr, "ORDERS", equals(" and ", "rel.rdb$relation_name", "ORDERS")},
        {"schema and table pattern", "BOB", "ORD%",
         equals(" and ", "tbl.rdb$owner_name", "BOB") +
             like(" and ", "rel.rdb$relation_name", "ORD%")},
        {"quotes doubled", nullptr, "O'K;", equals(" and ", "rel.rdb$relation_name", "O''K;")},
    };
    for (const Case& c : cases) {
        open();
        CatalogHolder set(metaData()->getPrimaryKeys("ignored", c.schema, c.table));
        EXPECT_EQ(lastPreparedSql(), primaryKeysSelect + c.conditions + primaryKeysOrder)
            << c.what;
    }

    // KEY_SEQ is computed by the server as the zero-based segment position plus 1. The first key
    // column therefore arrives as 1 and is expected unchanged.
    std::vector<TcColumn> columns = {varcharColumn("TABLE_CAT", 7),
                                     varcharColumn("TABLE_SCHEM", 31),
                                     varcharColumn("TABLE_NAME", 31),
                                     varcharColumn("COLUMN_NAME", 31),
                                     TcColumn{ISC_SQL_SHORT + 1, 0, 0, 2, "KEY_SEQ", "", "", nullptr},
                                     varcharColumn("PK_NAME", 31)};
    std::string orders = padded("ORDERS"), bob = padded("BOB"), pk = padded("PK_ORDERS");
    for (const char* useSchema : {"0", "1"}) {
        open({{"useSchema", useSchema}});
        scriptQuery(primaryKeysSelect + equals(" and ", "rel.rdb$relation_name", "ORDERS") +
                        primaryKeysOrder,
                    columns,
                    {{"", bob, orders, padded("ID"), "1", pk},
                     {"", bob, orders, padded("LINE"), "2", pk}});
        int mark = logMark();
        CatalogHolder set(metaData()->getPrimaryKeys(nullptr, nullptr, "ORDERS"));
        std::string schema = *useSchema == '0' ? N : bob;
        // Only the owner depends on the schema mode. The other columns, blanks included, come back
        // as the server sent them.
        expectRows(storedRows(set.get()), {{"", schema, orders, padded("ID"), "1", pk},
                                           {"", schema, orders, padded("LINE"), "2", pk}});
        expectOwnTransactionCommitted(mark);
    }
}

// ---------------------------------------------------------------------------------------------
// Foreign keys

const char crossReferenceSelect[] =
    "select cast ('' as varchar(7)) as pktable_cat,\n"
    " cast (ptbl.rdb$owner_name as varchar(31)) as pktable_schem,\n"
    " cast (pidx.rdb$relation_name as varchar(31)) as pktable_name,\n"
    " cast (pseg.rdb$field_name as varchar(31)) as pkcolumn_name,\n"
    " cast ('' as varchar(7)) as fktable_cat,\n"
    " cast (ftbl.rdb$owner_name as varchar(31)) as fktable_schem,\n"
    " cast (fidx.rdb$relation_name as varchar(31)) as fktable_name,\n"
    " cast (fseg.rdb$field_name as varchar(31)) as fkcolumn_name,\n"
    " cast (pseg.rdb$field_position+1 as smallint) as key_seq,\n"
    " cast (0 as smallint) as update_rule,\n"
    " cast (0 as smallint) as delete_rule,\n"
    " cast (fkey.rdb$constraint_name as varchar(31)) as fk_name,\n"
    " cast (refc.rdb$const_name_uq as varchar(31)) as pk_name,\n"
    " 7 as deferrability,\n"
    " refc.rdb$update_rule,\n"
    " refc.rdb$delete_rule\n"
    "from rdb$relation_constraints fkey,\n"
    "     rdb$relations ftbl,\n"
    "     rdb$relations ptbl,\n"
    "     rdb$indices fidx,\n"
    "     rdb$indices pidx,\n"
    "     rdb$index_segments fseg,\n"
    "     rdb$index_segments pseg,\n"
    "     rdb$ref_constraints refc\n"
    "where fkey.rdb$constraint_type = 'FOREIGN KEY'\n"
    "     and fidx.rdb$relation_name = ftbl.rdb$relation_name\n"
    "     and pidx.rdb$relation_name = ptbl.rdb$relation_name\n"
    "  and fkey.rdb$index_name = fidx.rdb$index_name\n"
    "  and fidx.rdb$foreign_key = pidx.rdb$index_name\n"
    "  and fidx.rdb$index_name = fseg.rdb$index_name\n"
    "  and pidx.rdb$index_name = pseg.rdb$index_name\n"
    "  and pseg.rdb$field_position = fseg.rdb$field_position  and refc.rdb$constraint_name = "
    "fkey.rdb$constraint_name";
// The select before it ends without a newline, so the leading blank here, or that of the first
// condition, is what separates the clauses. This order clause itself ends in a newline.
const char crossReferenceOrder[] = " order by pidx.rdb$relation_name, pseg.rdb$field_position\n";

TEST_F(CatalogTablesTest, ForeignKeyQueryText)
{
    struct Case {
        const char* what;
        const char* pkSchema;
        const char* pkTable;
        const char* fkSchema;
        const char* fkTable;
        std::string conditions;
    };
    // The conditions run primary schema, primary table, foreign schema, foreign table. The primary
    // table is matched on its index row (pidx), the foreign table on the constraint row (fkey),
    // and the schemas on the owners in ptbl and ftbl. An empty schema adds nothing, and the
    // catalogs x and y do not appear.
    const Case cases[] = {
        {"primary table only", nullptr, "ORDERS", nullptr, nullptr,
         equals(" and ", "pidx.rdb$relation_name", "ORDERS")},
        {"foreign table only", nullptr, nullptr, "", "LINES",
         equals(" and ", "fkey.rdb$relation_name", "LINES")},
        {"all four, patterns and quotes", "BOB", "ORD%", "it's", "LI'NES%",
         equals(" and ", "ptbl.rdb$owner_name", "BOB") +
             like(" and ", "pidx.rdb$relation_name", "ORD%") +
             equals(" and ", "ftbl.rdb$owner_name", "IT''S") +
             like(" and ", "fkey.rdb$relation_name", "LI''NES%")},
    };
    for (const Case& c : cases) {
        open();
        CatalogHolder set(metaData()->getCrossReference("x", c.pkSchema, c.pkTable, "y",
                                                        c.fkSchema, c.fkTable));
        EXPECT_EQ(lastPreparedSql(), crossReferenceSelect + c.conditions + crossReferenceOrder)
            << c.what;
    }
}

// Exercises the two static helpers directly, without a connection, so the odd texts need no
// scripted server.
TEST_F(CatalogTablesTest, ForeignKeyRulesAreOdbcCodes)
{
    struct Case {
        const char* text;
        int rule;
    };
    // ODBC numbers the rules CASCADE 0, RESTRICT 1, SET NULL 2, NO ACTION 3 and SET DEFAULT 4.
    // Trailing blanks are ignored, because the server's rule columns have a fixed width. Any other
    // text falls back to 3, be it empty, one letter longer, one letter shorter or in lower case.
    const Case cases[] = {
        {"CASCADE", 0},       {"CASCADE    ", 0}, {"RESTRICT", 1}, {"SET NULL   ", 2},
        {"SET DEFAULT", 4},   {"NO ACTION  ", 3}, {"", 3},         {"CASCADES", 3},
        {"CASCAD", 3},        {"cascade", 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IscCrossReferenceResultSet::getRule(c.text), c.rule) << c.text;
    // The first text may have trailing blanks beyond the second and still be equal. It may not be
    // shorter, and a difference after an inner blank still counts, so AB C and AB D are unequal.
    EXPECT_TRUE(IscCrossReferenceResultSet::stringEqual("AB  ", "AB"));
    EXPECT_TRUE(IscCrossReferenceResultSet::stringEqual("", ""));
    EXPECT_FALSE(IscCrossReferenceResultSet::stringEqual("AB", "ABC"));
    EXPECT_FALSE(IscCrossReferenceResultSet::stringEqual("AB C", "AB D"));
}

TEST_F(CatalogTablesTest, ForeignKeyRowsAreRewritten)
{
    // Sixteen columns in the order of crossReferenceSelect. The last two hold the rule texts and
    // are used only to fill UPDATE_RULE and DELETE_RULE.
    std::vector<TcColumn> columns = {
        varcharColumn("PKTABLE_CAT", 7),   varcharColumn("PKTABLE_SCHEM", 31),
        varcharColumn("PKTABLE_NAME", 31), varcharColumn("PKCOLUMN_NAME", 31),
        varcharColumn("FKTABLE_CAT", 7),   varcharColumn("FKTABLE_SCHEM", 31),
        varcharColumn("FKTABLE_NAME", 31), varcharColumn("FKCOLUMN_NAME", 31),
        TcColumn{ISC_SQL_SHORT + 1, 0, 0, 2, "KEY_SEQ", "", "", nullptr},
        TcColumn{ISC_SQL_SHORT + 1, 0, 0, 2, "UPDATE_RULE", "", "", nullptr},
        TcColumn{ISC_SQL_SHORT + 1, 0, 0, 2, "DELETE_RULE", "", "", nullptr},
        varcharColumn("FK_NAME", 31),      varcharColumn("PK_NAME", 31),
        integerColumn("DEFERRABILITY", false),
        charColumn("RDB$UPDATE_RULE", 11), charColumn("RDB$DELETE_RULE", 11)};
    // The two tables have different owners, so a mix-up of the primary and the foreign schema
    // would show in the rows.
    std::string bob = padded("BOB"), ann = padded("ANN");
    std::string orders = padded("ORDERS"), lines = padded("LINES"), id = padded("ID");
    std::string fk = padded("FK_LINES"), pk = padded("PK_ORDERS");
    // Varies only the two rule texts at the end of the row. The zeros in the numeric rule columns
    // are what the SQL selects as constants, and the rewriting has to replace them.
    auto serverRow = [&](const char* update, const char* remove) {
        return std::vector<std::string>{"", bob, orders, id, "", ann, lines, padded("ORDER_ID"),
                                        "1", "0", "0", fk, pk, "7", update, remove};
    };
    std::vector<std::vector<bool>> nulls(5, std::vector<bool>(16, false));
    // In the fifth row both rule texts are NULL, not merely empty.
    nulls[4][14] = nulls[4][15] = true;
    std::string sql =
        crossReferenceSelect + equals(" and ", "pidx.rdb$relation_name", "ORDERS") +
        crossReferenceOrder;
    for (const char* useSchema : {"0", "1"}) {
        open({{"useSchema", useSchema}});
        scriptQuery(sql, columns,
                    {serverRow("SET NULL", "CASCADE"), serverRow("RESTRICT", "SET DEFAULT"),
                     serverRow("NO ACTION", "NO ACTION"), serverRow("CASCADE", "RESTRICT"),
                     serverRow("", "")},
                    nulls);
        int mark = logMark();
        CatalogHolder set(metaData()->getCrossReference(nullptr, nullptr, "ORDERS", nullptr,
                                                        nullptr, nullptr));
        std::string pkSchema = *useSchema == '0' ? N : bob;
        std::string fkSchema = *useSchema == '0' ? N : ann;
        // Builds a rewritten row of fourteen columns, with the rule texts gone and their codes in
        // columns 9 and 10.
        auto row = [&](const char* update, const char* remove) {
            return Row{"", pkSchema, orders, id, "", fkSchema, lines, padded("ORDER_ID"),
                       "1", update, remove, fk, pk, "7"};
        };
        // A server row with SET NULL for update and CASCADE for delete becomes codes 2 and 0. Each
        // pair but NO ACTION differs, so swapped columns would be noticed; the row with NULL rules
        // yields 3 and 3.
        expectRows(storedRows(set.get()), {row("2", "0"), row("1", "4"), row("3", "3"),
                                           row("0", "1"), row("3", "3")});
        expectOwnTransactionCommitted(mark);
    }
}

// ---------------------------------------------------------------------------------------------
// Index information

const char tableRowsSelect[] =
    "select cast('' as varchar(7)) as table_cat,\n"
    "\tcast(rl.rdb$owner_name as varchar(31)) as table_schem,\n"
    "\tcast(rl.rdb$relation_name as varchar(31)) as table_name,\n"
    "\tcast(0 as smallint) as non_unique,\n"
    "\tcast(NULL as varchar(31)) as index_qualifier,\n"
    "\tcast(NULL as varchar(31)) index_name,\n"
    "\tcast(0 as smallint) as index_type,\n"
    "\tcast(NULL as smallint) as ordinal_position,\n"
    "\tcast(NULL as varchar(31)) as column_name,\n"
    "\tcast(NULL as char CHARACTER SET NONE) as asc_or_desc,\n"
    "\tcast(NULL as integer) as cardinality,\n"
    "\tcast(NULL as integer) as index_pages,\n"
    "\tcast(NULL as varchar(31)) as filter_condition,\n"
    "\tcast(NULL as smallint) as index_type,\n"
    "\tcast(NULL as varchar(31)) as constraint_type\n"
    "from rdb$relations rl\n";
// Second half of the union, with one row per index segment. The left joins keep indexes that have
// no segments, whose column name is then taken from the expression source. Statistics are a
// selectivity, so 0.1 gives a cardinality of 10, and the case avoids dividing by 0. Its fifteen
// columns must match the first select in number and type.
const char indexRowsSelect[] =
    "\tunion\n"
    "select cast('' as varchar(7)) as table_cat,\n"
    "\tcast(tbl.rdb$owner_name as varchar(31)) as table_schem,\n"
    "\tcast(idx.rdb$relation_name as varchar(31)) as table_name,\n"
    "\tcast((1-idx.rdb$unique_flag) as smallint) as non_unique,\n"
    "\tcast(idx.rdb$index_name as varchar(31)) as index_qualifier,\n"
    "\tcast(idx.rdb$index_name as varchar(31)) as index_name,\n"
    "\tcast(3 as smallint) as index_type,\n"
    "\tcast(seg.rdb$field_position as smallint) as ordinal_position,\n"
    "\tcast(coalesce(seg.rdb$field_name,\n"
    "substring(idx.rdb$expression_source from 1 for 31)) as varchar(31)) as column_name,\n"
    "\tcast(NULL as char CHARACTER SET NONE) as asc_or_desc,\n"
    "\tcast((case when idx.rdb$statistics = 0 then 0 else\n"
    "1/idx.rdb$statistics end) as integer) as cardinality,\n"
    "\tcast(NULL as integer) as index_pages,\n"
    "\tcast(NULL as varchar(31)) as filter_condition,\n"
    "\tcast(idx.rdb$index_type as smallint) as index_type,\n"
    "\tcast(relc.rdb$constraint_type as varchar(31)) as constraint_type\n"
    "from rdb$indices idx\n"
    "\tleft join rdb$relations tbl on tbl.rdb$relation_name = idx.rdb$relation_name\n"
    "\tleft join rdb$index_segments seg on idx.rdb$index_name = seg.rdb$index_name\n"
    "\tleft join rdb$relation_constraints relc on ( relc.rdb$index_name = idx.rdb$index_name\n";
// Closes both the inner parenthesis and that of the join condition, then opens a where clause. Any
// search condition after it therefore has to begin with and.
const char uniqueJoin[] =
    "\t\t\tand relc.rdb$relation_name = idx.rdb$relation_name\n"
    "\t\t\tand ( relc.rdb$constraint_type = 'PRIMARY KEY' or relc.rdb$constraint_type = "
    "'UNIQUE' ) )\n"
    "where idx.rdb$unique_flag = 1\n";
// Closes the join condition without adding a where, so the first search condition after it has to
// supply one.
const char allJoin[] = "\t\t\tand relc.rdb$relation_name = idx.rdb$relation_name )\n";
// A union is sorted by column position. The keys are non_unique, the index type, the constraint
// type, the qualifier, the index name and the ordinal position; inserting a column in the selects
// would shift these numbers.
const char indexOrder[] = " order by 4, 7, 15, 5, 6, 8\n";

TEST_F(CatalogTablesTest, IndexInfoQueryText)
{
    struct Case {
        const char* what;
        const char* schema;
        const char* table;
        bool unique;
        std::string tableConditions, indexConditions;
    };
    // The arguments are applied twice, once to each half of the union under its own aliases. The
    // table half always begins its conditions with where, while the index half begins with and
    // when only unique indexes are wanted. The unique flag changes nothing in the table half.
    const Case cases[] = {
        {"all indexes of all tables", nullptr, nullptr, false, "", ""},
        {"unique only, no patterns", nullptr, nullptr, true, "", ""},
        {"one table", nullptr, "ORDERS", false,
         equals(" where ", "rl.rdb$relation_name", "ORDERS"),
         equals(" where ", "idx.rdb$relation_name", "ORDERS")},
        {"one table, unique only: the where is already there", nullptr, "ORDERS", true,
         equals(" where ", "rl.rdb$relation_name", "ORDERS"),
         equals(" and ", "idx.rdb$relation_name", "ORDERS")},
        {"schema and table pattern", "BOB", "ORD%", false,
         equals(" where ", "rl.rdb$owner_name", "BOB") +
             like(" and ", "rl.rdb$relation_name", "ORD%"),
         equals(" where ", "tbl.rdb$owner_name", "BOB") +
             like(" and ", "idx.rdb$relation_name", "ORD%")},
        {"schema, unique only, quotes doubled", "O'B", nullptr, true,
         equals(" where ", "rl.rdb$owner_name", "O''B"),
         equals(" and ", "tbl.rdb$owner_name", "O''B")},
    };
    for (const Case& c : cases) {
        open();
        // The last argument is true here and false in IndexInfoRowsAreRewritten, and the expected
        // SQL is built the same way for both.
        CatalogHolder set(metaData()->getIndexInfo("x", c.schema, c.table, c.unique, true));
        EXPECT_EQ(lastPreparedSql(), tableRowsSelect + c.tableConditions + indexRowsSelect +
                                         (c.unique ? uniqueJoin : allJoin) + c.indexConditions +
                                         indexOrder)
            << c.what;
    }
}

TEST_F(CatalogTablesTest, IndexInfoRowsAreRewritten)
{
    auto smallint = [](const char* name) {
        return TcColumn{ISC_SQL_SHORT + 1, 0, 0, 2, name, "", "", nullptr};
    };
    // INDEX_TYPE occurs twice: column 6 is the type reported to the caller, and column 13 is the
    // server's own index type, from which the sort direction is derived. Columns 13 and 14 are
    // absent from the expected rows.
    std::vector<TcColumn> columns = {
        varcharColumn("TABLE_CAT", 7),       varcharColumn("TABLE_SCHEM", 31),
        varcharColumn("TABLE_NAME", 31),     smallint("NON_UNIQUE"),
        varcharColumn("INDEX_QUALIFIER", 31), varcharColumn("INDEX_NAME", 31),
        smallint("INDEX_TYPE"),              smallint("ORDINAL_POSITION"),
        varcharColumn("COLUMN_NAME", 31),
        TcColumn{ISC_SQL_TEXT + 1, 0, 0, 1, "ASC_OR_DESC", "", "", nullptr},
        integerColumn("CARDINALITY"),        integerColumn("INDEX_PAGES"),
        varcharColumn("FILTER_CONDITION", 31), smallint("INDEX_TYPE"),
        varcharColumn("CONSTRAINT_TYPE", 31)};
    std::string bob = padded("BOB"), orders = padded("ORDERS");
    std::string pk = padded("RDB$PRIMARY1"), byDate = padded("ORDERS_BY_DATE");
    // The row for the table itself has no index data, so its index names, position, column,
    // cardinality and everything after them are NULL.
    const std::vector<bool> tableRowNulls = {false, false, false, false, true, true, false,
                                             true,  true,  true,  true,  true, true, true, true};
    const std::vector<bool> indexRowNulls = {false, false, false, false, false, false, false,
                                             false, false, true,  false, true,  true,  false,
                                             false};
    // Both variants are copied from the flags of an ordinary index row, so they differ from it
    // only at the positions set afterwards. Position 14 is the constraint type, which is NULL for
    // an index that backs no constraint.
    std::vector<bool> uniqueUnknown = indexRowNulls;
    uniqueUnknown[3] = true;  // rdb$unique_flag NULL
    uniqueUnknown[14] = true;
    std::vector<bool> noConstraint = indexRowNulls;
    noConstraint[14] = true;
    std::string sql = tableRowsSelect + equals(" where ", "rl.rdb$relation_name", "ORDERS") +
                      indexRowsSelect + allJoin +
                      equals(" where ", "idx.rdb$relation_name", "ORDERS") + indexOrder;
    for (const char* useSchema : {"0", "1"}) {
        open({{"useSchema", useSchema}});
        scriptQuery(sql, columns,
                    {{"", bob, orders, "0", "", "", "0", "", "", "", "", "", "", "", ""},
                     {"", bob, orders, "0", pk, pk, "3", "0", padded("ID"), "", "10", "", "",
                      "0", "PRIMARY KEY"},
                     {"", bob, orders, "1", byDate, byDate, "3", "0", padded("SHIPPED"), "",
                      "4", "", "", "1", ""},
                     {"", bob, orders, "1", byDate, byDate, "3", "1", padded("PLACED"), "", "4",
                      "", "", "1", ""},
                     {"", bob, orders, "", padded("X"), padded("X"), "3", "0", "UPPER(NOTE)",
                      "", "0", "", "", "0", ""}},
                    {tableRowNulls, indexRowNulls, noConstraint, noConstraint, uniqueUnknown});
        int mark = logMark();
        CatalogHolder set(metaData()->getIndexInfo(nullptr, nullptr, "ORDERS", false, false));
        std::string schema = *useSchema == '0' ? N : bob;
        // Positions are raised by one, so 0 and 1 become 1 and 2. Server index type 0 gives A and
        // type 1 gives D. An unknown unique flag is reported as 1, not unique. In the table row
        // NON_UNIQUE becomes NULL although the server sent 0, because uniqueness has no meaning
        // there, and its direction stays NULL too.
        expectRows(storedRows(set.get()),
                   {{"", schema, orders, N, N, N, "0", N, N, N, N, N, N},
                    {"", schema, orders, "0", pk, pk, "3", "1", padded("ID"), "A", "10", N, N},
                    {"", schema, orders, "1", byDate, byDate, "3", "1", padded("SHIPPED"), "D",
                     "4", N, N},
                    {"", schema, orders, "1", byDate, byDate, "3", "2", padded("PLACED"), "D",
                     "4", N, N},
                    {"", schema, orders, "1", padded("X"), padded("X"), "3", "1", "UPPER(NOTE)",
                     "A", "0", N, N}});
        expectOwnTransactionCommitted(mark);
    }
}

}  // namespace
