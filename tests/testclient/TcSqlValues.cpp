// The values the emulated server computes with: dates, UTF-8 texts, exact numbers with a
// scale, their text forms and conversions, and the errors the server reports for them.
#include "tests/testclient/TcSqlValues.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace testclient {
namespace sqleval {

// Converts, formats and compares the SQL values that expressions are computed with. A SqlValue
// carries a type and the field that goes with it, and exact numbers are an integer with a count of
// decimals. numberOfText turns text into numbers and textOf turns values into text; dates pass
// through daysFromCivil and civilFromDays, shifted by epochDays. Failures take three ways: a
// thrown ServerFailure, a thrown Unsupported, or fetchFailure, which notes the status in the
// context and returns a NULL. Error texts are interned, so pointers to them in a status vector
// outlive the string.
ISC_STATUS textArgument(const std::string& text) {
    return reinterpret_cast<ISC_STATUS>(intern(text));
}

// The vector nests three parts: the general isc_dsql_error, the SQL code under isc_sqlerr, and the
// free text under isc_random.
[[noreturn]] void prepareFailure(long sqlcode, const std::string& message) {
    throw ServerFailure{errorVector(isc_dsql_error,
                                    {isc_arg_gds, isc_sqlerr, isc_arg_number, sqlcode,
                                     isc_arg_gds, isc_random, isc_arg_string,
                                     textArgument(message)})};
}

[[noreturn]] void functionUnknown(const std::string& name) {
    throw ServerFailure{errorVector(isc_dsql_error,
                                    {isc_arg_gds, isc_sqlerr, isc_arg_number, -804, isc_arg_gds,
                                     tcFunctionUnknown, isc_arg_gds, isc_random, isc_arg_string,
                                     textArgument(name)})};
}

// ---------------------------------------------------------------------------------------
// Dates: the server's day 0 is 1858-11-17, a Wednesday.

namespace {

int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, so January and February belong to the year before and a leap
    // day falls at the very end.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are shifted first to round down: year -1
    // gives era -1 and year 399 within it.
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Days since March 1st, with March as month 0: May 1st gives (153 * 2 + 2) / 5 = 61, the 31
    // days of March and 30 of April.
    unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 400 years have 146097 days; subtracting 719468 makes 1970-01-01 day 0.
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void civilFromDays(int64_t z, int& y, unsigned& m, unsigned& d) {
    z += 719468;
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Leap days are taken out before dividing by 365. On the last day of an era, 146096, this
    // leaves 145999 and so year 399, not 400.
    unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t year = static_cast<int64_t>(yoe) + era * 400;
    unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    // Months 10 and 11 of the March-based year are January and February, which fall in the next
    // calendar year; the line below adds it.
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<int>(year + (m <= 2));
}

// This is -40587, so dayNumber(1970, 1, 1) gives 40587.
const int64_t epochDays = daysFromCivil(1858, 11, 17);

}  // namespace

int32_t dayNumber(int y, unsigned m, unsigned d) {
    return static_cast<int32_t>(daysFromCivil(y, m, d) - epochDays);
}

Civil civilOf(int32_t date) {
    Civil c;
    civilFromDays(date + epochDays, c.year, c.month, c.day);
    return c;
}

int weekdayOf(int32_t date) {  // 0 Sunday
    // Day 0 is a Wednesday, hence the 3. A remainder can be negative: date -4 gives -1, which
    // becomes 6, a Saturday. The wider type keeps the addition from overflowing.
    int w = static_cast<int>((static_cast<int64_t>(date) + 3) % 7);
    return w < 0 ? w + 7 : w;
}

int yeardayOf(int32_t date) {  // 0 on January 1st
    return static_cast<int>(date - dayNumber(civilOf(date).year, 1, 1));
}

int isoWeekOf(int32_t date) {
    int isoWeekday = weekdayOf(date) == 0 ? 7 : weekdayOf(date);
    int week = (yeardayOf(date) + 1 - isoWeekday + 10) / 7;
    int year = civilOf(date).year;
    auto weeksIn = [](int y) {
        int32_t last = dayNumber(y, 12, 31);
        int lastWeekday = weekdayOf(last) == 0 ? 7 : weekdayOf(last);
        int ordinal = yeardayOf(last) + 1;
        return (ordinal - lastWeekday + 10) / 7 == 53 ? 53 : 52;
    };
    // Week 0 is the last week of the year before: 2021-01-01, a Friday, gives (1 - 5 + 10) / 7 = 0
    // and so week 53 of 2020.
    if (week < 1) return weeksIn(year - 1);
    if (week > weeksIn(year)) return 1;
    return week;
}

void now(int32_t& date, uint32_t& time) {
    // Uses the local time zone of the process and whole seconds, so the last four digits of the
    // time are zero.
    std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    date = dayNumber(local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1),
                     static_cast<unsigned>(local.tm_mday));
    time = static_cast<uint32_t>((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 10000;
}

std::string formatDate(int32_t date) {
    Civil c = civilOf(date);
    char text[32];
    snprintf(text, sizeof text, "%04d-%02u-%02u", c.year, c.month, c.day);
    return text;
}

std::string formatTime(uint32_t time) {
    char text[32];
    // An hour has 36000000 ticks and a minute 600000: 450615000 is written as "12:31:01.5000".
    snprintf(text, sizeof text, "%02u:%02u:%02u.%04u", time / 36000000, time / 600000 % 60,
             time / 10000 % 60, time % 10000);
    return text;
}

bool parseDateText(std::string text, int32_t& date) {
    for (char& c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    uint32_t ignored;
    // The comma operator runs now() first and then returns true; the time of day is dropped.
    if (text == "now" || text == "today") return now(date, ignored), true;
    if (text == "tomorrow") return now(date, ignored), ++date, true;
    if (text == "yesterday") return now(date, ignored), --date, true;
    int y, m, d, used = 0;
    // %n stores how far the scan got, so text after the day is refused. Missing leading zeros are
    // accepted, as in "2024-1-5".
    if (sscanf(text.c_str(), "%d-%d-%d%n", &y, &m, &d, &used) != 3 ||
        static_cast<size_t>(used) != text.size() || m < 1 || m > 12 || d < 1 || d > 31)
        return false;
    date = dayNumber(y, static_cast<unsigned>(m), static_cast<unsigned>(d));
    // A day the month lacks rolls into the next one: 2023-02-30 comes back as March 2nd, and 2
    // differs from 30. The output has been overwritten by then even though the result is false.
    return civilOf(date).day == static_cast<unsigned>(d);
}

bool parseTimeText(const std::string& text, uint32_t& time) {
    int h, m, s, used = 0;
    if (sscanf(text.c_str(), "%d:%d:%d%n", &h, &m, &s, &used) != 3 || h < 0 || h > 23 ||
        m < 0 || m > 59 || s < 0 || s > 59)
        return false;
    uint32_t fraction = 0;
    size_t i = static_cast<size_t>(used);
    if (i < text.size() && text[i] == '.') {
        int digits = 0;
        for (++i; i < text.size() && isdigit(static_cast<unsigned char>(text[i])); ++i, ++digits)
            fraction = fraction * 10 + static_cast<uint32_t>(text[i] - '0');
        if (digits == 0 || digits > 4) return false;
        // Short fractions are filled up to four digits, so ".5" means 5000 ticks and ".25" means
        // 2500. A point without digits, or with more than four, was refused above.
        for (; digits < 4; ++digits) fraction *= 10;
    }
    if (i != text.size()) return false;
    time = static_cast<uint32_t>((h * 60 + m) * 60 + s) * 10000 + fraction;
    return true;
}

// ---------------------------------------------------------------------------------------
// Texts: UTF-8, counted in characters.

std::vector<size_t> characterStarts(const std::string& text) {
    std::vector<size_t> starts;
    // UTF-8 continuation bytes have the top bits 10; the other bytes start a character.
    for (size_t i = 0; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
    return starts;
}

int64_t characterCount(const std::string& text) {
    return static_cast<int64_t>(characterStarts(text).size());
}

std::string characters(const std::string& text, int64_t from, int64_t count) {
    std::vector<size_t> starts = characterStarts(text);
    int64_t n = static_cast<int64_t>(starts.size());
    // A start before the text uses up part of the count: from -1 with count 3 gives the first two
    // characters.
    if (from < 0) {
        count += from;
        from = 0;
    }
    if (count <= 0 || from >= n) return std::string();
    int64_t to = from + count > n ? n : from + count;
    size_t begin = starts[static_cast<size_t>(from)];
    // The cut is made where the next character starts, so a character of several bytes is never
    // split.
    size_t end = to == n ? text.size() : starts[static_cast<size_t>(to)];
    return text.substr(begin, end - begin);
}

std::string trimBlanks(const std::string& text) {
    size_t start = text.find_first_not_of(' ');
    if (start == std::string::npos) return std::string();
    return text.substr(start, text.find_last_not_of(' ') - start + 1);
}

// ---------------------------------------------------------------------------------------
// Values.

int64_t power10(int n) {
    // n up to 18 fits into 64 bits; a negative n gives 1.
    int64_t value = 1;
    for (int i = 0; i < n; ++i) value *= 10;
    return value;
}

bool isExact(const SqlValue& v) {
    return v.type == Type::Smallint || v.type == Type::Integer || v.type == Type::Bigint;
}
bool isNumber(const SqlValue& v) { return isExact(v) || v.type == Type::Double; }
bool isText(const SqlValue& v) { return v.type == Type::Char || v.type == Type::Varchar; }

SqlValue nullOf(Type type, int scale, int length) {
    SqlValue v;
    v.type = type;
    v.scale = scale;
    v.length = length;
    v.null = true;
    return v;
}

// The value is raw divided by 10 to the scale: 12345 with scale 2 is 123.45.
SqlValue exactValue(int64_t raw, int scale, Type type) {
    SqlValue v;
    v.type = type;
    v.exact = raw;
    v.scale = scale;
    return v;
}

SqlValue doubleValue(double real) {
    SqlValue v;
    v.type = Type::Double;
    v.real = real;
    return v;
}

SqlValue textValue(const std::string& text, Type type, int64_t length) {
    SqlValue v;
    v.type = type;
    v.text = text;
    // A negative length means the text's own count of characters. A given length does not cut the
    // text.
    int64_t n = length >= 0 ? length : characterCount(text);
    v.length = static_cast<int>(n > 0 ? n : 0);
    return v;
}

double realOf(const SqlValue& v) {
    // Every type but Double is read from exact and scale, so callers check isNumber first.
    return v.type == Type::Double ? v.real
                                  : static_cast<double>(v.exact) / static_cast<double>(power10(v.scale));
}

namespace {

std::string exactText(int64_t raw, int scale) {
    bool negative = raw < 0;
    // Negating as unsigned also works for the smallest 64-bit value, whose magnitude does not fit
    // a signed one.
    uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(raw) : static_cast<uint64_t>(raw);
    std::string digits = std::to_string(magnitude);
    if (scale > 0) {
        // Zeros are added so that a digit stands before the point: 5 with scale 2 becomes "005"
        // and then "0.05".
        if (digits.size() <= static_cast<size_t>(scale))
            digits.insert(0, static_cast<size_t>(scale) + 1 - digits.size(), '0');
        digits.insert(digits.size() - static_cast<size_t>(scale), ".");
    }
    return negative ? "-" + digits : digits;
}

std::string doubleText(double real) {
    char text[64];
    // Takes the shortest form that reads back as the same number; 17 digits are enough for any
    // finite double.
    for (int precision = 15; precision <= 17; ++precision) {
        snprintf(text, sizeof text, "%.*g", precision, real);
        if (strtod(text, nullptr) == real) break;
    }
    return text;
}

}  // namespace

// The null flag is not looked at, so callers have to deal with NULL first.
std::string textOf(const SqlValue& v) {
    switch (v.type) {
    case Type::Char: {
        std::string text = v.text;
        // The padding counts characters, not bytes: a CHAR of length 5 holding one two-byte letter
        // gets four blanks.
        int64_t missing = v.length - characterCount(text);
        if (missing > 0) text.append(static_cast<size_t>(missing), ' ');
        return text;
    }
    case Type::Varchar: return v.text;
    case Type::Double: return doubleText(v.real);
    case Type::Date: return formatDate(v.date);
    case Type::Time: return formatTime(v.time);
    case Type::Timestamp: return formatDate(v.date) + " " + formatTime(v.time);
    case Type::Boolean: return v.boolean ? "TRUE" : "FALSE";
    default: return exactText(v.exact, v.scale);
    }
}

bool numberOfText(const std::string& given, SqlValue& out) {
    std::string text = trimBlanks(given);
    if (text.empty()) return false;
    char* end = nullptr;
    if (text.find_first_of("eE") != std::string::npos) {
        double real = strtod(text.c_str(), &end);
        if (*end) return false;
        out = doubleValue(real);
        return true;
    }
    size_t i = 0;
    bool negative = false;
    if (text[i] == '-' || text[i] == '+') negative = text[i++] == '-';
    __int128 raw = 0;
    int scale = 0, digits = 0;
    bool point = false;
    for (; i < text.size(); ++i) {
        if (text[i] == '.' && !point) {
            point = true;
            continue;
        }
        if (!isdigit(static_cast<unsigned char>(text[i]))) return false;
        raw = raw * 10 + (text[i] - '0');
        // The limit leaves room for the next multiplication by ten in 128 bits. A text beyond it
        // is reported as no number.
        if (raw > (static_cast<__int128>(1) << 100)) return false;
        // The flag adds 1 for each digit after the point: "12.50" ends as raw 1250 with scale 2.
        scale += point;
        ++digits;
    }
    if (!digits) return false;
    // Decimals beyond 18 are cut off, not rounded, so that power10(scale) still fits.
    while (scale > 18) {
        raw /= 10;
        --scale;
    }
    // Too large for a 64-bit integer, so the value becomes a double; the sign is put on
    // afterwards.
    if (raw > INT64_MAX) {
        out = doubleValue(static_cast<double>(raw) / std::pow(10.0, scale));
        if (negative) out.real = -out.real;
        return true;
    }
    out = exactValue(negative ? -static_cast<int64_t>(raw) : static_cast<int64_t>(raw), scale);
    return true;
}

__int128 rescale(__int128 raw, int from, int to) {
    for (; from < to; ++from) raw *= 10;
    for (; from > to; --from) {
        // The remainder has the sign of raw, so each sign needs its own test: dropping one digit
        // turns 25 into 3 and -25 into -3.
        __int128 rest = raw % 10;
        raw /= 10;
        if (rest >= 5) ++raw;
        if (rest <= -5) --raw;
    }
    return raw;
}

SqlValue integerResult(int64_t value, Type type) {
    return exactValue(value, 0, type);
}

int64_t integerOf(const SqlValue& v) {
    SqlValue number = v;
    // A number passes through as the copy made above; a text is replaced by its parsed value.
    if (isText(v) && !numberOfText(textOf(v), number)) throw Unsupported();
    if (!isNumber(number)) throw Unsupported();
    if (number.type == Type::Double) return std::llround(number.real);
    return static_cast<int64_t>(rescale(number.exact, number.scale, 0));
}

double realOfArgument(const SqlValue& v) {
    SqlValue number = v;
    if (isText(v) && !numberOfText(textOf(v), number)) throw Unsupported();
    if (!isNumber(number)) throw Unsupported();
    return realOf(number);
}

SqlValue fetchFailure(EvalContext& context, const Vector& status, Type type, int scale,
                      int length) {
    // Later failures do not replace the first one, and evaluation can go on with the NULL.
    if (context.fetchFailure.empty()) context.fetchFailure = status;
    return nullOf(type, scale, length);
}

int compareValues(const SqlValue& a, const SqlValue& b) {
    if (isNumber(a) && isNumber(b)) {
        // Comparing as doubles evens out different scales: 1.5 and 1.50 are equal.
        double x = realOf(a), y = realOf(b);
        return x < y ? -1 : x > y ? 1 : 0;
    }
    if ((a.type == Type::Date || a.type == Type::Timestamp) && a.type == b.type)
        return a.date != b.date ? (a.date < b.date ? -1 : 1)
                                : (a.time < b.time ? -1 : a.time > b.time ? 1 : 0);
    // Other pairs compare by their text forms. Times have a fixed width, so text order is time
    // order. Only the sign of the result counts, as it need not be -1 or 1.
    std::string x = textOf(a), y = textOf(b);
    while (!x.empty() && x.back() == ' ') x.pop_back();
    while (!y.empty() && y.back() == ' ') y.pop_back();
    return x.compare(y);
}

}  // namespace sqleval
}  // namespace testclient
