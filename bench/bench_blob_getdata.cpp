// Reading a 10 MB text blob column by SQLGetData in pieces of 64 KB, as narrow text
// (SQL_C_CHAR) and as wide text (SQL_C_WCHAR), through the driver's exported functions (the
// driver library opened with dlopen, no driver manager in between), beside a bare loop of
// isc_open_blob2 / isc_get_segment / isc_close_blob over the same blob of the same test client
// library in the same run. The counters give both rates in MB of blob per second and their
// ratio.
//
// The driver library is found through the environment variable DURODE_DRIVER, else as
// libDuroDe.so in the build directory; the test client library through DURODE_TEST_CLIENT,
// else as tests/libtestclient.so in the build directory.

#include <dlfcn.h>
#include <sql.h>
#include <sqlext.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "tests/testclient/TestClientControl.h"

namespace {

constexpr int blobBytes = 10 * 1024 * 1024;
constexpr SQLLEN pieceBytes = 64 * 1024;
// The server's writers store blobs in segments of 16384 bytes.
constexpr int storedSegment = 16384;
const char blobSql[] = "select body from blob_bench";

std::string buildDirectory()
{
    char exe[PATH_MAX] = {};
    ssize_t length = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    std::string dir = length > 0 ? std::string(exe, static_cast<size_t>(length)) : ".";
    return dir.substr(0, dir.find_last_of('/')) + "/..";
}

std::string clientLibrary()
{
    if (const char* path = getenv("DURODE_TEST_CLIENT"))
        return path;
    return buildDirectory() + "/tests/libtestclient.so";
}

std::string driverLibrary()
{
    if (const char* path = getenv("DURODE_DRIVER"))
        return path;
    return buildDirectory() + "/libDuroDe.so";
}

testclient::TestClient& testClient()
{
    static testclient::TestClient client(clientLibrary().c_str());
    return client;
}

void succeed(bool ok, const char* what)
{
    if (!ok)
        throw std::runtime_error(what);
}

// A 10 MB text blob in one row; its id.
ISC_QUAD scriptBlob()
{
    testclient::TestClient& client = testClient();
    client.tc_reset();
    client.tc_set_logging(0);
    std::string text(static_cast<size_t>(blobBytes), ' ');
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char>('a' + (i * 7 + i / 4096) % 26);
    ISC_QUAD id = testclient::storeBlob(client, text, storedSegment);
    testclient::StatementScript script(client, blobSql);
    script.column(ISC_SQL_BLOB + 1, 4, 1, 8, "BODY", "BLOB_BENCH");
    script.row(std::vector<TcValue>{{0, &id, static_cast<int>(sizeof id)}});
    return id;
}

struct DriverCalls {
    DriverCalls()
    {
        library = dlopen(driverLibrary().c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!library)
            throw std::runtime_error(dlerror());
        resolve(allocHandle, "SQLAllocHandle");
        resolve(freeHandle, "SQLFreeHandle");
        resolve(setEnvAttr, "SQLSetEnvAttr");
        resolve(driverConnect, "SQLDriverConnect");
        resolve(disconnect, "SQLDisconnect");
        resolve(execDirect, "SQLExecDirect");
        resolve(fetch, "SQLFetch");
        resolve(getData, "SQLGetData");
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
    decltype(&::SQLFetch) fetch;
    decltype(&::SQLGetData) getData;
    decltype(&::SQLCloseCursor) closeCursor;
};

DriverCalls& calls()
{
    static DriverCalls instance;
    return instance;
}

// SQLGetData of the blob column in 64 KB pieces, through the driver.
class DriverReader {
public:
    DriverReader() : piece(static_cast<size_t>(pieceBytes))
    {
        DriverCalls& d = calls();
        succeed(SQL_SUCCEEDED(d.allocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)), "env");
        succeed(SQL_SUCCEEDED(d.setEnvAttr(env, SQL_ATTR_ODBC_VERSION,
                                           reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0)),
                "version");
        succeed(SQL_SUCCEEDED(d.allocHandle(SQL_HANDLE_DBC, env, &dbc)), "dbc");
        std::string in = "DBNAME=/data/blob_bench.db;UID=SYSDBA;CLIENT=" + clientLibrary();
        succeed(SQL_SUCCEEDED(d.driverConnect(
                    dbc, nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(in.c_str())),
                    SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT)),
                "connect");
        succeed(SQL_SUCCEEDED(d.allocHandle(SQL_HANDLE_STMT, dbc, &stmt)), "stmt");
    }
    ~DriverReader()
    {
        DriverCalls& d = calls();
        d.freeHandle(SQL_HANDLE_STMT, stmt);
        d.disconnect(dbc);
        d.freeHandle(SQL_HANDLE_DBC, dbc);
        d.freeHandle(SQL_HANDLE_ENV, env);
    }

    // The bytes of the application's pieces.
    long long read(SQLSMALLINT cType)
    {
        DriverCalls& d = calls();
        succeed(SQL_SUCCEEDED(d.execDirect(
                    stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(blobSql)), SQL_NTS)),
                "execute");
        succeed(SQL_SUCCEEDED(d.fetch(stmt)), "fetch");
        const SQLLEN unit = cType == SQL_C_WCHAR ? 2 : 1;
        long long delivered = 0;
        for (;;) {
            SQLLEN length = 0;
            SQLRETURN rc = d.getData(stmt, 1, cType, piece.data(), pieceBytes, &length);
            if (rc == SQL_NO_DATA)
                break;
            succeed(SQL_SUCCEEDED(rc), "SQLGetData");
            SQLLEN room = pieceBytes - unit;
            room -= room % unit;
            delivered += rc == SQL_SUCCESS ? length : room;
            benchmark::DoNotOptimize(piece.data());
        }
        d.closeCursor(stmt);
        return delivered;
    }

private:
    SQLHENV env = SQL_NULL_HANDLE;
    SQLHDBC dbc = SQL_NULL_HANDLE;
    SQLHSTMT stmt = SQL_NULL_HANDLE;
    std::vector<char> piece;
};

// The same blob read with the client library's segment calls only.
class BareReader {
public:
    explicit BareReader(const ISC_QUAD& id) : id(id), buffer(65535)
    {
        testclient::TestClient& client = testClient();
        attach = client.entry<isc_attach_database_t>("isc_attach_database");
        start = client.entry<isc_start_transaction_t>("isc_start_transaction");
        open = client.entry<isc_open_blob2_t>("isc_open_blob2");
        getSegment = client.entry<isc_get_segment_t>("isc_get_segment");
        close = client.entry<isc_close_blob_t>("isc_close_blob");
        commit = client.entry<isc_commit_transaction_t>("isc_commit_transaction");
        detach = client.entry<isc_detach_database_t>("isc_detach_database");
        ISC_STATUS status[ISC_STATUS_LENGTH] = {};
        const char path[] = "/data/blob_bench_bare.db";
        succeed(!attach(status, sizeof(path) - 1, path, &database, 0, nullptr), "attach");
        succeed(!start(status, &transaction, 1, &database, 0, nullptr), "start");
    }
    ~BareReader()
    {
        ISC_STATUS status[ISC_STATUS_LENGTH] = {};
        commit(status, &transaction);
        detach(status, &database);
    }

    long long read()
    {
        ISC_STATUS status[ISC_STATUS_LENGTH] = {};
        isc_blob_handle blob = 0;
        ISC_QUAD blobId = id;
        succeed(!open(status, &database, &transaction, &blob, &blobId, 0, nullptr), "open");
        long long total = 0;
        for (;;) {
            unsigned short received = 0;
            ISC_STATUS result = getSegment(status, &blob, &received,
                                           static_cast<unsigned short>(buffer.size()),
                                           buffer.data());
            if (result == isc_segstr_eof)
                break;
            succeed(result == 0 || result == isc_segment, "get segment");
            total += received;
            benchmark::DoNotOptimize(buffer.data());
        }
        close(status, &blob);
        return total;
    }

private:
    ISC_QUAD id;
    std::vector<char> buffer;
    isc_db_handle database = 0;
    isc_tr_handle transaction = 0;
    isc_attach_database_t attach;
    isc_start_transaction_t start;
    isc_open_blob2_t open;
    isc_get_segment_t getSegment;
    isc_close_blob_t close;
    isc_commit_transaction_t commit;
    isc_detach_database_t detach;
};

// Each iteration: the driver's read, then the bare read, timed apart.
void readBlob(benchmark::State& state, SQLSMALLINT cType)
{
    using Clock = std::chrono::steady_clock;
    double driverSeconds = 0;
    double bareSeconds = 0;
    long long blobRead = 0;
    long long bareRead = 0;
    try {
        ISC_QUAD id = scriptBlob();
        DriverReader driver;
        BareReader bare(id);
        for (auto _ : state) {
            Clock::time_point begin = Clock::now();
            long long delivered = driver.read(cType);
            Clock::time_point middle = Clock::now();
            long long bytes = bare.read();
            Clock::time_point end = Clock::now();
            driverSeconds += std::chrono::duration<double>(middle - begin).count();
            bareSeconds += std::chrono::duration<double>(end - middle).count();
            if (delivered != blobBytes * (cType == SQL_C_WCHAR ? 2 : 1) || bytes != blobBytes)
                throw std::runtime_error("the blob was not read whole");
            blobRead += blobBytes;
            bareRead += bytes;
        }
    } catch (const std::exception& failure) {
        state.SkipWithError(failure.what());
        return;
    }
    const double megabyte = 1024.0 * 1024.0;
    state.counters["driver_MBps"] = blobRead / megabyte / driverSeconds;
    state.counters["bare_MBps"] = bareRead / megabyte / bareSeconds;
    state.counters["bare_over_driver"] = (bareRead / bareSeconds) / (blobRead / driverSeconds);
}

void BM_GetDataBlobNarrow(benchmark::State& state)
{
    readBlob(state, SQL_C_CHAR);
}

void BM_GetDataBlobWide(benchmark::State& state)
{
    readBlob(state, SQL_C_WCHAR);
}

BENCHMARK(BM_GetDataBlobNarrow)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GetDataBlobWide)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
