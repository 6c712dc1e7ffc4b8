// The client-library binding and the database attachment, driven through the test client
// library loaded by path.

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <dlfcn.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/AttachTestSupport.h"
#include "access/connection/Attachment.h"
#include "access/connection/CQmDll.h"

using namespace MorvexLibrary;
using namespace attachtest;

namespace {

// The loader quotes the path it was given, so two different missing paths let a test tell from the
// text which attempt a message belongs to.
const char missingA[] = "/nonexistent/durode/libmissing-a.so";
const char missingB[] = "/nonexistent/durode/libmissing-b.so";
const char databasePath[] = "/data/ref.db";

// An attachment that ends itself at the end of the test.
struct AttachmentHolder {
    // A new attachment starts with one reference, so the single release() in the destructor is the
    // last one unless a test adds its own. The object is given back through release() and not
    // through delete.
    Attachment* attachment = new Attachment;
    ~AttachmentHolder() { attachment->release(); }
    Attachment* operator->() { return attachment; }
};

// Member order matters here: the reset object is built before the attachment and destroyed after
// it, so the attachment's final release still runs before the reset object goes away.
class AttachmentTest : public ::testing::Test {
protected:
    testclient::TestClientReset reset{client()};
    AttachmentHolder attachment;

    void open(Props& props, const char* path = databasePath)
    {
        attachment->openDatabase(path, props);
    }
};

// The values are ints so that bytes above 127, such as 0xff, can be written without a cast at each
// use; the cast to unsigned char keeps the low eight bits.
Bytes bytesOf(std::initializer_list<int> values)
{
    Bytes bytes;
    for (int value : values)
        bytes.push_back(static_cast<unsigned char>(value));
    return bytes;
}

// Only the characters are appended, with no length byte and no closing NUL. The caller writes the
// length first, as in {28, 6} before "SYSDBA".
void appendText(Bytes& bytes, const std::string& text)
{
    bytes.insert(bytes.end(), text.begin(), text.end());
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The client library binding

TEST(ClientLibrary, LoadsTheNamedFileAndResolvesEveryEntryPoint)
{
    CQmDll dll;
    // With a null fallback the load can succeed only through the named file. The assertion stops
    // the test here, because the pointer checks below mean nothing without a loaded library.
    ASSERT_TRUE(dll.LoadDll(TEST_CLIENT_PATH, nullptr));
    EXPECT_TRUE(dll.isLoaded());
// The entry point list applies this macro to each of its names, so a name added to the list is
// checked here without touching the test. The name is streamed to show which pointer stayed null.
#define EXPECT_RESOLVED(name) EXPECT_NE(reinterpret_cast<void*>(dll._##name), nullptr) << #name;
    ISC_API_ENTRY_POINTS(EXPECT_RESOLVED)
#undef EXPECT_RESOLVED
}

TEST(ClientLibrary, FallsBackToTheSecondNameAndReportsTheLoaderTextWhenBothFail)
{
    {
        CQmDll dll;
        // Google Test allows one stderr capture at a time, so each CaptureStderr() has to be ended
        // by GetCapturedStderr() before the next block starts its own.
        testing::internal::CaptureStderr();
        EXPECT_TRUE(dll.LoadDll(missingA, TEST_CLIENT_PATH));
        // The first name did fail, but since the fallback loaded, that failure must leave no trace
        // on stderr.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_NE(reinterpret_cast<void*>(dll._isc_attach_database), nullptr);
    }
    {
        CQmDll dll;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(dll.LoadDll(missingA, missingB));
        std::string written = testing::internal::GetCapturedStderr();
        // The loader's text of the last attempt, the fallback.
        EXPECT_NE(written.find(missingB), std::string::npos) << written;
        EXPECT_FALSE(dll.isLoaded());
        // After a failed load the pointers must still be null, so that an entry point cannot be
        // called through a stale address.
        EXPECT_EQ(reinterpret_cast<void*>(dll._isc_attach_database), nullptr);
    }
    {
        // Without a fallback nothing is written.
        CQmDll dll;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(dll.LoadDll(missingA, nullptr));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
}

TEST(ClientLibrary, AMissingEntryPointIsReportedByNameAndNeverCalled)
{
    CQmDll dll;
    ASSERT_TRUE(dll.LoadDll(TEST_CLIENT_PATH, nullptr));
    // Clearing the raw pointer after a good load stands for a library that lacks this one symbol.
    // The accessor without the underscore checks the pointer and raises an SQLError instead of
    // handing back null.
    dll._isc_database_info = nullptr;
    SQLError error = expectSqlError([&] { dll.isc_database_info(); });
    EXPECT_EQ(error.getSqlcode(), NOT_IMPLEMENTED);
    EXPECT_NE(std::string(error.getText()).find("isc_database_info"), std::string::npos);
    // One missing entry point must not disable the others: the library stays usable for everything
    // that did resolve.
    EXPECT_NE(reinterpret_cast<void*>(dll.isc_attach_database()), nullptr);
}

TEST(ClientLibrary, DefaultSearchOrderFailsWith904WhenNeitherLibraryIsPresent)
{
    // The expected texts below exist only when both loads fail, so a machine that has either
    // library skips the test instead of failing it.
    for (const char* name : {CQmDll::defaultClient, CQmDll::fallbackClient})
        if (dlopen(name, RTLD_LAZY))
            GTEST_SKIP() << name << " is installed here";
    EXPECT_STREQ(CQmDll::defaultClient, "libgds.so");
    EXPECT_STREQ(CQmDll::fallbackClient, "libqmclient.so");

    // An empty client setting counts as no name at all, which is what sends openDatabase() through
    // the default name and then the fallback.
    Props props({{"client", ""}}, false);
    Attachment* attachment = new Attachment;
    testing::internal::CaptureStderr();
    // The library is loaded inside openDatabase(), so a load failure reaches the caller as an
    // SQLError from there and not as a return value.
    SQLError error = expectSqlError([&] { attachment->openDatabase(databasePath, props); });
    std::string written = testing::internal::GetCapturedStderr();
    attachment->release();

    EXPECT_EQ(error.getSqlcode(), -904);
    EXPECT_EQ(error.getQmcode(), 335544375);
    // The message names the first name tried and gives the loader's reason for each name.
    std::string text = error.getText();
    // Comparing the position with 0 demands that the message begins with this text, not merely
    // that it contains it. The second reason is looked for separately, after a "; ".
    EXPECT_EQ(text.find("Unable to connect to data source: library 'libgds.so' failed to load: "
                        "libgds.so: cannot open shared object file"),
              0u)
        << text;
    EXPECT_NE(text.find("; libqmclient.so: cannot open shared object file"), std::string::npos)
        << text;
    // The error carries both reasons, while stderr is checked for the fallback name, the last
    // attempt made by LoadDll().
    EXPECT_NE(written.find("libqmclient.so"), std::string::npos) << written;
}

TEST(ClientLibrary, ANamedClientIsTheOnlyFileTried)
{
    // A client named in the settings is used without a fallback. That is why stderr stays empty
    // here, in contrast to the default search order.
    Props props({{"client", missingA}}, false);
    Attachment* attachment = new Attachment;
    testing::internal::CaptureStderr();
    SQLError error = expectSqlError([&] { attachment->openDatabase(databasePath, props); });
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    attachment->release();
    EXPECT_EQ(error.getSqlcode(), -904);
    EXPECT_EQ(error.getQmcode(), 335544375);
    // The loader's reason, which names the file, follows the message.
    EXPECT_EQ(std::string(error.getText()),
              std::string("Unable to connect to data source: library '") + missingA +
                  "' failed to load: " + missingA +
                  ": cannot open shared object file: No such file or directory");

    // A file that is there but is no library gives the loader's own reason.
    Props notALibrary({{"client", DURODE_SOURCE_DIR "/README.md"}}, false);
    attachment = new Attachment;
    SQLError invalid = expectSqlError([&] { attachment->openDatabase(databasePath, notALibrary); });
    attachment->release();
    // Only the tail of the path is compared, because the directory in front of it depends on where
    // the sources were built.
    EXPECT_NE(std::string(invalid.getText()).find("README.md: invalid ELF header"),
              std::string::npos)
        << invalid.getText();
}

// ---------------------------------------------------------------------------------------------
// The database parameter block

TEST_F(AttachmentTest, DatabaseParameterBlocks)
{
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> settings;
        Bytes expected;
    };
    // The block starts with the byte 1, followed by entries of tag, one length byte and the value.
    // Tag 28 holds the user and 29 the password, so {28, 6} precedes the six letters of "SYSDBA"
    // and {29, 9} the nine of "masterkey".
    Bytes sysdba = bytesOf({1, 28, 6});
    appendText(sysdba, "SYSDBA");
    sysdba.insert(sysdba.end(), {29, 9});
    appendText(sysdba, "masterkey");
    // User and password entries are written even when empty, as {28, 0} and {29, 0}. Role (60),
    // charset (48) and timeout (57) entries appear only when they have a value.
    Bytes role = bytesOf({1, 28, 0, 29, 0, 60, 10});
    appendText(role, "admin_role");
    Bytes utf8 = bytesOf({1, 28, 0, 29, 0, 48, 4});
    appendText(utf8, "UTF8");
    Bytes win = bytesOf({1, 28, 0, 29, 0, 48, 7});
    appendText(win, "WIN1252");

    // The timeout is a four-byte integer with the low byte first: 300 is 44 + 1 * 256, hence 44,
    // 1, 0, 0. For the charset the presence of the setting decides, not its content: an empty
    // "charset" still wins over "characterset" and no entry is written.
    const Case cases[] = {
        {"user and password", {{"user", "SYSDBA"}, {"password", "masterkey"}}, sysdba},
        {"no user, no password", {}, bytesOf({1, 28, 0, 29, 0})},
        {"empty user and password", {{"user", ""}, {"password", ""}}, bytesOf({1, 28, 0, 29, 0})},
        {"timeout 300", {{"timeout", "300"}}, bytesOf({1, 28, 0, 29, 0, 57, 4, 44, 1, 0, 0})},
        {"empty timeout", {{"timeout", ""}}, bytesOf({1, 28, 0, 29, 0})},
        {"role as given", {{"role", "admin_role"}}, role},
        {"charset", {{"charset", "UTF8"}}, utf8},
        {"empty charset hides characterset", {{"characterset", "WIN1252"}, {"charset", ""}},
         bytesOf({1, 28, 0, 29, 0})},
        {"characterset without charset", {{"characterset", "WIN1252"}}, win},
    };
    for (const Case& c : cases) {
        // The reset clears the recorded calls, so callBlock() sees the attach of this case. The
        // holder is created after it and released at the end of the pass, which keeps its detach
        // ahead of the next reset.
        client().tc_reset();
        AttachmentHolder holder;
        Props props(c.settings);
        holder->openDatabase(databasePath, props);
        EXPECT_EQ(callBlock("isc_attach_database"), c.expected) << c.what;
        EXPECT_EQ(callString("isc_attach_database"), databasePath) << c.what;
    }
}

TEST_F(AttachmentTest, IdentityAndCharsetFromTheSettings)
{
    // A role takes precedence over the user: it is turned to upper case and gives type 13. A plain
    // user keeps its spelling and gives type 8, and an administrator gets an empty access name and
    // type 0. Charset names are matched without regard to case, as "utf8" giving 4 shows.
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> settings;
        const char* userAccess;
        int userType;
        bool isRole;
        int charsetCode;
        int timeout;
    } cases[] = {
        {"role in lower case", {{"user", "bob"}, {"role", "admin_role"}}, "ADMIN_ROLE", 13, true,
         0, 0},
        {"plain user", {{"user", "bob"}}, "bob", 8, false, 0, 0},
        {"charset UTF8", {{"user", "bob"}, {"charset", "utf8"}}, "bob", 8, false, 4, 0},
        {"characterset", {{"user", "bob"}, {"characterset", "WIN1252"}}, "bob", 8, false, 53, 0},
        {"timeout", {{"user", "bob"}, {"timeout", "300"}}, "bob", 8, false, 0, 300},
        {"administrator", {{"user", "SYSDBA"}}, "", 0, false, 0, 0},
    };
    for (const Case& c : cases) {
        client().tc_reset();
        AttachmentHolder holder;
        Props props(c.settings);
        holder->openDatabase(databasePath, props);
        EXPECT_STREQ(holder->userAccess, c.userAccess) << c.what;
        EXPECT_EQ(holder->userType, c.userType) << c.what;
        EXPECT_EQ(holder->isRole, c.isRole) << c.what;
        EXPECT_EQ(holder->charsetCode, c.charsetCode) << c.what;
        EXPECT_EQ(holder->timeout, c.timeout) << c.what;
    }
}

TEST_F(AttachmentTest, DpbValuesLongerThan255BytesAreRefusedWithoutShowingThem)
{
    // An entry's length is a single byte, so 256 is the smallest length that cannot be written;
    // cut to one byte it would become 0 and the rest of the block would be misread.
    const std::string longValue(256, 'p');
    for (const char* setting : {"user", "password", "role", "charset"}) {
        client().tc_reset();
        AttachmentHolder holder;
        Props props({{setting, longValue}});
        SQLError error = expectSqlError([&] { holder->openDatabase(databasePath, props); });
        EXPECT_EQ(error.getSqlcode(), TRUNCATION_ERROR) << setting;
        std::string text = error.getText();
        // The message has to name the setting, so that the user knows what to shorten, but not its
        // value.
        EXPECT_NE(text.find(setting), std::string::npos) << text;
        // Looking for the first 16 characters also catches a message that shows a shortened value,
        // which a search for all 256 would miss.
        EXPECT_EQ(text.find(longValue.substr(0, 16)), std::string::npos) << text;
        // The length is checked while the block is being built, so the server is never contacted
        // with a damaged block.
        EXPECT_EQ(calls("isc_attach_database"), 0) << setting;
    }
    // 255 bytes still fit.
    client().tc_reset();
    AttachmentHolder holder;
    Props props({{"password", std::string(255, 'p')}});
    holder->openDatabase(databasePath, props);
    Bytes dpb = callBlock("isc_attach_database");
    // The two index checks below need at least five bytes: 1, 28, 0, 29, 255. The empty user entry
    // takes positions 1 and 2, which puts the password tag at 3 and its length at 4.
    ASSERT_GE(dpb.size(), 5u);
    EXPECT_EQ(dpb[3], 29);
    EXPECT_EQ(dpb[4], 255);
}

// ---------------------------------------------------------------------------------------------
// The information reply

TEST_F(AttachmentTest, RecordedInformationReply)
{
    Props props({{"user", "SYSDBA"}, {"password", "masterkey"}});
    open(props);

    // These are the requested item codes, closed by the end byte 0x01. 0x67 is item 103 and 0x0c
    // is item 12, the two version texts, and 0x35 asks for the user names.
    EXPECT_EQ(callBlock("isc_database_info"),
              bytesOf({0x04, 0x3e, 0x0d, 0x35, 0x20, 0x67, 0x0c, 0x0e, 0x01}));
    EXPECT_EQ(client().tc_call_number(callIndex("isc_database_info"), 1), 2048);

    // The version numbers and the version text come from different items, so 3.0 here and 06.03 in
    // serverVersion do not contradict each other. Both carry the build 33637.
    EXPECT_EQ(attachment->majorVersion, 3);
    EXPECT_EQ(attachment->minorVersion, 0);
    EXPECT_EQ(attachment->buildVersion, 33637);
    EXPECT_STREQ(attachment->serverName, "Quenmora");
    EXPECT_STREQ(attachment->serverVersion, "06.03.33637 LI-V Quenmora 3.0");
    EXPECT_EQ(attachment->databaseDialect, 3);
    EXPECT_EQ(attachment->databasePageSize, 8192);
    EXPECT_EQ(attachment->baseLevel, 0x0601);  // the item's two bytes as one integer
    EXPECT_STREQ(attachment->fileName, databasePath);
    EXPECT_STREQ(attachment->siteName, "host1");
    EXPECT_STREQ(attachment->userName, "SYSDBA");
    EXPECT_TRUE(attachment->isAdmin());
    EXPECT_FALSE(attachment->isQuenmoraVer2_0());
    EXPECT_NE(attachment->databaseHandle, 0u);
}

TEST_F(AttachmentTest, UserNameComesFromTheServerWhenNoneIsGiven)
{
    // The item holds a length byte and then the name: 6 + 1 = 7 bytes, without the literal's
    // closing NUL. Splitting the literal ends the hex escape before the name begins.
    const char user[] = "\x06" "REMOTE";
    client().tc_set_info_item(isc_info_user_names, user, 7);
    Props props;
    open(props);
    EXPECT_STREQ(attachment->userName, "REMOTE");
    // Access name and user type follow the name the server reported, so they have to be settled
    // after the information reply has been read and not from the settings alone.
    EXPECT_STREQ(attachment->userAccess, "REMOTE");
    EXPECT_EQ(attachment->userType, 8);
    EXPECT_FALSE(attachment->isAdmin());
}

TEST_F(AttachmentTest, TheOwnUserIsTakenWhenTheServerListsSeveral)
{
    // An administrator's attachment hears of every attached user, newest first: here CLERK
    // attached after this attachment was made and before it asked. The server is asked who
    // this attachment is.
    const Bytes reply = bytesOf({0x35, 0x06, 0x00, 0x05, 'C', 'L', 'E', 'R', 'K', 0x35, 0x07,
                                 0x00, 0x06, 'S', 'Y', 'S', 'D', 'B', 'A', 0x01});
    // Each name is an item of its own: tag 0x35, a two-byte length with the low byte first, then a
    // count byte and the letters. For CLERK that is 1 + 5 = 6, for SYSDBA 1 + 6 = 7. Taking the
    // first name would make this attachment CLERK.
    ASSERT_EQ(client().tc_script_reply("isc_database_info", 1, reply.data(),
                                       static_cast<int>(reply.size())),
              0);
    Props props;
    open(props);
    EXPECT_STREQ(attachment->userName, "SYSDBA");
    EXPECT_TRUE(attachment->isAdmin());
    EXPECT_EQ(callString("isc_dsql_prepare"), "SELECT CURRENT_USER FROM RDB$DATABASE");
    // The question's transaction and statement are gone again.
    EXPECT_EQ(calls("isc_commit_transaction"), 1);
    // The handle that isc_start_transaction gave out must no longer be known to the client
    // library. This shows that the commit ended that very transaction.
    EXPECT_EQ(client().tc_handle_state(TC_TRANSACTION,
                                       client().call(callIndex("isc_start_transaction")).tr_out),
              TC_HANDLE_UNKNOWN);
    EXPECT_EQ(calls("isc_dsql_free_statement"), 1);
}

TEST_F(AttachmentTest, TheOwnUserOfARealRaceBetweenTwoAttachments)
{
    // Another user attaches while this attachment's information request is on its way.
    client().tc_block_call("isc_database_info", 1);
    Props props;
    std::thread opening([&] { open(props); });
    // Waiting until the first request is held guarantees the order: the first attachment has
    // attached but has no reply yet when the second one is made below.
    ASSERT_EQ(client().tc_wait_blocked("isc_database_info", 10000), 1);
    AttachmentHolder clerk;
    Props clerkProps({{"user", "CLERK"}});
    // Its own request is not blocked (only the first call is).
    std::thread other([&] { clerk->openDatabase(databasePath, clerkProps); });
    // The second attachment must be complete before the held request is let go, otherwise the
    // reply might list one user and the race would not be tested.
    other.join();
    client().tc_release_blocked("isc_database_info");
    opening.join();
    EXPECT_STREQ(attachment->userName, "SYSDBA");
    EXPECT_STREQ(clerk->userName, "CLERK");

    // One listed user needs no question; a failed question leaves the name unknown.
    client().tc_reset();
    AttachmentHolder alone;
    Props none;
    alone->openDatabase(databasePath, none);
    EXPECT_STREQ(alone->userName, "SYSDBA");
    // A single listed name can only be the attachment's own, so the extra round trip to the server
    // is saved.
    EXPECT_EQ(calls("isc_dsql_prepare"), 0);
    // Two one-letter names, each in an item of length 2: the count byte 1 and the letter. Two
    // names force the question, which is then made to fail.
    const Bytes two = bytesOf({0x35, 0x02, 0x00, 0x01, 'A', 0x35, 0x02, 0x00, 0x01, 'B', 0x01});
    ASSERT_EQ(client().tc_script_reply("isc_database_info", 0, two.data(),
                                       static_cast<int>(two.size())),
              0);
    ASSERT_EQ(client().tc_fail_call("isc_dsql_prepare", 0, isc_dsql_error), 0);
    AttachmentHolder unknown;
    unknown->openDatabase(databasePath, none);
    // Neither A nor B may be guessed when the question fails. The open itself still succeeds, with
    // an empty user name.
    EXPECT_STREQ(unknown->userName, "");
    // The transaction started for the question is ended on the failure path too. The attachment
    // before this one asked nothing, so the one commit belongs to this one.
    EXPECT_EQ(calls("isc_commit_transaction"), 1);
}

TEST_F(AttachmentTest, VersionTexts)
{
    struct Case {
        const char* what;
        const char* numbersText;  // item 103; null: the server does not know the item
        const char* versionText;  // item 12
        int major, minor, build;
        const char* serverName;
        const char* serverVersion;
    } cases[] = {
        {"both items", "AB-V3.4.5.678 Quenmora 3.4", "AB-V3.4.5.678 Quenmora 3.4", 3, 4, 678,
         "Quenmora", "03.04.0678 AB-V Quenmora 3.4"},
        {"no rest text keeps the name", "AB-V3.4.5.678 Quenmora 3.4", "CD-V6.1.2.7", 3, 4, 678,
         "Quenmora", "06.01.0007 CD-V "},
        {"only item 12", nullptr, "CD-V6.1.2.7", 1, 0, 0, "Interbase", "06.01.0007 CD-V "},
        {"rest without a blank", nullptr, "XY-V2.5.1.100 Quenmora", 1, 0, 0, "Quenmora",
         "02.05.0100 XY-V Quenmora"},
        {"version 2 numbers", "XY-V2.1.7.55 Quenmora 2.1", "XY-V2.1.7.55 Quenmora 2.1", 2, 1, 55,
         "Quenmora", "02.01.0055 XY-V Quenmora 2.1"},
        {"no digits", "none", "none", 1, 0, 0, "Quenmora", "00.00.0000  "},
        {"huge numbers are clamped", "V99999999999.1.2", "V99999999999.1.2", INT_MAX, 1, 2,
         "Quenmora", "2147483647.01.0002 V "},
    };
    for (const Case& c : cases) {
        client().tc_reset();
        auto setText = [](int item, const char* text) {
            if (!text) {
                // A null text makes the test library treat the item as unknown, which differs from
                // an item that is present but holds no version, such as "none".
                client().tc_set_info_item(item, nullptr, -1);
                return;
            }
            // The item data is a count of 1, one length byte and the letters, so "none" becomes 1,
            // 4 and four letters, six bytes in all. The single length byte limits a text to 255
            // characters.
            Bytes data = bytesOf({1, static_cast<int>(strlen(text))});
            appendText(data, text);
            client().tc_set_info_item(item, data.data(), static_cast<int>(data.size()));
        };
        setText(isc_info_qm_server_version, c.numbersText);
        setText(isc_info_isc_version, c.versionText);
        AttachmentHolder holder;
        Props props({{"user", "SYSDBA"}});
        holder->openDatabase(databasePath, props);
        EXPECT_EQ(holder->majorVersion, c.major) << c.what;
        EXPECT_EQ(holder->minorVersion, c.minor) << c.what;
        EXPECT_EQ(holder->buildVersion, c.build) << c.what;
        EXPECT_STREQ(holder->serverName, c.serverName) << c.what;
        EXPECT_STREQ(holder->serverVersion, c.serverVersion) << c.what;
    }
}

// The server reports dialect 1 in every case, so a result of 3 proves that the setting or its
// default decides. "Y" and "Yes" both switch a flag on, but autoQuoted stays false although it is
// set to "y". useSchema accepts 1 and 2, and "x" falls back to 0.
TEST_F(AttachmentTest, DialectAndOptionsComeFromTheSettings)
{
    const char dialectOne = 1;
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> settings;
        int dialect;
        bool quoted, sensitive, autoQuoted;
        int useSchema, lockTimeout;
        const char* dsn;
    } cases[] = {
        {"absent dialect gives 3", {}, 3, false, false, false, 0, 0, ""},
        {"dialect 1", {{"dialect", "1"}}, 1, false, false, false, 0, 0, ""},
        {"dialect 3", {{"dialect", "3"}}, 3, false, false, false, 0, 0, ""},
        {"flags", {{"quoted", "Y"}, {"sensitive", "Yes"}, {"autoQuoted", "y"}}, 3, true, true,
         false, 0, 0, ""},
        {"schema 1", {{"useSchema", "1"}}, 3, false, false, false, 1, 0, ""},
        {"schema 2", {{"useSchema", "2"}}, 3, false, false, false, 2, 0, ""},
        {"schema other", {{"useSchema", "x"}}, 3, false, false, false, 0, 0, ""},
        {"lock timeout and dsn", {{"useLockTimeout", "10"}, {"dsn", "Reference"}}, 3, false,
         false, false, 0, 10, "Reference"},
    };
    for (const Case& c : cases) {
        client().tc_reset();
        client().tc_set_info_item(isc_info_db_sql_dialect, &dialectOne, 1);  // server says 1
        AttachmentHolder holder;
        Props props(c.settings);
        holder->openDatabase(databasePath, props);
        EXPECT_EQ(holder->getDatabaseDialect(), c.dialect) << c.what;
        EXPECT_EQ(holder->quoted, c.quoted) << c.what;
        EXPECT_EQ(holder->sensitive, c.sensitive) << c.what;
        EXPECT_EQ(holder->autoQuoted, c.autoQuoted) << c.what;
        EXPECT_EQ(holder->getUseSchemaIdentifier(), c.useSchema) << c.what;
        EXPECT_EQ(holder->getUseLockTimeoutWaitTransactions(), c.lockTimeout) << c.what;
        EXPECT_STREQ(holder->dsn, c.dsn) << c.what;
    }
}

TEST_F(AttachmentTest, AdministratorByUserName)
{
    // The test is for a prefix, in all upper or all lower case: "SYSDBA_TWO" and "sysdbax" count
    // as administrators, while the mixed "SysDba" and the shorter "SYSDB" do not.
    struct Case {
        const char* user;
        bool admin;
    } cases[] = {{"SYSDBA", true},   {"sysdba", true},  {"SYSDBA_TWO", true},
                 {"sysdbax", true},  {"SysDba", false}, {"SYSDB", false},
                 {"bob", false}};
    for (const Case& c : cases) {
        client().tc_reset();
        AttachmentHolder holder;
        Props props({{"user", c.user}});
        holder->openDatabase(databasePath, props);
        EXPECT_EQ(holder->isAdmin(), c.admin) << c.user;
        EXPECT_EQ(holder->getUserType(), c.admin ? 0 : 8) << c.user;
        EXPECT_STREQ(holder->getUserAccess(), c.admin ? "" : c.user) << c.user;
    }
}

// The information request is not vital to the attachment: when it fails, openDatabase() raises
// nothing and the fields keep the values they had before a reply.
TEST_F(AttachmentTest, AFailedInformationRequestKeepsTheDefaults)
{
    ASSERT_EQ(client().tc_fail_call("isc_database_info", 1, isc_bad_db_handle), 0);
    Props props({{"user", "SYSDBA"}});
    open(props);
    EXPECT_STREQ(attachment->serverName, "Interbase");
    EXPECT_EQ(attachment->majorVersion, 1);
    EXPECT_EQ(attachment->databasePageSize, 0);
    EXPECT_EQ(attachment->getDatabaseDialect(), 3);
}

// Malformed replies: the walk stays inside the buffer and inside each item.
TEST_F(AttachmentTest, MalformedInformationReplies)
{
    struct Case {
        const char* what;
        Bytes reply;
        int pageSize;
        const char* fileName;
        int major;
    };
    Bytes full;  // 2048 bytes of 4-byte items and no end byte
    // Items of 7 bytes, three of header and four of data, fit 292 times: 292 * 7 = 2044. The four
    // bytes left over are filled below, so the buffer ends without an end byte and in the middle
    // of an item.
    while (full.size() + 7 <= 2048) {
        Bytes item = bytesOf({0x20, 4, 0, 12, 0, 0, 0});
        full.insert(full.end(), item.begin(), item.end());
    }
    while (full.size() < 2048)
        full.push_back(0x20);
    Bytes tailPast = full;  // the last item claims more than the buffer holds
    // The leftover bytes 2044 to 2047 become the header of a page size item with length 0x0010 =
    // 16 and a single byte of data. The walk must stop there instead of reading 15 bytes beyond
    // the buffer.
    tailPast[2044] = 0x0e;
    tailPast[2045] = 0x10;
    tailPast[2046] = 0x00;
    tailPast[2047] = 0x00;

    // A good page size item is 0x0e, length 4, then 0, 0x20, 0, 0, which is 0x2000 = 8192 with the
    // low byte first. A case expects 8192 where the walk can step over the damaged part by that
    // item's own length, and 0 where the damage ends the walk or a truncation mark comes first.
    const Case cases[] = {
        {"truncated", bytesOf({0x02, 0, 0, 0x0e, 4, 0, 0, 0x20, 0, 0, 1}), 0, "", 1},
        {"error cluster skipped", bytesOf({0x03, 5, 0, 0x67, 0x3d, 0x00, 0x00, 0x14, 0x0e, 4, 0,
                                           0, 0x20, 0, 0, 1}),
         8192, "", 1},
        {"error cluster past the end", bytesOf({0x03, 9, 0, 0x67, 0x0e, 4, 0, 0, 0x20, 0, 0}), 0,
         "", 1},
        {"unknown item skipped", bytesOf({0x20, 4, 0, 12, 0, 0, 0, 0x0e, 4, 0, 0, 0x20, 0, 0, 1}),
         8192, "", 1},
        {"item longer than the reply", bytesOf({0x0e, 0xff, 0x07, 0, 0x20, 0, 0}), 0, "", 1},
        {"negative item length", bytesOf({0x0e, 0xff, 0xff, 0, 0x20, 0, 0, 1}), 0, "", 1},
        {"db id names past the item",
         bytesOf({0x04, 5, 0, 2, 0x20, 'a', 'b', 'c', 0x0e, 4, 0, 0, 0x20, 0, 0, 1}), 8192, "", 1},
        {"db id second name past the item",
         bytesOf({0x04, 4, 0, 2, 1, 'f', 9, 0x0e, 4, 0, 0, 0x20, 0, 0, 1}), 8192, "f", 1},
        {"version text past the item", bytesOf({0x67, 3, 0, 1, 0x1d, '3', 0x0e, 4, 0, 0, 0x20, 0,
                                                0, 1}),
         8192, "", 1},
        {"version item too short", bytesOf({0x67, 1, 0, 1, 1}), 0, "", 1},
        {"user name past the item", bytesOf({0x35, 2, 0, 9, 'x', 1}), 0, "", 1},
        {"header cut by the end", bytesOf({0x0e, 4}), 0, "", 1},
        {"full buffer without end byte", full, 0, "", 1},
        {"last item past the end", tailPast, 0, "", 1},
    };
    for (const Case& c : cases) {
        client().tc_reset();
        ASSERT_EQ(client().tc_script_reply("isc_database_info", 0, c.reply.data(),
                                           static_cast<int>(c.reply.size())),
                  0);
        AttachmentHolder holder;
        Props props;  // no user: the user-name item is read
        holder->openDatabase(databasePath, props);
        EXPECT_EQ(holder->databasePageSize, c.pageSize) << c.what;
        EXPECT_STREQ(holder->fileName, c.fileName) << c.what;
        EXPECT_STREQ(holder->userName, "") << c.what;
        EXPECT_EQ(holder->majorVersion, c.major) << c.what;

        // The same bytes in a block of exactly their size: nothing past it is read.
        std::unique_ptr<char[]> exact(new char[c.reply.size()]);
        memcpy(exact.get(), c.reply.data(), c.reply.size());
        // The parser runs a second time on the same attachment, so parsing the same reply again
        // must also lead to the same page size.
        holder->parseDatabaseInfo(exact.get(), static_cast<int>(c.reply.size()));
        EXPECT_EQ(holder->databasePageSize, c.pageSize) << c.what << " (exact block)";
    }
}

// ---------------------------------------------------------------------------------------------
// Attach failures, create and drop

TEST_F(AttachmentTest, IoErrorTexts)
{
    // The main code is isc_io_error in all three cases; the second code inside the vector picks
    // the text. Callers therefore see the same error code and SQL code, and only the message tells
    // the cases apart.
    struct Case {
        ISC_STATUS word7;
        const char* text;
    } cases[] = {{isc_io_open_err, "File Database is not found"},
                 {isc_io_access_err, "File Database is used by another process"},
                 {isc_io_read_err, "Unavailable Database"}};
    for (const Case& c : cases) {
        client().tc_reset();
        scriptFailure("isc_attach_database", 1, ioErrorVector("/data/missing.db", c.word7));
        AttachmentHolder holder;
        Props props({{"user", "SYSDBA"}});
        SQLError error = expectSqlError([&] { holder->openDatabase("/data/missing.db", props); });
        EXPECT_STREQ(error.getText(), c.text);
        EXPECT_EQ(error.getQmcode(), isc_io_error);
        EXPECT_EQ(error.getSqlcode(), -902);
        // Without the databaseAccess setting a missing file is reported and no CREATE DATABASE is
        // sent, even for isc_io_open_err.
        EXPECT_EQ(calls("isc_dsql_execute_immediate"), 0);
    }
}

TEST_F(AttachmentTest, OtherAttachFailuresCarryTheServerTextButNeverThePassword)
{
    // The server's arguments are what can carry the password; each one that holds it is hidden
    // whole, while the fixed message texts stay as they are, so that the masks never spell out
    // a short password.
    client().tc_set_message(isc_login, "login of @1 refused: @2");
    // An argument is masked as a whole as soon as it contains the password: "bad" contains "a" and
    // becomes "***". The form with doubled quotes is matched too, so 'Pa''ss' is hidden for Pa'ss.
    // "xyz" does not contain "ab" and stays readable.
    struct Case {
        const char* password;
        const char* argument;
        const char* text;
    } cases[] = {
        {"s3cret-pw", "s3cret-pw", "login of bob refused: ***"},
        {"s3cret-pw", "PASSWORD 's3cret-pw'", "login of bob refused: ***"},
        {"Pa'ss", "PASSWORD 'Pa''ss'", "login of bob refused: ***"},
        {"a", "bad", "login of bob refused: ***"},
        {"n", "none", "login of bob refused: ***"},
        {"ab", "xyz", "login of bob refused: xyz"},
        {"zz", "", "login of bob refused: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.password) + " / " + c.argument);
        client().tc_reset();
        client().tc_set_message(isc_login, "login of @1 refused: @2");
        scriptFailure("isc_attach_database", 1,
                      {isc_arg_gds, isc_login, isc_arg_string, text("bob"), isc_arg_string,
                       text(c.argument), isc_arg_end});
        Props props({{"user", "bob"}, {"password", c.password}});
        // The fixture's one attachment is used for all cases, so a failed open must leave it in a
        // state from which it can be opened again.
        SQLError error = expectSqlError([&] { open(props); });
        EXPECT_EQ(error.getQmcode(), isc_login);
        EXPECT_STREQ(error.getText(), c.text);
    }

    // A one-letter password leaves the server's own message whole.
    client().tc_reset();
    client().tc_set_message(isc_login,
                            "Your user name and password are not defined. Ask your database "
                            "administrator to set up a Quenmora login.");
    scriptFailure("isc_attach_database", 1, {isc_arg_gds, isc_login, isc_arg_end});
    Props shortPassword({{"user", "bob"}, {"password", "a"}});
    // The message has no arguments, so there is nothing to mask, although "a" occurs in it many
    // times. The temporary error lives until the comparison is done, which keeps its text valid.
    EXPECT_STREQ(expectSqlError([&] { open(shortPassword); }).getText(),
                 "Your user name and password are not defined. Ask your database "
                 "administrator to set up a Quenmora login.");
}

TEST_F(AttachmentTest, StatusTextJoinsEveryMessage)
{
    client().tc_set_message(isc_dsql_error, "Dynamic SQL Error");
    // The percent sign shows that message text is copied as it is; used as a printf format, "% s"
    // would be taken for a directive.
    client().tc_set_message(isc_random, "100% sure: @1");
    // Turning status codes into text needs the client library but no database, so it is loaded
    // here without attaching.
    attachment->loadClientLiblary(Props());
    std::vector<ISC_STATUS> vector = {isc_arg_gds, isc_dsql_error, isc_arg_gds, isc_random,
                                      isc_arg_string, text("NO_SUCH_TABLE"), isc_arg_end};
    EXPECT_STREQ(attachment->getIscStatusText(vector.data()),
                 "Dynamic SQL Error\n100% sure: NO_SUCH_TABLE");

    // Messages beyond 4095 characters are dropped whole.
    std::string long1(1000, 'a');
    client().tc_set_message(isc_dsql_error, long1.c_str());
    std::vector<ISC_STATUS> many;
    for (int i = 0; i < 5; ++i)
        many.insert(many.end(), {isc_arg_gds, isc_dsql_error});
    many.push_back(isc_arg_end);
    JString joined = attachment->getIscStatusText(many.data());
    // Four messages and three line breaks make 4003 characters. The fifth would bring it to 5004,
    // above 4095, so it is left out entirely and not cut in the middle.
    EXPECT_EQ(joined.length(), 4 * 1000 + 3);
}

TEST_F(AttachmentTest, CreatesTheDatabaseWhenItIsMissingAndGoesOn)
{
    // Two things together lead to creation: the attach fails with isc_io_open_err, and
    // databaseAccess is "1". The statement takes the path passed to openDatabase(), not the one
    // named in the error vector.
    scriptFailure("isc_attach_database", 1, ioErrorVector("/data/new.db", isc_io_open_err));
    Props props({{"user", "o'brien"},
                 {"password", "pw"},
                 {"pagesize", "8192"},
                 {"charset", "UTF8"},
                 {"databaseAccess", "1"}});
    attachment->openDatabase("/data/it's.db", props);
    // Quotes inside the path, user and password are doubled, so they cannot end the SQL literal
    // early. Each clause brings its own trailing blank, which is why the statement ends with one.
    EXPECT_EQ(callString("isc_dsql_execute_immediate"),
              "CREATE DATABASE '/data/it''s.db' USER 'o''brien' PASSWORD 'pw' PAGE_SIZE 8192 "
              "DEFAULT CHARACTER SET UTF8 ");
    int execute = callIndex("isc_dsql_execute_immediate");
    EXPECT_EQ(client().tc_call_number(execute, 0), 0);  // NUL-terminated text
    EXPECT_EQ(client().tc_call_number(execute, 1), 3);  // dialect
    EXPECT_NE(attachment->databaseHandle, 0u);
    // After the creation openDatabase() carries on as after a normal attach: the handle is set and
    // the database information is requested once.
    EXPECT_EQ(calls("isc_database_info"), 1);
    EXPECT_EQ(attachment->databasePageSize, 8192);
    EXPECT_EQ(attachment->charsetCode, 4);
}

TEST_F(AttachmentTest, CreateStatementClauses)
{
    // Page size and charset stand unquoted in the statement, so a value that is not all digits, or
    // not a plain name, is left out without an error. Otherwise the text after "8192" or "UTF8"
    // would become part of the SQL.
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> settings;
        const char* sql;
        int dialect;
    } cases[] = {
        {"path only", {}, "CREATE DATABASE '/d.db' ", 3},
        {"dialect 1", {{"dialect", "1"}}, "CREATE DATABASE '/d.db' ", 1},
        {"page size not digits", {{"pagesize", "8192;x"}}, "CREATE DATABASE '/d.db' ", 3},
        {"charset not a name", {{"charset", "UTF8 x"}}, "CREATE DATABASE '/d.db' ", 3},
        {"characterset", {{"characterset", "WIN1252"}},
         "CREATE DATABASE '/d.db' DEFAULT CHARACTER SET WIN1252 ", 3},
        {"empty charset hides characterset", {{"characterset", "WIN1252"}, {"charset", ""}},
         "CREATE DATABASE '/d.db' ", 3},
        {"password quote", {{"password", "a'b"}}, "CREATE DATABASE '/d.db' PASSWORD 'a''b' ", 3},
    };
    for (const Case& c : cases) {
        client().tc_reset();
        AttachmentHolder holder;
        Props props(c.settings);
        holder->createDatabase("/d.db", props);
        EXPECT_EQ(callString("isc_dsql_execute_immediate"), c.sql) << c.what;
        EXPECT_EQ(client().tc_call_number(callIndex("isc_dsql_execute_immediate"), 1), c.dialect)
            << c.what;
        // createDatabase() is called directly here, so it has to take the dialect from the
        // settings itself and not rely on openDatabase() having done so.
        EXPECT_EQ(holder->getDatabaseDialect(), c.dialect) << c.what;
    }
}

TEST_F(AttachmentTest, ACreateStatementThatWouldNotFitIsRefused)
{
    // The fixed part "CREATE DATABASE '' " has 19 characters, which leaves 1004 for the path and
    // makes the statement exactly 1023 bytes long.
    std::string path(1023 - strlen("CREATE DATABASE '' "), 'p');
    {
        // Exactly 1023 bytes fit.
        AttachmentHolder holder;
        Props props;
        holder->createDatabase(path.c_str(), props);
        EXPECT_EQ(callString("isc_dsql_execute_immediate").size(), 1023u);
    }
    client().tc_reset();
    const char password[] = "hidden-password";
    Props props({{"password", password}});
    // The path alone already fills the limit, so the password clause pushes the statement over it.
    // It must be refused whole: a cut statement could lose its closing quote or a clause.
    SQLError error = expectSqlError([&] { attachment->createDatabase(path.c_str(), props); });
    EXPECT_EQ(error.getSqlcode(), TRUNCATION_ERROR);
    EXPECT_EQ(std::string(error.getText()).find(password), std::string::npos);
    EXPECT_EQ(calls("isc_dsql_execute_immediate"), 0);
    // A quote doubled past the limit does not fit either.
    std::string quoted(path.size() - 1, 'p');
    // The path is again 1004 characters long, but its quote is written twice, which gives 1005 +
    // 19 = 1024, one byte too many. The length has to be measured after the doubling.
    quoted += "'";
    client().tc_reset();
    Props plain;
    expectSqlError([&] { attachment->createDatabase(quoted.c_str(), plain); });
    EXPECT_EQ(calls("isc_dsql_execute_immediate"), 0);
}

TEST_F(AttachmentTest, ACreateFailureNeverShowsThePassword)
{
    const char password[] = "topsecret";
    client().tc_set_message(isc_dsql_token_unk_err, "Token unknown - @1");
    // A server can quote the offending token back, and in a CREATE statement that token may be the
    // password literal. Masking must therefore cover this path as well as the attach.
    scriptFailure("isc_dsql_execute_immediate", 1,
                  {isc_arg_gds, isc_dsql_token_unk_err, isc_arg_string, text("'topsecret'"),
                   isc_arg_end});
    Props props({{"password", password}});
    SQLError error = expectSqlError([&] { attachment->createDatabase("/d.db", props); });
    EXPECT_EQ(error.getQmcode(), isc_dsql_token_unk_err);
    EXPECT_STREQ(error.getText(), "Token unknown - ***");
}

TEST_F(AttachmentTest, DropsAnExistingDatabaseAndReturns)
{
    // With databaseAccess "2" the database is attached first, because dropping needs a handle, and
    // then dropped. openDatabase() returns at once, without an information request and with the
    // handle back at 0.
    Props props({{"user", "SYSDBA"}, {"databaseAccess", "2"}});
    open(props);
    EXPECT_EQ(calls("isc_drop_database"), 1);
    EXPECT_EQ(calls("isc_database_info"), 0);
    EXPECT_EQ(attachment->databaseHandle, 0u);

    client().tc_reset();
    // A refused drop must reach the caller as an error carrying the server's code; returning
    // quietly would suggest that the database is gone.
    ASSERT_EQ(client().tc_fail_call("isc_drop_database", 1, isc_open_trans), 0);
    AttachmentHolder holder;
    SQLError error = expectSqlError([&] { holder->openDatabase(databasePath, props); });
    EXPECT_EQ(error.getQmcode(), isc_open_trans);
}

TEST_F(AttachmentTest, ReleaseDetachesFromTheDatabase)
{
    // A plain pointer is used instead of the holder because the test itself gives back the last
    // reference; the holder's destructor would release it once more.
    Attachment* own = new Attachment;
    Props props({{"user", "SYSDBA"}});
    own->openDatabase(databasePath, props);
    // The handle is copied now because the attachment no longer exists after the second release(),
    // and the checks below still need the value.
    isc_db_handle handle = own->databaseHandle;
    EXPECT_EQ(own->addRef(), 2);
    EXPECT_EQ(own->release(), 1);
    EXPECT_EQ(calls("isc_detach_database"), 0);
    // Only the release that brings the count to 0 detaches: 1 becomes 2 with addRef(), then 1
    // without a detach, then 0 with one. After this line the pointer must not be used.
    EXPECT_EQ(own->release(), 0);
    EXPECT_EQ(calls("isc_detach_database"), 1);
    EXPECT_EQ(client().call(callIndex("isc_detach_database")).db_in, handle);
    EXPECT_EQ(client().tc_handle_state(TC_DATABASE, handle), TC_HANDLE_UNKNOWN);
}
