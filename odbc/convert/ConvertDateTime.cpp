// Dates, times and timestamps: the calendar arithmetic of the server's encodings, server values
// read as numbers, ODBC structs and struct images, and ODBC structs sent to date and time
// parameters.
//
// Server encodings (native byte order in the row): DATE a signed 32-bit day number, day 0 being
// 1858-11-17; TIME an unsigned 32-bit count of 1/10000 s since midnight; TIMESTAMP the day
// number followed by the time.

#include <cstring>

#include "access/statements/HeadSqlVar.h"
#include "odbc/convert/ConvertDates.h"

namespace TessaleoLibrary {

using dates::ServerTimestamp;

// The Julian-day method of the server's own date encoding.
int OdbcConvert::encode_sql_date(unsigned short day, unsigned short month, short year)
{
    int m = month;
    int y = year;
    if (m > 2) {
        m -= 3;
    } else {
        m += 9;
        y -= 1;
    }
    int c = y / 100;
    int r = y % 100;
    return day + (c * 146097) / 4 + (r * 1461) / 4 + (m * 153 + 2) / 5 - 678882;
}

void OdbcConvert::decode_sql_date(int dayNumber, unsigned short& day, unsigned short& month,
                                  short& year)
{
    int a = 4 * dayNumber + 2715527;
    int c = a / 146097;
    int b = 4 * ((a % 146097) / 4) + 3;
    int y = 100 * c + b / 1461;
    int d = 5 * (((b % 1461) + 4) / 4) - 3;
    int m = d / 153;
    day = static_cast<unsigned short>(((d % 153) + 5) / 5);
    if (m > 9) {
        m -= 9;
        ++y;
    } else {
        m += 3;
    }
    month = static_cast<unsigned short>(m);
    year = static_cast<short>(y);
}

int OdbcConvert::encode_sql_time(unsigned short hour, unsigned short minute, unsigned short second)
{
    return (hour * 3600 + minute * 60 + second) * 10000;
}

void OdbcConvert::decode_sql_time(int time, unsigned short& hour, unsigned short& minute,
                                  unsigned short& second)
{
    int minutes = time / 600000;
    hour = static_cast<unsigned short>(minutes / 60);
    minute = static_cast<unsigned short>(minutes % 60);
    second = static_cast<unsigned short>(time / 10000 - minutes * 60);
}

namespace {

DATE_STRUCT dateOf(int32_t dayNumber)
{
    DATE_STRUCT date{};
    OdbcConvert::decode_sql_date(dayNumber, date.day, date.month, date.year);
    return date;
}

TIME_STRUCT timeOf(uint32_t time)
{
    TIME_STRUCT value{};
    OdbcConvert::decode_sql_time(static_cast<int>(time), value.hour, value.minute, value.second);
    return value;
}

TIMESTAMP_STRUCT timestampOf(int32_t dayNumber, uint32_t time)
{
    TIMESTAMP_STRUCT stamp{};
    DATE_STRUCT date = dateOf(dayNumber);
    stamp.year = date.year;
    stamp.month = date.month;
    stamp.day = date.day;
    TIME_STRUCT clock = timeOf(time);
    stamp.hour = clock.hour;
    stamp.minute = clock.minute;
    stamp.second = clock.second;
    stamp.fraction = (time % dates::unitsPerSecond) * dates::nanosPerUnit;
    return stamp;
}

int32_t dayNumberOf(const DATE_STRUCT& date)
{
    return OdbcConvert::encode_sql_date(date.day, date.month, date.year);
}

uint32_t timeOfDay(unsigned short hour, unsigned short minute, unsigned short second,
                   SQLUINTEGER fraction)
{
    return static_cast<uint32_t>(OdbcConvert::encode_sql_time(hour, minute, second)) +
           fraction / dates::nanosPerUnit;
}

}  // namespace

// Numbers: the raw day number or count of 1/10000 s in the target type.

int OdbcConvert::convDateToLong(DescRecord* from, DescRecord* to)
{
    return convertFixed<int32_t, int32_t>(from, to, [](int32_t v, int32_t& r) { r = v; return 0; });
}

int OdbcConvert::convDateToFloat(DescRecord* from, DescRecord* to)
{
    return convertFixed<int32_t, float>(
        from, to, [](int32_t v, float& r) { r = static_cast<float>(v); return 0; });
}

int OdbcConvert::convDateToDouble(DescRecord* from, DescRecord* to)
{
    return convertFixed<int32_t, double>(from, to, [](int32_t v, double& r) { r = v; return 0; });
}

int OdbcConvert::convDateToBigint(DescRecord* from, DescRecord* to)
{
    return convertFixed<int32_t, int64_t>(from, to, [](int32_t v, int64_t& r) { r = v; return 0; });
}

int OdbcConvert::convTimeToLong(DescRecord* from, DescRecord* to)
{
    return convertFixed<uint32_t, int32_t>(
        from, to, [](uint32_t v, int32_t& r) { r = static_cast<int32_t>(v); return 0; });
}

int OdbcConvert::convTimeToFloat(DescRecord* from, DescRecord* to)
{
    return convertFixed<uint32_t, float>(
        from, to, [](uint32_t v, float& r) { r = static_cast<float>(v); return 0; });
}

int OdbcConvert::convTimeToDouble(DescRecord* from, DescRecord* to)
{
    return convertFixed<uint32_t, double>(from, to, [](uint32_t v, double& r) { r = v; return 0; });
}

int OdbcConvert::convTimeToBigint(DescRecord* from, DescRecord* to)
{
    return convertFixed<uint32_t, int64_t>(from, to, [](uint32_t v, int64_t& r) { r = v; return 0; });
}

// Server values into the ODBC structs.

int OdbcConvert::convDateToTagDate(DescRecord* from, DescRecord* to)
{
    return convertFixed<int32_t, DATE_STRUCT>(
        from, to, [](int32_t v, DATE_STRUCT& r) { r = dateOf(v); return 0; });
}

int OdbcConvert::convDateToTagTimestamp(DescRecord* from, DescRecord* to)
{
    return convertFixed<int32_t, TIMESTAMP_STRUCT>(
        from, to, [](int32_t v, TIMESTAMP_STRUCT& r) { r = timestampOf(v, 0); return 0; });
}

int OdbcConvert::convTimeToTagTime(DescRecord* from, DescRecord* to)
{
    return convertFixed<uint32_t, TIME_STRUCT>(
        from, to, [](uint32_t v, TIME_STRUCT& r) { r = timeOf(v); return 0; });
}

// A time of day alone has no date: year, month and day are 0.
int OdbcConvert::convTimeToTagTimestamp(DescRecord* from, DescRecord* to)
{
    return convertFixed<uint32_t, TIMESTAMP_STRUCT>(from, to, [](uint32_t v, TIMESTAMP_STRUCT& r) {
        r = timestampOf(0, v);
        r.year = 0;
        r.month = 0;
        r.day = 0;
        return 0;
    });
}

int OdbcConvert::convDateTimeToTagDate(DescRecord* from, DescRecord* to)
{
    return convertFixed<ServerTimestamp, DATE_STRUCT>(
        from, to, [](ServerTimestamp v, DATE_STRUCT& r) { r = dateOf(v.date); return 0; });
}

int OdbcConvert::convDateTimeToTagTime(DescRecord* from, DescRecord* to)
{
    return convertFixed<ServerTimestamp, TIME_STRUCT>(
        from, to, [](ServerTimestamp v, TIME_STRUCT& r) { r = timeOf(v.time); return 0; });
}

int OdbcConvert::convDateTimeToTagDateTime(DescRecord* from, DescRecord* to)
{
    return convertFixed<ServerTimestamp, TIMESTAMP_STRUCT>(
        from, to,
        [](ServerTimestamp v, TIMESTAMP_STRUCT& r) { r = timestampOf(v.date, v.time); return 0; });
}

// ODBC structs sent to date and time parameters. The value goes to the parameter's own
// buffer: the XSQLVAR was retyped for the struct, and its slot in the row was sized for the
// described type, which may be smaller (a TIMESTAMP sent to a DATE column).

char* OdbcConvert::parameterBuffer(DescRecord* to, int size)
{
    char* target = getAdressBindDataTo(static_cast<char*>(to->dataPtr));
    if (!to->headSqlVar)
        return target;
    char* buffer = stagingBuffer(to, static_cast<size_t>(size));
    if (buffer)
        to->headSqlVar->setSqlData(buffer);
    return buffer;
}

namespace {

// The frame of the struct senders: an application NULL gives the server's NULL; otherwise the
// struct is checked and `write(struct, buffer)` stores the server value.
template <typename Struct, typename Check, typename Write>
int sendStruct(OdbcConvert& convert, DescRecord* from, DescRecord* to, int size, Check check,
               Write write)
{
    OdbcConvert::FixedCells cells;
    if (!convert.beginFixed(from, to, size, cells))
        return 0;
    Struct value = frame::load<Struct>(cells.source);
    if (int code = check(convert.parentStmt, value))
        return code;
    char* buffer = convert.parameterBuffer(to, size);
    if (!buffer)
        return -1;
    write(value, buffer);
    return 0;
}

}  // namespace

int OdbcConvert::transferTagDateToDate(DescRecord* from, DescRecord* to)
{
    return sendStruct<DATE_STRUCT>(*this, from, to, 4, dates::checkDate,
                                   [](const DATE_STRUCT& v, char* out) {
                                       frame::store<int32_t>(out, dayNumberOf(v));
                                   });
}

int OdbcConvert::transferTagDateToDateTime(DescRecord* from, DescRecord* to)
{
    return sendStruct<DATE_STRUCT>(*this, from, to, 8, dates::checkDate,
                                   [](const DATE_STRUCT& v, char* out) {
                                       dates::storeTimestamp(out, dayNumberOf(v), 0);
                                   });
}

int OdbcConvert::transferTagTimeToTime(DescRecord* from, DescRecord* to)
{
    return sendStruct<TIME_STRUCT>(*this, from, to, 4, dates::checkTime,
                                   [](const TIME_STRUCT& v, char* out) {
                                       frame::store<uint32_t>(
                                           out, timeOfDay(v.hour, v.minute, v.second, 0));
                                   });
}

int OdbcConvert::transferTagTimeToDateTime(DescRecord* from, DescRecord* to)
{
    return sendStruct<TIME_STRUCT>(
        *this, from, to, 8, dates::checkTime, [](const TIME_STRUCT& v, char* out) {
            dates::storeTimestamp(out, dates::timeOnlyDayNumber,
                                  timeOfDay(v.hour, v.minute, v.second, 0));
        });
}

// The time of day is dropped.
int OdbcConvert::transferTagDateTimeToDate(DescRecord* from, DescRecord* to)
{
    return sendStruct<TIMESTAMP_STRUCT>(*this, from, to, 4, dates::checkTimestamp,
                                        [](const TIMESTAMP_STRUCT& v, char* out) {
                                            DATE_STRUCT date{v.year, v.month, v.day};
                                            frame::store<int32_t>(out, dayNumberOf(date));
                                        });
}

int OdbcConvert::transferTagDateTimeToTime(DescRecord* from, DescRecord* to)
{
    return sendStruct<TIMESTAMP_STRUCT>(
        *this, from, to, 4, dates::checkTimestamp, [](const TIMESTAMP_STRUCT& v, char* out) {
            frame::store<uint32_t>(out, timeOfDay(v.hour, v.minute, v.second, v.fraction));
        });
}

// The server keeps four digits of the fraction; the last five digits of the nanoseconds go.
int OdbcConvert::transferTagDateTimeToDateTime(DescRecord* from, DescRecord* to)
{
    return sendStruct<TIMESTAMP_STRUCT>(
        *this, from, to, 8, dates::checkTimestamp, [](const TIMESTAMP_STRUCT& v, char* out) {
            DATE_STRUCT date{v.year, v.month, v.day};
            dates::storeTimestamp(out, dayNumberOf(date),
                                  timeOfDay(v.hour, v.minute, v.second, v.fraction));
        });
}

// Struct images into an SQL_C_BINARY buffer. A buffer that holds the struct receives it whole
// (the indicator tells its size); a smaller one its first bytes, with "01004" and the struct's
// size, as binary data cut short is reported. A 4-byte buffer for a time of day receives the
// compact form: hour, minute, second and hundredths of a second, one byte each.

namespace {

struct ImageCells {
    char* target;
    char* indicator;
    char* source;
};

// NULL: the indicator SQL_NULL_DATA and a zero first byte. False when nothing is left to do.
bool beginImage(const OdbcConvert& convert, DescRecord* from, DescRecord* to, ImageCells& cells)
{
    cells.target = convert.getAdressBindDataTo(static_cast<char*>(to->dataPtr));
    cells.indicator = convert.getAdressBindIndTo(static_cast<char*>(to->indicatorPtr));
    char* sourceIndicator = convert.getAdressBindIndFrom(static_cast<char*>(from->indicatorPtr));
    if (frame::isNullIndicator(from, sourceIndicator)) {
        if (cells.indicator)
            frame::storeIndicator(to, cells.indicator, SQL_NULL_DATA);
        if (cells.target && to->length > 0)
            cells.target[0] = 0;
        return false;
    }
    cells.source = convert.getAdressBindDataFrom(static_cast<char*>(from->dataPtr));
    return cells.source != nullptr;
}

}  // namespace

template <typename Image>
static int imageOut(OdbcConvert& convert, DescRecord* to, const ImageCells& cells,
                    const Image& image)
{
    const SQLLEN size = static_cast<SQLLEN>(sizeof image);
    if (cells.indicator)
        frame::storeIndicator(to, cells.indicator, size);
    if (!cells.target)
        return 0;
    SQLLEN room = to->length > 0 ? to->length : 0;
    if (room >= size) {
        std::memcpy(cells.target, &image, sizeof image);
        return 0;
    }
    std::memcpy(cells.target, &image, static_cast<size_t>(room));
    return convert.postTruncation();
}

int OdbcConvert::convDateToBinary(DescRecord* from, DescRecord* to)
{
    ImageCells cells;
    if (!beginImage(*this, from, to, cells))
        return 0;
    return imageOut(*this, to, cells, dateOf(frame::load<int32_t>(cells.source)));
}

int OdbcConvert::convTimeToBinary(DescRecord* from, DescRecord* to)
{
    ImageCells cells;
    if (!beginImage(*this, from, to, cells))
        return 0;
    uint32_t time = frame::load<uint32_t>(cells.source);
    TIME_STRUCT clock = timeOf(time);
    if (to->length == 4) {
        unsigned char compact[4] = {static_cast<unsigned char>(clock.hour),
                                    static_cast<unsigned char>(clock.minute),
                                    static_cast<unsigned char>(clock.second),
                                    static_cast<unsigned char>(time % dates::unitsPerSecond / 100)};
        if (cells.indicator)
            frame::storeIndicator(to, cells.indicator, 4);
        if (cells.target)
            std::memcpy(cells.target, compact, 4);
        return 0;
    }
    return imageOut(*this, to, cells, clock);
}

int OdbcConvert::convDateTimeToBinary(DescRecord* from, DescRecord* to)
{
    ImageCells cells;
    if (!beginImage(*this, from, to, cells))
        return 0;
    ServerTimestamp value = dates::loadTimestamp(cells.source);
    return imageOut(*this, to, cells, timestampOf(value.date, value.time));
}

}  // namespace TessaleoLibrary
