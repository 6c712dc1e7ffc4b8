/*
 * Holds one version as number and text; change both together.
 */
#include "odbc/handles/DriverVersion.h"

namespace TessaleoLibrary {

const int localBuildKey = 2000154;
const char driverVersion[] = "02.00.0154";

}
