// The text form of array elements: printing every element type of the server and parsing it
// back.

#include "access/statements/ArrayText.h"

#include <cfloat>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <strings.h>

#include "access/base/SQLError.h"
#include "access/connection/IscApi.h"
#include "access/sqltext/CharTable.h"
#include "access/statements/CAttrArray.h"
#include "access/values/DateTime.h"
#include "access/values/SqlTime.h"
#include "access/values/TimeStamp.h"

namespace MorvexLibrary {

namespace {

// Times of day below 24:00:00, in 1/10000 second.
constexpr uint32_t unitsPerDay = 864000000u;

// The three text groups differ in padding and end: fixed text is filled with blanks over its whole
// room, while varying text and C strings are filled with zeros and end at the first NUL.
bool isPlainText(int type) { return type == blr_text || type == blr_text2; }
bool isVaryingText(int type) { return type == blr_varying || type == blr_varying2; }
bool isCString(int type) { return type == blr_cstring || type == blr_cstring2; }
bool isText(int type) { return isPlainText(type) || isVaryingText(type) || isCString(type); }

// Decimal digits of the largest magnitude of an integer element.
int integerDigits(int type)
{
    // The magnitudes behind the counts are 32768, 2147483648 and 9223372036854775808; both 64-bit
    // types take the default. arrayTextBound builds its widths on these counts, so a new integer
    // type needs its own case here.
    switch (type) {
    case blr_short: return 5;
    case blr_long: return 10;
    default: return 19;
    }
}

// Bytes of an element's value that the text form shows (text elements without their room for
// the length word of varying text).
int textRoom(const CAttrArray& array)
{
    int type = array.elementType;
    // A varying element of size 12 has room for 10 characters. A size of 2 or less gives 0 and not
    // a negative number, because callers cast the result to size_t.
    int room = isVaryingText(type) ? array.elementSize - 2 : array.elementSize;
    return room > 0 ? room : 0;
}

[[noreturn]] void unsupportedType(int type)
{
    throw SQLError(NOT_IMPLEMENTED, "array elements of type %d cannot be converted", type);
}

// --- printing -----------------------------------------------------------------------------------

void appendScaled(std::string& out, int64_t value, int scale)
{
    // Negating in unsigned arithmetic also works for INT64_MIN, whose magnitude has no int64_t
    // form. The sign is put back in front once the digits are laid out.
    uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    std::string digits = std::to_string(magnitude);
    if (scale > 0) {
        digits.append(static_cast<size_t>(scale), '0');
    } else if (scale < 0) {
        // Zeros are added in front until one digit is left before the point. Value 5 with scale -2
        // becomes "005" and then "0.05"; value -1234 with scale -2 becomes "-12.34".
        size_t places = static_cast<size_t>(-scale);
        if (digits.size() <= places)
            digits.insert(0, places + 1 - digits.size(), '0');
        digits.insert(digits.size() - places, 1, '.');
    }
    if (value < 0)
        out.push_back('-');
    out += digits;
}

template <typename Number>
void appendShortest(std::string& out, Number value)
{
    // The shortest digits that read back as the same value, independent of the locale.
    char buffer[64];
    // to_chars writes no terminating NUL, so the text is taken from the buffer's start up to
    // result.ptr.
    std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

// Doubling every inner quote lets readElement find the real closing quote: it's is written as
// 'it''s' and read back unchanged. The length is passed in, so a NUL inside fixed text does not
// cut it short.
void appendQuoted(std::string& out, const char* text, size_t length)
{
    out.push_back('\'');
    for (size_t i = 0; i < length; ++i) {
        if (text[i] == '\'')
            out.push_back('\'');
        out.push_back(text[i]);
    }
    out.push_back('\'');
}

// Writes no quotes itself, because a timestamp puts date and time inside one pair; the caller adds
// them. tm counts years from 1900 and months from 0, hence the two corrections.
void appendDate(std::string& out, int32_t day)
{
    tm parts{};
    DateTime::decodeDate(day, &parts);
    char buffer[32];
    snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", parts.tm_year + 1900, parts.tm_mon + 1,
             parts.tm_mday);
    out += buffer;
}

void appendTime(std::string& out, uint32_t units)
{
    // One hour is 36000000 units, one minute 600000 and one second 10000. 452967890 units give
    // hour 12, minute 754 % 60 = 34, second 45296 % 60 = 56 and fraction 7890, printed as
    // 12:34:56.7890.
    char buffer[32];
    snprintf(buffer, sizeof buffer, "%02u:%02u:%02u.%04u", units / 36000000u,
             units / 600000u % 60u, units / 10000u % 60u, units % 10000u);
    out += buffer;
}

template <typename T>
T load(const char* p)
{
    // Copying the bytes avoids reading through a cast pointer: an element may start at an address
    // that is not aligned for T.
    T value;
    memcpy(&value, p, sizeof value);
    return value;
}

// Expects a type that isTextFormElementType accepts, since the default case prints whatever is
// left as text. arrayElementsToText checks this once, before its loop.
void appendElement(std::string& out, const CAttrArray& array, const char* p)
{
    int type = array.elementType;
    int scale = array.arrayDesc.array_desc_scale;
    switch (type) {
    case blr_short:
        appendScaled(out, load<int16_t>(p), scale);
        break;
    case blr_long:
        appendScaled(out, load<int32_t>(p), scale);
        break;
    case blr_quad:
    case blr_int64:
        appendScaled(out, load<int64_t>(p), scale);
        break;
    case blr_float:
        appendShortest(out, load<float>(p));
        break;
    case blr_double:
    case blr_d_float:
        appendShortest(out, load<double>(p));
        break;
    case blr_bool:
        out += *p ? "TRUE" : "FALSE";
        break;
    case blr_sql_date:
        out.push_back('\'');
        appendDate(out, load<int32_t>(p));
        out.push_back('\'');
        break;
    case blr_sql_time:
        out.push_back('\'');
        appendTime(out, load<uint32_t>(p));
        out.push_back('\'');
        break;
    case blr_timestamp:
        out.push_back('\'');
        appendDate(out, load<int32_t>(p));
        out.push_back(' ');
        // The date takes the first four bytes and the time the next four; storeElement has to
        // write a timestamp in the same layout.
        appendTime(out, load<uint32_t>(p + 4));
        out.push_back('\'');
        break;
    default: {
        // Fixed text keeps all its bytes, trailing blanks included; varying and NUL-terminated
        // text end at their NUL, never past the element.
        size_t room = static_cast<size_t>(textRoom(array));
        size_t length = isPlainText(type) ? room : strnlen(p, room);
        appendQuoted(out, p, length);
        break;
    }
    }
}

// --- parsing ------------------------------------------------------------------------------------

// One element of the text: its characters (quotes removed, doubled quotes made single).
struct ParsedElement {
    std::string text;
    int position;  // 1-based number of the element, for the messages
};

// Never returns, so callers use the parsed value right after the check without an else. The quoted
// text is cut at 200 characters to keep the message short.
[[noreturn]] void badElement(const ParsedElement& element, const char* what)
{
    throw SQLError(CONVERSION_ERROR, "array element %d: \"%.200s\" is not %s", element.position,
                   element.text.c_str(), what);
}

// Returns an empty string when the text holds nothing but separators; storeElement treats that as
// an element left out.
std::string trimmed(const std::string& text)
{
    size_t first = 0, last = text.size();
    while (first < last && isSeparator(text[first]))
        ++first;
    while (last > first && isSeparator(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

// A decimal number as an integer of `scale` (negative: digits after the point), rounded half
// away from zero: [+-]digits[.digits][e[+-]digits]. False when the text is no number or the
// value does not fit 64 bits.
bool parseScaled(const std::string& text, int scale, int64_t& out)
{
    const char* p = text.c_str();
    bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    // From here on the number read so far is mantissa * 10^shift: "1.25" gives mantissa 125 and
    // shift -2. Integer arithmetic keeps 64-bit values exact, which a double could not do.
    __int128 mantissa = 0;
    long long shift = 0;
    int digits = 0, significant = 0;
    bool point = false;
    for (;; ++p) {
        if (*p == '.' && !point) {
            point = true;
            continue;
        }
        if (*p < '0' || *p > '9')
            break;
        ++digits;
        // Leading zeros do not count as significant, so "0.0005" still lowers the shift to -4.
        // Stopping at 36 digits keeps the mantissa below 10^36, which leaves room in 128 bits for
        // the multiplication by ten and the doubled remainder further down. Later digits after the
        // point are dropped.
        if (significant < 36) {
            mantissa = mantissa * 10 + (*p - '0');
            if (mantissa != 0)
                ++significant;
            if (point)
                --shift;
        } else if (!point) {
            ++shift;  // digits beyond those kept only scale the value
        }
    }
    // At least one digit is required, before or after the point: "5." and ".5" pass, while "." and
    // "-" fail.
    if (digits == 0)
        return false;
    if (*p == 'e' || *p == 'E') {
        ++p;
        bool minus = *p == '-';
        if (*p == '-' || *p == '+')
            ++p;
        if (*p < '0' || *p > '9')
            return false;
        long long exponent = 0;
        // The exponent stops growing once it reaches 100000, so it stays below 1000000 however
        // many digits are given, and the remaining digits are still consumed. A value that large
        // is decided by the steps below anyway.
        for (; *p >= '0' && *p <= '9'; ++p)
            if (exponent < 100000)
                exponent = exponent * 10 + (*p - '0');
        shift += minus ? -exponent : exponent;
    }
    // Anything left after the number makes the whole text invalid, blanks included, so callers
    // trim first.
    if (*p != '\0')
        return false;
    shift -= scale;  // the value wanted is text * 10^-scale
    // The limit is 2^63, one more than the largest positive value, so that the magnitude of
    // INT64_MIN can pass.
    const __int128 limit = static_cast<__int128>(INT64_MAX) + 1;
    // A zero mantissa skips the loop, so "0e99999" does not spin through its exponent. For other
    // values the limit check ends it after a few rounds, long before the product could overflow
    // 128 bits.
    for (; shift > 0 && mantissa != 0; --shift) {
        mantissa *= 10;
        if (mantissa > limit)
            return false;
    }
    if (shift < 0) {
        // The mantissa is below 10^36: divided by 10^37 or more it rounds to 0 (and 10^38 would
        // not fit the divisor).
        if (shift < -37) {
            mantissa = 0;
        } else {
            __int128 divisor = 1;
            for (; shift < 0; ++shift)
                divisor *= 10;
            // Rounds the magnitude, with the sign still held apart, which makes halves go away
            // from zero. "12.345" for scale -2 arrives as 12345 with shift -1: the quotient is
            // 1234, the remainder 5, and twice 5 reaches the divisor 10, so the result is 1235,
            // printed as 12.35.
            __int128 quotient = mantissa / divisor;
            if (2 * (mantissa % divisor) >= divisor)
                ++quotient;
            mantissa = quotient;
        }
    }
    // Exactly 2^63 is accepted only with a minus sign. The negation below happens in 128 bits,
    // before the cast, so it cannot overflow.
    if (mantissa > limit || (!negative && mantissa == limit))
        return false;
    out = negative ? static_cast<int64_t>(-mantissa) : static_cast<int64_t>(mantissa);
    return true;
}

template <typename Number>
bool parseFloating(const std::string& text, Number& out)
{
    // from_chars accepts a leading minus but no plus, so a plus is skipped by hand. It also
    // ignores the locale, matching appendShortest.
    const char* first = text.c_str();
    const char* last = first + text.size();
    if (first < last && *first == '+')
        ++first;
    std::from_chars_result result = std::from_chars(first, last, out);
    // The whole text must be used up: "1.5x" stops before the x and fails. A number out of range
    // for the type sets ec and fails too.
    return result.ec == std::errc() && result.ptr == last && first < last;
}

bool parseBoolean(const std::string& text, char& out)
{
    static const char* const trueWords[] = {"TRUE", "T", "1", nullptr};
    static const char* const falseWords[] = {"FALSE", "F", "0", nullptr};
    // The comma expression stores the value and then returns true; `out` is left alone when no
    // word matches.
    for (const char* const* word = trueWords; *word; ++word)
        if (strcasecmp(text.c_str(), *word) == 0)
            return out = 1, true;
    for (const char* const* word = falseWords; *word; ++word)
        if (strcasecmp(text.c_str(), *word) == 0)
            return out = 0, true;
    return false;
}

// A date "YYYY-MM-DD" (the form the text prints), else any date text the free-form parser reads.
bool parseDate(const std::string& text, int32_t& day)
{
    int year = 0, month = 0, dayOfMonth = 0, used = 0;
    // %n records how far the scan got, and the comparison with the size sends text with anything
    // after the day to the free-form parser.
    if (sscanf(text.c_str(), "%5d-%2d-%2d%n", &year, &month, &dayOfMonth, &used) == 3 &&
        static_cast<size_t>(used) == text.size()) {
        // A text of this form with an impossible date, such as 2023-02-30, is refused here and is
        // not offered to the free-form parser. The month is checked before daysInMonth is called
        // with it.
        if (year < 1 || year > 32767 || month < 1 || month > 12 || dayOfMonth < 1 ||
            dayOfMonth > DateTime::daysInMonth(year, month))
            return false;
        tm parts{};
        parts.tm_year = year - 1900;
        parts.tm_mon = month - 1;
        parts.tm_mday = dayOfMonth;
        day = DateTime::encodeDate(&parts);
        return true;
    }
    // A SQLException becomes a plain false, so that the caller can raise its own message with the
    // element's number.
    try {
        day = DateTime::convert(text.c_str(), static_cast<int>(text.size())).date;
        return true;
    } catch (SQLException&) {
        return false;
    }
}

bool parseTime(const std::string& text, int32_t& time)
{
    // Accepts 0 to 863999999 units, so 24:00:00 is refused and the hours printed by appendTime
    // stay within two digits.
    return SqlTime::parse(text.c_str(), static_cast<int>(text.size()), &time) && time >= 0 &&
           static_cast<uint32_t>(time) < unitsPerDay;
}

// A date, then optionally a blank or 'T' and a time of day.
bool parseTimestamp(const std::string& text, TimeStamp& stamp)
{
    // For a date alone the search gives npos, substr then returns the whole text, and the time
    // stays 0, which is midnight.
    size_t split = text.find_first_of(" T");
    stamp.time = 0;
    if (!parseDate(text.substr(0, split), stamp.date))
        return false;
    if (split == std::string::npos)
        return true;
    std::string time = trimmed(text.substr(split + 1));
    return time.empty() || parseTime(time, stamp.time);
}

void storeInteger(const CAttrArray& array, const ParsedElement& element, const std::string& text,
                  char* p)
{
    // parseScaled only guarantees that the scaled value fits 64 bits; the narrower types check
    // their own range below. With scale -2, "327.68" becomes 32768 and is too large for a short
    // element.
    int64_t value = 0;
    if (!parseScaled(text, array.arrayDesc.array_desc_scale, value))
        badElement(element, "a number the element can hold");
    switch (array.elementType) {
    case blr_short: {
        if (value < INT16_MIN || value > INT16_MAX)
            badElement(element, "a number the element can hold");
        int16_t small = static_cast<int16_t>(value);
        memcpy(p, &small, sizeof small);
        break;
    }
    case blr_long: {
        if (value < INT32_MIN || value > INT32_MAX)
            badElement(element, "a number the element can hold");
        int32_t integer = static_cast<int32_t>(value);
        memcpy(p, &integer, sizeof integer);
        break;
    }
    default:
        memcpy(p, &value, sizeof value);
        break;
    }
}

void storeText(const CAttrArray& array, const std::string& text, char* p)
{
    int type = array.elementType;
    size_t room = static_cast<size_t>(textRoom(array));
    if (isCString(type) && room > 0)
        --room;  // the terminator stays inside the element
    // Text longer than the room is cut to it. In a C string element of size 6 the room is 5, so
    // "abcdefg" is stored as "abcde" and a NUL.
    size_t length = text.size() < room ? text.size() : room;
    // Varying and NUL-terminated elements end at a NUL: the server reads them so.
    if (!isPlainText(type))
        length = strnlen(text.data(), length);
    if (isPlainText(type)) {
        memset(p, ' ', room);
        memcpy(p, text.data(), length);
    } else {
        // Clearing the full element, not just its room, leaves a NUL after the characters: varying
        // text has two spare bytes and a C string one.
        memset(p, 0, static_cast<size_t>(array.elementSize));
        memcpy(p, text.data(), length);
    }
}

// Relies on arrayTextToElements having set the element to its fill value, because an empty
// non-text element returns without writing. For those types quotes make no difference: '5' and 5
// store the same number.
void storeElement(const CAttrArray& array, const ParsedElement& element, bool quoted, char* p)
{
    int type = array.elementType;
    if (isText(type)) {
        // Unquoted text loses the blanks around it; quoted text keeps every character.
        storeText(array, quoted ? element.text : trimmed(element.text), p);
        return;
    }
    std::string text = trimmed(element.text);
    if (text.empty())
        return;  // an empty element stays zero
    switch (type) {
    case blr_short:
    case blr_long:
    case blr_quad:
    case blr_int64:
        storeInteger(array, element, text, p);
        break;
    case blr_float: {
        float value;
        if (!parseFloating(text, value))
            badElement(element, "a floating-point number");
        memcpy(p, &value, sizeof value);
        break;
    }
    case blr_double:
    case blr_d_float: {
        double value;
        if (!parseFloating(text, value))
            badElement(element, "a floating-point number");
        memcpy(p, &value, sizeof value);
        break;
    }
    case blr_bool:
        // The parser writes straight into the element's byte, and only when a word matched.
        if (!parseBoolean(text, *p))
            badElement(element, "a boolean");
        break;
    case blr_sql_date: {
        int32_t day = 0;
        if (!parseDate(text, day))
            badElement(element, "a date");
        memcpy(p, &day, sizeof day);
        break;
    }
    case blr_sql_time: {
        int32_t time = 0;
        if (!parseTime(text, time))
            badElement(element, "a time of day");
        memcpy(p, &time, sizeof time);
        break;
    }
    // Only timestamps get here, since text returned at the top and arrayTextToElements refused
    // unsupported types. The struct is copied whole, so its layout must match what appendElement
    // reads: date at byte 0, time at byte 4.
    default: {  // blr_timestamp
        TimeStamp stamp{};
        if (!parseTimestamp(text, stamp))
            badElement(element, "a timestamp");
        memcpy(p, &stamp, sizeof stamp);
        break;
    }
    }
}

// Reads one element at `pos`: a quoted text up to its closing quote, or the characters up to
// the next comma (or closing brace of a braced text). Returns whether it was quoted.
bool readElement(const char* text, int length, int& pos, bool braced, std::string& out)
{
    out.clear();
    // Only a quote as the first character opens a quoted element; later ones are ordinary
    // characters of an unquoted element. On return `pos` is just past the closing quote.
    if (text[pos] == '\'') {
        for (++pos;; ++pos) {
            if (pos >= length)
                throw SQLError(CONVERSION_ERROR, "%s",
                               "array text ends inside a quoted element");
            if (text[pos] == '\'') {
                // Two quotes in a row stand for one and do not end the element; the extra step
                // here, added to the loop's own, passes both.
                if (pos + 1 < length && text[pos + 1] == '\'') {
                    out.push_back('\'');
                    ++pos;
                    continue;
                }
                ++pos;
                return true;
            }
            out.push_back(text[pos]);
        }
    }
    // The comma or brace that ends the element is not consumed; the caller needs it to decide what
    // follows. Without an opening brace, '}' is an ordinary character.
    while (pos < length && text[pos] != ',' && !(braced && text[pos] == '}'))
        out.push_back(text[pos++]);
    return false;
}

}  // namespace

// Has to agree with the switches in appendElement, arrayTextBound and storeElement: each sends the
// types it does not name to its default case, so a type added here needs a case in all three.
bool isTextFormElementType(int type)
{
    switch (type) {
    case blr_short:
    case blr_long:
    case blr_quad:
    case blr_int64:
    case blr_float:
    case blr_double:
    case blr_d_float:
    case blr_bool:
    case blr_sql_date:
    case blr_sql_time:
    case blr_timestamp:
        return true;
    default:
        return isText(type);
    }
}

// Gives an upper limit for the length of the text, without a terminating NUL, by taking the widest
// possible form for every element.
long long arrayTextBound(const CAttrArray& array)
{
    int type = array.elementType;
    long long width;
    switch (type) {
    case blr_short:
    case blr_long:
    case blr_quad:
    case blr_int64: {
        int scale = array.arrayDesc.array_desc_scale;
        int places = scale < 0 ? -scale : 0;
        // A short with scale -5 has as many places as digits, so a leading zero is counted: 1 + 6
        // + 1 = 8, the length of "-0.32768".
        int digits = integerDigits(type);
        // A sign, the digits (at least one before the point), the point, added zeros.
        width = 1 + (digits > places ? digits : places + 1) + (places ? 1 : 0) +
                (scale > 0 ? scale : 0);
        break;
    }
    case blr_float:
        width = 16;
        break;
    case blr_double:
    case blr_d_float:
        width = 25;
        break;
    case blr_bool:
        width = 5;
        break;
    case blr_sql_date:
    case blr_sql_time:
        width = 2 + 16;
        break;
    case blr_timestamp:
        width = 2 + 16 + 1 + 16;
        break;
    default:
        width = 2 + 2LL * textRoom(array);  // quotes, and every quote doubled
        break;
    }
    // Two braces, and one comma per element, which is one comma more than needed. Three shorts
    // with scale 0 give 2 + 3 * 7 = 23, while the longest text, {-32768,-32768,-32768}, has 22
    // characters.
    return 2 + static_cast<long long>(array.elementCount) * (width + 1);
}

std::string arrayElementsToText(const CAttrArray& array, const char* data)
{
    // The type is checked before the empty case, so an unsupported type throws even when there is
    // nothing to print.
    if (!isTextFormElementType(array.elementType))
        unsupportedType(array.elementType);
    std::string text;
    // No elements or no data gives an empty string, not "{}".
    if (array.elementCount <= 0 || !data)
        return text;
    text.reserve(static_cast<size_t>(arrayTextBound(array)));
    text.push_back('{');
    for (int i = 0; i < array.elementCount; ++i) {
        if (i > 0)
            text.push_back(',');
        appendElement(text, array, data + static_cast<size_t>(i) * array.elementSize);
    }
    text.push_back('}');
    return text;
}

// `data` must hold elementCount * elementSize bytes as well as dataSize. Elements the text does
// not reach keep the fill value set at the start. When an error is thrown, the elements before it
// have already been stored.
void arrayTextToElements(const CAttrArray& array, const char* text, int length, char* data)
{
    int type = array.elementType;
    if (!isTextFormElementType(type))
        unsupportedType(type);
    if (!data || array.dataSize <= 0)
        return;
    // Every byte sent to the server is set: zeros, and blanks in fixed text.
    memset(data, 0, static_cast<size_t>(array.dataSize));
    if (isPlainText(type))
        for (int i = 0; i < array.elementCount; ++i)
            memset(data + static_cast<size_t>(i) * array.elementSize, ' ',
                   static_cast<size_t>(textRoom(array)));
    if (!text || length <= 0)
        return;

    int pos = 0;
    auto skipSeparators = [&]() {
        while (pos < length && isSeparator(text[pos]))
            ++pos;
    };
    skipSeparators();
    // The braces are optional, but an opening one demands a closing one: "1,2" and "{1,2}" store
    // the same elements.
    bool braced = pos < length && text[pos] == '{';
    if (braced)
        ++pos;
    int count = 0;
    // This flag tells "{}", which stores nothing, from "{1,}", which has a second, empty element.
    // Empty elements take up a position and count against the array's size.
    bool expectElement = false;  // a comma was read: an element follows, empty or not
    ParsedElement element;
    for (;;) {
        skipSeparators();
        bool atEnd = pos >= length || (braced && text[pos] == '}');
        if (atEnd && !expectElement)
            break;
        bool quoted = atEnd ? false : readElement(text, length, pos, braced, element.text);
        if (atEnd)
            element.text.clear();
        // Checked before storing, so nothing is written past the last element.
        if (count >= array.elementCount)
            throw SQLError(TRUNCATION_ERROR, "the array text has more than the %d elements of the array",
                           array.elementCount);
        element.position = count + 1;
        storeElement(array, element, quoted, data + static_cast<size_t>(count) * array.elementSize);
        ++count;
        skipSeparators();
        expectElement = false;
        if (pos < length && text[pos] == ',') {
            ++pos;
            expectElement = true;
            continue;
        }
        if (atEnd || pos >= length || (braced && text[pos] == '}'))
            break;
        // Reached only after a quoted element followed by something other than a comma or the end,
        // as in 'a'b; an unquoted element runs on until one of those.
        throw SQLError(CONVERSION_ERROR, "array text is malformed at offset %d", pos);
    }
    if (braced) {
        if (pos >= length || text[pos] != '}')
            throw SQLError(CONVERSION_ERROR, "%s", "array text lacks its closing brace");
        ++pos;
    }
    // Only separators may follow the closing brace, so "{1} 2" is refused.
    skipSeparators();
    if (pos < length)
        throw SQLError(CONVERSION_ERROR, "array text goes on after its end at offset %d", pos);
}

}  // namespace MorvexLibrary
