// The test client library's blob store: writing in segments, reading with the server's
// segment statuses, blob information, handle rules, preloading and reading back.
#include "tests/support/TestClientFixture.h"

#include <string>

namespace testclient {
namespace {

// Drives the blob calls of the client API against the test library and checks results from two
// sides: what the calls return, and what the store reports through control(). A new database and
// transaction are opened before each test, and the handles made by the helpers belong to that
// transaction. Blobs get into the store in two ways, by create, put and close through the API or
// directly through storeBlob, and are read back through open and isc_get_segment. status_ is
// shared and overwritten by each call, so messages(status_) has to be read right after the call it
// describes.
class TestClientBlob : public TestClientTest {
protected:
    void SetUp() override {
        db_ = attach("/data/ref.db");
        tr_ = start(db_);
    }

    // The id is filled in by the call, so a test can ask the store about the blob later. An empty
    // parameter block is passed as length 0 with a null pointer. The check is EXPECT because
    // ASSERT cannot be used in a function that returns a value.
    isc_blob_handle create(ISC_QUAD& id, const std::vector<char>& bpb = {}) {
        isc_blob_handle blob = 0;
        EXPECT_EQ(0, isc().isc_create_blob2(status_, &db_, &tr_, &blob, &id,
                                            static_cast<short>(bpb.size()),
                                            bpb.empty() ? nullptr : bpb.data()));
        return blob;
    }
    isc_blob_handle open(ISC_QUAD& id) {
        isc_blob_handle blob = 0;
        EXPECT_EQ(0, isc().isc_open_blob2(status_, &db_, &tr_, &blob, &id, 0, nullptr));
        return blob;
    }
    // Returns the status unchecked, so the same helper serves writes that must fail. The length
    // travels as an unsigned short, which limits data to 65535 bytes for one call.
    ISC_STATUS put(isc_blob_handle& blob, const std::string& data) {
        return isc().isc_put_segment(status_, &blob, static_cast<unsigned short>(data.size()), data.data());
    }

    isc_db_handle db_ = 0;
    isc_tr_handle tr_ = 0;
    ISC_STATUS_ARRAY status_{};
};

// The letters repeat every 26 bytes, which does not divide 16384: pieces starting at 0, 16384 and
// 32768 begin with 'a', 'e' and 'i'. Segments swapped or repeated would therefore change the text.
std::string pattern(size_t length) {
    std::string data(length, '\0');
    for (size_t i = 0; i < length; ++i) data[i] = static_cast<char>('a' + i % 26);
    return data;
}

// The reference blob: 40000 bytes written as 16384, 16384 and 7232.
TEST_F(TestClientBlob, SegmentsComeBackAsTheServerGivesThem) {
    std::string data = pattern(40000);
    ISC_QUAD id{};
    isc_blob_handle blob = create(id);
    EXPECT_NE(0u, blob);
    EXPECT_EQ(0x80, id.gds_quad_high);
    EXPECT_EQ(1u, id.gds_quad_low);
    // substr shortens the last piece to what is left, 40000 - 32768 = 7232.
    for (size_t offset : {0, 16384, 32768})
        ASSERT_EQ(0, put(blob, data.substr(offset, 16384)));
    EXPECT_EQ(-1, control().tc_blob_length(&id));  // not stored before it is closed
    ASSERT_EQ(0, isc().isc_close_blob(status_, &blob));
    EXPECT_EQ(0u, blob);
    EXPECT_EQ(data, storedBlob(control(), id));
    EXPECT_EQ(3, control().tc_blob_segment_count(&id));
    EXPECT_EQ(7232, control().tc_blob_segment_length(&id, 2));
    int put3 = control().tc_find_call("isc_put_segment", 3);
    EXPECT_EQ(7232, control().tc_call_number(put3, 0));
    // The id is logged as one number, high half shifted up by 32 bits. The cast comes first
    // because shifting a 32-bit int by 32 is undefined.
    EXPECT_EQ(static_cast<long long>(0x80) << 32 | 1,
              control().tc_call_number(control().tc_find_call("isc_create_blob2", 1), 1));

    blob = open(id);
    const char items[] = {isc_info_blob_total_length, isc_info_blob_max_segment,
                          isc_info_blob_num_segments, isc_info_blob_type};
    char reply[32];
    ASSERT_EQ(0, isc().isc_blob_info(status_, &blob, sizeof items, items, sizeof reply, reply));
    const unsigned char expected[] = {0x06, 0x04, 0x00, 0x40, 0x9c, 0x00, 0x00, 0x05, 0x04, 0x00,
                                      0x00, 0x40, 0x00, 0x00, 0x04, 0x04, 0x00, 0x03, 0x00, 0x00,
                                      0x00, 0x07, 0x01, 0x00, 0x00, 0x01};
    // The reply holds zero bytes, so both strings are built with an explicit length. Just the
    // expected prefix is compared, as the rest of the buffer was never initialised.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(expected), sizeof expected),
              std::string(reply, sizeof expected));

    // With a 10000-byte buffer a 16384-byte segment takes two reads: 10000 with isc_segment,
    // meaning more of it follows, then 6384 with 0. The 7232-byte segment fits in one. Reading
    // past the end keeps answering isc_segstr_eof.
    struct Step {
        unsigned short length;
        ISC_STATUS result;
    } steps[] = {{10000, isc_segment}, {6384, 0}, {10000, isc_segment}, {6384, 0},
                 {7232, 0},            {0, isc_segstr_eof}, {0, isc_segstr_eof}};
    std::string read;
    for (const Step& step : steps) {
        char buffer[10000];
        // Starts at a value no step expects, so a call that leaves the length unset is noticed,
        // also at the end where it must become 0.
        unsigned short actual = 0xffff;
        EXPECT_EQ(step.result, isc().isc_get_segment(status_, &blob, &actual, sizeof buffer, buffer));
        EXPECT_EQ(step.result, status_[1]);
        EXPECT_EQ(step.length, actual);
        read.append(buffer, actual);
    }
    EXPECT_EQ(data, read);
    ASSERT_EQ(0, isc().isc_close_blob(status_, &blob));
}

TEST_F(TestClientBlob, PreloadedBlobsAndEmptySegments) {
    ISC_QUAD id = storeBlob(control(), "", 0);
    ASSERT_EQ(0, control().tc_blob_append_segment(&id, "ab", 2));
    ASSERT_EQ(0, control().tc_blob_append_segment(&id, "", 0));
    ASSERT_EQ(0, control().tc_blob_append_segment(&id, "cde", 3));
    isc_blob_handle blob = open(id);
    char buffer[8];
    unsigned short actual = 0;
    EXPECT_EQ(0, isc().isc_get_segment(status_, &blob, &actual, sizeof buffer, buffer));
    EXPECT_EQ("ab", std::string(buffer, actual));
    // The empty segment between the two texts is passed over: the second read already gives "cde".
    EXPECT_EQ(0, isc().isc_get_segment(status_, &blob, &actual, sizeof buffer, buffer));
    EXPECT_EQ("cde", std::string(buffer, actual));
    EXPECT_EQ(isc_segstr_eof, isc().isc_get_segment(status_, &blob, &actual, sizeof buffer, buffer));
    EXPECT_EQ(0, actual);
    EXPECT_EQ(100, isc().isc_sqlcode(status_));

    // A store request splits data into segments of the size asked for.
    ISC_QUAD split = storeBlob(control(), pattern(100000), 30000);
    // 100000 bytes make three segments of 30000 and a last one of 10000, at index 3 because
    // indexes start at 0.
    EXPECT_EQ(4, control().tc_blob_segment_count(&split));
    EXPECT_EQ(10000, control().tc_blob_segment_length(&split, 3));
    ISC_QUAD whole = storeBlob(control(), pattern(70000));
    EXPECT_EQ(2, control().tc_blob_segment_count(&whole));  // a segment holds 65535 at most
    EXPECT_EQ(3, control().tc_blob_count());
    ISC_QUAD unknown{0x80, 99};
    EXPECT_EQ(-1, control().tc_blob_length(&unknown));
    // The three appended segments have indexes 0 to 2, so index 3 is the first one past the end.
    EXPECT_EQ(-1, control().tc_blob_segment_length(&id, 3));
}

TEST_F(TestClientBlob, HandlesAreCheckedAndEndWithTheirTransaction) {
    ISC_QUAD id = storeBlob(control(), "stored");
    isc_blob_handle reader = open(id);
    // A handle from open is for reading and one from create is for writing; each refuses the
    // opposite call with its own code.
    EXPECT_EQ(isc_segstr_no_write, put(reader, "x"));
    EXPECT_EQ(std::vector<std::string>{"attempted write to read-only BLOB"}, messages(status_));

    ISC_QUAD newId{};
    isc_blob_handle writer = create(newId);
    char buffer[4];
    unsigned short actual = 0;
    EXPECT_EQ(isc_segstr_no_read, isc().isc_get_segment(status_, &writer, &actual, sizeof buffer, buffer));
    ASSERT_EQ(0, put(writer, "dropped"));
    ASSERT_EQ(0, isc().isc_cancel_blob(status_, &writer));
    EXPECT_EQ(0u, writer);
    EXPECT_EQ(-1, control().tc_blob_length(&newId));  // a cancelled blob never enters the store
    EXPECT_EQ(0, isc().isc_cancel_blob(status_, &writer));  // cancelling no blob is allowed
    // The cancel left the handle at 0, which a second cancel accepts but a close refuses.
    EXPECT_EQ(isc_bad_segstr_handle, isc().isc_close_blob(status_, &writer));

    ISC_QUAD missing{0x80, 77};
    isc_blob_handle none = 0;
    EXPECT_EQ(isc_bad_segstr_id, isc().isc_open_blob2(status_, &db_, &tr_, &none, &missing, 0, nullptr));
    EXPECT_EQ(std::vector<std::string>{"invalid BLOB ID"}, messages(status_));
    // reader still holds an open blob here: the handle passed in for a new blob must be 0.
    EXPECT_EQ(isc_bad_segstr_handle, isc().isc_open_blob2(status_, &db_, &tr_, &reader, &id, 0, nullptr));
    isc_tr_handle noTr = 0;
    EXPECT_EQ(isc_bad_trans_handle, isc().isc_open_blob2(status_, &db_, &noTr, &none, &id, 0, nullptr));

    // The end of the transaction ends its blob handles; an unclosed new blob is lost.
    ISC_QUAD lostId{};
    isc_blob_handle lost = create(lostId);
    ASSERT_EQ(0, put(lost, "lost"));
    ASSERT_EQ(0, isc().isc_commit_transaction(status_, &tr_));
    // The commit is given just tr_, so reader and lost keep their old values, and the library has
    // to recognise them as ended.
    EXPECT_EQ(isc_bad_segstr_handle, isc().isc_get_segment(status_, &reader, &actual, sizeof buffer, buffer));
    EXPECT_EQ(isc_bad_segstr_handle, isc().isc_close_blob(status_, &lost));
    EXPECT_EQ(std::vector<std::string>{"invalid BLOB handle"}, messages(status_));
    EXPECT_EQ(-1, control().tc_blob_length(&lostId));
    EXPECT_EQ(TC_HANDLE_UNKNOWN, control().tc_handle_state(TC_BLOB, lost));
}

TEST_F(TestClientBlob, InformationOfANewStreamBlob) {
    // isc_bpb_type = stream: the type item answers 1.
    ISC_QUAD id{};
    isc_blob_handle blob = create(id, {isc_bpb_version1, isc_bpb_type, 1, isc_bpb_type_stream});
    ASSERT_EQ(0, put(blob, "abc"));
    // The information is asked for while the blob is still being written, so the length has to
    // come from the data put so far, 3 bytes.
    const char items[] = {isc_info_blob_total_length, isc_info_blob_type, 99, isc_info_end};
    char reply[32] = {};
    ASSERT_EQ(0, isc().isc_blob_info(status_, &blob, sizeof items, items, sizeof reply, reply));
    const unsigned char expected[] = {0x06, 0x04, 0x00, 0x03, 0x00, 0x00, 0x00, 0x07, 0x01, 0x00, 0x01,
                                      0x03, 0x05, 0x00, 99,   0x15, 0x00, 0x00, 0x14, 0x01};
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(expected), sizeof expected),
              std::string(reply, sizeof expected));
    // A reply that does not fit is isc_info_truncated and zeros.
    char small[5];
    // An item length of 2 asks for just the first two entries of items, the total length and the
    // type.
    ASSERT_EQ(0, isc().isc_blob_info(status_, &blob, 2, items, sizeof small, small));
    // The length 5 is needed: built from the literal alone, the string would stop at the first
    // zero and hold one character.
    EXPECT_EQ(std::string("\x02\0\0\0\0", 5), std::string(small, sizeof small));
    ASSERT_EQ(0, isc().isc_close_blob(status_, &blob));
    EXPECT_EQ("abc", storedBlob(control(), id));
}

}  // namespace
}  // namespace testclient
