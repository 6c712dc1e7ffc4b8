/*
 * Converts between a count of 1/10000 seconds since midnight and text. For output, decodeTime
 * splits the count into the fields of a tm, which DateTime::format turns into text. For input,
 * parse walks the text once with a position shared with readNumber, and convert wraps it to throw
 * on failure.
 */
#include "access/values/SqlTime.h"

#include <cstring>

#include "access/values/DateTime.h"
#include "access/base/SQLError.h"

namespace MorvexLibrary {

void SqlTime::decodeTime(int32_t time, tm* value)
{
    // 600000 units make a minute: 372305000 gives 620 minutes, so 10:20, and 37230 seconds % 60 =
    // 30.
    int32_t minutes = time / 600000;
    value->tm_hour = minutes / 60;
    value->tm_min = minutes % 60;
    value->tm_sec = (time / 10000) % 60;
}

int SqlTime::getString(const char* format, int size, char* buffer) const
{
    // Zeroed because decodeTime fills only three fields.
    tm value{};
    decodeTime(time, &value);
    return DateTime::format(&value, format, size, buffer);
}

int SqlTime::getString(int size, char* buffer) const
{
    return getString("%H:%M:%S", size, buffer);
}

namespace {

int textLength(const char* text, int length)
{
    if (!text || length <= 0)
        return 0;
    const void* nul = memchr(text, 0, static_cast<size_t>(length));
    return nul ? static_cast<int>(static_cast<const char*>(nul) - text) : length;
}

// Reads one to `most` decimal digits at *pos; -1 when there is none.
int readNumber(const char* text, int n, int* pos, int most)
{
    // Stops after `most` digits, so in "123:00" the hours read 12 and the caller then rejects the
    // '3' where it expects ':'.
    int value = 0, digits = 0;
    while (*pos < n && digits < most && text[*pos] >= '0' && text[*pos] <= '9') {
        value = value * 10 + (text[*pos] - '0');
        ++*pos;
        ++digits;
    }
    return digits ? value : -1;
}

}  // namespace

bool SqlTime::parse(const char* text, int length, int32_t* result)
{
    const int n = textLength(text, length);
    int pos = 0;
    while (pos < n && text[pos] == ' ')
        ++pos;
    int hours = readNumber(text, n, &pos, 2);
    if (hours < 0 || hours > 23 || pos >= n || text[pos] != ':')
        return false;
    ++pos;
    int minutes = readNumber(text, n, &pos, 2);
    // The -1 of a missing number fails the same range test.
    if (minutes < 0 || minutes > 59)
        return false;
    int seconds = 0, fraction = 0;
    if (pos < n && text[pos] == ':') {
        ++pos;
        seconds = readNumber(text, n, &pos, 2);
        if (seconds < 0 || seconds > 59)
            return false;
        if (pos < n && text[pos] == '.') {
            ++pos;
            // Ten-thousandths of a second; further digits are dropped.
            int scale = 1000, digits = 0;
            for (; pos < n && text[pos] >= '0' && text[pos] <= '9'; ++pos, ++digits) {
                // ".5" gives 5000 and ".12345" gives 1234: after four digits `scale` is 0, so
                // further ones add nothing.
                fraction += (text[pos] - '0') * scale;
                scale /= 10;
            }
            if (!digits)
                return false;
        }
    }
    while (pos < n && text[pos] == ' ')
        ++pos;
    // The result is stored only after the whole text is accepted; "1:02:03.5" gives 37235000.
    if (pos != n)
        return false;
    *result = ((hours * 60 + minutes) * 60 + seconds) * 10000 + fraction;
    return true;
}

SqlTime SqlTime::convert(const char* text, int length)
{
    int32_t time = 0;
    if (!parse(text, length, &time)) {
        int n = textLength(text, length);
        // The length n bounds the output, as the text need not end with a NUL.
        throw SQLError(CONVERSION_ERROR, "error converting to time from %.*s", n, n ? text : "");
    }
    return SqlTime{time};
}

}  // namespace MorvexLibrary
