// Result sets and their metadata through the test client library: the value path and its
// getters over every type, NULLs, the row-buffer path, the static cursor over several blocks,
// the server's cursor errors, and the column description.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "access/Blob.h"
#include "access/connection/Charsets.h"
#include "tests/support/StatementTestSupport.h"
#include "access/values/Value.h"
#include "access/statements/IscBlob.h"
#include "access/statements/CDataStaticCursor.h"
#include "access/statements/IscHeadSqlVar.h"
#include "access/statements/Sqlda.h"

using namespace MorvexLibrary;
using namespace stmttest;

namespace {

using testclient::StatementScript;

// The reference table without its two ARRAY columns (19 columns).
const char typesSql[] = "select * from types";

// Reads scripted rows through result sets and checks values, cursor state and column descriptions.
// A test scripts a select, prepares and executes it, and then takes the result set, which works on
// the row buffer of its statement. Rows come by one of three ways: next converts them into values
// for the getters, nextFetch leaves them in the buffer alone, and readStaticCursor stores the
// whole result for scrolling. Reaching the end closes the server cursor and commits under
// auto-commit, after which further reads are refused. Column numbers start at 1, static cursor
// positions at 0.
std::vector<TcColumn> typeColumns()
{
    std::vector<TcColumn> columns;
    for (const TcColumn& column : testclient::referenceColumns()) {
        // The low bit of sqltype only tells whether NULL is allowed, so it is masked off to catch
        // both forms of the ARRAY type.
        if ((column.sqltype & ~1) != ISC_SQL_ARRAY)
            columns.push_back(column);
    }
    return columns;
}

class ResultSetTest : public StatementTest {
protected:
    // A select over the type columns with one row of values and one row of NULLs.
    IscStatement* typesSelect()
    {
        // The same column list drives the script and the NULL row, so the number of values in a
        // row always matches the description.
        StatementScript script(client(), typesSql);
        for (const TcColumn& column : typeColumns())
            script.column(column);
        script.row({"-3", "1", "9000000000", "1.5", "2.25", "12.34", "-1234567.89",
                    "12345678901234.5678", "-5.125", "ab", "hello", "none", "oct", "2024-02-29",
                    "13:14:15.1234", "1858-11-17 00:00:01", "some text", "bin", "true"});
        // I_INT is NOT NULL: the server never sends it as NULL.
        static const int32_t zero = 0;
        // A TcValue holds a NULL flag, a pointer to the data and its length. The zero it points to
        // is static because the rows are fetched by the tests after this function has returned.
        std::vector<TcValue> nulls(typeColumns().size(), TcValue{1, nullptr, 0});
        // Index 1 is column 2, I_INT, which gets a real four-byte zero.
        nulls[1] = TcValue{0, &zero, 4};
        script.row(nulls);
        IscStatement* select = prepared(typesSql);
        // Execution opens the cursor that the result set taken by the tests will read.
        select->execute();
        return select;
    }
};

// The first row is read with the getter that suits each type, the second shows what the getters
// make of NULL. Columns are addressed partly by number and partly by name, so both lookups are
// covered.
TEST_F(ResultSetTest, ValuePathReadsEveryTypeThroughItsGetter)
{
    IscStatement* select = typesSelect();
    ResultSetHolder set(select->getResultSet());
    ASSERT_EQ(set->getColumnCount(), 19);
    ASSERT_TRUE(set->next());

    EXPECT_EQ(set->getShort(1), -3);
    EXPECT_EQ(set->getInt("I_INT"), 1);
    EXPECT_EQ(set->getLong(3), 9000000000LL);
    EXPECT_FLOAT_EQ(set->getFloat(4), 1.5f);
    EXPECT_DOUBLE_EQ(set->getDouble(5), 2.25);
    struct Text {
        int column;
        std::string text;
    };
    // Column 10 is a CHAR(5) with room for four bytes a character. The getter returns the full 20
    // bytes, so "ab" comes with 18 blanks, while the VARCHAR in column 11 comes at its own length.
    // Scaled numbers keep their decimals as text.
    const Text texts[] = {
        {6, "12.34"},  {7, "-1234567.89"},        {8, "12345678901234.5678"},
        {9, "-5.125"}, {10, "ab" + std::string(18, ' ')}, {11, "hello"},
        {12, "none"},  {13, "oct"},               {14, "2024-02-29"},
    };
    for (const Text& t : texts) {
        EXPECT_EQ(std::string(set->getString(t.column)), t.text) << "column " << t.column;
        EXPECT_FALSE(set->wasNull());
    }
    // The raw day number of 2024-02-29, counted from 1858-11-17. That first day itself reads as 0,
    // as the timestamp in column 16 shows.
    EXPECT_EQ(set->getDate("D_DATE").date, 60369);
    EXPECT_EQ(set->getTime(15).time, 476551234);
    TimeStamp stamp = set->getTimestamp(16);
    EXPECT_EQ(stamp.date, 0);
    EXPECT_EQ(stamp.time, 10000);
    EXPECT_TRUE(set->getBoolean(19));
    EXPECT_EQ(set->getInt(19), 1);

    Blob* textBlob = set->getBlob("BL_TEXT");
    ASSERT_NE(textBlob, nullptr);
    EXPECT_TRUE(textBlob->isClob());
    ASSERT_EQ(textBlob->length(), 9);
    // The array is zeroed because getBytes delivers 9 bytes of content; the terminator that the
    // string comparison needs comes from the zeros behind them.
    char content[16] = {};
    EXPECT_EQ(textBlob->getBytes(0, 9, content), 9);
    EXPECT_STREQ(content, "some text");
    Blob* binaryBlob = set->getBlob(18);
    EXPECT_TRUE(binaryBlob->isBlob());
    EXPECT_EQ(binaryBlob->length(), 3);

    // The NULL row.
    ASSERT_TRUE(set->next());
    // A NULL read as text is an empty string, not a null pointer, so wasNull is the one way to
    // tell it from real empty text. Column 2 is left out because it holds a value in this row as
    // well.
    for (int column = 1; column <= 19; ++column) {
        if (column == 2)
            continue;
        EXPECT_STREQ(set->getString(column), "") << "column " << column;
        EXPECT_TRUE(set->wasNull()) << "column " << column;
    }
    EXPECT_EQ(set->getShort(1), 0);
    EXPECT_TRUE(set->wasNull());
    // A NULL blob still yields an object, of length 0, so callers can ask for its length without a
    // pointer check.
    EXPECT_EQ(set->getBlob(17)->length(), 0);
    // A real zero after the NULLs: wasNull must go back to false, which shows that it speaks of
    // the latest read and does not stick.
    EXPECT_EQ(set->getInt(2), 0);
    EXPECT_FALSE(set->wasNull());
    EXPECT_FALSE(set->next());
}

// With auto-commit the transaction lasts until the read that finds no more rows. Fetching the last
// row is not enough, as the count of 0 commits just before that read shows.
TEST_F(ResultSetTest, EndOfRowsClosesTheCursorAndCommits)
{
    intRows("select id from t", 1, 2);
    IscStatement* select = prepared("select id from t");
    select->execute();
    ResultSetHolder set(select->getResultSet());
    EXPECT_TRUE(set->next());
    EXPECT_EQ(set->getInt(1), 1);
    EXPECT_TRUE(set->next());
    EXPECT_EQ(set->getInt(1), 2);
    EXPECT_EQ(calls("isc_commit_transaction"), 0);
    EXPECT_FALSE(set->next());
    EXPECT_EQ(freesWith(DSQL_close), 1);
    EXPECT_EQ(calls("isc_commit_transaction"), 1);
    // The result set has left the statement's list, although the holder still keeps the object.
    // The statement is free to be executed again.
    EXPECT_TRUE(select->resultSets.isEmpty());
    EXPECT_TRUE(select->isActiveNone());

    // A finished result set refuses all three ways of reading by its own state, instead of passing
    // the call on to a closed server cursor.
    for (const std::function<void()>& read : std::vector<std::function<void()>>{
             [&] { set->next(); }, [&] { set->nextFetch(); }, [&] { set->readStaticCursor(); }}) {
        SQLError error = expectSqlError(read);
        EXPECT_EQ(error.getSqlcode(), STATE_ERROR);
        EXPECT_STREQ(error.getText(), "resultset is not active");
    }
}

// nextFetch moves the cursor without filling the values, so the row is read straight from the
// statement's output buffer. The end of the rows commits just as it does with next.
TEST_F(ResultSetTest, RowBufferPathFetchesWithoutValues)
{
    intRows("select id from t", 7, 8);
    IscStatement* select = prepared("select id from t");
    select->execute();
    ResultSetHolder set(select->getResultSet());
    ASSERT_TRUE(set->nextFetch());
    EXPECT_EQ(select->outputSqlda.getInt(1), 7);
    EXPECT_EQ(set->getValue(1)->type, Value::Null);  // the value path was not used
    ASSERT_TRUE(set->nextFetch());
    EXPECT_EQ(select->outputSqlda.getInt(1), 8);
    EXPECT_FALSE(set->nextFetch());
    EXPECT_EQ(calls("isc_commit_transaction"), 1);
}

TEST_F(ResultSetTest, ColumnNamesAndIndexesAreChecked)
{
    intRows("select id from t", 1, 1);
    IscStatement* select = prepared("select id from t");
    select->execute();
    ResultSetHolder set(select->getResultSet());
    ASSERT_TRUE(set->next());
    // Names are matched without regard to case.
    EXPECT_EQ(set->findColumn("id"), 1);
    EXPECT_EQ(set->findColumn("ID"), 1);

    SQLError unknown = expectSqlError([&] { set->findColumn("missing"); });
    EXPECT_EQ(unknown.getSqlcode(), STATE_ERROR);
    EXPECT_STREQ(unknown.getText(), "invalid column name missing for result set");
    // With one column the valid range is 1 to 1, so 0 and 2 are its direct neighbours. An unknown
    // name and a wrong index share the error code and differ in the text.
    for (int index : {0, 2, -1}) {
        SQLError error = expectSqlError([&] { set->getValue(index); });
        EXPECT_EQ(error.getSqlcode(), STATE_ERROR) << index;
        EXPECT_STREQ(error.getText(), "invalid column index for result set");
    }
    // A text made for a number is fresh for every call; the earlier one is freed.
    std::string first = set->getString(1);
    // The first text was copied into a string before the next call. A kept pointer would have been
    // left dangling by the second getString.
    EXPECT_EQ(first, "1");
    EXPECT_STREQ(set->getString(1), "1");
    // Changes the value held by the result set, not the fetched row. Later getters must follow the
    // new value, including the NULL mark.
    set->setNull(1);
    EXPECT_STREQ(set->getString(1), "");
    EXPECT_TRUE(set->wasNull());
}

// A procedure returns its single row with the execution, so there is no cursor to fetch from. The
// row is handed out once from the output buffer.
TEST_F(ResultSetTest, ProcedureOutputIsDeliveredOnce)
{
    StatementScript(client(), "execute procedure p", TC_MATCH_EXACT, 8)
        .column(ISC_SQL_LONG + 1, 0, 0, 4, "X")
        .row({"42"});
    IscStatement* procedure = prepared("execute procedure p");
    ASSERT_TRUE(procedure->executeProcedure());
    // Comes between the execution and the result set: it reports that the outputs are there to be
    // read.
    ASSERT_TRUE(procedure->getMoreResults());
    ResultSetHolder set(procedure->getResultSet());
    EXPECT_TRUE(set->nextFromProcedure());
    EXPECT_EQ(procedure->outputSqlda.getInt(1), 42);
    EXPECT_FALSE(set->nextFromProcedure());
    // Asking again after the end is allowed and stays false, unlike next on a finished cursor,
    // which throws.
    EXPECT_FALSE(set->nextFromProcedure());
}

// The server's cursor errors, turned into SQLError with the server's codes and texts.
TEST_F(ResultSetTest, ServerCursorErrorsCarryTheServerText)
{
    // The text is built from several entries of the status vector, one line for each, in their
    // order.
    const std::string notOpen =
        "SQL error code = -504\nInvalid cursor reference\nCursor is not open";
    // A fetch the server refuses as such.
    StatementScript(client(), "select id from t")
        .column(ISC_SQL_LONG + 1, 0, 0, 4, "ID", "T")
        .row({"1"})
        .row({"2"})
        .fetchError(1, {isc_arg_gds, isc_sqlerr, isc_arg_number, -504, isc_arg_gds,
                        isc_dsql_cursor_err, isc_arg_gds, isc_dsql_cursor_not_open,
                        isc_arg_end});
    IscStatement* select = prepared("select id from t");
    select->execute();
    ResultSetHolder set(select->getResultSet());
    ASSERT_TRUE(set->next());
    // The scripted error strikes the second fetch, after one good row. The exception carries -504
    // as its SQL code and the first entry of the status vector as its server code.
    SQLError refused = expectSqlError([&] { set->next(); });
    EXPECT_EQ(refused.getSqlcode(), -504);
    EXPECT_EQ(refused.getQmcode(), isc_sqlerr);
    EXPECT_EQ(std::string(refused.getText()), notOpen);

    // A plain commit closed the cursor under the result set.
    connection->setAutoCommit(false);
    // Auto-commit is off from here on, so the transaction ends only when the test says so and the
    // cursor can be closed under a result set that has rows left.
    intRows("select id from u", 1, 3);
    IscStatement* other = prepared("select id from u");
    other->execute();
    ResultSetHolder closed(other->getResultSet());
    ASSERT_TRUE(closed->nextFetch());
    connection->commit();
    // One of three rows was read, so the failure comes from the closed cursor and not from the end
    // of the data. The text matches that of the scripted refusal above.
    SQLError gone = expectSqlError([&] { closed->nextFetch(); });
    EXPECT_EQ(gone.getSqlcode(), -504);
    EXPECT_EQ(std::string(gone.getText()), notOpen);

    // Executing while a result set still reads the cursor.
    other->execute();
    // The holder keeps this result set open across the next execute, which is what makes the
    // cursor count as still in use.
    ResultSetHolder reading(other->getResultSet());
    SQLError reopen = expectSqlError([&] { other->execute(); });
    // A different code from the closed cursor: -502 means it is already open, -504 that it is not.
    EXPECT_EQ(reopen.getSqlcode(), -502);
    EXPECT_EQ(reopen.getQmcode(), isc_dsql_error);
    // Without auto-commit the transaction of the last execution is still open, so the test ends it
    // itself.
    connection->rollback();
}

// Static cursor.

class StaticCursorTest : public StatementTest {
protected:
    // `count` rows of (ID, CHAR(1000)): 1016 bytes a row, 64 rows a block. ID is row + 1.
    IscStatement* wideRows(int count)
    {
        // The wide filler column makes rows so large that few fit into a block. That way a modest
        // number of rows spreads over several blocks.
        StatementScript script(client(), "select id, filler from wide");
        script.column(ISC_SQL_LONG + 1, 0, 0, 4, "ID", "WIDE")
            .column(ISC_SQL_TEXT + 1, 0, 0, 1000, "FILLER", "WIDE");
        for (int i = 1; i <= count; ++i) {
            std::string id = std::to_string(i);
            // Every filler starts with "row ", so a loaded row can be checked in its second column
            // as well as by its ID.
            std::string filler = "row " + id;
            script.row({id.c_str(), filler.c_str()});
        }
        IscStatement* select = prepared("select id, filler from wide");
        select->execute();
        return select;
    }
};

TEST_F(StaticCursorTest, ScrollsOverRowsOfSeveralBlocks)
{
    const int rows = 300;
    IscStatement* select = wideRows(rows);
    ResultSetHolder set(select->getResultSet());
    // Reads the whole result into the store in one go; the count is exact only after that.
    ASSERT_TRUE(set->readStaticCursor());
    ASSERT_EQ(set->getCountRowsStaticCursor(), rows);
    Sqlda& sqlda = select->outputSqlda;
    ASSERT_EQ(sqlda.lengthBufferRows, 1016);
    // 300 rows at 64 a block fill four blocks with 256 rows and leave 44 for the fifth, so the
    // last block is partly used.
    ASSERT_EQ(sqlda.dataStaticCursor->getRowsInBlock(), 64);  // 300 rows take five blocks
    EXPECT_EQ(sqlda.getInt(1), 1);  // row 0 is in the row buffer
    // The server cursor stays open after the read.
    EXPECT_EQ(client().tc_statement_state(select->statementHandle), TC_STMT_CURSOR_AT_END);

    // Scrolling as the ODBC layer does it: a position, then the row loaded into the buffer.
    int position = 0;
    struct Move {
        const char* name;
        std::function<int(int)> target;
    };
    // The positions visited are 0, 299, 64, 63, 193, 93, 128 and 127. The steps from 64 to 63 and
    // from 128 to 127 go back over a block boundary, where a wrong division into block and row
    // would show.
    const Move moves[] = {
        {"first", [](int) { return 0; }},
        {"last", [](int) { return rows - 1; }},
        {"absolute 65", [](int) { return 64; }},
        {"prior", [](int current) { return current - 1; }},
        {"relative +130", [](int current) { return current + 130; }},
        {"relative -100", [](int current) { return current - 100; }},
        {"absolute 129", [](int) { return 128; }},
        {"prior", [](int current) { return current - 1; }},
    };
    for (const Move& move : moves) {
        SCOPED_TRACE(move.name);
        // The position is kept by the caller, and relative moves are worked out from it. The
        // result set is just told where to go.
        position = move.target(position);
        set->setPosRowInSet(position);
        ASSERT_TRUE(set->getDataFromStaticCursor(1));
        // IDs start at 1 and positions at 0, so position 193 must load ID 194.
        EXPECT_EQ(sqlda.getInt(1), position + 1);
        int length = 0;
        // Seven characters are taken by count and not up to a terminator, as the column is a fixed
        // CHAR(1000). The comparison uses the first four, which are the same in all rows.
        std::string filler(sqlda.getText(2, length), 7);
        EXPECT_EQ(filler.substr(0, 4), "row ");
    }

    // Loading never writes the store: a row changed in the buffer is loaded again unchanged.
    set->setPosRowInSet(70);
    ASSERT_TRUE(set->getDataFromStaticCursor(1));
    // Overwrites the ID in the row buffer only. Loading position 70 again has to bring back 71
    // from the store.
    sqlda.updateInt(1, -1);
    ASSERT_TRUE(set->getDataFromStaticCursor(1));
    EXPECT_EQ(sqlda.getInt(1), 71);

    // Outside the stored rows nothing is loaded.
    for (int outside : {rows, rows + 5, -1}) {
        // The position one past the end, one far beyond and a negative one are accepted here; the
        // refusal comes as false when the row is loaded.
        set->setPosRowInSet(outside);
        EXPECT_FALSE(set->getDataFromStaticCursor(1)) << outside;
    }

    // Reading on from a position crosses the block boundary.
    set->setCurrentRowInBufferStaticCursor(62);
    for (int id = 63; id <= 66; ++id) {
        set->copyNextSqldaFromBufferStaticCursor();
        EXPECT_EQ(sqlda.getInt(1), id);
    }
}

TEST_F(StaticCursorTest, EmptyAndShortResults)
{
    IscStatement* empty = wideRows(0);
    ResultSetHolder none(empty->getResultSet());
    // An empty result is a successful read with a count of 0, not an error. Position 0 is then
    // already outside the stored rows.
    EXPECT_TRUE(none->readStaticCursor());
    EXPECT_EQ(none->getCountRowsStaticCursor(), 0);
    none->setPosRowInSet(0);
    EXPECT_FALSE(none->getDataFromStaticCursor(1));

    intRows("select id from three", 1, 3);
    IscStatement* three = prepared("select id from three");
    three->execute();
    ResultSetHolder set(three->getResultSet());
    EXPECT_TRUE(set->readStaticCursor());
    EXPECT_EQ(set->getCountRowsStaticCursor(), 3);
    // After the read the buffer holds the first row, not the last one fetched.
    EXPECT_EQ(three->outputSqlda.getInt(1), 1);
    // The store stays readable after the result set is closed.
    set->close();
    // Position 2 is the last of the three rows. It can still be loaded because the store does not
    // depend on the open cursor.
    set->setPosRowInSet(2);
    EXPECT_TRUE(set->getDataFromStaticCursor(1));
    EXPECT_EQ(three->outputSqlda.getInt(1), 3);
}

TEST_F(StaticCursorTest, FailedFetchEndsTheReadWithTheBufferRestored)
{
    StatementScript script(client(), "select id from t");
    script.column(ISC_SQL_LONG + 1, 0, 0, 4, "ID", "T");
    for (int i = 1; i <= 10; ++i)
        script.row({std::to_string(i).c_str()});
    // The error comes after some of the ten rows were read, so it hits in the middle of filling
    // the store.
    script.fetchError(6, {isc_arg_gds, isc_lock_conflict, isc_arg_end});
    IscStatement* select = prepared("select id from t");
    select->execute();
    ResultSetHolder set(select->getResultSet());
    SQLError error = expectSqlError([&] { set->readStaticCursor(); });
    EXPECT_EQ(error.getQmcode(), isc_lock_conflict);
    Sqlda& sqlda = select->outputSqlda;
    XSQLVAR* var = sqlda.Var(1);
    // Both pointers of the column must lie in the statement's own row buffer again, at their
    // regular offsets. Otherwise a later fetch would write to a place the getters do not read. Var
    // counts columns from 1, offsetSqldata from 0.
    EXPECT_EQ(var->sqldata, sqlda.buffer + sqlda.offsetSqldata[0]);
    EXPECT_EQ(reinterpret_cast<char*>(var->sqlind), sqlda.buffer + sqlda.indicatorsOffset);
}

// Metadata.

TEST_F(ResultSetTest, MetadataFaceDescribesTheDescribedColumns)
{
    IscStatement* select = typesSelect();
    ResultSetHolder set(select->getResultSet());
    StatementMetaData* meta = set->getMetaData();
    ASSERT_EQ(meta->getColumnCount(), 19);
    // A text blob's sqlscale holds its character set; its scale is not asserted.
    const int noScale = -1000;
    // The codes are those of ODBC. The type is what the column was declared as, the real type how
    // it is stored: the NUMERIC in column 6 reports 2 but is kept as a SMALLINT, 5, and the
    // DECIMAL in column 9 reports 3 over a BIGINT, -5.
    struct Case {
        int column;
        int type;
        int realType;
        int precision;
        int scale;
        bool nullable;
        bool searchable;
        int blobOrArray;
        const char* typeName;
    };
    // Precision counts characters for text and for times: the CHAR(5) gives 5 although it takes 20
    // bytes, "13:14:15.1234" gives 13, and a date, a blank and such a time give 24. The scale is
    // the number of decimals, positive here although the server describes it as negative.
    const Case cases[] = {
        {1, 5, 5, 5, 0, true, true, 0, "SMALLINT"},
        {2, 4, 4, 10, 0, false, true, 0, "INTEGER"},
        {6, 2, 5, 4, 2, true, true, 0, "NUMERIC"},
        {9, 3, -5, 18, 3, true, true, 0, "DECIMAL"},
        {10, -8, -8, 5, 0, true, true, 0, "CHAR"},
        {12, 12, 12, 10, 0, true, true, 0, "VARCHAR"},
        {15, 92, 92, 13, 4, true, true, 0, "TIME"},
        {16, 93, 93, 24, 4, true, true, 0, "TIMESTAMP"},
        {17, -1, -1, 2147483647, noScale, true, false, 520, "BLOB SUB_TYPE TEXT"},
        {18, -4, -4, 2147483647, 0, true, false, 520, "BLOB SUB_TYPE 0"},
        {19, -7, -7, 1, 0, true, true, 0, "BOOLEAN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        // Filled by the call below as its second result, so it is compared only afterwards.
        int realType = 0;
        EXPECT_EQ(meta->getColumnType(c.column, realType), c.type);
        EXPECT_EQ(realType, c.realType);
        EXPECT_EQ(meta->getPrecision(c.column), c.precision);
        if (c.scale != noScale) {
            EXPECT_EQ(meta->getScale(c.column), c.scale);
        }
        EXPECT_EQ(meta->isNullable(c.column), c.nullable);
        EXPECT_EQ(meta->isSearchable(c.column), c.searchable);
        EXPECT_EQ(meta->isBlobOrArray(c.column), c.blobOrArray);
        EXPECT_STREQ(meta->getColumnTypeName(c.column), c.typeName);
        EXPECT_STREQ(meta->getSqlTypeName(c.column), c.typeName);
        // The table name comes from the described columns, not from the SQL text, which selects
        // from a table called types.
        EXPECT_STREQ(meta->getTableName(c.column), "ALLTYPES");
        EXPECT_STREQ(meta->getSchemaName(c.column), "");
        EXPECT_STREQ(meta->getCatalogName(c.column), "");
        EXPECT_TRUE(meta->isSigned(c.column));
        EXPECT_FALSE(meta->isReadOnly(c.column));
    }
    EXPECT_STREQ(meta->getColumnName(11), "C_VCHAR");
    EXPECT_STREQ(meta->getColumnLabel(11), "C_VCHAR");
    // The conversion functions are chosen by the character set of the column; both directions have
    // to belong to the same set.
    EXPECT_EQ(meta->getAdressMbsToWcs(11), &utf8_mbstowcs);
    EXPECT_EQ(meta->getAdressWcsToMbs(11), &utf8_wcstombs);
    // A text blob's character set is its scale (UTF8), not its sub-type (1, OCTETS).
    EXPECT_EQ(meta->getAdressMbsToWcs(17), &utf8_mbstowcs);
    EXPECT_EQ(meta->getAdressWcsToMbs(17), &utf8_wcstombs);
    EXPECT_EQ(meta->objectVersion(), 1);
    // The neighbours of the valid range 1 to 19. The index is checked here too, with an exception
    // and not a default type.
    for (int index : {0, 20}) {
        int realType = 0;
        SQLError error = expectSqlError([&] { meta->getColumnType(index, realType); });
        EXPECT_EQ(error.getSqlcode(), STATE_ERROR) << index;
    }
}

TEST_F(ResultSetTest, TransferObjectsForBlobColumnsOnly)
{
    IscStatement* select = typesSelect();
    ResultSetHolder set(select->getResultSet());
    StatementMetaData* meta = set->getMetaData();

    Blob* blob = nullptr;
    // The pointer is passed by reference and filled with a new object, which the caller then owns
    // and has to release.
    meta->createBlobDataTransfer(17, blob);
    ASSERT_NE(blob, nullptr);
    IscBlob* transfer = static_cast<IscBlob*>(blob);
    EXPECT_TRUE(transfer->isClob());
    EXPECT_EQ(transfer->statement, select);
    // The object only knows its statement and column so far; no content has been read for it.
    EXPECT_FALSE(transfer->fetched);

    // A blob passed in is released and an INTEGER column gives none.
    blob->addRef();
    // The extra reference taken just before keeps the object alive for the test, so the count of 1
    // below proves that the call gave up exactly one reference.
    meta->createBlobDataTransfer(2, blob);
    EXPECT_EQ(blob, nullptr);
    EXPECT_EQ(transfer->useCount, 1);
    transfer->release();

    HeadSqlVar* head = nullptr;
    // Gives two things at once: a blob object for a BLOB column and a head through which the
    // caller reaches the column's data pointer.
    meta->getSqlData(18, blob, head);
    ASSERT_NE(head, nullptr);
    ASSERT_NE(blob, nullptr);
    EXPECT_TRUE(blob->isBlob());
    // The head refers to the data in the statement's own row buffer, not to a copy.
    EXPECT_EQ(head->getSqlData(), select->outputSqlda.Var(18)->sqldata);
    // A second request replaces both.
    meta->getSqlData(2, blob, head);
    EXPECT_EQ(blob, nullptr);
    EXPECT_EQ(head->getSqlData(), select->outputSqlda.Var(2)->sqldata);
    // Only the head is left to release, since the blob pointer is already null for the INTEGER
    // column.
    head->release();
}

// Operations of the interface that have no implementation must throw a uniform error, so that a
// caller does not take a default result for a real answer.
TEST_F(ResultSetTest, UnsupportedOperationsSayNotYetImplemented)
{
    intRows("select id from t", 1, 1);
    IscStatement* select = prepared("select id from t");
    select->execute();
    ResultSetHolder holder(select->getResultSet());
    IscResultSet* s = holder.get();
    const std::vector<std::function<void()>> operations = {
        [&] { s->getCursorName(); },     [&] { s->isFirst(); },
        [&] { s->isLast(); },            [&] { s->first(); },
        [&] { s->last(); },              [&] { s->getRow(); },
        [&] { s->absolute(1); },         [&] { s->relative(1); },
        [&] { s->previous(); },          [&] { s->setFetchDirection(1); },
        [&] { s->getFetchDirection(); }, [&] { s->getFetchSize(); },
        [&] { s->getType(); },           [&] { s->rowUpdated(); },
        [&] { s->rowInserted(); },       [&] { s->rowDeleted(); },
        [&] { s->updateNull(1); },       [&] { s->updateLong(1, 1); },
        [&] { s->updateBlob(1, nullptr); }, [&] { s->updateInt("ID", 1); },
        [&] { s->updateString("ID", "x"); }, [&] { s->insertRow(); },
        [&] { s->moveToCurrentRow(); },  [&] { s->getStatement(); },
    };
    // The index is added to the failure output because the operations carry no names of their own.
    for (size_t i = 0; i < operations.size(); ++i) {
        SQLError error = expectSqlError(operations[i]);
        EXPECT_EQ(error.getSqlcode(), NOT_IMPLEMENTED) << i;
        EXPECT_STREQ(error.getText(), "not yet implemented") << i;
    }
    // This one has a text of its own, so it is checked apart from the list.
    SQLError html = expectSqlError([&] { s->genHTML("", "", 0); });
    EXPECT_STREQ(html.getText(), "function is not implemented");

    // True before any row was fetched. The two calls that follow only set position marks, which
    // the matching queries then report.
    EXPECT_TRUE(s->isBeforeFirst());
    s->afterLast();
    EXPECT_TRUE(s->isAfterLast());
    s->currRowsetStart();
    EXPECT_TRUE(s->isCurrRowsetStart());
    EXPECT_EQ(*s->getSqlDataOffsetPtr(), 0);
    // The offset is added to data addresses, so it must be as wide as a pointer; in a 64-bit build
    // a four-byte one would be read and written past its end.
    EXPECT_EQ(sizeof(*s->getSqlDataOffsetPtr()), sizeof(void*));
}

}  // namespace
