// Fetching 1,000,000 rows of 10 mixed columns from the test client library: through
// ResultSet::next (the value path of the server access layer) and through bare isc_dsql_fetch
// calls on the same library and data. BM_FetchRatio runs both passes in one iteration and
// reports both rates and their ratio.
//
// The test client library is found through the environment variable DURODE_TEST_CLIENT, else
// as tests/libtestclient.so next to the bench directory of the build.

#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "tests/testclient/TestClientControl.h"
#include "access/Factories.h"
#include "access/connection/IscConnection.h"
#include "access/base/Parameters.h"
#include "access/base/SQLError.h"
#include "access/statements/IscResultSet.h"
#include "access/statements/IscStatement.h"

using MorvexLibrary::IscConnection;
using MorvexLibrary::IscStatement;
using MorvexLibrary::Parameters;
using MorvexLibrary::ResultSet;

namespace {

constexpr long long rowCount = 1000000;
const char benchSql[] = "select * from bench";

std::string clientPath()
{
    if (const char* path = getenv("DURODE_TEST_CLIENT"))
        return path;
    char exe[PATH_MAX] = {};
    ssize_t length = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    std::string dir = length > 0 ? std::string(exe, static_cast<size_t>(length)) : ".";
    dir = dir.substr(0, dir.find_last_of('/'));
    return dir + "/../tests/libtestclient.so";
}

testclient::TestClient& control()
{
    static testclient::TestClient client(clientPath().c_str());
    return client;
}

// The script: SMALLINT, INTEGER, BIGINT, NUMERIC(9,2), DOUBLE PRECISION, VARCHAR(20), DATE,
// TIMESTAMP, INTEGER, VARCHAR(10); four distinct rows repeated to a million. Logging is off.
void scriptRows()
{
    testclient::TestClient& client = control();
    client.tc_reset();
    client.tc_set_logging(0);
    testclient::StatementScript script(client, benchSql);
    script.column(ISC_SQL_SHORT + 1, 0, 0, 2, "S", "BENCH")
        .column(ISC_SQL_LONG + 1, 0, 0, 4, "I", "BENCH")
        .column(ISC_SQL_INT64 + 1, 0, 0, 8, "B", "BENCH")
        .column(ISC_SQL_LONG + 1, -2, 1, 4, "N", "BENCH")
        .column(ISC_SQL_DOUBLE + 1, 0, 0, 8, "D", "BENCH")
        .column(ISC_SQL_VARYING + 1, 0, 0, 20, "V", "BENCH")
        .column(ISC_SQL_TYPE_DATE + 1, 0, 0, 4, "DT", "BENCH")
        .column(ISC_SQL_TIMESTAMP + 1, 0, 0, 8, "TS", "BENCH")
        .column(ISC_SQL_LONG + 1, 0, 0, 4, "I2", "BENCH")
        .column(ISC_SQL_VARYING + 1, 0, 0, 10, "V2", "BENCH");
    script.row({"1", "100", "9000000000", "12.34", "2.25", "hello", "2024-02-29",
                "2024-02-29 13:14:15", "7", "x"});
    script.row({"-2", "-200", "-1", "-0.01", "1e10", "a longer text here", "1858-11-17",
                "1858-11-17 00:00:01", "8", "yy"});
    script.row({"3", "300", "0", "0", "0", "", "2000-01-01", "2000-01-01 00:00:00", "9",
                "zzz"});
    script.row({nullptr, "400", nullptr, "99.99", nullptr, nullptr, nullptr, nullptr, "10",
                nullptr});
    script.repeat(rowCount);
}

// One open connection with a prepared statement.
class DriverSide {
public:
    DriverSide()
    {
        connection = static_cast<IscConnection*>(createConnection());
        Parameters* properties = new Parameters;
        properties->putValue("client", clientPath().c_str());
        properties->putValue("user", "SYSDBA");
        connection->openDatabase("/data/bench.db", properties);
        properties->release();
        statement = static_cast<IscStatement*>(connection->createStatement());
        statement->prepareStatement(benchSql);
    }
    ~DriverSide()
    {
        statement->release();
        connection->release();
    }

    // Executes and reads every row through ResultSet::next; returns the rows read.
    long long pass()
    {
        statement->execute();
        ResultSet* set = statement->getResultSet();
        long long rows = 0;
        while (set->next()) {
            benchmark::DoNotOptimize(set->getInt(2));
            ++rows;
        }
        set->release();
        return rows;
    }

    IscConnection* connection;
    IscStatement* statement;
};

// The same statement driven by hand through the client library's entry points.
class BareSide {
public:
    BareSide() : area(XSQLDA_LENGTH(10), 0)
    {
        testclient::TestClient& client = control();
        attach = client.entry<isc_attach_database_t>("isc_attach_database");
        start = client.entry<isc_start_transaction_t>("isc_start_transaction");
        allocate = client.entry<isc_dsql_allocate_statement_t>("isc_dsql_allocate_statement");
        prepare = client.entry<isc_dsql_prepare_t>("isc_dsql_prepare");
        execute = client.entry<isc_dsql_execute_t>("isc_dsql_execute");
        fetch = client.entry<isc_dsql_fetch_t>("isc_dsql_fetch");
        freeStatement = client.entry<isc_dsql_free_statement_t>("isc_dsql_free_statement");
        commit = client.entry<isc_commit_transaction_t>("isc_commit_transaction");
        detach = client.entry<isc_detach_database_t>("isc_detach_database");

        ISC_STATUS status[ISC_STATUS_LENGTH] = {};
        const char path[] = "/data/bench.db";
        check(attach(status, sizeof(path) - 1, path, &database, 0, nullptr));
        check(start(status, &transaction, 1, &database, 0, nullptr));
        check(allocate(status, &database, &statement));
        XSQLDA* sqlda = descriptor();
        sqlda->version = SQLDA_VERSION1;
        sqlda->sqln = 10;
        check(prepare(status, &transaction, &statement, 0, benchSql, 3, sqlda));
        // One buffer per column, each aligned to 8 bytes, and its indicator.
        buffers.resize(10);
        indicators.resize(10);
        for (int i = 0; i < sqlda->sqld && i < 10; ++i) {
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
        check(execute(status, &transaction, &statement, 3, nullptr));
        long long rows = 0;
        while (fetch(status, &statement, 3, descriptor()) == 0) {
            benchmark::DoNotOptimize(descriptor()->sqlvar[1].sqldata);
            ++rows;
        }
        freeStatement(status, &statement, DSQL_close);
        return rows;
    }

private:
    XSQLDA* descriptor() { return reinterpret_cast<XSQLDA*>(area.data()); }
    static void check(ISC_STATUS result)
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
    isc_dsql_execute_t execute;
    isc_dsql_fetch_t fetch;
    isc_dsql_free_statement_t freeStatement;
    isc_commit_transaction_t commit;
    isc_detach_database_t detach;
};

void BM_FetchResultSetNext(benchmark::State& state)
{
    scriptRows();
    DriverSide driver;
    long long rows = 0;
    for (auto _ : state) {
        if (driver.pass() != rowCount) {
            state.SkipWithError("the result set did not deliver every row");
            break;
        }
        rows += rowCount;
    }
    state.SetItemsProcessed(rows);
}
BENCHMARK(BM_FetchResultSetNext)->Unit(benchmark::kMillisecond);

void BM_FetchBareIsc(benchmark::State& state)
{
    scriptRows();
    BareSide bare;
    long long rows = 0;
    for (auto _ : state) {
        if (bare.pass() != rowCount) {
            state.SkipWithError("the fetch loop did not deliver every row");
            break;
        }
        rows += rowCount;
    }
    state.SetItemsProcessed(rows);
}
BENCHMARK(BM_FetchBareIsc)->Unit(benchmark::kMillisecond);

// Both passes over the same data in each iteration: rows a second of each and their ratio
// (how many times slower the result-set path is than the bare calls).
void BM_FetchRatio(benchmark::State& state)
{
    scriptRows();
    DriverSide driver;
    BareSide bare;
    double driverSeconds = 0;
    double bareSeconds = 0;
    long long driverRows = 0;
    long long bareRows = 0;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        Clock::time_point begin = Clock::now();
        driverRows += driver.pass();
        Clock::time_point middle = Clock::now();
        bareRows += bare.pass();
        Clock::time_point end = Clock::now();
        driverSeconds += std::chrono::duration<double>(middle - begin).count();
        bareSeconds += std::chrono::duration<double>(end - middle).count();
    }
    double driverRate = driverSeconds > 0 ? driverRows / driverSeconds : 0;
    double bareRate = bareSeconds > 0 ? bareRows / bareSeconds : 0;
    state.counters["next_rows_per_s"] = driverRate;
    state.counters["bare_rows_per_s"] = bareRate;
    state.counters["ratio_bare_to_next"] = driverRate > 0 ? bareRate / driverRate : 0;
}
BENCHMARK(BM_FetchRatio)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
