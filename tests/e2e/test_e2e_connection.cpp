// End to end: the built libDuroDe.so loaded by unixODBC's driver manager, registered in a
// temporary ODBCSYSINI directory (odbcinst.ini and odbc.ini written here), its data sources on
// the test client library. This executable links the driver manager only, so every SQL* call
// below goes through libodbc into the driver. The test client library is the same instance the
// driver loads (both open it by the same path), so its call log shows what the driver did.

#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/OdbcTestSupport.h"
#include "tests/testclient/TestClientControl.h"

namespace {

// Preset pattern for output buffers. A byte still holding it was not written, which zero could not
// show, since a terminator or the high bytes of a small integer are zero too.
constexpr unsigned char fill = 0xAB;

// The driver manager reads its configuration path once per process, so the directory is made
// once, before the first ODBC call, and lives until the process ends.
class OdbcConfiguration {
public:
    // The local static is built on the first call, which SetUp makes ahead of its first ODBC call.
    // Later tests get the same object, so the files are written once.
    static OdbcConfiguration& get()
    {
        static OdbcConfiguration configuration;
        return configuration;
    }

private:
    OdbcConfiguration()
    {
        // The unnamed stream is destroyed at the end of the statement, which flushes and closes
        // the file before anything reads it.
        std::ofstream(dir.file("odbcinst.ini")) << "[DuroDe]\n"
                                                   "Description = DuroDe test driver\n"
                                                   "Driver = " DURODE_DRIVER_PATH "\n";
        // Only durode_a has a Role. DriverConnectAndConnectAttach relies on that difference to see
        // whether a setting of the first data source survives into the second.
        std::ofstream(dir.file("odbc.ini")) << "[durode_a]\n"
                                               "Driver = DuroDe\n"
                                               "Dbname = /data/a.db\n"
                                               "Client = " TEST_CLIENT_PATH "\n"
                                               "User = SYSDBA\n"
                                               "Role = CLERK\n"
                                               "\n"
                                               "[durode_b]\n"
                                               "Driver = DuroDe\n"
                                               "Dbname = /data/b.db\n"
                                               "Client = " TEST_CLIENT_PATH "\n"
                                               "User = SYSDBA\n";
        // ODBCSYSINI takes the directory and ODBCINI the full file name. The last argument
        // replaces values already in the environment, so a developer's own data sources are not
        // picked up.
        setenv("ODBCSYSINI", dir.path.c_str(), 1);
        setenv("ODBCINI", dir.file("odbc.ini").c_str(), 1);
    }

    odbctest::TemporaryDirectory dir;
};

testclient::TestClient& client()
{
    static testclient::TestClient instance(TEST_CLIENT_PATH);
    return instance;
}

// The ODBC prototypes take non-const text even for input. Use this for input arguments only: the
// tests pass string literals through it, and those must not be written to.
SQLCHAR* sqlText(const char* text)
{
    return reinterpret_cast<SQLCHAR*>(const_cast<char*>(text));
}

struct Diagnostic {
    std::string state;
    SQLINTEGER native;
    std::string message;
};

// Reads records from number 1 upward until SQLGetDiagRec stops succeeding, normally with
// SQL_NO_DATA past the last one. A handle's records describe its latest call, so ask before using
// the handle again. A message too long for the buffer is kept, cut short.
std::vector<Diagnostic> diagnostics(SQLSMALLINT type, SQLHANDLE handle)
{
    std::vector<Diagnostic> out;
    for (SQLSMALLINT number = 1;; ++number) {
        // Five characters of SQLSTATE and the terminator.
        SQLCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLCHAR message[1024] = {};
        SQLSMALLINT length = 0;
        if (!SQL_SUCCEEDED(SQLGetDiagRec(type, handle, number, state, &native, message,
                                         sizeof message, &length)))
            return out;
        out.push_back({reinterpret_cast<char*>(state), native, reinterpret_cast<char*>(message)});
    }
}

// Joins the SQLSTATEs with single spaces and gives an empty string when there are no records, so
// comparing with one state also proves that no second record exists.
std::string states(SQLSMALLINT type, SQLHANDLE handle)
{
    std::string out;
    for (const Diagnostic& record : diagnostics(type, handle))
        out += (out.empty() ? "" : " ") + record.state;
    return out;
}

int calls(const char* entry)
{
    return client().tc_call_count(entry);
}

// Counts attaches from 1, failed ones included. When there was no such call the answer is an empty
// string, so a test fails on the comparison instead of reading the log at a negative index.
std::string attachedPath(int k)
{
    int index = client().tc_find_call("isc_attach_database", k);
    return index < 0 ? std::string() : client().callString(index, 0);
}

class EndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OdbcConfiguration::get();
        // The order matters: the configuration must exist before the first ODBC call, and ODBC
        // refuses a connection handle until the environment has its version. A failed ASSERT
        // leaves SetUp early, with the remaining handles still null for TearDown.
        ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env));
        ASSERT_EQ(SQL_SUCCESS, SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION,
                                             reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0));
        ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc));
    }

    void TearDown() override
    {
        if (dbc) {
            // A connected handle cannot be freed, so it is disconnected first. The result is
            // ignored because the test may have disconnected already or never connected. The
            // environment goes last, as it cannot be freed while it owns a connection.
            SQLDisconnect(dbc);
            SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        }
        if (env)
            SQLFreeHandle(SQL_HANDLE_ENV, env);
    }

    SQLRETURN driverConnect(const char* in, std::string* out = nullptr)
    {
        // Zeroed, so that out becomes an empty string if the call writes no completed connection
        // string.
        SQLCHAR buffer[1024] = {};
        SQLSMALLINT length = 0;
        SQLRETURN answer = SQLDriverConnect(dbc, nullptr, sqlText(in), SQL_NTS, buffer,
                                            sizeof buffer, &length, SQL_DRIVER_NOPROMPT);
        if (out)
            *out = reinterpret_cast<char*>(buffer);
        return answer;
    }

    SQLRETURN connect(const char* dsn)
    {
        // Passes the data source name alone; user and password are null, which leaves them to the
        // odbc.ini entry.
        return SQLConnect(dbc, sqlText(dsn), SQL_NTS, nullptr, 0, nullptr, 0);
    }

    // A connection with autocommit off and a statement's work pending.
    void startWork()
    {
        // With autocommit off the insert below leaves its transaction open. An ASSERT here returns
        // from this helper only, so callers must check HasFatalFailure before going on.
        ASSERT_EQ(SQL_SUCCESS, SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT,
                                                 reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF),
                                                 0));
        ASSERT_EQ(SQL_SUCCESS, connect("durode_b"));
        // Each insert stores one row, as a server answers it.
        testclient::StatementScript(client(), "insert into t values (?)", TC_MATCH_GLOB, 2)
            .counts(1, 0, 0, 0);
        SQLHSTMT statement = SQL_NULL_HSTMT;
        ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_STMT, dbc, &statement))
            << states(SQL_HANDLE_DBC, dbc);
        // The ? in the scripted pattern stands for one character, so it covers this text and also
        // the "values (2)" that EndTranCommitsAndRollsBackTheWork runs later.
        EXPECT_EQ(SQL_SUCCESS, SQLExecDirect(statement, sqlText("insert into t values (1)"),
                                             SQL_NTS))
            << states(SQL_HANDLE_STMT, statement);
        // Freeing the statement does not end the transaction: the work stays pending on the
        // connection, which is what the callers need.
        SQLFreeHandle(SQL_HANDLE_STMT, statement);
    }

    // A member, so it is set up before SetUp and destroyed after TearDown. The tests compare
    // absolute call numbers and counts, which holds only if calls of earlier tests are not in the
    // log.
    testclient::TestClientReset reset{client()};
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
};

}  // namespace

TEST_F(EndToEndTest, DriverConnectAndConnectAttach)
{
    std::string out;
    ASSERT_EQ(SQL_SUCCESS, driverConnect("DSN=durode_a;UID=SYSDBA", &out))
        << states(SQL_HANDLE_DBC, dbc);
    // Position 0 means the completed string starts with this text, not merely that it contains it.
    EXPECT_EQ(0u, out.find("DSN=durode_a;Driver="));
    EXPECT_EQ("/data/a.db", attachedPath(1));
    EXPECT_EQ(SQL_SUCCESS, SQLDisconnect(dbc));
    EXPECT_EQ(1, calls("isc_detach_database"));

    // The same handle, another data source: nothing of the first one stays.
    ASSERT_EQ(SQL_SUCCESS, connect("durode_b")) << states(SQL_HANDLE_DBC, dbc);
    EXPECT_EQ("/data/b.db", attachedPath(2));
    std::vector<unsigned char> dpb =
        client().callBlock(client().tc_find_call("isc_attach_database", 2), 0);
    // Starts as true, so the false expected below must come from the lookup.
    bool found = true;
    testclient::parameterBlockItem(dpb, isc_dpb_sql_role_name, &found);
    EXPECT_FALSE(found);
    EXPECT_EQ(SQL_SUCCESS, SQLDisconnect(dbc));

    // No data source: the driver named by its odbcinst.ini entry.
    ASSERT_EQ(SQL_SUCCESS,
              driverConnect("Driver=DuroDe;Dbname=/data/c.db;Client=" TEST_CLIENT_PATH
                            ";UID=SYSDBA"))
        << states(SQL_HANDLE_DBC, dbc);
    // The third attach on the same handle, its path taken from the connection string itself.
    // TearDown closes this connection.
    EXPECT_EQ("/data/c.db", attachedPath(3));
}

TEST_F(EndToEndTest, GetInfoAndGetFunctionsAnswer)
{
    ASSERT_EQ(SQL_SUCCESS, connect("durode_a"));
    SQLCHAR text[64];
    SQLSMALLINT length = 0;
    ASSERT_EQ(SQL_SUCCESS, SQLGetInfo(dbc, SQL_DATA_SOURCE_NAME, text, sizeof text, &length));
    EXPECT_STREQ("durode_a", reinterpret_cast<char*>(text));
    // The length leaves out the terminator: "durode_a" has 8 characters.
    EXPECT_EQ(8, length);
    ASSERT_EQ(SQL_SUCCESS, SQLGetInfo(dbc, SQL_DRIVER_VER, text, sizeof text, &length));
    EXPECT_STREQ("02.00.0154", reinterpret_cast<char*>(text));
    ASSERT_EQ(SQL_SUCCESS, SQLGetInfo(dbc, SQL_DBMS_NAME, text, sizeof text, &length));
    EXPECT_GT(length, 0);

    // A 16-bit answer fills two bytes and nothing more.
    alignas(8) unsigned char cell[8];
    std::memset(cell, fill, sizeof cell);
    ASSERT_EQ(SQL_SUCCESS, SQLGetInfo(dbc, SQL_TXN_CAPABLE, cell, sizeof cell, &length));
    SQLUSMALLINT capable = 0;
    // Copies the two bytes out rather than reading the byte array through a pointer of another
    // type. Bytes 2 to 7 must then still hold the fill pattern.
    std::memcpy(&capable, cell, sizeof capable);
    EXPECT_EQ(SQL_TC_ALL, capable);
    EXPECT_EQ(2, length);
    for (size_t n = sizeof capable; n < sizeof cell; ++n)
        EXPECT_EQ(fill, cell[n]);

    // Neither SQL_TRUE nor SQL_FALSE, so an answer that was never written cannot pass.
    SQLUSMALLINT supported = 7;
    ASSERT_EQ(SQL_SUCCESS, SQLGetFunctions(dbc, SQL_API_SQLDRIVERCONNECT, &supported));
    EXPECT_EQ(SQL_TRUE, supported);
}

// Through the driver manager the escapes become SQL of the connected server (a server of
// major version 3 here) and SQLGetInfo announces what they run as.
TEST_F(EndToEndTest, EscapesAndFunctionBitmasksFollowTheServer)
{
    ASSERT_EQ(SQL_SUCCESS, connect("durode_a"));
    SQLCHAR out[256];
    SQLINTEGER length = 0;
    ASSERT_EQ(SQL_SUCCESS,
              SQLNativeSql(dbc, sqlText("select {fn DAYOFYEAR({d '2024-02-01'})}, {fn LTRIM(a)} "
                                        "from t"),
                           SQL_NTS, out, sizeof out, &length));
    // The inner date escape is translated inside the outer function call. The server counts
    // yearday from 0 while DAYOFYEAR counts from 1, hence the added 1: for 1 February, 31 becomes
    // 32.
    EXPECT_STREQ("select  (1 + extract(yearday from date '2024-02-01')), TRIM(LEADING FROM a) "
                 "from t",
                 reinterpret_cast<char*>(out));

    struct Case {
        SQLUSMALLINT type;
        // Bits that must all be set and bits that must all be clear. Bits in neither are not
        // checked, and an absent of 0 checks nothing.
        SQLUINTEGER present, absent;
    } cases[] = {
        {SQL_STRING_FUNCTIONS, SQL_FN_STR_LTRIM | SQL_FN_STR_LENGTH, SQL_FN_STR_SOUNDEX},
        {SQL_NUMERIC_FUNCTIONS, SQL_FN_NUM_LOG | SQL_FN_NUM_TRUNCATE, 0},
        {SQL_TIMEDATE_FUNCTIONS, SQL_FN_TD_DAYOFYEAR | SQL_FN_TD_TIMESTAMPADD, 0},
        {SQL_SYSTEM_FUNCTIONS, SQL_FN_SYS_DBNAME | SQL_FN_SYS_IFNULL, 0},
        {SQL_TIMEDATE_ADD_INTERVALS, SQL_FN_TSI_DAY | SQL_FN_TSI_QUARTER, 0},
    };
    for (const Case& c : cases) {
        alignas(8) unsigned char cell[8];
        std::memset(cell, fill, sizeof cell);
        SQLSMALLINT written = 0;
        ASSERT_EQ(SQL_SUCCESS, SQLGetInfo(dbc, c.type, cell, sizeof cell, &written)) << c.type;
        SQLUINTEGER mask = 0;
        std::memcpy(&mask, cell, sizeof mask);
        EXPECT_EQ(4, written) << c.type;
        // Comparing with present itself demands every bit. For LTRIM (0x08) and LENGTH (0x10)
        // present is 0x18; a mask with only 0x10 would be nonzero but fails here.
        EXPECT_EQ(c.present, mask & c.present) << c.type;
        EXPECT_EQ(0u, mask & c.absent) << c.type;
        for (size_t n = sizeof mask; n < sizeof cell; ++n)
            EXPECT_EQ(fill, cell[n]) << c.type;
    }
}

TEST_F(EndToEndTest, AttributesThroughTheDriverManager)
{
    ASSERT_EQ(SQL_SUCCESS, connect("durode_a"));
    alignas(8) unsigned char cell[16];
    std::memset(cell, fill, sizeof cell);
    SQLINTEGER length = 0;
    ASSERT_EQ(SQL_SUCCESS, SQLGetConnectAttr(dbc, SQL_ATTR_TXN_ISOLATION, cell, sizeof cell,
                                             &length));
    SQLUINTEGER isolation = 0;
    std::memcpy(&isolation, cell, sizeof isolation);
    // No test code sets the isolation level before this, so this is the driver's default.
    EXPECT_EQ(SQL_TXN_READ_COMMITTED, isolation);
    for (size_t n = sizeof isolation; n < sizeof cell; ++n)
        EXPECT_EQ(fill, cell[n]);

    SQLCHAR catalog[8];
    std::memset(catalog, fill, sizeof catalog);
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, SQLGetConnectAttr(dbc, SQL_ATTR_CURRENT_CATALOG, catalog,
                                                       sizeof catalog, &length));
    // The length is that of the whole value, "/data/a.db", although only 7 characters and the
    // terminator fit in the 8 bytes. The cut is reported as a warning with state 01004.
    EXPECT_EQ(10, length);
    EXPECT_STREQ("/data/a", reinterpret_cast<char*>(catalog));
    EXPECT_EQ("01004", states(SQL_HANDLE_DBC, dbc));
}

TEST_F(EndToEndTest, EndTranOnTheConnectionAndTheEnvironment)
{
    ASSERT_EQ(SQL_SUCCESS, connect("durode_a"));
    // Nothing has started a transaction: ending one makes no server call.
    EXPECT_EQ(SQL_SUCCESS, SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT));
    EXPECT_EQ(SQL_SUCCESS, SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK));
    EXPECT_EQ(SQL_SUCCESS, SQLEndTran(SQL_HANDLE_ENV, env, SQL_COMMIT));
    // Counts cannot be negative, so a sum of 0 means that neither call was made.
    EXPECT_EQ(0, calls("isc_commit_transaction") + calls("isc_rollback_transaction"));
}

TEST_F(EndToEndTest, EndTranCommitsAndRollsBackTheWork)
{
    startWork();
    if (HasFatalFailure())
        return;
    // Taken after startWork and compared as a difference, so commits made while connecting or
    // inserting do not matter.
    int commits = calls("isc_commit_transaction");
    EXPECT_EQ(SQL_SUCCESS, SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT));
    EXPECT_EQ(commits + 1, calls("isc_commit_transaction"));
    SQLHSTMT statement = SQL_NULL_HSTMT;
    ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_STMT, dbc, &statement));
    // The commit ended the first transaction, so this insert opens another and gives the rollback
    // work to undo. That rollback goes through the environment, which covers its connections.
    EXPECT_EQ(SQL_SUCCESS, SQLExecDirect(statement, sqlText("insert into t values (2)"), SQL_NTS));
    SQLFreeHandle(SQL_HANDLE_STMT, statement);
    int rollbacks = calls("isc_rollback_transaction");
    EXPECT_EQ(SQL_SUCCESS, SQLEndTran(SQL_HANDLE_ENV, env, SQL_ROLLBACK));
    EXPECT_EQ(rollbacks + 1, calls("isc_rollback_transaction"));
}

TEST_F(EndToEndTest, DisconnectWithPendingWorkIsRefused)
{
    startWork();
    if (HasFatalFailure())
        return;
    // A refused disconnect must leave the attachment in place: no detach is logged, and the same
    // handle can still roll back. Once no work is pending, the second disconnect succeeds and
    // detaches once.
    EXPECT_EQ(SQL_ERROR, SQLDisconnect(dbc));
    EXPECT_EQ("25000", states(SQL_HANDLE_DBC, dbc));
    EXPECT_EQ(0, calls("isc_detach_database"));
    EXPECT_EQ(SQL_SUCCESS, SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK));
    EXPECT_EQ(SQL_SUCCESS, SQLDisconnect(dbc));
    EXPECT_EQ(1, calls("isc_detach_database"));
}

TEST_F(EndToEndTest, ServerErrorComesBackThroughGetDiagRec)
{
    // Used both as the password and as the server's message argument. The message would therefore
    // repeat the password in place of @1, and the test expects *** there.
    const char* secret = "n0tShown";
    client().tc_set_sqlcode(335544472, -902);
    client().tc_set_message(335544472, "Your user name and password @1 are not defined");
    // A status vector is a run of type and value pairs closed by isc_arg_end. The text travels as
    // a pointer stored in an integer, so it must outlive the scripted call; a string literal does.
    std::vector<ISC_STATUS> vector = {isc_arg_gds, 335544472, isc_arg_string,
                                      reinterpret_cast<ISC_STATUS>(secret), isc_arg_end};
    ASSERT_EQ(0, client().tc_script_status("isc_attach_database", 1, vector.data()));
    EXPECT_EQ(SQL_ERROR, driverConnect((std::string("DSN=durode_b;PWD=") + secret).c_str()));
    std::vector<Diagnostic> records = diagnostics(SQL_HANDLE_DBC, dbc);
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ("08004", records[0].state);
    // The native error is the SQL code registered above for this status code, not the status code
    // itself.
    EXPECT_EQ(-902, records[0].native);
    EXPECT_EQ("[ODBC Quenmora Driver]Your user name and password *** are not defined",
              records[0].message);

    // The handle is not connected and connects afterwards.
    EXPECT_EQ(SQL_SUCCESS, connect("durode_a"));
    // The failed attach was number 1 in the log, so the successful one is number 2.
    EXPECT_EQ("/data/a.db", attachedPath(2));
}

TEST_F(EndToEndTest, NativeSqlKeepsToTheBuffer)
{
    ASSERT_EQ(SQL_SUCCESS, connect("durode_a"));
    const char* in = "select x from t";
    SQLCHAR out[32];
    std::memset(out, fill, sizeof out);
    SQLINTEGER length = 0;
    // With a buffer size of 0 not even a terminator may be written, yet the length still reports
    // the full 15 characters.
    SQLRETURN answer = SQLNativeSql(dbc, sqlText(in), SQL_NTS, out, 0, &length);
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, answer);
    EXPECT_EQ(15, length);
    for (unsigned char byte : out)
        EXPECT_EQ(fill, byte);
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, SQLNativeSql(dbc, sqlText(in), SQL_NTS, out, 5, &length));
    EXPECT_STREQ("sele", reinterpret_cast<char*>(out));
    // A size of 5 holds 4 characters and the terminator in bytes 0 to 4, so byte 5 is the first
    // that must stay untouched.
    EXPECT_EQ(fill, out[5]);
    EXPECT_EQ(SQL_SUCCESS, SQLNativeSql(dbc, sqlText(in), SQL_NTS, out, sizeof out, &length));
    EXPECT_STREQ(in, reinterpret_cast<char*>(out));
    EXPECT_EQ(15, length);
}
