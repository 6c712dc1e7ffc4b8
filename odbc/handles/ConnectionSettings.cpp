// The connection's settings: the connection-string grammar of SQLDriverConnect, the browse
// grammar of SQLBrowseConnect, SQLConnect's three arguments, the merge with the data source's
// section of the ODBC initialisation file and with a file data source, the out connection
// strings and the file data source written on request.

#include <climits>
#include <cstdlib>
#include <cstring>
#include <odbcinst.h>
#include <strings.h>
#include <vector>

#include "access/Connection.h"
#include "odbc/handles/OdbcConnection.h"
#include "odbc/handles/OdbcEnv.h"
#include "odbc/handles/SecurityPassword.h"

namespace TessaleoLibrary {

namespace {

// The driver name assumed until a connection string gives another, and the one written into a
// saved file data source.
const char defaultDriverName[] = "Quenmora/InterBase(r) driver";
// Filled in by expandConnectParameters when neither the call nor a source has named a JDBC driver.
const char defaultJdbcDriver[] = "Morvex";
// Reading and writing a file data source both use this section, so a saved file can be read back
// through the same keys.
const char fileDsnSection[] = "ODBC";
// Values of the initialisation files are read whole up to this length.
constexpr size_t maxAttributeLength = 32768;

using Settings = OdbcConnection;
using TextMember = JString OdbcConnection::*;

// --- flags ---

void moveReadOnly(Settings& s, bool away)
{
    // Only the flag's own bit of optTpb is set or cleared, because the no-wait flag lives in the
    // same word.
    s.optTpb = away ? (s.optTpb | Settings::tpbReadOnly) : (s.optTpb & ~Settings::tpbReadOnly);
}
void moveNoWait(Settings& s, bool away)
{
    s.optTpb = away ? (s.optTpb | Settings::tpbNoWait) : (s.optTpb & ~Settings::tpbNoWait);
}
// The move functions take "away from the default", not "on". For dialect, quoted identifiers and
// safe thread the default is true, so `away` is negated; for the sensitive and auto-quoted flags
// it is false, so `away` is stored as it is.
void moveDialect(Settings& s, bool away) { s.dialect3 = !away; }
void moveQuoted(Settings& s, bool away) { s.quotedIdentifier = !away; }
void moveSensitive(Settings& s, bool away) { s.sensitiveIdentifier = away; }
void moveAutoQuoted(Settings& s, bool away) { s.autoQuotedIdentifier = away; }
void moveSafeThread(Settings& s, bool away) { s.safeThread = !away; }

// A flag: its connection-string keywords, its key in the data source, its definedMask bit, the
// first character that moves it away from its default, and the move.
struct Flag {
    const char* keyword;
    const char* longKeyword;  // null when it has one keyword only
    const char* sourceKey;
    // Set in definedMask once the connection string has given the flag, which keeps readSource
    // from touching it afterwards.
    int mask;
    // Compared with the first character of the value only, so "Y" and "Yes" act alike. Another
    // character, or an empty value, means the default.
    char trigger;
    // Called with false as well as true by the connection string, so it must be able to restore
    // the default; readSource calls it with true only.
    void (*move)(Settings&, bool away);
};

const Flag readOnlyFlag = {"ReadOnly", nullptr, "ReadOnly", Settings::definedReadOnly, 'Y',
                           moveReadOnly};
const Flag noWaitFlag = {"NoWait", nullptr, "NoWait", Settings::definedNoWait, 'Y', moveNoWait};
// "Dialect=1" moves dialect3 to false; "Dialect=3", like a value that does not begin with '1',
// leaves it true.
const Flag dialectFlag = {"Dialect", nullptr, "Dialect", Settings::definedDialect, '1',
                          moveDialect};
// The connection string accepts both the short and the long keyword, while a data source is asked
// for the long one only.
const Flag quotedFlag = {"QUOTED", "QuotedIdentifier", "QuotedIdentifier",
                         Settings::definedQuoted, 'N', moveQuoted};
const Flag sensitiveFlag = {"SENSITIVE", "SensitiveIdentifier", "SensitiveIdentifier",
                            Settings::definedSensitive, 'Y', moveSensitive};
const Flag autoQuotedFlag = {"AUTOQUOTED", "AutoQuotedIdentifier", "AutoQuotedIdentifier",
                             Settings::definedAutoQuoted, 'Y', moveAutoQuoted};
const Flag safeThreadFlag = {"SAFETHREAD", "SafeThread", "SafeThread",
                             Settings::definedSafeThread, 'N', moveSafeThread};

// applyKeyword searches this table and readSource walks sourceSteps, so a new flag needs an entry
// in both to be accepted from a connection string and from a data source.
const Flag* const flags[] = {&readOnlyFlag,  &noWaitFlag,     &dialectFlag,   &quotedFlag,
                             &sensitiveFlag, &autoQuotedFlag, &safeThreadFlag};

// --- text keywords of the connection string ---

struct TextKeyword {
    const char* keyword;
    TextMember member;
    // Stored in databaseAccess together with the name, so that one keyword gives both the database
    // and what is to be done with it: CREATE_DB stores 1 and DROP_DB stores 2.
    int databaseAccess;  // -1: leaves databaseAccess as it is
};

// Several keywords may share one member, as UID and User do. The names are compared whole and
// without regard to case, so "Dbname" does not catch "DbnameAlways". Passwords, the timeout and
// the driver name are not listed because applyKeyword handles their values in its own branches.
const TextKeyword textKeywords[] = {
    {"DSN", &Settings::dsn, -1},
    {"Description", &Settings::description, -1},
    {"FILEDSN", &Settings::fileDsn, -1},
    {"SAVEDSN", &Settings::saveDsn, -1},
    {"DATABASE", &Settings::databaseName, -1},
    {"Dbname", &Settings::databaseName, -1},
    {"DbnameAlways", &Settings::databaseName, 1},
    {"CREATE_DB", &Settings::databaseName, 1},
    {"DROP_DB", &Settings::databaseName, 2},
    {"Client", &Settings::client, -1},
    {"UID", &Settings::user, -1},
    {"User", &Settings::user, -1},
    {"Role", &Settings::role, -1},
    {"CHARSET", &Settings::charset, -1},
    {"CharacterSet", &Settings::charset, -1},
    {"JDBC_DRIVER", &Settings::jdbcDriver, -1},
    {"JdbcDriver", &Settings::jdbcDriver, -1},
    {"PageSize", &Settings::pageSize, -1},
    {"USESCHEMA", &Settings::useSchemaIdentifier, -1},
    {"UseSchemaIdentifier", &Settings::useSchemaIdentifier, -1},
    {"LOCKTIMEOUT", &Settings::lockTimeoutWaitTransactions, -1},
    {"LockTimeoutWaitTransactions", &Settings::lockTimeoutWaitTransactions, -1},
};

// --- the merge: keys of the data source and the file data source, in reading order ---

struct SourceStep {
    // Null for a flag step, whose key is the flag's sourceKey instead.
    const char* key;
    TextMember member;  // null: the step is a flag
    const Flag* flag;
};

// Each step looks only at its own member or flag. The DSN key of a file data source is no step
// here: expandConnectParameters reads it apart, since it names a second source to read.
const SourceStep sourceSteps[] = {
    {"Description", &Settings::description, nullptr},
    {"Dbname", &Settings::databaseName, nullptr},
    {"Client", &Settings::client, nullptr},
    {"User", &Settings::user, nullptr},
    {"Password", &Settings::password, nullptr},
    {"JdbcDriver", &Settings::jdbcDriver, nullptr},
    {"Role", &Settings::role, nullptr},
    {"CharacterSet", &Settings::charset, nullptr},
    {nullptr, nullptr, &readOnlyFlag},
    {nullptr, nullptr, &noWaitFlag},
    {nullptr, nullptr, &dialectFlag},
    {"UseSchemaIdentifier", &Settings::useSchemaIdentifier, nullptr},
    {"LockTimeoutWaitTransactions", &Settings::lockTimeoutWaitTransactions, nullptr},
    {nullptr, nullptr, &safeThreadFlag},
    {nullptr, nullptr, &quotedFlag},
    {nullptr, nullptr, &sensitiveFlag},
    {nullptr, nullptr, &autoQuotedFlag},
};

bool sameKeyword(const JString& key, const char* keyword)
{
    // The null test serves flags without a long keyword, whose longKeyword would otherwise be
    // handed to strcasecmp.
    return keyword && strcasecmp(key, keyword) == 0;
}

bool startsWithKeyword(const JString& key, const char* keyword)
{
    // The comparison covers the keyword's length only, so a longer key also matches:
    // "DbnameAlways" counts as DBNAME. A shorter key such as "UI" does not match UID.
    return strncasecmp(key, keyword, std::strlen(keyword)) == 0;
}

// A password as given: a text longer than a plain password is its scrambled form. A long text
// that is not a valid scrambled form is taken as it is.
JString acceptedPassword(const JString& value)
{
    // unscramble writes into a separate text, so `value` is still whole for the fallback when the
    // long text turns out not to be a scrambled form.
    JString plain;
    if (value.length() > Settings::maxPlainPasswordLength &&
        CSecurityPassword::unscramble(value, plain))
        return plain;
    return value;
}

int timeoutValue(const char* text)
{
    // Text without leading digits gives 0. Where long is wider than int, "3000000000" would not
    // survive the cast and is held to INT_MAX, 2147483647.
    long value = std::strtol(text, nullptr, 10);
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

// A value in an out connection string. A value holding ';', '{' or '}' goes in braces, with
// each '}' doubled, so that it cannot end its attribute or start another.
void appendValue(JString& out, const char* value)
{
    // '{' counts too, because TextReader::value takes a leading '{' for the start of a braced
    // value.
    if (!std::strpbrk(value, ";{}")) {
        out += value;
        return;
    }
    out += "{";
    // For the value a;b} the result is {a;b}}}: the '}' of the value is doubled and the last one
    // closes. The one-character JString is a temporary that lasts to the end of the statement, so
    // its text is still valid while += reads it.
    for (const char* c = value; *c; ++c)
        out += *c == '}' ? "}}" : JString(c, 1).getString();
    out += "}";
}

void appendSetting(JString& out, const char* head, const char* value)
{
    // The head carries its own separator and '=' and is added as it is; only the value goes
    // through the brace quoting.
    out += head;
    appendValue(out, value);
}

// Reads connection-string text: [position, length) with the terminator of SQL_NTS already
// applied.
class TextReader {
public:
    // Keeps a pointer into the caller's text, which must outlive the reader. A null text becomes
    // an empty one of length 0 whatever length was given, so the parsing loops end at once.
    TextReader(const SQLCHAR* text, int length)
        : text(text ? reinterpret_cast<const char*>(text) : ""),
          length(text ? (length == SQL_NTS ? static_cast<int>(std::strlen(this->text)) : length)
                      : 0)
    {
    }

    bool more() const { return position < length; }
    // Answers 0 at the end of the text, which lets callers look for a space, '*' or '{' without a
    // bounds test of their own.
    char peek() const { return position < length ? text[position] : 0; }
    // Does not check the end; callers first see a character with peek, which proves that position
    // is below length.
    void skip() { ++position; }

    // The key: up to '=', ';' or NUL, not included. `stop` receives the stop character (0 at
    // the end of the text), which is consumed.
    JString key(char& stop)
    {
        int start = position;
        while (position < length && text[position] != '=' && text[position] != ';' &&
               text[position] != 0)
            ++position;
        JString result(text + start, position - start);
        // For "UID=sa;" the key is "UID" and `stop` is '=', which tells the caller to read a value
        // next. For "UID;" it is ';', and the value stays empty.
        stop = position < length ? text[position] : 0;
        if (position < length)
            ++position;
        return result;
    }

    // A value: up to ';', NUL or the end (the stop is consumed). A value that begins with '{'
    // runs to its closing '}' ("}}" stands for one '}'), so it may hold ';'; anything between
    // the closing brace and the next ';' is dropped.
    JString value()
    {
        if (peek() == '{') {
            // Inside braces neither ';' nor NUL ends the value. If the closing brace is missing,
            // the value takes the rest of the text.
            ++position;
            JString result;
            while (position < length) {
                char c = text[position++];
                if (c == '}') {
                    // Reads back what appendValue writes: in {a;b}}} the first two closing braces
                    // give one '}' and the third ends the value, leaving a;b}.
                    if (peek() == '}') {
                        ++position;
                    } else {
                        skipToSeparator();
                        return result;
                    }
                }
                result += JString(&c, 1);
            }
            return result;
        }
        // An unbraced value keeps its spaces, including those before the ';'. A NUL inside a text
        // of explicit length acts as a separator, and reading goes on behind it.
        int start = position;
        while (position < length && text[position] != ';' && text[position] != 0)
            ++position;
        JString result(text + start, position - start);
        if (position < length)
            ++position;
        return result;
    }

private:
    void skipToSeparator()
    {
        while (position < length && text[position] != ';' && text[position] != 0)
            ++position;
        if (position < length)
            ++position;
    }

    // Must stay declared before `length`: members are initialised in the order of declaration, and
    // the constructor measures this->text for SQL_NTS.
    const char* text;
    int length;
    int position = 0;
};

bool badLength(int length)
{
    // SQL_NTS is itself negative, so it has to be let through by name.
    return length < 0 && length != SQL_NTS;
}

}  // namespace

// The settings routines that need more than the public members.
struct ConnectionSettings {
    // Puts one keyword into the settings: text members first, then flags, then the keywords that
    // need a conversion. An unknown keyword posts a 01S00 record and parsing goes on; "ODBC" is
    // passed over in silence.
    static void applyKeyword(Settings& s, const JString& key, const JString& value,
                             JString& driverName)
    {
        for (const TextKeyword& keyword : textKeywords)
            if (sameKeyword(key, keyword.keyword)) {
                s.*keyword.member = value;
                // DATABASE and Dbname carry -1 and so keep the access that an earlier CREATE_DB or
                // DROP_DB has set.
                if (keyword.databaseAccess >= 0)
                    s.databaseAccess = keyword.databaseAccess;
                return;
            }
        for (const Flag* flag : flags)
            if (sameKeyword(key, flag->keyword) || sameKeyword(key, flag->longKeyword)) {
                // Unlike a data source, the connection string moves the flag either way:
                // "ReadOnly=Y" sets it and "ReadOnly=N" clears it.
                flag->move(s, value.getString()[0] == flag->trigger);
                // Marked even when the value is the default, so that "ReadOnly=N" in the string
                // wins over ReadOnly=Y in the data source.
                s.definedMask |= flag->mask;
                return;
            }
        if (sameKeyword(key, "PWD") || sameKeyword(key, "Password")) {
            s.password = acceptedPassword(value);
        } else if (sameKeyword(key, "Timeout")) {
            s.loginTimeout = timeoutValue(value);
        } else if (sameKeyword(key, "Driver")) {
            driverName = value;
        } else if (!sameKeyword(key, "ODBC")) {
            s.postError("01S00", JString("Invalid connection string attribute"));
        }
    }

    static void parseConnectString(Settings& s, const SQLCHAR* text, int length,
                                   JString& driverName)
    {
        // Each turn consumes at least one character, since the reader eats the stop character too.
        // That ends the loop and makes empty attributes, as in ";;", harmless.
        TextReader reader(text, length);
        while (reader.more()) {
            char stop = 0;
            JString key = reader.key(stop);
            if (key.IsEmpty())
                continue;
            JString value;
            if (stop == '=') {
                // Spaces after '=' are dropped before the value is read, so that a '{' behind them
                // is still seen as the opening brace.
                while (reader.peek() == ' ')
                    reader.skip();
                value = reader.value();
            }
            applyKeyword(s, key, value, driverName);
        }
    }

    // Fills what is still empty from one source, in the fixed order.
    static void readSource(Settings& s, JString (OdbcConnection::*reader)(const char*))
    {
        for (const SourceStep& step : sourceSteps) {
            if (step.member) {
                // A value already present wins, which gives the order of precedence: with UID=ann
                // in the string and User=bob in the data source, ann stays. An empty value counts
                // as not given.
                if (!(s.*step.member).IsEmpty())
                    continue;
                JString value = (s.*reader)(step.key);
                // Stored passwords may be scrambled, as saveConnectParameters writes them, so they
                // are turned back here; the other members are taken as read.
                s.*step.member = step.member == &Settings::password ? acceptedPassword(value)
                                                                    : value;
                continue;
            }
            const Flag* flag = step.flag;
            // The mask is tested but not set here, so with two sources either of them can move the
            // flag.
            if (s.definedMask & flag->mask)
                continue;
            // A source only ever moves a flag away from its default.
            if ((s.*reader)(flag->sourceKey).getString()[0] == flag->trigger)
                flag->move(s, true);
        }
    }

    // SQLBrowseConnect's keys, compared by prefix. Answers false when a named source or driver
    // changed, which ends the parsing.
    static bool applyBrowseKey(Settings& s, const JString& key, const JString& value,
                               JString& driverName, bool& databaseGiven)
    {
        // The pointers lead to the live settings, so that one loop can both compare the old value
        // and replace it.
        struct Named {
            const char* keyword;
            JString* current;
        };
        const Named named[] = {{"DSN", &s.dsn},
                               {"DRIVER", &driverName},
                               {"JDBC_DRIVER", &s.jdbcDriver}};
        for (const Named& entry : named)
            if (startsWithKeyword(key, entry.keyword)) {
                // A repeated name is no change, which lets the browse advance. The first
                // "DSN=a;UID=b" stops at DSN in state 1; the same string sent again passes DSN and
                // stores UID, giving state 2.
                if (*entry.current == value.getString())
                    return true;
                *entry.current = value;
                // State 1 makes sqlBrowseConnect merge the newly named source. The keys behind
                // this one are not read in this call.
                s.browseState = 1;
                return false;
            }
        if (startsWithKeyword(key, "DBNAME")) {
            s.databaseName = value;
            databaseGiven = true;
            // State 3 selects the complete out string, and databaseGiven makes sqlBrowseConnect go
            // on to connect.
            s.browseState = 3;
            return true;
        }
        struct UserData {
            const char* keyword;
            JString* member;
        };
        const UserData userData[] = {{"UID", &s.user},
                                     {"PWD", &s.password},
                                     {"ROLE", &s.role},
                                     {"CHARSET", &s.charset}};
        // "UID=ann;PWD=x" ends in state 2, which asks for the database, while "DBNAME=d;UID=ann"
        // remains in state 3.
        for (const UserData& entry : userData)
            if (startsWithKeyword(key, entry.keyword)) {
                *entry.member = entry.member == &s.password ? acceptedPassword(value) : value;
                // A database given in the same call keeps the call connecting.
                s.browseState = databaseGiven ? 3 : 2;
                return true;
            }
        if (!startsWithKeyword(key, "ODBC"))
            s.postError("01S00", JString("Invalid connection string attribute"));
        return true;
    }

    // Parses a browse string; true when it gave the database (the call then connects).
    static bool parseBrowseString(Settings& s, const SQLCHAR* text, int length,
                                  JString& driverName)
    {
        TextReader reader(text, length);
        bool databaseGiven = false;
        while (reader.more()) {
            // browseOut puts '*' before optional attributes, and an application may send them back
            // in that form, so the mark is skipped along with the spaces.
            while (reader.peek() == ' ' || reader.peek() == '*')
                reader.skip();
            if (!reader.more())
                break;
            char stop = 0;
            JString key = reader.key(stop);
            JString value;
            if (stop == '=')
                value = reader.value();
            // Tested only after the value has been read, so that the value of a nameless attribute
            // such as "=x" is consumed and not taken for the next key.
            if (key.IsEmpty())
                continue;
            if (!applyBrowseKey(s, key, value, driverName, databaseGiven))
                break;
        }
        return databaseGiven;
    }

    // Builds the string from the merged settings, so it also shows what the data source supplied.
    // With DSN a and database d it reads DSN=a;Driver=...;Dbname=d; and values needing braces get
    // them from appendSetting.
    static JString driverConnectOut(Settings& s, const JString& driverName)
    {
        JString out;
        if (!s.dsn.IsEmpty())
            appendSetting(out, "DSN=", s.dsn);
        if (!driverName.IsEmpty())
            appendSetting(out, out.IsEmpty() ? "Driver=" : ";Driver=", driverName);
        if (!s.databaseName.IsEmpty())
            appendSetting(out, ";Dbname=", s.databaseName);
        if (!s.charset.IsEmpty())
            appendSetting(out, ";CHARSET=", s.charset);
        // An empty password is left out rather than scrambled. A scrambled one is turned back by
        // acceptedPassword when the string is used to connect again.
        if (!s.password.IsEmpty())
            appendSetting(out, ";PWD=", s.echoedPassword());
        if (!s.user.IsEmpty())
            appendSetting(out, ";UID=", s.user);
        if (!s.role.IsEmpty())
            appendSetting(out, ";Role=", s.role);
        if (!s.client.IsEmpty())
            appendSetting(out, ";Client=", s.client);
        if (!s.fileDsn.IsEmpty())
            appendSetting(out, ";FILEDSN=", s.fileDsn);
        out += ";";
        return out;
    }

    // State 1 asks for role, character set, user and password; state 2 asks for the database;
    // state 3 gives the complete settings and asks nothing. State 0 gives an empty string. A '?'
    // stands for a value still wanted, and '*' marks an attribute that the application may leave
    // out.
    static JString browseOut(Settings& s, const JString& driverName)
    {
        JString out;
        // Returns a pointer into the setting itself, which is passed by reference and outlives the
        // call to appendSetting.
        auto orAsk = [](const JString& value) { return value.IsEmpty() ? "?" : value.getString(); };
        switch (s.browseState) {
        case 1:
            appendSetting(out, "*ROLE=", orAsk(s.role));
            appendSetting(out, ";*CHARSET=", orAsk(s.charset));
            appendSetting(out, ";UID=", orAsk(s.user));
            if (s.password.IsEmpty())
                out += ";PWD=?";
            else
                appendSetting(out, ";PWD=", s.echoedPassword());
            break;
        case 2:
            appendSetting(out, "DBNAME=", orAsk(s.databaseName));
            break;
        case 3: {
            if (!s.dsn.IsEmpty())
                appendSetting(out, "DSN=", s.dsn);
            struct Piece {
                const char* head;
                // Held as a JString and not as a pointer, because echoedPassword returns a
                // temporary that is gone once the array is built.
                JString value;
            };
            const Piece pieces[] = {{";DRIVER=", driverName},
                                  {";ROLE=", s.role},
                                  {";CHARSET=", s.charset},
                                  {";UID=", s.user},
                                  {";PWD=", s.password.IsEmpty() ? JString() : s.echoedPassword()},
                                  {";DBNAME=", s.databaseName}};
            for (const Piece& piece : pieces)
                if (!piece.value.IsEmpty())
                    appendSetting(out, piece.head, piece.value);
            break;
        }
        default:
            break;
        }
        return out;
    }
};

// The version comes from the open connection when there is one, otherwise from the environment,
// and is ODBC 3 when there is neither. Browse strings built before the connection exists therefore
// rely on the environment.
int OdbcConnection::applicationOdbcVersion() const
{
    if (connection)
        return connection->getUseAppOdbcVersion();
    return env ? env->odbcVersion : SQL_OV_ODBC3;
}

// The versions compare as numbers: ODBC 2 is 2, ODBC 3 is 3 and ODBC 3.80 is 380, so one >= covers
// the later ones.
JString OdbcConnection::echoedPassword() const
{
    // Every ODBC 3 application (3.80 included) gets the scrambled form, only ODBC 2 ones the
    // password itself.
    return applicationOdbcVersion() >= static_cast<int>(SQL_OV_ODBC3)
               ? CSecurityPassword::scramble(password)
               : password;
}

namespace {

// A value read whole: the installer functions cut a value at the room they are given (and
// unixODBC keeps the cut value for later reads), while a stored scrambled password of a long
// password is longer than 255 characters. `read` fills the buffer of the given size and answers
// false when there is no value.
template <typename Read>
JString readWhole(Read read)
{
    // The buffer is on the heap and zeroed, and its last byte is set to 0 after the read, so the
    // text is terminated even when the reader fills all of it.
    std::vector<char> buffer(maxAttributeLength, 0);
    if (!read(buffer.data(), static_cast<int>(buffer.size())))
        return JString();
    buffer.back() = 0;
    return JString(buffer.data());
}

}  // namespace

JString OdbcConnection::readAttribute(const char* key)
{
    const char* file = env ? env->odbcIniFileName.getString() : "ODBC.INI";
    // A missing key yields the default "", the same as a key with an empty value; readSource then
    // leaves the setting empty for a later source to fill.
    return readWhole([&](char* buffer, int size) {
        SQLGetPrivateProfileString(dsn, key, "", buffer, size, file);
        return true;
    });
}

JString OdbcConnection::readAttributeFileDSN(const char* key)
{
    return readWhole([&](char* buffer, int size) {
        WORD length = 0;
        // The installer takes the room as a 16-bit WORD, so the size is held to 65535 before the
        // cast; the present 32768 passes unchanged.
        WORD room = static_cast<WORD>(size > 65535 ? 65535 : size);
        return SQLReadFileDSN(fileDsn, fileDsnSection, key, buffer, room, &length) != 0;
    });
}

bool OdbcConnection::writeAttributeFileDSN(const char* key, const char* value)
{
    return SQLWriteFileDSN(saveDsn, fileDsnSection, key, value) != 0;
}

// Must run after the call's own settings are stored, because the sources fill only what is empty.
// A DSN given by the caller is used alone, and the file data source is then not read.
void OdbcConnection::expandConnectParameters()
{
    if (!dsn.IsEmpty()) {
        ConnectionSettings::readSource(*this, &OdbcConnection::readAttribute);
    } else if (!fileDsn.IsEmpty()) {
        ConnectionSettings::readSource(*this, &OdbcConnection::readAttributeFileDSN);
        // The file is read before the data source it names, so the file's values win and the data
        // source fills the gaps.
        dsn = readAttributeFileDSN("DSN");
        if (!dsn.IsEmpty())
            ConnectionSettings::readSource(*this, &OdbcConnection::readAttribute);
    }
    if (jdbcDriver.IsEmpty())
        jdbcDriver = defaultJdbcDriver;
}

void OdbcConnection::saveConnectParameters()
{
    auto yesNo = [](bool on) { return on ? "Y" : "N"; };
    // Needs a name of its own: the entries below hold bare pointers, and a temporary would be gone
    // before the loop writes it.
    JString scrambled = CSecurityPassword::scramble(password);
    struct Entry {
        const char* key;
        const char* value;
    };
    // Keys and values match what readSource looks for. The flags are written as "Y" or "N", or "3"
    // or "1" for the dialect, so that their first character meets or misses the flag's trigger
    // when the file is read.
    const Entry entries[] = {
        {"Driver", defaultDriverName},
        {"Description", description},
        {"Dbname", databaseName},
        {"Client", client},
        {"User", user},
        {"Role", role},
        {"CharacterSet", charset},
        {"JdbcDriver", jdbcDriver},
        {"ReadOnly", yesNo(optTpb & tpbReadOnly)},
        {"NoWait", yesNo(optTpb & tpbNoWait)},
        {"Dialect", dialect3 ? "3" : "1"},
        {"QuotedIdentifier", yesNo(quotedIdentifier)},
        {"SensitiveIdentifier", yesNo(sensitiveIdentifier)},
        {"AutoQuotedIdentifier", yesNo(autoQuotedIdentifier)},
        {"UseSchemaIdentifier", useSchemaIdentifier},
        {"LockTimeoutWaitTransactions", lockTimeoutWaitTransactions},
        {"SafeThread", yesNo(safeThread)},
        {"Password", scrambled},
    };
    for (const Entry& entry : entries) {
        // A line break would end the key's line and start keys of its own in the file.
        if (std::strpbrk(entry.value, "\r\n")) {
            JString text;
            text.Format("The setting %s was not saved: its value holds a line break", entry.key);
            postError("01000", text);
            // Only this key is skipped; the others are still written, and the record posted above
            // names the missing one.
            continue;
        }
        writeAttributeFileDSN(entry.key, entry.value);
    }
}

SQLRETURN OdbcConnection::sqlConnect(const SQLCHAR* serverName, int serverNameLength,
                                     const SQLCHAR* userName, int userNameLength,
                                     const SQLCHAR* authentication, int authenticationLength)
{
    clearErrors();
    if (connected)
        return sqlReturn(SQL_ERROR, "08002", "Connection name is use");
    // Lengths are checked before a setting is changed, so a refused call leaves the settings as
    // they were.
    if (badLength(serverNameLength) || badLength(userNameLength) ||
        badLength(authenticationLength))
        return sqlReturn(SQL_ERROR, "HY090", "Invalid string or buffer length");
    auto argument = [](const SQLCHAR* text, int length) {
        return JString(reinterpret_cast<const char*>(text), stringLength(text, length));
    };
    // Stored before the merge, so a user name or password given here wins over the data source,
    // while an empty one is filled from it.
    dsn = argument(serverName, serverNameLength);
    user = argument(userName, userNameLength);
    password = argument(authentication, authenticationLength);
    // SQLConnect has no argument for these two. Emptying them lets the data source supply them
    // instead of values left from an earlier call.
    role = "";
    charset = "";
    expandConnectParameters();
    SQLRETURN answer = connect(jdbcDriver, databaseName, user, password, role, charset);
    if (answer != SQL_SUCCESS)
        return answer;
    browseState = 0;
    return sqlSuccess();
}

SQLRETURN OdbcConnection::sqlDriverConnect(SQLHWND windowHandle, const SQLCHAR* connectString,
                                           int connectStringLength, SQLCHAR* outConnectString,
                                           int outBufferLength, SQLSMALLINT* outLength,
                                           int completion)
{
    // Done before the parsing, whose 01S00 records for unknown keywords would otherwise be wiped
    // out.
    clearErrors();
    if (connected)
        return sqlReturn(SQL_ERROR, "08002", "Connection name is use");
    if (badLength(connectStringLength) || outBufferLength < 0)
        return sqlReturn(SQL_ERROR, "HY090", "Invalid string or buffer length");
    // Prompting needs a parent window, so this completion mode is refused when there is none.
    if (completion == SQL_DRIVER_PROMPT && !windowHandle)
        return sqlReturn(SQL_ERROR, "HY092", "Invalid attribute/option identifier");

    JString driverName(defaultDriverName);
    ConnectionSettings::parseConnectString(*this, connectString, connectStringLength,
                                           driverName);
    expandConnectParameters();
    SQLRETURN answer = connect(jdbcDriver, databaseName, user, password, role, charset);
    // A success with information goes on, because the application is still owed its out string and
    // the file data source it may have asked for.
    if (answer != SQL_SUCCESS && answer != SQL_SUCCESS_WITH_INFO)
        return answer;
    browseState = 0;
    JString out = ConnectionSettings::driverConnectOut(*this, driverName);
    setString(out, out.length(), outConnectString, outBufferLength, outLength);
    // SAVEDSN is honoured only after connecting, so settings that failed to connect are not
    // written. By now they include what the data source supplied.
    if (!saveDsn.IsEmpty())
        saveConnectParameters();
    return sqlSuccess();
}

SQLRETURN OdbcConnection::sqlBrowseConnect(const SQLCHAR* browseString, int browseStringLength,
                                           SQLCHAR* outConnectString, int outBufferLength,
                                           SQLSMALLINT* outLength)
{
    clearErrors();
    // A successful browse ends the browse, so a connected handle never has one under way.
    if (connected)
        return sqlReturn(SQL_ERROR, "08002", "Connection name is use");
    if (badLength(browseStringLength) || outBufferLength < 0)
        return sqlReturn(SQL_ERROR, "HY090", "Invalid string or buffer length");

    // The state is worked out anew from the keys of each call, while the settings themselves stay
    // on the handle between calls and build up the answer step by step.
    browseState = 0;
    JString driverName(defaultDriverName);
    bool connectNow = ConnectionSettings::parseBrowseString(*this, browseString,
                                                            browseStringLength, driverName);
    // Only a newly named source or driver needs the merge. It runs before browseOut, so values
    // found in the data source are shown in place of '?'.
    if (browseState == 1)
        expandConnectParameters();
    // Written before the connection is tried, so the application receives the string even when
    // connect fails.
    JString out = ConnectionSettings::browseOut(*this, driverName);
    setString(out, out.length(), outConnectString, outBufferLength, outLength);
    // SQL_NEED_DATA tells the application to call again with the attributes asked for; only a call
    // that gives DBNAME goes past this point.
    if (!connectNow)
        return SQL_NEED_DATA;
    SQLRETURN answer = connect(jdbcDriver, databaseName, user, password, role, charset);
    if (answer != SQL_SUCCESS && answer != SQL_SUCCESS_WITH_INFO)
        return answer;
    browseState = 0;
    return sqlSuccess();
}

}  // namespace TessaleoLibrary
