#pragma once

// ServiceBlock: a bounded byte block for the services interface (the attach parameter block, the
// request block) and for the database parameter block of the read-only step after a restore.
// Every put checks the room left and the length form of its item, and refuses with an SQLError
// that names the setting, never its value (the block may hold a password). The bytes are wiped
// when the block ends.

#include <cstddef>
#include <cstdint>

namespace MorvexLibrary {

class ServiceBlock {
public:
    static constexpr size_t capacity = 512;
    // Values of items with a one-byte length (user name and password).
    static constexpr size_t maxShortText = 255;

    ServiceBlock() = default;
    ~ServiceBlock();

    ServiceBlock(const ServiceBlock&) = delete;
    ServiceBlock& operator=(const ServiceBlock&) = delete;

    // A single byte: a block version, an action or an item without a value. `setting` names
    // what the byte stands for in a refusal (null: the block as a whole).
    void putByte(uint8_t byte, const char* setting = nullptr);
    // Tag, one-byte length, the bytes; values over 255 bytes are refused.
    void putShortText(uint8_t tag, const char* value, const char* setting);
    // Tag, two-byte little-endian length, the bytes.
    void putText(uint8_t tag, const char* value, const char* setting);
    // Tag and four bytes little-endian.
    void putNumber(uint8_t tag, uint32_t value, const char* setting = nullptr);

    const char* data() const { return reinterpret_cast<const char*>(bytes); }
    size_t length() const { return used; }

private:
    void reserve(size_t count, const char* setting);

    uint8_t bytes[capacity];
    size_t used = 0;
};

}  // namespace MorvexLibrary
