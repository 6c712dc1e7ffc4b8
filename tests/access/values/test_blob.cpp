// Server blobs through the test client library's blob store: whole reads of blobs longer than
// one segment, whole writes in 16384-byte segments, hexadecimal text, direct piecewise access,
// and the server's failures.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/StatementTestSupport.h"
#include "access/statements/IscBlob.h"

using namespace MorvexLibrary;
using namespace stmttest;

namespace {

// Bytes 0, 1, ... 250, 0, 1, ...: every position distinct from its neighbours.
std::string pattern(int length)
{
    std::string data(static_cast<size_t>(length), '\0');
    // 251 does not divide 16384 (the remainder is 69), so successive pieces of 16384 bytes start
    // with 0, 69 and 138. A piece lost, repeated or swapped therefore changes the comparison.
    for (int i = 0; i < length; ++i)
        data[static_cast<size_t>(i)] = static_cast<char>(i % 251);
    return data;
}

// Blobs made through blob() or bound() belong to the fixture: it keeps the reference from their
// creation and TearDown gives it up. A test must not release them itself unless it added a
// reference.
class BlobTest : public StatementTest {
protected:
    void SetUp() override
    {
        StatementTest::SetUp();
        owner = statement();
    }

    // A blob of this test's statement, released at the end of the test.
    IscBlob* blob(bool text = false)
    {
        IscBlob* made_ = new IscBlob;
        made_->setType(text ? isc_blob_text : isc_blob_untyped);
        made_->statement = owner;
        // Recorded before the test gets it, so the blob is released even when an ASSERT ends the
        // test early.
        blobs.push_back(made_);
        return made_;
    }

    // A blob bound to a stored server blob.
    IscBlob* bound(const ISC_QUAD& id)
    {
        IscBlob* made_ = blob();
        char slot[8];
        // The slot lives only until this helper returns, and the tests read the blob later, so the
        // helper depends on bind taking the id out of it rather than keeping its address.
        memcpy(slot, &id, sizeof(slot));
        made_->bind(owner, slot);
        return made_;
    }

    void TearDown() override
    {
        // The blobs go before the base fixture is torn down, because they point to its statement.
        for (IscBlob* made_ : blobs)
            made_->release();
        StatementTest::TearDown();
    }

    static ISC_QUAD idOf(const char* slot)
    {
        ISC_QUAD id;
        // Copied bytewise because a char array need not be aligned for an ISC_QUAD.
        memcpy(&id, slot, sizeof(id));
        return id;
    }

    // Lengths of the pieces handed to isc_put_segment, in call order.
    static std::vector<int> putLengths()
    {
        std::vector<int> lengths;
        // Calls are numbered from 1. The list holds every put counted so far, not just those of
        // the last blob, so a test writing several blobs has to skip the older entries.
        for (int k = 1; k <= calls("isc_put_segment"); ++k)
            lengths.push_back(static_cast<int>(
                client().tc_call_number(callIndex("isc_put_segment", k), 0)));
        return lengths;
    }

    IscStatement* owner = nullptr;
    std::vector<IscBlob*> blobs;
};

TEST_F(BlobTest, WritesGoOutInSegmentsOf16384)
{
    struct Case {
        int length;
        std::vector<int> pieces;
    };
    // The lengths lie around the piece size: 40000 leaves 7232 after two full pieces, 16384 must
    // not be followed by an empty piece, 16385 spills one byte, and 0 makes no put at all.
    const Case cases[] = {
        {40000, {16384, 16384, 7232}},
        {16384, {16384}},
        {16385, {16384, 1}},
        {100, {100}},
        {0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        // The number of older puts is where this case's own begin: the second case starts at index
        // 3, after the three pieces of the first.
        int before = calls("isc_put_segment");
        std::string data = pattern(c.length);
        char slot[8] = {};
        // For length 0, &data[0] is the address of the string's terminator, so the empty case
        // still passes a valid pointer.
        blob()->writeBlob(slot, &data[0], c.length);
        std::vector<int> lengths = putLengths();
        EXPECT_EQ(std::vector<int>(lengths.begin() + before, lengths.end()), c.pieces);
        ISC_QUAD id = idOf(slot);
        ASSERT_EQ(client().tc_blob_length(&id), c.length);  // created and closed, even empty
        EXPECT_EQ(testclient::storedBlob(client(), id), data);
        EXPECT_EQ(client().tc_blob_segment_count(&id), static_cast<int>(c.pieces.size()));
    }
    // Every server call ran in the statement's transaction.
    EXPECT_EQ(client().call(callIndex("isc_create_blob2")).tr_in,
              connection->transactionInfo.transactionHandle);
}

// A stream segment longer than a 16-bit length goes out in pieces, never wrapped; a blob that
// never had a server id is not read from the server first.
TEST_F(BlobTest, OwnStreamIsWrittenInPiecesThatFitTheSegmentLength)
{
    std::string data = pattern(70000);
    IscBlob* transfer = blob();
    transfer->putSegment(70000, data.data(), true);
    transfer->putSegment(5, "tail!", true);
    char slot[8] = {};
    transfer->writeBlob(slot);
    EXPECT_EQ(calls("isc_open_blob2"), 0);
    // 70000 is four pieces of 16384 and a rest of 4464. Cut to 16 bits the length would also be
    // 4464, so it is the four full pieces that show nothing wrapped. The 5 bytes of the second
    // segment get a put of their own instead of filling up the rest.
    EXPECT_EQ(putLengths(), (std::vector<int>{16384, 16384, 16384, 16384, 4464, 5}));
    ISC_QUAD id = idOf(slot);
    EXPECT_EQ(testclient::storedBlob(client(), id), data + "tail!");
}

TEST_F(BlobTest, BlobLongerThanOneSegmentIsReadWhole)
{
    std::string data = pattern(40000);
    ISC_QUAD id = testclient::storeBlob(client(), data, 40000);  // one segment of 40000
    IscBlob* server = bound(id);
    // Binding reads nothing. The first length() fetches the whole blob into the stream and sets
    // the flag.
    EXPECT_FALSE(server->fetched);
    ASSERT_EQ(server->length(), 40000);
    EXPECT_TRUE(server->fetched);
    // Parts of the long segment (isc_segment), then the rest, then the end.
    ASSERT_EQ(calls("isc_get_segment"), 4);
    std::vector<long long> received;
    for (int k = 1; k <= 4; ++k)
        received.push_back(client().tc_call_number(callIndex("isc_get_segment", k), 1));
    // The third read delivers the last 7232 bytes without reporting the end, so a fourth, empty
    // read is needed to learn that the blob is finished.
    EXPECT_EQ(received, (std::vector<long long>{16384, 16384, 7232, 0}));
    EXPECT_EQ(client().call(callIndex("isc_get_segment", 1)).result, isc_segment);
    EXPECT_EQ(client().call(callIndex("isc_get_segment", 4)).result, isc_segstr_eof);
    EXPECT_EQ(calls("isc_close_blob"), 1);

    std::string back(40000, '\0');
    EXPECT_EQ(server->getBytes(0, 40000, &back[0]), 40000);
    EXPECT_EQ(back, data);
    EXPECT_EQ(server->getOffset(), 40000);
    // Later reads use the stream.
    char* text = server->getString();
    // The length is given because the pattern contains zero bytes, the first one at position 0,
    // where a plain C string would end. The caller owns the array and frees it with delete[].
    EXPECT_EQ(std::string(text, 40000), data);
    delete[] text;
    EXPECT_EQ(calls("isc_open_blob2"), 1);
}

TEST_F(BlobTest, BlobColumnsReadThroughTheResultSet)
{
    std::string big = pattern(50000);
    ISC_QUAD id = testclient::storeBlob(client(), big, 16000);
    testclient::StatementScript script(client(), "select b from t");
    // The low bit of the SQL type marks the column as nullable, which the second row needs for its
    // NULL.
    script.column(ISC_SQL_BLOB + 1, 0, 0, 8, "B", "T");
    script.row({TcValue{0, &id, 8}});
    script.row({TcValue{1, nullptr, 0}});
    IscStatement* select = prepared("select b from t");
    select->execute();
    ResultSetHolder set(select->getResultSet());
    ASSERT_TRUE(set->next());
    Blob* value = set->getBlob(1);
    ASSERT_EQ(value->length(), 50000);
    std::string back(50000, '\0');
    EXPECT_EQ(value->getBytes(0, 50000, &back[0]), 50000);
    EXPECT_EQ(back, big);
    // The blob has to be opened in the transaction that ran the select, so the handles passed to
    // both calls are compared.
    EXPECT_EQ(client().call(callIndex("isc_open_blob2")).tr_in,
              client().call(callIndex("isc_dsql_execute2")).tr_in);
    ASSERT_TRUE(set->next());
    // A NULL column still yields a Blob object, of length 0; only wasNull() tells it from an empty
    // blob.
    EXPECT_EQ(set->getBlob(1)->length(), 0);
    EXPECT_TRUE(set->wasNull());
}

// Piecewise direct reads with buffers of 1, odd, exact and exact +- 1 bytes deliver every byte
// once and report the end.
TEST_F(BlobTest, DirectReadsDeliverEveryByteOnce)
{
    const int length = 40000;
    std::string data = pattern(length);
    ISC_QUAD id = testclient::storeBlob(client(), data, 40000);
    // 16383 to 16385 lie around the piece size used elsewhere. With length - 1 a second fetch must
    // bring the single byte left over.
    for (int size : {1, 7, 16383, 16384, 16385, length - 1, length, length + 1}) {
        SCOPED_TRACE(size);
        IscBlob* direct = blob();
        char slot[8];
        memcpy(slot, &id, sizeof(slot));
        // The call count runs on across the sizes, so each pass compares with its own starting
        // value.
        int reads = calls("isc_get_segment");
        direct->directOpenBlob(slot);
        EXPECT_EQ(direct->length(), length);  // from the blob information, nothing read
        EXPECT_EQ(calls("isc_get_segment"), reads);

        std::string back;
        std::vector<char> buffer(static_cast<size_t>(size));
        bool end = false;
        // The guard turns a fetch that never reports the end into a failure instead of an endless
        // loop. Size 1 needs at least 40000 rounds, and the limit is 80002.
        for (int guard = 0; !end && guard < 2 * length + 2; ++guard) {
            // Starting at -1 makes a fetch that leaves the count unset fail the range check below.
            int actual = -1;
            end = direct->directFetchBlob(buffer.data(), size, actual);
            ASSERT_GE(actual, 0);
            ASSERT_LE(actual, size);
            back.append(buffer.data(), static_cast<size_t>(actual));
        }
        EXPECT_TRUE(end);
        EXPECT_EQ(back, data);
        EXPECT_EQ(direct->getOffset(), length);
        // After the end the blob is closed; its stream holds nothing.
        EXPECT_EQ(direct->blobHandle, 0u);
        EXPECT_EQ(direct->length(), 0);
        // Fetching again after the end is allowed: it reports the end with 0 bytes and does not
        // throw.
        int actual = -1;
        EXPECT_TRUE(direct->directFetchBlob(buffer.data(), size, actual));
        EXPECT_EQ(actual, 0);
    }
}

TEST_F(BlobTest, DirectHexadecimalReadsTwoCharactersAByte)
{
    ISC_QUAD id = testclient::storeBlob(client(), std::string("\x0a\xff", 2));
    IscBlob* direct = blob();
    char slot[8];
    memcpy(slot, &id, sizeof(slot));
    direct->directOpenBlob(slot);
    // Two bytes give exactly four characters, which leaves no room for a terminator; the length
    // comes back in actual.
    char buffer[4];
    int actual = -1;
    // Reading exactly the last bytes does not yet report the end; the next call does, with 0
    // characters. A request for 0 bytes returns false even then.
    EXPECT_FALSE(direct->directGetSegmentToHexStr(buffer, 2, actual));
    EXPECT_EQ(actual, 4);
    EXPECT_EQ(std::string(buffer, 4), "0AFF");
    EXPECT_TRUE(direct->directGetSegmentToHexStr(buffer, 2, actual));
    EXPECT_EQ(actual, 0);
    EXPECT_FALSE(direct->directGetSegmentToHexStr(buffer, 0, actual));
    EXPECT_EQ(actual, 0);

    // Odd pieces of a longer blob, across its segments.
    std::string data = pattern(1000);
    // 300 is no multiple of 77: three reads leave 69 bytes of the first segment, so the fourth
    // meets a segment boundary.
    ISC_QUAD longer = testclient::storeBlob(client(), data, 300);
    std::string expected;
    static const char digits[] = "0123456789ABCDEF";
    // The bytes must be unsigned, since values above 127 could otherwise be negative and index
    // before the digits.
    for (unsigned char byte : data) {
        expected += digits[byte >> 4];
        expected += digits[byte & 15];
    }
    IscBlob* pieces = blob();
    memcpy(slot, &longer, sizeof(slot));
    pieces->directOpenBlob(slot);
    std::string text;
    char half[2 * 77];
    bool end = false;
    while (!end) {
        end = pieces->directGetSegmentToHexStr(half, 77, actual);
        text.append(half, static_cast<size_t>(actual));
    }
    EXPECT_EQ(text, expected);
    // In hexadecimal reads the offset counts characters, two for each of the 1000 bytes.
    EXPECT_EQ(pieces->getOffset(), 2000);
}

TEST_F(BlobTest, HexadecimalTextIsWrittenAsBytesToBinaryBlobsOnly)
{
    struct Case {
        bool textBlob;
        std::string input;
        std::string stored;
    };
    const Case cases[] = {
        {false, "4142", "AB"},
        {false, "00ff10", std::string("\x00\xff\x10", 3)},
        {false, "414", "A"},  // an odd last digit is dropped
        {true, "4142", "4142"},
        {false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        // The method is handed a writable char pointer and the case is const, so it works on a
        // copy.
        std::string input = c.input;
        char slot[8] = {};
        blob(c.textBlob)->writeStringHexToBlob(slot, &input[0],
                                                static_cast<int>(input.size()));
        EXPECT_EQ(testclient::storedBlob(client(), idOf(slot)), c.stored);
    }

    // Text that is no hexadecimal is refused before a blob is created.
    int created = calls("isc_create_blob2");
    // The first pair, 41, is valid, so the whole text must be checked before the blob is created.
    std::string bad = "41G2";
    char slot[8] = {};
    SQLError error = expectSqlError(
        [&] { blob()->writeStringHexToBlob(slot, &bad[0], static_cast<int>(bad.size())); });
    EXPECT_EQ(error.getSqlcode(), CONVERSION_ERROR);
    EXPECT_EQ(calls("isc_create_blob2"), created);
}

// A digit pair may straddle two stored segments of a transfer; the stream is not changed.
TEST_F(BlobTest, HexadecimalStreamIsReadAsOneText)
{
    IscBlob* transfer = blob();
    // The segments join to 414243. The first pair takes its 4 from one segment and its 1 from the
    // next, so converting each segment by itself would fail.
    transfer->putSegment(1, "4", true);
    transfer->putSegment(3, "142", true);
    transfer->putSegment(2, "43", true);
    char slot[8] = {};
    transfer->writeStreamHexToBlob(slot);
    EXPECT_EQ(testclient::storedBlob(client(), idOf(slot)), "ABC");
    char* kept = transfer->getString();
    EXPECT_STREQ(kept, "414243");
    delete[] kept;

    IscBlob* bad = blob();
    bad->putSegment(4, "41zz", true);
    int created = calls("isc_create_blob2");
    SQLError error = expectSqlError([&] { bad->writeStreamHexToBlob(slot); });
    EXPECT_EQ(error.getSqlcode(), CONVERSION_ERROR);
    EXPECT_EQ(calls("isc_create_blob2"), created);
}

TEST_F(BlobTest, DirectWritesBuildOneBlob)
{
    IscBlob* direct = blob();
    char slot[8] = {};
    direct->directCreateBlob(slot);
    std::string data = pattern(20000);
    direct->directWriteBlob(&data[0], 20000);
    direct->directWriteBlob(&data[0], 10);
    direct->directCloseBlob();
    // Each write is split by itself: 20000 gives 16384 and 3616, and the following 10 bytes are
    // not added to that rest.
    EXPECT_EQ(putLengths(), (std::vector<int>{16384, 3616, 10}));
    EXPECT_EQ(testclient::storedBlob(client(), idOf(slot)), data + data.substr(0, 10));
    EXPECT_TRUE(direct->fetched);
    EXPECT_EQ(direct->blobHandle, 0u);
    // Unlike a fetch after the end, a write after closing is an error.
    SQLError error = expectSqlError([&] { direct->directWriteBlob(&data[0], 1); });
    EXPECT_EQ(error.getSqlcode(), STATE_ERROR);
}

TEST_F(BlobTest, ServerFailuresAreThrown)
{
    ISC_QUAD id = testclient::storeBlob(client(), pattern(100));
    ASSERT_EQ(client().tc_fail_call("isc_open_blob2", 1, isc_bad_segstr_id), 0);
    IscBlob* missing = bound(id);
    SQLError open = expectSqlError([&] { missing->length(); });
    EXPECT_EQ(open.getQmcode(), isc_bad_segstr_id);
    // The flag stays false after a failure, so the blob cannot pass for one that was read and
    // found empty.
    EXPECT_FALSE(missing->fetched);

    // The call to fail is given by its number among all calls of that name, so calls() + 1 means
    // the next one.
    ASSERT_EQ(client().tc_fail_call("isc_get_segment", calls("isc_get_segment") + 1,
                                    isc_io_read_err),
              0);
    IscBlob* broken = bound(id);
    SQLError read = expectSqlError([&] { broken->length(); });
    EXPECT_EQ(read.getQmcode(), isc_io_read_err);
    EXPECT_EQ(calls("isc_close_blob"), 1);  // the failed read does not leave the blob open

    ASSERT_EQ(client().tc_fail_call("isc_put_segment", 2, isc_io_write_err), 0);
    std::string data = pattern(40000);
    char slot[8] = {};
    SQLError write = expectSqlError([&] { blob()->writeBlob(slot, &data[0], 40000); });
    EXPECT_EQ(write.getQmcode(), isc_io_write_err);
    // 40000 bytes need three puts; the count of 2 shows that writing stops at the failed one.
    EXPECT_EQ(calls("isc_put_segment"), 2);

    ASSERT_EQ(client().tc_fail_call("isc_blob_info", 1, isc_bad_segstr_handle), 0);
    IscBlob* direct = blob();
    char idSlot[8];
    memcpy(idSlot, &id, sizeof(idSlot));
    SQLError info = expectSqlError([&] { direct->directOpenBlob(idSlot); });
    EXPECT_EQ(info.getQmcode(), isc_bad_segstr_handle);
    // The information call needs an open blob, so it fails after the open succeeded; no handle may
    // be left behind.
    EXPECT_EQ(direct->blobHandle, 0u);
}

TEST_F(BlobTest, AttachTakesTheStoredBlobOfASlot)
{
    ISC_QUAD id = testclient::storeBlob(client(), "stored");
    IscBlob* stored = bound(id);
    stored->fetchBlob();
    // This slot holds a pointer to an IscBlob, not the 8-byte server id that bind and
    // directOpenBlob are given.
    char slot[sizeof(IscBlob*)];
    memcpy(slot, &stored, sizeof(stored));
    IscBlob* view = blob();
    view->attach(slot, true, false);
    EXPECT_EQ(view->statement, owner);
    EXPECT_EQ(view->length(), 6);
    char* text = view->getString();
    EXPECT_STREQ(text, "stored");
    delete[] text;
    // The only open is the one made by fetchBlob; the view reads the content already held.
    EXPECT_EQ(calls("isc_open_blob2"), 1);

    // A null pointer in the slot stands for a NULL value and gives an empty blob, not a failure.
    IscBlob* none = nullptr;
    memcpy(slot, &none, sizeof(none));
    IscBlob* empty = blob();
    empty->attach(slot, true, false);
    EXPECT_EQ(empty->length(), 0);
}

}  // namespace
