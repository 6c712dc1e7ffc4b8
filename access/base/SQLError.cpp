/*
 * Builds an error object from an SQL code, a zero-terminated list of status codes and a
 * printf-style message. The constructors differ in where the status codes come from: one given
 * code, a status vector, or none; all of them pass their arguments to formatText. Lifetime is
 * governed by a use count that starts at 0.
 */
#include "access/base/SQLError.h"

#include <cstdio>

namespace MorvexLibrary {

SQLError::SQLError(int sqlcode, int qmcode, const char* format, ...)
    : qmcode(qmcode), sqlcode(sqlcode), statusCodes(), useCount(0)
{
    statusCodes[0] = qmcode;
    va_list arguments;
    va_start(arguments, format);
    formatText(format, arguments);
    va_end(arguments);
}

SQLError::SQLError(int sqlcode, const intptr_t* status, const char* format, ...)
    : qmcode(0), sqlcode(sqlcode), statusCodes(), useCount(0)
{
    takeStatusCodes(status);
    // The first code collected becomes the qmcode; it is 0 when the vector is null or holds no
    // code.
    qmcode = statusCodes[0];
    va_list arguments;
    va_start(arguments, format);
    formatText(format, arguments);
    va_end(arguments);
}

SQLError::SQLError(SqlCode sqlcode, const char* format, ...)
    : qmcode(0), sqlcode(sqlcode), statusCodes(), useCount(0)
{
    va_list arguments;
    va_start(arguments, format);
    formatText(format, arguments);
    va_end(arguments);
}

SQLError::~SQLError() = default;

void SQLError::takeStatusCodes(const intptr_t* status)
{
    // Tags of the status vector: 1 an error code, 2 a string, 3 a counted string (two words),
    // 4 a number, 5 an interpreted text, 7 an OS error, 18 the start of the warnings, 0 the end.
    constexpr int vectorWords = 20;
    constexpr intptr_t argEnd = 0;
    constexpr intptr_t argCode = 1;
    constexpr intptr_t argCountedString = 3;
    constexpr intptr_t argWarning = 18;
    int taken = 0;
    // Testing word + 1 keeps both the tag and its value inside the 20 words, even if no end tag is
    // met.
    for (int word = 0; status && word + 1 < vectorWords && taken < maxStatusCodes;) {
        intptr_t tag = status[word];
        if (tag == argEnd || tag == argWarning)
            break;
        // A zero code is skipped because 0 ends the collected list.
        if (tag == argCode && status[word + 1] != 0)
            statusCodes[taken++] = static_cast<int>(status[word + 1]);
        // For 1, 100, 3, 5, p, 1, 200, 0 the walk visits words 0, 2, 5 and 7 and collects 100 and
        // 200. A step of 2 over the counted string would read the pointer p as a tag.
        word += tag == argCountedString ? 3 : 2;
    }
    statusCodes[taken] = 0;
}

void SQLError::formatText(const char* format, va_list arguments)
{
    char buffer[textBufferSize];
    buffer[0] = 0;
    // A null format leaves the text empty; a message too long for the buffer is cut short but
    // still NUL-terminated.
    if (format && std::vsnprintf(buffer, sizeof buffer, format, arguments) < 0)
        buffer[sizeof buffer - 1] = 0;
    text = buffer;
}

const char* SQLError::what() const noexcept
{
    return text.getString();
}

int SQLError::getQmcode() const
{
    return qmcode;
}

int SQLError::getSqlcode() const
{
    return sqlcode;
}

const char* SQLError::getText() const
{
    return text.getString();
}

const char* SQLError::getTrace() const
{
    return trace.getString();
}

const int* SQLError::getStatusCodes() const
{
    return statusCodes;
}

int SQLError::release()
{
    // Held in a local because the member is gone after the delete. An owner calls addRef first:
    // releasing a fresh object gives -1 and deletes nothing.
    int remaining = --useCount;
    if (remaining == 0)
        delete this;
    return remaining;
}

void SQLError::addRef()
{
    ++useCount;
}

}  // namespace MorvexLibrary
