// Sqlda: the row layout of every server type, the re-describe of a wide result, a failed layout,
// column information from the described attributes, row access, parameter binding (BLOB
// parameters through the test client library) and the column handles of the conversions.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/AttachTestSupport.h"
#include "access/values/BinaryBlob.h"
#include "access/statements/IscHeadSqlVar.h"
#include "tests/support/SqldaTestSupport.h"
#include "tests/support/TestClientFixture.h"
#include "access/values/Value.h"

using namespace MorvexLibrary;
using namespace sqldatest;
using attachtest::client;
using attachtest::expectSqlError;

namespace {

using Bytes = std::vector<unsigned char>;

// Reads the row as unsigned bytes, so values of 0x80 and above compare equal to the hex constants
// in the expectations whatever the sign of plain char. The caller must pass a length that lies
// inside the column, as nothing here checks it.
Bytes bytesAt(const char* data, int length)
{
    return Bytes(reinterpret_cast<const unsigned char*>(data),
                 reinterpret_cast<const unsigned char*>(data) + length);
}

// Laid-out Sqlda over the given columns.
struct LaidOut {
    // Describing has to come first, because allocBuffer computes the offsets from the types and
    // lengths that describe puts into the XSQLVARs. No statement is passed, since a layout needs
    // none.
    explicit LaidOut(const std::vector<TcColumn>& columns)
    {
        describe(sqlda, columns);
        sqlda.allocBuffer(nullptr);
    }
    // Takes a one-based column number, like the Sqlda getters, and returns the live XSQLVAR.
    // Binding and the conversion handles change this entry, while orgVar keeps the described
    // attributes.
    XSQLVAR& var(int index) { return static_cast<XSQLDA*>(sqlda)->sqlvar[index - 1]; }
    Sqlda sqlda;
};

// ---------------------------------------------------------------------------------------------
// Row layout

TEST(SqldaLayout, ReferenceColumnsLayOutAtTheirAlignments)
{
    // One column of each type of the reference describe; 21 columns re-describe into a heap area.
    Sqlda sqlda;
    // After this call the inline area is no longer the current one, so the XSQLDA pointer is taken
    // afterwards. A pointer taken earlier would still point at the inline area.
    describe(sqlda, testclient::referenceColumns());
    XSQLDA* area = sqlda;
    ASSERT_EQ(area->sqln, 21);
    ASSERT_NE(static_cast<void*>(area), static_cast<void*>(sqlda.inlineSqlda));
    sqlda.allocBuffer(nullptr);

    // Each offset is the end of the previous column rounded up to the alignment of the next. For
    // example, the smallint ends at 2 and the integer starts at 4. The char column of 20 bytes
    // starts at 56, ends at 77 with its terminator, and the varchar after it starts at 78.
    const int expected[21] = {0,   4,   8,   16,  24,  32,  36,  40,  48,  56, 78,
                              160, 172, 184, 188, 192, 200, 208, 216, 224, 232};
    // The last column is a one-byte boolean at 232, so the data ends at 233 and the indicators
    // start at the next multiple of 4.
    EXPECT_EQ(sqlda.indicatorsOffset, 236);
    // Each indicator takes a slot of 4 bytes although sqlind points to a short, so the whole
    // buffer is 236 + 84 = 320 bytes.
    EXPECT_EQ(sqlda.lengthBufferRows, 236 + 4 * 21);
    for (int n = 0; n < 21; ++n) {
        SCOPED_TRACE(area->sqlvar[n].sqlname);
        EXPECT_EQ(sqlda.offsetSqldata[n], expected[n]);
        EXPECT_EQ(area->sqlvar[n].sqldata, sqlda.buffer + expected[n]);
        // Slot n is found by position alone: column index 2 has its indicator at 236 + 8 = 244,
        // whatever the type of the column.
        EXPECT_EQ(reinterpret_cast<char*>(area->sqlvar[n].sqlind),
                  sqlda.buffer + sqlda.indicatorsOffset + 4 * n);
        EXPECT_EQ(*area->sqlvar[n].sqlind, 0);
    }
}

// The indicators field is the expected start of the indicator area, which is the end of the row
// data rounded up to a multiple of 4.
struct LayoutCase {
    const char* name;
    std::vector<TcColumn> columns;
    std::vector<int> offsets;
    int indicators;
};

TEST(SqldaLayout, SmallLayouts)
{
    // In the first case the smallint fills 0 to 1, char(3) takes 3 bytes and a terminator from 2
    // to 5, and the integer moves from 6 to 8 and ends at 12. A blob id is 8 bytes long but aligns
    // to 4, unlike a bigint. The integer of length 3 ends at 7, which rounds to 8 for the
    // indicators.
    const LayoutCase cases[] = {
        {"smallint char(3) integer",
         {column(501, 0, 0, 2), column(453, 0, 0, 3), column(497, 0, 0, 4)},
         {0, 2, 8},
         12},
        {"char(3) bigint", {column(453, 0, 0, 3), column(581, 0, 0, 8)}, {0, 8}, 16},
        {"char(1) blob aligns to 4", {column(453, 0, 0, 1), column(521, 0, 0, 8)}, {0, 4}, 12},
        {"char(2) varchar aligns to 2", {column(453, 0, 0, 2), column(449, 0, 0, 3)}, {0, 4}, 12},
        {"boolean smallint", {column(32765, 0, 0, 1), column(501, 0, 0, 2)}, {0, 2}, 4},
        {"char(0) keeps its terminator", {column(453, 0, 0, 0), column(453, 0, 0, 0)}, {0, 1}, 4},
        {"integer described with length 3 keeps 4-byte alignment",
         {column(453, 0, 0, 1), column(497, 0, 0, 3)},
         {0, 4},
         8},
        {"no columns", {}, {}, 0},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        LaidOut laid(c.columns);
        ASSERT_FALSE(laid.sqlda.needsBuffer);
        // The loop runs over the expected offsets, so the case without columns checks only the two
        // totals, both 0.
        for (size_t n = 0; n < c.offsets.size(); ++n)
            EXPECT_EQ(laid.sqlda.offsetSqldata[n], c.offsets[n]) << "column " << n + 1;
        EXPECT_EQ(laid.sqlda.indicatorsOffset, c.indicators);
        EXPECT_EQ(laid.sqlda.lengthBufferRows,
                  c.indicators + 4 * static_cast<int>(c.columns.size()));
    }
}

TEST(SqldaLayout, TwentyColumnsStayInlineAndTwentyOneOverflowOnce)
{
    Sqlda sqlda;
    XSQLDA* area = sqlda;
    // sqld is the number of columns the statement has and sqln the number the area can hold.
    // Setting sqld by hand stands for a describe that found more or fewer columns. At 20 the two
    // are equal and the area stays as it is.
    area->sqld = 20;
    EXPECT_FALSE(sqlda.checkOverflow());
    EXPECT_EQ(static_cast<XSQLDA*>(sqlda), area);

    area->sqld = 21;
    EXPECT_TRUE(sqlda.checkOverflow());
    // The pointer has to be fetched again after checkOverflow returned true, since the larger area
    // is a separate allocation.
    XSQLDA* larger = sqlda;
    EXPECT_NE(larger, area);
    EXPECT_EQ(larger->sqln, 21);
    EXPECT_EQ(larger->version, SQLDA_VERSION1);
    EXPECT_TRUE(sqlda.needsBuffer);
    // The whole area of 24 + 160 * 21 bytes is there for the describe.
    memset(&larger->sqlvar[20], 0x5a, sizeof(XSQLVAR));
    // The new area holds 21 columns, so the same count no longer overflows. A caller that
    // describes again after an overflow therefore needs one more describe and not a loop.
    larger->sqld = 21;
    EXPECT_FALSE(sqlda.checkOverflow());

    // Clearing returns to the inline area with its capacity of 20, so pointers into the larger
    // area must not be used after this.
    sqlda.clearSqlda();
    EXPECT_EQ(static_cast<XSQLDA*>(sqlda), area);
    EXPECT_EQ(area->sqln, 20);
}

TEST(SqldaLayout, SecondAllocBufferKeepsTheLayout)
{
    LaidOut laid({column(497, 0, 0, 4)});
    char* buffer = laid.sqlda.buffer;
    // The repeated call must leave the buffer where it is, because sqldata and sqlind point into
    // it and a column may already hold data.
    laid.sqlda.allocBuffer(nullptr);
    EXPECT_EQ(laid.sqlda.buffer, buffer);
}

TEST(SqldaLayout, FailedLayoutRunsAgainWithoutRawOffsets)
{
    Sqlda sqlda;
    // The zero-length column sits between two good ones, so the layout has already handled the
    // first column when it fails.
    describe(sqlda, {column(497, 0, 0, 4), column(32766, 0, 0, 0), column(501, 0, 0, 2)});
    SQLError error = expectSqlError([&] { sqlda.allocBuffer(nullptr); });
    EXPECT_EQ(error.getSqlcode(), ZERO_LENGTH_VARIABLE);
    EXPECT_STREQ(error.getText(), "Sqlda variable has zero length");
    EXPECT_TRUE(sqlda.needsBuffer);
    EXPECT_EQ(sqlda.buffer, nullptr);
    XSQLDA* area = sqlda;
    // All three entries are checked, the first one included. A client library that got a
    // half-finished layout would otherwise take a leftover value for an address and write the row
    // there.
    for (int n = 0; n < 3; ++n) {
        EXPECT_EQ(area->sqlvar[n].sqldata, nullptr) << n;
        EXPECT_EQ(area->sqlvar[n].sqlind, nullptr) << n;
    }
    int realType = 0;
    // Column information is refused as well until a layout has succeeded, even for column 1, whose
    // description is good.
    EXPECT_EQ(expectSqlError([&] { sqlda.getColumnType(1, realType); }).getSqlcode(),
              STATE_ERROR);

    // Described again with a sized column, the next call lays the row out.
    area->sqlvar[1].sqllen = 4;
    // needsBuffer was still set after the failure, which is what lets this call do the layout
    // again. The integer fills 0 to 3, so the repaired column starts at 4.
    sqlda.allocBuffer(nullptr);
    EXPECT_FALSE(sqlda.needsBuffer);
    EXPECT_EQ(area->sqlvar[1].sqldata, sqlda.buffer + 4);
}

TEST(SqldaLayout, MoreColumnsThanTheAreaHoldsAreRefused)
{
    Sqlda sqlda;
    XSQLDA* area = sqlda;
    area->sqld = 25;  // described, but not re-described into a larger area
    // The inline area has 20 entries, so a loop up to sqld would run past its end. The call must
    // refuse before it touches an entry, and entry 19, the last real one, is therefore still null.
    SQLError error = expectSqlError([&] { sqlda.allocBuffer(nullptr); });
    EXPECT_EQ(error.getSqlcode(), STATE_ERROR);
    EXPECT_TRUE(sqlda.needsBuffer);
    EXPECT_EQ(area->sqlvar[19].sqldata, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Rows fetched by the client library into the layout

class SqldaFetch : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so this reset is the last to go, after the library
    // object and the handles declared below it.
    testclient::TestClientReset reset{client()};
    testclient::IscLibrary isc{TEST_CLIENT_PATH};
    ISC_STATUS_ARRAY status = {0};
    isc_db_handle db = 0;
    isc_tr_handle tr = 0;
    isc_stmt_handle stmt = 0;

    // Brings a statement to the point where rows can be fetched. A failed ASSERT leaves only this
    // helper and not the test that called it, so the tests check the column count or the fetch
    // status themselves.
    void prepare(const char* sql, Sqlda& sqlda)
    {
        ASSERT_EQ(isc.isc_attach_database(status, 0, "/data/ref.db", &db, 0, nullptr), 0);
        ASSERT_EQ(isc.isc_start_transaction(status, &tr, 1, &db, 0, nullptr), 0);
        ASSERT_EQ(isc.isc_dsql_allocate_statement(status, &db, &stmt), 0);
        // The length 0 tells the client library that the SQL text ends at its null terminator.
        ASSERT_EQ(isc.isc_dsql_prepare(status, &tr, &stmt, 0, sql, 3, sqlda), 0);
        // A prepare fills in no more columns than the area holds, but sets sqld to the real count.
        // With 21 columns checkOverflow switches to a larger, empty area, and the second describe
        // fills it. The Sqlda converts to the current area at each call, so the describe gets the
        // new one.
        if (sqlda.checkOverflow()) {
            ASSERT_EQ(isc.isc_dsql_describe(status, &stmt, 3, sqlda), 0);
        }
        // This must follow the last describe and come before the first fetch, because the fetch
        // writes through the sqldata and sqlind pointers set here.
        sqlda.allocBuffer(nullptr);
        ASSERT_EQ(isc.isc_dsql_execute(status, &tr, &stmt, 3, nullptr), 0);
    }
};

TEST_F(SqldaFetch, ReferenceRowLandsInEveryColumnInTheRealFormats)
{
    testclient::StatementScript script(client(), "select * from ALLTYPES");
    for (const TcColumn& c : testclient::referenceColumns())
        script.column(c);
    // Values are given as text and arrive in the binary form of their column. Scaled numbers
    // arrive as integers: 12.34 with two decimals becomes 1234, which is 0x04d2 and lies in memory
    // as d2 04.
    script.row({"-3", "1", "9000000000", "1.5", "2.25", "12.34", "-1234567.89", "1.0000",
                "-5.125", "ab", "hello", "none", "abc", "2024-02-29", "13:14:15.1234",
                "1858-11-17 00:00:01", "text", "bin", "549755813889", "549755813889", "true"});
    // The second row is NULL in each column but the second, to show that indicators are set per
    // column and that values of the first row do not show through.
    std::vector<const char*> nulls(21, nullptr);
    nulls[1] = "2";  // I_INT is NOT NULL
    ASSERT_EQ(client().tc_sql_add_row_text(script.id(), nulls.data(), 21), 0);

    Sqlda sqlda;
    prepare("select * from ALLTYPES", sqlda);
    ASSERT_EQ(sqlda.getColumnCount(), 21);
    ASSERT_EQ(isc.isc_dsql_fetch(status, &stmt, 3, sqlda), 0);

    // Bytes are in little-endian order. The date is a day count from 1858-11-17, so 2024-02-29 is
    // 60369 or 0xebd1. The time counts ten-thousandths of a second: 47655.1234 seconds is
    // 476551234. A varchar starts with a two-byte length. Columns 19 and 20 hold 549755813889 as
    // two 32-bit words, high word first: 128 * 2^32 + 1.
    const std::vector<Bytes> expected = {
        {0xfd, 0xff},
        {0x01, 0, 0, 0},
        {0x00, 0x1a, 0x71, 0x18, 0x02, 0, 0, 0},
        {0, 0, 0xc0, 0x3f},
        {0, 0, 0, 0, 0, 0, 0x02, 0x40},
        {0xd2, 0x04},
        {0xeb, 0x32, 0xa4, 0xf8},
        {0x10, 0x27, 0, 0, 0, 0, 0, 0},
        {0xfb, 0xeb, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff},
        {},  // char: checked below
        {0x05, 0x00, 'h', 'e', 'l', 'l', 'o'},
        {0x04, 0x00, 'n', 'o', 'n', 'e'},
        {0x03, 0x00, 'a', 'b', 'c'},
        {0xd1, 0xeb, 0, 0},
        {0x42, 0x98, 0x67, 0x1c},
        {0, 0, 0, 0, 0x10, 0x27, 0, 0},
        {},  // blob ids: checked below
        {},
        {0x80, 0, 0, 0, 0x01, 0, 0, 0},
        {0x80, 0, 0, 0, 0x01, 0, 0, 0},
        {0x01},
    };
    for (int n = 1; n <= 21; ++n) {
        SCOPED_TRACE(sqlda.getColumnName(n));
        XSQLVAR* var = sqlda.Var(n);
        EXPECT_EQ(*var->sqlind, 0);
        if (!expected[n - 1].empty()) {
            EXPECT_EQ(bytesAt(var->sqldata, static_cast<int>(expected[n - 1].size())),
                      expected[n - 1]);
        }
    }
    // A fetched char value is padded with blanks to the full column length, here 2 letters and 18
    // blanks.
    EXPECT_EQ(std::string(sqlda.Var(10)->sqldata, 20), "ab" + std::string(18, ' '));
    for (int n : {17, 18}) {
        ISC_QUAD id;
        // The row holds just the 8-byte id of a blob. The content is looked up through that id,
        // since the id's own value is not known in advance.
        memcpy(&id, sqlda.Var(n)->sqldata, sizeof id);
        EXPECT_EQ(testclient::storedBlob(client(), id), n == 17 ? "text" : "bin");
    }

    ASSERT_EQ(isc.isc_dsql_fetch(status, &stmt, 3, sqlda), 0);
    for (int n = 1; n <= 21; ++n)
        EXPECT_EQ(sqlda.isNull(n), n != 2) << n;
    EXPECT_EQ(sqlda.getInt(2), 2);
    // 100 is the status the client library returns when there are no more rows, as opposed to an
    // error code.
    EXPECT_EQ(isc.isc_dsql_fetch(status, &stmt, 3, sqlda), 100);
}

// ---------------------------------------------------------------------------------------------
// Column information

struct TypeCase {
    TcColumn column;
    // The type reported to callers can differ from realType, which names the storage. A smallint
    // with scale -2 reports 2 for NUMERIC, while its realType stays 5 for SMALLINT.
    int type;
    int realType;
    const char* typeName;
    int precision;
    int displaySize;
    int octetLength;
    int scale;
    // 10 for the integer-based types, 2 for the floating-point ones and 0 where a radix has no
    // meaning. It follows the storage, so a NUMERIC kept in a double has 2.
    int radix;
};

TEST(SqldaColumnInfo, AnswersFromTheDescribedAttributes)
{
    const int maxLength = 2147483647;
    // Text sizes are counted in characters when the byte length divides evenly by the bytes per
    // character: 120 bytes at 4 each give 30. 122 bytes do not divide, so that column is treated
    // as plain text of 122. Display sizes leave room for the sign, such as 11 for -2147483648, and
    // a timestamp's 24 is a date of 10, a separator and a time of 13.
    const TypeCase cases[] = {
        {column(453, 0, 1, 1), -6, -6, "TINYINT", 3, 4, 1, 0, 0},
        {column(453, 0, 4, 120), -8, -8, "CHAR", 30, 30, 120, 0, 0},
        {column(453, 0, 4, 122), 1, 1, "CHAR", 122, 122, 122, 0, 0},
        {column(453, 0, 3, 30), -8, -8, "CHAR", 10, 10, 30, 0, 0},
        {column(453, 0, 0, 5), 1, 1, "CHAR", 5, 5, 5, 0, 0},
        {column(449, 0, 4, 80), -9, -9, "VARCHAR", 20, 20, 80, 0, 0},
        {column(449, 0, 0, 10), 12, 12, "VARCHAR", 10, 10, 10, 0, 0},
        // A collation in the sub-type's high byte: still UTF8 text of 20 characters.
        {column(449, 0, 0x104, 80), -9, -9, "VARCHAR", 20, 20, 80, 0, 0},
        {column(453, 0, 0x304, 20), -8, -8, "CHAR", 5, 5, 20, 0, 0},
        {column(501, 0, 0, 2), 5, 5, "SMALLINT", 5, 6, 6, 0, 10},
        {column(501, -2, 1, 2), 2, 5, "NUMERIC", 4, 6, 6, -2, 10},
        {column(497, 0, 0, 4), 4, 4, "INTEGER", 10, 11, 11, 0, 10},
        {column(497, -2, 1, 4), 2, 4, "NUMERIC", 9, 11, 11, -2, 10},
        {column(497, -2, 0, 4), 2, 4, "NUMERIC", 9, 11, 11, -2, 10},
        {column(497, -2, 2, 4), 3, 4, "DECIMAL", 9, 11, 11, -2, 10},
        // BIGINT's display size holds "-9223372036854775808".
        {column(581, 0, 0, 8), -5, -5, "BIGINT", 18, 20, 20, 0, 10},
        {column(581, -4, 1, 8), 2, -5, "NUMERIC", 18, 20, 20, -4, 10},
        {column(581, -3, 2, 8), 3, -5, "DECIMAL", 18, 20, 20, -3, 10},
        {column(483, 0, 0, 4), 7, 7, "FLOAT", 24, 28, 28, 0, 2},
        {column(481, 0, 0, 8), 8, 8, "DOUBLE PRECISION", 53, 57, 57, 0, 2},
        {column(481, -2, 1, 8), 2, 8, "NUMERIC", 15, 17, 17, -2, 2},
        {column(531, 0, 0, 8), 0, 0, "DOUBLE PRECISION", 53, 57, 57, 0, 2},
        {column(551, 0, 0, 8), -5, -5, "BIGINT", 18, 20, 20, 0, 10},
        {column(511, 0, 0, 8), 93, 93, "TIMESTAMP", 24, 24, 24, -4, 0},
        {column(561, 0, 0, 4), 92, 92, "TIME", 13, 13, 13, -4, 0},
        {column(571, 0, 0, 4), 91, 91, "DATE", 10, 10, 10, 0, 0},
        {column(32765, 0, 0, 1), -7, -7, "BOOLEAN", 1, 1, 1, 0, 0},
        // A text blob's sqlscale is its character set, not a scale.
        {column(521, 4, 1, 8), -1, -1, "BLOB SUB_TYPE TEXT", maxLength, maxLength, maxLength, 0, 0},
        {column(521, 0, 0, 8), -4, -4, "BLOB SUB_TYPE 0", maxLength, maxLength, maxLength, 0, 0},
        {column(541, 0, 0, 8), 12, 12, "ARRAY", 0, 0, 0, 0, 0},
    };
    std::vector<TcColumn> columns;
    for (const TypeCase& c : cases)
        columns.push_back(c.column);
    LaidOut laid(columns);
    Sqlda& sqlda = laid.sqlda;
    for (int n = 1; n <= static_cast<int>(columns.size()); ++n) {
        const TypeCase& c = cases[n - 1];
        SCOPED_TRACE(testing::Message() << "case " << n << " type " << c.column.sqltype << "/"
                                        << c.column.sqlscale << "/" << c.column.sqlsubtype << "/"
                                        << c.column.sqllen);
        // A conversion retyping the XSQLVAR changes none of the answers.
        IscHeadSqlVar* head = new IscHeadSqlVar(sqlda.orgVar(n));
        // Retyping to text sets length, scale and sub-type to 0. A getter that read the live
        // XSQLVAR instead of the kept description would therefore give a wrong answer in nearly
        // all of the cases below.
        head->setTypeText();
        // Starts with a value that no case expects, so a call that left the output parameter alone
        // would be noticed.
        int realType = 12345;
        EXPECT_EQ(sqlda.getColumnType(n, realType), c.type);
        EXPECT_EQ(realType, c.realType);
        EXPECT_STREQ(sqlda.getColumnTypeName(n), c.typeName);
        EXPECT_EQ(sqlda.getPrecision(n), c.precision);
        EXPECT_EQ(sqlda.getColumnDisplaySize(n), c.displaySize);
        EXPECT_EQ(sqlda.getOctetLength(n), c.octetLength);
        EXPECT_EQ(sqlda.getScale(n), c.scale);
        EXPECT_EQ(sqlda.getNumPrecRadix(n), c.radix);
        // The lowest bit of sqltype is the nullable flag and the rest is the type, so 497 is a
        // nullable 496.
        EXPECT_EQ(sqlda.isNullable(n), (c.column.sqltype & 1) != 0);
        EXPECT_EQ(sqlda.getSubType(n), c.column.sqlsubtype);
        int base = c.column.sqltype & ~1;
        // The method returns the type number itself and not just true or false, so a caller can
        // tell a blob, 520, from an array, 540, with one call.
        EXPECT_EQ(sqlda.isBlobOrArray(n), base == 520 || base == 540 ? base : 0);
        head->release();
    }
}

TEST(SqldaColumnInfo, UnknownTypeHasNoNameAndTypeZero)
{
    // The first column has a length and so can be laid out although its type is unknown. Asking
    // for its type gives 0 in both results, while asking for its name is an error.
    LaidOut laid({column(32766, 0, 0, 4), column(496, 0, 0, 4)});
    int realType = 7;
    EXPECT_EQ(laid.sqlda.getColumnType(1, realType), 0);
    EXPECT_EQ(realType, 0);
    EXPECT_EQ(expectSqlError([&] { laid.sqlda.getColumnTypeName(1); }).getSqlcode(),
              NOT_IMPLEMENTED);
    EXPECT_FALSE(laid.sqlda.isNullable(2));
}

TEST(SqldaColumnInfo, NamesLabelsAndLookup)
{
    LaidOut laid({column(497, 0, 0, 4, "I_INT", "ALIAS_I"), column(580, 0, 0, 8, "ADD", ""),
                  column(449, 0, 0, 10, "Name")});
    Sqlda& sqlda = laid.sqlda;
    EXPECT_STREQ(sqlda.getColumnName(1), "I_INT");
    EXPECT_STREQ(sqlda.getColumnLabel(1), "ALIAS_I");
    EXPECT_STREQ(sqlda.getColumnLabel(2), "ADD");  // empty alias: the name
    EXPECT_STREQ(sqlda.getTableName(3), "T");
    EXPECT_STREQ(sqlda.getOwnerName(3), "");
    // findColumn returns a zero-based index, or -1 if there is no match, while the getters count
    // from 1. The third column is therefore found as 2, and the result needs 1 added before it
    // goes to a getter. Upper and lower case are treated as equal.
    EXPECT_EQ(sqlda.findColumn("name"), 2);
    EXPECT_EQ(sqlda.findColumn("i_int"), 0);
    EXPECT_EQ(sqlda.findColumn("missing"), -1);
    EXPECT_EQ(sqlda.findColumn(nullptr), -1);
    // Valid numbers are 1 to 3 here, so these are the values just outside both ends and a negative
    // one.
    for (int index : {0, 4, -1}) {
        SQLError error = expectSqlError([&] { sqlda.getColumnName(index); });
        EXPECT_EQ(error.getSqlcode(), STATE_ERROR) << index;
        EXPECT_EQ(expectSqlError([&] { sqlda.getPrecision(index); }).getSqlcode(), STATE_ERROR);
    }
}

TEST(SqldaColumnInfo, NameWithoutTerminatorIsCutAtItsLength)
{
    Sqlda sqlda;
    describe(sqlda, {column(497, 0, 0, 4)});
    XSQLVAR& var = static_cast<XSQLDA*>(sqlda)->sqlvar[0];
    // The client library gives names as 32 bytes and a length, without a promise of a terminator.
    // Filling the whole field shows that the length decides where the name ends. The largest
    // usable length is 31, which leaves one byte for the terminator.
    memset(var.sqlname, 'N', 32);
    var.sqlname_length = 5;
    memset(var.aliasname, 'A', 32);
    var.aliasname_length = 40;  // out of range: cut at 31
    sqlda.allocBuffer(nullptr);
    EXPECT_STREQ(sqlda.getColumnName(1), "NNNNN");
    EXPECT_EQ(std::string(sqlda.getColumnLabel(1)), std::string(31, 'A'));
}

// ---------------------------------------------------------------------------------------------
// Row access

TEST(SqldaRow, NullsIntegersAndTexts)
{
    LaidOut laid({column(501, 0, 0, 2), column(497, 0, 0, 4), column(453, 0, 0, 5),
                  column(449, 0, 0, 4)});
    Sqlda& sqlda = laid.sqlda;
    sqlda.updateShort(1, -3);
    sqlda.updateInt(2, 70000);
    EXPECT_EQ(sqlda.getShort(1), -3);
    EXPECT_EQ(sqlda.getInt(2), 70000);
    sqlda.setNull(1);
    EXPECT_TRUE(sqlda.isNull(1));
    // Reading a NULL number gives 0, the same as a stored 0, so callers that care have to ask
    // isNull. Writing a value later clears the NULL mark again.
    EXPECT_EQ(sqlda.getShort(1), 0);
    sqlda.updateShort(1, 9);
    EXPECT_FALSE(sqlda.isNull(1));

    int length = -1;
    sqlda.updateText(3, "ab");
    // For a char column getText reports the column length, 5, and not the length of the text last
    // written, 2. The terminator after the b marks where that text ends.
    EXPECT_EQ(std::string(sqlda.getText(3, length), 3), std::string("ab\0", 3));  // no padding
    EXPECT_EQ(length, 5);
    sqlda.updateText(3, "abcdefgh");
    // The text is cut at the 5 characters of the column, and the sixth byte is the terminator the
    // layout reserved for it.
    EXPECT_EQ(std::string(sqlda.Var(3)->sqldata, 6), std::string("abcde\0", 6));

    // A varying column keeps its own length word, so after the cut to 4 characters the reported
    // length is the real one, unlike with char.
    sqlda.updateVarying(4, "toolong");
    char* text = sqlda.getVarying(4, length);
    EXPECT_EQ(length, 4);
    EXPECT_EQ(std::string(text, 4), "tool");
    sqlda.updateVarying(4, "");
    sqlda.getVarying(4, length);
    EXPECT_EQ(length, 0);

    sqlda.setNull(4);
    EXPECT_STREQ(sqlda.getVarying(4, length), "");
    EXPECT_EQ(length, 0);
    sqlda.setNull(3);
    EXPECT_STREQ(sqlda.getText(3, length), "");
    EXPECT_EQ(length, 0);
}

TEST(SqldaRow, TextWritesStayInsideTheColumn)
{
    // A text written into a column whose XSQLVAR claims a larger length, or into a column of
    // another type, never reaches the next column.
    LaidOut laid({column(453, 0, 0, 2), column(501, 0, 0, 2), column(453, 0, 0, 4)});
    Sqlda& sqlda = laid.sqlda;
    // The last column is filled first and serves as a marker: a write that ran over from column 1
    // or 2 would change it.
    sqlda.updateText(3, "zzzz");
    // The room of a column comes from the layout and not from sqllen, which conversions may
    // change. Column 1 has 2 characters and a terminator, so the ten digits are cut to 01.
    sqlda.Var(1)->sqllen = 30;
    sqlda.updateText(1, "0123456789");
    EXPECT_EQ(std::string(sqlda.Var(1)->sqldata, 3), std::string("01\0", 3));
    sqlda.updateVarying(2, "xyz");  // two bytes of room: the length word only
    EXPECT_EQ(std::string(sqlda.Var(3)->sqldata, 4), "zzzz");
}

// ---------------------------------------------------------------------------------------------
// Parameter binding

struct BindCase {
    const char* name;
    void (*set)(Value&);
    short sqltype;
    short sqllen;
    Bytes payload;
};

TEST(SqldaBind, ValuesAreBoundWithoutCopying)
{
    // The sqltypes are even, that is not nullable, because a value is present. The payload is the
    // value's own memory, in the same binary form a fetched row would have.
    const BindCase cases[] = {
        {"short", [](Value& v) { v.setValue(static_cast<short>(-3)); }, 500, 2, {0xfd, 0xff}},
        {"long", [](Value& v) { v.setValue(1); }, 496, 4, {1, 0, 0, 0}},
        {"quad", [](Value& v) { v.setValue(9000000000LL); }, 580, 8,
         {0x00, 0x1a, 0x71, 0x18, 0x02, 0, 0, 0}},
        {"float", [](Value& v) { v.setValue(1.5f); }, 482, 4, {0, 0, 0xc0, 0x3f}},
        {"double", [](Value& v) { v.setValue(2.25); }, 480, 8, {0, 0, 0, 0, 0, 0, 2, 0x40}},
        {"date", [](Value& v) { v.setValue(DateTime{60369}); }, 570, 4, {0xd1, 0xeb, 0, 0}},
        {"time", [](Value& v) { v.setValue(SqlTime{476551234}); }, 560, 4,
         {0x42, 0x98, 0x67, 0x1c}},
        {"timestamp", [](Value& v) { v.setValue(TimeStamp{0, 10000}); }, 510, 8,
         {0, 0, 0, 0, 0x10, 0x27, 0, 0}},
    };
    for (const BindCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The column is described as a varchar with a scale and a sub-type that fit none of the
        // values, so a type, length or scale left over from the description would be seen.
        LaidOut laid({column(449, -2, 4, 80)});
        Value value;
        c.set(value);
        // Parameters are numbered from 0 here, while var and the getters count from 1, so
        // parameter 0 is column 1.
        laid.sqlda.setValue(0, &value, nullptr);
        XSQLVAR& var = laid.var(1);
        EXPECT_EQ(var.sqltype, c.sqltype);
        EXPECT_EQ(var.sqllen, c.sqllen);
        EXPECT_EQ(var.sqlscale, 0);
        // The XSQLVAR points into the Value itself. The Value must stay alive and unchanged until
        // the statement has been executed.
        EXPECT_EQ(var.sqldata, reinterpret_cast<char*>(&value.data));
        EXPECT_EQ(*var.sqlind, 0);
        EXPECT_EQ(bytesAt(var.sqldata, c.sqllen), c.payload);
        // The described attributes stay as they were.
        EXPECT_EQ(laid.sqlda.orgVar(1)->sqltype, 449);
    }
}

TEST(SqldaBind, TextNullAndRefusedValues)
{
    LaidOut laid({column(497, -2, 1, 4), column(449, 0, 0, 10)});
    Sqlda& sqlda = laid.sqlda;
    Value text;
    text.setString(5, "hello", false);
    sqlda.setValue(1, &text, nullptr);
    EXPECT_EQ(laid.var(2).sqltype, 452);
    // Text too is bound by pointer, to the string the Value holds. It is sent as char, 452, with
    // sqllen as its length, so it needs neither a length word nor a terminator.
    EXPECT_EQ(laid.var(2).sqldata, text.data.string);
    EXPECT_EQ(laid.var(2).sqllen, 5);

    // A NULL keeps the described type and marks it nullable.
    Value null;
    sqlda.setValue(0, &null, nullptr);
    EXPECT_EQ(laid.var(1).sqltype, 497);
    EXPECT_EQ(*laid.var(1).sqlind, -1);

    // A text that a 16-bit sqllen cannot describe is refused, not wrapped.
    std::string big(32768, 'x');
    Value longText;
    longText.setString(static_cast<int>(big.size()), big.data(), false);
    SQLError error = expectSqlError([&] { sqlda.setValue(1, &longText, nullptr); });
    EXPECT_EQ(error.getSqlcode(), TRUNCATION_ERROR);
    // The refused value leaves the binding of hello untouched, because the length is checked
    // before the XSQLVAR is changed. 32767 is the largest value a signed 16-bit sqllen can hold.
    EXPECT_EQ(laid.var(2).sqllen, 5);
    std::string largest(32767, 'y');
    Value largestText;
    largestText.setString(static_cast<int>(largest.size()), largest.data(), false);
    sqlda.setValue(1, &largestText, nullptr);
    EXPECT_EQ(laid.var(2).sqllen, 32767);

    BinaryBlob* blob = new BinaryBlob;
    Value blobValue;
    blobValue.setValue(blob);
    // The Value holds its own reference to the blob, so the one from new is given back here and
    // the blob lives as long as the Value.
    blob->release();
    EXPECT_EQ(expectSqlError([&] { sqlda.setValue(0, &blobValue, nullptr); }).getSqlcode(),
              NOT_IMPLEMENTED);
    // With two parameters the valid indexes are 0 and 1.
    for (int index : {-1, 2})
        EXPECT_EQ(expectSqlError([&] { sqlda.setValue(index, &text, nullptr); }).getSqlcode(),
                  STATE_ERROR);
}

TEST(SqldaBind, ParametersMustBeLaidOutFirst)
{
    Sqlda sqlda;
    describe(sqlda, {column(497, 0, 0, 4)});
    Value value;
    value.setValue(1);
    // Without allocBuffer there is no indicator to write to, so the call reports a state error
    // instead of using null pointers.
    EXPECT_EQ(expectSqlError([&] { sqlda.setValue(0, &value, nullptr); }).getSqlcode(),
              STATE_ERROR);
}

class SqldaBlobParameter : public StatementFixture {
protected:
    void SetUp() override
    {
        StatementFixture::SetUp();
        // Parameter 0 is a blob and parameter 1 an array, both nullable. The base SetUp has to run
        // first, because it provides the statement used for the layout and the bindings.
        describe(parameters, {column(521, 0, 0, 8), column(541, 0, 0, 8)});
        parameters.allocBuffer(statement);
    }

    XSQLVAR* blobVar() { return parameters.Var(1); }
    // After a blob parameter is bound, its column data is the id of the server blob and not the
    // content. The id is copied out because sqldata is a plain char pointer.
    ISC_QUAD boundId()
    {
        ISC_QUAD id;
        memcpy(&id, blobVar()->sqldata, sizeof id);
        return id;
    }
    // Lengths of the segments written after the first `skip` calls.
    std::vector<int> segmentsWritten(int skip = 0)
    {
        std::vector<int> lengths;
        // Calls are counted from 1, so skip + 1 is the first call after the ones already seen. The
        // number recorded for each call is the length of its segment.
        for (int k = skip + 1; k <= attachtest::calls("isc_put_segment"); ++k)
            lengths.push_back(static_cast<int>(
                client().tc_call_number(attachtest::callIndex("isc_put_segment", k), 0)));
        return lengths;
    }

    Sqlda parameters;
};

TEST_F(SqldaBlobParameter, TextGoesOutInSegmentsOf16384)
{
    struct Case {
        int length;
        std::vector<int> segments;
    };
    // 40000 bytes make two full segments of 16384 and a rest of 7232. An exact multiple gets no
    // empty segment at the end. An empty text writes no segment, yet its blob is still created and
    // closed, so it is stored as empty and not as NULL.
    const Case cases[] = {
        {16385, {16384, 1}},
        {16384, {16384}},
        {40000, {16384, 16384, 7232}},
        {0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        // The call counters run on through all the cases, so each case compares against the counts
        // taken before its own binding.
        int before = attachtest::calls("isc_put_segment");
        int closes = attachtest::calls("isc_close_blob");
        std::string data(static_cast<size_t>(c.length), '\0');
        // The pattern repeats every 26 bytes and 16384 is not a multiple of 26, so segments that
        // were swapped or repeated would change the stored text.
        for (size_t n = 0; n < data.size(); ++n)
            data[n] = static_cast<char>('a' + n % 26);
        Value value;
        value.setString(c.length, data.data(), false);
        parameters.setValue(0, &value, statement);
        EXPECT_EQ(segmentsWritten(before), c.segments);
        EXPECT_EQ(attachtest::calls("isc_close_blob"), closes + 1);
        EXPECT_EQ(blobVar()->sqltype, 520);
        EXPECT_EQ(*blobVar()->sqlind, 0);
        EXPECT_EQ(testclient::storedBlob(client(), boundId()), data);
    }
}

TEST_F(SqldaBlobParameter, NumbersAndBlobsAreWrittenAsTheirBytes)
{
    Value number;
    number.setValue(1);
    parameters.setValue(0, &number, statement);
    // A number goes into the blob as its 4 raw bytes and not as the text 1.
    EXPECT_EQ(testclient::storedBlob(client(), boundId()), std::string("\x01\0\0\0", 4));

    // A stored segment longer than 16 bits can say goes out in pieces.
    std::string data(70000, 'q');
    BinaryBlob* blob = new BinaryBlob;
    blob->putSegment(static_cast<int>(data.size()), data.data(), true);
    blob->putSegment(3, "end", true);
    // Makes sure the Value really holds one segment of 70000 bytes. If putSegment split it, the
    // test would say nothing about the splitting done while binding.
    ASSERT_EQ(blob->getSegmentLength(0), 70000);
    Value blobValue;
    blobValue.setValue(blob);
    blob->release();
    int before = attachtest::calls("isc_put_segment");
    parameters.setValue(0, &blobValue, statement);
    // 70000 is 4 * 16384 + 4464. The 3 bytes of the second segment are not joined to that rest, so
    // the segment borders of the source blob are kept.
    EXPECT_EQ(segmentsWritten(before), (std::vector<int>{16384, 16384, 16384, 16384, 4464, 3}));
    EXPECT_EQ(testclient::storedBlob(client(), boundId()), data + "end");
}

TEST_F(SqldaBlobParameter, NullAndRefusedKindsMakeNoServerBlob)
{
    Value null;
    parameters.setValue(0, &null, statement);
    // A NULL keeps the nullable type 521, while a written blob is bound as 520. The indicator is
    // what tells the server that there is no value.
    EXPECT_EQ(blobVar()->sqltype, 521);
    EXPECT_EQ(*blobVar()->sqlind, -1);

    Value date;
    date.setValue(DateTime{1});
    EXPECT_EQ(expectSqlError([&] { parameters.setValue(0, &date, statement); }).getSqlcode(),
              NOT_IMPLEMENTED);
    // The count covers both bindings above: the NULL needs no blob, and the date is refused before
    // one is created, so nothing is left to cancel.
    EXPECT_EQ(attachtest::calls("isc_create_blob2"), 0);

    // ARRAY parameters: a NULL is bound, a number is refused (an array takes text or bytes).
    parameters.setValue(1, &null, statement);
    EXPECT_EQ(parameters.Var(2)->sqltype, 541);
    Value number;
    number.setValue(3);
    EXPECT_EQ(expectSqlError([&] { parameters.setValue(1, &number, statement); }).getSqlcode(),
              NOT_IMPLEMENTED);
}

TEST_F(SqldaBlobParameter, FailedSegmentCancelsTheBlobAndReportsTheServerError)
{
    client().tc_set_message(isc_segstr_no_write, "segment write refused");
    // 20000 bytes need two segments, 16384 and 3616. The second write fails, so the blob is
    // already open and partly written when the error comes.
    ASSERT_EQ(client().tc_fail_call("isc_put_segment", 2, isc_segstr_no_write), 0);
    std::string data(20000, 'z');
    Value value;
    value.setString(static_cast<int>(data.size()), data.data(), false);
    SQLError error = expectSqlError([&] { parameters.setValue(0, &value, statement); });
    EXPECT_EQ(error.getQmcode(), isc_segstr_no_write);
    EXPECT_NE(std::string(error.getText()).find("segment write refused"), std::string::npos);
    // A half-written blob must be cancelled and not closed, since closing would keep the partial
    // content. The error reported is the one of the failed write, not one from the clean-up.
    EXPECT_EQ(attachtest::calls("isc_cancel_blob"), 1);
    EXPECT_EQ(attachtest::calls("isc_close_blob"), 0);
}

// ---------------------------------------------------------------------------------------------
// Column handles of the conversions

TEST(IscHeadSqlVar, RetypesAndRestoresTheXsqlvar)
{
    struct Case {
        const char* name;
        void (HeadSqlVar::*set)();
        short sqltype;
        short sqllen;
    };
    // The types are odd, so a retyped column stays nullable and NULL can still be passed. Text and
    // varying leave sqllen at 0 because their length does not follow from the type, so the user of
    // the handle has to set it.
    const Case cases[] = {
        {"text", &HeadSqlVar::setTypeText, 453, 0},
        {"varying", &HeadSqlVar::setTypeVarying, 449, 0},
        {"boolean", &HeadSqlVar::setTypeBoolean, 32765, 1},
        {"short", &HeadSqlVar::setTypeShort, 501, 2},
        {"long", &HeadSqlVar::setTypeLong, 497, 4},
        {"float", &HeadSqlVar::setTypeFloat, 483, 4},
        {"double", &HeadSqlVar::setTypeDouble, 481, 8},
        {"d_float", &HeadSqlVar::setType_D_Float, 531, 8},
        {"timestamp", &HeadSqlVar::setTypeTimestamp, 511, 8},
        {"blob", &HeadSqlVar::setTypeBlob, 521, 8},
        {"array", &HeadSqlVar::setTypeArray, 541, 8},
        {"quad", &HeadSqlVar::setTypeQuad, 551, 8},
        {"time", &HeadSqlVar::setTypeTime, 561, 4},
        {"date", &HeadSqlVar::setTypeDate, 571, 4},
        {"int64", &HeadSqlVar::setTypeInt64, 581, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LaidOut laid({column(449, -2, 4, 80)});
        XSQLVAR& var = laid.var(1);
        char* data = var.sqldata;
        short* indicator = var.sqlind;
        HeadSqlVar* head = new IscHeadSqlVar(laid.sqlda.orgVar(1));
        (head->*c.set)();
        EXPECT_EQ(var.sqltype, c.sqltype);
        EXPECT_EQ(var.sqllen, c.sqllen);
        EXPECT_EQ(var.sqlscale, 0);
        EXPECT_EQ(var.sqlsubtype, 0);

        char staging[8];
        short stagingIndicator;
        // A conversion can point the column at memory of its own for a while. Here that memory is
        // local to the loop body, so the pointers must be put back before it ends.
        head->setSqlData(staging);
        head->setSqlInd(&stagingIndicator);
        EXPECT_EQ(head->getSqlData(), staging);
        EXPECT_EQ(head->getSqlInd(), &stagingIndicator);
        // Puts back the data pointer and the indicator pointer together, as both were redirected.
        // Type and length are not restored.
        head->restoreOrgPtrSqlData();
        EXPECT_EQ(var.sqldata, data);
        EXPECT_EQ(var.sqlind, indicator);
        EXPECT_EQ(var.sqltype, c.sqltype);  // the type stays retyped
        head->release();
    }
}

TEST(IscHeadSqlVar, BytesPerCharacterAndFieldSetters)
{
    struct Case {
        short subtype;
        short sqllen;
        short multiple;
    };
    // The bytes per character come from the low byte of the sub-type, so 0x104 counts as 4. A
    // length that does not divide evenly gives 1: 81 bytes cannot be whole characters of 4 bytes.
    const Case cases[] = {{4, 80, 4}, {4, 81, 1}, {3, 30, 3}, {0, 10, 1}, {0x104, 80, 4},
                          {0x303, 30, 3}};
    for (const Case& c : cases) {
        LaidOut laid({column(449, 0, c.subtype, c.sqllen)});
        HeadSqlVar* head = new IscHeadSqlVar(laid.sqlda.orgVar(1));
        EXPECT_EQ(head->getSqlMultiple(), c.multiple) << c.subtype << "/" << c.sqllen;
        EXPECT_FALSE(head->isReplaceForParamArray());
        // These setters write just the one field and take the value as given, so the nullable bit
        // has to be part of the type passed in.
        head->setSqlType(497);
        head->setSqlScale(-2);
        head->setSqlSubType(1);
        head->setSqlLen(4);
        XSQLVAR& var = laid.var(1);
        EXPECT_EQ(var.sqltype, 497);
        EXPECT_EQ(var.sqlscale, -2);
        EXPECT_EQ(var.sqlsubtype, 1);
        EXPECT_EQ(var.sqllen, 4);
        head->release();
    }
    LaidOut laid({column(497, 0, 0, 4)});
    // The flag belongs to the kept description of the column and not to the XSQLVAR, and the
    // handle reports it from there.
    laid.sqlda.orgVar(1)->replaceForParamArray = true;
    HeadSqlVar* head = new IscHeadSqlVar(laid.sqlda.orgVar(1));
    EXPECT_TRUE(head->isReplaceForParamArray());
    head->release();
}

}  // namespace
