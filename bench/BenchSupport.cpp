/*
 * Gives the benchmarks two routes to one test client library: through the driver's ODBC functions
 * and straight through the isc_* calls. Both name the library through clientPath(), so scripts set
 * through control() apply to either route. The function tables are filled on first use, and the
 * connection classes call through them. Setup calls throw on failure, while the destructors ignore
 * results.
 */
#include "bench/BenchSupport.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <cstdlib>
#include <stdexcept>

namespace bench {

namespace {

// F is deduced from the member being filled, so the cast takes its declared signature. dlsym
// checks only the name, so each call must pair name and member correctly.
template <typename F>
void resolve(void* library, F& function, const char* name)
{
    function = reinterpret_cast<F>(dlsym(library, name));
    if (!function)
        throw std::runtime_error(std::string("missing ") + name);
}

}  // namespace

std::string buildDirectory()
{
    char exe[PATH_MAX] = {};
    // readlink writes no terminator, so the returned length bounds the string. /b/bench/prog gives
    // /b/bench/.. in the end; a failed call gives ".", which has no slash to cut at and becomes
    // "./..".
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

void require(bool ok, const char* what)
{
    if (!ok)
        throw std::runtime_error(what);
}

void check(SQLRETURN result, const char* what)
{
    require(SQL_SUCCEEDED(result), what);
}

void checkIsc(ISC_STATUS result, const char* what)
{
    require(result == 0, what);
}

namespace {

struct MixedColumn {
    short sqltype;
    short sqlscale;
    short sqlsubtype;
    short sqllen;
    const char* name;
};

// The + 1 sets the low bit of the type code, which marks the column nullable. Scale -4 means the
// integer holds the value times 10,000: 12345.6789 is 123456789. A VARYING length leaves out the
// two-byte length prefix.
const MixedColumn mixedColumns[mixedColumnCount] = {
    {ISC_SQL_LONG + 1, 0, 0, 4, "I"},      {ISC_SQL_SHORT + 1, 0, 0, 2, "S"},
    {ISC_SQL_INT64 + 1, 0, 0, 8, "B"},     {ISC_SQL_INT64 + 1, -4, 1, 8, "N"},
    {ISC_SQL_DOUBLE + 1, 0, 0, 8, "D"},    {ISC_SQL_VARYING + 1, 0, 0, 32, "V"},
    {ISC_SQL_TEXT + 1, 0, 0, 8, "C"},      {ISC_SQL_TYPE_DATE + 1, 0, 0, 4, "DT"},
    {ISC_SQL_TIMESTAMP + 1, 0, 0, 8, "TS"}, {ISC_SQL_LONG + 1, 0, 0, 4, "I2"}};

}  // namespace

void addMixedColumns(testclient::StatementScript& script, const char* table)
{
    for (const MixedColumn& c : mixedColumns)
        script.column(c.sqltype, c.sqlscale, c.sqlsubtype, c.sqllen, c.name, table);
}

// Walks the same table as the columns, so parameter n matches column n in type, scale and length.
void addMixedParameters(testclient::StatementScript& script)
{
    for (const MixedColumn& c : mixedColumns)
        script.param(c.sqltype, c.sqlscale, c.sqlsubtype, c.sqllen);
}

DriverCalls::DriverCalls()
{
    // RTLD_LOCAL keeps the driver's SQL* names from resolving symbols of libraries loaded later.
    // The destructor does not close the handle, so the pointers outlive this object.
    library = dlopen(driverPath().c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library)
        throw std::runtime_error(dlerror());
    resolve(library, allocHandle, "SQLAllocHandle");
    resolve(library, freeHandle, "SQLFreeHandle");
    resolve(library, setEnvAttr, "SQLSetEnvAttr");
    resolve(library, setConnectAttr, "SQLSetConnectAttr");
    resolve(library, driverConnect, "SQLDriverConnect");
    resolve(library, disconnect, "SQLDisconnect");
    resolve(library, execDirect, "SQLExecDirect");
    resolve(library, prepare, "SQLPrepare");
    resolve(library, bindParameter, "SQLBindParameter");
    resolve(library, execute, "SQLExecute");
    resolve(library, bindCol, "SQLBindCol");
    resolve(library, fetch, "SQLFetch");
    resolve(library, getData, "SQLGetData");
    resolve(library, setStmtAttr, "SQLSetStmtAttr");
    resolve(library, freeStmt, "SQLFreeStmt");
    resolve(library, closeCursor, "SQLCloseCursor");
    resolve(library, endTran, "SQLEndTran");
}

DriverCalls& driverCalls()
{
    static DriverCalls instance;
    return instance;
}

OdbcConnection::OdbcConnection(const std::string& database, bool autocommit)
    : autocommit(autocommit)
{
    DriverCalls& d = driverCalls();
    check(d.allocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), "environment");
    // ODBC requires the version to be set on the environment before a connection handle is
    // allocated from it.
    check(d.setEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
          "ODBC version");
    check(d.allocHandle(SQL_HANDLE_DBC, env, &dbc), "connection");
    std::string in = "DBNAME=" + database + ";UID=SYSDBA;CLIENT=" + clientPath();
    check(d.driverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(in.c_str())),
                          SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT),
          "connect");
    if (!autocommit)
        check(d.setConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT,
                               reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
              "autocommit");
    check(d.allocHandle(SQL_HANDLE_STMT, dbc, &stmt), "statement");
}

// Handles are freed child first. With autocommit off the commit must precede SQLDisconnect, which
// fails while a transaction is open.
OdbcConnection::~OdbcConnection()
{
    DriverCalls& d = driverCalls();
    d.freeHandle(SQL_HANDLE_STMT, stmt);
    if (!autocommit)
        d.endTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT);
    d.disconnect(dbc);
    d.freeHandle(SQL_HANDLE_DBC, dbc);
    d.freeHandle(SQL_HANDLE_ENV, env);
}

ClientCalls::ClientCalls()
{
    testclient::TestClient& client = control();
    attach = client.entry<isc_attach_database_t>("isc_attach_database");
    start = client.entry<isc_start_transaction_t>("isc_start_transaction");
    allocate = client.entry<isc_dsql_allocate_statement_t>("isc_dsql_allocate_statement");
    prepare = client.entry<isc_dsql_prepare_t>("isc_dsql_prepare");
    describeBind = client.entry<isc_dsql_describe_bind_t>("isc_dsql_describe_bind");
    execute = client.entry<isc_dsql_execute_t>("isc_dsql_execute");
    fetch = client.entry<isc_dsql_fetch_t>("isc_dsql_fetch");
    freeStatement = client.entry<isc_dsql_free_statement_t>("isc_dsql_free_statement");
    openBlob = client.entry<isc_open_blob2_t>("isc_open_blob2");
    getSegment = client.entry<isc_get_segment_t>("isc_get_segment");
    closeBlob = client.entry<isc_close_blob_t>("isc_close_blob");
    commitRetaining = client.entry<isc_commit_retaining_t>("isc_commit_retaining");
    commit = client.entry<isc_commit_transaction_t>("isc_commit_transaction");
    detach = client.entry<isc_detach_database_t>("isc_detach_database");
}

ClientCalls& clientCalls()
{
    static ClientCalls instance;
    return instance;
}

BareAttachment::BareAttachment(const char* path)
{
    ClientCalls& c = clientCalls();
    ISC_STATUS status[ISC_STATUS_LENGTH] = {};
    checkIsc(c.attach(status, static_cast<short>(strlen(path)), path, &database, 0, nullptr),
             "attach");
    checkIsc(c.start(status, &transaction, 1, &database, 0, nullptr), "start");
}

// The transaction ends before the detach, which fails while one is still active.
BareAttachment::~BareAttachment()
{
    ClientCalls& c = clientCalls();
    ISC_STATUS status[ISC_STATUS_LENGTH] = {};
    c.commit(status, &transaction);
    c.detach(status, &database);
}

// The attachment member is open before this body runs, and it is closed only after the destructor
// body has dropped the statement.
BareStatement::BareStatement(const char* path, const char* sql, int variables,
                             bool describeOutput)
    : attachment(path), area(XSQLDA_LENGTH(variables), 0)
{
    ClientCalls& c = clientCalls();
    ISC_STATUS status[ISC_STATUS_LENGTH] = {};
    checkIsc(c.allocate(status, &attachment.database, &statement));
    XSQLDA* sqlda = descriptor();
    // The library reads version and sqln to learn the layout and how many entries it may fill. It
    // reports the real number in sqld, which can exceed sqln, so BareFetch bounds its loop by
    // both.
    sqlda->version = SQLDA_VERSION1;
    sqlda->sqln = static_cast<short>(variables);
    if (describeOutput) {
        checkIsc(c.prepare(status, &attachment.transaction, &statement, 0, sql, 3, sqlda));
    } else {
        checkIsc(c.prepare(status, &attachment.transaction, &statement, 0, sql, 3, nullptr));
        checkIsc(c.describeBind(status, &statement, 3, sqlda));
    }
}

BareStatement::~BareStatement()
{
    ISC_STATUS status[ISC_STATUS_LENGTH] = {};
    clientCalls().freeStatement(status, &statement, DSQL_drop);
}

BareFetch::BareFetch(const char* path, const char* sql, int columns, int watched)
    : prepared(path, sql, columns, true), watched(watched)
{
    XSQLDA* sqlda = prepared.descriptor();
    buffers.resize(static_cast<size_t>(columns));
    indicators.resize(static_cast<size_t>(columns));
    for (int i = 0; i < sqlda->sqld && i < columns; ++i) {
        XSQLVAR& var = sqlda->sqlvar[i];
        // Whole 8-byte words give the alignment; the 2 extra cover the rounding down and a
        // VARCHAR's length prefix. A sqllen of 20 gives 20 / 8 + 2 = 4 words, 32 bytes for at most
        // 22.
        buffers[static_cast<size_t>(i)].resize(static_cast<size_t>(var.sqllen) / 8 + 2);
        // The descriptor keeps raw pointers into buffers and indicators, so neither may be resized
        // after this loop.
        var.sqldata = reinterpret_cast<char*>(buffers[static_cast<size_t>(i)].data());
        var.sqlind = &indicators[static_cast<size_t>(i)];
    }
}

long long BareFetch::pass()
{
    ClientCalls& c = clientCalls();
    ISC_STATUS status[ISC_STATUS_LENGTH] = {};
    checkIsc(c.execute(status, &prepared.attachment.transaction, &prepared.statement, 3, nullptr));
    XSQLDA* sqlda = prepared.descriptor();
    long long rows = 0;
    // A nonzero status ends the loop, whether it is the end of the cursor (100) or an error, so
    // the caller has to compare the returned count with the rows expected.
    while (c.fetch(status, &prepared.statement, 3, sqlda) == 0) {
        benchmark::DoNotOptimize(sqlda->sqlvar[watched].sqldata);
        ++rows;
    }
    // DSQL_close ends the cursor but keeps the statement prepared, so the next pass can execute it
    // again.
    c.freeStatement(status, &prepared.statement, DSQL_close);
    return rows;
}

void reportRowRates(benchmark::State& state, long long driverRows, double driverSeconds,
                    long long bareRows, double bareSeconds)
{
    state.counters["rows_per_s"] = driverSeconds > 0 ? driverRows / driverSeconds : 0;
    state.counters["bare_rows_per_s"] = bareSeconds > 0 ? bareRows / bareSeconds : 0;
    // The bare time is subtracted unscaled, so both passes must have read equally many rows:
    // 1,000,000 rows in 2 s against 0.5 s give 1.5 microseconds. The result is negative if the
    // bare pass was slower.
    state.counters["driver_us_per_row"] =
        driverRows > 0 ? (driverSeconds - bareSeconds) / static_cast<double>(driverRows) * 1e6 : 0;
}

}  // namespace bench
