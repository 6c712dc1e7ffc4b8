// Server arrays through the statement handle and the test client library's array store: array
// columns of integer, numeric(9,2), varchar, char, date and double with 1 to 3 dimensions bound
// as text, read with SQLGetData as text in pieces, as wide text and as their elements' bytes,
// over forward and static cursors, with NULLs and rows of other arrays.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "odbc/handles/OdbcStatement.h"
#include "tests/support/ArrayTestSupport.h"
#include "tests/support/OdbcHandleTestSupport.h"

using namespace handletest;
using arraytest::arrays;
using arraytest::Bytes;
using arraytest::charElements;
using arraytest::elements;
using arraytest::idText;
using arraytest::varcharElements;
using testclient::StatementScript;

namespace {

// Put in an indicator before a call, so a cell the driver never wrote shows up: as a signed number
// it is hugely negative, neither a length nor SQL_NULL_DATA.
constexpr SQLLEN filledLength = static_cast<SQLLEN>(0xABABABABABABABABull);

// One array column with one value in two forms: `elements` is the raw bytes that get stored,
// `text` the exact string the driver must make of them. The two must be changed together.
struct ArrayCase {
    const char* field;
    int dtype, scale, length;
    // Lower and upper bound of each dimension, both inclusive: {{1, 2}, {0, 1}, {1, 2}} is 2 * 2 *
    // 2 = 8 elements, the number `elements` must hold.
    std::vector<std::pair<short, short>> bounds;
    int characters;
    Bytes elements;
    std::string text;
};

const std::vector<ArrayCase>& arrayCases()
{
    // The texts are flat whatever the number of dimensions. With scale -2 the integer -100000
    // reads as -1000.00; dates count days from 1858-11-17, so 0 is that day; a quote inside an
    // element is doubled; char(3) elements keep their blanks, "q" giving 'q  '.
    static const std::vector<ArrayCase> cases = {
        {"I1", blr_long, 0, 4, {{1, 3}}, 0, elements<int32_t>({1, -2, 3}), "{1,-2,3}"},
        {"I3", blr_long, 0, 4, {{1, 2}, {0, 1}, {1, 2}}, 0, elements<int32_t>({1, 2, 3, 4, 5, 6, 7, -8}),
         "{1,2,3,4,5,6,7,-8}"},
        {"N2", blr_long, -2, 4, {{1, 2}, {1, 2}}, 0, elements<int32_t>({1, 100, -100000, 2147483647}),
         "{0.01,1.00,-1000.00,21474836.47}"},
        {"V1", blr_varying, 0, 40, {{1, 2}}, 10, varcharElements({"abc", "it's"}, 40), "{'abc','it''s'}"},
        {"C2", blr_text, 0, 3, {{1, 2}, {1, 2}}, 3, charElements({"a'b", "", "xyz", "q"}, 3),
         "{'a''b','   ','xyz','q  '}"},
        {"D1", blr_sql_date, 0, 4, {{1, 2}}, 0, elements<int32_t>({60369, 0}), "{'2024-02-29','1858-11-17'}"},
        {"F3", blr_double, 0, 8, {{1, 2}, {1, 1}, {1, 2}}, 0, elements<double>({1e300, -1.0 / 3, 5e-324, 0.1}),
         "{1e+300,-0.3333333333333333,5e-324,0.1}"},
    };
    return cases;
}

class ArrayReads : public OdbcHandleTest {
protected:
    // Declares every case's column to the test library, so that scriptCase can store arrays under
    // the same table and field names. A fatal failure here keeps the test body from running.
    void SetUp() override
    {
        OdbcHandleTest::SetUp();
        for (const ArrayCase& c : arrayCases()) {
            // Zeroed first, since the loop below fills bounds only for the dimensions the case
            // has.
            ISC_ARRAY_DESC desc{};
            desc.array_desc_dtype = static_cast<ISC_UCHAR>(c.dtype);
            desc.array_desc_scale = static_cast<ISC_SCHAR>(c.scale);
            desc.array_desc_length = static_cast<ISC_USHORT>(c.length);
            desc.array_desc_dimensions = static_cast<ISC_SHORT>(c.bounds.size());
            for (size_t i = 0; i < c.bounds.size(); ++i)
                desc.array_desc_bounds[i] = {c.bounds[i].first, c.bounds[i].second};
            ASSERT_EQ(arrays().tc_array_column("ARR_T", c.field, &desc, c.characters), 0);
        }
    }

    // "select <field> from arr_t" whose rows hold the case's array, a NULL, and the same elements
    // stored again under another id (read anew for its own row).
    std::string scriptCase(const ArrayCase& c)
    {
        // The script is registered for this exact text, so the caller must execute the returned
        // string unchanged.
        std::string sql = std::string("select ") + c.field + " from arr_t";
        StatementScript script(client(), sql.c_str());
        script.column(541, 0, 0, 8, c.field, "ARR_T");
        std::string first = idText(arrays().store("ARR_T", c.field, c.elements));
        std::string again = idText(arrays().store("ARR_T", c.field, c.elements));
        script.row({first.c_str()}).row({nullptr}).row({again.c_str()});
        return sql;
    }

    OdbcStatement* executed(const std::string& sql, bool staticCursor = false)
    {
        OdbcStatement* stmt = statement();
        if (staticCursor) {
            // Set before execution, because ODBC does not let the cursor type change once the
            // cursor is open. The attribute is an integer carried in the pointer argument.
            EXPECT_EQ(SQL_SUCCESS, stmt->sqlSetStmtAttr(SQL_ATTR_CURSOR_TYPE,
                                                        reinterpret_cast<SQLPOINTER>(SQL_CURSOR_STATIC), 0));
        }
        // Qualified because the parameter `sql` hides the helper function of that name.
        EXPECT_EQ(SQL_SUCCESS, stmt->sqlExecDirect(handletest::sql(sql.c_str()), SQL_NTS)) << firstMessage(*stmt);
        return stmt;
    }

    // The whole value read with SQLGetData as narrow text in pieces of `room` bytes.
    static std::string textInPieces(OdbcStatement* stmt, SQLLEN room)
    {
        std::string text;
        std::vector<char> buffer(static_cast<size_t>(room));
        // The cap ends a read that would never finish. The longest text, F3's 39 characters, needs
        // 39 calls at a room of 2, one character and the terminator each time.
        for (int calls = 0; calls < 1000; ++calls) {
            SQLLEN indicator = filledLength;
            SQLRETURN rc = stmt->sqlGetData(1, SQL_C_CHAR, buffer.data(), room, &indicator);
            if (rc == SQL_NO_DATA)
                break;
            EXPECT_TRUE(rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) << firstMessage(*stmt);
            if (rc == SQL_SUCCESS_WITH_INFO) {
                EXPECT_EQ(States{"01004"}, states(*stmt));
            }
            EXPECT_NE(indicator, filledLength);
            // A NULL comes back as the word NULL, which no case's text equals, since those all
            // begin with a brace.
            if (indicator == SQL_NULL_DATA)
                return "NULL";
            // Appends up to the terminator, so each piece must be terminated inside `room`: 5
            // bytes add at most 4 characters.
            text += buffer.data();
            if (rc == SQL_SUCCESS)
                break;
        }
        return text;
    }
};

// Bound as text, every row of a forward cursor delivers its array's text, NULL as SQL_NULL_DATA.
TEST_F(ArrayReads, BoundColumnsReceiveTheTextOfEachRow)
{
    for (const ArrayCase& c : arrayCases()) {
        SCOPED_TRACE(c.field);
        OdbcStatement* stmt = executed(scriptCase(c));
        std::vector<char> buffer(256, '\xAB');
        SQLLEN indicator = filledLength;
        // One binding serves all three fetches, so the buffer and indicator must outlive them; the
        // statement is dropped before they go out of scope.
        ASSERT_EQ(SQL_SUCCESS, stmt->sqlBindCol(1, SQL_C_CHAR, buffer.data(), 256, &indicator));
        for (int row = 0; row < 3; ++row) {
            SCOPED_TRACE(row);
            ASSERT_EQ(SQL_SUCCESS, stmt->sqlFetch()) << firstMessage(*stmt);
            // The indicator is not refilled between rows, so the row after this one must replace
            // SQL_NULL_DATA with its own length.
            if (row == 1) {
                EXPECT_EQ(indicator, SQL_NULL_DATA);
                continue;
            }
            EXPECT_EQ(indicator, static_cast<SQLLEN>(c.text.size()));
            EXPECT_EQ(std::string(buffer.data()), c.text);
        }
        EXPECT_EQ(SQL_NO_DATA, stmt->sqlFetch());
        stmt->sqlFreeStmt(SQL_DROP);
    }
}

// SQLGetData delivers the text in pieces of any size, as wide text, and the elements as bytes.
TEST_F(ArrayReads, GetDataReadsTextInPiecesWideTextAndTheElements)
{
    for (const ArrayCase& c : arrayCases()) {
        SCOPED_TRACE(c.field);
        SQLLEN size = static_cast<SQLLEN>(c.text.size());
        // `size` has no room for the terminator, so the last character needs a second call; `size
        // + 1` takes the whole text in one.
        for (SQLLEN room : {SQLLEN{2}, SQLLEN{5}, size, size + 1}) {
            SCOPED_TRACE(room);
            OdbcStatement* stmt = executed(scriptCase(c));
            ASSERT_EQ(SQL_SUCCESS, stmt->sqlFetch());
            EXPECT_EQ(textInPieces(stmt, room), c.text);
            ASSERT_EQ(SQL_SUCCESS, stmt->sqlFetch());
            EXPECT_EQ(textInPieces(stmt, room), "NULL");
            stmt->sqlFreeStmt(SQL_DROP);
        }

        OdbcStatement* stmt = executed(scriptCase(c));
        ASSERT_EQ(SQL_SUCCESS, stmt->sqlFetch());
        std::vector<SQLWCHAR> wide(256, 0xABAB);
        SQLLEN indicator = filledLength;
        // The buffer length is in bytes, 512 for 256 units, and so is the indicator: the texts are
        // ASCII, two bytes a character.
        ASSERT_EQ(SQL_SUCCESS, stmt->sqlGetData(1, SQL_C_WCHAR, wide.data(), 512, &indicator));
        EXPECT_EQ(indicator, static_cast<SQLLEN>(2 * c.text.size()));
        EXPECT_EQ(std::string(wide.begin(), wide.begin() + static_cast<long>(c.text.size())), c.text);
        EXPECT_EQ(wide[c.text.size()], 0);
        stmt->sqlFreeStmt(SQL_DROP);

        stmt = executed(scriptCase(c));
        ASSERT_EQ(SQL_SUCCESS, stmt->sqlFetch());
        // Eight spare bytes keep their fill, which shows that nothing is written past the
        // elements: I1 fills 12 of 20.
        Bytes bytes(c.elements.size() + 8, 0xAB);
        indicator = filledLength;
        ASSERT_EQ(SQL_SUCCESS, stmt->sqlGetData(1, SQL_C_BINARY, bytes.data(),
                                                static_cast<SQLLEN>(bytes.size()), &indicator))
            << firstMessage(*stmt);
        EXPECT_EQ(indicator, static_cast<SQLLEN>(c.elements.size()));
        EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + static_cast<long>(c.elements.size())), c.elements);
        EXPECT_EQ(Bytes(bytes.begin() + static_cast<long>(c.elements.size()), bytes.end()), Bytes(8, 0xAB));
        stmt->sqlFreeStmt(SQL_DROP);
    }
}

// A static cursor reads every array whole when it is executed; scrolled rows deliver their own.
TEST_F(ArrayReads, StaticCursorRowsHoldTheirArrays)
{
    // I3, the three-dimensional integer array.
    const ArrayCase& c = arrayCases()[1];
    std::string sql = scriptCase(c);
    OdbcStatement* stmt = executed(sql, true);
    int reads = calls("isc_array_get_slice");
    EXPECT_EQ(reads, 2);  // the two arrays, at execution
    std::vector<char> buffer(256, '\xAB');
    SQLLEN indicator = filledLength;
    ASSERT_EQ(SQL_SUCCESS, stmt->sqlBindCol(1, SQL_C_CHAR, buffer.data(), 256, &indicator));
    // Walks the rows backwards: the third, the NULL, then the first.
    ASSERT_EQ(SQL_SUCCESS, stmt->sqlFetchScroll(SQL_FETCH_LAST, 0)) << firstMessage(*stmt);
    EXPECT_EQ(std::string(buffer.data()), c.text);
    ASSERT_EQ(SQL_SUCCESS, stmt->sqlFetchScroll(SQL_FETCH_PRIOR, 0));
    EXPECT_EQ(indicator, SQL_NULL_DATA);
    ASSERT_EQ(SQL_SUCCESS, stmt->sqlFetchScroll(SQL_FETCH_FIRST, 0));
    EXPECT_EQ(std::string(buffer.data()), c.text);
    // Exactly 32 bytes for eight integers; binary data takes no terminator, so the read is
    // complete. Column 1 is still bound as text while its bytes are fetched.
    Bytes bytes(c.elements.size());
    ASSERT_EQ(SQL_SUCCESS, stmt->sqlGetData(1, SQL_C_BINARY, bytes.data(), static_cast<SQLLEN>(bytes.size()),
                                            &indicator));
    EXPECT_EQ(bytes, c.elements);
    EXPECT_EQ(calls("isc_array_get_slice"), reads);  // scrolling reads nothing from the server
    stmt->sqlFreeStmt(SQL_DROP);
}

}  // namespace
