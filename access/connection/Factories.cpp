// The exported factories through which the ODBC layer and administration programs reach the
// server access layer.
#include "access/Factories.h"

#include <clocale>

#include "access/connection/IscConnection.h"
#include "access/services/CServiceManager.h"

extern "C" __attribute__((visibility("default"))) MorvexLibrary::Connection* createConnection()
{
    // The locale of the client's code page; a name the C library does not know leaves it as it is.
    setlocale(LC_ALL, ".ACP");
    return new MorvexLibrary::IscConnection;
}

// A new service manager: use count 1, no client library loaded, not attached.
extern "C" __attribute__((visibility("default"))) MorvexLibrary::ServiceManager* createServices()
{
    return new MorvexLibrary::CServiceManager;
}
