// The prepared statement through the test client library: parameters of every server type set
// from each value kind and the bytes the server receives, NULLs, blobs whole and by data at
// execution, the parameter description, the select-only executions and the refusals.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "access/values/BinaryBlob.h"
#include "tests/support/ParamTestSupport.h"
#include "access/statements/IscPreparedStatement.h"

using namespace MorvexLibrary;
using namespace stmttest;
using paramtest::bytesOf;
using paramtest::param;
using paramtest::pattern;
using paramtest::putSegmentLengths;
using paramtest::scriptParams;
using paramtest::sentParam;
using paramtest::serverSegments;

namespace {

// Runs prepared statements against a scripted test client and compares what was bound with what
// arrived in the XSQLVARs and blob calls. A test first scripts the parameter description the
// server will give, then prepares, since preparation is when the description is fetched. Setters
// only store values in the statement; conversion, refusal of unsuitable kinds and the writing of
// server blobs happen at execution. Parameter numbers count from 1 in the setters, but from 0 in
// the stored values and in the lookups of sent parameters. Call counters run on for the whole
// test, so expected counts include earlier executions.
class PreparedTest : public StatementTest {
protected:
    // A prepared statement from the connection's factory, released with the test.
    IscPreparedStatement* prepare(const char* sql)
    {
        // The factory returns the general interface. The tests need the concrete class because
        // they look at members such as values, transferBlob and typeStmt.
        PreparedStatement* face = connection->prepareStatement(sql);
        IscPreparedStatement* statement = static_cast<IscPreparedStatement*>(face);
        made.push_back(statement);
        return statement;
    }

    // An INSERT of one parameter of the given description.
    IscPreparedStatement* oneParam(const TcColumn& described)
    {
        // The script has to be in place before the statement is prepared, and both calls must use
        // the same SQL text, or the description would not belong to this statement.
        scriptParams("insert into t values (?)", {described});
        return prepare("insert into t values (?)");
    }
};

using Setter = std::function<void(IscPreparedStatement*, int)>;

// Each value kind into parameters of each server type: what the XSQLVAR carries at execution.
// Scalars are retyped to the value's kind (the server converts); a BLOB parameter receives a
// new server blob holding the value's bytes.
TEST_F(PreparedTest, EveryValueKindReachesEveryParameterTypeAsItsBytes)
{
    // The low bit of sqltype marks a parameter that may be NULL. Expected types are therefore even
    // where a value is sent (500 for a parameter described as 501) and odd where NULL is sent.
    struct Case {
        const char* what;
        TcColumn described;
        Setter set;
        short sqltype;
        short sqllen;
        Bytes bytes;          // data of a scalar
        bool isNull;
        std::string blob;     // content of the blob of a BLOB parameter
    };
    // Dates are day numbers counted from 1858-11-17. 60369 is 0xebd1, which gives the
    // little-endian bytes d1 eb 00 00 expected below.
    DateTime date{60369};                 // 2024-02-29
    // Times count ten-thousandths of a second: 13:14:15 is 47655 seconds, so with the fraction
    // .1234 the value is 476551234.
    SqlTime time{476551234};              // 13:14:15.1234
    // Day 0 with 10000 units is one second past midnight on the first day of the count; 10000 is
    // 0x2710, sent as 10 27 00 00 after four zero bytes for the day.
    TimeStamp stamp{0, 10000};            // 1858-11-17 00:00:01
    // The little-endian image of 0x01020304. A number put into a BLOB parameter is stored as its
    // raw memory bytes, not as text.
    const unsigned char rawInt[] = {0x04, 0x03, 0x02, 0x01};
    const double two = 2.25;
    const float half = 1.5f;
    const short minus3 = -3;
    const long long big = 9000000000LL;
    // The numbers given to param are sqltype, scale, sub-type and length in bytes. VARCHAR(20)
    // with four bytes a character is thus described with length 80, yet "hel" goes out with length
    // 3, because a text takes its own length. A NULL keeps the described length, as the 80 of the
    // null text parameter shows.
    const Case cases[] = {
        {"short", param(501, 0, 0, 2), [](auto* s, int n) { s->setShort(n, -3); }, 500, 2,
         {0xfd, 0xff}, false, ""},
        {"byte", param(501, 0, 0, 2), [](auto* s, int n) { s->setByte(n, '\xff'); }, 500, 2,
         {0xff, 0xff}, false, ""},
        {"boolean into SMALLINT", param(501, 0, 0, 2), [](auto* s, int n) { s->setBoolean(n, true); },
         500, 2, {0x01, 0x00}, false, ""},
        {"int", param(496, 0, 0, 4), [](auto* s, int n) { s->setInt(n, 1); }, 496, 4,
         {1, 0, 0, 0}, false, ""},
        {"int into NUMERIC(9,2)", param(497, -2, 1, 4), [](auto* s, int n) { s->setInt(n, 7); }, 496,
         4, {7, 0, 0, 0}, false, ""},
        {"long into BIGINT", param(581, 0, 0, 8), [](auto* s, int n) { s->setLong(n, 9000000000LL); },
         580, 8, {0x00, 0x1a, 0x71, 0x18, 0x02, 0, 0, 0}, false, ""},
        {"float", param(483, 0, 0, 4), [](auto* s, int n) { s->setFloat(n, 1.5f); }, 482, 4,
         {0x00, 0x00, 0xc0, 0x3f}, false, ""},
        {"double", param(481, 0, 0, 8), [](auto* s, int n) { s->setDouble(n, 2.25); }, 480, 8,
         {0, 0, 0, 0, 0, 0, 0x02, 0x40}, false, ""},
        {"text into NUMERIC(18,4)", param(581, -4, 1, 8),
         [](auto* s, int n) { s->setString(n, "-1234567.89"); }, 452, 11,
         bytesOf("-1234567.89", 11), false, ""},
        {"text into CHAR(5)", param(453, 0, 4, 20), [](auto* s, int n) { s->setString(n, "ab"); },
         452, 2, bytesOf("ab", 2), false, ""},
        {"counted text into VARCHAR(20)", param(449, 0, 4, 80),
         [](auto* s, int n) { s->setString(n, "hello", 3); }, 452, 3, bytesOf("hel", 3), false,
         ""},
        {"empty text", param(449, 0, 4, 80), [](auto* s, int n) { s->setString(n, ""); }, 452, 0,
         {}, false, ""},
        {"date escape as text", param(571, 0, 0, 4),
         [](auto* s, int n) {
             // The order matters: convStringData works on the text already held by the parameter.
             // It cuts the 16 characters of the escape down to the 10 of the date, which then go
             // out as plain text for the server to convert.
             s->setString(n, "{d '2024-02-29'}");
             s->convStringData(n);
         },
         452, 10, bytesOf("2024-02-29", 10), false, ""},
        {"date", param(571, 0, 0, 4), [date](auto* s, int n) { s->setDate(n, date); }, 570, 4,
         {0xd1, 0xeb, 0x00, 0x00}, false, ""},
        {"time", param(561, 0, 0, 4), [time](auto* s, int n) { s->setTime(n, time); }, 560, 4,
         {0x42, 0x98, 0x67, 0x1c}, false, ""},
        {"timestamp", param(511, 0, 0, 8), [stamp](auto* s, int n) { s->setTimestamp(n, stamp); },
         510, 8, {0, 0, 0, 0, 0x10, 0x27, 0, 0}, false, ""},
        {"null keeps the described type", param(496, 0, 0, 4),
         [](auto* s, int n) { s->setNull(n, 4); }, 497, 4, {}, true, ""},
        {"null text parameter", param(449, 0, 4, 80), [](auto* s, int n) { s->setNull(n, 12); },
         449, 80, {}, true, ""},
        {"never set", param(497, 0, 0, 4), [](auto*, int) {}, 497, 4, {}, true, ""},
        {"null text pointer", param(449, 0, 0, 10),
         [](auto* s, int n) { s->setString(n, nullptr); }, 449, 10, {}, true, ""},
        {"text into text BLOB", param(521, 4, 1, 8),
         [](auto* s, int n) { s->setString(n, "text into a blob"); }, 520, 8, {}, false,
         "text into a blob"},
        {"int into BLOB", param(521, 0, 0, 8), [](auto* s, int n) { s->setInt(n, 0x01020304); },
         520, 8, {}, false, std::string(reinterpret_cast<const char*>(rawInt), 4)},
        {"short into BLOB", param(521, 0, 0, 8), [](auto* s, int n) { s->setShort(n, -3); }, 520, 8,
         {}, false, std::string(reinterpret_cast<const char*>(&minus3), 2)},
        {"long into BLOB", param(521, 0, 0, 8),
         [](auto* s, int n) { s->setLong(n, 9000000000LL); }, 520, 8, {}, false,
         std::string(reinterpret_cast<const char*>(&big), 8)},
        {"float into BLOB", param(521, 0, 0, 8), [](auto* s, int n) { s->setFloat(n, 1.5f); }, 520,
         8, {}, false, std::string(reinterpret_cast<const char*>(&half), 4)},
        {"double into BLOB", param(521, 0, 0, 8), [](auto* s, int n) { s->setDouble(n, 2.25); },
         520, 8, {}, false, std::string(reinterpret_cast<const char*>(&two), 8)},
        {"bytes into BLOB", param(521, 0, 0, 8),
         [](auto* s, int n) { s->setBytes(n, 3, "\x00\xff\x10"); }, 520, 8, {}, false,
         std::string("\x00\xff\x10", 3)},
        {"blob into BLOB", param(521, 0, 0, 8),
         [](auto* s, int n) {
             // Two segments of 2 and 3 bytes must arrive joined as "abcde". The test gives up its
             // own reference before execution, so what is sent may not depend on the caller
             // keeping the blob.
             BinaryBlob* blob = new BinaryBlob;
             blob->putSegment(2, "ab", true);
             blob->putSegment(3, "cde", true);
             s->setBlob(n, blob);
             blob->release();
         },
         520, 8, {}, false, "abcde"},
        {"null BLOB", param(521, 0, 0, 8), [](auto* s, int n) { s->setNull(n, -4); }, 521, 8, {},
         true, ""},
        {"null ARRAY", param(541, 0, 0, 8), [](auto* s, int n) { s->setNull(n, -4); }, 541, 8, {},
         true, ""},
    };
    // Both the statement and the checks take their size from the table, so a new case needs just
    // its row there.
    const int count = static_cast<int>(sizeof cases / sizeof cases[0]);
    std::vector<TcColumn> params;
    // The cases share one statement with a parameter for each, so the test also shows that
    // neighbouring parameters of different types and lengths do not disturb one another.
    for (const Case& c : cases)
        params.push_back(c.described);
    scriptParams("insert into alltypes values (...)", params);
    IscPreparedStatement* insert = prepare("insert into alltypes values (...)");
    ASSERT_EQ(insert->getNumParams(), count);
    // Parameter numbers start at 1 while the table starts at 0, hence case n - 1 for parameter n.
    for (int n = 1; n <= count; ++n)
        cases[n - 1].set(insert, n);

    // False means that no result set came of the execution, which is right for an INSERT that also
    // reports no failure.
    EXPECT_FALSE(insert->execute());
    for (int k = 0; k < count; ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(c.what);
        paramtest::SentParam sent = sentParam(k);
        EXPECT_EQ(sent.var.sqltype, c.sqltype);
        EXPECT_EQ(sent.var.sqllen, c.sqllen);
        // A scalar is sent with scale 0 even if the column has one: 7 for NUMERIC(9,2) goes out as
        // the integer 7 with scale 0. With the described scale of -2 the server would read it as
        // 0.07. A BLOB keeps its described scale, 4 in the text BLOB case.
        EXPECT_EQ(sent.var.sqlscale, (c.sqltype & ~1) == 520 ? c.described.sqlscale : 0);
        EXPECT_EQ(sent.isNull(), c.isNull);
        // For a NULL the type, length and indicator are the whole expectation; there is no content
        // to compare.
        if (c.isNull)
            continue;
        // The low bit is masked off before the comparison, so the test does not hang on whether
        // the type allows NULL. The XSQLVAR of a BLOB carries an identifier, so its content has to
        // be looked up on the server side.
        if ((c.sqltype & ~1) == ISC_SQL_BLOB)
            EXPECT_EQ(sent.blob(), c.blob);
        else
            EXPECT_EQ(sent.data, c.bytes);
    }
}

// The values stay set: a second execution sends them again, changed ones changed.
TEST_F(PreparedTest, ValuesStaySetAcrossExecutions)
{
    // The two parameters differ in kind so that one can be changed between the executions while
    // the other is left alone.
    scriptParams("insert into t values (?, ?)", {param(497, 0, 0, 4), param(449, 0, 0, 10)});
    IscPreparedStatement* insert = prepare("insert into t values (?, ?)");
    insert->setInt(1, 5);
    insert->setString(2, "one");
    insert->execute();
    // Replaces the text by NULL without touching parameter 1, which is not set again before the
    // second execution.
    insert->setNull(2, 12);
    insert->execute();
    // The second argument of sentParam picks the execution, counted from 1. Execution 2 must show
    // the kept 5 and the new NULL, execution 1 still the original 5 and "one".
    EXPECT_EQ(sentParam(0, 2).data, Bytes({5, 0, 0, 0}));
    EXPECT_TRUE(sentParam(1, 2).isNull());
    EXPECT_EQ(sentParam(1, 1).text(), "one");
    EXPECT_EQ(sentParam(0, 1).data, Bytes({5, 0, 0, 0}));
}

// Kinds that a parameter type cannot take are refused before anything reaches the server.
TEST_F(PreparedTest, KindsThatATypeCannotTakeAreRefused)
{
    // Unlike the table of the first test there is no expected data here, since each of these pairs
    // has to end in an error.
    struct Case {
        const char* what;
        TcColumn described;
        Setter set;
    };
    const Case cases[] = {
        {"date into BLOB", param(521, 0, 0, 8),
         [](auto* s, int n) { s->setDate(n, DateTime{1}); }},
        {"time into BLOB", param(521, 0, 0, 8),
         [](auto* s, int n) { s->setTime(n, SqlTime{1}); }},
        {"timestamp into BLOB", param(521, 0, 0, 8),
         [](auto* s, int n) { s->setTimestamp(n, TimeStamp{1, 1}); }},
        {"int into ARRAY", param(541, 0, 0, 8), [](auto* s, int n) { s->setInt(n, 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh statement for each case keeps a refused value from carrying over into the next
        // one.
        IscPreparedStatement* insert = oneParam(c.described);
        // The setter runs outside the error check: storing the value must succeed, and the refusal
        // comes when execute matches the kind against the parameter type.
        c.set(insert, 1);
        SQLError error = expectSqlError([&] { insert->execute(); });
        EXPECT_EQ(error.getSqlcode(), NOT_IMPLEMENTED);
    }
    // The counts cover the whole loop. A blob created before the refusal would show here, even
    // though no execution followed it.
    EXPECT_EQ(calls("isc_create_blob2"), 0);
    EXPECT_EQ(calls("isc_dsql_execute2"), 0);
}

// A text longer than a 16-bit sqllen can describe is refused, not sent with a wrapped length;
// the same text into a BLOB parameter goes out in segments that isc_put_segment can take. The
// longest text that can go out fills the VARCHAR(32765) and has two trailing blanks, which the
// server drops.
TEST_F(PreparedTest, TextLongerThanASixteenBitLengthIsRefusedButFitsABlob)
{
    // 32765 characters and two blanks make 32767, the largest value a signed 16-bit sqllen can
    // hold.
    IscPreparedStatement* insert = oneParam(param(449, 0, 0, 32765));
    std::string longest = std::string(32765, 'x') + "  ";
    insert->setString(1, longest.c_str());
    insert->execute();
    EXPECT_EQ(sentParam(0).var.sqllen, 32767);
    EXPECT_EQ(sentParam(0).text(), longest);

    // Cut to 16 bits, 40000 would turn into -25536. The length has to be checked before it is
    // narrowed, because afterwards the loss can no longer be seen.
    std::string tooLong(40000, 'y');
    insert->setString(1, tooLong.c_str());
    SQLError error = expectSqlError([&] { insert->execute(); });
    EXPECT_EQ(error.getSqlcode(), TRUNCATION_ERROR);
    // The one execution counted is that of the longest text; the refused one added none.
    EXPECT_EQ(calls("isc_dsql_execute2"), 1);

    // 70000 bytes exceed even the unsigned 16-bit length of a single segment, so the text has to
    // be split: four segments of 16384 bytes and a last one of 4464.
    IscPreparedStatement* blobInsert = oneParam(param(521, 1, 1, 8));
    std::string text = pattern(70000);
    blobInsert->setString(1, text.c_str(), static_cast<int>(text.size()));
    blobInsert->execute();
    EXPECT_EQ(putSegmentLengths(), serverSegments(70000));
    EXPECT_EQ(sentParam(0).blob(), text);
}

// setBytes: an in-memory blob of 16384-byte segments and the rest, written to the server the
// same way; an empty one still makes an empty server blob.
TEST_F(PreparedTest, BytesBecomeABlobInSixteenKilobyteSegments)
{
    // The lengths sit around the segment limit: empty, a single byte, exactly one segment, one
    // byte more, and two that need several segments. 40000 bytes, for instance, give 16384, 16384
    // and 7232.
    for (int length : {0, 1, 16384, 16385, 40000, 70000}) {
        SCOPED_TRACE(length);
        // The client's counters are not reset between the lengths, so each round compares against
        // the state at its start.
        int segmentsBefore = calls("isc_put_segment");
        int createsBefore = calls("isc_create_blob2");
        IscPreparedStatement* insert = oneParam(param(521, 0, 0, 8));
        std::string data = pattern(static_cast<size_t>(length));
        insert->setBytes(1, length, data.data());

        // Looks at the stored value before execution, which tells a wrong split in memory from a
        // wrong split on the way to the server.
        Value& value = insert->values.values[0];
        ASSERT_EQ(value.type, Value::BlobPtr);
        std::vector<int> stored;
        // Walks the blob by asking for the segment length at each offset and moving on by it. A
        // length of 0 marks the end, so an empty blob leaves the list empty at once.
        for (int offset = 0, piece; (piece = value.data.blob->getSegmentLength(offset)) > 0;
             offset += piece)
            stored.push_back(piece);
        EXPECT_EQ(stored, serverSegments(length));

        insert->execute();
        EXPECT_EQ(putSegmentLengths(segmentsBefore), serverSegments(length));
        // Exactly one blob is created for each execution, also for length 0, where no segment is
        // written. Without it an empty value could not be told from NULL.
        EXPECT_EQ(calls("isc_create_blob2"), createsBefore + 1);
        EXPECT_EQ(sentParam(0).blob(), data);
    }
}

// Data at execution: pieces of any length, a piece over 65535 bytes among them, reach the server
// in segments of 16384 bytes while more remain.
TEST_F(PreparedTest, DataAtExecutionPiecesOfAnyLengthFitTheServerSegments)
{
    IscPreparedStatement* insert = oneParam(param(521, 0, 0, 8));
    // The pieces add up to 70015 bytes. The expected segments are four of 16384 and one of 4479,
    // so segment borders do not follow the piece borders and the first segment holds bytes of two
    // pieces.
    std::string first = pattern(10), second = pattern(70000), third = pattern(5);
    insert->beginBlobDataTransfer(1);
    for (const std::string* piece : {&first, &second, &third})
        insert->putBlobSegmentData(static_cast<int>(piece->size()), piece->data());
    insert->endBlobDataTransfer();
    // Ending the transfer only detaches the blob from the transfer; the parameter still has it, as
    // the execution below sends the full content.
    EXPECT_EQ(insert->transferBlob, nullptr);
    insert->execute();

    EXPECT_EQ(putSegmentLengths(), serverSegments(70015));
    EXPECT_EQ(sentParam(0).blob(), first + second + third);
}

// At most one parameter is in transfer at a time. Pieces go to the parameter whose transfer was
// begun last, and pieces that come outside a transfer are dropped without an error.
TEST_F(PreparedTest, DataAtExecutionTransfersEndAndNeverSpill)
{
    scriptParams("insert into t values (?, ?)", {param(521, 0, 0, 8), param(521, 0, 0, 8)});
    IscPreparedStatement* insert = prepare("insert into t values (?, ?)");
    // Without a transfer a piece changes nothing.
    insert->putBlobSegmentData(3, "lost");
    // The parameter is still NULL, so the stray piece did not create a blob for parameter 1
    // either.
    EXPECT_EQ(insert->values.values[0].type, Value::Null);

    insert->beginBlobDataTransfer(1);
    insert->putBlobSegmentData(3, "abc");
    insert->beginBlobDataTransfer(2);  // ends the first transfer
    // Has to land in parameter 2 alone. If the first transfer were still open, parameter 1 would
    // end up as "abcxyz".
    insert->putBlobSegmentData(3, "xyz");
    // The length decides, not the pointer: with length 0 nothing of the text is added.
    insert->putBlobSegmentData(0, "ignored");
    insert->endBlobDataTransfer();
    // The transfer is over, so this piece must not be appended to "xyz". The second end that
    // follows finds nothing open and has to be harmless.
    insert->putBlobSegmentData(4, "late");
    insert->endBlobDataTransfer();
    insert->execute();
    EXPECT_EQ(sentParam(0).blob(), "abc");
    EXPECT_EQ(sentParam(1).blob(), "xyz");
}

// Parameter numbers outside 1 .. count fail with the 0-based index and change nothing.
TEST_F(PreparedTest, ParameterNumbersAreCheckedAndNothingChanges)
{
    // With two parameters, 3 is the first number past the end and 0 the last one before the start.
    scriptParams("insert into t values (?, ?)", {param(497, 0, 0, 4), param(449, 0, 0, 10)});
    IscPreparedStatement* insert = prepare("insert into t values (?, ?)");
    const std::vector<std::pair<const char*, Setter>> setters = {
        {"setInt", [](auto* s, int n) { s->setInt(n, 1); }},
        {"setString", [](auto* s, int n) { s->setString(n, "x"); }},
        {"setNull", [](auto* s, int n) { s->setNull(n, 0); }},
        {"setBytes", [](auto* s, int n) { s->setBytes(n, 1, "x"); }},
        {"convStringData", [](auto* s, int n) { s->convStringData(n); }},
        {"beginBlobDataTransfer", [](auto* s, int n) { s->beginBlobDataTransfer(n); }},
    };
    for (const auto& setter : setters) {
        // The message names the number less one: 0 is reported as index -1, 3 as 2 and -7 as -8.
        for (int number : {0, 3, -7}) {
            SCOPED_TRACE(std::string(setter.first) + " " + std::to_string(number));
            SQLError error = expectSqlError([&] { setter.second(insert, number); });
            EXPECT_EQ(error.getSqlcode(), STATE_ERROR);
            EXPECT_EQ(std::string(error.getText()),
                      "invalid parameter index " + std::to_string(number - 1));
        }
    }
    // After 18 refused calls both values are still unset and no transfer is open, so the number is
    // checked before any state is touched.
    EXPECT_EQ(insert->values.values[0].type, Value::Null);
    EXPECT_EQ(insert->values.values[1].type, Value::Null);
    EXPECT_EQ(insert->transferBlob, nullptr);
}

TEST_F(PreparedTest, UnsupportedOperationsAreRefused)
{
    IscPreparedStatement* insert = oneParam(param(497, 0, 0, 4));
    // setBytes without a length and execute with an SQL text are overloads of methods that do work
    // elsewhere in these tests; just these forms are refused.
    const std::vector<std::function<void()>> operations = {
        [&] { insert->clearParameters(); },
        [&] { insert->executeUpdate(); },
        [&] { insert->setBytes(1, "x"); },
        [&] { insert->execute("select 1 from rdb$database"); },
        [&] { insert->setMaxRows(1); },
    };
    for (const auto& operation : operations) {
        SQLError error = expectSqlError(operation);
        EXPECT_EQ(error.getSqlcode(), NOT_IMPLEMENTED);
        EXPECT_STREQ(error.getText(), "not yet implemented");
    }
    EXPECT_EQ(insert->objectVersion(), 1);
    // The cast goes by way of PreparedStatement, so the version is asked through the Statement
    // interface that PreparedStatement itself offers.
    EXPECT_EQ(static_cast<Statement*>(static_cast<PreparedStatement*>(insert))->objectVersion(), 1);
}

// executeQuery and executeMetaDataQuery run selects only; a select's rows come back through
// its result set, the parameters bound first.
TEST_F(PreparedTest, QueriesRunSelectsWithTheirParameters)
{
    IscPreparedStatement* insert = oneParam(param(497, 0, 0, 4));
    // Both entry points must refuse the INSERT in the same way. Since nothing was executed, the
    // same statement can serve for both rounds.
    for (int which = 0; which < 2; ++which) {
        SQLError error = expectSqlError([&] {
            if (which == 0)
                insert->executeQuery();
            else
                insert->executeMetaDataQuery();
        });
        EXPECT_EQ(error.getSqlcode(), STATE_ERROR);
        EXPECT_STREQ(error.getText(), "statement is not a Select");
    }
    EXPECT_EQ(calls("isc_dsql_execute2"), 0);

    testclient::StatementScript(client(), "select id from t where id > ?")
        .column(ISC_SQL_LONG + 1, 0, 0, 4, "ID", "T")
        .param(497, 0, 0, 4)
        .row({"3"})
        .row({"4"});
    IscPreparedStatement* select = prepare("select id from t where id > ?");
    // The parameter is set before executeQuery because that call executes the statement itself;
    // there is no separate execute.
    select->setInt(1, 2);
    ResultSetHolder set(select->executeQuery());
    EXPECT_EQ(sentParam(0).data, Bytes({2, 0, 0, 0}));
    ASSERT_TRUE(set->next());
    EXPECT_EQ(set->getInt(1), 3);
    ASSERT_TRUE(set->next());
    EXPECT_EQ(set->getInt(1), 4);
    EXPECT_FALSE(set->next());
    // The cursor is closed before the statement runs again; executing under a result set that
    // still reads is an error.
    set->close();

    // The value 2 is still bound, so no setter is needed. Together with executeQuery this makes
    // two executions.
    EXPECT_TRUE(select->executeMetaDataQuery());
    EXPECT_EQ(calls("isc_dsql_execute2"), 2);
}

// For a procedure the count is inputs plus outputs, here 2 + 3 = 5. For a select the result
// columns are left out, so the query further down gives 2 and not 3.
TEST_F(PreparedTest, ParameterCountIncludesProcedureOutputs)
{
    int procedure = scriptParams("execute procedure p ?, ?",
                                 {param(497, 0, 0, 4), param(497, 0, 0, 4)}, 8);
    // The outputs are added to the scripted statement before it is prepared, as the count is drawn
    // from what the server describes.
    for (const char* name : {"A", "B", "C"}) {
        TcColumn output = param(497, 0, 0, 4, name);
        client().tc_sql_add_column(procedure, &output);
    }
    EXPECT_EQ(prepare("execute procedure p ?, ?")->getNumParams(), 5);

    testclient::StatementScript(client(), "select id from t where id between ? and ?")
        .column(ISC_SQL_LONG + 1, 0, 0, 4, "ID", "T")
        .param(497, 0, 0, 4)
        .param(497, 0, 0, 4);
    EXPECT_EQ(prepare("select id from t where id between ? and ?")->getNumParams(), 2);
}

// The parameter description is the server's, whatever the values bound.
TEST_F(PreparedTest, ParameterDescriptionIsTheDescribedOne)
{
    scriptParams(paramtest::insertFour, paramtest::insertFourParams());
    IscPreparedStatement* insert = prepare(paramtest::insertFour);
    StatementMetaData* ipd = insert->getStatementMetaDataIPD();
    // Asking twice gives the same object, so a caller may keep the pointer across executions.
    EXPECT_EQ(ipd, insert->getStatementMetaDataIPD());
    insert->setString(1, "12");
    insert->setInt(2, 5);
    insert->execute();
    // Checked after binding and executing on purpose: execution retypes the sent XSQLVARs to the
    // kinds of the values, and that must not show in the description.
    paramtest::expectInsertFourDescription(ipd);
    EXPECT_EQ(insert->getStatementMetaDataIRD()->getColumnCount(), 0);
    EXPECT_EQ(client().tc_call_number(callIndex("isc_dsql_describe_bind"), 0), 3);
}

// More parameters than an inline XSQLDA holds: described again into a larger area.
TEST_F(PreparedTest, ManyParametersAreDescribedAgainIntoALargerArea)
{
    // 21 is one more than the 20 entries the first call has room for, the smallest number that
    // forces a second description.
    std::vector<TcColumn> params(21, param(497, 0, 0, 4));
    scriptParams("insert into wide values (...)", params);
    IscPreparedStatement* insert = prepare("insert into wide values (...)");
    ASSERT_EQ(calls("isc_dsql_describe_bind"), 2);
    EXPECT_EQ(client().tc_call_number(callIndex("isc_dsql_describe_bind", 1), 1), 20);
    EXPECT_EQ(client().tc_call_number(callIndex("isc_dsql_describe_bind", 2), 1), 21);
    EXPECT_EQ(insert->getNumParams(), 21);
    insert->setInt(21, 99);
    insert->execute();
    // Index 20 is parameter 21, the first beyond the inline area. Its neighbour was never set and
    // has to arrive as NULL, not as leftover memory.
    EXPECT_EQ(sentParam(20).data, Bytes({99, 0, 0, 0}));
    EXPECT_TRUE(sentParam(19).isNull());
}

// A failed description fails the preparation; the statement is not left on the connection.
TEST_F(PreparedTest, FailedDescriptionFailsThePreparation)
{
    client().tc_set_message(335544569, "Dynamic SQL Error");
    // Only the first describe call is made to fail. The preparation of the SQL text has succeeded
    // by then, so a server statement exists that must be given back.
    client().scriptStatus("isc_dsql_describe_bind", 1,
                          {isc_arg_gds, 335544569, isc_arg_end});
    client().tc_set_sqlcode(335544569, -104);
    SQLError error = expectSqlError([&] { prepare("insert into t values (?)"); });
    EXPECT_EQ(error.getSqlcode(), -104);
    EXPECT_EQ(error.getQmcode(), 335544569);
    EXPECT_STREQ(error.getText(), "Dynamic SQL Error");
    // An entry left here would point to a statement whose preparation failed and which the caller
    // never received.
    EXPECT_TRUE(connection->statements.isEmpty());
    // Its server statement was freed with it.
    EXPECT_EQ(freesWith(DSQL_drop), 1);

    // Now the SQL text itself is at fault instead of the description. This way out must leave the
    // connection's list just as empty.
    SQLError prepareError = expectSqlError([&] { prepare("selec x from"); });
    EXPECT_EQ(prepareError.getSqlcode(), -104);
    EXPECT_TRUE(connection->statements.isEmpty());
}

TEST_F(PreparedTest, PreparedStatementsAreListedOnTheConnection)
{
    IscPreparedStatement* insert = oneParam(param(497, 0, 0, 4));
    EXPECT_FALSE(connection->statements.isEmpty());
    // The statement type and the number of values are known right after preparation, with nothing
    // set or executed yet.
    EXPECT_EQ(insert->typeStmt, IscStatement::stmtInsert);
    EXPECT_EQ(insert->values.count, 1);
}

}  // namespace
