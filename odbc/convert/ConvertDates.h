#pragma once

// Shared pieces of the date, time and timestamp conversions: the ODBC structs read from and
// written to unaligned cells, the checks an application struct passes before it is sent, and
// the server's encodings. Included only by the date families' own files.

#include <sql.h>
#include <sqlext.h>

#include <cstdint>

#include "odbc/convert/ConvertFrame.h"
#include "odbc/handles/OdbcObject.h"

namespace TessaleoLibrary {
namespace dates {

// A TIMESTAMP in the row: the day number, then the time of day.
struct ServerTimestamp {
    int32_t date;
    uint32_t time;
};

// The server keeps four decimal digits of a second: nanoseconds = units * 100000.
constexpr uint32_t nanosPerUnit = 100000;
constexpr uint32_t unitsPerSecond = 10000;
// A TIME_STRUCT sent to a TIMESTAMP is dated 0100-01-01.
constexpr int timeOnlyDayNumber = -642416;

inline ServerTimestamp loadTimestamp(const char* cell)
{
    return {frame::load<int32_t>(cell), frame::load<uint32_t>(cell + 4)};
}

inline void storeTimestamp(char* cell, int32_t date, uint32_t time)
{
    frame::store<int32_t>(cell, date);
    frame::store<uint32_t>(cell + 4, time);
}

inline bool isLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// A day of the server's calendar, 0001-01-01 to 9999-12-31.
inline bool isValidDate(int year, int month, int day)
{
    static const int daysInMonth[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1)
        return false;
    int last = daysInMonth[month - 1] + (month == 2 && isLeapYear(year) ? 1 : 0);
    return day <= last;
}

inline bool isValidTime(int hour, int minute, int second)
{
    return hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0 && second < 60;
}

inline bool isValidFraction(SQLUINTEGER fraction)
{
    return fraction <= 999999999u;
}

// The diagnostics of an application struct that names no date or time.
inline int postInvalidDatetime(OdbcObject* statement)
{
    statement->postError("22007", JString("Invalid datetime format"));
    return -1;
}

inline int postDatetimeOverflow(OdbcObject* statement)
{
    statement->postError("22008", JString("Datetime field overflow"));
    return -1;
}

// Checks the fields of an application struct; 0, or -1 after posting.
inline int checkDate(OdbcObject* statement, const DATE_STRUCT& date)
{
    return isValidDate(date.year, date.month, date.day) ? 0 : postInvalidDatetime(statement);
}

inline int checkTime(OdbcObject* statement, const TIME_STRUCT& time)
{
    return isValidTime(time.hour, time.minute, time.second) ? 0
                                                            : postInvalidDatetime(statement);
}

inline int checkTimestamp(OdbcObject* statement, const TIMESTAMP_STRUCT& stamp)
{
    if (!isValidDate(stamp.year, stamp.month, stamp.day) ||
        !isValidTime(stamp.hour, stamp.minute, stamp.second))
        return postInvalidDatetime(statement);
    if (!isValidFraction(stamp.fraction))
        return postDatetimeOverflow(statement);
    return 0;
}

}  // namespace dates
}  // namespace TessaleoLibrary
