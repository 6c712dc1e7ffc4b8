// SQLGetFunctions of the built driver library, loaded as the driver manager loads it: a function
// is answered supported only when the driver lists it and the library exports it.

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include <sql.h>
#include <sqlext.h>

namespace {

// The driver library with the few entry points the tests call, resolved by name.
class DriverLibrary {
public:
    DriverLibrary() : handle(dlopen(DURODE_DRIVER_PATH, RTLD_NOW | RTLD_LOCAL))
    {
        if (!handle)
            return;
        allocHandle = reinterpret_cast<decltype(allocHandle)>(dlsym(handle, "SQLAllocHandle"));
        freeHandle = reinterpret_cast<decltype(freeHandle)>(dlsym(handle, "SQLFreeHandle"));
        setEnvAttr = reinterpret_cast<decltype(setEnvAttr)>(dlsym(handle, "SQLSetEnvAttr"));
        getFunctions =
            reinterpret_cast<decltype(getFunctions)>(dlsym(handle, "SQLGetFunctions"));
    }
    ~DriverLibrary()
    {
        if (handle)
            dlclose(handle);
    }
    DriverLibrary(const DriverLibrary&) = delete;
    DriverLibrary& operator=(const DriverLibrary&) = delete;

    bool exports(const char* name) const { return dlsym(handle, name) != nullptr; }

    void* handle;
    SQLRETURN (*allocHandle)(SQLSMALLINT, SQLHANDLE, SQLHANDLE*) = nullptr;
    SQLRETURN (*freeHandle)(SQLSMALLINT, SQLHANDLE) = nullptr;
    SQLRETURN (*setEnvAttr)(SQLHENV, SQLINTEGER, SQLPOINTER, SQLINTEGER) = nullptr;
    SQLRETURN (*getFunctions)(SQLHDBC, SQLUSMALLINT, SQLUSMALLINT*) = nullptr;
};

// The identifiers the driver lists, as ranges: every ANSI function it has, the ODBC 2 statement
// options (46, 51), SQLParamOptions (64) and SQLBindParam (1002) among them.
std::set<int> listedFunctions()
{
    std::set<int> ids;
    auto range = [&ids](int first, int last) {
        for (int id = first; id <= last; ++id)
            ids.insert(id);
    };
    range(1, 24);
    range(40, 72);
    range(1001, 1012);
    range(1014, 1014);
    range(1016, 1021);
    return ids;
}

// The ODBC names of the identifiers (SQLColAttribute has its ODBC 2 name too).
const std::map<int, std::vector<const char*>>& functionNames()
{
    static const std::map<int, std::vector<const char*>> names = {
        {1, {"SQLAllocConnect"}}, {2, {"SQLAllocEnv"}}, {3, {"SQLAllocStmt"}},
        {4, {"SQLBindCol"}}, {5, {"SQLCancel"}}, {6, {"SQLColAttribute", "SQLColAttributes"}},
        {7, {"SQLConnect"}}, {8, {"SQLDescribeCol"}}, {9, {"SQLDisconnect"}},
        {10, {"SQLError"}}, {11, {"SQLExecDirect"}}, {12, {"SQLExecute"}}, {13, {"SQLFetch"}},
        {14, {"SQLFreeConnect"}}, {15, {"SQLFreeEnv"}}, {16, {"SQLFreeStmt"}},
        {17, {"SQLGetCursorName"}}, {18, {"SQLNumResultCols"}}, {19, {"SQLPrepare"}},
        {20, {"SQLRowCount"}}, {21, {"SQLSetCursorName"}}, {22, {"SQLSetParam"}},
        {23, {"SQLTransact"}}, {24, {"SQLBulkOperations"}}, {40, {"SQLColumns"}},
        {41, {"SQLDriverConnect"}}, {42, {"SQLGetConnectOption"}}, {43, {"SQLGetData"}},
        {44, {"SQLGetFunctions"}}, {45, {"SQLGetInfo"}}, {46, {"SQLGetStmtOption"}},
        {47, {"SQLGetTypeInfo"}}, {48, {"SQLParamData"}}, {49, {"SQLPutData"}},
        {50, {"SQLSetConnectOption"}}, {51, {"SQLSetStmtOption"}}, {52, {"SQLSpecialColumns"}},
        {53, {"SQLStatistics"}}, {54, {"SQLTables"}}, {55, {"SQLBrowseConnect"}},
        {56, {"SQLColumnPrivileges"}}, {57, {"SQLDataSources"}}, {58, {"SQLDescribeParam"}},
        {59, {"SQLExtendedFetch"}}, {60, {"SQLForeignKeys"}}, {61, {"SQLMoreResults"}},
        {62, {"SQLNativeSql"}}, {63, {"SQLNumParams"}}, {64, {"SQLParamOptions"}},
        {65, {"SQLPrimaryKeys"}}, {66, {"SQLProcedureColumns"}}, {67, {"SQLProcedures"}},
        {68, {"SQLSetPos"}}, {69, {"SQLSetScrollOptions"}}, {70, {"SQLTablePrivileges"}},
        {71, {"SQLDrivers"}}, {72, {"SQLBindParameter"}}, {1001, {"SQLAllocHandle"}},
        {1002, {"SQLBindParam"}}, {1003, {"SQLCloseCursor"}}, {1004, {"SQLCopyDesc"}},
        {1005, {"SQLEndTran"}}, {1006, {"SQLFreeHandle"}}, {1007, {"SQLGetConnectAttr"}},
        {1008, {"SQLGetDescField"}}, {1009, {"SQLGetDescRec"}}, {1010, {"SQLGetDiagField"}},
        {1011, {"SQLGetDiagRec"}}, {1012, {"SQLGetEnvAttr"}}, {1014, {"SQLGetStmtAttr"}},
        {1016, {"SQLSetConnectAttr"}}, {1017, {"SQLSetDescField"}},
        {1018, {"SQLSetDescRec"}}, {1019, {"SQLSetEnvAttr"}}, {1020, {"SQLSetStmtAttr"}},
        {1021, {"SQLFetchScroll"}},
    };
    return names;
}

class GetFunctionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(nullptr, driver.handle) << dlerror();
        ASSERT_NE(nullptr, driver.getFunctions);
        ASSERT_EQ(SQL_SUCCESS, driver.allocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env));
        ASSERT_EQ(SQL_SUCCESS,
                  driver.setEnvAttr(env, SQL_ATTR_ODBC_VERSION,
                                    reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0));
        ASSERT_EQ(SQL_SUCCESS, driver.allocHandle(SQL_HANDLE_DBC, env, &dbc));
    }
    void TearDown() override
    {
        if (dbc)
            driver.freeHandle(SQL_HANDLE_DBC, dbc);
        if (env)
            driver.freeHandle(SQL_HANDLE_ENV, env);
    }

    // What the driver must answer for an identifier: listed and exported.
    bool expected(int id) const
    {
        if (!listedFunctions().count(id))
            return false;
        for (const char* name : functionNames().at(id))
            if (driver.exports(name))
                return true;
        return false;
    }

    DriverLibrary driver;
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
};

}  // namespace

TEST_F(GetFunctionsTest, OnlyListedFunctionsThatTheLibraryExportsAreSupported)
{
    // SQL_API_ALL_FUNCTIONS: 100 flags, nothing after them.
    std::vector<SQLUSMALLINT> flags(120, 0xABAB);
    ASSERT_EQ(SQL_SUCCESS, driver.getFunctions(dbc, SQL_API_ALL_FUNCTIONS, flags.data()));
    for (int id = 0; id < 100; ++id)
        EXPECT_EQ(expected(id) ? SQL_TRUE : SQL_FALSE, flags[id]) << id;
    for (int i = 100; i < 120; ++i)
        EXPECT_EQ(0xABAB, flags[i]) << "written past the 100 flags at " << i;

    // SQL_API_ODBC3_ALL_FUNCTIONS: the 250-word bitmap, nothing after it.
    std::vector<SQLUSMALLINT> bitmap(260, 0xABAB);
    ASSERT_EQ(SQL_SUCCESS, driver.getFunctions(dbc, SQL_API_ODBC3_ALL_FUNCTIONS, bitmap.data()));
    for (int id = 0; id < 4000; ++id)
        EXPECT_EQ(expected(id), SQL_FUNC_EXISTS(bitmap.data(), id) == SQL_TRUE) << id;
    for (int i = 250; i < 260; ++i)
        EXPECT_EQ(0xABAB, bitmap[i]) << "written past the bitmap at " << i;

    // Single identifiers, below and beyond the bitmap: one word each.
    for (int id = 1; id <= 65535; ++id) {
        if (id == SQL_API_ODBC3_ALL_FUNCTIONS)
            continue;
        SQLUSMALLINT answer[2] = {0xABAB, 0xABAB};
        ASSERT_EQ(SQL_SUCCESS,
                  driver.getFunctions(dbc, static_cast<SQLUSMALLINT>(id), answer));
        ASSERT_EQ(expected(id) ? SQL_TRUE : SQL_FALSE, answer[0]) << id;
        ASSERT_EQ(0xABAB, answer[1]) << id;
    }
}

TEST_F(GetFunctionsTest, TheEdgeCasesNeedNoServer)
{
    // Exported and listed: supported, the statement-option functions and SQLBindParam too (a
    // driver manager then calls them rather than a substitute); identifiers beyond the bitmap
    // never.
    struct Case {
        SQLUSMALLINT id;
        bool exportedAndListed;
    } cases[] = {
        {SQL_API_SQLALLOCHANDLE, true},  {SQL_API_SQLGETINFO, true},
        {SQL_API_SQLDRIVERCONNECT, true}, {SQL_API_SQLGETSTMTOPTION, true},
        {SQL_API_SQLSETSTMTOPTION, true}, {SQL_API_SQLPARAMOPTIONS, true},
        {SQL_API_SQLBINDPARAM, true},    {3999, false},
        {4000, false},                   {65535, false},
    };
    for (const Case& c : cases) {
        SQLUSMALLINT answer = 0xABAB;
        EXPECT_EQ(SQL_SUCCESS, driver.getFunctions(dbc, c.id, &answer));
        EXPECT_EQ(c.exportedAndListed ? SQL_TRUE : SQL_FALSE, answer) << c.id;
    }
    // A function the library does not export is not claimed, listed or not.
    for (const char* name : {"SQLFetchScroll", "SQLPrepare", "SQLBindCol"}) {
        int id = 0;
        for (const auto& entry : functionNames())
            if (std::string(entry.second[0]) == name)
                id = entry.first;
        SQLUSMALLINT answer = 0xABAB;
        EXPECT_EQ(SQL_SUCCESS, driver.getFunctions(dbc, static_cast<SQLUSMALLINT>(id), &answer));
        EXPECT_EQ(driver.exports(name) ? SQL_TRUE : SQL_FALSE, answer) << name;
    }
    // A null output pointer is not written through.
    EXPECT_EQ(SQL_SUCCESS, driver.getFunctions(dbc, SQL_API_ODBC3_ALL_FUNCTIONS, nullptr));
    EXPECT_EQ(SQL_SUCCESS, driver.getFunctions(dbc, SQL_API_SQLFETCH, nullptr));
}
