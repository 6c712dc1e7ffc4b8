#pragma once

#include "access/values/Value.h"

namespace MorvexLibrary {

// A counted array of values (statement parameters, output parameters).
class Values {
public:
    Values();
    ~Values();
    Values(const Values&) = delete;
    Values& operator=(const Values&) = delete;

    // n values, all null: the array is kept (each value cleared) when n equals count, replaced
    // otherwise. A negative n counts as 0.
    void alloc(int n);

    int count;
    Value* values;  // array new of count values, or null
};

}  // namespace MorvexLibrary
