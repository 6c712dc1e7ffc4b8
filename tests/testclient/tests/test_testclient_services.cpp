// The test client library's services calls against the replies of a real service manager.
#include "tests/support/TestClientFixture.h"
#include "tests/testclient/TestClientServices.h"

namespace testclient {
namespace {

using Reply = std::vector<unsigned char>;

// Takes the characters alone, without a terminating zero, as the service blocks carry counted
// text.
Reply bytesOf(const std::string& text) { return Reply(text.begin(), text.end()); }

// Lets a block be written as a list of pieces, mixing literal bytes with the items built by the
// helpers below.
Reply concat(std::initializer_list<Reply> parts) {
    Reply out;
    for (const Reply& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// A text item: tag, two-byte length, text.
Reply textItem(unsigned char tag, const std::string& text) {
    // The length goes low byte first. textItem(7, "SYSDBA") gives 0x07, 0x06, 0x00 and the six
    // letters, 9 bytes in all.
    return concat({{tag, static_cast<unsigned char>(text.size()),
                    static_cast<unsigned char>(text.size() >> 8)},
                   bytesOf(text)});
}

// One user of a list reply with empty names and ids 0.
Reply userClusters(const std::string& name) {
    // The three names are empty text items, a tag and a zero length each, while the two ids are
    // four-byte numbers with no length in front. For SYSDBA that makes 9 + 9 + 10 = 28 bytes, for
    // CLERK 27; the list tests count on these sizes.
    return concat({textItem(7, name), {0x0a, 0, 0, 0x0b, 0, 0, 0x0c, 0, 0},
                   {0x05, 0, 0, 0, 0, 0x06, 0, 0, 0, 0}});
}

// Version 2, user SYSDBA, password masterkey: the recorded attach block.
const Reply referenceSpb{0x02, 0x02, 0x1c, 0x06, 'S', 'Y', 'S', 'D', 'B', 'A',
                         0x1d, 0x09, 'm', 'a', 's', 't', 'e', 'r', 'k', 'e', 'y'};

// A service request runs in steps: attachService gives a handle, start sends the request, and
// repeated calls of query fetch the output piece by piece until an empty reply. query returns its
// whole buffer, filler included, and head cuts it to the expected reply and checks the filler
// behind it. The optional status and result pointers are for tests that expect an error.
class TestClientServicesTest : public TestClientTest {
protected:
    static TestClientServices& services() {
        static TestClientServices instance(control());
        return instance;
    }

    // Without `result` a failed attach is recorded as a test failure; with it the status goes to
    // the caller to judge.
    isc_svc_handle attachService(const char* name = "service_mgr", const Reply& spb = referenceSpb,
                                 ISC_STATUS* result = nullptr) {
        ISC_STATUS_ARRAY status{};
        isc_svc_handle handle = 0;
        ISC_STATUS r = isc().isc_service_attach(status, 0, name, &handle,
                                                static_cast<unsigned short>(spb.size()),
                                                reinterpret_cast<const char*>(spb.data()));
        if (result) {
            *result = r;
        } else {
            EXPECT_EQ(0, r) << name;
        }
        return handle;
    }

    // Returns the status without checking it, since many tests want a refusal. A caller that goes
    // on to read messages or the SQL code passes its own status array.
    ISC_STATUS start(isc_svc_handle handle, const Reply& request, ISC_STATUS* status = nullptr) {
        ISC_STATUS_ARRAY local{};
        return isc().isc_service_start(status ? status : local, &handle, nullptr,
                                       static_cast<unsigned short>(request.size()),
                                       reinterpret_cast<const char*>(request.data()));
    }

    // The reply to one receive item in a buffer of `size` pre-filled with 0xAB.
    Reply query(isc_svc_handle handle, unsigned char item, int size, ISC_STATUS* status = nullptr,
                ISC_STATUS* result = nullptr) {
        // The whole buffer is returned, not just the reply, because the filler shows how far the
        // library wrote. An error is recorded here unless the caller takes it through `result`.
        ISC_STATUS_ARRAY local{};
        std::vector<char> buffer(static_cast<size_t>(size), '\xAB');
        char items[1] = {static_cast<char>(item)};
        ISC_STATUS r = isc().isc_service_query(status ? status : local, &handle, nullptr, 0,
                                               nullptr, 1, items, static_cast<unsigned short>(size),
                                               buffer.data());
        if (result) {
            *result = r;
        } else {
            EXPECT_EQ(0, r);
        }
        return Reply(buffer.begin(), buffer.end());
    }

    // The reply's first `length` bytes, and that nothing was written after them.
    static Reply head(const Reply& reply, size_t length) {
        // `length` may not exceed the buffer. When the reply fills the buffer exactly there is no
        // byte behind it to check, as with a 5-byte reply in a buffer of 5.
        EXPECT_LE(length, reply.size());
        if (length < reply.size()) {
            EXPECT_EQ(0xAB, reply[length]) << "written past the reply";
        }
        return Reply(reply.begin(), reply.begin() + static_cast<long>(length));
    }
};

// Handles count up from 1: the first attach gives 1, the three accepted blocks 2 to 4, and the one
// with a host name 5.
TEST_F(TestClientServicesTest, AttachHandsOutHandlesInOrderAndRefusesOnesInUse) {
    EXPECT_EQ(1u, attachService());
    // Local access accepts any password, an empty block, a version-1 block and unknown tags.
    const Reply accepted[] = {
        {},
        {0x01, 0x1c, 0x06, 'S', 'Y', 'S', 'D', 'B', 'A', 0x1d, 0x01, 'x'},
        {0x02, 0x02, 0xc8, 0x01, 0x00},
    };
    isc_svc_handle expected = 2;
    for (const Reply& spb : accepted) EXPECT_EQ(expected++, attachService("service_mgr", spb));
    EXPECT_EQ(expected, attachService("host1:service_mgr"));
    // Looks up the first recorded attach, the one made with the default arguments, to see that the
    // name and the block arrived unchanged.
    int index = control().tc_find_call("isc_service_attach", 1);
    EXPECT_EQ("service_mgr", control().callString(index, 0));
    EXPECT_EQ(referenceSpb, control().callBlock(index, 0));

    // The handle variable must be 0 on the way in. A number never given out and one that is live
    // are refused alike, and the variable keeps its value.
    for (isc_svc_handle inUse : {isc_svc_handle(12345), isc_svc_handle(1)}) {
        ISC_STATUS_ARRAY status{};
        isc_svc_handle handle = inUse;
        EXPECT_EQ(isc_bad_svc_handle,
                  isc().isc_service_attach(status, 0, "service_mgr", &handle, 0, nullptr));
        EXPECT_EQ(inUse, handle);
        EXPECT_EQ(-901, isc().isc_sqlcode(status));
        EXPECT_EQ(std::vector<std::string>{"invalid service handle"}, messages(status));
    }
    // The live attachment was not harmed.
    EXPECT_EQ((Reply{0x3e, 0x00, 0x00, 0x01}), head(query(1, 0x3e, 64), 4));

    ISC_STATUS_ARRAY status{};
    isc_svc_handle handle = 0;
    EXPECT_EQ(335544792, isc().isc_service_attach(status, 0, "no_such_service", &handle, 0, nullptr));
    EXPECT_EQ(0u, handle);
    EXPECT_EQ(-904, isc().isc_sqlcode(status));
    EXPECT_EQ((std::vector<std::string>{"Cannot attach to services manager",
                                        "service no_such_service is not defined"}),
              messages(status));
}

// Detaching zeroes the caller's variable, and the number itself must be dead from then on.
TEST_F(TestClientServicesTest, DetachEndsTheHandleAndUnknownHandlesFail) {
    isc_svc_handle handle = attachService();
    ISC_STATUS_ARRAY status{};
    EXPECT_EQ(0, isc().isc_service_detach(status, &handle));
    EXPECT_EQ(0u, handle);
    EXPECT_EQ(TC_HANDLE_UNKNOWN, control().tc_handle_state(TC_SERVICE, 1));
    // Zero, the handle just ended and one never given out have to fail in the same way in all
    // three calls. The query must also leave the buffer untouched, which the filler byte shows.
    for (isc_svc_handle unknown : {isc_svc_handle(0), isc_svc_handle(1), isc_svc_handle(777)}) {
        isc_svc_handle h = unknown;
        EXPECT_EQ(isc_bad_svc_handle, isc().isc_service_detach(status, &h)) << unknown;
        EXPECT_EQ(isc_bad_svc_handle, start(unknown, {0x0c})) << unknown;
        ISC_STATUS result = 0;
        Reply reply = query(unknown, 0x3e, 16, status, &result);
        EXPECT_EQ(isc_bad_svc_handle, result) << unknown;
        EXPECT_EQ(0xAB, reply[0]);
        EXPECT_EQ(-901, isc().isc_sqlcode(status));
    }
}

// The first two lines are compared byte by byte and the rest by their form. The length counts the
// blank added to each line: the first text has 45 characters, so its length is 46, or 0x2e.
TEST_F(TestClientServicesTest, VerboseBackupGivesOneLinePerQueryThenTheEndForEver) {
    isc_svc_handle handle = attachService();
    const Reply request = concat({{0x01}, textItem(0x6a, "/data/src.db"), textItem(0x05, "/data/src.fbk"),
                                  {0x6b}});
    EXPECT_EQ(0, start(handle, request));
    EXPECT_EQ(request, control().callBlock(control().tc_find_call("isc_service_start", 1), 0));
    const Reply first = concat({{0x3e, 0x2e, 0x00}, bytesOf("gbak:readied database /data/src.db for backup "), {0x01}});
    EXPECT_EQ(first, head(query(handle, 0x3e, 1024), first.size()));
    const Reply second = concat({{0x3e, 0x21, 0x00}, bytesOf("gbak:creating file /data/src.fbk "), {0x01}});
    EXPECT_EQ(second, head(query(handle, 0x3e, 1024), second.size()));
    int lines = 2;
    // Reads until both length bytes are zero. The text starts at offset 3, so for a length n its
    // last byte is at 2 + n and the end byte at 3 + n.
    for (Reply reply = query(handle, 0x3e, 1024); reply[1] || reply[2]; reply = query(handle, 0x3e, 1024)) {
        ++lines;
        size_t length = reply[1] | reply[2] << 8;
        EXPECT_EQ(' ', reply[2 + length]) << "every line ends in a blank";
        EXPECT_EQ(0x01, reply[3 + length]);
        // Stops the test if the output never ends, instead of looping forever.
        ASSERT_LT(lines, 100);
    }
    EXPECT_GT(lines, 2);
    // The loop has already taken one empty reply, so this one shows that the end is repeated.
    EXPECT_EQ((Reply{0x3e, 0x00, 0x00, 0x01}), head(query(handle, 0x3e, 1024), 4));

    // Without the verbose item there is no output at all.
    EXPECT_EQ(0, start(handle, Reply(request.begin(), request.end() - 1)));
    EXPECT_EQ((Reply{0x3e, 0x00, 0x00, 0x01}), head(query(handle, 0x3e, 1024), 4));
}

// The cases are consecutive queries of one request, so their order matters: each goes on where the
// one before stopped.
TEST_F(TestClientServicesTest, LinesAreCutToTheBufferLessFiveBytes) {
    isc_svc_handle handle = attachService();
    // Two lines, the second of them empty. They are scripted before the start, whose output they
    // become.
    services().tc_service_script_lines("gbak:readied database /data/src.db for backup\n\n");
    EXPECT_EQ(0, start(handle, {0x0c}));
    struct Case {
        // A reply needs 5 bytes besides the text, so a buffer of 16 takes 11. Two such queries use
        // 22 of the first line's 46 bytes and leave 24, or 0x18. The small buffers in between get
        // no text and lose none. At the end of the output a buffer of 5 is large enough for the
        // 4-byte empty reply.
        int size;
        Reply expected;
    } cases[] = {
        {16, concat({{0x3e, 0x0b, 0x00}, bytesOf("gbak:readie"), {0x01}})},
        {16, concat({{0x3e, 0x0b, 0x00}, bytesOf("d database "), {0x01}})},
        {5, {0x3e, 0x00, 0x00, 0x04, 0x01}},  // no room for text: not ready
        {4, {0x02, 0x01}},
        {3, {0x02, 0x01}},
        {1, {0x02}},
        {1024, concat({{0x3e, 0x18, 0x00}, bytesOf("/data/src.db for backup "), {0x01}})},
        {1024, {0x3e, 0x01, 0x00, 0x20, 0x01}},  // an empty line is its blank
        {1024, {0x3e, 0x00, 0x00, 0x01}},
        {5, {0x3e, 0x00, 0x00, 0x01}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, head(query(handle, 0x3e, c.size), c.expected.size())) << c.size;
}

// The list is one run of bytes, cut without regard to where an item or a name ends, so a reader
// has to join the pieces before taking them apart.
TEST_F(TestClientServicesTest, UserListIsCutAnywhereAtTheBufferLessFiveBytes) {
    // Added in lower case and without names; the list shows CLERK in capitals and empty name
    // items.
    TcServiceUser clerk{"clerk", "pw", nullptr, nullptr, nullptr, 0, 0};
    ASSERT_EQ(0, services().tc_service_add_user(&clerk));
    isc_svc_handle handle = attachService();
    const Reply list = concat({userClusters("SYSDBA"), userClusters("CLERK")});
    // 28 bytes for SYSDBA and 27 for CLERK make 55, or 0x37. The cuts below are worked out from
    // this size.
    ASSERT_EQ(0x37u, list.size());

    EXPECT_EQ(0, start(handle, {0x07}));
    const Reply whole = concat({{0x44, 0x37, 0x00}, list, {0x01}});
    EXPECT_EQ(whole, head(query(handle, 0x44, 8192), whole.size()));
    EXPECT_EQ((Reply{0x44, 0x00, 0x00, 0x01}), head(query(handle, 0x44, 8192), 4));
    EXPECT_EQ((Reply{0x3e, 0x00, 0x00, 0x01}), head(query(handle, 0x3e, 8192), 4));

    EXPECT_EQ(0, start(handle, {0x07}));
    // A buffer of 40 leaves 35 bytes, or 0x23: the 28 of SYSDBA, the 3 in front of the second
    // name, and 4 of its letters.
    const Reply cut = concat({{0x44, 0x23, 0x00}, Reply(list.begin(), list.begin() + 35), {0x01}});
    EXPECT_EQ(cut, head(query(handle, 0x44, 40), cut.size()));
    EXPECT_EQ((Reply{0x43, 0x4c, 0x45, 0x52}), Reply(cut.end() - 5, cut.end() - 1));  // inside CLERK
    // The other 20 bytes, or 0x14, start with the missing K.
    const Reply rest = concat({{0x44, 0x14, 0x00}, Reply(list.begin() + 35, list.end()), {0x01}});
    EXPECT_EQ(rest, head(query(handle, 0x44, 40), rest.size()));
    EXPECT_EQ((Reply{0x44, 0x00, 0x00, 0x01}), head(query(handle, 0x44, 40), 4));

    // One user by name.
    EXPECT_EQ(0, start(handle, concat({{0x07}, textItem(0x07, "SYSDBA")})));
    const Reply one = concat({{0x44, 0x1c, 0x00}, userClusters("SYSDBA"), {0x01}});
    EXPECT_EQ(one, head(query(handle, 0x44, 1024), one.size()));
}

// Adds, lists, changes and deletes users, checking the library's user table directly after a
// start, without a query in between. A byte means one thing as the action and another as an item:
// 0x05 in front deletes a user, while inside a request it carries the user id.
TEST_F(TestClientServicesTest, UserActionsAreDoneInsideTheStart) {
    isc_svc_handle handle = attachService();
    EXPECT_EQ(0, start(handle, concat({{0x04}, textItem(0x07, "test_alice"), textItem(0x08, "alicepw"),
                                       textItem(0x0a, "Alice")})));
    EXPECT_EQ(0, start(handle, concat({{0x04}, textItem(0x07, "test_bob"), textItem(0x08, "bobpw"),
                                       textItem(0x0a, "Bob"), textItem(0x0b, "M"),
                                       textItem(0x0c, "Builder"), {0x05, 0xe9, 0x03, 0x00, 0x00},
                                       {0x06, 0xd2, 0x07, 0x00, 0x00}})));
    TcServiceUser bob{};
    // The name is stored in capitals although it was sent in lower case; the password keeps its
    // case. The ids were sent low byte first: 0xe9, 0x03 is 0x03e9, or 1001.
    ASSERT_EQ(1, services().tc_service_find_user("TEST_BOB", &bob));
    EXPECT_STREQ("TEST_BOB", bob.name);
    EXPECT_STREQ("bobpw", bob.password);
    EXPECT_STREQ("Builder", bob.last_name);
    EXPECT_EQ(1001, bob.user_id);
    EXPECT_EQ(2002, bob.group_id);

    // The list as recorded after those two additions (CLERK left out).
    EXPECT_EQ(0, start(handle, {0x07}));
    const Reply list = concat({
        userClusters("SYSDBA"),
        textItem(0x07, "TEST_ALICE"), textItem(0x0a, "Alice"), {0x0b, 0, 0, 0x0c, 0, 0},
        {0x05, 0, 0, 0, 0, 0x06, 0, 0, 0, 0},
        textItem(0x07, "TEST_BOB"), textItem(0x0a, "Bob"), textItem(0x0b, "M"), textItem(0x0c, "Builder"),
        {0x05, 0xe9, 0x03, 0x00, 0x00, 0x06, 0xd2, 0x07, 0x00, 0x00},
    });
    Reply reply = query(handle, 0x44, 1024);
    // The list has 28 + 37 + 41 = 106 bytes, so its length fits the low byte and the high byte is
    // 0.
    EXPECT_EQ(concat({{0x44, static_cast<unsigned char>(list.size()), 0x00}, list, {0x01}}),
              head(reply, list.size() + 4));
    EXPECT_EQ((Reply{0x44, 0x00, 0x00, 0x01}), head(query(handle, 0x44, 1024), 4));

    // A duplicate: the error of the start comes again from the next query, once.
    ISC_STATUS_ARRAY status{};
    EXPECT_EQ(335544754, start(handle, concat({{0x04}, textItem(0x07, "test_alice")}), status));
    EXPECT_EQ(-85, isc().isc_sqlcode(status));
    const std::vector<std::string> duplicate{
        "An error occurred while attempting to add the user.",
        "violation of PRIMARY or UNIQUE KEY constraint \"INTEG_5\" on table \"PLG$SRP\"",
        "Problematic key value is (\"PLG$USER_NAME\" = 'TEST_ALICE')"};
    EXPECT_EQ(duplicate, messages(status));
    ISC_STATUS result = 0;
    query(handle, 0x44, 1024, status, &result);
    EXPECT_EQ(335544754, result);
    EXPECT_EQ(duplicate, messages(status));
    EXPECT_EQ((Reply{0x44, 0x00, 0x00, 0x01}), head(query(handle, 0x44, 1024), 4));

    // A change touches just the items it names: the last name and the password are replaced, and
    // the first name stays Alice.
    EXPECT_EQ(0, start(handle, concat({{0x06}, textItem(0x07, "test_alice"), textItem(0x0c, "Smith"),
                                       textItem(0x08, "newpw")})));
    TcServiceUser alice{};
    ASSERT_EQ(1, services().tc_service_find_user("test_alice", &alice));
    EXPECT_STREQ("Smith", alice.last_name);
    EXPECT_STREQ("newpw", alice.password);
    EXPECT_STREQ("Alice", alice.first_name);
    EXPECT_EQ(0, start(handle, concat({{0x05}, textItem(0x07, "test_alice")})));
    EXPECT_EQ(0, services().tc_service_find_user("TEST_ALICE", nullptr));
    // SYSDBA and TEST_BOB are left.
    EXPECT_EQ(2, services().tc_service_user_count());

    // Deleting and changing a user who is not there fail alike. The query in each round fetches
    // the repeated error before the next start.
    for (unsigned char action : {0x05, 0x06}) {
        EXPECT_EQ(335544753, start(handle, concat({{action}, textItem(0x07, "test_alice")}), status));
        EXPECT_EQ(-85, isc().isc_sqlcode(status));
        EXPECT_EQ(std::vector<std::string>{"The user name specified was not found in the security database"},
                  messages(status));
        query(handle, 0x44, 1024, status, &result);
        EXPECT_EQ(335544753, result);
    }
}

// The first byte of a request is taken as the action whatever it was meant to be, so a text item
// sent alone is judged by its tag. The tag 0x07 is a valid action, and there the error comes from
// the bytes after it.
TEST_F(TestClientServicesTest, MalformedRequestsAreRefusedByTheStart) {
    isc_svc_handle handle = attachService();
    const std::string unknownForUsers =
        "Invalid clumplet buffer structure: unknown parameter for security database operation";
    struct Case {
        const char* label;
        Reply request;
        ISC_STATUS code;
        long sqlcode;
        std::vector<std::string> messages;
    } cases[] = {
        {"no action byte", textItem(0x6a, "/data/src.db"), 335544382, -901,
         {"Invalid clumplet buffer structure: wrong spb state"}},
        {"an item read as the display action", textItem(0x07, "SYSDBA"), 335544382, -901, {unknownForUsers}},
        {"action 0", {0x00}, 335544792, -904,
         {"Cannot attach to services manager",
          "Services functionality will be supported in a later version  of the product"}},
        {"unknown action", {0x63}, 335544792, -904,
         {"Cannot attach to services manager",
          "Services functionality will be supported in a later version  of the product"}},
        {"empty request", {}, 335544792, -904,
         {"Cannot attach to services manager", "missing service ID in spb"}},
        {"unknown backup item", concat({{0x01}, textItem(0x6a, "/data/src.db"), {0xfa}}), 335544382, -901,
         {"Invalid clumplet buffer structure: unknown parameter for backup/restore"}},
        {"statistics without switches", concat({{0x0b}, textItem(0x6a, "/data/src.db"), {0x6c, 0x02, 0, 0, 0}}),
         335544562, -901,
         {"unrecognized service parameter block", "All services except for getting server log require switches"}},
        {"repair without options", concat({{0x03}, textItem(0x6a, "/data/src.db")}), 335740948, -901,
         {"please retry, specifying an option"}},
        {"repair with a bad combination", concat({{0x03}, textItem(0x6a, "/data/src.db"), {0x6c, 0x10, 0, 0, 0}}),
         335740932, -901, {"incompatible switch combination"}},
    };
    // All cases use one handle with no query between them, so a refused start must not leave the
    // service busy for the next.
    for (const Case& c : cases) {
        ISC_STATUS_ARRAY status{};
        EXPECT_EQ(c.code, start(handle, c.request, status)) << c.label;
        EXPECT_EQ(c.sqlcode, isc().isc_sqlcode(status)) << c.label;
        EXPECT_EQ(c.messages, messages(status)) << c.label;
    }
}

// Three ways an error reaches the caller: from the first query after a good start, from the start
// and again from the query, and between two lines of output. In the first and the last the error
// is given once and the output then goes on or ends.
TEST_F(TestClientServicesTest, ErrorsOfARunArriveFromTheQueryOnce) {
    isc_svc_handle handle = attachService();
    ISC_STATUS_ARRAY status{};
    ISC_STATUS result = 0;
    // A backup without a backup file starts; gbak's refusal comes with the first query.
    EXPECT_EQ(0, start(handle, concat({{0x01}, textItem(0x6a, "/data/src.db"), {0x6b}})));
    Reply reply = query(handle, 0x3e, 1024, status, &result);
    EXPECT_EQ(336330762, result);
    // The failed query wrote nothing: the filler is still in the first byte.
    EXPECT_EQ(0xAB, reply[0]);
    EXPECT_EQ((std::vector<std::string>{"requires both input and output filenames",
                                        "Exiting before completion due to errors"}),
              messages(status));
    EXPECT_EQ((Reply{0x3e, 0x00, 0x00, 0x01}), head(query(handle, 0x3e, 1024), 4));

    // Statistics without a database: refused by the start, and again by the first query.
    EXPECT_EQ(336920578, start(handle, {0x0b}, status));
    EXPECT_EQ(std::vector<std::string>{"please retry, giving a database name"}, messages(status));
    query(handle, 0x3e, 1024, status, &result);
    EXPECT_EQ(336920578, result);

    // A scripted failure between lines.
    services().tc_service_script_lines("gbak:opened file /data/src.fbk\ngbak:creating file /data/nodir/x.fbk");
    // Makes the second query fail with a status vector: 1 introduces the error code, 2 a text
    // argument, and 0 ends the vector. The argument takes the place of @1 in the message set
    // below.
    services().queryError(2, {1, 336330817, 2, text("/data/nodir/x.fbk"), 0});
    control().tc_set_message(336330817, "cannot open backup file @1");
    EXPECT_EQ(0, start(handle, {0x0c}));
    // 30 characters and the added blank make 31, or 0x1f.
    EXPECT_EQ(0x1f, query(handle, 0x3e, 1024)[1]);
    query(handle, 0x3e, 1024, status, &result);
    EXPECT_EQ(336330817, result);
    EXPECT_EQ(std::vector<std::string>{"cannot open backup file /data/nodir/x.fbk"}, messages(status));
    // The error took the place of a query, not of a line: the second line still arrives whole, 36
    // characters and a blank, or 0x25.
    EXPECT_EQ(0x25, query(handle, 0x3e, 1024)[1]);
    EXPECT_EQ((Reply{0x3e, 0x00, 0x00, 0x01}), head(query(handle, 0x3e, 1024), 4));
}

TEST_F(TestClientServicesTest, ARunningRequestMakesTheNextStartBusy) {
    isc_svc_handle handle = attachService();
    const Reply backup = concat({{0x01}, textItem(0x6a, "/data/src.db"), textItem(0x05, "/data/src.fbk"), {0x6b}});
    EXPECT_EQ(0, start(handle, backup));
    ISC_STATUS_ARRAY status{};
    // The backup has unread output, so a new start on the same handle is refused, and the message
    // names the task that is running.
    EXPECT_EQ(335544716, start(handle, {0x0c}, status));
    EXPECT_EQ(-901, isc().isc_sqlcode(status));
    EXPECT_EQ(std::vector<std::string>{"Service is currently busy: Backup Database"}, messages(status));
    // Another attachment is free; once the output has ended, so is this one.
    EXPECT_EQ(0, start(attachService(), {0x0c}));
    // Checking the low length byte is enough here: even an empty line carries its blank, so the
    // short lines of this backup never give 0 before the end.
    while (query(handle, 0x3e, 1024)[1]) {
    }
    EXPECT_EQ(0, start(handle, {0x0c}));
}

// Covers an item with nothing to report, an item that is not supported, a reply that is not ready,
// and a reply set by the test.
TEST_F(TestClientServicesTest, OtherItemsAndNotReadyReplies) {
    isc_svc_handle handle = attachService();
    // Listing limbo transactions of a sound database finds none.
    EXPECT_EQ(0, start(handle, concat({{0x03}, textItem(0x6a, "/data/restored.db"), {0x6c, 0x08, 0, 0, 0}})));
    EXPECT_EQ((Reply{0x42, 0x00, 0x00, 0x01}), head(query(handle, 0x42, 1024), 4));
    EXPECT_EQ((Reply{0x42, 0x00, 0x00, 0x01}), head(query(handle, 0x42, 1024), 4));

    ISC_STATUS_ARRAY status{};
    ISC_STATUS result = 0;
    Reply reply = query(handle, 200, 64, status, &result);
    EXPECT_EQ(isc_wish_list, result);
    // Unlike the errors above, an unsupported item does write to the buffer: the end byte comes
    // first.
    EXPECT_EQ(0x01, reply[0]);
    EXPECT_EQ(-901, isc().isc_sqlcode(status));

    services().tc_service_script_lines("line");
    // Puts one reply without text in front of the line, so the caller has to ask again; the line
    // itself is not lost.
    services().tc_service_script_not_ready(1);
    EXPECT_EQ(0, start(handle, {0x0c}));
    EXPECT_EQ((Reply{0x3e, 0x00, 0x00, 0x04, 0x01}), head(query(handle, 0x3e, 1024), 5));
    EXPECT_EQ(concat({{0x3e, 0x05, 0x00}, bytesOf("line "), {0x01}}), head(query(handle, 0x3e, 1024), 9));

    // A reply scripted for one call answers it whole.
    const unsigned char bad[] = {0x3e, 0x05, 0x00, 'h', 'e', 'l', 'l', 'o', 0x09};
    // Replies are scripted by call number, so the count is taken right before the query it is
    // meant for. The block comes back byte for byte, even though it ends in 0x09 where the other
    // replies have 0x01.
    control().tc_script_reply("isc_service_query", control().tc_call_count("isc_service_query") + 1, bad,
                              sizeof bad);
    EXPECT_EQ(Reply(std::begin(bad), std::end(bad)), head(query(handle, 0x3e, 1024), sizeof bad));
}

}  // namespace
}  // namespace testclient
