// The catalog base and the column catalogs through the test client library: the query texts
// built from search patterns (literal quoting, LIKE and equality forms, upper-casing), the type
// mapping, the column, column-privilege and special-column rows compared whole, the primary-key
// question, the value path, the read-only transaction of every catalog, and failures.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/CatalogTestSupport.h"
#include "tests/support/ColumnsCatalogSupport.h"
#include "access/catalog/IscColumnKeyInfo.h"
#include "access/catalog/IscColumnPrivilegesResultSet.h"
#include "access/catalog/IscColumnsResultSet.h"
#include "access/catalog/IscSpecialColumnsResultSet.h"
#include "access/catalog/IscSqlType.h"
#include "access/statements/CAttrArray.h"

using namespace MorvexLibrary;
using namespace catalogtest;

namespace {

using attachtest::Setting;
using attachtest::expectSqlError;
using attachtest::text;

// The whole expected row of a field at a position, schema mode 0.
Row expectedRow(const FieldCase& c, int position, const std::string& schema = N)
{
    // The expected values run from DATA_TYPE to IS_NULLABLE but leave out the ordinal position. It
    // goes in before the last one: 4 leading values, 12 from the case, the position and
    // IS_NULLABLE make the 18 columns.
    Row row = {"", schema, padded("EMPLOYEE"), padded(c.name)};
    row.insert(row.end(), c.expected.begin(), c.expected.end() - 1);
    // The index counts from 0 and ORDINAL_POSITION from 1.
    row.push_back(std::to_string(position + 1));
    row.push_back(c.expected.back());
    return row;
}

// The descriptor bytes of an INTEGER[1:10] column.
std::vector<unsigned char> integerArrayDescriptor()
{
    // Zeroed as a whole, so the bytes behind the copied names and the unused bounds are zero and
    // the byte image is the same in each run.
    ISC_ARRAY_DESC desc{};
    desc.array_desc_dtype = blr_long;
    desc.array_desc_length = 4;
    // Copies the letters without a terminator; the zeroed field behind them provides it.
    memcpy(desc.array_desc_field_name, "SCORES", 6);
    memcpy(desc.array_desc_relation_name, "EMPLOYEE", 8);
    desc.array_desc_dimensions = 1;
    desc.array_desc_bounds[0] = {1, 10};
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&desc);
    // Handed out as raw bytes because the test client's scripted reply takes a buffer and its
    // size.
    return std::vector<unsigned char>(bytes, bytes + sizeof desc);
}

// Every kind of column the catalog rewrites, for an ODBC 3 application.
std::vector<FieldCase> everyKindOfField()
{
    // clang-format off
    return {
        // name, type, sub, char len, charset, scale, length, precision, column nn, domain nn,
        // domain default, own default, dimensions; expected from DATA_TYPE on.
        {"ID", 8, 0, NUL, NUL, 0, 4, NUL, "1", NUL, NUL, "DEFAULT 0", 0,
         {"4", "INTEGER", "10", "4", "0", "10", "0", N, "0", "4", N, N, "NO"}},
        {"PRICE", 7, 1, NUL, NUL, -2, 2, "4", NUL, NUL, NUL, NUL, 0,
         {"2", "NUMERIC", "4", "6", "2", "10", "1", N, N, "2", N, N, "YES"}},
        {"AMOUNT", 27, 0, NUL, NUL, -2, 8, NUL, NUL, NUL, NUL, NUL, 0,
         {"2", "NUMERIC", "15", "17", "2", "10", "1", N, N, "2", N, N, "YES"}},
        {"RATE", 16, 2, NUL, NUL, -3, 8, "10", NUL, NUL, NUL, NUL, 0,
         {"3", "DECIMAL", "10", "20", "3", "10", "1", N, N, "3", N, N, "YES"}},
        {"FLAG", 14, 0, "1", "1", 0, 1, NUL, NUL, NUL, NUL, NUL, 0,
         {"-6", "TINYINT", "3", "1", "0", "10", "1", N, N, "-6", N, N, "YES"}},
        {"CODE", 14, 0, "10", "3", 0, 30, NUL, NUL, NUL, NUL, NUL, 0,
         {"-8", "CHAR", "10", "30", N, N, "1", N, N, "-8", N, "30", "YES"}},
        {"WIDE", 37, 0, "10", "4", 0, 40, NUL, NUL, NUL, NUL, NUL, 0,
         {"-9", "VARCHAR", "10", "40", N, N, "1", N, N, "-9", N, "40", "YES"}},
        {"KANA", 37, 0, "20", "5", 0, 40, NUL, NUL, NUL, NUL, NUL, 0,
         {"12", "VARCHAR", "40", "40", N, N, "1", N, N, "12", N, "40", "YES"}},
        {"LABEL", 37, 0, "10", "0", 0, 10, NUL, NUL, NUL, "DEFAULT 'abc'", NUL, 0,
         {"12", "VARCHAR", "10", "10", N, N, "1", "The label", "'abc'", "12", N, "10", "YES"},
         "The label"},
        {"INITIAL", 14, 0, "1", "0", 0, 1, NUL, NUL, NUL, NUL, NUL, 0,
         {"1", "CHAR", "1", "1", N, N, "1", N, N, "1", N, "1", "YES"}},
        {"BORN", 12, 0, NUL, NUL, 0, 4, NUL, NUL, NUL, NUL, NUL, 0,
         {"91", "DATE", "10", "6", N, N, "1", N, N, "9", "1", N, "YES"}},
        {"AT", 13, 0, NUL, NUL, 0, 4, NUL, NUL, NUL, NUL, NUL, 0,
         {"92", "TIME", "13", "6", "4", N, "1", N, N, "9", "2", N, "YES"}},
        {"STAMP", 35, 0, NUL, NUL, 0, 8, NUL, NUL, NUL, NUL, NUL, 0,
         {"93", "TIMESTAMP", "24", "16", "4", N, "1", N, N, "9", "3", N, "YES"}},
        {"NOTES", 261, 1, NUL, "3", 0, 8, NUL, NUL, NUL, NUL, NUL, 0,
         {"-1", "BLOB SUB_TYPE TEXT", "2147483647", "2147483647", N, N, "1", N, N, "-1", N,
          N, "YES"}},
        {"PHOTO", 261, 0, NUL, NUL, 0, 8, NUL, NUL, NUL, NUL, NUL, 0,
         {"-4", "BLOB SUB_TYPE 0", "2147483647", "2147483647", N, N, "1", N, N, "-4", N,
          N, "YES"}},
        {"RATIO", 10, 0, NUL, NUL, 0, 4, NUL, NUL, NUL, NUL, NUL, 0,
         {"7", "FLOAT", "24", "4", N, "2", "1", N, N, "7", N, N, "YES"}},
        {"WEIGHT", 27, 0, NUL, NUL, 0, 8, NUL, NUL, NUL, NUL, NUL, 0,
         {"8", "DOUBLE PRECISION", "53", "8", N, "2", "1", N, N, "8", N, N, "YES"}},
        {"BIG", 16, 0, NUL, NUL, 0, 8, NUL, NUL, NUL, NUL, NUL, 0,
         {"-5", "BIGINT", "18", "20", "0", "10", "1", N, N, "-5", N, N, "YES"}},
        {"ACTIVE", 23, 0, NUL, NUL, 0, 1, NUL, NUL, NUL, NUL, NUL, 0,
         {"-7", "BOOLEAN", "1", "1", "0", "10", "1", N, N, "-7", N, N, "YES"}},
        // A column on a NOT NULL domain cannot hold NULL either.
        {"STATE", 37, 0, "2", "0", 0, 2, NUL, NUL, "1", NUL, NUL, 0,
         {"12", "VARCHAR", "2", "2", N, N, "0", N, N, "12", N, "2", "NO"}},
        // The longest text of an INTEGER[1:10]: braces, 9 commas, 10 signed values of 11
        // characters.
        {"SCORES", 8, 0, NUL, NUL, 0, 4, NUL, NUL, NUL, NUL, NUL, 1,
         {"12", "INTEGER[1:10]", "121", "121", N, N, "1", N, N, "12", N, "121", "YES"}},
    };
    // clang-format on
}

// A statement of the connection, released at the end of the scope.
class StatementHolder {
public:
    // Needs a connection whose createStatement really makes an IscStatement, since the static_cast
    // does not check it.
    explicit StatementHolder(IscConnection* connection)
        : statement(static_cast<IscStatement*>(connection->createStatement()))
    {
    }
    // The statement goes back through release and not delete, also when a failed assertion or an
    // exception leaves the scope early.
    ~StatementHolder() { statement->release(); }
    // Two holders of one statement would release it twice, so copying is ruled out.
    StatementHolder(const StatementHolder&) = delete;
    StatementHolder& operator=(const StatementHolder&) = delete;
    IscStatement* get() const { return statement; }

private:
    IscStatement* statement;
};

// The default connection is opened before each test; tests that need other settings call open
// again with them.
class ColumnsCatalogTest : public CatalogTest {
protected:
    void SetUp() override { open(); }

    // Runs the column catalog and returns its stored rows.
    Rows columns(const char* catalog, const char* schema, const char* table, const char* column)
    {
        CatalogHolder set(metaData()->getColumns(catalog, schema, table, column));
        // Both the result set and its metadata must give the number of columns shown to the
        // application. This is checked on each run of the catalog, also where a test only looks at
        // the query text.
        EXPECT_EQ(set->getColumnCount(), 18);
        EXPECT_EQ(set->getMetaData()->getColumnCount(), 18);
        return storedRows(set.get());
    }
};

// Query text

TEST_F(ColumnsCatalogTest, SearchPatternsBecomeQuotedConditions)
{
    // A null or empty argument adds no condition at all. A value with a percent sign becomes a
    // LIKE pair: one pattern with a blank and % appended, which matches a name followed by padding
    // blanks, and one as given. Other values are compared with =.
    struct Case {
        const char* catalog;
        const char* schema;
        const char* table;
        const char* column;
        // The catalog argument as it stands in the select list: its quotes are doubled, but it is
        // not upper-cased and it restricts nothing.
        std::string catalogText;
        // The added conditions in the fixed order schema, table, column, each on a line of its
        // own.
        std::string conditions;
    };
    const std::vector<Case> cases = {
        {nullptr, nullptr, nullptr, nullptr, "", ""},
        {"", "", "", "", "", ""},
        {nullptr, "%", nullptr, nullptr, "",
         " and  (tbl.rdb$owner_name like '% %' ESCAPE '\\' or tbl.rdb$owner_name like '%' "
         "ESCAPE '\\')\n"},
        // An underscore alone does not make a LIKE pattern.
        {nullptr, nullptr, "A_B", nullptr, "", " and  rfr.rdb$relation_name = 'A_B'\n"},
        {nullptr, nullptr, "A\\_B%", nullptr, "",
         " and  (rfr.rdb$relation_name like 'A\\_B% %' ESCAPE '\\' or rfr.rdb$relation_name "
         "like 'A\\_B%' ESCAPE '\\')\n"},
        {nullptr, nullptr, nullptr, "*", "",
         " and  (rfr.rdb$field_name like '* %' ESCAPE '\\' or rfr.rdb$field_name like '*' "
         "ESCAPE '\\')\n"},
        // Quotes are doubled in every pasted value; nothing else is special inside a literal.
        {"c'at;", "o'b%", "T';DROP TABLE X--", "it's", "c''at;",
         " and  (tbl.rdb$owner_name like 'O''B% %' ESCAPE '\\' or tbl.rdb$owner_name like "
         "'O''B%' ESCAPE '\\')\n and  rfr.rdb$relation_name = 'T'';DROP TABLE X--'\n and  "
         "rfr.rdb$field_name = 'IT''S'\n"},
        {"", "sysdba", "emp", "first_name", "",
         " and  tbl.rdb$owner_name = 'SYSDBA'\n and  rfr.rdb$relation_name = 'EMP'\n and  "
         "rfr.rdb$field_name = 'FIRST_NAME'\n"},
    };
    for (const Case& c : cases) {
        // Scripts the expected text with no rows, since this test is about the query alone. The
        // comparison below then shows what was really prepared.
        scriptFields(columnsSql(c.catalogText, c.conditions), {});
        columns(c.catalog, c.schema, c.table, c.column);
        EXPECT_EQ(lastPreparedSql(), columnsSql(c.catalogText, c.conditions))
            << (c.table ? c.table : "(null table)");
    }
}

// A name keeps its case only when dialect 3, quoted and sensitive are all in force. The first case
// has all three, and each of the others switches one off and expects capitals.
TEST_F(ColumnsCatalogTest, PatternsAreUpperCasedUnlessQuotedAndCaseSensitive)
{
    struct Case {
        std::vector<Setting> settings;
        std::string table;
    };
    // Only the ASCII letters change; the UTF-8 bytes of the accented letter stay.
    const std::vector<Case> cases = {
        {{{"dialect", "3"}, {"quoted", "Y"}, {"sensitive", "Y"}}, "Emp\xc3\xa9s"},
        {{{"dialect", "1"}, {"quoted", "Y"}, {"sensitive", "Y"}}, "EMP\xc3\xa9S"},
        {{{"dialect", "3"}, {"quoted", "N"}, {"sensitive", "Y"}}, "EMP\xc3\xa9S"},
        {{{"dialect", "3"}, {"quoted", "Y"}, {"sensitive", "N"}}, "EMP\xc3\xa9S"},
    };
    for (const Case& c : cases) {
        open(c.settings);
        scriptFields(columnsSql("", " and  rfr.rdb$relation_name = '" + c.table + "'\n"), {});
        // The same mixed-case name is passed in all cases, so a different condition can only come
        // from the settings.
        columns(nullptr, nullptr, "Emp\xc3\xa9s", nullptr);
        EXPECT_EQ(lastPreparedSql(),
                  columnsSql("", " and  rfr.rdb$relation_name = '" + c.table + "'\n"));
    }
}

// Rows

TEST_F(ColumnsCatalogTest, EveryKindOfColumnIsRewrittenForOdbc3)
{
    // The descriptions are scripted in order, and the row index supplies the ordinal position that
    // expectedRow puts in.
    std::vector<FieldCase> fields = everyKindOfField();
    scriptFields(columnsSql("", " and  rfr.rdb$relation_name = 'EMPLOYEE'\n"), fields);
    // Only SCORES has dimensions, so one scripted descriptor is enough. It must be in place before
    // the catalog runs, because the rewrite of that row asks for it.
    std::vector<unsigned char> descriptor = integerArrayDescriptor();
    ASSERT_EQ(client().tc_script_reply("isc_array_lookup_bounds", 0, descriptor.data(),
                                       static_cast<int>(descriptor.size())),
              0);

    Rows expected;
    for (size_t i = 0; i < fields.size(); ++i)
        expected.push_back(expectedRow(fields[i], static_cast<int>(i)));
    expectRows(columns(nullptr, nullptr, "EMPLOYEE", nullptr), expected);

    // The array's bounds were asked for by its unpadded names.
    ASSERT_EQ(calls("isc_array_lookup_bounds"), 1);
    int lookup = client().tc_find_call("isc_array_lookup_bounds", 1);
    EXPECT_EQ(client().callString(lookup, 0), "EMPLOYEE");
    EXPECT_EQ(client().callString(lookup, 1), "SCORES");
    // Each default source and the description were read once, by the rewrite; the stored rows
    // keep no blobs.
    EXPECT_EQ(calls("isc_open_blob2"), 3);
}

// Just DATA_TYPE depends on the version: 9, 10 and 11 for an ODBC 2 application, 91, 92 and 93 for
// ODBC 3. SQL_DATA_TYPE stays 9 with the subcodes 1 to 3, and the sizes stay the same.
TEST_F(ColumnsCatalogTest, DateAndTimeCodesFollowTheApplicationsOdbcVersion)
{
    // The expected lists are left empty here and filled in per version inside the loop.
    const std::vector<FieldCase> fields = {
        {"BORN", 12, 0, NUL, NUL, 0, 4, NUL, NUL, NUL, NUL, NUL, 0, {}},
        {"AT", 13, 0, NUL, NUL, 0, 4, NUL, NUL, NUL, NUL, NUL, 0, {}},
        {"STAMP", 35, 0, NUL, NUL, 0, 8, NUL, NUL, NUL, NUL, NUL, 0, {}},
    };
    struct Case {
        int version;
        std::vector<Row> expected;  // DATA_TYPE .. IS_NULLABLE of the three fields
    };
    const Row odbc3Date = {"91", "DATE", "10", "6", N, N, "1", N, N, "9", "1", N, "YES"};
    const Row odbc3Time = {"92", "TIME", "13", "6", "4", N, "1", N, N, "9", "2", N, "YES"};
    const Row odbc3Stamp = {"93", "TIMESTAMP", "24", "16", "4", N, "1", N, N, "9", "3", N,
                            "YES"};
    const std::vector<Case> cases = {
        {2,
         {{"9", "DATE", "10", "6", N, N, "1", N, N, "9", "1", N, "YES"},
          {"10", "TIME", "13", "6", "4", N, "1", N, N, "9", "2", N, "YES"},
          {"11", "TIMESTAMP", "24", "16", "4", N, "1", N, N, "9", "3", N, "YES"}}},
        {3, {odbc3Date, odbc3Time, odbc3Stamp}},
        {380, {odbc3Date, odbc3Time, odbc3Stamp}},
    };
    const std::string sql = columnsSql("", "");
    scriptFields(sql, fields);
    for (const Case& c : cases) {
        // The version is a property of the connection and is read when the catalog runs, so one
        // scripted query serves all three versions.
        connection->setUseAppOdbcVersion(c.version);
        Rows expected;
        for (size_t i = 0; i < fields.size(); ++i) {
            // Works on a copy, so the scripted fields stay as they were for the next version.
            FieldCase field = fields[i];
            field.expected = c.expected[i];
            expected.push_back(expectedRow(field, static_cast<int>(i)));
        }
        expectRows(columns(nullptr, nullptr, nullptr, nullptr), expected);
    }
}

// COLUMN_DEF as ODBC has it: the default as declared (a text with its quotes), the word NULL
// for DEFAULT NULL, SQL NULL when the column and its domain have no default, TRUNCATED when
// it does not fit the column. The system tables hold the source as declared.
TEST_F(ColumnsCatalogTest, DefaultValuesAsDeclared)
{
    struct Case {
        // Source text of the column's own default; null means the column declares none. It takes
        // precedence, so "DEFAULT 0" on a column whose domain says "DEFAULT 1" gives 0.
        const char* ownDefault;
        // Counts when the column has no default of its own.
        const char* domainDefault;
        std::string expected;
    };
    const std::string longText(600, 'x');
    // The cases and the field descriptions keep only the pointer from c_str(), so this string has
    // to outlive the whole query. Its 600 characters are reported as the word TRUNCATED, not as a
    // shortened text.
    const std::string longDefault = "DEFAULT '" + longText + "'";
    // The keyword goes, in capitals or small letters, together with the white space around the
    // value, be it blanks, tabs or line ends. Blanks inside the quotes stay, as in 'a  b'. A bare
    // DEFAULT leaves an empty text, which is not NULL.
    const std::vector<Case> cases = {
        {"DEFAULT 'abc'", nullptr, "'abc'"},
        {"DEFAULT 0", "DEFAULT 1", "0"},
        {nullptr, "DEFAULT 'x y'", "'x y'"},
        {nullptr, nullptr, N},
        {"DEFAULT   'it''s'   ", nullptr, "'it''s'"},
        {"DEFAULT ''", nullptr, "''"},
        {"default CURRENT_TIMESTAMP", nullptr, "CURRENT_TIMESTAMP"},
        {"DEFAULT NULL", nullptr, "NULL"},
        // The column's own DEFAULT NULL overrides its domain's default.
        {"DEFAULT NULL", "DEFAULT 'dom'", "NULL"},
        {"DEFAULT\n\t-1.5\n", nullptr, "-1.5"},
        {"DEFAULT 'a  b'", nullptr, "'a  b'"},
        {"DEFAULT", nullptr, ""},
        {longDefault.c_str(), nullptr, "TRUNCATED"},
    };
    std::vector<FieldCase> fields;
    // Each case becomes one column of the same VARCHAR(10) type, so a single query covers them all
    // and row i belongs to case i.
    for (const Case& c : cases)
        fields.push_back({"C", 37, 0, "10", "0", 0, 10, NUL, NUL, NUL, c.domainDefault,
                          c.ownDefault, 0, {}});
    scriptFields(columnsSql("", ""), fields);
    CatalogHolder set(metaData()->getColumns(nullptr, nullptr, nullptr, nullptr));
    Rows rows = storedRows(set.get());
    ASSERT_EQ(rows.size(), cases.size());
    // Index 12 counts from zero and is the thirteenth column, COLUMN_DEF.
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(rows[i][12], cases[i].expected) << i;
}

// REMARKS carries the column's description, cut to the 255 bytes of the catalog column.
TEST_F(ColumnsCatalogTest, RemarksCarryTheColumnsDescription)
{
    // Kept in a variable because the field description stores only a pointer to the text, which is
    // read when the query is scripted.
    const std::string longComment(2000, 'c');
    std::vector<FieldCase> fields = {
        {"A", 8, 0, NUL, NUL, 0, 4, NUL, NUL, NUL, NUL, NUL, 0, {}, "Customer number"},
        {"B", 8, 0, NUL, NUL, 0, 4, NUL, NUL, NUL, NUL, NUL, 0, {}, nullptr},
        {"C", 8, 0, NUL, NUL, 0, 4, NUL, NUL, NUL, NUL, NUL, 0, {}, longComment.c_str()},
        {"D", 8, 0, NUL, NUL, 0, 4, NUL, NUL, NUL, NUL, NUL, 0, {}, ""},
    };
    scriptFields(columnsSql("", ""), fields);
    CatalogHolder set(metaData()->getColumns(nullptr, nullptr, nullptr, nullptr));
    Rows rows = storedRows(set.get());
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0][11], "Customer number");
    // A missing description stays NULL while an empty one, checked two lines below, stays an empty
    // text; the two must not be merged.
    EXPECT_EQ(rows[1][11], N);
    EXPECT_EQ(rows[2][11], longComment.substr(0, 255));
    EXPECT_EQ(rows[3][11], "");
}

// The owner is selected in each mode, but mode 0 reports NULL in its place. Modes 1 and 2 show it
// with its padding blanks, as the stored row has it.
TEST_F(ColumnsCatalogTest, SchemaColumnShowsTheOwnerOnlyInSchemaModes)
{
    const std::vector<FieldCase> fields = {
        {"ID", 8, 0, NUL, NUL, 0, 4, NUL, NUL, NUL, NUL, NUL, 0,
         {"4", "INTEGER", "10", "4", "0", "10", "1", N, N, "4", N, N, "YES"}}};
    for (const char* mode : {"0", "1", "2"}) {
        open({{"useSchema", mode}});
        scriptFields(columnsSql("", ""), fields);
        std::string schema = mode[0] == '0' ? N : padded("SYSDBA");
        expectRows(columns(nullptr, nullptr, nullptr, nullptr),
                   {expectedRow(fields[0], 0, schema)});
    }
}

// storedRows gives the values with their padding, while getString cuts the trailing blanks: the
// padded EMPLOYEE reads as the plain name here.
TEST_F(ColumnsCatalogTest, ValuePathReadsTheStoredRowsWithTrailingBlanksRemoved)
{
    std::vector<FieldCase> fields = everyKindOfField();
    // Two rows are enough, and ID and PRICE differ in type and in NULLABLE.
    fields.resize(2);
    scriptFields(columnsSql("", ""), fields);
    CatalogHolder set(metaData()->getColumns(nullptr, nullptr, nullptr, nullptr));
    for (const FieldCase& field : fields) {
        ASSERT_TRUE(set->next());
        EXPECT_STREQ(set->getString(3), "EMPLOYEE");
        EXPECT_STREQ(set->getString(4), field.name);
        // Column 5 is DATA_TYPE and so the first entry of expected; by the same offset column 11,
        // NULLABLE, is entry 6.
        EXPECT_EQ(set->getInt(5), std::stoi(field.expected[0]));
        EXPECT_STREQ(set->getString(6), field.expected[1].c_str());
        EXPECT_EQ(set->getShort(11), std::stoi(field.expected[6]));
        // wasNull tells about the value read last, so the schema, which is NULL in the default
        // mode, has to be read directly before it.
        set->getString(2);
        EXPECT_TRUE(set->wasNull());
    }
    EXPECT_FALSE(set->next());
    // Asking again after the end must give false once more instead of failing or starting over.
    EXPECT_FALSE(set->next());
    // Only the 18 shown columns are reachable.
    SQLError error = expectSqlError([&] { set->getString(19); });
    EXPECT_EQ(error.getSqlcode(), STATE_ERROR);
}

// The catalog's transaction and failures

TEST_F(ColumnsCatalogTest, RunsInAReadOnlyTransactionOfItsOwnCommittedAfterTheLastRow)
{
    std::vector<FieldCase> fields = everyKindOfField();
    fields.resize(3);
    scriptFields(columnsSql("", ""), fields);
    // With auto-commit off, work in the connection's own transaction would stay open and pending.
    // The zero handle and the pending flag checked below thus show that the catalog did not run
    // there.
    connection->setAutoCommit(false);
    // Remembers the end of the client's call log, so that the transaction check looks at the calls
    // made after this point and not at those from opening the connection.
    int mark = logMark();
    CatalogHolder set(metaData()->getColumns(nullptr, nullptr, nullptr, nullptr));
    expectOwnTransactionCommitted(mark);
    // The rows stay readable after the commit; the connection's own transaction is untouched.
    EXPECT_EQ(storedRows(set.get()).size(), 3u);
    EXPECT_EQ(connection->transactionInfo.transactionHandle, 0u);
    EXPECT_FALSE(connection->getTransactionPending());
    // Three fetches for the rows and one that reports the end; reading the stored rows afterwards
    // asks the server for nothing more.
    EXPECT_EQ(calls("isc_dsql_fetch"), 4);
}

// A failure inside getColumns leaves the caller without a result set to release, so the call has
// to clean up after itself: its transaction must be over and its statement gone from the
// connection.
TEST_F(ColumnsCatalogTest, ServerFailuresReachTheCallerAndEndTheTransaction)
{
    const std::string sql = columnsSql("", " and  rfr.rdb$relation_name = 'NOPE'\n");
    // A status vector is a run of tags with their values, closed by isc_arg_end. The first error
    // code, isc_dsql_error here, is the one getQmcode is expected to return.
    std::vector<ISC_STATUS> unknownTable = {isc_arg_gds, isc_dsql_error, isc_arg_gds,
                                            isc_sqlerr, isc_arg_number, -204, isc_arg_end};
    std::vector<ISC_STATUS> deadlock = {isc_arg_gds, isc_deadlock, isc_arg_end};
    struct Case {
        const char* phase;
        // Kept as a function so that it runs after restart() in the loop below and not while this
        // table is being built.
        std::function<void()> script;
        ISC_STATUS qmcode;
    };
    const std::vector<Case> cases = {
        {"prepare",
         [&] {
             ASSERT_EQ(client().tc_script_sql_status("isc_dsql_prepare", sql.c_str(),
                                                     TC_MATCH_EXACT, unknownTable.data()),
                       0);
         },
         isc_dsql_error},
        {"fetch",
         [&] {
             // Rows are scripted as well, so the failure comes while they are being read, after
             // prepare and execute have succeeded.
             std::vector<FieldCase> fields = everyKindOfField();
             fields.resize(3);
             int script = scriptFields(sql, fields);
             ASSERT_EQ(client().tc_sql_fetch_error(script, 1, deadlock.data()), 0);
         },
         isc_deadlock},
    };
    for (const Case& c : cases) {
        restart();
        c.script();
        int mark = logMark();
        SQLError error =
            expectSqlError([&] { metaData()->getColumns(nullptr, nullptr, "nope", nullptr); });
        // The code has to reach the caller unchanged, also after the cleanup has made further
        // calls to the server.
        EXPECT_EQ(error.getQmcode(), c.qmcode) << c.phase;
        // tc_find_call takes the ordinal of a call, counted from 1, so passing the number of calls
        // finds the latest start of a transaction.
        int started =
            client().tc_find_call("isc_start_transaction", calls("isc_start_transaction"));
        // The start must lie behind the mark; otherwise it would be an older transaction, and its
        // state would say nothing about this failure.
        ASSERT_GE(started, mark) << c.phase;
        isc_tr_handle transaction = client().call(started).tr_out;
        // The test asks only that the handle is no longer live, so it does not settle whether the
        // transaction was committed or rolled back.
        EXPECT_NE(client().tc_handle_state(TC_TRANSACTION, transaction), TC_HANDLE_LIVE)
            << c.phase;
        // A statement left in this list would stay with the connection, with no one holding a
        // result set to free it.
        EXPECT_TRUE(connection->statements.isEmpty()) << c.phase;
    }
}

// The array descriptor

TEST_F(ColumnsCatalogTest, ArrayAttributesGiveTheTypeTextAndTheTextRoom)
{
    // The first fields fill the descriptor the client returns, except subType, which goes to
    // loadAttributes directly. The last two are the results.
    struct Case {
        int dtype;
        int length;
        int scale;
        int subType;
        // A lower and an upper bound per dimension, both inclusive: 0 to 4 makes five elements.
        std::vector<std::pair<short, short>> bounds;
        const char* typeText;
        int textLength;
    };
    // Each length starts with the number of elements plus one, for two braces and the commas
    // between the elements. Texts take two characters more per element. CHAR(5)[0:2,1:4] has 3
    // times 4, that is 12 elements: 13 for braces and commas, 24 for the extra characters and 60
    // for the texts make 97.
    const std::vector<Case> cases = {
        // Braces and commas, and per element its longest text: -2147483648, and a decimal
        // point when the column has a scale.
        {blr_long, 4, 0, 0, {{1, 10}}, "INTEGER[1:10]", 11 + 10 * 11},
        {blr_long, 4, -2, 1, {{1, 10}}, "NUMERIC(9,2)[1:10]", 11 + 10 * 12},
        {blr_long, 4, -2, 1, {{0, 4}}, "NUMERIC(9,2)[0:4]", 6 + 5 * 12},
        {blr_short, 2, 0, 0, {{1, 3}}, "SMALLINT[1:3]", 4 + 3 * 6},
        {blr_int64, 8, 0, 0, {{1, 2}}, "BIGINT[1:2]", 3 + 2 * 20},
        {blr_int64, 8, -4, 1, {{1, 2}}, "NUMERIC(18,4)[1:2]", 3 + 2 * 21},
        {blr_bool, 1, 0, 0, {{1, 2}}, "BOOLEAN[1:2]", 3 + 2 * 5},
        {blr_text, 5, 0, 0, {{0, 2}, {1, 4}}, "CHAR(5)[0:2,1:4]", 12 + 1 + 24 + 5 * 12},
        {blr_text, 1, 0, 1, {{1, 2}}, "CHAR CHARACTER SET OCTETS[1:2]", 3 + 4 + 2},
        {blr_varying, 8, 0, 0, {{1, 3}}, "VARCHAR(8)[1:3]", 4 + 6 + 24},
        {blr_short, 2, -1, 2, {{1, 2}}, "DECIMAL(4,1)[1:2]", 3 + 2 * 7},
        {blr_double, 8, 0, 0, {{1, 1}}, "DOUBLE PRECISION[1:1]", 2 + 53},
        {blr_sql_date, 4, 0, 0, {{1, 2}}, "DATE[1:2]", 3 + 20},
        {blr_timestamp, 8, 0, 0, {{1, 2}}, "TIMESTAMP[1:2]", 3 + 48},
        {blr_cstring, 6, 0, 0, {{1, 2}}, "CSTRING(6)[1:2]", 3 + 4 + 12},
    };
    for (const Case& c : cases) {
        // A new zeroed descriptor for each case, so bounds of a case with two dimensions cannot
        // linger in the next.
        ISC_ARRAY_DESC desc{};
        desc.array_desc_dtype = static_cast<ISC_UCHAR>(c.dtype);
        desc.array_desc_length = static_cast<ISC_USHORT>(c.length);
        desc.array_desc_scale = static_cast<ISC_SCHAR>(c.scale);
        desc.array_desc_dimensions = static_cast<ISC_SHORT>(c.bounds.size());
        for (size_t i = 0; i < c.bounds.size(); ++i)
            desc.array_desc_bounds[i] = {c.bounds[i].first, c.bounds[i].second};
        restart();
        // Scripted after restart(), so that the reply belongs to the client that the following
        // lookup uses.
        ASSERT_EQ(client().tc_script_reply("isc_array_lookup_bounds", 0, &desc, sizeof desc), 0);
        StatementHolder holder(connection);
        CAttrArray array;
        // The descriptor has no field for the subtype, so it comes as an argument: 1 gives NUMERIC
        // and 2 DECIMAL for the integer types, and 1 gives CHARACTER SET OCTETS for CHAR. The
        // precision follows the storage type: 4, 9 or 18.
        array.loadAttributes(holder.get(), "T", "A", c.subType);
        EXPECT_STREQ(array.getQmSqlType().getString(), c.typeText);
        EXPECT_EQ(array.getBufferLength(), c.textLength) << c.typeText;
        // Loading the attributes describes the array only; no memory for its elements is taken
        // yet.
        EXPECT_EQ(array.dataBuffer, nullptr);
    }

    // A refused lookup leaves the record zero and reports the server's error.
    restart();
    StatementHolder holder(connection);
    // Makes the first lookup of this client fail with the given code.
    ASSERT_EQ(client().tc_fail_call("isc_array_lookup_bounds", 1, isc_dsql_error), 0);
    CAttrArray array;
    // The array object is declared outside the call so that its state can still be examined after
    // the error has been thrown.
    SQLError error = expectSqlError([&] { array.loadAttributes(holder.get(), "T", "A", 0); });
    EXPECT_EQ(error.getQmcode(), isc_dsql_error);
    EXPECT_EQ(array.getBufferLength(), 0);
    EXPECT_EQ(array.dataSize, 0);
    EXPECT_EQ(array.arrayDesc.array_desc_dimensions, 0);
}

}  // namespace

namespace {

// Column privileges

const char columnPrivilegesBody[] =
    "select cast ('' as varchar(7)) as table_cat,cast (tbl.rdb$owner_name as varchar(31)) as "
    "table_schem,cast (rfr.rdb$relation_name as varchar(31)) as table_name,cast "
    "(rfr.rdb$field_name as varchar(31)) as column_name,cast (priv.rdb$grantor as varchar(31)) "
    "as grantor,cast (priv.rdb$user as varchar(31)) as grantee,cast( priv.rdb$privilege as "
    "varchar(11) ) as privilege,cast ( priv.rdb$grant_option as varchar(3) ) as is_grantable "
    "from rdb$relation_fields rfr, rdb$user_privileges priv, rdb$relations tbl\n where "
    "rfr.rdb$relation_name = priv.rdb$relation_name\n\t\tand rfr.rdb$relation_name = "
    "tbl.rdb$relation_name\n"
    "\t\tand (priv.rdb$field_name is null or priv.rdb$field_name = rfr.rdb$field_name)\n";
// Kept apart from the body because the grant filter and the search conditions go between the two.
const char columnPrivilegesOrder[] =
    " order by rfr.rdb$relation_name, rfr.rdb$field_name, priv.rdb$privilege";

// The columns as the query selects them; the lengths 7, 31, 11 and 3 are those of its casts. Order
// and number have to match the values of each scripted row.
std::vector<TcColumn> columnPrivilegesColumns()
{
    return {varcharColumn("TABLE_CAT", 7),   varcharColumn("TABLE_SCHEM", 31),
            varcharColumn("TABLE_NAME", 31), varcharColumn("COLUMN_NAME", 31),
            varcharColumn("GRANTOR", 31),    varcharColumn("GRANTEE", 31),
            varcharColumn("PRIVILEGE", 11),  varcharColumn("IS_GRANTABLE", 3)};
}

// Opens nothing by itself, since each test restarts with the user, role or schema mode it needs.
class ColumnPrivilegesTest : public CatalogTest {};

// The default connection gets no filter. Another user sees grants to that user and to PUBLIC. With
// a role, the role takes the user's place: mgr is looked for as MGR with user type 13, and ALICE
// no longer appears in the query.
TEST_F(ColumnPrivilegesTest, QueryShowsOnlyTheUsersGrantsUnlessAdministrator)
{
    struct Case {
        std::vector<Setting> settings;
        // Goes directly behind the body and ahead of the search conditions; the user name is
        // pasted as a literal, so O'NEIL needs its quote doubled.
        std::string filter;
    };
    const std::vector<Case> cases = {
        {{}, ""},
        {{{"user", "O'NEIL"}},
         "and priv.rdb$object_type = 0\nand ( (priv.rdb$user = 'O''NEIL' and "
         "priv.rdb$user_type = 8)\n\tor (priv.rdb$user = 'PUBLIC' and priv.rdb$user_type = 8) )\n"},
        {{{"user", "ALICE"}, {"role", "mgr"}},
         "and priv.rdb$object_type = 0\nand ( (priv.rdb$user = 'MGR' and priv.rdb$user_type = "
         "13)\n\tor (priv.rdb$user = 'PUBLIC' and priv.rdb$user_type = 8) )\n"},
    };
    for (const Case& c : cases) {
        restart(c.settings);
        // The catalog argument is ignored; the empty schema adds nothing.
        std::string sql = columnPrivilegesBody + c.filter +
                          " and  rfr.rdb$relation_name = 'EMPLOYEE'\n and  (rfr.rdb$field_name "
                          "like 'N% %' ESCAPE '\\' or rfr.rdb$field_name like 'N%' ESCAPE "
                          "'\\')\n" +
                          columnPrivilegesOrder;
        // No rows are needed, because the text of the query and the number of its columns are what
        // is checked.
        scriptQuery(sql, columnPrivilegesColumns(), {});
        CatalogHolder set(metaData()->getColumnPrivileges("cat", "", "employee", "n%"));
        EXPECT_EQ(lastPreparedSql(), sql);
        EXPECT_EQ(set->getColumnCount(), 8);
    }
}

// Three columns are rewritten. A grantor equal to the grantee becomes _SYSTEM. The privilege
// letter becomes its word, and a letter without one, X, stays as stored with its blanks. Of the
// grant options only 1 gives YES; 0, 2 and NULL all give NO.
TEST_F(ColumnPrivilegesTest, GrantsAreRewrittenWhole)
{
    struct Case {
        const char* grantor;
        const char* grantee;
        const char* privilege;
        const char* option;
        Row expected;  // GRANTOR .. IS_GRANTABLE
    };
    const std::string sysdba = padded("SYSDBA");
    const std::string alice = padded("ALICE");
    // clang-format off
    const std::vector<Case> cases = {
        {"SYSDBA", "SYSDBA", "S     ", "1", {"_SYSTEM", sysdba, "SELECT", "YES"}},
        {"SYSDBA", "ALICE", "U     ", "0", {sysdba, alice, "UPDATE", "NO"}},
        {"SYSDBA", "PUBLIC", "R     ", nullptr, {sysdba, padded("PUBLIC"), "REFERENCES", "NO"}},
        {"ALICE", "ALICE", "I     ", "2", {"_SYSTEM", alice, "INSERT", "NO"}},
        {"SYSDBA", "ALICE", "D     ", "1", {sysdba, alice, "DELETE", "YES"}},
        {"SYSDBA", "ALICE", "X     ", "0", {sysdba, alice, "X     ", "NO"}},
    };
    // clang-format on
    for (const char* mode : {"0", "1"}) {
        restart({{"useSchema", mode}});
        std::string sql = std::string(columnPrivilegesBody) + columnPrivilegesOrder;
        // The rows are added as C strings, so that a null pointer can stand for SQL NULL, as in
        // the missing grant option of PUBLIC.
        testclient::StatementScript script(client(), sql.c_str());
        for (const TcColumn& column : columnPrivilegesColumns())
            script.column(column);
        Rows expected;
        for (const Case& c : cases) {
            // These strings need names of their own: values holds only their c_str() pointers,
            // which must stay valid until the row has been added.
            std::string grantor = padded(c.grantor), grantee = padded(c.grantee);
            std::string table = padded("EMPLOYEE"), column = padded("NAME");
            std::vector<const char*> values = {"",           sysdba.c_str(),   table.c_str(),
                                               column.c_str(), grantor.c_str(), grantee.c_str(),
                                               c.privilege,  c.option};
            ASSERT_EQ(client().tc_sql_add_row_text(script.id(), values.data(), 8), 0);
            // As in the column catalog, the owner is hidden in mode 0 and shown with its padding
            // in mode 1.
            Row row = {"", mode[0] == '0' ? N : sysdba, table, column};
            row.insert(row.end(), c.expected.begin(), c.expected.end());
            expected.push_back(row);
        }
        int mark = logMark();
        CatalogHolder set(metaData()->getColumnPrivileges(nullptr, nullptr, nullptr, nullptr));
        expectRows(storedRows(set.get()), expected);
        expectOwnTransactionCommitted(mark);
    }
}

// Special columns

const char specialColumnsBody[] =
    "select f.rdb$field_type as scope,\n\tcast (rfr.rdb$field_name as varchar(31)) as "
    "column_name, \n\tf.rdb$field_type as data_type,\n\tcast (rfr.rdb$field_name as "
    "varchar(31)) as type_name,\n\t0 as column_size,\n\t0 as buffer_length,\n\t0 as "
    "decimal_digits,\n\tf.rdb$field_type as pseudo_column,\n\trel.rdb$constraint_type,\n\t"
    "i.rdb$index_id,\n\tf.rdb$field_length as column_length,\n\tf.rdb$field_scale as "
    "column_digits,\n\tf.rdb$field_precision as column_precision,\n\tf.rdb$field_sub_type,\n\t"
    "f.rdb$character_length as char_len,\n\tf.rdb$character_set_id as charset_id\nfrom "
    "rdb$fields f\n\tjoin rdb$relation_fields rfr\n\t\ton rfr.rdb$field_source = "
    "f.rdb$field_name\n\tjoin rdb$relations tbl\n\t\ton rfr.rdb$relation_name = "
    "tbl.rdb$relation_name\n\tjoin rdb$indices i\n\t\ton rfr.rdb$relation_name = "
    "i.rdb$relation_name\n\tjoin rdb$index_segments s\n\t\ton rfr.rdb$field_name = "
    "s.rdb$field_name\n\t\tand i.rdb$index_name = s.rdb$index_name\n\tleft outer join "
    "rdb$relation_constraints rel\n\t\ton rel.rdb$constraint_type = 'PRIMARY KEY'\n\t\tand "
    "rel.rdb$index_name = i.rdb$index_name\nwhere i.rdb$unique_flag = 1\n";
// Index name and then field position keep the segments of one index next to each other and in key
// order. The catalog depends on this, as it stops at the first row of another index.
const char specialColumnsOrder[] =
    " order by rel.rdb$constraint_type, i.rdb$index_name, rfr.rdb$field_position\n";

// All 16 columns of the query. The catalog shows the first 8 and works out their values from the 8
// behind them.
std::vector<TcColumn> specialColumnsColumns()
{
    // The added 1 marks the column as nullable: the outer join finds no constraint for a unique
    // index that is not the primary key. The 33 bytes hold 11 characters of three bytes, the width
    // scriptSegments pads to.
    TcColumn constraintType{ISC_SQL_TEXT + 1, 0, 3, 33, "RDB$CONSTRAINT_TYPE",
                            "RDB$RELATION_CONSTRAINTS", "SYSDBA", nullptr};
    return {smallintColumn("SCOPE", "RDB$FIELDS"),
            varcharColumn("COLUMN_NAME", 31),
            smallintColumn("DATA_TYPE", "RDB$FIELDS"),
            varcharColumn("TYPE_NAME", 31),
            integerColumn("COLUMN_SIZE", false),
            integerColumn("BUFFER_LENGTH", false),
            integerColumn("DECIMAL_DIGITS", false),
            smallintColumn("PSEUDO_COLUMN", "RDB$FIELDS"),
            constraintType,
            smallintColumn("RDB$INDEX_ID", "RDB$INDICES"),
            smallintColumn("COLUMN_LENGTH", "RDB$FIELDS"),
            smallintColumn("COLUMN_DIGITS", "RDB$FIELDS"),
            smallintColumn("COLUMN_PRECISION", "RDB$FIELDS"),
            smallintColumn("RDB$FIELD_SUB_TYPE", "RDB$FIELDS"),
            smallintColumn("CHAR_LEN", "RDB$FIELDS"),
            smallintColumn("CHARSET_ID", "RDB$FIELDS")};
}

// One index segment of the query, and the 8 shown columns the catalog reports for it.
struct SegmentCase {
    const char* column;
    int fieldType;
    int subType;
    int length;
    int scale;
    // Null where the system table has no precision for the type, which is then mapped from the
    // type and length.
    const char* precision;
    // Null for a unique index without a primary-key constraint; it is padded to 11 characters when
    // scripted.
    const char* constraintType;
    // Rows with the same id belong to one index; a change from one row to the next ends the
    // reported rows.
    int indexId;
    // Stays empty for segments that are scripted but must not be reported.
    Row expected;  // DATA_TYPE .. DECIMAL_DIGITS
    // Null becomes SQL NULL, and the size then comes from the byte length: a VARCHAR of 80 bytes
    // reports 80.
    const char* characterLength = nullptr;
    const char* characterSet = nullptr;
};

// Registers the query with one row per segment and returns the id of the script. The values follow
// the order of specialColumnsColumns.
int scriptSegments(const std::string& sql, const std::vector<SegmentCase>& segments)
{
    testclient::StatementScript script(client(), sql.c_str());
    for (const TcColumn& column : specialColumnsColumns())
        script.column(column);
    for (const SegmentCase& s : segments) {
        // Named strings again, because the row below is an array of pointers into them.
        std::string name = padded(s.column), type = std::to_string(s.fieldType);
        std::string id = std::to_string(s.indexId), length = std::to_string(s.length);
        std::string scale = std::to_string(s.scale), sub = std::to_string(s.subType);
        std::string constraint = s.constraintType ? padded(s.constraintType, 11) : "";
        // As in the query, the field type fills SCOPE, DATA_TYPE and PSEUDO_COLUMN, and the name
        // fills COLUMN_NAME and TYPE_NAME. The catalog has to replace most of these raw values
        // before they are shown.
        std::vector<const char*> values = {
            type.c_str(), name.c_str(), type.c_str(), name.c_str(), "0", "0", "0", type.c_str(),
            s.constraintType ? constraint.c_str() : nullptr, id.c_str(), length.c_str(),
            scale.c_str(), s.precision, sub.c_str(), s.characterLength, s.characterSet};
        EXPECT_EQ(client().tc_sql_add_row_text(script.id(), values.data(), 16), 0);
    }
    return script.id();
}

// Builds the rows for the first count segments, so a test can script more segments than it expects
// to see.
Rows expectedSegments(const std::vector<SegmentCase>& segments, size_t count)
{
    Rows rows;
    for (size_t i = 0; i < count; ++i) {
        // Scope 2 (session) in front and 1 (not a pseudo-column) at the end are the same for each
        // reported segment. With the name and the five values of the case they make 8 columns.
        Row row = {"2", padded(segments[i].column)};
        row.insert(row.end(), segments[i].expected.begin(), segments[i].expected.end());
        row.push_back("1");
        rows.push_back(row);
    }
    return rows;
}

class SpecialColumnsTest : public CatalogTest {
protected:
    void SetUp() override { open(); }
};

TEST_F(SpecialColumnsTest, OnlyTheFirstUniqueIndexIsReportedAndTheQueryEndsThere)
{
    // The catalog argument "cat" leaves no trace in the query, while schema and table are
    // upper-cased and compared exactly, with the quote in O'HARA doubled.
    const std::string sql = std::string(specialColumnsBody) +
                            "\t\tand  tbl.rdb$owner_name = 'SYSDBA'\n\t\tand  "
                            "rfr.rdb$relation_name = 'O''HARA'\n" +
                            specialColumnsOrder;
    // clang-format off
    const std::vector<SegmentCase> segments = {
        {"ID", 8, 0, 4, 0, NUL, "PRIMARY KEY", 1, {"4", "INTEGER", "10", "4", "0"}},
        {"CODE", 37, 0, 80, 0, NUL, "PRIMARY KEY", 1, {"12", "VARCHAR", "80", "80", N}},
        {"NAME", 37, 0, 40, 0, NUL, nullptr, 2, {}},
        {"OTHER", 8, 0, 4, 0, NUL, nullptr, 2, {}},
    };
    // clang-format on
    scriptSegments(sql, segments);
    // Set after scripting and before the call, so the transaction check sees just the calls of the
    // catalog.
    int mark = logMark();
    CatalogHolder set(metaData()->specialColumns("cat", "sysdba", "o'hara", 1, 0));
    EXPECT_EQ(lastPreparedSql(), sql);
    EXPECT_EQ(set->getColumnCount(), 8);
    // ID and CODE form index 1 and are reported; NAME and OTHER belong to index 2.
    expectRows(storedRows(set.get()), expectedSegments(segments, 2));
    // The third row ended the query: no fourth fetch, the cursor closed, the work committed.
    EXPECT_EQ(calls("isc_dsql_fetch"), 3);
    int closes = 0;
    // Goes through the calls by ordinal, from 1, and counts those whose option is DSQL_close, so
    // that a call freeing the statement itself is not taken for closing the cursor.
    for (int k = 1; k <= calls("isc_dsql_free_statement"); ++k)
        closes += client().tc_call_number(client().tc_find_call("isc_dsql_free_statement", k),
                                          0) == DSQL_close;
    EXPECT_EQ(closes, 1);
    expectOwnTransactionCommitted(mark);
}

// All segments carry index id 5, so none of them ends the query and each type is reported. The
// null constraint shows that a unique index without a primary key will do.
TEST_F(SpecialColumnsTest, SegmentTypesAreMappedForBothOdbcVersions)
{
    // clang-format off
    const std::vector<SegmentCase> odbc3 = {
        {"PRICE", 8, 1, 4, -2, "9", nullptr, 5, {"2", "NUMERIC", "9", "11", "2"}},
        {"BORN", 12, 0, 4, 0, NUL, nullptr, 5, {"91", "DATE", "10", "6", N}},
        {"AT", 13, 0, 4, 0, NUL, nullptr, 5, {"92", "TIME", "13", "6", "4"}},
        {"STAMP", 35, 0, 8, 0, NUL, nullptr, 5, {"93", "TIMESTAMP", "24", "16", "4"}},
        {"INITIAL", 14, 0, 1, 0, NUL, nullptr, 5, {"1", "CHAR", "1", "1", N}},
        {"RATE", 16, 2, 8, -3, "12", nullptr, 5, {"3", "DECIMAL", "12", "20", "3"}},
        {"RATIO", 27, 0, 8, 0, NUL, nullptr, 5, {"8", "DOUBLE PRECISION", "53", "8", "0"}},
        {"BIG", 16, 0, 8, 0, NUL, nullptr, 5, {"-5", "BIGINT", "18", "20", "0"}},
    };
    // clang-format on
    std::vector<SegmentCase> odbc2 = odbc3;
    // Entries 1 to 3 are BORN, AT and STAMP. Their first expected value is DATA_TYPE, the one
    // value that differs for ODBC 2.
    odbc2[1].expected[0] = "9";
    odbc2[2].expected[0] = "10";
    odbc2[3].expected[0] = "11";
    const std::string sql = std::string(specialColumnsBody) + specialColumnsOrder;
    scriptSegments(sql, odbc3);
    // 380 comes after 2 on purpose of the check: the mapping has to return to the ODBC 3 codes on
    // the same connection.
    for (int version : {3, 2, 380}) {
        connection->setUseAppOdbcVersion(version);
        CatalogHolder set(metaData()->specialColumns(nullptr, nullptr, nullptr, 0, 0));
        const std::vector<SegmentCase>& expected = version == 2 ? odbc2 : odbc3;
        expectRows(storedRows(set.get()), expectedSegments(expected, expected.size()));
    }
}

TEST_F(SpecialColumnsTest, RowVersionColumnsAreDescribedWithoutRows)
{
    const std::string sql = std::string(specialColumnsBody) +
                            "\t\tand  rfr.rdb$relation_name = 'ITEMS'\n" + specialColumnsOrder;
    // A primary-key segment is scripted although no row is expected, so an empty result cannot
    // come from a query that had nothing to give.
    const std::vector<SegmentCase> segments = {
        {"ID", 8, 0, 4, 0, NUL, "PRIMARY KEY", 1, {"4", "INTEGER", "10", "4", "0"}},
    };
    scriptSegments(sql, segments);
    int mark = logMark();
    CatalogHolder set(metaData()->getVersionColumns(nullptr, nullptr, "ITEMS"));
    EXPECT_EQ(lastPreparedSql(), sql);
    EXPECT_EQ(set->getColumnCount(), 8);
    // The row count and the stored rows must agree that the set is empty, while its 8 columns are
    // still described.
    EXPECT_EQ(set->getCountRowsStaticCursor(), 0);
    EXPECT_TRUE(storedRows(set.get()).empty());
    // The unique index's segments are not read; the query's transaction is over.
    EXPECT_EQ(calls("isc_dsql_fetch"), 0);
    expectOwnTransactionCommitted(mark);
}

// A key column is the same type of the same size in the special-column catalog as in the
// column catalog: a CHAR(4) of a Unicode set counts 4 characters in 16 bytes in both.
TEST_F(SpecialColumnsTest, SegmentsAreTypedAsTheColumnCatalogTypesThem)
{
    // One description feeds both catalogs. KANA shows the other rule: 5 characters in 10 bytes of
    // a set that is not Unicode count as 10 in both, while TAG counts 10 characters in 30 bytes.
    struct Key {
        const char* name;
        int fieldType, length;
        const char* characterLength;
        const char* characterSet;
        int scale;
        const char* precision;
        int subType;
        Row expected;  // DATA_TYPE, TYPE_NAME, COLUMN_SIZE, BUFFER_LENGTH, DECIMAL_DIGITS
    };
    // clang-format off
    const std::vector<Key> keys = {
        {"CODE", 14, 16, "4", "4", 0, NUL, 0, {"-8", "CHAR", "4", "16", N}},
        {"TAG", 37, 30, "10", "3", 0, NUL, 0, {"-9", "VARCHAR", "10", "30", N}},
        {"LABEL", 37, 10, "10", "53", 0, NUL, 0, {"12", "VARCHAR", "10", "10", N}},
        {"KANA", 14, 10, "5", "5", 0, NUL, 0, {"1", "CHAR", "10", "10", N}},
        {"AMOUNT", 8, 4, NUL, NUL, -2, "9", 1, {"2", "NUMERIC", "9", "11", "2"}},
    };
    // clang-format on
    std::vector<FieldCase> fields;
    std::vector<SegmentCase> segments;
    // The two structures take their numbers in a different order: FieldCase wants the scale before
    // the length, SegmentCase the length before the scale. Both are integers, so a mix-up would
    // compile.
    for (const Key& key : keys) {
        fields.push_back({key.name, key.fieldType, key.subType, key.characterLength,
                          key.characterSet, key.scale, key.length, key.precision, "1", NUL, NUL,
                          NUL, 0, {}});
        segments.push_back({key.name, key.fieldType, key.subType, key.length, key.scale,
                            key.precision, "PRIMARY KEY", 1, key.expected, key.characterLength,
                            key.characterSet});
    }
    scriptFields(columnsSql("", " and  rfr.rdb$relation_name = 'EMPLOYEE'\n"), fields);
    scriptSegments(std::string(specialColumnsBody) +
                       "\t\tand  rfr.rdb$relation_name = 'EMPLOYEE'\n" + specialColumnsOrder,
                   segments);

    Rows columns;
    {
        // The inner scope releases the first result set before the second catalog is opened; the
        // rows are copied out because they are compared later.
        CatalogHolder set(metaData()->getColumns(nullptr, nullptr, "EMPLOYEE", nullptr));
        columns = storedRows(set.get());
    }
    CatalogHolder set(metaData()->specialColumns(nullptr, nullptr, "EMPLOYEE", 1, 0));
    Rows special = storedRows(set.get());
    expectRows(special, expectedSegments(segments, segments.size()));
    // Makes sure of the row count before the loop uses the same index in both results.
    ASSERT_EQ(columns.size(), keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        // DATA_TYPE to DECIMAL_DIGITS are columns 5 to 9 in the column catalog and 3 to 7 among
        // the special columns, so the two ranges start at index 4 and 2.
        Row fromColumns(columns[i].begin() + 4, columns[i].begin() + 9);
        Row fromSpecial(special[i].begin() + 2, special[i].begin() + 7);
        EXPECT_EQ(fromSpecial, fromColumns) << keys[i].name;
    }
}

// The primary-key question

const char keyInfoQuery[] =
    "select cast(idx.rdb$unique_flag as smallint) as unique_column\n  from rdb$indices idx\n  "
    "join rdb$index_segments seg on idx.rdb$index_name = seg.rdb$index_name\n                "
    "and seg.rdb$field_name = '%s'\n  join rdb$relation_constraints relc on ( "
    "relc.rdb$index_name = idx.rdb$index_name\n                and relc.rdb$relation_name = "
    "idx.rdb$relation_name\n                and relc.rdb$constraint_type = 'PRIMARY KEY'\n     "
    "           and idx.rdb$unique_flag = 1 and idx.rdb$relation_name = '%s' )\n";

// Fills the two placeholders in their order in the text: the field comes first, then the relation.
// Each find takes the first %s that is left, so a field containing %s itself would break the
// second step. Quotes must already be doubled by the caller.
std::string keyInfoSql(const std::string& field, const std::string& relation)
{
    std::string sql = keyInfoQuery;
    sql.replace(sql.find("%s"), 2, field);
    sql.replace(sql.find("%s"), 2, relation);
    return sql;
}

// Uses the default connection; the key question runs a query of its own and needs no further
// settings.
class ColumnKeyInfoTest : public CatalogTest {
protected:
    void SetUp() override { open(); }
};

TEST_F(ColumnKeyInfoTest, AColumnIsAKeyColumnWhenTheQueryFindsAUniqueSegment)
{
    struct Case {
        const char* relation;
        const char* field;
        std::string relationText;
        std::string fieldText;
        std::vector<std::vector<std::string>> rows;
        // Runs parallel to rows and marks the NULL values; left empty, it means that no value is
        // NULL.
        std::vector<std::vector<bool>> nulls;
        bool expected;
    };
    // No row, a flag of 0 and a NULL flag all mean that the column is no key column. Among several
    // rows a single 1 is enough, also when a 0 comes first. The names have their quotes doubled
    // but keep their case, as it's shows.
    const std::vector<Case> cases = {
        {"EMPLOYEE", "ID", "EMPLOYEE", "ID", {{"1"}}, {}, true},
        {"EMPLOYEE", "NAME", "EMPLOYEE", "NAME", {}, {}, false},
        {"EMPLOYEE", "FLAG", "EMPLOYEE", "FLAG", {{"0"}}, {}, false},
        {"EMPLOYEE", "ODD", "EMPLOYEE", "ODD", {{""}}, {{true}}, false},
        {"EMPLOYEE", "TWICE", "EMPLOYEE", "TWICE", {{"0"}, {"1"}}, {}, true},
        {"O'HARA", "it's", "O''HARA", "it''s", {{"1"}}, {}, true},
    };
    for (const Case& c : cases) {
        std::string sql = keyInfoSql(c.fieldText, c.relationText);
        scriptQuery(sql, {smallintColumn("UNIQUE_COLUMN")}, c.rows, c.nulls);
        // Taken anew for each case, because the question opens and ends a transaction each time it
        // is asked.
        int mark = logMark();
        IscColumnKeyInfo keyInfo(metaData());
        EXPECT_EQ(keyInfo.getColumnKeyInfo(c.relation, c.field), c.expected) << c.field;
        EXPECT_EQ(lastPreparedSql(), sql);
        expectOwnTransactionCommitted(mark);
    }
}

// The application's query does not say what its key is. The answer comes from a second query,
// built from the table and column name in the description of each result column.
TEST_F(ColumnKeyInfoTest, ResultColumnsAnswerFromTheirTableAndName)
{
    // The names ID, NAME and EMPLOYEE given here are what the two key queries scripted below must
    // contain.
    testclient::StatementScript(client(), "select id, name from employee")
        .column(ISC_SQL_LONG, 0, 0, 4, "ID", "EMPLOYEE")
        .column(ISC_SQL_VARYING + 1, 0, 4, 40, "NAME", "EMPLOYEE");
    scriptQuery(keyInfoSql("ID", "EMPLOYEE"), {smallintColumn("UNIQUE_COLUMN")}, {{"1"}});
    // Scripted without rows, which is how the server says that NAME is in no primary key.
    scriptQuery(keyInfoSql("NAME", "EMPLOYEE"), {smallintColumn("UNIQUE_COLUMN")}, {});
    IscStatement* select = static_cast<IscStatement*>(connection->createStatement());
    select->prepareStatement("select id, name from employee");
    select->execute();
    {
        // The scope ends before the statement is released, so the result set goes first.
        CatalogHolder set(select->getResultSet());
        StatementMetaData* description = set->getMetaData();
        EXPECT_TRUE(description->isColumnPrimaryKey(1));
        EXPECT_FALSE(description->isColumnPrimaryKey(2));
        // The query has two columns, so 3 is out of range and must raise an error instead of
        // answering false.
        SQLError error = expectSqlError([&] { description->isColumnPrimaryKey(3); });
        EXPECT_EQ(error.getSqlcode(), STATE_ERROR);
    }
    select->release();
}

// The type mapping

TEST(SqlTypeTest, ServerTypesMapToOdbcCodesNamesAndSizes)
{
    // The first eight numbers are set on the object before buildType runs, and the rest is what it
    // must have worked out. Precision is in both groups under different names.
    struct Case {
        int blrType, subType, characterLength, length, scale, characterSetId, odbcVersion,
            precision;
        int sqlType;
        // The mapping gives general names such as LONG VARCHAR; the column catalog shows its own
        // text for blobs, such as BLOB SUB_TYPE TEXT.
        const char* typeName;
        // For scaled types the buffer follows the storage and not the precision: 6 for SMALLINT,
        // 11 for INTEGER, 20 for BIGINT and 17 for a double. NUMERIC with precision 10 thus has 11
        // in an INTEGER, and DECIMAL with precision 10 has 20 in a BIGINT.
        int columnSize, bufferLength, precisionOut;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {7, 0, 0, 2, 0, 0, 3, 0, 5, "SMALLINT", 5, 2, 5},
        {8, 0, 0, 4, 0, 0, 3, 0, 4, "INTEGER", 10, 4, 10},
        {9, 0, 0, 8, 0, 0, 3, 0, -5, "BIGINT", 18, 20, 18},
        {16, 0, 0, 8, 0, 0, 3, 0, -5, "BIGINT", 18, 20, 18},
        {10, 0, 0, 4, 0, 0, 3, 0, 7, "FLOAT", 24, 4, 0},
        {11, 0, 0, 8, 0, 0, 3, 0, 8, "DOUBLE PRECISION", 53, 8, 0},
        {27, 0, 0, 8, 0, 0, 3, 0, 8, "DOUBLE PRECISION", 53, 8, 0},
        {12, 0, 0, 4, 0, 0, 3, 0, 91, "DATE", 10, 6, 0},
        {12, 0, 0, 4, 0, 0, 2, 0, 9, "DATE", 10, 6, 0},
        {12, 0, 0, 4, 0, 0, 380, 0, 91, "DATE", 10, 6, 0},
        {13, 0, 0, 4, 0, 0, 3, 0, 92, "TIME", 13, 6, 0},
        {13, 0, 0, 4, 0, 0, 2, 0, 10, "TIME", 13, 6, 0},
        {35, 0, 0, 8, 0, 0, 3, 0, 93, "TIMESTAMP", 24, 16, 0},
        {35, 0, 0, 8, 0, 0, 2, 0, 11, "TIMESTAMP", 24, 16, 0},
        {14, 0, 1, 1, 0, 1, 3, 0, -6, "TINYINT", 3, 1, 0},
        {15, 0, 1, 1, 0, 1, 3, 0, -6, "TINYINT", 3, 1, 0},
        {14, 0, 1, 1, 0, 0, 3, 0, 1, "CHAR", 1, 1, 0},
        {14, 0, 10, 30, 0, 3, 3, 0, -8, "CHAR", 10, 30, 0},
        {14, 0, 10, 40, 0, 4, 3, 0, -8, "CHAR", 10, 40, 0},
        {14, 0, 10, 20, 0, 5, 3, 0, 1, "CHAR", 10, 20, 0},
        {14, 0, 0, 20, 0, 5, 3, 0, 1, "CHAR", 20, 20, 0},
        {37, 0, 10, 10, 0, 2, 3, 0, 12, "VARCHAR", 10, 10, 0},
        {37, 0, 10, 40, 0, 4, 3, 0, -9, "VARCHAR", 10, 40, 0},
        {38, 0, 10, 30, 0, 3, 3, 0, -9, "VARCHAR", 10, 30, 0},
        {23, 0, 0, 1, 0, 0, 3, 0, -7, "BOOLEAN", 1, 1, 1},
        {261, 1, 0, 8, 0, 3, 3, 0, -1, "LONG VARCHAR", 2147483647, 2147483647, 0},
        {261, 0, 0, 8, 0, 0, 3, 0, -4, "LONG VARBINARY", 2147483647, 2147483647, 0},
        {261, 2, 0, 8, 0, 0, 3, 0, -4, "LONG VARBINARY", 2147483647, 2147483647, 0},
        {45, 0, 0, 8, 0, 0, 3, 0, 0, "UNKNOWN", 8, 8, 0},
        // Scaled integers and decimals.
        {7, 1, 0, 2, -2, 0, 3, 4, 2, "NUMERIC", 4, 6, 4},
        {8, 1, 0, 4, -2, 0, 3, 9, 2, "NUMERIC", 9, 11, 9},
        {8, 0, 0, 4, -2, 0, 3, 0, 2, "NUMERIC", 10, 11, 10},
        {16, 2, 0, 8, -3, 0, 3, 10, 3, "DECIMAL", 10, 20, 10},
        {27, 0, 0, 8, -2, 0, 3, 0, 2, "NUMERIC", 15, 17, 15},
        {27, 1, 0, 8, -2, 0, 3, 12, 2, "NUMERIC", 12, 17, 12},
        {7, 2, 0, 2, 0, 0, 3, 3, 3, "DECIMAL", 3, 6, 3},
        {7, 3, 0, 2, -1, 0, 3, 0, 5, "SMALLINT", 5, 2, 5},
    };
    // clang-format on
    for (const Case& c : cases) {
        // A new object for each case, because buildType overwrites one of its inputs: for INTEGER
        // the precision goes in as 0 and comes out as 10.
        IscSqlType type;
        type.blrType = c.blrType;
        type.subType = c.subType;
        type.characterLength = c.characterLength;
        type.length = c.length;
        type.scale = c.scale;
        type.characterSetId = c.characterSetId;
        type.odbcVersion = c.odbcVersion;
        type.precision = c.precision;
        // Set for all cases, so this table shows the mapping for dialect 3 only.
        type.dialect = 3;
        type.buildType();
        // Type, subtype and version name the failing row, since one type appears in several of
        // them.
        std::string label = std::to_string(c.blrType) + "/" + std::to_string(c.subType) + "/" +
                            std::to_string(c.odbcVersion);
        EXPECT_EQ(type.sqlType, c.sqlType) << label;
        EXPECT_STREQ(type.typeName, c.typeName) << label;
        EXPECT_EQ(type.columnSize, c.columnSize) << label;
        EXPECT_EQ(type.bufferLength, c.bufferLength) << label;
        EXPECT_EQ(type.precision, c.precisionOut) << label;
    }
}

// The version may be the plain 3 or a three-digit number, and 300 to 399 all count. 299 and 400
// lie just outside that range, and 4 must not pass as a short form.
TEST(SqlTypeTest, EveryOdbc3VersionCountsAsOdbc3)
{
    for (int version : {3, 300, 350, 380, 399})
        EXPECT_TRUE(isOdbc3Version(version)) << version;
    for (int version : {0, 1, 2, 4, 200, 299, 400})
        EXPECT_FALSE(isOdbc3Version(version)) << version;
}

}  // namespace

