// Result descriptions of the statement handle over the test client library: SQLDescribeCol and
// SQLColAttribute for one column of each server type, agreeing with each other and with the IRD;
// the exact bytes they write; their errors; the driver's own attributes; and the ODBC 2 option
// cells of SQLGetStmtOption and the failures SQLParamOptions reports.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/CatalogScripts.h"
#include "tests/support/OdbcHandleTestSupport.h"

using namespace TessaleoLibrary;
using handletest::fill;
using handletest::sql;
using handletest::States;
using handletest::states;

namespace {

// Stands for size, display size and octet length alike in the two blob rows of the table below.
constexpr int maxLength = 2147483647;

// What the driver must say about one described column.
struct Described {
    // The input half of a row: SetUp scripts it as the server's answer, and the members after it
    // are what the driver must make of it.
    TcColumn column;
    SQLSMALLINT type;
    // Decimal digits for exact numbers, binary digits for the two floating types (24 and 53, with
    // radix 2), and characters for text: C_VCHAR has 80 bytes at 4 bytes a character, so 20.
    SQLULEN size;
    SQLSMALLINT digits;
    // Characters needed to print a value, so a number needs more than its precision: N_9_2 has 9
    // digits and adds a sign and a point, which makes 11.
    SQLLEN displaySize;
    // Differs from displaySize in the C_CHAR and C_VCHAR rows alone, where it counts bytes (20 and
    // 80) against 5 and 20 characters.
    SQLLEN octetLength;
    const char* typeName;
    // 10 for exact numbers, 2 for FLOAT and DOUBLE PRECISION, 0 for a type that is not a number.
    SQLLEN radix;
    // 3 is SQL_SEARCHABLE; the blobs have 0, usable in no kind of predicate.
    SQLLEN searchable;
};

// Fixes the table name for the whole list, so the table name checks can expect the same "ALLTYPES"
// for each column.
TcColumn col(short type, short scale, short subType, short length, const char* name)
{
    return TcColumn{type, scale, subType, length, name, "ALLTYPES", "SYSDBA", nullptr};
}

// One column of each server type as a real server describes it (UTF8 connection).
const std::vector<Described>& described()
{
    // The position in this list is the column number less one. Tests also name columns by number
    // (1 is S_SMALLINT, 2 is I_INT, 5 is D_DOUBLE), so a new row belongs at the end. An odd first
    // number marks a nullable column, and a scale of -2 means two digits after the point. With
    // type 581, the third number decides between NUMERIC (1), DECIMAL (2) and BIGINT (0).
    static const std::vector<Described> columns = {
        {col(501, 0, 0, 2, "S_SMALLINT"), 5, 5, 0, 6, 6, "SMALLINT", 10, 3},
        {col(496, 0, 0, 4, "I_INT"), 4, 10, 0, 11, 11, "INTEGER", 10, 3},
        {col(581, 0, 0, 8, "B_BIGINT"), -5, 18, 0, 20, 20, "BIGINT", 10, 3},
        {col(483, 0, 0, 4, "F_FLOAT"), 7, 24, 0, 28, 28, "FLOAT", 2, 3},
        {col(481, 0, 0, 8, "D_DOUBLE"), 8, 53, 0, 57, 57, "DOUBLE PRECISION", 2, 3},
        {col(501, -2, 1, 2, "N_4_2"), 2, 4, 2, 6, 6, "NUMERIC", 10, 3},
        {col(497, -2, 1, 4, "N_9_2"), 2, 9, 2, 11, 11, "NUMERIC", 10, 3},
        {col(581, -4, 1, 8, "N_18_4"), 2, 18, 4, 20, 20, "NUMERIC", 10, 3},
        {col(581, -3, 2, 8, "DC_10_3"), 3, 18, 3, 20, 20, "DECIMAL", 10, 3},
        {col(453, 0, 4, 20, "C_CHAR"), -8, 5, 0, 5, 20, "CHAR", 0, 3},
        {col(449, 0, 4, 80, "C_VCHAR"), -9, 20, 0, 20, 80, "VARCHAR", 0, 3},
        {col(449, 0, 0, 10, "V_NONE"), 12, 10, 0, 10, 10, "VARCHAR", 0, 3},
        {col(571, 0, 0, 4, "D_DATE"), 91, 10, 0, 10, 10, "DATE", 0, 3},
        {col(561, 0, 0, 4, "T_TIME"), 92, 13, 4, 13, 13, "TIME", 0, 3},
        {col(511, 0, 0, 8, "T_TS"), 93, 24, 4, 24, 24, "TIMESTAMP", 0, 3},
        {col(521, 4, 1, 8, "BL_TEXT"), -1, maxLength, 0, maxLength, maxLength,
         "BLOB SUB_TYPE TEXT", 0, 0},
        {col(521, 0, 0, 8, "BL_BINARY"), -4, maxLength, 0, maxLength, maxLength,
         "BLOB SUB_TYPE 0", 0, 0},
        {col(32765, 0, 0, 1, "BO_BOOL"), -7, 1, 0, 1, 1, "BOOLEAN", 0, 3},
    };
    return columns;
}

// SetUp scripts the answer to one select and makes a statement, but leaves it unprepared, so that
// a test can first check what an unprepared statement refuses. Tests then call prepare() and read
// attributes through numeric() and text(), which check the length cell as well as the value.
class OdbcDescribeTest : public handletest::OdbcHandleTest {
protected:
    void SetUp() override
    {
        handletest::OdbcHandleTest::SetUp();
        // The text must stay the same as the one prepare() sends, since the script answers that
        // query. Columns are added in the order of described(), which ties column n to row n - 1.
        testclient::StatementScript script(client(), "select * from alltypes");
        for (const Described& d : described())
            script.column(d.column);
        stmt = statement();
    }

    // ASSERT_EQ leaves only this helper, not the test that called it: after a failed prepare the
    // test is marked failed but runs on.
    void prepare()
    {
        ASSERT_EQ(SQL_SUCCESS, stmt->sqlPrepare(sql("select * from alltypes"), SQL_NTS))
            << states(*stmt)[0];
    }

    // A numeric attribute read into a pre-filled SQLLEN cell; the length cell must say 8.
    SQLLEN numeric(int column, int field)
    {
        // The fill makes a write of the wrong width visible: if just 4 of the 8 bytes were
        // written, the upper half would keep the pattern and the caller's comparison would fail.
        SQLLEN value;
        std::memset(&value, fill, sizeof value);
        // No right answer is negative, so a length cell left unwritten fails the check below.
        SQLSMALLINT length = -5;
        EXPECT_EQ(SQL_SUCCESS, stmt->sqlColAttribute(column, field, nullptr, 0, &length, &value))
            << "field " << field;
        EXPECT_EQ(static_cast<SQLSMALLINT>(sizeof(SQLLEN)), length) << "field " << field;
        return value;
    }

    // Reads a text attribute with no numeric cell at all. The 64 bytes hold the longest text
    // expected here, "BLOB SUB_TYPE TEXT" with 18 characters, so SQL_SUCCESS also means that
    // nothing was cut.
    std::string text(int column, int field)
    {
        char buffer[64];
        std::memset(buffer, fill, sizeof buffer);
        SQLSMALLINT length = -5;
        EXPECT_EQ(SQL_SUCCESS, stmt->sqlColAttribute(column, field, buffer, sizeof buffer, &length,
                                                     nullptr))
            << "field " << field;
        EXPECT_EQ(static_cast<SQLSMALLINT>(std::strlen(buffer)), length) << "field " << field;
        return buffer;
    }

    // Set anew by SetUp for each test; this class does not delete it.
    OdbcStatement* stmt = nullptr;
};

}  // namespace

// Driven by the table: each expected figure is asked for by sqlDescribeCol, by sqlColAttribute
// under its ODBC 3 and ODBC 2 identifiers, and in part from the IRD. A further server type needs
// just a new row in described().
TEST_F(OdbcDescribeTest, EachTypeIsDescribedAlikeByEveryFunction)
{
    prepare();
    SQLSMALLINT count = 0;
    stmt->sqlNumResultCols(&count);
    // Must be an ASSERT: the loop below indexes described() up to count, and a larger count would
    // read past its end.
    ASSERT_EQ(static_cast<SQLSMALLINT>(described().size()), count);
    // Asked with column 0, as the count belongs to the whole result and not to a column.
    EXPECT_EQ(count, numeric(0, SQL_DESC_COUNT));
    for (int n = 1; n <= count; ++n) {
        const Described& d = described()[static_cast<size_t>(n - 1)];
        SCOPED_TRACE(d.column.sqlname);
        SQLCHAR name[32];
        // Start values that no row expects, so an output that was not written cannot pass by
        // chance.
        SQLSMALLINT nameLength = -1, type = -99, digits = -99, nullable = -99;
        SQLULEN size;
        // Filled for the same reason as in numeric(): the cell is 8 bytes wide and a 4-byte write
        // has to show.
        std::memset(&size, fill, sizeof size);
        ASSERT_EQ(SQL_SUCCESS, stmt->sqlDescribeCol(n, name, sizeof name, &nameLength, &type,
                                                    &size, &digits, &nullable));
        EXPECT_STREQ(d.column.sqlname, reinterpret_cast<char*>(name));
        EXPECT_EQ(static_cast<SQLSMALLINT>(std::strlen(d.column.sqlname)), nameLength);
        EXPECT_EQ(d.type, type);
        EXPECT_EQ(d.size, size);
        EXPECT_EQ(d.digits, digits);
        // The low bit of the server's type number says that nulls are allowed. I_INT with 496 is
        // the one even number in the table and must give SQL_NO_NULLS; 501 is odd and gives
        // SQL_NULLABLE.
        SQLSMALLINT expectedNullable = (d.column.sqltype & 1) ? SQL_NULLABLE : SQL_NO_NULLS;
        EXPECT_EQ(expectedNullable, nullable);

        EXPECT_EQ(d.type, numeric(n, SQL_DESC_CONCISE_TYPE));
        // The same code as the concise type, for dates too: D_DATE answers 91 to both questions.
        EXPECT_EQ(d.type, numeric(n, SQL_DESC_TYPE));
        EXPECT_EQ(static_cast<SQLLEN>(d.size), numeric(n, SQL_DESC_PRECISION));
        EXPECT_EQ(static_cast<SQLLEN>(d.size), numeric(n, SQL_COLUMN_PRECISION));
        EXPECT_EQ(d.digits, numeric(n, SQL_DESC_SCALE));
        EXPECT_EQ(d.digits, numeric(n, SQL_COLUMN_SCALE));
        EXPECT_EQ(d.displaySize, numeric(n, SQL_DESC_DISPLAY_SIZE));
        // The length identifiers of both ODBC versions follow the display size in characters, not
        // the bytes: C_CHAR gives 5 here and 20 for the octet length.
        EXPECT_EQ(d.displaySize, numeric(n, SQL_DESC_LENGTH));
        EXPECT_EQ(d.displaySize, numeric(n, SQL_COLUMN_LENGTH));
        EXPECT_EQ(d.octetLength, numeric(n, SQL_DESC_OCTET_LENGTH));
        EXPECT_EQ(expectedNullable, numeric(n, SQL_DESC_NULLABLE));
        EXPECT_EQ(expectedNullable, numeric(n, SQL_COLUMN_NULLABLE));
        EXPECT_EQ(d.radix, numeric(n, SQL_DESC_NUM_PREC_RADIX));
        EXPECT_EQ(d.searchable, numeric(n, SQL_DESC_SEARCHABLE));
        EXPECT_EQ(SQL_FALSE, numeric(n, SQL_DESC_UNSIGNED));
        EXPECT_EQ(SQL_FALSE, numeric(n, SQL_DESC_FIXED_PREC_SCALE));
        EXPECT_EQ(SQL_ATTR_WRITE, numeric(n, SQL_DESC_UPDATABLE));
        EXPECT_EQ(SQL_FALSE, numeric(n, SQL_DESC_AUTO_UNIQUE_VALUE));
        EXPECT_EQ(SQL_TRUE, numeric(n, SQL_DESC_CASE_SENSITIVE));
        EXPECT_EQ(SQL_NAMED, numeric(n, SQL_DESC_UNNAMED));
        EXPECT_EQ(0, numeric(n, 1211));
        for (int field :
             {SQL_COLUMN_NAME, SQL_DESC_NAME, SQL_DESC_LABEL, SQL_DESC_BASE_COLUMN_NAME})
            EXPECT_EQ(d.column.sqlname, text(n, field));
        EXPECT_EQ(d.typeName, text(n, SQL_DESC_TYPE_NAME));
        EXPECT_EQ(d.typeName, text(n, SQL_DESC_LOCAL_TYPE_NAME));
        EXPECT_EQ("ALLTYPES", text(n, SQL_DESC_TABLE_NAME));
        EXPECT_EQ("ALLTYPES", text(n, SQL_DESC_BASE_TABLE_NAME));
        // Empty although col() passes "SYSDBA" with each column; the driver must not hand that
        // name out as a schema.
        EXPECT_EQ("", text(n, SQL_DESC_SCHEMA_NAME));
        EXPECT_EQ("", text(n, SQL_DESC_CATALOG_NAME));

        // The IRD record holds the same sizes.
        SQLLEN cell = 0;
        // Type and scale are read through a two-byte cell, the two sizes through the wider one.
        SQLSMALLINT shortCell = 0;
        ASSERT_EQ(SQL_SUCCESS, stmt->ird->sqlGetDescField(n, SQL_DESC_OCTET_LENGTH, &cell, 0,
                                                          nullptr));
        // Just the low 32 bits are compared, which is enough for maxLength, the largest size in
        // the table.
        EXPECT_EQ(d.octetLength, static_cast<SQLINTEGER>(cell));
        cell = 0;
        ASSERT_EQ(SQL_SUCCESS, stmt->ird->sqlGetDescField(n, SQL_DESC_DISPLAY_SIZE, &cell, 0,
                                                          nullptr));
        EXPECT_EQ(d.displaySize, static_cast<SQLINTEGER>(cell));
        ASSERT_EQ(SQL_SUCCESS,
                  stmt->ird->sqlGetDescField(n, SQL_DESC_TYPE, &shortCell, 0, nullptr));
        EXPECT_EQ(d.type, shortCell);
        ASSERT_EQ(SQL_SUCCESS,
                  stmt->ird->sqlGetDescField(n, SQL_DESC_SCALE, &shortCell, 0, nullptr));
        EXPECT_EQ(d.digits, shortCell);
    }
}

TEST_F(OdbcDescribeTest, TextsAreCutWithinTheBufferAndKeepTheirFullLength)
{
    prepare();
    // Two bytes more than the length passed below, so that name[4] can show a write past the given
    // 4 bytes. "S_SMALLINT" is cut to three characters and a terminator, while the length still
    // reports all 10.
    SQLCHAR name[6];
    std::memset(name, fill, sizeof name);
    SQLSMALLINT length = 0;
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO,
              stmt->sqlDescribeCol(1, name, 4, &length, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(States{"01004"}, states(*stmt));
    EXPECT_EQ(std::string("S_S"), reinterpret_cast<char*>(name));
    EXPECT_EQ(fill, name[4]);
    EXPECT_EQ(10, length);
    // Only the length is asked for.
    length = 0;
    // With no buffer there is nothing to cut, so this is plain success and not a truncation
    // warning.
    EXPECT_EQ(SQL_SUCCESS,
              stmt->sqlDescribeCol(2, nullptr, 0, &length, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(5, length);

    char buffer[8];
    std::memset(buffer, fill, sizeof buffer);
    length = 0;
    SQLLEN number = 77;
    // Seven bytes take "DOUBLE" and its terminator; the eighth is the guard. The reported length
    // is that of "DOUBLE PRECISION", 16.
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, stmt->sqlColAttribute(5, SQL_DESC_TYPE_NAME, buffer, 7,
                                                           &length, &number));
    EXPECT_EQ(std::string("DOUBLE"), buffer);
    // Plain char may be signed, and a fill byte above 127 would then compare as a negative number.
    EXPECT_EQ(fill, static_cast<unsigned char>(buffer[7]));
    EXPECT_EQ(16, length);
    EXPECT_EQ(77, number);  // a text field leaves the numeric cell alone
}

TEST_F(OdbcDescribeTest, ColumnNumbersStatesAndFieldsAreChecked)
{
    SQLSMALLINT type = 0;
    // Has to come before prepare(): on a statement with nothing prepared both functions answer
    // HY010, even for a column number that is valid later.
    EXPECT_EQ(SQL_ERROR, stmt->sqlDescribeCol(1, nullptr, 0, nullptr, &type, nullptr, nullptr,
                                              nullptr));
    EXPECT_EQ(States{"HY010"}, states(*stmt));
    SQLLEN number = 0;
    EXPECT_EQ(SQL_ERROR, stmt->sqlColAttribute(1, SQL_DESC_TYPE, nullptr, 0, nullptr, &number));
    EXPECT_EQ(States{"HY010"}, states(*stmt));

    prepare();
    const int count = static_cast<int>(described().size());
    // The two nearest invalid numbers, 0 and 19 for the 18 columns of the table. Each comparison
    // expects exactly one state, which also shows that the record of the failed call before it is
    // gone.
    for (int column : {0, count + 1}) {
        EXPECT_EQ(SQL_ERROR, stmt->sqlDescribeCol(column, nullptr, 0, nullptr, &type, nullptr,
                                                  nullptr, nullptr));
        EXPECT_EQ(States{"07009"}, states(*stmt));
        EXPECT_EQ(SQL_ERROR,
                  stmt->sqlColAttribute(column, SQL_DESC_TYPE, nullptr, 0, nullptr, &number));
        EXPECT_EQ(States{"07009"}, states(*stmt));
        // The count ignores the column number.
        EXPECT_EQ(SQL_SUCCESS,
                  stmt->sqlColAttribute(column, SQL_COLUMN_COUNT, nullptr, 0, nullptr, &number));
        EXPECT_EQ(count, number);
    }
    EXPECT_EQ(SQL_ERROR, stmt->sqlColAttribute(1, 9999, nullptr, 0, nullptr, &number));
    EXPECT_EQ(States{"HY091"}, states(*stmt));
    EXPECT_EQ("[ODBC Quenmora Driver]field id (9999) out of range",
              handletest::firstMessage(*stmt));
    // A negative length is refused even though the name pointer is null and nothing would be
    // written.
    EXPECT_EQ(SQL_ERROR, stmt->sqlDescribeCol(1, nullptr, -1, nullptr, nullptr, nullptr, nullptr,
                                              nullptr));
    EXPECT_EQ(States{"HY090"}, states(*stmt));
}

TEST_F(OdbcDescribeTest, PrimaryKeyColumnsAreAskedOfTheCatalog)
{
    // The catalog answers one row for I_INT and none for S_SMALLINT; whether a row comes back
    // decides between 1 and 0 below.
    catalogscripts::script(client(), catalogscripts::primaryKeyColumn("I_INT"), {{"1"}});
    catalogscripts::script(client(), catalogscripts::primaryKeyColumn("S_SMALLINT"), {});
    prepare();
    SQLLEN value = -1;
    EXPECT_EQ(SQL_SUCCESS, stmt->sqlColAttribute(2, 1212, nullptr, 0, nullptr, &value));
    EXPECT_EQ(1, value);
    // value still holds 1 from the question before, so the 0 expected next must really have been
    // written.
    EXPECT_EQ(SQL_SUCCESS, stmt->sqlColAttribute(1, 1212, nullptr, 0, nullptr, &value));
    EXPECT_EQ(0, value);
    // The question names the column and its table.
    std::string asked = client().callString(
        client().tc_find_call("isc_dsql_prepare", calls("isc_dsql_prepare") - 1), 0);
    EXPECT_NE(std::string::npos, asked.find("idx.rdb$relation_name = 'ALLTYPES'")) << asked;
}

TEST_F(OdbcDescribeTest, AProcedureCallHasNoResultColumns)
{
    // The procedure is scripted with an output column and a row, so the 0 below is the driver's
    // decision and not a lack of data.
    testclient::StatementScript(client(), "execute procedure totals", TC_MATCH_EXACT,
                                isc_info_sql_stmt_exec_procedure)
        .column(ISC_SQL_LONG + 1, 0, 0, 4, "TOTAL")
        .row({"7"});
    ASSERT_EQ(SQL_SUCCESS, stmt->sqlExecDirect(sql("execute procedure totals"), SQL_NTS))
        << states(*stmt)[0];
    SQLLEN count = -1;
    EXPECT_EQ(SQL_SUCCESS, stmt->sqlColAttribute(1, SQL_DESC_COUNT, nullptr, 0, nullptr, &count));
    EXPECT_EQ(0, count);
}

TEST_F(OdbcDescribeTest, StatementOptionsOfOdbc2AreWrittenInTheirOwnWidths)
{
    prepare();
    // The handle carries the address of the OdbcObject base. Converting straight from
    // OdbcStatement* to void* could give another address if that base does not lie at the start.
    SQLHSTMT handle = static_cast<SQLHSTMT>(static_cast<OdbcObject*>(stmt));
    // Above 2^32, so a cell or member of 4 bytes could not keep it: 6000000000 would come back as
    // 1705032704.
    ASSERT_EQ(SQL_SUCCESS, SQLSetStmtOption(handle, SQL_MAX_ROWS, 6000000000ULL));
    ASSERT_EQ(SQL_SUCCESS, SQLSetStmtOption(handle, SQL_NOSCAN, SQL_NOSCAN_ON));
    struct Case {
        SQLUSMALLINT option;
        // Bytes the driver may write for this option; the rest of the 16-byte cell has to keep its
        // fill.
        size_t width;
        unsigned long long value;
    };
    const Case cases[] = {
        {SQL_QUERY_TIMEOUT, 4, 0},
        {SQL_NOSCAN, 4, SQL_NOSCAN_ON},
        {SQL_CONCURRENCY, 4, SQL_CONCUR_READ_ONLY},
        {SQL_CURSOR_TYPE, 4, SQL_CURSOR_FORWARD_ONLY},
        {SQL_RETRIEVE_DATA, 4, SQL_RD_ON},
        {SQL_MAX_ROWS, 8, 6000000000ULL},
        {SQL_ROWSET_SIZE, 8, 1},
    };
    for (const Case& c : cases) {
        unsigned char cell[16];
        std::memset(cell, fill, sizeof cell);
        ASSERT_EQ(SQL_SUCCESS, SQLGetStmtOption(handle, c.option, cell)) << c.option;
        unsigned long long value = 0;
        // value starts at zero, so a 4-byte option fills the low half on a little-endian machine
        // and can be compared as a whole number.
        std::memcpy(&value, cell, c.width);
        EXPECT_EQ(c.value, value) << c.option;
        for (size_t n = c.width; n < sizeof cell; ++n)
            EXPECT_EQ(fill, cell[n]) << "option " << c.option << " byte " << n;
    }
}

TEST_F(OdbcDescribeTest, ParamOptionsReportsTheAttributeItCouldNotSet)
{
    SQLHSTMT handle = static_cast<SQLHSTMT>(static_cast<OdbcObject*>(stmt));
    SQLULEN processed = 5;
    // The call sets two descriptors: the row count goes to the APD, and the pointer itself, not
    // the 5 it points to, goes to the IPD.
    EXPECT_EQ(SQL_SUCCESS, SQLParamOptions(handle, 3, &processed));
    EXPECT_EQ(3u, stmt->apd->arraySize);
    EXPECT_EQ(&processed, stmt->ipd->rowsProcessedPtr);
    // No row of values: refused, and nothing changed.
    SQLULEN other = 0;
    // The count has to be checked before the pointer is stored, or the IPD would be left pointing
    // at other after a refused call.
    EXPECT_EQ(SQL_ERROR, SQLParamOptions(handle, 0, &other));
    EXPECT_EQ(States{"HY024"}, states(*stmt));
    EXPECT_EQ(3u, stmt->apd->arraySize);
    EXPECT_EQ(&processed, stmt->ipd->rowsProcessedPtr);
}

TEST_F(OdbcDescribeTest, ParametersAreDescribedAndAProcedureCallsOutputsFollowItsInputs)
{
    SQLSMALLINT type = 0, digits = -1, nullable = -1;
    SQLULEN size = 0;
    EXPECT_EQ(SQL_ERROR, stmt->sqlDescribeParam(1, &type, &size, &digits, &nullable));
    EXPECT_EQ(States{"HY010"}, states(*stmt));

    // The second parameter has 80 bytes at 4 bytes a character, hence size 20 below; the third has
    // scale -2, hence 2 digits. The first lacks the + 1 and is therefore the one that takes no
    // nulls.
    testclient::StatementScript(client(), "insert into t values (?, ?, ?)", TC_MATCH_EXACT,
                                isc_info_sql_stmt_insert)
        .param(ISC_SQL_LONG, 0, 0, 4)
        .param(ISC_SQL_VARYING + 1, 0, 4, 80)
        .param(ISC_SQL_INT64 + 1, -2, 1, 8);
    // One input and two output columns. The outputs are numbered on from the input, so TOTAL is
    // parameter 2 and AT is parameter 3.
    testclient::StatementScript(client(), "execute procedure totals ?", TC_MATCH_EXACT,
                                isc_info_sql_stmt_exec_procedure)
        .param(ISC_SQL_LONG + 1, 0, 0, 4)
        .column(ISC_SQL_DOUBLE + 1, 0, 0, 8, "TOTAL")
        .column(ISC_SQL_TIMESTAMP + 1, 0, 0, 8, "AT");
    struct Case {
        const char* text;
        int parameter;
        SQLSMALLINT type;
        SQLULEN size;
        SQLSMALLINT digits;
        SQLSMALLINT nullable;
    };
    const Case cases[] = {
        {"insert into t values (?, ?, ?)", 1, SQL_INTEGER, 10, 0, SQL_NO_NULLS},
        {"insert into t values (?, ?, ?)", 2, SQL_WVARCHAR, 20, 0, SQL_NULLABLE},
        {"insert into t values (?, ?, ?)", 3, SQL_NUMERIC, 18, 2, SQL_NULLABLE},
        {"execute procedure totals ?", 1, SQL_INTEGER, 10, 0, SQL_NULLABLE},
        {"execute procedure totals ?", 2, SQL_DOUBLE, 53, 0, SQL_NULLABLE},
        {"execute procedure totals ?", 3, SQL_TYPE_TIMESTAMP, 24, 4, SQL_NULLABLE},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(SQL_SUCCESS, stmt->sqlPrepare(sql(c.text), SQL_NTS)) << states(*stmt)[0];
        // Cleared for each case, so that values left by the previous one cannot satisfy the
        // checks.
        type = digits = nullable = -1;
        size = 0;
        ASSERT_EQ(SQL_SUCCESS, stmt->sqlDescribeParam(c.parameter, &type, &size, &digits,
                                                      &nullable))
            << c.text << " " << c.parameter;
        EXPECT_EQ(c.type, type) << c.text << " " << c.parameter;
        EXPECT_EQ(c.size, size) << c.text << " " << c.parameter;
        EXPECT_EQ(c.digits, digits) << c.text << " " << c.parameter;
        EXPECT_EQ(c.nullable, nullable) << c.text << " " << c.parameter;
        // Only the pointers given are written.
        EXPECT_EQ(SQL_SUCCESS,
                  stmt->sqlDescribeParam(c.parameter, nullptr, nullptr, nullptr, nullptr));
    }
    // Beyond the parameters (the outputs of a procedure call included), and before the first.
    for (const char* text : {"insert into t values (?, ?, ?)", "execute procedure totals ?"}) {
        ASSERT_EQ(SQL_SUCCESS, stmt->sqlPrepare(sql(text), SQL_NTS));
        // Both statements have three describable parameters, the insert by itself and the
        // procedure as one input plus two outputs, so 4 is the first number past the end for
        // either.
        for (int parameter : {0, 4}) {
            EXPECT_EQ(SQL_ERROR, stmt->sqlDescribeParam(parameter, &type, nullptr, nullptr,
                                                        nullptr))
                << text << " " << parameter;
            EXPECT_EQ(States{"07009"}, states(*stmt));
        }
    }
}
