// The connection's server events: the names list and its one event notifier.

#include "access/base/SQLError.h"
#include "access/connection/IscConnection.h"
#include "access/events/IscUserEvents.h"
#include "access/events/ParametersEvents.h"

namespace MorvexLibrary {

PropertiesEvents* IscConnection::allocPropertiesEvents()
{
    return new ParametersEvents;
}

UserEvents* IscConnection::prepareUserEvents(PropertiesEvents* names, callbackEvent routine,
                                             void* userData)
{
    if (userEvents)
        throw SQLError(EVENTS_ALREADY_REGISTERED, "this is executed");
    requireLibrary();
    userEvents = new IscUserEvents(this, names, routine, userData);
    userEvents->addRef();
    return userEvents;
}

}  // namespace MorvexLibrary
