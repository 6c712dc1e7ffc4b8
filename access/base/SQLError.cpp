#include "access/base/SQLError.h"

#include <cstdio>

namespace MorvexLibrary {

SQLError::SQLError(int sqlcode, int qmcode, const char* format, ...)
    : qmcode(qmcode), sqlcode(sqlcode), useCount(0)
{
    va_list arguments;
    va_start(arguments, format);
    formatText(format, arguments);
    va_end(arguments);
}

SQLError::SQLError(SqlCode sqlcode, const char* format, ...)
    : qmcode(0), sqlcode(sqlcode), useCount(0)
{
    va_list arguments;
    va_start(arguments, format);
    formatText(format, arguments);
    va_end(arguments);
}

SQLError::~SQLError() = default;

void SQLError::formatText(const char* format, va_list arguments)
{
    char buffer[textBufferSize];
    buffer[0] = 0;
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

int SQLError::release()
{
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
