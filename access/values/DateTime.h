#pragma once

#include <cstdint>
#include <ctime>

namespace MorvexLibrary {

// A server date (ISC_DATE): the number of days since 1858-11-17 (day 0), that is the Modified
// Julian Day of a date of the proleptic Gregorian calendar. A plain 4-byte value without a
// constructor, copied bytewise.
//
// Text forms: every getString writes at most `size` bytes including the terminator. It returns the
// length of the whole text; when that is `size` or more the text was cut and the buffer holds its
// first size - 1 characters and a NUL (nothing is written when `size` is 0 or less).
class DateTime {
public:
    int32_t date;

    // Day number of tm_year + 1900, tm_mon + 1, tm_mday. The year is taken as a 16-bit number;
    // the struct is not changed.
    static int32_t encodeDate(const tm* time);
    // Fills tm_mday, tm_mon and tm_year only; defined for every day number.
    static void decodeDate(int32_t date, tm* time);

    int getString(const char* format, int size, char* buffer) const;
    int getString(int size, char* buffer) const;  // "%Y-%m-%d"

    // True when `word` is a prefix of `text`, letters compared without regard to case.
    static bool match(const char* word, const char* text);
    // Index of the first entry of the null-ended table of which `word` is a prefix, or -1.
    static int lookup(const char* word, const char* const* table);

    // The date of a free-form date text of at most `length` bytes (a NUL ends it earlier).
    // Throws SQLError -8 "error converting to date from <text>" when it gives no valid date.
    static DateTime convert(const char* text, int length);
    // Throws the conversion error for the text.
    [[noreturn]] static void conversionError(const char* text, int length);

    // strftime into a bounded buffer, with the return convention above.
    static int format(const tm* time, const char* format, int size, char* buffer);
    static bool isLeapYear(int year);
    static int daysInMonth(int year, int month);
    // Today's day number in local time.
    static int32_t today();

    // Tables of the date parser, each ended by a null entry.
    static const char* const months[];
    static const char* const weekDays[];
    static const char* const dateZoneNames[];
    static const int dateZoneOffsets[];  // minutes east of UTC, one per zone name

    // Longest token the parser accepts; a longer one makes the text invalid.
    static constexpr int maxTokenLength = 111;
};

}  // namespace MorvexLibrary
