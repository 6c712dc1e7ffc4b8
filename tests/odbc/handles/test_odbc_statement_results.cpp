// Statement results through the statement handle: column binding and its refusals, forward
// rowsets row-wise and column-wise with bind offsets and a last partial rowset, row status
// entries, bookmarks, SQL_ATTR_MAX_ROWS, scrolling over the static cursor, SQLGetData and
// SQLSetPos. Rows come from the test client library's statement scripts.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "odbc/handles/OdbcStatement.h"
#include "tests/support/OdbcHandleTestSupport.h"

using namespace handletest;
using testclient::StatementScript;

namespace {

// Equals what memset with fill leaves in an 8-byte SQLLEN, so an indicator can be prefilled either
// way and compared with the same constant. It has to change together with fill.
constexpr SQLLEN filledLength = static_cast<SQLLEN>(0xABABABABABABABABull);

// The tests share one pattern: script the rows, execute the same statement text, set attributes
// and bind buffers, then fetch and compare. Buffers are prefilled with a known pattern, so a cell
// that was not written can be told from one that was.
class StatementResults : public OdbcHandleTest {
protected:
    // "select id, s from t": INTEGER id = 1..rows, SMALLINT s = 10 x id (NULL for every
    // fifth row).
    void scriptRows(int rows, const char* text = "select id, s from t")
    {
        // The text ties the script to the statement, and its default matches the default of
        // executed() and staticCursor(). A test that passes its own text must use the same one in
        // both places.
        StatementScript script(client(), text);
        // In Firebird type codes the low bit marks a column as nullable, hence the + 1; S needs it
        // because every fifth row holds NULL.
        script.column(ISC_SQL_LONG + 1, 0, 0, 4, "ID", "T")
            .column(ISC_SQL_SHORT + 1, 0, 0, 2, "S", "T");
        for (int row = 1; row <= rows; ++row) {
            std::string id = std::to_string(row);
            std::string s = std::to_string(10 * row);
            // A null pointer stands for SQL NULL. Row 5 is therefore {"5", NULL} and row 4 is
            // {"4", "40"}.
            script.row({id.c_str(), row % 5 == 0 ? nullptr : s.c_str()});
        }
    }

    // A gtest ASSERT can only be used in a function returning void, so a failed execution is
    // recorded by EXPECT and the statement is still returned. The cursor keeps its default
    // forward-only type.
    OdbcStatement* executed(const char* text = "select id, s from t")
    {
        OdbcStatement* stmt = statement();
        EXPECT_EQ(SQL_SUCCESS, stmt->sqlExecDirect(sql(text), SQL_NTS)) << firstMessage(*stmt);
        return stmt;
    }

    // The cursor type is chosen before execution because ODBC does not let it change while a
    // cursor is open. Tests that scroll or fetch by bookmark start here.
    OdbcStatement* staticCursor(const char* text = "select id, s from t")
    {
        OdbcStatement* stmt = statement();
        EXPECT_EQ(SQL_SUCCESS, stmt->sqlSetStmtAttr(SQL_ATTR_CURSOR_TYPE,
                                                    reinterpret_cast<SQLPOINTER>(SQL_CURSOR_STATIC),
                                                    0));
        EXPECT_EQ(SQL_SUCCESS, stmt->sqlExecDirect(sql(text), SQL_NTS)) << firstMessage(*stmt);
        return stmt;
    }

    // ODBC passes integer attributes in the pointer argument itself, hence the cast. The ASSERT
    // leaves only this helper when it fails; the calling test goes on.
    static void setAttr(OdbcStatement* stmt, int attribute, SQLULEN value)
    {
        ASSERT_EQ(SQL_SUCCESS,
                  stmt->sqlSetStmtAttr(attribute, reinterpret_cast<SQLPOINTER>(value), 0));
    }
    // Here the address itself is the attribute. The statement goes back to it on later fetches, so
    // the variable must outlive them, and changing it between fetches has an effect, as the bind
    // offset tests rely on.
    static void setPointer(OdbcStatement* stmt, int attribute, void* pointer)
    {
        ASSERT_EQ(SQL_SUCCESS, stmt->sqlSetStmtAttr(attribute, pointer, 0));
    }
};

// --- refusals ---

TEST_F(StatementResults, FetchAndGetDataNeedAResultSet)
{
    // Nothing has been executed on this handle, so there is no cursor and the calls fail with
    // 24000, invalid cursor state.
    OdbcStatement* stmt = statement();
    EXPECT_EQ(SQL_ERROR, stmt->sqlFetch());
    EXPECT_EQ(States{"24000"}, states(*stmt));
    EXPECT_EQ(SQL_ERROR, stmt->sqlFetchScroll(SQL_FETCH_NEXT, 0));
    EXPECT_EQ(States{"24000"}, states(*stmt));
    SQLINTEGER value;
    SQLLEN indicator;
    EXPECT_EQ(SQL_ERROR, stmt->sqlGetData(1, SQL_C_SLONG, &value, 4, &indicator));
    EXPECT_EQ(States{"24000"}, states(*stmt));
    EXPECT_EQ(SQL_ERROR, stmt->sqlSetPos(1, SQL_POSITION, SQL_LOCK_NO_CHANGE));
}

TEST_F(StatementResults, BindColRefusals)
{
    scriptRows(3);
    OdbcStatement* stmt = executed();
    SQLINTEGER value;
    SQLLEN indicator;
    // One refused binding and its expected SQLSTATE; a null message skips the text check. The
    // result has two columns, so -1 and 3 lie just outside the valid numbers 0 to 2, where 0 is
    // the bookmark column.
    struct Case {
        int column;
        int type;
        SQLLEN length;
        const char* state;
        const char* message;
    } cases[] = {
        {-1, SQL_C_SLONG, 4, "07009", nullptr},
        {3, SQL_C_SLONG, 4, "07009", nullptr},
        {1, 6, 4, "HY003", "Invalid application buffer type (6)"},
        {1, 12, 4, "HY003", "Invalid application buffer type (12)"},
        {1, SQL_C_SLONG, -1, "HY090", nullptr},
        // A pair without a conversion is refused when bound.
        {1, SQL_C_TYPE_DATE, 6, "07006", nullptr},
        {2, SQL_C_GUID, 16, "07006", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        SCOPED_TRACE(c.type);
        // Every case offers the same value and indicator, so the single fetch after the loop shows
        // for all of them that no refused binding was kept.
        EXPECT_EQ(SQL_ERROR, stmt->sqlBindCol(c.column, c.type, &value, c.length, &indicator));
        EXPECT_EQ(States{c.state}, states(*stmt));
        if (c.message) {
            EXPECT_NE(std::string::npos, firstMessage(*stmt).find(c.message));
        }
    }
    // The refused binding left nothing behind: the fetch writes no cell.
    std::memset(&value, fill, sizeof value);
    // A successful fetch of a bound column would store 4 here, so the pattern surviving the fetch
    // proves that column 1 is not bound.
    indicator = filledLength;
    EXPECT_EQ(SQL_SUCCESS, stmt->sqlFetch());
    EXPECT_EQ(filledLength, indicator);
    // Scrolling a forward-only cursor is refused.
    EXPECT_EQ(SQL_ERROR, stmt->sqlFetchScroll(SQL_FETCH_PRIOR, 0));
    EXPECT_EQ(States{"HY106"}, states(*stmt));
    // Only positioning, on a row of the rowset.
    EXPECT_EQ(SQL_ERROR, stmt->sqlSetPos(2, SQL_POSITION, SQL_LOCK_NO_CHANGE));
    EXPECT_EQ(SQL_ERROR, stmt->sqlSetPos(1, SQL_UPDATE, SQL_LOCK_NO_CHANGE));
    // HY106 is still there from the refused scroll. HY107 comes from row 2, which is outside a
    // rowset of one row, and HYC00 from SQL_UPDATE. Other calls replace the earlier records, so
    // their tests see only their own states.
    EXPECT_EQ((States{"HY106", "HY107", "HYC00"}), states(*stmt)) << "SQLSetPos adds its records";
}

// --- forward rowsets ---

// Rowset size 10 over 25 rows: the third fetch delivers 5 rows, the fourth none.
TEST_F(StatementResults, ForwardRowsetsWithPartialLast)
{
    scriptRows(25);
    OdbcStatement* stmt = executed();
    SQLINTEGER ids[10];
    SQLLEN idIndicators[10];
    SQLUSMALLINT status[10];
    SQLULEN fetched = 77;
    // The rowset size and the two report cells are set after execution and apply from the next
    // fetch on.
    setAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, 10);
    setPointer(stmt, SQL_ATTR_ROW_STATUS_PTR, status);
    setPointer(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched);
    ASSERT_EQ(SQL_SUCCESS, stmt->sqlBindCol(1, SQL_C_SLONG, ids, 4, idIndicators));
    for (int pass = 0; pass < 3; ++pass) {
        // Refilling before each pass keeps values of the previous rowset from satisfying the
        // checks, and lets the last pass see which elements stayed untouched.
        std::memset(ids, fill, sizeof ids);
        std::memset(idIndicators, fill, sizeof idIndicators);
        std::memset(status, fill, sizeof status);
        ASSERT_EQ(SQL_SUCCESS, stmt->sqlFetch());
        // Two full rowsets take 20 of the 25 rows, which leaves 5 for the third.
        SQLULEN expected = pass < 2 ? 10 : 5;
        EXPECT_EQ(expected, fetched);
        for (SQLULEN row = 0; row < 10; ++row) {
            SCOPED_TRACE(row);
            if (row < expected) {
                // Ids run on across rowsets: pass 1, row 3 gives 1 * 10 + 3 + 1 = 14.
                EXPECT_EQ(static_cast<SQLINTEGER>(pass * 10 + row + 1), ids[row]);
                EXPECT_EQ(4, idIndicators[row]);
                EXPECT_EQ(SQL_ROW_SUCCESS, status[row]);
            } else {
                // Past the last delivered row the bound cells are left alone, but the status array
                // is still filled to the full rowset size with SQL_ROW_NOROW.
                EXPECT_EQ(filledLength, idIndicators[row]);
                EXPECT_EQ(SQL_ROW_NOROW, status[row]);
            }
        }
    }
    EXPECT_EQ(SQL_NO_DATA, stmt->sqlFetch());
    // The end of the result also resets the count, so an application that looks only at this cell
    // does not take the previous 5 for new rows.
    EXPECT_EQ(0u, fetched);
}

// Row-wise binding into an array of structs at a bind offset.
TEST_F(StatementResults, RowWiseBindingAtAnOffset)
{
    scriptRows(5);
    OdbcStatement* stmt = executed();
    // The stride between rows is sizeof(Row), padding included. With an 8-byte SQLLEN and usual
    // alignment that is 32 bytes, not the 22 bytes of the members.
    struct Row {
        SQLINTEGER id;
        SQLLEN idIndicator;
        SQLSMALLINT s;
        SQLLEN sIndicator;
    };
    Row rows[2][3];
    std::memset(rows, fill, sizeof rows);
    // The offset is in bytes and is added to each bound address. Row r of the rowset lands at
    // bound address + offset + r * sizeof(Row), so an offset of three structs turns rows[0][r]
    // into rows[1][r].
    SQLLEN offset = sizeof rows[0];  // into the second block
    setAttr(stmt, SQL_ATTR_ROW_BIND_TYPE, sizeof(Row));
    setAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, 3);
    setPointer(stmt, SQL_ATTR_ROW_BIND_OFFSET_PTR, &offset);
    // The bindings name the first block although the first fetch must write the second; only the
    // offset makes the difference.
    ASSERT_EQ(SQL_SUCCESS, stmt->sqlBindCol(1, SQL_C_SLONG, &rows[0][0].id, 4, &rows[0][0].idIndicator));
    ASSERT_EQ(SQL_SUCCESS, stmt->sqlBindCol(2, SQL_C_SSHORT, &rows[0][0].s, 2, &rows[0][0].sIndicator));
    ASSERT_EQ(SQL_SUCCESS, stmt->sqlFetch());
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(r + 1, rows[1][r].id);
        EXPECT_EQ(4, rows[1][r].idIndicator);
        EXPECT_EQ(10 * (r + 1), rows[1][r].s);
        EXPECT_EQ(2, rows[1][r].sIndicator);
    }
    // Comparing raw bytes rather than members also catches stray writes into the padding of the
    // first block.
    const unsigned char* first = reinterpret_cast<const unsigned char*>(rows[0]);
    for (size_t i = 0; i < sizeof rows[0]; ++i)
        ASSERT_EQ(fill, first[i]) << "the block before the offset was written at " << i;
    // Moving the offset moves the next rowset; the fifth row's s is NULL.
    offset = 0;
    ASSERT_EQ(SQL_SUCCESS, stmt->sqlFetch());
    // The offset is read at fetch time, so the same bindings now write rows 4 and 5 into the first
    // block without being bound again.
    EXPECT_EQ(4, rows[0][0].id);
    EXPECT_EQ(5, rows[0][1].id);
    EXPECT_EQ(SQL_NULL_DATA, rows[0][1].sIndicator);
    // This block still held the fill pattern, so the 0 was written by the fetch: a NULL clears the
    // value cell as well as setting the indicator.
    EXPECT_EQ(0, rows[0][1].s);
}

// Column-wise binding with a bind offset: each row still lands in its own element.
TEST_F(StatementResults, ColumnWiseBindingAtAnOffset)
{
    scriptRows(4);
    OdbcStatement* stmt = executed();
    // Three elements serve the rowset; the others are there to catch overruns and to receive the
    // shifted second rowset.
    SQLINTEGER ids[6];
    SQLLEN idIndicators[6];
    SQLSMALLINT s[6];
    SQLLEN sIndicators[6];
    std::memset(ids, fill, sizeof ids);
    std::memset(idIndicators, fill, sizeof idIndicators);
    std::memset(s, fill, sizeof s);
    std::memset(sIndicators, fill, sizeof sIndicators);
    SQLLEN offset = 0;
    setAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, 3);
    setPointer(stmt, SQL_ATTR_ROW_BIND_OFFSET_PTR, &offset);
    // The buffer length is 0, yet row r must land in ids[r]: for fixed-size C types the stride
    // comes from the type, 4 bytes here and 2 for SQL_C_SSHORT, not from the length argument.
    ASSERT_EQ(SQL_SUCCESS, stmt->sqlBindCol(1, SQL_C_SLONG, ids, 0, idIndicators));
    ASSERT_EQ(SQL_SUCCESS, stmt->sqlBindCol(2, SQL_C_SSHORT, s, 0, sIndicators));
    ASSERT_EQ(SQL_SUCCESS, stmt->sqlFetch());
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(r + 1, ids[r]);
        EXPECT_EQ(4, idIndicators[r]) << "the whole 8-byte indicator of row " << r;
        EXPECT_EQ(10 * (r + 1), s[r]);
        EXPECT_EQ(2, sIndicators[r]);
    }
    // The rowset has three rows, so the fourth indicator must still hold the pattern.
    EXPECT_EQ(filledLength, idIndicators[3]);
    // An offset of one element of the larger column moves the id array by one element.
    offset = 4;
    // Row 4 is the first row of this rowset and would go to ids[0]; 4 bytes further on is ids[1].
    // The one offset is in bytes and serves both bindings, so it is not one element for the 2-byte
    // column.
    ASSERT_EQ(SQL_SUCCESS, stmt->sqlFetch());
    EXPECT_EQ(4, ids[1]);
}

// The bookmark column after a forward fetch: each row's own number, in its own element, and
// nothing past the last delivered row.
TEST_F(StatementResults, BookmarksOfAForwardRowset)
{
    scriptRows(5);
    OdbcStatement* stmt = executed();
    setAttr(stmt, SQL_ATTR_USE_BOOKMARKS, SQL_UB_VARIABLE);
    setAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, 4);
    // One element more than the rowset size, so that the array has room behind the rowset.
    SQLINTEGER bookmarks[5];
    SQLLEN indicators[5];
    std::memset(bookmarks, fill, sizeof bookmarks);
    std::memset(indicators, fill, sizeof indicators);
    ASSERT_EQ(SQL_SUCCESS, stmt->sqlBindCol(0, SQL_C_VARBOOKMARK, bookmarks, 4, indicators));
    ASSERT_EQ(SQL_SUCCESS, stmt->sqlFetch());
    for (int r = 0; r < 4; ++r) {
        EXPECT_EQ(r + 1, bookmarks[r]);
        EXPECT_EQ(4, indicators[r]);
    }
    // bookmarks[1] holds 2 from the first rowset. Without the refill, a write past the single row
    // of the next rowset could not be told from that leftover.
    std::memset(bookmarks, fill, sizeof bookmarks);
    ASSERT_EQ(SQL_SUCCESS, stmt->sqlFetch());
    // A bookmark counts from the start of the result, not of the rowset, so the first row of the
    // second rowset has 5 rather than 1.
    EXPECT_EQ(5, bookmarks[0]);
    unsigned char past[4];
    // The element is copied out as bytes because the fill pattern is defined per byte, not as an
    // integer.
    std::memcpy(past, &bookmarks[1], 4);
    EXPECT_EQ(fill, past[0]) << "a bookmark was written past the last delivered row";
}

TEST_F(StatementResults, EightByteBookmarks)
{
    scriptRows(2);
    OdbcStatement* stmt = staticCursor();
    setAttr(stmt, SQL_ATTR_USE_BOOKMARKS, SQL_UB_VARIABLE);
    SQLULEN bookmark;
    SQLLEN indicator;
    // If only the low 4 bytes were written, the upper half would keep the pattern and the
    // comparison with 2 would fail.
    std::memset(&bookmark, fill, sizeof bookmark);
    ASSERT_EQ(SQL_SUCCESS, stmt->sqlBindCol(0, SQL_C_BOOKMARK, &bookmark, 8, &indicator));
    ASSERT_EQ(SQL_SUCCESS, stmt->sqlFetchScroll(SQL_FETCH_LAST, 0));
    EXPECT_EQ(2u, bookmark) << "all 8 bytes of the bookmark are written";
    EXPECT_EQ(8, indicator);
}

// A value that cannot be converted marks its row SQL_ROW_ERROR; a cut value
// SQL_ROW_SUCCESS_WITH_INFO; the other rows are delivered.
TEST_F(StatementResults, ConversionFailuresMarkTheirRows)
{
    // Scale -2 means the column holds hundredths in a 32-bit integer: 1.25 is 125, and the last
    // row is -2147483648, the smallest value that fits. The texts must keep to two decimals and
    // that range.
    StatementScript(client(), "select n from t")
        .column(ISC_SQL_LONG + 1, -2, 1, 4, "N", "T")
        .row({"1.25"})
        .row({"123456.78"})
        .row({"123.45"})
        .row({"-21474836.48"});
    OdbcStatement* stmt = executed("select n from t");
    // Six bytes per row hold five characters and the terminator. The length given to sqlBindCol is
    // also the distance between rows.
    char text[3][6];
    SQLLEN lengths[3];
    SQLUSMALLINT status[3];
    setAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, 3);
    setPointer(stmt, SQL_ATTR_ROW_STATUS_PTR, status);
    ASSERT_EQ(SQL_SUCCESS, stmt->sqlBindCol(1, SQL_C_CHAR, text, 6, lengths));
    // 1.25 fits; 123456.78 does not fit 5 characters; 123.45 is cut.
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, stmt->sqlFetch());
    EXPECT_STREQ("1.25", text[0]);
    EXPECT_EQ(SQL_ROW_SUCCESS, status[0]);
    // The whole part "123456" already needs six characters, so cutting would change the number and
    // the row fails with 22003. In 123.45 only a decimal digit is lost, which is a warning, 01004.
    EXPECT_EQ(SQL_ROW_ERROR, status[1]);
    EXPECT_STREQ("123.4", text[2]);
    // The indicator reports the full length of "123.45", not the five characters that were stored.
    EXPECT_EQ(6, lengths[2]);
    EXPECT_EQ(SQL_ROW_SUCCESS_WITH_INFO, status[2]);
    EXPECT_EQ((States{"22003", "01004"}), states(*stmt));
    SQLLEN row = 0;
    // Record 1 is the 22003 of the failed value. Row numbers count from 1 within the rowset, so
    // status[1] corresponds to row 2.
    ASSERT_EQ(SQL_SUCCESS, stmt->sqlGetDiagField(1, SQL_DIAG_ROW_NUMBER, &row, 0, nullptr));
    EXPECT_EQ(2, row);
    // A rowset whose every row failed is an error.
    EXPECT_EQ(SQL_ERROR, stmt->sqlFetch());
    // Only the fourth scripted row is left, and "-21474836" does not fit five characters. Missing
    // rows do not count as delivered, so one failed row makes the whole fetch an error.
    EXPECT_EQ(SQL_ROW_ERROR, status[0]);
    EXPECT_EQ(SQL_ROW_NOROW, status[1]);
}

// SQL_ATTR_MAX_ROWS limits the rows of the result whatever the binding and the rowset size.
TEST_F(StatementResults, MaxRowsLimitsTheResult)
{
    scriptRows(10);
    // The second value is a row-wise stride of 4 + 8 = 12 bytes: an id directly followed by its
    // indicator, without padding.
    const SQLULEN bindTypes[] = {SQL_BIND_BY_COLUMN, sizeof(SQLINTEGER) + sizeof(SQLLEN)};
    for (SQLULEN bindType : bindTypes) {
        SCOPED_TRACE(bindType);
        OdbcStatement* stmt = statement();
        // The limit is set before execution, on a new statement for each bind type, so nothing
        // carries over between passes.
        setAttr(stmt, SQL_ATTR_MAX_ROWS, 3);
        ASSERT_EQ(SQL_SUCCESS, stmt->sqlExecDirect(sql("select id, s from t"), SQL_NTS));
        setAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, 2);
        setAttr(stmt, SQL_ATTR_ROW_BIND_TYPE, bindType);
        SQLULEN fetched = 0;
        setPointer(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched);
        // One buffer serves both layouts. By column, ids start at 0 and indicators at 32; by row,
        // ids are at 0 and 12 and indicators at 4 and 16.
        alignas(8) char buffer[64];
        SQLINTEGER* ids = reinterpret_cast<SQLINTEGER*>(buffer);
        SQLLEN* indicators = reinterpret_cast<SQLLEN*>(buffer + 32);
        if (bindType != SQL_BIND_BY_COLUMN)
            indicators = reinterpret_cast<SQLLEN*>(buffer + sizeof(SQLINTEGER));
        ASSERT_EQ(SQL_SUCCESS, stmt->sqlBindCol(1, SQL_C_SLONG, ids, 4, indicators));
        ASSERT_EQ(SQL_SUCCESS, stmt->sqlFetch());
        // With a limit of 3 and a rowset of 2 the fetches deliver 2 rows, then 1, then none,
        // although 10 rows were scripted.
        EXPECT_EQ(2u, fetched);
        ASSERT_EQ(SQL_SUCCESS, stmt->sqlFetch());
        EXPECT_EQ(1u, fetched);
        EXPECT_EQ(3, ids[0]);
        EXPECT_EQ(SQL_NO_DATA, stmt->sqlFetch());
    }
}

// --- the static cursor ---

struct ScrollStep {
    // Passed to sqlFetchScroll unchecked, so a case can also hold an orientation that does not
    // exist and expect a refusal.
    int orientation;
    SQLLEN offset;
    SQLRETURN result;
    int firstId;        // id of the rowset's first row (0: none)
    // Expected in the rows-fetched cell unless the result is SQL_ERROR. It also splits the rowset:
    // ids are checked below this index and SQL_ROW_NOROW from it on. A firstId of 0 skips both
    // checks.
    SQLULEN fetched;
    const char* state;  // "" for none
};

// All steps of a case run on one statement, each from the position the one before it left.
// Inserting, removing or moving a step can change what the later ones must expect.
struct ScrollCase {
    const char* name;
    int rows;
    // At most 10, the size of the arrays in the test that receives the rowsets.
    SQLULEN rowsetSize;
    std::vector<ScrollStep> steps;
};

// Adds the parameter to the fixture, so the scripting and cursor helpers can be used in each
// scroll case.
class StaticScrolling : public StatementResults,
                        public ::testing::WithParamInterface<ScrollCase> {};

TEST_P(StaticScrolling, RowsetsFollowTheOrientations)
{
    const ScrollCase& c = GetParam();
    scriptRows(c.rows);
    OdbcStatement* stmt = staticCursor();
    SQLINTEGER ids[10];
    SQLLEN indicators[10];
    SQLUSMALLINT status[10];
    SQLULEN fetched = 0;
    setAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, c.rowsetSize);
    setPointer(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched);
    setPointer(stmt, SQL_ATTR_ROW_STATUS_PTR, status);
    ASSERT_EQ(SQL_SUCCESS, stmt->sqlBindCol(1, SQL_C_SLONG, ids, 4, indicators));
    int number = 0;
    for (const ScrollStep& step : c.steps) {
        SCOPED_TRACE("step " + std::to_string(++number));
        // Ids of the previous rowset are wiped so that a step that writes nothing cannot pass on
        // them. The status array is not refilled.
        std::memset(ids, fill, sizeof ids);
        EXPECT_EQ(step.result, stmt->sqlFetchScroll(step.orientation, step.offset));
        if (step.result != SQL_ERROR) {
            EXPECT_EQ(step.fetched, fetched);
        }
        std::vector<std::string> expectedStates;
        if (*step.state)
            expectedStates.push_back(step.state);
        // Compared for successful steps too: an empty expected list means that the call must leave
        // no record, not even one from an earlier step.
        EXPECT_EQ(expectedStates, states(*stmt));
        if (step.firstId == 0)
            continue;
        for (SQLULEN row = 0; row < step.fetched; ++row)
            EXPECT_EQ(step.firstId + static_cast<int>(row), ids[row]);
        for (SQLULEN row = step.fetched; row < c.rowsetSize; ++row)
            EXPECT_EQ(SQL_ROW_NOROW, status[row]);
    }
}

// Prior after the end gives the last full rowset: 7 - 3 + 1 = 5, or 8 - 3 + 1 = 6. Relative moves
// count from the first row of the rowset: 2 + 2 = 4, while 4 + 10 passes row 7 and ends after the
// result. A start before row 1 is moved to row 1 with 01S06 if the distance is within the rowset
// size, as for 2 - 2 = 0; from row 1 itself, -1 gives no data. Before the start, next gives row 1
// and relative 3 gives row 3.
const std::vector<ScrollCase> scrollCases = {
    {"seven rows by three", 7, 3,
     {{SQL_FETCH_FIRST, 0, SQL_SUCCESS, 1, 3, ""},
      {SQL_FETCH_NEXT, 0, SQL_SUCCESS, 4, 3, ""},
      {SQL_FETCH_NEXT, 0, SQL_SUCCESS, 7, 1, ""},
      {SQL_FETCH_NEXT, 0, SQL_NO_DATA, 0, 0, ""},
      {SQL_FETCH_PRIOR, 0, SQL_SUCCESS, 5, 3, ""},
      {SQL_FETCH_LAST, 0, SQL_SUCCESS, 5, 3, ""},
      {SQL_FETCH_ABSOLUTE, -1, SQL_SUCCESS, 5, 3, ""},
      {SQL_FETCH_ABSOLUTE, 0, SQL_NO_DATA, 0, 0, ""},
      {SQL_FETCH_NEXT, 0, SQL_SUCCESS, 1, 3, ""},
      {SQL_FETCH_ABSOLUTE, -9, SQL_NO_DATA, 0, 0, ""},
      {SQL_FETCH_ABSOLUTE, 2, SQL_SUCCESS, 2, 3, ""},
      {SQL_FETCH_RELATIVE, 2, SQL_SUCCESS, 4, 3, ""},
      {SQL_FETCH_RELATIVE, 10, SQL_NO_DATA, 0, 0, ""},
      {SQL_FETCH_PRIOR, 0, SQL_SUCCESS, 5, 3, ""},
      {SQL_FETCH_ABSOLUTE, 8, SQL_NO_DATA, 0, 0, ""},
      {SQL_FETCH_FIRST, 0, SQL_SUCCESS, 1, 3, ""},
      {SQL_FETCH_PRIOR, 0, SQL_NO_DATA, 0, 0, ""},
      {SQL_FETCH_NEXT, 0, SQL_SUCCESS, 1, 3, ""},
      {7, 0, SQL_ERROR, 0, 0, "HY106"}}},
    {"before the first rowset", 7, 10,
     {{SQL_FETCH_ABSOLUTE, -8, SQL_SUCCESS_WITH_INFO, 1, 7, "01S06"}}},
    {"after the end, prior gives the last rowset", 8, 3,
     {{SQL_FETCH_FIRST, 0, SQL_SUCCESS, 1, 3, ""},
      {SQL_FETCH_NEXT, 0, SQL_SUCCESS, 4, 3, ""},
      {SQL_FETCH_NEXT, 0, SQL_SUCCESS, 7, 2, ""},
      {SQL_FETCH_NEXT, 0, SQL_NO_DATA, 0, 0, ""},
      {SQL_FETCH_PRIOR, 0, SQL_SUCCESS, 6, 3, ""}}},
    {"relative before the first row", 7, 3,
     {{SQL_FETCH_ABSOLUTE, 2, SQL_SUCCESS, 2, 3, ""},
      {SQL_FETCH_RELATIVE, -2, SQL_SUCCESS_WITH_INFO, 1, 3, "01S06"},
      {SQL_FETCH_RELATIVE, -1, SQL_NO_DATA, 0, 0, ""},
      {SQL_FETCH_RELATIVE, 3, SQL_SUCCESS, 3, 3, ""}}},
    {"an empty result", 0, 3,
     {{SQL_FETCH_FIRST, 0, SQL_NO_DATA, 0, 0, ""},
      {SQL_FETCH_LAST, 0, SQL_NO_DATA, 0, 0, ""},
      {SQL_FETCH_NEXT, 0, SQL_NO_DATA, 0, 0, ""}}},
};

INSTANTIATE_TEST_SUITE_P(Orientations, StaticScrolling, ::testing::ValuesIn(scrollCases),
                         [](const ::testing::TestParamInfo<ScrollCase>& info) {
                             // gtest accepts only letters, digits and underscores in these names,
                             // so "an empty result" becomes "an_empty_result". The names must stay
                             // distinct after the replacement, or gtest rejects the suite.
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

TEST_F(StatementResults, FetchByBookmark)
{
    scriptRows(7);
    OdbcStatement* stmt = staticCursor();
    SQLINTEGER ids[3];
    SQLLEN indicators[3];
    setAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, 3);
    setAttr(stmt, SQL_ATTR_USE_BOOKMARKS, SQL_UB_VARIABLE);
    ASSERT_EQ(SQL_SUCCESS, stmt->sqlBindCol(1, SQL_C_SLONG, ids, 4, indicators));
    // No bookmark pointer in an ODBC 3 application.
    EXPECT_EQ(SQL_ERROR, stmt->sqlFetchScroll(SQL_FETCH_BOOKMARK, 0));
    EXPECT_EQ(States{"HY111"}, states(*stmt));
    // A variable-length bookmark is the 4-byte row number, as the bookmark tests above read it, so
    // one can be made by hand without fetching it first.
    SQLINTEGER bookmark = 4;
    setPointer(stmt, SQL_ATTR_FETCH_BOOKMARK_PTR, &bookmark);
    ASSERT_EQ(SQL_SUCCESS, stmt->sqlFetchScroll(SQL_FETCH_BOOKMARK, 0));
    EXPECT_EQ(4, ids[0]);
    // The offset counts from the bookmarked row, not from the current rowset: 4 - 2 = 2. The +4
    // below gives row 8 of 7, hence no data.
    ASSERT_EQ(SQL_SUCCESS, stmt->sqlFetchScroll(SQL_FETCH_BOOKMARK, -2));
    EXPECT_EQ(2, ids[0]);
    EXPECT_EQ(SQL_NO_DATA, stmt->sqlFetchScroll(SQL_FETCH_BOOKMARK, 4));
}

// SQLSetPos positions within the rowset in hand; SQLGetData reads that row, and the next
// scroll goes on from the rowset.
TEST_F(StatementResults, SetPosThenGetData)
{
    scriptRows(7);
    OdbcStatement* stmt = staticCursor();
    setAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, 3);
    setAttr(stmt, SQL_ATTR_USE_BOOKMARKS, SQL_UB_VARIABLE);
    // The rowset is rows 3 to 5 and no column is bound, so the values below can only come from
    // sqlGetData.
    ASSERT_EQ(SQL_SUCCESS, stmt->sqlFetchScroll(SQL_FETCH_ABSOLUTE, 3));
    SQLINTEGER id = 0;
    SQLLEN indicator = 0;
    // A fetch leaves the cursor on the first row of its rowset, so without sqlSetPos this reads
    // row 3.
    ASSERT_EQ(SQL_SUCCESS, stmt->sqlGetData(1, SQL_C_SLONG, &id, 4, &indicator));
    EXPECT_EQ(3, id);
    // Row numbers count from 1 within the rowset, so 2 means result row 3 + 1 = 4. The bookmark
    // read below agrees with it.
    ASSERT_EQ(SQL_SUCCESS, stmt->sqlSetPos(2, SQL_POSITION, SQL_LOCK_NO_CHANGE));
    ASSERT_EQ(SQL_SUCCESS, stmt->sqlGetData(1, SQL_C_SLONG, &id, 4, &indicator));
    EXPECT_EQ(4, id);
    SQLINTEGER bookmark = 0;
    ASSERT_EQ(SQL_SUCCESS, stmt->sqlGetData(0, SQL_C_VARBOOKMARK, &bookmark, 4, &indicator));
    EXPECT_EQ(4, bookmark);
    // The result has a fourth row after row 3, but the rowset has only three rows, and positioning
    // does not fetch.
    EXPECT_EQ(SQL_ERROR, stmt->sqlSetPos(4, SQL_POSITION, SQL_LOCK_NO_CHANGE));
    EXPECT_EQ(States{"HY107"}, states(*stmt));
    SQLINTEGER ids[3];
    SQLLEN indicators[3];
    ASSERT_EQ(SQL_SUCCESS, stmt->sqlBindCol(1, SQL_C_SLONG, ids, 4, indicators));
    ASSERT_EQ(SQL_SUCCESS, stmt->sqlFetchScroll(SQL_FETCH_NEXT, 0));
    // The next rowset starts at 3 + 3 = 6. Had the move to row 4 shifted the rowset, it would have
    // started at 7.
    EXPECT_EQ(6, ids[0]);
}

// SQL_ATTR_RETRIEVE_DATA off: the static cursor positions and reports no rows; the forward
// cursor passes its rows; only the bookmark is written.
TEST_F(StatementResults, RetrieveDataOff)
{
    scriptRows(5);
    OdbcStatement* scroll = staticCursor();
    setAttr(scroll, SQL_ATTR_RETRIEVE_DATA, SQL_RD_OFF);
    setAttr(scroll, SQL_ATTR_USE_BOOKMARKS, SQL_UB_VARIABLE);
    // Starts at a value the test never expects, so the later 0 must have been written by the
    // fetch.
    SQLULEN fetched = 9;
    setPointer(scroll, SQL_ATTR_ROWS_FETCHED_PTR, &fetched);
    SQLINTEGER id;
    SQLLEN indicator;
    SQLINTEGER bookmark = 0;
    SQLLEN bookmarkIndicator = 0;
    std::memset(&id, fill, sizeof id);
    indicator = filledLength;
    ASSERT_EQ(SQL_SUCCESS, scroll->sqlBindCol(1, SQL_C_SLONG, &id, 4, &indicator));
    ASSERT_EQ(SQL_SUCCESS, scroll->sqlBindCol(0, SQL_C_VARBOOKMARK, &bookmark, 4, &bookmarkIndicator));
    ASSERT_EQ(SQL_SUCCESS, scroll->sqlFetchScroll(SQL_FETCH_ABSOLUTE, 4));
    EXPECT_EQ(0u, fetched);
    // The bookmark shows that the cursor did reach row 4, although no row is counted and column 1
    // keeps its pattern.
    EXPECT_EQ(4, bookmark);
    EXPECT_EQ(filledLength, indicator);

    OdbcStatement* forward = executed();
    setAttr(forward, SQL_ATTR_RETRIEVE_DATA, SQL_RD_OFF);
    setAttr(forward, SQL_ATTR_ROW_ARRAY_SIZE, 2);
    setPointer(forward, SQL_ATTR_ROWS_FETCHED_PTR, &fetched);
    SQLINTEGER ids[2];
    SQLLEN indicators[2] = {filledLength, filledLength};
    ASSERT_EQ(SQL_SUCCESS, forward->sqlBindCol(1, SQL_C_SLONG, ids, 4, indicators));
    ASSERT_EQ(SQL_SUCCESS, forward->sqlFetch());
    ASSERT_EQ(SQL_SUCCESS, forward->sqlFetch());
    // Unlike the static cursor, the forward cursor counts the rows it passes. Five rows by two
    // give 2, 2 and 1, and then no data.
    EXPECT_EQ(2u, fetched);
    EXPECT_EQ(filledLength, indicators[0]);
    ASSERT_EQ(SQL_SUCCESS, forward->sqlFetch());
    EXPECT_EQ(1u, fetched);
    EXPECT_EQ(SQL_NO_DATA, forward->sqlFetch());
}

// SQLExtendedFetch reports through its own cells, and the application's cells stay its own.
TEST_F(StatementResults, ExtendedFetchUsesItsOwnCells)
{
    scriptRows(4);
    OdbcStatement* stmt = executed();
    SQLULEN attributeCount = 99;
    // Values that no fetch here produces, so any write to the attribute cells by sqlExtendedFetch
    // would show.
    SQLUSMALLINT attributeStatus[3] = {7, 7, 7};
    setPointer(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &attributeCount);
    setPointer(stmt, SQL_ATTR_ROW_STATUS_PTR, attributeStatus);
    setAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, 3);
    SQLINTEGER ids[3];
    SQLLEN indicators[3];
    ASSERT_EQ(SQL_SUCCESS, stmt->sqlBindCol(1, SQL_C_SLONG, ids, 4, indicators));
    SQLULEN count = 0;
    SQLUSMALLINT status[3];
    ASSERT_EQ(SQL_SUCCESS, stmt->sqlExtendedFetch(SQL_FETCH_NEXT, 0, &count, status));
    EXPECT_EQ(3u, count);
    EXPECT_EQ(SQL_ROW_SUCCESS, status[2]);
    EXPECT_EQ(99u, attributeCount);
    EXPECT_EQ(7, attributeStatus[0]);
    // The plain fetch continues behind the three rows already delivered and reports row 4 through
    // the attribute cells, which were still registered all along.
    ASSERT_EQ(SQL_SUCCESS, stmt->sqlFetch());
    EXPECT_EQ(1u, attributeCount);
    EXPECT_EQ(SQL_ROW_NOROW, attributeStatus[1]);
}

// --- SQLGetData ---

TEST_F(StatementResults, GetDataOfTheRowInHand)
{
    scriptRows(5);
    OdbcStatement* stmt = executed();
    SQLINTEGER id = 0;
    SQLLEN indicator = 0;
    EXPECT_EQ(SQL_ERROR, stmt->sqlGetData(1, SQL_C_SLONG, &id, 4, &indicator));
    EXPECT_EQ(States{"24000"}, states(*stmt)) << "no row fetched yet";
    ASSERT_EQ(SQL_SUCCESS, stmt->sqlFetch());
    ASSERT_EQ(SQL_SUCCESS, stmt->sqlGetData(2, SQL_C_SLONG, &id, 4, &indicator));
    EXPECT_EQ(10, id);
    // The same column again, then with another type.
    ASSERT_EQ(SQL_SUCCESS, stmt->sqlGetData(2, SQL_C_SLONG, &id, 4, &indicator));
    // A fixed-size value can be read repeatedly. Only data delivered in pieces runs out with
    // SQL_NO_DATA, as GetDataInPieces shows.
    EXPECT_EQ(10, id);
    char text[8];
    ASSERT_EQ(SQL_SUCCESS, stmt->sqlGetData(2, SQL_C_CHAR, text, sizeof text, &indicator));
    EXPECT_STREQ("10", text);
    EXPECT_EQ(2, indicator);
    // The 8-byte variable leaves room whichever type is chosen. SQL_C_DEFAULT stores a 4-byte
    // integer in its first bytes, so the test copies those out instead of reading a double.
    double number = 0;
    ASSERT_EQ(SQL_SUCCESS, stmt->sqlGetData(1, SQL_C_DEFAULT, &number, 0, &indicator));
    // The default C type of an INTEGER column.
    SQLINTEGER asDefault;
    std::memcpy(&asDefault, &number, sizeof asDefault);
    EXPECT_EQ(1, asDefault);
    EXPECT_EQ(4, indicator);
    // This refusal and the next two leave the row in hand, and the fetches below go on from row 2.
    EXPECT_EQ(SQL_ERROR, stmt->sqlGetData(1, SQL_C_TYPE_DATE, text, sizeof text, &indicator));
    EXPECT_EQ(States{"07006"}, states(*stmt));
    EXPECT_EQ(SQL_ERROR, stmt->sqlGetData(3, SQL_C_SLONG, &id, 4, &indicator));
    EXPECT_EQ(States{"07009"}, states(*stmt));
    EXPECT_EQ(SQL_ERROR, stmt->sqlGetData(1, 6, &id, 4, &indicator));
    EXPECT_EQ(States{"HY003"}, states(*stmt));
    // Past the end no row is in hand.
    for (int row = 2; row <= 5; ++row)
        ASSERT_EQ(SQL_SUCCESS, stmt->sqlFetch());
    // Row 5 is the scripted NULL. The call succeeds and only the indicator tells, while id is not
    // checked.
    ASSERT_EQ(SQL_SUCCESS, stmt->sqlGetData(2, SQL_C_SLONG, &id, 4, &indicator));
    EXPECT_EQ(SQL_NULL_DATA, indicator);
    EXPECT_EQ(SQL_NO_DATA, stmt->sqlFetch());
    EXPECT_EQ(SQL_ERROR, stmt->sqlGetData(1, SQL_C_SLONG, &id, 4, &indicator));
    EXPECT_EQ(States{"24000"}, states(*stmt));
}

// A forward-only block cursor holds the last row of its rowset: SQLGetData reads it once
// SQLSetPos has positioned there, and refuses to pass another row off as it.
TEST_F(StatementResults, GetDataInAForwardBlock)
{
    scriptRows(5);
    OdbcStatement* stmt = executed();
    setAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, 3);
    ASSERT_EQ(SQL_SUCCESS, stmt->sqlFetch());
    SQLINTEGER id = 0;
    SQLLEN indicator = 0;
    // After the fetch the cursor is on row 1 of the block, but only row 3 is still held. The read
    // fails with HY109 instead of returning the wrong row.
    EXPECT_EQ(SQL_ERROR, stmt->sqlGetData(1, SQL_C_SLONG, &id, 4, &indicator));
    EXPECT_EQ(States{"HY109"}, states(*stmt));
    EXPECT_EQ(SQL_ERROR, stmt->sqlSetPos(1, SQL_POSITION, SQL_LOCK_NO_CHANGE));
    ASSERT_EQ(SQL_SUCCESS, stmt->sqlSetPos(3, SQL_POSITION, SQL_LOCK_NO_CHANGE));
    ASSERT_EQ(SQL_SUCCESS, stmt->sqlGetData(1, SQL_C_SLONG, &id, 4, &indicator));
    EXPECT_EQ(3, id);
    // The last, partial rowset: its last row is row 2.
    ASSERT_EQ(SQL_SUCCESS, stmt->sqlFetch());
    // Rows 4 and 5 form this rowset, so the row that can be read is number 2, with id 5.
    ASSERT_EQ(SQL_SUCCESS, stmt->sqlSetPos(2, SQL_POSITION, SQL_LOCK_NO_CHANGE));
    ASSERT_EQ(SQL_SUCCESS, stmt->sqlGetData(1, SQL_C_SLONG, &id, 4, &indicator));
    EXPECT_EQ(5, id);
}

// SQLGetData returns a long value in pieces: each call the next part with "01004" and the
// length still to come, then the last part, then SQL_NO_DATA; another row starts afresh.
TEST_F(StatementResults, GetDataInPieces)
{
    StatementScript(client(), "select v, b from texts")
        .column(ISC_SQL_VARYING + 1, 0, 0, 20, "V", "TEXTS")
        .column(ISC_SQL_VARYING + 1, 0, 1, 8, "B", "TEXTS")
        .row({"hello world", "abcdefg"})
        .row({"second", "xy"});
    OdbcStatement* stmt = executed("select v, b from texts");
    ASSERT_EQ(SQL_SUCCESS, stmt->sqlFetch());
    // The expected outcome of one sqlGetData call. length is what was still to come before that
    // call, without the terminator, not the number of characters stored.
    struct Piece {
        SQLRETURN result;
        const char* text;
        SQLLEN length;
    };
    // A 4-byte buffer takes 3 characters and a terminator, so the 11 characters leave 11, 8, 5 and
    // 2 to report. Sizes 11, 12 and 13 are one byte short, an exact fit and one byte spare.
    const struct {
        SQLLEN bufferLength;
        std::vector<Piece> pieces;
    } cases[] = {
        {4, {{SQL_SUCCESS_WITH_INFO, "hel", 11}, {SQL_SUCCESS_WITH_INFO, "lo ", 8},
             {SQL_SUCCESS_WITH_INFO, "wor", 5}, {SQL_SUCCESS, "ld", 2}}},
        {11, {{SQL_SUCCESS_WITH_INFO, "hello worl", 11}, {SQL_SUCCESS, "d", 1}}},
        {12, {{SQL_SUCCESS, "hello world", 11}}},
        {13, {{SQL_SUCCESS, "hello world", 11}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bufferLength);
        // A bound type change starts the column again.
        char scratch[4];
        SQLLEN ignored;
        // The previous case read the column to its end, so the next one would get SQL_NO_DATA at
        // once. Reading it as another type resets it, and the change back to SQL_C_CHAR starts
        // from the first character. The result does not matter and is not checked.
        stmt->sqlGetData(1, SQL_C_BINARY, scratch, 1, &ignored);
        for (const Piece& piece : c.pieces) {
            char text[16];
            std::memset(text, fill, sizeof text);
            SQLLEN length = filledLength;
            ASSERT_EQ(piece.result, stmt->sqlGetData(1, SQL_C_CHAR, text, c.bufferLength, &length));
            EXPECT_STREQ(piece.text, text);
            EXPECT_EQ(piece.length, length);
            // The byte just behind the announced buffer must keep the pattern. text has 16 bytes
            // and the largest buffer is 13, so the index stays inside the array.
            EXPECT_EQ(fill, static_cast<unsigned char>(text[c.bufferLength]));
        }
        char text[16];
        SQLLEN length;
        EXPECT_EQ(SQL_NO_DATA, stmt->sqlGetData(1, SQL_C_CHAR, text, c.bufferLength, &length));
    }
    // Bytes in pieces of 3.
    const char* parts[] = {"abc", "def", "g"};
    // Binary data has no terminator, so all 3 bytes of the buffer carry data: 7 bytes leave 7, 4
    // and 1.
    const SQLLEN remaining[] = {7, 4, 1};
    for (int k = 0; k < 3; ++k) {
        char bytes[4] = {};
        SQLLEN length = filledLength;
        SQLRETURN expected = k < 2 ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
        ASSERT_EQ(expected, stmt->sqlGetData(2, SQL_C_BINARY, bytes, 3, &length)) << k;
        EXPECT_EQ(std::string(parts[k]), std::string(bytes, std::strlen(parts[k])));
        EXPECT_EQ(remaining[k], length);
    }
    // The next row starts afresh.
    ASSERT_EQ(SQL_SUCCESS, stmt->sqlFetch());
    char text[4];
    SQLLEN length = 0;
    // Column 1 had been read to its end in the first row. Getting "sec" and the full length 6
    // shows that neither that state nor the old offset was kept.
    ASSERT_EQ(SQL_SUCCESS_WITH_INFO, stmt->sqlGetData(1, SQL_C_CHAR, text, 4, &length));
    EXPECT_STREQ("sec", text);
    EXPECT_EQ(6, length);
}

// Columns bound before the statement is prepared are bound when its columns are known.
TEST_F(StatementResults, BindingBeforeExecution)
{
    scriptRows(2);
    OdbcStatement* stmt = statement();
    SQLINTEGER id = 0;
    SQLLEN indicator = 0;
    char s[8];
    SQLLEN sLength = 0;
    // SQL_C_DEFAULT depends on the column type, which is unknown before the statement is prepared.
    // It is settled later and becomes a 4-byte integer for the INTEGER column.
    ASSERT_EQ(SQL_SUCCESS, stmt->sqlBindCol(1, SQL_C_DEFAULT, &id, 0, &indicator));
    ASSERT_EQ(SQL_SUCCESS, stmt->sqlBindCol(2, SQL_C_CHAR, s, sizeof s, &sLength));
    ASSERT_EQ(SQL_SUCCESS, stmt->sqlExecDirect(sql("select id, s from t"), SQL_NTS));
    ASSERT_EQ(SQL_SUCCESS, stmt->sqlFetch());
    EXPECT_EQ(1, id);
    EXPECT_STREQ("10", s);
    EXPECT_EQ(2, sLength);
    // The bindings survive closing the cursor and executing again; unbinding ends them.
    ASSERT_EQ(SQL_SUCCESS, stmt->sqlCloseCursor());
    ASSERT_EQ(SQL_SUCCESS, stmt->sqlExecDirect(sql("select id, s from t"), SQL_NTS));
    ASSERT_EQ(SQL_SUCCESS, stmt->sqlFetch());
    // The second row is needed because id already held 1 from the first run; only 2 proves that
    // the new execution wrote it.
    ASSERT_EQ(SQL_SUCCESS, stmt->sqlFetch());
    EXPECT_EQ(2, id);
    ASSERT_EQ(SQL_SUCCESS, stmt->sqlFreeStmt(SQL_UNBIND));
    ASSERT_EQ(SQL_SUCCESS, stmt->sqlCloseCursor());
    ASSERT_EQ(SQL_SUCCESS, stmt->sqlExecDirect(sql("select id, s from t"), SQL_NTS));
    // Cleared so that a binding that outlived SQL_UNBIND would show up as 1 after the fetch.
    id = 0;
    ASSERT_EQ(SQL_SUCCESS, stmt->sqlFetch());
    EXPECT_EQ(0, id);
}

}  // namespace
