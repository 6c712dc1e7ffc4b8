// Default behaviour of the test client library's database and transaction calls,
// against the replies a real client library gives.
#include "tests/support/TestClientFixture.h"

namespace testclient {
namespace {

using Reply = std::vector<unsigned char>;

// Adds one helper for information requests; the tests use it when the reply bytes matter more than
// the status text, since the status vector stays inside it.
class TestClientDatabase : public TestClientTest {
protected:
    // Reply of isc_database_info for the items, into a buffer of `size` pre-filled with 0xAB.
    Reply info(isc_db_handle db, const Reply& items, int size, ISC_STATUS* result = nullptr) {
        ISC_STATUS_ARRAY status{};
        // The fill byte shows which part the call wrote. The whole buffer is returned, not cut to
        // the reply, so callers compare a prefix and can also check the byte after it.
        std::vector<char> buffer(static_cast<size_t>(size), '\xAB');
        // `db` is the helper's own copy, so a change to the handle would not reach the caller.
        // Both lengths travel as short, which limits `size` to 32767.
        ISC_STATUS r = isc().isc_database_info(status, &db, static_cast<short>(items.size()),
                                               reinterpret_cast<const char*>(items.data()),
                                               static_cast<short>(size), buffer.data());
        // Without `result` a failure shows only as a buffer still full of 0xAB, so tests that
        // expect success on a full reply pass it.
        if (result) *result = r;
        return Reply(buffer.begin(), buffer.end());
    }
};

class TestClientTransactions : public TestClientTest {};

// Copies the characters without a length or terminator; the length byte in front of a string has
// to be written by the caller.
Reply bytesOf(const std::string& text) { return Reply(text.begin(), text.end()); }

// Joins parts in the order given, so a reply can mix raw bytes with readable strings.
Reply concat(std::initializer_list<Reply> parts) {
    Reply out;
    for (const Reply& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Checks a reply byte for byte. A cluster is the item byte, a two-byte length with the low byte
// first, then the data.
TEST_F(TestClientDatabase, AttachInformationReplyMatchesTheRecordedOne) {
    isc_db_handle db = attach("/data/ref.db", "SYSDBA");
    const Reply request{0x04, 0x3e, 0x0d, 0x35, 0x20, 0x67, 0x0c, 0x0e, 0x01};
    // The lengths must follow the strings. The first cluster has 0x14 = 20 bytes: 0x02, the length
    // 0x0c = 12, twelve path characters, the length 5 and five characters of "host1". A version
    // cluster has 0x1f = 31: 0x01, the length 0x1d = 29 and 29 characters.
    const Reply expected = concat({
        {0x04, 0x14, 0x00, 0x02, 0x0c}, bytesOf("/data/ref.db"), {0x05}, bytesOf("host1"),
        {0x3e, 0x01, 0x00, 0x03},
        {0x0d, 0x02, 0x00, 0x01, 0x06},
        {0x35, 0x07, 0x00, 0x06}, bytesOf("SYSDBA"),
        {0x20, 0x04, 0x00, 0x0c, 0x00, 0x00, 0x00},
        {0x67, 0x1f, 0x00, 0x01, 0x1d}, bytesOf("LI-V3.0.11.33637 Quenmora 3.0"),
        {0x0c, 0x1f, 0x00, 0x01, 0x1d}, bytesOf("LI-V6.3.11.33637 Quenmora 3.0"),
        {0x0e, 0x04, 0x00, 0x00, 0x20, 0x00, 0x00},
        {0x01},
    });
    // Guards the hand-built expectation itself, and the 125 used as an offset below: 23 + 4 + 5 +
    // 10 + 7 + 34 + 34 + 7 bytes of clusters plus the end byte.
    ASSERT_EQ(125u, expected.size());
    // Starts at a value that is not success, so the zero expected below must come from the call.
    ISC_STATUS result = -1;
    Reply reply = info(db, request, 2048, &result);
    EXPECT_EQ(0, result);
    EXPECT_EQ(expected, Reply(reply.begin(), reply.begin() + 125));
    EXPECT_EQ(0xAB, reply[125]);  // nothing past the reply
}

// Covers replies that differ in shape: four-byte numbers, clusters of length zero, an error
// cluster, and an empty request. In the statistics case the request has no 0x01, yet the reply
// still ends with one.
TEST_F(TestClientDatabase, OtherRequestsAreAnsweredItemByItem) {
    isc_db_handle db = attach("/data/ref.db");
    // Numbers are stored low byte first: 00 20 00 00 is 0x2000 = 8192, and a6 12 00 00 is 0x12a6 =
    // 4774. The error cluster 0x03 has five data bytes, the refused item 0x63 followed by the code
    // 0x14000015, and the items before it are still answered.
    struct Case {
        const char* label;
        Reply request;
        Reply expected;
    } cases[] = {
        {"page size", {0x0e, 0x01}, {0x0e, 0x04, 0x00, 0x00, 0x20, 0x00, 0x00, 0x01}},
        {"log items", {0x26, 0x27, 0x2f, 0x28, 0x01},
         {0x26, 0x00, 0x00, 0x27, 0x00, 0x00, 0x2f, 0x00, 0x00, 0x28, 0x00, 0x00, 0x01}},
        {"statistics without end item", {0x05, 0x06, 0x07, 0x08, 0x0e, 0x0f, 0x11, 0x12},
         {0x05, 0x04, 0x00, 0x79, 0x00, 0x00, 0x00, 0x06, 0x04, 0x00, 0x98, 0x00, 0x00, 0x00,
          0x07, 0x04, 0x00, 0xa6, 0x12, 0x00, 0x00, 0x08, 0x04, 0x00, 0x7d, 0x02, 0x00, 0x00,
          0x0e, 0x04, 0x00, 0x00, 0x20, 0x00, 0x00, 0x0f, 0x04, 0x00, 0x00, 0x08, 0x00, 0x00,
          0x11, 0x04, 0x00, 0x70, 0x2b, 0x3a, 0x01, 0x12, 0x04, 0x00, 0x30, 0xa4, 0x3b, 0x01,
          0x01}},
        {"unknown item is an error cluster", {0x0e, 0x63, 0x01},
         {0x0e, 0x04, 0x00, 0x00, 0x20, 0x00, 0x00, 0x03, 0x05, 0x00, 0x63, 0x15, 0x00, 0x00,
          0x14, 0x01}},
        {"empty request", {}, {0x01}},
    };
    for (const Case& c : cases) {
        // 256 bytes hold the longest reply here, eight clusters of seven bytes and the end byte,
        // 57 in all, so none of the cases is truncated.
        Reply reply = info(db, c.request, 256);
        EXPECT_EQ(c.expected, Reply(reply.begin(), reply.begin() + static_cast<long>(c.expected.size())))
            << c.label;
    }
}

// Truncation is not an error status: the call returns 0, and a caller learns of it from the first
// byte of the reply.
TEST_F(TestClientDatabase, ReplyThatDoesNotFitIsTruncatedWithZeros) {
    isc_db_handle db = attach("/data/ref.db");
    const Reply request{0x04, 0x3e, 0x0d, 0x35, 0x20, 0x67, 0x0c, 0x0e, 0x01};
    ISC_STATUS result = -1;
    // The full reply needs 125 bytes, and its first cluster alone takes 23, more than the 20
    // offered.
    Reply reply = info(db, request, 20, &result);
    EXPECT_EQ(0, result);
    // The zeros must replace the 0xAB fill up to the end of the buffer, so the whole buffer is
    // compared here, not a prefix.
    Reply expected(20, 0);
    expected[0] = isc_info_truncated;
    EXPECT_EQ(expected, reply);
    // An exact fit is not truncated.
    reply = info(db, {0x0e, 0x01}, 8);
    // Seven bytes of cluster and the end byte fill the eight bytes completely, so no spare byte is
    // required after the end item.
    EXPECT_EQ((Reply{0x0e, 0x04, 0x00, 0x00, 0x20, 0x00, 0x00, 0x01}), reply);
}

// Both ways of changing an answer work on a database that is already attached: per item, or for
// the whole call.
TEST_F(TestClientDatabase, ItemsAndWholeRepliesCanBeOverridden) {
    isc_db_handle db = attach("/data/ref.db");
    const unsigned char dialectOne[] = {0x01};
    control().tc_set_info_item(isc_info_db_sql_dialect, dialectOne, 1);
    // A null value with length -1 makes the item unknown: the reply then holds the same error
    // cluster as for an item the library does not know.
    control().tc_set_info_item(isc_info_page_size, nullptr, -1);
    Reply items = info(db, {0x3e, 0x0e, 0x01}, 64);
    // Four bytes for the changed dialect, eight for the error cluster and the end byte make the 13
    // compared.
    EXPECT_EQ((Reply{0x3e, 0x01, 0x00, 0x01, 0x03, 0x05, 0x00, 0x0e, 0x15, 0x00, 0x00, 0x14, 0x01}),
              Reply(items.begin(), items.begin() + 13));

    const unsigned char whole[] = {0x3e, 0x01, 0x00, 0x01, 0x01};
    // A scripted reply is sent as it stands, whatever was asked: the request below names item 0x04
    // and gets the 0x3e cluster.
    control().tc_script_reply("isc_database_info", 0, whole, sizeof whole);
    Reply reply = info(db, {0x04, 0x01}, 64);
    EXPECT_EQ(Reply(std::begin(whole), std::end(whole)), Reply(reply.begin(), reply.begin() + 5));
}

// Follows handle numbers through success, refusal and detach. Later expectations depend on how
// many attaches succeeded before them, so a new attach in the middle shifts the numbers.
TEST_F(TestClientDatabase, HandlesComeInOrderAndUnknownOnesFail) {
    EXPECT_EQ(1u, attach("/data/a.db"));
    EXPECT_EQ(2u, attach("/data/b.db"));
    isc_db_handle first = 1;
    // Transactions are numbered apart from databases: the first one is 1 although two databases
    // are attached.
    EXPECT_EQ(1u, start(first));

    struct Case {
        isc_db_handle handle;
    } unknown[] = {{0}, {99}};
    for (const Case& c : unknown) {
        ISC_STATUS_ARRAY status{};
        // The call takes the handle's address, so it works on a copy; a refused detach must leave
        // the value as it was.
        isc_db_handle db = c.handle;
        EXPECT_EQ(isc_bad_db_handle, isc().isc_detach_database(status, &db)) << c.handle;
        EXPECT_EQ(c.handle, db);
        EXPECT_EQ(-904, isc().isc_sqlcode(status));
        EXPECT_EQ(std::vector<std::string>{"invalid database handle (no active connection)"},
                  messages(status));
        Reply reply = info(db, {0x0e, 0x01}, 16);
        EXPECT_EQ(0xAB, reply[0]);  // a failed call writes no reply
    }

    // An attach needs a zero handle to fill.
    ISC_STATUS_ARRAY status{};
    // 2 is the live handle of the second database. The refusal must not overwrite it, or the
    // caller would lose that attachment.
    isc_db_handle used = 2;
    EXPECT_EQ(isc_bad_db_handle, isc().isc_attach_database(status, 0, "/data/c.db", &used, 0, nullptr));
    EXPECT_EQ(2u, used);

    // Detached handles are forgotten and not handed out again.
    isc_db_handle second = 2;
    // Succeeds because the open transaction belongs to the first database only.
    EXPECT_EQ(0, isc().isc_detach_database(status, &second));
    EXPECT_EQ(0u, second);
    // The detach has zeroed the variable, so the old number is put back to try a stale handle.
    second = 2;
    EXPECT_EQ(isc_bad_db_handle, isc().isc_detach_database(status, &second));
    // Number 3 shows two things: 2 is not given out again, and the refused attach above used up no
    // number.
    EXPECT_EQ(3u, attach("/data/c.db"));
    char path[64];
    // The return value is the length of the path without its terminator.
    EXPECT_EQ(10, control().tc_database_path(3, path, sizeof path));
    EXPECT_STREQ("/data/c.db", path);
}

// A refused drop leaves the attachment usable, so the transaction can be rolled back and the drop
// tried again. A refused detach behaves differently, as the next test shows.
TEST_F(TestClientDatabase, DropEndsTheAttachment) {
    isc_db_handle db = attach("/data/a.db");
    isc_tr_handle tr = start(db);
    ISC_STATUS_ARRAY status{};
    EXPECT_EQ(isc_open_trans, isc().isc_drop_database(status, &db));
    EXPECT_EQ(0, isc().isc_rollback_transaction(status, &tr));
    EXPECT_EQ(0, isc().isc_drop_database(status, &db));
    EXPECT_EQ(0u, db);
    // Looks for the second drop, because the refused first one is in the call log too.
    int index = control().tc_find_call("isc_drop_database", 2);
    // The log keeps the handle as it was before and after the call: 1 going in, 0 once the drop
    // has cleared it.
    EXPECT_EQ(1u, control().call(index).db_in);
    EXPECT_EQ(0u, control().call(index).db_out);
}

// The detach reports an error and still has an effect: the handle keeps its value, but from then
// on the attachment only accepts another detach among the calls tried here.
TEST_F(TestClientDatabase, DetachWithOpenTransactionShutsTheAttachmentDown) {
    isc_db_handle db = attach("/data/a.db");
    isc_tr_handle tr = start(db);
    ISC_STATUS_ARRAY status{};
    EXPECT_EQ(isc_open_trans, isc().isc_detach_database(status, &db));
    EXPECT_EQ(1u, db);
    EXPECT_EQ(-901, isc().isc_sqlcode(status));
    // The number in the message is the count of transactions still open on this attachment.
    EXPECT_EQ(std::vector<std::string>{"cannot disconnect database with open transactions (1 active)"},
              messages(status));
    EXPECT_EQ(TC_HANDLE_SHUTDOWN, control().tc_handle_state(TC_DATABASE, db));

    ISC_STATUS result = -1;
    // Information, a new transaction and a commit are tried in turn; they must all report the
    // shutdown rather than a bad handle, because the handle is still known.
    info(db, {0x0e, 0x01}, 16, &result);
    EXPECT_EQ(isc_att_shutdown, result);
    isc_tr_handle other = 0;
    EXPECT_EQ(isc_att_shutdown, isc().isc_start_transaction(status, &other, 1, &db, 0, nullptr));
    // The commit cannot end the transaction either, so its handle stays set.
    EXPECT_EQ(isc_att_shutdown, isc().isc_commit_transaction(status, &tr));
    EXPECT_EQ(-902, isc().isc_sqlcode(status));
    EXPECT_EQ(std::vector<std::string>{"connection shutdown"}, messages(status));
    EXPECT_EQ(1u, tr);

    // The second detach is accepted although the transaction was not ended, and it takes the
    // transaction along. That is why the commit after it gets a bad handle and no longer a
    // shutdown.
    EXPECT_EQ(0, isc().isc_detach_database(status, &db));
    EXPECT_EQ(0u, db);
    EXPECT_EQ(isc_bad_trans_handle, isc().isc_commit_transaction(status, &tr));
}

// This is the one statement in these tests that runs with both handles zero: it fills the database
// handle and leaves the transaction handle at zero.
TEST_F(TestClientDatabase, CreateDatabaseStatementAttachesWithoutTransaction) {
    ISC_STATUS_ARRAY status{};
    isc_db_handle db = 0;
    isc_tr_handle tr = 0;
    // The doubled quote inside the path literal stands for a single one, so the stored path is
    // /data/o'brien.db.
    const char sql[] = "CREATE DATABASE '/data/o''brien.db' USER 'sysdba' PASSWORD 'x' PAGE_SIZE 8192";
    EXPECT_EQ(0, isc().isc_dsql_execute_immediate(status, &db, &tr, 0, sql, 3, nullptr));
    EXPECT_EQ(1u, db);
    EXPECT_EQ(0u, tr);
    char path[64];
    control().tc_database_path(db, path, sizeof path);
    EXPECT_STREQ("/data/o'brien.db", path);
    int index = control().tc_find_call("isc_dsql_execute_immediate", 1);
    // The log keeps the statement exactly as sent, with the doubled quote; the dialect, 3, is
    // logged as a number.
    EXPECT_EQ(sql, control().callString(index, 0));
    EXPECT_EQ(3, control().tc_call_number(index, 1));
    // The created database answers information with its user.
    char reply[32] = {};
    const char items[] = {isc_info_user_names, isc_info_end};
    ASSERT_EQ(0, isc().isc_database_info(status, &db, 2, items, sizeof reply, reply));
    // The length 11 must be given because the reply has a zero byte in its third place, where a
    // plain string would end. The user was written in lower case and comes back in upper case.
    EXPECT_EQ(std::string("\x35\x07\x00\x06SYSDBA\x01", 11), std::string(reply, 11));
}

// The kind of statement decides the error. Create and drop wrap the bad handle in a dynamic SQL
// error with code -901, while insert and update report the bad handle alone. Leading blanks and
// letter case do not change the kind.
TEST_F(TestClientDatabase, StatementsWithoutTransactionFailAsTheServerDoes) {
    isc_db_handle db = attach("/data/a.db");
    struct Case {
        const char* sql;
        // In a status vector 1 announces an error code, 4 a number, and 0 ends it.
        std::vector<ISC_STATUS> vector;
    } cases[] = {
        {"create table t (i integer)",
         {1, isc_dsql_error, 1, isc_sqlerr, 4, -901, 1, isc_bad_trans_handle, 0}},
        {"  Drop table t", {1, isc_dsql_error, 1, isc_sqlerr, 4, -901, 1, isc_bad_trans_handle, 0}},
        {"insert into t values (1)", {1, isc_bad_trans_handle, 0}},
        {"update t set i = 2", {1, isc_bad_trans_handle, 0}},
    };
    for (const Case& c : cases) {
        ISC_STATUS_ARRAY status{};
        isc_tr_handle tr = 0;
        EXPECT_EQ(c.vector[1], isc().isc_dsql_execute_immediate(status, &db, &tr, 0, c.sql, 3, nullptr));
        // The comparison includes the closing 0, so extra entries after the expected ones would
        // fail too.
        EXPECT_EQ(c.vector, std::vector<ISC_STATUS>(status, status + c.vector.size())) << c.sql;
        EXPECT_EQ(0u, tr);
    }
    ISC_STATUS_ARRAY status{};
    isc_db_handle none = 0;
    isc_tr_handle tr = 0;
    // With both handles zero it is the database handle that gets reported.
    EXPECT_EQ(isc_bad_db_handle, isc().isc_dsql_execute_immediate(status, &none, &tr, 0,
                                                                  "insert into t values (1)", 3, nullptr));
}

// After the count, the variadic form takes three arguments per database: the address of its
// handle, the length of the TPB and the TPB.
TEST_F(TestClientTransactions, StartRecordsEveryTpbOfTheVariadicForm) {
    isc_db_handle first = attach("/data/a.db");
    isc_db_handle second = attach("/data/b.db");
    const char readCommitted[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_nowait,
                                  isc_tpb_read_committed, isc_tpb_rec_version};
    // The lock timeout item carries its own length: two bytes, 10 and 0, low byte first, make 10.
    const char timeout[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_wait, isc_tpb_concurrency,
                            isc_tpb_lock_timeout, 2, 10, 0};
    ISC_STATUS_ARRAY status{};
    isc_tr_handle tr = 0;
    // The cast matters: variadic arguments are not converted, so a size_t in the place of an int
    // would be read wrongly.
    ASSERT_EQ(0, isc().isc_start_transaction(status, &tr, 2, &first, 5, readCommitted, &second,
                                             static_cast<int>(sizeof timeout), timeout));
    EXPECT_EQ(1u, tr);
    int index = control().tc_find_call("isc_start_transaction", 1);
    TcCall call = control().call(index);
    EXPECT_EQ(0u, call.tr_in);
    EXPECT_EQ(1u, call.tr_out);
    EXPECT_EQ(2, control().tc_call_number(index, 0));
    // Stops the test here if the list is short, before its entries are read by index.
    ASSERT_EQ(2, call.db_list_count);
    EXPECT_EQ(first, control().tc_call_db(index, 0));
    EXPECT_EQ(second, control().tc_call_db(index, 1));
    EXPECT_EQ(Reply(std::begin(readCommitted), std::end(readCommitted)), control().callBlock(index, 0));
    EXPECT_EQ(Reply(std::begin(timeout), std::end(timeout)), control().callBlock(index, 1));
}

// The same start as the variadic form, with the three values per database held in a structure.
TEST_F(TestClientTransactions, StartMultipleTakesATebVector) {
    isc_db_handle first = attach("/data/a.db");
    isc_db_handle second = attach("/data/b.db");
    const char tpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_wait, isc_tpb_concurrency};
    // The first entry has no TPB. It is still logged, as an empty block, so block 1 belongs to the
    // second database.
    ISC_TEB tebs[2] = {{&first, 0, nullptr}, {&second, static_cast<long>(sizeof tpb), tpb}};
    ISC_STATUS_ARRAY status{};
    isc_tr_handle tr = 0;
    ASSERT_EQ(0, isc().isc_start_multiple(status, &tr, 2, tebs));
    EXPECT_EQ(1u, tr);
    int index = control().tc_find_call("isc_start_multiple", 1);
    EXPECT_EQ(Reply(), control().callBlock(index, 0));
    EXPECT_EQ(Reply(std::begin(tpb), std::end(tpb)), control().callBlock(index, 1));
    EXPECT_EQ(second, control().tc_call_db(index, 1));

    // One rollback ends it on both databases: both can then be detached.
    ASSERT_EQ(0, isc().isc_rollback_transaction(status, &tr));
    EXPECT_EQ(0u, tr);
    EXPECT_EQ(0, isc().isc_detach_database(status, &first));
    EXPECT_EQ(0, isc().isc_detach_database(status, &second));
}

// Wrong TPBs are refused before a transaction exists, and sound ones start it. The last case
// claims four bytes of timeout value with one byte left.
TEST_F(TestClientTransactions, TpbIsChecked) {
    isc_db_handle db = attach("/data/a.db");
    struct Case {
        const char* label;
        std::vector<char> tpb;
        ISC_STATUS expected;
    } cases[] = {
        {"empty: server default", {}, 0},
        {"read committed no wait", {3, 8, 7, 15, 17}, 0},
        {"version 1", {1, 9, 6, 2}, 0},
        {"lock read of a table", {3, 10, 1, 'T', 3}, 0},
        {"unknown item", {3, 9, 99}, isc_bad_tpb_form},
        {"bad version", {7, 9}, isc_bad_tpb_form},
        {"lock timeout past the end", {3, 21, 4, 1}, isc_bad_tpb_form},
    };
    for (const Case& c : cases) {
        ISC_STATUS_ARRAY status{};
        isc_tr_handle tr = 0;
        // An empty TPB is passed as length 0 and a null pointer.
        EXPECT_EQ(c.expected, isc().isc_start_transaction(status, &tr, 1, &db,
                                                          static_cast<int>(c.tpb.size()),
                                                          c.tpb.empty() ? nullptr : c.tpb.data()))
            << c.label;
        // Success and a filled handle must go together: a refused start leaves the handle at zero.
        EXPECT_EQ(c.expected == 0, tr != 0) << c.label;
        if (c.expected == isc_bad_tpb_form) {
            EXPECT_EQ(std::vector<std::string>{"invalid format for transaction parameter block"},
                      messages(status));
        }
        // Ends the transaction, so that none stays open into the next case.
        if (tr) isc().isc_commit_transaction(status, &tr);
    }
    // A start needs a zero handle to fill.
    ISC_STATUS_ARRAY status{};
    isc_tr_handle used = 5;
    EXPECT_EQ(isc_bad_trans_handle, isc().isc_start_transaction(status, &used, 1, &db, 0, nullptr));
}

// The four ending calls share one signature, so one loop can run them through a function pointer.
TEST_F(TestClientTransactions, PlainEndsClearTheHandleAndRetainingFormsKeepIt) {
    isc_db_handle db = attach("/data/a.db");
    using End = ISC_STATUS (*)(ISC_STATUS*, isc_tr_handle*);
    const struct {
        const char* label;
        End end;
        bool keeps;
    } cases[] = {
        {"commit", isc().isc_commit_transaction, false},
        {"rollback", isc().isc_rollback_transaction, false},
        {"commit retaining", isc().isc_commit_retaining, true},
        {"rollback retaining", isc().isc_rollback_retaining, true},
    };
    for (const auto& c : cases) {
        isc_tr_handle tr = start(db);
        // Keeps the original number, since a plain end writes zero over `tr`.
        isc_tr_handle started = tr;
        ISC_STATUS_ARRAY status{};
        EXPECT_EQ(0, c.end(status, &tr)) << c.label;
        EXPECT_EQ(c.keeps ? started : 0u, tr) << c.label;
        // A kept handle is still usable; a cleared one is unknown.
        isc_tr_handle again = started;
        // For the retaining forms this commit must succeed, and it also ends the transaction they
        // had kept.
        EXPECT_EQ(c.keeps ? 0 : isc_bad_trans_handle, isc().isc_commit_transaction(status, &again))
            << c.label;
    }
    ISC_STATUS_ARRAY status{};
    isc_tr_handle zero = 0;
    // A zero handle gets the same error code as a stale one.
    EXPECT_EQ(isc_bad_trans_handle, isc().isc_rollback_transaction(status, &zero));
    EXPECT_EQ(-901, isc().isc_sqlcode(status));
    EXPECT_EQ(std::vector<std::string>{"invalid transaction handle (expecting explicit transaction start)"},
              messages(status));
}

// A prepare is not an end: the handle stays valid until the commit clears it, and a second prepare
// on the cleared handle is refused.
TEST_F(TestClientTransactions, PrepareKeepsTheTransactionForItsCommit) {
    isc_db_handle db = attach("/data/a.db");
    isc_tr_handle tr = start(db);
    ISC_STATUS_ARRAY status{};
    EXPECT_EQ(0, isc().isc_prepare_transaction2(status, &tr, 0, nullptr));
    EXPECT_EQ(1u, tr);
    EXPECT_EQ(0, isc().isc_commit_transaction(status, &tr));
    EXPECT_EQ(0u, tr);
    EXPECT_EQ(isc_bad_trans_handle, isc().isc_prepare_transaction2(status, &tr, 0, nullptr));
}

}  // namespace
}  // namespace testclient
