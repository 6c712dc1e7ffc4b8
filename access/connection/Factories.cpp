// The exported factories through which the ODBC layer and administration programs reach the
// server access layer.
#include "access/Factories.h"

#include "access/connection/IscConnection.h"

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

// The service manager does not exist yet.
extern "C" __attribute__((visibility("default"))) MorvexLibrary::ServiceManager* createServices()
{
    return nullptr;
}
