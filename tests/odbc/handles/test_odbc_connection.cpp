// The ODBC connection handle over server connections of the test client library: connecting
// through a connection string and through a data source (odbc.ini in a temporary directory),
// reusing a handle for another data source, the connection attributes with the exact bytes they
// write, SQLNativeSql's buffers, the ends of transactions on the connection and the environment,
// disconnecting, the build-key check, server failures as diagnostics, and the exported entry
// points called directly.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/AttachTestSupport.h"
#include "access/EnvironmentShare.h"
#include "access/connection/EnvShare.h"
#include "access/connection/IscConnection.h"
#include "tests/support/MockServerConnection.h"
#include "odbc/handles/OdbcConnection.h"
#include "odbc/handles/OdbcEnv.h"
#include "tests/support/OdbcTestSupport.h"
#include "access/base/SQLError.h"

using namespace TessaleoLibrary;
using ::testing::_;
using ::testing::NiceMock;
using ::testing::Return;

namespace {

// Written into output buffers before a call. Any byte that still holds it afterwards was not
// touched by the driver, which is how the tests detect writes that are too wide or run past the
// end.
constexpr unsigned char fill = 0xAB;

// The pointer lives only as long as the string. A literal passed in makes a temporary that lasts
// until the end of the full expression, which is long enough for the ODBC call it is an argument
// of, but not for storing the pointer.
const SQLCHAR* text(const std::string& value)
{
    return reinterpret_cast<const SQLCHAR*>(value.c_str());
}

// A handle is the address of the OdbcObject part, made by asHandle or by the driver. The void
// pointer has to be turned back into OdbcObject first and only then cast down; going directly to
// OdbcConnection would be wrong if the two addresses differ.
OdbcConnection* asConnection(SQLHANDLE handle)
{
    return static_cast<OdbcConnection*>(static_cast<OdbcObject*>(handle));
}

// Taking an OdbcObject pointer makes the compiler convert a connection or environment to its base
// before the type is lost, which is the form asConnection undoes.
SQLHANDLE asHandle(OdbcObject* object)
{
    return static_cast<SQLHANDLE>(object);
}

// The cast is unchecked. It holds for handles connected through the real access layer, not for
// those whose connection points to a mock, and the pointer is null again after a disconnect.
MorvexLibrary::IscConnection* server(OdbcConnection* connection)
{
    return static_cast<MorvexLibrary::IscConnection*>(connection->connection);
}

struct Record {
    std::string state;
    SQLINTEGER native;
    std::string message;
};

// Reads records from number 1 upwards until SQL_NO_DATA. Tests compare the complete list, so a
// record left over from an earlier call on the same handle fails them just as a missing one does.
std::vector<Record> records(OdbcObject& handle)
{
    std::vector<Record> out;
    for (int number = 1;; ++number) {
        SQLCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLCHAR message[1024] = {};
        // Only SQL_NO_DATA ends the loop; any other answer counts as a record. The text length is
        // not asked for, so the message is taken up to its terminator.
        if (handle.sqlGetDiagRec(0, number, state, &native, message, sizeof message, nullptr) ==
            SQL_NO_DATA)
            return out;
        out.push_back({reinterpret_cast<char*>(state), native, reinterpret_cast<char*>(message)});
    }
}

// Reduces the records to their SQLSTATEs, in record order. An empty result means that the last
// call left no diagnostics.
std::vector<std::string> states(OdbcObject& handle)
{
    std::vector<std::string> out;
    for (const Record& record : records(handle))
        out.push_back(record.state);
    return out;
}

using States = std::vector<std::string>;

// An integer attribute read into pre-filled cells: the value bytes and the length cell.
struct AttributeCells {
    SQLRETURN answer;
    alignas(8) unsigned char value[16];
    alignas(8) unsigned char length[8];

    // Copies the low bytes into a zeroed SQLULEN, which gives the value on a little-endian
    // machine. The width may be at most the size of SQLULEN; with width 4 the upper half of the
    // result stays 0.
    SQLULEN number(size_t width) const
    {
        SQLULEN result = 0;
        std::memcpy(&result, value, width);
        return result;
    }
};

// The length cell is 8 bytes although it is passed as a pointer to a 4-byte SQLINTEGER. A driver
// that stored a SQLLEN there would overwrite the fill pattern in the upper half instead of
// damaging memory unseen.
AttributeCells readAttribute(OdbcConnection& connection, int attribute)
{
    AttributeCells cells;
    std::memset(cells.value, fill, sizeof cells.value);
    std::memset(cells.length, fill, sizeof cells.length);
    cells.answer = connection.sqlGetConnectAttr(attribute, cells.value, sizeof cells.value,
                                                reinterpret_cast<SQLINTEGER*>(cells.length));
    return cells;
}

// The value cell holds exactly `width` bytes of `expected`, the length cell 4 bytes of `width`,
// and nothing else was touched.
void expectCells(const AttributeCells& cells, size_t width, SQLULEN expected, int attribute)
{
    // A failed ASSERT leaves this helper only, and the calling test goes on. The cells are not
    // examined after a failed call, because their contents would mean nothing.
    ASSERT_EQ(SQL_SUCCESS, cells.answer) << attribute;
    EXPECT_EQ(expected, cells.number(width)) << attribute;
    // For a width of 4 this covers bytes 4 to 15, for a width of 8 bytes 8 to 15.
    for (size_t n = width; n < sizeof cells.value; ++n)
        EXPECT_EQ(fill, cells.value[n]) << attribute << " value byte " << n;
    SQLINTEGER length = 0;
    std::memcpy(&length, cells.length, sizeof length);
    EXPECT_EQ(static_cast<SQLINTEGER>(width), length) << attribute;
    for (size_t n = sizeof length; n < sizeof cells.length; ++n)
        EXPECT_EQ(fill, cells.length[n]) << attribute << " length byte " << n;
}

}  // namespace

namespace {

// A temporary ODBC configuration with two data sources on the test client library, and an
// environment whose connections the tests allocate.
class OdbcConnectionTest : public ::testing::Test {
protected:
    // The files must be complete and the variables set before a test connects by data source name.
    // The entry beta deliberately has no Role and no CharacterSet, so a setting carried over from
    // alpha shows up in beta's attach.
    void SetUp() override
    {
        std::ofstream ini(dir.file("odbc.ini"));
        ini << "[alpha]\n"
               "Dbname = /data/alpha.db\n"
               "Client = " TEST_CLIENT_PATH "\n"
               "User = SYSDBA\n"
               "Role = CLERK\n"
               "CharacterSet = UTF8\n"
               "\n"
               "[beta]\n"
               "Dbname = /data/beta.db\n"
               "Client = " TEST_CLIENT_PATH "\n"
               "User = SYSDBA\n";
        // Closing flushes the text to disk; the stream object itself lives until the end of SetUp.
        ini.close();
        // An empty driver list, so that the lookup in this directory finds a file but no installed
        // drivers.
        std::ofstream(dir.file("odbcinst.ini")).close();
        // ODBCSYSINI names a directory and ODBCINI the file itself, hence the two different forms
        // of path.
        sysIni = std::make_unique<odbctest::ScopedEnvironment>("ODBCSYSINI", dir.path.c_str());
        userIni =
            std::make_unique<odbctest::ScopedEnvironment>("ODBCINI", dir.file("odbc.ini").c_str());
        env = std::make_unique<OdbcEnv>();
    }

    // Each pass deletes the head of the list, so the loop depends on a deleted connection taking
    // itself out of env->connections. It has to run while env still exists, which is why it is
    // here and not left to the member destructors.
    void TearDown() override
    {
        while (env->connections)
            delete env->connections;
    }

    // The environment's list keeps track of the new handle and TearDown deletes it, so callers
    // hold a plain pointer and must not delete it. The handle is not connected yet.
    OdbcConnection* allocate()
    {
        SQLHANDLE handle = nullptr;
        // EXPECT is used in the helpers that return a value, because ASSERT contains a plain
        // return and compiles only in functions returning void.
        EXPECT_EQ(SQL_SUCCESS, allocateHandle(SQL_HANDLE_DBC, env.get(), &handle));
        return asConnection(handle);
    }

    // Passes no user and no password, so both are left to the data source entry. The result is
    // handed back unchecked, since some tests expect the connect to fail.
    SQLRETURN connectTo(OdbcConnection* connection, const std::string& dsn)
    {
        return connection->sqlConnect(text(dsn), SQL_NTS, nullptr, 0, nullptr, 0);
    }

    OdbcConnection* open(const std::string& dsn = "alpha")
    {
        OdbcConnection* connection = allocate();
        EXPECT_EQ(SQL_SUCCESS, connectTo(connection, dsn));
        EXPECT_TRUE(connection->connected);
        return connection;
    }

    // A connection with autocommit off whose transaction has started.
    OdbcConnection* openWithWork()
    {
        // Autocommit is turned off before the connect and takes effect when the server connection
        // is created. The transaction is then started directly on the server connection, so no
        // statement is needed to have pending work.
        OdbcConnection* connection = allocate();
        EXPECT_EQ(SQL_SUCCESS, connection->sqlSetConnectAttr(
                                   SQL_ATTR_AUTOCOMMIT,
                                   reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0));
        EXPECT_EQ(SQL_SUCCESS, connectTo(connection, "beta"));
        server(connection)->startTransaction();
        EXPECT_TRUE(connection->connection->getTransactionPending());
        return connection;
    }

    // Calls are counted from 1 for each client function, and the count goes on across disconnects:
    // after one connect, a disconnect and another connect, the second attach is number 2.
    static std::string attachedPath(int k)
    {
        return attachtest::callString("isc_attach_database", k);
    }
    // The database parameter block handed over at the k-th attach. It shows which user, role,
    // character set and timeout really reached the client library.
    static attachtest::Bytes attachDpb(int k)
    {
        return attachtest::callBlock("isc_attach_database", k);
    }
    static int calls(const char* entry) { return attachtest::calls(entry); }

    // Members are destroyed from the bottom up: env first, then the two variable scopes, then the
    // directory, and reset last. The environment therefore goes away while its configuration is
    // still in place.
    testclient::TestClientReset reset{attachtest::client()};
    odbctest::TemporaryDirectory dir;
    std::unique_ptr<odbctest::ScopedEnvironment> sysIni;
    std::unique_ptr<odbctest::ScopedEnvironment> userIni;
    std::unique_ptr<OdbcEnv> env;
};

}  // namespace

// --- connecting ---

TEST_F(OdbcConnectionTest, ConnectsThroughAConnectionString)
{
    OdbcConnection* connection = allocate();
    // The string has no DSN, so everything in the attach below comes from these keywords and not
    // from the data sources written by SetUp.
    const std::string in = "Dbname=/data/direct.db;Client=" TEST_CLIENT_PATH
                           ";UID=SYSDBA;PWD=masterkey;Role=AUDIT;Timeout=12";
    SQLCHAR out[512];
    SQLSMALLINT length = 0;
    ASSERT_EQ(SQL_SUCCESS, connection->sqlDriverConnect(nullptr, text(in), SQL_NTS, out,
                                                        sizeof out, &length, SQL_DRIVER_NOPROMPT));
    EXPECT_TRUE(connection->connected);
    ASSERT_NE(nullptr, connection->connection);
    EXPECT_EQ("/data/direct.db", attachedPath(1));
    attachtest::Bytes dpb = attachDpb(1);
    EXPECT_EQ("SYSDBA", testclient::parameterBlockItem(dpb, isc_dpb_user_name));
    EXPECT_EQ("masterkey", testclient::parameterBlockItem(dpb, isc_dpb_password));
    EXPECT_EQ("AUDIT", testclient::parameterBlockItem(dpb, isc_dpb_sql_role_name));
    // The timeout travels as a four-byte little-endian integer: 12 becomes 0c 00 00 00. The
    // explicit length 4 is needed because a string built from the literal alone would stop at the
    // first zero byte.
    EXPECT_EQ(std::string("\x0c\0\0\0", 4),
              testclient::parameterBlockItem(dpb, isc_dpb_connect_timeout));
    // The connection took the environment's own share and the application's ODBC version.
    ASSERT_NE(nullptr, env->envShare);
    // The accessor returns a different object from the one the environment holds. The field named
    // share, compared next, is the one that must point to the environment's object.
    EXPECT_NE(connection->connection->getEnvironmentShare(), env->envShare);
    EXPECT_EQ(static_cast<MorvexLibrary::IscConnection*>(connection->connection)->share,
              static_cast<MorvexLibrary::EnvShare*>(env->envShare));
    EXPECT_EQ(SQL_OV_ODBC3, connection->connection->getUseAppOdbcVersion());
    // The reported length leaves out the terminator and matches the text in the buffer, so the
    // completed string was not cut to fit the 512 bytes.
    EXPECT_EQ(static_cast<SQLSMALLINT>(std::strlen(reinterpret_cast<char*>(out))), length);
}

TEST_F(OdbcConnectionTest, ConnectsThroughADataSource)
{
    OdbcConnection* connection = open("alpha");
    EXPECT_EQ("/data/alpha.db", attachedPath(1));
    attachtest::Bytes dpb = attachDpb(1);
    EXPECT_EQ("SYSDBA", testclient::parameterBlockItem(dpb, isc_dpb_user_name));
    EXPECT_EQ("CLERK", testclient::parameterBlockItem(dpb, isc_dpb_sql_role_name));
    EXPECT_EQ("UTF8", testclient::parameterBlockItem(dpb, isc_dpb_lc_ctype));
    // The character set's converters came from the server connection.
    EXPECT_EQ(4, connection->charsetCode);
    // Both conversion functions must be the ones registered for code 4; a handle that kept its
    // default converters would translate wide text with the wrong character set.
    EXPECT_EQ(MorvexLibrary::adressWcsToMbs(4), connection->wcsToMbs);
    EXPECT_EQ(MorvexLibrary::adressMbsToWcs(4), connection->mbsToWcs);
    // A second connect on the connected handle is refused and changes nothing.
    EXPECT_EQ(SQL_ERROR, connectTo(connection, "beta"));
    // State 08002 means that the connection is already in use. The count of one attach below shows
    // that the refusal comes before the client library is called.
    EXPECT_EQ(States{"08002"}, states(*connection));
    EXPECT_EQ(1, calls("isc_attach_database"));
}

// Goes through alpha, beta, a failing alpha and beta again on one handle. Alpha sets a role and a
// character set and beta does not, so any leftover appears in beta's parameter block.
TEST_F(OdbcConnectionTest, ReusedHandleAttachesToTheNextDataSource)
{
    OdbcConnection* connection = open("alpha");
    ASSERT_EQ(SQL_SUCCESS, connection->sqlDisconnect());
    ASSERT_EQ(SQL_SUCCESS, connectTo(connection, "beta"));
    EXPECT_EQ("/data/beta.db", attachedPath(2));
    // Starts as true so that the first false result has to come from the lookup itself.
    bool found = true;
    testclient::parameterBlockItem(attachDpb(2), isc_dpb_sql_role_name, &found);
    EXPECT_FALSE(found) << "the role of the previous data source was used";
    testclient::parameterBlockItem(attachDpb(2), isc_dpb_lc_ctype, &found);
    EXPECT_FALSE(found) << "the character set of the previous data source was used";
    // The handle is still one of the environment's connections.
    EXPECT_EQ(connection, env->connections);

    // A failed connect leaves nothing behind either.
    ASSERT_EQ(SQL_SUCCESS, connection->sqlDisconnect());
    // The third attach is made to fail. By then the settings of alpha, its role among them, have
    // been read into the handle, which is the state a failed connect has to clear away.
    ASSERT_EQ(0, attachtest::client().tc_fail_call("isc_attach_database", 3, 335544344));
    SQLSMALLINT length = 0;
    EXPECT_EQ(SQL_ERROR, connection->sqlDriverConnect(nullptr, text("DSN=alpha"), SQL_NTS, nullptr,
                                                      0, &length, SQL_DRIVER_NOPROMPT));
    // The path was recorded although the attach failed, which proves that alpha's entry really had
    // been read.
    EXPECT_EQ("/data/alpha.db", attachedPath(3));
    ASSERT_EQ(SQL_SUCCESS, connection->sqlDriverConnect(nullptr, text("DSN=beta"), SQL_NTS,
                                                        nullptr, 0, &length,
                                                        SQL_DRIVER_NOPROMPT));
    EXPECT_EQ("/data/beta.db", attachedPath(4));
    // This fourth attach must carry no role; CLERK here would have survived from the failed
    // connect to alpha.
    testclient::parameterBlockItem(attachDpb(4), isc_dpb_sql_role_name, &found);
    EXPECT_FALSE(found);
}

// --- attributes ---

TEST_F(OdbcConnectionTest, IntegerAttributesWriteTheirOdbcWidth)
{
    // One row is one read, one set and one more read. For the login timeout that is 0, then 17 is
    // set, then 17 is read; for SQL_ATTR_CONNECTION_DEAD the set succeeds but the second read
    // still gives SQL_CD_FALSE.
    struct Case {
        int attribute;
        size_t width;  // SQLULEN attributes take 8 bytes, the others 4
        SQLULEN initial;
        SQLULEN set;
        SQLULEN afterSet;
    };
    const Case cases[] = {
        {SQL_ATTR_ASYNC_ENABLE, 8, SQL_ASYNC_ENABLE_OFF, SQL_ASYNC_ENABLE_ON, SQL_ASYNC_ENABLE_ON},
        {SQL_ATTR_ACCESS_MODE, 4, SQL_MODE_READ_WRITE, SQL_MODE_READ_ONLY, SQL_MODE_READ_ONLY},
        {SQL_ATTR_AUTOCOMMIT, 4, SQL_AUTOCOMMIT_ON, SQL_AUTOCOMMIT_OFF, SQL_AUTOCOMMIT_OFF},
        {SQL_ATTR_LOGIN_TIMEOUT, 4, 0, 17, 17},
        {SQL_ATTR_TXN_ISOLATION, 4, SQL_TXN_READ_COMMITTED, SQL_TXN_SERIALIZABLE,
         SQL_TXN_SERIALIZABLE},
        {SQL_ATTR_ODBC_CURSORS, 8, SQL_CUR_USE_DRIVER, SQL_CUR_USE_IF_NEEDED,
         SQL_CUR_USE_IF_NEEDED},
        // Read-only answers: setting them changes nothing.
        {SQL_ATTR_CONNECTION_DEAD, 4, SQL_CD_FALSE, SQL_CD_TRUE, SQL_CD_FALSE},
        {SQL_ATTR_AUTO_IPD, 4, SQL_TRUE, SQL_FALSE, SQL_TRUE},
    };
    // The handle is never connected, so the answers come from what the handle itself keeps. All
    // rows share it, so each attribute may appear once: a second row would no longer find the
    // initial value.
    OdbcConnection* connection = allocate();
    for (const Case& c : cases) {
        expectCells(readAttribute(*connection, c.attribute), c.width, c.initial, c.attribute);
        // ODBC passes integer attributes in the pointer argument itself; the pointer is not
        // followed.
        EXPECT_EQ(SQL_SUCCESS, connection->sqlSetConnectAttr(
                                   c.attribute, reinterpret_cast<SQLPOINTER>(c.set), 0));
        expectCells(readAttribute(*connection, c.attribute), c.width, c.afterSet, c.attribute);
        EXPECT_TRUE(states(*connection).empty());
    }
    // Null pointers are skipped.
    EXPECT_EQ(SQL_SUCCESS,
              connection->sqlGetConnectAttr(SQL_ATTR_ODBC_CURSORS, nullptr, 0, nullptr));
}

TEST_F(OdbcConnectionTest, AttributesSetBeforeConnectingApplyAtConnect)
{
    OdbcConnection* connection = allocate();
    // Requires success for each set, so the checks after the connect can only fail because a
    // stored value was not applied.
    auto set = [&](int attribute, SQLULEN value) {
        EXPECT_EQ(SQL_SUCCESS,
                  connection->sqlSetConnectAttr(attribute, reinterpret_cast<SQLPOINTER>(value), 0));
    };
    set(SQL_ATTR_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF);
    set(SQL_ATTR_TXN_ISOLATION, SQL_TXN_REPEATABLE_READ);
    set(SQL_ATTR_LOGIN_TIMEOUT, 9);
    ASSERT_EQ(SQL_SUCCESS, connectTo(connection, "beta"));
    // The server connection is asked directly, not through sqlGetConnectAttr, which could
    // otherwise answer from the handle's own copy without the value having been passed on.
    EXPECT_FALSE(connection->connection->getAutoCommit());
    EXPECT_EQ(SQL_TXN_REPEATABLE_READ, connection->connection->getTransactionIsolation());
    // The timeout attribute ends up in the same parameter block item as the Timeout keyword: 9 is
    // sent as 09 00 00 00.
    EXPECT_EQ(std::string("\x09\0\0\0", 4),
              testclient::parameterBlockItem(attachDpb(1), isc_dpb_connect_timeout));

    // Once connected, the server connection answers and takes the changes.
    set(SQL_ATTR_TXN_ISOLATION, SQL_TXN_SERIALIZABLE);
    EXPECT_EQ(SQL_TXN_SERIALIZABLE, connection->connection->getTransactionIsolation());
    expectCells(readAttribute(*connection, SQL_ATTR_TXN_ISOLATION), 4, SQL_TXN_SERIALIZABLE,
                SQL_ATTR_TXN_ISOLATION);
    // Turning autocommit on commits the pending work.
    server(connection)->startTransaction();
    // The count is taken just before the change, so the test asks for exactly one more commit and
    // does not depend on how many the connect caused.
    int commits = calls("isc_commit_transaction");
    set(SQL_ATTR_AUTOCOMMIT, SQL_AUTOCOMMIT_ON);
    EXPECT_TRUE(connection->connection->getAutoCommit());
    EXPECT_EQ(commits + 1, calls("isc_commit_transaction"));
    EXPECT_FALSE(connection->connection->getTransactionPending());

    // The login timeout set as an attribute survives the reset of the settings at disconnect.
    ASSERT_EQ(SQL_SUCCESS, connection->sqlDisconnect());
    // The handle is disconnected here, so the 9 comes from the handle and not from the server
    // connection.
    expectCells(readAttribute(*connection, SQL_ATTR_LOGIN_TIMEOUT), 4, 9, SQL_ATTR_LOGIN_TIMEOUT);
}

TEST_F(OdbcConnectionTest, CurrentCatalogStaysInsideItsBuffer)
{
    OdbcConnection* connection = open("alpha");
    const std::string catalog = "/data/alpha.db";
    // The path has 14 characters. A buffer of 14 is therefore one short because of the terminator,
    // and 15 is the smallest that fits.
    const int full = static_cast<int>(catalog.size());
    for (int bufferLength : {0, 1, 5, full, full + 1, 64}) {
        // Larger than the biggest length tried, 64, so that bytes beyond the announced end can be
        // checked in every round.
        alignas(8) unsigned char buffer[80];
        alignas(8) unsigned char length[8];
        std::memset(buffer, fill, sizeof buffer);
        std::memset(length, fill, sizeof length);
        SQLRETURN answer = connection->sqlGetConnectAttr(
            SQL_ATTR_CURRENT_CATALOG, buffer, bufferLength, reinterpret_cast<SQLINTEGER*>(length));
        // Strictly less, since the terminator needs a byte of its own: 14 < 14 is false and gives
        // 01004, while 14 < 15 is true.
        const bool fits = full < bufferLength;
        EXPECT_EQ(fits ? SQL_SUCCESS : SQL_SUCCESS_WITH_INFO, answer) << bufferLength;
        EXPECT_EQ(fits ? States{} : States{"01004"}, states(*connection)) << bufferLength;
        SQLINTEGER reported = 0;
        std::memcpy(&reported, length, sizeof reported);
        // The full length of 14 is reported even when the text was cut, so a caller can tell how
        // large a buffer it needs.
        EXPECT_EQ(full, reported) << bufferLength;
        EXPECT_EQ(fill, length[4]);
        // Bytes the driver may write, terminator included. Length 0 allows none, 1 just the
        // terminator, 5 gives min(14, 4) + 1 = 5, and 64 gives min(14, 63) + 1 = 15.
        const int written = bufferLength == 0 ? 0 : std::min(full, bufferLength - 1) + 1;
        if (written > 0) {
            EXPECT_EQ(catalog.substr(0, static_cast<size_t>(written - 1)),
                      std::string(reinterpret_cast<char*>(buffer)))
                << bufferLength;
        }
        for (int n = written; n < static_cast<int>(sizeof buffer); ++n)
            ASSERT_EQ(fill, buffer[n]) << bufferLength << " at " << n;
    }
    // A negative buffer length is an error even though there is no buffer to write to, whereas a
    // length of 0 is legal.
    EXPECT_EQ(SQL_ERROR, connection->sqlGetConnectAttr(SQL_ATTR_CURRENT_CATALOG, nullptr, -1,
                                                       nullptr));
    EXPECT_EQ(States{"HY090"}, states(*connection));
    // Setting it is ignored.
    EXPECT_EQ(SQL_SUCCESS, connection->sqlSetConnectAttr(
                               SQL_ATTR_CURRENT_CATALOG, const_cast<SQLCHAR*>(text("other")),
                               SQL_NTS));
    SQLCHAR buffer[64];
    SQLINTEGER length = 0;
    // Reading the catalog again shows that the accepted set did not replace the name of the
    // attached database.
    connection->sqlGetConnectAttr(SQL_ATTR_CURRENT_CATALOG, buffer, sizeof buffer, &length);
    EXPECT_EQ(catalog, reinterpret_cast<char*>(buffer));
}

TEST_F(OdbcConnectionTest, UnansweredAndRefusedAttributes)
{
    OdbcConnection* connection = open("beta");
    // Attributes that are set only, and unknown ones, are not answered.
    for (int attribute : {SQL_ATTR_ANSI_APP, 201, 202, 203, 4000, 12345}) {
        // A refused read must leave both cells as they were, so a caller's variables keep their
        // values. The loops below check this byte by byte.
        AttributeCells cells = readAttribute(*connection, attribute);
        EXPECT_EQ(SQL_ERROR, cells.answer) << attribute;
        EXPECT_EQ(States{"HYC00"}, states(*connection)) << attribute;
        for (unsigned char byte : cells.value)
            EXPECT_EQ(fill, byte) << attribute;
        for (unsigned char byte : cells.length)
            EXPECT_EQ(fill, byte) << attribute;
    }
    // Unknown attributes are accepted and ignored.
    EXPECT_EQ(SQL_SUCCESS,
              connection->sqlSetConnectAttr(12345, reinterpret_cast<SQLPOINTER>(7), 0));
    // The driver manager asks whether wide applications are served.
    EXPECT_EQ(SQL_ERROR, connection->sqlSetConnectAttr(
                             SQL_ATTR_ANSI_APP, reinterpret_cast<SQLPOINTER>(SQL_AA_FALSE), 0));
    // Only SQL_AA_FALSE, the value for a Unicode application, is refused, with IM001 for an
    // unsupported function. SQL_AA_TRUE for an ANSI application succeeds right after it.
    EXPECT_EQ(States{"IM001"}, states(*connection));
    EXPECT_EQ(SQL_SUCCESS, connection->sqlSetConnectAttr(
                               SQL_ATTR_ANSI_APP, reinterpret_cast<SQLPOINTER>(SQL_AA_TRUE), 0));
}

TEST_F(OdbcConnectionTest, ServerEventAttributes)
{
    unsigned char block[40] = {};
    // The order of the checks shows in the states. Attributes 201 and 202 answer 08003 without a
    // connection, while 203 answers 01S02 either way. On a connection, 201 with length 32 stops at
    // the length and gives 01S02, and with 40 it gets as far as the null routine and gives HY009.
    struct Case {
        bool connected;
        int attribute;
        int length;
        const char* state;
    };
    // The block of zeros names no event routine: it passes the length check and is refused
    // as a null pointer, so nothing is ever registered.
    const Case cases[] = {
        {false, 201, 40, "08003"}, {false, 202, 0, "08003"}, {false, 203, 0, "01S02"},
        {true, 201, 32, "01S02"},  {true, 201, 40, "HY009"}, {true, 202, 0, "01S02"},
        {true, 203, 0, "01S02"},
    };
    OdbcConnection* idle = allocate();
    // The local name hides the fixture's method, so the call needs this-> to reach it.
    OdbcConnection* open = this->open("beta");
    for (const Case& c : cases) {
        OdbcConnection* connection = c.connected ? open : idle;
        // All rows return SQL_ERROR, including those with 01S02, whose class 01 normally goes with
        // a mere warning. A caller has to look at the return code and not at the class of the
        // state.
        EXPECT_EQ(SQL_ERROR, connection->sqlSetConnectAttr(c.attribute, block, c.length))
            << c.attribute << " " << c.length;
        EXPECT_EQ(States{c.state}, states(*connection)) << c.attribute << " " << c.length;
    }
    // The exported function turns SQL_LEN_BINARY_ATTR(40) into the length 40.
    EXPECT_EQ(SQL_ERROR, SQLSetConnectAttr(asHandle(open), 201, block, SQL_LEN_BINARY_ATTR(40)));
    EXPECT_EQ(States{"HY009"}, states(*open));
    EXPECT_EQ(SQL_ERROR, SQLSetConnectAttr(asHandle(open), 201, block, SQL_LEN_BINARY_ATTR(32)));
    EXPECT_EQ(States{"01S02"}, states(*open));
}

// Two connections to different databases join one shared transaction through attribute 4000, then
// end it through the environment, successfully and with failures, and leave it again.
TEST_F(OdbcConnectionTest, EnvironmentShareAttributeAndTheSharedTransaction)
{
    OdbcConnection* first = open("alpha");
    OdbcConnection* second = open("beta");
    OdbcConnection* idle = allocate();
    auto share = [](OdbcConnection* connection, SQLULEN value) {
        return connection->sqlSetConnectAttr(4000, reinterpret_cast<SQLPOINTER>(value), 0);
    };
    EXPECT_EQ(SQL_SUCCESS, share(idle, 1));  // ignored while not connected
    ASSERT_EQ(SQL_SUCCESS, share(first, 1));
    ASSERT_EQ(SQL_SUCCESS, share(second, 1));
    EXPECT_TRUE(server(first)->sharedInEnvironment);
    EXPECT_TRUE(server(second)->sharedInEnvironment);
    // Only the two connected handles are members; the idle one was told to join but is not
    // counted.
    ASSERT_EQ(2, env->envShare->getCountConnection());

    for (OdbcConnection* member : {first, second})
        ASSERT_EQ(SQL_SUCCESS,
                  member->sqlSetConnectAttr(SQL_ATTR_AUTOCOMMIT,
                                            reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0));
    server(first)->startTransaction();
    // One start covers both members. Separate transactions would show up as one start for each
    // connection.
    EXPECT_EQ(1, calls("isc_start_multiple"));
    // Neither member can leave while the shared transaction holds their work.
    EXPECT_EQ(SQL_ERROR, first->sqlDisconnect());
    EXPECT_EQ(States{"25000"}, states(*first));
    int commits = calls("isc_commit_transaction");
    EXPECT_EQ(SQL_SUCCESS, SQLEndTran(SQL_HANDLE_ENV, asHandle(env.get()), SQL_COMMIT));
    // Exactly one commit for two connections, in contrast to connections that do not share, where
    // the environment commits each one.
    EXPECT_EQ(commits + 1, calls("isc_commit_transaction"));
    EXPECT_FALSE(first->connection->getTransactionPending());

    // A failing end of the shared transaction is an error on the environment.
    server(second)->startTransaction();
    // Failures are scheduled by call number. The commit above was number commits + 1, so the next
    // one is commits + 2.
    ASSERT_EQ(0, attachtest::client().tc_fail_call("isc_commit_transaction", commits + 2,
                                                  335544332));
    EXPECT_EQ(SQL_ERROR, SQLEndTran(SQL_HANDLE_ENV, asHandle(env.get()), SQL_COMMIT));
    EXPECT_EQ(States{"HY000"}, states(*env));
    server(first)->startTransaction();
    ASSERT_EQ(0, attachtest::client().tc_fail_call("isc_rollback_transaction",
                                                  calls("isc_rollback_transaction") + 1,
                                                  335544332));
    // With no connection handle, the ODBC 2 function acts on the environment and takes the same
    // shared path as SQLEndTran above.
    EXPECT_EQ(SQL_ERROR, SQLTransact(asHandle(env.get()), nullptr, SQL_ROLLBACK));
    EXPECT_EQ(States{"HY000"}, states(*env));

    // Both members leave explicitly, and the count has to drop back to 0. TearDown then deletes
    // connections that no longer belong to the share.
    EXPECT_EQ(SQL_SUCCESS, share(first, 0));
    EXPECT_EQ(SQL_SUCCESS, share(second, 0));
    EXPECT_FALSE(server(first)->sharedInEnvironment);
    EXPECT_EQ(0, env->envShare->getCountConnection());
}

// --- SQLNativeSql ---

namespace {

// A connection whose server connection is a stand-in translating every text into "0123456789"
// (or leaving it as it is).
class OdbcNativeSqlTest : public OdbcConnectionTest {
protected:
    // The connected state is set by hand, so no attach takes place and sqlNativeSql gets as far as
    // the mock. The lambda keeps the sizes it was given, for the tests to check afterwards.
    void SetUp() override
    {
        OdbcConnectionTest::SetUp();
        connection = std::make_unique<OdbcConnection>(env.get());
        connection->connection = &mock;
        connection->connected = true;
        ON_CALL(mock, translateSqlOnly(_, _, _, _, _))
            .WillByDefault([this](const char*, int length, char* out, int outSize, int* outLength) {
                lastOutSize = outSize;
                lastLength = length;
                if (!translate)
                    return 0;
                // Copies 11 bytes, the ten digits and the terminator, while the reported length is
                // 10. The result 1 means that the output was filled and 0 that the text needed no
                // translation.
                std::memcpy(out, "0123456789", 11);
                *outLength = 10;
                return 1;
            });
    }
    void TearDown() override
    {
        // This handle belongs to the unique_ptr. It must be gone before the base TearDown, which
        // deletes whatever the environment's list still holds.
        connection.reset();
        OdbcConnectionTest::TearDown();
    }

    SQLRETURN nativeSql(const char* in, int inLength, SQLCHAR* out, int bufferLength,
                        SQLINTEGER* length)
    {
        return connection->sqlNativeSql(reinterpret_cast<const SQLCHAR*>(in), inLength, out,
                                        bufferLength, length);
    }

    // Declared before the connection that points to it, so it also outlives that connection in the
    // reverse order of destruction. NiceMock keeps calls without an expectation from printing
    // warnings.
    NiceMock<odbctest::MockServerConnection> mock;
    std::unique_ptr<OdbcConnection> connection;
    bool translate = true;
    int lastOutSize = 0;
    int lastLength = 0;
};

}  // namespace

TEST_F(OdbcNativeSqlTest, TheTextStaysInsideTheBuffer)
{
    const std::string result = "0123456789";
    // The translated text has 10 characters, so 10 is the largest length that still cuts it and 11
    // the smallest that fits.
    for (int bufferLength : {0, 1, 5, 10, 11, 32}) {
        alignas(8) unsigned char buffer[40];
        alignas(8) unsigned char length[8];
        std::memset(buffer, fill, sizeof buffer);
        std::memset(length, fill, sizeof length);
        SQLRETURN answer = nativeSql("{fn x}", SQL_NTS, buffer, bufferLength,
                                     reinterpret_cast<SQLINTEGER*>(length));
        const bool fits = 10 < bufferLength;
        EXPECT_EQ(fits ? SQL_SUCCESS : SQL_SUCCESS_WITH_INFO, answer) << bufferLength;
        EXPECT_EQ(fits ? States{} : States{"01004"}, states(*connection)) << bufferLength;
        SQLINTEGER reported = 0;
        std::memcpy(&reported, length, sizeof reported);
        EXPECT_EQ(10, reported) << bufferLength;
        EXPECT_EQ(fill, length[4]);
        // Length 5 gives min(10, 4) + 1 = 5 bytes, the text "0123" and its terminator; 11 and 32
        // both give 11.
        const int written = bufferLength == 0 ? 0 : std::min(10, bufferLength - 1) + 1;
        if (written > 0) {
            EXPECT_EQ(result.substr(0, static_cast<size_t>(written - 1)),
                      std::string(reinterpret_cast<char*>(buffer)));
        }
        for (int n = written; n < static_cast<int>(sizeof buffer); ++n)
            ASSERT_EQ(fill, buffer[n]) << bufferLength << " at " << n;
    }
    // The translation had the input length and 4096 bytes more to work in.
    EXPECT_EQ(6, lastLength);
    // The input "{fn x}" has 6 characters. SQL_NTS was resolved to 6 before the call, and the work
    // area is 6 + 4096 = 4102 bytes whatever the size of the caller's buffer.
    EXPECT_EQ(6 + 4096, lastOutSize);
    // Without an output buffer only the length comes back.
    SQLINTEGER length = 0;
    // A missing buffer is a question about the length and succeeds. A buffer that is present but
    // has length 0 counts as truncation and gives 01004, as the loop above checks.
    EXPECT_EQ(SQL_SUCCESS, nativeSql("{fn x}", SQL_NTS, nullptr, 0, &length));
    EXPECT_EQ(10, length);
}

TEST_F(OdbcNativeSqlTest, AnUntranslatedTextComesBackByItsLength)
{
    // Makes the mock return 0 and leave its output alone, so the answer has to be built from the
    // input.
    translate = false;
    SQLCHAR buffer[32];
    std::memset(buffer, fill, sizeof buffer);
    SQLINTEGER length = 0;
    // Only the counted bytes of the input belong to it.
    EXPECT_EQ(SQL_SUCCESS, nativeSql("select 1 trailing", 8, buffer, sizeof buffer, &length));
    EXPECT_EQ(8, length);
    EXPECT_STREQ("select 1", reinterpret_cast<char*>(buffer));
    // Eight characters fill bytes 0 to 7 and the terminator byte 8, so byte 9 is the first that
    // must be untouched.
    EXPECT_EQ(fill, buffer[9]);
}

TEST_F(OdbcNativeSqlTest, RefusedCalls)
{
    SQLCHAR buffer[16];
    SQLINTEGER length = 0;
    EXPECT_EQ(SQL_ERROR, connection->sqlNativeSql(nullptr, SQL_NTS, buffer, 16, &length));
    EXPECT_EQ(States{"HY009"}, states(*connection));
    // SQL_NTS is the one negative input length with a meaning; -5 is refused with HY090. The
    // output length has no such exception, as the next call shows with -1.
    EXPECT_EQ(SQL_ERROR, nativeSql("x", -5, buffer, 16, &length));
    EXPECT_EQ(States{"HY090"}, states(*connection));
    EXPECT_EQ(SQL_ERROR, nativeSql("x", SQL_NTS, buffer, -1, &length));
    EXPECT_EQ(States{"HY090"}, states(*connection));

    // A failing translation is an error with the server access layer's text.
    ON_CALL(mock, translateSqlOnly(_, _, _, _, _))
        .WillByDefault([](const char*, int, char*, int, int*) -> int {
            // The newer ON_CALL replaces the one from SetUp, because gmock uses the latest match.
            // The lambda needs its written return type, since a body that only throws would be
            // deduced as void.
            throw MorvexLibrary::SQLError(MorvexLibrary::SYNTAX_ERROR, "%s", "unknown escape");
        });
    EXPECT_EQ(SQL_ERROR, nativeSql("{bad}", SQL_NTS, buffer, 16, &length));
    std::vector<Record> failure = records(*connection);
    // Exactly one record: the exception is turned into a single diagnostic and not reported again
    // on the way out.
    ASSERT_EQ(1u, failure.size());
    EXPECT_EQ("42000", failure[0].state);  // SQL code -1
    EXPECT_NE(std::string::npos, failure[0].message.find("unknown escape"));

    // Not connected: nothing to translate with.
    OdbcConnection idle(env.get());
    EXPECT_EQ(SQL_ERROR, idle.sqlNativeSql(text("select 1"), SQL_NTS, buffer, 16, &length));
    EXPECT_EQ(States{"08003"}, states(idle));
}

TEST_F(OdbcConnectionTest, NativeSqlOfThePlainTextThroughTheServerConnection)
{
    // Uses the real access layer where the tests above use a mock. The text has no escape
    // sequence, so it has to come back unchanged.
    OdbcConnection* connection = open("beta");
    const std::string in = "select x from t";
    SQLCHAR buffer[32];
    std::memset(buffer, fill, sizeof buffer);
    SQLINTEGER length = 0;
    ASSERT_EQ(SQL_SUCCESS, connection->sqlNativeSql(text(in), SQL_NTS, buffer, sizeof buffer,
                                                    &length))
        << states(*connection).size();
    EXPECT_EQ(in, reinterpret_cast<char*>(buffer));
    EXPECT_EQ(15, length);
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO,
              connection->sqlNativeSql(text(in), SQL_NTS, buffer, 5, &length));
    // Five bytes hold four characters and the terminator. The length stays at 15, the size of the
    // whole text.
    EXPECT_STREQ("sele", reinterpret_cast<char*>(buffer));
    EXPECT_EQ(15, length);
    EXPECT_EQ(States{"01004"}, states(*connection));
}

// --- transactions and disconnecting ---

TEST_F(OdbcConnectionTest, EndTranOnTheConnection)
{
    OdbcConnection* connection = openWithWork();
    // Both counters are read after the setup, so only the calls made by the two ends of
    // transactions below are measured.
    int commits = calls("isc_commit_transaction");
    int rollbacks = calls("isc_rollback_transaction");
    EXPECT_EQ(SQL_SUCCESS, connection->sqlEndTran(SQL_COMMIT));
    EXPECT_EQ(commits + 1, calls("isc_commit_transaction"));
    EXPECT_FALSE(connection->connection->getTransactionPending());

    server(connection)->startTransaction();
    // The same operation through the exported function, which has to find the connection behind
    // the handle and pass the rollback on.
    EXPECT_EQ(SQL_SUCCESS, SQLEndTran(SQL_HANDLE_DBC, asHandle(connection), SQL_ROLLBACK));
    EXPECT_EQ(rollbacks + 1, calls("isc_rollback_transaction"));
    EXPECT_FALSE(connection->connection->getTransactionPending());

    // A failing commit is reported on the connection, in the states of the application's ODBC
    // version.
    struct Failure {
        int odbcVersion;
        const char* state;
    } failures[] = {{SQL_OV_ODBC3, "HY000"}, {SQL_OV_ODBC3_80, "HY000"}, {SQL_OV_ODBC2, "S1000"}};
    for (const Failure& f : failures) {
        // The version is changed on the environment after the connect, so the state must be chosen
        // when the failure is reported and not when the connection is made.
        env->odbcVersion = f.odbcVersion;
        server(connection)->startTransaction();
        // The number of calls so far plus one is the next commit, so the failure hits exactly the
        // sqlEndTran below.
        ASSERT_EQ(0, attachtest::client().tc_fail_call(
                         "isc_commit_transaction", calls("isc_commit_transaction") + 1,
                         335544332));
        EXPECT_EQ(SQL_ERROR, connection->sqlEndTran(SQL_COMMIT));
        EXPECT_EQ(States{f.state}, states(*connection)) << f.odbcVersion;
    }
    // Put back because the checks that follow expect ODBC 3 states such as HY012.
    env->odbcVersion = SQL_OV_ODBC3;

    // Only a commit or a rollback, and only on a connected handle.
    for (int type : {2, -1, 99}) {
        // SQL_COMMIT is 0 and SQL_ROLLBACK is 1, so 2, -1 and 99 lie just outside or far from the
        // valid range. The type is refused although the handle is connected.
        EXPECT_EQ(SQL_ERROR, connection->sqlEndTran(type));
        EXPECT_EQ(States{"HY012"}, states(*connection)) << type;
    }
    OdbcConnection* idle = allocate();
    EXPECT_EQ(SQL_ERROR, idle->sqlEndTran(SQL_COMMIT));
    EXPECT_EQ(States{"08003"}, states(*idle));
    EXPECT_EQ(SQL_ERROR, SQLEndTran(SQL_HANDLE_DBC, asHandle(idle), SQL_ROLLBACK));
    EXPECT_EQ(States{"08003"}, states(*idle));
}

TEST_F(OdbcConnectionTest, EndTranOnTheEnvironmentReachesEveryConnection)
{
    OdbcConnection* first = openWithWork();
    OdbcConnection* second = openWithWork();
    int commits = calls("isc_commit_transaction");
    EXPECT_EQ(SQL_SUCCESS, env->sqlEndTran(SQL_COMMIT));
    // Two more commits, one for each connection, since these two do not share a transaction.
    EXPECT_EQ(commits + 2, calls("isc_commit_transaction"));

    // A handle connected again after a disconnect is still one of the environment's.
    ASSERT_EQ(SQL_SUCCESS, first->sqlDisconnect());
    ASSERT_EQ(SQL_SUCCESS, connectTo(first, "beta"));
    server(first)->startTransaction();
    server(second)->startTransaction();
    int rollbacks = calls("isc_rollback_transaction");
    // SQLTransact with both handles ends the work of every connection of the environment.
    EXPECT_EQ(SQL_SUCCESS, SQLTransact(asHandle(env.get()), asHandle(second), SQL_ROLLBACK));
    EXPECT_EQ(rollbacks + 2, calls("isc_rollback_transaction"));
    EXPECT_FALSE(first->connection->getTransactionPending());

    // One failing connection makes the whole call fail; the record is on that connection.
    server(first)->startTransaction();
    server(second)->startTransaction();
    commits = calls("isc_commit_transaction");
    // Fails the first commit made by the call. Which connection that hits depends on the order of
    // the environment's list, so the next check adds up the records of both instead of naming one.
    ASSERT_EQ(0, attachtest::client().tc_fail_call("isc_commit_transaction", commits + 1,
                                                  335544332));
    EXPECT_EQ(SQL_ERROR, SQLEndTran(SQL_HANDLE_ENV, asHandle(env.get()), SQL_COMMIT));
    EXPECT_EQ(1u, states(*first).size() + states(*second).size());
    // The environment the application ended holds the failure too, with an ODBC 3 state.
    EXPECT_EQ(States{"HY000"}, states(*env));

    // An ODBC 2 application reads ODBC 2 states on both.
    env->odbcVersion = SQL_OV_ODBC2;
    // Only first starts new work for this round, and the record is then expected on it as well as
    // on the environment.
    server(first)->startTransaction();
    ASSERT_EQ(0, attachtest::client().tc_fail_call("isc_commit_transaction",
                                                  calls("isc_commit_transaction") + 1,
                                                  335544332));
    EXPECT_EQ(SQL_ERROR, env->sqlEndTran(SQL_COMMIT));
    EXPECT_EQ(States{"S1000"}, states(*env));
    EXPECT_EQ(States{"S1000"}, states(*first));
    env->odbcVersion = SQL_OV_ODBC3;
    // An invalid type is refused at the environment itself with HY012, in the ODBC 3 form because
    // the version has just been put back.
    EXPECT_EQ(SQL_ERROR, env->sqlEndTran(7));
    EXPECT_EQ(States{"HY012"}, states(*env));
}

// A refused disconnect must leave the handle fully connected; otherwise the application could no
// longer commit or roll back the work that blocks it.
TEST_F(OdbcConnectionTest, DisconnectWithAPendingTransaction)
{
    OdbcConnection* connection = openWithWork();
    EXPECT_EQ(SQL_ERROR, connection->sqlDisconnect());
    EXPECT_EQ(States{"25000"}, states(*connection));
    EXPECT_TRUE(connection->connected);
    // No detach has been made, so the refusal comes before anything is torn down.
    EXPECT_EQ(0, calls("isc_detach_database"));
    // Still usable: the work is ended and the disconnect goes through.
    EXPECT_EQ(SQL_SUCCESS, connection->sqlEndTran(SQL_ROLLBACK));
    EXPECT_EQ(SQL_SUCCESS, connection->sqlDisconnect());
    EXPECT_FALSE(connection->connected);
    EXPECT_EQ(nullptr, connection->connection);
    EXPECT_EQ(1, calls("isc_detach_database"));
    EXPECT_EQ("", std::string(connection->databaseName));
    // The share goes away with the last connected handle, and the next connect has to create a new
    // one.
    EXPECT_EQ(nullptr, env->envShare);  // no connection of the environment is connected

    EXPECT_EQ(SQL_ERROR, connection->sqlDisconnect());
    EXPECT_EQ(States{"08003"}, states(*connection));
}

// --- failures of the connect ---

namespace {

// A connection handle whose server access layer is a stand-in of another build.
class OtherBuildConnection : public OdbcConnection {
public:
    using OdbcConnection::OdbcConnection;
    MorvexLibrary::Connection* createServerConnection() override { return &mock; }
    NiceMock<odbctest::MockServerConnection> mock;
};

}  // namespace

TEST_F(OdbcConnectionTest, ServerAccessLayerOfAnotherBuildIsRefused)
{
    OtherBuildConnection connection(env.get());
    // Reports a build key that the driver does not accept. WillRepeatedly leaves open how often
    // the key is read.
    EXPECT_CALL(connection.mock, getDriverBuildKey()).WillRepeatedly(Return(2000153));
    // The key must be checked before the database is opened, while the rejected object must still
    // be closed exactly once so that it is released.
    EXPECT_CALL(connection.mock, openDatabase(_, _)).Times(0);
    EXPECT_CALL(connection.mock, close()).Times(1);
    // A share that counts its references, beginning with the one the environment holds. Every
    // addRef must be matched by a release, or the count checked at the end is not 0.
    struct CountingShare : MorvexLibrary::EnvironmentShare {
        int getCountConnection() override { return 0; }
        void sqlEndTran(int) override {}
        EnvironmentShare* createShare() override { return nullptr; }
        void addRef() override { ++references; }
        int release() override { return --references; }
        int references = 1;
    } stand;
    // Placed in the environment as if an earlier connect had left it there. It lives on the stack,
    // so the pointer must be cleared before the environment is used again or destroyed.
    env->envShare = &stand;
    EXPECT_EQ(SQL_ERROR, connection.sqlDriverConnect(nullptr, text("Dbname=/data/x.db"), SQL_NTS,
                                                     nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT));
    std::vector<Record> failure = records(connection);
    ASSERT_EQ(1u, failure.size());
    EXPECT_EQ("HY000", failure[0].state);
    EXPECT_EQ("[ODBC Quenmora Driver] Unable to load Morvex Library : can't find ver. 02.00.0154 ",
              failure[0].message);
    EXPECT_FALSE(connection.connected);
    EXPECT_EQ(nullptr, connection.connection);
    EXPECT_EQ(nullptr, env->envShare);
    // The count went from 1 to 0: the environment gave up its own reference when the refused
    // connect left it without a connected handle.
    EXPECT_EQ(0, stand.references);
    EXPECT_EQ(0, calls("isc_attach_database"));
}

TEST_F(OdbcConnectionTest, ServerFailureBecomesADiagnostic)
{
    const char* secret = "Pa'ss9word";
    // Teaches the client library an SQL code and a message text for this error. The placeholders
    // @1 and @2 are filled from the string arguments of the failing call, in their order.
    attachtest::client().tc_set_sqlcode(335544472, -902);
    attachtest::client().tc_set_message(335544472, "login of @1 with @2 refused");
    // The status vector repeats the password as its second argument, as a server message might.
    // The list has to close with isc_arg_end, which marks where reading stops.
    attachtest::scriptFailure("isc_attach_database", 1,
                              {isc_arg_gds, 335544472, isc_arg_string, attachtest::text("SYSDBA"),
                               isc_arg_string, attachtest::text(secret), isc_arg_end});
    OdbcConnection* connection = allocate();
    // The password is given in the connection string because the entry beta contains none. It
    // includes a quote character, so masking has to cope with more than letters and digits.
    const std::string in = std::string("DSN=beta;PWD=") + secret;
    EXPECT_EQ(SQL_ERROR, connection->sqlDriverConnect(nullptr, text(in), SQL_NTS, nullptr, 0,
                                                      nullptr, SQL_DRIVER_NOPROMPT));
    std::vector<Record> failure = records(*connection);
    ASSERT_EQ(1u, failure.size());
    // The server error code is not used for the state of a failed connect.
    EXPECT_EQ("08004", failure[0].state);
    EXPECT_EQ(-902, failure[0].native);
    // The user name stays readable and the password becomes ***, so the masking works on the
    // password value and does not drop all arguments.
    EXPECT_EQ("[ODBC Quenmora Driver]login of SYSDBA with *** refused", failure[0].message);
    // Looks for the first letters alone, so a password masked just from the quote onwards would be
    // noticed too.
    EXPECT_EQ(std::string::npos, failure[0].message.find("Pa"));
    EXPECT_FALSE(connection->connected);
    EXPECT_EQ(nullptr, connection->connection);
    EXPECT_EQ("", std::string(connection->password));  // the settings were reset
    EXPECT_EQ(nullptr, env->envShare);
}

// --- exported entry points, called directly ---

TEST_F(OdbcConnectionTest, ExportedEntryPointsMapOntoTheHandles)
{
    // These handles come from the exported functions and belong to an environment of their own.
    // TearDown knows nothing of them, so the test has to free them itself.
    SQLHANDLE henv = nullptr;
    SQLHANDLE hdbc = nullptr;
    ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &henv));
    // 5 is not one of the ODBC handle types, so the call is refused before hdbc is set; the valid
    // call follows.
    EXPECT_EQ(SQL_INVALID_HANDLE, SQLAllocHandle(5, henv, &hdbc));
    ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_DBC, henv, &hdbc));

    // Statements and descriptors need an open connection: an error with a record, no handle.
    unsigned char marker = 0;
    for (SQLSMALLINT type : {SQL_HANDLE_STMT, SQL_HANDLE_DESC}) {
        // Starts with a non-null address, so the null found afterwards must have been written by
        // the failed allocation.
        SQLHANDLE child = &marker;
        EXPECT_EQ(SQL_ERROR, SQLAllocHandle(type, hdbc, &child));
        EXPECT_EQ(nullptr, child);
        SQLCHAR state[6] = {};
        SQLCHAR message[128];
        EXPECT_EQ(SQL_SUCCESS, SQLGetDiagRec(SQL_HANDLE_DBC, hdbc, 1, state, nullptr, message,
                                             sizeof message, nullptr));
        EXPECT_STREQ("08003", reinterpret_cast<char*>(state));
        // Freeing a null statement or descriptor handle is answered with an error code and must
        // not be followed as a pointer.
        EXPECT_EQ(SQL_INVALID_HANDLE, SQLFreeHandle(type, nullptr));
    }

    ASSERT_EQ(SQL_SUCCESS, SQLConnect(hdbc, const_cast<SQLCHAR*>(text("alpha")), SQL_NTS, nullptr,
                                      0, nullptr, 0));
    // ODBC 2 options map onto the attributes.
    SQLCHAR catalog[SQL_MAX_OPTION_STRING_LENGTH];
    EXPECT_EQ(SQL_SUCCESS, SQLGetConnectOption(hdbc, SQL_CURRENT_QUALIFIER, catalog));
    EXPECT_STREQ("/data/alpha.db", reinterpret_cast<char*>(catalog));
    EXPECT_EQ(SQL_SUCCESS, SQLSetConnectOption(hdbc, SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF));
    // The autocommit setting is read from the server connection, which shows that the ODBC 2
    // option went all the way through.
    EXPECT_FALSE(asConnection(hdbc)->connection->getAutoCommit());
    SQLCHAR name[16];
    SQLSMALLINT nameLength = 0;
    EXPECT_EQ(SQL_SUCCESS, SQLGetInfo(hdbc, SQL_DATA_SOURCE_NAME, name, sizeof name, &nameLength));
    EXPECT_STREQ("alpha", reinterpret_cast<char*>(name));
    // The answer is the handle's (which asks the library's exports: a program that links the
    // driver's objects exports none of them).
    SQLUSMALLINT supported = 7;
    SQLUSMALLINT direct = 8;
    EXPECT_EQ(SQL_SUCCESS, SQLGetFunctions(hdbc, SQL_API_SQLCONNECT, &supported));
    EXPECT_EQ(SQL_SUCCESS, asConnection(hdbc)->sqlGetFunctions(SQL_API_SQLCONNECT, &direct));
    EXPECT_EQ(direct, supported);

    // SQLError hands out the records of the most specific handle, oldest first.
    SQLINTEGER unused = 0;
    // Attribute 4000 can be set but not read, which makes this an easy way to put one known
    // record, HYC00, on the connection.
    EXPECT_EQ(SQL_ERROR, SQLGetConnectAttr(hdbc, 4000, &unused, 0, nullptr));
    SQLCHAR state[6] = {};
    SQLCHAR message[128];
    // Unlike SQLGetDiagRec, SQLError takes a record away as it hands it out, so the second call
    // finds SQL_NO_DATA.
    EXPECT_EQ(SQL_SUCCESS,
              SQLError(henv, hdbc, nullptr, state, nullptr, message, sizeof message, nullptr));
    EXPECT_STREQ("HYC00", reinterpret_cast<char*>(state));
    EXPECT_EQ(SQL_NO_DATA,
              SQLError(henv, hdbc, nullptr, state, nullptr, message, sizeof message, nullptr));
    // With all three handles null there is nothing to read from, which is an invalid handle and
    // not an empty list.
    EXPECT_EQ(SQL_INVALID_HANDLE, SQLError(nullptr, nullptr, nullptr, state, nullptr, nullptr, 0,
                                           nullptr));
    // Transactions end on an environment or a connection; a statement type is refused, whatever
    // the handle points to.
    EXPECT_EQ(SQL_INVALID_HANDLE, SQLEndTran(SQL_HANDLE_STMT, hdbc, SQL_COMMIT));

    // The order matters: a connection is disconnected before it is freed, and freed before the
    // environment that owns it.
    EXPECT_EQ(SQL_SUCCESS, SQLDisconnect(hdbc));
    EXPECT_EQ(SQL_SUCCESS, SQLFreeHandle(SQL_HANDLE_DBC, hdbc));
    EXPECT_EQ(SQL_SUCCESS, SQLFreeHandle(SQL_HANDLE_ENV, henv));
    EXPECT_EQ(1, calls("isc_detach_database"));
}

namespace {

// A connection handle whose attach throws what the test chooses.
class ThrowingConnection : public OdbcConnection {
public:
    ThrowingConnection(OdbcEnv* env, std::function<void()> thrower)
        : OdbcConnection(env), thrower(std::move(thrower))
    {
    }
    // Takes the place of the step that attaches to the server, after sqlConnect has dealt with its
    // arguments. The return is reached only when the stored function does not throw.
    SQLRETURN connect(const char*, const char*, const char*, const char*, const char*,
                      const char*) override
    {
        thrower();
        return SQL_SUCCESS;
    }
    std::function<void()> thrower;
};

}  // namespace

TEST_F(OdbcConnectionTest, NothingThrownCrossesTheInterface)
{
    // Three kinds of exception need three ways of catching: bad_alloc gives the memory state
    // HY001, another standard exception gives HY000, and an int, which has no common base class,
    // is caught only by a catch-all.
    struct Case {
        std::function<void()> thrower;
        const char* state;
    };
    const Case cases[] = {
        {[] { throw std::bad_alloc(); }, "HY001"},
        {[] { throw std::runtime_error("broken"); }, "HY000"},
        {[] { throw 42; }, "HY000"},
    };
    for (const Case& c : cases) {
        // A fresh handle for each case, so records from the previous exception cannot mix in. It
        // is destroyed at the end of the pass, before TearDown.
        ThrowingConnection connection(env.get(), c.thrower);
        // The call goes through the exported function because that is the boundary to C callers,
        // which cannot handle C++ exceptions. One that got through would end the test as a
        // failure.
        EXPECT_EQ(SQL_ERROR, SQLConnect(asHandle(&connection), const_cast<SQLCHAR*>(text("beta")),
                                        SQL_NTS, nullptr, 0, nullptr, 0));
        EXPECT_EQ(States{c.state}, states(connection));
    }
}
