// The connection settings: connection-string keywords, the merge with the data source's section
// of odbc.ini (read through unixODBC's installer library from a temporary directory) and with
// file data sources, the out strings of SQLDriverConnect and SQLBrowseConnect, the file data
// source written with SAVEDSN, and the scrambled password form.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "odbc/handles/OdbcConnection.h"
#include "odbc/handles/OdbcEnv.h"
#include "tests/support/OdbcTestSupport.h"
#include "odbc/handles/SecurityPassword.h"

using namespace TessaleoLibrary;

namespace {

// Written into buffers before a call, so that a byte the driver leaves alone can be told from one
// it writes. It is not zero because a stray terminator would then go unnoticed.
constexpr unsigned char fill = 0xAB;
// The name the out strings report when the connection string gives no Driver of its own.
// SQLBrowseConnect also compares against it: a DRIVER equal to this name counts as no change.
const std::string driverName = "Quenmora/InterBase(r) driver";

// A connection whose attach is recorded instead of reaching a server.
class RecordingConnection : public OdbcConnection {
public:
    using OdbcConnection::OdbcConnection;

    // The values are held as std::string copies, so they stay readable after the pointers given to
    // connect have gone. Building them needs non-null pointers: a setting that was never given has
    // to arrive as an empty string.
    struct Call {
        std::string jdbcDriver, database, user, password, role, charset;
    };

    // The three connect functions end here once the settings are merged, so a recorded call shows
    // what would have been attached with. The call is recorded before the answer is looked at: a
    // refused attach counts in calls too, and an empty calls proves that the driver stopped
    // earlier.
    SQLRETURN connect(const char* jdbcDriverName, const char* database, const char* userName,
                      const char* userPassword, const char* roleName,
                      const char* characterSet) override
    {
        calls.push_back({jdbcDriverName, database, userName, userPassword, roleName,
                         characterSet});
        // Only SQL_ERROR leaves the connection unconnected. Any other answer sets the flag that
        // makes the next connect or browse on the same object fail with 08002.
        if (answer == SQL_ERROR)
            postError("08004", JString("attach refused"));
        else
            connected = true;
        return answer;
    }

    std::vector<Call> calls;
    // Set to SQL_ERROR before the connect to play a server that refuses the attach.
    SQLRETURN answer = SQL_SUCCESS;
};

// A file that can't be opened gives an empty string, not a failure. A test that looks for the
// absence of some text therefore also has to look for text that must be there.
std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The pointer belongs to the string passed in. A temporary argument is good enough for a call in
// the same full expression, but the result must not be kept in a variable past it.
const SQLCHAR* text(const std::string& value)
{
    return reinterpret_cast<const SQLCHAR*>(value.c_str());
}

// Collects the SQLSTATEs in record order. Records are numbered from 1 and the loop has no other
// end than SQL_NO_DATA. Comparing the whole vector checks the number of records along with their
// states.
std::vector<std::string> states(OdbcObject& handle)
{
    std::vector<std::string> out;
    for (int record = 1;; ++record) {
        // Five characters of SQLSTATE and the terminator.
        SQLCHAR state[6] = {};
        if (handle.sqlGetDiagRec(1, record, state, nullptr, nullptr, 0, nullptr) == SQL_NO_DATA)
            return out;
        out.emplace_back(reinterpret_cast<char*>(state));
    }
}

// The same walk as states(), for the message texts. The buffer is cleared for each record, so
// nothing of a longer earlier message can remain behind a shorter one.
std::vector<std::string> messages(OdbcObject& handle)
{
    std::vector<std::string> out;
    for (int record = 1;; ++record) {
        SQLCHAR message[1024] = {};
        if (handle.sqlGetDiagRec(1, record, nullptr, nullptr, message, sizeof message,
                                 nullptr) == SQL_NO_DATA)
            return out;
        out.emplace_back(reinterpret_cast<char*>(message));
    }
}

// The form is copied into a std::string at once, so callers don't depend on the lifetime of the
// object that scramble returns.
std::string scrambled(const char* password)
{
    return CSecurityPassword::scramble(password).getString();
}

}  // namespace

// A temporary ODBC configuration: odbc.ini with a few data sources, named through ODBCSYSINI
// and ODBCINI for unixODBC's installer library and for the environment.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each section serves one question: [shop] has only a database and a user, [sales] moves
        // flags away from their defaults, [defaults] spells the defaults out, [scrambled] holds a
        // scrambled password, and [odd] has values with ';' and braces. Several expected strings
        // below repeat these values, so a change here has to be made there too.
        std::ofstream ini(dir.file("odbc.ini"));
        ini << "[shop]\n"
               "Dbname = /data/sales\n"
               "User = clerk\n"
               "\n"
               "[sales]\n"
               "Description = Sales data\n"
               "Dbname = /data/sales\n"
               "Client = /opt/lib/libqm.so\n"
               "User = clerk\n"
               "Password = stored\n"
               "Role = MANAGER\n"
               "CharacterSet = UTF8\n"
               "ReadOnly = Y\n"
               "NoWait = N\n"
               "Dialect = 1\n"
               "UseSchemaIdentifier = 1\n"
               "LockTimeoutWaitTransactions = 5\n"
               "SafeThread = N\n"
               "QuotedIdentifier = N\n"
               "SensitiveIdentifier = Y\n"
               "AutoQuotedIdentifier = Y\n"
               "\n"
               "[defaults]\n"
               "Dbname = /data/defaults\n"
               "ReadOnly = N\n"
               "Dialect = 3\n"
               "SafeThread = Y\n"
               "QuotedIdentifier = Y\n"
               "SensitiveIdentifier = N\n"
               "\n"
               "[scrambled]\n"
               "Dbname = /data/s\n"
               "Password = "
            << scrambled("s3cret")
            << "\n"
               "\n"
               "[odd]\n"
               "Dbname = /data/a;b}c\n"
               "User = {clerk}\n";
        // Closing flushes the text to disk. The installer library opens the file by its path and
        // would otherwise see a part of it or nothing.
        ini.close();
        // An empty driver list beside odbc.ini, so that the directory named by ODBCSYSINI is
        // complete.
        std::ofstream(dir.file("odbcinst.ini")).close();
        // ODBCSYSINI names a directory and ODBCINI a file, and both lead to the same odbc.ini.
        // With just one of them set, data sources configured on the machine could still be found.
        sysIni = std::make_unique<odbctest::ScopedEnvironment>("ODBCSYSINI", dir.path.c_str());
        userIni =
            std::make_unique<odbctest::ScopedEnvironment>("ODBCINI", dir.file("odbc.ini").c_str());
        // The environment is made after both variables are set, and the connection after the
        // environment it is given.
        env = std::make_unique<OdbcEnv>();
        connection = fresh();
    }

    // Tests with several cases take a new connection for each one: settings stay on the object
    // after a call, and a connected object refuses to connect again. The new connection points to
    // the shared env, so a change of env->odbcVersion affects it.
    std::unique_ptr<RecordingConnection> fresh()
    {
        return std::make_unique<RecordingConnection>(env.get());
    }

    // SQLDriverConnect with an out buffer of `size` bytes; the out string, or "" on failure.
    SQLRETURN driverConnect(RecordingConnection& target, const std::string& in,
                            std::string* out = nullptr, int size = 1024)
    {
        // One zeroed byte more than the driver is told about, so the text ends inside the vector
        // even if the driver fills the size it was given. With a failed connect the buffer stays
        // zero and *out becomes "".
        std::vector<SQLCHAR> buffer(static_cast<size_t>(size) + 1, 0);
        SQLSMALLINT length = 0;
        SQLRETURN answer = target.sqlDriverConnect(nullptr, text(in), SQL_NTS, buffer.data(), size,
                                                   &length, SQL_DRIVER_NOPROMPT);
        if (out)
            *out = reinterpret_cast<char*>(buffer.data());
        return answer;
    }

    SQLRETURN browse(RecordingConnection& target, const std::string& in, std::string& out)
    {
        SQLCHAR buffer[1024] = {};
        // No length the driver reports is negative, so -1 still being there afterwards means that
        // the call wrote no length.
        SQLSMALLINT length = -1;
        SQLRETURN answer =
            target.sqlBrowseConnect(text(in), SQL_NTS, buffer, sizeof buffer, &length);
        // The buffer is far larger than the browse strings here, so the text is complete and its
        // size has to agree with the reported length.
        out = reinterpret_cast<char*>(buffer);
        if (length >= 0) {  // untouched when the call was refused
            EXPECT_EQ(static_cast<SQLSMALLINT>(out.size()), length);
        }
        return answer;
    }

    // A file data source with the given lines below its [ODBC] heading.
    std::string fileDsn(const std::string& name, const std::string& lines)
    {
        std::string path = dir.file(name);
        // The stream is a temporary and closes at the end of this statement, so the file is
        // complete before its path is returned.
        std::ofstream(path) << "[ODBC]\n" << lines;
        return path;
    }

    // The order of these members matters, since they are destroyed from the last to the first: the
    // connection goes before the environment it points to, then the two variables, and the
    // directory goes last.
    odbctest::TemporaryDirectory dir;
    std::unique_ptr<odbctest::ScopedEnvironment> sysIni;
    std::unique_ptr<odbctest::ScopedEnvironment> userIni;
    std::unique_ptr<OdbcEnv> env;
    std::unique_ptr<RecordingConnection> connection;
};

// --- keywords ---

TEST_F(SettingsTest, TextKeywordsSetTheirMembers)
{
    // Names the member that a keyword should fill through a pointer to member, so one loop can
    // check keywords that land in different fields. databaseAccess is checked for each row as
    // well, because some database keywords change it besides storing the path.
    struct Case {
        std::string in;
        JString OdbcConnection::*member;
        std::string expected;
        int databaseAccess;
    };
    // Keywords in pairs are two spellings for one member. Dbname, DbnameAlways and DROP_DB all
    // store a path but set databaseAccess to 0, 1 and 2. A blank at the end of a value is kept, as
    // "Role=a b " shows. The sources named in the DSN and FILEDSN rows don't exist, and still
    // there is neither an error nor a warning.
    const Case cases[] = {
        {"Description=about", &OdbcConnection::description, "about", 0},
        {"DATABASE=/d/1", &OdbcConnection::databaseName, "/d/1", 0},
        {"Dbname=/d/2", &OdbcConnection::databaseName, "/d/2", 0},
        {"DbnameAlways=/d/3", &OdbcConnection::databaseName, "/d/3", 1},
        {"CREATE_DB=/d/4", &OdbcConnection::databaseName, "/d/4", 1},
        {"DROP_DB=/d/5", &OdbcConnection::databaseName, "/d/5", 2},
        {"Client=/lib/c.so", &OdbcConnection::client, "/lib/c.so", 0},
        {"UID=u1", &OdbcConnection::user, "u1", 0},
        {"uid=u2", &OdbcConnection::user, "u2", 0},
        {"User=u3", &OdbcConnection::user, "u3", 0},
        {"PWD=p1", &OdbcConnection::password, "p1", 0},
        {"Password=p2", &OdbcConnection::password, "p2", 0},
        {"Role=R1", &OdbcConnection::role, "R1", 0},
        {"CHARSET=UTF8", &OdbcConnection::charset, "UTF8", 0},
        {"CharacterSet=WIN1252", &OdbcConnection::charset, "WIN1252", 0},
        {"JDBC_DRIVER=J1", &OdbcConnection::jdbcDriver, "J1", 0},
        {"JdbcDriver=J2", &OdbcConnection::jdbcDriver, "J2", 0},
        {"PageSize=8192", &OdbcConnection::pageSize, "8192", 0},
        {"USESCHEMA=1", &OdbcConnection::useSchemaIdentifier, "1", 0},
        {"UseSchemaIdentifier=2", &OdbcConnection::useSchemaIdentifier, "2", 0},
        {"LOCKTIMEOUT=5", &OdbcConnection::lockTimeoutWaitTransactions, "5", 0},
        {"LockTimeoutWaitTransactions=7", &OdbcConnection::lockTimeoutWaitTransactions, "7", 0},
        {"DSN=  nowhere", &OdbcConnection::dsn, "nowhere", 0},  // blanks after '=' dropped
        {"FILEDSN=/no/such.dsn", &OdbcConnection::fileDsn, "/no/such.dsn", 0},
        {"Role=a b ", &OdbcConnection::role, "a b ", 0},
    };
    for (const Case& c : cases) {
        auto target = fresh();
        EXPECT_EQ(SQL_SUCCESS, driverConnect(*target, c.in)) << c.in;
        EXPECT_EQ(c.expected, ((*target).*c.member).getString()) << c.in;
        EXPECT_EQ(c.databaseAccess, target->databaseAccess) << c.in;
        EXPECT_TRUE(states(*target).empty()) << c.in;
    }
}

TEST_F(SettingsTest, FlagKeywordsReadTheirFirstCharacter)
{
    // mask is the expected definedMask, which has one bit for each flag the connection string
    // mentions, whatever value it gives. The merge needs this, because a flag's value alone can't
    // tell "set to its default" from "not given".
    struct Case {
        std::string in;
        int mask;
        // A predicate rather than a value, since some of the flags are bits of optTpb and others
        // are members of their own.
        std::function<bool(const OdbcConnection&)> holds;
    };
    // ReadOnly=N leaves optTpb at 0 and yet sets mask bit 0x01. ReadOnly=Y;NoWait=Y adds up in
    // both: mask 0x01 + 0x02 = 0x03, optTpb 1 + 2 = 3. A value that is neither Y nor N falls back
    // to the default: an empty SafeThread stays on, and AutoQuotedIdentifier=1 stays off.
    const Case cases[] = {
        {"ReadOnly=Y", 0x01, [](auto& c) { return c.optTpb == 1; }},
        {"ReadOnly=Yes", 0x01, [](auto& c) { return c.optTpb == 1; }},
        {"ReadOnly=y", 0x01, [](auto& c) { return c.optTpb == 0; }},  // case-sensitive
        {"ReadOnly=N", 0x01, [](auto& c) { return c.optTpb == 0; }},
        {"NoWait=Y", 0x02, [](auto& c) { return c.optTpb == 2; }},
        {"Dialect=1", 0x04, [](auto& c) { return !c.dialect3; }},
        {"Dialect=3", 0x04, [](auto& c) { return c.dialect3; }},
        {"QUOTED=N", 0x08, [](auto& c) { return !c.quotedIdentifier; }},
        {"QuotedIdentifier=Y", 0x08, [](auto& c) { return c.quotedIdentifier; }},
        {"SENSITIVE=Y", 0x10, [](auto& c) { return c.sensitiveIdentifier; }},
        {"SensitiveIdentifier=N", 0x10, [](auto& c) { return !c.sensitiveIdentifier; }},
        {"AUTOQUOTED=Y", 0x20, [](auto& c) { return c.autoQuotedIdentifier; }},
        {"AutoQuotedIdentifier=1", 0x20, [](auto& c) { return !c.autoQuotedIdentifier; }},
        {"SAFETHREAD=N", 0x40, [](auto& c) { return !c.safeThread; }},
        {"SafeThread=", 0x40, [](auto& c) { return c.safeThread; }},
        {"ReadOnly=Y;NoWait=Y", 0x03, [](auto& c) { return c.optTpb == 3; }},
    };
    for (const Case& c : cases) {
        auto target = fresh();
        ASSERT_EQ(SQL_SUCCESS, driverConnect(*target, c.in)) << c.in;
        EXPECT_EQ(c.mask, target->definedMask) << c.in;
        EXPECT_TRUE(c.holds(*target)) << c.in;
    }
}

TEST_F(SettingsTest, GrammarEdges)
{
    // warnings is the number of 01S00 records expected, one for each key that isn't known.
    struct Case {
        std::string in;
        std::string user;
        size_t warnings;
    };
    // How "UID={a}}b};Role=R" is read: the brace opens the value, 'a' is taken, "}}" gives one
    // '}', 'b' is taken, and the single '}' closes it. The result is "a}b", and Role follows as a
    // key of its own.
    const Case cases[] = {
        {"UIDX=bob", "", 1},               // keywords match at their exact length
        {"UID =bob", "", 1},               // a blank before '=' belongs to the key
        {"=ignored;UID=bob", "bob", 1},    // an empty key is skipped; "ignored" is a key
        {";;UID=bob;;", "bob", 0},
        {"UID", "", 0},                    // a key without '=' has an empty value
        {"ODBC=3;UID=bob", "bob", 0},      // accepted and ignored
        {"Bogus=1;Other=2;UID=bob", "bob", 2},
        {"UID={bob;x}", "bob;x", 0},       // a braced value may hold ';'
        {"UID={a}}b};Role=R", "a}b", 0},   // "}}" is one '}'
        {"UID={open", "open", 0},          // an unclosed brace runs to the end
    };
    for (const Case& c : cases) {
        auto target = fresh();
        // An unknown key is only a warning: the connect goes on, and the keys around it still take
        // effect.
        EXPECT_EQ(c.warnings ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS, driverConnect(*target, c.in))
            << c.in;
        EXPECT_EQ(c.user, target->user.getString()) << c.in;
        std::vector<std::string> found = states(*target);
        EXPECT_EQ(c.warnings, found.size()) << c.in;
        for (const std::string& state : found)
            EXPECT_EQ("01S00", state);
    }
    // Timeout goes to loginTimeout, a number and not a text, so it is checked apart from the
    // table.
    auto target = fresh();
    ASSERT_EQ(SQL_SUCCESS, driverConnect(*target, "Timeout=15"));
    EXPECT_EQ(15, target->loginTimeout);
    // A value that isn't a number brings neither an error nor a warning.
    ASSERT_EQ(SQL_SUCCESS, driverConnect(*fresh(), "Timeout=abc"));

    // An explicit length ends the text.
    auto counted = fresh();
    // Seven characters are exactly "UID=bob". The rest of the string is there to be noticed if the
    // length is ignored.
    std::string in = "UID=bob;Role=R";
    EXPECT_EQ(SQL_SUCCESS, counted->sqlDriverConnect(nullptr, text(in), 7, nullptr, 0, nullptr,
                                                     SQL_DRIVER_NOPROMPT));
    EXPECT_EQ("bob", std::string(counted->user));
    EXPECT_EQ("", std::string(counted->role));
}

TEST_F(SettingsTest, PasswordForms)
{
    // The scrambled form has 2 * (40 + n) characters for a password of n bytes, so even the empty
    // password gives 80. A value of up to 40 characters can't be one.
    const std::string forty(40, 'p');
    // One character over the limit, so the value may be tried as a scrambled form. The lower-case
    // 'q' is not a letter of that form, and the text has to come through unchanged.
    const std::string fortyOne(41, 'q');
    struct Case {
        std::string given;
        std::string taken;
    };
    // The lengths of the scrambled rows are 92 for "s3cret", 80 for the empty password and 160 for
    // the forty characters.
    const Case cases[] = {
        {forty, forty},                       // at most 40: plain
        {fortyOne, fortyOne},                 // longer but not a scrambled form: as it is
        {scrambled("s3cret"), "s3cret"},      // the scrambled form
        {scrambled(""), ""},
        {scrambled(forty.c_str()), forty},
    };
    for (const Case& c : cases) {
        auto target = fresh();
        ASSERT_EQ(SQL_SUCCESS, driverConnect(*target, "PWD=" + c.given));
        EXPECT_EQ(c.taken, std::string(target->password));
        ASSERT_EQ(1u, target->calls.size());
        // Both places are checked: the member, which later calls build on, and the argument the
        // attach is made with. Each has to hold the plain password.
        EXPECT_EQ(c.taken, target->calls[0].password);
    }
}

TEST_F(SettingsTest, RefusalsBeforeParsing)
{
    // Set by hand, so the refusal is tested without a connect before it. The user that stays empty
    // shows that the check comes before the string is parsed.
    connection->connected = true;
    EXPECT_EQ(SQL_ERROR, driverConnect(*connection, "UID=bob"));
    EXPECT_EQ(std::vector<std::string>{"08002"}, states(*connection));
    EXPECT_EQ("", std::string(connection->user));

    auto target = fresh();
    // SQL_NTS is the one negative length with a meaning, so -5 is refused.
    EXPECT_EQ(SQL_ERROR, target->sqlDriverConnect(nullptr, text("UID=bob"), -5, nullptr, 0,
                                                  nullptr, SQL_DRIVER_NOPROMPT));
    EXPECT_EQ(std::vector<std::string>{"HY090"}, states(*target));
    SQLCHAR out[8];
    EXPECT_EQ(SQL_ERROR, target->sqlDriverConnect(nullptr, text("UID=bob"), SQL_NTS, out, -1,
                                                  nullptr, SQL_DRIVER_NOPROMPT));
    // One record again and not two: each call starts with an empty list of diagnostics.
    EXPECT_EQ(std::vector<std::string>{"HY090"}, states(*target));
    // Asking for a prompt needs a parent window, and here there is none. SQL_DRIVER_NOPROMPT works
    // without one, as the other tests show.
    EXPECT_EQ(SQL_ERROR, target->sqlDriverConnect(nullptr, text("UID=bob"), SQL_NTS, nullptr, 0,
                                                  nullptr, SQL_DRIVER_PROMPT));
    EXPECT_EQ(std::vector<std::string>{"HY092"}, states(*target));
    // None of the three refusals got as far as the attach.
    EXPECT_TRUE(target->calls.empty());

    // Its address serves as the window handle, and only its not being null matters. With a handle,
    // each of the four completion modes connects without an error.
    int window = 0;
    for (int completion : {SQL_DRIVER_PROMPT, SQL_DRIVER_COMPLETE, SQL_DRIVER_COMPLETE_REQUIRED,
                           SQL_DRIVER_NOPROMPT}) {
        auto any = fresh();
        EXPECT_EQ(SQL_SUCCESS, any->sqlDriverConnect(&window, text("UID=bob"), SQL_NTS, nullptr,
                                                     0, nullptr, completion));
    }
}

// --- the merge ---

TEST_F(SettingsTest, DataSourceFillsWhatIsEmpty)
{
    // The string holds nothing but the DSN, so the values below come from [sales] or are built-in
    // defaults.
    ASSERT_EQ(SQL_SUCCESS, driverConnect(*connection, "DSN=sales"));
    OdbcConnection& c = *connection;
    EXPECT_EQ("Sales data", std::string(c.description));
    EXPECT_EQ("/data/sales", std::string(c.databaseName));
    EXPECT_EQ("/opt/lib/libqm.so", std::string(c.client));
    EXPECT_EQ("clerk", std::string(c.user));
    EXPECT_EQ("stored", std::string(c.password));
    EXPECT_EQ("MANAGER", std::string(c.role));
    EXPECT_EQ("UTF8", std::string(c.charset));
    // [sales] has no JdbcDriver line. This is the default that applies when neither the string nor
    // a source names one.
    EXPECT_EQ("Morvex", std::string(c.jdbcDriver));
    // The section's NoWait=N adds no bit, so the read-only bit stands alone.
    EXPECT_EQ(OdbcConnection::tpbReadOnly, c.optTpb);
    EXPECT_FALSE(c.dialect3);
    EXPECT_EQ("1", std::string(c.useSchemaIdentifier));
    EXPECT_EQ("5", std::string(c.lockTimeoutWaitTransactions));
    EXPECT_FALSE(c.safeThread);
    EXPECT_FALSE(c.quotedIdentifier);
    EXPECT_TRUE(c.sensitiveIdentifier);
    EXPECT_TRUE(c.autoQuotedIdentifier);
    // The mask records the keywords of the connection string only. Flags taken from a source leave
    // it at 0, although several of them have changed.
    EXPECT_EQ(0, c.definedMask);

    ASSERT_EQ(1u, connection->calls.size());
    const RecordingConnection::Call& call = connection->calls[0];
    EXPECT_EQ("Morvex", call.jdbcDriver);
    EXPECT_EQ("/data/sales", call.database);
    EXPECT_EQ("clerk", call.user);
    EXPECT_EQ("stored", call.password);
    EXPECT_EQ("MANAGER", call.role);
    EXPECT_EQ("UTF8", call.charset);
}

TEST_F(SettingsTest, ConnectionStringWins)
{
    // Texts and flags give way to the string by different rules. A text is kept if it isn't empty.
    // A flag is kept if its mask bit is set, even when its value equals the default: SafeThread=Y
    // sets 0x40, and so the section's SafeThread=N is passed over. Without the mask the default
    // would look like a gap.
    ASSERT_EQ(SQL_SUCCESS,
              driverConnect(*connection, "DSN=sales;UID=boss;Role=;ReadOnly=N;SafeThread=Y;"
                                         "Dialect=x;QUOTED=Y;SENSITIVE=N;JdbcDriver=J"));
    OdbcConnection& c = *connection;
    EXPECT_EQ("boss", std::string(c.user));
    EXPECT_EQ("MANAGER", std::string(c.role));  // an empty value leaves the gap to the source
    EXPECT_EQ("J", std::string(c.jdbcDriver));
    EXPECT_EQ(0, c.optTpb);  // ReadOnly=N keeps the source's ReadOnly=Y from applying
    EXPECT_TRUE(c.safeThread);
    // "Dialect=x" isn't 1, so dialect 3 stays, and because the key was given the section's
    // Dialect=1 doesn't apply.
    EXPECT_TRUE(c.dialect3);
    EXPECT_TRUE(c.quotedIdentifier);
    EXPECT_FALSE(c.sensitiveIdentifier);
    EXPECT_TRUE(c.autoQuotedIdentifier);  // not in the string: the source applies
}

TEST_F(SettingsTest, SourcesOnlyMoveFlagsAwayFromTheirDefaults)
{
    // The section states the value each of these flags already has, so reading it must change
    // nothing. AutoQuotedIdentifier is missing there and has to stay off as well.
    ASSERT_EQ(SQL_SUCCESS, driverConnect(*connection, "DSN=defaults"));
    OdbcConnection& c = *connection;
    EXPECT_EQ(0, c.optTpb);
    EXPECT_TRUE(c.dialect3);
    EXPECT_TRUE(c.safeThread);
    EXPECT_TRUE(c.quotedIdentifier);
    EXPECT_FALSE(c.sensitiveIdentifier);
    EXPECT_FALSE(c.autoQuotedIdentifier);
    EXPECT_EQ("/data/defaults", std::string(c.databaseName));
}

TEST_F(SettingsTest, WithoutDataSourceNothingIsRead)
{
    // The section "ODBC Data Sources" or a default section must not leak in.
    ASSERT_EQ(SQL_SUCCESS, driverConnect(*connection, "Dbname=/data/direct"));
    // Several sections of odbc.ini have a user and some a password, so empty members show that
    // none of them was read.
    EXPECT_EQ("", std::string(connection->user));
    EXPECT_EQ("", std::string(connection->password));
    EXPECT_EQ("Morvex", std::string(connection->jdbcDriver));
    // Would be false if the Dialect=1 of [sales] had been picked up.
    EXPECT_TRUE(connection->dialect3);
    EXPECT_EQ("/data/direct", connection->calls.at(0).database);
}

TEST_F(SettingsTest, ScrambledPasswordInTheDataSource)
{
    ASSERT_EQ(SQL_SUCCESS, driverConnect(*connection, "DSN=scrambled"));
    // The scrambled form is undone for a password from odbc.ini too, not only for PWD in the
    // connection string.
    EXPECT_EQ("s3cret", std::string(connection->password));
    EXPECT_EQ("s3cret", connection->calls.at(0).password);
}

TEST_F(SettingsTest, LongValuesAreReadWholeFromBothSources)
{
    // The scrambled form of an 88-byte password is 256 characters; a path may be longer still.
    const std::string password(88, 'p');
    // 2 * (40 + 88) = 256 characters, one more than a 256-byte buffer can hold with its
    // terminator.
    const std::string stored = scrambled(password.c_str());
    ASSERT_EQ(256u, stored.size());
    // 6 + 600 + 3 = 609 characters, well past the password, so a buffer sized for the password
    // alone would cut the path.
    const std::string path = "/data/" + std::string(600, 'd') + ".db";
    {
        // Appended, so the other sections stay. The block closes the stream before the connect
        // below reads the file.
        std::ofstream ini(dir.file("odbc.ini"), std::ios::app);
        ini << "\n[long]\nDbname = " << path << "\nPassword = " << stored << "\n";
    }
    ASSERT_EQ(SQL_SUCCESS,
              connection->sqlConnect(text("long"), SQL_NTS, nullptr, 0, nullptr, 0));
    EXPECT_EQ(password, connection->calls.at(0).password);
    EXPECT_EQ(path, connection->calls.at(0).database);

    // The same two values through a file data source, which has to read them whole as well. A
    // password cut short would no longer unscramble to the original.
    std::string file = fileDsn("long.dsn", "Dbname=" + path + "\nPassword=" + stored + "\n");
    auto fromFile = fresh();
    ASSERT_EQ(SQL_SUCCESS, driverConnect(*fromFile, "FILEDSN=" + file));
    EXPECT_EQ(password, fromFile->calls.at(0).password);
    EXPECT_EQ(path, fromFile->calls.at(0).database);
}

TEST_F(SettingsTest, FileDataSourceThenItsDataSource)
{
    // The file sets the user and also names [shop], which has a user of its own, so the order of
    // the sources shows. The string comes first, then the file, then the data source that the file
    // names.
    std::string path = fileDsn("shop.dsn", "DSN=shop\n"
                                           "Description=from file\n"
                                           "User=fileuser\n"
                                           "Password=" + scrambled("pw") + "\n"
                                           "NoWait=Y\n");
    ASSERT_EQ(SQL_SUCCESS, driverConnect(*connection, "FILEDSN=" + path));
    OdbcConnection& c = *connection;
    EXPECT_EQ("shop", std::string(c.dsn));
    EXPECT_EQ("from file", std::string(c.description));
    EXPECT_EQ("fileuser", std::string(c.user));  // the file comes before the data source
    EXPECT_EQ("pw", std::string(c.password));
    EXPECT_EQ("/data/sales", std::string(c.databaseName));  // filled by the data source
    EXPECT_EQ(OdbcConnection::tpbNoWait, c.optTpb);

    auto other = fresh();
    // With UID in the string, the file's user no longer finds a gap to fill.
    ASSERT_EQ(SQL_SUCCESS, driverConnect(*other, "FILEDSN=" + path + ";UID=given"));
    EXPECT_EQ("given", std::string(other->user));

    auto missing = fresh();
    // Nothing writes this file. A file data source that doesn't exist is passed over, and the
    // attach goes ahead with empty settings.
    ASSERT_EQ(SQL_SUCCESS, driverConnect(*missing, "FILEDSN=" + dir.file("none.dsn")));
    EXPECT_EQ("", std::string(missing->dsn));
    EXPECT_EQ("", std::string(missing->databaseName));
    EXPECT_EQ(0, missing->optTpb);
}

TEST_F(SettingsTest, SqlConnectTakesItsArguments)
{
    // SQLConnect has no argument for a role or a character set, and [shop] sets neither. The old
    // values have to be cleared before the merge, or they would be taken for given ones and reach
    // the attach.
    connection->role = "OLD";
    connection->charset = "OLD";
    // The length 4 takes "shop" out of "shopping". SQL_NTS and counted lengths may be mixed in one
    // call.
    ASSERT_EQ(SQL_SUCCESS, connection->sqlConnect(text("shopping"), 4, text("boss"), SQL_NTS,
                                                  text("pw"), 2));
    ASSERT_EQ(1u, connection->calls.size());
    const RecordingConnection::Call& call = connection->calls[0];
    EXPECT_EQ("shop", std::string(connection->dsn));
    EXPECT_EQ("boss", call.user);
    EXPECT_EQ("pw", call.password);
    EXPECT_EQ("/data/sales", call.database);
    EXPECT_EQ("", call.role);
    EXPECT_EQ("", call.charset);
    EXPECT_EQ("Morvex", call.jdbcDriver);

    // The first call has connected this object, so the second is refused.
    EXPECT_EQ(SQL_ERROR, connection->sqlConnect(text("shop"), SQL_NTS, nullptr, 0, nullptr, 0));
    EXPECT_EQ(std::vector<std::string>{"08002"}, states(*connection));

    auto target = fresh();
    // Null names with length 0 count as empty, not as an error: the attach is made, with an empty
    // user.
    ASSERT_EQ(SQL_SUCCESS, target->sqlConnect(nullptr, 0, nullptr, 0, nullptr, 0));
    EXPECT_EQ("", target->calls.at(0).user);
    auto bad = fresh();
    EXPECT_EQ(SQL_ERROR, bad->sqlConnect(text("shop"), -2, nullptr, 0, nullptr, 0));
    EXPECT_EQ(std::vector<std::string>{"HY090"}, states(*bad));

    auto refused = fresh();
    // The attach's own diagnostic has to come through alone, without a second record added on the
    // way back.
    refused->answer = SQL_ERROR;
    EXPECT_EQ(SQL_ERROR, refused->sqlConnect(text("shop"), SQL_NTS, nullptr, 0, nullptr, 0));
    EXPECT_EQ(std::vector<std::string>{"08004"}, states(*refused));
}

// --- the out string of SQLDriverConnect ---

TEST_F(SettingsTest, OutStringOfTheExample)
{
    std::string out;
    ASSERT_EQ(SQL_SUCCESS, driverConnect(*connection, "DSN=shop;UID=clerk", &out));
    // The out string holds the merged settings, not just the input: Dbname comes from the section.
    // Each part ends in ';', the last one too.
    EXPECT_EQ("DSN=shop;Driver=" + driverName + ";Dbname=/data/sales;UID=clerk;", out);
    // SQLDriverConnect leaves no browse under way.
    EXPECT_EQ(0, connection->browseState);
}

TEST_F(SettingsTest, OutStringOrderAndOptionalParts)
{
    struct Case {
        std::string in;
        std::string out;
    };
    // The order of the parts is fixed, whatever order the input has, and empty settings are left
    // out. Braces come back only where the value needs them: "{Other driver}" loses them, as a
    // blank is harmless, while "/x{y}" is put in braces with its '}' doubled, giving "{/x{y}}}".
    const Case cases[] = {
        {"Dbname=/d;CHARSET=UTF8;Role=R;Client=c;UID=u",
         "Driver=" + driverName + ";Dbname=/d;CHARSET=UTF8;UID=u;Role=R;Client=c;"},
        {"Driver={Other driver};Dbname=/d", "Driver=Other driver;Dbname=/d;"},
        {"Driver=;Dbname=/d", ";Dbname=/d;"},
        {"DSN=nowhere", "DSN=nowhere;Driver=" + driverName + ";"},
        {"UID={a;b};Dbname=/x{y}", "Driver=" + driverName + ";Dbname={/x{y}}};UID={a;b};"},
    };
    for (const Case& c : cases) {
        auto target = fresh();
        std::string out;
        ASSERT_EQ(SQL_SUCCESS, driverConnect(*target, c.in, &out)) << c.in;
        EXPECT_EQ(c.out, out) << c.in;
    }
}

TEST_F(SettingsTest, OutStringPasswordForm)
{
    std::string out;
    ASSERT_EQ(SQL_SUCCESS, driverConnect(*connection, "DSN=shop;PWD=pw", &out));
    const std::string expectedScrambled = scrambled("pw");
    // The user comes from [shop] and is written as UID, after the password.
    EXPECT_EQ("DSN=shop;Driver=" + driverName + ";Dbname=/data/sales;PWD=" + expectedScrambled +
                  ";UID=clerk;",
              out);
    EXPECT_EQ(std::string::npos, out.find("PWD=pw;"));
    // The out string connects again with the same password.
    auto again = fresh();
    // PWD in the out string is scrambled, and parsing turns it back, so an application may store
    // the string and connect with it later.
    ASSERT_EQ(SQL_SUCCESS, driverConnect(*again, out));
    EXPECT_EQ("pw", again->calls.at(0).password);

    // Every ODBC 3 application gets the scrambled form; only an ODBC 2 one the password itself.
    struct Version {
        int odbcVersion;
        bool plain;
    } versions[] = {{SQL_OV_ODBC2, true}, {SQL_OV_ODBC3, false}, {SQL_OV_ODBC3_80, false}};
    for (const Version& v : versions) {
        // The version is read from the shared environment, so it is set before the connect whose
        // out string is checked.
        env->odbcVersion = v.odbcVersion;
        auto target = fresh();
        ASSERT_EQ(SQL_SUCCESS, driverConnect(*target, "DSN=shop;PWD=pw", &out));
        // The ';' on both sides makes this match the whole value and not a part of a longer one.
        // Exactly one of the two forms may appear.
        EXPECT_EQ(v.plain, out.find(";PWD=pw;") != std::string::npos) << v.odbcVersion;
        EXPECT_EQ(!v.plain, out.find(";PWD=" + expectedScrambled + ";") != std::string::npos)
            << v.odbcVersion;
    }
}

TEST_F(SettingsTest, OutStringStaysInsideTheBuffer)
{
    const std::string full = "DSN=shop;Driver=" + driverName + ";Dbname=/data/sales;UID=clerk;";
    struct Case {
        int bufferLength;
        SQLRETURN answer;
        // From this offset on the fill has to be intact. It is 0 when not even a terminator may be
        // written.
        size_t written;  // bytes, terminator included
    };
    // The full string has 74 characters. A buffer of 75 holds it all, and 74 drops the last ';' to
    // make room for the terminator. Ten bytes take "DSN=shop;" and the terminator, one byte takes
    // the terminator alone. With 0 nothing is written, yet the truncation is still reported.
    const Case cases[] = {{static_cast<int>(full.size()) + 1, SQL_SUCCESS, full.size() + 1},
                          {static_cast<int>(full.size()), SQL_SUCCESS_WITH_INFO, full.size()},
                          {10, SQL_SUCCESS_WITH_INFO, 10},
                          {1, SQL_SUCCESS_WITH_INFO, 1},
                          {0, SQL_SUCCESS_WITH_INFO, 0}};
    for (const Case& c : cases) {
        auto target = fresh();
        // Longer than the full string, so a write past bufferLength lands in memory the test owns
        // and shows up as a changed fill byte.
        std::vector<unsigned char> buffer(128, fill);
        // Twice the size of an SQLSMALLINT. The two bytes behind it show whether the driver writes
        // a wider integer through the pointer.
        unsigned char lengthCell[4];
        std::memset(lengthCell, fill, sizeof lengthCell);
        auto* length = reinterpret_cast<SQLSMALLINT*>(lengthCell);
        EXPECT_EQ(c.answer,
                  target->sqlDriverConnect(nullptr, text("DSN=shop;UID=clerk"), SQL_NTS,
                                           buffer.data(), c.bufferLength, length,
                                           SQL_DRIVER_NOPROMPT))
            << c.bufferLength;
        // The reported length is that of the whole string even if it was cut, so a caller can size
        // a second buffer from it.
        EXPECT_EQ(static_cast<SQLSMALLINT>(full.size()), *length);
        EXPECT_EQ(fill, lengthCell[2]);
        EXPECT_EQ(fill, lengthCell[3]);
        if (c.written > 0) {
            EXPECT_EQ(full.substr(0, c.written - 1),
                      std::string(reinterpret_cast<char*>(buffer.data())));
        }
        // Stops at the first changed byte, which names the place without a failure for each byte
        // after it.
        for (size_t n = c.written; n < buffer.size(); ++n)
            ASSERT_EQ(fill, buffer[n]) << c.bufferLength << " at " << n;
        std::vector<std::string> expected;
        if (c.answer == SQL_SUCCESS_WITH_INFO)
            expected.push_back("01004");
        EXPECT_EQ(expected, states(*target));
        // A cut out string is only a warning, and the attach stands.
        EXPECT_TRUE(target->connected);
    }
    // No buffer: the length only, and no truncation.
    auto target = fresh();
    // A null buffer is a question for the length, unlike the buffer of length 0 above, which
    // counts as truncated.
    SQLSMALLINT length = 0;
    EXPECT_EQ(SQL_SUCCESS, target->sqlDriverConnect(nullptr, text("DSN=shop;UID=clerk"), SQL_NTS,
                                                    nullptr, 0, &length, SQL_DRIVER_NOPROMPT));
    EXPECT_EQ(static_cast<SQLSMALLINT>(full.size()), length);
    EXPECT_TRUE(states(*target).empty());
}

TEST_F(SettingsTest, FailedConnectWritesNoOutString)
{
    connection->answer = SQL_ERROR;
    unsigned char buffer[32];
    std::memset(buffer, fill, sizeof buffer);
    // Any value the driver wouldn't produce will do. It has to be there still, as the buffer's
    // fill has to be.
    SQLSMALLINT length = 99;
    EXPECT_EQ(SQL_ERROR, connection->sqlDriverConnect(nullptr, text("DSN=shop"), SQL_NTS, buffer,
                                                      32, &length, SQL_DRIVER_NOPROMPT));
    EXPECT_EQ(99, length);
    for (unsigned char byte : buffer)
        EXPECT_EQ(fill, byte);
    EXPECT_FALSE(connection->connected);
    EXPECT_EQ("/data/sales", std::string(connection->databaseName));  // the settings stay
}

TEST_F(SettingsTest, BracedValuesCannotInjectKeywords)
{
    // Values from the data source hold ';', '{' and '}'.
    std::string out;
    ASSERT_EQ(SQL_SUCCESS, driverConnect(*connection, "DSN=odd", &out));
    // odbc.ini values are taken as they stand, so the braces of {clerk} belong to the name. On the
    // way out a value with ';' or a brace is wrapped and each '}' in it doubled: /data/a;b}c
    // becomes {/data/a;b}}c}, and {clerk} becomes {{clerk}}}. Unwrapped, the ';' would end the
    // value and the rest would be read as a key.
    EXPECT_EQ("DSN=odd;Driver=" + driverName + ";Dbname={/data/a;b}}c};UID={{clerk}}};", out);
    auto again = fresh();
    std::string second;
    ASSERT_EQ(SQL_SUCCESS, driverConnect(*again, out, &second));
    EXPECT_EQ("/data/a;b}c", std::string(again->databaseName));
    EXPECT_EQ("{clerk}", std::string(again->user));
    // Writing and reading are exact opposites here: a second pass gives the same string.
    EXPECT_EQ(out, second);

    // An argument of SQLConnect that looks like more keywords stays one value.
    auto target = fresh();
    ASSERT_EQ(SQL_SUCCESS,
              target->sqlConnect(text("shop"), SQL_NTS, text("x;Dbname=/evil;Client=/evil.so"),
                                 SQL_NTS, nullptr, 0));
    // Lets the same object connect again. Its settings from SQLConnect are kept, and the empty
    // string adds nothing to them, so the out string shows how the user given there is written.
    target->connected = false;
    ASSERT_EQ(SQL_SUCCESS, driverConnect(*target, "", &out));
    EXPECT_NE(std::string::npos, out.find("UID={x;Dbname=/evil;Client=/evil.so}"));
    auto reader = fresh();
    ASSERT_EQ(SQL_SUCCESS, driverConnect(*reader, out));
    // Read back, the database is still that of [shop], and there is no client library: the text
    // inside the braces stayed the user's name.
    EXPECT_EQ("/data/sales", std::string(reader->databaseName));
    EXPECT_EQ("", std::string(reader->client));
}

TEST_F(SettingsTest, PasswordNeverShowsInDiagnostics)
{
    const std::string secret = "TopSecret9";
    connection->answer = SQL_ERROR;
    // The secret stands in three places: as the password, as the value of an unknown key, and as
    // an unknown key itself. The last one means that the warning can't quote even the name of a
    // key it doesn't know. The return value isn't needed, only the messages.
    driverConnect(*connection, "DSN=shop;PWD=" + secret + ";Bogus=" + secret + ";" + secret);
    std::vector<std::string> found = messages(*connection);
    ASSERT_EQ(3u, found.size());  // two unknown keys and the refused attach
    for (const std::string& message : found)
        EXPECT_EQ(std::string::npos, message.find(secret)) << message;
}

// --- the file data source written with SAVEDSN ---

TEST_F(SettingsTest, SaveDsnWritesTheSettings)
{
    std::string saved = dir.file("saved.dsn");
    // Role= is empty in the string and filled by [sales], so the saved file can show MANAGER only
    // if it is written from the merged settings.
    ASSERT_EQ(SQL_SUCCESS,
              driverConnect(*connection, "DSN=sales;PWD=hidden1;Role=;SAVEDSN=" + saved));
    std::string file = readFile(saved);
    EXPECT_EQ(std::string::npos, file.find("hidden1"));
    const char* order[] = {"Driver=", "Description=", "Dbname=", "Client=", "User=", "Role=",
                           "CharacterSet=", "JdbcDriver=", "ReadOnly=", "NoWait=", "Dialect=",
                           "QuotedIdentifier=", "SensitiveIdentifier=", "AutoQuotedIdentifier=",
                           "UseSchemaIdentifier=", "LockTimeoutWaitTransactions=", "SafeThread=",
                           "Password="};
    size_t position = 0;
    for (const char* key : order) {
        // The line break in front ties the key to the start of a line. Without it "Driver=" would
        // match inside "JdbcDriver=", and "QuotedIdentifier=" inside "AutoQuotedIdentifier=".
        size_t found = file.find(std::string("\n") + key, position);
        ASSERT_NE(std::string::npos, found) << key << " in\n" << file;
        // The next search begins behind this match, so the loop passes only if the keys appear in
        // the listed order.
        position = found + 1;
    }
    EXPECT_NE(std::string::npos, file.find("Driver=" + driverName));
    EXPECT_NE(std::string::npos, file.find("ReadOnly=Y"));
    EXPECT_NE(std::string::npos, file.find("Dialect=1"));
    EXPECT_NE(std::string::npos, file.find("SafeThread=N"));

    // Read back as a file data source (no DSN key in it: nothing else is read).
    auto restored = fresh();
    ASSERT_EQ(SQL_SUCCESS, driverConnect(*restored, "FILEDSN=" + saved));
    // The password is in the file in its scrambled form and is undone on reading.
    EXPECT_EQ("hidden1", std::string(restored->password));
    EXPECT_EQ("/data/sales", std::string(restored->databaseName));
    EXPECT_EQ("MANAGER", std::string(restored->role));
    EXPECT_EQ(OdbcConnection::tpbReadOnly, restored->optTpb);
    EXPECT_FALSE(restored->dialect3);
    EXPECT_FALSE(restored->safeThread);
    EXPECT_TRUE(restored->autoQuotedIdentifier);
}

TEST_F(SettingsTest, SaveDsnRefusesLineBreaks)
{
    std::string saved = dir.file("broken.dsn");
    // Written as it is, this description would put a Dbname line of its own into the file. The
    // setting is left out as a whole, with one warning, and the others are still saved.
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO,
              driverConnect(*connection, "DSN=shop;Description=one\nDbname=/evil;SAVEDSN=" +
                                             saved));
    EXPECT_EQ(std::vector<std::string>{"01000"}, states(*connection));
    std::string file = readFile(saved);
    EXPECT_EQ(std::string::npos, file.find("/evil"));
    // Shows that the file was written at all. The two checks for absence would pass on an empty
    // one.
    EXPECT_NE(std::string::npos, file.find("Dbname=/data/sales"));
    EXPECT_EQ(std::string::npos, file.find("Description="));
}

// --- SQLBrowseConnect ---

TEST_F(SettingsTest, BrowseWalksThroughItsStates)
{
    std::string out;
    // The DSN is new to the connection, so this step takes it, merges [shop] and stops before UID.
    // The clerk in the answer is the section's user. State 1 asks for the login, and '*' marks
    // what may be left out.
    EXPECT_EQ(SQL_NEED_DATA, browse(*connection, "DSN=shop;UID=clerk", out));
    EXPECT_EQ(1, connection->browseState);
    EXPECT_EQ("*ROLE=?;*CHARSET=?;UID=clerk;PWD=?", out);  // the merge ran

    // The same DSN again is no change, so this time the parsing goes on to UID. That moves to
    // state 2, which asks for the database and offers the one already known.
    EXPECT_EQ(SQL_NEED_DATA, browse(*connection, "DSN=shop;UID=clerk", out));
    EXPECT_EQ(2, connection->browseState);
    EXPECT_EQ("DBNAME=/data/sales", out);

    // A database completes the browse and leads to the attach. The final string uses upper-case
    // keys, and no ';' follows its last part, unlike the out string of SQLDriverConnect.
    EXPECT_EQ(SQL_SUCCESS, browse(*connection, "DBNAME=/data/sales;PWD=pw", out));
    EXPECT_EQ("DSN=shop;DRIVER=" + driverName + ";UID=clerk;PWD=" + scrambled("pw") +
                  ";DBNAME=/data/sales",
              out);
    ASSERT_EQ(1u, connection->calls.size());
    EXPECT_EQ("pw", connection->calls[0].password);
    EXPECT_EQ(0, connection->browseState);

    // Connected: a further browse is refused, whatever its state was.
    EXPECT_EQ(SQL_ERROR, browse(*connection, "DBNAME=/data/other", out));
    EXPECT_EQ(std::vector<std::string>{"08002"}, states(*connection));
    EXPECT_EQ(1u, connection->calls.size());
}

TEST_F(SettingsTest, BrowseKeys)
{
    struct Case {
        std::string in;
        SQLRETURN answer;
        int state;
        std::string out;
        size_t warnings;
    };
    // The state follows from the keys read: a new driver or data source gives 1, a login key 2,
    // and a database goes straight to the attach, which ends at 0. A key that tells nothing new
    // leaves the state at 0 with an empty answer. An unknown key adds a warning, but the return
    // value remains SQL_NEED_DATA. With no DSN the final string starts with ';'.
    const Case cases[] = {
        {"UIDX=bob", SQL_NEED_DATA, 2, "DBNAME=?", 0},          // keys match by prefix
        {" **ROLE=admin", SQL_NEED_DATA, 2, "DBNAME=?", 0},     // blanks and '*' skipped
        {"UID", SQL_NEED_DATA, 2, "DBNAME=?", 0},               // a key without '='
        {"ODBC=3", SQL_NEED_DATA, 0, "", 0},
        {"Bogus=1", SQL_NEED_DATA, 0, "", 1},
        {"DRIVER=Other", SQL_NEED_DATA, 1, "*ROLE=?;*CHARSET=?;UID=?;PWD=?", 0},
        {"DRIVER=Quenmora/InterBase(r) driver", SQL_NEED_DATA, 0, "", 0},
        {"JDBC_DRIVER=J;UID=ignored", SQL_NEED_DATA, 1, "*ROLE=?;*CHARSET=?;UID=?;PWD=?", 0},
        {"DBNAME=/x;UID=u", SQL_SUCCESS, 0, ";DRIVER=" + driverName + ";UID=u;DBNAME=/x", 0},
        {"CHARSET={a;b};DBNAME=/x", SQL_SUCCESS, 0,
         ";DRIVER=" + driverName + ";CHARSET={a;b};DBNAME=/x", 0},
    };
    for (const Case& c : cases) {
        auto target = fresh();
        std::string out;
        EXPECT_EQ(c.answer, browse(*target, c.in, out)) << c.in;
        EXPECT_EQ(c.state, target->browseState) << c.in;
        EXPECT_EQ(c.out, out) << c.in;
        EXPECT_EQ(c.warnings, states(*target).size()) << c.in;
    }
    auto target = fresh();
    std::string out;
    // The values must also arrive in the right members. UIDX is taken for UID here, while
    // SQLDriverConnect warns about it as an unknown key.
    browse(*target, "UIDX=bob;*ROLE=admin", out);
    EXPECT_EQ("bob", std::string(target->user));
    EXPECT_EQ("admin", std::string(target->role));
    // A changed data source stops the parsing: the rest is not read.
    auto stopped = fresh();
    browse(*stopped, "DSN=shop;ROLE=admin", out);
    EXPECT_EQ("", std::string(stopped->role));
}

TEST_F(SettingsTest, BrowseRefusalsAndFailures)
{
    std::string out;
    EXPECT_EQ(SQL_ERROR, connection->sqlBrowseConnect(text("UID=a"), -4, nullptr, 0, nullptr));
    EXPECT_EQ(std::vector<std::string>{"HY090"}, states(*connection));
    SQLCHAR buffer[8];
    // The length of the out buffer is checked like that of the input.
    EXPECT_EQ(SQL_ERROR, connection->sqlBrowseConnect(text("UID=a"), SQL_NTS, buffer, -1,
                                                      nullptr));

    connection->answer = SQL_ERROR;
    // DBNAME in the first call skips the login steps and goes to the attach at once. When that
    // fails the state stays at 3 and isn't set back to 0 as it is after a success.
    EXPECT_EQ(SQL_ERROR, browse(*connection, "DBNAME=/x", out));
    EXPECT_FALSE(connection->connected);
    EXPECT_EQ(3, connection->browseState);  // the browse is still under way
    EXPECT_EQ(std::vector<std::string>{"08004"}, states(*connection));
}

// --- the scrambled form ---

TEST(PasswordScrambler, RoundTrips)
{
    // The last one has bytes above 0x7f, which are negative where char is signed, and the
    // characters that have a meaning in a connection string.
    const std::string passwords[] = {"", "a", "s3cret", std::string(40, 'x'),
                                     std::string(100, 'y'), "\x7f\x80\xfe\xff;{}= "};
    for (const std::string& password : passwords) {
        std::string form = CSecurityPassword::scramble(password.c_str()).getString();
        // Two letters stand for one byte, and 40 bytes come on top of the password: 80 letters for
        // "", 92 for "s3cret".
        EXPECT_EQ(2 * (40 + password.size()), form.size());
        // Sixteen letters, enough for half a byte each. None of them is ';', '=' or a brace, so
        // the form needs no braces in a connection string.
        EXPECT_EQ(std::string::npos, form.find_first_not_of("BCDFGHJKLMNPQRST")) << form;
        JString back;
        ASSERT_TRUE(CSecurityPassword::unscramble(form.c_str(), back)) << password;
        EXPECT_EQ(password, back.getString());
    }
    // Passwords that differ in one character must not share a form.
    EXPECT_NE(CSecurityPassword::scramble("abc").getString(),
              std::string(CSecurityPassword::scramble("abd")));
}

TEST(PasswordScrambler, RefusesWhatIsNotAScrambledForm)
{
    const std::string good = CSecurityPassword::scramble("s3cret").getString();
    std::string tampered = good;
    // Replaced by another letter of the same alphabet, so the text still looks well-formed and
    // only the check of its contents can refuse it.
    tampered[2] = tampered[2] == 'B' ? 'C' : 'B';  // a key byte
    std::string tamperedBody = good;
    // Index 80 is the first letter behind the 80 that even an empty password has, so this one
    // changes the password's part.
    tamperedBody[80] = tamperedBody[80] == 'B' ? 'C' : 'B';
    // The first three have a wrong length: 91 is odd, 78 is even but under the minimum of 80, and
    // 79 is both odd and too short. "a" and 'q' are outside the alphabet, the latter at a length
    // of 90 that would pass.
    const std::string bad[] = {good.substr(1), good.substr(0, 78), good.substr(0, 79),
                               "a" + good.substr(1), tampered, tamperedBody,
                               std::string(90, 'q')};
    for (const std::string& text : bad) {
        // Filled beforehand, because a refusal must leave the caller's string as it was. The
        // driver can then go on with the text it was given, as it does for the 41 characters in
        // PasswordForms.
        JString out("unchanged");
        EXPECT_FALSE(CSecurityPassword::unscramble(text.c_str(), out)) << text;
        EXPECT_STREQ("unchanged", out);
    }
    JString out;
    // Null is refused like any other text that isn't a scrambled form.
    EXPECT_FALSE(CSecurityPassword::unscramble(nullptr, out));
}
