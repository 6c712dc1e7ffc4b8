/*
 * Owns a heap array whose size is set by alloc().
 */
#include "access/values/Values.h"

namespace MorvexLibrary {

Values::Values() : count(0), values(nullptr)
{
}

Values::~Values()
{
    delete[] values;
}

void Values::alloc(int n)
{
    if (n < 0)
        n = 0;
    if (n == count && values) {
        for (int i = 0; i < count; ++i)
            values[i].clear();
        return;
    }
    delete[] values;
    // Reset before new, so a throwing allocation leaves an empty array.
    values = nullptr;
    count = 0;
    if (n > 0)
        values = new Value[n];
    count = n;
}

}  // namespace MorvexLibrary
