#pragma once

// Which ODBC functions the driver library actually exports. SQLGetFunctions reports a function
// only when it is both in the driver's list and among the library's own dynamic symbols, so an
// entry point that is not there is never claimed, and one exported later is reported without a
// table to keep in step.

namespace TessaleoLibrary {

// True when the library holding the driver exports the function of this ODBC identifier (by its
// ODBC 3 name, or for identifier 6 also its ODBC 2 name SQLColAttributes). The library's symbols
// are looked up once; a driver linked into a program without dynamic symbols exports nothing.
bool isExportedFunction(int functionId);

}  // namespace TessaleoLibrary
