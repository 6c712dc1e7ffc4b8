// Numbers as decimal text: server integers (with the column's scale placing the point), floats
// and doubles read into SQL_C_CHAR, SQL_C_WCHAR (and a 64-bit integer into SQL_C_BINARY as
// 2-byte units), and application numbers sent to text parameters.
//
// Delivery into an application buffer of `length` bytes: the text and its terminator when they
// fit. Otherwise, when every character before the point fits, the text is cut (a trailing point
// dropped) with "01004" and the indicator keeps the full length; when the integer part does not
// fit, "22003" and nothing is stored. A buffer of 0 bytes receives nothing: the indicator tells
// the length needed, with "01004". Lengths are in bytes (2 per wide unit), terminator excluded.
//
// Into a server parameter the text goes to the parameter's own buffer with its length in the
// XSQLVAR; a text longer than the column is "22001".

#include <cstdint>
#include <cstring>

#include "access/statements/HeadSqlVar.h"
#include "access/values/FloatToString.h"
#include "odbc/convert/ConvertFrame.h"
#include "odbc/convert/ConvertNumbers.h"

namespace TessaleoLibrary {

namespace {

// Largest scale each integer source formats; a larger one prints "***".
constexpr int tinyIntLargestScale = 3;
constexpr int shortLargestScale = 5;
constexpr int longLargestScale = 10;
constexpr int bigintLargestScale = maxScale;

// Longest integer text: sign, point and 19 digits, or a point and 18 zeros before one digit.
constexpr int integerTextRoom = 48;

// The text of `value` at `scale` into `text`; its length is returned and `wholeLength` receives
// the characters before the point (sign included), which a cut may not touch.
int formatInteger(numbers::Wide value, int scale, int largestScale, char* text, int& wholeLength)
{
    if (value == 0) {
        text[0] = '0';
        wholeLength = 1;
        return 1;
    }
    if (scale < 0 || scale > largestScale) {
        std::memcpy(text, "***", 3);
        wholeLength = 3;
        return 3;
    }
    // Any value of a 64-bit cell, signed or unsigned, has its magnitude in 64 bits.
    uint64_t magnitude = static_cast<uint64_t>(value < 0 ? -value : value);
    char digits[20];  // least significant first
    int count = 0;
    while (magnitude) {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    }
    int position = 0;
    if (value < 0)
        text[position++] = '-';
    for (int i = count - 1; i >= scale; --i)
        text[position++] = digits[i];
    wholeLength = position;
    if (scale > 0) {
        text[position++] = '.';
        for (int i = scale - 1; i >= 0; --i)
            text[position++] = i < count ? digits[i] : '0';
    }
    return position;
}

bool hasDigit(const char* text, int length)
{
    for (int i = 0; i < length; ++i)
        if (text[i] >= '0' && text[i] <= '9')
            return true;
    return false;
}

void writeUnits(char* target, const char* text, int count, int unitBytes, bool terminated)
{
    if (unitBytes == 1) {
        std::memcpy(target, text, count);
        if (terminated)
            target[count] = 0;
        return;
    }
    for (int i = 0; i < count; ++i)
        frame::store<SQLWCHAR>(target + 2 * i, static_cast<SQLWCHAR>(text[i]));
    if (terminated)
        frame::store<SQLWCHAR>(target + 2 * count, 0);
}

}  // namespace

int OdbcConvert::deliverText(DescRecord* to, char* target, char* indicator, const char* text,
                             int length, int wholeLength, int unitBytes, bool terminated)
{
    const SQLLEN fullLength = static_cast<SQLLEN>(length) * unitBytes;
    if (!target) {
        if (indicator)
            frame::storeIndicator(to, indicator, fullLength);
        return 0;
    }
    const SQLLEN capacity = to->length > 0 ? to->length / unitBytes : 0;
    if (capacity == 0) {
        if (indicator)
            frame::storeIndicator(to, indicator, fullLength);
        return postTruncation();
    }
    const SQLLEN room = terminated ? capacity - 1 : capacity;
    int stored = length;
    int code = 0;
    if (length > room) {
        if (wholeLength > room)
            return postOutOfRange();
        stored = static_cast<int>(room);
        if (stored > 0 && text[stored - 1] == '.')
            --stored;
        // What is left must still be a number.
        if (!hasDigit(text, stored))
            return postOutOfRange();
        code = postTruncation();
    }
    writeUnits(target, text, stored, unitBytes, terminated);
    if (indicator)
        frame::storeIndicator(to, indicator, fullLength);
    return code;
}

int OdbcConvert::sendNumberText(DescRecord* to, char* target, const char* text, int length)
{
    if (!target)
        return 0;
    if (length > to->octetLength)
        return postRightTruncation();
    std::memcpy(target, text, length);
    if (to->headSqlVar) {
        to->headSqlVar->setSqlData(target);
        to->headSqlVar->setSqlLen(static_cast<short>(length));
    }
    return 0;
}

// The frame of the text members: a server NULL gives SQL_NULL_DATA and an empty text; an
// application NULL the server's NULL.
template <typename Source>
int OdbcConvert::integerToText(DescRecord* from, DescRecord* to, int largestScale, int unitBytes,
                               bool terminated)
{
    char* target = getAdressBindDataTo(static_cast<char*>(to->dataPtr));
    char* indicator = getAdressBindIndTo(static_cast<char*>(to->indicatorPtr));
    char* sourceIndicator = getAdressBindIndFrom(static_cast<char*>(from->indicatorPtr));
    if (frame::isNullIndicator(from, sourceIndicator)) {
        if (indicator)
            frame::storeIndicator(to, indicator, SQL_NULL_DATA);
        if (target && terminated && !to->isIndicatorSqlda && to->length >= unitBytes)
            std::memset(target, 0, unitBytes);
        return 0;
    }
    if (to->isIndicatorSqlda && indicator)
        frame::storeIndicator(to, indicator, 0);
    char* source = getAdressBindDataFrom(static_cast<char*>(from->dataPtr));
    if (!source)
        return 0;
    char text[integerTextRoom];
    int wholeLength;
    int length = formatInteger(numbers::valueOf(frame::load<Source>(source), from), from->scale,
                               largestScale, text, wholeLength);
    if (to->isIndicatorSqlda)
        return sendNumberText(to, target, text, length);
    return deliverText(to, target, indicator, text, length, wholeLength, unitBytes, terminated);
}

template <typename Source>
int OdbcConvert::floatToText(DescRecord* from, DescRecord* to, int unitBytes)
{
    char* target = getAdressBindDataTo(static_cast<char*>(to->dataPtr));
    char* indicator = getAdressBindIndTo(static_cast<char*>(to->indicatorPtr));
    char* sourceIndicator = getAdressBindIndFrom(static_cast<char*>(from->indicatorPtr));
    if (frame::isNullIndicator(from, sourceIndicator)) {
        if (indicator)
            frame::storeIndicator(to, indicator, SQL_NULL_DATA);
        if (target && !to->isIndicatorSqlda && to->length >= unitBytes)
            std::memset(target, 0, unitBytes);
        return 0;
    }
    if (to->isIndicatorSqlda && indicator)
        frame::storeIndicator(to, indicator, 0);
    char* source = getAdressBindDataFrom(static_cast<char*>(from->dataPtr));
    if (!source)
        return 0;
    char text[ConvertFloatToString<char>::maxTextLength + 1];
    // Precision 15: 14 significant digits, so a float widened to double shows its binary value
    // (0.1f is 0.10000000149012).
    int length = ConvertFloatToString<char>::buildText(
        static_cast<double>(frame::load<Source>(source)), text, 15, '.');
    // An exponent form, NaN or an infinity cannot be cut; else the integer part may not be.
    int wholeLength = length;
    if (!std::memchr(text, 'e', length)) {
        const void* point = std::memchr(text, '.', length);
        if (point)
            wholeLength = static_cast<int>(static_cast<const char*>(point) - text);
    }
    if (to->isIndicatorSqlda)
        return sendNumberText(to, target, text, length);
    return deliverText(to, target, indicator, text, length, wholeLength, unitBytes, true);
}

int OdbcConvert::convTinyIntToString(DescRecord* from, DescRecord* to)
{
    return integerToText<uint8_t>(from, to, tinyIntLargestScale, 1, true);
}

int OdbcConvert::convTinyIntToStringW(DescRecord* from, DescRecord* to)
{
    return integerToText<uint8_t>(from, to, tinyIntLargestScale, 2, true);
}

int OdbcConvert::convShortToString(DescRecord* from, DescRecord* to)
{
    return integerToText<int16_t>(from, to, shortLargestScale, 1, true);
}

int OdbcConvert::convShortToStringW(DescRecord* from, DescRecord* to)
{
    return integerToText<int16_t>(from, to, shortLargestScale, 2, true);
}

int OdbcConvert::convLongToString(DescRecord* from, DescRecord* to)
{
    return integerToText<int32_t>(from, to, longLargestScale, 1, true);
}

int OdbcConvert::convLongToStringW(DescRecord* from, DescRecord* to)
{
    return integerToText<int32_t>(from, to, longLargestScale, 2, true);
}

int OdbcConvert::convBigintToString(DescRecord* from, DescRecord* to)
{
    return integerToText<int64_t>(from, to, bigintLargestScale, 1, true);
}

int OdbcConvert::convBigintToStringW(DescRecord* from, DescRecord* to)
{
    return integerToText<int64_t>(from, to, bigintLargestScale, 2, true);
}

int OdbcConvert::convBigintToBinary(DescRecord* from, DescRecord* to)
{
    return integerToText<int64_t>(from, to, bigintLargestScale, 2, false);
}

int OdbcConvert::convFloatToString(DescRecord* from, DescRecord* to)
{
    return floatToText<float>(from, to, 1);
}

int OdbcConvert::convFloatToStringW(DescRecord* from, DescRecord* to)
{
    return floatToText<float>(from, to, 2);
}

int OdbcConvert::convDoubleToString(DescRecord* from, DescRecord* to)
{
    return floatToText<double>(from, to, 1);
}

int OdbcConvert::convDoubleToStringW(DescRecord* from, DescRecord* to)
{
    return floatToText<double>(from, to, 2);
}

}  // namespace TessaleoLibrary
