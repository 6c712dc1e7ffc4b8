// The test client library answers statement texts no script describes as a server of the
// version it reports does: select lists over rdb$database evaluated with the built-in
// functions of that version (the values a server of major version 3 returns), a function the
// version lacks refused as unknown, ODBC escapes refused as the server refuses them, and a
// literal cast to a text too short for it failing when the row is fetched.
#include "tests/support/TestClientFixture.h"

#include <cstring>

namespace testclient {
namespace {

class TestClientBuiltins : public TestClientTest {
protected:
    void open(const char* versionText = nullptr) {
        if (versionText) {
            std::vector<unsigned char> item{1, static_cast<unsigned char>(strlen(versionText))};
            item.insert(item.end(), versionText, versionText + strlen(versionText));
            control().tc_set_info_item(isc_info_qm_server_version, item.data(),
                                       static_cast<int>(item.size()));
        }
        db_ = attach("/data/ref.db");
        tr_ = start(db_);
    }

    // Prepares the text; 0 or the status word 1 of the failure.
    ISC_STATUS prepare(const std::string& sql, isc_stmt_handle& stmt) {
        stmt = 0;
        EXPECT_EQ(0, isc().isc_dsql_allocate_statement(status_, &db_, &stmt));
        sqlda_.assign(XSQLDA_LENGTH(4), 0);
        sqlda()->version = SQLDA_VERSION1;
        sqlda()->sqln = 4;
        return isc().isc_dsql_prepare(status_, &tr_, &stmt, 0, sql.c_str(), 3, sqlda());
    }

    // The one value of "select <expression> from rdb$database" as text (the library converts
    // it to the text type asked for), or the failure's status word 1 in `failure`.
    std::string value(const std::string& expression, ISC_STATUS* failure = nullptr) {
        isc_stmt_handle stmt = 0;
        ISC_STATUS result = prepare("select " + expression + " from rdb$database", stmt);
        if (failure) *failure = result;
        if (result) return std::string();
        EXPECT_EQ(1, sqlda()->sqld) << expression;
        XSQLVAR& var = sqlda()->sqlvar[0];
        var.sqltype = ISC_SQL_VARYING + 1;
        var.sqllen = 200;
        var.sqlsubtype = 0;
        var.sqlscale = 0;
        char data[202] = {};
        short indicator = 0;
        var.sqldata = data;
        var.sqlind = &indicator;
        EXPECT_EQ(0, isc().isc_dsql_execute(status_, &tr_, &stmt, 3, nullptr));
        result = isc().isc_dsql_fetch(status_, &stmt, 3, sqlda());
        if (failure) *failure = result;
        if (result) return std::string();
        if (indicator == -1) return "<NULL>";
        short length;
        memcpy(&length, data, sizeof length);
        return std::string(data + 2, static_cast<size_t>(length));
    }

    XSQLDA* sqlda() { return reinterpret_cast<XSQLDA*>(sqlda_.data()); }

    isc_db_handle db_ = 0;
    isc_tr_handle tr_ = 0;
    ISC_STATUS_ARRAY status_{};
    std::vector<char> sqlda_;
};

TEST_F(TestClientBuiltins, BuiltInFunctionsOfAVersion3Server) {
    open();
    struct Case {
        const char* expression;
        const char* expected;
    } cases[] = {
        {"char_length('abc')", "3"},
        {"character_length('abc')", "3"},
        {"octet_length('\xc3\xa9')", "2"},
        {"bit_length('a')", "8"},
        {"position('b' in 'abcb')", "2"},
        {"position('b', 'abcb', 3)", "4"},
        {"ascii_val('A')", "65"},
        {"ascii_char(66)", "B"},
        {"'a' || 'b'", "ab"},
        {"overlay('abcdef' placing 'XY' from 2 for 3)", "aXYef"},
        {"left('abcdef', 2)", "ab"},
        {"right('abcdef', 2)", "ef"},
        {"trim(leading from '  ab ')", "ab "},
        {"trim(trailing from ' ab  ')", " ab"},
        {"trim('  ab  ')", "ab"},
        {"lpad('', 3)", "   "},
        {"lpad('', 6, 'ab')", "ababab"},
        {"replace('aXbX', 'X', 'y')", "ayby"},
        {"substring('abcdef' from 2 for 3)", "bcd"},
        {"lower('AbC')", "abc"},
        {"upper('AbC')", "ABC"},
        {"reverse('abc')", "cba"},
        {"abs(-3)", "3"},
        {"ceiling(2.1)", "3"},
        {"ceil(2.1)", "3"},
        {"floor(2.9)", "2"},
        {"mod(7, 3)", "1"},
        {"sign(-3)", "-1"},
        {"log(10, 100)", "2"},
        {"log10(1000)", "3"},
        {"ln(1)", "0"},
        {"power(2, 10)", "1024"},
        {"sqrt(16.0)", "4"},
        {"atan2(0, 1)", "0"},
        {"round(2.567, 2)", "2.570"},
        {"trunc(2.567, 1)", "2.500"},
        {"trunc(-2.5)", "-2"},
        {"21 / 4.0", "5.2"},
        {"7 / 2", "3"},
        {"dateadd(1 day to date '2024-01-31')", "2024-02-01"},
        {"dateadd(day, 1, date '2024-01-31')", "2024-02-01"},
        {"dateadd(month, 1, date '2024-01-31')", "2024-02-29"},
        {"datediff(day, date '2024-01-01', date '2024-03-01')", "60"},
        {"datediff(day from date '2024-01-01' to date '2024-03-01')", "60"},
        {"extract(week from date '2024-01-07')", "1"},
        {"extract(weekday from date '2024-01-07')", "0"},
        {"extract(yearday from date '2024-02-01')", "31"},
        {"extract(millisecond from time '10:11:12.3456')", "345.6"},
        {"extract(second from time '10:11:12.3456')", "12.3456"},
        // The results share the type of the longest: CHAR(4), blank-padded.
        {"decode(2, 1, 'one', 2, 'two', 'many')", "two "},
        {"decode(5, 1, 'one', 'many')", "many"},
        {"coalesce(null, 4)", "4"},
        {"nullif(3, 3)", "<NULL>"},
        {"rdb$get_context('SYSTEM', 'DB_NAME')", "/data/ref.db"},
        {"current_user", "SYSDBA"},
        {"current_role", "NONE"},
        {"cast(12 as varchar(20))", "12"},
        {"cast(12.5 as char(10))", "12.5      "},
        {"cast('2024-02-29' as date)", "2024-02-29"},
        {"cast(' 42 ' as integer)", "42"},
        {"cast('4.7' as integer)", "5"},
        {"cast('12.345' as numeric(9,2))", "12.35"},
        {"cast('true' as boolean)", "TRUE"},
    };
    for (const Case& c : cases) {
        ISC_STATUS failure = 0;
        EXPECT_EQ(value(c.expression, &failure), c.expected) << c.expression;
        EXPECT_EQ(failure, 0) << c.expression << ": " << (failure ? messages(status_)[0] : "");
    }
}

TEST_F(TestClientBuiltins, WhatTheServerRefuses) {
    open();
    isc_stmt_handle stmt = 0;
    // Not built in: refused at prepare with the server's vector.
    for (const char* name : {"soundex", "difference", "space", "repeat", "dayname", "monthname",
                             "truncate", "ltrim", "rtrim", "length", "locate", "concat", "ascii",
                             "char", "insert", "database", "week", "quarter", "timestampadd",
                             "timestampdiff", "degrees", "radians"}) {
        std::string sql = std::string("select ") + name + "('a') from rdb$database";
        ASSERT_EQ(prepare(sql, stmt), isc_dsql_error) << sql;
        std::string upper = name;
        for (char& ch : upper) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
        EXPECT_EQ(status_[3], isc_sqlerr);
        EXPECT_EQ(status_[5], -804);
        EXPECT_EQ(status_[7], 335544586);
        EXPECT_STREQ(reinterpret_cast<const char*>(status_[11]), upper.c_str());
        EXPECT_EQ(status_[12], isc_arg_end);
        std::vector<std::string> texts = messages(status_);
        ASSERT_EQ(texts.size(), 4u);
        EXPECT_EQ(texts[2], "Function unknown");
        EXPECT_EQ(texts[3], upper);
    }
    // Also inside any statement, but never a CHAR(n) type or a column of that name.
    EXPECT_EQ(prepare("update t set a = ltrim(b)", stmt), isc_dsql_error);
    EXPECT_EQ(prepare("select cast(a as char(10)), t.length(x) from t", stmt), 0);
    EXPECT_EQ(prepare("select 'soundex(' from t -- ltrim(x)", stmt), 0);

    // An ODBC escape the server sees as it is written.
    EXPECT_EQ(prepare("select {fn ucase(a)} from t", stmt), isc_dsql_error);
    EXPECT_EQ(status_[5], -206);
    EXPECT_EQ(messages(status_)[2], "Column unknown");
    EXPECT_EQ(messages(status_)[3], "{FN");

    // Errors at fetch: a text too short for the value, a conversion that fails.
    ISC_STATUS failure = 0;
    value("cast(12 as char)", &failure);
    EXPECT_EQ(failure, isc_convert_error);
    EXPECT_EQ(messages(status_)[0], "conversion error from string \"12\"");
    value("cast('abcdef' as varchar(3))", &failure);
    EXPECT_EQ(failure, isc_arith_except);
    EXPECT_EQ(status_[3], 335544914);  // string right truncation
    EXPECT_EQ(status_[7], 3);
    EXPECT_EQ(status_[9], 6);
    value("cast('abc' as integer)", &failure);
    EXPECT_EQ(failure, isc_convert_error);
    value("1 / 0", &failure);
    EXPECT_EQ(failure, isc_arith_except);
    // A VARCHAR without a length, and EXTRACT from a text: refused at prepare.
    value("cast(12 as varchar)", &failure);
    EXPECT_EQ(failure, isc_dsql_error);
    value("extract(weekday from '2024-01-07')", &failure);
    EXPECT_EQ(failure, isc_dsql_error);
    EXPECT_EQ(status_[5], -105);
}

// Older versions lack the built-ins that came later.
TEST_F(TestClientBuiltins, BuiltInsFollowTheReportedVersion) {
    struct Case {
        const char* version;
        const char* expression;
        bool runs;
    } cases[] = {
        {"LI-V2.0.7.13318 Quenmora 2.0", "lower('A')", true},
        {"LI-V2.0.7.13318 Quenmora 2.0", "char_length('A')", true},
        {"LI-V2.0.7.13318 Quenmora 2.0", "left('ab', 1)", false},
        {"LI-V2.0.7.13318 Quenmora 2.0", "position('a' in 'ab')", false},
        {"LI-V2.1.7.18553 Quenmora 2.1", "left('ab', 1)", true},
        {"LI-V1.5.6.5026 Quenmora 1.5", "lower('A')", false},
        {"LI-V1.5.6.5026 Quenmora 1.5", "coalesce(null, 1)", true},
        {"LI-V1.5.6.5026 Quenmora 1.5", "upper('a')", true},
        {"LI-V1.0.3.972 Quenmora 1.0", "coalesce(null, 1)", false},
    };
    for (const Case& c : cases) {
        control().tc_reset();
        open(c.version);
        ISC_STATUS failure = 0;
        value(c.expression, &failure);
        EXPECT_EQ(failure == 0, c.runs) << c.expression << " on " << c.version;
        if (!c.runs) {
            EXPECT_EQ(status_[7], 335544586) << c.expression;
        }
    }
    // An InterBase server answers no server-version item: the oldest built-ins.
    control().tc_reset();
    control().tc_set_info_item(isc_info_qm_server_version, nullptr, -1);
    open();
    ISC_STATUS failure = 0;
    value("left('ab', 1)", &failure);
    EXPECT_EQ(failure, isc_dsql_error);
}

// Scripts describe what a database declares: a scripted text is answered by its script even
// when it calls a function no version has built in; only literal casts are still checked.
TEST_F(TestClientBuiltins, ScriptsAnswerForTheirTexts) {
    open();
    StatementScript(control(), "select soundex(name) from t")
        .column(ISC_SQL_VARYING + 1, 0, 0, 4, "SOUNDEX")
        .row({"A000"});
    isc_stmt_handle stmt = 0;
    EXPECT_EQ(prepare("select soundex(name) from t", stmt), 0);

    const char* narrow = "select cast( 'abcd' as varchar(3)) as c from t";
    StatementScript(control(), narrow).column(ISC_SQL_VARYING + 1, 0, 0, 3, "C").row({"abc"});
    ASSERT_EQ(prepare(narrow, stmt), 0);
    EXPECT_EQ(0, isc().isc_dsql_execute(status_, &tr_, &stmt, 3, nullptr));
    char data[8];
    short indicator = 0;
    sqlda()->sqlvar[0].sqldata = data;
    sqlda()->sqlvar[0].sqlind = &indicator;
    EXPECT_EQ(isc().isc_dsql_fetch(status_, &stmt, 3, sqlda()), isc_arith_except);
}

}  // namespace
}  // namespace testclient
