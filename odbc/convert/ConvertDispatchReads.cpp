// The dispatcher's choices for dates, times, timestamps and GUIDs, and for the readers of server
// text, blob and array columns.
//
// A date, time or timestamp source is a server value when a column is read, and the
// application's ODBC struct when the target is a server parameter (srv). Structs go to
// parameters of their own kinds, or as text to text parameters; a struct bound to a number or
// binary parameter has no conversion ("07006"), and neither has a timestamp read as a number.

#include "access/Blob.h"
#include "odbc/convert/OdbcConvert.h"

namespace TessaleoLibrary {

namespace {

using C = OdbcConvert;

struct DateTimeMembers {
    ConversionFunction toString, toStringW;
    ConversionFunction toLong, toFloat, toDouble, toBigint;
    ConversionFunction readDate, sendDate;
    ConversionFunction readTime, sendTime;
    ConversionFunction readTimestamp, sendTimestamp;
    ConversionFunction toBinary;
};

const DateTimeMembers dateMembers = {
    &C::convDateToString, &C::convDateToStringW,
    &C::convDateToLong, &C::convDateToFloat, &C::convDateToDouble, &C::convDateToBigint,
    &C::convDateToTagDate, &C::transferTagDateToDate,
    nullptr, nullptr,
    &C::convDateToTagTimestamp, &C::transferTagDateToDateTime,
    &C::convDateToBinary};

const DateTimeMembers timeMembers = {
    &C::convTimeToString, &C::convTimeToStringW,
    &C::convTimeToLong, &C::convTimeToFloat, &C::convTimeToDouble, &C::convTimeToBigint,
    nullptr, nullptr,
    &C::convTimeToTagTime, &C::transferTagTimeToTime,
    &C::convTimeToTagTimestamp, &C::transferTagTimeToDateTime,
    &C::convTimeToBinary};

const DateTimeMembers timestampMembers = {
    &C::convDateTimeToString, &C::convDateTimeToStringW,
    nullptr, nullptr, nullptr, nullptr,
    &C::convDateTimeToTagDate, &C::transferTagDateTimeToDate,
    &C::convDateTimeToTagTime, &C::transferTagDateTimeToTime,
    &C::convDateTimeToTagDateTime, &C::transferTagDateTimeToDateTime,
    &C::convDateTimeToBinary};

bool isArrayColumn(const DescRecord* from)
{
    return from->isIndicatorSqlda && from->dataBlobPtr && from->dataBlobPtr->isArray();
}

}  // namespace

ConversionFunction OdbcConvert::chooseFromDateTime(DescRecord* from, DescRecord* to, bool srv)
{
    const DateTimeMembers* members;
    switch (convGroup(from->conciseType)) {
    case ConvGroup::Date:
        members = &dateMembers;
        break;
    case ConvGroup::Time:
        members = &timeMembers;
        break;
    default:
        members = &timestampMembers;
        break;
    }
    switch (convGroup(to->conciseType)) {
    case ConvGroup::Char:
        return members->toString;
    case ConvGroup::WChar:
        return members->toStringW;
    case ConvGroup::Long:
        return srv ? nullptr : members->toLong;
    case ConvGroup::Float:
        return srv ? nullptr : members->toFloat;
    case ConvGroup::Double:
        return srv ? nullptr : members->toDouble;
    case ConvGroup::Bigint:
        return srv ? nullptr : members->toBigint;
    case ConvGroup::Date:
        return srv ? members->sendDate : members->readDate;
    case ConvGroup::Time:
        return srv ? members->sendTime : members->readTime;
    case ConvGroup::Timestamp:
        return srv ? members->sendTimestamp : members->readTimestamp;
    case ConvGroup::Binary:
        return srv ? nullptr : members->toBinary;
    default:
        return nullptr;
    }
}

// An application SQLGUID, sent as its text.
ConversionFunction OdbcConvert::chooseFromGuid(DescRecord*, DescRecord* to, bool)
{
    switch (convGroup(to->conciseType)) {
    case ConvGroup::Char:
        return &C::convGuidToString;
    case ConvGroup::WChar:
        return &C::convGuidToStringW;
    default:
        return nullptr;
    }
}

// Server text read as narrow text, wide text, bytes or date and time structs. Only a server record holds the server's
// layouts: VARCHAR ("vary") a 16-bit length and the bytes, CHAR the bytes of the column's
// length. Text of a wide character set read as bytes delivers every byte; an ARRAY column is
// read through its array object as its text form (or its elements' bytes).
ConversionFunction OdbcConvert::chooseTextReader(DescRecord* from, DescRecord* to)
{
    if (!from->isIndicatorSqlda)
        return nullptr;
    const ConvGroup target = convGroup(to->conciseType);
    if (isArrayColumn(from)) {
        switch (target) {
        case ConvGroup::Char:
            return &C::convBlobToString;
        case ConvGroup::WChar:
            return &C::convBlobToStringW;
        case ConvGroup::Binary:
            return &C::convBlobToBlob;
        default:
            return nullptr;
        }
    }
    const bool wideSource = convGroup(from->conciseType) == ConvGroup::WChar;
    const bool vary = from->type == SQL_VARCHAR || (wideSource && from->type == SQL_WVARCHAR);
    const bool catalog = catalogResultSet && *catalogResultSet;
    switch (target) {
    case ConvGroup::Char:
        if (!vary)
            return &C::convStringToString;
        return catalog ? &C::convVarStringSystemToString : &C::convVarStringToString;
    case ConvGroup::WChar:
        if (!vary)
            return &C::convStringToStringW;
        return catalog ? &C::convVarStringSystemToStringW : &C::convVarStringToStringW;
    case ConvGroup::Binary:
        return vary ? &C::convVarStringToBinary : &C::convStringToBinary;
    case ConvGroup::Date:
        return vary ? &C::convVarStringToTagDate : &C::convStringToTagDate;
    case ConvGroup::Time:
        return vary ? &C::convVarStringToTagTime : &C::convStringToTagTime;
    case ConvGroup::Timestamp:
        return vary ? &C::convVarStringToTagTimestamp : &C::convStringToTagTimestamp;
    default:
        return nullptr;
    }
}

// Blob and array columns (and the bookmark column bound as bytes). An array is no number.
ConversionFunction OdbcConvert::chooseBlobReader(DescRecord* from, DescRecord* to)
{
    if (!from->isIndicatorSqlda)
        return nullptr;
    const bool array = isArrayColumn(from);
    switch (convGroup(to->conciseType)) {
    case ConvGroup::Char:
        return &C::convBlobToString;
    case ConvGroup::WChar:
        return &C::convBlobToStringW;
    case ConvGroup::Binary:
        return to->isZeroColumn ? &C::convLongToLong : &C::convBlobToBlob;
    case ConvGroup::TinyInt:
        return array ? nullptr : &C::convBlobToTinyInt;
    case ConvGroup::Short:
        return array ? nullptr : &C::convBlobToShort;
    case ConvGroup::Long:
        return array ? nullptr : &C::convBlobToLong;
    case ConvGroup::Bigint:
        return array ? nullptr : &C::convBlobToBigint;
    case ConvGroup::Float:
        return array ? nullptr : &C::convBlobToFloat;
    case ConvGroup::Double:
        return array ? nullptr : &C::convBlobToDouble;
    default:
        return nullptr;
    }
}

}  // namespace TessaleoLibrary
