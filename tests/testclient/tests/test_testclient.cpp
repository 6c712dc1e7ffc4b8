// The test client library itself: loading, status vectors and their messages, SQL
// codes, scripts, the call log and the blocking hook.
#include "tests/support/TestClientFixture.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace testclient {
namespace {

// The expected message of the missing-file test spells this path out literally, so a change here
// has to be made there as well.
const char missingPath[] = "/data/missing.db";

class TestClientStatus : public TestClientTest {};
class TestClientScripts : public TestClientTest {};
class TestClientLog : public TestClientTest {};

// The list of entry points is expanded through a macro, so a name added to it is looked up here
// without a change to the test. Missing names are gathered first and judged after the whole list
// has been walked.
TEST(TestClientLoading, AllEntryPointsAndControlFunctionsResolve) {
    void* handle = dlopen(TEST_CLIENT_PATH, RTLD_NOW);
    ASSERT_NE(nullptr, handle) << dlerror();
    std::vector<std::string> missing;
    int count = 0;
// Counting in the same expansion ties the length of the list to ISC_API_ENTRY_POINT_COUNT: an
// entry added to one without the other fails the comparison even when its symbol resolves.
#define TC_CHECK_ENTRY(name) \
    ++count; \
    if (!dlsym(handle, #name)) missing.push_back(#name);
    ISC_API_ENTRY_POINTS(TC_CHECK_ENTRY)
#undef TC_CHECK_ENTRY
    EXPECT_EQ(ISC_API_ENTRY_POINT_COUNT, count);
    // front() on an empty vector would be undefined, but the streamed part is evaluated only when
    // the expectation fails, and then the vector has an element.
    EXPECT_TRUE(missing.empty()) << missing.front();
    // The control interface resolves too (the constructor throws on a missing symbol).
    EXPECT_NO_THROW(TestClient client(TEST_CLIENT_PATH));
}

// The script is bound to ordinal 1, so the first attach fails with the given vector and the attach
// at the end, being the second, runs normally. The vector has eleven words: the first code at
// index 1, the second at index 7 and the end tag at index 10, which is where the checks look.
TEST_F(TestClientStatus, ScriptedMissingFileAttachReadsBackLikeARealLibrary) {
    ASSERT_EQ(0, control().scriptStatus("isc_attach_database", 1,
                                        {isc_arg_gds, isc_io_error, isc_arg_string, text("open"),
                                         isc_arg_string, text(missingPath), isc_arg_gds,
                                         isc_io_open_err, isc_arg_unix, 2, isc_arg_end}));
    // The array starts with a value that is no plausible result, because isc_arg_end is 0: in a
    // zeroed array a missing end tag could not be told from one the library wrote.
    ISC_STATUS_ARRAY status;
    std::fill(std::begin(status), std::end(status), static_cast<ISC_STATUS>(0x5A5A));
    isc_db_handle db = 0;
    const char dpb[] = {isc_dpb_version1};
    // A path length of 0 tells the call that the path ends at its NUL.
    ISC_STATUS result = isc().isc_attach_database(status, 0, missingPath, &db, 1, dpb);

    EXPECT_EQ(isc_io_error, result);
    EXPECT_EQ(result, status[1]);
    EXPECT_EQ(isc_io_open_err, status[7]);
    EXPECT_EQ(isc_arg_end, status[10]);
    EXPECT_EQ(0u, db);
    EXPECT_EQ(-902, isc().isc_sqlcode(status));
    // One message belongs to each code rather than to each word: the two strings fill the first
    // message, the second code has no argument, and the system error number 2 gives the last text.
    std::vector<std::string> expected{
        "I/O error during \"open\" operation for file \"/data/missing.db\"",
        "Error while trying to open file", "No such file or directory"};
    EXPECT_EQ(expected, messages(status));
    // The failed attach handed out no handle: the next one is still the first.
    EXPECT_EQ(1u, attach("/data/ref.db"));
}

// A status vector carries strings as pointers cast to ISC_STATUS, so a script that kept the
// pointers would depend on how long the caller's text lives. The test changes the text between the
// scripting and the call to show that the library copied it.
TEST_F(TestClientStatus, ScriptedVectorStringsAreOwnedByTheLibrary) {
    std::string path = "/data/temporary.db";
    ASSERT_EQ(0, control().scriptStatus("isc_attach_database", 0,
                                        {isc_arg_gds, isc_io_error, isc_arg_string, text("open"),
                                         isc_arg_string, text(path.c_str()), isc_arg_end}));
    // The new text has the same length, so the characters are overwritten where they stand, and a
    // pointer kept from the script would now show only x.
    path.assign(path.size(), 'x');  // the caller's copy changes after scripting
    ISC_STATUS_ARRAY status{};
    isc_db_handle db = 0;
    isc().isc_attach_database(status, 0, "/data/temporary.db", &db, 0, nullptr);
    // This has to stop the test on failure, because the next word is dereferenced as a string
    // pointer, which is valid only behind a string tag.
    ASSERT_EQ(isc_arg_string, status[4]);
    EXPECT_STREQ("/data/temporary.db", reinterpret_cast<const char*>(status[5]));
}

// Three vectors are scripted for three different ordinals: one that just fits, one too long and
// one with a bad tag. The attaches that follow then show that the first took effect and that the
// two refused ones left nothing behind.
TEST_F(TestClientStatus, MalformedOrOverlongScriptedVectorsAreRefused) {
    // 1, code, a counted string (3 words), seven numbers, end: twenty words fit exactly.
    std::vector<ISC_STATUS> twenty{isc_arg_gds, isc_io_error, isc_arg_cstring, 2, text("ab")};
    // The five words above, seven pairs of tag and number, and the end tag make 5 + 14 + 1 = 20,
    // the length of an ISC_STATUS_ARRAY.
    for (int i = 0; i < 7; ++i) twenty.insert(twenty.end(), {isc_arg_number, i});
    twenty.push_back(isc_arg_end);
    ASSERT_EQ(20u, twenty.size());
    EXPECT_EQ(0, control().tc_script_status("isc_attach_database", 1, twenty.data()));
    // The end tag is dropped before another pair and a new end tag are added, giving 19 + 3 = 22
    // words. With the old end tag left in place the vector would stop at twenty and be accepted.
    std::vector<ISC_STATUS> tooLong(twenty.begin(), twenty.end() - 1);
    tooLong.insert(tooLong.end(), {isc_arg_number, 7, isc_arg_end});
    EXPECT_EQ(-1, control().tc_script_status("isc_attach_database", 2, tooLong.data()));
    ISC_STATUS badTag[] = {isc_arg_gds, isc_io_error, 99, 1, isc_arg_end};
    EXPECT_EQ(-1, control().tc_script_status("isc_attach_database", 3, badTag));

    ISC_STATUS_ARRAY status{};
    isc_db_handle db = 0;
    EXPECT_EQ(isc_io_error, isc().isc_attach_database(status, 0, "/data/a.db", &db, 0, nullptr));
    // The pointer word is the one place where the answer must differ from the script. Once it is
    // replaced by the library's pointer, all twenty words can be compared at once.
    twenty[4] = status[4];  // the library's own copy of the string
    EXPECT_EQ(twenty, std::vector<ISC_STATUS>(status, status + 20));
    // A counted string is delimited by its count, here 2, so it is read with that length and not
    // up to a NUL.
    EXPECT_EQ("ab", std::string(reinterpret_cast<const char*>(status[4]), 2));
    // The refused scripts left the second and third attach alone.
    EXPECT_EQ(1u, attach("/data/a.db"));
    // This is the third attach call but gets handle 2, since the scripted failure of the first
    // used up no handle number.
    EXPECT_EQ(2u, attach("/data/a.db"));
}

// A vector to be turned into an SQLCODE. The label is printed on failure, as the codes alone would
// not show which row it was.
struct SqlcodeCase {
    const char* label;
    std::vector<ISC_STATUS> vector;
    long expected;
};

// The number after isc_sqlerr decides even when another code stands first, so the relation error
// gives -204. Without that pair the codes decide: the deadlock vector gives -913 from its first
// code. A code with no known SQLCODE gives -999 and a success vector 0.
TEST_F(TestClientStatus, SqlcodeFollowsTheVector) {
    const SqlcodeCase cases[] = {
        {"missing file", {1, isc_io_error, 2, text("open"), 2, text("x"), 1, isc_io_open_err, 7, 2, 0}, -902},
        {"refused login", {1, isc_login, 0}, -902},
        {"bad transaction", {1, isc_bad_trans_handle, 0}, -901},
        {"bad database", {1, isc_bad_db_handle, 0}, -904},
        {"open transactions", {1, isc_open_trans, 4, 1, 0}, -901},
        {"sqlerr number wins",
         {1, isc_dsql_error, 1, isc_sqlerr, 4, -204, 1, isc_dsql_relation_err, 1, isc_random, 2,
          text("NO_SUCH_TABLE"), 1, isc_dsql_line_col_error, 4, 1, 4, 15, 0},
         -204},
        {"first code with a sqlcode", {1, isc_deadlock, 1, isc_update_conflict, 1, isc_concurrent_transaction, 4, 10, 0}, -913},
        {"generic first code", {1, isc_dsql_error, 1, 335544512, 2, text("P_IO"), 0}, -902},
        {"unknown code", {1, 335599999, 0}, -999},
        {"success", {0, 0, 0}, 0},
    };
    for (const SqlcodeCase& c : cases)
        EXPECT_EQ(c.expected, isc().isc_sqlcode(c.vector.data())) << c.label;
    // This has to come after the table, where the same code is expected to give -999 as an unknown
    // one.
    control().tc_set_sqlcode(335599999, -555);
    ISC_STATUS scripted[] = {1, 335599999, 0};
    EXPECT_EQ(-555, isc().isc_sqlcode(scripted));
}

// A vector and the messages expected from it in order; an empty list means that the vector yields
// no message at all.
struct MessageCase {
    const char* label;
    std::vector<ISC_STATUS> vector;
    std::vector<std::string> expected;
};

// Arguments are consumed by the code in front of them and make no message of their own: isc_sqlerr
// with -204 is one message, and the line and column code takes the two numbers 1 and 15. A counted
// string of 5 over "abcdefgh" yields "abcde". Both forms of a success vector yield nothing.
TEST_F(TestClientStatus, InterpreteWritesOneMessagePerCall) {
    const MessageCase cases[] = {
        {"missing table",
         {1, isc_dsql_error, 1, isc_sqlerr, 4, -204, 1, isc_dsql_relation_err, 1, isc_random, 2,
          text("NO_SUCH_TABLE"), 1, isc_dsql_line_col_error, 4, 1, 4, 15, 0},
         {"Dynamic SQL Error", "SQL error code = -204", "Table unknown", "NO_SUCH_TABLE",
          "At line 1, column 15"}},
        {"closed cursor",
         {1, isc_sqlerr, 4, -504, 1, isc_dsql_cursor_err, 1, isc_dsql_cursor_not_open, 0},
         {"SQL error code = -504", "Invalid cursor reference", "Cursor is not open"}},
        {"open transactions", {1, isc_open_trans, 4, 1, 0},
         {"cannot disconnect database with open transactions (1 active)"}},
        {"counted string", {1, isc_random, 3, 5, text("abcdefgh"), 0}, {"abcde"}},
        {"interpreted text", {5, text("plain words"), 0}, {"plain words"}},
        {"unknown code", {1, 335599999, 0}, {"unknown ISC error 335599999"}},
        {"success", {0, 0, 0}, {}},
        {"success with gds tag", {1, 0, 0}, {}},
    };
    for (const MessageCase& c : cases) EXPECT_EQ(c.expected, messages(c.vector.data())) << c.label;
}

// The message text and its arguments are data and not a printf format. Only @1 is replaced; %s and
// %d have to come through unchanged, whether they stand in the message or in the argument put into
// it.
TEST_F(TestClientStatus, ScriptedMessagesKeepPercentSignsAndAreCapped) {
    const ISC_STATUS code = 335599001;
    control().tc_set_message(code, "100% of %s done, %d left: @1");
    ISC_STATUS withArgument[] = {1, code, 2, text("x%sy"), 0};
    EXPECT_EQ(std::vector<std::string>{"100% of %s done, %d left: x%sy"}, messages(withArgument));

    std::string longText(3000, 'm');
    longText[0] = '%';
    control().tc_set_message(code, longText.c_str());
    ISC_STATUS plain[] = {1, code, 0};
    // The call advances this pointer past what it has read, which is why a copy is passed and why
    // the second call below finds the end and returns 0.
    const ISC_STATUS* cursor = plain;
    // The buffer is larger than the 1024 bytes a message may take, so an overrun lands in marked
    // bytes of the array where it can be seen.
    char buffer[1100];
    std::fill(std::begin(buffer), std::end(buffer), '\xAB');
    // Of the 3000 characters 1023 are kept and the NUL goes to index 1023, so index 1024 is the
    // first byte that has to keep its mark.
    EXPECT_EQ(1023, isc().isc_interprete(buffer, &cursor));
    EXPECT_EQ(longText.substr(0, 1023), std::string(buffer));
    EXPECT_EQ('\xAB', buffer[1024]);  // nothing written past the terminator
    EXPECT_EQ(0, isc().isc_interprete(buffer, &cursor));
}

// The bytes as they lie in memory, the length passed to the call, and the signed value expected.
struct VaxCase {
    std::vector<char> bytes;
    short length;
    ISC_LONG expected;
};

// The sign comes from the top bit of the last byte given, whatever the length: 01 00 80 is
// 0x800001 = 8388609, and less 2^24 it is -8388607. Lengths outside 1 to 4 give 0, as the rows
// with 0 and 5 show.
TEST_F(TestClientStatus, VaxIntegerIsLittleEndianSigned) {
    const VaxCase cases[] = {
        {{'\x01'}, 1, 1},
        {{'\xff'}, 1, -1},
        {{'\x00', '\x20'}, 2, 8192},
        {{'\xfd', '\xff'}, 2, -3},
        {{'\x01', '\x00', '\x80'}, 3, -8388607},
        {{'\x70', '\x2b', '\x3a', '\x01'}, 4, 20589424},
        {{'\xeb', '\x32', '\xa4', '\xf8'}, 4, -123456789},
        {{'\x01'}, 0, 0},
        {{'\x01', '\x02', '\x03', '\x04', '\x05'}, 5, 0},
    };
    for (const VaxCase& c : cases)
        EXPECT_EQ(c.expected, isc().isc_vax_integer(c.bytes.data(), c.length))
            << "length " << c.length;
}

// The status array is overwritten by each call, so the three results are kept apart. The handles
// 1, 0 and 2 show that the failed call neither sets its handle nor leaves a gap in the numbering.
TEST_F(TestClientScripts, NthCallFailureAffectsOnlyThatCall) {
    ASSERT_EQ(0, control().tc_fail_call("isc_attach_database", 2, isc_unavailable));
    ISC_STATUS_ARRAY status{};
    isc_db_handle handles[3] = {0, 0, 0};
    ISC_STATUS results[3];
    for (int i = 0; i < 3; ++i)
        results[i] = isc().isc_attach_database(status, 0, "/data/a.db", &handles[i], 0, nullptr);
    EXPECT_EQ(0, results[0]);
    EXPECT_EQ(isc_unavailable, results[1]);
    EXPECT_EQ(0, results[2]);
    EXPECT_EQ(1u, handles[0]);
    EXPECT_EQ(0u, handles[1]);
    EXPECT_EQ(2u, handles[2]);
}

// Three kinds of script compete for the same function: one for a given call number, one for
// matching SQL text, and one with ordinal 0 for every call. The most specific one that applies
// decides the result.
TEST_F(TestClientScripts, CallScriptBeatsSqlScriptBeatsEveryCallScript) {
    isc_db_handle db = attach("/data/ref.db");
    isc_tr_handle tr = start(db);
    control().tc_fail_call("isc_dsql_execute_immediate", 0, isc_lock_conflict);
    ISC_STATUS conflict[] = {1, isc_deadlock, 0};
    control().tc_script_sql_status("isc_dsql_execute_immediate", "update t*", TC_MATCH_GLOB, conflict);
    ISC_STATUS exact[] = {1, isc_no_dup, 0};
    control().tc_script_sql_status("isc_dsql_execute_immediate", "delete from t", TC_MATCH_EXACT, exact);
    control().tc_fail_call("isc_dsql_execute_immediate", 4, isc_req_sync);

    // The order of the rows matters, since each row is one call and the script for ordinal 4 must
    // meet the fourth. That statement also matches the glob "update t*", so getting isc_req_sync
    // proves that the call number goes first.
    struct Case {
        const char* sql;
        ISC_STATUS expected;
    } cases[] = {
        {"UPDATE t set a = 1", isc_deadlock},   // glob ignores case
        {"delete from t", isc_no_dup},
        {"delete from t2", isc_lock_conflict},   // not exact: the every-call script
        {"update t set b = 2", isc_req_sync},    // the fourth call's own script
    };
    for (const Case& c : cases) {
        ISC_STATUS_ARRAY status{};
        EXPECT_EQ(c.expected, isc().isc_dsql_execute_immediate(status, &db, &tr, 0, c.sql, 3, nullptr))
            << c.sql;
    }
}

TEST_F(TestClientScripts, ScriptedSuccessVectorIsWrittenOnSuccess) {
    // The first code is 0, so the vector means success and the call does its normal work, while
    // the warning behind it still has to reach the caller.
    ISC_STATUS warning[] = {1, 0, isc_arg_warning, isc_random, 2, text("careful"), 0};
    ASSERT_EQ(0, control().tc_script_status("isc_attach_database", 1, warning));
    ISC_STATUS_ARRAY status{};
    isc_db_handle db = 0;
    EXPECT_EQ(0, isc().isc_attach_database(status, 0, "/data/a.db", &db, 0, nullptr));
    EXPECT_EQ(1u, db);
    EXPECT_EQ(isc_arg_warning, status[2]);
    // Reading starts at the warning tag, because the leading pair 1, 0 reads as success and would
    // end the messages before the warning.
    EXPECT_EQ(std::vector<std::string>{"careful"}, messages(status + 2));
}

TEST_F(TestClientScripts, UnimplementedEntryPointsFailUnlessScripted) {
    ISC_STATUS_ARRAY status{};
    isc_stmt_handle stmt = 0;
    isc_db_handle db = attach("/data/ref.db");
    USER_SEC_DATA user{};
    EXPECT_EQ(isc_wish_list, isc().isc_add_user(status, &user));
    EXPECT_EQ(std::vector<std::string>{"feature is not supported"}, messages(status));
    ISC_STATUS success[] = {0, 0, 0};
    // The refused call above was the first, so the script has to name ordinal 2 to reach the next
    // one. Both are counted, the refused one included.
    control().tc_script_status("isc_add_user", 2, success);
    EXPECT_EQ(0, isc().isc_add_user(status, &user));
    EXPECT_EQ(2, control().tc_call_count("isc_add_user"));

    // A scripted reply answers an information call in place of the statement's own.
    ASSERT_EQ(0, isc().isc_dsql_allocate_statement(status, &db, &stmt));
    const unsigned char reply[] = {0x15, 0x04, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01};
    // Ordinal 0 makes the reply answer each call of this function, whatever the statement is; this
    // one was allocated but not prepared.
    control().tc_script_reply("isc_dsql_sql_info", 0, reply, sizeof reply);
    const char items[] = {isc_info_sql_stmt_type, isc_info_end};
    char buffer[16] = {};
    EXPECT_EQ(0, isc().isc_dsql_sql_info(status, &stmt, 2, items, sizeof buffer, buffer));
    // The eight scripted bytes are compared, not the whole 16-byte buffer. The cast keeps the
    // comparison right where char is signed and a byte is 0x80 or more.
    EXPECT_TRUE(std::equal(std::begin(reply), std::end(reply), buffer,
                           [](unsigned char a, char b) { return a == static_cast<unsigned char>(b); }));
}

// Behind the version byte each item is a tag, a length byte and that many bytes. The log has to
// keep the block byte for byte, and parameterBlockItem then picks single items out of the logged
// copy.
TEST_F(TestClientLog, AttachRecordsPathAndDecodedDpb) {
    const std::string path = "/data/ref.db";
    std::vector<char> dpb{isc_dpb_version1, isc_dpb_user_name, 6, 'S', 'Y', 'S', 'D', 'B', 'A',
                          isc_dpb_password, 0, isc_dpb_connect_timeout, 4, 44, 1, 0, 0,
                          isc_dpb_lc_ctype, 4, 'U', 'T', 'F', '8'};
    ISC_STATUS_ARRAY status{};
    isc_db_handle db = 0;
    ASSERT_EQ(0, isc().isc_attach_database(status, static_cast<short>(path.size()), path.c_str(),
                                           &db, static_cast<short>(dpb.size()), dpb.data()));
    int index = control().tc_find_call("isc_attach_database", 1);
    // tc_find_call gives -1 when there is no such call, so the index is checked before it is used
    // to read the log.
    ASSERT_GE(index, 0);
    TcCall call = control().call(index);
    EXPECT_STREQ("isc_attach_database", call.name);
    EXPECT_EQ(1, call.ordinal);
    EXPECT_EQ(0, call.result);
    EXPECT_EQ(0u, call.db_in);
    EXPECT_EQ(1u, call.db_out);
    EXPECT_EQ(path, control().callString(index, 0));
    std::vector<unsigned char> block = control().callBlock(index, 0);
    EXPECT_EQ(std::vector<unsigned char>(dpb.begin(), dpb.end()), block);
    bool found = false;
    EXPECT_EQ("SYSDBA", parameterBlockItem(block, isc_dpb_user_name));
    // The password item is present with length 0. Its value alone looks the same as a missing
    // item, and found tells the two apart.
    EXPECT_EQ("", parameterBlockItem(block, isc_dpb_password, &found));
    EXPECT_TRUE(found);
    // The bytes 44, 1, 0, 0 are 44 + 256 = 300 in little-endian order. The explicit length 4 is
    // needed because the literal contains NULs.
    EXPECT_EQ(std::string("\x2c\x01\x00\x00", 4), parameterBlockItem(block, isc_dpb_connect_timeout));
    EXPECT_EQ("UTF8", parameterBlockItem(block, isc_dpb_lc_ctype));
    // found is still true from the password lookup, so the check below also proves that a missing
    // item sets it back to false.
    parameterBlockItem(block, isc_dpb_sql_role_name, &found);
    EXPECT_FALSE(found);
    EXPECT_EQ(static_cast<long long>(path.size()), control().tc_call_number(index, 0));
    EXPECT_EQ(static_cast<long long>(dpb.size()), control().tc_call_number(index, 1));
}

// A failed call is logged like a successful one and takes the next ordinal of its function. The
// second commit passes the handle that the first one set to 0 and so ends with a bad transaction
// handle.
TEST_F(TestClientLog, CallsAreLoggedInOrderWithTheirOrdinals) {
    isc_db_handle db = attach("/data/a.db");
    isc_tr_handle tr = start(db);
    ISC_STATUS_ARRAY status{};
    isc().isc_commit_transaction(status, &tr);
    isc().isc_commit_transaction(status, &tr);  // fails: handle is 0 now
    std::vector<std::pair<std::string, int>> expected{{"isc_attach_database", 1},
                                                      {"isc_start_transaction", 1},
                                                      {"isc_commit_transaction", 1},
                                                      {"isc_commit_transaction", 2}};
    ASSERT_EQ(4, control().tc_call_count(nullptr));
    for (int i = 0; i < 4; ++i) {
        TcCall call = control().call(i);
        EXPECT_EQ(expected[static_cast<size_t>(i)].first, call.name);
        EXPECT_EQ(expected[static_cast<size_t>(i)].second, call.ordinal);
    }
    EXPECT_EQ(isc_bad_trans_handle, control().call(3).result);
    EXPECT_EQ(-1, control().tc_find_call("isc_commit_transaction", 3));
    TcCall out{};
    // The four calls have the indexes 0 to 3, so index 4 is the first past the end and is answered
    // with 0.
    EXPECT_EQ(0, control().tc_get_call(4, &out));
}

TEST_F(TestClientLog, ExecuteSnapshotsInputVariables) {
    isc_db_handle db = attach("/data/a.db");
    isc_tr_handle tr = start(db);
    // XSQLDA is declared with a single sqlvar, so room for two has to come from XSQLDA_LENGTH and
    // not from the type's own size.
    std::vector<char> area(XSQLDA_LENGTH(2));
    XSQLDA* sqlda = reinterpret_cast<XSQLDA*>(area.data());
    sqlda->version = SQLDA_VERSION1;
    sqlda->sqln = sqlda->sqld = 2;
    int32_t number = 1234;
    // A varying value begins with its length in two bytes. The length is 5, so the value is 2 + 5
    // = 7 bytes, and the two X behind it must not appear in the log.
    char varying[] = {5, 0, 'h', 'e', 'l', 'l', 'o', 'X', 'X'};
    short notNull = 0, isNull = -1;
    // The odd type says that the variable may be NULL, and with it the indicator is consulted.
    sqlda->sqlvar[0].sqltype = ISC_SQL_LONG + 1;
    sqlda->sqlvar[0].sqlscale = -2;
    sqlda->sqlvar[0].sqllen = 4;
    sqlda->sqlvar[0].sqldata = reinterpret_cast<char*>(&number);
    sqlda->sqlvar[0].sqlind = &notNull;
    sqlda->sqlvar[1].sqltype = ISC_SQL_VARYING + 1;
    sqlda->sqlvar[1].sqllen = 7;
    sqlda->sqlvar[1].sqldata = varying;
    sqlda->sqlvar[1].sqlind = &notNull;
    ISC_STATUS_ARRAY status{};
    ASSERT_EQ(0, isc().isc_dsql_execute_immediate(status, &db, &tr, 0, "insert into t values (?, ?)", 3, sqlda));
    // The same area is used again with only the indicator changed. The values checked for the
    // first call therefore have to come from a copy taken when that call was made.
    sqlda->sqlvar[1].sqlind = &isNull;
    ASSERT_EQ(0, isc().isc_dsql_execute_immediate(status, &db, &tr, 0, "insert into t values (?, ?)", 3, sqlda));

    int first = control().tc_find_call("isc_dsql_execute_immediate", 1);
    TcVar var{};
    ASSERT_EQ(2, control().call(first).var_count);
    ASSERT_EQ(1, control().tc_call_var(first, 0, &var));
    EXPECT_EQ(ISC_SQL_LONG + 1, var.sqltype);
    EXPECT_EQ(-2, var.sqlscale);
    // The logged pointer is the caller's own address, while the value is checked separately
    // through the copied data.
    EXPECT_EQ(&number, var.sqldata);
    int32_t captured = 0;
    EXPECT_EQ(4, control().tc_call_var_data(first, 0, &captured, sizeof captured));
    EXPECT_EQ(1234, captured);
    char text[16] = {};
    EXPECT_EQ(7, control().tc_call_var_data(first, 1, text, sizeof text));
    EXPECT_EQ(std::string(varying, 7), std::string(text, 7));

    int second = control().tc_find_call("isc_dsql_execute_immediate", 2);
    ASSERT_EQ(1, control().tc_call_var(second, 1, &var));
    EXPECT_EQ(1, var.has_indicator);
    EXPECT_EQ(-1, var.indicator);
    // For a NULL no data is captured, although sqldata still points at the old text.
    EXPECT_EQ(0, var.data_length);
}

TEST_F(TestClientLog, BlockedCallWaitsUntilReleasedWithoutHoldingTheLibrary) {
    isc_db_handle db = attach("/data/a.db");
    isc_tr_handle tr = start(db);
    // The block is set before the thread exists, so the commit cannot get through ahead of it.
    control().tc_block_call("isc_commit_transaction", 1);
    std::atomic<bool> returned{false};
    // A plain variable is enough here: the thread writes it before setting returned, and the test
    // reads it after the join.
    ISC_STATUS result = -1;
    std::thread committer([&] {
        ISC_STATUS_ARRAY status{};
        result = isc().isc_commit_transaction(status, &tr);
        returned = true;
    });
    ASSERT_EQ(1, control().tc_wait_blocked("isc_commit_transaction", 10000));
    EXPECT_FALSE(returned.load());
    // Other calls go on while one is blocked.
    EXPECT_EQ(2u, attach("/data/b.db"));
    // A call that is held back does not count as logged yet, so the count stays 0 until it is
    // released.
    EXPECT_EQ(0, control().tc_call_count("isc_commit_transaction"));
    control().tc_release_blocked("isc_commit_transaction");
    committer.join();
    EXPECT_TRUE(returned.load());
    EXPECT_EQ(0, result);
    EXPECT_EQ(0u, tr);
    // A timeout of 0 asks without waiting, and the answer 0 says that no commit is blocked any
    // more.
    EXPECT_EQ(0, control().tc_wait_blocked("isc_commit_transaction", 0));
}

TEST_F(TestClientLog, ResetForgetsHandlesScriptsAndLog) {
    attach("/data/a.db");
    control().tc_set_logging(0);  // answered, not recorded
    EXPECT_EQ(2u, attach("/data/b.db"));
    EXPECT_EQ(1, control().tc_call_count("isc_attach_database"));
    // This script would fail each later attach, so the successful attach after the reset proves
    // that the reset removed it.
    control().tc_fail_call("isc_attach_database", 0, isc_unavailable);
    control().tc_reset();
    EXPECT_EQ(0, control().tc_call_count(nullptr));
    EXPECT_EQ(TC_HANDLE_UNKNOWN, control().tc_handle_state(TC_DATABASE, 1));
    // Handle numbers start again at 1 after a reset, so a handle kept from before may come to name
    // a different object.
    EXPECT_EQ(1u, attach("/data/b.db"));
    EXPECT_EQ(1, control().tc_call_count("isc_attach_database"));  // logging is on again
}

}  // namespace
}  // namespace testclient
