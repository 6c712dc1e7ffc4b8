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

constexpr int rowCount = 100000;
constexpr int parameterCount = 10;
const char benchSql[] = "insert into param_bench values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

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

// The parameters as the server describes them.
void scriptStatement()
{
    testclient::TestClient& client = control();
    client.tc_reset();
    client.tc_set_logging(0);
    testclient::StatementScript script(client, benchSql, TC_MATCH_EXACT, isc_info_sql_stmt_insert);
    script.param(ISC_SQL_LONG + 1, 0, 0, 4)
        .param(ISC_SQL_SHORT + 1, 0, 0, 2)
        .param(ISC_SQL_INT64 + 1, 0, 0, 8)
        .param(ISC_SQL_INT64 + 1, -4, 1, 8)
        .param(ISC_SQL_DOUBLE + 1, 0, 0, 8)
        .param(ISC_SQL_VARYING + 1, 0, 0, 32)
        .param(ISC_SQL_TEXT + 1, 0, 0, 8)
        .param(ISC_SQL_TYPE_DATE + 1, 0, 0, 4)
        .param(ISC_SQL_TIMESTAMP + 1, 0, 0, 8)
        .param(ISC_SQL_LONG + 1, 0, 0, 4)
        .counts(1, 0, 0, 0);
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

struct Driver {
    Driver()
    {
        library = dlopen(driverPath().c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!library)
            throw std::runtime_error(dlerror());
        resolve(allocHandle, "SQLAllocHandle");
        resolve(freeHandle, "SQLFreeHandle");
        resolve(setEnvAttr, "SQLSetEnvAttr");
        resolve(setConnectAttr, "SQLSetConnectAttr");
        resolve(driverConnect, "SQLDriverConnect");
        resolve(disconnect, "SQLDisconnect");
        resolve(prepare, "SQLPrepare");
        resolve(bindParameter, "SQLBindParameter");
        resolve(execute, "SQLExecute");
        resolve(setStmtAttr, "SQLSetStmtAttr");
        resolve(endTran, "SQLEndTran");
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
    decltype(&::SQLSetConnectAttr) setConnectAttr;
    decltype(&::SQLDriverConnect) driverConnect;
    decltype(&::SQLDisconnect) disconnect;
    decltype(&::SQLPrepare) prepare;
    decltype(&::SQLBindParameter) bindParameter;
    decltype(&::SQLExecute) execute;
    decltype(&::SQLSetStmtAttr) setStmtAttr;
    decltype(&::SQLEndTran) endTran;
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

class OdbcSide {
public:
    explicit OdbcSide(std::vector<Row>& rows) : rows(rows)
    {
        Driver& d = driver();
        check(d.allocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), "environment");
        check(d.setEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3),
                           0),
              "ODBC version");
        check(d.allocHandle(SQL_HANDLE_DBC, env, &dbc), "connection");
        std::string in = "DBNAME=/data/param_bench.db;UID=SYSDBA;CLIENT=" + clientPath();
        check(d.driverConnect(dbc, nullptr,
                              reinterpret_cast<SQLCHAR*>(const_cast<char*>(in.c_str())), SQL_NTS,
                              nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT),
              "connect");
        check(d.setConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT,
                               reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
              "autocommit");
        check(d.allocHandle(SQL_HANDLE_STMT, dbc, &stmt), "statement");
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
    ~OdbcSide()
    {
        Driver& d = driver();
        d.freeHandle(SQL_HANDLE_STMT, stmt);
        d.endTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT);
        d.disconnect(dbc);
        d.freeHandle(SQL_HANDLE_DBC, dbc);
        d.freeHandle(SQL_HANDLE_ENV, env);
    }

    // Every row once, `setSize` rows an execution; the rows the driver reported processed.
    long long pass(SQLULEN setSize)
    {
        Driver& d = driver();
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
        check(driver().bindParameter(stmt, number, SQL_PARAM_INPUT, cType, sqlType, 18, 4, value,
                                     bufferLength, cell),
              "bind");
    }

    std::vector<Row>& rows;
    SQLHENV env = SQL_NULL_HANDLE;
    SQLHDBC dbc = SQL_NULL_HANDLE;
    SQLHSTMT stmt = SQL_NULL_HANDLE;
    SQLLEN offset = 0;
    SQLULEN processed = 0;
};

// The same rows handed to isc_dsql_execute as the server's formats, made beforehand.
class BareSide {
public:
    BareSide() : area(XSQLDA_LENGTH(parameterCount), 0)
    {
        testclient::TestClient& client = control();
        attach = client.entry<isc_attach_database_t>("isc_attach_database");
        start = client.entry<isc_start_transaction_t>("isc_start_transaction");
        allocate = client.entry<isc_dsql_allocate_statement_t>("isc_dsql_allocate_statement");
        prepare = client.entry<isc_dsql_prepare_t>("isc_dsql_prepare");
        describeBind = client.entry<isc_dsql_describe_bind_t>("isc_dsql_describe_bind");
        executeCall = client.entry<isc_dsql_execute_t>("isc_dsql_execute");
        freeStatement = client.entry<isc_dsql_free_statement_t>("isc_dsql_free_statement");
        commit = client.entry<isc_commit_transaction_t>("isc_commit_transaction");
        commitRetaining = client.entry<isc_commit_retaining_t>("isc_commit_retaining");
        detach = client.entry<isc_detach_database_t>("isc_detach_database");

        ISC_STATUS status[ISC_STATUS_LENGTH] = {};
        const char path[] = "/data/param_bench_bare.db";
        succeed(attach(status, sizeof(path) - 1, path, &database, 0, nullptr));
        succeed(start(status, &transaction, 1, &database, 0, nullptr));
        succeed(allocate(status, &database, &statement));
        succeed(prepare(status, &transaction, &statement, 0, benchSql, 3, nullptr));
        XSQLDA* sqlda = descriptor();
        sqlda->version = SQLDA_VERSION1;
        sqlda->sqln = parameterCount;
        succeed(describeBind(status, &statement, 3, sqlda));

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
        XSQLDA* sqlda = descriptor();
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
            succeed(executeCall(status, &transaction, &statement, 3, sqlda));
            ++rows;
        }
        succeed(commitRetaining(status, &transaction));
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

    XSQLDA* descriptor() { return reinterpret_cast<XSQLDA*>(area.data()); }
    static void succeed(ISC_STATUS result)
    {
        if (result)
            throw std::runtime_error("client library call failed");
    }

    std::vector<char> area;
    std::vector<Values> values;
    isc_db_handle database = 0;
    isc_tr_handle transaction = 0;
    isc_stmt_handle statement = 0;
    isc_attach_database_t attach;
    isc_start_transaction_t start;
    isc_dsql_allocate_statement_t allocate;
    isc_dsql_prepare_t prepare;
    isc_dsql_describe_bind_t describeBind;
    isc_dsql_execute_t executeCall;
    isc_dsql_free_statement_t freeStatement;
    isc_commit_transaction_t commit;
    isc_commit_retaining_t commitRetaining;
    isc_detach_database_t detach;
};

// Each iteration: the driver's pass at the set size, then the bare pass, timed apart.
void runSetSize(benchmark::State& state, SQLULEN setSize)
{
    scriptStatement();
    using Clock = std::chrono::steady_clock;
    double driverSeconds = 0;
    double bareSeconds = 0;
    long long driverRows = 0;
    long long bareRows = 0;
    try {
        std::vector<Row> rows = applicationRows();
        OdbcSide odbc(rows);
        BareSide bare;
        for (auto _ : state) {
            Clock::time_point begin = Clock::now();
            long long done = odbc.pass(setSize);
            Clock::time_point middle = Clock::now();
            long long bareDone = bare.pass();
            Clock::time_point end = Clock::now();
            if (done != rowCount || bareDone != rowCount) {
                state.SkipWithError("a pass did not send every row");
                return;
            }
            driverRows += done;
            bareRows += bareDone;
            driverSeconds += std::chrono::duration<double>(middle - begin).count();
            bareSeconds += std::chrono::duration<double>(end - middle).count();
        }
    } catch (const std::exception& failure) {
        state.SkipWithError(failure.what());
        return;
    }
    state.counters["rows_per_s"] = driverSeconds > 0 ? driverRows / driverSeconds : 0;
    state.counters["bare_rows_per_s"] = bareSeconds > 0 ? bareRows / bareSeconds : 0;
    state.counters["driver_us_per_row"] =
        driverRows > 0 ? (driverSeconds - bareSeconds) / static_cast<double>(driverRows) * 1e6 : 0;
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
