/*
 * Keeps name and value pairs as private copies in a linked list that grows at its head. putValue
 * pushes a new entry, so findValue, scanning from the head and ignoring case, meets the latest
 * value of a name first. Access by index goes through entry() and counts from the same end.
 * Pointers handed out by the getters stay valid until release() deletes the list with its entries.
 */
#include "access/base/Parameters.h"

#include <cstring>
#include <strings.h>

namespace MorvexLibrary {

namespace {

// NUL-terminated copy of exactly `length` bytes (none for a null text or a negative length).
char* copyBytes(const char* text, int& length)
{
    // The length is a reference to the entry's own field, so the corrected 0 is stored there as
    // well.
    if (!text || length < 0)
        length = 0;
    char* copy = new char[static_cast<size_t>(length) + 1];
    if (length)
        std::memcpy(copy, text, static_cast<size_t>(length));
    copy[length] = 0;
    return copy;
}

}  // namespace

Parameter::Parameter(const char* nameText, int nameBytes, const char* valueText, int valueBytes,
                     Parameter* older)
    : nameLength(nameBytes), name(nullptr), valueLength(valueBytes), value(nullptr), next(older)
{
    name = copyBytes(nameText, nameLength);
    // No destructor runs for an object whose constructor throws, so the name copy must be freed
    // here when the second allocation fails.
    try {
        value = copyBytes(valueText, valueLength);
    } catch (...) {
        delete[] name;
        throw;
    }
}

Parameter::~Parameter()
{
    delete[] name;
    delete[] value;
}

Parameters::Parameters() : parameters(nullptr), count(0) {}

Parameters::~Parameters()
{
    while (parameters) {
        Parameter* older = parameters->next;
        delete parameters;
        parameters = older;
    }
}

const char* Parameters::findValue(const char* name, const char* defaultValue)
{
    if (!name)
        return defaultValue;
    for (const Parameter* parameter = parameters; parameter; parameter = parameter->next)
        if (strcasecmp(parameter->name, name) == 0)
            return parameter->value;
    return defaultValue;
}

void Parameters::putValue(const char* name, const char* value)
{
    putValue(name, name ? static_cast<int>(std::strlen(name)) : 0, value,
             value ? static_cast<int>(std::strlen(value)) : 0);
}

void Parameters::putValue(const char* name, int nameLength, const char* value, int valueLength)
{
    // If this throws, both the head and the count are still unchanged.
    parameters = new Parameter(name, nameLength, value, valueLength, parameters);
    ++count;
}

int Parameters::getCount()
{
    return count;
}

const Parameter* Parameters::entry(int index) const
{
    if (index < 0 || index >= count)
        return nullptr;
    // Index 0 is the newest entry: after putting A and then B, 0 gives B and 1 gives A. Each
    // further put therefore shifts the existing indexes up by one.
    const Parameter* parameter = parameters;
    while (index-- > 0)
        parameter = parameter->next;
    return parameter;
}

const char* Parameters::getName(int index)
{
    const Parameter* parameter = entry(index);
    return parameter ? parameter->name : nullptr;
}

const char* Parameters::getValue(int index)
{
    const Parameter* parameter = entry(index);
    return parameter ? parameter->value : nullptr;
}

void Parameters::release()
{
    delete this;
}

}  // namespace MorvexLibrary
