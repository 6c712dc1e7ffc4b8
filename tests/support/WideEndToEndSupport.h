#pragma once

// Frame of the end-to-end tests of the wide functions: a wide application (every text call in
// its W form) connected through the driver manager with SQLDriverConnectW, naming the built
// driver by its path, on a database of the test client library with a given character set, in
// a given process locale.

#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/EndToEndSupport.h"
#include "tests/support/WideTestSupport.h"

namespace widetest {

inline std::u16string ascii(const char* text)
{
    return std::u16string(text, text + std::strlen(text));
}

// The SQL text of the k-th prepare the server received (1-based); empty when there was none.
inline std::string preparedText(int k)
{
    int index = endtoend::client().tc_find_call("isc_dsql_prepare", k);
    return index < 0 ? std::string() : endtoend::client().callString(index, 0);
}

class WideEndToEndTest : public ::testing::Test {
protected:
    // `charset`: the connection's CHARSET setting, null for none.
    WideEndToEndTest(const char* locale, const char* charset) : locale(locale), charset(charset)
    {
    }

    void SetUp() override
    {
        ASSERT_TRUE(locale.active()) << "locale missing";
        ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env));
        ASSERT_EQ(SQL_SUCCESS, SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION,
                                             reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0));
        ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc));
    }

    void TearDown() override
    {
        if (stmt)
            SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        if (dbc) {
            SQLDisconnect(dbc);
            SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        }
        if (env)
            SQLFreeHandle(SQL_HANDLE_ENV, env);
    }

    std::u16string connectString(const std::u16string& database) const
    {
        std::u16string in = u"DRIVER=" + ascii(DURODE_DRIVER_PATH) + u";Dbname=" + database +
                            u";Client=" + ascii(TEST_CLIENT_PATH) + u";UID=SYSDBA";
        if (charset)
            in += u";CHARSET=" + ascii(charset);
        return in;
    }

    // Connects `handle` with SQLDriverConnectW; the out string read into a buffer of
    // `outLength` characters.
    SQLRETURN connectW(SQLHDBC handle, const std::u16string& database, SQLWCHAR* out = nullptr,
                       SQLSMALLINT outLength = 0, SQLSMALLINT* written = nullptr)
    {
        std::vector<SQLWCHAR> in = wide(connectString(database));
        return SQLDriverConnectW(handle, nullptr, in.data(), SQL_NTS, out, outLength, written,
                                 SQL_DRIVER_NOPROMPT);
    }

    // Connects the fixture's connection and makes its statement.
    void open(const std::u16string& database = u"/data/wide.db")
    {
        ASSERT_EQ(SQL_SUCCESS, connectW(dbc, database)) << dbcStates();
        ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt)) << dbcStates();
    }

    SQLRETURN execDirect(const std::u16string& text)
    {
        std::vector<SQLWCHAR> units = wide(text);
        return SQLExecDirectW(stmt, units.data(), SQL_NTS);
    }

    SQLRETURN prepare(const std::u16string& text)
    {
        std::vector<SQLWCHAR> units = wide(text);
        return SQLPrepareW(stmt, units.data(), SQL_NTS);
    }

    std::string dbcStates() const { return states(SQL_HANDLE_DBC, dbc); }
    std::string stmtStates() const { return states(SQL_HANDLE_STMT, stmt); }

    testclient::TestClient& client() { return endtoend::client(); }

    testclient::TestClientReset reset{endtoend::client()};
    ScopedLocale locale;
    const char* charset;
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
};

}  // namespace widetest
