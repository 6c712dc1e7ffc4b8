#pragma once

// ParametersEvents: the names of the server events a connection registers, in the order they
// were put, each with the count the driver reports for it and whether the last update changed
// that count. Made by IscConnection::allocPropertiesEvents (use count 1), filled by the ODBC
// connection and then held by the event notifier, which walks it to build its event block and
// to apply the updated blocks.

#include "access/UserEvents.h"

namespace MorvexLibrary {

// One registered name.
struct ParameterEvent {
    char* name;           // owned NUL-terminated copy
    int length;           // of the name, at most ParametersEvents::maxNameLength
    int count;            // as reported; -1 at registration
    bool changed;         // the last update changed the count
    ParameterEvent* next;
};

class ParametersEvents final : public PropertiesEvents {
public:
    // The event block gives each name one length byte.
    static constexpr int maxNameLength = 255;

    ParametersEvents();

    ParametersEvents(const ParametersEvents&) = delete;
    ParametersEvents& operator=(const ParametersEvents&) = delete;

    void putNameEvent(const char* name) override;
    int getCount() override;
    const char* getNameEvent(int index) override;
    int findIndex(const char* name) override;
    int getCountExecutedEvents(int index) override;
    bool isChanged(int index) override;
    void addRef() override;
    int release() override;

    // A walk over the entries: getHeadPosition starts it at the n-th entry; getNext returns
    // the entry at the walk's position and moves past it, null at the end.
    void getHeadPosition(int n = 0);
    ParameterEvent* getNext();

private:
    ~ParametersEvents();

    ParameterEvent* at(int index) const;

    int useCount;
    ParameterEvent* head;
    ParameterEvent* cursor;
    int count;
};

}  // namespace MorvexLibrary
