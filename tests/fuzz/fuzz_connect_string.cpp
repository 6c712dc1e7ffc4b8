// Arbitrary bytes as a connection string of SQLDriverConnect, as a browse string of
// SQLBrowseConnect (both with an out buffer whose size comes from the first byte), and as a
// scrambled password. Anything other than an answer (a crash, an overrun, undefined behaviour)
// is a fault. Inputs that name a data source or a file data source are skipped: they would read
// or write files of the machine.

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "odbc/handles/OdbcConnection.h"
#include "odbc/handles/OdbcEnv.h"
#include "odbc/handles/SecurityPassword.h"

using namespace TessaleoLibrary;

namespace {

class OfflineConnection : public OdbcConnection {
public:
    using OdbcConnection::OdbcConnection;
    SQLRETURN connect(const char*, const char*, const char*, const char*, const char*,
                      const char*) override
    {
        return SQL_SUCCESS;
    }
};

OdbcEnv& environment()
{
    static OdbcEnv* env = [] {
        setenv("ODBCSYSINI", "/nonexistent-durode-fuzz", 1);
        setenv("ODBCINI", "/nonexistent-durode-fuzz/odbc.ini", 1);
        return new OdbcEnv;
    }();
    return *env;
}

bool namesAFile(const uint8_t* data, size_t size)
{
    std::string lower(reinterpret_cast<const char*>(data), size);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.find("dsn") != std::string::npos;
}

void checkOut(const std::vector<SQLCHAR>& out, int size)
{
    // Everything past the stated length must be untouched.
    for (size_t n = static_cast<size_t>(size); n < out.size(); ++n)
        if (out[n] != 0xAB)
            abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || namesAFile(data, size))
        return 0;
    int outSize = data[0] % 64;
    const SQLCHAR* text = data + 1;
    int length = static_cast<int>(size - 1);
    std::vector<SQLCHAR> out(static_cast<size_t>(outSize) + 16, 0xAB);

    {
        OfflineConnection connection(&environment());
        SQLSMALLINT outLength = 0;
        connection.sqlDriverConnect(nullptr, text, length, out.data(), outSize, &outLength,
                                    SQL_DRIVER_NOPROMPT);
        checkOut(out, outSize);
    }
    {
        OfflineConnection connection(&environment());
        std::fill(out.begin(), out.end(), 0xAB);
        SQLSMALLINT outLength = 0;
        connection.sqlBrowseConnect(text, length, out.data(), outSize, &outLength);
        checkOut(out, outSize);
    }
    std::string form(reinterpret_cast<const char*>(text), static_cast<size_t>(length));
    JString password;
    if (CSecurityPassword::unscramble(form.c_str(), password)) {
        JString again = CSecurityPassword::scramble(password);
        if (std::strcmp(again, form.c_str()) != 0)
            abort();
    }
    return 0;
}
