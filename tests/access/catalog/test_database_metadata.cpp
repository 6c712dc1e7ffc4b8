// The database metadata of a connection (answers from the settings and the server's version,
// fixed answers, operations not offered) and the three database information reports, through
// the test client library.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/AttachTestSupport.h"
#include "access/connection/Attachment.h"
#include "access/Factories.h"
#include "access/connection/IscConnection.h"
#include "access/catalog/IscDatabaseInfo.h"
#include "access/catalog/IscDatabaseMetaData.h"

using namespace MorvexLibrary;
using namespace attachtest;

namespace {

// Every test opens this one path. The server name and page size checked later come from the test
// client's answers, not from a database on disk.
const char databasePath[] = "/data/ref.db";
// Buffers are filled with this value before a call, so a byte that still holds it afterwards was
// not written. As the top byte of a signed 64-bit number it makes the number negative, which lets
// a check for a positive value prove that a counter was stored.
constexpr unsigned char pattern = 0xAB;

// One cluster of an information reply: item, 2-byte little-endian length, value bytes.
Bytes cluster(int item, const Bytes& value)
{
    // The length is split by hand, low byte first, whatever the byte order of the machine. A
    // 300-byte value gives 0x2C, 0x01. The value must stay below 65536 bytes because the casts
    // drop the higher bits.
    Bytes out{static_cast<unsigned char>(item), static_cast<unsigned char>(value.size()),
              static_cast<unsigned char>(value.size() >> 8)};
    out.insert(out.end(), value.begin(), value.end());
    return out;
}

// Gives the lowest length bytes of the value, so a value too wide for its length is cut to its low
// part. The length must not exceed 8, since a shift by 64 bits is undefined.
Bytes littleEndian(long long value, int length)
{
    Bytes bytes;
    // The value becomes unsigned before the shift, so negative numbers give their two's complement
    // bytes: -1 in four bytes is FF FF FF FF, and -2 in two bytes is FE FF. 200 in one byte is C8,
    // which a signed reader takes as -56.
    for (int i = 0; i < length; ++i)
        bytes.push_back(
            static_cast<unsigned char>(static_cast<unsigned long long>(value) >> (8 * i)));
    return bytes;
}

// Strings clusters together with bare one-byte items such as isc_info_end, which have no length
// field and so cannot be made by cluster().
Bytes joined(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// The answer of a server that does not know the item.
Bytes unknownItem(int item)
{
    // The value of the error cluster is the refused item followed by a four-byte code. Its length
    // field is therefore 5 and the whole cluster takes 8 bytes, which a reader has to skip as a
    // unit to find the next item.
    Bytes value{static_cast<unsigned char>(item)};
    Bytes code = littleEndian(isc_infunk, 4);
    value.insert(value.end(), code.begin(), code.end());
    return cluster(isc_info_error, value);
}

// Builds the value of a version item: a leading 1, one length byte, then the text without its NUL.
// The single length byte limits the text to 255 characters.
Bytes versionData(const char* text)
{
    size_t length = strlen(text);
    Bytes data(2 + length);
    data[0] = 1;
    data[1] = static_cast<unsigned char>(length);
    memcpy(data.data() + 2, text, length);
    return data;
}

// The connection under test with its metadata; ended at the end of the test.
class MetaDataTest : public ::testing::Test {
protected:
    // Declared before the connection, so it is constructed first and destroyed last: the
    // connection is created after the reset object exists, and the destructor below releases the
    // connection while that object is still alive.
    testclient::TestClientReset reset{client()};
    // Kept as the concrete type because the tests read databaseHandle and metaData directly.
    // Several tests replace the pointer, and the destructor releases whichever connection it holds
    // at the end.
    IscConnection* connection = static_cast<IscConnection*>(createConnection());

    ~MetaDataTest() override
    {
        if (connection)
            connection->release();
    }

    // Opens the current connection and hands back its metadata object. The connection owns that
    // object, so the pointer must not be deleted and is dead once the connection is released.
    IscDatabaseMetaData* open(const std::vector<Setting>& settings = {{"user", "SYSDBA"}})
    {
        Props props(settings);
        connection->openDatabase(databasePath, props);
        return static_cast<IscDatabaseMetaData*>(connection->getMetaData());
    }

    // A fresh connection for one case of a table.
    IscDatabaseMetaData* reopen(const std::vector<Setting>& settings)
    {
        // The old connection goes first, while the client still has the state it was opened with.
        // Metadata pointers from the case before are invalid from here on. Resetting also restarts
        // the call counts, so each case finds its calls under the same numbers.
        connection->release();
        client().tc_reset();
        connection = static_cast<IscConnection*>(createConnection());
        return open(settings);
    }

    // The reply the next isc_database_info call answers with.
    void nextReply(const Bytes& reply)
    {
        // Replies are tied to a call number, here the number of calls made so far plus one. Script
        // the reply after opening and directly before the call under test, because another
        // isc_database_info call in between would consume it. A failed assertion leaves this
        // helper but not the test that called it.
        ASSERT_EQ(client().tc_script_reply("isc_database_info", calls("isc_database_info") + 1,
                                           reply.data(), static_cast<int>(reply.size())),
                  0);
    }
    void nextCallFails(ISC_STATUS code)
    {
        // Addresses the next call by number in the same way as nextReply(), so it too belongs
        // after open() and directly before the request that is to fail.
        ASSERT_EQ(client().tc_fail_call("isc_database_info", calls("isc_database_info") + 1,
                                        code),
                  0);
    }
};

// A text report read into a pattern-filled buffer.
struct TextReport {
    // readReport() presets this to 99, a value no test expects from a report, so a result can only
    // match if the call returned it.
    int result;
    short length;
    // Larger than the length told to the report, so that bytes written past the stated end land in
    // the pattern and can be seen.
    std::vector<unsigned char> buffer;

    // The text up to the NUL, or the whole buffer when there is none.
    std::string text() const
    {
        // Searching for the NUL instead of relying on it keeps the read inside the vector even
        // when a report leaves the text unterminated.
        auto end = std::find(buffer.begin(), buffer.end(), 0);
        return std::string(buffer.begin(), end);
    }
};

using ReportFunction = int (DatabaseMetaData::*)(void*, int, short*);

// Calls either text report through a member pointer, so the same checks serve both. The stated
// bufferLength must not exceed room; the bytes between the two act as a guard zone.
TextReport readReport(DatabaseMetaData* metaData, ReportFunction report, int bufferLength,
                      int room = 300)
{
    // Result and length start at values the reports are not expected to give, so an output that is
    // left unset fails the comparison.
    TextReport out{99, static_cast<short>(0x5A5A), std::vector<unsigned char>(room, pattern)};
    out.result = (metaData->*report)(out.buffer.data(), bufferLength, &out.length);
    return out;
}

// Copies the eight bytes out instead of casting the pointer, which avoids alignment and aliasing
// trouble. The number is read in the machine's own byte order, and the buffer must hold at least
// index * 8 + 8 bytes.
int64_t counterAt(const std::vector<unsigned char>& buffer, int index)
{
    int64_t value;
    memcpy(&value, buffer.data() + index * 8, sizeof(value));
    return value;
}

}  // namespace

// The metadata object

TEST_F(MetaDataTest, TheConnectionMakesOneMetaDataObjectAndDeletesIt)
{
    open();
    DatabaseMetaData* first = connection->getMetaData();
    ASSERT_NE(first, nullptr);
    // A second request must return the same pointer. Callers may therefore keep it for the life of
    // the connection, and a new object per call would break them.
    EXPECT_EQ(connection->getMetaData(), first);
    EXPECT_EQ(static_cast<IscDatabaseMetaData*>(first)->connection, connection);
    EXPECT_EQ(connection->metaData, first);
    // The clone is a new connection: its metadata is its own.
    Connection* copy = connection->clone();
    EXPECT_NE(copy->getMetaData(), first);
    copy->release();  // deleting the clone's metadata must not touch this connection's
    EXPECT_EQ(connection->getMetaData()->objectVersion(), 1);
}

TEST_F(MetaDataTest, AnUnopenedConnectionAnswersOnlyTheFixedQuestions)
{
    // The metadata object exists before the connection is opened, so a caller can ask for the
    // driver version without a server.
    DatabaseMetaData* metaData = connection->getMetaData();
    ASSERT_NE(metaData, nullptr);
    EXPECT_STREQ(metaData->getDriverVersion(), "02.00.0154");
    metaData->LockThread();  // nothing to lock, and no failure
    metaData->UnLockThread();
    // Each call is wrapped in a lambda so that it runs inside expectSqlError() and not while the
    // table is built. The user name belongs here as well: although it comes from the settings, it
    // is refused until the connection is open. The reports get null arguments since the state
    // error must come before any output.
    std::vector<std::pair<const char*, std::function<void()>>> needsServer = {
        {"getIdentifierQuoteString", [&] { metaData->getIdentifierQuoteString(); }},
        {"getDatabaseProductName", [&] { metaData->getDatabaseProductName(); }},
        {"getUserName", [&] { metaData->getUserName(); }},
        {"getDatabaseServerName", [&] { metaData->getDatabaseServerName(); }},
        {"getSqlStrPageSizeBd", [&] { metaData->getSqlStrPageSizeBd(nullptr, 0, nullptr); }},
        {"getStrStatInfoBd", [&] { metaData->getStrStatInfoBd(nullptr, 0, nullptr); }},
    };
    for (auto& operation : needsServer) {
        SQLError error = expectSqlError(operation.second);
        EXPECT_EQ(error.getSqlcode(), STATE_ERROR) << operation.first;
    }
}

// Answers from the settings

TEST_F(MetaDataTest, QuotingAndCaseRulesFollowDialectAndSettings)
{
    // The quote is a real quote character only with dialect 3, which is also the default, and a
    // quoted setting starting with an upper-case Y: "Yes" counts, "y" does not. A single blank
    // means that quoting is not supported. mixedCaseQuoted is true exactly when the quote is a
    // blank, while upperCase depends on sensitive alone.
    struct Case {
        const char* what;
        std::vector<Setting> settings;
        const char* quote;
        bool mixedCaseQuoted;
        bool upperCase;
    } cases[] = {
        {"defaults: dialect 3, nothing quoted", {}, " ", true, true},
        {"dialect 3 quoted", {{"dialect", "3"}, {"quoted", "Y"}}, "\"", false, true},
        {"dialect 1 quoted", {{"dialect", "1"}, {"quoted", "Y"}}, " ", true, true},
        {"quoted needs an upper-case Y", {{"quoted", "y"}}, " ", true, true},
        {"quoted Yes", {{"quoted", "Yes"}}, "\"", false, true},
        {"sensitive", {{"sensitive", "Y"}}, " ", true, false},
        {"quoted and sensitive", {{"quoted", "Y"}, {"sensitive", "Y"}}, "\"", false, false},
        {"dialect 1 sensitive", {{"dialect", "1"}, {"sensitive", "Y"}}, " ", true, false},
        {"autoQuoted changes no answer", {{"autoQuoted", "Y"}}, " ", true, true},
        {"autoQuoted with quoted", {{"autoQuoted", "Y"}, {"quoted", "Y"}}, "\"", false, true},
    };
    for (const Case& c : cases) {
        // The table row is const, so the user is added to a copy. The rows themselves then list
        // just the settings that matter to the case.
        std::vector<Setting> settings = c.settings;
        settings.push_back({"user", "SYSDBA"});
        DatabaseMetaData* metaData = reopen(settings);
        EXPECT_STREQ(metaData->getIdentifierQuoteString(), c.quote) << c.what;
        EXPECT_EQ(metaData->storesMixedCaseQuotedIdentifiers(), c.mixedCaseQuoted) << c.what;
        EXPECT_EQ(metaData->storesUpperCaseIdentifiers(), c.upperCase) << c.what;
        // These stay fixed whatever the settings.
        EXPECT_FALSE(metaData->storesUpperCaseQuotedIdentifiers()) << c.what;
        EXPECT_FALSE(metaData->storesMixedCaseIdentifiers()) << c.what;
        EXPECT_TRUE(metaData->supportsMixedCaseQuotedIdentifiers()) << c.what;
    }
}

TEST_F(MetaDataTest, SchemaModeAndLockTimeoutFollowTheSettings)
{
    // Each row varies two independent settings at once. "12" gives mode 1, so the value is not
    // read as the number twelve, and "3" falls back to 0. The term is "schema" for modes 1 and 2
    // and empty for mode 0. A timeout that is empty or not a number gives 0.
    struct Case {
        const char* useSchema;  // null: not given
        int mode;
        const char* term;
        const char* lockTimeout;
        int timeout;
    } cases[] = {
        {nullptr, 0, "", nullptr, 0},     {"0", 0, "", "0", 0},
        {"1", 1, "schema", "30", 30},     {"2", 2, "schema", "300", 300},
        {"3", 0, "", "", 0},              {"12", 1, "schema", "x", 0},
    };
    for (const auto& c : cases) {
        std::vector<Setting> settings = {{"user", "SYSDBA"}};
        // Null leaves the setting out altogether, which is a different case from passing an empty
        // string.
        if (c.useSchema)
            settings.push_back({"useSchema", c.useSchema});
        if (c.lockTimeout)
            settings.push_back({"useLockTimeout", c.lockTimeout});
        IscDatabaseMetaData* metaData = reopen(settings);
        std::string what = std::string("useSchema ") + (c.useSchema ? c.useSchema : "absent");
        EXPECT_EQ(metaData->getUseSchemaIdentifier(), c.mode) << what;
        EXPECT_STREQ(metaData->getSchemaTerm(), c.term) << what;
        EXPECT_EQ(metaData->getUseLockTimeoutWaitTransactions(), c.timeout) << what;
    }
}

TEST_F(MetaDataTest, UserIdentityAndDataSource)
{
    // The administrator is recognised in either case, yet the name comes back as it was typed.
    // With a role, the access text is the role in upper case, so "Reader" becomes "READER" with
    // type 13. Without one it is the user name unchanged, with type 8. The administrator has an
    // empty access text and type 0.
    struct Case {
        const char* what;
        std::vector<Setting> settings;
        const char* userName;
        const char* access;
        int type;
        bool admin;
    } cases[] = {
        {"administrator", {{"user", "SYSDBA"}, {"dsn", "Books"}}, "SYSDBA", "", 0, true},
        {"administrator in lower case", {{"user", "sysdba"}}, "sysdba", "", 0, true},
        {"user with a role", {{"user", "bob"}, {"role", "Reader"}}, "bob", "READER", 13, false},
        {"other user", {{"user", "bob"}}, "bob", "bob", 8, false},
    };
    for (const Case& c : cases) {
        IscDatabaseMetaData* metaData = reopen(c.settings);
        EXPECT_STREQ(metaData->getUserName(), c.userName) << c.what;
        EXPECT_STREQ(metaData->getUserAccess(), c.access) << c.what;
        EXPECT_EQ(metaData->getUserType(), c.type) << c.what;
        EXPECT_EQ(metaData->allTablesAreSelectable(), c.admin) << c.what;
        EXPECT_EQ(metaData->allProceduresAreCallable(), c.admin) << c.what;
    }
    // The dsn is checked in both directions: given, it comes back unchanged, and left out, it is
    // an empty string and not null.
    IscDatabaseMetaData* metaData = reopen({{"user", "SYSDBA"}, {"dsn", "Books"}});
    EXPECT_STREQ(metaData->getDSN(), "Books");
    metaData = reopen({{"user", "SYSDBA"}});
    EXPECT_STREQ(metaData->getDSN(), "");
}

TEST_F(MetaDataTest, ProductNameAndVersionComeFromTheServerVersion)
{
    // The version is built from item 12. "LI-V6.3.11.33637 Quenmora 3.0" gives 06 and 03, then the
    // fourth number, then the prefix and the rest of the text; the third number, 11, is dropped.
    // The fourth number is padded to four digits, so 5 becomes 0005 while 33637 keeps its five.
    // Without a name in the text the product is "Interbase" and the version ends in a blank.
    struct Case {
        const char* what;
        const char* numbersText;  // item 103; null: the server does not know it
        const char* versionText;  // item 12
        const char* name;
        const char* version;
    } cases[] = {
        {"recorded server", "LI-V3.0.11.33637 Quenmora 3.0", "LI-V6.3.11.33637 Quenmora 3.0",
         "Quenmora", "06.03.33637 LI-V Quenmora 3.0"},
        {"version 2 server", "WI-V2.5.9.27139 Quenmora 2.5", "WI-V6.3.9.27139 Quenmora 2.5",
         "Quenmora", "06.03.27139 WI-V Quenmora 2.5"},
        {"older server without item 103", nullptr, "LI-V6.0.1.5 InterBase", "InterBase",
         "06.00.0005 LI-V InterBase"},
        {"version text without a name", nullptr, "CD-V6.1.2.7", "Interbase", "06.01.0007 CD-V "},
    };
    for (const Case& c : cases) {
        // reopen() does not fit here because it resets and opens in one step. The version items
        // have to be set between the two: after the reset, so that they are not lost, and before
        // the opening, so that the connection finds them.
        connection->release();
        connection = static_cast<IscConnection*>(createConnection());
        client().tc_reset();
        if (c.numbersText) {
            Bytes data = versionData(c.numbersText);
            client().tc_set_info_item(isc_info_qm_server_version, data.data(),
                                      static_cast<int>(data.size()));
        } else {
            // A null pointer with length -1 makes the client treat the item as unknown, which is
            // not the same as an item with an empty value.
            client().tc_set_info_item(isc_info_qm_server_version, nullptr, -1);
        }
        Bytes data = versionData(c.versionText);
        client().tc_set_info_item(isc_info_isc_version, data.data(), static_cast<int>(data.size()));
        DatabaseMetaData* metaData = open();
        EXPECT_STREQ(metaData->getDatabaseProductName(), c.name) << c.what;
        EXPECT_STREQ(metaData->getDatabaseProductVersion(), c.version) << c.what;
    }
}

TEST_F(MetaDataTest, ServerNameAndPageSize)
{
    DatabaseMetaData* metaData = open();
    // Both values are the test client's default answers. The second half of the test replaces
    // them, to show that they come from the server and are not constants of the driver.
    EXPECT_STREQ(metaData->getDatabaseServerName(), "host1");
    EXPECT_EQ(metaData->getDatabasePageSize(), 8192);

    // A database id without a site name: the local host name.
    connection->release();
    connection = static_cast<IscConnection*>(createConnection());
    client().tc_reset();
    // The 4 is the length of the path "a.db", and the last 0 is the length of a site name that is
    // empty.
    Bytes id{2, 4, 'a', '.', 'd', 'b', 0};
    client().tc_set_info_item(isc_info_db_id, id.data(), static_cast<int>(id.size()));
    Bytes pageSize = littleEndian(4096, 4);
    client().tc_set_info_item(isc_info_page_size, pageSize.data(), 4);
    metaData = open();
    // Zero-filled, with one byte held back from gethostname(), so the name ends in a NUL even when
    // it is cut to fit.
    char host[256] = {};
    ASSERT_EQ(gethostname(host, sizeof(host) - 1), 0);
    EXPECT_STREQ(metaData->getDatabaseServerName(), host);
    EXPECT_EQ(metaData->getDatabasePageSize(), 4096);
}

// Fixed answers

TEST_F(MetaDataTest, FixedAnswers)
{
    // The answers are all taken from an opened connection with default settings. The tables below
    // pair each one with its name so that a failure says which method it was.
    DatabaseMetaData* m = open();
    const std::vector<std::pair<const char*, bool>> flags = {
        {"nullsAreSortedAtEnd", m->nullsAreSortedAtEnd()},
        {"nullPlusNonNullIsNull", m->nullPlusNonNullIsNull()},
        {"supportsANSI92FullSQL", m->supportsANSI92FullSQL()},
        {"supportsANSI92EntryLevelSQL", m->supportsANSI92EntryLevelSQL()},
        {"supportsCoreSQLGrammar", m->supportsCoreSQLGrammar()},
        {"supportsLikeEscapeClause", m->supportsLikeEscapeClause()},
        {"supportsOpenCursorsAcrossCommit", m->supportsOpenCursorsAcrossCommit()},
        {"supportsOpenCursorsAcrossRollback", m->supportsOpenCursorsAcrossRollback()},
        {"supportsStoredProcedures", m->supportsStoredProcedures()},
        {"supportsConvert()", m->supportsConvert()},
        {"ownUpdatesAreVisible", m->ownUpdatesAreVisible(1005)},
        {"supportsStatementMetaData", m->supportsStatementMetaData()},
        {"isCatalogAtStart", m->isCatalogAtStart()},
    };
    for (const auto& flag : flags)
        EXPECT_TRUE(flag.second) << flag.first;
    const std::vector<std::pair<const char*, bool>> noFlags = {
        {"isReadOnly", m->isReadOnly()},
        {"supportsANSI92IntermediateSQL", m->supportsANSI92IntermediateSQL()},
        {"supportsExtendedSQLGrammar", m->supportsExtendedSQLGrammar()},
        {"supportsExpressionsInOrderBy", m->supportsExpressionsInOrderBy()},
        {"supportsMultipleResultSets", m->supportsMultipleResultSets()},
        {"nullsAreSortedLow", m->nullsAreSortedLow()},
        {"nullsAreSortedAtStart", m->nullsAreSortedAtStart()},
        {"storesLowerCaseIdentifiers", m->storesLowerCaseIdentifiers()},
        {"supportsSchemasInDataManipulation", m->supportsSchemasInDataManipulation()},
        {"supportsCatalogsInDataManipulation", m->supportsCatalogsInDataManipulation()},
        {"doesMaxRowSizeIncludeBlobs", m->doesMaxRowSizeIncludeBlobs()},
        {"othersUpdatesAreVisible", m->othersUpdatesAreVisible(1005)},
        {"updatesAreDetected", m->updatesAreDetected(1005)},
        {"supportsBatchUpdates", m->supportsBatchUpdates()},
    };
    for (const auto& flag : noFlags)
        EXPECT_FALSE(flag.second) << flag.first;
    // This table and the answers array below are matched by position. A new entry must go into
    // both at the same index, because the loop runs over this table's size and would otherwise
    // compare the wrong pair or read past the array.
    const std::vector<std::pair<const char*, int>> numbers = {
        {"getDriverMajorVersion", 2},  {"getDriverMinorVersion", 0},
        {"getMaxColumnNameLength", 31}, {"getMaxTableNameLength", 31},
        {"getMaxColumnsInIndex", 16},  {"getMaxColumnsInTable", 32767},
        {"getMaxConnections", 32767},  {"getMaxIndexLength", 250},
        {"getMaxSchemaNameLength", 0}, {"getMaxRowSize", 65535},
        {"getMaxTablesInSelect", 128}, {"getDefaultTransactionIsolation", 2},
    };
    const int answers[] = {m->getDriverMajorVersion(),   m->getDriverMinorVersion(),
                           m->getMaxColumnNameLength(),  m->getMaxTableNameLength(),
                           m->getMaxColumnsInIndex(),    m->getMaxColumnsInTable(),
                           m->getMaxConnections(),       m->getMaxIndexLength(),
                           m->getMaxSchemaNameLength(),  m->getMaxRowSize(),
                           m->getMaxTablesInSelect(),    m->getDefaultTransactionIsolation()};
    for (size_t i = 0; i < numbers.size(); ++i)
        EXPECT_EQ(answers[i], numbers[i].second) << numbers[i].first;

    EXPECT_STREQ(m->getDriverName(), "Morvex");
    EXPECT_STREQ(m->getSearchStringEscape(), "\\");
    EXPECT_STREQ(m->getExtraNameCharacters(), "$");
    EXPECT_STREQ(m->getProcedureTerm(), "procedure");
    EXPECT_STREQ(m->getCatalogTerm(), "");
    EXPECT_STREQ(m->getCatalogSeparator(), "");
    std::string keywords = m->getSQLKeywords();
    // The number of words is the number of commas plus one, which holds because the list has no
    // comma at its end. A keyword added to or taken from the list changes the 86.
    EXPECT_EQ(std::count(keywords.begin(), keywords.end(), ',') + 1, 86);
    EXPECT_EQ(keywords.find(' '), std::string::npos);
    // rfind() limited to position 0 tests whether the text starts with these words, without
    // searching the rest of the list.
    EXPECT_EQ(keywords.rfind("ACTIVE,ADMIN,AFTER,", 0), 0u);
    EXPECT_NE(keywords.find(",RDB$DB_KEY,"), std::string::npos);
    // 21 is the length of the three last words with their commas, 7 + 1 + 5 + 1 + 7. It has to
    // change together with the expected text.
    EXPECT_EQ(keywords.substr(keywords.size() - 21), "WEEKDAY,WHILE,YEARDAY");
}

TEST_F(MetaDataTest, ConversionsAndIsolationLevels)
{
    DatabaseMetaData* m = open();
    // Support belongs to the ordered pair and not to the single codes. 91 and 92 each convert to
    // or from other types but not into each other, and 1, 2 and 93 are refused as conversions to
    // themselves. Codes outside the set, such as 4 and -9, are refused on whichever side they
    // stand.
    struct Case {
        int from, to;
        bool supported;
    } conversions[] = {
        {1, 2, true},    {12, 93, true},  {2, 91, true},   {2, 12, true},   {91, 93, true},
        {92, 1, true},   {93, 92, true},  {93, 93, false}, {1, 1, false},   {2, 2, false},
        {91, 92, false}, {92, 91, false}, {4, 1, false},   {1, 4, false},   {-9, 93, false},
    };
    for (const Case& c : conversions)
        EXPECT_EQ(m->supportsConvert(c.from, c.to), c.supported) << c.from << " to " << c.to;
    // The four levels are separate single-bit values, and a combination is not a level: 3 is 1
    // with 2 and 5 is 1 with 4, and both are refused along with 0, 16 and -1.
    for (int level : {1, 2, 4, 8})
        EXPECT_TRUE(m->supportsTransactionIsolationLevel(level)) << level;
    for (int level : {0, 3, 5, 16, -1})
        EXPECT_FALSE(m->supportsTransactionIsolationLevel(level)) << level;
    // This one returns null instead of throwing, so it stays out of the list of operations that
    // are not offered.
    EXPECT_EQ(m->getMetaDataTypeInfo(nullptr), nullptr);
}

TEST_F(MetaDataTest, OperationsNotOfferedThrowNotYetImplemented)
{
    DatabaseMetaData* m = open();
    // The calls are deferred in lambdas because each one throws; run directly, the first would end
    // the test. The arguments are plausible ones, so the error can't be put down to bad input.
    std::vector<std::pair<const char*, std::function<void()>>> operations = {
        {"getBestRowIdentifier", [&] { m->getBestRowIdentifier("", "", "T", 0, true); }},
        {"getCatalogs", [&] { m->getCatalogs(); }},
        {"getExportedKeys", [&] { m->getExportedKeys("", "", "T"); }},
        {"getImportedKeys", [&] { m->getImportedKeys("", "", "T"); }},
        {"getMaxBinaryLiteralLength", [&] { m->getMaxBinaryLiteralLength(); }},
        {"getMaxCharLiteralLength", [&] { m->getMaxCharLiteralLength(); }},
        {"getMaxColumnsInGroupBy", [&] { m->getMaxColumnsInGroupBy(); }},
        {"getMaxColumnsInOrderBy", [&] { m->getMaxColumnsInOrderBy(); }},
        {"getMaxColumnsInSelect", [&] { m->getMaxColumnsInSelect(); }},
        {"getMaxStatementLength", [&] { m->getMaxStatementLength(); }},
        {"getNumericFunctions", [&] { m->getNumericFunctions(); }},
        {"getObjectPrivileges", [&] { m->getObjectPrivileges("", "", "T", 0); }},
        {"getRoles", [&] { m->getRoles("", "", "R"); }},
        {"getSchemas", [&] { m->getSchemas(); }},
        {"getStringFunctions", [&] { m->getStringFunctions(); }},
        {"getSystemFunctions", [&] { m->getSystemFunctions(); }},
        {"getTableTypes", [&] { m->getTableTypes(); }},
        {"getTimeDateFunctions", [&] { m->getTimeDateFunctions(); }},
        {"getUDTs", [&] { m->getUDTs("", "", "T", nullptr); }},
        {"getURL", [&] { m->getURL(); }},
        {"getUserRoles", [&] { m->getUserRoles("bob"); }},
        {"getUsers", [&] { m->getUsers("", "%"); }},
        {"supportsResultSetConcurrency", [&] { m->supportsResultSetConcurrency(1003, 1007); }},
    };
    for (auto& operation : operations) {
        SQLError error = expectSqlError(operation.second);
        EXPECT_EQ(error.getSqlcode(), NOT_IMPLEMENTED) << operation.first;
        EXPECT_STREQ(error.getText(), "not yet implemented") << operation.first;
    }
    // Nothing was prepared on the server, so the operations are refused before any catalog query
    // starts.
    EXPECT_EQ(calls("isc_dsql_prepare"), 0);
}

// Information type 180: the page-size report

TEST_F(MetaDataTest, PageSizeReportOfTheRecordedServer)
{
    DatabaseMetaData* metaData = open();
    // The text is 9 + 1 + 4 + 1 = 15 characters including the newline. The reported length leaves
    // out the NUL, which sits at index 15, so index 16 is the first byte that must keep the
    // pattern.
    TextReport report = readReport(metaData, &DatabaseMetaData::getSqlStrPageSizeBd, 100);
    EXPECT_EQ(report.result, 0);
    EXPECT_EQ(report.text(), "PAGE_SIZE 8192\n");
    EXPECT_EQ(report.length, 15);
    EXPECT_EQ(report.buffer[16], pattern);  // nothing after the NUL
    // Opening the connection asks for database information too, so the report's own request is
    // looked up as number 2. A change in how many such calls opening makes shifts this number,
    // here and in the other tests that use it.
    int call = callIndex("isc_database_info", 2);
    EXPECT_EQ(client().callBlock(call, 0), (Bytes{0x0e, 0x01}));
    // The report offers the server a 256-byte reply buffer whatever the size of the caller's
    // buffer, which is why a reply can be truncated even when the caller has room.
    EXPECT_EQ(client().tc_call_number(call, 1), 256);
    EXPECT_EQ(client().call(call).db_in, connection->databaseHandle);
}

TEST_F(MetaDataTest, TextReportsStayInsideTheBuffer)
{
    DatabaseMetaData* metaData = open();
    const std::string full = "PAGE_SIZE 8192\n";
    // The sizes surround the limits. 0 writes nothing, 1 has room for the NUL alone, 15 loses the
    // newline, and 16 is the first size that holds all 15 characters and the NUL.
    for (int bufferLength : {0, 1, 2, 10, 15, 16, 17, 256}) {
        TextReport report = readReport(metaData, &DatabaseMetaData::getSqlStrPageSizeBd,
                                       bufferLength);
        EXPECT_EQ(report.result, 0) << bufferLength;
        // The length is that of the whole text even when it was cut, so a caller can tell from it
        // how large a buffer the full report needs.
        EXPECT_EQ(report.length, 15) << bufferLength;
        size_t kept = bufferLength > 0 ? std::min<size_t>(bufferLength - 1, full.size()) : 0;
        for (size_t i = 0; i < kept; ++i)
            EXPECT_EQ(report.buffer[i], static_cast<unsigned char>(full[i])) << bufferLength;
        // The NUL counts as written, and from this index on the pattern must be intact. A size of
        // 0 has no room even for the NUL, so the check then starts at the first byte.
        size_t written = bufferLength > 0 ? kept + 1 : 0;
        if (bufferLength > 0) {
            EXPECT_EQ(report.buffer[kept], 0) << bufferLength;
        }
        for (size_t i = written; i < report.buffer.size(); ++i)
            ASSERT_EQ(report.buffer[i], pattern) << bufferLength << " at " << i;
    }
    // A null buffer still gives the length; a null length pointer still gives the text.
    short length = 0;
    EXPECT_EQ(metaData->getSqlStrPageSizeBd(nullptr, 100, &length), 0);
    EXPECT_EQ(length, 15);
    char text[32];
    // The default answer gives this report no values, so the text is empty. The array is not
    // initialised, which makes the comparison below depend on the report storing the NUL.
    EXPECT_EQ(metaData->getSqlStrWalInfoBd(text, sizeof(text), nullptr), 0);
    EXPECT_STREQ(text, "");
}

// Information type 181: the write-ahead-log report

TEST_F(MetaDataTest, WriteAheadLogReportShapes)
{
    const Bytes end{isc_info_end};
    // Items 38, 39, 47 and 40 are shown as NUM_LOG_BUFFERS, LOG_BUFFER_SIZE,
    // GROUP_COMMIT_WAIT_TIME and CHECK_POINT_LENGTH, in the order of the reply. The first one
    // shown gets "  SET " in front and each later one is preceded by a comma, a blank and a
    // newline. Items without a value, error clusters and foreign items leave no trace, so a report
    // with nothing to show is empty and has no "  SET ".
    struct Case {
        const char* what;
        Bytes reply;  // empty: the test client's default answer
        const char* text;
    } cases[] = {
        {"recorded server: every item without a value", {}, ""},
        {"all four answered",
         joined({cluster(38, littleEndian(4, 4)), cluster(39, littleEndian(8192, 4)),
                 cluster(47, littleEndian(100, 4)), cluster(40, littleEndian(-1, 4)), end}),
         "  SET NUM_LOG_BUFFERS = 4, \nLOG_BUFFER_SIZE = 8192, \n"
         "GROUP_COMMIT_WAIT_TIME = 100, \nCHECK_POINT_LENGTH = -1"},
        {"server order is kept",
         joined({cluster(40, littleEndian(7, 2)), cluster(38, littleEndian(3, 1)), end}),
         "  SET CHECK_POINT_LENGTH = 7, \nNUM_LOG_BUFFERS = 3"},
        {"one answered", joined({cluster(39, littleEndian(16384, 4)), end}),
         "  SET LOG_BUFFER_SIZE = 16384"},
        {"an error cluster adds nothing and the rest still shows",
         joined({unknownItem(38), cluster(39, littleEndian(512, 4)), unknownItem(47),
                 cluster(40, littleEndian(60, 4)), end}),
         "  SET LOG_BUFFER_SIZE = 512, \nCHECK_POINT_LENGTH = 60"},
        {"none known", joined({unknownItem(38), unknownItem(39), unknownItem(47),
                               unknownItem(40), end}),
         ""},
        {"other items add nothing",
         joined({cluster(isc_info_reads, littleEndian(5, 4)), cluster(38, littleEndian(2, 4)),
                 end}),
         "  SET NUM_LOG_BUFFERS = 2"},
        {"stops at isc_info_truncated",
         joined({cluster(38, littleEndian(2, 4)), Bytes{isc_info_truncated},
                 cluster(39, littleEndian(9, 4)), end}),
         "  SET NUM_LOG_BUFFERS = 2"},
        {"a length past the reply ends the walk",
         joined({cluster(38, littleEndian(2, 4)), Bytes{39, 0xff, 0x7f, 1, 2}}),
         "  SET NUM_LOG_BUFFERS = 2"},
        {"no end item: the walk stops at the buffer's end", cluster(38, littleEndian(6, 4)),
         "  SET NUM_LOG_BUFFERS = 6"},
    };
    for (const Case& c : cases) {
        DatabaseMetaData* metaData = reopen({{"user", "SYSDBA"}});
        // An empty reply stands for the client's default answer, so nothing is scripted for that
        // row. Scripting has to follow reopen(), which resets the client and makes an information
        // call of its own.
        if (!c.reply.empty())
            nextReply(c.reply);
        TextReport report = readReport(metaData, &DatabaseMetaData::getSqlStrWalInfoBd, 256);
        EXPECT_EQ(report.result, 0) << c.what;
        EXPECT_EQ(report.text(), c.text) << c.what;
        EXPECT_EQ(report.length, static_cast<short>(strlen(c.text))) << c.what;
        // The four items are requested in the same order for each case and closed with the end
        // item, whatever order the scripted reply then uses.
        EXPECT_EQ(callBlock("isc_database_info", 2), (Bytes{0x26, 0x27, 0x2f, 0x28, 0x01}))
            << c.what;
    }
}

TEST_F(MetaDataTest, ALongReportIsCutButGivesItsWholeLength)
{
    DatabaseMetaData* metaData = open();
    nextReply(joined({cluster(38, littleEndian(4, 4)), cluster(39, littleEndian(8192, 4)),
                      Bytes{isc_info_end}}));
    // The full text has 50 characters: 25 for "  SET NUM_LOG_BUFFERS = 4", 3 for the separator and
    // 22 for the second setting.
    const std::string full = "  SET NUM_LOG_BUFFERS = 4, \nLOG_BUFFER_SIZE = 8192";
    TextReport report = readReport(metaData, &DatabaseMetaData::getSqlStrWalInfoBd, 20);
    EXPECT_EQ(report.result, 0);
    // A size of 20 keeps 19 characters, up to "  SET NUM_LOG_BUFFE", and puts the NUL at index 19.
    // The cut falls wherever the space ends, even inside a name.
    EXPECT_EQ(report.text(), full.substr(0, 19));
    EXPECT_EQ(report.length, static_cast<short>(full.size()));
    EXPECT_EQ(report.buffer[20], pattern);
}

TEST_F(MetaDataTest, FailedOrTruncatedTextReports)
{
    DatabaseMetaData* metaData = open();
    // Both text reports handle failure alike: they return -1 and leave an empty, terminated text
    // with length 0, without throwing. The statistics report behaves differently and raises an
    // SQLError.
    for (ReportFunction report :
         {&DatabaseMetaData::getSqlStrPageSizeBd, &DatabaseMetaData::getSqlStrWalInfoBd}) {
        nextCallFails(isc_bad_db_handle);
        TextReport failed = readReport(metaData, report, 64);
        EXPECT_EQ(failed.result, -1);
        EXPECT_EQ(failed.length, 0);
        EXPECT_EQ(failed.buffer[0], 0);
        EXPECT_EQ(failed.buffer[1], pattern);

        // A reply longer than the 256-byte buffer comes back as isc_info_truncated and zeros.
        Bytes huge;
        // Each cluster takes 7 bytes, so 40 of them and the end item make 281, safely more than
        // the 256 the reply buffer holds.
        for (int i = 0; i < 40; ++i) {
            Bytes part = cluster(isc_info_page_size, littleEndian(4096, 4));
            huge.insert(huge.end(), part.begin(), part.end());
        }
        huge.push_back(isc_info_end);
        nextReply(huge);
        TextReport truncated = readReport(metaData, report, 64);
        // Truncation does not count as a failure: the result is 0 as after a good call, and the
        // empty text is the sign that nothing could be read.
        EXPECT_EQ(truncated.result, 0);
        EXPECT_EQ(truncated.text(), "");
        EXPECT_EQ(truncated.length, 0);
    }
}

// Information type 182: the statistics record

TEST_F(MetaDataTest, StatisticsOfTheRecordedServer)
{
    DatabaseMetaData* metaData = open();
    std::vector<unsigned char> buffer(100, pattern);
    short length = 0x5A5A;
    // The clock is read before and after the call, so the elapsed value in the record can be
    // checked as lying between the two without knowing it exactly.
    int64_t before = statElapsedNow();
    EXPECT_EQ(metaData->getStrStatInfoBd(buffer.data(), 100, &length), 1);
    int64_t after = statElapsedNow();
    // The record is nine 64-bit numbers, eight counters and the elapsed time, which makes 72
    // bytes. The result of a successful call is 1 here, where the text reports give 0.
    EXPECT_EQ(length, 72);
    // The record has its own order and does not follow the request: items 7, 8, 5, 6, 17, 18, 15
    // and 14 fill positions 0 to 7.
    const int64_t expected[] = {4774, 637, 121, 152, 20589424, 20685872, 2048, 8192};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(counterAt(buffer, i), expected[i]) << "counter " << i;
    EXPECT_GE(counterAt(buffer, 8), before);
    EXPECT_LE(counterAt(buffer, 8), after);
    for (size_t i = 72; i < buffer.size(); ++i)
        ASSERT_EQ(buffer[i], pattern) << i;

    int call = callIndex("isc_database_info", 2);
    EXPECT_EQ(client().callBlock(call, 0),
              (Bytes{0x05, 0x06, 0x07, 0x08, 0x0e, 0x0f, 0x11, 0x12}));
    // The request is exactly the eight item bytes. Unlike the requests of the text reports, it
    // carries no end item.
    EXPECT_EQ(client().tc_call_number(call, 0), 8);
    EXPECT_EQ(client().tc_call_number(call, 1), 256);
}

TEST_F(MetaDataTest, StatisticsElapsedCountsFromItsOrigin)
{
    // 1992-01-28 12:00 UTC is 696600000 seconds after the epoch.
    int64_t now = statElapsedNow();
    int64_t seconds = static_cast<int64_t>(time(nullptr)) - 696600000;
    EXPECT_GE(now / 100, seconds - 2);
    EXPECT_LE(now / 100, seconds + 2);
}

TEST_F(MetaDataTest, StatisticsNeverWriteBeyondTheBuffer)
{
    DatabaseMetaData* metaData = open();
    // The sizes cover an empty buffer, less than one number, exactly one number, an end inside the
    // third number (20 is 8 + 8 + 4), and both sides of the full 72 bytes.
    for (int bufferLength : {0, 1, 8, 20, 71, 72, 73, 200}) {
        std::vector<unsigned char> buffer(256, pattern);
        short length = 0x5A5A;
        EXPECT_EQ(metaData->getStrStatInfoBd(buffer.data(), bufferLength, &length), 1);
        // The length is the number of bytes stored, so a short buffer gives a short length. The
        // text reports differ here, as they give the full length even when cut.
        int written = std::min(bufferLength, 72);
        EXPECT_EQ(length, written) << bufferLength;
        // The first counter can be read back only when all eight of its bytes were stored.
        if (written >= 8) {
            EXPECT_EQ(counterAt(buffer, 0), 4774) << bufferLength;
        }
        for (size_t i = static_cast<size_t>(written); i < buffer.size(); ++i)
            ASSERT_EQ(buffer[i], pattern) << bufferLength << " at " << i;
    }
    short length = 0x5A5A;
    // With a null buffer nothing is stored, so the length is 0 even though 72 bytes were offered,
    // and the call still succeeds.
    EXPECT_EQ(metaData->getStrStatInfoBd(nullptr, 72, &length), 1);
    EXPECT_EQ(length, 0);
    std::vector<unsigned char> buffer(72, pattern);
    EXPECT_EQ(metaData->getStrStatInfoBd(buffer.data(), 72, nullptr), 1);
    EXPECT_EQ(counterAt(buffer, 7), 8192);
}

TEST_F(MetaDataTest, StatisticsReplyShapes)
{
    const Bytes end{isc_info_end};
    // Adds no end item by itself, so a case can place error clusters, a truncation mark or a
    // broken length between or after the counters.
    auto counters = [](std::initializer_list<std::pair<int, Bytes>> items) {
        Bytes out;
        for (const auto& item : items) {
            Bytes part = cluster(item.first, item.second);
            out.insert(out.end(), part.begin(), part.end());
        }
        return out;
    };
    // Each counter is found by its item number, so the order of the reply and gaps in it don't
    // matter. Short values are extended with their sign: 200 in one byte arrives as -56. An error
    // cluster is skipped, but an item that was not asked for stops the walk and leaves the later
    // counters at 0, whereas the write-ahead-log report passes over such items.
    struct Case {
        const char* what;
        Bytes reply;
        int64_t expected[8];  // fetches, marks, reads, writes, current, max, buffers, page size
    } cases[] = {
        {"server without the marks and memory items: those stay 0, nothing else is lost",
         joined({counters({{5, littleEndian(10, 4)}, {6, littleEndian(11, 4)},
                           {7, littleEndian(12, 4)}}),
                 unknownItem(8), counters({{14, littleEndian(4096, 4)}, {15, littleEndian(75, 4)}}),
                 unknownItem(17), unknownItem(18), end}),
         {12, 0, 10, 11, 0, 0, 75, 4096}},
        {"an error cluster after marks keeps marks",
         joined({counters({{8, littleEndian(637, 4)}}), unknownItem(17),
                 counters({{18, littleEndian(99, 4)}}), end}),
         {0, 637, 0, 0, 0, 99, 0, 0}},
        {"eight-byte and short values are widened with their sign",
         joined({counters({{17, littleEndian(5000000000LL, 8)}, {5, littleEndian(-2, 2)},
                           {6, littleEndian(200, 1)}}),
                 end}),
         {0, 0, -2, -56, 5000000000LL, 0, 0, 0}},
        {"an item without a value stays 0",
         joined({counters({{7, Bytes{}}, {8, littleEndian(3, 4)}}), end}),
         {0, 3, 0, 0, 0, 0, 0, 0}},
        {"an unexpected item ends the walk",
         joined({counters({{5, littleEndian(1, 4)}, {isc_info_db_id, Bytes{0, 0}},
                           {6, littleEndian(2, 4)}}),
                 end}),
         {0, 0, 1, 0, 0, 0, 0, 0}},
        {"isc_info_truncated ends the walk",
         joined({counters({{5, littleEndian(1, 4)}}), Bytes{isc_info_truncated, 0, 0},
                 counters({{6, littleEndian(2, 4)}})}),
         {0, 0, 1, 0, 0, 0, 0, 0}},
        {"a length past the reply ends the walk",
         joined({counters({{5, littleEndian(1, 4)}}), Bytes{6, 0xff, 0x7f, 2, 0}}),
         {0, 0, 1, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        DatabaseMetaData* metaData = reopen({{"user", "SYSDBA"}});
        // Scripted after reopen(), since the reset would drop the reply and the call made while
        // opening would use it up.
        nextReply(c.reply);
        // Counters the server leaves out are 0, not what the buffer held.
        std::vector<unsigned char> buffer(72, pattern);
        short length = 0;
        EXPECT_EQ(metaData->getStrStatInfoBd(buffer.data(), 72, &length), 1) << c.what;
        EXPECT_EQ(length, 72) << c.what;
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(counterAt(buffer, i), c.expected[i]) << c.what << ", counter " << i;
        // The elapsed time is stored even when the walk stopped early. The pattern read as a
        // signed number is negative, so a positive value shows that the field was written.
        EXPECT_GT(counterAt(buffer, 8), 0) << c.what;
    }
}

TEST_F(MetaDataTest, AFailedStatisticsRequestIsAnErrorAndWritesNothing)
{
    DatabaseMetaData* metaData = open();
    nextCallFails(isc_bad_db_handle);
    std::vector<unsigned char> buffer(72, pattern);
    short length = 0x5A5A;
    // The failure reaches the caller as an exception carrying the server's code as well as SQL
    // code -904. The length is still set to 0 before it leaves, while the buffer keeps what it
    // held.
    SQLError error =
        expectSqlError([&] { metaData->getStrStatInfoBd(buffer.data(), 72, &length); });
    EXPECT_EQ(error.getQmcode(), isc_bad_db_handle);
    EXPECT_EQ(error.getSqlcode(), -904);
    EXPECT_STREQ(error.getText(), "invalid database handle (no active connection)");
    EXPECT_EQ(length, 0);
    for (unsigned char byte : buffer)
        ASSERT_EQ(byte, pattern);

    // A truncated reply carries no counters: they are 0, the time is still given.
    Bytes huge;
    // Clusters of 7 bytes are added until the size passes 300, which happens at 43 clusters and
    // 301 bytes and is more than the 256-byte reply buffer can take.
    while (huge.size() < 300) {
        Bytes part = cluster(5, littleEndian(1, 4));
        huge.insert(huge.end(), part.begin(), part.end());
    }
    nextReply(huge);
    // The same connection is used again after the failed call. The buffer still holds the pattern
    // from before, so the zeros checked next must have been written by this call.
    EXPECT_EQ(metaData->getStrStatInfoBd(buffer.data(), 72, &length), 1);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(counterAt(buffer, i), 0) << i;
    EXPECT_GT(counterAt(buffer, 8), 0);
}

// The test client library answers the three requests as the recorded server did.

TEST_F(MetaDataTest, TheTestClientAnswersTheReportRequestsAsRecorded)
{
    open();
    // The library's function is called directly, without the driver in between. A difference found
    // here lies in the test client's default answers, on which the tests of the recorded server
    // depend.
    auto databaseInfo = client().entry<isc_database_info_t>("isc_database_info");
    struct Case {
        Bytes request;
        Bytes reply;
    } cases[] = {
        {{0x0e, 0x01}, {0x0e, 0x04, 0x00, 0x00, 0x20, 0x00, 0x00, 0x01}},
        {{0x26, 0x27, 0x2f, 0x28, 0x01},
         {0x26, 0x00, 0x00, 0x27, 0x00, 0x00, 0x2f, 0x00, 0x00, 0x28, 0x00, 0x00, 0x01}},
        {{0x05, 0x06, 0x07, 0x08, 0x0e, 0x0f, 0x11, 0x12},
         {0x05, 0x04, 0x00, 0x79, 0x00, 0x00, 0x00, 0x06, 0x04, 0x00, 0x98, 0x00, 0x00, 0x00,
          0x07, 0x04, 0x00, 0xa6, 0x12, 0x00, 0x00, 0x08, 0x04, 0x00, 0x7d, 0x02, 0x00, 0x00,
          0x0e, 0x04, 0x00, 0x00, 0x20, 0x00, 0x00, 0x0f, 0x04, 0x00, 0x00, 0x08, 0x00, 0x00,
          0x11, 0x04, 0x00, 0x70, 0x2b, 0x3a, 0x01, 0x12, 0x04, 0x00, 0x30, 0xa4, 0x3b, 0x01,
          0x01}},
    };
    for (const Case& c : cases) {
        ISC_STATUS status[ISC_STATUS_LENGTH] = {};
        // The function takes the address of the handle, so it gets a local copy and the
        // connection's own handle cannot be changed by the call.
        isc_db_handle handle = connection->databaseHandle;
        // Filled with a value other than zero, so the zero bytes of a reply have to be written by
        // the client and cannot be left over from the buffer.
        Bytes reply(256, 0xEE);
        ASSERT_EQ(databaseInfo(status, &handle, static_cast<short>(c.request.size()),
                               reinterpret_cast<const char*>(c.request.data()), 256,
                               reinterpret_cast<char*>(reply.data())),
                  0);
        // Compares as many bytes as the recorded reply has. What the client leaves in the rest of
        // the 256 bytes is not part of the check.
        EXPECT_EQ(Bytes(reply.begin(), reply.begin() + static_cast<long>(c.reply.size())),
                  c.reply);
    }
}
