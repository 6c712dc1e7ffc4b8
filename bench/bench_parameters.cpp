// Inserting 100,000 rows of 10 parameters (integer, smallint, bigint, numeric(18,4), double
// precision, varchar(32), char(8), date, timestamp, integer) into the test client library
// through the driver's exported ODBC functions (the driver library opened with dlopen, no
// driver manager in between): a prepared INSERT run by SQLExecute with a parameter set size of 1
// (one execution a row, the bind offset moved to the row) and of 1000 (one execution per 1000
// rows), beside the bare isc_dsql_execute loop over the same library and values in the same
// run. The application's rows are structs bound row-wise, with natural C types for the numbers
// (an SQL_NUMERIC_STRUCT for the numeric) and text for the rest, the dates as ODBC escapes.
//
// The counters give both rates and the driver's own time per row (mode minus bare). Logging
// and parameter checking of the test client library are off; both sides run in one transaction
// a pass (autocommit off on the driver's side).
//
// The libraries are found as bench_odbc_fetch.cpp finds them (DURODE_DRIVER,
// DURODE_TEST_CLIENT, else the build directory).

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/BenchSupport.h"

using bench::check;
using bench::ClientCalls;
using bench::clientCalls;
using bench::control;
using bench::DriverCalls;
using bench::driverCalls;

namespace {

constexpr int rowCount = 100000;
constexpr int parameterCount = bench::mixedColumnCount;
const char benchSql[] = "insert into param_bench values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

// The parameters as the server describes them.
void scriptStatement()
{
    testclient::TestClient& client = control();
    client.tc_reset();
    client.tc_set_logging(0);
    testclient::StatementScript script(client, benchSql, TC_MATCH_EXACT, isc_info_sql_stmt_insert);
    bench::addMixedParameters(script);
    script.counts(1, 0, 0, 0);
}

// One application row, bound row-wise.
struct Row {
    SQLINTEGER id;
    SQLLEN idCell;
    SQLSMALLINT small;
    SQLLEN smallCell;
    SQLBIGINT big;
    SQLLEN bigCell;
    SQL_NUMERIC_STRUCT numeric;
    SQLLEN numericCell;
    double real;
    SQLLEN realCell;
    char name[33];
    SQLLEN nameCell;
    char code[9];
    SQLLEN codeCell;
    char date[20];
    SQLLEN dateCell;
    char stamp[40];
    SQLLEN stampCell;
    SQLINTEGER other;
    SQLLEN otherCell;
};

std::vector<Row> applicationRows()
{
    std::vector<Row> rows(rowCount);
    for (int r = 0; r < rowCount; ++r) {
        Row& row = rows[static_cast<size_t>(r)];
        std::memset(&row, 0, sizeof row);
        row.id = r;
        row.small = static_cast<SQLSMALLINT>(r % 30000);
        row.big = 9000000000LL + r;
        row.numeric.precision = 18;
        row.numeric.scale = 4;
        row.numeric.sign = 1;
        row.numeric.val[0] = static_cast<SQLCHAR>(r);
        row.numeric.val[1] = static_cast<SQLCHAR>(r >> 8);
        row.real = r / 4.0;
        snprintf(row.name, sizeof row.name, "name of row %d", r);
        row.nameCell = SQL_NTS;
        snprintf(row.code, sizeof row.code, "C%06d", r % 1000000);
        row.codeCell = SQL_NTS;
        snprintf(row.date, sizeof row.date, "{d '2024-02-%02d'}", 1 + r % 28);
        row.dateCell = SQL_NTS;
        snprintf(row.stamp, sizeof row.stamp, "{ts '2024-02-%02d 13:14:15.1234'}", 1 + r % 28);
        row.stampCell = SQL_NTS;
        row.other = -r;
    }
    return rows;
}

class OdbcSide {
public:
    explicit OdbcSide(std::vector<Row>& rows)
        : rows(rows), connection("/data/param_bench.db", false), dbc(connection.dbc),
          stmt(connection.stmt)
    {
        DriverCalls& d = driverCalls();
        check(d.prepare(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(benchSql)), SQL_NTS),
              "prepare");
        Row& first = rows[0];
        bind(1, SQL_C_SLONG, SQL_INTEGER, &first.id, 0, &first.idCell);
        bind(2, SQL_C_SSHORT, SQL_SMALLINT, &first.small, 0, &first.smallCell);
        bind(3, SQL_C_SBIGINT, SQL_BIGINT, &first.big, 0, &first.bigCell);
        bind(4, SQL_C_NUMERIC, SQL_NUMERIC, &first.numeric, sizeof first.numeric,
             &first.numericCell);
        bind(5, SQL_C_DOUBLE, SQL_DOUBLE, &first.real, 0, &first.realCell);
        bind(6, SQL_C_CHAR, SQL_VARCHAR, first.name, sizeof first.name, &first.nameCell);
        bind(7, SQL_C_CHAR, SQL_CHAR, first.code, sizeof first.code, &first.codeCell);
        bind(8, SQL_C_CHAR, SQL_TYPE_DATE, first.date, sizeof first.date, &first.dateCell);
        bind(9, SQL_C_CHAR, SQL_TYPE_TIMESTAMP, first.stamp, sizeof first.stamp, &first.stampCell);
        bind(10, SQL_C_SLONG, SQL_INTEGER, &first.other, 0, &first.otherCell);
        check(d.setStmtAttr(stmt, SQL_ATTR_PARAM_BIND_TYPE,
                            reinterpret_cast<SQLPOINTER>(sizeof(Row)), 0),
              "bind type");
        check(d.setStmtAttr(stmt, SQL_ATTR_PARAM_BIND_OFFSET_PTR, &offset, 0), "bind offset");
        check(d.setStmtAttr(stmt, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0), "processed");
    }

    // Every row once, `setSize` rows an execution; the rows the driver reported processed.
    long long pass(SQLULEN setSize)
    {
        DriverCalls& d = driverCalls();
        check(d.setStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(setSize),
                            0),
              "set size");
        long long done = 0;
        for (int r = 0; r < rowCount; r += static_cast<int>(setSize)) {
            offset = static_cast<SQLLEN>(r) * static_cast<SQLLEN>(sizeof(Row));
            processed = 0;
            check(d.execute(stmt), "execute");
            done += setSize > 1 ? static_cast<long long>(processed) : 1;
        }
        check(d.endTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT), "commit");
        return done;
    }

private:
    void bind(SQLUSMALLINT number, SQLSMALLINT cType, SQLSMALLINT sqlType, SQLPOINTER value,
              SQLLEN bufferLength, SQLLEN* cell)
    {
        check(driverCalls().bindParameter(stmt, number, SQL_PARAM_INPUT, cType, sqlType, 18, 4,
                                          value, bufferLength, cell),
              "bind");
    }

    std::vector<Row>& rows;
    bench::OdbcConnection connection;
    SQLHDBC dbc;
    SQLHSTMT stmt;
    SQLLEN offset = 0;
    SQLULEN processed = 0;
};

// The same rows handed to isc_dsql_execute as the server's formats, made beforehand.
class BareSide {
public:
    BareSide() : prepared("/data/param_bench_bare.db", benchSql, parameterCount, false)
    {
        // Server formats: the numbers as they are, the texts with their lengths, the dates as
        // day numbers and ten-thousandths of a second.
        values.resize(static_cast<size_t>(rowCount));
        for (int r = 0; r < rowCount; ++r) {
            Values& v = values[static_cast<size_t>(r)];
            std::memset(&v, 0, sizeof v);
            v.id = r;
            v.small = static_cast<int16_t>(r % 30000);
            v.big = 9000000000LL + r;
            v.numeric = r & 0xFFFF;
            v.real = r / 4.0;
            int length = snprintf(v.name + 2, sizeof v.name - 2, "name of row %d", r);
            uint16_t used = static_cast<uint16_t>(length);
            std::memcpy(v.name, &used, sizeof used);
            snprintf(v.code, sizeof v.code, "C%06d", r % 1000000);
            v.date = 60341 + r % 28;
            v.stamp[0] = v.date;
            v.stamp[1] = 476551234;
            v.other = -r;
        }
    }

    long long pass()
    {
        ClientCalls& c = clientCalls();
        ISC_STATUS status[ISC_STATUS_LENGTH] = {};
        XSQLDA* sqlda = prepared.descriptor();
        long long rows = 0;
        short indicators[parameterCount] = {};
        for (int i = 0; i < parameterCount; ++i)
            sqlda->sqlvar[i].sqlind = &indicators[i];
        for (Values& v : values) {
            char* cells[parameterCount] = {
                reinterpret_cast<char*>(&v.id),    reinterpret_cast<char*>(&v.small),
                reinterpret_cast<char*>(&v.big),   reinterpret_cast<char*>(&v.numeric),
                reinterpret_cast<char*>(&v.real),  v.name,
                v.code,                            reinterpret_cast<char*>(&v.date),
                reinterpret_cast<char*>(v.stamp),  reinterpret_cast<char*>(&v.other)};
            for (int i = 0; i < parameterCount; ++i)
                sqlda->sqlvar[i].sqldata = cells[i];
            bench::checkIsc(
                c.execute(status, &prepared.attachment.transaction, &prepared.statement, 3, sqlda));
            ++rows;
        }
        bench::checkIsc(c.commitRetaining(status, &prepared.attachment.transaction));
        return rows;
    }

private:
    struct Values {
        int32_t id;
        int16_t small;
        int64_t big;
        int64_t numeric;
        double real;
        char name[34];
        char code[8];
        int32_t date;
        int32_t stamp[2];
        int32_t other;
    };

    bench::BareStatement prepared;
    std::vector<Values> values;
};

// Each iteration: the driver's pass at the set size, then the bare pass, timed apart.
void runSetSize(benchmark::State& state, SQLULEN setSize)
{
    scriptStatement();
    double driverSeconds = 0;
    double bareSeconds = 0;
    long long driverRows = 0;
    long long bareRows = 0;
    try {
        std::vector<Row> rows = applicationRows();
        OdbcSide odbc(rows);
        BareSide bare;
        for (auto _ : state) {
            long long done = 0;
            long long bareDone = 0;
            bench::timeApart(
                driverSeconds, bareSeconds, [&] { done = odbc.pass(setSize); },
                [&] { bareDone = bare.pass(); });
            if (done != rowCount || bareDone != rowCount) {
                state.SkipWithError("a pass did not send every row");
                return;
            }
            driverRows += done;
            bareRows += bareDone;
        }
    } catch (const std::exception& failure) {
        state.SkipWithError(failure.what());
        return;
    }
    bench::reportRowRates(state, driverRows, driverSeconds, bareRows, bareSeconds);
}

void BM_InsertParameterSet1(benchmark::State& state)
{
    runSetSize(state, 1);
}
BENCHMARK(BM_InsertParameterSet1)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_InsertParameterSet1000(benchmark::State& state)
{
    runSetSize(state, 1000);
}
BENCHMARK(BM_InsertParameterSet1000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
