#pragma once

// Server events as the ODBC layer sees them: the list of event names to register
// (PropertiesEvents, from Connection::allocPropertiesEvents) and the notifier that queues them
// with the client library and turns what it delivers into per-name counts (UserEvents, from
// Connection::prepareUserEvents). Both are reference counted and ended with release(), never
// deleted through these interfaces. Virtual operations in this order.

namespace MorvexLibrary {

class PropertiesEvents {
public:
    // Appends a copy of the name (count -1, not changed). A null name and a name longer than
    // 255 bytes (the event block gives each name one length byte) are refused with SQLError.
    virtual void putNameEvent(const char* name) = 0;
    virtual int getCount() = 0;
    // The index-th name (0-based); null out of range.
    virtual const char* getNameEvent(int index) = 0;
    // Index of the first name equal to `name` ignoring case, else -1.
    virtual int findIndex(const char* name) = 0;
    // The name's count; 0 out of range.
    virtual int getCountExecutedEvents(int index) = 0;
    // The last update changed the name's count; false out of range.
    virtual bool isChanged(int index) = 0;
    virtual void addRef() = 0;
    // At 0 the list and its names are deleted; returns the new count.
    virtual int release() = 0;

protected:
    ~PropertiesEvents() = default;
};

class UserEvents {
public:
    // Queues the registered events with the client library, which later calls the event
    // routine once with `argument` (the notifier itself when null), the length of the updated
    // event block and the block. A request still queued from the previous call is cancelled
    // first, so that at most one request (one argument in use) is outstanding.
    virtual void queEvents(void* argument) = 0;
    virtual bool isChanged(int index) = 0;
    virtual int getCountEvents(int index) = 0;
    virtual int getCountRegisteredNameEvents() = 0;
    // Applies an updated event block of `length` bytes (the length the event routine was given)
    // to the counts. Nothing past `length` is read: names whose counts lie beyond it, and every
    // name when the block is null or empty, are left as they were and marked not changed.
    virtual void updateResultEvents(char* updated, int length) = 0;
    virtual void* getUserData() = 0;
    virtual void addRef() = 0;
    // At 0 a request still queued is cancelled and the notifier deleted; returns the new count.
    virtual int release() = 0;
    virtual int objectVersion() = 0;

protected:
    ~UserEvents() = default;
};

}  // namespace MorvexLibrary
