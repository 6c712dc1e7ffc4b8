#pragma once

namespace MorvexLibrary {

// Name/value list with case-insensitive lookup, newest entry first. Filled by the ODBC layer
// (connection settings) or an administration program (service request settings); ended with
// release(), never deleted through this interface. Virtual operations in this order.
class Properties {
public:
    // Value of the newest entry whose name equals `name` ignoring case, else `defaultValue`
    // (which may be null). The pointer stays valid while the list lives.
    virtual const char* findValue(const char* name, const char* defaultValue) = 0;
    virtual void putValue(const char* name, const char* value) = 0;
    // Copies exactly the given bytes of name and value; a later value shadows an earlier one.
    virtual void putValue(const char* name, int nameLength, const char* value, int valueLength) = 0;
    virtual int getCount() = 0;
    // Entry `index` counted from the newest (0 is the last one put); null past the end.
    virtual const char* getName(int index) = 0;
    virtual const char* getValue(int index) = 0;
    // Deletes the list.
    virtual void release() = 0;

protected:
    ~Properties() = default;
};

}  // namespace MorvexLibrary
