// End to end: a wide application on connections whose character set is a single-byte one
// (ISO8859_1) or NONE, through unixODBC's driver manager, in a Latin-1 process locale. Latin
// letters reach the server as their single bytes and come back from it as the same characters;
// a character the set cannot show refuses the call before anything reaches the server; settings
// round-trip.

#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <string>
#include <vector>

#include "tests/support/WideEndToEndSupport.h"

using widetest::ReadText;
using widetest::sweepTruncation;
using widetest::wide;

namespace {

const std::u16string latinText = u"Grüße, Straße";
// One byte for each of the 13 characters: FC is ü and DF is ß. The literal is split after each DF
// because the following e is a hex digit and would be drawn into the escape.
const std::string latinBytes = "Gr\xFC\xDF" "e, Stra\xDF" "e";

// The parameter is the connection character set, and each test runs once for each value.
// Connecting is left to the tests, because SettingsRoundTrip makes its own connection with its own
// database name.
class WideSingleByteTest : public widetest::WideEndToEndTest,
                           public ::testing::WithParamInterface<const char*> {
protected:
    WideSingleByteTest() : WideEndToEndTest(widetest::latin1Locale, GetParam()) {}
};

// A status vector carries its strings as pointers stored in ISC_STATUS elements. Nothing is copied
// here, so the text has to outlive the vector.
ISC_STATUS arg(const char* text)
{
    return reinterpret_cast<ISC_STATUS>(text);
}

}  // namespace

TEST_P(WideSingleByteTest, LatinTextReachesTheServerAsSingleBytes)
{
    open();
    // With an exact match the script answers only the text holding the single bytes; the same text
    // in UTF-8 would not meet it.
    testclient::StatementScript(client(), ("update t set name = '" + latinBytes + "'").c_str(),
                                TC_MATCH_EXACT, isc_info_sql_stmt_update)
        .counts(0, 1, 0, 0);
    ASSERT_EQ(SQL_SUCCESS, execDirect(u"update t set name = '" + latinText + u"'"))
        << stmtStates();
    EXPECT_EQ("update t set name = '" + latinBytes + "'", widetest::preparedText(1));

    // An ideograph has no byte in the set: nothing is prepared.
    EXPECT_EQ(SQL_ERROR, execDirect(u"update t set name = '数据' where id = 1 --"));
    EXPECT_EQ("22018", stmtStates());
    // Still 1, from the update above: the refused statement added no prepare.
    EXPECT_EQ(1, client().tc_call_count("isc_dsql_prepare"));
}

TEST_P(WideSingleByteTest, NamesAndMessagesComeBackAsTheSameCharacters)
{
    open();
    testclient::StatementScript(client(), "select name from t")
        .column(ISC_SQL_VARYING + 1, 0, 0, 20, latinBytes.c_str(), "STRA\xDF" "E");
    ASSERT_EQ(SQL_SUCCESS, prepare(u"select name from t")) << stmtStates();
    SQLHDESC ird = SQL_NULL_HDESC;
    // The row descriptor is filled by the prepare, so its fields can be read without executing the
    // statement.
    ASSERT_EQ(SQL_SUCCESS,
              SQLGetStmtAttrW(stmt, SQL_ATTR_IMP_ROW_DESC, &ird, SQL_IS_POINTER, nullptr));
    ReadText<SQLINTEGER> name = [&](SQLWCHAR* buffer, int bufferLength, SQLINTEGER* length) {
        return SQLGetDescFieldW(ird, 1, SQL_DESC_NAME, buffer, bufferLength, length);
    };
    // Errors and warnings of SQLGetDescFieldW are posted on the descriptor, so the states are read
    // from `ird` and not from the statement.
    sweepTruncation<SQLINTEGER>(latinText, true, name,
                                [&] { return widetest::states(SQL_HANDLE_DESC, ird); });
    SQLWCHAR table[16];
    SQLINTEGER length = -1;
    ASSERT_EQ(SQL_SUCCESS,
              SQLGetDescFieldW(ird, 1, SQL_DESC_TABLE_NAME, table, sizeof table, &length));
    EXPECT_EQ(u"STRAßE", widetest::text(table));
    // Six characters of two bytes each; the terminator is not counted.
    EXPECT_EQ(12, length);

    // An error code followed by its string argument, then the end mark. The Latin-1 bytes stand in
    // the argument, so they must be converted on their way into the message.
    const std::vector<ISC_STATUS> failure = {isc_arg_gds, isc_random, isc_arg_string,
                                             arg(latinBytes.c_str()), isc_arg_end};
    ASSERT_EQ(0, client().tc_script_sql_status("isc_dsql_prepare", "select broken from t",
                                               TC_MATCH_EXACT, failure.data()));
    ASSERT_EQ(SQL_ERROR, execDirect(u"select broken from t"));
    SQLWCHAR message[256];
    SQLSMALLINT messageLength = -1;
    // Unlike the descriptor call, SQLGetDiagRecW counts in characters, hence 256 and not the size
    // of the array in bytes.
    ASSERT_EQ(SQL_SUCCESS, SQLGetDiagRecW(SQL_HANDLE_STMT, stmt, 1, nullptr, nullptr, message,
                                          256, &messageLength));
    const std::u16string text = widetest::text(message);
    EXPECT_EQ(static_cast<SQLSMALLINT>(text.size()), messageLength);
    // Without this the subtraction below would wrap around for a shorter message, as sizes are
    // unsigned.
    ASSERT_GE(text.size(), latinText.size());
    // Only the end is compared, because prefixes may stand in front of the server's text.
    EXPECT_EQ(latinText, text.substr(text.size() - latinText.size()));
}

TEST_P(WideSingleByteTest, SettingsRoundTrip)
{
    const std::u16string database = u"/data/Grüße.db";
    SQLWCHAR out[512];
    SQLSMALLINT outLength = -1;
    ASSERT_EQ(SQL_SUCCESS, connectW(dbc, database, out, 512, &outLength)) << dbcStates();
    const std::u16string completed = widetest::text(out);
    EXPECT_EQ(static_cast<SQLSMALLINT>(completed.size()), outLength);
    // The semicolons on both sides make sure that the value is complete, neither cut nor extended.
    EXPECT_NE(std::u16string::npos, completed.find(u";Dbname=" + database + u";"));
    ReadText<SQLSMALLINT> read = [&](SQLWCHAR* buffer, int bufferLength, SQLSMALLINT* length) {
        return SQLGetInfoW(dbc, SQL_DATABASE_NAME, buffer, static_cast<SQLSMALLINT>(bufferLength),
                           length);
    };
    // SQLGetInfoW reports bytes: the 14 characters of the path count as 28.
    sweepTruncation<SQLSMALLINT>(database, true, read, [&] { return dbcStates(); });
}

INSTANTIATE_TEST_SUITE_P(Charsets, WideSingleByteTest, ::testing::Values("ISO8859_1", "NONE"));
