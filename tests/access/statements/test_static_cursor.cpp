// The static cursor row store: block sizing, filling straight from the fetch across many blocks,
// positioning (first, last, absolute, relative, prior), the XSQLVAR pointers on every exit of a
// fill, rows written back, and BLOB and ARRAY values read whole through the test client library.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/ArrayTestSupport.h"
#include "tests/support/AttachTestSupport.h"
#include "tests/support/SqldaTestSupport.h"
#include "access/statements/CAttrArray.h"
#include "access/statements/CDataStaticCursor.h"
#include "access/statements/IscBlob.h"

using namespace MorvexLibrary;
using namespace sqldatest;
using attachtest::client;
using attachtest::expectSqlError;

namespace {

// Rows of 24 bytes: SMALLINT (row % 1000, NULL every 7th row), CHAR(3) (a tag), INTEGER (row).
class StaticCursorStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        describe(sqlda, {column(501, 0, 0, 2), column(453, 0, 0, 3), column(496, 0, 0, 4)});
        sqlda.allocBuffer(nullptr);
        ASSERT_EQ(sqlda.lengthBufferRows, 24);
    }

    // Writes row `row` through the XSQLVARs, as a fetch does.
    void writeRow(int row)
    {
        short small = static_cast<short>(row % 1000);
        memcpy(sqlda.Var(1)->sqldata, &small, 2);
        *sqlda.Var(1)->sqlind = row % 7 == 0 ? -1 : 0;
        char tag[8];
        snprintf(tag, sizeof tag, "%03d", row % 1000);
        memcpy(sqlda.Var(2)->sqldata, tag, 3);
        memcpy(sqlda.Var(3)->sqldata, &row, 4);
    }

    // A fetch of `rows` rows; with `failAt` >= 0 the fetch of that row fails.
    std::function<bool()> fetcher(int rows, int failAt = -1)
    {
        return [this, rows, failAt]() {
            if (fetched == failAt)
                throw SQLError(-901, isc_req_sync, "%s", "request synchronization error");
            if (fetched == rows)
                return false;
            writeRow(fetched++);
            return true;
        };
    }

    // The row number in the row buffer, checked against the other columns of that row.
    int bufferRow()
    {
        int row;
        memcpy(&row, sqlda.buffer + sqlda.offsetSqldata[2], 4);
        short indicator;
        memcpy(&indicator, sqlda.buffer + sqlda.indicatorsOffset, 2);
        EXPECT_EQ(indicator, row % 7 == 0 ? -1 : 0) << "row " << row;
        char tag[8];
        snprintf(tag, sizeof tag, "%03d", row % 1000);
        EXPECT_EQ(std::string(sqlda.buffer + sqlda.offsetSqldata[1], 3), tag) << "row " << row;
        return row;
    }

    void expectPointersAtBuffer()
    {
        for (int n = 1; n <= 3; ++n) {
            EXPECT_EQ(sqlda.Var(n)->sqldata, sqlda.buffer + sqlda.offsetSqldata[n - 1]) << n;
            EXPECT_EQ(reinterpret_cast<char*>(sqlda.Var(n)->sqlind),
                      sqlda.buffer + sqlda.indicatorsOffset + 4 * (n - 1))
                << n;
        }
    }

    Sqlda sqlda;
    int fetched = 0;
};

TEST_F(StaticCursorStore, BlocksHoldAboutSixtyFourKilobytesAndAtLeastFortyRows)
{
    struct Case {
        std::vector<TcColumn> columns;
        int rowLength;
        int rowsInBlock;
    };
    const Case cases[] = {
        {{column(501, 0, 0, 2), column(453, 0, 0, 3), column(496, 0, 0, 4)}, 24, 2730},
        {{column(453, 0, 0, 1995)}, 2000, 40},
        {{column(453, 0, 0, 30000), column(453, 0, 0, 30000)}, 60012, 40},
        {{column(496, 0, 0, 4)}, 8, 8191},
    };
    for (const Case& c : cases) {
        Sqlda other;
        describe(other, c.columns);
        other.allocBuffer(nullptr);
        ASSERT_EQ(other.lengthBufferRows, c.rowLength);
        other.initStaticCursor(nullptr);
        EXPECT_EQ(other.dataStaticCursor->getRowsInBlock(), c.rowsInBlock) << c.rowLength;
        EXPECT_EQ(other.dataStaticCursor->getCountBlocks(), 10);
    }
}

TEST_F(StaticCursorStore, FetchWritesStraightIntoTheStoreAndTheTableGrowsByTen)
{
    sqlda.initStaticCursor(nullptr);
    CDataStaticCursor* store = sqlda.dataStaticCursor;
    for (int row = 0; row < 27301; ++row) {
        // The XSQLVARs point at the free slot after the stored rows: no copy while filling.
        if (row == 0 || row == 2730 || row == 27300) {
            ASSERT_NE(sqlda.Var(3)->sqldata, sqlda.buffer + sqlda.offsetSqldata[2]);
            EXPECT_EQ(store->getRow(row), nullptr);
        }
        writeRow(row);
        char* slot = sqlda.Var(3)->sqldata - sqlda.offsetSqldata[2];
        EXPECT_EQ(store->getCountBlocks(), row < 27300 ? 10 : 20) << row;
        store->addRow();
        if (row % 2730 == 0 || row == 27299) {
            ASSERT_EQ(store->getRow(row), slot) << row;
        }
    }
    // The 27300th row is the last of the tenth block: moving past it grew the table.
    EXPECT_EQ(store->getCountBlocks(), 20);
    EXPECT_EQ(sqlda.getCountRowsStaticCursor(), 27301);
    sqlda.restoreOrgAdressFieldsStaticCursor();
    expectPointersAtBuffer();
}

TEST_F(StaticCursorStore, ScrollsOverMoreRowsThanOneBlock)
{
    const int rows = 6000;  // three blocks of 2730 rows
    ASSERT_EQ(sqlda.fillStaticCursor(nullptr, fetcher(rows)), rows);
    expectPointersAtBuffer();
    EXPECT_EQ(bufferRow(), 0);  // the fill leaves row 0 in the buffer

    // current(0) and three reads give rows 0, 1, 2.
    ASSERT_TRUE(sqlda.setCurrentRowInBufferStaticCursor(0));
    for (int row = 0; row < 3; ++row) {
        ASSERT_TRUE(sqlda.copyNextSqldaFromBufferStaticCursor());
        EXPECT_EQ(bufferRow(), row);
    }
    // Rows 2729 and 2730 lie in different blocks.
    ASSERT_TRUE(sqlda.setCurrentRowInBufferStaticCursor(2730));
    ASSERT_TRUE(sqlda.copyNextSqldaFromBufferStaticCursor());
    EXPECT_EQ(bufferRow(), 2730);
    ASSERT_TRUE(sqlda.setCurrentRowInBufferStaticCursor(2729));
    ASSERT_TRUE(sqlda.copyNextSqldaFromBufferStaticCursor());
    EXPECT_EQ(bufferRow(), 2729);
    ASSERT_TRUE(sqlda.copyNextSqldaFromBufferStaticCursor());  // on into the next block
    EXPECT_EQ(bufferRow(), 2730);

    // The positionings of a scrollable cursor, each a load of one stored row.
    int position = 0;
    const std::vector<std::pair<const char*, std::function<int(int)>>> moves = {
        {"first", [](int) { return 0; }},
        {"last", [](int) { return rows - 1; }},
        {"prior", [](int at) { return at - 1; }},
        {"absolute 2731", [](int) { return 2730; }},
        {"relative -1", [](int at) { return at - 1; }},
        {"relative +2731", [](int at) { return at + 2731; }},
        {"absolute 5461", [](int) { return 5460; }},
        {"prior", [](int at) { return at - 1; }},
        {"relative -5459", [](int at) { return at - 5459; }},
    };
    for (const auto& move : moves) {
        SCOPED_TRACE(move.first);
        position = move.second(position);
        ASSERT_TRUE(sqlda.loadRowFromStaticCursor(position));
        EXPECT_EQ(bufferRow(), position);
    }
    EXPECT_EQ(position, 0);
}

TEST_F(StaticCursorStore, PositionsOutsideTheRowsReadAndWriteNothing)
{
    ASSERT_EQ(sqlda.fillStaticCursor(nullptr, fetcher(5)), 5);
    std::vector<char> before(sqlda.buffer, sqlda.buffer + sqlda.lengthBufferRows);
    EXPECT_FALSE(sqlda.setCurrentRowInBufferStaticCursor(-1));
    EXPECT_FALSE(sqlda.setCurrentRowInBufferStaticCursor(6));
    EXPECT_FALSE(sqlda.loadRowFromStaticCursor(5));
    EXPECT_FALSE(sqlda.loadRowFromStaticCursor(-1));
    ASSERT_TRUE(sqlda.setCurrentRowInBufferStaticCursor(5));  // after the last row
    EXPECT_FALSE(sqlda.copyNextSqldaFromBufferStaticCursor());
    EXPECT_FALSE(sqlda.copyNextSqldaInBufferStaticCursor());
    EXPECT_EQ(std::vector<char>(sqlda.buffer, sqlda.buffer + sqlda.lengthBufferRows), before);
    EXPECT_EQ(sqlda.getCountRowsStaticCursor(), 5);
}

TEST_F(StaticCursorStore, EmptyResultStoresNoRow)
{
    memset(sqlda.buffer, 0x5a, sqlda.lengthBufferRows);
    EXPECT_EQ(sqlda.fillStaticCursor(nullptr, fetcher(0)), 0);
    EXPECT_EQ(sqlda.getCountRowsStaticCursor(), 0);
    EXPECT_EQ(static_cast<unsigned char>(sqlda.buffer[0]), 0x5a);
    EXPECT_FALSE(sqlda.loadRowFromStaticCursor(0));
    expectPointersAtBuffer();
}

TEST_F(StaticCursorStore, FailedFillPointsTheXsqlvarsBackAndKeepsTheRowsSoFar)
{
    SQLError error = expectSqlError([&] { sqlda.fillStaticCursor(nullptr, fetcher(100, 5)); });
    EXPECT_EQ(error.getQmcode(), isc_req_sync);
    expectPointersAtBuffer();
    EXPECT_EQ(sqlda.getCountRowsStaticCursor(), 5);
    ASSERT_TRUE(sqlda.loadRowFromStaticCursor(4));
    EXPECT_EQ(bufferRow(), 4);

    // The re-execution reads into a new store; a forward fetch after it writes into the buffer.
    fetched = 0;
    ASSERT_EQ(sqlda.fillStaticCursor(nullptr, fetcher(3)), 3);
    writeRow(77);
    EXPECT_EQ(bufferRow(), 77);
    sqlda.clearSqlda();
}

TEST_F(StaticCursorStore, StoreDestroyedWhileFillingPointsTheXsqlvarsBack)
{
    {
        CDataStaticCursor store(nullptr, sqlda, sqlda.offsetSqldata, sqlda.lengthBufferRows,
                                sqlda.buffer);
        writeRow(0);
        store.addRow();
        ASSERT_NE(sqlda.Var(1)->sqldata, sqlda.buffer);
    }
    expectPointersAtBuffer();
    writeRow(8);
    EXPECT_EQ(bufferRow(), 8);
}

TEST_F(StaticCursorStore, LoadingARowNeverChangesTheStore)
{
    ASSERT_EQ(sqlda.fillStaticCursor(nullptr, fetcher(10)), 10);
    ASSERT_TRUE(sqlda.loadRowFromStaticCursor(3));
    memset(sqlda.buffer, 0, sqlda.lengthBufferRows);  // a conversion scribbling on the buffer
    ASSERT_TRUE(sqlda.loadRowFromStaticCursor(4));
    ASSERT_TRUE(sqlda.loadRowFromStaticCursor(3));
    EXPECT_EQ(bufferRow(), 3);
}

TEST_F(StaticCursorStore, RowsWrittenBackReplaceTheStoredRow)
{
    ASSERT_EQ(sqlda.fillStaticCursor(nullptr, fetcher(10)), 10);
    ASSERT_TRUE(sqlda.loadRowFromStaticCursor(2));
    int changed = 7002;  // a row number with the same tag and NULL mark as row 2
    memcpy(sqlda.buffer + sqlda.offsetSqldata[2], &changed, 4);
    // Stored as the row after position 2, that is row 2 itself.
    ASSERT_TRUE(sqlda.setCurrentRowInBufferStaticCursor(2));
    ASSERT_TRUE(sqlda.copyNextSqldaInBufferStaticCursor());
    ASSERT_TRUE(sqlda.loadRowFromStaticCursor(1));
    ASSERT_TRUE(sqlda.loadRowFromStaticCursor(2));
    EXPECT_EQ(bufferRow(), 7002);

    // save / restore of the current row.
    ASSERT_TRUE(sqlda.setCurrentRowInBufferStaticCursor(6));  // current row 5
    sqlda.saveCurrentSqldaToBuffer();
    EXPECT_EQ(bufferRow(), 5);
    changed = 7005;
    memcpy(sqlda.buffer + sqlda.offsetSqldata[2], &changed, 4);
    sqlda.restoreBufferToCurrentSqlda();
    ASSERT_TRUE(sqlda.loadRowFromStaticCursor(5));
    EXPECT_EQ(bufferRow(), 7005);
}

TEST_F(StaticCursorStore, NewLayoutDeletesTheStore)
{
    ASSERT_EQ(sqlda.fillStaticCursor(nullptr, fetcher(3)), 3);
    sqlda.needsBuffer = true;
    sqlda.allocBuffer(nullptr);
    EXPECT_EQ(sqlda.dataStaticCursor, nullptr);
    EXPECT_EQ(sqlda.getCountRowsStaticCursor(), 0);
    expectPointersAtBuffer();
}

// ---------------------------------------------------------------------------------------------
// BLOB values read whole into the store

class StaticCursorBlobs : public StatementFixture {
protected:
    void SetUp() override
    {
        StatementFixture::SetUp();
        // INTEGER row, text BLOB, nullable binary BLOB: 32-byte rows, 2047 a block.
        describe(sqlda, {column(496, 0, 0, 4), column(521, 4, 1, 8), column(521, 0, 0, 8)});
        sqlda.allocBuffer(statement);
        ASSERT_EQ(sqlda.lengthBufferRows, 32);
        large = std::string(40000, '\0');
        for (size_t n = 0; n < large.size(); ++n)
            large[n] = static_cast<char>(n * 7);
        largeId = testclient::storeBlob(client(), large, 16384);
    }

    // Text of row `row`'s text blob; its binary blob is the large one on every 1000th row and
    // NULL on odd rows.
    static std::string textOf(int row) { return "row " + std::to_string(row); }

    std::function<bool()> fetcher(int rows)
    {
        return [this, rows]() {
            if (fetched == rows)
                return false;
            int row = fetched++;
            memcpy(sqlda.Var(1)->sqldata, &row, 4);
            ISC_QUAD text = testclient::storeBlob(client(), textOf(row));
            memcpy(sqlda.Var(2)->sqldata, &text, 8);
            *sqlda.Var(2)->sqlind = 0;
            *sqlda.Var(3)->sqlind = row % 2 ? -1 : 0;
            ISC_QUAD binary = row % 1000 == 0 ? largeId : testclient::storeBlob(client(), "b");
            memcpy(sqlda.Var(3)->sqldata, &binary, 8);
            return true;
        };
    }

    IscBlob* storedBlob(int row, int column)
    {
        char* slot = sqlda.dataStaticCursor->getRow(row) + sqlda.offsetSqldata[column - 1];
        IscBlob* blob;
        memcpy(&blob, slot, sizeof blob);
        return blob;
    }

    static std::string content(IscBlob* blob)
    {
        std::string data(static_cast<size_t>(blob->length()), '\0');
        blob->getBytes(0, static_cast<int>(data.size()), &data[0]);
        return data;
    }

    Sqlda sqlda;
    std::string large;
    ISC_QUAD largeId{};
    int fetched = 0;
};

TEST_F(StaticCursorBlobs, BlobsAreReadWholeAndReleasedOnceEach)
{
    const int rows = 2100;  // two blocks
    ASSERT_EQ(sqlda.fillStaticCursor(statement, fetcher(rows)), rows);
    std::vector<IscBlob*> held;
    for (int row = 0; row < rows; ++row) {
        IscBlob* text = storedBlob(row, 2);
        IscBlob* binary = storedBlob(row, 3);
        ASSERT_NE(text, nullptr) << row;
        EXPECT_TRUE(text->isClob());
        if (row % 2) {
            EXPECT_EQ(binary, nullptr) << row;
        } else {
            ASSERT_NE(binary, nullptr) << row;
            EXPECT_TRUE(binary->isBlob());
        }
        if (row % 1000 == 0) {
            EXPECT_EQ(content(text), textOf(row));
            EXPECT_EQ(content(binary), large);  // more than one segment
        }
        for (IscBlob* blob : {text, binary})
            if (blob) {
                blob->addRef();
                held.push_back(blob);
            }
    }
    // Every blob was read whole while the rows were stored, then closed.
    EXPECT_EQ(attachtest::calls("isc_open_blob2"), static_cast<int>(held.size()));
    EXPECT_EQ(attachtest::calls("isc_close_blob"), static_cast<int>(held.size()));

    sqlda.clearSqlda();  // the store releases its reference on each blob exactly once
    for (IscBlob* blob : held)
        EXPECT_EQ(blob->release(), 0);
}

TEST_F(StaticCursorBlobs, FailedBlobReadLeavesTheRowOut)
{
    // Row 0 reads two blobs, row 1 one; the fourth open (row 2's text blob) fails.
    client().tc_set_message(isc_bad_segstr_id, "invalid BLOB ID");
    ASSERT_EQ(client().tc_fail_call("isc_open_blob2", 4, isc_bad_segstr_id), 0);
    SQLError error = expectSqlError([&] { sqlda.fillStaticCursor(statement, fetcher(10)); });
    EXPECT_EQ(error.getQmcode(), isc_bad_segstr_id);
    EXPECT_EQ(sqlda.getCountRowsStaticCursor(), 2);
    EXPECT_EQ(sqlda.Var(2)->sqldata, sqlda.buffer + sqlda.offsetSqldata[1]);
    EXPECT_EQ(content(storedBlob(1, 2)), textOf(1));
}

TEST_F(StaticCursorBlobs, FailedSecondBlobOfARowReleasesTheFirst)
{
    // Row 0's binary blob (the second open) fails after its text blob was read.
    ASSERT_EQ(client().tc_fail_call("isc_open_blob2", 2, isc_bad_segstr_id), 0);
    expectSqlError([&] { sqlda.fillStaticCursor(statement, fetcher(3)); });
    EXPECT_EQ(sqlda.getCountRowsStaticCursor(), 0);
    // The text blob made for the row left out was released (the sanitizer build checks leaks).
    sqlda.clearSqlda();
}

TEST_F(StaticCursorBlobs, RowWrittenFromAnotherKeepsItsOwnBlobs)
{
    ASSERT_EQ(sqlda.fillStaticCursor(statement, fetcher(4)), 4);
    IscBlob* first = storedBlob(0, 2);
    IscBlob* second = storedBlob(1, 2);
    first->addRef();
    second->addRef();
    // Row 0 loaded and stored as row 1: row 1 takes row 0's data, not its blob objects.
    ASSERT_TRUE(sqlda.loadRowFromStaticCursor(0));
    ASSERT_TRUE(sqlda.setCurrentRowInBufferStaticCursor(1));
    ASSERT_TRUE(sqlda.copyNextSqldaInBufferStaticCursor());
    EXPECT_EQ(storedBlob(1, 2), second);
    EXPECT_EQ(storedBlob(1, 3), nullptr);  // row 1's binary blob was NULL and stays so
    int row;
    memcpy(&row, sqlda.dataStaticCursor->getRow(1), 4);
    EXPECT_EQ(row, 0);
    sqlda.clearSqlda();
    EXPECT_EQ(first->release(), 0);
    EXPECT_EQ(second->release(), 0);
}

// Array values are read whole while the rows are stored: each stored slot holds a CAttrArray
// with the row's elements (0 for NULL), and a failed read leaves the row out.
TEST_F(StaticCursorBlobs, ArrayValuesAreStoredWhole)
{
    arraytest::arrays().column("T", "C", blr_long, 0, 4, {{1, 3}});
    ISC_QUAD first = arraytest::arrays().store("T", "C", arraytest::elements<int32_t>({1, 2, 3}));
    ISC_QUAD second = arraytest::arrays().store("T", "C", arraytest::elements<int32_t>({-4, 5, 6}));
    Sqlda arrays;
    describe(arrays, {column(541, 0, 0, 8)});
    arrays.allocBuffer(statement);
    const ISC_QUAD ids[] = {first, {}, second};
    int calls = 0;
    auto fetch = [&]() {
        if (calls == 3)
            return false;
        *arrays.Var(1)->sqlind = calls == 1 ? -1 : 0;
        memcpy(arrays.Var(1)->sqldata, &ids[calls], 8);
        ++calls;
        return true;
    };
    ASSERT_EQ(arrays.fillStaticCursor(statement, fetch), 3);
    auto stored = [&](int row) {
        CAttrArray* array = nullptr;
        memcpy(&array, arrays.dataStaticCursor->getRow(row) + arrays.offsetSqldata[0], sizeof array);
        return array;
    };
    ASSERT_NE(stored(0), nullptr);
    EXPECT_EQ(stored(1), nullptr);
    ASSERT_NE(stored(2), nullptr);
    EXPECT_EQ(stored(0)->dataSize, 12);
    EXPECT_EQ(arraytest::Bytes(stored(0)->dataBuffer, stored(0)->dataBuffer + 12),
              arraytest::elements<int32_t>({1, 2, 3}));
    EXPECT_EQ(arraytest::Bytes(stored(2)->dataBuffer, stored(2)->dataBuffer + 12),
              arraytest::elements<int32_t>({-4, 5, 6}));
    EXPECT_NE(stored(0)->dataBuffer, stored(2)->dataBuffer);

    // Row 0 written over row 2 keeps row 2's own array.
    CAttrArray* kept = stored(2);
    ASSERT_TRUE(arrays.loadRowFromStaticCursor(0));
    ASSERT_TRUE(arrays.setCurrentRowInBufferStaticCursor(2));
    ASSERT_TRUE(arrays.copyNextSqldaInBufferStaticCursor());
    EXPECT_EQ(stored(2), kept);

    // An id the server does not know fails the fill after the rows read so far.
    ISC_QUAD unknown{0x80, 999};
    calls = 0;
    SQLError error = expectSqlError([&] {
        arrays.fillStaticCursor(statement, [&]() {
            *arrays.Var(1)->sqlind = 0;
            memcpy(arrays.Var(1)->sqldata, calls == 0 ? &first : &unknown, 8);
            return calls++ < 2;
        });
    });
    EXPECT_EQ(error.getQmcode(), isc_bad_segstr_id);
    EXPECT_EQ(arrays.getCountRowsStaticCursor(), 1);
}

}  // namespace
