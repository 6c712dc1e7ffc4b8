// Server arrays through the test client library: the descriptors of array columns, arrays of
// every kind read as text, written from text and read back equal, the element bytes, the buffers
// sent to the server, binary parameters of any length, the static-cursor hand-over of element
// buffers and the refusals.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "access/Blob.h"
#include "access/statements/CAttrArray.h"
#include "access/statements/IscArray.h"
#include "access/statements/IscPreparedStatement.h"
#include "access/statements/IscStatementMetaData.h"
#include "access/values/BinaryBlob.h"
#include "access/values/Value.h"
#include "tests/support/ArrayTestSupport.h"
#include "tests/support/ParamTestSupport.h"
#include "tests/support/StatementTestSupport.h"

using namespace MorvexLibrary;
using namespace stmttest;
using arraytest::arrays;
using arraytest::charElements;
using arraytest::elements;
using arraytest::idText;
using arraytest::varcharElements;
using testclient::StatementScript;

namespace {

class ArrayTest : public StatementTest {
protected:
    void SetUp() override
    {
        StatementTest::SetUp();
        testclient::declareReferenceArrays(arrays());
    }

    IscPreparedStatement* prepare(const char* sql)
    {
        IscPreparedStatement* statement =
            static_cast<IscPreparedStatement*>(connection->prepareStatement(sql));
        made.push_back(statement);
        return statement;
    }

    // A select of one array column of ARR_T whose one row holds `id` (null: a NULL value).
    IscStatement* selectArray(const char* field, const ISC_QUAD* id)
    {
        std::string sql = std::string("select ") + field + " from arr_t";
        scripts.emplace_back(client(), sql.c_str());
        scripts.back().column(541, 0, 0, 8, field, "ARR_T");
        if (id) {
            std::string number = idText(*id);
            scripts.back().row({number.c_str()});
        } else {
            scripts.back().row({nullptr});
        }
        IscStatement* select = prepared(sql.c_str());
        select->execute();
        return select;
    }

    // The text of the array `id` of column `field`, read through a result set.
    std::string readText(const char* field, const ISC_QUAD& id)
    {
        IscStatement* select = selectArray(field, &id);
        ResultSetHolder set(select->getResultSet());
        EXPECT_TRUE(set->next());
        return set->getString(1);
    }

    // Writes `text` as the array parameter of an insert into column `field` and returns the id
    // the server stored it under.
    ISC_QUAD writeText(const char* field, const std::string& text)
    {
        std::string sql = std::string("insert into arr_t (") + field + ") values (?)";
        paramtest::scriptParams(sql.c_str(), {paramtest::param(541, 0, 0, 8, field, "ARR_T")});
        IscPreparedStatement* insert = prepare(sql.c_str());
        insert->setString(1, text.c_str());
        insert->execute();
        paramtest::SentParam sent = paramtest::sentParam(0);
        ISC_QUAD temporary{};
        EXPECT_EQ(sent.data.size(), 8u);
        memcpy(&temporary, sent.data.data(), sent.data.size() < 8 ? sent.data.size() : 8);
        return arrays().storedId(temporary);
    }
};

// The descriptor of each kind of column: the type text, the element size and count, the bytes of
// the whole array; a column that is not an array has no elements and a type text without bounds.
TEST_F(ArrayTest, LoadedDescriptorsGiveTheSizesOfTheArray)
{
    struct Case {
        const char* field;
        int subType;
        const char* typeText;
        int elementSize;
        int elementCount;
    };
    const Case cases[] = {
        {"A_INT", 0, "INTEGER[1:2,1:3]", 4, 6},       {"A_NUM", 1, "NUMERIC(9,2)[1:3]", 4, 3},
        {"A_VC", 0, "VARCHAR(40)[1:2]", 42, 2},       {"A_CH", 0, "CHAR(20)[1:2]", 20, 2},
        {"A_DBL", 0, "DOUBLE PRECISION[0:1]", 8, 2},  {"A_SM", 0, "SMALLINT[-1:1]", 2, 3},
        {"A_TS", 0, "TIMESTAMP[1:2]", 8, 2},          {"A_BOOL", 0, "BOOLEAN[1:2]", 1, 2},
        {"ID", 0, "INTEGER", 4, 0},
    };
    IscStatement* holder = statement();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        CAttrArray array;
        array.loadAttributes(holder, "ARR_T", c.field, c.subType);
        EXPECT_EQ(array.getQmSqlType().getString(), std::string(c.typeText));
        EXPECT_EQ(array.elementSize, c.elementSize);
        EXPECT_EQ(array.elementCount, c.elementCount);
        EXPECT_EQ(array.dataSize, c.elementSize * c.elementCount);
    }
    CAttrArray array;
    EXPECT_THROW(array.loadAttributes(holder, "arr_t", "a_int", 0), SQLException);
    EXPECT_EQ(array.dataSize, 0);
}

// Arrays of integer, numeric(9,2), varchar, char, date and double with 1 to 3 dimensions: the
// stored elements read as text; the text written as a parameter stores the same elements; and
// what was stored reads back as the same text.
TEST_F(ArrayTest, ArraysReadAsTextAreWrittenFromTextAndReadBackEqual)
{
    struct Case {
        const char* field;
        int dtype, scale, length;
        std::initializer_list<std::pair<short, short>> bounds;
        int characters;
        Bytes elements;
        std::string text;
    };
    const Case cases[] = {
        {"I1", blr_long, 0, 4, {{1, 3}}, 0, elements<int32_t>({1, -2, 3}), "{1,-2,3}"},
        {"I2", blr_long, 0, 4, {{1, 2}, {1, 3}}, 0, elements<int32_t>({100, 101, 102, 103, 104, 105}),
         "{100,101,102,103,104,105}"},
        {"I3", blr_long, 0, 4, {{1, 2}, {0, 1}, {1, 2}}, 0, elements<int32_t>({1, 2, 3, 4, 5, 6, 7, -8}),
         "{1,2,3,4,5,6,7,-8}"},
        {"N1", blr_long, -2, 4, {{1, 3}}, 0, elements<int32_t>({12345, -5, 0}), "{123.45,-0.05,0.00}"},
        {"N2", blr_long, -2, 4, {{1, 2}, {1, 2}}, 0, elements<int32_t>({1, 100, -100000, 2147483647}),
         "{0.01,1.00,-1000.00,21474836.47}"},
        {"V1", blr_varying, 0, 40, {{1, 2}}, 10, varcharElements({"abc", "it's"}, 40), "{'abc','it''s'}"},
        {"V3", blr_varying, 0, 5, {{1, 2}, {1, 1}, {1, 2}}, 5, varcharElements({"a", "", "b c", "x"}, 5),
         "{'a','','b c','x'}"},
        {"C1", blr_text, 0, 5, {{1, 2}}, 5, charElements({"ab", "c"}, 5), "{'ab   ','c    '}"},
        {"C2", blr_text, 0, 3, {{1, 2}, {1, 2}}, 3, charElements({"a'b", "", "xyz", "q"}, 3),
         "{'a''b','   ','xyz','q  '}"},
        {"D1", blr_sql_date, 0, 4, {{1, 2}}, 0, elements<int32_t>({60369, 0}), "{'2024-02-29','1858-11-17'}"},
        {"D2", blr_sql_date, 0, 4, {{1, 2}, {1, 1}}, 0, elements<int32_t>({60370, 59214}),
         "{'2024-03-01','2020-12-31'}"},
        {"F1", blr_double, 0, 8, {{0, 1}}, 0, elements<double>({2.25, 0.1}), "{2.25,0.1}"},
        {"F3", blr_double, 0, 8, {{1, 2}, {1, 1}, {1, 2}}, 0,
         elements<double>({1e300, -1.0 / 3, 5e-324, 1.7976931348623157e308}),
         "{1e+300,-0.3333333333333333,5e-324,1.7976931348623157e+308}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        arrays().column("ARR_T", c.field, c.dtype, c.scale, c.length, c.bounds, c.characters);
        ISC_QUAD stored = arrays().store("ARR_T", c.field, c.elements);
        EXPECT_EQ(readText(c.field, stored), c.text);
        ISC_QUAD written = writeText(c.field, c.text);
        EXPECT_EQ(arrays().read(written), c.elements);
        EXPECT_EQ(readText(c.field, written), c.text);
    }
}

// The elements themselves: length() is their bytes, getBinary copies them and never past them.
TEST_F(ArrayTest, BinaryReadsAreTheElementsAndStayInsideThem)
{
    ISC_QUAD id = arrays().store("ARR_T", "A_I3", elements<int32_t>({7, -8, 9}));
    IscStatement* select = selectArray("A_I3", &id);
    ResultSetHolder set(select->getResultSet());
    ASSERT_TRUE(set->next());
    Blob* blob = set->getBlob(1);
    ASSERT_TRUE(blob->isArray());
    EXPECT_EQ(blob->length(), 12);
    Bytes buffer(20, 0xcc);
    EXPECT_EQ(blob->getBinary(0, 20, buffer.data()), 12);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 12), elements<int32_t>({7, -8, 9}));
    EXPECT_EQ(Bytes(buffer.begin() + 12, buffer.end()), Bytes(8, 0xcc));
    EXPECT_EQ(blob->getBinary(8, 100, buffer.data()), 4);
    EXPECT_EQ(blob->getBinary(12, 1, buffer.data()), 0);
    EXPECT_EQ(blob->getBinary(-1, 4, buffer.data()), 0);
    // The text reads take the same value.
    char text[16] = {};
    EXPECT_EQ(blob->getBytes(0, 15, text), 8);
    EXPECT_STREQ(text, "{7,-8,9}");
}

// A NULL array column reads as a NULL value; one with a zero id has no elements.
TEST_F(ArrayTest, NullArraysHaveNoText)
{
    IscStatement* select = selectArray("A_I3", nullptr);
    ResultSetHolder set(select->getResultSet());
    ASSERT_TRUE(set->next());
    EXPECT_STREQ(set->getString(1), "");
    EXPECT_TRUE(set->wasNull());
    ISC_QUAD zero{};
    EXPECT_EQ(readText("A_I3", zero), "");
}

// The column description knows the array's text room from its descriptor.
TEST_F(ArrayTest, ArrayColumnsAreDescribedByTheirTextRoom)
{
    ISC_QUAD id = arrays().store("ARR_T", "A_INT", elements<int32_t>({1, 2, 3, 4, 5, 6}));
    IscStatement* select = selectArray("A_INT", &id);
    int realType = 0;
    // 6 elements of up to 11 characters (-2147483648), 6 separators and one more.
    EXPECT_EQ(select->outputSqlda.getColumnType(1, realType), 12);
    EXPECT_EQ(select->outputSqlda.getPrecision(1), 73);
    EXPECT_EQ(select->outputSqlda.getColumnDisplaySize(1), 73);
    // A scaled array counts its point although its XSQLVAR shows no sub-type: the longest text,
    // {-21474836.48,-21474836.48,-21474836.48}, fits exactly.
    ISC_QUAD numbers = arrays().store("ARR_T", "A_NUM", elements<int32_t>({INT32_MIN, INT32_MIN, INT32_MIN}));
    IscStatement* scaled = selectArray("A_NUM", &numbers);
    EXPECT_EQ(scaled->outputSqlda.getPrecision(1), 40);
    EXPECT_EQ(readText("A_NUM", numbers).size(), 40u);
    EXPECT_EQ(select->outputSqlda.getColumnTypeName(1), std::string("ARRAY"));
    // One lookup, at the layout; the value read later uses that descriptor.
    EXPECT_EQ(readText("A_INT", id), "{1,2,3,4,5,6}");
    EXPECT_EQ(calls("isc_array_lookup_bounds"), 4);
}

// Every byte of the elements sent is set: a varying element holds its text, its NUL and zeros,
// elements not given are zero.
TEST_F(ArrayTest, BuffersSentToTheServerAreFullyInitialised)
{
    arrays().column("ARR_T", "V3", blr_varying, 0, 6, {{1, 3}}, 6);
    writeText("V3", "{'a'}");
    Bytes sent = callBlock("isc_array_put_slice");
    Bytes expected(24, 0);
    expected[0] = 'a';
    EXPECT_EQ(sent, expected);
}

// A binary array value is written whole, in one slice, however many segments it came in, and
// its size must be the array's.
TEST_F(ArrayTest, BinaryArrayParametersAreWrittenWholeAndSizeChecked)
{
    arrays().column("ARR_T", "BIG", blr_long, 0, 4, {{1, 5000}});
    Bytes data(20000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<unsigned char>(i * 13);
    paramtest::scriptParams("insert into arr_t (big) values (?)",
                            {paramtest::param(541, 0, 0, 8, "BIG", "ARR_T")});
    IscPreparedStatement* insert = prepare("insert into arr_t (big) values (?)");
    insert->setBytes(1, static_cast<int>(data.size()), data.data());
    insert->execute();
    EXPECT_EQ(calls("isc_array_put_slice"), 1);
    EXPECT_EQ(callBlock("isc_array_put_slice"), data);

    // As the ODBC conversions write it: the stream emptied, the bytes appended, written.
    ISC_QUAD slot{};
    IscArray* array = new IscArray(insert, insert->inputSqlda.Var(1), insert->inputSqlda.orgVar(1)->array);
    array->clear();
    array->putLongSegment(static_cast<int>(data.size()), reinterpret_cast<const char*>(data.data()));
    array->writeBlob(reinterpret_cast<char*>(&slot));
    EXPECT_EQ(arrays().read(slot), data);
    EXPECT_EQ(callBlock("isc_array_put_slice", 2), data);

    // A value of another size is refused before anything is written.
    for (int size : {19996, 20004}) {
        SCOPED_TRACE(size);
        insert->setBytes(1, size, Bytes(static_cast<size_t>(size)).data());
        EXPECT_THROW(insert->execute(), SQLException);
        array->clear();
        array->putLongSegment(size, reinterpret_cast<const char*>(Bytes(static_cast<size_t>(size)).data()));
        EXPECT_THROW(array->writeBlob(reinterpret_cast<char*>(&slot)), SQLException);
        Bytes raw(static_cast<size_t>(size));
        EXPECT_THROW(array->writeBlob(reinterpret_cast<char*>(&slot), reinterpret_cast<char*>(raw.data()), size),
                     SQLException);
    }
    EXPECT_EQ(calls("isc_array_put_slice"), 2);
    array->release();
}

// Text the array cannot take, numbers and the other value kinds are refused before anything is
// written.
TEST_F(ArrayTest, ValuesTheArrayCannotTakeAreRefused)
{
    paramtest::scriptParams("insert into arr_t (a_sm) values (?)",
                            {paramtest::param(541, 0, 0, 8, "A_SM", "ARR_T")});
    IscPreparedStatement* insert = prepare("insert into arr_t (a_sm) values (?)");
    for (const char* text : {"{1,2,3,4}", "{40000}", "{abc}", "{1,2"}) {
        SCOPED_TRACE(text);
        insert->setString(1, text);
        EXPECT_THROW(insert->execute(), SQLException);
    }
    insert->setInt(1, 5);
    EXPECT_EQ(expectSqlError([&] { insert->execute(); }).getSqlcode(), NOT_IMPLEMENTED);
    EXPECT_EQ(calls("isc_array_put_slice"), 0);
    // The server's refusal comes through with its codes.
    ASSERT_EQ(client().tc_fail_call("isc_array_put_slice", 1, isc_bad_segstr_id), 0);
    insert->setString(1, "{1,2,3}");
    EXPECT_EQ(expectSqlError([&] { insert->execute(); }).getQmcode(), isc_bad_segstr_id);
}

// An unnamed array parameter has no descriptor: writing it is refused with a message, the
// statement itself prepares.
TEST_F(ArrayTest, AnUndescribedArrayIsRefusedWhenUsed)
{
    paramtest::scriptParams("insert into arr_t values (?)", {paramtest::param(541, 0, 0, 8)});
    IscPreparedStatement* insert = prepare("insert into arr_t values (?)");
    insert->setString(1, "{1}");
    EXPECT_EQ(expectSqlError([&] { insert->execute(); }).getSqlcode(), STATE_ERROR);
    EXPECT_EQ(calls("isc_array_put_slice"), 0);
}

// A column the server does not describe leaves the statement usable; reading its array reports
// the server's refusal.
TEST_F(ArrayTest, AnArrayTheServerDoesNotDescribeFailsWhenRead)
{
    ISC_QUAD id = arrays().store("ARR_T", "A_I3", elements<int32_t>({1, 2, 3}));
    IscStatement* select = selectArray("NOPE", &id);
    EXPECT_EQ(select->outputSqlda.orgVar(1)->array, nullptr);
    ResultSetHolder set(select->getResultSet());
    ASSERT_TRUE(set->next());
    EXPECT_EQ(expectSqlError([&] { set->getString(1); }).getQmcode(), 335544396);
}

// The element buffer between an array and the static-cursor rows: attach takes a row's buffer
// without owning it, bind and writes give the array a buffer of its own again, detach hands one
// over. The sanitizers find any buffer freed twice or lost.
TEST_F(ArrayTest, ElementBuffersChangeHandsWithoutLossOrDoubleFree)
{
    ISC_QUAD id = arrays().store("ARR_T", "A_I3", elements<int32_t>({1, 2, 3}));
    IscStatement* select = selectArray("A_I3", &id);
    XSQLVAR* var = select->outputSqlda.Var(1);
    const CAttrArray* described = select->outputSqlda.describedArray(var);
    ASSERT_NE(described, nullptr);
    memcpy(var->sqldata, &id, sizeof id);  // as the fetch of the row leaves it

    // A row as the static cursor keeps it: a descriptor copy owning its elements.
    IscArray* reader = new IscArray(select, var, described);
    reader->getBytesFromArray();
    CAttrArray* row = new CAttrArray;
    reader->detach(row);
    reader->release();
    ASSERT_NE(row->dataBuffer, nullptr);
    Bytes rowBytes(row->dataBuffer, row->dataBuffer + row->dataSize);
    char slot[8];
    memcpy(slot, &row, sizeof row);

    IscArray* array = new IscArray(select, var, described);
    array->attach(slot, true, false);
    char text[32] = {};
    EXPECT_EQ(array->getLength(), 7);
    array->getSegment(0, 7, text);
    EXPECT_STREQ(text, "{1,2,3}");
    // Bound to an id slot again: a buffer of its own, the row's untouched.
    ISC_QUAD other = arrays().store("ARR_T", "A_I3", elements<int32_t>({4, 5, 6}));
    array->bind(static_cast<Statement*>(select), reinterpret_cast<char*>(&other));
    EXPECT_EQ(array->getLength(), 7);
    memset(text, 0, sizeof text);
    array->getSegment(0, 7, text);
    EXPECT_STREQ(text, "{4,5,6}");
    EXPECT_EQ(Bytes(row->dataBuffer, row->dataBuffer + row->dataSize), rowBytes);
    // Attached again, then written: the write uses its own buffer too.
    array->attach(slot, true, false);
    ISC_QUAD written{};
    array->writeStringHexToBlob(reinterpret_cast<char*>(&written), const_cast<char*>("{9}"), 3);
    EXPECT_EQ(arrays().read(written), elements<int32_t>({9, 0, 0}));
    EXPECT_EQ(Bytes(row->dataBuffer, row->dataBuffer + row->dataSize), rowBytes);
    // A NULL row slot reads as no elements.
    char empty[8] = {};
    array->attach(empty, true, false);
    EXPECT_EQ(array->getLength(), 0);
    EXPECT_EQ(array->length(), 0);
    // Attached owning: the array frees the buffer, the row gives it up.
    array->attach(slot, true, true);
    row->dataBuffer = nullptr;
    array->release();
    delete row;

    // Re-bound to its XSQLVAR after an attach, the array reads the slot's id again.
    IscArray* rebound = new IscArray(select, var, described);
    CAttrArray copy = *described;
    copy.dataBuffer = static_cast<char*>(calloc(12, 1));
    CAttrArray* pointer = &copy;
    memcpy(slot, &pointer, sizeof pointer);
    rebound->attach(slot, true, false);
    rebound->bind(select, var, described);
    EXPECT_EQ(rebound->getLength(), 7);
    memset(text, 0, sizeof text);
    rebound->getSegment(0, 7, text);
    EXPECT_STREQ(text, "{1,2,3}");
    rebound->release();
    free(copy.dataBuffer);
}

}  // namespace
