#pragma once

namespace MorvexLibrary {
class Connection;
class ServiceManager;
}

// Factory entry points exported by the driver library. The caller ends its use of the returned
// object with its release().
extern "C" {
MorvexLibrary::Connection* createConnection();
MorvexLibrary::ServiceManager* createServices();
}
