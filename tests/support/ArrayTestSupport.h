#pragma once

// Shared helpers of the array tests: the test client library's array store, and element bytes
// in the server's little-endian slice layout.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/AttachTestSupport.h"
#include "tests/testclient/TestClientArrays.h"

namespace arraytest {

using Bytes = std::vector<unsigned char>;

// The array control of the test client library the driver loads.
inline testclient::TestClientArrays& arrays()
{
    static testclient::TestClientArrays instance(attachtest::client().handle());
    return instance;
}

// The little-endian bytes of each value, one after another.
template <typename T>
Bytes elements(std::initializer_list<T> values)
{
    Bytes out;
    for (T value : values) {
        unsigned char bytes[sizeof(T)];
        memcpy(bytes, &value, sizeof(T));
        out.insert(out.end(), bytes, bytes + sizeof(T));
    }
    return out;
}

// Fixed text elements of `length` bytes, blank-padded.
inline Bytes charElements(std::initializer_list<const char*> texts, size_t length)
{
    Bytes out;
    for (const char* text : texts) {
        std::string value(text);
        value.resize(length, ' ');
        out.insert(out.end(), value.begin(), value.end());
    }
    return out;
}

// Varying text elements of a column of `length` bytes: NUL-terminated text at the start of
// slots of length + 2 bytes, zeros after it.
inline Bytes varcharElements(std::initializer_list<const char*> texts, size_t length)
{
    Bytes out;
    for (const char* text : texts) {
        Bytes slot(length + 2, 0);
        memcpy(slot.data(), text, strlen(text));
        out.insert(out.end(), slot.begin(), slot.end());
    }
    return out;
}

// The 64-bit number an array id is written as in the text form of a scripted row.
inline std::string idText(const ISC_QUAD& id)
{
    return std::to_string((static_cast<unsigned long long>(static_cast<uint32_t>(id.gds_quad_high)) << 32) |
                          id.gds_quad_low);
}

}  // namespace arraytest
