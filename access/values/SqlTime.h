#pragma once

#include <cstdint>
#include <ctime>

namespace MorvexLibrary {

// A server time of day (ISC_TIME): units of 1/10000 second since midnight. A plain 4-byte value
// without a constructor. getString follows the return convention of DateTime::getString.
class SqlTime {
public:
    int32_t time;

    // Hour, minute and second of a time value into tm_hour, tm_min and tm_sec.
    static void decodeTime(int32_t time, tm* value);

    int getString(const char* format, int size, char* buffer) const;  // no fraction shown
    int getString(int size, char* buffer) const;                      // "%H:%M:%S"

    // The time of a text "hh:mm[:ss[.fraction]]" of at most `length` bytes (a NUL ends it
    // earlier), blanks allowed around it; fraction digits past the fourth are dropped.
    // Throws SQLError -8 "error converting to time from <text>" for any other text.
    static SqlTime convert(const char* text, int length);
    // The same parse without the exception: false for a text that is no time.
    static bool parse(const char* text, int length, int32_t* time);
};

}  // namespace MorvexLibrary
