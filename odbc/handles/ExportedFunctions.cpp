// The ODBC functions the driver library exports, found among its own dynamic symbols.

#include "odbc/handles/ExportedFunctions.h"

#include <dlfcn.h>

#include <mutex>
#include <sql.h>
#include <sqlext.h>

namespace TessaleoLibrary {

namespace {

// Ties an ODBC function identifier to the symbol name looked up for it. The identifier also serves
// as index into `exported`, so it has to stay below idCount.
struct FunctionName {
    int id;
    const char* name;
};

// The name of every identifier the driver may report, from the ODBC headers' identifiers.
const FunctionName functionNames[] = {
    {SQL_API_SQLALLOCCONNECT, "SQLAllocConnect"},
    {SQL_API_SQLALLOCENV, "SQLAllocEnv"},
    {SQL_API_SQLALLOCSTMT, "SQLAllocStmt"},
    {SQL_API_SQLBINDCOL, "SQLBindCol"},
    {SQL_API_SQLCANCEL, "SQLCancel"},
    {SQL_API_SQLCOLATTRIBUTE, "SQLColAttribute"},
    {SQL_API_SQLCOLATTRIBUTES, "SQLColAttributes"},
    {SQL_API_SQLCONNECT, "SQLConnect"},
    {SQL_API_SQLDESCRIBECOL, "SQLDescribeCol"},
    {SQL_API_SQLDISCONNECT, "SQLDisconnect"},
    {SQL_API_SQLERROR, "SQLError"},
    {SQL_API_SQLEXECDIRECT, "SQLExecDirect"},
    {SQL_API_SQLEXECUTE, "SQLExecute"},
    {SQL_API_SQLFETCH, "SQLFetch"},
    {SQL_API_SQLFREECONNECT, "SQLFreeConnect"},
    {SQL_API_SQLFREEENV, "SQLFreeEnv"},
    {SQL_API_SQLFREESTMT, "SQLFreeStmt"},
    {SQL_API_SQLGETCURSORNAME, "SQLGetCursorName"},
    {SQL_API_SQLNUMRESULTCOLS, "SQLNumResultCols"},
    {SQL_API_SQLPREPARE, "SQLPrepare"},
    {SQL_API_SQLROWCOUNT, "SQLRowCount"},
    {SQL_API_SQLSETCURSORNAME, "SQLSetCursorName"},
    {SQL_API_SQLSETPARAM, "SQLSetParam"},
    {SQL_API_SQLTRANSACT, "SQLTransact"},
    {SQL_API_SQLBULKOPERATIONS, "SQLBulkOperations"},
    {SQL_API_SQLCOLUMNS, "SQLColumns"},
    {SQL_API_SQLDRIVERCONNECT, "SQLDriverConnect"},
    {SQL_API_SQLGETCONNECTOPTION, "SQLGetConnectOption"},
    {SQL_API_SQLGETDATA, "SQLGetData"},
    {SQL_API_SQLGETFUNCTIONS, "SQLGetFunctions"},
    {SQL_API_SQLGETINFO, "SQLGetInfo"},
    {SQL_API_SQLGETSTMTOPTION, "SQLGetStmtOption"},
    {SQL_API_SQLGETTYPEINFO, "SQLGetTypeInfo"},
    {SQL_API_SQLPARAMDATA, "SQLParamData"},
    {SQL_API_SQLPUTDATA, "SQLPutData"},
    {SQL_API_SQLSETCONNECTOPTION, "SQLSetConnectOption"},
    {SQL_API_SQLSETSTMTOPTION, "SQLSetStmtOption"},
    {SQL_API_SQLSPECIALCOLUMNS, "SQLSpecialColumns"},
    {SQL_API_SQLSTATISTICS, "SQLStatistics"},
    {SQL_API_SQLTABLES, "SQLTables"},
    {SQL_API_SQLBROWSECONNECT, "SQLBrowseConnect"},
    {SQL_API_SQLCOLUMNPRIVILEGES, "SQLColumnPrivileges"},
    {SQL_API_SQLDATASOURCES, "SQLDataSources"},
    {SQL_API_SQLDESCRIBEPARAM, "SQLDescribeParam"},
    {SQL_API_SQLEXTENDEDFETCH, "SQLExtendedFetch"},
    {SQL_API_SQLFOREIGNKEYS, "SQLForeignKeys"},
    {SQL_API_SQLMORERESULTS, "SQLMoreResults"},
    {SQL_API_SQLNATIVESQL, "SQLNativeSql"},
    {SQL_API_SQLNUMPARAMS, "SQLNumParams"},
    {SQL_API_SQLPARAMOPTIONS, "SQLParamOptions"},
    {SQL_API_SQLPRIMARYKEYS, "SQLPrimaryKeys"},
    {SQL_API_SQLPROCEDURECOLUMNS, "SQLProcedureColumns"},
    {SQL_API_SQLPROCEDURES, "SQLProcedures"},
    {SQL_API_SQLSETPOS, "SQLSetPos"},
    {SQL_API_SQLSETSCROLLOPTIONS, "SQLSetScrollOptions"},
    {SQL_API_SQLTABLEPRIVILEGES, "SQLTablePrivileges"},
    {SQL_API_SQLDRIVERS, "SQLDrivers"},
    {SQL_API_SQLBINDPARAMETER, "SQLBindParameter"},
    {SQL_API_SQLALLOCHANDLE, "SQLAllocHandle"},
    {SQL_API_SQLBINDPARAM, "SQLBindParam"},
    {SQL_API_SQLCLOSECURSOR, "SQLCloseCursor"},
    {SQL_API_SQLCOPYDESC, "SQLCopyDesc"},
    {SQL_API_SQLENDTRAN, "SQLEndTran"},
    {SQL_API_SQLFREEHANDLE, "SQLFreeHandle"},
    {SQL_API_SQLGETCONNECTATTR, "SQLGetConnectAttr"},
    {SQL_API_SQLGETDESCFIELD, "SQLGetDescField"},
    {SQL_API_SQLGETDESCREC, "SQLGetDescRec"},
    {SQL_API_SQLGETDIAGFIELD, "SQLGetDiagField"},
    {SQL_API_SQLGETDIAGREC, "SQLGetDiagRec"},
    {SQL_API_SQLGETENVATTR, "SQLGetEnvAttr"},
    {SQL_API_SQLGETSTMTATTR, "SQLGetStmtAttr"},
    {SQL_API_SQLSETCONNECTATTR, "SQLSetConnectAttr"},
    {SQL_API_SQLSETDESCFIELD, "SQLSetDescField"},
    {SQL_API_SQLSETDESCREC, "SQLSetDescRec"},
    {SQL_API_SQLSETENVATTR, "SQLSetEnvAttr"},
    {SQL_API_SQLSETSTMTATTR, "SQLSetStmtAttr"},
    {SQL_API_SQLFETCHSCROLL, "SQLFetchScroll"},
};

// The ODBC 3 function bitmap is measured in 16-bit words, one bit per identifier; 250 words give
// 4000 identifiers, 0 to 3999.
constexpr int idCount = SQL_API_ODBC3_ALL_FUNCTIONS_SIZE * 16;
// Indexed by function identifier. Static storage starts out all false, so an identifier without a
// table entry, or whose symbol isn't found, stays unexported. Written only by lookUpExports.
bool exported[idCount];

// The library (or program) this code is part of, and where it is loaded.
void* ownLibrary(const void** base)
{
    Dl_info self{};
    // The address of a function defined here identifies the module holding this code. On failure
    // dladdr returns 0 and `base` is left untouched.
    if (!dladdr(reinterpret_cast<const void*>(&isExportedFunction), &self))
        return nullptr;
    *base = self.dli_fbase;
    // RTLD_NOLOAD returns a handle only if the object is already loaded, so no second copy can be
    // brought in. It still adds a reference, which the caller has to give back with dlclose.
    void* library = self.dli_fname ? dlopen(self.dli_fname, RTLD_LAZY | RTLD_NOLOAD) : nullptr;
    // The program itself is not found by its path.
    return library ? library : dlopen(nullptr, RTLD_LAZY);
}

// Fills `exported` by asking the dynamic linker for each name in the table. If the own library
// can't be opened, it returns with all entries false, and since it runs once per process, the
// lookup isn't tried again.
void lookUpExports()
{
    const void* base = nullptr;
    void* library = ownLibrary(&base);
    if (!library)
        return;
    for (const FunctionName& function : functionNames) {
        // dlsym also searches the objects the library depends on, and with the fallback handle the
        // whole program's global symbols, so a non-null result doesn't yet prove that the driver
        // defines the function. Comparing load addresses settles it: only a symbol whose object
        // starts at `base` counts.
        void* symbol = dlsym(library, function.name);
        Dl_info where{};
        // A name found in another object (the driver manager's function of the same name) is
        // not the driver's.
        if (symbol && dladdr(symbol, &where) && where.dli_fbase == base)
            exported[function.id] = true;
    }
    // Drops just the reference taken in ownLibrary; the code running here stays loaded.
    dlclose(library);
}

}  // namespace

// Tells whether the driver itself exports the function with this identifier. The first call does
// the whole lookup, later ones only read the table. An identifier missing from functionNames gives
// false even if such a function is exported.
bool isExportedFunction(int functionId)
{
    static std::once_flag once;
    // Threads arriving during the first lookup wait here until it has finished, so none reads a
    // half-filled table. After that `exported` no longer changes and is read without a lock.
    std::call_once(once, lookUpExports);
    // The range tests have to come before the index: -1 or idCount itself gives false instead of
    // reading outside the array.
    return functionId >= 0 && functionId < idCount && exported[functionId];
}

}  // namespace TessaleoLibrary
