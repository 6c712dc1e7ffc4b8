// Fetching 1,000,000 rows of 10 mixed columns from the test client library: through
// ResultSet::next (the value path of the server access layer) and through bare isc_dsql_fetch
// calls on the same library and data. BM_FetchRatio runs both passes in one iteration and
// reports both rates and their ratio.
//
// The test client library is found through the environment variable DURODE_TEST_CLIENT, else
// as tests/libtestclient.so next to the bench directory of the build.

#include <memory>

#include "bench/BenchSupport.h"
#include "access/Factories.h"
#include "access/connection/IscConnection.h"
#include "access/base/Parameters.h"
#include "access/base/SQLError.h"
#include "access/statements/IscResultSet.h"
#include "access/statements/IscStatement.h"

using bench::BareFetch;
using bench::clientPath;
using bench::control;
using MorvexLibrary::IscConnection;
using MorvexLibrary::IscStatement;
using MorvexLibrary::Parameters;
using MorvexLibrary::ResultSet;

namespace {

constexpr long long rowCount = 1000000;
const char benchSql[] = "select * from bench";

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
BareFetch bareSide()
{
    return BareFetch("/data/bench.db", benchSql, 10, 1);
}

// Each iteration one pass of `side`, which must deliver every row.
template <typename Side>
void loopPasses(benchmark::State& state, Side& side, const char* shortfall)
{
    long long rows = 0;
    for (auto _ : state) {
        if (side.pass() != rowCount) {
            state.SkipWithError(shortfall);
            break;
        }
        rows += rowCount;
    }
    state.SetItemsProcessed(rows);
}

void BM_FetchResultSetNext(benchmark::State& state)
{
    scriptRows();
    DriverSide driver;
    loopPasses(state, driver, "the result set did not deliver every row");
}
BENCHMARK(BM_FetchResultSetNext)->Unit(benchmark::kMillisecond);

void BM_FetchBareIsc(benchmark::State& state)
{
    scriptRows();
    BareFetch bare = bareSide();
    loopPasses(state, bare, "the fetch loop did not deliver every row");
}
BENCHMARK(BM_FetchBareIsc)->Unit(benchmark::kMillisecond);

// Both passes over the same data in each iteration: rows a second of each and their ratio
// (how many times slower the result-set path is than the bare calls).
void BM_FetchRatio(benchmark::State& state)
{
    scriptRows();
    DriverSide driver;
    BareFetch bare = bareSide();
    double driverSeconds = 0;
    double bareSeconds = 0;
    long long driverRows = 0;
    long long bareRows = 0;
    for (auto _ : state) {
        bench::timeApart(
            driverSeconds, bareSeconds, [&] { driverRows += driver.pass(); },
            [&] { bareRows += bare.pass(); });
    }
    double driverRate = driverSeconds > 0 ? driverRows / driverSeconds : 0;
    double bareRate = bareSeconds > 0 ? bareRows / bareSeconds : 0;
    state.counters["next_rows_per_s"] = driverRate;
    state.counters["bare_rows_per_s"] = bareRate;
    state.counters["ratio_bare_to_next"] = driverRate > 0 ? bareRate / driverRate : 0;
}
BENCHMARK(BM_FetchRatio)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
