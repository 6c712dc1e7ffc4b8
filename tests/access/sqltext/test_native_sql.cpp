// The statement-text translation (getNativeSql): the ODBC escapes, procedure calls, identifier
// quoting, the parentheses of a UNION of groups, the driver's own commands with their result
// codes, TINYINT in CREATE and ALTER, texts that pass unchanged, and the bounds of the output
// buffer. Most cases run the connection-free translation with a scripted host; the settings and
// the transaction statements are also run through a connection on the test client library.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/AttachTestSupport.h"
#include "tests/support/CatalogTestSupport.h"
#include "access/Factories.h"
#include "access/connection/IscConnection.h"
#include "access/sqltext/NativeSql.h"
#include "access/base/SQLError.h"
#include "access/catalog/IscProceduresResultSet.h"

using namespace MorvexLibrary;
using namespace attachtest;

namespace {

// Any value but NUL serves, so that a terminator written past the buffer shows up. It is cast to
// char both when filled in and when compared, because char may be signed.
constexpr unsigned char guardByte = 0xAB;
// How far past the stated buffer size a stray write is looked for.
constexpr size_t guardSize = 16;

// What the host reports for one procedure. The number of inputs decides how many arguments a call
// keeps, and selectable decides between "select * from" and "execute procedure"; having outputs is
// not enough, as Q shows.
struct Procedure {
    int inputs;
    int outputs;
    bool selectable;
};

// Answers the procedures it knows and records what it was asked.
class ScriptedHost final : public NativeSqlHost {
public:
    // Looked up by exact name. The translation asks for an unquoted name in capitals, so {CALL
    // p(1,2)} finds P, while a quoted name such as "Mixed Name" is asked for as written.
    std::map<std::string, Procedure> procedures = {
        {"P", {2, 0, false}},       // two inputs, executable
        {"S", {1, 2, true}},        // selectable, with outputs
        {"Q", {1, 1, false}},       // outputs, not selectable
        {"E", {0, 0, false}},       // no inputs
        {"Mixed Name", {1, 0, false}},
        {"IT'S", {1, 0, false}},
    };
    // Grows over a whole test and holds the names in the order they were asked for, found or not.
    std::vector<std::string> asked;
    std::vector<std::pair<std::string, bool>> transactions;  // text after TRANSACTION, declare

    // Returns false for an unknown name and leaves the three results untouched; the translation
    // then throws its "Unknown procedure" error.
    bool procedureParameters(const char* name, int& inputs, int& outputs,
                             bool& selectable) override
    {
        asked.emplace_back(name);
        auto found = procedures.find(name);
        if (found == procedures.end())
            return false;
        inputs = found->second.inputs;
        outputs = found->second.outputs;
        selectable = found->second.selectable;
        return true;
    }

    // Records the text from the cursor to the NUL and leaves the cursor where it is. The two
    // different results let a test see that the host's answer becomes the code of the translation
    // and that the declare flag arrived correctly.
    int transactionStatement(char*& cursor, bool isDeclare) override
    {
        transactions.emplace_back(cursor, isDeclare);
        return isDeclare ? -6 : -5;
    }
};

// code is what the translation returned: 0 when nothing was rewritten, a positive number after
// rewriting, or a negative one for a command the driver carries out itself.
struct Translated {
    int code;
    std::string text;
};

// Settings for the tests of identifier quoting. Both the quote character and autoQuote are needed
// for a name to be quoted.
NativeSqlSettings quoting(bool autoQuote = true, bool useSchema = false)
{
    NativeSqlSettings settings;
    settings.quoteChar = '"';
    settings.autoQuote = autoQuote;
    settings.useSchema = useSchema;
    return settings;
}

// Only the schema option is set. With no quote character given, names are not quoted, so these
// tests see the removal of prefixes alone.
NativeSqlSettings schemas()
{
    NativeSqlSettings settings;
    settings.useSchema = true;
    return settings;
}

// One text with its expected result. All escapes of a text together count 1, as in the row with
// UCASE, LCASE and a date, whereas TINYINT replacements and quoted names are counted one by one.
struct Case {
    const char* sql;
    int code;
    const char* expected;  // null: the text comes back unchanged
};

// Fixture for the translation without a connection. check() runs a table of cases through
// translate(), and errorCode() wraps the same function for texts that should be refused.
// GoogleTest builds a new fixture for each test, so the host starts with its own procedures and
// empty records.
class SqlTranslationTest : public ::testing::Test {
protected:
    ScriptedHost host;

    // Uses EXPECT checks, so one wrong case does not hide those after it; the trace names the text
    // concerned.
    void check(const std::vector<Case>& cases, const NativeSqlSettings& settings = {})
    {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.sql);
            Translated result = translate(c.sql, settings);
            EXPECT_EQ(c.code, result.code);
            EXPECT_EQ(c.expected ? c.expected : c.sql, result.text);
        }
    }

    // Translates the text (given without a NUL after it) into a buffer of outSize bytes
    // (length + 4096 when negative) followed by guard bytes, and checks what was written: the
    // reported length, the terminator, nothing past the buffer.
    Translated translate(const std::string& sql, const NativeSqlSettings& settings = {},
                         int outSize = -1)
    {
        std::vector<char> input(sql.begin(), sql.end());
        // An empty vector may return a null data pointer, and the translation refuses a null text.
        // Reserving one byte lets the empty statement be tested as a text of length 0.
        input.reserve(1);
        if (outSize < 0)
            outSize = static_cast<int>(sql.size()) + 4096;
        // The translation is told only outSize, so the last guardSize bytes lie beyond what it may
        // write.
        std::vector<char> out(static_cast<size_t>(outSize) + guardSize,
                              static_cast<char>(guardByte));
        // A value no translation reports. If the length were left unset, the check for a negative
        // length below would fail.
        int outLength = -77;
        int code = translateNativeSql(settings, host, input.data(), static_cast<int>(sql.size()),
                                      out.data(), outSize, &outLength);
        EXPECT_GE(outLength, 0);
        // Strictly less, because the terminator also needs a place within outSize.
        EXPECT_LT(outLength, outSize);
        if (outLength >= 0 && outLength < outSize) {
            EXPECT_EQ('\0', out[static_cast<size_t>(outLength)]);
            // strlen stops at the first NUL, so equality also shows that no NUL stands inside the
            // translated text.
            EXPECT_EQ(static_cast<size_t>(outLength), strlen(out.data()));
        }
        expectGuardIntact(out, outSize);
        return {code, std::string(out.data(), outLength >= 0 ? static_cast<size_t>(outLength) : 0)};
    }

    // A separate void function because GoogleTest's ASSERT macros return from the function they
    // stand in, which translate() with its result could not allow. The first damaged byte ends the
    // loop.
    static void expectGuardIntact(const std::vector<char>& out, int outSize)
    {
        for (size_t i = static_cast<size_t>(outSize); i < out.size(); ++i)
            ASSERT_EQ(static_cast<char>(guardByte), out[i]) << "write past the buffer at " << i;
    }

    // The SQL code of the error the translation throws; 0 when it throws none.
    int errorCode(const std::string& sql, const NativeSqlSettings& settings = {},
                  int outSize = -1, std::string* message = nullptr)
    {
        // Goes through translate(), so a text that unexpectedly succeeds still gets the length and
        // guard checks before 0 is returned. message is written only when an error is thrown.
        try {
            translate(sql, settings, outSize);
        } catch (const SQLException& error) {
            if (message)
                *message = error.getText();
            return error.getSqlcode();
        }
        return 0;
    }
};

// The keyword may be in either case and may have blanks before it, and a quote directly after it
// also ends it, as in {TS'...'}. The outer join keyword leaves a blank behind, which explains the
// two blanks after FROM.
TEST_F(SqlTranslationTest, LiteralJoinAndLikeEscapes)
{
    // Date, time and timestamp literals are the server's typed literals.
    check({
        {"SELECT * FROM T WHERE D = {d '2004-01-31'}", 1,
         "SELECT * FROM T WHERE D = date '2004-01-31'"},
        {"SELECT {D '2004-01-31'} FROM T", 1, "SELECT date '2004-01-31' FROM T"},
        {"SELECT {t '10:00:00'} FROM T", 1, "SELECT time '10:00:00' FROM T"},
        {"SELECT {ts '2004-01-31 10:00:00'} FROM T", 1,
         "SELECT timestamp '2004-01-31 10:00:00' FROM T"},
        {"SELECT {TS'2004-01-31 10:00:00'} FROM T", 1,
         "SELECT timestamp '2004-01-31 10:00:00' FROM T"},
        {"SELECT {  d '2004-01-31'} FROM T", 1, "SELECT date '2004-01-31' FROM T"},
        {"SELECT * FROM {oj T1 LEFT OUTER JOIN T2 ON T1.A = T2.A}", 1,
         "SELECT * FROM  T1 LEFT OUTER JOIN T2 ON T1.A = T2.A"},
        {"SELECT * FROM {OJ T1 LEFT OUTER JOIN T2 ON T1.A = T2.A} WHERE 1 = 1", 1,
         "SELECT * FROM  T1 LEFT OUTER JOIN T2 ON T1.A = T2.A WHERE 1 = 1"},
        // the literal's "}" is no end of the escape
        {"SELECT {d '2004-01-31}'} FROM T", 1, "SELECT date '2004-01-31}' FROM T"},
        // {escape}: only the braces go
        {"SELECT * FROM T WHERE A LIKE 'a\\_%' {escape '\\'}", 1,
         "SELECT * FROM T WHERE A LIKE 'a\\_%' escape '\\'"},
    });
    // Dialect 1 has no typed literals: the text stays a character string.
    NativeSqlSettings dialect1;
    // Only the opening brace with its keyword and the closing brace go. That leaves two blanks
    // after "D =" for {d '...'}, but one after SELECT for {TS'...'}, where no blank followed the
    // keyword.
    dialect1.server.dialect = 1;
    check({
        {"SELECT * FROM T WHERE D = {d '2004-01-31'}", 1,
         "SELECT * FROM T WHERE D =  '2004-01-31'"},
        {"SELECT {TS'2004-01-31 10:00:00'} FROM T", 1, "SELECT '2004-01-31 10:00:00' FROM T"},
        {"SELECT {t '10:00:00'} FROM T", 1, "SELECT  '10:00:00' FROM T"},
    },
          dialect1);
}

TEST_F(SqlTranslationTest, ScalarFunctionsAndNestedEscapes)
{
    // A function the table does not know, such as FOO, loses its braces and keeps its call. CONCAT
    // stays as written because the default settings do not describe a server with the rich
    // built-ins. A closing brace inside a string does not end the escape.
    check({
        {"SELECT {fn UCASE(name)} FROM T", 1, "SELECT UPPER(name) FROM T"},
        {"SELECT {FN ucase(name)} FROM T", 1, "SELECT UPPER(name) FROM T"},
        {"SELECT {fn FOO(x)} FROM T", 1, "SELECT FOO(x) FROM T"},
        {"SELECT {fn UCASE({fn LCASE(x)})} FROM T", 1, "SELECT UPPER(LOWER(x)) FROM T"},
        {"SELECT {fn CONCAT({fn UCASE(a)}, {d '2004-01-31'})} FROM T", 1,
         "SELECT CONCAT(UPPER(a), date '2004-01-31') FROM T"},
        {"SELECT {fn UCASE(a)}, {fn LCASE(b)} FROM T WHERE D = {d '2004-01-31'}", 1,
         "SELECT UPPER(a), LOWER(b) FROM T WHERE D = date '2004-01-31'"},
        {"SELECT {fn MONTH({fn CURDATE()})} FROM T", 1,
         "SELECT  extract(month from  cast('now' as date)) FROM T"},
        {"SELECT {fn UCASE('}')} FROM T", 1, "SELECT UPPER('}') FROM T"},
    });
}

TEST_F(SqlTranslationTest, ProcedureCalls)
{
    // P takes two arguments. Code 2 means that surplus arguments were cut; an empty argument
    // filled with "?" or a removed "()" leaves the code at 1, and too few arguments pass as they
    // are. Commas inside quotes, comments and inner parentheses do not separate arguments, so
    // P(f(1, 2), 3) has two and stays whole.
    check({
        {"{call P(1, 'a')}", 1, "execute procedure P(1, 'a')"},
        {"{CALL p(1,2)}", 1, "execute procedure p(1,2)"},
        {"{call P('a,b', 'it''s')}", 1, "execute procedure P('a,b', 'it''s')"},
        {"{call P('a,b' , 'c)', 'd')}", 2, "execute procedure P('a,b' , 'c)')"},
        {"{call P(f(1, 2), 3)}", 1, "execute procedure P(f(1, 2), 3)"},
        {"{call P(1, /* x, y */ 2)}", 1, "execute procedure P(1, /* x, y */ 2)"},
        {"{call P(?, ?, ?)}", 2, "execute procedure P(?, ?)"},
        {"{call P(1,,3)}", 2, "execute procedure P(1,?)"},
        {"{call P(,)}", 1, "execute procedure P(?,)"},
        {"{call P(1)}", 1, "execute procedure P(1)"},
        {"{call P}", 1, "execute procedure P"},
        {"{call P }", 1, "execute procedure P "},
        {"{call E()}", 1, "execute procedure E"},
        {"{call E(1, 'x')}", 2, "execute procedure E"},
        {"{?=call S(?)}", 1, "select * from     S(?)"},
        {"{? = call S(?)}", 1, "select * from     S(?)"},
        {"{?= CALL Q(?)}", 1, "execute procedure Q(?)"},
        {"{call \"Mixed Name\"(1)}", 1, "execute procedure \"Mixed Name\"(1)"},
        {"{call \"IT'S\"(1)}", 1, "execute procedure \"IT'S\"(1)"},
        {"{call P(1, {fn UCASE('x')})}", 1, "execute procedure P(1, UPPER('x'))"},
        {"{call P(1, {d '2004-01-31'}, 3)}", 2, "execute procedure P(1, date '2004-01-31')"},
        {"  {call P(1, 2)} ", 1, "execute procedure P(1, 2) "},
    });
    // The first call was {call P(1, 'a')}, and the host was asked for the bare name without its
    // argument list.
    EXPECT_EQ("P", host.asked.front());
}

TEST_F(SqlTranslationTest, ProcedureCallErrors)
{
    std::string message;
    // Both spellings report NOSUCH, because the message carries the name as it was looked up, in
    // capitals.
    EXPECT_EQ(SYNTAX_ERROR, errorCode("{call NOSUCH(1)}", {}, -1, &message));
    EXPECT_EQ("Unknown procedure 'NOSUCH'", message);
    EXPECT_EQ(SYNTAX_ERROR, errorCode("{call nosuch}", {}, -1, &message));
    EXPECT_EQ("Unknown procedure 'NOSUCH'", message);

    // Names of at most 255 characters.
    std::string longest(maxProcedureNameLength, 'L');
    // Registering the longest permitted name makes the call succeed, so the length limit alone
    // explains why one more character fails.
    host.procedures[longest] = {0, 0, false};
    Translated result = translate("{call " + longest + "}");
    EXPECT_EQ(1, result.code);
    EXPECT_EQ("execute procedure " + longest, result.text);
    EXPECT_EQ(SYNTAX_ERROR, errorCode("{call " + longest + "L}", {}, -1, &message));
    // The name is made of L's only, so the digits 255 must come from the limit in the message. An
    // "Unknown procedure" error would not contain them.
    EXPECT_NE(std::string::npos, message.find("255"));
}

TEST_F(SqlTranslationTest, MalformedEscapesStopTheTranslation)
{
    // Nothing is rewritten; the server reports the statement.
    for (const char* sql : {"{call P(1, 2}", "{call P(1, 2)", "{?call P}", "{? = P(1)}", "{call}",
                            "{call (1)}", "{call \"P(1)}", "SELECT {foo} FROM T",
                            "SELECT {interval '1' day} FROM T", "SELECT {fnUCASE(x)} FROM T",
                            "{call P 1}"}) {
        SCOPED_TRACE(sql);
        Translated result = translate(sql);
        // Code 0 is the signal that no escape was rewritten. Among the texts are a missing
        // parenthesis, a missing name, an open quote, unknown keywords and a keyword run together
        // with the function name.
        EXPECT_EQ(0, result.code);
    }
    // A malformed escape after a rewritten one stops there: the count reached stands.
    Translated result = translate("SELECT {foo}, {fn UCASE(x)} FROM T");
    // Escapes are handled from the end of the text towards its start. UCASE is therefore already
    // rewritten when {foo} stops the work, although {foo} stands first.
    EXPECT_EQ(1, result.code);
    EXPECT_EQ("SELECT {foo}, UPPER(x) FROM T", result.text);
}

TEST_F(SqlTranslationTest, DriverCommands)
{
    // Code -1 is a commit, -2 a rollback and -3 the creation of a database. The command has to
    // make up the whole statement, apart from comments and a closing semicolon, so COMMIT
    // RETAINING or a second statement after the semicolon gets 0. Blanks in front are dropped even
    // for a command.
    check({
        {"COMMIT", -1, nullptr},
        {"commit work", -1, nullptr},
        {"  COMMIT WORK ;", -1, "COMMIT WORK ;"},
        {"COMMIT -- done", -1, nullptr},
        {"ROLLBACK", -2, nullptr},
        {"rollback work", -2, nullptr},
        {"CREATE DATABASE 'x.db'", -3, nullptr},
        {"create database 'it''s.db' user 'SYSDBA' password 'a''b'", -3, nullptr},
        {"CREATE DATABASE'x.db'", -3, nullptr},
        {"CREATE /* new */ DATABASE 'x.db' PAGE_SIZE 4096", -3, nullptr},
        // statements that only begin with a command's words go to the server
        {"COMMIT RETAINING", 0, nullptr},
        {"COMMIT WORK RETAIN", 0, nullptr},
        {"ROLLBACK TO SAVEPOINT SP1", 0, nullptr},
        {"ROLLBACK RETAIN", 0, nullptr},
        {"COMMIT; DELETE FROM T", 0, nullptr},
        {"COMMITTED", 0, nullptr},
        {"COMMITTED_ROWS = 1", 0, nullptr},
        {"ROLLBACK_LOG", 0, nullptr},
        {"SET GENERATOR G TO 1", 0, nullptr},
        {"SET STATISTICS INDEX I", 0, nullptr},
        {"DECLARE EXTERNAL FUNCTION F", 0, nullptr},
        {"CREATE DATABASES", 0, nullptr},
        {"SELECT 'COMMIT' FROM T", 0, nullptr},
    });
    // None of these reach the host, not even SET GENERATOR or DECLARE EXTERNAL, which share their
    // first word with the transaction statements.
    EXPECT_TRUE(host.transactions.empty());
}

TEST_F(SqlTranslationTest, TransactionStatementsGoToTheConnection)
{
    // The host receives what follows the word TRANSACTION with the blanks before it removed; for a
    // bare SET TRANSACTION that is an empty text.
    struct TransactionCase {
        const char* sql;
        int code;
        const char* after;  // the text handed over
        bool isDeclare;
    } cases[] = {
        {"SET TRANSACTION", -5, "", false},
        {"set transaction read only", -5, "read only", false},
        {"SET /* c */ TRANSACTION NO WAIT", -5, "NO WAIT", false},
        {"  DECLARE TRANSACTION NAME T1 READ ONLY", -6, "NAME T1 READ ONLY", true},
    };
    for (const TransactionCase& c : cases) {
        SCOPED_TRACE(c.sql);
        // Cleared for each case so that the size check below counts only the call of this case.
        host.transactions.clear();
        EXPECT_EQ(c.code, translate(c.sql).code);
        // A fatal check, because the next lines read element 0.
        ASSERT_EQ(1u, host.transactions.size());
        EXPECT_EQ(c.after, host.transactions[0].first);
        EXPECT_EQ(c.isDeclare, host.transactions[0].second);
    }
    host.transactions.clear();
    // TRANSACTIONS is a different word and DECLARE CURSOR a different statement, so both pass with
    // code 0 and the host is not called.
    EXPECT_EQ(0, translate("SET TRANSACTIONS").code);
    EXPECT_EQ(0, translate("DECLARE CURSOR").code);
    EXPECT_TRUE(host.transactions.empty());
}

TEST_F(SqlTranslationTest, TinyintInCreateAndAlter)
{
    // Each replaced type counts, so two columns give 2. The word is replaced only as a whole word
    // in a statement that begins with CREATE or ALTER; inside strings, quoted names, comments or
    // longer names such as TINYINT_FLAG it stays.
    check({
        {"CREATE TABLE T (A TINYINT, B TINYINT)", 2,
         "CREATE TABLE T (A CHAR CHARACTER SET OCTETS, B CHAR CHARACTER SET OCTETS)"},
        {"alter table T add C tinyint", 1,
         "alter table T add C CHAR CHARACTER SET OCTETS"},
        {"CREATE TABLE T (A TINYINT DEFAULT 'TINYINT', \"TINYINT\" INTEGER) -- TINYINT",
         1,
         "CREATE TABLE T (A CHAR CHARACTER SET OCTETS DEFAULT 'TINYINT', \"TINYINT\" "
         "INTEGER) -- TINYINT"},
        {"CREATE TABLE T (A /* TINYINT */ INTEGER)", 0, nullptr},
        {"CREATE TABLE T (TINYINT_FLAG INTEGER, MYTINYINT INTEGER)", 0, nullptr},
        {"SELECT CAST(A AS TINYINT) FROM T", 0, nullptr},
        {"CREATED TINYINT", 0, nullptr},
    });
}

TEST_F(SqlTranslationTest, TextsThatPassUnchanged)
{
    // Quotes and comments hide whatever looks like an escape, and an unterminated quote hides the
    // rest of the text. Leading blanks are removed, yet the code stays 0. The split string literal
    // keeps the compiler from reading the "e" as another hexadecimal digit of \x9f.
    check({
        {"", 0, nullptr},
        {"SELECT A FROM T", 0, nullptr},
        {" \t\r\nSELECT A FROM T", 0, "SELECT A FROM T"},
        {"SELECT '{fn UCASE(x)}' FROM T", 0, nullptr},
        {"SELECT \"Col{d\" FROM T", 0, nullptr},
        {"SELECT 'It''s {d x}' FROM T", 0, nullptr},
        {"SELECT A /* {fn UCASE(x)} */ FROM T", 0, nullptr},
        {"-- {d 'x'}\nSELECT 1 FROM T", 0, nullptr},
        {"SELECT A FROM T WHERE B = '}'", 0, nullptr},
        {"SELECT A FROM T WHERE B = 'unterminated", 0, nullptr},
        {"SELECT {fn UCASE('abc)} FROM T", 0, nullptr},
        {"SELECT A FROM T /* unterminated {d", 0, nullptr},
        {"SELECT Stra\xc3\x9f" "e FROM T", 0, nullptr},
    });
}

TEST_F(SqlTranslationTest, ParenthesizedUnionGroups)
{
    // Each outer parenthesis becomes a blank and counts 1, so two groups give 4 and three give 6.
    // Parentheses within a group stay, as in "in (1, 2)". After UNION ALL the next group keeps its
    // own, which leaves 2, and a group that is never closed is not touched.
    check({
        {"(select a from t where b in (1, 2)) union (select a from u)", 4,
         " select a from t where b in (1, 2)  union  select a from u "},
        {"(select ')' from t) UNION (select a from u) union (select b from v)", 6,
         " select ')' from t  UNION  select a from u  union  select b from v "},
        {"(select a from t) order by 1", 2, " select a from t  order by 1"},
        {"(select a from t) union all (select a from u)", 2,
         " select a from t  union all (select a from u)"},
        {"(select a from t", 0, nullptr},
        {"select a from t where (b = 1)", 0, nullptr},
    });
}

TEST_F(SqlTranslationTest, IdentifierQuoting)
{
    // A name is quoted only when it mixes upper and lower case, since the server would otherwise
    // fold it: mycol and MYCOL pass, MyCol does not. The number 1E5 is no name, and letters
    // outside ASCII belong to the word around them. Words of an escape itself, such as Fn or
    // UCase, are not quoted.
    check({
        {"select MyCol from TAB1", 1, "select \"MyCol\" from TAB1"},
        {"select mycol, MYCOL from Tab1", 1, "select mycol, MYCOL from \"Tab1\""},
        {"select T.MyCol, _Ab, x1Y from T", 3,
         "select T.\"MyCol\", \"_Ab\", \"x1Y\" from T"},
        {"Select a from T", 1, "\"Select\" a from T"},
        {"select 'MyText', \"MyCol\" from T", 0, nullptr},
        {"select a /* MyCol */ from T -- MyCol", 0, nullptr},
        {"select a from T where x = 1E5 and y = 2e3", 0, nullptr},
        {"select Stra\xc3\x9f" "e from T", 1, "select \"Stra\xc3\x9f" "e\" from T"},
        {"select {fn UCase(MyCol)} from T", 1, "select UPPER(\"MyCol\") from T"},
        {"select {Fn Now()} from T", 1, "select  cast('now' as timestamp) from T"},
        {"select a from T where d = {D '2004-01-31'}", 1,
         "select a from T where d = date '2004-01-31'"},
        {"{Call P(MyVar)}", 1, "execute procedure P(\"MyVar\")"},
    }, quoting());
    // Without automatic quoting, or without a quote character, nothing is quoted.
    NativeSqlSettings noQuote;
    // The quote character keeps its default here, so automatic quoting is requested but has
    // nothing to quote with.
    noQuote.autoQuote = true;
    for (const NativeSqlSettings& settings : {quoting(false), noQuote}) {
        Translated result = translate("select MyCol from Tab1", settings);
        EXPECT_EQ(0, result.code);
        EXPECT_EQ("select MyCol from Tab1", result.text);
    }
}

TEST_F(SqlTranslationTest, SchemaPrefixes)
{
    // In "S1.T1.C" only the schema goes and the table stays, while a called procedure loses every
    // qualifier, so A.B.P becomes P. The prefix is also found inside a single quoted name, "S1.P".
    // A dot inside a string literal is left alone.
    check({
        {"SELECT * FROM S1.T1 WHERE S1.T1.C = 1", 1, "SELECT * FROM T1 WHERE T1.C = 1"},
        {"SELECT EXTRACT(YEAR FROM D), 'S.T' FROM S.T", 1,
         "SELECT EXTRACT(YEAR FROM D), 'S.T' FROM T"},
        {"{call S1.P(1, 2)}", 1, "execute procedure P(1, 2)"},
        {"{call s1 . p(1, 2)}", 1, "execute procedure p(1, 2)"},
        {"{call \"S1\".\"P\"(1, 2)}", 1, "execute procedure \"P\"(1, 2)"},
        {"{call \"S1.P\"(1, 2)}", 1, "execute procedure \"P\"(1, 2)"},
        {"{call A.B.P}", 1, "execute procedure P"},
        {"COMMIT", -1, nullptr},
        {"SHOW TABLES", 0, nullptr},
    }, schemas());
}

TEST_F(SqlTranslationTest, OutputBufferBounds)
{
    // Forty mixed-case names, each of which gains two quote characters, so the result is 80
    // characters longer than the text and grows in many small steps.
    std::string wide = "SELECT ";
    for (int i = 0; i < 40; ++i)
        wide += "Ab" + std::to_string(i) + ", ";
    wide += "x FROM T";
    struct Sized {
        const char* name;
        std::string sql;
        NativeSqlSettings settings;
    } cases[] = {
        {"plain", "SELECT A FROM T", {}},
        {"date", "SELECT {d '2004-01-31'} FROM T", {}},
        {"growing function", "SELECT {fn DAYOFWEEK({fn CURDATE()})} FROM T", {}},
        {"shrinking head", "SELECT {fn      UCASE(x)} FROM T", {}},
        {"call", "{?=call S(?)}", {}},
        {"call cut", "{call P(1, 2, 3, 4)}", {}},
        {"empty arguments", "{call P(,)}", {}},
        {"tinyint", "CREATE TABLE T (A TINYINT, B TINYINT)", {}},
        {"quoting", wide, quoting()},
        {"command", "COMMIT WORK", {}},
        {"unterminated", "SELECT MyCol FROM T WHERE A = 'x", quoting()},
    };
    for (const Sized& c : cases) {
        SCOPED_TRACE(c.name);
        Translated full = translate(c.sql, c.settings);
        // The smallest buffer that can work: the translated text and its terminator. For the
        // shrinking case the 32 characters of the statement become 22, and 23 bytes have to be
        // enough although the original would not fit.
        int exact = static_cast<int>(full.text.size()) + 1;
        Translated fitted = translate(c.sql, c.settings, exact);
        EXPECT_EQ(full.code, fitted.code);
        EXPECT_EQ(full.text, fitted.text);
        // One byte less leaves no place for the terminator. The translation has to refuse, not cut
        // the text short.
        EXPECT_EQ(TRUNCATION_ERROR, errorCode(c.sql, c.settings, exact - 1));
    }
    // A transaction statement that cannot be handed back is not filed either.
    host.transactions.clear();
    // SET TRANSACTION has 15 characters and needs 16 bytes. The room is checked before the host is
    // called, because the host's side effect could not be taken back after the error.
    EXPECT_EQ(TRUNCATION_ERROR, errorCode("SET TRANSACTION", {}, 15));
    EXPECT_TRUE(host.transactions.empty());
}

TEST_F(SqlTranslationTest, LargeAndNestedTexts)
{
    // Escapes nested 500 deep are rewritten innermost first.
    std::string nested, expected;
    // Builds the statement and its expected translation side by side, with as many closing parts
    // as opening ones.
    for (int i = 0; i < 500; ++i) {
        nested += "{fn UCASE(";
        expected += "UPPER(";
    }
    nested += "x";
    expected += "x";
    for (int i = 0; i < 500; ++i) {
        nested += ")}";
        expected += ")";
    }
    Translated result = translate("SELECT " + nested + " FROM T");
    // Five hundred nested escapes still count as one, like several escapes next to each other.
    EXPECT_EQ(1, result.code);
    EXPECT_EQ("SELECT " + expected + " FROM T", result.text);

    // Growth beyond the 4096 spare bytes the callers give is refused, not written past.
    std::string many;
    for (int i = 0; i < 3000; ++i)
        many += "Ab ";
    // The text has 9000 characters and each of its 3000 names gains two quotes. The 6000 extra
    // characters exceed the 4096 spare bytes, so the default buffer of translate() is too small.
    EXPECT_EQ(TRUNCATION_ERROR, errorCode(many, quoting()));
    Translated roomy = translate(many, quoting(), static_cast<int>(many.size()) * 3);
    EXPECT_EQ(3000, roomy.code);
    // With three times the text's size there is room, and the growth is exactly 3000 names times
    // two quotes.
    EXPECT_EQ(many.size() + 6000, roomy.text.size());

    // A long text without anything to translate.
    std::string plain = "SELECT '" + std::string(200000, 'z') + "' FROM T";
    EXPECT_EQ(plain, translate(plain).text);
}

TEST_F(SqlTranslationTest, LengthsAndArguments)
{
    // The reported length is the length of what was written, also when an unterminated quoted
    // text ends the pass early.
    Translated result = translate("  SELECT MyCol FROM T WHERE A = 'x", quoting());
    EXPECT_EQ(1, result.code);
    EXPECT_EQ("SELECT \"MyCol\" FROM T WHERE A = 'x", result.text);

    // The text ends at a NUL within the given length.
    std::string withNul("SELECT 1 FROM T\0{d 'x'}", 23);
    // The string was built with its length, 15 characters, the NUL and 7 more, so that the part
    // after the NUL is really handed over. The escape there must not be translated.
    result = translate(withNul);
    EXPECT_EQ(0, result.code);
    EXPECT_EQ("SELECT 1 FROM T", result.text);

    // A null output length is allowed.
    char out[64];
    // The length 16 is that of the escape without its terminator.
    EXPECT_EQ(1, translateNativeSql({}, host, "{d '2004-01-31'}", 16, out, sizeof out, nullptr));
    EXPECT_STREQ("date '2004-01-31'", out);

    // Pairs of text length and buffer size: a negative length, a buffer of size zero and a
    // negative size. All are refused with an exception and not with a code.
    for (auto bad : {std::make_pair(-1, 64), std::make_pair(3, 0), std::make_pair(3, -5)})
        EXPECT_THROW(translateNativeSql({}, host, "abc", bad.first, out, bad.second, nullptr),
                     SQLException);
    // A null text is refused even with length 0, unlike an empty text, which is valid.
    EXPECT_THROW(translateNativeSql({}, host, nullptr, 0, out, sizeof out, nullptr), SQLException);
    EXPECT_THROW(translateNativeSql({}, host, "abc", 3, nullptr, 64, nullptr), SQLException);
}

TEST_F(SqlTranslationTest, ArgumentListsFitted)
{
    // The text begins right after the procedure's name. The result is 1 when surplus arguments
    // were cut, 0 when none were, and -1 for a list that is malformed or not closed. For a
    // procedure without inputs the parentheses go as well.
    struct ListCase {
        const char* text;
        int inputs;
        int result;
        const char* after;  // the text afterwards
        int cursorOffset;   // where the cursor stands afterwards; -1 when not checked
    } cases[] = {
        {"(1,,3)}", 2, 1, "(1,?)}", 5},
        {"(?, ?, ?)}", 2, 1, "(?, ?)}", 6},
        {"(1)}", 2, 0, "(1)}", 3},
        {"()}", 2, 0, "()}", 2},
        {"}", 2, 0, "}", 0},
        {"  }", 2, 0, "  }", 2},
        {"()}", 0, 0, "}", 0},
        {"(1, 2)}", 0, 1, "}", 0},
        {"('a)', (2))}", 1, 1, "('a)')}", 6},
        {"(1, 2", 1, -1, nullptr, -1},
        {"(1", 3, -1, nullptr, -1},
        {"x)}", 1, -1, nullptr, -1},
        {"(1, 'unterminated)}", 2, -1, nullptr, -1},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.text);
        // The zeroed spare bytes give room for an inserted "?" and keep the text terminated for
        // the comparison afterwards.
        std::vector<char> buffer(strlen(c.text) + 8, '\0');
        memcpy(buffer.data(), c.text, strlen(c.text));
        char* cursor = buffer.data();
        // The cursor is passed by reference and moves past the list. For "(1,,3)}" with two inputs
        // the text becomes "(1,?)}" and the cursor stands at offset 5, on the closing brace where
        // the caller continues.
        EXPECT_EQ(c.result,
                  buildParamProcedure(cursor, c.inputs, buffer.data() + buffer.size()));
        if (c.after) {
            EXPECT_STREQ(c.after, buffer.data());
        }
        if (c.cursorOffset >= 0) {
            EXPECT_EQ(c.cursorOffset, cursor - buffer.data());
        }
    }
    // An inserted "?" that does not fit is refused.
    char tight[] = "(,)}";
    char* cursor = tight;
    EXPECT_THROW(buildParamProcedure(cursor, 2, tight + sizeof tight), SQLException);
    EXPECT_STREQ("(,)}", tight);
}

// Through a connection on the test client library: the settings come from the connection's
// options, the transaction statements are filed by it.
class SqlTranslationConnectionTest : public ::testing::Test {
protected:
    testclient::TestClientReset reset{client()};
    IscConnection* connection = nullptr;

    // Runs before the reset member is destroyed, so the connection is released first.
    ~SqlTranslationConnectionTest() override
    {
        if (connection)
            connection->release();
    }

    void open(const std::vector<Setting>& settings)
    {
        // The previous connection is released before the client is reset, which lets a test open
        // several in turn with different options.
        if (connection)
            connection->release();
        client().tc_reset();
        connection = static_cast<IscConnection*>(createConnection());
        std::vector<Setting> all = {{"user", "SYSDBA"}};
        // The user comes first and the options of the test follow, so every connection here has a
        // user without each test naming one.
        all.insert(all.end(), settings.begin(), settings.end());
        Props props(all);
        connection->openDatabase("/data/ref.db", props);
    }

    // The same translation through the connection, which supplies its own settings and acts as the
    // host for procedures and transaction statements.
    Translated translate(const std::string& sql)
    {
        std::vector<char> out(sql.size() + 4096);
        int outLength = -1;
        int code = connection->getNativeSql(sql.data(), static_cast<int>(sql.size()), out.data(),
                                            static_cast<int>(out.size()), &outLength);
        return {code, std::string(out.data(), static_cast<size_t>(outLength))};
    }
};

TEST_F(SqlTranslationConnectionTest, QuotingFollowsTheConnectionOptions)
{
    // Quoting needs both options switched on and a dialect other than 1. The last row shows that
    // autoQuoted is off unless it is given, and the second that no dialect has to be named.
    struct OptionCase {
        std::vector<Setting> settings;
        bool quoted;
    } cases[] = {
        {{{"quoted", "Y"}, {"autoQuoted", "Y"}, {"dialect", "3"}}, true},
        {{{"quoted", "Y"}, {"autoQuoted", "Y"}, {"sensitive", "Y"}}, true},
        {{{"quoted", "N"}, {"autoQuoted", "Y"}}, false},
        {{{"quoted", "Y"}, {"autoQuoted", "Y"}, {"dialect", "1"}}, false},
        {{{"quoted", "Y"}, {"autoQuoted", "N"}}, false},
        {{{"quoted", "Y"}}, false},
    };
    for (const OptionCase& c : cases) {
        // A new connection for each row, since the options are given when the database is opened.
        open(c.settings);
        Translated result = translate("select MyCol from T");
        EXPECT_EQ(c.quoted ? 1 : 0, result.code);
        EXPECT_EQ(c.quoted ? "select \"MyCol\" from T" : "select MyCol from T", result.text);
    }
}

TEST_F(SqlTranslationConnectionTest, SchemaOptionRemovesPrefixes)
{
    open({{"useSchema", "1"}});
    Translated result = translate("SELECT * FROM S1.T1");
    EXPECT_EQ(1, result.code);
    EXPECT_EQ("SELECT * FROM T1", result.text);
    // Reopening without the option shows that the removal of prefixes belongs to one connection
    // and does not carry over to the next.
    open({});
    EXPECT_EQ(0, translate("SELECT * FROM S1.T1").code);
}

TEST_F(SqlTranslationConnectionTest, TransactionStatementCodes)
{
    open({});
    // The rows share one connection and their order matters. SET TRANSACTION NAME NSQL2 gives -5
    // because the row before it declared that name, whereas NSQL1, new and given with parameters,
    // gives -6. The LOCAL forms have codes of their own, -4 for SET and -7 for DECLARE.
    struct CodeCase {
        const char* sql;
        int code;
    } cases[] = {
        {"SET TRANSACTION READ ONLY", -5},
        {"SET TRANSACTION LOCAL READ ONLY", -4},
        {"SET TRANSACTION NAME NSQL1 NO WAIT", -6},
        {"DECLARE TRANSACTION LOCAL READ ONLY", -7},
        {"DECLARE TRANSACTION NAME NSQL2 READ ONLY", -6},
        {"SET TRANSACTION NAME NSQL2", -5},
        {"COMMIT", -1},
        {"ROLLBACK WORK", -2},
        {"CREATE DATABASE 'new.db'", -3},
    };
    for (const CodeCase& c : cases) {
        SCOPED_TRACE(c.sql);
        Translated result = translate(c.sql);
        EXPECT_EQ(c.code, result.code);
        // The text comes back as written even though the statement was taken over by the
        // connection.
        EXPECT_EQ(c.sql, result.text);
    }
    // The statements were not merely recognised: the connection now keeps both the local
    // transaction parameters and the shared ones.
    ASSERT_NE(nullptr, connection->localParamTransaction);
    ASSERT_NE(nullptr, connection->transactionInfo.paramTransaction);

    try {
        // A declaration has to say LOCAL or give a NAME; with neither there is nothing to file it
        // under, and the connection reports a syntax error.
        translate("DECLARE TRANSACTION READ ONLY");
        FAIL() << "no error";
    } catch (const SQLException& error) {
        EXPECT_EQ(SYNTAX_ERROR, error.getSqlcode());
        EXPECT_STREQ("bad declare param transaction", error.getText());
    }
}

TEST_F(SqlTranslationConnectionTest, CreateDatabaseRunsTheTextAsWritten)
{
    open({});
    const std::string sql = "CREATE DATABASE 'it''s.db' USER 'SYSDBA' PASSWORD 'a''b'";
    Translated result = translate(sql);
    // The translation only recognises the command. Creating the database is a separate call, which
    // the test makes itself with the text.
    ASSERT_EQ(-3, result.code);
    EXPECT_EQ(sql, result.text);
    connection->sqlExecuteCreateDatabase(sql.c_str());
    // The doubled quotes have to arrive undisturbed, since the server reads them as part of its
    // own string syntax.
    EXPECT_EQ(sql, callString("isc_dsql_execute_immediate"));
}


// {call} through the procedures catalog on the test client library.
namespace nativecall {

using catalogtest::CatalogTest;
using catalogtest::integerColumn;
using catalogtest::smallintColumn;
using catalogtest::textBlobColumn;
using catalogtest::varcharColumn;

class SqlTranslationCallTest : public CatalogTest {
protected:
    // Scripts the catalog's answer for a procedure pattern: one row per listed procedure with
    // its counts and a BLR whose printout has `sendLines` lines with "blr_send".
    struct Listed {
        std::string name;
        int inputs;
        int outputs;
        // Decides whether the procedure counts as selectable: with two such lines SEL is called by
        // a select, with one EXE is executed although it has an output.
        int sendLines;
    };

    void script(const char* pattern, const std::vector<Listed>& listed)
    {
        // The statement is built by the same class that queries the catalog, so the scripted
        // answer is filed under the text the connection will send. The BLR flag is set before the
        // text is built.
        MorvexLibrary::IscProceduresResultSet query(metaData());
        query.withProcedureBlr = true;
        std::string sql = query.buildQuery(nullptr, nullptr, pattern);
        // Ten columns, in the order in which the rows and the null flags below are filled; a
        // change to one of the three lists needs the same change in the others.
        std::vector<TcColumn> columns = {
            varcharColumn("PROCEDURE_CAT", 255),
            varcharColumn("PROCEDURE_SCHEM", 31),
            varcharColumn("PROCEDURE_NAME", 31),
            smallintColumn("RDB$PROCEDURE_INPUTS", "RDB$PROCEDURES"),
            smallintColumn("RDB$PROCEDURE_OUTPUTS", "RDB$PROCEDURES"),
            integerColumn("NUM_RESULT_SETS", false),
            varcharColumn("REMARKS", 255),
            integerColumn("PROCEDURE_TYPE", false),
            textBlobColumn("RDB$DESCRIPTION", "RDB$PROCEDURES"),
            TcColumn{ISC_SQL_BLOB + 1, 0, 2, 8, "RDB$PROCEDURE_BLR", "RDB$PROCEDURES", "SYSDBA",
                     nullptr},
        };
        std::vector<std::vector<std::string>> rows;
        std::vector<std::vector<bool>> nulls;
        for (const Listed& procedure : listed) {
            // The content differs from procedure to procedure, so the client can return the
            // printout that belongs to this one.
            std::string blr = "blr of " + procedure.name;
            std::string lines = "blr_version5,\nblr_begin,\n";
            for (int k = 0; k < procedure.sendLines; ++k)
                lines += "   blr_send, 1,\n";
            lines += "blr_end,\n";
            // Ties the BLR bytes to the lines the client prints for them. If this fails the script
            // is useless, so the function stops here.
            ASSERT_EQ(0, client().tc_print_blr_lines(blr.data(), static_cast<int>(blr.size()),
                                                     lines.c_str()));
            rows.push_back({"", "SYSDBA", catalogtest::padded(procedure.name),
                            std::to_string(procedure.inputs), std::to_string(procedure.outputs),
                            "1", "", "1", "", blr});
            // Only REMARKS and RDB$DESCRIPTION, the seventh and ninth columns, are null.
            nulls.push_back({false, false, false, false, false, false, true, false, true, false});
        }
        catalogtest::scriptQuery(sql, columns, rows, nulls);
    }

    Translated translate(const std::string& sql)
    {
        std::vector<char> out(sql.size() + 4096);
        int outLength = -1;
        int code = connection->getNativeSql(sql.data(), static_cast<int>(sql.size()), out.data(),
                                            static_cast<int>(out.size()), &outLength);
        return {code, std::string(out.data(), static_cast<size_t>(outLength))};
    }

};

TEST_F(SqlTranslationCallTest, CallFormsFollowTheCatalog)
{
    open();
    script("SEL", {{"SEL", 1, 2, 2}});
    script("EXE", {{"EXE", 2, 1, 1}});
    script("NOARGS", {{"NOARGS", 0, 0, 0}});
    // A quoted name holding a pattern character lists other procedures too.
    script("A%", {{"A$", 0, 0, 0}, {"A%", 1, 0, 0}});

    // The last row depends on the exact name being picked from the answer. The pattern also lists
    // A$, which comes first and has no inputs; if that one were used, the call would lose its
    // whole argument list and not just the 6.
    struct CallCase {
        const char* sql;
        int code;
        const char* expected;
    } cases[] = {
        {"{?= call SEL(?)}", 1, "select * from     SEL(?)"},
        {"{call sel('a,b')}", 1, "select * from     sel('a,b')"},
        {"{call EXE(1, 'x''y', 3)}", 2, "execute procedure EXE(1, 'x''y')"},
        {"{?=call EXE(?, ?)}", 1, "execute procedure EXE(?, ?)"},
        {"{call NOARGS()}", 1, "execute procedure NOARGS"},
        {"{call \"A%\"(5, 6)}", 2, "execute procedure \"A%\"(5)"},
    };
    for (const CallCase& c : cases) {
        SCOPED_TRACE(c.sql);
        Translated result = translate(c.sql);
        EXPECT_EQ(c.code, result.code);
        EXPECT_EQ(c.expected, result.text);
    }

    try {
        // No answer is scripted for this name, so the lookup finds nothing and the error has to
        // come from the connection's own catalog search.
        translate("{call NOSUCH(1)}");
        FAIL() << "no error";
    } catch (const SQLException& error) {
        EXPECT_EQ(SYNTAX_ERROR, error.getSqlcode());
        EXPECT_STREQ("Unknown procedure 'NOSUCH'", error.getText());
    }
}

}  // namespace nativecall

}  // namespace
