// Application text handed to server parameters for the server to convert: narrow and wide text,
// text for a one-byte TINYINT column, a byte buffer read as 2-byte characters, the first element
// of an array literal, and date and time text.
//
// The application's buffers are only read. Text that needs no change is pointed at where it is
// (it must stay valid until the statement has executed); anything the driver changes or collects
// goes to the parameter record's own staging buffer, which grows to what it must hold and never
// beyond the 16-bit length of an XSQLVAR.
//
// Lengths. The application's length cell gives bytes (for wide text: bytes of whole 2-byte
// units); SQL_NTS, or no cell, means the text runs to its terminator, within the buffer length
// when the binding gave one. Any other negative length is refused ("HY090"). Text columns hold
// their size in bytes (characters times the bytes of one, the unit the text comes in): longer
// text is cut at a character boundary with "01004". Text for a column of another type goes
// whole: the server converts it and refuses what does not fit.

#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "access/statements/HeadSqlVar.h"
#include "odbc/convert/ConvertFrame.h"
#include "odbc/convert/ParameterText.h"
#include "odbc/convert/TextToNumber.h"
#include "odbc/handles/OdbcObject.h"

namespace TessaleoLibrary {

namespace {

// The most bytes an XSQLVAR's 16-bit length can describe.
constexpr size_t maxParameterBytes = 32767;

int bytesPerCharacter(const DescRecord* to)
{
    int multiple = to->headSqlVar ? to->headSqlVar->getSqlMultiple() : 1;
    return multiple > 0 ? multiple : 1;
}

bool isTextColumn(const DescRecord* to)
{
    ConvGroup group = convGroup(to->conciseType);
    return group == ConvGroup::Char || group == ConvGroup::WChar;
}

// A 2-byte unit as the one character of date, number and array text: ASCII stays, anything else
// becomes a character that no such text holds, so that the server refuses it.
char narrowUnit(SQLWCHAR unit)
{
    return unit < 0x80 ? static_cast<char>(unit) : '?';
}

void narrowUnits(const char* units, size_t count, char* out)
{
    for (size_t i = 0; i < count; ++i)
        out[i] = narrowUnit(frame::load<SQLWCHAR>(units + 2 * i));
}

}  // namespace

int OdbcConvert::postInvalidLength()
{
    parentStmt->postError("HY090", JString("Invalid string or buffer length"));
    return -1;
}

int OdbcConvert::postNoMemory()
{
    parentStmt->postError("HY001", JString("Memory allocation error"));
    return -1;
}

bool OdbcConvert::beginParameter(DescRecord* from, DescRecord* to, bool wide, ParameterText& text)
{
    text = {nullptr, 0, false};
    char* indicator = getAdressBindIndFrom(static_cast<char*>(from->indicatorPtr));
    char* lengthCell = getAdressBindIndFrom(reinterpret_cast<char*>(from->octetLengthPtr));
    SQLLEN given = lengthCell ? frame::load<SQLLEN>(lengthCell) : SQL_NTS;
    bool isNull = (indicator && frame::load<SQLLEN>(indicator) == SQL_NULL_DATA) ||
                  given == SQL_NULL_DATA;
    char* serverIndicator = getAdressBindIndTo(static_cast<char*>(to->indicatorPtr));
    if (isNull) {
        if (serverIndicator)
            frame::store<short>(serverIndicator, -1);
        text.isNull = true;
        return true;
    }
    const char* data = getAdressBindDataFrom(static_cast<char*>(from->dataPtr));
    size_t length = 0;
    if (given >= 0) {
        length = static_cast<size_t>(given);
        if (wide)
            length &= ~static_cast<size_t>(1);
    } else if (given == SQL_NTS) {
        size_t bound = from->length > 0 ? static_cast<size_t>(from->length)
                                        : std::numeric_limits<size_t>::max();
        if (!data) {
            length = 0;
        } else if (wide) {
            size_t units = 0;
            while (2 * units + 1 < bound && frame::load<SQLWCHAR>(data + 2 * units) != 0)
                ++units;
            length = 2 * units;
        } else {
            length = boundedTextLength(data, bound);
        }
    } else if (given == SQL_DEFAULT_PARAM) {
        // A marker has no default value of its own.
        parentStmt->postError("07S01", JString("Invalid use of default parameter"));
        return false;
    } else {
        // SQL_DATA_AT_EXEC and SQL_LEN_DATA_AT_EXEC(n) are the statement's to resolve; the
        // values between them and SQL_NTS are no lengths.
        postInvalidLength();
        return false;
    }
    if (serverIndicator)
        frame::store<short>(serverIndicator, 0);
    text.data = data ? data : "";
    text.length = data ? length : 0;
    return true;
}

char* OdbcConvert::stagingBuffer(DescRecord* to, size_t size)
{
    if (size == 0)
        size = 1;
    if (to->isLocalDataPtr && static_cast<size_t>(to->localDataLength) >= size)
        return to->localDataPtr;
    // Grown, keeping what was collected so far.
    char* grown = static_cast<char*>(std::malloc(size));
    if (!grown) {
        postNoMemory();
        return nullptr;
    }
    if (to->isLocalDataPtr) {
        std::memcpy(grown, to->localDataPtr, static_cast<size_t>(to->localDataLength));
        std::free(to->localDataPtr);
    }
    to->localDataPtr = grown;
    to->localDataLength = static_cast<int>(size);
    to->isLocalDataPtr = true;
    return grown;
}

char* OdbcConvert::stageNarrowedUnits(DescRecord* to, const ParameterText& text, size_t& units)
{
    units = text.length / 2;
    if (units > maxParameterBytes)
        units = maxParameterBytes;
    char* staging = stagingBuffer(to, units);
    if (staging)
        narrowUnits(text.data, units, staging);
    return staging;
}

size_t OdbcConvert::parameterCapacity(const DescRecord* to) const
{
    if (!isTextColumn(to) || to->octetLength <= 0)
        return maxParameterBytes;
    size_t bytes = static_cast<size_t>(to->octetLength) * static_cast<size_t>(bytesPerCharacter(to));
    return bytes < maxParameterBytes ? bytes : maxParameterBytes;
}

void OdbcConvert::sendText(DescRecord* to, const char* data, size_t length)
{
    if (!to->headSqlVar)
        return;
    to->headSqlVar->setSqlData(const_cast<char*>(data));
    to->headSqlVar->setSqlLen(static_cast<short>(length));
}

size_t OdbcConvert::wideToColumnText(DescRecord* to, const SQLWCHAR* units, size_t count,
                                     char* out, size_t room, bool& complete)
{
    // The converters read up to a 0 unit: they get a terminated copy of exactly `count` units.
    SQLWCHAR local[256];
    std::vector<SQLWCHAR> large;
    SQLWCHAR* copy = local;
    if (count + 1 > sizeof local / sizeof local[0]) {
        large.resize(count + 1);
        copy = large.data();
    }
    if (count)
        std::memcpy(copy, units, count * sizeof(SQLWCHAR));
    copy[count] = 0;
    int needed = to->wcsToMbs(nullptr, copy, 0);
    int written = out ? to->wcsToMbs(out, copy, static_cast<unsigned>(room)) : 0;
    if (written < 0)
        written = 0;
    complete = needed >= 0 && static_cast<size_t>(needed) <= room;
    return static_cast<size_t>(written) < room ? static_cast<size_t>(written) : room;
}

int OdbcConvert::transferStringToAllowedType(DescRecord* from, DescRecord* to)
{
    ParameterText text;
    if (!beginParameter(from, to, false, text))
        return -1;
    if (text.isNull)
        return 0;
    const size_t capacity = parameterCapacity(to);
    int result = 0;
    if (!from->dataAtExecution) {
        size_t length = text.length;
        if (length > capacity) {
            length = characterBoundary(text.data, capacity, bytesPerCharacter(to));
            result = postTruncation();
        }
        sendText(to, text.data, length);
        return result;
    }
    // At execution each piece is added to what was collected.
    char* staging = stagingBuffer(to, capacity);
    if (!staging)
        return -1;
    size_t collected = static_cast<size_t>(from->dataOffset);
    size_t room = collected < capacity ? capacity - collected : 0;
    size_t length = text.length;
    if (length > room) {
        length = characterBoundary(text.data, room, bytesPerCharacter(to));
        result = postTruncation();
    }
    std::memcpy(staging + collected, text.data, length);
    from->dataOffset = static_cast<int>(collected + length);
    to->dataOffset = from->dataOffset;
    sendText(to, staging, collected + length);
    return result;
}

int OdbcConvert::transferStringWToAllowedType(DescRecord* from, DescRecord* to)
{
    ParameterText text;
    if (!beginParameter(from, to, true, text))
        return -1;
    if (text.isNull)
        return 0;
    const size_t capacity = parameterCapacity(to);
    char* staging = stagingBuffer(to, capacity + 1);
    if (!staging)
        return -1;
    size_t collected = from->dataAtExecution ? static_cast<size_t>(to->dataOffset) : 0;
    size_t room = collected < capacity ? capacity - collected : 0;
    size_t units = text.length / 2;
    std::vector<SQLWCHAR> aligned(units);
    if (units)
        std::memcpy(aligned.data(), text.data, units * sizeof(SQLWCHAR));
    bool complete = true;
    size_t written = wideToColumnText(to, aligned.data(), units, staging + collected, room, complete);
    int result = complete ? 0 : postTruncation();
    if (from->dataAtExecution) {
        from->dataOffset += static_cast<int>(units);
        to->dataOffset = static_cast<int>(collected + written);
    }
    sendText(to, staging, collected + written);
    return result;
}

int OdbcConvert::transferStringToTinyInt(DescRecord* from, DescRecord* to)
{
    const bool wide = convGroup(from->conciseType) == ConvGroup::WChar;
    ParameterText text;
    if (!beginParameter(from, to, wide, text))
        return -1;
    if (text.isNull)
        return 0;
    std::string narrow;
    if (wide) {
        narrow.resize(text.length / 2);
        narrowUnits(text.data, narrow.size(), &narrow[0]);
    } else {
        narrow.assign(text.data, text.length);
    }
    // The column is one byte: a value of -128 to 255 travels as that byte.
    int16_t value = 0;
    switch (readNumberText(narrow.data(), narrow.size(), 0, value)) {
    case NumberTextStatus::Ok:
        break;
    case NumberTextStatus::OutOfRange:
        return postOutOfRange();
    default:
        return postInvalidCharacterValue();
    }
    if (value < -128 || value > 255)
        return postOutOfRange();
    char* staging = stagingBuffer(to, 1);
    if (!staging)
        return -1;
    staging[0] = static_cast<char>(static_cast<uint8_t>(value & 0xFF));
    sendText(to, staging, 1);
    return 0;
}

int OdbcConvert::transferBinaryStringToAllowedType(DescRecord* from, DescRecord* to)
{
    ParameterText text;
    if (!beginParameter(from, to, false, text))
        return -1;
    if (text.isNull)
        return 0;
    // The bytes are 2-byte characters of the number's text.
    size_t units;
    char* staging = stageNarrowedUnits(to, text, units);
    if (!staging)
        return -1;
    // An empty value is sent as empty text, never as what an earlier row left.
    sendText(to, staging, units);
    return 0;
}

int OdbcConvert::transferArrayStringToAllowedType(DescRecord* from, DescRecord* to)
{
    const bool wide = convGroup(from->conciseType) == ConvGroup::WChar;
    ParameterText text;
    if (!beginParameter(from, to, wide, text))
        return -1;
    if (text.isNull)
        return 0;
    std::string literal;
    const char* source = text.data;
    size_t sourceLength = text.length;
    if (wide) {
        size_t units = text.length / 2;
        std::vector<SQLWCHAR> aligned(units);
        if (units)
            std::memcpy(aligned.data(), text.data, units * sizeof(SQLWCHAR));
        literal.resize(4 * units + 1);
        bool complete;
        literal.resize(wideToColumnText(to, aligned.data(), units, &literal[0], 4 * units, complete));
        source = literal.data();
        sourceLength = literal.size();
    }
    const size_t capacity = parameterCapacity(to);
    size_t length = firstArrayElement(source, sourceLength, nullptr, 0);
    size_t kept = length < capacity ? length : capacity;
    char* staging = stagingBuffer(to, kept);
    if (!staging)
        return -1;
    firstArrayElement(source, sourceLength, staging, kept);
    int result = 0;
    if (kept < length) {
        kept = characterBoundary(staging, kept, bytesPerCharacter(to));
        result = postTruncation();
    }
    sendText(to, staging, kept);
    return result;
}

int OdbcConvert::transferStringToDateTime(DescRecord* from, DescRecord* to)
{
    ParameterText text;
    if (!beginParameter(from, to, false, text))
        return -1;
    if (text.isNull)
        return 0;
    const char* start;
    size_t length;
    serverDateTimeText(text.data, text.length, start, length);
    if (length > maxParameterBytes)
        length = maxParameterBytes;
    if (!from->dataAtExecution) {
        sendText(to, start, length);
        return 0;
    }
    // A piece sent at execution is gone after the call: the value is kept in the staging buffer.
    char* staging = stagingBuffer(to, length);
    if (!staging)
        return -1;
    std::memcpy(staging, start, length);
    sendText(to, staging, length);
    return 0;
}

int OdbcConvert::transferStringWToDateTime(DescRecord* from, DescRecord* to)
{
    ParameterText text;
    if (!beginParameter(from, to, true, text))
        return -1;
    if (text.isNull)
        return 0;
    size_t units;
    char* staging = stageNarrowedUnits(to, text, units);
    if (!staging)
        return -1;
    const char* start;
    size_t length;
    serverDateTimeText(staging, units, start, length);
    // Empty text goes as empty text: the server refuses it rather than take an earlier value.
    sendText(to, start, length);
    return 0;
}

}  // namespace TessaleoLibrary
