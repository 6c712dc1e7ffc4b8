#pragma once

#include <exception>

namespace MorvexLibrary {

// The one exception type of the server access layer (thrown as SQLError, caught as
// SQLException&). Virtual operations in this order: destructor, what, getQmcode, getSqlcode,
// getText, getTrace, getStatusCodes.
class SQLException : public std::exception {
public:
    ~SQLException() override = default;
    // Server error code (second word of the status vector); 0 for errors found by the driver.
    virtual int getQmcode() const = 0;
    // isc_sqlcode of the status vector, or a SqlCode value for driver errors.
    virtual int getSqlcode() const = 0;
    // The message; never null.
    virtual const char* getText() const = 0;
    // Always the empty text.
    virtual const char* getTrace() const = 0;
    // Every error code of the server's status vector, in its order, ended by a 0 (only the 0
    // for errors found by the driver). Never null.
    virtual const int* getStatusCodes() const = 0;
};

}  // namespace MorvexLibrary
