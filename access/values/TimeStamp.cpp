/*
 * Converts between a day number with a time of day and its text form, leaving date rules to
 * DateTime and clock rules to SqlTime. Formatting fills one tm from both parts and appends the
 * fraction separately, since a tm has no field for it. Parsing finds the time word by its colon
 * and hands the text before it to DateTime.
 */
#include "access/values/TimeStamp.h"

#include <cstdio>
#include <cstring>

#include "access/values/DateTime.h"
#include "access/values/SqlTime.h"
#include "access/base/SQLError.h"

namespace MorvexLibrary {

void TimeStamp::decodeTime(int32_t time, tm* value)
{
    SqlTime::decodeTime(time, value);
}

int TimeStamp::getTimeString(int size, char* buffer) const
{
    tm value{};
    DateTime::decodeDate(date, &value);
    decodeTime(time, &value);
    // Years of decoded day numbers have at most 7 digits, so the text always fits here.
    char text[96];
    int length = DateTime::format(&value, "%Y-%m-%d %H:%M:%S", sizeof(text), text);
    if (length >= static_cast<int>(sizeof(text)))
        length = static_cast<int>(sizeof(text)) - 1;
    // A time ending in 1234 ten-thousandths is scaled to 123400000 and printed as ".123400000".
    int32_t fraction = time % 10000;
    if (fraction != 0) {
        int added = snprintf(text + length, sizeof(text) - length, ".%09ld",
                             static_cast<long>(fraction) * 100000L);
        if (added > 0) {
            int room = static_cast<int>(sizeof(text)) - 1 - length;
            length += added < room ? added : room;
        }
    }
    // The return value is the full text length even when the copy is cut: a size of 5 receives
    // four characters and a NUL.
    if (buffer && size > 0) {
        int copied = length < size ? length : size - 1;
        memcpy(buffer, text, static_cast<size_t>(copied));
        buffer[copied] = 0;
    }
    return length;
}

TimeStamp TimeStamp::convert(const char* text, int length)
{
    int n = 0;
    if (text && length > 0) {
        const void* nul = memchr(text, 0, static_cast<size_t>(length));
        n = nul ? static_cast<int>(static_cast<const char*>(nul) - text) : length;
    }
    // The time of day is the last word when that word holds a colon ("2007-11-05 10:00:00",
    // "2007-11-05T10:00:00"); everything before it is the date text.
    const char* colon = static_cast<const char*>(memchr(text ? text : "", ':', static_cast<size_t>(n)));
    if (!colon)
        return TimeStamp{DateTime::convert(text, n).date, 0};
    int timeStart = static_cast<int>(colon - text);
    // In "2007-11-05 10:00:00" the colon is at 13 and the walk back stops at 11, so the date part
    // is the 10 characters before the separator.
    while (timeStart > 0 && text[timeStart - 1] != ' ' && text[timeStart - 1] != 'T')
        --timeStart;
    int32_t time = 0;
    if (timeStart == 0 || !SqlTime::parse(text + timeStart, n - timeStart, &time))
        throw SQLError(CONVERSION_ERROR, "error converting to timestamp from %.*s", n, text);
    return TimeStamp{DateTime::convert(text, timeStart - 1).date, time};
}

}  // namespace MorvexLibrary
