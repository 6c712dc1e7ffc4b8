#pragma once

#include "access/Properties.h"

namespace MorvexLibrary {

// One entry of a Parameters list: NUL-terminated copies of the name and the value it was given.
class Parameter {
public:
    Parameter(const char* name, int nameLength, const char* value, int valueLength,
              Parameter* next);
    ~Parameter();

    Parameter(const Parameter&) = delete;
    Parameter& operator=(const Parameter&) = delete;

    int nameLength;
    char* name;      // owned
    int valueLength;
    char* value;     // owned
    Parameter* next; // the next older entry
};

// Properties as a singly linked list, newest entry at the head. Nothing is ever replaced: a later
// value for a name shadows the earlier one. Made with new, ended with release().
class Parameters final : public Properties {
public:
    Parameters();

    Parameters(const Parameters&) = delete;
    Parameters& operator=(const Parameters&) = delete;

    const char* findValue(const char* name, const char* defaultValue) override;
    void putValue(const char* name, const char* value) override;
    // A null text or a negative length counts as length 0.
    void putValue(const char* name, int nameLength, const char* value, int valueLength) override;
    int getCount() override;
    const char* getName(int index) override;
    const char* getValue(int index) override;
    void release() override;

private:
    ~Parameters();
    const Parameter* entry(int index) const;

    Parameter* parameters; // newest entry
    int count;
};

}  // namespace MorvexLibrary
