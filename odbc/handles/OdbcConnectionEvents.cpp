// The connection's server events: registering the application's events (attribute 201), taking
// the counts of an updated event block (202) and queueing the events again (203).

#include <memory>

#include "access/Connection.h"
#include "access/SQLException.h"
#include "access/UserEvents.h"
#include "odbc/handles/OdbcConnection.h"
#include "odbc/handles/OdbcEvents.h"

namespace TessaleoLibrary {

namespace {

// The names list of a registration, released on every path (the notifier keeps its own
// reference).
class EventNames {
public:
    explicit EventNames(MorvexLibrary::Connection* server) : list(server->allocPropertiesEvents())
    {
    }
    ~EventNames() { list->release(); }
    EventNames(const EventNames&) = delete;
    EventNames& operator=(const EventNames&) = delete;

    MorvexLibrary::PropertiesEvents* get() const { return list; }

private:
    MorvexLibrary::PropertiesEvents* list;
};

}  // namespace

SQLRETURN OdbcConnection::initUserEvents(SQLPOINTER value)
{
    const ODBC_EVENTS_BLOCK_INFO* block = static_cast<const ODBC_EVENTS_BLOCK_INFO*>(value);
    // The client library would call a null routine, and the entries are read below.
    if (!block || !block->callback || (block->count > 0 && !block->events))
        return sqlReturn(SQL_ERROR, "HY009", "Invalid use of null pointer");
    try {
        std::unique_ptr<ODBC_EVENTS_INFO> info(new ODBC_EVENTS_INFO{
            block->userData, block->userData2, block->events, block->count});
        EventNames names(connection);
        for (int i = 0; i < block->count; ++i)
            names.get()->putNameEvent(block->events[i].nameEvent);
        userEvents = connection->prepareUserEvents(names.get(), block->callback, nullptr);
        eventsInfo = info.release();
    } catch (MorvexLibrary::SQLException& exception) {
        // Nothing was registered; the application's entries stay as they were.
        postError("HY000", exception);
        return SQL_ERROR;
    }
    for (int i = 0; i < block->count; ++i) {
        block->events[i].countEvents = -1;
        block->events[i].changed = 0;
    }
    return sqlSuccess();
}

SQLRETURN OdbcConnection::updateResultEvents(SQLPOINTER updated, int length)
{
    if (length < 0)
        return sqlReturn(SQL_ERROR, "HY090", "Invalid string or buffer length");
    if (!updated && length > 0)
        return sqlReturn(SQL_ERROR, "HY009", "Invalid use of null pointer");
    try {
        userEvents->updateResultEvents(static_cast<char*>(updated), length);
    } catch (MorvexLibrary::SQLException& exception) {
        postError("HY000", exception);
        return SQL_ERROR;
    }
    for (int i = 0; i < eventsInfo->count; ++i) {
        eventsInfo->events[i].countEvents = userEvents->getCountEvents(i);
        eventsInfo->events[i].changed = userEvents->isChanged(i) ? 1 : 0;
    }
    return sqlSuccess();
}

SQLRETURN OdbcConnection::requeueEvents()
{
    try {
        userEvents->queEvents(eventsInfo);
    } catch (MorvexLibrary::SQLException& exception) {
        postError("HY000", exception);
        return SQL_ERROR;
    }
    return sqlSuccess();
}

void OdbcConnection::deleteEventsInfo()
{
    delete eventsInfo;
    eventsInfo = nullptr;
}

}  // namespace TessaleoLibrary
