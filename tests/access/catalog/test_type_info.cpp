// The type-information result set: all 22 rows for ODBC 2 and ODBC 3 applications and for one-
// and multi-byte default character sets, compared whole; the filter by type; the column
// description; and the character-set query that getTypeInfo runs first.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/CatalogTestSupport.h"
#include "access/catalog/TypesResultSet.h"
#include "access/statements/StatementMetaData.h"

using namespace MorvexLibrary;
using namespace catalogtest;

namespace {

// Stands for SQL NULL in the expected rows. currentRow pushes the same value for a column whose
// indicator is -1, so a NULL and an empty string compare as different results only while this
// marker is not itself a value that a row can hold.
const std::string N = null();

// The text has to stay character for character what getTypeInfo prepares, including the blank
// before the line break and the mixed case: it is compared with the last prepared SQL and matched
// exactly when the failure is scripted.
const char charsetBytesSql[] =
    "select charset.rdb$bytes_per_character from rdb$database db \njoin RDB$CHARACTER_SETS "
    "charset on charset.RDB$CHARACTER_SET_NAME = db.rdb$character_set_name";

// One row as the application reads it (LOCAL_TYPE_NAME repeats TYPE_NAME, INTERVAL_PRECISION
// is always NULL).
Row typeRow(const std::string& name, const std::string& dataType, const std::string& size,
            const std::string& prefix, const std::string& suffix, const std::string& params,
            const std::string& caseSensitive, const std::string& searchable,
            const std::string& unsignedAttribute, const std::string& autoUnique,
            const std::string& minimumScale, const std::string& maximumScale,
            const std::string& sqlDataType, const std::string& datetimeSub,
            const std::string& radix)
{
    // The order is the column order of the result set, because rows are compared by position.
    // Index 1 is DATA_TYPE, which the sort and the filter tests read. NULLABLE is "1" and
    // FIXED_PREC_SCALE is "0" in each row, so neither is a parameter.
    return {name,       dataType,     size,         prefix,      suffix,      params, "1",
            caseSensitive, searchable, unsignedAttribute, "0", autoUnique, name, minimumScale,
            maximumScale, sqlDataType, datetimeSub, radix, N};
}

// The 22 rows for an ODBC version and the sizes of the three character rows, in the order of
// the driver's table.
Rows storedTypes(bool odbc3, const std::string& charSize, const std::string& varcharSize,
                 const std::string& textSize)
{
    // Only DATA_TYPE follows the ODBC version. The three date and time rows keep SQL_DATA_TYPE 9
    // with subcodes 1, 2 and 3 in both, so a timestamp is 93/9/3 for ODBC 3 and 11/9/3 for ODBC 2.
    const std::string date = odbc3 ? "91" : "9", time = odbc3 ? "92" : "10",
                      stamp = odbc3 ? "93" : "11";
    // The largest signed 32-bit value, 2^31 - 1. The binary blob rows use it whatever the
    // character width, while the size of the plain text blob row is passed in.
    const std::string big = "2147483647";
    // clang-format off
    return {
        typeRow("CHAR", "1", charSize, "'", "'", "length", "1", "3", N, N, N, N, "1", N, N),
        typeRow("VARCHAR", "12", varcharSize, "'", "'", "length", "1", "3", N, N, N, N, "12", N, N),
        typeRow("BLOB SUB_TYPE TEXT", "-1", textSize, "'", "'", N, "1", "0", N, N, N, N, "-1", N, N),
        typeRow("CHAR(x) CHARACTER SET UNICODE_FSS", "-8", "10922", "'", "'", "length", "1", "3",
                N, N, N, N, "-8", N, N),
        typeRow("VARCHAR(x) CHARACTER SET UNICODE_FSS", "-9", "10921", "'", "'", "length", "1",
                "3", N, N, N, N, "-9", N, N),
        typeRow("BLOB SUB_TYPE TEXT CHARACTER SET UNICODE_FSS", "-10", "715827882", "'", "'", N,
                "1", "0", N, N, N, N, "-10", N, N),
        typeRow("BLOB SUB_TYPE 0", "-4", big, N, N, N, "0", "0", N, N, N, N, "-4", N, N),
        typeRow("BLOB SUB_TYPE 0", "-3", big, N, N, N, "0", "0", N, N, N, N, "-3", N, N),
        typeRow("BLOB SUB_TYPE 0", "-2", big, N, N, N, "0", "0", N, N, N, N, "-2", N, N),
        typeRow("NUMERIC", "2", "18", N, N, "precision,scale", "0", "2", "0", "0", "0", "18", "2", N, "10"),
        typeRow("DECIMAL", "3", "18", N, N, "precision,scale", "0", "2", "0", "0", "0", "18", "3", N, "10"),
        typeRow("INTEGER", "4", "10", N, N, N, "0", "2", "0", "0", "0", "0", "4", N, "10"),
        typeRow("SMALLINT", "-6", "5", N, N, N, "0", "2", "0", "0", "0", "0", "-6", N, "10"),
        typeRow("SMALLINT", "5", "5", N, N, N, "0", "2", "0", "0", "0", "0", "5", N, "10"),
        typeRow("DOUBLE PRECISION", "6", "53", N, N, N, "0", "2", "0", "0", N, N, "6", N, "2"),
        typeRow("FLOAT", "7", "24", N, N, N, "0", "2", "0", "0", N, N, "7", N, "2"),
        typeRow("DOUBLE PRECISION", "8", "53", N, N, N, "0", "2", "0", "0", N, N, "8", N, "2"),
        typeRow("BIGINT", "-5", "18", N, N, N, "0", "2", "0", "0", "0", "18", "-5", N, "10"),
        typeRow("BOOLEAN", "-7", "1", N, N, N, "0", "2", "0", "0", N, N, "-7", N, N),
        typeRow("DATE", date, "10", "{d'", "'}", N, "0", "2", N, N, N, N, "9", "1", N),
        typeRow("TIME", time, "13", "{t'", "'}", N, "0", "2", N, N, "0", "4", "9", "2", N),
        typeRow("TIMESTAMP", stamp, "24", "{ts'", "'}", N, "0", "2", N, N, "0", "4", "9", "3", N),
    };
    // clang-format on
}

// The rows as the application reads them: ordered by DATA_TYPE.
Rows expectedTypes(bool odbc3, const std::string& charSize, const std::string& varcharSize,
                   const std::string& textSize)
{
    Rows rows = storedTypes(odbc3, charSize, varcharSize, textSize);
    // The codes are compared as numbers, since as text "12" would come before "2". In ODBC 2 the
    // dates (9, 10, 11) land before VARCHAR (12); in ODBC 3 (91, 92, 93) they land after it.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& left, const Row& right) {
        return std::stoi(left[1]) < std::stoi(right[1]);
    });
    return rows;
}

// The current row as a reader sees it: each value at its column's offset from the data offset.
Row currentRow(TypesResultSet& set)
{
    Row row;
    // The base is read again for each row because nextFetch moves it. The sqldata of a column
    // holds an offset from this base and not an address, so the two are added below. A successful
    // nextFetch must come first: before it the base lies one row ahead of the table.
    intptr_t rowAddress = *set.getSqlDataOffsetPtr();
    for (int i = 1; i <= set.getColumnCount(); ++i) {
        XSQLVAR* var = set.sqlda->Var(i);
        // The indicator is read straight through its pointer, without the row base, and before the
        // data, as a NULL column has no value to decode.
        if (*var->sqlind == -1) {
            row.push_back(N);
            continue;
        }
        // Apart from -1 for NULL, no negative indicator is accepted.
        EXPECT_GE(*var->sqlind, 0);
        const char* data =
            reinterpret_cast<const char*>(rowAddress + reinterpret_cast<intptr_t>(var->sqldata));
        // The low bit of sqltype only says that the column is nullable. Clearing it lets one case
        // serve both forms, for example 449 and 448 for a varying text.
        switch (var->sqltype & ~1) {
        case ISC_SQL_VARYING: {
            short length;
            // Copying the bytes avoids reading a short through a pointer that may not be aligned
            // for it.
            memcpy(&length, data, sizeof length);
            // The sqllen of these columns counts the two-byte length prefix as well, so the text
            // may fill at most sqllen - 2 bytes.
            EXPECT_LE(length, var->sqllen - 2);
            // The text starts after the prefix and is taken by its length, not up to a terminating
            // zero.
            row.emplace_back(data + 2, static_cast<size_t>(length));
            break;
        }
        case ISC_SQL_SHORT: {
            short value;
            memcpy(&value, data, sizeof value);
            row.push_back(std::to_string(value));
            break;
        }
        case ISC_SQL_LONG: {
            int32_t value;
            memcpy(&value, data, sizeof value);
            row.push_back(std::to_string(value));
            break;
        }
        default:
            // An unexpected type still yields a value, which keeps the later columns in their
            // positions and makes the row comparison fail at this one.
            row.push_back("<type>");
        }
    }
    return row;
}

// Reads from the current position to the end and leaves the set used up, so a second call on the
// same set returns no rows.
Rows fetchAll(TypesResultSet& set)
{
    Rows rows;
    while (set.nextFetch())
        rows.push_back(currentRow(set));
    return rows;
}

TEST(TypeInfoTest, AllTypesForEachOdbcVersionAndCharacterWidth)
{
    struct Case {
        int odbcVersion;
        int bytesPerCharacter;
        bool odbc3;
        const char* charSize;
        const char* varcharSize;
        const char* textSize;
    };
    // The sizes are the byte limits divided by the character width, rounded down. With 3 bytes,
    // 32767 / 3 gives 10922, 32765 / 3 gives 10921 and 2147483647 / 3 gives 715827882; with 4
    // bytes both 32767 and 32765 give 8191. A width of 0 or below counts as 1. Version 380 gets
    // the ODBC 3 codes.
    const std::vector<Case> cases = {
        {3, 1, true, "32767", "32765", "2147483647"},
        {2, 1, false, "32767", "32765", "2147483647"},
        {380, 1, true, "32767", "32765", "2147483647"},
        {3, 3, true, "10922", "10921", "715827882"},
        {2, 4, false, "8191", "8191", "536870911"},
        {3, 0, true, "32767", "32765", "2147483647"},
        {3, -2, true, "32767", "32765", "2147483647"},
    };
    for (const Case& c : cases) {
        // A requested type of 0 asks for all types.
        TypesResultSet set(0, c.odbcVersion, c.bytesPerCharacter);
        expectRows(fetchAll(set), expectedTypes(c.odbc3, c.charSize, c.varcharSize, c.textSize));
        // The rows are read once.
        EXPECT_FALSE(set.nextFetch());
    }
}

// ODBC returns the types ordered by DATA_TYPE; the codes of the date and time types, and so
// their place, follow the application's version.
TEST(TypeInfoTest, RowsComeInDataTypeOrder)
{
    const std::vector<std::string> odbc3 = {"-10", "-9", "-8", "-7", "-6", "-5", "-4", "-3",
                                            "-2",  "-1", "1",  "2",  "3",  "4",  "5",  "6",
                                            "7",   "8",  "12", "91", "92", "93"};
    const std::vector<std::string> odbc2 = {"-10", "-9", "-8", "-7", "-6", "-5", "-4", "-3",
                                            "-2",  "-1", "1",  "2",  "3",  "4",  "5",  "6",
                                            "7",   "8",  "9",  "10", "11", "12"};
    for (int version : {3, 2, 380}) {
        TypesResultSet set(0, version, 1);
        std::vector<std::string> codes;
        for (const Row& row : fetchAll(set))
            codes.push_back(row[1]);
        EXPECT_EQ(codes, version == 2 ? odbc2 : odbc3) << version;
    }
    // The first row is the wide text blob, the one before the dates the VARCHAR row.
    TypesResultSet set(0, 3, 1);
    Rows rows = fetchAll(set);
    EXPECT_EQ(rows.front()[0], "BLOB SUB_TYPE TEXT CHARACTER SET UNICODE_FSS");
    // Eighteen codes, -10 to -1 and 1 to 8, sort before 12, which puts VARCHAR at index 18 in ODBC
    // 3.
    EXPECT_EQ(rows[18][0], "VARCHAR");
    EXPECT_EQ(rows.back()[0], "TIMESTAMP");
}

TEST(TypeInfoTest, ARequestedTypeReturnsItsOneRow)
{
    struct Case {
        int odbcVersion;
        int requested;
        std::vector<std::string> names;  // TYPE_NAME and DATA_TYPE of the row, or empty
    };
    // A date or time type can be asked for by either code, and the row answers with the code of
    // the application's version: 9 under version 3 returns 91, and 91 under version 2 returns 9. A
    // code the table lacks, such as -11, gives an empty set and not an error.
    const std::vector<Case> cases = {
        {3, 9, {"DATE", "91"}},         {3, 91, {"DATE", "91"}},
        {2, 91, {"DATE", "9"}},         {2, 9, {"DATE", "9"}},
        {380, 10, {"TIME", "92"}},      {2, 93, {"TIMESTAMP", "11"}},
        {3, 1, {"CHAR", "1"}},          {3, -6, {"SMALLINT", "-6"}},
        {3, -4, {"BLOB SUB_TYPE 0", "-4"}}, {3, -3, {"BLOB SUB_TYPE 0", "-3"}},
        {3, -2, {"BLOB SUB_TYPE 0", "-2"}}, {3, 93, {"TIMESTAMP", "93"}},
        {3, -11, {}},                   {2, 92, {"TIME", "10"}},
    };
    for (const Case& c : cases) {
        TypesResultSet set(c.requested, c.odbcVersion, 1);
        Rows rows = fetchAll(set);
        std::string label = std::to_string(c.odbcVersion) + "/" + std::to_string(c.requested);
        if (c.names.empty()) {
            EXPECT_TRUE(rows.empty()) << label;
        } else {
            // The assertion ends the test here, because the checks below index the first row.
            ASSERT_EQ(rows.size(), 1u) << label;
            EXPECT_EQ(rows[0][0], c.names[0]) << label;
            EXPECT_EQ(rows[0][1], c.names[1]) << label;
        }
        // A second read still returns nothing.
        EXPECT_FALSE(set.nextFetch()) << label;
    }

    // The whole row of one request, with the NULLs of its kind.
    TypesResultSet text(-1, 3, 1);
    Rows rows = fetchAll(text);
    ASSERT_EQ(rows.size(), 1u);
    // Index 2 counts in the unsorted table, where the text blob is third. In the sorted rows the
    // same index would be the -8 row.
    expectRows(rows, {storedTypes(true, "32767", "32765", "2147483647")[2]});
}

TEST(TypeInfoTest, DescribesNineteenColumnsAndKeepsNoRowsForTheValuePath)
{
    TypesResultSet set(0, 3, 1);
    const std::vector<std::pair<const char*, int>> columns = {
        {"TYPE_NAME", 12},        {"DATA_TYPE", 5},        {"COLUMN_SIZE", 4},
        {"LITERAL_PREFIX", 12},   {"LITERAL_SUFFIX", 12},  {"CREATE_PARAMS", 12},
        {"NULLABLE", 5},          {"CASE_SENSITIVE", 5},   {"SEARCHABLE", 5},
        {"UNSIGNED_ATTRIBUTE", 5}, {"FIXED_PREC_SCALE", 5}, {"AUTO_UNIQUE_VALUE", 5},
        {"LOCAL_TYPE_NAME", 12},  {"MINIMUM_SCALE", 5},    {"MAXIMUM_SCALE", 5},
        {"SQL_DATA_TYPE", 5},     {"SQL_DATETIME_SUB", 5}, {"NUM_PREC_RADIX", 4},
        {"INTERVAL_PRECISION", 5},
    };
    StatementMetaData* description = set.getMetaData();
    ASSERT_EQ(set.getColumnCount(), 19);
    ASSERT_EQ(description->getColumnCount(), 19);
    for (size_t i = 0; i < columns.size(); ++i) {
        // Columns are numbered from 1, the expected list from 0.
        int index = static_cast<int>(i) + 1;
        int realType = 0;
        EXPECT_STREQ(description->getColumnName(index), columns[i].first);
        EXPECT_EQ(description->getColumnType(index, realType), columns[i].second)
            << columns[i].first;
        EXPECT_TRUE(description->isNullable(index));
    }
    EXPECT_EQ(set.objectVersion(), 1);
    EXPECT_EQ(description->objectVersion(), 1);
    // Rows come through nextFetch only: next answers false here, before any fetch, and again below
    // while a row is current.
    EXPECT_FALSE(set.next());
    // Before the first row the data offset is one row before the table.
    EXPECT_EQ(*set.getSqlDataOffsetPtr(), set.rowAddress(-1));
    ASSERT_TRUE(set.nextFetch());
    EXPECT_EQ(*set.getSqlDataOffsetPtr(), set.rowAddress(0));
    EXPECT_FALSE(set.next());
}

// The two sets differ in both version and character width and are advanced in turn, so a table
// shared between them would show one set's codes or sizes in the other's rows.
TEST(TypeInfoTest, SetsOpenAtTheSameTimeKeepTheirOwnTable)
{
    TypesResultSet odbc2(0, 2, 4);
    TypesResultSet odbc3(0, 3, 1);
    Rows rows2, rows3;
    while (true) {
        bool more2 = odbc2.nextFetch();
        bool more3 = odbc3.nextFetch();
        // Both sets must end on the same step, since version and width change values but not the
        // number of rows.
        ASSERT_EQ(more2, more3);
        if (!more2)
            break;
        rows2.push_back(currentRow(odbc2));
        rows3.push_back(currentRow(odbc3));
    }
    expectRows(rows2, expectedTypes(false, "8191", "8191", "536870911"));
    expectRows(rows3, expectedTypes(true, "32767", "32765", "2147483647"));
}

// getTypeInfo reads the bytes per character of the default character set first.

class TypeInfoCatalogTest : public CatalogTest {
protected:
    void SetUp() override { open(); }
};

TEST_F(TypeInfoCatalogTest, SizesFollowTheDefaultCharacterSetOfTheDatabase)
{
    struct Case {
        std::vector<std::vector<std::string>> rows;
        std::vector<std::vector<bool>> nulls;
        int odbcVersion;
        Rows expected;
    };
    // Each case scripts the answer to the character-set query and expects the sizes derived from
    // it: "3" leads to 10922 for CHAR, "4" to 8191. The NULL width is an empty text whose null
    // flag is set.
    const std::vector<Case> cases = {
        {{{"3"}}, {}, 3, expectedTypes(true, "10922", "10921", "715827882")},
        {{{"1"}}, {}, 2, expectedTypes(false, "32767", "32765", "2147483647")},
        {{{"4"}}, {}, 380, expectedTypes(true, "8191", "8191", "536870911")},
        // No character set row, or a NULL width: one byte per character.
        {{}, {}, 3, expectedTypes(true, "32767", "32765", "2147483647")},
        {{{""}}, {{true}}, 3, expectedTypes(true, "32767", "32765", "2147483647")},
    };
    for (const Case& c : cases) {
        restart();
        // getTypeInfo receives only the type code, so the version has to be set on the connection
        // before the call.
        connection->setUseAppOdbcVersion(c.odbcVersion);
        scriptQuery(charsetBytesSql, {smallintColumn("RDB$BYTES_PER_CHARACTER",
                                                     "RDB$CHARACTER_SETS")},
                    c.rows, c.nulls);
        // Taken after the scripting and right before the call, so that the transaction check
        // starts from getTypeInfo's own work.
        int mark = logMark();
        ResultSet* result = metaData()->getTypeInfo(0);
        // The cast is unchecked and relies on getTypeInfo returning this class; currentRow needs
        // its sqlda and data offset.
        TypesResultSet* set = static_cast<TypesResultSet*>(result);
        EXPECT_EQ(lastPreparedSql(), charsetBytesSql);
        expectOwnTransactionCommitted(mark);
        // The character-set query's statement is gone; the set itself needs no server.
        EXPECT_TRUE(connection->statements.isEmpty());
        expectRows(fetchAll(*set), c.expected);
        // The set must not be used after this, so its rows are compared first.
        result->release();
    }
}

TEST_F(TypeInfoCatalogTest, AFailingCharacterSetQueryReachesTheCaller)
{
    // A status vector in the client library's form: the error marker, the error code, then the end
    // marker.
    std::vector<ISC_STATUS> refused = {isc_arg_gds, isc_dsql_error, isc_arg_end};
    ASSERT_EQ(client().tc_script_sql_status("isc_dsql_prepare", charsetBytesSql, TC_MATCH_EXACT,
                                            refused.data()),
              0);
    MorvexLibrary::SQLError error =
        attachtest::expectSqlError([&] { metaData()->getTypeInfo(0); });
    EXPECT_EQ(error.getQmcode(), isc_dsql_error);
    // The failing path must also take its statement off the connection's list, just as the
    // successful one does.
    EXPECT_TRUE(connection->statements.isEmpty());
}

}  // namespace
