/*
 * Keeps event names in a singly linked list whose order gives each name its index. Lookups by
 * index go through at, which answers null outside the list, so the callers fall back to a null
 * name, a count of 0 or an unchanged flag. The list carries a single walk position, so two walks
 * cannot be interleaved.
 */
#include "access/events/ParametersEvents.h"

#include <cstring>
#include <memory>
#include <strings.h>

#include "access/base/SQLError.h"

namespace MorvexLibrary {

ParametersEvents::ParametersEvents() : useCount(1), head(nullptr), cursor(nullptr), count(0) {}

ParametersEvents::~ParametersEvents()
{
    while (head) {
        ParameterEvent* next = head->next;
        delete[] head->name;
        delete head;
        head = next;
    }
}

void ParametersEvents::putNameEvent(const char* name)
{
    if (!name)
        throw SQLError(STATE_ERROR, "an event name is null");
    // Counted in bytes without the terminator: 255 is accepted, 256 refused.
    const size_t length = std::strlen(name);
    if (length > static_cast<size_t>(maxNameLength))
        throw SQLError(STATE_ERROR, "the event name \"%.32s...\" is longer than %d bytes", name,
                       maxNameLength);
    std::unique_ptr<char[]> copy(new char[length + 1]);
    std::memcpy(copy.get(), name, length + 1);
    ParameterEvent* entry =
        new ParameterEvent{copy.release(), static_cast<int>(length), -1, false, nullptr};
    // Following the address of each link lets an empty list and a filled one take the same append.
    // Duplicates are not looked for and get an entry each.
    ParameterEvent** tail = &head;
    while (*tail)
        tail = &(*tail)->next;
    *tail = entry;
    ++count;
}

int ParametersEvents::getCount()
{
    return count;
}

ParameterEvent* ParametersEvents::at(int index) const
{
    if (index < 0 || index >= count)
        return nullptr;
    ParameterEvent* entry = head;
    while (index-- > 0)
        entry = entry->next;
    return entry;
}

const char* ParametersEvents::getNameEvent(int index)
{
    ParameterEvent* entry = at(index);
    return entry ? entry->name : nullptr;
}

int ParametersEvents::findIndex(const char* name)
{
    if (!name)
        return -1;
    int index = 0;
    // Letter case is ignored and the first match wins, so a later duplicate is not found by name.
    for (ParameterEvent* entry = head; entry; entry = entry->next, ++index)
        if (strcasecmp(entry->name, name) == 0)
            return index;
    return -1;
}

int ParametersEvents::getCountExecutedEvents(int index)
{
    ParameterEvent* entry = at(index);
    return entry ? entry->count : 0;
}

bool ParametersEvents::isChanged(int index)
{
    ParameterEvent* entry = at(index);
    return entry ? entry->changed : false;
}

void ParametersEvents::addRef()
{
    ++useCount;
}

int ParametersEvents::release()
{
    if (--useCount == 0) {
        delete this;
        return 0;
    }
    return useCount;
}

void ParametersEvents::getHeadPosition(int n)
{
    // An empty list or an index out of range leaves a null cursor, and getNext then returns null
    // at once.
    cursor = at(n);
}

ParameterEvent* ParametersEvents::getNext()
{
    ParameterEvent* entry = cursor;
    if (cursor)
        cursor = cursor->next;
    return entry;
}

}  // namespace MorvexLibrary
