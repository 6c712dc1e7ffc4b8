// The dispatcher: the one conversion of each pair of source and target record, chosen when the
// binding is made. Pairs without a conversion answer notYetImplemented ("07006" when run).
//
// "srv" below means that the target is a server record (an IPD record): the conversion writes
// a server parameter, whose XSQLVAR setHeadSqlVar has retyped first. A numeric application
// value goes through the same member as a column read; the frame tells the directions apart.

#include "access/Blob.h"
#include "odbc/convert/OdbcConvert.h"

namespace TessaleoLibrary {

namespace {

// The members for one numeric source kind. A null WithScale member means that the plain member
// applies the two scales itself.
struct NumberMembers {
    ConversionFunction toString;
    ConversionFunction toStringW;
    ConversionFunction toTagNumeric;
    ConversionFunction toBoolean;
    ConversionFunction toBinary;
    ConversionFunction toTinyInt, toTinyIntWithScale;
    ConversionFunction toShort, toShortWithScale;
    ConversionFunction toLong, toLongWithScale;
    ConversionFunction toBigint, toBigintWithScale;
    ConversionFunction toFloat, toFloatWithScale;
    ConversionFunction toDouble, toDoubleWithScale;
};

using C = OdbcConvert;

const NumberMembers tinyIntMembers = {
    &C::convTinyIntToString, &C::convTinyIntToStringW, &C::convTinyIntToTagNumeric,
    &C::convTinyIntToBoolean, nullptr,
    &C::convTinyIntToTinyInt, &C::convTinyIntToTinyIntWithScale,
    &C::convTinyIntToShort, &C::convTinyIntToShortWithScale,
    &C::convTinyIntToLong, &C::convTinyIntToLongWithScale,
    &C::convTinyIntToBigint, &C::convTinyIntToBigintWithScale,
    &C::convTinyIntToFloat, &C::convTinyIntToFloatWithScale,
    &C::convTinyIntToDouble, &C::convTinyIntToDoubleWithScale};

const NumberMembers shortMembers = {
    &C::convShortToString, &C::convShortToStringW, &C::convShortToTagNumeric,
    &C::convShortToBoolean, nullptr,
    &C::convShortToTinyInt, &C::convShortToTinyIntWithScale,
    &C::convShortToShort, &C::convShortToShortWithScale,
    &C::convShortToLong, &C::convShortToLongWithScale,
    &C::convShortToBigint, &C::convShortToBigintWithScale,
    &C::convShortToFloat, &C::convShortToFloatWithScale,
    &C::convShortToDouble, &C::convShortToDoubleWithScale};

const NumberMembers longMembers = {
    &C::convLongToString, &C::convLongToStringW, &C::convLongToTagNumeric,
    &C::convLongToBoolean, nullptr,
    &C::convLongToTinyInt, &C::convLongToTinyIntWithScale,
    &C::convLongToShort, &C::convLongToShortWithScale,
    &C::convLongToLong, &C::convLongToLongWithScale,
    &C::convLongToBigint, &C::convLongToBigintWithScale,
    &C::convLongToFloat, &C::convLongToFloatWithScale,
    &C::convLongToDouble, &C::convLongToDoubleWithScale};

const NumberMembers bigintMembers = {
    &C::convBigintToString, &C::convBigintToStringW, &C::convBigintToTagNumeric,
    &C::convBigintToBoolean, &C::convBigintToBinary,
    &C::convBigintToTinyInt, nullptr,
    &C::convBigintToShort, nullptr,
    &C::convBigintToLong, nullptr,
    &C::convBigintToBigint, nullptr,
    &C::convBigintToFloat, &C::convBigintToFloatWithScale,
    &C::convBigintToDouble, &C::convBigintToDoubleWithScale};

const NumberMembers floatMembers = {
    &C::convFloatToString, &C::convFloatToStringW, nullptr,
    &C::convFloatToBoolean, nullptr,
    &C::convFloatToTinyInt, nullptr,
    &C::convFloatToShort, nullptr,
    &C::convFloatToLong, nullptr,
    &C::convFloatToBigint, nullptr,
    &C::convFloatToFloat, nullptr,
    &C::convFloatToDouble, nullptr};

const NumberMembers doubleMembers = {
    &C::convDoubleToString, &C::convDoubleToStringW, &C::convDoubleToTagNumeric,
    &C::convDoubleToBoolean, nullptr,
    &C::convDoubleToTinyInt, nullptr,
    &C::convDoubleToShort, nullptr,
    &C::convDoubleToLong, nullptr,
    &C::convDoubleToBigint, nullptr,
    &C::convDoubleToFloat, nullptr,
    &C::convDoubleToDouble, nullptr};

// A parameter whose column is a blob or an array holds an 8-byte id, never a number's text.
bool isBlobOrArrayParameter(const DescRecord* to)
{
    return to->isBlobOrArray != 0 || to->dataBlobPtr != nullptr;
}

}  // namespace

ConversionFunction OdbcConvert::getAdressFunction(DescRecord* from, DescRecord* to)
{
    const bool srv = to->isIndicatorSqlda;
    if (srv)
        setHeadSqlVar(to);
    ConversionFunction chosen = nullptr;
    if (from->isZeroColumn) {
        // The bookmark: the statement's 32-bit row number, whatever type the application chose
        // for column 0 (and the implementation record copied).
        switch (convGroup(to->conciseType)) {
        case ConvGroup::Long:
        case ConvGroup::Binary:
            chosen = &C::convLongToLong;
            break;
        case ConvGroup::Bigint:
            chosen = &C::convLongToBigint;
            break;
        default:
            break;
        }
    } else {
        switch (convGroup(from->conciseType)) {
        case ConvGroup::TinyInt:
        case ConvGroup::Bit:
        case ConvGroup::Short:
        case ConvGroup::Long:
        case ConvGroup::Bigint:
        case ConvGroup::Float:
        case ConvGroup::Double:
        case ConvGroup::Numeric:
            chosen = chooseFromNumber(from, to, srv);
            break;
        case ConvGroup::Date:
        case ConvGroup::Time:
        case ConvGroup::Timestamp:
            chosen = chooseFromDateTime(from, to, srv);
            break;
        case ConvGroup::Guid:
            chosen = chooseFromGuid(from, to, srv);
            break;
        case ConvGroup::Char:
        case ConvGroup::WChar:
            chosen = chooseFromText(from, to, srv);
            break;
        case ConvGroup::Binary:
            chosen = chooseFromBinary(from, to, srv);
            break;
        default:
            break;
        }
    }
    return chosen ? chosen : &C::notYetImplemented;
}

ConversionFunction OdbcConvert::chooseFromNumber(DescRecord* from, DescRecord* to, bool srv)
{
    ConvGroup source = convGroup(from->conciseType);
    const ConvGroup target = convGroup(to->conciseType);

    if (source == ConvGroup::Numeric) {
        // A server record typed NUMERIC holds the scaled 64-bit integer: it reads as a Bigint,
        // scales applied. An application record holds an SQL_NUMERIC_STRUCT, which only goes to
        // a numeric parameter.
        if (!from->isIndicatorSqlda) {
            if (!srv)
                return nullptr;
            switch (target) {
            case ConvGroup::TinyInt:
                return &C::convTagNumericToTinyInt;
            case ConvGroup::Short:
                return &C::convTagNumericToShort;
            case ConvGroup::Long:
                return &C::convTagNumericToLong;
            case ConvGroup::Bigint:
            case ConvGroup::Numeric:
                return &C::convTagNumericToBigint;
            case ConvGroup::Float:
                return &C::convTagNumericToFloat;
            case ConvGroup::Double:
                return &C::convTagNumericToDouble;
            default:
                return nullptr;
            }
        }
        source = ConvGroup::Bigint;
    }

    const NumberMembers* members;
    switch (source) {
    case ConvGroup::TinyInt:
    case ConvGroup::Bit:
        members = &tinyIntMembers;
        break;
    case ConvGroup::Short:
        members = &shortMembers;
        break;
    case ConvGroup::Long:
        members = &longMembers;
        break;
    case ConvGroup::Bigint:
        members = &bigintMembers;
        break;
    case ConvGroup::Float:
        members = &floatMembers;
        break;
    default:
        members = &doubleMembers;
        break;
    }

    const bool scaled = from->scale != 0 || to->scale != 0;
    auto pick = [scaled](ConversionFunction plain, ConversionFunction withScale) {
        return scaled && withScale ? withScale : plain;
    };
    switch (target) {
    case ConvGroup::Char:
        return srv && isBlobOrArrayParameter(to) ? nullptr : members->toString;
    case ConvGroup::WChar:
        // A text parameter receives the narrow digits, which read alike in every character set.
        if (srv)
            return isBlobOrArrayParameter(to) ? nullptr : members->toString;
        return members->toStringW;
    case ConvGroup::Numeric:
        // A numeric parameter was retyped to the scaled 64-bit integer.
        if (srv)
            return pick(members->toBigint, members->toBigintWithScale);
        return members->toTagNumeric;
    case ConvGroup::Bit:
        return members->toBoolean;
    case ConvGroup::TinyInt:
        return pick(members->toTinyInt, members->toTinyIntWithScale);
    case ConvGroup::Short:
        return pick(members->toShort, members->toShortWithScale);
    case ConvGroup::Long:
        return pick(members->toLong, members->toLongWithScale);
    case ConvGroup::Bigint:
        return pick(members->toBigint, members->toBigintWithScale);
    case ConvGroup::Float:
        return pick(members->toFloat, members->toFloatWithScale);
    case ConvGroup::Double:
        return pick(members->toDouble, members->toDoubleWithScale);
    case ConvGroup::Binary:
        return srv ? nullptr : members->toBinary;
    default:
        return nullptr;
    }
}

// Dates, times, timestamps and GUIDs: chooseFromDateTime and chooseFromGuid, with the readers
// of server text and blobs, are in ConvertDispatchReads.cpp.

// Text sources: server CHAR and VARCHAR columns read as text, bytes or numbers, and application
// text sent to parameters: no conversion yet. The rules their choice must keep:
// - only a server record holds the length-prefixed text (an application record typed
//   SQL_VARCHAR, as a parameter bound with SQL_C_DEFAULT is, holds plain text);
// - an ARRAY column holds an 8-byte id: bound as a number it has no conversion, as binary it is
//   read through its array object;
// - wide-charset text read as SQL_C_BINARY delivers every byte (no text reader);
// - text sent to a blob or array parameter goes through the blob writers, never into the id.
ConversionFunction OdbcConvert::chooseFromText(DescRecord* from, DescRecord* to, bool srv)
{
    if (srv)
        return chooseTextToParameter(from, to);
    if (ConversionFunction chosen = chooseTextToNumber(from, to))
        return chosen;
    if (ConversionFunction reader = chooseTextReader(from, to))
        return reader;
    return nullptr;
}

// Binary sources: blob columns read as text, bytes or numbers, and application bytes sent to
// parameters: no conversion yet. An SQL_C_BINARY value sent to a character column is sent as
// its bytes; only a blob or array parameter takes the blob writers; an ARRAY column is no
// number.
ConversionFunction OdbcConvert::chooseFromBinary(DescRecord* from, DescRecord* to, bool srv)
{
    if (srv)
        return chooseBinaryToParameter(from, to);
    if (ConversionFunction reader = chooseBlobReader(from, to))
        return reader;
    return nullptr;
}

}  // namespace TessaleoLibrary
