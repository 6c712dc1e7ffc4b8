// Wide data-source and driver enumeration. The environment's methods answer without writing
// anything (the driver manager enumerates itself), so the application's buffers and length cells
// are left as they were; the texts they would give are the platform's.

#include "odbc/exports/ExportFrame.h"
#include "odbc/exports/WideText.h"
#include "odbc/handles/SafeThread.h"

using namespace TessaleoLibrary;

namespace {

// Runs the enumeration `call` over two wide results, under the environment's guard.
template <typename Call>
SQLRETURN enumerate(SQLHENV handle, SQLWCHAR* text1, SQLSMALLINT bufferLength1,
                    SQLSMALLINT* length1, SQLWCHAR* text2, SQLSMALLINT bufferLength2,
                    SQLSMALLINT* length2, Call&& call)
{
    // A null handle is answered before asEnv and the guard, as there is no environment to lock or
    // to report on.
    if (!handle)
        return SQL_INVALID_HANDLE;
    OdbcEnv* env = asEnv(handle);
    return exportCall(env, [&] {
        // The guard is taken before the results are built and held until the lambda returns, so
        // the enumeration and the conversion of its texts run under one lock.
        SafeEnvThread guard(env);
        // Both results count their lengths in characters, which is what the false says.
        WideResult<SQLSMALLINT> first(text1, bufferLength1, length1, false);
        WideResult<SQLSMALLINT> second(text2, bufferLength2, length2, false);
        // One run of the call fills both texts, so both results are handed over together. The true
        // permits a repeat, which suits methods that hand out nothing; one that moved on to the
        // next entry at each call would skip entries when repeated, and would need false with
        // enough room from the start, as in SQLNativeSqlW.
        return callWithResults(
            env, platformConverters(), true, [&] { return call(*env, first, second); }, first,
            second);
    });
}

}  // namespace

// The name is the first result and the description the second. The order of the arguments to
// enumerate must match that of the lambda's parameters: both results have the same type, so the
// compiler would not notice an exchange.
DURODE_EXPORT SQLRETURN SQLDataSourcesW(SQLHENV EnvironmentHandle, SQLUSMALLINT Direction,
                                        SQLWCHAR* ServerName, SQLSMALLINT BufferLength1,
                                        SQLSMALLINT* NameLength1, SQLWCHAR* Description,
                                        SQLSMALLINT BufferLength2, SQLSMALLINT* NameLength2)
{
    return enumerate(EnvironmentHandle, ServerName, BufferLength1, NameLength1, Description,
                     BufferLength2, NameLength2,
                     [&](OdbcEnv& env, WideResult<SQLSMALLINT>& name,
                         WideResult<SQLSMALLINT>& description) {
                         // Direction reaches the environment's method unchecked and unchanged; the
                         // wide side deals with the texts and their lengths alone.
                         return env.sqlDataSources(Direction, name.narrow(), name.room(),
                                                   name.lengthCell(), description.narrow(),
                                                   description.room(),
                                                   description.lengthCell());
                     });
}

// Same path as SQLDataSourcesW, but here the description comes first and the attributes second.
DURODE_EXPORT SQLRETURN SQLDriversW(SQLHENV EnvironmentHandle, SQLUSMALLINT Direction,
                                    SQLWCHAR* DriverDescription, SQLSMALLINT BufferLength1,
                                    SQLSMALLINT* DescriptionLength, SQLWCHAR* DriverAttributes,
                                    SQLSMALLINT BufferLength2, SQLSMALLINT* AttributesLength)
{
    return enumerate(EnvironmentHandle, DriverDescription, BufferLength1, DescriptionLength,
                     DriverAttributes, BufferLength2, AttributesLength,
                     [&](OdbcEnv& env, WideResult<SQLSMALLINT>& description,
                         WideResult<SQLSMALLINT>& attributes) {
                         // The method receives the narrow buffers, rooms and length cells of the
                         // two results, not the application's pointers.
                         return env.sqlDrivers(Direction, description.narrow(),
                                               description.room(), description.lengthCell(),
                                               attributes.narrow(), attributes.room(),
                                               attributes.lengthCell());
                     });
}
