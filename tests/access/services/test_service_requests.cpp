// The service manager's requests through the test client library: the attach and request blocks
// byte for byte, the read-only step after a restore, and the failure paths.

#include <gtest/gtest.h>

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

using attachtest::callBlock;
using attachtest::callString;
using attachtest::client;
using attachtest::Props;
using attachtest::Setting;
using MorvexLibrary::Properties;
using MorvexLibrary::ServiceManager;
using MorvexLibrary::SQLException;
using servicetest::Bytes;
using servicetest::concat;
using servicetest::numberItem;
using servicetest::textItem;

// The helper is a function-local static, so it is built on the first call, after client() has
// produced its object, and the same instance then serves every test in this process. Tests use it
// to put users into the simulated security database.
testclient::TestClientServices& services()
{
    static testclient::TestClientServices instance(client());
    return instance;
}

// A manager from the exported factory, released when the test ends.
class Manager {
public:
    // Takes over the reference that createServices() hands out. That count starts at one, which is
    // why the first addRef() in the factory test returns 2.
    Manager() : manager(createServices()) {}
    ~Manager()
    {
        // The factory's result is checked only later, in the fixture's SetUp, so the destructor
        // has to cope with a null pointer.
        if (manager)
            manager->release();
    }
    // A copy would hold the same pointer without its own addRef(), and both destructors would then
    // release the one reference.
    Manager(const Manager&) = delete;
    Manager& operator=(const Manager&) = delete;
    ServiceManager* operator->() const { return manager; }
    ServiceManager& operator*() const { return *manager; }

private:
    ServiceManager* manager;
};

class ServiceRequestTest : public ::testing::Test {
protected:
    // ASSERT in SetUp makes gtest skip the test body, so no test goes on to call methods through a
    // null manager.
    void SetUp() override
    {
        ASSERT_NE(nullptr, &*manager);
    }

    // The administrator's settings and the test client library.
    static std::vector<Setting> login(std::initializer_list<Setting> more = {})
    {
        // The extra settings are appended after the two login values in the order given, and
        // duplicates are not merged here. That lets a case pass both "blockingFactor" and
        // "blockingfactor" and leave the handling to the property list.
        std::vector<Setting> settings{{"User", "SYSDBA"}, {"Password", "masterkey"}};
        settings.insert(settings.end(), more.begin(), more.end());
        return settings;
    }

    // Declared before the manager on purpose: members are built in this order and destroyed in
    // reverse. The manager's last release, which may still detach a service, therefore runs before
    // the reset object's destructor.
    testclient::TestClientReset reset{client()};
    Manager manager;
};

// What an operation refused locally threw: the SQL code and the text.
struct Refusal {
    // These defaults stand when the operation returns normally, so a test must check thrown before
    // it reads anything into the code or the text.
    bool thrown = false;
    int sqlcode = 0;
    std::string text;
};

// Runs the operation and turns an SQLException into plain values that can be checked after the
// exception is gone. Only that type is caught; anything else passes through and fails the test in
// gtest itself.
Refusal refusal(const std::function<void()>& operation)
{
    Refusal result;
    try {
        operation();
    } catch (SQLException& error) {
        result.thrown = true;
        result.sqlcode = error.getSqlcode();
        // The text is copied into a std::string because the exception object does not outlive the
        // catch block.
        result.text = error.getText();
    }
    return result;
}

TEST_F(ServiceRequestTest, FactoryGivesAFreshManagerCountedByUse)
{
    EXPECT_EQ(2000154, manager->getDriverBuildKey());
    // Both calls return the count after the change: 1 goes to 2 on addRef() and back to 1 on
    // release(), which leaves the fixture's own reference for its destructor.
    EXPECT_EQ(2, manager->addRef());
    EXPECT_EQ(1, manager->release());

    ServiceManager* other = createServices();
    ASSERT_NE(nullptr, other);
    EXPECT_NE(&*manager, other);
    // Zero tells the caller that this was the last reference, so the pointer must not be used
    // afterwards.
    EXPECT_EQ(0, other->release());  // deleted; nothing was loaded or attached
    EXPECT_EQ(0, client().tc_call_count(nullptr));

    Properties* list = manager->allocProperties();
    ASSERT_NE(nullptr, list);
    list->putValue("dbname", "/data/a.db");
    // The value was stored as "dbname" and is found as "Dbname", so names in the list are matched
    // without regard to case.
    EXPECT_STREQ("/data/a.db", list->findValue("Dbname", nullptr));
    list->release();
}

// Runs each row of the table through a new manager and compares the recorded attach and start
// calls with the expected bytes. A change in the order of items, in a tag or in the width of a
// length shows up here.
TEST_F(ServiceRequestTest, EachRequestSendsItsBlockByteForByte)
{
    using Start = std::function<void(ServiceManager&, Properties*)>;
    // The helper returns a closure that is called much later, from the loop over the table, so the
    // options are captured by value; a reference would dangle once the helper had returned.
    auto backup = [](unsigned long options) {
        return Start([=](ServiceManager& m, Properties* p) { m.startBackupDatabase(p, options); });
    };
    auto restore = [](unsigned long options) {
        return Start([=](ServiceManager& m, Properties* p) { m.startRestoreDatabase(p, options); });
    };
    auto statistics = [](unsigned long options) {
        return Start([=](ServiceManager& m, Properties* p) { m.startStaticticsDatabase(p, options); });
    };
    auto repair = [](unsigned long options, unsigned long options2) {
        return Start([=](ServiceManager& m, Properties* p) { m.startRepairDatabase(p, options, options2); });
    };
    Start log = [](ServiceManager& m, Properties* p) { m.startShowDatabaseLog(p); };
    Start users = [](ServiceManager& m, Properties* p) { m.startUsersQuery(p); };

    // A text item is a tag, a two-byte length with the low byte first, then the characters: 0x05,
    // 0x0d, 0x00 introduces the 13 bytes of "/data/src.fbk". A number item is a tag and four
    // bytes, low byte first, so 8192 (0x2000) after tag 0x0a becomes 00 20 00 00.
    struct Case {
        const char* label;
        std::vector<Setting> settings;
        // Zero options are dropped from backup and statistics blocks, and so is a zero second set
        // for repair. Restore differs: when 0x1000 is absent it adds 0x2000, so 0x0100 is sent as
        // 0x2100, while 0x1000 goes out unchanged.
        Start start;
        // The first byte selects the action. For user requests it is 4 to add, 5 to delete, 6 to
        // modify and 7 to display; with several selectors set, delete is taken before add and add
        // before modify. Zero group numbers are sent in a modify request, unlike the zero sizes of
        // backup and restore, which are left out.
        Bytes block;
        // The name expected in the attach call: "service_mgr" alone for a local request, or
        // "srv:service_mgr" when serverName is "srv". With a server given, backup cuts the "srv:"
        // prefix from the database name, but restore sends that name whole.
        const char* service;
    } cases[] = {
        {"backup, local: the whole name", login({{"Dbname", "srv:/data/sales.db"}, {"backupFile", "/data/sales.fbk"}}),
         backup(0),
         concat({{0x01}, textItem(106, "srv:/data/sales.db"), textItem(5, "/data/sales.fbk"), {107}}),
         "service_mgr"},
        {"backup, remote: the name after the host",
         login({{"serverName", "srv"}, {"Dbname", "srv:/data/sales.db"}, {"backupFile", "/data/sales.fbk"},
                {"blockingFactor", "20"}}),
         backup(0x05),
         concat({{0x01}, textItem(106, "/data/sales.db"), textItem(5, "/data/sales.fbk"), numberItem(108, 5),
                 {107}, numberItem(6, 20)}),
         "srv:service_mgr"},
        {"backup, remote name without a host prefix", login({{"serverName", "srv"}, {"Dbname", "/data/s.db"},
                                                              {"backupFile", "/b.fbk"}}),
         backup(0), concat({{0x01}, textItem(106, "/data/s.db"), textItem(5, "/b.fbk"), {107}}), "srv:service_mgr"},
        {"backup, zero and non-numeric blocking factors are left out",
         login({{"Dbname", "/d.db"}, {"backupFile", "/b.fbk"}, {"blockingFactor", "0"}, {"blockingfactor", "abc"}}),
         backup(0), concat({{0x01}, textItem(106, "/d.db"), textItem(5, "/b.fbk"), {107}}), "service_mgr"},
        {"restore with replace, as recorded",
         login({{"Dbname", "/data/restored.db"}, {"backupFile", "/data/src.fbk"}, {"PageSize", "8192"},
                {"buffersSize", "2048"}}),
         restore(0x1000),
         Bytes{0x02, 0x6c, 0x00, 0x10, 0x00, 0x00, 0x6b, 0x0a, 0x00, 0x20, 0x00, 0x00, 0x09, 0x00, 0x08, 0x00,
               0x00, 0x05, 0x0d, 0x00, '/', 'd', 'a', 't', 'a', '/', 's', 'r', 'c', '.', 'f', 'b', 'k', 0x6a,
               0x11, 0x00, '/', 'd', 'a', 't', 'a', '/', 'r', 'e', 's', 't', 'o', 'r', 'e', 'd', '.', 'd', 'b'},
         "service_mgr"},
        {"restore without replace creates; zero sizes left out; remote name whole",
         login({{"serverName", "srv"}, {"Dbname", "srv:/data/new.db"}, {"backupFile", "/data/src.fbk"},
                {"PageSize", "0"}}),
         restore(0x0100),
         concat({{0x02}, numberItem(108, 0x2100), {107}, textItem(5, "/data/src.fbk"),
                 textItem(106, "srv:/data/new.db")}),
         "srv:service_mgr"},
        {"statistics", login({{"Dbname", "/data/src.db"}}), statistics(0x04),
         Bytes{0x0b, 0x6a, 0x0c, 0x00, '/', 'd', 'a', 't', 'a', '/', 's', 'r', 'c', '.', 'd', 'b',
               0x6c, 0x04, 0x00, 0x00, 0x00},
         "service_mgr"},
        {"statistics without options", login({{"Dbname", "/data/src.db"}}), statistics(0),
         concat({{0x0b}, textItem(106, "/data/src.db")}), "service_mgr"},
        {"server log", login(), log, Bytes{0x0c}, "service_mgr"},
        {"repair", login({{"Dbname", "/data/restored.db"}}), repair(0x01, 0),
         concat({{0x03}, textItem(106, "/data/restored.db"), numberItem(108, 1)}), "service_mgr"},
        {"repair with a second option set", login({{"Dbname", "/data/r.db"}}), repair(0x01, 0x20),
         concat({{0x03}, textItem(106, "/data/r.db"), numberItem(108, 1), numberItem(108, 0x20)}), "service_mgr"},
        {"add joe", login({{"addUser", "Y"}, {"userName", "joe"}, {"groupId", "7"}}), users,
         Bytes{4, 7, 3, 0, 'j', 'o', 'e', 6, 7, 0, 0, 0}, "service_mgr"},
        {"display every user", login({{"displayUser", "Y"}}), users, Bytes{7}, "service_mgr"},
        {"display one user", login({{"displayUser", "Y"}, {"userName", "joe"}}), users,
         concat({{7}, textItem(7, "joe")}), "service_mgr"},
        {"delete", login({{"deleteUser", "Y"}, {"userName", "joe"}}), users, concat({{5}, textItem(7, "joe")}),
         "service_mgr"},
        {"modify with every item, zero numbers sent",
         login({{"modifyUser", "Y"}, {"userName", "joe"}, {"userPassword", "pw"}, {"firstName", "Jo"},
                {"middleName", "M"}, {"lastName", "Doe"}, {"groupId", "0"}, {"userId", "1001"}}),
         users,
         concat({{6}, textItem(7, "joe"), textItem(8, "pw"), textItem(10, "Jo"), textItem(11, "M"),
                 textItem(12, "Doe"), numberItem(6, 0), numberItem(5, 1001)}),
         "service_mgr"},
        {"the first selector with a value wins",
         login({{"displayUser", ""}, {"deleteUser", "Y"}, {"addUser", "Y"}, {"userName", "joe"}}), users,
         concat({{5}, textItem(7, "joe")}), "service_mgr"},
        {"add before modify", login({{"modifyUser", "Y"}, {"addUser", "Y"}, {"userName", "ann"}}), users,
         concat({{4}, textItem(7, "ann")}), "service_mgr"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Clears the calls recorded for the previous row, so that the single start expected below
        // is this row's own.
        client().tc_reset();
        // Every user request but an addition finds joe in the security database.
        TcServiceUser joe{"joe", "pw", nullptr, nullptr, nullptr, 0, 0};
        // Action 4 is an addition. If joe were already there, the server would refuse him as a
        // duplicate and the start would throw.
        if (c.block[0] != 4) {
            ASSERT_EQ(0, services().tc_service_add_user(&joe));
        }
        Props settings(c.settings);
        // A new manager has no service attached from the row before, so its request records no
        // detach ahead of its attach. It is declared after the settings and so is released before
        // they are destroyed.
        Manager fresh;
        EXPECT_NO_THROW(c.start(*fresh, settings));
        EXPECT_EQ(c.block, callBlock("isc_service_start"));
        EXPECT_EQ(c.service, callString("isc_service_attach"));
        int attach = attachtest::callIndex("isc_service_attach");
        EXPECT_EQ(0, client().tc_call_number(attach, 0)) << "the name is NUL-terminated";
        // The attach block writes lengths in one byte, unlike the start block: 28, 6, "SYSDBA" and
        // then 29, 9, "masterkey", after the two leading bytes 2, 2.
        EXPECT_EQ(concat({{2, 2, 28, 6}, servicetest::bytesOf("SYSDBA"), {29, 9},
                          servicetest::bytesOf("masterkey")}),
                  callBlock("isc_service_attach"));
        EXPECT_EQ(1, client().tc_call_count("isc_service_start"));
    }
}

// Follows exitRestoreDatabase() through its conditions: it does nothing without an earlier
// request, without "noReadOnly" or with "Yes", and attaches to the database and detaches again
// when the value is "No".
TEST_F(ServiceRequestTest, ReadOnlyStepAfterARestoreAttachesWithTheReadOnlyItem)
{
    Props settings(login({{"Dbname", "/data/restored.db"}, {"backupFile", "/data/src.fbk"}}));
    // Before any request there is nothing to make read-only.
    EXPECT_NO_THROW(manager->exitRestoreDatabase());
    EXPECT_EQ(0, client().tc_call_count(nullptr));

    manager->startRestoreDatabase(settings, 0);
    manager->exitRestoreDatabase();  // no "noReadOnly": nothing
    // The list is changed after the restore was started, and the step still sees the new value.
    // The manager therefore reads the list when the step runs, not a set of values saved at the
    // start.
    settings.put("noReadOnly", "Yes");
    manager->exitRestoreDatabase();
    EXPECT_EQ(0, client().tc_call_count("isc_attach_database"));

    settings.put("noReadOnly", "No");
    manager->exitRestoreDatabase();
    // The checks below look up the recorded attach by name, so there is no point in going on
    // without one.
    ASSERT_EQ(1, client().tc_call_count("isc_attach_database"));
    EXPECT_EQ("/data/restored.db", callString("isc_attach_database"));
    // This block starts with 1 and uses one-byte lengths as well. The last item, 64, 1, 1, is tag
    // 64 with a one-byte value of 1, and it is what sets this attach apart from a plain login.
    EXPECT_EQ(concat({{1, 28, 6}, servicetest::bytesOf("SYSDBA"), {29, 9}, servicetest::bytesOf("masterkey"),
                      {64, 1, 1}}),
              callBlock("isc_attach_database"));
    int attach = attachtest::callIndex("isc_attach_database");
    // The handle passed in must be zero before an attach; the one the call gives back is then the
    // one to be detached, and the client no longer knows it afterwards.
    EXPECT_EQ(0u, client().call(attach).db_in);
    int detach = attachtest::callIndex("isc_detach_database");
    EXPECT_EQ(client().call(attach).db_out, client().call(detach).db_in);
    EXPECT_EQ(TC_HANDLE_UNKNOWN, client().tc_handle_state(TC_DATABASE, client().call(attach).db_out));

    // After closeService the step loads the library again rather than failing.
    manager->closeService();
    // Closing the service does not make the manager forget the last request's list: the step still
    // finds the database name and "No" in it.
    manager->exitRestoreDatabase();
    EXPECT_EQ(2, client().tc_call_count("isc_attach_database"));

    // A server failure is reported with its codes.
    client().scriptStatus("isc_attach_database", 3,
                          {1, 335544344, 2, attachtest::text("open"), 2, attachtest::text("/data/restored.db"),
                           1, 335544734, 7, 2, 0});
    // This is the third attach since the fixture's reset, the one the scripted vector is meant
    // for. In the vector, 1 introduces an error code, 2 a text argument and 7 a Unix error number,
    // and 0 ends it. The first code takes the two texts, and error number 2 becomes "No such file
    // or directory".
    Refusal failed = refusal([&] { manager->exitRestoreDatabase(); });
    EXPECT_TRUE(failed.thrown);
    EXPECT_EQ(-902, failed.sqlcode);
    EXPECT_EQ("I/O error during \"open\" operation for file \"/data/restored.db\"\n"
              "Error while trying to open file\nNo such file or directory",
              failed.text);
}

TEST_F(ServiceRequestTest, MissingRequiredSettingsAreRefusedByName)
{
    using Operation = std::function<void(ServiceManager&, Properties*)>;
    Operation backup = [](ServiceManager& m, Properties* p) { m.startBackupDatabase(p, 0); };
    Operation restore = [](ServiceManager& m, Properties* p) { m.startRestoreDatabase(p, 0); };
    Operation statistics = [](ServiceManager& m, Properties* p) { m.startStaticticsDatabase(p, 0); };
    Operation repair = [](ServiceManager& m, Properties* p) { m.startRepairDatabase(p, 1, 0); };
    Operation log = [](ServiceManager& m, Properties* p) { m.startShowDatabaseLog(p); };
    Operation users = [](ServiceManager& m, Properties* p) { m.startUsersQuery(p); };
    // Holds enough for every operation in the table, so removing one name leaves exactly that
    // setting missing and the refusal can be blamed on nothing else.
    const std::vector<Setting> full{{"User", "SYSDBA"}, {"Password", "pw"}, {"Dbname", "/d.db"},
                                    {"backupFile", "/b.fbk"}, {"displayUser", "Y"}};
    struct Case {
        const char* label;
        Operation operation;
        const char* missing;
    } cases[] = {
        {"backup", backup, "User"},          {"backup", backup, "Password"},
        {"backup", backup, "Dbname"},        {"backup", backup, "backupFile"},
        {"restore", restore, "Password"},    {"restore", restore, "Dbname"},
        {"restore", restore, "backupFile"},  {"statistics", statistics, "Dbname"},
        {"statistics", statistics, "User"},  {"repair", repair, "Dbname"},
        {"server log", log, "Password"},     {"users", users, "User"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.label) + " without " + c.missing);
        client().tc_reset();
        std::vector<Setting> settings;
        // Copies every setting except the one under test, so it is absent from the list altogether
        // rather than present with an empty value.
        for (const Setting& s : full)
            if (s.first != c.missing)
                settings.push_back(s);
        Props list(settings);
        // The fixture's manager is used for all rows. That works because each row is refused
        // before an attach, so no service carries over to the next one.
        Refusal refused = refusal([&] { c.operation(*manager, list); });
        EXPECT_TRUE(refused.thrown);
        EXPECT_NE(std::string::npos, refused.text.find(c.missing)) << refused.text;
        EXPECT_EQ(0, client().tc_call_count("isc_service_attach")) << "refused before attaching";
    }

    // The read-only step reads the list of the last request again, which a server-log request
    // did not need to give a database name.
    client().tc_reset();
    Props list(login());
    // This request succeeds with only the login values, and it makes this list the one the
    // read-only step will read.
    manager->startShowDatabaseLog(list);
    list.put("noReadOnly", "N");
    Refusal refused = refusal([&] { manager->exitRestoreDatabase(); });
    EXPECT_TRUE(refused.thrown);
    EXPECT_NE(std::string::npos, refused.text.find("Dbname")) << refused.text;
    EXPECT_EQ(0, client().tc_call_count("isc_attach_database"));

    // A null list is reported as an SQLException like the other refusals, so callers need only one
    // kind of handler.
    Refusal noList = refusal([&] { manager->startShowDatabaseLog(nullptr); });
    EXPECT_TRUE(noList.thrown);
}

// Tries values on both sides of the limits: 255 bytes are accepted for a user name and 256
// refused, and 83 for a server name against 84. A refusal must name the setting but not repeat its
// value, since that text may end up in a log.
TEST_F(ServiceRequestTest, OverLongValuesAreRefusedWithoutShowingThem)
{
    const std::string name255(255, 'u');
    // Six characters and 250 more make 256 bytes, one more than a one-byte length can express in
    // the attach block.
    const std::string secret = "S3cr3t" + std::string(250, 'p');  // 256 bytes
    const std::string longPath = "/data/" + std::string(600, 'd') + ".db";
    const std::string server84(84, 'h');
    struct Case {
        const char* label;
        std::vector<Setting> settings;
        bool users;
        const char* named;        // the setting the refusal names; null: accepted
        // Only a part of the value is searched for, because a message that quoted a shortened copy
        // would slip past a search for the whole string.
        std::string hidden;       // a value that must not appear in the text
    } cases[] = {
        {"a 256-byte password", {{"User", "SYSDBA"}, {"Password", secret}, {"Dbname", "/d.db"}}, false,
         "Password", secret.substr(0, 12)},
        {"a 256-byte user name", {{"User", std::string(256, 'u')}, {"Password", "pw"}, {"Dbname", "/d.db"}},
         false, "User", std::string(40, 'u')},
        {"a 255-byte user name fits", {{"User", name255}, {"Password", "pw"}, {"Dbname", "/d.db"}}, false,
         nullptr, ""},
        {"an over-long database path", {{"User", "SYSDBA"}, {"Password", "pw"}, {"Dbname", longPath}}, false,
         "Dbname", std::string(40, 'd')},
        {"an over-long server name", {{"User", "SYSDBA"}, {"Password", "pw"}, {"Dbname", "/d.db"},
                                      {"serverName", server84}},
         false, "serverName", std::string(40, 'h')},
        {"an 83-byte server name fits", {{"User", "SYSDBA"}, {"Password", "pw"}, {"Dbname", "/d.db"},
                                         {"serverName", std::string(83, 'h')}},
         false, nullptr, ""},
        {"an over-long new user password",
         {{"User", "SYSDBA"}, {"Password", "pw"}, {"addUser", "Y"}, {"userName", "joe"},
          {"userPassword", "Pw" + std::string(600, 'x')}},
         true, "userPassword", std::string(40, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        client().tc_reset();
        Props list(c.settings);
        Refusal refused = refusal([&] {
            // A new user's password is an item of the users request only, so that row needs the
            // other operation; the remaining rows test settings that the statistics request reads.
            if (c.users)
                manager->startUsersQuery(list);
            else
                manager->startStaticticsDatabase(list, 0);
        });
        // Rows without a name are the accepted ones. They must skip the checks below, which would
        // otherwise pass a null pointer to find().
        if (!c.named) {
            EXPECT_FALSE(refused.thrown) << refused.text;
            EXPECT_EQ(1, client().tc_call_count("isc_service_start"));
            continue;
        }
        EXPECT_TRUE(refused.thrown);
        EXPECT_NE(std::string::npos, refused.text.find(c.named)) << refused.text;
        EXPECT_EQ(std::string::npos, refused.text.find(c.hidden)) << refused.text;
        EXPECT_EQ(0, client().tc_call_count("isc_service_attach"));
    }
    // The service name is composed for the longest server name accepted.
    client().tc_reset();
    Props list({{"User", "SYSDBA"}, {"Password", "pw"}, {"serverName", std::string(83, 'h')}});
    manager->startShowDatabaseLog(list);
    // 83 characters and the 12 of ":service_mgr" give a name of 95, which must arrive without
    // being cut.
    EXPECT_EQ(std::string(83, 'h') + ":service_mgr", callString("isc_service_attach"));

    // The read-only step bounds its block the same way.
    client().tc_reset();
    Props restore({{"User", "SYSDBA"}, {"Password", "pw"}, {"Dbname", "/d.db"}, {"backupFile", "/b.fbk"}});
    manager->startRestoreDatabase(restore, 0);
    // The restore itself goes through with a short password. Replacing it afterwards puts the
    // over-long value before the read-only step alone, which builds its own attach block from the
    // list.
    restore.put("Password", secret).put("noReadOnly", "N");
    Refusal refused = refusal([&] { manager->exitRestoreDatabase(); });
    EXPECT_TRUE(refused.thrown);
    EXPECT_NE(std::string::npos, refused.text.find("Password"));
    EXPECT_EQ(std::string::npos, refused.text.find("S3cr3t"));
    EXPECT_EQ(0, client().tc_call_count("isc_attach_database"));
}

TEST_F(ServiceRequestTest, UsersRequestWithoutASelectorIsNeverSent)
{
    // The first list has no selector at all and the second has two with empty values. Both must
    // end the same way, so an empty selector counts as missing.
    for (const std::vector<Setting>& settings :
         {login({{"userName", "SYSDBA"}}), login({{"displayUser", ""}, {"addUser", ""}, {"userName", "joe"}})}) {
        client().tc_reset();
        Props list(settings);
        Refusal refused = refusal([&] { manager->startUsersQuery(list); });
        EXPECT_TRUE(refused.thrown);
        // The refusal has to list all four selectors, because the caller may have meant any of
        // them.
        for (const char* key : {"displayUser", "deleteUser", "addUser", "modifyUser"})
            EXPECT_NE(std::string::npos, refused.text.find(key)) << refused.text;
        EXPECT_EQ(0, client().tc_call_count("isc_service_start"));
        EXPECT_EQ(0, client().tc_call_count("isc_service_attach"));
    }
}

// Checks that a load failure can be repeated and recovered from on the same manager, without
// creating a new one.
TEST_F(ServiceRequestTest, AFailedLibraryLoadLeavesNoBindingBehind)
{
    Props settings(login({{"Client", "/nonexistent/libnothing.so"}}));
    // The second attempt must fail with the same code and text as the first. If the failed load
    // left something behind, the manager could skip loading and go on with a library it does not
    // have.
    for (int attempt = 0; attempt < 2; ++attempt) {
        Refusal refused = refusal([&] { manager->startShowDatabaseLog(settings); });
        EXPECT_TRUE(refused.thrown);
        EXPECT_EQ(-904, refused.sqlcode);
        EXPECT_EQ("Unable to connect to data source: library '/nonexistent/libnothing.so' failed to load",
                  refused.text);
    }
    // The next request loads again, and with a library that loads it goes through.
    settings.put("Client", TEST_CLIENT_PATH);
    EXPECT_NO_THROW(manager->startShowDatabaseLog(settings));
    EXPECT_EQ(1, client().tc_call_count("isc_service_start"));
}

// Follows the service handles through their life. The client numbers them 1, 2 and 3 in the order
// of the attaches, so the literals below identify which request a handle belongs to.
TEST_F(ServiceRequestTest, ASecondRequestDetachesTheFirstAndTheLastReleaseDetaches)
{
    Props settings(login({{"Dbname", "/data/src.db"}}));
    manager->startShowDatabaseLog(settings);
    manager->startStaticticsDatabase(settings, 0x04);
    // Later checks look up the second attach and start by their position, so both attaches must
    // have been recorded.
    ASSERT_EQ(2, client().tc_call_count("isc_service_attach"));
    int detach = attachtest::callIndex("isc_service_detach");
    EXPECT_EQ(1u, client().call(detach).svc_in);
    // Positions in the call log are compared to show the order: the old service is detached before
    // the new one is attached, so one manager does not hold two at once.
    EXPECT_LT(detach, attachtest::callIndex("isc_service_attach", 2));
    // The handle has to be back at zero after the detach; passing the old value 1 into the new
    // attach would reuse a handle that is already gone.
    EXPECT_EQ(0u, client().call(attachtest::callIndex("isc_service_attach", 2)).svc_in);
    EXPECT_EQ(2u, client().call(attachtest::callIndex("isc_service_start", 2)).svc_in);
    EXPECT_EQ(TC_HANDLE_UNKNOWN, client().tc_handle_state(TC_SERVICE, 1));

    // closeService detaches once; a second one does nothing.
    manager->closeService();
    manager->closeService();
    // One detach came from the second request and one from the first closeService(), which leaves
    // none for the repeated call.
    EXPECT_EQ(2, client().tc_call_count("isc_service_detach"));
    EXPECT_EQ(TC_HANDLE_UNKNOWN, client().tc_handle_state(TC_SERVICE, 2));

    // A request after closeService loads and attaches afresh; the last release detaches it.
    ServiceManager* other = createServices();
    other->startShowDatabaseLog(settings);
    EXPECT_EQ(TC_HANDLE_LIVE, client().tc_handle_state(TC_SERVICE, 3));
    EXPECT_EQ(2, other->addRef());
    EXPECT_EQ(1, other->release());
    // Dropping from two references to one must leave the service attached, because the remaining
    // holder may still be using it.
    EXPECT_EQ(TC_HANDLE_LIVE, client().tc_handle_state(TC_SERVICE, 3));
    EXPECT_EQ(0, other->release());
    EXPECT_EQ(TC_HANDLE_UNKNOWN, client().tc_handle_state(TC_SERVICE, 3));
}

TEST_F(ServiceRequestTest, ServerFailuresCarryTheServerCodesAndTexts)
{
    // The name is given in lower case, yet the server reports the key as 'SYSDBA', so it counts as
    // the same user as the existing one.
    Props settings(login({{"addUser", "Y"}, {"userName", "sysdba"}}));
    // A refused start: the duplicate user.
    Refusal duplicate = refusal([&] { manager->startUsersQuery(settings); });
    EXPECT_TRUE(duplicate.thrown);
    EXPECT_EQ(-85, duplicate.sqlcode);
    EXPECT_EQ("An error occurred while attempting to add the user.\n"
              "violation of PRIMARY or UNIQUE KEY constraint \"INTEG_5\" on table \"PLG$SRP\"\n"
              "Problematic key value is (\"PLG$USER_NAME\" = 'SYSDBA')",
              duplicate.text);

    // A refused attach, and the next request still attaches (the failed handle is not reused).
    client().scriptStatus("isc_service_attach", 2,
                          {1, 335544721, 2, attachtest::text("localhost"), 1, 335544722, 0});
    // The "@1" in the message is filled from the text argument that follows the code in the
    // vector, here "localhost". The second code has no argument and adds its own line.
    client().tc_set_message(335544721, "Unable to complete network request to host \"@1\".");
    client().tc_set_message(335544722, "Failed to establish a connection.");
    // The exception's SQL code is expected to match the one set here for the first code in the
    // vector.
    client().tc_set_sqlcode(335544721, -902);
    Props remote(login({{"serverName", "localhost"}}));
    Refusal refused = refusal([&] { manager->startShowDatabaseLog(remote); });
    EXPECT_TRUE(refused.thrown);
    EXPECT_EQ(-902, refused.sqlcode);
    EXPECT_EQ("Unable to complete network request to host \"localhost\".\nFailed to establish a connection.",
              refused.text);
    EXPECT_NO_THROW(manager->startShowDatabaseLog(remote));
    // The third attach overall: the first belonged to the duplicate-user request and the second
    // was the scripted failure. A zero handle going in shows that nothing was kept from that
    // failure.
    EXPECT_EQ(0u, client().call(attachtest::callIndex("isc_service_attach", 3)).svc_in);
}

TEST_F(ServiceRequestTest, StatusTextIsBoundedHoweverManyMessagesTheVectorHolds)
{
    // Nine codes, each with a message of 1000 characters.
    std::vector<ISC_STATUS> vector;
    for (ISC_STATUS code = 336000001; code <= 336000009; ++code) {
        // Each message repeats its own letter, 'a' for the first code up to 'i' for the ninth, so
        // the result shows which messages its characters came from.
        client().tc_set_message(code, std::string(1000, static_cast<char>('a' + (code - 336000001))).c_str());
        vector.push_back(1);
        vector.push_back(code);
    }
    // The zero ends the vector; without it a reader would run past the nine pairs.
    vector.push_back(0);
    client().tc_script_status("isc_service_start", 0, vector.data());
    Props settings(login());
    Refusal refused = refusal([&] { manager->startShowDatabaseLog(settings); });
    ASSERT_TRUE(refused.thrown);
    // Joined in full, nine messages with line breaks between them would take 9008 characters. The
    // text must stop at 1022 at the latest, which still holds the first message whole and leaves
    // at most 22 characters for what follows it.
    EXPECT_LE(refused.text.size(), 1022u);
    EXPECT_EQ(std::string(1000, 'a'), refused.text.substr(0, 1000));
}

}  // namespace
