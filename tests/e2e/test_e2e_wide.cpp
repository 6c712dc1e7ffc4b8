// End to end: a wide application on a UTF8 connection, through unixODBC's driver manager. Latin
// letters, CJK ideographs and a surrogate pair in connection strings, the information items,
// SQL text, cursor names, column and table names of the descriptors, server messages, the plan
// and the connection's catalog round-trip exactly; every text result, read with every buffer
// size from 0 to its length and one more, reports its whole length and "01004" when cut.

#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/OdbcTestSupport.h"
#include "tests/support/WideEndToEndSupport.h"

using widetest::mixedText;
using widetest::mixedUtf8;
using widetest::ReadText;
using widetest::sweepTruncation;
using widetest::wide;

namespace {

// Tests script the client library with UTF-8 text, call the wide ODBC functions with the same text
// in UTF-16, and check both what reached the library and what came back. A text result is wrapped
// in a ReadText lambda that sweepTruncation calls with changing buffer sizes, so the lambda has to
// be repeatable and reconnects where the call itself connects. The flag passed to the sweep is
// true for functions that count lengths in bytes and false for those that count characters. The
// function here puts a string's address into a status vector element, so the string must outlive
// its use.
ISC_STATUS arg(const char* text)
{
    return reinterpret_cast<ISC_STATUS>(text);
}

// Fixes the locale and the connection character set for the tests below, so that UTF-8 is the
// encoding on the server side throughout.
class WideUtf8Test : public widetest::WideEndToEndTest {
protected:
    WideUtf8Test() : WideEndToEndTest(widetest::utf8Locale, "UTF8") {}

    // Returns a function, not a string, so the states are read when it is called, after the ODBC
    // call in question. It captures this and must not outlive the fixture.
    std::function<std::string()> onStatement()
    {
        return [this] { return stmtStates(); };
    }
    // The counterpart for functions called on the connection: diagnostics sit on the handle that
    // was passed to the failing call.
    std::function<std::string()> onConnection()
    {
        return [this] { return dbcStates(); };
    }

    // A select of one column named, and of a table named, with the mixed text.
    void scriptNamedColumn(const char* sql)
    {
        // The one text serves as column name, table name and row value, so the name fields can all
        // be compared with the same expectation.
        testclient::StatementScript(client(), sql)
            .column(ISC_SQL_VARYING + 1, 0, 4, 40, mixedUtf8.c_str(), mixedUtf8.c_str())
            .row({mixedUtf8.c_str()});
    }

    // Yields null when the call fails, because EXPECT does not end the test; callers check the
    // handle. The descriptor describes columns only once a statement is prepared.
    SQLHDESC implementationRowDescriptor()
    {
        SQLHDESC ird = SQL_NULL_HDESC;
        EXPECT_EQ(SQL_SUCCESS,
                  SQLGetStmtAttrW(stmt, SQL_ATTR_IMP_ROW_DESC, &ird, SQL_IS_POINTER, nullptr));
        return ird;
    }
};

// The three ways to measure this path all differ: it has 20 characters, 21 UTF-16 units because of
// the surrogate pair, and 31 bytes in UTF-8. A length in the wrong measure therefore shows.
const std::u16string database = u"/data/Grüße 数据库 \U0001F600.db";

}  // namespace

TEST_F(WideUtf8Test, ConnectionStringRoundTripsAndIsCutOnlyByTheBuffer)
{
    SQLWCHAR out[1024];
    SQLSMALLINT length = -1;
    ASSERT_EQ(SQL_SUCCESS, connectW(dbc, database, out, 1024, &length)) << dbcStates();
    // The string from an ample buffer becomes the expected text of the sweep below.
    const std::u16string completed = widetest::text(out);
    EXPECT_EQ(static_cast<SQLSMALLINT>(completed.size()), length);
    // The semicolons on both sides make sure that the path is whole and not the start of a longer
    // or damaged value.
    EXPECT_NE(std::u16string::npos, completed.find(u";Dbname=" + database + u";")) << "out";
    // The server was asked for the database by its UTF-8 path.
    int attach = client().tc_find_call("isc_attach_database", 1);
    // The index is used to look up the call's arguments, so the test stops here if no attach was
    // recorded.
    ASSERT_GE(attach, 0);
    // The literal is split after \x9F because a hexadecimal escape takes in all following hex
    // digits, and the letter e is one.
    EXPECT_EQ("/data/Gr\xC3\xBC\xC3\x9F"
              "e \xE6\x95\xB0\xE6\x8D\xAE\xE5\xBA\x93 \xF0\x9F\x98\x80.db",
              client().callString(attach, 0));
    ASSERT_EQ(SQL_SUCCESS, SQLDisconnect(dbc));

    // Each read connects again.
    ReadText<SQLSMALLINT> read = [&](SQLWCHAR* buffer, int bufferLength, SQLSMALLINT* cell) {
        // A connected handle cannot connect again. The result is ignored because the first round
        // finds the handle already disconnected.
        SQLDisconnect(dbc);
        return connectW(dbc, database, buffer, static_cast<SQLSMALLINT>(bufferLength), cell);
    };
    // SQLDriverConnectW counts characters, hence false.
    sweepTruncation<SQLSMALLINT>(completed, false, read, onConnection());
}

TEST_F(WideUtf8Test, DataSourceSettingsAndTheLoginRoundTrip)
{
    // A data source of its own, naming the driver by its path; the driver manager reads the
    // file named by ODBCINI when it connects.
    odbctest::TemporaryDirectory dir;
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the driver manager reads it.
    std::ofstream(dir.file("odbc.ini"))
        << "[durode_wide]\nDriver = " DURODE_DRIVER_PATH "\nDbname = /data/Gr\xC3\xBC\xC3\x9F"
           "e \xE6\x95\xB0\xE6\x8D\xAE\xE5\xBA\x93.db\nClient = " TEST_CLIENT_PATH
           "\nCharacterSet = UTF8\n";
    // Has to stay in scope until the connect below. Being declared after the directory, it is
    // destroyed before it.
    odbctest::ScopedEnvironment ini("ODBCINI", dir.file("odbc.ini").c_str());
    std::vector<SQLWCHAR> source = wide(u"durode_wide");
    std::vector<SQLWCHAR> user = wide(u"Jürgen");
    std::vector<SQLWCHAR> password = wide(u"geheim \U0001F600");
    // No connection string is given: the database, client library and character set can only come
    // from the data source, the login from the arguments.
    ASSERT_EQ(SQL_SUCCESS, SQLConnectW(dbc, source.data(), SQL_NTS, user.data(), SQL_NTS,
                                       password.data(), SQL_NTS))
        << dbcStates();
    int attach = client().tc_find_call("isc_attach_database", 1);
    ASSERT_GE(attach, 0);
    // The login and character set travel to the server in the parameter block of the attach call,
    // where the texts have to be UTF-8.
    std::vector<unsigned char> dpb = client().callBlock(attach, 0);
    EXPECT_EQ("J\xC3\xBCrgen", testclient::parameterBlockItem(dpb, isc_dpb_user_name));
    EXPECT_EQ("geheim \xF0\x9F\x98\x80", testclient::parameterBlockItem(dpb, isc_dpb_password));
    EXPECT_EQ("UTF8", testclient::parameterBlockItem(dpb, isc_dpb_lc_ctype));

    struct Item {
        SQLUSMALLINT type;
        std::u16string text;
    };
    // The path here has no surrogate pair, unlike the password, which is checked in the parameter
    // block only.
    const Item items[] = {
        {SQL_DATA_SOURCE_NAME, u"durode_wide"},
        {SQL_USER_NAME, u"Jürgen"},
        {SQL_DATABASE_NAME, u"/data/Grüße 数据库.db"},
    };
    for (const Item& item : items) {
        SCOPED_TRACE("item " + std::to_string(item.type));
        SQLWCHAR buffer[64];
        SQLSMALLINT length = -1;
        // SQLGetInfoW takes the buffer size in bytes, so sizeof is right here, where a count of 64
        // would halve the buffer.
        ASSERT_EQ(SQL_SUCCESS, SQLGetInfoW(dbc, item.type, buffer, sizeof buffer, &length));
        EXPECT_EQ(item.text, widetest::text(buffer));
        // The length is in bytes without the terminator: the user name has 6 units and gives 12.
        EXPECT_EQ(static_cast<SQLSMALLINT>(2 * item.text.size()), length);
    }
}

TEST_F(WideUtf8Test, BrowsingAsksInWideTextAndConnects)
{
    odbctest::TemporaryDirectory dir;
    std::ofstream(dir.file("odbc.ini")) << "[durode_browse]\nDriver = " DURODE_DRIVER_PATH
                                           "\nClient = " TEST_CLIENT_PATH "\n";
    odbctest::ScopedEnvironment ini("ODBCINI", dir.file("odbc.ini").c_str());
    // Browsing is a conversation on one connection handle: each call adds settings to those given
    // before, so the order of the calls matters.
    auto browse = [&](const std::u16string& given, SQLWCHAR* out, int outLength,
                      SQLSMALLINT* length) {
        std::vector<SQLWCHAR> in = wide(given);
        return SQLBrowseConnectW(dbc, in.data(), SQL_NTS, out, static_cast<SQLSMALLINT>(outLength),
                                 length);
    };
    SQLWCHAR out[512];
    SQLSMALLINT length = -1;
    // SQL_NEED_DATA means the connection is not made yet and out lists what can still be given. An
    // asterisk marks an optional item.
    ASSERT_EQ(SQL_NEED_DATA, browse(u"DSN=durode_browse", out, 512, &length)) << dbcStates();
    EXPECT_EQ(u"*ROLE=?;*CHARSET=?;UID=?;PWD=?", widetest::text(out));
    // ROLE is left out, which its asterisk permits, and the next request names only the database.
    ASSERT_EQ(SQL_NEED_DATA, browse(u"UID=Jürgen;PWD=geheim;CHARSET=UTF8", out, 512, &length))
        << dbcStates();
    EXPECT_EQ(u"DBNAME=?", widetest::text(out));
    // With the last required item the call connects and returns the completed string.
    ASSERT_EQ(SQL_SUCCESS, browse(u"DBNAME=" + database, out, 512, &length)) << dbcStates();
    const std::u16string completed = widetest::text(out);
    EXPECT_EQ(static_cast<SQLSMALLINT>(completed.size()), length);
    EXPECT_NE(std::u16string::npos, completed.find(u"UID=Jürgen;")) << "out";
    // Searched without a closing semicolon, so the check also holds when the path ends the string.
    EXPECT_NE(std::u16string::npos, completed.find(u"DBNAME=" + database)) << "out";

    // Only the third step is swept. Disconnecting ends the conversation, so the first two steps
    // are repeated each time, with a buffer of their own that keeps the swept one untouched. Their
    // results are not checked because a failure there makes the last step fail.
    ReadText<SQLSMALLINT> last = [&](SQLWCHAR* buffer, int bufferLength, SQLSMALLINT* cell) {
        SQLDisconnect(dbc);
        SQLWCHAR asked[512];
        browse(u"DSN=durode_browse", asked, 512, nullptr);
        browse(u"UID=Jürgen;PWD=geheim;CHARSET=UTF8", asked, 512, nullptr);
        return browse(u"DBNAME=" + database, buffer, bufferLength, cell);
    };
    sweepTruncation<SQLSMALLINT>(completed, false, last, onConnection());
}

TEST_F(WideUtf8Test, InformationTextsComeBackAsTheSettingsWereGiven)
{
    open(database);
    ReadText<SQLSMALLINT> databaseName = [&](SQLWCHAR* buffer, int bufferLength,
                                             SQLSMALLINT* length) {
        return SQLGetInfoW(dbc, SQL_DATABASE_NAME, buffer, static_cast<SQLSMALLINT>(bufferLength),
                           length);
    };
    // The length is in bytes: the 21 units of the path give 42.
    sweepTruncation<SQLSMALLINT>(database, true, databaseName, onConnection());

    ReadText<SQLSMALLINT> userName = [&](SQLWCHAR* buffer, int bufferLength,
                                         SQLSMALLINT* length) {
        return SQLGetInfoW(dbc, SQL_USER_NAME, buffer, static_cast<SQLSMALLINT>(bufferLength),
                           length);
    };
    sweepTruncation<SQLSMALLINT>(u"SYSDBA", true, userName, onConnection());
}

TEST_F(WideUtf8Test, InformationLengthsCountBytesOfTheWideText)
{
    open();
    SQLWCHAR name[50];
    SQLSMALLINT length = -1;
    // The argument 100 is the size in bytes of 50 units. The name has 6 units, so the length is
    // 12, terminator not counted.
    ASSERT_EQ(SQL_SUCCESS, SQLGetInfoW(dbc, SQL_DRIVER_NAME, name, 100, &length));
    EXPECT_EQ(u"DuroDe", widetest::text(name));
    EXPECT_EQ(12, length);
    length = -1;
    // Without a buffer the call still succeeds and reports the full length, so an application can
    // ask for the size first.
    ASSERT_EQ(SQL_SUCCESS, SQLGetInfoW(dbc, SQL_DRIVER_NAME, nullptr, 0, &length));
    EXPECT_EQ(12, length);

    // An empty text is still ended by a 0 unit, with length 0.
    SQLWCHAR empty[4] = {widetest::fillUnit, widetest::fillUnit, widetest::fillUnit, 0};
    length = -1;
    // The units start with the fill value, so the zero in the first must have been written, and
    // the second shows that nothing beyond the terminator was.
    ASSERT_EQ(SQL_SUCCESS, SQLGetInfoW(dbc, SQL_COLLATION_SEQ, empty, sizeof empty, &length));
    EXPECT_EQ(0, empty[0]);
    EXPECT_EQ(widetest::fillUnit, empty[1]);
    EXPECT_EQ(0, length);
}

TEST_F(WideUtf8Test, StatisticsRecordIsPassedAsItsBytes)
{
    open();
    unsigned char narrow[80];
    unsigned char wideRecord[80];
    // Both buffers get the same fill, so the comparison of all 80 bytes also covers the 8 bytes
    // behind the 72-byte record.
    std::memset(narrow, 0xAB, sizeof narrow);
    std::memset(wideRecord, 0xAB, sizeof wideRecord);
    SQLSMALLINT narrowLength = -1;
    SQLSMALLINT wideLength = -1;
    // The narrow call supplies the expected result. Treating the record as text in the wide call
    // would convert its bytes or change its length.
    SQLRETURN ansi = SQLGetInfo(dbc, 182, narrow, sizeof narrow, &narrowLength);
    SQLRETURN wideAnswer = SQLGetInfoW(dbc, 182, wideRecord, sizeof wideRecord, &wideLength);
    EXPECT_EQ(ansi, wideAnswer) << dbcStates();
    EXPECT_EQ(72, wideLength);
    EXPECT_EQ(narrowLength, wideLength);
    EXPECT_EQ(0, std::memcmp(narrow, wideRecord, sizeof narrow));
}

TEST_F(WideUtf8Test, StatementTextReachesTheServerAsItsUtf8Bytes)
{
    open();
    const std::u16string insert = u"insert into t values ('" + mixedText + u"')";
    // The script matches only the exact UTF-8 text, so the insert has to arrive byte for byte to
    // get this answer.
    testclient::StatementScript(client(), ("insert into t values ('" + mixedUtf8 + "')").c_str(),
                                TC_MATCH_EXACT, isc_info_sql_stmt_insert)
        .counts(1, 0, 0, 0);
    ASSERT_EQ(SQL_SUCCESS, execDirect(insert)) << stmtStates();
    EXPECT_EQ("insert into t values ('" + mixedUtf8 + "')", widetest::preparedText(1));

    // A counted text ends where its length says.
    std::vector<SQLWCHAR> select = wide(u"select 1 from t");
    // The length counts characters, and the first 8 of the text are "select 1". The buffer holds
    // no terminator at that place, so reading up to one would send the whole text.
    ASSERT_EQ(SQL_SUCCESS, SQLPrepareW(stmt, select.data(), 8)) << stmtStates();
    EXPECT_EQ("select 1", widetest::preparedText(2));
    ASSERT_EQ(SQL_SUCCESS, SQLExecDirectW(stmt, select.data(), 8)) << stmtStates();
    // Number 3, because the insert and the SQLPrepareW call were the first two prepares.
    EXPECT_EQ("select 1", widetest::preparedText(3));
}

TEST_F(WideUtf8Test, TextThatCannotBeConvertedWholeNeverReachesTheServer)
{
    open();
    // "delete from t --" and a lone surrogate: cut at the surrogate, the text would delete
    // every row.
    std::u16string lone = u"delete from t where name = 'x' or 1 = 0 --";
    // 0xD83D is the first half of a surrogate pair and stands for no character without a second
    // half, so the text has no UTF-8 form.
    lone += static_cast<char16_t>(0xD83D);
    std::vector<SQLWCHAR> units = wide(lone);
    EXPECT_EQ(SQL_ERROR, SQLExecDirectW(stmt, units.data(), SQL_NTS));
    EXPECT_EQ("22018", stmtStates());
    EXPECT_EQ(SQL_ERROR, SQLPrepareW(stmt, units.data(), SQL_NTS));
    EXPECT_EQ("22018", stmtStates());
    // The error state alone does not prove that nothing was sent; the count of zero prepares does.
    EXPECT_EQ(0, client().tc_call_count("isc_dsql_prepare"));

    // A negative length other than SQL_NTS is invalid. The text is still the unconvertible one, so
    // HY090 instead of 22018 shows that the length is checked before the conversion.
    EXPECT_EQ(SQL_ERROR, SQLExecDirectW(stmt, units.data(), -5));
    EXPECT_EQ("HY090", stmtStates());
    EXPECT_EQ(0, client().tc_call_count("isc_dsql_prepare"));
}

TEST_F(WideUtf8Test, NativeSqlIsTranslatedAndReadBackWhole)
{
    open();
    // Only the escape is rewritten: {fn ucase(...)} becomes UPPER(...), while the quoted text has
    // to pass unchanged.
    std::vector<SQLWCHAR> in = wide(u"select {fn ucase('" + mixedText + u"')} from t");
    const std::u16string translated = u"select UPPER('" + mixedText + u"') from t";

    ReadText<SQLINTEGER> read = [&](SQLWCHAR* buffer, int bufferLength, SQLINTEGER* length) {
        // Translation needs a connection but sends no statement, so the call can be repeated
        // freely.
        return SQLNativeSqlW(dbc, in.data(), SQL_NTS, buffer, bufferLength, length);
    };
    sweepTruncation<SQLINTEGER>(translated, false, read, onConnection());
}

TEST_F(WideUtf8Test, CursorNameRoundTripsToTheServerAndBack)
{
    open();
    testclient::StatementScript(client(), "select id from t")
        .column(ISC_SQL_LONG + 1, 0, 0, 4, "ID", "T");
    std::vector<SQLWCHAR> name = wide(mixedText);
    // The name is set before the execution, because that is when the driver hands it to the server
    // along with the cursor.
    ASSERT_EQ(SQL_SUCCESS, SQLSetCursorNameW(stmt, name.data(), SQL_NTS)) << stmtStates();
    ASSERT_EQ(SQL_SUCCESS, execDirect(u"select id from t")) << stmtStates();
    int named = client().tc_find_call("isc_dsql_set_cursor_name", 1);
    ASSERT_GE(named, 0);
    // The argument recorded for the server call has to be UTF-8, while the sweep below expects the
    // same name in UTF-16.
    EXPECT_EQ(mixedUtf8, client().callString(named, 0));

    ReadText<SQLSMALLINT> read = [&](SQLWCHAR* buffer, int bufferLength, SQLSMALLINT* length) {
        return SQLGetCursorNameW(stmt, buffer, static_cast<SQLSMALLINT>(bufferLength), length);
    };
    sweepTruncation<SQLSMALLINT>(mixedText, false, read, onStatement());
}

TEST_F(WideUtf8Test, ColumnAndTableNamesOfTheDescriptorsRoundTrip)
{
    open();
    scriptNamedColumn("select name from t");
    // Preparing is enough to fill the row descriptor, so nothing is executed.
    ASSERT_EQ(SQL_SUCCESS, prepare(u"select name from t")) << stmtStates();
    SQLHDESC ird = implementationRowDescriptor();
    ASSERT_NE(nullptr, ird);
    // These reads are made on the descriptor handle, so their diagnostics have to be fetched from
    // it and not from the statement.
    std::function<std::string()> onDescriptor = [&] {
        return widetest::states(SQL_HANDLE_DESC, ird);
    };
    SQLSMALLINT count = -1;
    ASSERT_EQ(SQL_SUCCESS, SQLGetDescFieldW(ird, 0, SQL_DESC_COUNT, &count, SQL_IS_SMALLINT,
                                            nullptr));
    EXPECT_EQ(1, count);
    // The script used one text for column and table, so the five fields share one expected value.
    for (SQLSMALLINT field : {SQL_DESC_NAME, SQL_DESC_LABEL, SQL_DESC_BASE_COLUMN_NAME,
                              SQL_DESC_TABLE_NAME, SQL_DESC_BASE_TABLE_NAME}) {
        SCOPED_TRACE("field " + std::to_string(field));
        ReadText<SQLINTEGER> read = [&](SQLWCHAR* buffer, int bufferLength, SQLINTEGER* length) {
            return SQLGetDescFieldW(ird, 1, field, buffer, bufferLength, length);
        };
        sweepTruncation<SQLINTEGER>(mixedText, true, read, onDescriptor);
    }
    // The numbers of the record are written as SQLGetDescRec writes them.
    struct Numbers {
        // The members start at -1, which makes a number the driver left unwritten differ from one
        // it wrote in the other call.
        SQLSMALLINT type = -1, subType = -1, precision = -1, scale = -1, nullable = -1;
        SQLLEN octets = -1;
        bool operator==(const Numbers& o) const
        {
            return type == o.type && subType == o.subType && precision == o.precision &&
                   scale == o.scale && nullable == o.nullable && octets == o.octets;
        }
    } narrow;
    // The narrow call is made once, without a name buffer, as the measure for the wide calls.
    ASSERT_EQ(SQL_SUCCESS, SQLGetDescRec(ird, 1, nullptr, 0, nullptr, &narrow.type,
                                         &narrow.subType, &narrow.octets, &narrow.precision,
                                         &narrow.scale, &narrow.nullable));
    // The numbers are compared in each round of the sweep, so they have to be complete even when
    // the name is cut or has no buffer.
    ReadText<SQLSMALLINT> record = [&](SQLWCHAR* buffer, int bufferLength, SQLSMALLINT* length) {
        Numbers read;
        SQLRETURN answer = SQLGetDescRecW(ird, 1, buffer, static_cast<SQLSMALLINT>(bufferLength),
                                          length, &read.type, &read.subType, &read.octets,
                                          &read.precision, &read.scale, &read.nullable);
        EXPECT_TRUE(read == narrow);
        return answer;
    };
    // SQLGetDescRecW counts characters, whereas SQLGetDescFieldW above counts bytes, so the same
    // name is swept here with false.
    sweepTruncation<SQLSMALLINT>(mixedText, false, record, onDescriptor);
}

TEST_F(WideUtf8Test, NameSetOnADescriptorIsReadBack)
{
    open();
    // The parameter descriptor's names are the application's to set.
    SQLHDESC descriptor = SQL_NULL_HDESC;
    ASSERT_EQ(SQL_SUCCESS, SQLGetStmtAttrW(stmt, SQL_ATTR_IMP_PARAM_DESC, &descriptor,
                                           SQL_IS_POINTER, nullptr));
    std::vector<SQLWCHAR> name = wide(mixedText);
    ASSERT_EQ(SQL_SUCCESS, SQLSetDescFieldW(descriptor, 1, SQL_DESC_NAME, name.data(), SQL_NTS));
    SQLWCHAR back[32];
    SQLINTEGER length = -1;
    ASSERT_EQ(SQL_SUCCESS,
              SQLGetDescFieldW(descriptor, 1, SQL_DESC_NAME, back, sizeof back, &length));
    // The name was set with SQL_NTS, so its end was found by the terminator; it is read back with
    // a byte length.
    EXPECT_EQ(mixedText, widetest::text(back));
    EXPECT_EQ(static_cast<SQLINTEGER>(2 * mixedText.size()), length);
    // A length in bytes: ten bytes are the first five characters.
    ASSERT_EQ(SQL_SUCCESS, SQLSetDescFieldW(descriptor, 1, SQL_DESC_NAME, name.data(), 10));
    ASSERT_EQ(SQL_SUCCESS,
              SQLGetDescFieldW(descriptor, 1, SQL_DESC_NAME, back, sizeof back, &length));
    // Ten bytes are five UTF-16 units. The same five letters take 7 bytes in UTF-8, so a length
    // applied to the converted text would cut elsewhere.
    EXPECT_EQ(u"Grüße", widetest::text(back));
    EXPECT_EQ(10, length);
}

TEST_F(WideUtf8Test, ServerMessagesRoundTripInEveryDiagnosticFunction)
{
    open();
    // The vector holds an error code with one string argument, then the end tag. It keeps only the
    // address of the text, which therefore has to stay alive during the test.
    const std::vector<ISC_STATUS> failure = {isc_arg_gds, isc_random, isc_arg_string,
                                             arg(mixedUtf8.c_str()), isc_arg_end};
    ASSERT_EQ(0, client().tc_script_sql_status("isc_dsql_prepare", "select broken from t",
                                               TC_MATCH_EXACT, failure.data()));
    ASSERT_EQ(SQL_ERROR, execDirect(u"select broken from t"));
    SQLWCHAR state[8];
    SQLINTEGER native = 0;
    SQLWCHAR message[256];
    SQLSMALLINT length = -1;
    // The message buffer is given in characters, 256, not in its 512 bytes.
    ASSERT_EQ(SQL_SUCCESS, SQLGetDiagRecW(SQL_HANDLE_STMT, stmt, 1, state, &native, message,
                                          256, &length));
    const std::u16string full = widetest::text(message);
    EXPECT_EQ(static_cast<SQLSMALLINT>(full.size()), length);
    // Guards the subtraction below: with a shorter message it would wrap around and substr would
    // throw.
    ASSERT_GE(full.size(), mixedText.size());
    // Only the end is compared, since the message may carry a prefix before the server's text.
    EXPECT_EQ(mixedText, full.substr(full.size() - mixedText.size()));
    EXPECT_EQ(0, state[5]);
    // A copy is taken because the record lambda below writes into state again.
    const std::u16string sqlState = widetest::text(state);
    EXPECT_EQ(5u, sqlState.size());

    // Reading a record with SQLGetDiagRecW does not remove it, so the sweep can ask for record 1
    // again and again.
    ReadText<SQLSMALLINT> record = [&](SQLWCHAR* buffer, int bufferLength, SQLSMALLINT* cell) {
        return SQLGetDiagRecW(SQL_HANDLE_STMT, stmt, 1, state, &native, buffer,
                              static_cast<SQLSMALLINT>(bufferLength), cell);
    };
    // The driver manager answers these from its copies of the driver's records, and writes a
    // narrow terminator into a buffer too short for a unit: the sweeps start at one unit (the
    // driver's own answers to shorter buffers are unit tests).
    sweepTruncation<SQLSMALLINT>(full, false, record, nullptr, 1);
    ReadText<SQLSMALLINT> field = [&](SQLWCHAR* buffer, int bufferLength, SQLSMALLINT* cell) {
        return SQLGetDiagFieldW(SQL_HANDLE_STMT, stmt, 1, SQL_DIAG_MESSAGE_TEXT, buffer,
                                static_cast<SQLSMALLINT>(bufferLength), cell);
    };
    // This function counts bytes, so one unit is a minimum of 2 here, against 1 in the sweep
    // before.
    sweepTruncation<SQLSMALLINT>(full, true, field, nullptr, 2);
    ReadText<SQLSMALLINT> stateField = [&](SQLWCHAR* buffer, int bufferLength,
                                           SQLSMALLINT* cell) {
        return SQLGetDiagFieldW(SQL_HANDLE_STMT, stmt, 1, SQL_DIAG_SQLSTATE, buffer,
                                static_cast<SQLSMALLINT>(bufferLength), cell);
    };
    // The state has 5 units, so the full length is 10 bytes.
    sweepTruncation<SQLSMALLINT>(sqlState, true, stateField, nullptr, 2);

    // SQLErrorW hands the record out once.
    length = -1;
    // Kept for the end of the test because it consumes the record that the sweeps above rely on.
    ASSERT_EQ(SQL_SUCCESS, SQLErrorW(SQL_NULL_HENV, SQL_NULL_HDBC, stmt, state, &native,
                                     message, 256, &length));
    EXPECT_EQ(full, widetest::text(message));
    EXPECT_EQ(static_cast<SQLSMALLINT>(full.size()), length);
    // The statement had one record, and the call before took it.
    EXPECT_EQ(SQL_NO_DATA, SQLErrorW(SQL_NULL_HENV, SQL_NULL_HDBC, stmt, state, &native,
                                     message, 256, &length));
}

TEST_F(WideUtf8Test, PlanIsTextAndTheInformationRepliesAreBytes)
{
    open();
    // The plan names its table with the mixed text, so it can only be read back correctly if the
    // driver converts it from UTF-8.
    testclient::StatementScript(client(), "select id from t")
        .column(ISC_SQL_LONG + 1, 0, 0, 4, "ID", "T")
        .plan(("\nPLAN (" + mixedUtf8 + " NATURAL)").c_str());
    ASSERT_EQ(SQL_SUCCESS, prepare(u"select id from t")) << stmtStates();

    char narrowPlan[256];
    SQLINTEGER narrowLength = -1;
    // The narrow answer, converted to UTF-16, is the expected text of the wide sweep. The two
    // functions are thus held to the same plan.
    ASSERT_EQ(SQL_SUCCESS, SQLGetStmtAttr(stmt, 11999, narrowPlan, sizeof narrowPlan,
                                          &narrowLength));
    const std::u16string plan = widetest::fromUtf8(narrowPlan);
    // Searched for and not compared whole, since the reply may have other characters around it,
    // such as the line break in the script.
    ASSERT_NE(std::u16string::npos, plan.find(u"PLAN (" + mixedText + u" NATURAL)"));
    ReadText<SQLINTEGER> widePlan = [&](SQLWCHAR* buffer, int bufferLength, SQLINTEGER* length) {
        return SQLGetStmtAttrW(stmt, 11999, buffer, bufferLength, length);
    };
    sweepTruncation<SQLINTEGER>(plan, true, widePlan, onStatement());

    // Attributes that are numbers pass as they are.
    ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttrW(stmt, SQL_ATTR_MAX_ROWS,
                                           reinterpret_cast<SQLPOINTER>(7), SQL_IS_UINTEGER));
    // The wide function must store the number directly; a conversion as text would alter its
    // bytes.
    SQLULEN maxRows = 0;
    ASSERT_EQ(SQL_SUCCESS, SQLGetStmtAttrW(stmt, SQL_ATTR_MAX_ROWS, &maxRows, SQL_IS_UINTEGER,
                                           nullptr));
    EXPECT_EQ(7u, maxRows);

    // These two replies are binary, so the wide function has to return the same bytes and the same
    // length as the narrow one.
    for (SQLINTEGER attribute : {11997, 11998}) {
        SCOPED_TRACE("attribute " + std::to_string(attribute));
        unsigned char narrow[64];
        unsigned char wideReply[64];
        std::memset(narrow, 0xAB, sizeof narrow);
        std::memset(wideReply, 0xAB, sizeof wideReply);
        SQLINTEGER narrowReply = -1;
        SQLINTEGER wideReplyLength = -1;
        ASSERT_EQ(SQL_SUCCESS,
                  SQLGetStmtAttr(stmt, attribute, narrow, sizeof narrow, &narrowReply));
        ASSERT_EQ(SQL_SUCCESS,
                  SQLGetStmtAttrW(stmt, attribute, wideReply, sizeof wideReply, &wideReplyLength));
        // Without this, two empty replies would pass the comparison below, as both buffers would
        // still hold the same fill.
        EXPECT_GT(narrowReply, 0);
        EXPECT_EQ(narrowReply, wideReplyLength);
        // The whole buffers are compared, so the bytes behind the reply have to be untouched in
        // both.
        EXPECT_EQ(0, std::memcmp(narrow, wideReply, sizeof narrow));
    }
}

TEST_F(WideUtf8Test, CurrentCatalogIsTheDatabaseAsGiven)
{
    open(database);
    ReadText<SQLINTEGER> read = [&](SQLWCHAR* buffer, int bufferLength, SQLINTEGER* length) {
        return SQLGetConnectAttrW(dbc, SQL_ATTR_CURRENT_CATALOG, buffer, bufferLength, length);
    };
    // The length is counted in bytes here too, 42 for the 21 units of the path.
    sweepTruncation<SQLINTEGER>(database, true, read, onConnection());

    // The ODBC 2 form, whose buffer holds SQL_MAX_OPTION_STRING_LENGTH bytes.
    SQLWCHAR option[SQL_MAX_OPTION_STRING_LENGTH / 2];
    // This form has no argument for a size or a length, so the buffer must have the fixed size and
    // the text is found by its terminator.
    ASSERT_EQ(SQL_SUCCESS, SQLGetConnectOptionW(dbc, SQL_CURRENT_QUALIFIER, option));
    EXPECT_EQ(database, widetest::text(option));
    // Setting the catalog, in either form, is accepted and changes nothing.
    std::vector<SQLWCHAR> other = wide(u"/data/其他.db");
    // The path differs from the open one, so a driver that took it over would be caught by the
    // last comparison.
    EXPECT_EQ(SQL_SUCCESS,
              SQLSetConnectAttrW(dbc, SQL_ATTR_CURRENT_CATALOG, other.data(), SQL_NTS));
    // The older form passes the address of the text as an integer.
    EXPECT_EQ(SQL_SUCCESS, SQLSetConnectOptionW(dbc, SQL_CURRENT_QUALIFIER,
                                                reinterpret_cast<SQLULEN>(other.data())));
    SQLWCHAR after[64];
    SQLINTEGER length = -1;
    ASSERT_EQ(SQL_SUCCESS,
              SQLGetConnectAttrW(dbc, SQL_ATTR_CURRENT_CATALOG, after, sizeof after, &length));
    // Read only after both ways of setting have been tried, so one comparison covers the two.
    EXPECT_EQ(database, widetest::text(after));
}
