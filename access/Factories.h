#pragma once

namespace MorvexLibrary {
class Connection;
class ServiceManager;
}

// Factory entry points exported by the driver library. The caller ends its use of the returned
// object with its release(). Nothing they throw reaches the caller: a connection that cannot be
// made is answered null.
extern "C" {
MorvexLibrary::Connection* createConnection();
MorvexLibrary::ServiceManager* createServices();
}
