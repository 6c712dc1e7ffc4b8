#pragma once

#include <cstdint>
#include <ctime>

namespace MorvexLibrary {

// A server timestamp (ISC_TIMESTAMP): a day number (DateTime) followed by a time of day in
// 1/10000 second (SqlTime). A plain 8-byte value without a constructor. getTimeString follows the
// return convention of DateTime::getString.
class TimeStamp {
public:
    int32_t date;
    int32_t time;

    // tm_hour, tm_min and tm_sec as SqlTime computes them.
    static void decodeTime(int32_t time, tm* value);

    // "%Y-%m-%d %H:%M:%S", then, when the fraction of a second is not 0, a point and the
    // fraction in nanoseconds as nine digits.
    int getTimeString(int size, char* buffer) const;

    // A date text (as DateTime::convert reads it) optionally followed by a blank or 'T' and a
    // time text (as SqlTime::convert reads it); a date alone gives midnight. Throws SQLError -8
    // when either part is invalid.
    static TimeStamp convert(const char* text, int length);
};

static_assert(sizeof(TimeStamp) == 8, "TimeStamp has the server's 8-byte layout");

}  // namespace MorvexLibrary
