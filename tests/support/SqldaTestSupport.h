#pragma once

// Shared helpers of the Sqlda and static-cursor tests: descriptions written into a Sqlda the way
// the client library's describe writes them, and a statement on a connection opened through the
// test client library (for the calls that need a transaction: blob parameters, stored blobs).

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/AttachTestSupport.h"
#include "access/Factories.h"
#include "access/connection/IscConnection.h"
#include "access/statements/IscStatement.h"
#include "access/statements/Sqlda.h"
#include "tests/testclient/TestClientControl.h"

namespace sqldatest {

inline void copyName(char* target, short* length, const char* name)
{
    std::string text = name ? name : "";
    if (text.size() > 31)
        text.resize(31);
    memset(target, 0, 32);
    memcpy(target, text.data(), text.size());
    *length = static_cast<short>(text.size());
}

// Writes the columns as a describe does: sqld first, then the XSQLVARs that fit. When they do
// not fit, checkOverflow enlarges the area and they are written again.
inline void describe(MorvexLibrary::Sqlda& sqlda, const std::vector<TcColumn>& columns)
{
    XSQLDA* area = sqlda;
    area->sqld = static_cast<short>(columns.size());
    if (sqlda.checkOverflow()) {
        area = sqlda;
        area->sqld = static_cast<short>(columns.size());
    }
    int fitting = area->sqld < area->sqln ? area->sqld : area->sqln;
    for (int n = 0; n < fitting; ++n) {
        XSQLVAR& var = area->sqlvar[n];
        const TcColumn& column = columns[n];
        var.sqltype = column.sqltype;
        var.sqlscale = column.sqlscale;
        var.sqlsubtype = column.sqlsubtype;
        var.sqllen = column.sqllen;
        copyName(var.sqlname, &var.sqlname_length, column.sqlname);
        copyName(var.relname, &var.relname_length, column.relname);
        copyName(var.ownname, &var.ownname_length, column.ownname);
        copyName(var.aliasname, &var.aliasname_length,
                 column.aliasname ? column.aliasname : column.sqlname);
    }
}

inline TcColumn column(short type, short scale, short subtype, short length,
                       const char* name = "C", const char* alias = nullptr)
{
    return TcColumn{type, scale, subtype, length, name, "T", "SYSDBA", alias};
}

// An IscStatement on a connection attached through the test client library.
class StatementFixture : public ::testing::Test {
protected:
    testclient::TestClientReset reset{attachtest::client()};
    MorvexLibrary::IscConnection* connection = nullptr;
    MorvexLibrary::IscStatement* statement = nullptr;

    void SetUp() override
    {
        connection = static_cast<MorvexLibrary::IscConnection*>(createConnection());
        attachtest::Props props({{"user", "SYSDBA"}});
        connection->openDatabase("/data/ref.db", props);
        statement = static_cast<MorvexLibrary::IscStatement*>(connection->createStatement());
    }
    void TearDown() override
    {
        if (statement)
            statement->release();
        if (connection)
            connection->release();
    }
};

}  // namespace sqldatest
