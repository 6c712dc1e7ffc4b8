// Application text and bytes written to blob and array parameters, the completion of a blob
// parameter collected at execution, the varying-text layout, and the dispatcher's choice for
// application text and bytes sent to parameters.
//
// A binary blob takes text as hexadecimal digits, decoded into the driver's own memory (the
// application's buffer is never written); text that is no even count of hexadecimal digits is
// "22018". A text blob takes the text as it stands, wide text converted to the column's
// character set with room for every byte. An empty value sends NULL.
//
// An array takes its text form ({1,2,3}, {'a','b'}) or the bytes of all its elements. Its value
// is never cut to the parameter's length: the array bounds what it reads and refuses what it
// cannot take before anything is written, more elements or bytes than it holds with "22001",
// malformed text, elements it cannot hold and too few bytes with "22018".

#include <cstring>
#include <string>
#include <vector>

#include "access/Blob.h"
#include "access/base/SQLError.h"
#include "access/statements/HeadSqlVar.h"
#include "access/values/HexTables.h"
#include "odbc/convert/ConvertFrame.h"
#include "odbc/convert/ParameterText.h"
#include "odbc/handles/OdbcObject.h"

namespace TessaleoLibrary {

namespace {

using C = OdbcConvert;

bool isBlobOrArrayParameter(const DescRecord* to)
{
    return to->isBlobOrArray != 0 || to->dataBlobPtr != nullptr;
}

void setServerNull(OdbcConvert& convert, DescRecord* to)
{
    if (char* indicator = convert.getAdressBindIndTo(static_cast<char*>(to->indicatorPtr)))
        frame::store<short>(indicator, -1);
}

int asInt(size_t length)
{
    return length > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(length);
}

bool isArrayParameter(const DescRecord* to)
{
    return to->dataBlobPtr && to->dataBlobPtr->isArray();
}

// The application's value as the parameter takes it: a blob's cut to the parameter's length, an
// array's whole.
size_t parameterLength(const DescRecord* to, size_t length)
{
    if (!isArrayParameter(to) && to->length > 0 && length > static_cast<size_t>(to->length))
        return static_cast<size_t>(to->length);
    return length;
}

// Runs an array write; a value the array refuses is posted with its state and answers -1. The
// server's own failures pass to the statement.
template <typename Write>
int writeArray(OdbcConvert& convert, Write write)
{
    try {
        write();
        return 0;
    } catch (MorvexLibrary::SQLException& exception) {
        const char* state = nullptr;
        if (exception.getQmcode() == 0 && exception.getSqlcode() == MorvexLibrary::TRUNCATION_ERROR)
            state = "22001";
        else if (exception.getQmcode() == 0 && exception.getSqlcode() == MorvexLibrary::CONVERSION_ERROR)
            state = "22018";
        if (!state)
            throw;
        convert.parentStmt->postError(state, exception);
        return -1;
    }
}

}  // namespace

bool OdbcConvert::isHexStream(MorvexLibrary::Blob* blob)
{
    int digits = 0;
    for (int offset = 0;;) {
        int length = blob->getSegmentLength(offset);
        if (length <= 0)
            break;
        const char* segment = blob->getSegment(offset);
        for (int i = 0; i < length; ++i)
            if (!MorvexLibrary::isHexDigit(segment[i]))
                return false;
        digits += length;
        offset += length;
    }
    return digits % 2 == 0;
}

// Text (or hexadecimal text) of `length` bytes into the parameter's blob; the new id goes to
// the parameter's data.
static int writeTextBlob(OdbcConvert& convert, DescRecord* to, const char* text, size_t length)
{
    MorvexLibrary::Blob* blob = to->dataBlobPtr;
    char* id = convert.getAdressBindDataTo(static_cast<char*>(to->dataPtr));
    if (!blob || !id)
        return convert.notYetImplemented(nullptr, to);
    if (blob->isArray()) {
        // The array's own reader parses the literal; it gets a copy it may change.
        std::string copy(text, length);
        return writeArray(convert, [&] { blob->writeStringHexToBlob(id, &copy[0], asInt(length)); });
    }
    if (blob->isBlob()) {
        std::vector<unsigned char> bytes(length / 2 + 1);
        if (!decodeHexText(text, length, bytes.data()))
            return convert.postInvalidCharacterValue();
        blob->writeBlob(id, reinterpret_cast<char*>(bytes.data()), asInt(length / 2));
        return 0;
    }
    blob->writeBlob(id, const_cast<char*>(text), asInt(length));
    return 0;
}

int OdbcConvert::convStringToBlob(DescRecord* from, DescRecord* to)
{
    ParameterText text;
    if (!beginParameter(from, to, false, text))
        return -1;
    if (text.isNull)
        return 0;
    size_t length = parameterLength(to, text.length);
    if (length == 0) {
        setServerNull(*this, to);
        return 0;
    }
    return writeTextBlob(*this, to, text.data, length);
}

int OdbcConvert::convStringWToBlob(DescRecord* from, DescRecord* to)
{
    ParameterText text;
    if (!beginParameter(from, to, true, text))
        return -1;
    if (text.isNull)
        return 0;
    size_t units = parameterLength(to, text.length / 2);
    if (units == 0) {
        setServerNull(*this, to);
        return 0;
    }
    // The converter reads up to a 0 unit, and is given room for every byte it makes.
    std::vector<SQLWCHAR> aligned(units + 1);
    std::memcpy(aligned.data(), text.data, units * sizeof(SQLWCHAR));
    aligned[units] = 0;
    int needed = to->wcsToMbs(nullptr, aligned.data(), 0);
    size_t room = needed > 0 ? static_cast<size_t>(needed) : 0;
    std::vector<char> converted(room + 1);
    int count = to->wcsToMbs(converted.data(), aligned.data(), static_cast<unsigned>(room));
    size_t written = count > 0 ? static_cast<size_t>(count) : 0;
    if (written > room)
        written = room;
    return writeTextBlob(*this, to, converted.data(), written);
}

int OdbcConvert::convBinaryToBlob(DescRecord* from, DescRecord* to)
{
    ParameterText text;
    if (!beginParameter(from, to, false, text))
        return -1;
    if (text.isNull)
        return 0;
    size_t length = parameterLength(to, text.length);
    if (length == 0) {
        setServerNull(*this, to);
        return 0;
    }
    MorvexLibrary::Blob* blob = to->dataBlobPtr;
    char* id = getAdressBindDataTo(static_cast<char*>(to->dataPtr));
    if (!blob || !id)
        return notYetImplemented(from, to);
    if (blob->isArray()) {
        return writeArray(*this, [&] {
            blob->clear();
            blob->putLongSegment(asInt(length), text.data);
            blob->writeBlob(id);
        });
    }
    blob->writeBlob(id, const_cast<char*>(text.data), asInt(length));
    return 0;
}

int OdbcConvert::convStreamHexStringToBlob(DescRecord* from, DescRecord* to)
{
    char* sourceIndicator = getAdressBindIndFrom(static_cast<char*>(from->indicatorPtr));
    if (frame::isNullIndicator(from, sourceIndicator)) {
        setServerNull(*this, to);
        return 0;
    }
    if (char* indicator = getAdressBindIndTo(static_cast<char*>(to->indicatorPtr)))
        frame::store<short>(indicator, 0);
    MorvexLibrary::Blob* collected = from->dataBlobPtr;
    char* id = getAdressBindDataTo(static_cast<char*>(to->dataPtr));
    if (!collected || !id)
        return 0;
    if (collected->isArray())
        // Text collected for an array is its text form, parsed whole.
        return writeArray(*this, [&] { collected->writeStreamHexToBlob(id); });
    if (collected->isBlob()) {
        if (!isHexStream(collected))
            return postInvalidCharacterValue();
        collected->writeStreamHexToBlob(id);
    } else {
        collected->writeBlob(id);
    }
    return 0;
}

int OdbcConvert::convStreamToBlob(DescRecord* from, DescRecord* to)
{
    char* sourceIndicator = getAdressBindIndFrom(static_cast<char*>(from->indicatorPtr));
    if (frame::isNullIndicator(from, sourceIndicator)) {
        setServerNull(*this, to);
        return 0;
    }
    if (char* indicator = getAdressBindIndTo(static_cast<char*>(to->indicatorPtr)))
        frame::store<short>(indicator, 0);
    MorvexLibrary::Blob* collected = from->dataBlobPtr;
    char* id = getAdressBindDataTo(static_cast<char*>(to->dataPtr));
    if (collected && id && collected->isArray())
        return writeArray(*this, [&] { collected->writeBlob(id); });
    if (collected && id)
        collected->writeBlob(id);
    return 0;
}

int OdbcConvert::convStringToVarString(DescRecord* from, DescRecord* to)
{
    char* target = getAdressBindDataTo(static_cast<char*>(to->dataPtr));
    char* indicator = getAdressBindIndTo(static_cast<char*>(to->indicatorPtr));
    char* sourceIndicator = getAdressBindIndFrom(static_cast<char*>(from->indicatorPtr));
    if (frame::isNullIndicator(from, sourceIndicator)) {
        if (indicator)
            frame::storeIndicator(to, indicator, SQL_NULL_DATA);
        return 0;
    }
    const char* source = getAdressBindDataFrom(static_cast<char*>(from->dataPtr));
    size_t bound = from->length > 0 ? static_cast<size_t>(from->length) *
                                          static_cast<size_t>(from->headSqlVar
                                                                  ? from->headSqlVar->getSqlMultiple()
                                                                  : 1)
                                    : 0x7FFF;
    size_t length = boundedTextLength(source, bound);
    // The length word takes two bytes of the buffer; the rest holds the text.
    size_t room = to->length > 2 ? static_cast<size_t>(to->length) - 2 : 0;
    if (room > 0x7FFF)
        room = 0x7FFF;
    int result = 0;
    size_t stored = length;
    if (stored > room) {
        stored = room;
        result = postTruncation();
    }
    if (target && to->length >= 2) {
        frame::store<unsigned short>(target, static_cast<unsigned short>(stored));
        std::memcpy(target + 2, source, stored);
    }
    if (to->isIndicatorSqlda) {
        if (to->headSqlVar)
            to->headSqlVar->setSqlLen(static_cast<short>(stored));
    } else if (indicator) {
        frame::storeIndicator(to, indicator, static_cast<SQLLEN>(stored));
    }
    return result;
}

ConversionFunction OdbcConvert::chooseTextToParameter(DescRecord* from, DescRecord* to)
{
    const bool wide = convGroup(from->conciseType) == ConvGroup::WChar;
    ConversionFunction chosen = nullptr;
    if (to->headSqlVar && to->headSqlVar->isReplaceForParamArray()) {
        chosen = &C::transferArrayStringToAllowedType;
    } else if (isBlobOrArrayParameter(to)) {
        return wide ? &C::convStringWToBlob : &C::convStringToBlob;
    } else {
        switch (convGroup(to->conciseType)) {
        case ConvGroup::Char:
        case ConvGroup::WChar:
        case ConvGroup::Numeric:
        case ConvGroup::Long:
        case ConvGroup::Short:
        case ConvGroup::Bigint:
        case ConvGroup::Float:
        case ConvGroup::Double:
        // The server reads TRUE and FALSE for a BOOLEAN column.
        case ConvGroup::Bit:
            chosen = wide ? &C::transferStringWToAllowedType : &C::transferStringToAllowedType;
            break;
        case ConvGroup::TinyInt:
            chosen = &C::transferStringToTinyInt;
            break;
        case ConvGroup::Date:
        case ConvGroup::Time:
        case ConvGroup::Timestamp:
            chosen = wide ? &C::transferStringWToDateTime : &C::transferStringToDateTime;
            break;
        default:
            return nullptr;
        }
    }
    // The transfer members send text: the server converts it to the column's type.
    if (to->headSqlVar)
        to->headSqlVar->setTypeText();
    return chosen;
}

ConversionFunction OdbcConvert::chooseBinaryToParameter(DescRecord*, DescRecord* to)
{
    if (isBlobOrArrayParameter(to))
        return &C::convBinaryToBlob;
    ConversionFunction chosen;
    switch (convGroup(to->conciseType)) {
    case ConvGroup::Char:
    case ConvGroup::WChar:
        // Bytes for a text column are sent as they are.
        chosen = &C::transferStringToAllowedType;
        break;
    case ConvGroup::Long:
    case ConvGroup::Short:
    case ConvGroup::TinyInt:
    case ConvGroup::Bigint:
    case ConvGroup::Float:
    case ConvGroup::Double:
        chosen = &C::transferBinaryStringToAllowedType;
        break;
    default:
        return nullptr;
    }
    if (to->headSqlVar)
        to->headSqlVar->setTypeText();
    return chosen;
}

}  // namespace TessaleoLibrary
