// The exported factories through which the ODBC layer and administration programs reach the
// server access layer.
#include "access/Factories.h"

#include <clocale>

#include "access/connection/IscConnection.h"

extern "C" __attribute__((visibility("default"))) MorvexLibrary::Connection* createConnection()
{
    // The locale of the client's code page; a name the C library does not know leaves it as it is.
    setlocale(LC_ALL, ".ACP");
    return new MorvexLibrary::IscConnection;
}

// The service manager does not exist yet.
extern "C" __attribute__((visibility("default"))) MorvexLibrary::ServiceManager* createServices()
{
    return nullptr;
}
