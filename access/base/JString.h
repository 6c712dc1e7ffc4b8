#pragma once

// JString: the string type of both layers. Copies share one heap block that carries a one-byte
// use count in front of the text; a shared block is never written, every change builds a new
// block. A null pointer and a block holding "" both read as the empty string.
//
// Block layout (array new of length + 2 bytes): [use count][text bytes][NUL]; `string` points at
// the first text byte. The use count is not atomic: copies of one string are made and dropped by
// one thread at a time.

namespace classJString {

class JString {
public:
    // At most this many JString objects share one block; a further copy gets a block of its own.
    static constexpr int maxShares = 255;
    // Format writes into a buffer of this many bytes, so a result has at most formatBufferSize - 1
    // characters.
    static constexpr int formatBufferSize = 1024;

    JString();
    JString(const JString& source);
    JString(const char* text);              // copy; null gives the empty string
    JString(const char* text, int length);  // exactly `length` bytes (NULs included) + NUL
    ~JString();

    // Drops this object's share of its block (deleting the block when it was the last) and leaves
    // the string empty.
    void release();
    void setString(const char* text);
    void setString(const char* text, int length);

    JString& operator=(const JString& source);
    JString& operator=(const char* text);
    JString& operator+=(const char* text);
    JString& operator+=(const JString& text);
    // Appends a NUL-terminated text; null or "" leaves the string unchanged. The text may point
    // into this string's own block.
    void append(const char* text);

    const char* getString() const;  // never null
    operator const char*() const;   // never null
    bool IsEmpty() const;
    int length() const;

    // strcmp equality; a null text counts as "".
    bool operator==(const char* text) const;
    bool operator!=(const char* text) const;

    // Replaces the text with a fresh writable block of `length` bytes (NUL at that position) that
    // the caller fills with a NUL-terminated text.
    char* getBuffer(int length);

    // Copy of the text with a-z turned to A-Z, every other byte unchanged.
    static JString upcase(const char* text);

    // printf-style formatting (bounded by formatBufferSize); the result replaces the text.
    void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));

private:
    static char* allocate(int length);
    static unsigned char& useCount(char* block);
    // The block to hold for one more sharer of `block`: the block itself, or a fresh copy when
    // it already has maxShares sharers.
    static char* share(char* block);

    char* string;
};

// Text on the left: compared as text, not as pointers.
bool operator==(const char* text, const JString& string);
bool operator!=(const char* text, const JString& string);

}  // namespace classJString

namespace MorvexLibrary {
using classJString::JString;
}
namespace TessaleoLibrary {
using classJString::JString;
}
