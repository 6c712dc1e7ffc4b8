// What the benchmark programs share: finding the driver and the test client library in the
// build, the driver's exported ODBC functions opened with dlopen (no driver manager in
// between), a connection through them, the client library's isc_* entry points and the bare
// loops over them, the ten mixed columns, and timing two passes apart.
//
// The driver library is found through the environment variable DURODE_DRIVER, else as
// libDuroDe.so in the build directory; the test client library through DURODE_TEST_CLIENT,
// else as tests/libtestclient.so in the build directory.

#pragma once

#include <sql.h>
#include <sqlext.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "tests/testclient/TestClientControl.h"

namespace bench {

std::string buildDirectory();
std::string clientPath();
std::string driverPath();

// The control functions of the test client library the driver loads.
testclient::TestClient& control();

// Throws `what` unless `ok`.
void require(bool ok, const char* what);
// Throws `what` unless the ODBC call succeeded.
void check(SQLRETURN result, const char* what);
// Throws unless the client library call returned 0.
void checkIsc(ISC_STATUS result, const char* what = "client library call failed");

// The ten mixed columns: integer, smallint, bigint, numeric(18,4), double precision,
// varchar(32), char(8), date, timestamp, integer.
constexpr int mixedColumnCount = 10;
void addMixedColumns(testclient::StatementScript& script, const char* table);
void addMixedParameters(testclient::StatementScript& script);

// The driver's entry points.
struct DriverCalls {
    DriverCalls();

    void* library;
    decltype(&::SQLAllocHandle) allocHandle;
    decltype(&::SQLFreeHandle) freeHandle;
    decltype(&::SQLSetEnvAttr) setEnvAttr;
    decltype(&::SQLSetConnectAttr) setConnectAttr;
    decltype(&::SQLDriverConnect) driverConnect;
    decltype(&::SQLDisconnect) disconnect;
    decltype(&::SQLExecDirect) execDirect;
    decltype(&::SQLPrepare) prepare;
    decltype(&::SQLBindParameter) bindParameter;
    decltype(&::SQLExecute) execute;
    decltype(&::SQLBindCol) bindCol;
    decltype(&::SQLFetch) fetch;
    decltype(&::SQLGetData) getData;
    decltype(&::SQLSetStmtAttr) setStmtAttr;
    decltype(&::SQLFreeStmt) freeStmt;
    decltype(&::SQLCloseCursor) closeCursor;
    decltype(&::SQLEndTran) endTran;
};
DriverCalls& driverCalls();

// An environment, a connection to `database` as SYSDBA over the test client library and one
// statement, through the driver's functions. With autocommit off, the transaction is committed
// before the disconnection.
class OdbcConnection {
public:
    explicit OdbcConnection(const std::string& database, bool autocommit = true);
    ~OdbcConnection();
    OdbcConnection(const OdbcConnection&) = delete;
    OdbcConnection& operator=(const OdbcConnection&) = delete;

    SQLHENV env = SQL_NULL_HANDLE;
    SQLHDBC dbc = SQL_NULL_HANDLE;
    SQLHSTMT stmt = SQL_NULL_HANDLE;

private:
    bool autocommit;
};

// The client library's entry points.
struct ClientCalls {
    ClientCalls();

    isc_attach_database_t attach;
    isc_start_transaction_t start;
    isc_dsql_allocate_statement_t allocate;
    isc_dsql_prepare_t prepare;
    isc_dsql_describe_bind_t describeBind;
    isc_dsql_execute_t execute;
    isc_dsql_fetch_t fetch;
    isc_dsql_free_statement_t freeStatement;
    isc_open_blob2_t openBlob;
    isc_get_segment_t getSegment;
    isc_close_blob_t closeBlob;
    isc_commit_retaining_t commitRetaining;
    isc_commit_transaction_t commit;
    isc_detach_database_t detach;
};
ClientCalls& clientCalls();

// An attachment to `path` with one transaction, through the client library's entry points;
// committed and detached at the end.
class BareAttachment {
public:
    explicit BareAttachment(const char* path);
    ~BareAttachment();
    BareAttachment(const BareAttachment&) = delete;
    BareAttachment& operator=(const BareAttachment&) = delete;

    isc_db_handle database = 0;
    isc_tr_handle transaction = 0;
};

// A statement prepared on its own attachment with a descriptor of `variables` entries: the
// select list described by the prepare (`describeOutput`), else the parameters described after
// it. Dropped at the end.
class BareStatement {
public:
    BareStatement(const char* path, const char* sql, int variables, bool describeOutput);
    ~BareStatement();
    BareStatement(const BareStatement&) = delete;
    BareStatement& operator=(const BareStatement&) = delete;

    XSQLDA* descriptor() { return reinterpret_cast<XSQLDA*>(area.data()); }

    BareAttachment attachment;
    isc_stmt_handle statement = 0;

private:
    std::vector<char> area;
};

// A select read through bare isc_dsql_fetch calls, one buffer per column, each aligned to 8
// bytes, and its indicator.
class BareFetch {
public:
    // `watched` is the column each row's value is kept alive from.
    BareFetch(const char* path, const char* sql, int columns, int watched);

    // Executes and fetches every row; returns the rows fetched.
    long long pass();

private:
    BareStatement prepared;
    int watched;
    std::vector<std::vector<int64_t>> buffers;
    std::vector<short> indicators;
};

// Runs `first` then `second`, adding the seconds each took.
template <typename First, typename Second>
void timeApart(double& firstSeconds, double& secondSeconds, First&& first, Second&& second)
{
    using Clock = std::chrono::steady_clock;
    Clock::time_point begin = Clock::now();
    first();
    Clock::time_point middle = Clock::now();
    second();
    Clock::time_point end = Clock::now();
    firstSeconds += std::chrono::duration<double>(middle - begin).count();
    secondSeconds += std::chrono::duration<double>(end - middle).count();
}

// The counters of a driver pass beside a bare pass: both rates in rows a second and the
// driver's own time per row in microseconds (driver minus bare).
void reportRowRates(benchmark::State& state, long long driverRows, double driverSeconds,
                    long long bareRows, double bareSeconds);

}  // namespace bench
