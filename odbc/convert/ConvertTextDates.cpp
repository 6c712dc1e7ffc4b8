// Server text read as ODBC date, time and timestamp structs.
//
// The text is a date "YYYY-MM-DD", a time "HH:MM:SS[.fraction]", a timestamp (a date, blanks, a
// time), or one of those in its ODBC escape form ({d '...'}, {t '...'}, {ts '...'}); blanks
// around it (and the zero bytes that pad a CHAR in OCTETS) are ignored. Text in none of these
// forms, or naming no day or time of day, is "22018". A date read from a timestamp whose time is
// not midnight, or a time whose fraction is not 0, loses that part with "01S07". A time alone
// read as a timestamp has year, month and day 0, as a server TIME has.

#include <cctype>
#include <cstring>

#include "odbc/convert/ConvertDates.h"

namespace TessaleoLibrary {

namespace {

struct ParsedDateTime {
    bool hasDate = false;
    bool hasTime = false;
    int year = 0, month = 0, day = 0;
    int hour = 0, minute = 0, second = 0;
    SQLUINTEGER fraction = 0;  // nanoseconds
};

class TextScanner {
public:
    TextScanner(const char* text, int length) : position(text), end(text + length) {}

    bool atEnd() const { return position == end; }
    char peek() const { return atEnd() ? '\0' : *position; }
    bool take(char c)
    {
        if (peek() != c)
            return false;
        ++position;
        return true;
    }
    void skipBlanks()
    {
        while (!atEnd() && *position == ' ')
            ++position;
    }
    // 1 to `most` digits.
    bool number(int most, int& value)
    {
        int count = 0;
        value = 0;
        while (count < most && !atEnd() && std::isdigit(static_cast<unsigned char>(*position))) {
            value = value * 10 + (*position++ - '0');
            ++count;
        }
        return count > 0;
    }
private:
    const char* position;
    const char* end;
};

bool scanDate(TextScanner& scan, ParsedDateTime& out)
{
    out.hasDate = scan.number(4, out.year) && scan.take('-') && scan.number(2, out.month) &&
                  scan.take('-') && scan.number(2, out.day);
    return out.hasDate;
}

bool scanTime(TextScanner& scan, ParsedDateTime& out)
{
    out.hasTime = scan.number(2, out.hour) && scan.take(':') && scan.number(2, out.minute) &&
                  scan.take(':') && scan.number(2, out.second);
    if (!out.hasTime)
        return false;
    if (scan.take('.')) {
        // Up to nine digits of nanoseconds; a bare point is no fraction.
        SQLUINTEGER scale = 100000000;
        int digits = 0;
        while (std::isdigit(static_cast<unsigned char>(scan.peek()))) {
            if (++digits > 9) {
                out.hasTime = false;
                return false;
            }
            int digit;
            scan.number(1, digit);
            out.fraction += static_cast<SQLUINTEGER>(digit) * scale;
            scale /= 10;
        }
    }
    return true;
}

bool isKeyword(const char* text, int length, const char* keyword)
{
    int size = static_cast<int>(std::strlen(keyword));
    if (length != size)
        return false;
    for (int i = 0; i < size; ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != keyword[i])
            return false;
    return true;
}

// The value part of the text (inside an escape's quotes, or the whole text) and the form the
// escape asks for: 'd', 't', 's' (timestamp), or 0 when any form will do.
bool unwrapEscape(const char*& text, int& length, char& form)
{
    form = 0;
    if (length == 0 || text[0] != '{')
        return true;
    if (text[length - 1] != '}')
        return false;
    const char* inner = text + 1;
    int size = length - 2;
    while (size > 0 && *inner == ' ') {
        ++inner;
        --size;
    }
    int word = 0;
    while (word < size && std::isalpha(static_cast<unsigned char>(inner[word])))
        ++word;
    if (isKeyword(inner, word, "d"))
        form = 'd';
    else if (isKeyword(inner, word, "t"))
        form = 't';
    else if (isKeyword(inner, word, "ts"))
        form = 's';
    else
        return false;
    inner += word;
    size -= word;
    while (size > 0 && inner[size - 1] == ' ')
        --size;
    while (size > 0 && *inner == ' ') {
        ++inner;
        --size;
    }
    if (size < 2 || inner[0] != '\'' || inner[size - 1] != '\'')
        return false;
    text = inner + 1;
    length = size - 2;
    return true;
}

bool parseDateTimeText(const char* text, int length, ParsedDateTime& out)
{
    while (length > 0 && (text[length - 1] == ' ' || text[length - 1] == '\0'))
        --length;
    while (length > 0 && *text == ' ') {
        ++text;
        --length;
    }
    char form;
    if (!unwrapEscape(text, length, form))
        return false;
    TextScanner scan(text, length);
    TextScanner probe = scan;
    int ignored;
    bool timeFirst = probe.number(2, ignored) && probe.take(':');
    bool ok;
    if (timeFirst) {
        ok = scanTime(scan, out);
    } else {
        ok = scanDate(scan, out);
        if (ok && scan.peek() == ' ') {
            scan.skipBlanks();
            ok = scanTime(scan, out);
        }
    }
    if (!ok || !scan.atEnd())
        return false;
    if ((form == 'd' && (!out.hasDate || out.hasTime)) ||
        (form == 't' && (out.hasDate || !out.hasTime)) ||
        (form == 's' && !(out.hasDate && out.hasTime)))
        return false;
    if (out.hasDate && !dates::isValidDate(out.year, out.month, out.day))
        return false;
    return !out.hasTime || dates::isValidTime(out.hour, out.minute, out.second);
}

int postInvalidText(OdbcObject* statement)
{
    statement->postError("22018", JString("Invalid character value for the target type"));
    return -1;
}

int postFractionalTruncation(OdbcObject* statement)
{
    statement->postError("01S07", JString("Fractional truncation"));
    return 1;
}

}  // namespace

// The text of a server CHAR or VARCHAR value, parsed; false after posting "22018".
static bool parsedText(OdbcConvert& convert, DescRecord* from, const char* source, bool varying,
                       ParsedDateTime& parsed)
{
    const char* text = varying ? source + 2 : source;
    int length =
        varying ? frame::load<unsigned short>(source) : convert.fixedTextLength(from, source);
    if (parseDateTimeText(text, length, parsed))
        return true;
    postInvalidText(convert.parentStmt);
    return false;
}

template <typename Struct, typename Fill>
static int textToStruct(OdbcConvert& convert, DescRecord* from, DescRecord* to, bool varying,
                        Fill fill)
{
    OdbcConvert::FixedCells cells;
    if (!convert.beginFixed(from, to, sizeof(Struct), cells))
        return 0;
    ParsedDateTime parsed;
    if (!parsedText(convert, from, cells.source, varying, parsed))
        return -1;
    Struct value{};
    int code = fill(parsed, value);
    if (code >= 0)
        frame::store<Struct>(cells.target, value);
    return code;
}

namespace {

int fillDate(OdbcObject* statement, const ParsedDateTime& parsed, DATE_STRUCT& date)
{
    if (!parsed.hasDate)
        return postInvalidText(statement);
    date.year = static_cast<SQLSMALLINT>(parsed.year);
    date.month = static_cast<SQLUSMALLINT>(parsed.month);
    date.day = static_cast<SQLUSMALLINT>(parsed.day);
    if (parsed.hour || parsed.minute || parsed.second || parsed.fraction)
        return postFractionalTruncation(statement);
    return 0;
}

int fillTime(OdbcObject* statement, const ParsedDateTime& parsed, TIME_STRUCT& time)
{
    if (!parsed.hasTime)
        return postInvalidText(statement);
    time.hour = static_cast<SQLUSMALLINT>(parsed.hour);
    time.minute = static_cast<SQLUSMALLINT>(parsed.minute);
    time.second = static_cast<SQLUSMALLINT>(parsed.second);
    return parsed.fraction ? postFractionalTruncation(statement) : 0;
}

struct DateFill {
    OdbcObject* statement;
    int operator()(const ParsedDateTime& parsed, DATE_STRUCT& date) const
    {
        return fillDate(statement, parsed, date);
    }
};

struct TimeFill {
    OdbcObject* statement;
    int operator()(const ParsedDateTime& parsed, TIME_STRUCT& time) const
    {
        return fillTime(statement, parsed, time);
    }
};

int fillTimestamp(const ParsedDateTime& parsed, TIMESTAMP_STRUCT& stamp)
{
    stamp.year = static_cast<SQLSMALLINT>(parsed.year);
    stamp.month = static_cast<SQLUSMALLINT>(parsed.month);
    stamp.day = static_cast<SQLUSMALLINT>(parsed.day);
    stamp.hour = static_cast<SQLUSMALLINT>(parsed.hour);
    stamp.minute = static_cast<SQLUSMALLINT>(parsed.minute);
    stamp.second = static_cast<SQLUSMALLINT>(parsed.second);
    stamp.fraction = parsed.fraction;
    return 0;
}

}  // namespace

int OdbcConvert::convStringToTagDate(DescRecord* from, DescRecord* to)
{
    return textToStruct<DATE_STRUCT>(*this, from, to, false, DateFill{parentStmt});
}

int OdbcConvert::convVarStringToTagDate(DescRecord* from, DescRecord* to)
{
    return textToStruct<DATE_STRUCT>(*this, from, to, true, DateFill{parentStmt});
}

int OdbcConvert::convStringToTagTime(DescRecord* from, DescRecord* to)
{
    return textToStruct<TIME_STRUCT>(*this, from, to, false, TimeFill{parentStmt});
}

int OdbcConvert::convVarStringToTagTime(DescRecord* from, DescRecord* to)
{
    return textToStruct<TIME_STRUCT>(*this, from, to, true, TimeFill{parentStmt});
}

int OdbcConvert::convStringToTagTimestamp(DescRecord* from, DescRecord* to)
{
    return textToStruct<TIMESTAMP_STRUCT>(*this, from, to, false, fillTimestamp);
}

int OdbcConvert::convVarStringToTagTimestamp(DescRecord* from, DescRecord* to)
{
    return textToStruct<TIMESTAMP_STRUCT>(*this, from, to, true, fillTimestamp);
}

}  // namespace TessaleoLibrary
