// Schema-prefix removal: which dotted prefixes name schemas, texts that must pass unchanged,
// and the bounds of the output.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "access/Factories.h"
#include "access/connection/IscConnection.h"
#include "access/sqltext/SchemaPrefix.h"

using namespace MorvexLibrary;

namespace {

// Fills the whole output buffer before each call. The guardLength bytes past the permitted area
// must still hold this value afterwards.
constexpr char guardByte = '\x5A';
constexpr size_t guardLength = 16;

// text is filled only when result is 1 and stays empty otherwise, while outLength is kept in both
// cases.
struct Outcome {
    int result;
    std::string text;
    int outLength;
};

// Runs the removal on `length` bytes of `text` (all of it when negative) with an output buffer
// of exactly length + 1 bytes followed by guard bytes.
Outcome removeSchemas(const std::string& text, int length = -1)
{
    if (length < 0)
        length = static_cast<int>(text.size());
    // The extra byte is for the terminating null, so a text that loses nothing still fits. For an
    // empty text the permitted area is that single byte.
    std::vector<char> out(static_cast<size_t>(length) + 1 + guardLength, guardByte);
    // Neither branch below can accept -99, so a call that leaves outLength unset fails the test.
    int outLength = -99;
    int result = removeSchemaPrefixes(text.data(), length, out.data(), outLength);
    for (size_t i = static_cast<size_t>(length) + 1; i < out.size(); ++i)
        EXPECT_EQ(out[i], guardByte) << "written past the output buffer for " << text;
    Outcome outcome{result, "", outLength};
    if (result == 1) {
        // Reads up to the first null, so the size check that follows ties the terminator's
        // position to outLength, which doesn't count the null.
        outcome.text.assign(out.data());
        EXPECT_EQ(static_cast<int>(outcome.text.size()), outLength) << text;
    } else {
        // Without a result of 1, the reported length must be the input length.
        EXPECT_EQ(outLength, length) << text;
    }
    return outcome;
}

// An expected text equal to the input is not the same as null: the first demands result 1 and an
// identical copy, the second result 0.
struct Case {
    const char* text;
    const char* expected;  // null: result 0
};

void runCases(const Case* cases, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        const Case& c = cases[i];
        Outcome outcome = removeSchemas(c.text);
        // A null expected must not reach the text comparison below, since comparing a std::string
        // with a null pointer is undefined.
        if (!c.expected) {
            EXPECT_EQ(outcome.result, 0) << c.text;
            continue;
        }
        EXPECT_EQ(outcome.result, 1) << c.text;
        EXPECT_EQ(outcome.text, c.expected) << c.text;
    }
}

TEST(SchemaPrefix, PrefixesNamingSchemasAreRemoved)
{
    // A prefix counts as a schema once it qualifies a table in the statement. In "SELECT A.C FROM
    // S.T A", S is dropped but the alias A stays; in "SELECT s.C FROM S.T" the column loses its
    // prefix too, although the case differs.
    const Case cases[] = {
        {"SELECT * FROM S1.T1 WHERE S1.T1.C = 1", "SELECT * FROM T1 WHERE T1.C = 1"},
        {"SELECT A.C FROM S.T A", "SELECT A.C FROM T A"},
        {"SELECT S.T.C FROM S.T", "SELECT T.C FROM T"},
        {"SELECT * FROM \"S\".\"T\"", "SELECT * FROM \"T\""},
        {"UPDATE S.T SET C = 1", "UPDATE T SET C = 1"},
        {"INSERT INTO S.T VALUES (1.5)", "INSERT INTO T VALUES (1.5)"},
        {"DELETE FROM S.T WHERE S.T.ID = 2", "DELETE FROM T WHERE T.ID = 2"},
        {"SELECT s.C FROM S.T", "SELECT C FROM T"},
        {"select * from s.t, s.u where t.a = u.a", "select * from t, u where t.a = u.a"},
        {"SELECT * FROM S.A JOIN S.B ON A.X = B.X", "SELECT * FROM A JOIN B ON A.X = B.X"},
        {"INSERT INTO S.T (A, B) SELECT X.A, X.B FROM S.U X",
         "INSERT INTO T (A, B) SELECT X.A, X.B FROM U X"},
        {"SELECT * FROM (SELECT A FROM S.T) D WHERE D.A = 1",
         "SELECT * FROM (SELECT A FROM T) D WHERE D.A = 1"},
        {"\t\n SELECT * FROM S.T", "\t\n SELECT * FROM T"},
        {"SELECT*FROM S.T", "SELECT*FROM T"},
    };
    runCases(cases, sizeof(cases) / sizeof(cases[0]));
}

TEST(SchemaPrefix, TextsThatPassUnchanged)
{
    // EXECUTE and CREATE statements keep even a real S.T and still give result 1, as do empty and
    // blank texts. In "SELECT X.Y FROM T" no table carries the prefix X, so X.Y stays whole.
    const Case cases[] = {
        {"EXECUTE PROCEDURE S.P", "EXECUTE PROCEDURE S.P"},
        {"SELECT X.Y FROM T", "SELECT X.Y FROM T"},
        {"SELECT 1.5, 2.25 FROM T", "SELECT 1.5, 2.25 FROM T"},
        {"SELECT * FROM T WHERE C = 'S.T'", "SELECT * FROM T WHERE C = 'S.T'"},
        {"CREATE TABLE S.T (A INTEGER)", "CREATE TABLE S.T (A INTEGER)"},
        {"", ""},
        {"   ", "   "},
        {"SELECT", "SELECT"},
        {"SELECT (1).X FROM T", "SELECT (1).X FROM T"},
        // A first word beginning with S, U, I or D must be one of the four statements.
        {"SHOW TABLES", nullptr},
        {"SET TRANSACTION READ ONLY", nullptr},
        {"DECLARE TRANSACTION NAME S.T", nullptr},
        {"SELECTED.X FROM S.T", nullptr},
        {"INSERTS", nullptr},
        // A quoted prefix that is not a plain name: the statement is used as it is.
        {"SELECT * FROM \"MY S\".T", nullptr},
        {"SELECT * FROM \"A\"\"B\".T", nullptr},
    };
    runCases(cases, sizeof(cases) / sizeof(cases[0]));
}

// Literals, quoted identifiers and comments are never looked into; a FROM inside an expression
// does not start a table list; keywords count only as whole words.
TEST(SchemaPrefix, QuotesCommentsAndExpressionsAreRespected)
{
    // Many rows place a dotted name where a misread FROM would turn an alias into a schema. If the
    // end of XFROM counted as the keyword, ", B.C" would look like a table list and B would be
    // stripped; the same goes for A in EXTRACT(YEAR FROM A.D). Unclosed literals and comments run
    // to the end of the text, whereas a line comment ends at its newline, so the S.T.C after it is
    // still shortened.
    const Case cases[] = {
        {"SELECT * FROM S.T WHERE C = 'S.X'", "SELECT * FROM T WHERE C = 'S.X'"},
        {"SELECT 'it''s S.X' FROM S.T", "SELECT 'it''s S.X' FROM T"},
        {"SELECT \"S.C\" FROM S.T", "SELECT \"S.C\" FROM T"},
        {"SELECT * FROM S.T /* S.T.C and S.X */", "SELECT * FROM T /* S.T.C and S.X */"},
        {"SELECT * FROM S.T -- S.X\nWHERE S.T.C = 1", "SELECT * FROM T -- S.X\nWHERE T.C = 1"},
        {"SELECT * FROM S.T WHERE C = 'S.X", "SELECT * FROM T WHERE C = 'S.X"},
        {"SELECT * FROM S.T /* S.X", "SELECT * FROM T /* S.X"},
        {"SELECT EXTRACT(YEAR FROM A.D) FROM S.T A", "SELECT EXTRACT(YEAR FROM A.D) FROM T A"},
        {"SELECT SUBSTRING(A.N FROM 2 FOR 3), TRIM(LEADING 'x' FROM B.N) FROM S.T A, S.U B",
         "SELECT SUBSTRING(A.N FROM 2 FOR 3), TRIM(LEADING 'x' FROM B.N) FROM T A, U B"},
        {"SELECT XFROM , B.C FROM S.T B", "SELECT XFROM , B.C FROM T B"},
        {"SELECT VALID_FROM, B.C FROM S.T A JOIN S.U B ON A.K = B.K",
         "SELECT VALID_FROM, B.C FROM T A JOIN U B ON A.K = B.K"},
        {"SELECT A.XFROM , B.C FROM S.T A, S.U B", "SELECT A.XFROM , B.C FROM T A, U B"},
        {"SELECT * FROM S.T A WHERE A.X IN (SELECT Y FROM S.U) AND A.B = 1",
         "SELECT * FROM T A WHERE A.X IN (SELECT Y FROM U) AND A.B = 1"},
        {"SELECT {fn INSERT(A.C, 1, 2, 'x')}, A.B FROM S.T A",
         "SELECT {fn INSERT(A.C, 1, 2, 'x')}, A.B FROM T A"},
        {"SELECT A.B||C.D FROM S.T A, S.U C", "SELECT A.B||C.D FROM T A, U C"},
        {"SELECT S.\"My Col\" FROM S.T", "SELECT \"My Col\" FROM T"},
        {"SELECT * FROM S.\"A.B\"", "SELECT * FROM \"A.B\""},
    };
    runCases(cases, sizeof(cases) / sizeof(cases[0]));
}

TEST(SchemaPrefix, OnlyTheGivenLengthIsRead)
{
    std::string text = "SELECT * FROM S.T WHERE S.T.C = 1";
    // The first 17 bytes end right after S.T. The string itself goes on, so reading further would
    // bring the WHERE clause into the output.
    Outcome outcome = removeSchemas(text, 17);
    EXPECT_EQ(outcome.result, 1);
    EXPECT_EQ(outcome.text, "SELECT * FROM T");
    EXPECT_EQ(outcome.outLength, 15);

    // The cut falls inside a dotted name: only what was given is used.
    outcome = removeSchemas(text, 16);
    EXPECT_EQ(outcome.result, 1);
    // 16 bytes end at the dot, so the prefix and its dot go and only the blank after FROM remains.
    EXPECT_EQ(outcome.text, "SELECT * FROM ");

    // Called directly because removeSchemas would replace -1 with the full size. Starting from 0
    // shows that the negative length is really written back.
    int outLength = 0;
    char out[4];
    EXPECT_EQ(removeSchemaPrefixes("SELECT", -1, out, outLength), 0);
    EXPECT_EQ(outLength, -1);
}

TEST(SchemaPrefix, LongAndDeeplyNestedTexts)
{
    // S.T.C sits 200 parentheses deep and X.Y follows once all are closed, so both the descent and
    // the return to the outer level are covered. X names no schema and stays.
    std::string nested = "SELECT * FROM S.T WHERE " + std::string(200, '(') + "S.T.C = 1" +
                         std::string(200, ')') + " AND X.Y = 2";
    std::string expected = "SELECT * FROM T WHERE " + std::string(200, '(') + "T.C = 1" +
                           std::string(200, ')') + " AND X.Y = 2";
    Outcome outcome = removeSchemas(nested);
    EXPECT_EQ(outcome.result, 1);
    EXPECT_EQ(outcome.text, expected);

    // 70000 characters exceed what a 16-bit length can hold, and the name must match in both
    // places to be removed.
    std::string longPrefix(70000, 'P');
    outcome = removeSchemas("SELECT * FROM " + longPrefix + ".T WHERE " + longPrefix + ".T.C = 1");
    EXPECT_EQ(outcome.result, 1);
    EXPECT_EQ(outcome.text, "SELECT * FROM T WHERE T.C = 1");

    std::string many = "SELECT * FROM S.T WHERE ";
    std::string manyExpected = "SELECT * FROM T WHERE ";
    for (int i = 0; i < 500; ++i) {
        // The running number makes each reference distinct, so a lost, repeated or reordered one
        // shows up in the comparison. The text ends in a dangling OR, which must not prevent the
        // removal.
        many += "S.T.C" + std::to_string(i) + " = 1 OR ";
        manyExpected += "T.C" + std::to_string(i) + " = 1 OR ";
    }
    outcome = removeSchemas(many);
    EXPECT_EQ(outcome.result, 1);
    EXPECT_EQ(outcome.text, manyExpected);
}

TEST(SchemaPrefix, TheConnectionsFaceGivesTheSameResult)
{
    // The static cast isn't checked at run time, so this relies on createConnection returning an
    // IscConnection.
    IscConnection* connection = static_cast<IscConnection*>(createConnection());
    const char text[] = "SELECT S.T.C FROM S.T";
    // sizeof counts the terminating null, which gives the length + 1 bytes that the output may
    // need.
    char out[sizeof(text)];
    int outLength = 0;
    EXPECT_EQ(connection->removeSchemaFromSQL(text, static_cast<int>(strlen(text)), out,
                                              outLength),
              1);
    EXPECT_STREQ(out, "SELECT T.C FROM T");
    EXPECT_EQ(outLength, 17);
    // The checks above are EXPECTs, which don't leave the test on failure, so the connection is
    // released even then.
    connection->release();
}

}  // namespace
