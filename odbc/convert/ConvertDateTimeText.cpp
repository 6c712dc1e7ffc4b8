// Dates, times, timestamps and GUIDs as text.
//
// Texts: date "YYYY-MM-DD"; time "HH:MM:SS", followed by a full stop and the four digits of the
// fraction when it is not 0; timestamp the two joined by a blank; GUID
// "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" in upper-case hexadecimal.
//
// Reading a server value into an application buffer: the whole text and its terminator when
// they fit; a time or timestamp may lose digits of its fraction ("01004", the indicator keeping
// the whole length), never anything before them (a date, a GUID, or the seconds of a time:
// "22003", nothing stored). A buffer of 0 bytes is told the length it needs, with "01004".
// Wide buffers count 2-byte units; lengths are in bytes.
//
// An application struct bound to a text parameter is sent as its text (checked first, as every
// struct sent to the server is); a text longer than the column is "22001". The text goes to the
// parameter's own buffer and its length, all of it, to the XSQLVAR.

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "access/statements/HeadSqlVar.h"
#include "odbc/convert/ConvertDates.h"

namespace TessaleoLibrary {

namespace {

// Characters of each text that no cut may touch.
constexpr int dateLength = 10;
constexpr int timeLength = 8;
constexpr int timestampLength = 19;
constexpr int guidLength = 36;

constexpr int textRoom = 64;

int formatDate(char* text, int year, int month, int day)
{
    return std::snprintf(text, textRoom, "%04d-%02d-%02d", year, month, day);
}

// `units` of 1/10000 s after the seconds.
int formatTime(char* text, int hour, int minute, int second, unsigned units)
{
    if (units == 0)
        return std::snprintf(text, textRoom, "%02d:%02d:%02d", hour, minute, second);
    return std::snprintf(text, textRoom, "%02d:%02d:%02d.%04u", hour, minute, second, units);
}

int formatGuid(char* text, const SQLGUID& guid)
{
    return std::snprintf(text, textRoom,
                         "%08" PRIX32 "-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                         static_cast<uint32_t>(guid.Data1), static_cast<unsigned>(guid.Data2),
                         static_cast<unsigned>(guid.Data3), guid.Data4[0], guid.Data4[1],
                         guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5],
                         guid.Data4[6], guid.Data4[7]);
}

struct TextCells {
    char* target;
    char* indicator;
    char* source;
};

// A NULL: SQL_NULL_DATA and an empty text, or the server's NULL. Otherwise a server target's
// indicator is cleared. False when nothing is left to do.
bool beginText(const OdbcConvert& convert, DescRecord* from, DescRecord* to, int unitBytes,
               TextCells& cells)
{
    cells.target = convert.getAdressBindDataTo(static_cast<char*>(to->dataPtr));
    cells.indicator = convert.getAdressBindIndTo(static_cast<char*>(to->indicatorPtr));
    char* sourceIndicator = convert.getAdressBindIndFrom(static_cast<char*>(from->indicatorPtr));
    if (frame::isNullIndicator(from, sourceIndicator)) {
        if (cells.indicator)
            frame::storeIndicator(to, cells.indicator, SQL_NULL_DATA);
        if (cells.target && !to->isIndicatorSqlda && to->length >= unitBytes)
            std::memset(cells.target, 0, unitBytes);
        return false;
    }
    if (to->isIndicatorSqlda && cells.indicator)
        frame::storeIndicator(to, cells.indicator, 0);
    cells.source = convert.getAdressBindDataFrom(static_cast<char*>(from->dataPtr));
    return cells.source != nullptr;
}

}  // namespace

int OdbcConvert::dateTextOut(DescRecord* to, char* target, char* indicator, const char* text,
                             int length, int wholeLength, int unitBytes)
{
    if (!to->isIndicatorSqlda)
        return deliverText(to, target, indicator, text, length, wholeLength, unitBytes, true);
    if (length > to->octetLength)
        return postRightTruncation();
    char* buffer = parameterBuffer(to, length);
    if (!buffer)
        return -1;
    std::memcpy(buffer, text, length);
    if (to->headSqlVar)
        to->headSqlVar->setSqlLen(static_cast<short>(length));
    return 0;
}

namespace {

// Text parameters take the narrow text whatever the application's type: the digits read alike
// in every character set.
int unitsFor(const DescRecord* to, int unitBytes)
{
    return to->isIndicatorSqlda ? 1 : unitBytes;
}

}  // namespace

static int dateText(OdbcConvert& convert, DescRecord* from, DescRecord* to, int unitBytes)
{
    TextCells cells;
    if (!beginText(convert, from, to, unitBytes, cells))
        return 0;
    DATE_STRUCT date;
    if (from->isIndicatorSqlda) {
        OdbcConvert::decode_sql_date(frame::load<int32_t>(cells.source), date.day, date.month,
                                     date.year);
    } else {
        date = frame::load<DATE_STRUCT>(cells.source);
        if (int code = dates::checkDate(convert.parentStmt, date))
            return code;
    }
    char text[textRoom];
    int length = formatDate(text, date.year, date.month, date.day);
    return convert.dateTextOut(to, cells.target, cells.indicator, text, length, dateLength,
                               unitsFor(to, unitBytes));
}

static int timeText(OdbcConvert& convert, DescRecord* from, DescRecord* to, int unitBytes)
{
    TextCells cells;
    if (!beginText(convert, from, to, unitBytes, cells))
        return 0;
    TIME_STRUCT clock;
    unsigned units = 0;
    if (from->isIndicatorSqlda) {
        uint32_t time = frame::load<uint32_t>(cells.source);
        OdbcConvert::decode_sql_time(static_cast<int>(time), clock.hour, clock.minute,
                                     clock.second);
        units = time % dates::unitsPerSecond;
    } else {
        clock = frame::load<TIME_STRUCT>(cells.source);
        if (int code = dates::checkTime(convert.parentStmt, clock))
            return code;
    }
    char text[textRoom];
    int length = formatTime(text, clock.hour, clock.minute, clock.second, units);
    return convert.dateTextOut(to, cells.target, cells.indicator, text, length, timeLength,
                               unitsFor(to, unitBytes));
}

// An application fraction goes out with the server's four digits: the server refuses more.
static int timestampText(OdbcConvert& convert, DescRecord* from, DescRecord* to, int unitBytes)
{
    TextCells cells;
    if (!beginText(convert, from, to, unitBytes, cells))
        return 0;
    TIMESTAMP_STRUCT stamp;
    unsigned units;
    if (from->isIndicatorSqlda) {
        dates::ServerTimestamp value = dates::loadTimestamp(cells.source);
        OdbcConvert::decode_sql_date(value.date, stamp.day, stamp.month, stamp.year);
        OdbcConvert::decode_sql_time(static_cast<int>(value.time), stamp.hour, stamp.minute,
                                     stamp.second);
        units = value.time % dates::unitsPerSecond;
    } else {
        stamp = frame::load<TIMESTAMP_STRUCT>(cells.source);
        if (int code = dates::checkTimestamp(convert.parentStmt, stamp))
            return code;
        units = stamp.fraction / dates::nanosPerUnit;
    }
    char text[textRoom];
    int length = formatDate(text, stamp.year, stamp.month, stamp.day);
    text[length++] = ' ';
    length += formatTime(text + length, stamp.hour, stamp.minute, stamp.second, units);
    return convert.dateTextOut(to, cells.target, cells.indicator, text, length,
                               timestampLength, unitsFor(to, unitBytes));
}

static int guidText(OdbcConvert& convert, DescRecord* from, DescRecord* to, int unitBytes)
{
    TextCells cells;
    if (!beginText(convert, from, to, unitBytes, cells))
        return 0;
    char text[textRoom];
    int length = formatGuid(text, frame::load<SQLGUID>(cells.source));
    return convert.dateTextOut(to, cells.target, cells.indicator, text, length, guidLength,
                               unitsFor(to, unitBytes));
}

int OdbcConvert::convDateToString(DescRecord* from, DescRecord* to)
{
    return dateText(*this, from, to, 1);
}

int OdbcConvert::convDateToStringW(DescRecord* from, DescRecord* to)
{
    return dateText(*this, from, to, 2);
}

int OdbcConvert::convTimeToString(DescRecord* from, DescRecord* to)
{
    return timeText(*this, from, to, 1);
}

int OdbcConvert::convTimeToStringW(DescRecord* from, DescRecord* to)
{
    return timeText(*this, from, to, 2);
}

int OdbcConvert::convDateTimeToString(DescRecord* from, DescRecord* to)
{
    return timestampText(*this, from, to, 1);
}

int OdbcConvert::convDateTimeToStringW(DescRecord* from, DescRecord* to)
{
    return timestampText(*this, from, to, 2);
}

int OdbcConvert::convGuidToString(DescRecord* from, DescRecord* to)
{
    return guidText(*this, from, to, 1);
}

int OdbcConvert::convGuidToStringW(DescRecord* from, DescRecord* to)
{
    return guidText(*this, from, to, 2);
}

}  // namespace TessaleoLibrary
