// End to end: an administration program's use of the built libDuroDe.so. The library is loaded
// with dlopen, the service manager taken from its exported createServices, and every request
// run against the test client library (the same instance the driver loads), its output read
// through the pollers until the end.

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <string>
#include <vector>

#include "access/Properties.h"
#include "access/SQLException.h"
#include "access/ServiceManager.h"
#include "tests/support/ServiceTestSupport.h"
#include "tests/testclient/TestClientControl.h"
#include "tests/testclient/TestClientServices.h"

namespace {

using MorvexLibrary::Properties;
using MorvexLibrary::ServiceManager;
using MorvexLibrary::SQLException;
using servicetest::User;

using CreateServices = ServiceManager* (*)();

// The driver as an administration program loads it; never unloaded.
CreateServices driverFactory()
{
    // The lambda runs once per process and its result is kept, a failure included: a null factory
    // makes SetUp fail in every test.
    static CreateServices factory = [] {
        // RTLD_NOW resolves all undefined symbols here, so a missing one fails the load and not
        // some later call. RTLD_LOCAL keeps the driver's symbols from being used to resolve
        // libraries loaded afterwards.
        void* driver = dlopen(DURODE_DRIVER_PATH, RTLD_NOW | RTLD_LOCAL);
        if (!driver) {
            const char* error = dlerror();
            ADD_FAILURE() << (error ? error : "dlopen failed");
            return CreateServices(nullptr);
        }
        // Gives null if the symbol is not exported, which SetUp then reports.
        return reinterpret_cast<CreateServices>(dlsym(driver, "createServices"));
    }();
    return factory;
}

testclient::TestClient& client()
{
    static testclient::TestClient instance(TEST_CLIENT_PATH);
    return instance;
}

testclient::TestClientServices& services()
{
    // Initialising this calls client(), so the client is constructed first and destroyed last.
    static testclient::TestClientServices instance(client());
    return instance;
}

// Each test obtains a manager from the factory and gives it back at the end. Property lists made
// along the way are collected in lists, so test bodies can pass settings(...) inline without
// releasing anything.
class EndToEndServices : public ::testing::Test {
protected:
    void SetUp() override
    {
        CreateServices create = driverFactory();
        ASSERT_NE(nullptr, create);
        manager = create();
        ASSERT_NE(nullptr, manager);
    }
    void TearDown() override
    {
        // The lists came from the manager and are released before it.
        for (Properties* list : lists)
            list->release();
        if (manager) {
            // A result of 0 shows that no reference to the manager is left, so a request that kept
            // one would fail the test here.
            EXPECT_EQ(0, manager->release());
        }
    }

    // A new list from the manager with the administrator's login and the test client library.
    Properties* settings(std::initializer_list<std::pair<const char*, const char*>> values)
    {
        Properties* list = manager->allocProperties();
        // Recorded for TearDown, which does the release; callers must not release the list
        // themselves.
        lists.push_back(list);
        list->putValue("Client", TEST_CLIENT_PATH);
        list->putValue("User", "SYSDBA");
        list->putValue("Password", "masterkey");
        for (const auto& value : values)
            list->putValue(value.first, value.second);
        return list;
    }

    // Reads the output of the request started last until its end, and fails the test if any error
    // was met on the way.
    std::string allText()
    {
        int errors = 0;
        std::string text = servicetest::readAllText(*manager, errors);
        EXPECT_EQ(0, errors);
        return text;
    }

    static User listed(const std::string& name, const std::string& first = "",
                       const std::string& last = "", int group = 0)
    {
        User user;
        user.name = name;
        // All three name parts are expected to be present even when empty, so a user added without
        // a last name still compares equal.
        user.hasFirst = user.hasMiddle = user.hasLast = true;
        user.first = first;
        user.last = last;
        user.groupId = group;
        return user;
    }

    testclient::TestClientReset reset{client()};
    ServiceManager* manager = nullptr;
    std::vector<Properties*> lists;
};

// The requests run in sequence on one manager, and the call counts near the end cover all of them,
// so adding or removing a request changes those numbers.
TEST_F(EndToEndServices, BackupRestoreStatisticsLogAndRepairOutputIsReadToTheEnd)
{
    EXPECT_EQ(2000154, manager->getDriverBuildKey());

    manager->startBackupDatabase(settings({{"Dbname", "/data/src.db"}, {"backupFile", "/data/src.fbk"}}), 0);
    // The whole text is compared, so output cut short before the closing line would fail.
    EXPECT_EQ("gbak:readied database /data/src.db for backup "
              "gbak:creating file /data/src.fbk "
              "gbak:starting transaction "
              "gbak:database /data/src.db has a page size of 8192 bytes. "
              "gbak:writing domains "
              "gbak:writing tables "
              "gbak:closing file, committing, and finishing. 6656 bytes written ",
              allText());

    Properties* restore = settings({{"Dbname", "/data/restored.db"}, {"backupFile", "/data/src.fbk"},
                                    {"PageSize", "4096"}, {"noReadOnly", "N"}});
    manager->startRestoreDatabase(restore, 0);
    std::string restored = allText();
    EXPECT_EQ(0u, restored.find("gbak:opened file /data/src.fbk "));
    EXPECT_NE(std::string::npos, restored.find("gbak:created database /data/restored.db, page_size 4096 bytes "));
    // The final message is 50 characters long, counting its trailing space, so this checks that it
    // ends the output.
    EXPECT_EQ(restored.size() - 50, restored.rfind("gbak:adjusting the ONLINE and FORCED WRITES flags "));
    // Called once the restore output has been read to its end. The checks below expect one
    // attachment to the restored database and one detachment.
    manager->exitRestoreDatabase();
    int attach = client().tc_find_call("isc_attach_database", 1);
    // Fatal, because the result is used as an index into the recorded calls.
    ASSERT_GE(attach, 0);
    EXPECT_EQ("/data/restored.db", client().callString(attach, 0));
    std::vector<unsigned char> dpb = client().callBlock(attach, 0);
    // Guards the end() - 3 below.
    ASSERT_GE(dpb.size(), 3u);
    // Parameter block items are a code, a length and the value, so the block must end with item 64
    // holding the single byte 1.
    EXPECT_EQ((std::vector<unsigned char>{64, 1, 1}), std::vector<unsigned char>(dpb.end() - 3, dpb.end()));
    EXPECT_EQ(1, client().tc_call_count("isc_detach_database"));

    manager->startStaticticsDatabase(settings({{"Dbname", "/data/src.db"}}), 0x04);
    std::string statistics = allText();
    EXPECT_EQ(0u, statistics.find(" Database \"/data/src.db\" "));
    EXPECT_NE(std::string::npos, statistics.find("Database header page information: "));

    manager->startShowDatabaseLog(settings({}));
    EXPECT_NE(std::string::npos, allText().find("\tShutting down the server with 1 active connection(s)"));

    // Taken before the repair so that its own queries can be counted: a request without output
    // needs exactly one query to find the end.
    int queries = client().tc_call_count("isc_service_query");
    manager->startRepairDatabase(settings({{"Dbname", "/data/restored.db"}}), 0x01, 0);
    EXPECT_EQ("", allText());
    EXPECT_EQ(queries + 1, client().tc_call_count("isc_service_query"));

    manager->startRepairDatabase(settings({{"Dbname", "/data/restored.db"}}), 0x08, 0);
    char buffer[256];
    // Starts at -1 so that the 0 expected below must have been written by the call.
    int length = -1;
    EXPECT_FALSE(manager->nextQueryLimboTransactionInfo(buffer, sizeof buffer, length));
    EXPECT_EQ(0, length);

    // Every request attached afresh and detached the one before it.
    EXPECT_EQ(6, client().tc_call_count("isc_service_attach"));
    // The six requests are backup, restore, statistics, log and two repairs. The last is still
    // attached, so there is one detach fewer.
    EXPECT_EQ(5, client().tc_call_count("isc_service_detach"));
    // Ends the sixth attachment, after which none of the handles 1 to 6 may be known to the client
    // library any more.
    manager->closeService();
    for (unsigned handle = 1; handle <= 6; ++handle)
        EXPECT_EQ(TC_HANDLE_UNKNOWN, client().tc_handle_state(TC_SERVICE, handle)) << handle;
}

// Each step works on the user left by the one before, so the order of the requests matters.
TEST_F(EndToEndServices, UsersAreAddedListedModifiedAndDeleted)
{
    manager->startUsersQuery(settings({{"addUser", "Y"}, {"userName", "joe"}, {"userPassword", "joepw"},
                                       {"firstName", "Joe"}, {"groupId", "7"}}));
    testclient::TcServiceUser stored{};
    // Looks in the test server's own store, not through the manager: "joe" was stored as "JOE",
    // while the password kept its case.
    ASSERT_EQ(1, services().tc_service_find_user("JOE", &stored));
    EXPECT_STREQ("joepw", stored.password);

    manager->startUsersQuery(settings({{"displayUser", "Y"}}));
    // Without a userName every user is listed, SYSDBA included, though this test never adds it.
    EXPECT_EQ((std::vector<User>{listed("SYSDBA"), listed("JOE", "Joe", "", 7)}),
              servicetest::readAllUsers(*manager));

    // Only the last name is sent; the listing after it shows that the first name and group 7 were
    // kept.
    manager->startUsersQuery(settings({{"modifyUser", "Y"}, {"userName", "joe"}, {"lastName", "Doe"}}));
    manager->startUsersQuery(settings({{"displayUser", "Y"}, {"userName", "joe"}}));
    EXPECT_EQ((std::vector<User>{listed("JOE", "Joe", "Doe", 7)}), servicetest::readAllUsers(*manager));

    manager->startUsersQuery(settings({{"deleteUser", "Y"}, {"userName", "joe"}}));
    manager->startUsersQuery(settings({{"displayUser", "Y"}}));
    EXPECT_EQ((std::vector<User>{listed("SYSDBA")}), servicetest::readAllUsers(*manager));

    // The server's refusal and a request refused locally both reach the program as SQLException.
    try {
        // Joe is already gone, so this second deletion must throw; the line after it is reached
        // only if it does not.
        manager->startUsersQuery(settings({{"deleteUser", "Y"}, {"userName", "joe"}}));
        ADD_FAILURE() << "no error";
    } catch (SQLException& error) {
        EXPECT_EQ(-85, error.getSqlcode());
        EXPECT_STREQ("The user name specified was not found in the security database", error.getText());
    }
    try {
        // The database name is left out on purpose, and the error text has to name the missing
        // setting.
        manager->startBackupDatabase(settings({{"backupFile", "/data/src.fbk"}}), 0);
        ADD_FAILURE() << "no error";
    } catch (SQLException& error) {
        EXPECT_NE(nullptr, strstr(error.getText(), "Dbname"));
    }
}

}  // namespace
