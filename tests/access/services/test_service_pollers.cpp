// The service manager's pollers over the test client library's replies: text lines, limbo
// transactions and the user list, with the replies a real service manager sends and with
// malformed ones.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "access/Factories.h"
#include "access/ServiceManager.h"
#include "access/base/SQLError.h"
#include "tests/support/AttachTestSupport.h"
#include "tests/support/ServiceTestSupport.h"
#include "tests/testclient/TestClientServices.h"

namespace {

using attachtest::client;
using attachtest::Props;
using MorvexLibrary::ServiceManager;
using MorvexLibrary::SQLException;
using servicetest::Bytes;
using servicetest::bytesOf;
using servicetest::concat;
using servicetest::numberItem;
using servicetest::reply;
using servicetest::textItem;
using servicetest::User;

// One instance on the shared client, built on first use. Users and lines scripted through it last
// until tc_reset, which also brings the user list back to SYSDBA alone.
testclient::TestClientServices& services()
{
    static testclient::TestClientServices instance(client());
    return instance;
}

class ServicePollerTest : public ::testing::Test {
protected:
    // Members are initialized in the order of their declaration, so `reset` and `settings` are
    // ready before the manager is created.
    ServicePollerTest() : manager(createServices()) {}
    ~ServicePollerTest() override { manager->release(); }

    // Starts a request of the given kind on the test client library.
    void startLog() { manager->startShowDatabaseLog(settings); }
    void startDisplay()
    {
        // The entry stays in `settings` for the rest of the test, so calling this again only
        // writes the same value.
        settings.put("displayUser", "Y");
        manager->startUsersQuery(settings);
    }

    // Replies for the next query calls, one per call, answered whole.
    void scriptReplies(std::initializer_list<Bytes> replies)
    {
        // Scripts are bound to call numbers counted from the last tc_reset. Starting from the
        // calls already made puts the replies on the next calls, even in the middle of a test.
        int ordinal = client().tc_call_count("isc_service_query");
        for (const Bytes& r : replies)
            client().tc_script_reply("isc_service_query", ++ordinal, r.data(), static_cast<int>(r.size()));
    }

    // Takes the group before the id, while TcServiceUser has the id before the group; the calls
    // below swap the two for this reason.
    static User user(const std::string& name, int group = 0, int id = 0)
    {
        User u;
        u.name = name;
        u.hasFirst = u.hasMiddle = u.hasLast = true;  // a real list sends empty names
        u.groupId = group;
        u.userId = id;
        return u;
    }

    testclient::TestClientReset reset{client()};
    Props settings{{"User", "SYSDBA"}, {"Password", "masterkey"}, {"Dbname", "/data/src.db"}};
    ServiceManager* manager;
};

// What one text poll wrote into a buffer of 256 pre-filled with 0xAB, given a size.
struct Poll {
    // The starting values show when a poll leaves something unset: a length of -1 is not a result
    // that any case expects.
    bool more = false;
    int length = -1;
    std::string text;
    int errorCount = 0;
    bool guardIntact = true;
};

// The limbo poller has no error count, so for it Poll keeps the value passed in. Starting at 5 and
// not 0 shows that the line poller adds to the count and does not overwrite it.
Poll pollText(ServiceManager& manager, bool limbo, int size = 256, int errorCount = 5)
{
    std::vector<char> buffer(300, '\xAB');
    Poll poll;
    poll.errorCount = errorCount;
    poll.more = limbo ? manager.nextQueryLimboTransactionInfo(buffer.data(), size, poll.length)
                      : manager.nextQuery(buffer.data(), size, poll.length, poll.errorCount);
    // The NUL stands right after the text and is not part of the length. With a size of 0 there is
    // no room even for it, so nothing is checked.
    if (poll.length >= 0 && poll.length < size) {
        poll.text.assign(buffer.data(), static_cast<size_t>(poll.length));
        EXPECT_EQ(0, buffer[static_cast<size_t>(poll.length)]) << "NUL-terminated";
    }
    // The bytes from `size` on must keep their fill. With size 5 the poller may write bytes 0 to
    // 4, and bytes 5 to 299 are the guard.
    size_t written = size > 0 ? static_cast<size_t>(size) : 0;
    for (size_t i = written; i < buffer.size(); ++i)
        poll.guardIntact = poll.guardIntact && buffer[i] == '\xAB';
    return poll;
}

TEST_F(ServicePollerTest, TextRepliesAndTheirFormatErrors)
{
    const Bytes hello = bytesOf("hello");
    // A reply is the item, a two-byte length with the low byte first, the data and a closing byte.
    // The bytes 0xfd 0x03 therefore read as 1021. Length and closing byte are signed: 0xff 0xff is
    // -1 and a closing 0xfe is -2.
    struct Case {
        const char* label;
        Bytes reply;
        std::string text;
        bool more;
        int errors;  // added to the line poller's count
    } cases[] = {
        {"the end", {0x3e, 0x00, 0x00, 0x01}, "", false, 0},
        {"not ready", {0x3e, 0x00, 0x00, 0x04, 0x01}, "\nno data available at this moment", true, 0},
        {"a line", reply(0x3e, hello), "hello", true, 0},
        {"a piece of a truncated reply", reply(0x3e, hello, 0x02), "hello", true, 0},
        {"a bad byte after the data", reply(0x3e, hello, 0x09), "hello\nFormat error ... encountered <9>", true, 1},
        {"a negative byte after the data", reply(0x3e, bytesOf("x"), 0xfe), "x\nFormat error ... encountered <-2>",
         true, 1},
        {"a bad byte after an empty item", {0x3e, 0x00, 0x00, 0x07}, "\nFormat error ... <7>", false, 1},
        {"a length past the reply", {0x3e, 0xfd, 0x03, 'a', 'b'}, "\nFormat error ... <1021>", false, 1},
        {"a negative length", {0x3e, 0xff, 0xff, 'a'}, "\nFormat error ... <-1>", false, 1},
        {"a truncated reply without the item", {0x02, 0x01}, "\nFormat error ... <2>", false, 1},
        {"an empty reply", {0x01}, "", false, 0},
    };
    for (bool limbo : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.label) + (limbo ? " (limbo)" : " (lines)"));
            // Clears the scripts and call counts of the last case, so that this case's reply
            // belongs to call 1.
            client().tc_reset();
            startLog();
            Bytes answer = c.reply;
            // The same replies serve both pollers, with only the item changed. Replies that start
            // with another byte are meant to lack the item and stay as they are.
            if (limbo && answer[0] == 0x3e)
                answer[0] = 0x42;
            scriptReplies({answer});
            Poll poll = pollText(*manager, limbo);
            // A format error ends the output only if no data came with it: hello before a bad byte
            // still gives true, an empty item before one gives false.
            EXPECT_EQ(c.more, poll.more);
            EXPECT_EQ(static_cast<int>(c.text.size()), poll.length);
            EXPECT_EQ(c.text, poll.text);
            // The "not ready" text is not an error and leaves the count at 5.
            EXPECT_EQ(5 + (limbo ? 0 : c.errors), poll.errorCount);
            EXPECT_TRUE(poll.guardIntact);
        }
    }
    // The query asks for one item into a 1024-byte reply, with no send items.
    int index = attachtest::callIndex("isc_service_query");
    EXPECT_EQ((Bytes{0x42}), client().callBlock(index, 1));
    EXPECT_TRUE(client().callBlock(index, 0).empty());
    EXPECT_EQ(0, client().tc_call_number(index, 0));
    EXPECT_EQ(1024, client().tc_call_number(index, 2));
    EXPECT_EQ(1u, client().call(index).svc_in);
}

TEST_F(ServicePollerTest, TextNeverPassesTheCallersBuffer)
{
    // The size includes the NUL: 6 holds hello, 5 holds hell, 1 holds the NUL alone and 0 holds
    // nothing.
    struct Case {
        int size;
        std::string text;
    } cases[] = {{6, "hello"}, {5, "hell"}, {4, "hel"}, {1, ""}, {0, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        client().tc_reset();
        startLog();
        // The bad closing byte adds an error text after hello, so the full text is longer than
        // even the largest size here.
        scriptReplies({reply(0x3e, bytesOf("hello"), 0x09)});
        Poll poll = pollText(*manager, false, c.size);
        // Cutting the text does not end the output: even at size 0 the caller is told to go on.
        EXPECT_TRUE(poll.more);
        EXPECT_EQ(c.text, poll.text);
        EXPECT_EQ(static_cast<int>(c.text.size()), poll.length);
        EXPECT_TRUE(poll.guardIntact);
    }
    // Without a buffer nothing is written at all.
    client().tc_reset();
    startLog();
    int length = -1, errors = 0;
    EXPECT_TRUE(manager->nextQuery(nullptr, 0, length, errors));
    // The length is set to 0 and does not keep its old -1, although there was nowhere to write.
    EXPECT_EQ(0, length);
}

TEST_F(ServicePollerTest, ServerLogLinesComeWholeUntilTheEnd)
{
    startLog();
    int errors = 0;
    // A line arrives with a blank at its end, so an empty line is a single blank. The five lines
    // are an empty one, the two with text and two more empty ones.
    EXPECT_EQ(" host1\tSun Dec 27 00:03:44 2026 "
              "\tShutting down the server with 1 active connection(s) to 1 database(s), 0 active service(s) "
              "  ",
              servicetest::readAllText(*manager, errors));
    EXPECT_EQ(0, errors);
    EXPECT_EQ(6, client().tc_call_count("isc_service_query"));  // five lines, then the end

    // A line longer than the reply comes in pieces of 1019 bytes, joined by the caller.
    std::string longLine(2500, 'x');
    // Different letters at both ends show a lost first or last piece, which a row of equal letters
    // would show only by its length.
    longLine[0] = 'a';
    longLine[2499] = 'z';
    services().tc_service_script_lines((longLine + "\nnext").c_str());
    // The second query finds nothing ready, so its text falls between the first and second pieces
    // of the long line.
    services().tc_service_script_not_ready(2);
    startLog();
    std::string text = servicetest::readAllText(*manager, errors);
    // The pieces have 1019, 1019 and 462 bytes. A blank comes only where a line ends, so none
    // stands between the pieces.
    EXPECT_EQ(longLine.substr(0, 1019) + "\nno data available at this moment" + longLine.substr(1019) + " next ",
              text);
    EXPECT_EQ(0, errors);
}

TEST_F(ServicePollerTest, AFailedQueryEndsTheOutputWithTheServerError)
{
    // The reply is cleared before each call: a failure is never read as the previous line.
    startLog();
    scriptReplies({reply(0x3e, bytesOf("hello"))});
    // In the status vector the 2 announces a string argument, which takes the place of @1 in the
    // message set below.
    client().scriptStatus("isc_service_query", 2,
                          {1, 336330817, 2, attachtest::text("/data/nodir/x.fbk"), 0});
    client().tc_set_message(336330817, "cannot open backup file @1");
    client().tc_set_sqlcode(336330817, -901);
    EXPECT_EQ("hello", pollText(*manager, false).text);
    for (bool limbo : {false, true}) {
        // The failure must be scripted anew for each poller, on the call that comes next: call 2
        // for the lines and call 3 for limbo.
        int ordinal = client().tc_call_count("isc_service_query") + 1;
        client().scriptStatus("isc_service_query", ordinal,
                              {1, 336330817, 2, attachtest::text("/data/nodir/x.fbk"), 0});
        try {
            pollText(*manager, limbo);
            // Reached only if the poll returns normally; without it a missing exception would let
            // the test pass.
            ADD_FAILURE() << "no error";
        } catch (SQLException& error) {
            EXPECT_EQ(336330817, error.getQmcode());
            EXPECT_EQ(-901, error.getSqlcode());
            EXPECT_STREQ("cannot open backup file /data/nodir/x.fbk", error.getText());
        }
    }

    // An error between lines of a run, from the test client library's own run.
    services().tc_service_script_lines("gbak:opened file /data/src.fbk");
    // The first query still delivers its line; the error comes with the second.
    services().queryError(2, {1, 336330835, 0});
    startLog();
    EXPECT_EQ("gbak:opened file /data/src.fbk ", pollText(*manager, false).text);
    EXPECT_THROW(pollText(*manager, false), SQLException);
}

TEST_F(ServicePollerTest, PollingWithoutARequestIsRefused)
{
    int length = -1, errors = 0;
    char buffer[64];
    EXPECT_THROW(manager->nextQuery(buffer, sizeof buffer, length, errors), SQLException);
    EXPECT_THROW(manager->nextQueryUserInfo(buffer, sizeof buffer, length), SQLException);
    startLog();
    manager->closeService();
    EXPECT_THROW(manager->nextQueryLimboTransactionInfo(buffer, sizeof buffer, length), SQLException);
    // The refusals come from the manager itself, both before a start and after a close, without a
    // call to the server.
    EXPECT_EQ(0, client().tc_call_count("isc_service_query"));
}

TEST_F(ServicePollerTest, TwoUsersInOneReplyAreChainedRecords)
{
    startDisplay();
    // A name cluster opens a new record, and the clusters after it belong to that record until the
    // next name.
    const Bytes list = concat({textItem(7, "anne"), textItem(10, "Anne"), numberItem(6, 7), textItem(7, "bob")});
    scriptReplies({reply(0x44, list), {0x44, 0x00, 0x00, 0x01}});
    std::vector<char> buffer(512, '\xAB');
    int length = -1;
    EXPECT_TRUE(manager->nextQueryUserInfo(buffer.data(), 512, length));
    // Records and strings follow one another: anne's record, "anne", "Anne", then bob's record.
    EXPECT_EQ(64 + 5 + 5 + 64 + 4, length);
    MorvexLibrary::UserInfo first;
    // Records follow strings without padding and may start at any address, so they are copied out
    // and not read through a cast pointer.
    memcpy(&first, buffer.data(), sizeof first);
    // The pointers in a record lead into the caller's own buffer, so they hold only while that
    // buffer stays in place.
    EXPECT_EQ(buffer.data() + 64, first.userName);
    EXPECT_EQ(buffer.data() + 74, reinterpret_cast<char*>(first.next));  // not 8-byte aligned
    User anne;
    anne.name = "anne";
    anne.hasFirst = true;
    anne.first = "Anne";
    anne.groupId = 7;
    User bob;
    // Bob has only a name, so his other names are absent and his group is 0; nothing is carried
    // over from anne.
    bob.name = "bob";
    EXPECT_EQ((std::vector<User>{anne, bob}), servicetest::readRecords(buffer.data(), length));
    MorvexLibrary::UserInfo second;
    memcpy(&second, buffer.data() + 74, sizeof second);
    // The chain ends with a null pointer, which tells a reader where to stop.
    EXPECT_EQ(nullptr, second.next);

    EXPECT_FALSE(manager->nextQueryUserInfo(buffer.data(), 512, length));
    EXPECT_EQ(0, length);
    EXPECT_EQ((Bytes{0x44}), client().callBlock(attachtest::callIndex("isc_service_query"), 1));
}

TEST_F(ServicePollerTest, TheServersListComesBackWhole)
{
    TcServiceUser clerk{"clerk", "pw", "Carl", nullptr, "Lerk", 17, 4};
    ASSERT_EQ(0, services().tc_service_add_user(&clerk));
    startDisplay();
    // The name comes back in capitals, and the middle name given as null comes back as sent but
    // empty.
    User expected = user("CLERK", 4, 17);
    expected.first = "Carl";
    expected.last = "Lerk";
    EXPECT_EQ((std::vector<User>{user("SYSDBA"), expected}), servicetest::readAllUsers(*manager));

    // A hundred users need several replies, each cut where the reply is full.
    std::vector<User> hundred{user("SYSDBA")};
    for (int i = 1; i <= 100; ++i) {
        // The added X letters, 0 to 6 of them, give the records different lengths, so the replies
        // are cut at different places.
        std::string name = "USER_" + std::to_string(i) + std::string(static_cast<size_t>(i % 7), 'X');
        std::string first = "First" + std::to_string(i);
        // The structure points into strings that end with this pass, while the list is read after
        // the loop, so the library has to keep its own copies.
        TcServiceUser u{name.c_str(), "pw", first.c_str(), nullptr, nullptr, i, i * 3};
        ASSERT_EQ(0, services().tc_service_add_user(&u));
        User e = user(name, i * 3, i);
        e.first = first;
        hundred.push_back(e);
    }
    // SYSDBA, CLERK and the hundred new users.
    ASSERT_EQ(102, services().tc_service_user_count());
    manager->closeService();
    startDisplay();
    std::vector<User> all = servicetest::readAllUsers(*manager);
    // CLERK was added before the hundred and stands right after SYSDBA, so index 1 has to be
    // removed before the comparison.
    all.erase(all.begin() + 1);  // CLERK
    EXPECT_EQ(hundred, all);
    // The call count was not reset, so it also includes the queries that read the short list
    // above.
    EXPECT_GT(client().tc_call_count("isc_service_query"), 4);
}

TEST_F(ServicePollerTest, AListCutInsideAnyClusterIsJoined)
{
    // A first user whose name grows by one byte moves every later cut by one byte, so the cut
    // at the end of the first full reply falls in turn on every byte of the users' clusters.
    for (int shift = 0; shift < 40; ++shift) {
        SCOPED_TRACE(shift);
        // Removes the users of the previous shift, so the list starts with SYSDBA alone again.
        client().tc_reset();
        std::vector<User> expected{user("SYSDBA")};
        std::string pad = "P" + std::string(static_cast<size_t>(shift), 'A');
        TcServiceUser padUser{pad.c_str(), "", "", "", "", 0, 0};
        ASSERT_EQ(0, services().tc_service_add_user(&padUser));
        expected.push_back(user(pad));
        for (int i = 0; i < 40; ++i) {
            std::string name = "U" + std::to_string(i);
            std::string middle = "M" + std::to_string(i);
            // A group of 70000 and more does not fit in 16 bits, so a number cluster that was
            // joined wrongly or read short gives a different value.
            TcServiceUser u{name.c_str(), "", "", middle.c_str(), "Last", 1000 + i, 70000 + i};
            ASSERT_EQ(0, services().tc_service_add_user(&u));
            User e = user(name, 70000 + i, 1000 + i);
            e.middle = middle;
            e.last = "Last";
            expected.push_back(e);
        }
        // A new manager for each shift, so that no piece of a cluster kept from an earlier list
        // can get into this one.
        ServiceManager* fresh = createServices();
        fresh->startUsersQuery(settings.put("displayUser", "Y"));
        EXPECT_EQ(expected, servicetest::readAllUsers(*fresh));
        fresh->release();
    }
}

TEST_F(ServicePollerTest, ASmallCallerBufferGetsTheUsersOverMoreCalls)
{
    for (int i = 0; i < 12; ++i) {
        std::string name = "NAME" + std::to_string(i);
        TcServiceUser u{name.c_str(), "", "", "", "", i, i};
        ASSERT_EQ(0, services().tc_service_add_user(&u));
    }
    startDisplay();
    int calls = 0;
    // SYSDBA takes 64 + 7 + 3 = 74 bytes and NAME0 takes 73, so two records fit into 160 bytes and
    // a third does not. Thirteen users then need at least 7 calls.
    std::vector<User> users = servicetest::readAllUsers(*manager, 160, &calls);  // two records a call
    ASSERT_EQ(13u, users.size());
    EXPECT_EQ("SYSDBA", users[0].name);
    EXPECT_EQ("NAME11", users[12].name);
    EXPECT_EQ(11, users[12].groupId);
    EXPECT_GE(calls, 7);
    // Users that did not fit are kept by the manager and handed out on later calls without asking
    // the server again.
    EXPECT_EQ(2, client().tc_call_count("isc_service_query"));  // the list, then its end

    // A buffer that cannot hold one record is refused, not overrun.
    manager->closeService();
    startDisplay();
    std::vector<char> buffer(200, '\xAB');
    int length = -1;
    try {
        // One byte short of the 74 that the record, the name with its NUL and three empty strings
        // take.
        manager->nextQueryUserInfo(buffer.data(), 73, length);  // SYSDBA needs 64 + 7 + 3
        ADD_FAILURE() << "no error";
    } catch (SQLException& error) {
        EXPECT_EQ(MorvexLibrary::TRUNCATION_ERROR, error.getSqlcode());
    }
    for (size_t i = 73; i < buffer.size(); ++i)
        ASSERT_EQ('\xAB', buffer[i]) << i;
    // The user is still there for a large enough buffer.
    EXPECT_EQ(user("SYSDBA"), servicetest::readAllUsers(*manager, 74).at(0));
}

// A record as the parser makes it of clusters alone: names not sent are null.
User bare(const std::string& name, const char* first = nullptr)
{
    User u;
    u.name = name;
    // A name that was not sent differs from one sent empty: only a given name sets the flag, even
    // if it is "".
    if (first) {
        u.hasFirst = true;
        u.first = first;
    }
    return u;
}

TEST_F(ServicePollerTest, MalformedUserListsAreReadSafely)
{
    const Bytes joe = textItem(7, "joe");
    // An unknown tag is one byte without a length, so reading goes on at the very next byte. A
    // cluster whose length says 64 with 3 bytes left might continue in the next reply and is
    // therefore held back.
    struct Case {
        const char* label;
        std::vector<Bytes> replies;
        std::vector<User> users;
    } cases[] = {
        {"clusters before the first name are skipped",
         {reply(0x44, concat({textItem(10, "Bob"), numberItem(6, 7), joe}))}, {bare("joe")}},
        {"unknown tags are skipped alone",
         {reply(0x44, concat({joe, {0x63}, textItem(10, "Jo")}))}, {bare("joe", "Jo")}},
        {"nothing after the truncation marker is read",
         {concat({reply(0x44, joe, 0x02), textItem(7, "evil"), {0x01}})},
         {bare("joe")}},
        {"a cluster longer than the data is dropped at the end",
         {reply(0x44, Bytes{0x07, 0x40, 0x00, 'j', 'o', 'e'})}, {}},
        {"a cut number cluster is dropped at the end", {reply(0x44, concat({joe, {0x06, 0x07, 0x00}}))},
         {bare("joe")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        client().tc_reset();
        startDisplay();
        std::vector<Bytes> replies = c.replies;
        // The closing reply ends the list; it is here that a held, incomplete cluster is dropped
        // and not turned into a user.
        replies.push_back({0x44, 0x00, 0x00, 0x01});
        // Starting at 0 is right because tc_reset has cleared the call counts and starting the
        // request makes no query.
        int ordinal = 0;
        for (const Bytes& r : replies)
            client().tc_script_reply("isc_service_query", ++ordinal, r.data(), static_cast<int>(r.size()));
        EXPECT_EQ(c.users, servicetest::readAllUsers(*manager));
    }
}

TEST_F(ServicePollerTest, UserListTextRepliesAndFailures)
{
    std::vector<char> buffer(256, '\xAB');
    int length = -1;
    struct Case {
        Bytes reply;
        bool more;
        std::string text;
    } cases[] = {
        {{0x44, 0x00, 0x00, 0x04, 0x01}, true, "\nno data available at this moment"},
        {{0x44, 0x00, 0x00, 0x01}, false, ""},
        {{0x44, 0x00, 0x00, 0x09}, false, "\nFormat error ... <9>"},
        {{0x44, 0xfe, 0x03, 0x07}, false, "\nFormat error ... <1022>"},
    };
    for (const Case& c : cases) {
        client().tc_reset();
        startDisplay();
        scriptReplies({c.reply});
        EXPECT_EQ(c.more, manager->nextQueryUserInfo(buffer.data(), 256, length));
        // The buffer is reused by the cases, so the length and not the old contents decides where
        // the text ends.
        EXPECT_EQ(c.text, std::string(buffer.data(), static_cast<size_t>(length)));
    }

    client().tc_reset();
    startDisplay();
    // No message or code is set for this number, so the text and the -85 below have to come from
    // what the test client already knows.
    client().scriptStatus("isc_service_query", 1, {1, 335544753, 0});
    try {
        manager->nextQueryUserInfo(buffer.data(), 256, length);
        ADD_FAILURE() << "no error";
    } catch (SQLException& error) {
        EXPECT_EQ(335544753, error.getQmcode());
        EXPECT_EQ(-85, error.getSqlcode());
        EXPECT_STREQ("The user name specified was not found in the security database", error.getText());
    }
}

}  // namespace
