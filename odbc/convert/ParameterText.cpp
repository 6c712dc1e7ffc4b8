// Date and time text for the server, array-literal elements and hexadecimal blob text.

#include "odbc/convert/ParameterText.h"

#include "access/values/HexTables.h"

namespace TessaleoLibrary {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Cuts the fraction of the seconds of a time of day to four digits. The fraction is the point
// after the last ':'; a date of the form dd.mm.yyyy has none, so its points stay.
size_t cutFraction(const char* value, size_t length)
{
    size_t colon = length;
    for (size_t i = length; i > 0; --i) {
        if (value[i - 1] == ':') {
            colon = i - 1;
            break;
        }
    }
    if (colon == length)
        return length;
    for (size_t i = colon + 1; i < length; ++i) {
        if (value[i] == '.') {
            size_t end = i + 1 + serverFractionDigits;
            return end < length ? end : length;
        }
    }
    return length;
}

}  // namespace

size_t boundedTextLength(const char* text, size_t length)
{
    if (!text)
        return 0;
    size_t n = 0;
    while (n < length && text[n])
        ++n;
    return n;
}

void serverDateTimeText(const char* text, size_t length, const char*& start, size_t& resultLength)
{
    length = boundedTextLength(text, length);
    start = text;
    resultLength = length;
    if (!text || length == 0)
        return;
    size_t p = 0;
    while (p < length && isBlank(text[p]))
        ++p;

    if (p < length && text[p] == '{') {
        ++p;
        while (p < length && isBlank(text[p]))
            ++p;
        if (p >= length)
            return;
        char keyword = text[p];
        if (keyword != 'd' && keyword != 'D' && keyword != 't' && keyword != 'T')
            return;
        size_t open = p;
        while (open < length && text[open] != '\'')
            ++open;
        if (open >= length)
            return;
        size_t close = open + 1;
        while (close < length && text[close] != '\'')
            ++close;
        if (close >= length)
            return;
        start = text + open + 1;
        resultLength = close - open - 1;
        if (keyword == 't' || keyword == 'T')
            resultLength = cutFraction(start, resultLength);
        return;
    }

    size_t first = p;
    while (first < length && !isDigit(text[first]))
        ++first;
    if (first >= length)
        return;
    start = text + first;
    resultLength = cutFraction(start, length - first);
}

size_t firstArrayElement(const char* text, size_t length, char* out, size_t capacity)
{
    length = boundedTextLength(text, length);
    size_t p = 0;
    while (p < length && (text[p] == '{' || isBlank(text[p])))
        ++p;
    bool quoted = p < length && text[p] == '\'';
    if (quoted)
        ++p;
    size_t count = 0;
    for (; p < length; ++p) {
        char c = text[p];
        if (quoted) {
            if (c == '\'') {
                if (p + 1 < length && text[p + 1] == '\'') {
                    ++p;  // a doubled quote stands for one
                } else {
                    break;
                }
            }
        } else if (c == ',' || c == '}' || isBlank(c)) {
            break;
        }
        if (count < capacity)
            out[count] = c;
        ++count;
    }
    return count;
}

bool decodeHexText(const char* text, size_t length, unsigned char* out)
{
    if (length % 2)
        return false;
    for (size_t i = 0; i < length; ++i) {
        if (!MorvexLibrary::isHexDigit(text[i]))
            return false;
    }
    for (size_t i = 0; i < length / 2; ++i) {
        unsigned high = MorvexLibrary::charTableHexToDigit[static_cast<unsigned char>(text[2 * i])];
        unsigned low = MorvexLibrary::charTableHexToDigit[static_cast<unsigned char>(text[2 * i + 1])];
        out[i] = static_cast<unsigned char>((high << 4) | low);
    }
    return true;
}

size_t characterBoundary(const char* text, size_t length, int bytesPerCharacter)
{
    if (bytesPerCharacter <= 1 || length == 0)
        return length;
    // Step back over continuation bytes to the lead byte of the last character, then keep that
    // character only when all of its bytes are inside the prefix.
    size_t lead = length;
    while (lead > 0 && (static_cast<unsigned char>(text[lead - 1]) & 0xC0) == 0x80)
        --lead;
    if (lead == 0)
        return 0;
    unsigned char first = static_cast<unsigned char>(text[lead - 1]);
    size_t needed = first < 0x80 ? 1 : first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
    return length - (lead - 1) >= needed ? length : lead - 1;
}

}  // namespace TessaleoLibrary
