#pragma once

// Shared helpers of the prepared-statement and ODBC-layer statement tests: statement scripts
// with named parameters, what the test client library saw of each parameter at execution (the
// XSQLVAR snapshot, and the stored blob behind a blob id), the segment lengths written, and the
// reference description of an INSERT's parameters.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "access/statements/StatementMetaData.h"
#include "tests/support/StatementTestSupport.h"

namespace paramtest {

using attachtest::Bytes;
using attachtest::callIndex;
using attachtest::calls;
using attachtest::client;

// A described parameter with the column it compares with.
inline TcColumn param(short type, short scale, short subtype, short length,
                      const char* name = "", const char* relname = "")
{
    return TcColumn{type, scale, subtype, length, name, relname, "", ""};
}

// A script for the exact text with these parameters (and no columns).
inline int scriptParams(const char* sql, const std::vector<TcColumn>& params, int type = 2)
{
    int script = client().tc_sql_script(sql, TC_MATCH_EXACT, type);
    EXPECT_GT(script, 0) << sql;
    for (const TcColumn& column : params)
        EXPECT_EQ(client().tc_sql_add_param(script, &column), 0) << sql;
    return script;
}

// One input XSQLVAR as the client library saw it at an execution.
struct SentParam {
    TcVar var{};
    Bytes data;

    bool isNull() const { return var.indicator == -1; }
    // The content of the stored blob whose id the parameter carried.
    std::string blob() const
    {
        EXPECT_EQ(data.size(), sizeof(ISC_QUAD));
        if (data.size() != sizeof(ISC_QUAD))
            return std::string();
        ISC_QUAD id;
        memcpy(&id, data.data(), sizeof id);
        return testclient::storedBlob(client(), id);
    }
    std::string text() const { return std::string(data.begin(), data.end()); }
};

// Parameter k (0-based) of the n-th isc_dsql_execute2 call (1-based; 0: the latest).
inline SentParam sentParam(int k, int execution = 0)
{
    SentParam sent;
    if (execution == 0)
        execution = calls("isc_dsql_execute2");
    int index = callIndex("isc_dsql_execute2", execution);
    if (index < 0)
        return sent;
    EXPECT_EQ(client().tc_call_var(index, k, &sent.var), 1) << "parameter " << k;
    int length = client().tc_call_var_data(index, k, nullptr, 0);
    if (length > 0) {
        sent.data.resize(static_cast<size_t>(length));
        client().tc_call_var_data(index, k, sent.data.data(), length);
    }
    return sent;
}

// The lengths of the isc_put_segment calls after the first `skipped`, in order.
inline std::vector<int> putSegmentLengths(int skipped = 0)
{
    std::vector<int> lengths;
    for (int k = skipped + 1; k <= calls("isc_put_segment"); ++k)
        lengths.push_back(
            static_cast<int>(client().tc_call_number(callIndex("isc_put_segment", k), 0)));
    return lengths;
}

// Segments of 16384 bytes while more remain, then the rest.
inline std::vector<int> serverSegments(int length)
{
    std::vector<int> lengths;
    for (; length > 16384; length -= 16384)
        lengths.push_back(16384);
    if (length > 0)
        lengths.push_back(length);
    return lengths;
}

inline Bytes bytesOf(const void* data, size_t length)
{
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    return Bytes(bytes, bytes + length);
}

inline std::string pattern(size_t length)
{
    std::string data(length, '\0');
    for (size_t i = 0; i < length; ++i)
        data[i] = static_cast<char>('a' + i % 23);
    return data;
}

// The describe_bind of a real server for
// insert into t (i_int, c_vchar, n_9_2, t_ts) values (?, ?, ?, ?), and the description the
// statement gives of those parameters.
constexpr const char* insertFour = "insert into t (i_int, c_vchar, n_9_2, t_ts) values (?, ?, ?, ?)";

inline std::vector<TcColumn> insertFourParams()
{
    return {param(496, 0, 0, 4), param(449, 0, 4, 80), param(497, -2, 1, 4), param(511, 0, 0, 8)};
}

inline void expectInsertFourDescription(MorvexLibrary::StatementMetaData* meta)
{
    ASSERT_EQ(meta->getColumnCount(), 4);
    struct Expected {
        int type, realType, precision, scale, displaySize;
        bool nullable;
        const char* typeName;
    };
    const Expected expected[] = {
        {4, 4, 10, 0, 11, false, "INTEGER"},
        {-9, -9, 20, 0, 20, true, "VARCHAR"},
        {2, 4, 9, 2, 11, true, "NUMERIC"},
        {93, 93, 24, 4, 24, true, "TIMESTAMP"},
    };
    for (int n = 1; n <= 4; ++n) {
        SCOPED_TRACE(n);
        const Expected& e = expected[n - 1];
        int realType = 0;
        EXPECT_EQ(meta->getColumnType(n, realType), e.type);
        EXPECT_EQ(realType, e.realType);
        EXPECT_EQ(meta->getPrecision(n), e.precision);
        EXPECT_EQ(meta->getScale(n), e.scale);
        EXPECT_EQ(meta->getColumnDisplaySize(n), e.displaySize);
        EXPECT_EQ(meta->isNullable(n), e.nullable);
        EXPECT_STREQ(meta->getColumnTypeName(n), e.typeName);
        EXPECT_STREQ(meta->getColumnName(n), "");
        EXPECT_EQ(meta->isBlobOrArray(n), 0);
    }
}

}  // namespace paramtest
