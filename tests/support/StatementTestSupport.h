#pragma once

// Shared helpers of the statement, result-set and blob tests: a connection opened on the test
// client library (loaded by path through the `client` property), statements made through the
// connection's factory, scripted statements and call-log reading.

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "tests/support/AttachTestSupport.h"
#include "access/Factories.h"
#include "access/connection/IscConnection.h"
#include "access/base/SQLError.h"
#include "tests/testclient/TestClientControl.h"
#include "access/statements/IscResultSet.h"
#include "access/statements/IscStatement.h"

namespace stmttest {

using attachtest::Bytes;
using attachtest::callBlock;
using attachtest::callIndex;
using attachtest::calls;
using attachtest::client;
using attachtest::expectSqlError;
using attachtest::text;
using MorvexLibrary::IscConnection;
using MorvexLibrary::IscResultSet;
using MorvexLibrary::IscStatement;

// A test with an open connection on the test client library. Statements made with
// `statement()` are released at the end of the test, before the connection.
class StatementTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        connection = static_cast<IscConnection*>(createConnection());
        attachtest::Props props({{"user", "SYSDBA"}});
        connection->openDatabase("/data/ref.db", props);
    }

    void TearDown() override
    {
        for (IscStatement* statement : made)
            statement->release();
        made.clear();
        if (connection)
            connection->release();
    }

    // A new statement from the connection's factory, listed on the connection.
    IscStatement* statement()
    {
        IscStatement* made_ = static_cast<IscStatement*>(connection->createStatement());
        made.push_back(made_);
        return made_;
    }

    // A statement prepared with the text.
    IscStatement* prepared(const char* sql)
    {
        IscStatement* result = statement();
        result->prepareStatement(sql);
        return result;
    }

    // Rows of one INTEGER column ID with the values from..to.
    testclient::StatementScript& intRows(const char* sql, int from, int to)
    {
        scripts.emplace_back(client(), sql);
        testclient::StatementScript& script = scripts.back();
        script.column(ISC_SQL_LONG + 1, 0, 0, 4, "ID", "T");
        for (int i = from; i <= to; ++i) {
            std::string value = std::to_string(i);
            script.row({value.c_str()});
        }
        return script;
    }

    // The transaction handle a call of the log ran in.
    static isc_tr_handle transactionOf(const char* entry, int k = 1)
    {
        return client().call(callIndex(entry, k)).tr_in;
    }

    // The option number of the k-th isc_dsql_free_statement call (DSQL_close 1, DSQL_drop 2).
    static long long freeOption(int k)
    {
        return client().tc_call_number(callIndex("isc_dsql_free_statement", k), 0);
    }

    // Count of isc_dsql_free_statement calls with this option.
    static int freesWith(int option)
    {
        int count = 0;
        for (int k = 1; k <= calls("isc_dsql_free_statement"); ++k)
            count += freeOption(k) == option;
        return count;
    }

    testclient::TestClientReset reset{client()};
    IscConnection* connection = nullptr;
    std::vector<IscStatement*> made;
    std::deque<testclient::StatementScript> scripts;
};

// A result set ended at the end of the scope.
class ResultSetHolder {
public:
    explicit ResultSetHolder(MorvexLibrary::ResultSet* set)
        : set(static_cast<IscResultSet*>(set))
    {
    }
    ~ResultSetHolder()
    {
        if (set) {
            try {
                set->release();
            } catch (MorvexLibrary::SQLException&) {
            }
        }
    }
    ResultSetHolder(const ResultSetHolder&) = delete;
    ResultSetHolder& operator=(const ResultSetHolder&) = delete;
    IscResultSet* operator->() const { return set; }
    IscResultSet* get() const { return set; }
    // The caller takes over the reference.
    IscResultSet* take()
    {
        IscResultSet* result = set;
        set = nullptr;
        return result;
    }

private:
    IscResultSet* set;
};

}  // namespace stmttest
