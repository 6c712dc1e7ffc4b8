// Fetching 1,000,000 rows of 10 mixed columns (integer, smallint, bigint, numeric(18,4), double
// precision, varchar(32), char(8), date, timestamp, integer) from the test client library
// through the driver's exported ODBC functions, as an application calls them (the driver
// library opened with dlopen, no driver manager in between), beside the bare isc_dsql_fetch
// loop over the same library and data in the same run.
//
// Modes: bound columns with their natural C types at rowset size 1; the same bound column-wise
// at rowset size 1000; SQLGetData of every cell with its natural C type; every column bound as
// SQL_C_CHAR. Each iteration runs the mode's pass and a bare pass; the counters give both rates,
// the driver's own time per row (mode minus bare) and how much the resident memory grew between
// the first 100,000 rows and the last row of the forward-only pass.
//
// The driver library is found through the environment variable DURODE_DRIVER, else as
// libDuroDe.so in the build directory; the test client library as bench_fetch.cpp finds it.

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"

using bench::check;
using bench::control;
using bench::DriverCalls;
using bench::driverCalls;

namespace {

constexpr long long rowCount = 1000000;
constexpr long long memorySampleRow = 100000;
constexpr int columnCount = bench::mixedColumnCount;
const char benchSql[] = "select * from odbc_bench";

// Resident memory in KB.
long residentKilobytes()
{
    long pages = 0;
    long resident = 0;
    if (FILE* statm = fopen("/proc/self/statm", "r")) {
        if (fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        fclose(statm);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Four distinct rows (one with NULLs) repeated to a million. Logging is off.
void scriptRows()
{
    testclient::TestClient& client = control();
    client.tc_reset();
    client.tc_set_logging(0);
    testclient::StatementScript script(client, benchSql);
    bench::addMixedColumns(script, "ODBC_BENCH");
    script.row({"100", "1", "9000000000", "12345.6789", "2.25", "hello", "abc", "2024-02-29",
                "2024-02-29 13:14:15.1234", "7"});
    script.row({"-200", "-2", "-1", "-0.0001", "1e10", "a longer text of the row here",
                "abcdefgh", "1858-11-17", "1858-11-17 00:00:01", "8"});
    script.row({"300", "3", "0", "0", "0", "", "", "2000-01-01", "2000-01-01 00:00:00", "9"});
    script.row({"400", nullptr, nullptr, "99.99", nullptr, nullptr, nullptr, nullptr, nullptr,
                "10"});
    script.repeat(rowCount);
}

// The natural C type and buffer size of each column.
struct ColumnBinding {
    SQLSMALLINT cType;
    SQLLEN size;
};

const ColumnBinding naturalTypes[columnCount] = {
    {SQL_C_SLONG, 4},          {SQL_C_SSHORT, 2},          {SQL_C_SBIGINT, 8},
    {SQL_C_NUMERIC, 19},       {SQL_C_DOUBLE, 8},          {SQL_C_CHAR, 33},
    {SQL_C_CHAR, 9},           {SQL_C_TYPE_DATE, 6},       {SQL_C_TYPE_TIMESTAMP, 16},
    {SQL_C_SLONG, 4}};

constexpr SQLLEN textSize = 40;

enum class Mode { Bound, Block, GetData, Text };

// A connection and a statement through the driver's functions.
class OdbcSide {
public:
    OdbcSide() : connection("/data/odbc_bench.db"), stmt(connection.stmt) {}

    void execute()
    {
        check(driverCalls().execDirect(
                  stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(benchSql)), SQL_NTS),
              "execute");
    }
    void close() { driverCalls().closeCursor(stmt); }

    // Bound columns at rowset size 1: each row's values land in `values`.
    long long boundPass(bool asText, long& growth)
    {
        DriverCalls& d = driverCalls();
        d.freeStmt(stmt, SQL_UNBIND);
        check(d.setStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(1), 0),
              "rowset size");
        for (int c = 0; c < columnCount; ++c) {
            SQLSMALLINT type = asText ? SQL_C_CHAR : naturalTypes[c].cType;
            SQLLEN size = asText ? textSize : naturalTypes[c].size;
            check(d.bindCol(stmt, static_cast<SQLUSMALLINT>(c + 1), type, values[c], size,
                            &indicators[c]),
                  "bind");
        }
        execute();
        long long rows = 0;
        long sampled = 0;
        SQLRETURN result;
        while ((result = d.fetch(stmt)) == SQL_SUCCESS || result == SQL_SUCCESS_WITH_INFO) {
            benchmark::DoNotOptimize(values[0]);
            if (++rows == memorySampleRow)
                sampled = residentKilobytes();
        }
        growth = residentKilobytes() - sampled;
        close();
        return rows;
    }

    // Bound column-wise at rowset size 1000.
    long long blockPass()
    {
        DriverCalls& d = driverCalls();
        constexpr SQLULEN rowset = 1000;
        d.freeStmt(stmt, SQL_UNBIND);
        arrays.assign(columnCount, std::vector<char>());
        arrayIndicators.assign(columnCount, std::vector<SQLLEN>(rowset));
        check(d.setStmtAttr(stmt, SQL_ATTR_ROW_BIND_TYPE,
                            reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN), 0),
              "bind type");
        check(d.setStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(rowset),
                            0),
              "rowset size");
        SQLULEN fetched = 0;
        check(d.setStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0), "rows fetched");
        for (int c = 0; c < columnCount; ++c) {
            arrays[c].resize(static_cast<size_t>(naturalTypes[c].size) * rowset);
            check(d.bindCol(stmt, static_cast<SQLUSMALLINT>(c + 1), naturalTypes[c].cType,
                            arrays[c].data(), naturalTypes[c].size, arrayIndicators[c].data()),
                  "bind");
        }
        execute();
        long long rows = 0;
        SQLRETURN result;
        while ((result = d.fetch(stmt)) == SQL_SUCCESS || result == SQL_SUCCESS_WITH_INFO) {
            benchmark::DoNotOptimize(arrays[0].data());
            rows += static_cast<long long>(fetched);
        }
        close();
        d.setStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0);
        d.setStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(1), 0);
        d.freeStmt(stmt, SQL_UNBIND);
        return rows;
    }

    // SQLGetData of every cell with its natural C type.
    long long getDataPass()
    {
        DriverCalls& d = driverCalls();
        d.freeStmt(stmt, SQL_UNBIND);
        execute();
        long long rows = 0;
        SQLRETURN result;
        while ((result = d.fetch(stmt)) == SQL_SUCCESS || result == SQL_SUCCESS_WITH_INFO) {
            for (int c = 0; c < columnCount; ++c)
                d.getData(stmt, static_cast<SQLUSMALLINT>(c + 1), naturalTypes[c].cType,
                          values[c], naturalTypes[c].size, &indicators[c]);
            benchmark::DoNotOptimize(values[0]);
            ++rows;
        }
        close();
        return rows;
    }

    // The mode's pass; the rows it delivered.
    long long pass(Mode mode, long& growth)
    {
        switch (mode) {
        case Mode::Bound:
            return boundPass(false, growth);
        case Mode::Block:
            return blockPass();
        case Mode::GetData:
            return getDataPass();
        case Mode::Text:
            return boundPass(true, growth);
        }
        return 0;
    }

private:
    bench::OdbcConnection connection;
    SQLHSTMT stmt;
    alignas(8) char values[columnCount][textSize];
    SQLLEN indicators[columnCount];
    std::vector<std::vector<char>> arrays;
    std::vector<std::vector<SQLLEN>> arrayIndicators;
};

// Each iteration: the mode's pass, then the bare pass, timed apart.
void runMode(benchmark::State& state, Mode mode)
{
    scriptRows();
    double modeSeconds = 0;
    double bareSeconds = 0;
    long long modeRows = 0;
    long long bareRows = 0;
    long growth = 0;
    try {
        OdbcSide odbc;
        // The same statement driven through the client library's entry points.
        bench::BareFetch bare("/data/odbc_bench_bare.db", benchSql, columnCount, 0);
        for (auto _ : state) {
            long long rows = 0;
            long long bareCount = 0;
            bench::timeApart(
                modeSeconds, bareSeconds, [&] { rows = odbc.pass(mode, growth); },
                [&] { bareCount = bare.pass(); });
            if (rows != rowCount || bareCount != rowCount) {
                state.SkipWithError("a pass did not deliver every row");
                return;
            }
            modeRows += rows;
            bareRows += bareCount;
        }
    } catch (const std::exception& failure) {
        state.SkipWithError(failure.what());
        return;
    }
    bench::reportRowRates(state, modeRows, modeSeconds, bareRows, bareSeconds);
    if (mode == Mode::Bound || mode == Mode::Text)
        state.counters["rss_growth_kb"] = static_cast<double>(growth);
}

void BM_OdbcFetchBound(benchmark::State& state)
{
    runMode(state, Mode::Bound);
}
BENCHMARK(BM_OdbcFetchBound)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OdbcFetchBlock1000(benchmark::State& state)
{
    runMode(state, Mode::Block);
}
BENCHMARK(BM_OdbcFetchBlock1000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OdbcFetchGetData(benchmark::State& state)
{
    runMode(state, Mode::GetData);
}
BENCHMARK(BM_OdbcFetchGetData)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OdbcFetchAsText(benchmark::State& state)
{
    runMode(state, Mode::Text);
}
BENCHMARK(BM_OdbcFetchAsText)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
