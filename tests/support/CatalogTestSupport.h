#pragma once

// Shared helpers of the catalog tests: a connection on the test client library opened with the
// settings a test needs, catalog queries scripted by their exact text with the columns a real
// server describes for them, stored catalog rows rendered as texts for whole-table comparison,
// and the transaction checks every catalog shares.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/AttachTestSupport.h"
#include "access/Factories.h"
#include "access/connection/IscConnection.h"
#include "access/base/SQLError.h"
#include "tests/support/StatementTestSupport.h"
#include "tests/testclient/TestClientControl.h"
#include "access/catalog/IscDatabaseMetaData.h"
#include "access/catalog/IscMetaDataResultSet.h"
#include "access/statements/IscResultSet.h"
#include "access/statements/IscStatement.h"
#include "access/statements/Sqlda.h"

namespace catalogtest {

using attachtest::calls;
using attachtest::client;
using MorvexLibrary::IscConnection;
using MorvexLibrary::IscDatabaseMetaData;
using MorvexLibrary::IscResultSet;

// How a stored SQL NULL reads in rendered rows.
inline const std::string& null()
{
    static const std::string text = "<NULL>";
    return text;
}

using Row = std::vector<std::string>;
using Rows = std::vector<Row>;

// Described columns of catalog queries, in the formats of a real server with a UTF8
// connection: text columns carry character set 4 and four bytes per character.
inline TcColumn varcharColumn(const char* name, short characters)
{
    return TcColumn{ISC_SQL_VARYING + 1, 0, 4, static_cast<short>(characters * 4), name, "", "",
                    nullptr};
}
inline TcColumn charColumn(const char* name, short characters)
{
    return TcColumn{ISC_SQL_TEXT + 1, 0, 4, static_cast<short>(characters * 4), name, "", "",
                    nullptr};
}
// A column read straight from a system table (nullable, as system columns are).
inline TcColumn smallintColumn(const char* name, const char* relation = "")
{
    return TcColumn{ISC_SQL_SHORT + 1, 0, 0, 2, name, relation, *relation ? "SYSDBA" : "",
                    nullptr};
}
inline TcColumn integerColumn(const char* name, bool nullable = true)
{
    return TcColumn{static_cast<short>(ISC_SQL_LONG + (nullable ? 1 : 0)), 0, 0, 4, name, "", "",
                    nullptr};
}
// A text blob of the system tables (sub-type 1, character set 3 in the scale).
inline TcColumn textBlobColumn(const char* name, const char* relation)
{
    return TcColumn{ISC_SQL_BLOB + 1, 3, 1, 8, name, relation, "SYSDBA", nullptr};
}

// A system-table name as the server stores it: blank-padded to 31 characters.
inline std::string padded(const std::string& name, size_t width = 31)
{
    std::string text = name;
    if (text.size() < width)
        text.append(width - text.size(), ' ');
    return text;
}

// Rows of a catalog query in text form (tc_sql_add_row_text): a null entry is SQL NULL, a
// blob entry its content.
using TextRow = std::vector<const char*>;

// Scripts the query with exactly this text; rows in text form.
inline testclient::StatementScript scriptQuery(const std::string& sql,
                                               const std::vector<TcColumn>& columns,
                                               const std::vector<std::vector<std::string>>& rows,
                                               const std::vector<std::vector<bool>>& nulls = {})
{
    testclient::StatementScript script(client(), sql.c_str());
    for (const TcColumn& column : columns)
        script.column(column);
    for (size_t r = 0; r < rows.size(); ++r) {
        std::vector<const char*> values;
        for (size_t c = 0; c < rows[r].size(); ++c) {
            bool isNull = r < nulls.size() && c < nulls[r].size() && nulls[r][c];
            values.push_back(isNull ? nullptr : rows[r][c].c_str());
        }
        EXPECT_EQ(client().tc_sql_add_row_text(script.id(), values.data(),
                                               static_cast<int>(values.size())),
                  0);
    }
    return script;
}

// One stored column of the current row buffer as text: integers in decimal, texts as stored
// (CHAR with its padding), NULL as null().
inline std::string renderColumn(MorvexLibrary::Sqlda* sqlda, int index)
{
    XSQLVAR* var = sqlda->Var(index);
    if (var->sqlind && *var->sqlind == -1)
        return null();
    switch (var->sqltype & ~1) {
    case ISC_SQL_VARYING: {
        int length = 0;
        const char* text = sqlda->getVarying(index, length);
        return std::string(text, static_cast<size_t>(length));
    }
    case ISC_SQL_TEXT:
        return std::string(var->sqldata, strnlen(var->sqldata, static_cast<size_t>(var->sqllen)));
    case ISC_SQL_SHORT:
        return std::to_string(sqlda->getShort(index));
    case ISC_SQL_LONG:
        return std::to_string(sqlda->getInt(index));
    case ISC_SQL_INT64: {
        long long value;
        memcpy(&value, var->sqldata, sizeof value);
        return std::to_string(value);
    }
    default:
        return "<type " + std::to_string(var->sqltype) + ">";
    }
}

// Every stored row of a catalog result set, the shown columns only.
inline Rows storedRows(IscResultSet* set)
{
    Rows rows;
    MorvexLibrary::Sqlda* sqlda = set->sqlda;
    int count = sqlda->getCountRowsStaticCursor();
    for (int r = 0; r < count; ++r) {
        EXPECT_TRUE(sqlda->loadRowFromStaticCursor(r));
        Row row;
        for (int c = 1; c <= set->getColumnCount(); ++c)
            row.push_back(renderColumn(sqlda, c));
        rows.push_back(row);
    }
    return rows;
}

// Compares two tables cell by cell, naming the first difference of each row.
inline void expectRows(const Rows& actual, const Rows& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t r = 0; r < expected.size(); ++r) {
        ASSERT_EQ(actual[r].size(), expected[r].size()) << "row " << r;
        for (size_t c = 0; c < expected[r].size(); ++c)
            EXPECT_EQ(actual[r][c], expected[r][c]) << "row " << r << " column " << c + 1;
    }
}

// A test with a connection opened with chosen settings (SYSDBA by default).
class CatalogTest : public ::testing::Test {
protected:
    void TearDown() override { closeConnection(); }

    void open(std::vector<attachtest::Setting> settings = {})
    {
        closeConnection();
        bool hasUser = false;
        for (const attachtest::Setting& setting : settings)
            hasUser = hasUser || setting.first == "user";
        if (!hasUser)
            settings.emplace_back("user", "SYSDBA");
        connection = static_cast<IscConnection*>(createConnection());
        attachtest::Props props(settings);
        connection->openDatabase("/data/ref.db", props);
    }

    // A fresh test client library and a new connection.
    void restart(std::vector<attachtest::Setting> settings = {})
    {
        closeConnection();
        client().tc_reset();
        open(std::move(settings));
    }

    void closeConnection()
    {
        if (connection)
            connection->release();
        connection = nullptr;
    }

    IscDatabaseMetaData* metaData()
    {
        return static_cast<IscDatabaseMetaData*>(connection->getMetaData());
    }

    // The text of the last statement prepared.
    static std::string lastPreparedSql()
    {
        int count = calls("isc_dsql_prepare");
        if (count == 0)
            return std::string();
        return client().callString(client().tc_find_call("isc_dsql_prepare", count), 0);
    }

    // Log position where the catalog's work starts; later checks look only past it.
    static int logMark() { return calls(nullptr); }

    // The catalog's transaction, started after `mark`: read-only, read committed, no wait, and
    // committed (not rolled back) once the rows are stored.
    static void expectOwnTransactionCommitted(int mark)
    {
        int started = -1;
        for (int k = 1; k <= calls("isc_start_transaction"); ++k) {
            int index = client().tc_find_call("isc_start_transaction", k);
            if (index >= mark)
                started = started < 0 ? index : started;
        }
        ASSERT_GE(started, 0) << "the catalog started no transaction";
        std::vector<unsigned char> tpb = client().callBlock(started, 0);
        std::vector<unsigned char> expected = {isc_tpb_version3, isc_tpb_read, isc_tpb_nowait,
                                               isc_tpb_read_committed, isc_tpb_rec_version};
        EXPECT_EQ(tpb, expected);
        isc_tr_handle transaction = client().call(started).tr_out;
        bool committed = false;
        for (int k = 1; k <= calls("isc_commit_transaction"); ++k) {
            int index = client().tc_find_call("isc_commit_transaction", k);
            if (index > started && client().call(index).tr_in == transaction)
                committed = true;
        }
        for (int k = 1; k <= calls("isc_rollback_transaction"); ++k) {
            int index = client().tc_find_call("isc_rollback_transaction", k);
            EXPECT_FALSE(index > started && client().call(index).tr_in == transaction)
                << "the catalog's transaction was rolled back";
        }
        EXPECT_TRUE(committed) << "the catalog's transaction was not committed";
        EXPECT_NE(client().tc_handle_state(TC_TRANSACTION, transaction), TC_HANDLE_LIVE);
    }

    testclient::TestClientReset reset{client()};
    IscConnection* connection = nullptr;
};

// A catalog result set released at the end of the scope.
using CatalogHolder = stmttest::ResultSetHolder;

}  // namespace catalogtest
