// The exported factories through which the ODBC layer and administration programs reach the
// server access layer.
#include "access/Factories.h"

#include "access/connection/IscConnection.h"
#include "access/services/CServiceManager.h"

extern "C" __attribute__((visibility("default"))) MorvexLibrary::Connection* createConnection()
{
    // The process locale is the application's: the converters never depend on it. Nothing
    // thrown crosses this C interface: without memory the answer is null.
    try {
        return new MorvexLibrary::IscConnection;
    } catch (...) {
        return nullptr;
    }
}

// A new service manager: use count 1, no client library loaded, not attached.
extern "C" __attribute__((visibility("default"))) MorvexLibrary::ServiceManager* createServices()
{
    return new MorvexLibrary::CServiceManager;
}
