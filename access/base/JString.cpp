#include "access/base/JString.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace classJString {

unsigned char& JString::useCount(char* text)
{
    return reinterpret_cast<unsigned char*>(text)[-1];
}

// A block for `length` text bytes with use count 1 and a NUL after them; returns the text start.
char* JString::allocate(int length)
{
    char* block = new char[static_cast<size_t>(length) + 2];
    block[0] = 1;
    block[length + 1] = 0;
    return block + 1;
}

char* JString::share(char* text)
{
    if (!text)
        return nullptr;
    if (useCount(text) < maxShares) {
        ++useCount(text);
        return text;
    }
    // The one-byte count is full: this sharer gets its own copy.
    size_t length = std::strlen(text);
    char* copy = allocate(static_cast<int>(length));
    std::memcpy(copy, text, length);
    return copy;
}

JString::JString() : string(nullptr) {}

JString::JString(const JString& source) : string(share(source.string)) {}

JString::JString(const char* text) : string(nullptr)
{
    setString(text);
}

JString::JString(const char* text, int length) : string(nullptr)
{
    setString(text, length);
}

JString::~JString()
{
    release();
}

void JString::release()
{
    if (!string)
        return;
    if (--useCount(string) == 0)
        delete[] (string - 1);
    string = nullptr;
}

void JString::setString(const char* text)
{
    setString(text, text ? static_cast<int>(std::strlen(text)) : 0);
}

void JString::setString(const char* text, int length)
{
    // The copy is made before the old block goes, so `text` may point into it.
    char* copy = nullptr;
    if (text && length > 0) {
        copy = allocate(length);
        std::memcpy(copy, text, static_cast<size_t>(length));
    }
    release();
    string = copy;
}

JString& JString::operator=(const JString& source)
{
    // Share first, so assigning a string to itself (or to a copy of itself) keeps the block alive.
    char* shared = share(source.string);
    release();
    string = shared;
    return *this;
}

JString& JString::operator=(const char* text)
{
    setString(text);
    return *this;
}

JString& JString::operator+=(const char* text)
{
    append(text);
    return *this;
}

JString& JString::operator+=(const JString& text)
{
    append(text.string);
    return *this;
}

void JString::append(const char* text)
{
    if (!text || !*text)
        return;
    if (!string) {
        setString(text);
        return;
    }
    size_t oldLength = std::strlen(string);
    size_t addLength = std::strlen(text);
    char* joined = allocate(static_cast<int>(oldLength + addLength));
    std::memcpy(joined, string, oldLength);
    // `text` may lie in the old block, which is released only after this copy.
    std::memcpy(joined + oldLength, text, addLength);
    release();
    string = joined;
}

const char* JString::getString() const
{
    return string ? string : "";
}

JString::operator const char*() const
{
    return getString();
}

bool JString::IsEmpty() const
{
    return !string || !*string;
}

int JString::length() const
{
    return string ? static_cast<int>(std::strlen(string)) : 0;
}

bool JString::operator==(const char* text) const
{
    return std::strcmp(getString(), text ? text : "") == 0;
}

bool JString::operator!=(const char* text) const
{
    return !(*this == text);
}

char* JString::getBuffer(int length)
{
    release();
    string = allocate(length > 0 ? length : 0);
    return string;
}

JString JString::upcase(const char* text)
{
    JString result(text);
    if (result.string)
        for (char* p = result.string; *p; ++p)
            if (*p >= 'a' && *p <= 'z')
                *p = static_cast<char>(*p - 'a' + 'A');
    return result;
}

void JString::Format(const char* format, ...)
{
    char buffer[formatBufferSize];
    buffer[0] = 0;
    va_list arguments;
    va_start(arguments, format);
    int written = std::vsnprintf(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
    if (written < 0)
        buffer[sizeof buffer - 1] = 0;
    setString(buffer);
}

bool operator==(const char* text, const JString& string)
{
    return string == text;
}

bool operator!=(const char* text, const JString& string)
{
    return string != text;
}

}  // namespace classJString
