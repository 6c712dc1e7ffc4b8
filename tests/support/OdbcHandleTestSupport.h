#pragma once

// Helpers of the tests of the ODBC statement and descriptor handles: a connection handle open on
// the test client library (through a connection string, no data source), statements and
// descriptors made through it, the states of a handle's diagnostic records, and cells pre-filled
// with a pattern so that a test sees exactly which bytes a call wrote.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "odbc/handles/OdbcConnection.h"
#include "odbc/handles/OdbcDesc.h"
#include "odbc/handles/OdbcEnv.h"
#include "odbc/handles/OdbcStatement.h"
#include "tests/support/AttachTestSupport.h"
#include "tests/testclient/TestClientControl.h"

namespace handletest {

using namespace TessaleoLibrary;

constexpr unsigned char fill = 0xAB;

inline const SQLCHAR* sql(const char* text)
{
    return reinterpret_cast<const SQLCHAR*>(text);
}

inline std::vector<std::string> states(OdbcObject& handle)
{
    std::vector<std::string> out;
    for (int number = 1;; ++number) {
        SQLCHAR state[6] = {};
        if (handle.sqlGetDiagRec(0, number, state, nullptr, nullptr, 0, nullptr) == SQL_NO_DATA)
            return out;
        out.emplace_back(reinterpret_cast<char*>(state));
    }
}

inline std::string firstMessage(OdbcObject& handle)
{
    SQLCHAR message[1024] = {};
    handle.sqlGetDiagRec(0, 1, nullptr, nullptr, message, sizeof message, nullptr);
    return reinterpret_cast<char*>(message);
}

using States = std::vector<std::string>;

// A value cell and a length cell filled with the pattern before a call.
struct Cells {
    alignas(8) unsigned char value[16];
    SQLINTEGER length;

    Cells() { reset(); }
    void reset()
    {
        std::memset(value, fill, sizeof value);
        length = -777;
    }
    SQLPOINTER pointer() { return value; }
    template <typename T>
    T as() const
    {
        T number;
        std::memcpy(&number, value, sizeof number);
        return number;
    }
    // Bytes from `width` on are still the pattern.
    bool untouchedFrom(size_t width) const
    {
        for (size_t n = width; n < sizeof value; ++n)
            if (value[n] != fill)
                return false;
        return true;
    }
};

// An environment and a connection open on the test client library.
class OdbcHandleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        env = std::make_unique<OdbcEnv>();
        connection = openConnection();
        ASSERT_NE(nullptr, connection);
    }

    void TearDown() override
    {
        while (env->connections)
            delete env->connections;
    }

    OdbcConnection* openConnection(const char* database = "/data/handles.db")
    {
        SQLHANDLE handle = nullptr;
        EXPECT_EQ(SQL_SUCCESS, allocateHandle(SQL_HANDLE_DBC, env.get(), &handle));
        auto* made = static_cast<OdbcConnection*>(static_cast<OdbcObject*>(handle));
        std::string in = std::string("DBNAME=") + database + ";CLIENT=" TEST_CLIENT_PATH ";UID=SYSDBA";
        EXPECT_EQ(SQL_SUCCESS, made->sqlDriverConnect(nullptr, sql(in.c_str()), SQL_NTS, nullptr,
                                                      0, nullptr, SQL_DRIVER_NOPROMPT))
            << (states(*made).empty() ? std::string() : states(*made)[0]);
        return made;
    }

    OdbcStatement* statement(OdbcConnection* on = nullptr)
    {
        SQLHANDLE handle = nullptr;
        EXPECT_EQ(SQL_SUCCESS, (on ? on : connection)->allocHandle(SQL_HANDLE_STMT, &handle));
        return static_cast<OdbcStatement*>(static_cast<OdbcObject*>(handle));
    }

    OdbcDesc* descriptor(OdbcConnection* on = nullptr)
    {
        SQLHANDLE handle = nullptr;
        EXPECT_EQ(SQL_SUCCESS, (on ? on : connection)->allocHandle(SQL_HANDLE_DESC, &handle));
        return static_cast<OdbcDesc*>(static_cast<OdbcObject*>(handle));
    }

    static testclient::TestClient& client() { return attachtest::client(); }

    static int calls(const char* entry) { return client().tc_call_count(entry); }

    testclient::TestClientReset reset{client()};
    std::unique_ptr<OdbcEnv> env;
    OdbcConnection* connection = nullptr;
};

}  // namespace handletest
