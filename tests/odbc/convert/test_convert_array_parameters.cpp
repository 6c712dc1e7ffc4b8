// Array parameters through the statement handle and the test client library's array store:
// arrays of integer, numeric(9,2), varchar, char, date and double with 1 to 3 dimensions bound
// with SQLBindParameter as narrow and wide text and as their elements' bytes, sent whole or at
// execution, stored as the elements the text names and read back equal with SQLGetData; the
// values an array cannot take are refused with their SQLSTATEs before anything is written.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "odbc/handles/OdbcStatement.h"
#include "tests/support/ArrayTestSupport.h"
#include "tests/support/OdbcHandleTestSupport.h"
#include "tests/support/ParamTestSupport.h"

using namespace handletest;
using arraytest::arrays;
using arraytest::Bytes;
using arraytest::charElements;
using arraytest::elements;
using arraytest::idText;
using arraytest::varcharElements;
using testclient::StatementScript;

namespace {

struct ArrayCase {
    const char* field;
    int dtype, scale, length;
    std::vector<std::pair<short, short>> bounds;
    int characters;
    std::string written;  // the text bound as the parameter
    Bytes elements;       // what the server stores
    std::string text;     // the text the stored array reads back as
};

const std::vector<ArrayCase>& arrayCases()
{
    static const std::vector<ArrayCase> cases = {
        {"I1", blr_long, 0, 4, {{1, 3}}, 0, "{1,-2,3}", elements<int32_t>({1, -2, 3}), "{1,-2,3}"},
        {"I3", blr_long, 0, 4, {{1, 2}, {0, 1}, {1, 2}}, 0, " { 1, 2 ,3,4,5,6,7, -8 } ",
         elements<int32_t>({1, 2, 3, 4, 5, 6, 7, -8}), "{1,2,3,4,5,6,7,-8}"},
        {"N2", blr_long, -2, 4, {{1, 2}, {1, 2}}, 0, "{0.01,1,-1000.00,21474836.47}",
         elements<int32_t>({1, 100, -100000, 2147483647}), "{0.01,1.00,-1000.00,21474836.47}"},
        {"V1", blr_varying, 0, 40, {{1, 2}}, 10, "{'abc','it''s'}", varcharElements({"abc", "it's"}, 40),
         "{'abc','it''s'}"},
        {"C2", blr_text, 0, 3, {{1, 2}, {1, 2}}, 3, "{'a''b','','xyz','q'}", charElements({"a'b", "", "xyz", "q"}, 3),
         "{'a''b','   ','xyz','q  '}"},
        {"D1", blr_sql_date, 0, 4, {{1, 2}}, 0, "{'2024-02-29','1858-11-17'}", elements<int32_t>({60369, 0}),
         "{'2024-02-29','1858-11-17'}"},
        {"F3", blr_double, 0, 8, {{1, 2}, {1, 1}, {1, 2}}, 0, "{1e300,-0.3333333333333333,5e-324,0.1}",
         elements<double>({1e300, -1.0 / 3, 5e-324, 0.1}), "{1e+300,-0.3333333333333333,5e-324,0.1}"},
    };
    return cases;
}

enum class Sent { Text, WideText, TextAtExecution, WideAtExecution };

class ArrayParameters : public OdbcHandleTest {
protected:
    void SetUp() override
    {
        OdbcHandleTest::SetUp();
        for (const ArrayCase& c : arrayCases())
            declare(c.field, c.dtype, c.scale, c.length, c.bounds, c.characters);
    }

    static void declare(const char* field, int dtype, int scale, int length,
                        const std::vector<std::pair<short, short>>& bounds, int characters = 0)
    {
        ISC_ARRAY_DESC desc{};
        desc.array_desc_dtype = static_cast<ISC_UCHAR>(dtype);
        desc.array_desc_scale = static_cast<ISC_SCHAR>(scale);
        desc.array_desc_length = static_cast<ISC_USHORT>(length);
        desc.array_desc_dimensions = static_cast<ISC_SHORT>(bounds.size());
        for (size_t i = 0; i < bounds.size(); ++i)
            desc.array_desc_bounds[i] = {bounds[i].first, bounds[i].second};
        ASSERT_EQ(arrays().tc_array_column("ARR_T", field, &desc, characters), 0);
    }

    // "insert into arr_t (<field>) values (?)", prepared, its parameter the array column.
    OdbcStatement* insertInto(const char* field)
    {
        std::string sql = std::string("insert into arr_t (") + field + ") values (?)";
        int script = paramtest::scriptParams(sql.c_str(), {paramtest::param(541, 0, 0, 8, field, "ARR_T")});
        client().tc_sql_counts(script, 1, 0, 0, 0);
        OdbcStatement* insert = statement();
        EXPECT_EQ(SQL_SUCCESS, insert->sqlPrepare(handletest::sql(sql.c_str()), SQL_NTS)) << firstMessage(*insert);
        return insert;
    }

    // The id under which the latest execution stored the array it was sent.
    static ISC_QUAD storedId()
    {
        paramtest::SentParam sent = paramtest::sentParam(0);
        ISC_QUAD temporary{};
        EXPECT_EQ(sent.data.size(), 8u);
        if (sent.data.size() == 8)
            memcpy(&temporary, sent.data.data(), 8);
        return arrays().storedId(temporary);
    }

    // The array `id` of column `field` read back with SQLGetData as narrow text.
    std::string readBack(const char* field, const ISC_QUAD& id)
    {
        std::string sql = std::string("select ") + field + " from arr_t";
        std::string number = idText(id);
        StatementScript(client(), sql.c_str()).column(541, 0, 0, 8, field, "ARR_T").row({number.c_str()});
        OdbcStatement* select = statement();
        EXPECT_EQ(SQL_SUCCESS, select->sqlExecDirect(handletest::sql(sql.c_str()), SQL_NTS)) << firstMessage(*select);
        EXPECT_EQ(SQL_SUCCESS, select->sqlFetch());
        std::vector<char> text(512, '\xAB');
        SQLLEN length = 0;
        EXPECT_EQ(SQL_SUCCESS, select->sqlGetData(1, SQL_C_CHAR, text.data(), 512, &length)) << firstMessage(*select);
        select->sqlFreeStmt(SQL_DROP);
        return length >= 0 ? std::string(text.data(), static_cast<size_t>(length)) : "NULL";
    }

    static std::vector<SQLWCHAR> wide(const std::string& text)
    {
        return std::vector<SQLWCHAR>(text.begin(), text.end());
    }

    // Executes `insert` with `text` sent as its parameter in the given way.
    static SQLRETURN sendText(OdbcStatement* insert, const std::string& text, Sent how)
    {
        static std::string narrow;
        static std::vector<SQLWCHAR> units;
        static SQLLEN indicator;
        narrow = text;
        units = wide(text);
        const bool isWide = how == Sent::WideText || how == Sent::WideAtExecution;
        const bool atExecution = how == Sent::TextAtExecution || how == Sent::WideAtExecution;
        const SQLLEN bytes = static_cast<SQLLEN>(isWide ? 2 * units.size() : narrow.size());
        indicator = atExecution ? SQL_DATA_AT_EXEC : bytes;
        void* value = atExecution ? reinterpret_cast<void*>(1) : isWide ? static_cast<void*>(units.data())
                                                                       : static_cast<void*>(&narrow[0]);
        EXPECT_EQ(SQL_SUCCESS, insert->sqlBindParameter(1, SQL_PARAM_INPUT, isWide ? SQL_C_WCHAR : SQL_C_CHAR,
                                                        isWide ? SQL_WLONGVARCHAR : SQL_LONGVARCHAR, 0, 0,
                                                        value, bytes, &indicator));
        SQLRETURN rc = insert->sqlExecute();
        if (!atExecution)
            return rc;
        EXPECT_EQ(SQL_NEED_DATA, rc) << firstMessage(*insert);
        SQLPOINTER token = nullptr;
        EXPECT_EQ(SQL_NEED_DATA, insert->sqlParamData(&token));
        // In pieces of 3 characters, so that elements and quotes are split between them.
        const char* data = isWide ? reinterpret_cast<const char*>(units.data()) : narrow.data();
        const SQLLEN unit = isWide ? 2 : 1;
        for (SQLLEN at = 0; at < bytes; at += 3 * unit) {
            SQLLEN piece = bytes - at < 3 * unit ? bytes - at : 3 * unit;
            EXPECT_EQ(SQL_SUCCESS, insert->sqlPutData(const_cast<char*>(data + at), piece));
        }
        return insert->sqlParamData(&token);
    }
};

// Text of every kind of array, narrow or wide, whole or in pieces at execution, is stored as
// the elements it names and reads back as the array's text.
TEST_F(ArrayParameters, TextIsWrittenAsTheElementsAndReadsBackEqual)
{
    for (Sent how : {Sent::Text, Sent::WideText, Sent::TextAtExecution, Sent::WideAtExecution}) {
        for (const ArrayCase& c : arrayCases()) {
            SCOPED_TRACE(std::string(c.field) + " sent as " + std::to_string(static_cast<int>(how)));
            OdbcStatement* insert = insertInto(c.field);
            int writes = calls("isc_array_put_slice");
            ASSERT_EQ(SQL_SUCCESS, sendText(insert, c.written, how)) << firstMessage(*insert);
            EXPECT_EQ(calls("isc_array_put_slice"), writes + 1);
            ISC_QUAD id = storedId();
            EXPECT_EQ(arrays().read(id), c.elements);
            EXPECT_EQ(readBack(c.field, id), c.text);
            insert->sqlFreeStmt(SQL_DROP);
        }
    }
}

// The elements' bytes, whole or in pieces at execution, are written as they are; a value of
// another size is refused.
TEST_F(ArrayParameters, BinaryValuesAreTheElementsOfTheWholeArray)
{
    // Over 16384 bytes, so that a value in several segments is written whole.
    declare("BIG", blr_long, 0, 4, {{1, 50}, {1, 100}});
    Bytes big(20000);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<unsigned char>(i * 7 + 1);
    struct Binary {
        const char* field;
        Bytes data;
    };
    std::vector<Binary> values = {{"BIG", big}};
    for (const ArrayCase& c : arrayCases())
        values.push_back({c.field, c.elements});
    for (bool atExecution : {false, true}) {
        for (const Binary& v : values) {
            SCOPED_TRACE(std::string(v.field) + (atExecution ? " at execution" : ""));
            OdbcStatement* insert = insertInto(v.field);
            Bytes data = v.data;
            SQLLEN indicator = atExecution ? SQL_DATA_AT_EXEC : static_cast<SQLLEN>(data.size());
            ASSERT_EQ(SQL_SUCCESS, insert->sqlBindParameter(1, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_LONGVARBINARY, 0,
                                                            0, data.data(), static_cast<SQLLEN>(data.size()),
                                                            &indicator));
            SQLRETURN rc = insert->sqlExecute();
            if (atExecution) {
                ASSERT_EQ(SQL_NEED_DATA, rc);
                SQLPOINTER token = nullptr;
                ASSERT_EQ(SQL_NEED_DATA, insert->sqlParamData(&token));
                for (size_t at = 0; at < data.size(); at += 7000) {
                    SQLLEN piece = static_cast<SQLLEN>(data.size() - at < 7000 ? data.size() - at : 7000);
                    ASSERT_EQ(SQL_SUCCESS, insert->sqlPutData(data.data() + at, piece));
                }
                rc = insert->sqlParamData(&token);
            }
            ASSERT_EQ(SQL_SUCCESS, rc) << firstMessage(*insert);
            EXPECT_EQ(arrays().read(storedId()), v.data);
            insert->sqlFreeStmt(SQL_DROP);
        }
    }

    // One byte more or less than the array: refused before anything is written.
    const ArrayCase& c = arrayCases()[1];
    for (bool atExecution : {false, true}) {
        for (long delta : {-1L, 1L, -4L}) {
            SCOPED_TRACE(std::to_string(delta) + (atExecution ? " at execution" : ""));
            OdbcStatement* insert = insertInto(c.field);
            Bytes data(c.elements.size() + static_cast<size_t>(delta), 0x11);
            SQLLEN indicator = atExecution ? SQL_DATA_AT_EXEC : static_cast<SQLLEN>(data.size());
            ASSERT_EQ(SQL_SUCCESS, insert->sqlBindParameter(1, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_LONGVARBINARY, 0,
                                                            0, data.data(), static_cast<SQLLEN>(data.size()),
                                                            &indicator));
            int writes = calls("isc_array_put_slice"), executions = calls("isc_dsql_execute2");
            SQLRETURN rc = insert->sqlExecute();
            if (atExecution) {
                ASSERT_EQ(SQL_NEED_DATA, rc);
                SQLPOINTER token = nullptr;
                ASSERT_EQ(SQL_NEED_DATA, insert->sqlParamData(&token));
                ASSERT_EQ(SQL_SUCCESS, insert->sqlPutData(data.data(), static_cast<SQLLEN>(data.size())));
                rc = insert->sqlParamData(&token);
            }
            EXPECT_EQ(SQL_ERROR, rc);
            EXPECT_EQ(States{delta > 0 ? "22001" : "22018"}, states(*insert));
            EXPECT_EQ(calls("isc_array_put_slice"), writes);
            EXPECT_EQ(calls("isc_dsql_execute2"), executions);
            insert->sqlFreeStmt(SQL_DROP);
        }
    }
}

// Text an array cannot take is refused with its state, whole or at execution, and nothing is
// written or executed.
TEST_F(ArrayParameters, TextTheArrayCannotTakeIsRefused)
{
    declare("SM", blr_short, 0, 2, {{1, 3}});
    struct Refusal {
        const char* field;
        const char* text;
        const char* state;
    } refusals[] = {
        {"SM", "{1,2,3,4}", "22001"},          // more elements than the array
        {"I3", "{1,2,3,4,5,6,7,8,9}", "22001"},
        {"SM", "{1,2", "22018"},               // no closing brace
        {"SM", "{1}x", "22018"},               // text after the end
        {"SM", "{abc}", "22018"},              // not a number
        {"SM", "{1 2}", "22018"},              // two numbers in one element
        {"SM", "{40000}", "22018"},            // a number the element cannot hold
        {"D1", "{'2023-02-29'}", "22018"},     // not a date
        {"V1", "{'abc}", "22018"},             // ends inside a quote
    };
    for (Sent how : {Sent::Text, Sent::WideText, Sent::TextAtExecution}) {
        for (const Refusal& r : refusals) {
            SCOPED_TRACE(std::string(r.text) + " sent as " + std::to_string(static_cast<int>(how)));
            OdbcStatement* insert = insertInto(r.field);
            int writes = calls("isc_array_put_slice"), executions = calls("isc_dsql_execute2");
            EXPECT_EQ(SQL_ERROR, sendText(insert, r.text, how));
            EXPECT_EQ(States{r.state}, states(*insert));
            EXPECT_EQ(calls("isc_array_put_slice"), writes);
            EXPECT_EQ(calls("isc_dsql_execute2"), executions);
            insert->sqlFreeStmt(SQL_DROP);
        }
    }
}

// A NULL and an empty text send a NULL array; a text longer than the array's text room is not
// cut but read whole.
TEST_F(ArrayParameters, NullEmptyAndLongTexts)
{
    OdbcStatement* insert = insertInto("I1");
    char text[256] = "{1,2,3}";
    SQLLEN indicator = SQL_NULL_DATA;
    ASSERT_EQ(SQL_SUCCESS, insert->sqlBindParameter(1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 0, 0, text,
                                                    sizeof text, &indicator));
    ASSERT_EQ(SQL_SUCCESS, insert->sqlExecute()) << firstMessage(*insert);
    EXPECT_TRUE(paramtest::sentParam(0).isNull());
    indicator = 0;
    ASSERT_EQ(SQL_SUCCESS, insert->sqlExecute()) << firstMessage(*insert);
    EXPECT_TRUE(paramtest::sentParam(0).isNull());
    EXPECT_EQ(calls("isc_array_put_slice"), 0);

    // Blanks beyond the text room of the array's three elements.
    std::string padded = "1,  2," + std::string(100, ' ') + "3";
    ASSERT_LT(padded.size(), sizeof text);
    memcpy(text, padded.c_str(), padded.size() + 1);
    indicator = SQL_NTS;
    ASSERT_EQ(SQL_SUCCESS, insert->sqlExecute()) << firstMessage(*insert);
    EXPECT_EQ(arrays().read(storedId()), elements<int32_t>({1, 2, 3}));
}

}  // namespace
