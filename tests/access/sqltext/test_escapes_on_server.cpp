// ODBC escapes as the connected server runs them: each function of the table translated for
// servers of several versions, prepared on the test client library (which has the built-ins
// of the version it reports and refuses what that version lacks), announced by SQLGetInfo
// exactly where the server runs it, and evaluated on a server of major version 3 with the
// results ODBC defines. Date and time escapes are typed literals; CONVERT targets hold their
// values.

#include <gtest/gtest.h>

#include <sqlext.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "access/Factories.h"
#include "access/base/SQLError.h"
#include "access/catalog/IscDatabaseMetaData.h"
#include "access/connection/IscConnection.h"
#include "access/statements/IscResultSet.h"
#include "access/statements/IscStatement.h"
#include "access/values/DateTime.h"
#include "access/values/SqlTime.h"
#include "access/values/TimeStamp.h"
#include "tests/support/AttachTestSupport.h"

using namespace MorvexLibrary;
using attachtest::client;

namespace {

// One server the tests can connect to. open() installs text as the server's version answer, label
// goes into the failure trace, and rich selects which expected translation applies, so rich has to
// agree with the number inside text.
struct Version {
    const char* text;  // the server-version item; null: the library's default (3.0)
    const char* label;
    bool rich;         // has the rich built-ins (2.1 on)
};

// The 2.0 and 2.5 entries stand on either side of 2.1, where the rich built-ins begin, so the
// older and the rich translations are both covered at the change.
const Version version15 = {"LI-V1.5.6.5026 Quenmora 1.5", "1.5", false};
const Version version20 = {"LI-V2.0.7.13318 Quenmora 2.0", "2.0", false};
const Version version25 = {"LI-V2.5.9.27139 Quenmora 2.5", "2.5", true};
// With a null text open() sets no version item, and the client's own answer after tc_reset()
// stands.
const Version version30 = {nullptr, "3.0", true};
// Servers that the announcement test goes through. The other tests name one version directly, so
// an entry added here widens only that loop.
const Version versions[] = {version15, version20, version25, version30};

class EscapesOnServerTest : public ::testing::Test {
protected:
    // The destructor body runs before the members are destroyed, so the connection is released
    // while reset still exists.
    ~EscapesOnServerTest() override { close(); }

    // Opens a fresh connection to a server of the given version. The settings are taken by value,
    // because the user is appended to them and the caller's list must stay as it was. A test may
    // call this several times.
    void open(const Version& version, std::vector<attachtest::Setting> settings = {})
    {
        // The old connection goes first, so that its release runs against the client state it was
        // opened with and not against a client already reset.
        close();
        client().tc_reset();
        if (version.text) {
            // The item is a byte 1, a length byte and the text without its NUL. For
            // "LI-V1.5.6.5026 Quenmora 1.5", 27 characters long, that makes 1, 27 and the text, 29
            // bytes in all. The length has to fit one byte, so a version text may have at most 255
            // characters.
            std::vector<unsigned char> item{1, static_cast<unsigned char>(strlen(version.text))};
            item.insert(item.end(), version.text, version.text + strlen(version.text));
            // Has to come after tc_reset() and before openDatabase(), so that the connection meets
            // the chosen version from its first request on.
            client().tc_set_info_item(isc_info_qm_server_version, item.data(),
                                      static_cast<int>(item.size()));
        }
        settings.emplace_back("user", "SYSDBA");
        // The pointer is stored before openDatabase() is called. If opening throws, the destructor
        // still finds the connection and releases it.
        connection = static_cast<IscConnection*>(createConnection());
        attachtest::Props props(settings);
        connection->openDatabase("/data/ref.db", props);
    }

    // Releases the connection if there is one. Setting the pointer to null makes a second call
    // harmless, which happens because both open() and the destructor come here.
    void close()
    {
        if (connection)
            connection->release();
        connection = nullptr;
    }

    // Translates through the connection, so the result depends on the version passed to the last
    // open(). The code that getNativeSql returns is not used here; callers compare or run the
    // text.
    std::string native(const std::string& sql)
    {
        // The translation may be much longer than the escape: DAYNAME becomes a DECODE listing
        // seven names. The 4096 spare bytes leave room for that growth.
        std::vector<char> out(sql.size() + 4096);
        int length = 0;
        connection->getNativeSql(sql.c_str(), static_cast<int>(sql.size()), out.data(),
                                 static_cast<int>(out.size()), &length);
        // The text is cut at the reported length, not at a NUL, so a wrong length shows up as a
        // wrong text.
        return std::string(out.data(), static_cast<size_t>(length));
    }

    // The bitmask for one group of functions, as the metadata of the open connection gives it.
    // Test one bit with &, since the value holds the whole group.
    unsigned int announced(int infoType)
    {
        return connection->getMetaData()->getScalarFunctionBitmask(infoType);
    }

    // Prepares the text on the server; false with the server's error when it refuses it.
    bool prepares(const std::string& sql, std::string* message = nullptr)
    {
        // A new statement for each text keeps a refused one from influencing the next. Only
        // preparation is tried, so the values in the text need not be valid at run time.
        IscStatement* statement = static_cast<IscStatement*>(connection->createStatement());
        bool prepared = true;
        try {
            statement->prepareStatement(sql.c_str());
        } catch (SQLException& error) {
            // A refusal is an expected outcome here, so it becomes the return value and not a test
            // failure. On success message keeps what the caller had in it.
            prepared = false;
            if (message)
                *message = error.getText();
        }
        // Reached on both paths, because the handler above swallows the SQLException.
        statement->release();
        return prepared;
    }

    // Runs the text and calls `read` with the result set positioned on its one row.
    template <typename Read>
    void fetchOne(const std::string& sql, Read read)
    {
        // The sequence is prepare, execute, take the result set, step to the row, then read. The
        // result set is released before the statement that produced it.
        IscStatement* statement = static_cast<IscStatement*>(connection->createStatement());
        try {
            statement->prepareStatement(sql.c_str());
            statement->execute();
            ResultSet* rows = statement->getResultSet();
            ASSERT_NE(rows, nullptr) << sql;
            EXPECT_TRUE(rows->next()) << sql;
            // The callback has to copy what it needs, since the result set is released right after
            // it returns.
            read(*rows);
            rows->release();
        } catch (SQLException& error) {
            // A server error is recorded as a failure with the statement's text, and the test
            // continues with its next case. The callback may then not have run, so its caller
            // keeps its starting value.
            ADD_FAILURE() << sql << ": " << error.getText();
        }
        statement->release();
    }

    // The text of the one value of "select <escape> from rdb$database", translated first.
    std::string text(const std::string& escape)
    {
        // Stays empty when the fetch fails. The failure itself is already recorded by fetchOne, so
        // a case that expects an empty text, such as REPEAT('x', 0), cannot pass silently.
        std::string value;
        fetchOne(native("select " + escape + " from rdb$database"),
                 [&](ResultSet& rows) { value = rows.getString(1); });
        return value;
    }
    // A number read from its text, which keeps the scale of an exact number.
    double number(const std::string& escape)
    {
        std::string value = text(escape);
        // An empty text becomes NaN and not 0, because strtod would give 0 for it and a case
        // expecting 0, such as LOCATE('z', 'abcb'), would then pass. A comparison with NaN fails
        // in EXPECT_NEAR, EXPECT_GE and EXPECT_LT.
        return value.empty() ? NAN : strtod(value.c_str(), nullptr);
    }

    testclient::TestClientReset reset{client()};
    // Owned by the fixture and null while nothing is open. The helpers use it without a check, so
    // a test has to call open() first.
    IscConnection* connection = nullptr;
};

// One function of the table: its escape with literal arguments, what it becomes on a server
// without the rich built-ins and on one with them (null: the same), and its bitmask.
struct FunctionCase {
    // Selects the SQLGetInfo group whose bitmask is asked for; bit is only meaningful together
    // with it.
    int infoType;
    unsigned int bit;
    const char* escape;
    // Compared character by character, including the blanks some translations put in front: "
    // cast('now' as date)" begins with one, so the whole statement has two blanks after "select".
    const char* older;
    // A null here means that servers with the rich built-ins get the text in older too, as with
    // UPPER('AbC') for UCASE.
    const char* rich;
};

// clang-format off
const FunctionCase functionCases[] = {
    {SQL_STRING_FUNCTIONS, SQL_FN_STR_ASCII, "{fn ASCII('A')}", "ASCII('A')", "ASCII_VAL('A')"},
    {SQL_STRING_FUNCTIONS, SQL_FN_STR_BIT_LENGTH, "{fn BIT_LENGTH('a')}", "BIT_LENGTH('a')", nullptr},
    {SQL_STRING_FUNCTIONS, SQL_FN_STR_CHAR, "{fn CHAR(66)}", "CHAR(66)", "ASCII_CHAR(66)"},
    {SQL_STRING_FUNCTIONS, SQL_FN_STR_CHAR_LENGTH, "{fn CHAR_LENGTH('abc')}", "CHAR_LENGTH('abc')", nullptr},
    {SQL_STRING_FUNCTIONS, SQL_FN_STR_CHARACTER_LENGTH, "{fn CHARACTER_LENGTH('abc')}",
     "CHARACTER_LENGTH('abc')", nullptr},
    {SQL_STRING_FUNCTIONS, SQL_FN_STR_CONCAT, "{fn CONCAT('ab', 'cd')}", "CONCAT('ab', 'cd')",
     "('ab' || 'cd')"},
    {SQL_STRING_FUNCTIONS, SQL_FN_STR_DIFFERENCE, "{fn DIFFERENCE('a', 'b')}",
     "DIFFERENCE('a', 'b')", nullptr},
    {SQL_STRING_FUNCTIONS, SQL_FN_STR_INSERT, "{fn INSERT('abcdef', 2, 3, 'XY')}",
     "INSERT('abcdef', 2, 3, 'XY')", "OVERLAY('abcdef' PLACING 'XY' FROM 2 FOR 3)"},
    {SQL_STRING_FUNCTIONS, SQL_FN_STR_LCASE, "{fn LCASE('AbC')}", "LOWER('AbC')", nullptr},
    {SQL_STRING_FUNCTIONS, SQL_FN_STR_LEFT, "{fn LEFT('abcdef', 2)}", "LEFT('abcdef', 2)", nullptr},
    {SQL_STRING_FUNCTIONS, SQL_FN_STR_LENGTH, "{fn LENGTH('abc  ')}", "LENGTH('abc  ')",
     "CHAR_LENGTH(TRIM(TRAILING FROM 'abc  '))"},
    {SQL_STRING_FUNCTIONS, SQL_FN_STR_LOCATE, "{fn LOCATE('b', 'abcb')}", "LOCATE('b', 'abcb')",
     "POSITION('b', 'abcb')"},
    {SQL_STRING_FUNCTIONS, SQL_FN_STR_LOCATE_2, "{fn LOCATE_2('b', 'abcb', 3)}",
     "LOCATE_2('b', 'abcb', 3)", "POSITION('b', 'abcb', 3)"},
    {SQL_STRING_FUNCTIONS, SQL_FN_STR_LTRIM, "{fn LTRIM('  ab ')}", "LTRIM('  ab ')",
     "TRIM(LEADING FROM '  ab ')"},
    {SQL_STRING_FUNCTIONS, SQL_FN_STR_OCTET_LENGTH, "{fn OCTET_LENGTH('ab')}", "OCTET_LENGTH('ab')",
     nullptr},
    {SQL_STRING_FUNCTIONS, SQL_FN_STR_POSITION, "{fn POSITION('b' IN 'abcb')}",
     "POSITION('b' IN 'abcb')", nullptr},
    {SQL_STRING_FUNCTIONS, SQL_FN_STR_REPEAT, "{fn REPEAT('ab', 3)}", "REPEAT('ab', 3)",
     "REPLACE(LPAD('', 3, '*'), '*', 'ab')"},
    {SQL_STRING_FUNCTIONS, SQL_FN_STR_REPLACE, "{fn REPLACE('aXbX', 'X', 'y')}",
     "REPLACE('aXbX', 'X', 'y')", nullptr},
    {SQL_STRING_FUNCTIONS, SQL_FN_STR_RIGHT, "{fn RIGHT('abcdef', 2)}", "RIGHT('abcdef', 2)", nullptr},
    {SQL_STRING_FUNCTIONS, SQL_FN_STR_RTRIM, "{fn RTRIM(' ab  ')}", "RTRIM(' ab  ')",
     "TRIM(TRAILING FROM ' ab  ')"},
    {SQL_STRING_FUNCTIONS, SQL_FN_STR_SOUNDEX, "{fn SOUNDEX('abc')}", "SOUNDEX('abc')", nullptr},
    {SQL_STRING_FUNCTIONS, SQL_FN_STR_SPACE, "{fn SPACE(3)}", "SPACE(3)", "LPAD('', 3)"},
    {SQL_STRING_FUNCTIONS, SQL_FN_STR_SUBSTRING, "{fn SUBSTRING('abcdef', 2, 3)}",
     "SUBSTRING('abcdef', 2, 3)", "SUBSTRING('abcdef' FROM 2 FOR 3)"},
    {SQL_STRING_FUNCTIONS, SQL_FN_STR_UCASE, "{fn UCASE('AbC')}", "UPPER('AbC')", nullptr},
    {SQL_NUMERIC_FUNCTIONS, SQL_FN_NUM_ABS, "{fn ABS(-3)}", "ABS(-3)", nullptr},
    {SQL_NUMERIC_FUNCTIONS, SQL_FN_NUM_ACOS, "{fn ACOS(1)}", "ACOS(1)", nullptr},
    {SQL_NUMERIC_FUNCTIONS, SQL_FN_NUM_ASIN, "{fn ASIN(0)}", "ASIN(0)", nullptr},
    {SQL_NUMERIC_FUNCTIONS, SQL_FN_NUM_ATAN, "{fn ATAN(0)}", "ATAN(0)", nullptr},
    {SQL_NUMERIC_FUNCTIONS, SQL_FN_NUM_ATAN2, "{fn ATAN2(0, 1)}", "ATAN2(0, 1)", nullptr},
    {SQL_NUMERIC_FUNCTIONS, SQL_FN_NUM_CEILING, "{fn CEILING(2.1)}", "CEILING(2.1)", nullptr},
    {SQL_NUMERIC_FUNCTIONS, SQL_FN_NUM_COS, "{fn COS(0)}", "COS(0)", nullptr},
    {SQL_NUMERIC_FUNCTIONS, SQL_FN_NUM_COT, "{fn COT(1)}", "COT(1)", nullptr},
    {SQL_NUMERIC_FUNCTIONS, SQL_FN_NUM_DEGREES, "{fn DEGREES(3)}", "DEGREES(3)",
     "((3) * 180 / PI())"},
    {SQL_NUMERIC_FUNCTIONS, SQL_FN_NUM_EXP, "{fn EXP(1)}", "EXP(1)", nullptr},
    {SQL_NUMERIC_FUNCTIONS, SQL_FN_NUM_FLOOR, "{fn FLOOR(2.9)}", "FLOOR(2.9)", nullptr},
    {SQL_NUMERIC_FUNCTIONS, SQL_FN_NUM_LOG, "{fn LOG(10)}", "LOG(10)", "LN(10)"},
    {SQL_NUMERIC_FUNCTIONS, SQL_FN_NUM_LOG10, "{fn LOG10(1000)}", "LOG10(1000)", nullptr},
    {SQL_NUMERIC_FUNCTIONS, SQL_FN_NUM_MOD, "{fn MOD(7, 3)}", "MOD(7, 3)", nullptr},
    {SQL_NUMERIC_FUNCTIONS, SQL_FN_NUM_PI, "{fn PI()}", "PI()", nullptr},
    {SQL_NUMERIC_FUNCTIONS, SQL_FN_NUM_POWER, "{fn POWER(2, 10)}", "POWER(2, 10)", nullptr},
    {SQL_NUMERIC_FUNCTIONS, SQL_FN_NUM_RADIANS, "{fn RADIANS(180)}", "RADIANS(180)",
     "((180) * PI() / 180)"},
    {SQL_NUMERIC_FUNCTIONS, SQL_FN_NUM_RAND, "{fn RAND(5)}", "RAND(5)", "RAND()"},
    {SQL_NUMERIC_FUNCTIONS, SQL_FN_NUM_ROUND, "{fn ROUND(2.567, 2)}", "ROUND(2.567, 2)", nullptr},
    {SQL_NUMERIC_FUNCTIONS, SQL_FN_NUM_SIGN, "{fn SIGN(-3)}", "SIGN(-3)", nullptr},
    {SQL_NUMERIC_FUNCTIONS, SQL_FN_NUM_SIN, "{fn SIN(0)}", "SIN(0)", nullptr},
    {SQL_NUMERIC_FUNCTIONS, SQL_FN_NUM_SQRT, "{fn SQRT(16.0)}", "SQRT(16.0)", nullptr},
    {SQL_NUMERIC_FUNCTIONS, SQL_FN_NUM_TAN, "{fn TAN(0)}", "TAN(0)", nullptr},
    {SQL_NUMERIC_FUNCTIONS, SQL_FN_NUM_TRUNCATE, "{fn TRUNCATE(2.567, 1)}", "TRUNCATE(2.567, 1)",
     "TRUNC(2.567, 1)"},
    {SQL_TIMEDATE_FUNCTIONS, SQL_FN_TD_CURDATE, "{fn CURDATE()}", " cast('now' as date)", nullptr},
    {SQL_TIMEDATE_FUNCTIONS, SQL_FN_TD_CURTIME, "{fn CURTIME()}", " cast('now' as time)", nullptr},
    {SQL_TIMEDATE_FUNCTIONS, SQL_FN_TD_CURRENT_DATE, "{fn CURRENT_DATE()}", " CURRENT_DATE ", nullptr},
    {SQL_TIMEDATE_FUNCTIONS, SQL_FN_TD_CURRENT_TIME, "{fn CURRENT_TIME()}", " CURRENT_TIME ", nullptr},
    {SQL_TIMEDATE_FUNCTIONS, SQL_FN_TD_CURRENT_TIMESTAMP, "{fn CURRENT_TIMESTAMP()}",
     " CURRENT_TIMESTAMP ", nullptr},
    {SQL_TIMEDATE_FUNCTIONS, SQL_FN_TD_DAYNAME, "{fn DAYNAME({d '2024-01-07'})}",
     "DAYNAME(date '2024-01-07')",
     "TRIM(TRAILING FROM DECODE(EXTRACT(WEEKDAY FROM date '2024-01-07'), 0, 'Sunday', 1, "
     "'Monday', 2, 'Tuesday', 3, 'Wednesday', 4, 'Thursday', 5, 'Friday', 6, 'Saturday'))"},
    {SQL_TIMEDATE_FUNCTIONS, SQL_FN_TD_DAYOFMONTH, "{fn DAYOFMONTH({d '2024-02-29'})}",
     " extract(day from date '2024-02-29')", nullptr},
    {SQL_TIMEDATE_FUNCTIONS, SQL_FN_TD_DAYOFWEEK, "{fn DAYOFWEEK({d '2024-01-07'})}",
     " (1 + extract(weekday from date '2024-01-07'))", nullptr},
    {SQL_TIMEDATE_FUNCTIONS, SQL_FN_TD_DAYOFYEAR, "{fn DAYOFYEAR({d '2024-02-01'})}",
     " (1 + extract(yearday from date '2024-02-01'))", nullptr},
    {SQL_TIMEDATE_FUNCTIONS, SQL_FN_TD_EXTRACT, "{fn EXTRACT(MONTH FROM {d '2024-02-01'})}",
     "EXTRACT(MONTH FROM date '2024-02-01')", nullptr},
    {SQL_TIMEDATE_FUNCTIONS, SQL_FN_TD_HOUR, "{fn HOUR({t '10:11:12'})}",
     " extract(hour from time '10:11:12')", nullptr},
    {SQL_TIMEDATE_FUNCTIONS, SQL_FN_TD_MINUTE, "{fn MINUTE({t '10:11:12'})}",
     " extract(minute from time '10:11:12')", nullptr},
    {SQL_TIMEDATE_FUNCTIONS, SQL_FN_TD_MONTH, "{fn MONTH({d '2024-02-29'})}",
     " extract(month from date '2024-02-29')", nullptr},
    {SQL_TIMEDATE_FUNCTIONS, SQL_FN_TD_MONTHNAME, "{fn MONTHNAME({d '2024-02-01'})}",
     "MONTHNAME(date '2024-02-01')",
     "TRIM(TRAILING FROM DECODE(EXTRACT(MONTH FROM date '2024-02-01'), 1, 'January', 2, "
     "'February', 3, 'March', 4, 'April', 5, 'May', 6, 'June', 7, 'July', 8, 'August', 9, "
     "'September', 10, 'October', 11, 'November', 12, 'December'))"},
    {SQL_TIMEDATE_FUNCTIONS, SQL_FN_TD_NOW, "{fn NOW()}", " cast('now' as timestamp)", nullptr},
    {SQL_TIMEDATE_FUNCTIONS, SQL_FN_TD_QUARTER, "{fn QUARTER({d '2024-05-15'})}",
     "QUARTER(date '2024-05-15')",
     "CAST(TRUNC((EXTRACT(MONTH FROM date '2024-05-15') + 2) / 3) AS INTEGER)"},
    {SQL_TIMEDATE_FUNCTIONS, SQL_FN_TD_SECOND, "{fn SECOND({t '10:11:12.3456'})}",
     " extract(second from time '10:11:12.3456')",
     "CAST(FLOOR(EXTRACT(SECOND FROM time '10:11:12.3456')) AS INTEGER)"},
    {SQL_TIMEDATE_FUNCTIONS, SQL_FN_TD_TIMESTAMPADD,
     "{fn TIMESTAMPADD(SQL_TSI_MONTH, 1, {d '2024-01-31'})}",
     "TIMESTAMPADD(SQL_TSI_MONTH, 1, date '2024-01-31')", "DATEADD(MONTH, 1, date '2024-01-31')"},
    {SQL_TIMEDATE_FUNCTIONS, SQL_FN_TD_TIMESTAMPDIFF,
     "{fn TIMESTAMPDIFF(SQL_TSI_DAY, {d '2024-01-01'}, {d '2024-03-01'})}",
     "TIMESTAMPDIFF(SQL_TSI_DAY, date '2024-01-01', date '2024-03-01')",
     "DATEDIFF(DAY, date '2024-01-01', date '2024-03-01')"},
    {SQL_TIMEDATE_FUNCTIONS, SQL_FN_TD_WEEK, "{fn WEEK({d '2024-01-07'})}",
     "WEEK(date '2024-01-07')", "EXTRACT(WEEK FROM date '2024-01-07')"},
    {SQL_TIMEDATE_FUNCTIONS, SQL_FN_TD_YEAR, "{fn YEAR({d '2024-02-29'})}",
     " extract(year from date '2024-02-29')", nullptr},
    {SQL_SYSTEM_FUNCTIONS, SQL_FN_SYS_DBNAME, "{fn DATABASE()}", "DATABASE()",
     "RDB$GET_CONTEXT('SYSTEM', 'DB_NAME')"},
    {SQL_SYSTEM_FUNCTIONS, SQL_FN_SYS_DBNAME, "{fn DBNAME()}", "DBNAME()",
     "RDB$GET_CONTEXT('SYSTEM', 'DB_NAME')"},
    {SQL_SYSTEM_FUNCTIONS, SQL_FN_SYS_IFNULL, "{fn IFNULL(NULL, 5)}", "COALESCE(NULL, 5)", nullptr},
    {SQL_SYSTEM_FUNCTIONS, SQL_FN_SYS_USERNAME, "{fn USER()}", "CURRENT_USER", nullptr},
};
// clang-format on

// Every function of the table, on servers of four versions: the text the server receives,
// and the server runs it exactly where SQLGetInfo announces the function.
TEST_F(EscapesOnServerTest, EveryFunctionRunsWhereItIsAnnounced)
{
    for (const Version& version : versions) {
        // One connection serves all functions of a version. The bitmask and the translation
        // therefore come from the same connection, which is what makes comparing them meaningful.
        open(version);
        for (const FunctionCase& c : functionCases) {
            SCOPED_TRACE(std::string(c.escape) + " on " + version.label);
            // The rich text is taken only when the server has the built-ins and the case gives
            // one. ASCII on 2.5 expects ASCII_VAL('A') and on 2.0 ASCII('A'), while UCASE expects
            // UPPER('AbC') on both.
            std::string expected = version.rich && c.rich ? c.rich : c.older;
            std::string sql = native(std::string("select ") + c.escape + " from rdb$database");
            EXPECT_EQ(sql, "select " + expected + " from rdb$database");
            std::string message;
            // The server is given the text the translation produced, not the expected one, so this
            // check says something of its own even when the comparison above fails.
            bool runs = prepares(sql, &message);
            bool isAnnounced = (announced(c.infoType) & c.bit) != 0;
            // Equality catches both mistakes: a function announced but refused by the server, and
            // one the server runs although the bitmask leaves it out.
            EXPECT_EQ(runs, isAnnounced) << message;
            // The server refuses the function it lacks, or the ODBC syntax of SUBSTRING.
            if (!runs) {
                // Checking the reason keeps a refusal for something else, such as a bad literal in
                // the case, from counting as a function the server lacks.
                EXPECT_TRUE(message.find("Function unknown") != std::string::npos ||
                            message.find("Token unknown") != std::string::npos)
                    << message;
            }
        }
    }
}

// The functions on a server of major version 3 give the results ODBC defines for them.
TEST_F(EscapesOnServerTest, ResultsHaveTheOdbcMeanings)
{
    open(version30);
    // Results compared exactly, so blanks count: LTRIM('  ab ') has to keep its last blank. INSERT
    // with length 0 replaces nothing and puts 'XY' before position 2, which turns 'abc' into
    // "aXYbc".
    struct TextCase {
        const char* escape;
        const char* expected;
    } texts[] = {
        {"{fn CHAR(66)}", "B"},
        {"{fn CONCAT('ab', 'cd')}", "abcd"},
        {"{fn INSERT('abcdef', 2, 3, 'XY')}", "aXYef"},
        {"{fn INSERT('abc', 2, 0, 'XY')}", "aXYbc"},
        {"{fn LEFT('abcdef', 2)}", "ab"},
        {"{fn RIGHT('abcdef', 2)}", "ef"},
        {"{fn LTRIM('  ab ')}", "ab "},
        {"{fn RTRIM(' ab  ')}", " ab"},
        {"{fn REPEAT('ab', 3)}", "ababab"},
        {"{fn REPEAT('x', 0)}", ""},
        {"{fn REPLACE('aXbX', 'X', 'y')}", "ayby"},
        {"{fn SPACE(3)}", "   "},
        {"{fn SUBSTRING('abcdef', 2, 3)}", "bcd"},
        {"{fn SUBSTRING('abcdef', 4)}", "def"},
        {"{fn LCASE('AbC')}", "abc"},
        {"{fn UCASE('AbC')}", "ABC"},
        {"{fn DAYNAME({d '2024-01-07'})}", "Sunday"},
        {"{fn DAYNAME({d '2024-01-10'})}", "Wednesday"},
        {"{fn MONTHNAME({d '2024-02-01'})}", "February"},
        {"{fn MONTHNAME({d '2024-05-01'})}", "May"},
        {"{fn DATABASE()}", "/data/ref.db"},
        {"{fn USER()}", "SYSDBA"},
    };
    // The day and month names are compared without trailing blanks, which is why their translation
    // trims the DECODE: "Sunday" is three characters shorter than "Wednesday", the longest name in
    // that list.
    for (const TextCase& c : texts)
        EXPECT_EQ(text(c.escape), c.expected) << c.escape;

    // TIMESTAMPDIFF counts unit boundaries for years, so 2020-06-01 to 2024-01-01 gives 4 although
    // only three full years have passed. The 60 days to 2024-03-01 hold 8 whole weeks, and 25.5
    // hours give 25. QUARTER comes from (month + 2) / 3 cut to an integer: May gives 7 / 3, so 2.
    // TRUNCATE goes towards zero, so -2.567 gives -2 and not -3.
    struct NumberCase {
        const char* escape;
        double expected;
    } numbers[] = {
        {"{fn ASCII('A')}", 65},
        {"{fn BIT_LENGTH('a')}", 8},
        {"{fn CHAR_LENGTH('abc')}", 3},
        {"{fn OCTET_LENGTH('ab')}", 2},
        // LENGTH leaves trailing blanks out; CHAR_LENGTH counts them.
        {"{fn LENGTH('abc  ')}", 3},
        {"{fn CHAR_LENGTH('abc  ')}", 5},
        {"{fn LOCATE('b', 'abcb')}", 2},
        {"{fn LOCATE('b', 'abcb', 3)}", 4},
        {"{fn LOCATE('z', 'abcb')}", 0},
        {"{fn POSITION('b' IN 'abcb')}", 2},
        {"{fn ABS(-3)}", 3},
        {"{fn CEILING(2.1)}", 3},
        {"{fn FLOOR(2.9)}", 2},
        {"{fn MOD(7, 3)}", 1},
        {"{fn POWER(2, 10)}", 1024},
        {"{fn SQRT(16.0)}", 4},
        {"{fn SIGN(-3)}", -1},
        {"{fn EXP(1)}", 2.718281828459045},
        // LOG is the natural logarithm.
        {"{fn LOG({fn EXP(2)})}", 2},
        {"{fn LOG10(1000)}", 3},
        {"{fn PI()}", M_PI},
        {"{fn DEGREES({fn PI()})}", 180},
        {"{fn RADIANS(90)}", M_PI / 2},
        {"{fn ROUND(2.567, 2)}", 2.57},
        {"{fn TRUNCATE(2.567, 1)}", 2.5},
        {"{fn TRUNCATE(-2.567, 0)}", -2},
        {"{fn COT(1)}", 0.6420926159343306},
        {"{fn ATAN2(0, 1)}", 0},
        // Sunday is day 1 of the week, January 1st day 1 of the year.
        {"{fn DAYOFWEEK({d '2024-01-07'})}", 1},
        {"{fn DAYOFWEEK({d '2024-01-13'})}", 7},
        {"{fn DAYOFYEAR({d '2024-01-01'})}", 1},
        {"{fn DAYOFYEAR({d '2024-02-01'})}", 32},
        {"{fn DAYOFYEAR({d '2024-12-31'})}", 366},
        {"{fn DAYOFYEAR({ts '2024-02-01 23:59:59'})}", 32},
        {"{fn DAYOFMONTH({d '2024-02-29'})}", 29},
        {"{fn MONTH({d '2024-02-29'})}", 2},
        {"{fn YEAR({d '2024-02-29'})}", 2024},
        {"{fn QUARTER({d '2024-01-01'})}", 1},
        {"{fn QUARTER({d '2024-05-15'})}", 2},
        {"{fn QUARTER({d '2024-12-31'})}", 4},
        {"{fn WEEK({d '2024-01-07'})}", 1},
        {"{fn HOUR({t '10:11:12'})}", 10},
        {"{fn MINUTE({t '10:11:12'})}", 11},
        // Whole seconds, without the fraction of the time.
        {"{fn SECOND({t '10:11:12.9876'})}", 12},
        {"{fn SECOND({ts '2024-01-07 10:11:59.5'})}", 59},
        {"{fn TIMESTAMPDIFF(SQL_TSI_DAY, {d '2024-01-01'}, {d '2024-03-01'})}", 60},
        {"{fn TIMESTAMPDIFF(SQL_TSI_WEEK, {d '2024-01-01'}, {d '2024-03-01'})}", 8},
        {"{fn TIMESTAMPDIFF(SQL_TSI_MONTH, {d '2024-01-15'}, {d '2024-10-15'})}", 9},
        {"{fn TIMESTAMPDIFF(SQL_TSI_QUARTER, {d '2024-01-15'}, {d '2024-10-15'})}", 3},
        {"{fn TIMESTAMPDIFF(SQL_TSI_YEAR, {d '2020-06-01'}, {d '2024-01-01'})}", 4},
        {"{fn TIMESTAMPDIFF(SQL_TSI_HOUR, {ts '2024-01-01 10:00:00'}, {ts '2024-01-02 11:30:00'})}",
         25},
        {"{fn TIMESTAMPDIFF(SQL_TSI_FRAC_SECOND, {ts '2024-01-01 10:00:00'}, "
         "{ts '2024-01-01 10:00:01'})}",
         1e9},
        {"{fn IFNULL(NULL, 5)}", 5},
        {"{fn IFNULL(7, 5)}", 7},
    };
    // The tolerance absorbs the rounding of values such as EXP(1). At 1e9, the fractional-second
    // case, neighbouring doubles are further apart than 1e-9, so there only the exact value
    // passes.
    for (const NumberCase& c : numbers)
        EXPECT_NEAR(number(c.escape), c.expected, 1e-9) << c.escape;

    // Random numbers stay in [0, 1) whether or not a seed is given.
    double random = number("{fn RAND(5)}");
    EXPECT_GE(random, 0.0);
    EXPECT_LT(random, 1.0);
}

// TIMESTAMPADD in each unit ODBC has, the month's last day kept where the next month is shorter.
TEST_F(EscapesOnServerTest, TimestampAddGivesTheMomentOdbcDefines)
{
    open(version30);
    // The day is kept where the target month has it and otherwise becomes the month's last:
    // January 31st plus a quarter is April 30th, and February 29th less a year is February 28th,
    // 2023.
    struct Case {
        const char* escape;
        const char* expected;
    } cases[] = {
        {"{fn TIMESTAMPADD(SQL_TSI_DAY, 1, {d '2024-01-31'})}", "2024-02-01"},
        {"{fn TIMESTAMPADD(SQL_TSI_MONTH, 1, {d '2024-01-31'})}", "2024-02-29"},
        {"{fn TIMESTAMPADD(SQL_TSI_QUARTER, 1, {d '2024-01-31'})}", "2024-04-30"},
        {"{fn TIMESTAMPADD(SQL_TSI_WEEK, 2, {d '2024-01-01'})}", "2024-01-15"},
        {"{fn TIMESTAMPADD(SQL_TSI_YEAR, -1, {d '2024-02-29'})}", "2023-02-28"},
    };
    for (const Case& c : cases) {
        std::string sql = native(std::string("select ") + c.escape + " from rdb$database");
        // The row is read with getDate and not through text(), so the case also checks that the
        // server returns a date the driver can convert.
        fetchOne(sql, [&](ResultSet& rows) {
            char text[32];
            rows.getDate(1).getString(static_cast<int>(sizeof text), text);
            EXPECT_STREQ(text, c.expected) << c.escape;
        });
    }
    // Cases that cross midnight need both numbers. 10:00 plus 25 hours is 35 hours, hence day 1
    // and 11 * 3600 seconds; 00:10 less 30 minutes is 23:40 of the day before, hence day -1.
    // Fractional seconds are billionths, so 2000000000 of them are 2 seconds.
    struct StampCase {
        const char* escape;
        long long seconds;  // from the start of the timestamp's day
        int days;           // after 2024-01-01
    } stamps[] = {
        {"{fn TIMESTAMPADD(SQL_TSI_HOUR, 25, {ts '2024-01-01 10:00:00'})}", 11 * 3600, 1},
        {"{fn TIMESTAMPADD(SQL_TSI_MINUTE, -30, {ts '2024-01-01 00:10:00'})}", 23 * 3600 + 40 * 60,
         -1},
        {"{fn TIMESTAMPADD(SQL_TSI_SECOND, 61, {ts '2024-01-01 10:00:00'})}", 10 * 3600 + 61, 0},
        {"{fn TIMESTAMPADD(SQL_TSI_FRAC_SECOND, 2000000000, {ts '2024-01-01 10:00:00'})}",
         10 * 3600 + 2, 0},
    };
    // TimeStamp::date counts days from the same start, so a subtraction gives the offset:
    // 2023-12-31 is 60309 and yields -1.
    const int32_t january1st2024 = 60310;  // days from 1858-11-17
    for (const StampCase& c : stamps) {
        std::string sql = native(std::string("select ") + c.escape + " from rdb$database");
        fetchOne(sql, [&](ResultSet& rows) {
            TimeStamp stamp = rows.getTimestamp(1);
            EXPECT_EQ(stamp.date - january1st2024, c.days) << c.escape;
            // The time part counts ten-thousandths of a second. 11:00 is stored as 396000000 and
            // divides to 39600; the integer division drops any fraction of a second.
            EXPECT_EQ(stamp.time / 10000, c.seconds) << c.escape;
        });
    }
}

// Date, time and timestamp escapes are typed literals: date functions take them, where the
// text the older translation left is refused by the server.
TEST_F(EscapesOnServerTest, DateLiteralsAreDatesOfTheServer)
{
    open(version30);
    // One of the two blanks after "select" is the statement's own, the other comes with the
    // DAYOFWEEK translation. The inner date escape has become a typed literal inside the function.
    EXPECT_EQ(native("select {fn DAYOFWEEK({d '2024-01-07'})} from rdb$database"),
              "select  (1 + extract(weekday from date '2024-01-07')) from rdb$database");
    EXPECT_NEAR(number("{fn DAYOFWEEK({d '2024-01-07'})}"), 1, 0);
    EXPECT_NEAR(number("{fn HOUR({ts '2024-01-07 23:01:02'})}"), 23, 0);
    std::string message;
    // Written by hand and not passed through native(), because it has to reach the server with a
    // plain string where the typed literal would be.
    EXPECT_FALSE(prepares("select  (1 + extract(weekday from  '2024-01-07')) from rdb$database",
                          &message));
    // The error has to name EXTRACT, which ties the refusal to the untyped argument and not to
    // some other part of the statement.
    EXPECT_NE(message.find("EXTRACT"), std::string::npos) << message;
    fetchOne(native("select {d '2024-02-29'}, {t '13:14:15'}, {ts '2024-02-29 13:14:15'} "
                    "from rdb$database"),
             [](ResultSet& rows) {
                 char text[64];
                 rows.getDate(1).getString(static_cast<int>(sizeof text), text);
                 EXPECT_STREQ(text, "2024-02-29");
                 // 13:14:15 is 13 * 3600 + 14 * 60 + 15 = 47655 seconds, times 10000. The
                 // timestamp in the third column has to carry the same time part.
                 EXPECT_EQ(rows.getTime(2).time, 476550000);
                 EXPECT_EQ(rows.getTimestamp(3).time, 476550000);
             });
}

// CONVERT gives a value of the target type that holds the value: texts long enough for it
// (CHAR blank-padded to the length), exact numbers with their fraction, time from a text.
TEST_F(EscapesOnServerTest, ConvertHoldsTheValue)
{
    for (const char* charset : {"NONE", "UTF8"}) {
        open(version30, {{"charset", charset}});
        SCOPED_TRACE(charset);
        // The length limit is in bytes, and a UTF8 character may take four of them: 32767 / 4,
        // rounded down, is 8191.
        int characters = strcmp(charset, "UTF8") == 0 ? 8191 : 32767;
        EXPECT_EQ(native("select {fn CONVERT(12, SQL_CHAR)} from rdb$database"),
                  "select  cast(12 as char(" + std::to_string(characters) + "))  from rdb$database");
        std::string padded = text("{fn CONVERT(12, SQL_CHAR)}");
        // A CHAR value comes back filled to its declared length, so with NONE the two digits of 12
        // are followed by 32765 blanks. VARCHAR below returns just the value.
        EXPECT_EQ(padded.size(), static_cast<size_t>(characters));
        EXPECT_EQ(padded.substr(0, 3), "12 ");
        EXPECT_EQ(text("{fn CONVERT(12.5, SQL_VARCHAR)}"), "12.5");
        // The inner escape is translated as well, so CONVERT receives the concatenation and not
        // the text of an escape.
        EXPECT_EQ(text("{fn CONVERT({fn CONCAT('ab', 'cd')}, SQL_VARCHAR)}"), "abcd");
    }
    // These run on the connection left open by the loop's last pass. The values are chosen to
    // break a target that is too narrow: 200 exceeds a signed byte, 9000000000 exceeds 32 bits,
    // and 2.567 needs a scale of at least three. Halves round away from zero, 2.5 to 3 and -2.5 to
    // -3.
    struct Case {
        const char* escape;
        double expected;
    } cases[] = {
        {"{fn CONVERT(2.567, SQL_NUMERIC)}", 2.567},
        {"{fn CONVERT(7.25, SQL_DECIMAL)}", 7.25},
        {"{fn CONVERT('12.5', SQL_DOUBLE)}", 12.5},
        {"{fn CONVERT(2.5, SQL_INTEGER)}", 3},
        {"{fn CONVERT(-2.5, SQL_SMALLINT)}", -3},
        {"{fn CONVERT(200, SQL_TINYINT)}", 200},
        {"{fn CONVERT('9000000000', SQL_BIGINT)}", 9000000000.0},
        {"{fn CONVERT(1.5, SQL_REAL)}", 1.5},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(number(c.escape), c.expected, 1e-9) << c.escape;
    fetchOne(native("select {fn CONVERT('10:11:12', SQL_TIME)}, "
                    "{fn CONVERT('2024-01-07', SQL_DATE)}, "
                    "{fn CONVERT('2024-01-07 10:11:12', SQL_TIMESTAMP)}, "
                    "{fn CONVERT('true', SQL_BIT)} from rdb$database"),
             [](ResultSet& rows) {
                 // 10:11:12 is 36672 seconds, or 366720000 in the unit of ten-thousandths. The
                 // timestamp in column 3 has the same time of day.
                 EXPECT_EQ(rows.getTime(1).time, (10 * 3600 + 11 * 60 + 12) * 10000);
                 char text[32];
                 rows.getDate(2).getString(static_cast<int>(sizeof text), text);
                 EXPECT_STREQ(text, "2024-01-07");
                 EXPECT_EQ(rows.getTimestamp(3).time, (10 * 3600 + 11 * 60 + 12) * 10000);
                 EXPECT_TRUE(rows.getBoolean(4));
             });
}

// Every CONVERT target the server can express is accepted by it; the others are left as the
// application wrote them, which the server refuses.
TEST_F(EscapesOnServerTest, EveryConvertTypeRunsOnTheServer)
{
    // The targets that a server of major version 3 can express. Both names of the date and time
    // types are listed, since an application may use either.
    const char* expressed[] = {
        "SQL_BIT", "SQL_TINYINT", "SQL_CHAR", "SQL_VARCHAR", "SQL_LONGVARCHAR", "SQL_WCHAR",
        "SQL_WVARCHAR", "SQL_WLONGVARCHAR", "SQL_REAL", "SQL_FLOAT", "SQL_DOUBLE", "SQL_BIGINT",
        "SQL_DECIMAL", "SQL_NUMERIC", "SQL_INTEGER", "SQL_SMALLINT", "SQL_BINARY",
        "SQL_VARBINARY", "SQL_LONGVARBINARY", "SQL_DATE", "SQL_TYPE_DATE", "SQL_TIME",
        "SQL_TYPE_TIME", "SQL_TIMESTAMP", "SQL_TYPE_TIMESTAMP",
    };
    open(version30);
    for (const char* type : expressed) {
        // The argument '1' is not a date or a time, which does not matter because the statement is
        // prepared and not executed.
        std::string sql =
            native(std::string("select {fn CONVERT('1', ") + type + ")} from rdb$database");
        // An untranslated escape leaves the word CONVERT behind, so its absence shows that a cast
        // was written for this type.
        EXPECT_EQ(sql.find("CONVERT"), std::string::npos) << sql;
        std::string message;
        EXPECT_TRUE(prepares(sql, &message)) << sql << ": " << message;
    }
    std::string sql = native("select {fn CONVERT('1', SQL_GUID)} from rdb$database");
    // For a target it cannot express the translation removes only the braces and the fn keyword;
    // the call itself reaches the server, which reports the error.
    EXPECT_EQ(sql, "select CONVERT('1', SQL_GUID) from rdb$database");
    EXPECT_FALSE(prepares(sql));
    // A server before major version 3 has no BOOLEAN for SQL_BIT.
    open(version25);
    // The same target was accepted on version 3 in the loop above, so the outcome depends on the
    // connected version and not on the type name alone.
    sql = native("select {fn CONVERT('1', SQL_BIT)} from rdb$database");
    EXPECT_EQ(sql, "select CONVERT('1', SQL_BIT) from rdb$database");
    EXPECT_FALSE(prepares(sql));
}

}  // namespace
