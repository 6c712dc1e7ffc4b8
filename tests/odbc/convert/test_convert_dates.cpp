// Dates, times, timestamps and GUIDs: the calendar arithmetic against an independent civil
// calendar, server values read into every C type (structs, text, numbers, struct images),
// ODBC structs sent to parameters (their own kinds, text, refused kinds, bad fields), GUIDs as
// text, and server text read as structs (the literal forms and their escapes).

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/ConvertTestSupport.h"
#include "tests/support/ReadTestSupport.h"

using namespace converttest;

namespace {

// The time half of the server values in these tests. A timestamp is built as i32(day number)
// followed by u32(time), so the order of that concatenation matters.
std::string u32(uint32_t value) { return bytesOf(value); }

// The casts let any field through unchecked, because the send table needs structs such as month
// 13, day 0 or year 10000 that name no real date. The resulting string contains zero bytes, so it
// has to be compared by size and not as a C string.
std::string date(int year, int month, int day)
{
    DATE_STRUCT value{static_cast<SQLSMALLINT>(year), static_cast<SQLUSMALLINT>(month),
                      static_cast<SQLUSMALLINT>(day)};
    return bytesOf(value);
}

// Like date(), this accepts fields out of range, such as hour 24 or second 60, which the refused
// cases rely on.
std::string clock(int hour, int minute, int second)
{
    TIME_STRUCT value{static_cast<SQLUSMALLINT>(hour), static_cast<SQLUSMALLINT>(minute),
                      static_cast<SQLUSMALLINT>(second)};
    return bytesOf(value);
}

// The fraction is in nanoseconds, as ODBC defines it, so 0.1234 s is written 123400000. The
// parameter is 32 bits wide and unsigned, which leaves room for the out-of-range case of
// 1000000000.
std::string stamp(int year, int month, int day, int hour, int minute, int second,
                  uint32_t fraction)
{
    TIMESTAMP_STRUCT value{static_cast<SQLSMALLINT>(year),  static_cast<SQLUSMALLINT>(month),
                           static_cast<SQLUSMALLINT>(day),  static_cast<SQLUSMALLINT>(hour),
                           static_cast<SQLUSMALLINT>(minute), static_cast<SQLUSMALLINT>(second),
                           fraction};
    return bytesOf(value);
}

// data4 must hold at least eight entries, since the loop reads that many without checking the
// size. It takes ints so that callers can write plain hex literals in braces; each is narrowed to
// a byte here.
std::string guid(uint32_t data1, uint16_t data2, uint16_t data3, std::vector<int> data4)
{
    SQLGUID value{};
    value.Data1 = data1;
    value.Data2 = data2;
    value.Data3 = data3;
    for (int i = 0; i < 8; ++i)
        value.Data4[i] = static_cast<unsigned char>(data4[i]);
    return bytesOf(value);
}

// Days from 1970-01-01 of a day of the proleptic Gregorian calendar.
long long daysFromCivil(long long y, unsigned m, unsigned d)
{
    // Counts years from March, so that the leap day falls at the end of a year and needs no
    // special case. January and February belong to the year before: 2024-02-29 is handled as a day
    // of year 2023.
    y -= m <= 2;
    // An era is 400 years. Subtracting 399 for negative years makes the division round down
    // instead of towards zero, which keeps the year within the era in 0 to 399.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Day within the March-based year, from 0. The 153/5 ratio gives the 31 and 30 day pattern of
    // the months from March. For February 29 the month index is 11: (153 * 11 + 2) / 5 is 337, and
    // adding 29 - 1 gives 365.
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    // Leap days add one for every fourth year and drop one for every hundredth. The 400-year rule
    // needs no term because the era covers it. For year 23 of the era: 8395 + 5 - 0 + 365 = 8765.
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 146097 is the number of days in 400 years, and 719468 moves day 0 to 1970-01-01. For
    // 2024-02-29 that is 5 * 146097 + 8765 - 719468 = 19782, and adding unixEpochDay gives 60369,
    // the number used as leapDay below.
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

// Bridges the two day counts: the server's day 0 is 1858-11-17, so its numbers are larger than
// Unix day numbers by this amount, and dates before 1858-11-17 are negative.
constexpr long long unixEpochDay = 40587;  // 1970-01-01 in the server's day numbers

class DateConvertTest : public ConvertTest {};

}  // namespace

// Walks every day of the range, encodes it, compares the number with daysFromCivil, then decodes
// it back. The round trip alone would miss an encoder and decoder that were wrong in the same way,
// which is why the independent calculation is needed.
TEST(CalendarTest, DayNumbersMatchTheCivilCalendarFromYearOneToYear9999)
{
    static const int daysInMonth[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    long long checked = 0;
    for (int year = 1; year <= 9999; ++year) {
        bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        for (int month = 1; month <= 12; ++month) {
            // The bool adds as 0 or 1, so February gets its 29th day in leap years.
            int last = daysInMonth[month - 1] + (month == 2 && leap);
            for (int day = 1; day <= last; ++day) {
                // The encoder takes day, month, year, the reverse of daysFromCivil. The decoder's
                // outputs come in the same day-first order.
                int number = OdbcConvert::encode_sql_date(day, month, year);
                // ASSERT stops at the first wrong day. With EXPECT, one error in the arithmetic
                // could print millions of failures.
                ASSERT_EQ(daysFromCivil(year, month, day) + unixEpochDay, number)
                    << year << "-" << month << "-" << day;
                unsigned short d, m;
                short y;
                OdbcConvert::decode_sql_date(number, d, m, y);
                ASSERT_EQ(year, y);
                ASSERT_EQ(month, m);
                ASSERT_EQ(day, d);
                ++checked;
            }
        }
    }
    // Shows that the loops really covered the range without a gap: both sides must come to 3652059
    // days.
    EXPECT_EQ(daysFromCivil(10000, 1, 1) - daysFromCivil(1, 1, 1), checked);
    // Fixed anchors that don't depend on daysFromCivil or unixEpochDay, so a mistake in those
    // helpers can't hide one in the encoder.
    EXPECT_EQ(0, OdbcConvert::encode_sql_date(17, 11, 1858));
    EXPECT_EQ(51544, OdbcConvert::encode_sql_date(1, 1, 2000));
    EXPECT_EQ(60369, OdbcConvert::encode_sql_date(29, 2, 2024));
}

TEST(CalendarTest, TimesOfDay)
{
    // Times count ten-thousandths of a second since midnight: 12:30:00 is 45000 seconds, so
    // 450000000.
    EXPECT_EQ(450000000, OdbcConvert::encode_sql_time(12, 30, 0));
    EXPECT_EQ(863990000, OdbcConvert::encode_sql_time(23, 59, 59));
    struct Case {
        int time;
        int hour, minute, second;
    };
    // The decoder drops the fraction and never rounds in these cases: 9999 is still 00:00:00, and
    // 863999999, the last unit of the day, stays 23:59:59 instead of turning into hour 24.
    for (const Case& c : std::vector<Case>{{450000000, 12, 30, 0},
                                           {476551234, 13, 14, 15},
                                           {0, 0, 0, 0},
                                           {9999, 0, 0, 0},
                                           {863999999, 23, 59, 59}}) {
        unsigned short h, m, s;
        OdbcConvert::decode_sql_time(c.time, h, m, s);
        EXPECT_EQ(c.hour, h) << c.time;
        EXPECT_EQ(c.minute, m) << c.time;
        EXPECT_EQ(c.second, s) << c.time;
    }
}

namespace {

// One server value read into one application buffer, with everything that may be observed
// afterwards: the bytes, the indicator, the return code and the SQLSTATE.
struct ReadCase {
    const char* name;
    short sourceType;  // the column's concise type (SQL_C_TYPE_DATE, _TIME, _TIMESTAMP)
    std::string value;  // server bytes
    short cType;
    // In bytes for wide text as well. A date as wide text needs 22, ten characters and the
    // terminator at two bytes each, so 21 is refused.
    SQLLEN bufferLength;
    std::string expected;  // bytes stored; "" for none
    // The full length of the data without a terminator, even when the value was cut: a
    // 13-character time read into 9 bytes still reports 13. Refused reads expect unchanged here.
    SQLLEN indicator;
    // ODBC return codes: 0 is success, 1 success with information (here a cut value) and -1 an
    // error.
    int rc;
    const char* states;
};

// Expected in the indicator after a refused conversion, meaning that the error left the
// application's indicator alone.
constexpr SQLLEN unchanged = patternLength;
const short D = SQL_C_TYPE_DATE, T = SQL_C_TYPE_TIME, TS = SQL_C_TYPE_TIMESTAMP;

const std::string leapDay = i32(60369);         // 2024-02-29
const std::string clockValue = u32(476551234);  // 13:14:15.1234
// Eight bytes, the day number first and the time of day after it.
const std::string stampValue = i32(60369) + u32(476551234);

// Text may lose its fraction but nothing before it. 13:14:15.1234 fits 14 bytes, loses a digit in
// 13, and in 10 drops the dot too instead of ending on it; 8 bytes can't hold the seconds and
// terminator, so the read fails with 22003. A date has no part to spare and fails in 10 bytes,
// while length 0 just reports the size with 01004. Binary images may be cut anywhere, but a time
// read into exactly 4 bytes gets a compact form of its own and counts as complete.
const std::vector<ReadCase> readCases = {
    // DATE.
    {"date struct", D, leapDay, SQL_C_TYPE_DATE, 6, date(2024, 2, 29), 6, 0, ""},
    {"date odbc2 struct", D, leapDay, SQL_C_DATE, 6, date(2024, 2, 29), 6, 0, ""},
    {"date day 0", D, i32(0), SQL_C_TYPE_DATE, 6, date(1858, 11, 17), 6, 0, ""},
    {"date year 1", D, i32(-678575), SQL_C_TYPE_DATE, 6, date(1, 1, 1), 6, 0, ""},
    {"date as timestamp", D, leapDay, SQL_C_TYPE_TIMESTAMP, 16, stamp(2024, 2, 29, 0, 0, 0, 0), 16, 0, ""},
    {"date text", D, leapDay, SQL_C_CHAR, 32, text("2024-02-29"), 10, 0, ""},
    {"date text year 1", D, i32(-678575), SQL_C_CHAR, 32, text("0001-01-01"), 10, 0, ""},
    {"date text in 11", D, leapDay, SQL_C_CHAR, 11, text("2024-02-29"), 10, 0, ""},
    {"date text in 10", D, leapDay, SQL_C_CHAR, 10, "", unchanged, -1, "22003"},
    {"date text in 0", D, leapDay, SQL_C_CHAR, 0, "", 10, 1, "01004"},
    {"date wide", D, leapDay, SQL_C_WCHAR, 64, wide("2024-02-29"), 20, 0, ""},
    {"date wide in 22", D, leapDay, SQL_C_WCHAR, 22, wide("2024-02-29"), 20, 0, ""},
    {"date wide in 21", D, leapDay, SQL_C_WCHAR, 21, "", unchanged, -1, "22003"},
    {"date long", D, i32(51544), SQL_C_SLONG, 4, i32(51544), 4, 0, ""},
    {"date float", D, leapDay, SQL_C_FLOAT, 4, f32(60369.0f), 4, 0, ""},
    {"date double", D, leapDay, SQL_C_DOUBLE, 8, f64(60369.0), 8, 0, ""},
    {"date bigint", D, i32(-5), SQL_C_SBIGINT, 8, i64(-5), 8, 0, ""},
    {"date image", D, leapDay, SQL_C_BINARY, 6, date(2024, 2, 29), 6, 0, ""},
    {"date image in 16", D, leapDay, SQL_C_BINARY, 16, date(2024, 2, 29), 6, 0, ""},
    {"date image in 4", D, leapDay, SQL_C_BINARY, 4, date(2024, 2, 29).substr(0, 4), 6, 1, "01004"},
    {"date image in 0", D, leapDay, SQL_C_BINARY, 0, "", 6, 1, "01004"},
    {"date as time", D, leapDay, SQL_C_TYPE_TIME, 6, "", unchanged, -1, "07006"},
    {"date as guid", D, leapDay, SQL_C_GUID, 16, "", unchanged, -1, "07006"},
    {"date as numeric", D, leapDay, SQL_C_NUMERIC, 19, "", unchanged, -1, "07006"},
    {"date as short", D, leapDay, SQL_C_SSHORT, 2, "", unchanged, -1, "07006"},
    {"date as bit", D, leapDay, SQL_C_BIT, 1, "", unchanged, -1, "07006"},
    // TIME.
    {"time struct", T, clockValue, SQL_C_TYPE_TIME, 6, clock(13, 14, 15), 6, 0, ""},
    {"time odbc2 struct", T, clockValue, SQL_C_TIME, 6, clock(13, 14, 15), 6, 0, ""},
    {"time as timestamp", T, clockValue, SQL_C_TYPE_TIMESTAMP, 16, stamp(0, 0, 0, 13, 14, 15, 123400000), 16, 0, ""},
    {"time text", T, clockValue, SQL_C_CHAR, 32, text("13:14:15.1234"), 13, 0, ""},
    {"time text whole seconds", T, u32(476550000), SQL_C_CHAR, 32, text("13:14:15"), 8, 0, ""},
    {"time text small fraction", T, u32(476550001), SQL_C_CHAR, 32, text("13:14:15.0001"), 13, 0, ""},
    {"time text in 14", T, clockValue, SQL_C_CHAR, 14, text("13:14:15.1234"), 13, 0, ""},
    {"time text in 13", T, clockValue, SQL_C_CHAR, 13, text("13:14:15.123"), 13, 1, "01004"},
    {"time text in 10", T, clockValue, SQL_C_CHAR, 10, text("13:14:15"), 13, 1, "01004"},
    {"time text in 9", T, clockValue, SQL_C_CHAR, 9, text("13:14:15"), 13, 1, "01004"},
    {"time text in 8", T, clockValue, SQL_C_CHAR, 8, "", unchanged, -1, "22003"},
    {"time wide", T, clockValue, SQL_C_WCHAR, 64, wide("13:14:15.1234"), 26, 0, ""},
    {"time wide in 20", T, clockValue, SQL_C_WCHAR, 20, wide("13:14:15"), 26, 1, "01004"},
    {"time long", T, clockValue, SQL_C_LONG, 4, i32(476551234), 4, 0, ""},
    {"time double", T, clockValue, SQL_C_DOUBLE, 8, f64(476551234.0), 8, 0, ""},
    {"time float", T, clockValue, SQL_C_FLOAT, 4, f32(476551234.0f), 4, 0, ""},
    {"time bigint", T, clockValue, SQL_C_SBIGINT, 8, i64(476551234), 8, 0, ""},
    {"time image", T, clockValue, SQL_C_BINARY, 6, clock(13, 14, 15), 6, 0, ""},
    {"time compact image", T, u32(372304567), SQL_C_BINARY, 4, std::string("\x0a\x14\x1e\x2d", 4), 4, 0, ""},
    {"time image in 3", T, clockValue, SQL_C_BINARY, 3, clock(13, 14, 15).substr(0, 3), 6, 1, "01004"},
    {"time as date", T, clockValue, SQL_C_TYPE_DATE, 6, "", unchanged, -1, "07006"},
    // TIMESTAMP.
    {"timestamp struct", TS, stampValue, SQL_C_TYPE_TIMESTAMP, 16, stamp(2024, 2, 29, 13, 14, 15, 123400000), 16, 0, ""},
    {"timestamp odbc2 struct", TS, stampValue, SQL_C_TIMESTAMP, 16, stamp(2024, 2, 29, 13, 14, 15, 123400000), 16, 0, ""},
    {"timestamp as date", TS, stampValue, SQL_C_TYPE_DATE, 6, date(2024, 2, 29), 6, 0, ""},
    {"timestamp as time", TS, stampValue, SQL_C_TYPE_TIME, 6, clock(13, 14, 15), 6, 0, ""},
    {"timestamp text", TS, stampValue, SQL_C_CHAR, 32, text("2024-02-29 13:14:15.1234"), 24, 0, ""},
    {"timestamp text 0.05 s", TS, i32(51544) + u32(500), SQL_C_CHAR, 32, text("2000-01-01 00:00:00.0500"), 24, 0, ""},
    {"timestamp text midnight", TS, i32(51544) + u32(0), SQL_C_CHAR, 32, text("2000-01-01 00:00:00"), 19, 0, ""},
    {"timestamp text in 20", TS, stampValue, SQL_C_CHAR, 20, text("2024-02-29 13:14:15"), 24, 1, "01004"},
    {"timestamp text in 19", TS, stampValue, SQL_C_CHAR, 19, "", unchanged, -1, "22003"},
    {"timestamp wide", TS, stampValue, SQL_C_WCHAR, 64, wide("2024-02-29 13:14:15.1234"), 48, 0, ""},
    {"timestamp image", TS, stampValue, SQL_C_BINARY, 16, stamp(2024, 2, 29, 13, 14, 15, 123400000), 16, 0, ""},
    {"timestamp image in 32", TS, stampValue, SQL_C_BINARY, 32, stamp(2024, 2, 29, 13, 14, 15, 123400000), 16, 0, ""},
    {"timestamp image in 8", TS, stampValue, SQL_C_BINARY, 8, stamp(2024, 2, 29, 13, 14, 15, 123400000).substr(0, 8), 16, 1, "01004"},
    // A timestamp is no number.
    {"timestamp double", TS, stampValue, SQL_C_DOUBLE, 8, "", unchanged, -1, "07006"},
    {"timestamp bigint", TS, stampValue, SQL_C_SBIGINT, 8, "", unchanged, -1, "07006"},
    {"timestamp long", TS, stampValue, SQL_C_LONG, 4, "", unchanged, -1, "07006"},
    {"timestamp float", TS, stampValue, SQL_C_FLOAT, 4, "", unchanged, -1, "07006"},
};

}  // namespace

TEST_F(DateConvertTest, ServerValuesReadIntoEveryCType)
{
    for (const ReadCase& c : readCases) {
        SCOPED_TRACE(c.name);
        // The cases share one statement, so the diagnostics of one case must go before the next or
        // states() would report both.
        statement.clearErrors();
        DescRecord* from = column(c.sourceType, 0, c.value);
        DescRecord* to = buffer(c.cType, c.bufferLength);
        EXPECT_EQ(c.rc, run(from, to));
        EXPECT_EQ(c.states, statement.states());
        EXPECT_EQ(c.indicator, indicator(to));
        EXPECT_EQ(c.expected, written(to, c.expected.size()));
        // Comparing the bytes alone would miss a write past the expected end. The touched count
        // must match too, and it is 0 for a refused read.
        EXPECT_EQ(c.expected.size(), touched(to));
    }
}

TEST_F(DateConvertTest, NullsReadAsTheNullIndicator)
{
    for (short source : {D, T, TS}) {
        for (short cType : {SQL_C_TYPE_DATE, SQL_C_TYPE_TIMESTAMP, SQL_C_CHAR, SQL_C_WCHAR,
                            SQL_C_BINARY, SQL_C_DOUBLE}) {
            // These pairs have no conversion at all (07006 in the table above), so they can't show
            // how a null is handled.
            if ((source == T && cType == SQL_C_TYPE_DATE) || (source == TS && cType == SQL_C_DOUBLE))
                continue;
            SCOPED_TRACE(std::to_string(source) + " as " + std::to_string(cType));
            // The column is null but still carries non-zero bytes, so a conversion that ignored
            // the null flag would store something visible.
            DescRecord* from = column(source, 0, std::string(8, '\x11'), true);
            DescRecord* to = buffer(cType, 32);
            EXPECT_EQ(0, run(from, to));
            EXPECT_EQ(SQL_NULL_DATA, indicator(to));
            // The start of the buffer is cleared as well, so an application that reads a text
            // buffer without looking at the indicator finds an empty string.
            EXPECT_EQ(0, bytes(to)[0]);
        }
    }
}

namespace {

// One application struct sent to one parameter. The described type and the bound type are separate
// fields because they may disagree, as when a timestamp is bound to a parameter described as a
// date.
struct SendCase {
    const char* name;
    short cType;
    std::string value;  // the application's struct
    short ipdType;      // the parameter's concise type
    short sqltype;      // as described
    // Size in bytes of the slot as described. For text it is larger than the character limit: 40
    // here goes with an octetLength of 10.
    short sqllen;
    // The limit that decides whether text fits: a ten-character date sent with 5 here is refused
    // with 22001, although sqllen is 20.
    short octetLength;
    std::string sent;   // the parameter's bytes; "" for none
    // Differs from sqltype when the value needs another form: text described as 449 is sent as
    // 453, and a timestamp bound to a 571 parameter goes out as 511. A refused value leaves the
    // described type as it was.
    short sentType;     // sqltype after retyping
    int rc;
    const char* states;
};

// Fractions are cut to ten-thousandths, not rounded: 123456789 ns becomes 1234, so 23:59:59 gives
// 863990000 + 1234 = 863991234, and 999999999 ns stays 9999 without carrying into the next second.
// A time sent to a timestamp gets the date 0100-01-01, day -642416. A timestamp sent to a date or
// time drops the other half without a warning. Impossible fields give 22007, a fraction of a whole
// second or more 22008, and both are checked before text is made.
const std::vector<SendCase> sendCases = {
    // Structs to their own kinds.
    {"date to date", SQL_C_TYPE_DATE, date(2024, 2, 29), D, 571, 4, 10, i32(60369), 571, 0, ""},
    {"date to timestamp", SQL_C_TYPE_DATE, date(2024, 2, 29), TS, 511, 8, 24, i32(60369) + u32(0), 511, 0, ""},
    {"time to time", SQL_C_TYPE_TIME, clock(13, 14, 15), T, 561, 4, 13, u32(476550000), 561, 0, ""},
    {"time to timestamp", SQL_C_TYPE_TIME, clock(13, 14, 15), TS, 511, 8, 24, i32(-642416) + u32(476550000), 511, 0, ""},
    {"timestamp to timestamp", SQL_C_TYPE_TIMESTAMP, stamp(2024, 2, 29, 23, 59, 59, 123456789), TS, 511, 8, 24, i32(60369) + u32(863991234), 511, 0, ""},
    {"timestamp to date", SQL_C_TYPE_TIMESTAMP, stamp(2024, 2, 29, 23, 59, 59, 0), D, 571, 4, 10, i32(60369), 571, 0, ""},
    {"timestamp to time", SQL_C_TYPE_TIMESTAMP, stamp(2024, 2, 29, 23, 59, 59, 123456789), T, 561, 4, 13, u32(863991234), 561, 0, ""},
    {"odbc2 date to date", SQL_C_DATE, date(2000, 1, 1), D, 571, 4, 10, i32(51544), 571, 0, ""},
    // A timestamp into a DATE column's 4-byte slot: 8 bytes into the parameter's own buffer.
    {"timestamp into a date column", SQL_C_TYPE_TIMESTAMP, stamp(2024, 2, 29, 0, 0, 1, 0), TS, 571, 4, 10, i32(60369) + u32(10000), 511, 0, ""},
    {"leap day 2000", SQL_C_TYPE_DATE, date(2000, 2, 29), D, 571, 4, 10, i32(51603), 571, 0, ""},
    // Fields naming no date or time.
    {"month 13", SQL_C_TYPE_DATE, date(2024, 13, 1), D, 571, 4, 10, "", 571, -1, "22007"},
    {"month 0", SQL_C_TYPE_DATE, date(2024, 0, 1), D, 571, 4, 10, "", 571, -1, "22007"},
    {"day 0", SQL_C_TYPE_DATE, date(2024, 1, 0), D, 571, 4, 10, "", 571, -1, "22007"},
    {"day 32", SQL_C_TYPE_DATE, date(2024, 1, 32), D, 571, 4, 10, "", 571, -1, "22007"},
    {"february 29 2023", SQL_C_TYPE_DATE, date(2023, 2, 29), D, 571, 4, 10, "", 571, -1, "22007"},
    {"february 29 1900", SQL_C_TYPE_DATE, date(1900, 2, 29), TS, 511, 8, 24, "", 511, -1, "22007"},
    {"april 31", SQL_C_TYPE_DATE, date(2024, 4, 31), D, 571, 4, 10, "", 571, -1, "22007"},
    {"year 0", SQL_C_TYPE_DATE, date(0, 1, 1), D, 571, 4, 10, "", 571, -1, "22007"},
    {"year 10000", SQL_C_TYPE_DATE, date(10000, 1, 1), D, 571, 4, 10, "", 571, -1, "22007"},
    {"hour 24", SQL_C_TYPE_TIME, clock(24, 0, 0), T, 561, 4, 13, "", 561, -1, "22007"},
    {"hour 25", SQL_C_TYPE_TIME, clock(25, 0, 0), TS, 511, 8, 24, "", 511, -1, "22007"},
    {"minute 60", SQL_C_TYPE_TIME, clock(10, 60, 0), T, 561, 4, 13, "", 561, -1, "22007"},
    {"second 60", SQL_C_TYPE_TIME, clock(10, 0, 60), T, 561, 4, 13, "", 561, -1, "22007"},
    {"timestamp hour 25", SQL_C_TYPE_TIMESTAMP, stamp(2024, 1, 1, 25, 0, 0, 0), TS, 511, 8, 24, "", 511, -1, "22007"},
    {"timestamp month 13", SQL_C_TYPE_TIMESTAMP, stamp(2024, 13, 1, 0, 0, 0, 0), D, 571, 4, 10, "", 571, -1, "22007"},
    {"fraction over 999999999", SQL_C_TYPE_TIMESTAMP, stamp(2024, 1, 1, 0, 0, 0, 1000000000), TS, 511, 8, 24, "", 511, -1, "22008"},
    {"fraction 999999999", SQL_C_TYPE_TIMESTAMP, stamp(2024, 1, 1, 0, 0, 0, 999999999), TS, 511, 8, 24, i32(60310) + u32(9999), 511, 0, ""},
    // Structs to text parameters: their text, all of it counted.
    {"date to char", SQL_C_TYPE_DATE, date(2024, 2, 29), SQL_C_CHAR, 453, 40, 10, "2024-02-29", 453, 0, ""},
    {"time to char", SQL_C_TYPE_TIME, clock(9, 5, 7), SQL_C_CHAR, 453, 40, 10, "09:05:07", 453, 0, ""},
    {"timestamp to char", SQL_C_TYPE_TIMESTAMP, stamp(2024, 2, 29, 23, 59, 59, 123456789), SQL_C_CHAR, 449, 100, 25, "2024-02-29 23:59:59.1234", 453, 0, ""},
    {"timestamp midnight to char", SQL_C_TYPE_TIMESTAMP, stamp(2024, 2, 29, 0, 0, 0, 0), SQL_C_CHAR, 449, 100, 25, "2024-02-29 00:00:00", 453, 0, ""},
    {"date to wide char", SQL_C_TYPE_DATE, date(2024, 2, 29), SQL_C_WCHAR, 449, 40, 10, "2024-02-29", 453, 0, ""},
    {"date to char(5)", SQL_C_TYPE_DATE, date(2024, 2, 29), SQL_C_CHAR, 453, 20, 5, "", 453, -1, "22001"},
    {"bad date to char", SQL_C_TYPE_DATE, date(2024, 2, 30), SQL_C_CHAR, 453, 40, 10, "", 453, -1, "22007"},
    // Structs have no number or byte form.
    {"date to integer", SQL_C_TYPE_DATE, date(2024, 2, 29), SQL_C_SLONG, 497, 4, 11, "", 497, -1, "07006"},
    {"timestamp to double", SQL_C_TYPE_TIMESTAMP, stamp(2024, 2, 29, 0, 0, 0, 0), SQL_C_DOUBLE, 481, 8, 17, "", 481, -1, "07006"},
    {"timestamp to bigint", SQL_C_TYPE_TIMESTAMP, stamp(2024, 2, 29, 0, 0, 0, 0), SQL_C_SBIGINT, 581, 8, 20, "", 581, -1, "07006"},
    {"time to binary", SQL_C_TYPE_TIME, clock(1, 2, 3), SQL_C_BINARY, 453, 8, 8, "", 453, -1, "07006"},
    {"date to float", SQL_C_TYPE_DATE, date(2024, 2, 29), SQL_C_FLOAT, 483, 4, 13, "", 483, -1, "07006"},
};

}  // namespace

TEST_F(DateConvertTest, StructsSentToParameters)
{
    for (const SendCase& c : sendCases) {
        SCOPED_TRACE(c.name);
        statement.clearErrors();
        ServerCell* target = parameter(c.sqltype, 0, c.sqllen, c.ipdType, c.octetLength);
        DescRecord* from = value(c.cType, c.value);
        EXPECT_EQ(c.rc, run(from, &target->record));
        EXPECT_EQ(c.states, statement.states());
        EXPECT_EQ(c.sentType, target->var.sqltype);
        // After a refusal the parameter's data has no defined content to compare, so the checks
        // stop at the code, the state and the type.
        if (c.rc == 0) {
            EXPECT_EQ(0, target->indicator);
            // ASSERT, because the next line reads through this pointer.
            ASSERT_NE(nullptr, target->var.sqldata);
            EXPECT_EQ(c.sent, std::string(target->var.sqldata, c.sent.size()));
            // Text is sent with an explicit length, so sqllen has to shrink from the described
            // size to the characters really sent: 40 becomes 10 for a date.
            if (c.sentType == 453) {
                EXPECT_EQ(static_cast<short>(c.sent.size()), target->var.sqllen);
            }
            // The row's own slot is never written beyond what the described type holds.
            EXPECT_EQ(std::string(sizeof target->data, static_cast<char>(pattern)),
                      std::string(target->data, sizeof target->data));
        }
    }
}

TEST_F(DateConvertTest, NullStructsSendTheServersNull)
{
    for (short cType : {SQL_C_TYPE_DATE, SQL_C_TYPE_TIME, SQL_C_TYPE_TIMESTAMP}) {
        SCOPED_TRACE(cType);
        ServerCell* target = parameter(511, 0, 8, TS, 24);
        // Every date and time field is 99, which would be refused with 22007 if it were looked at.
        // Success therefore shows that the null is recognised before the struct is read. The
        // 16-byte struct also serves the shorter date and time types, whose fields then read as 99
        // too.
        DescRecord* from = value(cType, stamp(99, 99, 99, 99, 99, 99, 0), SQL_NULL_DATA);
        EXPECT_EQ(0, run(from, &target->record));
        EXPECT_EQ(-1, target->indicator);
        // A null sets the indicator alone; the eight data bytes keep their fill pattern.
        EXPECT_EQ(std::string(8, static_cast<char>(pattern)), std::string(target->var.sqldata, 8));
    }
}

namespace {

// The digits differ from byte to byte, so a swapped byte or a group in the wrong order changes the
// text.
const std::string sampleGuid =
    guid(0x12345678, 0x9ABC, 0xDEF0, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF});
// The first two bytes of Data4 form the fourth group and the other six the last one. Letters are
// upper case.
const std::string sampleGuidText = "12345678-9ABC-DEF0-0123-456789ABCDEF";

}  // namespace

// A GUID's text: 36 characters, the first group all eight digits of a 32-bit value.
TEST_F(DateConvertTest, GuidsSentAsText)
{
    struct Case {
        const char* name;
        std::string value;
        short octetLength;
        std::string sent;
        int rc;
        const char* states;
    };
    // A parameter needs no room for a terminator, so 36 characters are enough and 35 are refused.
    // The last case sets the top bit of Data1 and uses small values elsewhere, which catches sign
    // errors and lost leading zeros.
    const std::vector<Case> cases = {
        {"char(40)", sampleGuid, 40, sampleGuidText, 0, ""},
        {"char(36) holds it whole", sampleGuid, 36, sampleGuidText, 0, ""},
        {"char(35)", sampleGuid, 35, "", -1, "22001"},
        {"high data1", guid(0xFEDCBA98, 0x0001, 0xFFFF, {0, 0, 0, 0, 0, 0, 0, 0x0A}), 40,
         "FEDCBA98-0001-FFFF-0000-00000000000A", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        statement.clearErrors();
        // The slot stays at 160 bytes in every case, so octetLength alone decides whether the text
        // fits.
        ServerCell* target = parameter(453, 0, 160, SQL_C_CHAR, c.octetLength);
        DescRecord* from = value(SQL_C_GUID, c.value);
        EXPECT_EQ(c.rc, run(from, &target->record));
        EXPECT_EQ(c.states, statement.states());
        if (c.rc == 0) {
            EXPECT_EQ(c.sent, std::string(target->var.sqldata, c.sent.size()));
            EXPECT_EQ(static_cast<short>(c.sent.size()), target->var.sqllen);
        }
    }
}

TEST_F(DateConvertTest, GuidsIntoApplicationText)
{
    struct Case {
        const char* name;
        short cType;
        SQLLEN bufferLength;
        std::string expected;
        SQLLEN indicator;
        int rc;
        const char* states;
    };
    // Unlike a parameter, an application buffer must also hold the terminator: 37 bytes narrow, 74
    // wide. One byte less is an error and not a cut, since part of a GUID is of no use; the
    // indicator leaves the terminator out, giving 36 and 72.
    const std::vector<Case> cases = {
        {"narrow", SQL_C_CHAR, 37, text(sampleGuidText), 36, 0, ""},
        {"narrow in 36", SQL_C_CHAR, 36, "", unchanged, -1, "22003"},
        {"wide", SQL_C_WCHAR, 74, wide(sampleGuidText), 72, 0, ""},
        {"wide in 73", SQL_C_WCHAR, 73, "", unchanged, -1, "22003"},
        {"as long", SQL_C_LONG, 4, "", unchanged, -1, "07006"},
        {"as binary", SQL_C_BINARY, 16, "", unchanged, -1, "07006"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        statement.clearErrors();
        DescRecord* from = value(SQL_C_GUID, sampleGuid);
        DescRecord* to = buffer(c.cType, c.bufferLength);
        EXPECT_EQ(c.rc, run(from, to));
        EXPECT_EQ(c.states, statement.states());
        EXPECT_EQ(c.indicator, indicator(to));
        EXPECT_EQ(c.expected, written(to, c.expected.size()));
        EXPECT_EQ(c.expected.size(), touched(to));
    }
}

// Numbers are no dates.
TEST_F(DateConvertTest, NumberColumnsHaveNoDateForm)
{
    for (short source : {SQL_C_SLONG, SQL_C_DOUBLE, SQL_C_SBIGINT, SQL_C_SSHORT}) {
        for (short cType : {SQL_C_TYPE_DATE, SQL_C_TYPE_TIME, SQL_C_TYPE_TIMESTAMP}) {
            SCOPED_TRACE(std::to_string(source) + " as " + std::to_string(cType));
            statement.clearErrors();
            // 60369 would be a valid day number, and eight bytes cover the widest of these source
            // types, so the refusal comes from the pair of types and not from the value.
            DescRecord* from = column(source, 0, i64(60369));
            // Sixteen bytes hold the largest of the three structs, which rules out the buffer size
            // as the cause of the error.
            DescRecord* to = buffer(cType, 16);
            EXPECT_EQ(-1, run(from, to));
            EXPECT_EQ("07006", statement.states());
            EXPECT_EQ(0u, touched(to));
        }
    }
}

namespace {

// Uses the reading fixture instead of ConvertTest: there a test first chooses the conversion for a
// pair of records and then calls it.
class TextDateTest : public readtest::ReadTest {};

// One server string read as one struct. The type asked for need not be the kind of literal in the
// text.
struct TextCase {
    const char* text;
    short cType;
    std::string expected;  // the struct; "" for none
    // 1 marks a loss that matters: a date taken from text with a time other than midnight, or a
    // time with a non-zero fraction. Midnight and .000 lose nothing and return 0, and so does a
    // time taken from a full timestamp, although its date is dropped.
    int rc;
    const char* states;
};

// The escape letter may be in either case and must match the literal inside, so {t} around a date
// is refused, and so is {ts} around a bare date even though the bare date itself reads as
// midnight. The quotes and the closing brace are required. A time read as a timestamp leaves the
// date fields 0. Nine fraction digits are accepted and ten refused, and a T between date and time
// isn't accepted. Bad fields give 22018 here, not the 22007 of a bad struct.
const std::vector<TextCase> textCases = {
    {"2024-02-29", D, date(2024, 2, 29), 0, ""},
    {"{d '2024-02-29'}", D, date(2024, 2, 29), 0, ""},
    {"{ D '2024-02-29' }", D, date(2024, 2, 29), 0, ""},
    {"  2024-02-29", D, date(2024, 2, 29), 0, ""},
    {"2024-2-9", D, date(2024, 2, 9), 0, ""},
    {"2024-02-29 00:00:00", D, date(2024, 2, 29), 0, ""},
    {"2024-02-29 13:14:15", D, date(2024, 2, 29), 1, "01S07"},
    {"{ts '2024-02-29 13:14:15'}", D, date(2024, 2, 29), 1, "01S07"},
    {"13:14:15", D, "", -1, "22018"},
    {"2024-13-45", D, "", -1, "22018"},
    {"2024-02-30", D, "", -1, "22018"},
    {"2023-02-29", D, "", -1, "22018"},
    {"abc", D, "", -1, "22018"},
    {"", D, "", -1, "22018"},
    {"2024-02-29x", D, "", -1, "22018"},
    {"{d '2024-02-29'", D, "", -1, "22018"},
    {"{t '2024-02-29'}", D, "", -1, "22018"},
    {"{x '2024-02-29'}", D, "", -1, "22018"},
    {"{d 2024-02-29}", D, "", -1, "22018"},
    {"13:14:15", T, clock(13, 14, 15), 0, ""},
    {"{t '13:14:15'}", T, clock(13, 14, 15), 0, ""},
    {"9:05:07", T, clock(9, 5, 7), 0, ""},
    {"13:14:15.5", T, clock(13, 14, 15), 1, "01S07"},
    {"13:14:15.000", T, clock(13, 14, 15), 0, ""},
    {"2024-02-29 13:14:15", T, clock(13, 14, 15), 0, ""},
    {"25:00:00", T, "", -1, "22018"},
    {"12:61:00", T, "", -1, "22018"},
    {"13:14", T, "", -1, "22018"},
    {"2024-02-29", T, "", -1, "22018"},
    {"{ts '2024-02-29 13:14:15'}", T, clock(13, 14, 15), 0, ""},
    {"2024-02-29 13:14:15.1234", TS, stamp(2024, 2, 29, 13, 14, 15, 123400000), 0, ""},
    {"{ts '2024-02-29 13:14:15.123456789'}", TS, stamp(2024, 2, 29, 13, 14, 15, 123456789), 0, ""},
    {"{ts '2024-02-29  13:14:15'}", TS, stamp(2024, 2, 29, 13, 14, 15, 0), 0, ""},
    {"2024-02-29", TS, stamp(2024, 2, 29, 0, 0, 0, 0), 0, ""},
    {"{d '2024-02-29'}", TS, stamp(2024, 2, 29, 0, 0, 0, 0), 0, ""},
    {"13:14:15", TS, stamp(0, 0, 0, 13, 14, 15, 0), 0, ""},
    {"{ts '2024-02-29'}", TS, "", -1, "22018"},
    {"2024-02-29 13:14:15.1234567890", TS, "", -1, "22018"},
    {"2024-02-29T13:14:15", TS, "", -1, "22018"},
};

}  // namespace

TEST_F(TextDateTest, TextColumnsReadAsStructs)
{
    // Each literal is read from both kinds of text column, fixed (452) and varying (448), since
    // the two store their text differently.
    for (short sqltype : {452, 448}) {
        for (const TextCase& c : textCases) {
            SCOPED_TRACE(std::string(sqltype == 452 ? "char: " : "varchar: ") + c.text);
            statement.clearErrors();
            DescRecord* from = textColumn(sqltype, 4, 40, c.text);
            // Always the size of the largest struct, so that a date or time writing more than its
            // own 6 bytes lands in space the guard check below can see.
            readtest::AppBuffer& to = buffer(c.cType, 16);
            // The conversion is chosen from the two records before it is called with the same two,
            // so both must be fully set up by this point.
            EXPECT_EQ(c.rc, call(choose(from, &to.record), from, &to.record));
            EXPECT_EQ(c.states, statement.states());
            EXPECT_EQ(c.expected, to.written(c.expected.size()));
            // A refused conversion promises nothing about the indicator here, so it is compared
            // just for results of 0 and 1.
            if (c.rc >= 0) {
                EXPECT_EQ(static_cast<SQLLEN>(c.expected.size()), to.indicator);
            }
            // Nothing may be written past the struct. For a refused text the expected size is 0,
            // so the whole buffer must be intact.
            EXPECT_TRUE(to.guardIntact(c.expected.size()));
        }
    }
}

TEST_F(TextDateTest, NullTextReadsAsTheNullIndicator)
{
    // The text is a valid date, so the null result can come from the null flag alone.
    DescRecord* from = textColumn(448, 4, 40, "2024-02-29", true);
    readtest::AppBuffer& to = buffer(SQL_C_TYPE_DATE, 6);
    EXPECT_EQ(0, call(choose(from, &to.record), from, &to.record));
    EXPECT_EQ(SQL_NULL_DATA, to.indicator);
}
