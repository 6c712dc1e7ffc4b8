// The ODBC-layer statement through the test client library: parameter data written through the
// description's HeadSqlVar handles as the conversions write it, blobs by data at execution, the
// parameter description, drop and prepare again, the two faces of the object, and the
// array-parameter rewrite with its edge cases.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/ParamTestSupport.h"
#include "access/Blob.h"
#include "access/statements/HeadSqlVar.h"
#include "access/statements/InternalStatement.h"
#include "access/statements/IscHeadSqlVar.h"
#include "access/statements/IscOdbcStatement.h"
#include "access/statements/StatementParameters.h"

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

// Drives the ODBC-side statement against a scripted client library and then inspects what that
// client recorded. The usual path is to script how the server describes a text, prepare exactly
// that text through preparedOdbc, fetch parameter handles, write values through them, execute, and
// read the sent parameters back. Script and preparation have to agree on the text, and handles can
// be fetched once the parameters are described. The fixture keeps the handles until teardown. The
// suites at the end need no connection: they hand text and a hand-built XSQLDA straight to the
// rewrite and to the marker scan.
class OdbcStatementTest : public StatementTest {
protected:
    // The handles are released before the base teardown runs, because they refer to parameters of
    // statements that the base fixture still holds in its list. Either pointer may be null: a
    // parameter that is not a blob has no transfer object, and a fetch that failed may leave both
    // unset.
    void TearDown() override
    {
        for (Handle& handle : handles) {
            if (handle.head)
                handle.head->release();
            if (handle.blob)
                handle.blob->release();
        }
        handles.clear();
        StatementTest::TearDown();
    }

    // A statement from the connection's factory, released with the test.
    IscOdbcStatement* internal()
    {
        // The factory hands out the InternalStatement face. The static_cast moves from that base
        // to the whole object without a runtime test, so this helper relies on the factory really
        // creating an IscOdbcStatement.
        InternalStatement* face = connection->createInternalStatement();
        IscOdbcStatement* statement = static_cast<IscOdbcStatement*>(face);
        made.push_back(statement);
        return statement;
    }

    // Calls drop on a statement that has not been prepared yet, so every test using this helper
    // also runs drop with nothing to free. The drop test counts on that call sending no DSQL_drop
    // to the server.
    IscOdbcStatement* preparedOdbc(const char* sql)
    {
        IscOdbcStatement* statement = internal();
        statement->drop();
        statement->prepareStatement(sql);
        return statement;
    }

    // The handle and the transfer object of parameter n, as a descriptor record takes them.
    struct Handle {
        // Holds a reference that TearDown gives back with release, so a test must not release it
        // itself.
        HeadSqlVar* head = nullptr;
        Blob* blob = nullptr;
    };
    // Parameter numbers start at 1 here, as in the description. Each call adds a new entry, even
    // for a parameter fetched before, and the returned reference stays usable while later handles
    // are added.
    Handle& handleOf(IscOdbcStatement* statement, int n)
    {
        handles.emplace_back();
        Handle& handle = handles.back();
        statement->getStatementMetaDataIPD()->getSqlData(n, handle.blob, handle.head);
        return handle;
    }

    // A deque rather than a vector: emplace_back at its end leaves references to earlier elements
    // valid, and the tests hold on to the Handle& that handleOf returned.
    std::deque<Handle> handles;
};

// Copies exactly sizeof(T) bytes, so callers name T explicitly. store<short>(h, -3) writes two
// bytes, while a deduced store(h, -3) would write a four-byte int and run past a two-byte
// parameter. memcpy also avoids any demand on the alignment of the row buffer.
template <typename T>
void store(HeadSqlVar* head, T value)
{
    memcpy(head->getSqlData(), &value, sizeof value);
}

using Writer = std::function<void(HeadSqlVar*, Blob*)>;

// Parameter data as the conversions write it: retyped through the handle, written into the row
// buffer or pointed at the application's buffer; the server sees exactly those bytes.
TEST_F(OdbcStatementTest, ParameterDataWrittenThroughTheHandlesReachesTheServer)
{
    // Static, so that the captureless lambdas below can name it and the bytes still exist when the
    // statement is executed, long after the writer has returned.
    static const char applicationText[] = "12345";
    // 70000 bytes exceed what the 16-bit length of one isc_put_segment call can express, so a blob
    // of this size has to be split.
    static const std::string blobData = pattern(70000);
    // The described column is what the scripted server announces; sqltype, sqllen and the contents
    // are what must arrive. Blob cases leave bytes empty and use the blob string, the others do
    // the reverse, and a null case has neither compared.
    struct Case {
        const char* what;
        TcColumn described;
        Writer write;
        short sqltype;
        short sqllen;
        Bytes bytes;
        bool isNull;
        std::string blob;
    };
    // An odd sqltype is the nullable form of the even one below it. The "long" case is described
    // as 496 and must arrive as 497, which shows that the retyping through the handle reaches the
    // message and not just the data.
    const Case cases[] = {
        {"short", param(501, 0, 0, 2),
         [](HeadSqlVar* h, Blob*) {
             // -3 in 16 bits is 0xfffd, which is fd ff in the little-endian order expected below.
             h->setTypeShort();
             store<short>(h, -3);
         },
         501, 2, {0xfd, 0xff}, false, ""},
        {"long", param(496, 0, 0, 4),
         [](HeadSqlVar* h, Blob*) {
             h->setTypeLong();
             store<int>(h, 1);
         },
         497, 4, {1, 0, 0, 0}, false, ""},
        {"int64 with scale", param(581, -4, 1, 8),
         [](HeadSqlVar* h, Blob*) {
             // 9000000000 is 0x218711a00, so the low bytes come first as 00 1a 71 18 02. With
             // scale -4 that integer stands for 900000.0000; the scale travels in the description
             // and leaves the bytes alone.
             h->setTypeInt64();
             h->setSqlScale(-4);
             store<long long>(h, 9000000000LL);
         },
         581, 8, {0x00, 0x1a, 0x71, 0x18, 0x02, 0, 0, 0}, false, ""},
        {"float", param(483, 0, 0, 4),
         [](HeadSqlVar* h, Blob*) {
             // 1.5f has the bit pattern 0x3fc00000, stored lowest byte first.
             h->setTypeFloat();
             store<float>(h, 1.5f);
         },
         483, 4, {0x00, 0x00, 0xc0, 0x3f}, false, ""},
        {"double", param(481, 0, 0, 8),
         [](HeadSqlVar* h, Blob*) {
             h->setTypeDouble();
             store<double>(h, 2.25);
         },
         481, 8, {0, 0, 0, 0, 0, 0, 0x02, 0x40}, false, ""},
        {"date", param(571, 0, 0, 4),
         [](HeadSqlVar* h, Blob*) {
             // A date travels as a four-byte integer: 60369 is 0xebd1, hence d1 eb 00 00.
             h->setTypeDate();
             store<int>(h, 60369);
         },
         571, 4, {0xd1, 0xeb, 0x00, 0x00}, false, ""},
        {"time", param(561, 0, 0, 4),
         [](HeadSqlVar* h, Blob*) {
             h->setTypeTime();
             store<int>(h, 476551234);
         },
         561, 4, {0x42, 0x98, 0x67, 0x1c}, false, ""},
        {"timestamp", param(511, 0, 0, 8),
         [](HeadSqlVar* h, Blob*) {
             // A timestamp is two four-byte halves, the date first and the time after it. Shifting
             // 10000 (0x2710) left by 32 leaves the date half zero and puts 10 27 00 00 into the
             // time half, so swapped halves would show.
             h->setTypeTimestamp();
             store<long long>(h, 10000LL << 32);
         },
         511, 8, {0, 0, 0, 0, 0x10, 0x27, 0, 0}, false, ""},
        {"boolean", param(32765, 0, 0, 1),
         [](HeadSqlVar* h, Blob*) {
             h->setTypeBoolean();
             store<char>(h, 1);
         },
         32765, 1, {0x01}, false, ""},
        {"text in the application's buffer", param(496, 0, 0, 4),
         [](HeadSqlVar* h, Blob*) {
             // The server described an integer, yet the parameter goes out as five characters of
             // text. setSqlData redirects the parameter to the caller's memory instead of filling
             // the row buffer, and the length of 5 leaves out the terminating zero.
             h->setTypeText();
             h->setSqlLen(5);
             h->setSqlData(const_cast<char*>(applicationText));
         },
         453, 5, bytesOf("12345", 5), false, ""},
        {"varying in the row buffer", param(449, 0, 0, 10),
         [](HeadSqlVar* h, Blob*) {
             // A varying value starts with a two-byte length, followed by its characters at offset
             // 2. sqllen keeps the declared maximum of 10, while the data that counts is 2 + 3 = 5
             // bytes.
             store<short>(h, 3);
             memcpy(h->getSqlData() + 2, "abc", 3);
         },
         449, 10, {3, 0, 'a', 'b', 'c'}, false, ""},
        {"null", param(497, 0, 0, 4), [](HeadSqlVar* h, Blob*) { *h->getSqlInd() = -1; }, 497, 4,
         {}, true, ""},
        {"null varying", param(449, 0, 4, 80), [](HeadSqlVar* h, Blob*) { *h->getSqlInd() = -1; },
         449, 80, {}, true, ""},
        {"blob at execution in pieces", param(521, 0, 0, 8),
         [](HeadSqlVar* h, Blob* b) {
             // SQLPutData pieces of 5, 70000 and 3 bytes, then the collected stream is written.
             b->putSegment(5, "first", true);
             // The middle piece is larger than one segment may be, so the collected stream has to
             // be divided when it is written out, whatever piece sizes the application chose.
             b->putSegment(static_cast<int>(blobData.size()), blobData.data(), true);
             b->putSegment(3, "end", true);
             // The parameter's eight bytes carry the blob's id, not its content. It has to be in
             // place before the statement is executed, which is why the collected stream is
             // written here.
             b->writeBlob(h->getSqlData());
         },
         521, 8, {}, false, "first" + blobData + "end"},
        {"blob written directly", param(521, 1, 1, 8),
         [](HeadSqlVar* h, Blob* b) {
             // The direct route collects nothing: create puts the new blob's id into the
             // parameter, write sends the data at once, and close ends the blob. The three calls
             // have to come in this order and before the execution.
             b->directCreateBlob(h->getSqlData());
             b->directWriteBlob(const_cast<char*>(blobData.data()),
                                static_cast<int>(blobData.size()));
             b->directCloseBlob();
         },
         521, 8, {}, false, blobData},
    };
    const int count = static_cast<int>(sizeof cases / sizeof cases[0]);
    std::vector<TcColumn> params;
    for (const Case& c : cases)
        params.push_back(c.described);
    // One insert takes all cases as its parameters. They share a row buffer and an execution, so a
    // writer that spills over its own place is likely to show as a mismatch in a neighbouring
    // case.
    scriptParams("insert into alltypes values (...)", params);
    IscOdbcStatement* insert = preparedOdbc("insert into alltypes values (...)");
    ASSERT_EQ(insert->getNumParams(), count);
    ASSERT_TRUE(insert->isActiveModify());
    // Parameters count from 1 and the table from 0, hence cases[n - 1]. The sent parameters read
    // back further down count from 0 again.
    for (int n = 1; n <= count; ++n) {
        Handle& handle = handleOf(insert, n);
        ASSERT_NE(handle.head, nullptr);
        cases[n - 1].write(handle.head, handle.blob);
    }

    // False is the answer of an execution that yields no result set, as for this insert; it does
    // not signal a failure.
    EXPECT_FALSE(insert->executeStatement());
    for (int k = 0; k < count; ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(c.what);
        paramtest::SentParam sent = sentParam(k);
        EXPECT_EQ(sent.var.sqltype, c.sqltype);
        EXPECT_EQ(sent.var.sqllen, c.sqllen);
        EXPECT_EQ(sent.isNull(), c.isNull);
        // For a null parameter the indicator alone matters, so whatever bytes lie in its place are
        // not compared.
        if (c.isNull)
            continue;
        // Masking the lowest bit removes the nullable flag: 521 becomes 520, the plain blob type.
        // Blobs are compared by the content the server received, since their parameter bytes are
        // just an id.
        if ((c.sqltype & ~1) == ISC_SQL_BLOB)
            EXPECT_EQ(sent.blob(), c.blob);
        else
            EXPECT_EQ(sent.data, c.bytes);
    }
    // Both blobs of 70000 bytes and more went out in segments that isc_put_segment can take:
    // the direct write in 16384-byte segments and the rest, the collected one as its stream
    // holds it, no segment longer than 16384 bytes.
    std::vector<int> lengths = putSegmentLengths();
    // 70000 bytes make four segments of 16384 bytes, 65536 together, and a last one of 4464.
    std::vector<int> direct = serverSegments(70000);
    // Has to hold before the subtractions below: with fewer recorded segments, lengths.end() -
    // direct.size() would point before the start of the vector and the unsigned loop bound would
    // wrap around.
    ASSERT_GT(lengths.size(), direct.size());
    // The directly written blob is the last case, so its segments are the tail of the recorded
    // list and everything before them belongs to the collected blob.
    EXPECT_TRUE(std::equal(direct.begin(), direct.end(), lengths.end() - direct.size()));
    int collected = 0;
    for (size_t k = 0; k < lengths.size() - direct.size(); ++k) {
        EXPECT_LE(lengths[k], 16384) << k;
        collected += lengths[k];
    }
    // 5 + 70000 + 3 bytes from the three pieces. The sum is compared and not the individual
    // lengths, because the way the collected stream is divided is left open.
    EXPECT_EQ(collected, 70008);
}

// An insert returns no columns, so its row description stays empty while the parameter description
// is filled from what the server describes.
TEST_F(OdbcStatementTest, ParameterDescriptionIsTheDescribedOne)
{
    scriptParams(paramtest::insertFour, paramtest::insertFourParams());
    IscOdbcStatement* insert = preparedOdbc(paramtest::insertFour);
    StatementMetaData* ipd = insert->getStatementMetaDataIPD();
    paramtest::expectInsertFourDescription(ipd);
    EXPECT_EQ(insert->getStatementMetaDataIRD()->getColumnCount(), 0);
    EXPECT_EQ(insert->getNumParams(), 4);
    // Every parameter has its place in the row buffer, NULL-free at the start.
    for (int n = 1; n <= 4; ++n) {
        // Looks at the input XSQLDA itself rather than through handles. Both pointers must be set
        // right after preparation, because the conversions write through them without allocating
        // anything.
        XSQLVAR* var = insert->inputSqlda.Var(n);
        EXPECT_NE(var->sqldata, nullptr);
        ASSERT_NE(var->sqlind, nullptr);
        EXPECT_EQ(*var->sqlind, 0);
    }
}

// drop frees the server statement; the descriptions stay the same objects and describe nothing
// until the next preparation, after which they describe the new text.
TEST_F(OdbcStatementTest, DropFreesTheServerStatementAndPreparesAgain)
{
    scriptParams(paramtest::insertFour, paramtest::insertFourParams());
    testclient::StatementScript(client(), "select id from t where id = ?")
        .column(ISC_SQL_LONG + 1, 0, 0, 4, "ID", "T")
        .param(497, 0, 0, 4)
        .row({"7"});
    IscOdbcStatement* statement = preparedOdbc(paramtest::insertFour);
    StatementMetaData* ipd = statement->getStatementMetaDataIPD();
    StatementMetaData* ird = statement->getStatementMetaDataIRD();
    EXPECT_TRUE(statement->isActive());
    // Kept aside because the test still asks the client about this handle after the statement has
    // given it up.
    isc_stmt_handle handle = statement->statementHandle;

    statement->drop();
    EXPECT_FALSE(statement->isActive());
    EXPECT_TRUE(statement->isActiveNone());
    EXPECT_EQ(ipd->getColumnCount(), 0);
    EXPECT_EQ(ird->getColumnCount(), 0);
    EXPECT_EQ(statement->getNumParams(), 0);
    EXPECT_EQ(client().tc_statement_state(handle), TC_STMT_UNKNOWN);
    // Two drops have run by now, one in preparedOdbc before anything was prepared and the one
    // above. Just the second had a server statement to free.
    EXPECT_EQ(freesWith(DSQL_drop), 1);

    statement->prepareStatement("select id from t where id = ?");
    // The same pointer as before the drop: whoever keeps the description across a new preparation
    // sees the new text's parameters through it.
    EXPECT_EQ(statement->getStatementMetaDataIPD(), ipd);
    EXPECT_EQ(ipd->getColumnCount(), 1);
    EXPECT_EQ(ird->getColumnCount(), 1);
    EXPECT_STREQ(ird->getColumnName(1), "ID");
    Handle& id = handleOf(statement, 1);
    id.head->setTypeLong();
    store<int>(id.head, 7);
    EXPECT_TRUE(statement->executeStatement());
    EXPECT_EQ(sentParam(0).data, Bytes({7, 0, 0, 0}));
    // The statement is dropped further down while the holder still has this result set, which is
    // the situation the end of the test is after.
    ResultSetHolder set(statement->getResultSet());
    ASSERT_TRUE(set->next());
    EXPECT_EQ(set->getInt(1), 7);

    // Dropping with a result set open closes it first.
    statement->drop();
    EXPECT_FALSE(statement->isActive());
    // The result set object outlives the drop because the holder keeps it, but its link to the
    // statement is cut, so it cannot reach a statement that no longer has a cursor.
    EXPECT_EQ(set->statement, nullptr);
}

// Both faces of the object answer alike; getStatement is the statement core's face.
TEST_F(OdbcStatementTest, BothFacesAreTheSameStatement)
{
    // The faces are different base classes of one object, so a call through either must see the
    // state the other has changed. The test alternates between them on purpose.
    testclient::StatementScript(client(), "select id from t")
        .column(ISC_SQL_LONG + 1, 0, 0, 4, "ID", "T")
        .row({"1"});
    IscOdbcStatement* statement = internal();
    InternalStatement* face = statement;
    Statement* core = face->getStatement();
    // Pointers to two bases of one object may hold different addresses. The cast therefore goes by
    // way of IscStatement to the Statement base before comparing, instead of comparing the raw
    // pointers.
    EXPECT_EQ(core, static_cast<Statement*>(static_cast<IscStatement*>(statement)));
    EXPECT_FALSE(face->isActive());

    face->prepareStatement("select id from t");
    // Preparing a select is not enough: isActiveSelect turns true with the execution, as the pair
    // of expectations after executeStatement shows.
    EXPECT_FALSE(core->isActiveSelect());
    EXPECT_EQ(face->objectVersion(), 1);
    EXPECT_EQ(core->objectVersion(), 1);
    EXPECT_TRUE(face->executeStatement());
    EXPECT_TRUE(face->isActiveSelect());
    EXPECT_TRUE(core->isActiveSelect());
    // -1 means that there is no update count, which is the case for a select.
    EXPECT_EQ(face->getUpdateCount(), -1);
    // The one result is handed out once. The core's call takes it, and the face's call right after
    // finds nothing more, so both advance the same position.
    EXPECT_TRUE(core->getMoreResults());
    EXPECT_FALSE(face->getMoreResults());

    face->addRef();
    // The count belongs to the object and not to a face: a reference added through one is given
    // back through the other, and release returns the 1 that remains.
    EXPECT_EQ(statement->useCount, 2);
    EXPECT_EQ(core->release(), 1);
    EXPECT_FALSE(face->isActiveDDL());
    SQLError error = expectSqlError([&] { face->setQueryTimeout(3); });
    EXPECT_EQ(error.getSqlcode(), NOT_IMPLEMENTED);
}

// Both query entry points refuse a statement that is not a select, and they do so before anything
// is executed on the server: the call count after the loop is still 0. A select then passes
// through the same door.
TEST_F(OdbcStatementTest, QueriesRunSelectsOnly)
{
    IscOdbcStatement* insert = preparedOdbc("insert into t values (1)");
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

    intRows("select id from t", 1, 2);
    IscOdbcStatement* select = preparedOdbc("select id from t");
    ResultSetHolder set(select->executeQuery());
    ASSERT_TRUE(set->nextFetch());
    // Read from the statement's output XSQLDA instead of through the result set: nextFetch has put
    // the row there.
    EXPECT_EQ(select->outputSqlda.getInt(1), 1);
}

// For a procedure getNumParams counts inputs and outputs together, here 2 + 3 = 5. Handles are
// taken for the two inputs alone, and setting their indicators to -1 sends both as null.
TEST_F(OdbcStatementTest, ParameterCountAndProcedureExecution)
{
    int procedure = scriptParams("execute procedure p ?, ?",
                                 {param(497, 0, 0, 4), param(497, 0, 0, 4)}, 8);
    for (const char* name : {"A", "B", "C"}) {
        TcColumn output = param(497, 0, 0, 4, name);
        client().tc_sql_add_column(procedure, &output);
    }
    IscOdbcStatement* call = preparedOdbc("execute procedure p ?, ?");
    EXPECT_TRUE(call->isActiveProcedure());
    EXPECT_EQ(call->getNumParams(), 5);
    for (int n = 1; n <= 2; ++n)
        *handleOf(call, n).head->getSqlInd() = -1;
    EXPECT_TRUE(call->executeProcedure());
    EXPECT_EQ(client().tc_call_number(callIndex("isc_dsql_execute2"), 1), 1);
    // sentParam counts from 0, so this is the second input.
    EXPECT_TRUE(sentParam(1).isNull());
}

// The failure is scripted for the description of the parameters, a step that runs inside
// prepareStatement, so preparation has to throw. The code 335544569 is mapped to SQLCODE -104
// beforehand, and the error must carry both numbers along with the message text.
TEST_F(OdbcStatementTest, FailedDescriptionIsReported)
{
    client().tc_set_message(335544569, "Dynamic SQL Error");
    client().tc_set_sqlcode(335544569, -104);
    client().scriptStatus("isc_dsql_describe_bind", 1, {isc_arg_gds, 335544569, isc_arg_end});
    IscOdbcStatement* statement = internal();
    SQLError error = expectSqlError([&] { statement->prepareStatement("insert into t values (?)"); });
    EXPECT_EQ(error.getSqlcode(), -104);
    EXPECT_EQ(error.getQmcode(), 335544569);
    EXPECT_STREQ(error.getText(), "Dynamic SQL Error");
    // The statement can be dropped and prepared again.
    statement->drop();
    statement->prepareStatement("insert into t values (?)");
    EXPECT_TRUE(statement->isActive());
}

// The array-parameter rewrite through preparation: when it applies the text is prepared again
// with "[1]" after the column and the parameter is flagged; otherwise the text is prepared once.
TEST_F(OdbcStatementTest, ArrayParameterRewriteOfAnUpdate)
{
    // The flagged numbers count parameters from 1. They name the parameters that gained an element
    // index in the rewritten text.
    struct Case {
        const char* what;
        const char* sql;
        std::vector<TcColumn> params;
        const char* rewritten;      // null: no rewrite
        std::vector<int> flagged;
    };
    const TcColumn arr = param(541, 0, 0, 8, "ARR", "T");
    const TcColumn unnamed = param(541, 0, 0, 8);
    // In "matched" the first parameter is described with the name ARR and the second without one.
    // The text before the second marker reads "ARR =", the same name, so "[1]" goes in after it
    // and parameter 2 is flagged. In the chain case parameter 3 is matched in the same way.
    // Parameters that already have a name are left alone.
    const Case cases[] = {
        {"matched", "UPDATE T SET ARR = ? WHERE ARR = ?", {arr, unnamed},
         "UPDATE T SET ARR = ? WHERE ARR[1] = ?", {2}},
        {"case-insensitive", "update t set arr = ? where Arr=?", {arr, unnamed},
         "update t set arr = ? where Arr[1]=?", {2}},
        {"quoted", "UPDATE T SET \"Arr\" = ? WHERE \"Arr\" = ?",
         {param(541, 0, 0, 8, "Arr", "T"), unnamed},
         "UPDATE T SET \"Arr\" = ? WHERE \"Arr\"[1] = ?", {2}},
        {"chain of borrowed names", "UPDATE T SET ARR = ? WHERE ARR = ? OR ARR = ?",
         {arr, unnamed, unnamed}, "UPDATE T SET ARR = ? WHERE ARR[1] = ? OR ARR[1] = ?", {2, 3}},
        {"no earlier column of that name", "UPDATE T SET ARR = ? WHERE OTHER = ?", {arr, unnamed},
         nullptr, {}},
        {"named array parameters stay", "UPDATE T SET ARR = ? WHERE ARR = ?", {arr, arr}, nullptr,
         {}},
        {"marker in a literal", "UPDATE T SET ARR = ? WHERE NOTE = 'a ? b' AND ARR = ?",
         {arr, unnamed}, "UPDATE T SET ARR = ? WHERE NOTE = 'a ? b' AND ARR[1] = ?", {2}},
        {"marker in a comment", "UPDATE T SET ARR = ? /* X = ? */ WHERE ARR = ? -- Y = ?",
         {arr, unnamed}, "UPDATE T SET ARR = ? /* X = ? */ WHERE ARR[1] = ? -- Y = ?", {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scriptParams(c.sql, c.params, 3);
        std::vector<TcColumn> again = c.params;
        // Scripts the server's answer to the rewritten text: with an element index the parameter
        // is described as a named integer and no longer as an unnamed array.
        for (int number : c.flagged)
            again[number - 1] = param(497, 0, 0, 4, "ARR", "T");
        // Scripted before the preparation starts, because the second text is prepared inside the
        // same prepareStatement call.
        if (c.rewritten)
            scriptParams(c.rewritten, again, 3);
        // The calls of all cases add up in one client, so each case compares against its own
        // starting count.
        int prepares = calls("isc_dsql_prepare");

        IscOdbcStatement* update = preparedOdbc(c.sql);
        const char* expectedText = c.rewritten ? c.rewritten : c.sql;
        EXPECT_EQ(calls("isc_dsql_prepare") - prepares, c.rewritten ? 2 : 1);
        // The count so far serves as the ordinal of the latest call, which makes this the text
        // prepared last.
        EXPECT_EQ(attachtest::callString("isc_dsql_prepare", calls("isc_dsql_prepare")),
                  expectedText);
        EXPECT_STREQ(update->sql.getString(), expectedText);
        ASSERT_EQ(update->getNumParams(), static_cast<int>(c.params.size()));
        for (int n = 1; n <= update->getNumParams(); ++n) {
            bool flagged = std::find(c.flagged.begin(), c.flagged.end(), n) != c.flagged.end();
            EXPECT_EQ(update->inputSqlda.orgVar(n)->replaceForParamArray, flagged) << n;
            // The handle a descriptor record gets reports the flag to the conversions.
            HeadSqlVar* head = new IscHeadSqlVar(update->inputSqlda.orgVar(n));
            EXPECT_EQ(head->isReplaceForParamArray(), flagged) << n;
            // Gives back the one reference that came with new; this handle is not in the fixture's
            // list.
            head->release();
        }
    }
}

// The rewrite on its own, over texts that trip a careless scan: markers inside literals,
// comments and quoted identifiers, a marker with no "=" before it, unbalanced quotes, more or
// fewer markers than parameters. Nothing is read or written outside the text (run under the
// sanitizers), and only a genuine "name = ?" is rewritten.
TEST(ArrayParameterRewrite, EdgeCasesOfTheText)
{
    struct Case {
        const char* what;
        const char* sql;
        std::vector<const char*> names;   // "" = an unnamed ARRAY parameter; others INTEGER
        const char* rewritten;            // null: nothing replaced
        std::vector<int> numbers;
    };
    // Each text isolates one decision of the scan. In "equals only before the previous marker" the
    // "=" belongs to the first marker and must not serve the second. In "unterminated literal" the
    // doubled quote continues the literal, which then swallows the remaining marker. The lone
    // quote at the end opens after the last marker and so changes nothing.
    const Case cases[] = {
        {"empty text", "", {"ARR", ""}, nullptr, {}},
        {"no marker at all", "UPDATE T SET ARR = 1", {"ARR", ""}, nullptr, {}},
        {"marker first", "?", {""}, nullptr, {}},
        {"no equals before the marker", "EXECUTE PROCEDURE P ?", {""}, nullptr, {}},
        {"only a comma between the markers", "EXECUTE PROCEDURE P ?, ?", {"ARR", ""}, nullptr,
         {}},
        {"equals only before the previous marker", "UPDATE T SET ARR = ?, ?", {"ARR", ""},
         nullptr, {}},
        {"equals at the start", "= ?", {"", ""}, nullptr, {}},
        {"text starts with the equals", "=?", {"ARR", ""}, nullptr, {}},
        {"plain name right after a marker", "ARR = ? OR ARR = ?", {"ARR", ""},
         "ARR = ? OR ARR[1] = ?", {2}},
        {"blank only before the equals", " = ? = ?", {"ARR", ""}, nullptr, {}},
        {"literal before the equals", "SET ARR = ? WHERE 'ARR' = ?", {"ARR", ""}, nullptr, {}},
        {"quoted identifier holding a marker", "SET \"A?\" = ?, ARR = ? WHERE ARR = ?",
         {"A?", "ARR", ""}, "SET \"A?\" = ?, ARR = ? WHERE ARR[1] = ?", {3}},
        {"doubled quote in a quoted name", "SET \"A\"\"B\" = ? WHERE \"A\"\"B\" = ?",
         {"A\"B", ""}, "SET \"A\"\"B\" = ? WHERE \"A\"\"B\"[1] = ?", {2}},
        {"empty quoted name", "SET ARR = ? WHERE \"\" = ?", {"ARR", ""}, nullptr, {}},
        {"unterminated literal", "UPDATE T SET ARR = ? WHERE NOTE = 'it''s ? AND ARR = ?",
         {"ARR", ""}, nullptr, {}},
        {"unterminated identifier", "UPDATE T SET ARR = ? WHERE \"ARR = ?", {"ARR", ""}, nullptr,
         {}},
        {"unterminated comment", "UPDATE T SET ARR = ? /* WHERE ARR = ?", {"ARR", ""}, nullptr,
         {}},
        {"lone quote at the end", "UPDATE T SET ARR = ? WHERE ARR = ? '", {"ARR", ""},
         "UPDATE T SET ARR = ? WHERE ARR[1] = ? '", {2}},
        {"fewer markers than parameters", "UPDATE T SET ARR = ?", {"ARR", "", ""}, nullptr, {}},
        {"more markers than parameters", "UPDATE T SET ARR = ? WHERE ARR = ? AND ARR = ?",
         {"ARR", ""}, "UPDATE T SET ARR = ? WHERE ARR[1] = ? AND ARR = ?", {2}},
        {"name longer than any column", "SET ARR = ? WHERE ARRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRR = ?",
         {"ARR", ""}, nullptr, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // XSQLDA is declared with a single sqlvar, so the block is sized by XSQLDA_LENGTH for all
        // of them. Filling it with zeros leaves the unnamed parameters without a column or
        // relation name.
        std::vector<char> area(XSQLDA_LENGTH(c.names.size()), 0);
        XSQLDA* sqlda = reinterpret_cast<XSQLDA*>(area.data());
        sqlda->version = SQLDA_VERSION1;
        sqlda->sqln = sqlda->sqld = static_cast<short>(c.names.size());
        for (size_t k = 0; k < c.names.size(); ++k) {
            XSQLVAR& var = sqlda->sqlvar[k];
            bool unnamed = !*c.names[k];
            var.sqltype = unnamed ? 541 : 497;
            var.sqllen = unnamed ? 8 : 4;
            var.sqlname_length = static_cast<short>(strlen(c.names[k]));
            // Copies the name without a terminator; sqlname_length says where it ends.
            memcpy(var.sqlname, c.names[k], static_cast<size_t>(var.sqlname_length));
            if (!unnamed) {
                var.relname_length = 1;
                var.relname[0] = 'T';
            }
        }
        // The text lives in an exactly sized heap block, so that a read past it shows.
        std::vector<char> text(c.sql, c.sql + strlen(c.sql) + 1);
        std::string rewritten;
        std::vector<int> numbers;
        // The answer is the number of parameters replaced. If it is 0, the output text and the
        // list of numbers stay empty, and the expectations below hold the function to that.
        int replaced = replacementArrayParamForStmtUpdate(text.data(), sqlda, rewritten, numbers);
        EXPECT_EQ(replaced, static_cast<int>(c.numbers.size()));
        EXPECT_EQ(numbers, c.numbers);
        EXPECT_EQ(rewritten, c.rewritten ? c.rewritten : "");
        for (int number : c.numbers) {
            // The unnamed parameters started with relname_length 0, so the "T" found here was
            // copied by the rewrite from the earlier parameter of the same name.
            XSQLVAR& var = sqlda->sqlvar[number - 1];
            EXPECT_EQ(var.relname_length, 1);
            EXPECT_EQ(var.relname[0], 'T');
        }
    }
}

TEST(ArrayParameterRewrite, MarkersOutsideLiteralsCommentsAndIdentifiers)
{
    struct Case {
        const char* sql;
        std::vector<int> markers;
    };
    // The numbers are byte offsets into the text. In the second text the markers at 1, 5 and 11
    // lie in a literal, a quoted identifier and a line comment; the line break at 12 ends the
    // comment, so 13 is the one reported. In "a-?b/?" a single "-" or "/" opens no comment, and
    // both markers count.
    const Case cases[] = {
        {"? ?", {0, 2}},
        {"'?' \"?\" -- ?\n?", {13}},
        {"/* ? */?/*", {7}},
        {"'it''s ?' ?", {10}},
        {"\"a\"\"?\" ?", {7}},
        {"-- ? no newline", {}},
        {"'unterminated ?", {}},
        {"a-?b/?", {2, 5}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parameterMarkers(c.sql), c.markers) << c.sql;
    // A null text is accepted and has no markers.
    EXPECT_TRUE(parameterMarkers(nullptr).empty());
}

}  // namespace
