#pragma once

// Shared frame of the end-to-end tests: a connection string that names the built driver by its
// path (so no ODBC configuration is read), the test client library, and the diagnostic records
// of a handle read through the driver manager.

#include <sql.h>
#include <sqlext.h>

#include <string>
#include <vector>

#include "tests/testclient/TestClientControl.h"

namespace endtoend {

// A connection string of the built driver, named by its path (no configuration needed), on
// the test client library.
inline std::string driverConnectString(const char* database)
{
    return std::string("DRIVER=" DURODE_DRIVER_PATH ";Dbname=") + database +
           ";Client=" TEST_CLIENT_PATH ";UID=SYSDBA";
}

inline testclient::TestClient& client()
{
    static testclient::TestClient instance(TEST_CLIENT_PATH);
    return instance;
}

inline SQLCHAR* sqlText(const char* text)
{
    return reinterpret_cast<SQLCHAR*>(const_cast<char*>(text));
}

struct Diagnostic {
    std::string state;
    SQLINTEGER native;
    std::string message;
};

inline std::vector<Diagnostic> diagnostics(SQLSMALLINT type, SQLHANDLE handle)
{
    std::vector<Diagnostic> out;
    for (SQLSMALLINT number = 1;; ++number) {
        SQLCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLCHAR message[1024] = {};
        SQLSMALLINT length = 0;
        if (!SQL_SUCCEEDED(SQLGetDiagRec(type, handle, number, state, &native, message,
                                         sizeof message, &length)))
            return out;
        out.push_back({reinterpret_cast<char*>(state), native, reinterpret_cast<char*>(message)});
    }
}

inline std::string states(SQLSMALLINT type, SQLHANDLE handle)
{
    std::string out;
    for (const Diagnostic& record : diagnostics(type, handle))
        out += (out.empty() ? "" : " ") + record.state;
    return out;
}

}  // namespace endtoend
