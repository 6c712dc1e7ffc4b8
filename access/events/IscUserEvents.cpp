/*
 * Asks the server to report named events and keeps a running count for each name. The constructor
 * lays the names out in an event block, queEvents hands that block to the client library, and
 * deliver passes the updated block on to the application's routine. Counts move only when
 * updateResultEvents is given such a block: it adds the differences from the stored block and
 * stores the new values, which the next queEvents sends. One request at most is queued at a time.
 */
#include "access/events/IscUserEvents.h"

#include <cstdint>

#include "access/base/SQLError.h"
#include "access/connection/CQmDll.h"
#include "access/connection/IscConnection.h"
#include "access/events/ParametersEvents.h"

namespace MorvexLibrary {

namespace {

constexpr int countBytes = 4;

uint32_t readCount(const unsigned char* bytes)
{
    // Bytes 1, 2, 0, 0 give 513 whatever the host's byte order. The casts precede the shifts
    // because an unsigned char promotes to int, which cannot hold a top byte of 128 or more
    // shifted by 24.
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

ParametersEvents* eventNames(PropertiesEvents* names)
{
    // A null list fails the cast too and ends in the same error.
    ParametersEvents* list = dynamic_cast<ParametersEvents*>(names);
    if (!list)
        throw SQLError(STATE_ERROR, "the event names do not come from allocPropertiesEvents");
    return list;
}

}  // namespace

IscUserEvents::IscUserEvents(IscConnection* connection, PropertiesEvents* names,
                             callbackEvent callback, void* userData)
    : useCount(1), connection(connection), eventId(0), eventBlockLength(0),
      names(eventNames(names)), callback(callback), userData(userData)
{
    // The client library would call it on a thread of its own.
    if (!callback)
        throw SQLError(STATE_ERROR, "the event routine is null");
    // One version byte, then a length byte, the name and its count for each entry: names of 1 and
    // 3 bytes need 1 + 6 + 8 = 15.
    size_t length = 1;
    this->names->getHeadPosition();
    while (ParameterEvent* entry = this->names->getNext())
        length += 1 + static_cast<size_t>(entry->length) + countBytes;
    if (length > static_cast<size_t>(maxEventBlockLength))
        throw SQLError(STATE_ERROR, "the event block of %zu bytes is longer than %d bytes",
                       length, maxEventBlockLength);
    eventBlock.reserve(length);
    eventBlock.push_back(EPB_version1);
    this->names->getHeadPosition();
    while (ParameterEvent* entry = this->names->getNext()) {
        eventBlock.push_back(static_cast<unsigned char>(entry->length));
        eventBlock.insert(eventBlock.end(), entry->name, entry->name + entry->length);
        eventBlock.insert(eventBlock.end(), countBytes, 0);
    }
    eventBlockLength = static_cast<short>(length);
    // Taken last, since a constructor that throws runs no destructor to give the reference back.
    this->names->addRef();
}

IscUserEvents::~IscUserEvents()
{
    // Quiet, because an exception leaving a destructor would end the process.
    cancelEvents(true);
    names->release();
}

void IscUserEvents::cancelEvents(bool quiet)
{
    if (!eventId || !connection)
        return;
    ISC_STATUS_ARRAY status = {};
    isc_db_handle database = connection->getHandleDb();
    try {
        connection->clientLibrary->isc_cancel_events()(status, &database, &eventId);
    } catch (SQLException&) {
        if (!quiet)
            throw;
        status[1] = 0;
    }
    // Throwing here leaves eventId set, so a later call tries the cancel again; a quiet failure
    // falls through and forgets the request.
    if (status[1] && !quiet)
        throw SQLError(connection->clientLibrary->isc_sqlcode()(status),
                       static_cast<int>(status[1]), "%s",
                       connection->getIscStatusText(status).getString());
    eventId = 0;
}

void IscUserEvents::connectionClosed()
{
    // Must precede clearing the pointer, as cancelEvents does nothing without a connection.
    cancelEvents(true);
    connection = nullptr;
}

void IscUserEvents::queEvents(void* argument)
{
    if (!connection || !connection->clientLibrary)
        throw SQLError(STATE_ERROR, "the connection of the events is closed");
    cancelEvents(false);
    Routine* routine = routineFor(argument ? argument : this);
    ISC_STATUS_ARRAY status = {};
    isc_db_handle database = connection->getHandleDb();
    connection->clientLibrary->isc_que_events()(status, &database, &eventId, eventBlockLength,
                                                eventBlock.data(), deliver, routine);
    if (status[1]) {
        eventId = 0;
        throw SQLError(connection->clientLibrary->isc_sqlcode()(status),
                       static_cast<int>(status[1]), "%s",
                       connection->getIscStatusText(status).getString());
    }
}

IscUserEvents::Routine* IscUserEvents::routineFor(void* argument)
{
    for (const std::unique_ptr<Routine>& routine : routines)
        if (routine->argument == argument)
            return routine.get();
    // Each record is allocated separately, so growth of the vector never moves one whose address
    // the client library holds.
    routines.push_back(std::unique_ptr<Routine>(new Routine{callback, argument}));
    return routines.back().get();
}

void IscUserEvents::deliver(void* routine, ISC_USHORT length, const ISC_UCHAR* updated)
{
    const Routine* target = static_cast<const Routine*>(routine);
    // The block is at most maxEventBlockLength bytes, so its length fits the routine's short.
    target->callback(target->argument, static_cast<short>(length),
                     reinterpret_cast<char*>(const_cast<ISC_UCHAR*>(updated)));
}

void IscUserEvents::updateResultEvents(char* updated, int length)
{
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(updated);
    const size_t limit = bytes && length > 0 ? static_cast<size_t>(length) : 0;
    // Both blocks have the layout of the event block: its own offsets walk the updated one.
    size_t offset = 1;
    names->getHeadPosition();
    while (ParameterEvent* entry = names->getNext()) {
        // For a first name of 5 bytes, offset 1 puts the count at 7 and the next entry at 11. This
        // relies on the list still matching the names the constructor saw.
        const size_t countAt = offset + 1 + eventBlock[offset];
        offset = countAt + countBytes;
        // A null or short block leaves this entry's count and stored value alone; offsets only
        // grow, so the remaining entries end here too.
        if (offset > limit) {
            entry->changed = false;
            continue;
        }
        const uint32_t current = readCount(bytes + countAt);
        // Unsigned subtraction survives a wrapped counter: from 4294967295 to 1 is 2. With 1
        // stored and 4 delivered, a count of 0 becomes 3.
        const int delta = static_cast<int>(current - readCount(eventBlock.data() + countAt));
        if (delta == 0) {
            entry->changed = false;
        } else {
            entry->count += delta;
            // A first delivery brings a count of -1 to 0 without marking it changed.
            if (entry->count != 0)
                entry->changed = true;
        }
        // The next request waits for counts beyond these.
        for (int k = 0; k < countBytes; ++k)
            eventBlock[countAt + k] = bytes[countAt + k];
    }
}

bool IscUserEvents::isChanged(int index)
{
    return names->isChanged(index);
}

int IscUserEvents::getCountEvents(int index)
{
    return names->getCountExecutedEvents(index);
}

int IscUserEvents::getCountRegisteredNameEvents()
{
    return names->getCount();
}

void* IscUserEvents::getUserData()
{
    return userData;
}

void IscUserEvents::addRef()
{
    ++useCount;
}

int IscUserEvents::release()
{
    if (--useCount == 0) {
        delete this;
        return 0;
    }
    return useCount;
}

int IscUserEvents::objectVersion()
{
    return 1;
}

}  // namespace MorvexLibrary
