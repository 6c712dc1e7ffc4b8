#pragma once

// IscUserEvents: the server-event notifier of one connection. It builds the client library's
// event parameter block from the registered names (version byte 1, then per name its length
// byte, its bytes and a 4-byte little-endian count), queues it with isc_que_events and applies
// the updated blocks that the client library delivers to the names' counts.
//
// Made by IscConnection::prepareUserEvents; the connection holds one reference and the caller
// another. The client library calls back on a thread of its own; the application's routine
// then gets the argument given to queEvents, and nothing else of the notifier is touched but
// the unchanging record of that routine. Because the argument belongs to the caller, a request
// still queued is cancelled (isc_cancel_events) before the caller can free it: when a new
// request replaces it, when the connection closes, and at the last release.

#include <memory>
#include <vector>

#include "access/Connection.h"
#include "access/UserEvents.h"
#include "access/connection/IscApi.h"

namespace MorvexLibrary {

class IscConnection;
class ParametersEvents;

class IscUserEvents final : public UserEvents {
public:
    // isc_que_events takes the block's length as a short.
    static constexpr int maxEventBlockLength = 32767;

    // Builds the event block of the names (a ParametersEvents list) and takes a reference on
    // them. A null routine and a block longer than maxEventBlockLength are refused with
    // SQLError, nothing held.
    IscUserEvents(IscConnection* connection, PropertiesEvents* names, callbackEvent callback,
                  void* userData);

    IscUserEvents(const IscUserEvents&) = delete;
    IscUserEvents& operator=(const IscUserEvents&) = delete;

    void queEvents(void* argument) override;
    bool isChanged(int index) override;
    int getCountEvents(int index) override;
    int getCountRegisteredNameEvents() override;
    void updateResultEvents(char* updated, int length) override;
    void* getUserData() override;
    void addRef() override;
    int release() override;
    int objectVersion() override;

    // The connection is closing: the queued request is cancelled while the database is still
    // attached, and the connection is never touched again (queEvents then fails).
    void connectionClosed();

    const std::vector<unsigned char>& getEventBlock() const { return eventBlock; }

private:
    ~IscUserEvents();

    // What the client library calls back with: the application's routine and its argument.
    // One per argument ever queued, never changed and kept until the notifier ends, so that a
    // routine still running on the client library's thread never reads freed or changing memory.
    struct Routine {
        callbackEvent callback;
        void* argument;
    };
    // The client library's event routine: calls the application's with its own argument.
    static void deliver(void* routine, ISC_USHORT length, const ISC_UCHAR* updated);

    // Cancels the queued request, if any; failures are swallowed when `quiet`, else thrown.
    void cancelEvents(bool quiet);
    Routine* routineFor(void* argument);

    int useCount;
    IscConnection* connection;              // not owned; null once it has closed
    std::vector<unsigned char> eventBlock;  // the event parameter block
    ISC_LONG eventId;                       // the queued request; 0 when none
    short eventBlockLength;
    ParametersEvents* names;                // one reference
    callbackEvent callback;                 // the application's event routine
    void* userData;
    std::vector<std::unique_ptr<Routine>> routines;
};

}  // namespace MorvexLibrary
