/*
 * Converts between calendar dates and a day number that is 0 on 1858-11-17, and reads and prints
 * such dates as text. Reading splits the text into tokens, sorts them into month, day and year,
 * checks the result against the calendar and then encodes it. Printing decodes the number into a
 * tm and hands that to strftime. Failed reads end in conversionError(), which throws, and the code
 * after each such call relies on it not returning.
 */
#include "access/values/DateTime.h"

#include <climits>
#include <cstring>
#include <vector>

#include "access/base/SQLError.h"

namespace MorvexLibrary {

// The closing null ends the search in lookup(). Positions count from 0, so January is 0 and
// handleToken() adds 1.
const char* const DateTime::months[] = {"January", "February", "March",     "April",
                                        "May",     "June",     "July",      "August",
                                        "September", "October", "November", "December",
                                        nullptr};
const char* const DateTime::weekDays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                          "Thursday", "Friday", "Saturday", nullptr};
const char* const DateTime::dateZoneNames[] = {"est", "edt", "cst", "cdt", "mst",
                                               "mdt", "pst", "pdt", "gmt", "cet",
                                               "cest", "met", "bst", nullptr};
// Minutes from GMT, matched by position to dateZoneNames: "est" is entry 0 and so -300. This table
// has no end mark, so both must keep the same order and count.
const int DateTime::dateZoneOffsets[] = {-300, -240, -360, -300, -420, -360, -480,
                                         -420, 0,    60,   120,  60,   60};

namespace {

// Days from 0000-03-01 (proleptic) to 1858-11-17, as the day-count formula counts them.
constexpr int64_t dayOffset = 678882;

// C++ division rounds toward zero, which would shift dates whose intermediate values are negative.
// This one rounds down: -1 by 4 gives -1, not 0, and floorMod(-1, 4) gives 3.
int64_t floorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

int64_t floorMod(int64_t a, int64_t b)
{
    return a - floorDiv(a, b) * b;
}

char lowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// match() over a text of known length that need not be NUL-terminated.
bool matchPrefix(const char* word, const char* text, int textLength)
{
    // The length is tested before the character is read, so a null text with length 0 is never
    // touched.
    int i = 0;
    for (; word[i]; ++i) {
        if (i >= textLength || lowerAscii(word[i]) != lowerAscii(text[i]))
            return false;
    }
    return true;
}

int boundedLength(const char* text, int length)
{
    if (!text || length <= 0)
        return 0;
    // The text ends at its first NUL or at the given length, whichever comes first; null or a
    // length below 1 counts as empty.
    const void* nul = memchr(text, 0, static_cast<size_t>(length));
    return nul ? static_cast<int>(static_cast<const char*>(nul) - text) : length;
}

// atoi of a token of digits, saturating instead of overflowing.
int tokenNumber(const char* token, int length)
{
    int64_t value = 0;
    for (int i = 0; i < length; ++i) {
        value = value * 10 + (token[i] - '0');
        // Checking after each digit keeps the value far inside 64 bits however long the token is.
        // The INT_MAX result is later refused as a month, day or year.
        if (value > INT_MAX)
            return INT_MAX;
    }
    return static_cast<int>(value);
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Working state of one date conversion.
struct DateParse {
    int month = 0;
    int day = 0;
    int year = -1;        // not given
    int furtherNumbers = 0;  // hour, minute, second, zone offset: read but not used
};

// Handles one token; returns false when the text cannot be a date.
bool handleToken(DateParse& parse, const char* token, int length, bool word)
{
    if (!word) {
        // Numbers fill month, day and year in that order, so 12/25/99 is 25 December. A month or
        // day of 0 still counts as unset, and the next number replaces it. After the year four
        // more numbers are tolerated; a fifth fails.
        int number = tokenNumber(token, length);
        if (parse.month == 0)
            parse.month = number;
        else if (parse.day == 0)
            parse.day = number;
        else if (parse.year == -1)
            parse.year = number;
        else if (++parse.furtherNumbers > 4)
            return false;
        return true;
    }
    int month = DateTime::lookup(token, DateTime::months);
    if (month >= 0) {
        // A number before the month name was first taken as the month, so it moves to the day: in
        // "25 December 1999", 25 becomes the day and 12 the month.
        if (parse.month != 0 && parse.day == 0)
            parse.day = parse.month;
        parse.month = month + 1;
        return true;
    }
    // Week days, zone names (weekDays, dateZoneNames) and any other word leave the date as it is.
    return true;
}

}  // namespace

int32_t DateTime::encodeDate(const tm* time)
{
    // The year is cut to 16 bits, so one outside -32768 to 32767 wraps.
    int64_t year = static_cast<int16_t>(static_cast<uint16_t>(
        static_cast<uint64_t>(static_cast<int64_t>(time->tm_year) + 1900)));
    int64_t month = static_cast<int64_t>(time->tm_mon) + 1;
    int64_t day = time->tm_mday;
    // The year is counted from March (March 0, February 11), which puts the leap day at its very
    // end. January and February therefore belong to the year before.
    if (month > 2) {
        month -= 3;
    } else {
        month += 9;
        year -= 1;
    }
    int64_t century = floorDiv(year, 100);
    int64_t yearInCentury = year - 100 * century;
    // 400 years have 146097 days, 4 years 1461, and five months from March 153. For 2000-01-01
    // (year 1999, month 10) this is 693960 + 36159 + 306 + 1 - 678882 = 51544.
    int64_t number = floorDiv(146097 * century, 4) + floorDiv(1461 * yearInCentury, 4) +
                     floorDiv(153 * month + 2, 5) + day - dayOffset;
    // Only out-of-range struct fields can leave the 32-bit range; they wrap, without overflow.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(number)));
}

void DateTime::decodeDate(int32_t date, tm* time)
{
    // Undoes encodeDate() in quarter days: 51544 gives n = 2921703, century 19 and d = 145863, so
    // year 99 of that century. Then e = 1532 yields month 10 and day 1.
    int64_t n = 4 * (static_cast<int64_t>(date) + dayOffset) - 1;
    int64_t century = floorDiv(n, 146097);
    int64_t d = floorMod(n, 146097) / 4 * 4 + 3;
    int64_t yearInCentury = d / 1461;
    int64_t e = ((d % 1461) + 4) / 4 * 5 - 3;
    int64_t month = e / 153;
    int64_t day = (e % 153 + 5) / 5;
    // Back to January-based months; March-based months 10 and 11 are January and February of the
    // following year, so 1999 becomes 2000 in the example.
    if (month < 10) {
        month += 3;
    } else {
        month -= 9;
        ++yearInCentury;
    }
    int64_t year = 100 * century + yearInCentury;
    // Only these three fields are written; the others keep what the caller put there, so the
    // struct should be initialized first.
    time->tm_mday = static_cast<int>(day);
    time->tm_mon = static_cast<int>(month - 1);
    time->tm_year = static_cast<int>(year - 1900);
}

int DateTime::format(const tm* time, const char* format, int size, char* buffer)
{
    if (!format || !*format) {
        if (buffer && size > 0)
            buffer[0] = 0;
        return 0;
    }
    // strftime gives 0 both for an empty result and for one that does not fit, so the text is
    // made in a work buffer that grows until it fits (or is clearly empty).
    std::vector<char> work(128);
    size_t length = 0;
    for (;;) {
        length = strftime(work.data(), work.size(), format, time);
        if (length > 0 || work.size() >= 65536)
            break;
        // The sizes tried are 128, 1024, 8192 and 65536; after the last, a result of 0 is accepted
        // as empty.
        work.resize(work.size() * 8);
    }
    if (buffer && size > 0) {
        // The copy is cut to leave room for the NUL, but the full length is returned. With size 5,
        // "2000-01-01" is stored as "2000" and the result is 10, so a result of at least size
        // means truncation.
        size_t copied = length < static_cast<size_t>(size) ? length : static_cast<size_t>(size - 1);
        memcpy(buffer, work.data(), copied);
        buffer[copied] = 0;
    }
    return static_cast<int>(length);
}

int DateTime::getString(const char* format, int size, char* buffer) const
{
    tm time{};
    decodeDate(date, &time);
    return DateTime::format(&time, format, size, buffer);
}

int DateTime::getString(int size, char* buffer) const
{
    return getString("%Y-%m-%d", size, buffer);
}

bool DateTime::match(const char* word, const char* text)
{
    if (!word || !text)
        return false;
    // The word may be shorter than the text but not longer: "jan" matches "January", "januaryx"
    // does not. An empty word matches everything.
    for (; *word; ++word, ++text) {
        if (!*text || lowerAscii(*word) != lowerAscii(*text))
            return false;
    }
    return true;
}

int DateTime::lookup(const char* word, const char* const* table)
{
    // The first match wins, so table order settles short words: "ju" finds June before July.
    for (int i = 0; table[i]; ++i) {
        if (match(word, table[i]))
            return i;
    }
    return -1;
}

bool DateTime::isLeapYear(int year)
{
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int DateTime::daysInMonth(int year, int month)
{
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The 0 for an invalid month lets convert() reject month and day with a single comparison,
    // since no day from 1 up fits.
    if (month < 1 || month > 12)
        return 0;
    return (month == 2 && isLeapYear(year)) ? 29 : days[month - 1];
}

int32_t DateTime::today()
{
    time_t now = ::time(nullptr);
    tm local{};
    // The current day is taken in the local time zone, not in UTC.
    localtime_r(&now, &local);
    return encodeDate(&local);
}

void DateTime::conversionError(const char* text, int length)
{
    int n = boundedLength(text, length);
    throw SQLError(CONVERSION_ERROR, "error converting to date from %.*s", n, n ? text : "");
}

DateTime DateTime::convert(const char* text, int length)
{
    const int n = boundedLength(text, length);
    // Only the beginning is compared, so whatever follows "today" is ignored.
    if (matchPrefix("today", text, n))
        return DateTime{today()};

    DateParse parse;
    char token[maxTokenLength + 1];
    int tokenLength = 0;
    bool word = false;
    // The loop runs one step past the text with a NUL in c, so that the last token is handled like
    // those before it.
    for (int i = 0; i <= n; ++i) {
        char c = i < n ? text[i] : 0;
        switch (c) {
        case 0:
        case ' ':
        case ')':
        case ',':
        case '-':
        case '/':
        case ':':
            if (tokenLength > 0) {
                // lookup() needs a terminated string; the array has one extra place for this NUL.
                token[tokenLength] = 0;
                if (!handleToken(parse, token, tokenLength, word))
                    conversionError(text, n);
                tokenLength = 0;
                word = false;
            }
            continue;
        case '(':
        // These two are dropped without ending the current token.
        case '+':
            continue;
        default:
            if (tokenLength == maxTokenLength)
                conversionError(text, n);
            token[tokenLength++] = c;
            // A single non-digit makes the whole token a word, which keeps tokenNumber() to pure
            // digits.
            if (!isDigit(c))
                word = true;
        }
    }

    int year = parse.year;
    // A missing year means the current one. Two-digit years split at 70: 70 becomes 2070, 71
    // becomes 1971, and 100 or more is taken as written.
    if (year == -1) {
        tm local{};
        decodeDate(today(), &local);
        year = local.tm_year + 1900;
    } else if (year <= 70) {
        year += 2000;
    } else if (year <= 99) {
        year += 1900;
    }
    // Years beyond 16 bits would wrap in encodeDate and name another date.
    if (year > INT16_MAX || parse.day < 1 || parse.day > daysInMonth(year, parse.month))
        conversionError(text, n);
    tm date{};
    date.tm_year = year - 1900;
    date.tm_mon = parse.month - 1;
    date.tm_mday = parse.day;
    int32_t number = encodeDate(&date);
    // Day numbers 0 and -1 are 1858-11-17 and the day before; text naming either is refused
    // although the calendar check passed.
    if (number == 0 || number == -1)
        conversionError(text, n);
    return DateTime{number};
}

}  // namespace MorvexLibrary
