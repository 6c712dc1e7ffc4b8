// End to end: the wide catalog functions and result descriptions on a UTF8 connection, through
// unixODBC's driver manager. Names with Latin letters, CJK ideographs and a surrogate pair reach
// every catalog query as their UTF-8 bytes and come back in the rows; column names and the text
// attributes of columns come back whole, with every buffer size, in characters for
// SQLDescribeColW and in bytes for SQLColAttributeW and SQLColAttributesW.

#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/CatalogScripts.h"
#include "tests/support/WideEndToEndSupport.h"

using widetest::mixedText;
using widetest::mixedUtf8;
using widetest::ReadText;
using widetest::sweepTruncation;
using widetest::wide;

namespace cs = catalogscripts;

namespace {

// Opens the connection on top of the base set-up, so each test here starts with a usable `stmt`
// and only has to script the answers it needs before the call that asks for them.
class WideCatalogTest : public widetest::WideEndToEndTest {
protected:
    WideCatalogTest() : WideEndToEndTest(widetest::utf8Locale, "UTF8") {}

    void SetUp() override
    {
        WideEndToEndTest::SetUp();
        open();
    }

    // The text of the last statement the server prepared.
    std::string lastPrepared()
    {
        // Prepared statements are numbered from 1, so the current call count is also the number of
        // the latest one. With no prepare so far this would ask for number 0, so a caller first
        // makes sure that a prepare has happened.
        return widetest::preparedText(client().tc_call_count("isc_dsql_prepare"));
    }

    // Column `column` of every row of the open result, read as wide text.
    std::vector<std::u16string> wideColumn(SQLUSMALLINT column)
    {
        std::vector<std::u16string> values;
        SQLRETURN answer;
        // Any answer other than SQL_SUCCESS ends the loop, SQL_SUCCESS_WITH_INFO and errors
        // included. The check after the loop then accepts only SQL_NO_DATA, so a fetch that fails
        // halfway is not taken for a short result.
        while ((answer = SQLFetch(stmt)) == SQL_SUCCESS) {
            // Holds 127 characters and the terminator. A longer value would be cut and answer
            // SQL_SUCCESS_WITH_INFO, which fails the expectation below.
            SQLWCHAR value[128];
            SQLLEN indicator = 0;
            EXPECT_EQ(SQL_SUCCESS, SQLGetData(stmt, column, SQL_C_WCHAR, value, sizeof value,
                                              &indicator))
                << stmtStates();
            // NULL has to be tested first, because its indicator is a negative marker and not a
            // length. Otherwise the indicator counts bytes, two for each UTF-16 unit: 14 bytes are
            // 7 units, and a surrogate pair counts as two units.
            values.push_back(indicator == SQL_NULL_DATA
                                 ? u"<NULL>"
                                 : widetest::text(value, static_cast<size_t>(indicator) / 2));
        }
        EXPECT_EQ(SQL_NO_DATA, answer) << stmtStates();
        // The statement handle is shared by the whole test, and a cursor left open would make the
        // next catalog call or execution on it fail.
        EXPECT_EQ(SQL_SUCCESS, SQLCloseCursor(stmt));
        return values;
    }
};

std::string pad(const std::string& name)
{
    return cs::padded(name);
}

// A name as the catalog queries take it: an ordinary identifier is upper case.
const std::u16string upperName = u"GRÜßE 数据库 \U0001F600!";
// The literal is split before the E because a hex escape takes every hex digit that follows:
// "\x9FE" would be read as one escape that is too large, not as the byte 9F and a letter.
const std::string upperUtf8 =
    "GR\xC3\x9C\xC3\x9F" "E \xE6\x95\xB0\xE6\x8D\xAE\xE5\xBA\x93 \xF0\x9F\x98\x80!";

}  // namespace

TEST_F(WideCatalogTest, NamesReachEveryCatalogQueryAsTheirUtf8Bytes)
{
    const std::vector<SQLWCHAR> name = wide(upperName);
    // The ODBC prototypes take non-const pointers even for input text. The vector `name` owns the
    // units and has to outlive the calls below, which hold `n` by reference.
    SQLWCHAR* n = const_cast<SQLWCHAR*>(name.data());
    struct Case {
        const char* what;
        cs::CatalogQuery query;
        // The call is stored and not made here, so that the loop can script the answer to its
        // query first.
        std::function<SQLRETURN()> call;
    };
    // Catalog and schema are passed as null with length 0, so the name under test is the
    // restriction to look for in the query. Where a function also takes a column name and it is
    // given, the same name serves for both.
    const Case cases[] = {
        {"SQLTablesW", cs::tables(),
         [&] { return SQLTablesW(stmt, nullptr, 0, nullptr, 0, n, SQL_NTS, nullptr, 0); }},
        {"SQLColumnsW", cs::columns(),
         [&] { return SQLColumnsW(stmt, nullptr, 0, nullptr, 0, n, SQL_NTS, n, SQL_NTS); }},
        {"SQLStatisticsW", cs::statistics(),
         [&] {
             return SQLStatisticsW(stmt, nullptr, 0, nullptr, 0, n, SQL_NTS, SQL_INDEX_ALL,
                                   SQL_QUICK);
         }},
        {"SQLPrimaryKeysW", cs::primaryKeys(),
         [&] { return SQLPrimaryKeysW(stmt, nullptr, 0, nullptr, 0, n, SQL_NTS); }},
        {"SQLForeignKeysW", cs::foreignKeys(),
         [&] {
             // Only the primary key table is named; the foreign key side stays null.
             return SQLForeignKeysW(stmt, nullptr, 0, nullptr, 0, n, SQL_NTS, nullptr, 0,
                                    nullptr, 0, nullptr, 0);
         }},
        {"SQLProceduresW", cs::procedures(),
         [&] { return SQLProceduresW(stmt, nullptr, 0, nullptr, 0, n, SQL_NTS); }},
        {"SQLProcedureColumnsW", cs::procedureColumns(),
         [&] {
             return SQLProcedureColumnsW(stmt, nullptr, 0, nullptr, 0, n, SQL_NTS, nullptr, 0);
         }},
        {"SQLSpecialColumnsW", cs::specialColumns(),
         [&] {
             return SQLSpecialColumnsW(stmt, SQL_BEST_ROWID, nullptr, 0, nullptr, 0, n, SQL_NTS,
                                       SQL_SCOPE_SESSION, SQL_NULLABLE);
         }},
        {"SQLTablePrivilegesW", cs::tablePrivileges(),
         [&] { return SQLTablePrivilegesW(stmt, nullptr, 0, nullptr, 0, n, SQL_NTS); }},
        {"SQLColumnPrivilegesW", cs::columnPrivileges(),
         [&] {
             return SQLColumnPrivilegesW(stmt, nullptr, 0, nullptr, 0, n, SQL_NTS, n, SQL_NTS);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The query is answered with no rows: this test looks at the text sent, and an empty
        // result is still a success with an open cursor.
        cs::script(client(), c.query, {});
        // Every case uses the same name, so the text of an earlier case would also pass the search
        // below. The count has to grow, which proves that the text examined comes from this call.
        // It may grow by more than one.
        int before = client().tc_call_count("isc_dsql_prepare");
        ASSERT_EQ(SQL_SUCCESS, c.call()) << stmtStates();
        ASSERT_GT(client().tc_call_count("isc_dsql_prepare"), before);
        // The quotes belong to the search, so the name must stand as a complete literal, with
        // nothing added or lost at either end.
        EXPECT_NE(std::string::npos, lastPrepared().find("'" + upperUtf8 + "'")) << lastPrepared();
        EXPECT_EQ(SQL_SUCCESS, SQLCloseCursor(stmt));
    }

    // A name that cannot be converted whole is refused before any query.
    std::u16string broken = u"ITEMS";
    broken += static_cast<char16_t>(0xDC00);
    std::vector<SQLWCHAR> units = wide(broken);
    int before = client().tc_call_count("isc_dsql_prepare");
    EXPECT_EQ(SQL_ERROR, SQLTablesW(stmt, nullptr, 0, nullptr, 0, units.data(), SQL_NTS,
                                    nullptr, 0));
    EXPECT_EQ("22018", stmtStates());
    // An unchanged count shows that the refusal came before the server was asked, not from the
    // server.
    EXPECT_EQ(before, client().tc_call_count("isc_dsql_prepare"));
}

TEST_F(WideCatalogTest, RowsAndTheirColumnNamesComeBackAsWideText)
{
    // One row in the order of the SQLTables query, with the mixed name in the third column. Owner
    // and name are padded, while the test expects the name back without padding.
    cs::script(client(), cs::tables(),
               {{"", pad("SYSDBA").c_str(), pad(mixedUtf8).c_str(), "TABLE", nullptr, "0",
                 nullptr, nullptr}});
    std::vector<SQLWCHAR> pattern = wide(u"%");
    ASSERT_EQ(SQL_SUCCESS, SQLTablesW(stmt, nullptr, 0, nullptr, 0, pattern.data(), SQL_NTS,
                                      nullptr, 0))
        << stmtStates();
    // Adapts SQLDescribeColW to the shape the sweep calls, so that the sweep can repeat it with
    // buffers of its choice. Column 3 is TABLE_NAME.
    ReadText<SQLSMALLINT> name = [&](SQLWCHAR* buffer, int bufferLength, SQLSMALLINT* length) {
        SQLSMALLINT type = 0;
        SQLULEN size = 0;
        return SQLDescribeColW(stmt, 3, buffer, static_cast<SQLSMALLINT>(bufferLength), length,
                               &type, &size, nullptr, nullptr);
    };
    // The false says that lengths count characters: TABLE_NAME is reported as 10, where a function
    // counting bytes would report 20.
    sweepTruncation<SQLSMALLINT>(u"TABLE_NAME", false, name, [&] { return stmtStates(); });
    // Fetching comes last because wideColumn reads the result to its end and closes the cursor,
    // after which there is no column left to describe.
    EXPECT_EQ(std::vector<std::u16string>{mixedText}, wideColumn(3));
}

TEST_F(WideCatalogTest, ColumnDescriptionsAreWholeInEveryBufferSize)
{
    // The odd type code (+1) marks the column as nullable. The mixed text is both the column name
    // and the table name, so one expected value serves all the fields read below.
    testclient::StatementScript(client(), "select name from t")
        .column(ISC_SQL_VARYING + 1, 0, 4, 40, mixedUtf8.c_str(), mixedUtf8.c_str());
    ASSERT_EQ(SQL_SUCCESS, prepare(u"select name from t")) << stmtStates();

    // The numbers of SQLDescribeColW are those of SQLDescribeCol.
    SQLSMALLINT narrowType = 0, narrowDigits = -1, narrowNullable = -1;
    SQLULEN narrowSize = 0;
    ASSERT_EQ(SQL_SUCCESS, SQLDescribeCol(stmt, 1, nullptr, 0, nullptr, &narrowType,
                                          &narrowSize, &narrowDigits, &narrowNullable));
    // The numbers are compared inside the callback, so they are checked at each buffer size the
    // sweep tries, including those where the name is cut. A short name buffer must not disturb the
    // type, size, digits or nullability.
    ReadText<SQLSMALLINT> described = [&](SQLWCHAR* buffer, int bufferLength,
                                          SQLSMALLINT* length) {
        SQLSMALLINT type = 0, digits = -1, nullable = -1;
        SQLULEN size = 0;
        SQLRETURN answer = SQLDescribeColW(stmt, 1, buffer, static_cast<SQLSMALLINT>(bufferLength),
                                           length, &type, &size, &digits, &nullable);
        EXPECT_EQ(narrowType, type);
        EXPECT_EQ(narrowSize, size);
        EXPECT_EQ(narrowDigits, digits);
        EXPECT_EQ(narrowNullable, nullable);
        return answer;
    };
    sweepTruncation<SQLSMALLINT>(mixedText, false, described, [&] { return stmtStates(); });

    // The label and the base column name are expected to equal the column name, as the script sets
    // no separate alias.
    for (SQLUSMALLINT field : {SQL_DESC_NAME, SQL_DESC_LABEL, SQL_DESC_BASE_COLUMN_NAME,
                               SQL_DESC_TABLE_NAME, SQL_DESC_BASE_TABLE_NAME}) {
        SCOPED_TRACE("field " + std::to_string(field));
        ReadText<SQLSMALLINT> attribute = [&](SQLWCHAR* buffer, int bufferLength,
                                              SQLSMALLINT* length) {
            return SQLColAttributeW(stmt, 1, field, buffer,
                                    static_cast<SQLSMALLINT>(bufferLength), length, nullptr);
        };
        // Here the flag is true: SQLColAttributeW takes and reports its lengths in bytes.
        sweepTruncation<SQLSMALLINT>(mixedText, true, attribute, [&] { return stmtStates(); });
    }
    // The ODBC 2 name of the column, through SQLColAttributesW.
    ReadText<SQLSMALLINT> odbc2 = [&](SQLWCHAR* buffer, int bufferLength, SQLSMALLINT* length) {
        // SQL_COLUMN_NAME is a different identifier from SQL_DESC_NAME, so this goes through the
        // ODBC 2 numbering of the fields.
        return SQLColAttributesW(stmt, 1, SQL_COLUMN_NAME, buffer,
                                 static_cast<SQLSMALLINT>(bufferLength), length, nullptr);
    };
    sweepTruncation<SQLSMALLINT>(mixedText, true, odbc2, [&] { return stmtStates(); });
}

TEST_F(WideCatalogTest, TypeTextsAndNumbersOfAColumn)
{
    testclient::StatementScript(client(), "select name from t")
        .column(ISC_SQL_VARYING + 1, 0, 4, 40, "NAME", "T");
    ASSERT_EQ(SQL_SUCCESS, prepare(u"select name from t")) << stmtStates();
    for (SQLUSMALLINT field : {SQL_DESC_TYPE_NAME, SQL_DESC_LOCAL_TYPE_NAME,
                               SQL_DESC_SCHEMA_NAME, SQL_DESC_CATALOG_NAME}) {
        SCOPED_TRACE("field " + std::to_string(field));
        // Zeroed, so that the text is terminated and comparable whatever its length.
        SQLCHAR narrow[64] = {};
        SQLSMALLINT narrowLength = -1;
        ASSERT_EQ(SQL_SUCCESS, SQLColAttribute(stmt, 1, field, narrow, sizeof narrow,
                                               &narrowLength, nullptr))
            << stmtStates();
        // The size passed for this buffer is in bytes, 128 for 64 units. Both calls must answer
        // SQL_SUCCESS, so neither text was cut and the two can be compared whole.
        SQLWCHAR text[64];
        SQLSMALLINT length = -1;
        ASSERT_EQ(SQL_SUCCESS,
                  SQLColAttributeW(stmt, 1, field, text, sizeof text, &length, nullptr));
        EXPECT_EQ(widetest::fromLatin1(reinterpret_cast<char*>(narrow)), widetest::text(text));
        // Both lengths are in bytes, one for each narrow character and two for each wide one: a
        // type name of 7 letters gives 7 and 14. An empty text gives 0 for both.
        EXPECT_EQ(2 * narrowLength, length);
    }
    SQLLEN narrowNumber = -1;
    SQLLEN number = -1;
    // A numeric field comes back through the last argument, so no text buffer is passed.
    ASSERT_EQ(SQL_SUCCESS, SQLColAttribute(stmt, 1, SQL_DESC_OCTET_LENGTH, nullptr, 0, nullptr,
                                           &narrowNumber));
    ASSERT_EQ(SQL_SUCCESS, SQLColAttributeW(stmt, 1, SQL_DESC_OCTET_LENGTH, nullptr, 0, nullptr,
                                            &number));
    EXPECT_EQ(narrowNumber, number);
    // The scripted column length of 40 bytes. The wide call must not double it, since it describes
    // the column and not the text handed to the application.
    EXPECT_EQ(40, number);
}

TEST_F(WideCatalogTest, TypeInformationReadsAsWideText)
{
    ASSERT_EQ(SQL_SUCCESS, SQLGetTypeInfoW(stmt, SQL_VARCHAR)) << stmtStates();
    // The comparison covers the whole result, so exactly one row must come back for SQL_VARCHAR,
    // not merely one that matches.
    EXPECT_EQ(std::vector<std::u16string>{u"VARCHAR"}, wideColumn(1));
}
