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

#include <stdexcept>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"

using bench::check;
using bench::ClientCalls;
using bench::clientCalls;
using bench::DriverCalls;
using bench::driverCalls;
using bench::require;

namespace {

constexpr int blobBytes = 10 * 1024 * 1024;
constexpr SQLLEN pieceBytes = 64 * 1024;
// The server's writers store blobs in segments of 16384 bytes.
constexpr int storedSegment = 16384;
const char blobSql[] = "select body from blob_bench";

// A 10 MB text blob in one row; its id.
ISC_QUAD scriptBlob()
{
    testclient::TestClient& client = bench::control();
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

// SQLGetData of the blob column in 64 KB pieces, through the driver.
class DriverReader {
public:
    DriverReader() : connection("/data/blob_bench.db"), stmt(connection.stmt),
                     piece(static_cast<size_t>(pieceBytes))
    {
    }

    // The bytes of the application's pieces.
    long long read(SQLSMALLINT cType)
    {
        DriverCalls& d = driverCalls();
        check(d.execDirect(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(blobSql)), SQL_NTS),
              "execute");
        check(d.fetch(stmt), "fetch");
        const SQLLEN unit = cType == SQL_C_WCHAR ? 2 : 1;
        long long delivered = 0;
        for (;;) {
            SQLLEN length = 0;
            SQLRETURN rc = d.getData(stmt, 1, cType, piece.data(), pieceBytes, &length);
            if (rc == SQL_NO_DATA)
                break;
            check(rc, "SQLGetData");
            SQLLEN room = pieceBytes - unit;
            room -= room % unit;
            delivered += rc == SQL_SUCCESS ? length : room;
            benchmark::DoNotOptimize(piece.data());
        }
        d.closeCursor(stmt);
        return delivered;
    }

private:
    bench::OdbcConnection connection;
    SQLHSTMT stmt;
    std::vector<char> piece;
};

// The same blob read with the client library's segment calls only.
class BareReader {
public:
    explicit BareReader(const ISC_QUAD& id)
        : attachment("/data/blob_bench_bare.db"), id(id), buffer(65535)
    {
    }

    long long read()
    {
        ClientCalls& c = clientCalls();
        ISC_STATUS status[ISC_STATUS_LENGTH] = {};
        isc_blob_handle blob = 0;
        ISC_QUAD blobId = id;
        bench::checkIsc(c.openBlob(status, &attachment.database, &attachment.transaction, &blob,
                                   &blobId, 0, nullptr),
                        "open");
        long long total = 0;
        for (;;) {
            unsigned short received = 0;
            ISC_STATUS result = c.getSegment(status, &blob, &received,
                                             static_cast<unsigned short>(buffer.size()),
                                             buffer.data());
            if (result == isc_segstr_eof)
                break;
            require(result == 0 || result == isc_segment, "get segment");
            total += received;
            benchmark::DoNotOptimize(buffer.data());
        }
        c.closeBlob(status, &blob);
        return total;
    }

private:
    bench::BareAttachment attachment;
    ISC_QUAD id;
    std::vector<char> buffer;
};

// Each iteration: the driver's read, then the bare read, timed apart.
void readBlob(benchmark::State& state, SQLSMALLINT cType)
{
    double driverSeconds = 0;
    double bareSeconds = 0;
    long long blobRead = 0;
    long long bareRead = 0;
    try {
        ISC_QUAD id = scriptBlob();
        DriverReader driver;
        BareReader bare(id);
        for (auto _ : state) {
            long long delivered = 0;
            long long bytes = 0;
            bench::timeApart(
                driverSeconds, bareSeconds, [&] { delivered = driver.read(cType); },
                [&] { bytes = bare.read(); });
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
