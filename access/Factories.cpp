// The exported factories through which the ODBC layer and administration programs reach the
// server access layer. They return nothing until the connection and the service manager exist.
#include "Factories.h"

extern "C" __attribute__((visibility("default"))) MorvexLibrary::Connection* createConnection()
{
    return nullptr;
}

extern "C" __attribute__((visibility("default"))) MorvexLibrary::ServiceManager* createServices()
{
    return nullptr;
}
