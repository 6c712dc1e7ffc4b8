// Server date, time and timestamp values: the day-number encoding, the text forms and the
// free-form date parser.

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <ctime>
#include <string>

#include "access/values/DateTime.h"
#include "access/base/SQLError.h"
#include "access/values/SqlTime.h"
#include "access/values/TimeStamp.h"

using namespace MorvexLibrary;

namespace {

// Checks date, time and timestamp values in three groups of tests: day-number encoding, text
// output and free-form parsing. The encoding tests come first and pin encodeDate and decodeDate to
// literal numbers. The parser tests then build their expected dates with this helper, so a wrong
// encoding would show in both groups. The helper takes a full year and a month from 1 and shifts
// them to the tm convention: 2024-02-29 becomes tm_year 124, tm_mon 1, tm_mday 29. Refused input
// is expected as an SQLException and cut text as a returned length greater than what was stored.
int32_t dayNumber(int year, int month, int day)
{
    tm value{};
    value.tm_year = year - 1900;
    value.tm_mon = month - 1;
    value.tm_mday = day;
    return DateTime::encodeDate(&value);
}

// The 64-byte buffer is far larger than the ten characters of a plain date, so the returned length
// is not needed here.
std::string dateText(int32_t date)
{
    char buffer[64];
    DateTime{date}.getString(sizeof(buffer), buffer);
    return buffer;
}

// Goes through today() and decodeDate instead of the C clock, so the expected year follows the
// same notion of the current day as the code under test.
int currentYear()
{
    tm value{};
    DateTime::decodeDate(DateTime::today(), &value);
    return value.tm_year + 1900;
}

}  // namespace

TEST(DateTimeEncoding, KnownDayNumbers)
{
    struct Case {
        int year, month, day;
        // Days counted from 1858-11-17, negative before it. The March rows cross February: 51544
        // for 2000-01-01 plus 31 and 29 days gives 51604, while 1900 has no leap day.
        int32_t number;
    } cases[] = {
        {1858, 11, 17, 0},  {1858, 11, 18, 1},   {1858, 11, 16, -1}, {1970, 1, 1, 40587},
        {2000, 1, 1, 51544}, {2024, 2, 29, 60369}, {1, 1, 1, -678575}, {9999, 12, 31, 2973483},
        {2000, 3, 1, 51604}, {1900, 3, 1, 15079},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month) + "-" +
                     std::to_string(c.day));
        EXPECT_EQ(dayNumber(c.year, c.month, c.day), c.number);
        // The opposite direction starts from the literal number, not from the encoded one, so two
        // errors that cancel each other would still be seen.
        tm value{};
        DateTime::decodeDate(c.number, &value);
        EXPECT_EQ(value.tm_year + 1900, c.year);
        EXPECT_EQ(value.tm_mon + 1, c.month);
        EXPECT_EQ(value.tm_mday, c.day);
    }
}

// Every day from 0001-01-01 to 9999-12-31 decodes to the calendar day after the previous one
// and encodes back to its number: the leap-year rules hold over the whole range.
TEST(DateTimeEncoding, WholeRangeRoundTripsDayByDay)
{
    const int32_t first = dayNumber(1, 1, 1);
    const int32_t last = dayNumber(9999, 12, 31);
    // A second calendar runs beside the day numbers. It takes month lengths from daysInMonth, so
    // that function is checked against decodeDate as well.
    int year = 1, month = 1, day = 1;
    int failures = 0;
    // Some 3.65 million days are visited. The loop gives up after five failures because one broken
    // leap rule would otherwise report nearly every later day.
    for (int32_t number = first; number <= last && failures < 5; ++number) {
        tm value{};
        DateTime::decodeDate(number, &value);
        if (value.tm_year + 1900 != year || value.tm_mon + 1 != month || value.tm_mday != day ||
            DateTime::encodeDate(&value) != number) {
            ADD_FAILURE() << "day " << number << " gives " << value.tm_year + 1900 << "-"
                          << value.tm_mon + 1 << "-" << value.tm_mday << ", expected " << year
                          << "-" << month << "-" << day;
            ++failures;
        }
        // Advances after the comparison, so the first pass still expects 0001-01-01. After
        // 2024-02-29 the day becomes 30, which exceeds 29, and the expectation moves to March 1.
        if (++day > DateTime::daysInMonth(year, month)) {
            day = 1;
            if (++month > 12) {
                month = 1;
                ++year;
            }
        }
    }
}

TEST(DateTimeEncoding, LeapYears)
{
    struct Case {
        int year;
        bool leap;
    } cases[] = {{1900, false}, {2000, true}, {2004, true}, {2100, false},
                 {2400, true},  {1, false},   {4, true},    {2023, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.year);
        EXPECT_EQ(DateTime::isLeapYear(c.year), c.leap);
        // Ties the leap flag to the encoding: from February 28 to March 1 is two days when a 29th
        // lies between them, otherwise one.
        EXPECT_EQ(dayNumber(c.year, 3, 1) - dayNumber(c.year, 2, 28), c.leap ? 2 : 1);
    }
}

// The year is held in 16 bits: its whole range round-trips, and any day number decodes without
// overflow.
TEST(DateTimeEncoding, ExtremesAreDefined)
{
    // Years 0 and -1 are ordinary consecutive years here: they come back unchanged, with no gap
    // between 1 and -1.
    for (int year : {-32768, -1, 0, 32767}) {
        for (int month : {1, 2, 3, 12}) {
            SCOPED_TRACE(std::to_string(year) + "/" + std::to_string(month));
            int32_t number = dayNumber(year, month, 1);
            tm value{};
            DateTime::decodeDate(number, &value);
            EXPECT_EQ(value.tm_year + 1900, year);
            EXPECT_EQ(value.tm_mon + 1, month);
            EXPECT_EQ(value.tm_mday, 1);
        }
    }
    // These numbers reach millions of years away from day 0, so the year cannot fit 16 bits and is
    // not compared. Month and day must still lie in the ranges that other code may use as indexes.
    for (int32_t number : {INT32_MIN, INT32_MIN + 1, -1, INT32_MAX - 1, INT32_MAX}) {
        tm value{};
        DateTime::decodeDate(number, &value);
        EXPECT_GE(value.tm_mon, 0);
        EXPECT_LE(value.tm_mon, 11);
        EXPECT_GE(value.tm_mday, 1);
        EXPECT_LE(value.tm_mday, 31);
    }
    tm huge{};
    huge.tm_year = INT_MAX;
    huge.tm_mon = INT_MAX;
    huge.tm_mday = INT_MAX;
    DateTime::encodeDate(&huge);  // out-of-range fields: any number, but no overflow
}

TEST(DateTimeText, DateTimeAndTimestampForms)
{
    EXPECT_EQ(dateText(0), "1858-11-17");
    EXPECT_EQ(dateText(60369), "2024-02-29");

    struct TimeCase {
        // Counts ten-thousandths of a second since midnight: 12:30:00 is 45000 seconds, hence
        // 450000000. The text drops the fraction without rounding, so 863999999 stays 23:59:59 and
        // does not become 24:00:00.
        int32_t time;
        const char* text;
    } times[] = {{450000000, "12:30:00"}, {5, "00:00:00"},         {476551234, "13:14:15"},
                 {863999999, "23:59:59"}, {10000, "00:00:01"},     {0, "00:00:00"}};
    for (const TimeCase& c : times) {
        char buffer[32];
        EXPECT_EQ(SqlTime{c.time}.getString(sizeof(buffer), buffer), 8);
        EXPECT_STREQ(buffer, c.text);
    }

    // The fraction is left out when it is zero and otherwise has nine digits. A time of 500 units
    // is 0.05 seconds and prints as .050000000.
    struct StampCase {
        TimeStamp value;
        const char* text;
    } stamps[] = {
        {{51544, 500}, "2000-01-01 00:00:00.050000000"},
        {{51544, 0}, "2000-01-01 00:00:00"},
        {{0, 10000}, "1858-11-17 00:00:01"},
        {{60369, 476551234}, "2024-02-29 13:14:15.123400000"},
        {{60369, 863999999}, "2024-02-29 23:59:59.999900000"},
    };
    for (const StampCase& c : stamps) {
        char buffer[64];
        int length = c.value.getTimeString(sizeof(buffer), buffer);
        EXPECT_STREQ(buffer, c.text);
        EXPECT_EQ(length, static_cast<int>(strlen(c.text)));
    }

    char buffer[64];
    // This overload takes a strftime pattern ahead of the size; the result again excludes the
    // terminator.
    EXPECT_EQ(DateTime{51544}.getString("%d.%m.%Y", sizeof(buffer), buffer), 10);
    EXPECT_STREQ(buffer, "01.01.2000");
}

// A short buffer receives a cut, terminated text, and the returned length tells the cut.
TEST(DateTimeText, ShortBuffersAreBoundedAndTellTheCut)
{
    struct Case {
        // The size includes the terminator, so 5 leaves room for the four characters of "2000" and
        // 11 is the smallest that holds the whole date.
        int size;
        const char* stored;
    } cases[] = {{1, ""}, {5, "2000"}, {10, "2000-01-0"}, {11, "2000-01-01"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        char buffer[16];
        // A fill value that the text does not contain makes a write past the given size visible.
        memset(buffer, 0x7f, sizeof(buffer));
        // The result is the full length, 10, for every size. A caller therefore knows the text was
        // cut when the result is not smaller than the size it passed.
        EXPECT_EQ(DateTime{51544}.getString(c.size, buffer), 10);
        EXPECT_STREQ(buffer, c.stored);
        for (int i = c.size; i < static_cast<int>(sizeof(buffer)); ++i)
            EXPECT_EQ(buffer[i], 0x7f) << "byte " << i << " written";
    }

    char untouched[4] = {'x', 'x', 'x', 'x'};
    // With size 0 there is no room even for a terminator, so the buffer must stay untouched while
    // the needed length is still returned.
    EXPECT_EQ(DateTime{51544}.getString(0, untouched), 10);
    EXPECT_EQ(untouched[0], 'x');

    char small[12];
    memset(small, 0x7f, sizeof(small));
    TimeStamp stamp{51544, 500};
    // 29 is the uncut length: 10 for the date, 1 for the space, 8 for the time and 10 for the
    // point with nine digits.
    EXPECT_EQ(stamp.getTimeString(8, small), 29);
    EXPECT_STREQ(small, "2000-01");
    EXPECT_EQ(small[8], 0x7f);

    char timeText[4];
    EXPECT_EQ(SqlTime{450000000}.getString(sizeof(timeText), timeText), 8);
    EXPECT_STREQ(timeText, "12:");

    // A format whose text exceeds strftime's first work buffer still comes out whole.
    std::string longFormat(300, 'x');
    // The year stands at the very end, so losing any tail of the 304 characters would change the
    // result.
    longFormat += "%Y";
    std::string expected(300, 'x');
    expected += "2000";
    char longText[400];
    EXPECT_EQ(DateTime{51544}.getString(longFormat.c_str(), sizeof(longText), longText),
              static_cast<int>(expected.size()));
    EXPECT_EQ(expected, longText);
}

TEST(DateTimeParser, MatchAndLookup)
{
    // The first argument is the abbreviation and the second the full word. Case is ignored and an
    // empty abbreviation matches, but a character the word lacks, such as the point, or extra
    // length does not.
    EXPECT_TRUE(DateTime::match("nov", "November"));
    EXPECT_TRUE(DateTime::match("NOVEMBER", "November"));
    EXPECT_TRUE(DateTime::match("", "November"));
    EXPECT_FALSE(DateTime::match("Nov.", "November"));
    EXPECT_FALSE(DateTime::match("Novembers", "November"));
    EXPECT_TRUE(DateTime::match("cest", "cest"));

    // The lookup returns the index of the first matching entry, or -1. An empty text matches
    // everything and so gives entry 0.
    EXPECT_EQ(DateTime::lookup("", DateTime::months), 0);
    EXPECT_EQ(DateTime::lookup("ma", DateTime::months), 2);  // March before May
    EXPECT_EQ(DateTime::lookup("dec", DateTime::months), 11);
    EXPECT_EQ(DateTime::lookup("xyz", DateTime::months), -1);
    // Sunday is entry 0, so Saturday is 6.
    EXPECT_EQ(DateTime::lookup("sat", DateTime::weekDays), 6);
    EXPECT_EQ(DateTime::lookup("pst", DateTime::dateZoneNames), 6);
    // Names and offsets are parallel tables, so an entry added to one needs its partner at the
    // same index in the other. Offsets are in minutes: -480 is eight hours behind UTC.
    EXPECT_EQ(DateTime::dateZoneOffsets[DateTime::lookup("pst", DateTime::dateZoneNames)], -480);
}

TEST(DateTimeParser, ReadsFreeFormDates)
{
    const int year = currentYear();
    // A month given as a word may stand before or after the day; with numbers alone the month
    // comes first. Short years go by value: 70 gives 2070, 71 gives 1971, 0001 gives 2001, and 100
    // is taken as it stands. A time or zone in the text does not shift the date.
    struct Case {
        const char* text;
        int year, month, day;  // year 0: the current year
    } cases[] = {
        {"11/5/07", 2007, 11, 5},
        {"5 November 2007", 2007, 11, 5},
        {"November 5", 0, 11, 5},
        {"2/29/2000", 2000, 2, 29},
        {"1/2/69", 2069, 1, 2},
        {"1/2/70", 2070, 1, 2},
        {"1/2/71", 1971, 1, 2},
        {"1/2/99", 1999, 1, 2},
        {"1/2/100", 100, 1, 2},
        {"1/2", 0, 1, 2},
        {"Sunday, March 4, 2007 10:30:00 pst", 2007, 3, 4},
        {"1/2/2007 1:2:3 0100", 2007, 1, 2},
        {"December 25, 2000", 2000, 12, 25},
        {"dec-25-2000", 2000, 12, 25},
        {"(12)/(25)/+2000", 2000, 12, 25},
        {"12/25/2000 gmt", 2000, 12, 25},
        {"11/18/1858", 1858, 11, 18},
        {"1/1/32767", 32767, 1, 1},
        {"1/1/0001", 2001, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        DateTime date = DateTime::convert(c.text, static_cast<int>(strlen(c.text)));
        EXPECT_EQ(date.date, dayNumber(c.year ? c.year : year, c.month, c.day));
    }
}

TEST(DateTimeParser, TodayIsAnyCasePrefix)
{
    // The last text shows that the prefix decides: the date written after it is ignored.
    for (const char* text : {"today", "TODAY", "today is fine", "ToDaY2/3/2001"}) {
        SCOPED_TRACE(text);
        // Midnight may pass during the conversion, so the day is read on both sides of it and
        // either one is accepted.
        int32_t before = DateTime::today();
        int32_t date = DateTime::convert(text, static_cast<int>(strlen(text))).date;
        int32_t after = DateTime::today();
        EXPECT_TRUE(date == before || date == after);
    }
}

TEST(DateTimeParser, RefusesTextsWithoutAValidDate)
{
    std::string longToken(200, '1');
    // The date in front is valid; the overlong word behind it is what gets the text refused.
    std::string longWord = "1/2/2000 " + std::string(150, 'x');
    const std::string cases[] = {
        "Nov. 5 2007",                  // the point makes "Nov." no month: month 5, day 2007
        "2/29/1900",  "4/31/2007", "13/1/2007", "0/1/2007", "1/0/2007", "",
        "toda",                         // no "today" prefix, no numbers
        "1/2/2007 1:2:3 0100 7",        // a ninth number: not a date
        "11/17/1858", "11/16/1858",     // day numbers 0 and -1 mark failures
        "1/1/99999",                    // the year does not fit 16 bits
        "99999999999999999999/1/2000", longToken, longWord,
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        try {
            DateTime::convert(text.c_str(), static_cast<int>(text.size()));
            // Reached when convert returns normally, which would otherwise let the case pass
            // without a check.
            ADD_FAILURE() << "no error";
        } catch (const SQLException& error) {
            EXPECT_EQ(error.getSqlcode(), -8);
            EXPECT_EQ(error.getQmcode(), 0);
            // The message must carry the whole input, the 200-digit token included, so no fixed
            // message buffer may shorten it.
            EXPECT_EQ(std::string(error.getText()), "error converting to date from " + text);
        }
    }
    // A null text is refused with the same exception type even though the length claims ten bytes.
    EXPECT_THROW(DateTime::convert(nullptr, 10), SQLException);
}

// Only `length` bytes are read; a NUL ends the text earlier; the message quotes only those bytes.
TEST(DateTimeParser, ReadsOnlyTheGivenBytes)
{
    const char padded[] = "1/2/2000XYZ";
    EXPECT_EQ(DateTime::convert(padded, 8).date, dayNumber(2000, 1, 2));
    const char withNul[] = "1/2/2000\0junk";
    // The length spans all 13 bytes, including the NUL and "junk", so it is the NUL that ends the
    // reading.
    EXPECT_EQ(DateTime::convert(withNul, sizeof(withNul) - 1).date, dayNumber(2000, 1, 2));
    const char bad[] = {'4', '/', '3', '1', '/', '2', '0', '0', '7', 'Q', 'Q'};  // no NUL
    try {
        // Nine bytes cover 4/31/2007, refused because April has 30 days. The two Q bytes must
        // appear neither in the parse nor in the message.
        DateTime::convert(bad, 9);
        ADD_FAILURE() << "no error";
    } catch (const SQLException& error) {
        EXPECT_STREQ(error.getText(), "error converting to date from 4/31/2007");
    }
    EXPECT_THROW(DateTime::convert("1/2/2000", -1), SQLException);
}

TEST(DateTimeParser, TimeTexts)
{
    struct Case {
        const char* text;
        // In ten-thousandths of a second, so a minute is 600000 units. Fraction digits are filled
        // up or cut to four: .5 counts as 5000 and .123456 as 1234.
        int32_t time;  // -1: refused
    } cases[] = {
        {"12:30:00", 450000000},
        {"00:00", 0},
        {" 7:05 ", (7 * 60 + 5) * 600000},
        {"23:59:59.9999", 863999999},
        {"13:14:15.1234", 476551234},
        {"13:14:15.123456", 476551234},
        {"13:14:15.5", 476555000},
        {"24:00:00", -1},
        {"12:60", -1},
        {"12:30:61", -1},
        {"12", -1},
        {"12:30:00.", -1},
        {"12:30 pm", -1},
        {"", -1},
        {"-1:00", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        int length = static_cast<int>(strlen(c.text));
        // A valid time is not negative, which leaves -1 free to mark the refused rows.
        if (c.time >= 0) {
            EXPECT_EQ(SqlTime::convert(c.text, length).time, c.time);
        } else {
            try {
                SqlTime::convert(c.text, length);
                ADD_FAILURE() << "no error";
            } catch (const SQLException& error) {
                EXPECT_EQ(error.getSqlcode(), -8);
                EXPECT_EQ(std::string(error.getText()), std::string("error converting to time from ") + c.text);
            }
        }
    }
}

TEST(DateTimeParser, TimestampTexts)
{
    // The date part is read as DateTime::convert reads it (month, day, year).
    TimeStamp stamp = TimeStamp::convert("11/5/2007 10:00:00", 18);
    EXPECT_EQ(stamp.date, dayNumber(2007, 11, 5));
    EXPECT_EQ(stamp.time, 10 * 3600 * 10000);
    // A T may separate date and time as a space does. The 23 bytes are 9 for the date, 1 for the T
    // and 13 for the time.
    stamp = TimeStamp::convert("2/29/2024T13:14:15.1234", 23);
    EXPECT_EQ(stamp.date, 60369);
    EXPECT_EQ(stamp.time, 476551234);
    stamp = TimeStamp::convert("29 February 2024", 16);
    EXPECT_EQ(stamp.date, 60369);
    // Without a time part the stamp means midnight.
    EXPECT_EQ(stamp.time, 0);
    // In turn: an hour out of range, a time without a date, a day February lacks, and a stray
    // character after a complete time.
    for (const char* bad : {"2/29/2024 25:00", "10:00:00", "2/30/2024 10:00", "2/29/2024 10:00:00x"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(TimeStamp::convert(bad, static_cast<int>(strlen(bad))), SQLException);
    }
}
