#pragma once

namespace TessaleoLibrary {

// The driver's build key: the version 02.00.0154 written as one number. A server access layer
// whose own key differs is refused at connect.
extern const int localBuildKey;
// The same version as text.
extern const char driverVersion[];

}
