#pragma once

// Shared frame of the end-to-end tests: the ODBC configuration the driver manager reads (the
// built driver registered as "DuroDe" in a temporary ODBCSYSINI directory, and the data
// sources durode_a and durode_b on the test client library), the test client library itself,
// and the diagnostic records of a handle read through the driver manager.
//
// The driver manager reads its configuration path once per process, so the directory is made
// once, before the first ODBC call, and lives until the process ends. Every end-to-end source
// that writes the configuration writes the same one.

#include <sql.h>
#include <sqlext.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/OdbcTestSupport.h"
#include "tests/testclient/TestClientControl.h"

namespace endtoend {

class OdbcConfiguration {
public:
    static OdbcConfiguration& get()
    {
        static OdbcConfiguration configuration;
        return configuration;
    }

private:
    OdbcConfiguration()
    {
        std::ofstream(dir.file("odbcinst.ini")) << "[DuroDe]\n"
                                                   "Description = DuroDe test driver\n"
                                                   "Driver = " DURODE_DRIVER_PATH "\n";
        std::ofstream(dir.file("odbc.ini")) << "[durode_a]\n"
                                               "Driver = DuroDe\n"
                                               "Dbname = /data/a.db\n"
                                               "Client = " TEST_CLIENT_PATH "\n"
                                               "User = SYSDBA\n"
                                               "Role = CLERK\n"
                                               "\n"
                                               "[durode_b]\n"
                                               "Driver = DuroDe\n"
                                               "Dbname = /data/b.db\n"
                                               "Client = " TEST_CLIENT_PATH "\n"
                                               "User = SYSDBA\n";
        setenv("ODBCSYSINI", dir.path.c_str(), 1);
        setenv("ODBCINI", dir.file("odbc.ini").c_str(), 1);
    }

    odbctest::TemporaryDirectory dir;
};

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
