// End to end: the driver library exports every ANSI function of ODBC 3.51 (and the ODBC 2 forms
// the driver keeps), each of them reaches the driver through the driver manager, and the
// driver's own SQLGetFunctions answers true exactly for the functions the library exports. The
// export list is read from the library file with nm, as a loader sees it.

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sql.h>
#include <sqlext.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>

#include "tests/support/EndToEndSupport.h"

using endtoend::client;
using endtoend::sqlText;
using endtoend::states;

namespace {

// Every ANSI function of the driver, by its identifier.
const std::map<std::string, int>& ansiFunctions()
{
    // Keyed by name because two names can share an identifier: SQLColAttribute and
    // SQLColAttributes are both 6. The table serves in both directions, as the list of what must
    // be exported and as the list of what may be, so a function added to the driver needs its row
    // here.
    static const std::map<std::string, int> functions = {
        {"SQLAllocConnect", SQL_API_SQLALLOCCONNECT},
        {"SQLAllocEnv", SQL_API_SQLALLOCENV},
        {"SQLAllocHandle", SQL_API_SQLALLOCHANDLE},
        {"SQLAllocStmt", SQL_API_SQLALLOCSTMT},
        {"SQLBindCol", SQL_API_SQLBINDCOL},
        {"SQLBindParam", SQL_API_SQLBINDPARAM},
        {"SQLBindParameter", SQL_API_SQLBINDPARAMETER},
        {"SQLBrowseConnect", SQL_API_SQLBROWSECONNECT},
        {"SQLBulkOperations", SQL_API_SQLBULKOPERATIONS},
        {"SQLCancel", SQL_API_SQLCANCEL},
        {"SQLCloseCursor", SQL_API_SQLCLOSECURSOR},
        {"SQLColAttribute", SQL_API_SQLCOLATTRIBUTE},
        {"SQLColAttributes", SQL_API_SQLCOLATTRIBUTES},
        {"SQLColumnPrivileges", SQL_API_SQLCOLUMNPRIVILEGES},
        {"SQLColumns", SQL_API_SQLCOLUMNS},
        {"SQLConnect", SQL_API_SQLCONNECT},
        {"SQLCopyDesc", SQL_API_SQLCOPYDESC},
        {"SQLDataSources", SQL_API_SQLDATASOURCES},
        {"SQLDescribeCol", SQL_API_SQLDESCRIBECOL},
        {"SQLDescribeParam", SQL_API_SQLDESCRIBEPARAM},
        {"SQLDisconnect", SQL_API_SQLDISCONNECT},
        {"SQLDriverConnect", SQL_API_SQLDRIVERCONNECT},
        {"SQLDrivers", SQL_API_SQLDRIVERS},
        {"SQLEndTran", SQL_API_SQLENDTRAN},
        {"SQLError", SQL_API_SQLERROR},
        {"SQLExecDirect", SQL_API_SQLEXECDIRECT},
        {"SQLExecute", SQL_API_SQLEXECUTE},
        {"SQLExtendedFetch", SQL_API_SQLEXTENDEDFETCH},
        {"SQLFetch", SQL_API_SQLFETCH},
        {"SQLFetchScroll", SQL_API_SQLFETCHSCROLL},
        {"SQLForeignKeys", SQL_API_SQLFOREIGNKEYS},
        {"SQLFreeConnect", SQL_API_SQLFREECONNECT},
        {"SQLFreeEnv", SQL_API_SQLFREEENV},
        {"SQLFreeHandle", SQL_API_SQLFREEHANDLE},
        {"SQLFreeStmt", SQL_API_SQLFREESTMT},
        {"SQLGetConnectAttr", SQL_API_SQLGETCONNECTATTR},
        {"SQLGetConnectOption", SQL_API_SQLGETCONNECTOPTION},
        {"SQLGetCursorName", SQL_API_SQLGETCURSORNAME},
        {"SQLGetData", SQL_API_SQLGETDATA},
        {"SQLGetDescField", SQL_API_SQLGETDESCFIELD},
        {"SQLGetDescRec", SQL_API_SQLGETDESCREC},
        {"SQLGetDiagField", SQL_API_SQLGETDIAGFIELD},
        {"SQLGetDiagRec", SQL_API_SQLGETDIAGREC},
        {"SQLGetEnvAttr", SQL_API_SQLGETENVATTR},
        {"SQLGetFunctions", SQL_API_SQLGETFUNCTIONS},
        {"SQLGetInfo", SQL_API_SQLGETINFO},
        {"SQLGetStmtAttr", SQL_API_SQLGETSTMTATTR},
        {"SQLGetStmtOption", SQL_API_SQLGETSTMTOPTION},
        {"SQLGetTypeInfo", SQL_API_SQLGETTYPEINFO},
        {"SQLMoreResults", SQL_API_SQLMORERESULTS},
        {"SQLNativeSql", SQL_API_SQLNATIVESQL},
        {"SQLNumParams", SQL_API_SQLNUMPARAMS},
        {"SQLNumResultCols", SQL_API_SQLNUMRESULTCOLS},
        {"SQLParamData", SQL_API_SQLPARAMDATA},
        {"SQLParamOptions", SQL_API_SQLPARAMOPTIONS},
        {"SQLPrepare", SQL_API_SQLPREPARE},
        {"SQLPrimaryKeys", SQL_API_SQLPRIMARYKEYS},
        {"SQLProcedureColumns", SQL_API_SQLPROCEDURECOLUMNS},
        {"SQLProcedures", SQL_API_SQLPROCEDURES},
        {"SQLPutData", SQL_API_SQLPUTDATA},
        {"SQLRowCount", SQL_API_SQLROWCOUNT},
        {"SQLSetConnectAttr", SQL_API_SQLSETCONNECTATTR},
        {"SQLSetConnectOption", SQL_API_SQLSETCONNECTOPTION},
        {"SQLSetCursorName", SQL_API_SQLSETCURSORNAME},
        {"SQLSetDescField", SQL_API_SQLSETDESCFIELD},
        {"SQLSetDescRec", SQL_API_SQLSETDESCREC},
        {"SQLSetEnvAttr", SQL_API_SQLSETENVATTR},
        {"SQLSetParam", SQL_API_SQLSETPARAM},
        {"SQLSetPos", SQL_API_SQLSETPOS},
        {"SQLSetScrollOptions", SQL_API_SQLSETSCROLLOPTIONS},
        {"SQLSetStmtAttr", SQL_API_SQLSETSTMTATTR},
        {"SQLSetStmtOption", SQL_API_SQLSETSTMTOPTION},
        {"SQLSpecialColumns", SQL_API_SQLSPECIALCOLUMNS},
        {"SQLStatistics", SQL_API_SQLSTATISTICS},
        {"SQLTablePrivileges", SQL_API_SQLTABLEPRIVILEGES},
        {"SQLTables", SQL_API_SQLTABLES},
        {"SQLTransact", SQL_API_SQLTRANSACT},
    };
    return functions;
}

// The SQL* names the library file exports, as nm lists its dynamic symbols.
std::set<std::string> exportedNames()
{
    std::set<std::string> names;
    // The -D option reads the dynamic symbols, those a loader can find, and --defined-only leaves
    // out names the driver merely imports from other libraries. The path is a string literal
    // joined in at compile time and reaches the shell without quotes.
    FILE* pipe = popen("nm -D --defined-only " DURODE_DRIVER_PATH, "r");
    // An empty set stands for a failed start as well as for a library without SQL names; the first
    // test asserts that it is not empty.
    if (!pipe)
        return names;
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
        std::string text(line);
        // The name is the last field of a line such as "0000000000012340 T SQLFetch". Without a
        // blank, rfind gives npos, and npos + 1 wraps to 0, so the whole line is taken.
        size_t at = text.rfind(' ');
        std::string name = text.substr(at + 1);
        while (!name.empty() && (name.back() == '\n' || name.back() == '\r'))
            name.pop_back();
        // Cuts a symbol version, so "SQLFetch@@V1" becomes "SQLFetch"; without an @ the whole name
        // stays.
        name = name.substr(0, name.find('@'));
        if (name.compare(0, 3, "SQL") == 0)
            names.insert(name);
    }
    pclose(pipe);
    return names;
}

// The identifier of an exported name: wide functions share their ANSI function's.
int identifierOf(std::string name)
{
    auto found = ansiFunctions().find(name);
    if (found == ansiFunctions().end() && name.size() > 3 && name.back() == 'W') {
        name.pop_back();
        found = ansiFunctions().find(name);
    }
    return found == ansiFunctions().end() ? -1 : found->second;
}

// Each word of the ODBC 3 bitmap holds 16 functions: the upper part of the identifier selects the
// word and the low four bits the bit. SQLAllocHandle is 1001, which gives word 62 and bit 9. The
// identifier must lie between 0 and 16 times the number of words, less one.
bool bit(const SQLUSMALLINT* bitmap, int id)
{
    return (bitmap[id >> 4] >> (id & 15)) & 1;
}

}  // namespace

TEST(EndToEndExports, EveryAnsiFunctionIsExportedAndNothingElse)
{
    std::set<std::string> exported = exportedNames();
    // Stops here because an empty set would leave the second loop below with nothing to check.
    ASSERT_FALSE(exported.empty()) << "nm gave no export of " DURODE_DRIVER_PATH;
    for (const auto& function : ansiFunctions())
        EXPECT_EQ(1u, exported.count(function.first)) << function.first << " is not exported";
    // The other direction: an exported SQL name must be in the table, directly or as the wide form
    // of a name that is.
    for (const std::string& name : exported)
        EXPECT_NE(-1, identifierOf(name)) << name << " is no ODBC function";
}

// What the driver manager reports for the connection holds every exported function, so each of
// them can be called through it.
TEST(EndToEndExports, TheDriverManagerReachesEveryExportedFunction)
{
    testclient::TestClientReset reset(client());
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env));
    // The version has to be set before a connection handle can be allocated from the environment.
    ASSERT_EQ(SQL_SUCCESS, SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION,
                                         reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0));
    ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc));
    std::string in = endtoend::driverConnectString("/data/exports.db");
    ASSERT_EQ(SQL_SUCCESS, SQLDriverConnect(dbc, nullptr, sqlText(in.c_str()), SQL_NTS, nullptr,
                                            0, nullptr, SQL_DRIVER_NOPROMPT))
        << states(SQL_HANDLE_DBC, dbc);
    SQLUSMALLINT bitmap[SQL_API_ODBC3_ALL_FUNCTIONS_SIZE] = {};
    // Asked after connecting, because the manager has to load the driver before it can say what
    // the driver offers.
    ASSERT_EQ(SQL_SUCCESS, SQLGetFunctions(dbc, SQL_API_ODBC3_ALL_FUNCTIONS, bitmap));
    for (const std::string& name : exportedNames()) {
        int id = identifierOf(name);
        // Unknown names are skipped because the test above already reports them. The check runs
        // one way: functions the manager offers beyond the driver's exports do not fail it.
        if (id >= 0) {
            EXPECT_TRUE(bit(bitmap, id)) << name;
        }
    }
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
}

// The driver's own answer, asked of the library without the driver manager: true exactly for
// the functions it exports, in the ODBC 3 bitmap, in the ODBC 2 flags and one by one.
TEST(EndToEndExports, TheDriverReportsExactlyWhatItExports)
{
    testclient::TestClientReset reset(client());
    // RTLD_LOCAL keeps the driver's SQL names out of the global scope, where the driver manager's
    // functions have the same names. RTLD_NOW resolves the library's functions at loading, so a
    // missing one fails here and not in a later call.
    void* driver = dlopen(DURODE_DRIVER_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, driver) << dlerror();
    // The calls below go through these pointers because the plain names belong to the driver
    // manager, and a handle from one side means nothing to the other. decltype takes the
    // signatures from the ODBC headers, so they cannot drift apart.
    auto allocHandle =
        reinterpret_cast<decltype(&SQLAllocHandle)>(dlsym(driver, "SQLAllocHandle"));
    auto setEnvAttr = reinterpret_cast<decltype(&SQLSetEnvAttr)>(dlsym(driver, "SQLSetEnvAttr"));
    auto driverConnect =
        reinterpret_cast<decltype(&SQLDriverConnect)>(dlsym(driver, "SQLDriverConnect"));
    auto getFunctions =
        reinterpret_cast<decltype(&SQLGetFunctions)>(dlsym(driver, "SQLGetFunctions"));
    auto disconnect = reinterpret_cast<decltype(&SQLDisconnect)>(dlsym(driver, "SQLDisconnect"));
    auto freeHandle = reinterpret_cast<decltype(&SQLFreeHandle)>(dlsym(driver, "SQLFreeHandle"));
    ASSERT_TRUE(allocHandle && setEnvAttr && driverConnect && getFunctions && disconnect &&
                freeHandle);

    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    ASSERT_EQ(SQL_SUCCESS, allocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env));
    ASSERT_EQ(SQL_SUCCESS,
              setEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3),
                         0));
    ASSERT_EQ(SQL_SUCCESS, allocHandle(SQL_HANDLE_DBC, env, &dbc));
    // No DRIVER keyword: it tells the manager which library to load, and here the library is
    // already open.
    std::string in = "Dbname=/data/exports.db;Client=" TEST_CLIENT_PATH ";UID=SYSDBA";
    ASSERT_EQ(SQL_SUCCESS, driverConnect(dbc, nullptr, sqlText(in.c_str()), SQL_NTS, nullptr, 0,
                                         nullptr, SQL_DRIVER_NOPROMPT));

    // A set of identifiers, so a wide function and its ANSI form count once, as they share one
    // bit.
    std::set<int> expected;
    for (const std::string& name : exportedNames())
        if (identifierOf(name) >= 0)
            expected.insert(identifierOf(name));
    SQLUSMALLINT bitmap[SQL_API_ODBC3_ALL_FUNCTIONS_SIZE] = {};
    ASSERT_EQ(SQL_SUCCESS, getFunctions(dbc, SQL_API_ODBC3_ALL_FUNCTIONS, bitmap));
    SQLUSMALLINT flags[100] = {};
    ASSERT_EQ(SQL_SUCCESS, getFunctions(dbc, SQL_API_ALL_FUNCTIONS, flags));
    // Starts at 1 because 0 is SQL_API_ALL_FUNCTIONS, the request for the flags. The end covers
    // the whole bitmap, so a bit set for a function that is not exported is found too.
    for (int id = 1; id < SQL_API_ODBC3_ALL_FUNCTIONS_SIZE * 16; ++id) {
        bool wanted = expected.count(id) != 0;
        EXPECT_EQ(wanted, bit(bitmap, id)) << "function " << id;
        // The ODBC 2 array has 100 elements; later identifiers, such as 1001 for SQLAllocHandle,
        // are answered in the bitmap and singly.
        if (id < 100) {
            EXPECT_EQ(wanted ? SQL_TRUE : SQL_FALSE, flags[id]) << "function " << id;
        }
        // This request would write the whole bitmap into the single variable below. Its own bit
        // has been checked above by now.
        if (id == SQL_API_ODBC3_ALL_FUNCTIONS)
            continue;  // asks for the whole bitmap
        // Neither SQL_TRUE nor SQL_FALSE, so a call that succeeds without writing an answer fails
        // the comparison.
        SQLUSMALLINT one = 7;
        ASSERT_EQ(SQL_SUCCESS, getFunctions(dbc, static_cast<SQLUSMALLINT>(id), &one));
        EXPECT_EQ(wanted ? SQL_TRUE : SQL_FALSE, one) << "function " << id;
    }
    // Everything the driver made is given back before dlclose, after which the function pointers
    // are no longer valid.
    disconnect(dbc);
    freeHandle(SQL_HANDLE_DBC, dbc);
    freeHandle(SQL_HANDLE_ENV, env);
    dlclose(driver);
}
