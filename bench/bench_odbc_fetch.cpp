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

#include <dlfcn.h>
#include <sql.h>
#include <sqlext.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "tests/testclient/TestClientControl.h"

namespace {

constexpr long long rowCount = 1000000;
constexpr long long memorySampleRow = 100000;
constexpr int columnCount = 10;
const char benchSql[] = "select * from odbc_bench";

std::string buildDirectory()
{
    char exe[PATH_MAX] = {};
    ssize_t length = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    std::string dir = length > 0 ? std::string(exe, static_cast<size_t>(length)) : ".";
    dir = dir.substr(0, dir.find_last_of('/'));
    return dir + "/..";
}

std::string clientPath()
{
    if (const char* path = getenv("DURODE_TEST_CLIENT"))
        return path;
    return buildDirectory() + "/tests/libtestclient.so";
}

std::string driverPath()
{
    if (const char* path = getenv("DURODE_DRIVER"))
        return path;
    return buildDirectory() + "/libDuroDe.so";
}

testclient::TestClient& control()
{
    static testclient::TestClient client(clientPath().c_str());
    return client;
}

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
    script.column(ISC_SQL_LONG + 1, 0, 0, 4, "I", "ODBC_BENCH")
        .column(ISC_SQL_SHORT + 1, 0, 0, 2, "S", "ODBC_BENCH")
        .column(ISC_SQL_INT64 + 1, 0, 0, 8, "B", "ODBC_BENCH")
        .column(ISC_SQL_INT64 + 1, -4, 1, 8, "N", "ODBC_BENCH")
        .column(ISC_SQL_DOUBLE + 1, 0, 0, 8, "D", "ODBC_BENCH")
        .column(ISC_SQL_VARYING + 1, 0, 0, 32, "V", "ODBC_BENCH")
        .column(ISC_SQL_TEXT + 1, 0, 0, 8, "C", "ODBC_BENCH")
        .column(ISC_SQL_TYPE_DATE + 1, 0, 0, 4, "DT", "ODBC_BENCH")
        .column(ISC_SQL_TIMESTAMP + 1, 0, 0, 8, "TS", "ODBC_BENCH")
        .column(ISC_SQL_LONG + 1, 0, 0, 4, "I2", "ODBC_BENCH");
    script.row({"100", "1", "9000000000", "12345.6789", "2.25", "hello", "abc", "2024-02-29",
                "2024-02-29 13:14:15.1234", "7"});
    script.row({"-200", "-2", "-1", "-0.0001", "1e10", "a longer text of the row here",
                "abcdefgh", "1858-11-17", "1858-11-17 00:00:01", "8"});
    script.row({"300", "3", "0", "0", "0", "", "", "2000-01-01", "2000-01-01 00:00:00", "9"});
    script.row({"400", nullptr, nullptr, "99.99", nullptr, nullptr, nullptr, nullptr, nullptr,
                "10"});
    script.repeat(rowCount);
}

// The driver's entry points.
struct Driver {
    Driver()
    {
        library = dlopen(driverPath().c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!library)
            throw std::runtime_error(dlerror());
        resolve(allocHandle, "SQLAllocHandle");
        resolve(freeHandle, "SQLFreeHandle");
        resolve(setEnvAttr, "SQLSetEnvAttr");
        resolve(driverConnect, "SQLDriverConnect");
        resolve(disconnect, "SQLDisconnect");
        resolve(execDirect, "SQLExecDirect");
        resolve(bindCol, "SQLBindCol");
        resolve(fetch, "SQLFetch");
        resolve(getData, "SQLGetData");
        resolve(setStmtAttr, "SQLSetStmtAttr");
        resolve(freeStmt, "SQLFreeStmt");
        resolve(closeCursor, "SQLCloseCursor");
    }

    template <typename F>
    void resolve(F& function, const char* name)
    {
        function = reinterpret_cast<F>(dlsym(library, name));
        if (!function)
            throw std::runtime_error(std::string("missing ") + name);
    }

    void* library;
    decltype(&::SQLAllocHandle) allocHandle;
    decltype(&::SQLFreeHandle) freeHandle;
    decltype(&::SQLSetEnvAttr) setEnvAttr;
    decltype(&::SQLDriverConnect) driverConnect;
    decltype(&::SQLDisconnect) disconnect;
    decltype(&::SQLExecDirect) execDirect;
    decltype(&::SQLBindCol) bindCol;
    decltype(&::SQLFetch) fetch;
    decltype(&::SQLGetData) getData;
    decltype(&::SQLSetStmtAttr) setStmtAttr;
    decltype(&::SQLFreeStmt) freeStmt;
    decltype(&::SQLCloseCursor) closeCursor;
};

Driver& driver()
{
    static Driver instance;
    return instance;
}

void check(SQLRETURN result, const char* what)
{
    if (!SQL_SUCCEEDED(result))
        throw std::runtime_error(what);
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

// A connection and a statement through the driver's functions.
class OdbcSide {
public:
    OdbcSide()
    {
        Driver& d = driver();
        check(d.allocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), "environment");
        check(d.setEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3),
                           0),
              "ODBC version");
        check(d.allocHandle(SQL_HANDLE_DBC, env, &dbc), "connection");
        std::string in = "DBNAME=/data/odbc_bench.db;UID=SYSDBA;CLIENT=" + clientPath();
        SQLCHAR out[512];
        SQLSMALLINT outLength = 0;
        check(d.driverConnect(dbc, nullptr,
                              reinterpret_cast<SQLCHAR*>(const_cast<char*>(in.c_str())), SQL_NTS,
                              out, sizeof out, &outLength, SQL_DRIVER_NOPROMPT),
              "connect");
        check(d.allocHandle(SQL_HANDLE_STMT, dbc, &stmt), "statement");
    }
    ~OdbcSide()
    {
        Driver& d = driver();
        d.freeHandle(SQL_HANDLE_STMT, stmt);
        d.disconnect(dbc);
        d.freeHandle(SQL_HANDLE_DBC, dbc);
        d.freeHandle(SQL_HANDLE_ENV, env);
    }

    void execute()
    {
        check(driver().execDirect(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(benchSql)),
                                  SQL_NTS),
              "execute");
    }
    void close() { driver().closeCursor(stmt); }

    // Bound columns at rowset size 1: each row's values land in `values`.
    long long boundPass(bool asText, long& growth)
    {
        Driver& d = driver();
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
        Driver& d = driver();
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
        Driver& d = driver();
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

private:
    SQLHENV env = SQL_NULL_HANDLE;
    SQLHDBC dbc = SQL_NULL_HANDLE;
    SQLHSTMT stmt = SQL_NULL_HANDLE;
    alignas(8) char values[columnCount][textSize];
    SQLLEN indicators[columnCount];
    std::vector<std::vector<char>> arrays;
    std::vector<std::vector<SQLLEN>> arrayIndicators;
};

// The same statement driven through the client library's entry points.
class BareSide {
public:
    BareSide() : area(XSQLDA_LENGTH(columnCount), 0)
    {
        testclient::TestClient& client = control();
        attach = client.entry<isc_attach_database_t>("isc_attach_database");
        start = client.entry<isc_start_transaction_t>("isc_start_transaction");
        allocate = client.entry<isc_dsql_allocate_statement_t>("isc_dsql_allocate_statement");
        prepare = client.entry<isc_dsql_prepare_t>("isc_dsql_prepare");
        executeCall = client.entry<isc_dsql_execute_t>("isc_dsql_execute");
        fetch = client.entry<isc_dsql_fetch_t>("isc_dsql_fetch");
        freeStatement = client.entry<isc_dsql_free_statement_t>("isc_dsql_free_statement");
        commit = client.entry<isc_commit_transaction_t>("isc_commit_transaction");
        detach = client.entry<isc_detach_database_t>("isc_detach_database");

        ISC_STATUS status[ISC_STATUS_LENGTH] = {};
        const char path[] = "/data/odbc_bench_bare.db";
        succeed(attach(status, sizeof(path) - 1, path, &database, 0, nullptr));
        succeed(start(status, &transaction, 1, &database, 0, nullptr));
        succeed(allocate(status, &database, &statement));
        XSQLDA* sqlda = descriptor();
        sqlda->version = SQLDA_VERSION1;
        sqlda->sqln = columnCount;
        succeed(prepare(status, &transaction, &statement, 0, benchSql, 3, sqlda));
        buffers.resize(columnCount);
        indicators.resize(columnCount);
        for (int i = 0; i < sqlda->sqld && i < columnCount; ++i) {
            XSQLVAR& var = sqlda->sqlvar[i];
            buffers[static_cast<size_t>(i)].resize(static_cast<size_t>(var.sqllen) / 8 + 2);
            var.sqldata = reinterpret_cast<char*>(buffers[static_cast<size_t>(i)].data());
            var.sqlind = &indicators[static_cast<size_t>(i)];
        }
    }
    ~BareSide()
    {
        ISC_STATUS status[ISC_STATUS_LENGTH] = {};
        freeStatement(status, &statement, DSQL_drop);
        commit(status, &transaction);
        detach(status, &database);
    }

    long long pass()
    {
        ISC_STATUS status[ISC_STATUS_LENGTH] = {};
        succeed(executeCall(status, &transaction, &statement, 3, nullptr));
        long long rows = 0;
        while (fetch(status, &statement, 3, descriptor()) == 0) {
            benchmark::DoNotOptimize(descriptor()->sqlvar[0].sqldata);
            ++rows;
        }
        freeStatement(status, &statement, DSQL_close);
        return rows;
    }

private:
    XSQLDA* descriptor() { return reinterpret_cast<XSQLDA*>(area.data()); }
    static void succeed(ISC_STATUS result)
    {
        if (result)
            throw std::runtime_error("client library call failed");
    }

    std::vector<char> area;
    std::vector<std::vector<int64_t>> buffers;
    std::vector<short> indicators;
    isc_db_handle database = 0;
    isc_tr_handle transaction = 0;
    isc_stmt_handle statement = 0;
    isc_attach_database_t attach;
    isc_start_transaction_t start;
    isc_dsql_allocate_statement_t allocate;
    isc_dsql_prepare_t prepare;
    isc_dsql_execute_t executeCall;
    isc_dsql_fetch_t fetch;
    isc_dsql_free_statement_t freeStatement;
    isc_commit_transaction_t commit;
    isc_detach_database_t detach;
};

enum class Mode { Bound, Block, GetData, Text };

// Each iteration: the mode's pass, then the bare pass, timed apart.
void runMode(benchmark::State& state, Mode mode)
{
    scriptRows();
    using Clock = std::chrono::steady_clock;
    double modeSeconds = 0;
    double bareSeconds = 0;
    long long modeRows = 0;
    long long bareRows = 0;
    long growth = 0;
    try {
        OdbcSide odbc;
        BareSide bare;
        for (auto _ : state) {
            Clock::time_point begin = Clock::now();
            long long rows = 0;
            switch (mode) {
            case Mode::Bound:
                rows = odbc.boundPass(false, growth);
                break;
            case Mode::Block:
                rows = odbc.blockPass();
                break;
            case Mode::GetData:
                rows = odbc.getDataPass();
                break;
            case Mode::Text:
                rows = odbc.boundPass(true, growth);
                break;
            }
            Clock::time_point middle = Clock::now();
            long long bareCount = bare.pass();
            Clock::time_point end = Clock::now();
            if (rows != rowCount || bareCount != rowCount) {
                state.SkipWithError("a pass did not deliver every row");
                return;
            }
            modeRows += rows;
            bareRows += bareCount;
            modeSeconds += std::chrono::duration<double>(middle - begin).count();
            bareSeconds += std::chrono::duration<double>(end - middle).count();
        }
    } catch (const std::exception& failure) {
        state.SkipWithError(failure.what());
        return;
    }
    double modeRate = modeSeconds > 0 ? modeRows / modeSeconds : 0;
    double bareRate = bareSeconds > 0 ? bareRows / bareSeconds : 0;
    state.counters["rows_per_s"] = modeRate;
    state.counters["bare_rows_per_s"] = bareRate;
    state.counters["driver_us_per_row"] =
        modeRows > 0 ? (modeSeconds - bareSeconds) / static_cast<double>(modeRows) * 1e6 : 0;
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
