// Server text read into the application's numeric buffers: CHAR columns (the bytes up to the
// column's size or a terminator, blank padding ignored) and VARCHAR columns (the bytes its length
// word gives, never more than the column holds), in narrow and wide character sets alike: the
// digits of every character set the server sends are single bytes.
//
// The text must be a number literal, exponent forms included ("1.5E+3"). Text that is not a
// number posts "22018" and stores nothing; a number beyond the target's range posts "22003".
// Integer targets receive the value truncated toward zero; the application record's scale, when
// not 0, scales the value by 10^scale as the scaled numeric members do.

#include <cstdint>
#include <limits>

#include "access/Blob.h"
#include "access/statements/HeadSqlVar.h"
#include "odbc/convert/ConvertFrame.h"
#include "odbc/convert/TextToNumber.h"
#include "odbc/handles/OdbcObject.h"

namespace TessaleoLibrary {

namespace {

// Bytes of the column behind a server record: its size in characters times the bytes of one.
size_t columnBytes(const DescRecord* from)
{
    if (from->length <= 0)
        return std::numeric_limits<size_t>::max();
    size_t multiple = from->headSqlVar ? static_cast<size_t>(from->headSqlVar->getSqlMultiple()) : 1;
    return static_cast<size_t>(from->length) * (multiple > 0 ? multiple : 1);
}

}  // namespace

int OdbcConvert::postInvalidCharacterValue()
{
    parentStmt->postError("22018", JString("Invalid character value for the target type"));
    return -1;
}

template <typename Target>
int OdbcConvert::textToNumber(DescRecord* from, DescRecord* to, ServerTextLayout layout)
{
    FixedCells cells;
    if (!beginFixed(from, to, sizeof(Target), cells))
        return 0;
    if (to->scale < -maxScale || to->scale > maxScale)
        return postInvalidScale();
    const char* text = cells.source;
    size_t length = columnBytes(from);
    if (layout == ServerTextLayout::Varying) {
        size_t used = frame::load<unsigned short>(cells.source);
        text += sizeof(unsigned short);
        if (used < length)
            length = used;
    }
    Target value{};
    switch (readNumberText(text, length, to->scale, value)) {
    case NumberTextStatus::Ok:
        frame::store<Target>(cells.target, value);
        return 0;
    case NumberTextStatus::OutOfRange:
        return postOutOfRange();
    default:
        return postInvalidCharacterValue();
    }
}

namespace {

using Layout = OdbcConvert::ServerTextLayout;

}  // namespace

// Each target group reads into the signed or unsigned type its concise type names.
#define DURODE_TEXT_TO_INTEGERS(Member, layout)                                               \
    int OdbcConvert::Member##TinyInt(DescRecord* from, DescRecord* to)                         \
    {                                                                                          \
        return to->conciseType == SQL_C_UTINYINT ? textToNumber<uint8_t>(from, to, layout)    \
                                                 : textToNumber<int8_t>(from, to, layout);    \
    }                                                                                          \
    int OdbcConvert::Member##Short(DescRecord* from, DescRecord* to)                           \
    {                                                                                          \
        return to->conciseType == SQL_C_USHORT ? textToNumber<uint16_t>(from, to, layout)     \
                                               : textToNumber<int16_t>(from, to, layout);     \
    }                                                                                          \
    int OdbcConvert::Member##Long(DescRecord* from, DescRecord* to)                            \
    {                                                                                          \
        return to->conciseType == SQL_C_ULONG ? textToNumber<uint32_t>(from, to, layout)      \
                                              : textToNumber<int32_t>(from, to, layout);      \
    }                                                                                          \
    int OdbcConvert::Member##Bigint(DescRecord* from, DescRecord* to)                          \
    {                                                                                          \
        return to->conciseType == SQL_C_UBIGINT ? textToNumber<uint64_t>(from, to, layout)    \
                                                : textToNumber<int64_t>(from, to, layout);    \
    }                                                                                          \
    int OdbcConvert::Member##Float(DescRecord* from, DescRecord* to)                           \
    {                                                                                          \
        return textToNumber<float>(from, to, layout);                                          \
    }                                                                                          \
    int OdbcConvert::Member##Double(DescRecord* from, DescRecord* to)                          \
    {                                                                                          \
        return textToNumber<double>(from, to, layout);                                         \
    }

DURODE_TEXT_TO_INTEGERS(convStringTo, Layout::Fixed)
DURODE_TEXT_TO_INTEGERS(convVarStringTo, Layout::Varying)
DURODE_TEXT_TO_INTEGERS(convVarStringWTo, Layout::Varying)

#undef DURODE_TEXT_TO_INTEGERS

ConversionFunction OdbcConvert::chooseTextToNumber(DescRecord* from, DescRecord* to)
{
    // Only a server record holds server text; an ARRAY column holds an 8-byte id.
    if (!from->isIndicatorSqlda || (from->dataBlobPtr && from->dataBlobPtr->isArray()))
        return nullptr;
    const bool wide = convGroup(from->conciseType) == ConvGroup::WChar;
    const bool vary = from->type == SQL_VARCHAR || (wide && from->type == SQL_WVARCHAR);
    struct Members {
        ConversionFunction tinyInt, shortInt, longInt, bigint, real, doubleReal;
    };
    static const Members fixed = {&OdbcConvert::convStringToTinyInt,
                                  &OdbcConvert::convStringToShort,
                                  &OdbcConvert::convStringToLong,
                                  &OdbcConvert::convStringToBigint,
                                  &OdbcConvert::convStringToFloat,
                                  &OdbcConvert::convStringToDouble};
    static const Members varying = {&OdbcConvert::convVarStringToTinyInt,
                                    &OdbcConvert::convVarStringToShort,
                                    &OdbcConvert::convVarStringToLong,
                                    &OdbcConvert::convVarStringToBigint,
                                    &OdbcConvert::convVarStringToFloat,
                                    &OdbcConvert::convVarStringToDouble};
    static const Members varyingWide = {&OdbcConvert::convVarStringWToTinyInt,
                                        &OdbcConvert::convVarStringWToShort,
                                        &OdbcConvert::convVarStringWToLong,
                                        &OdbcConvert::convVarStringWToBigint,
                                        &OdbcConvert::convVarStringWToFloat,
                                        &OdbcConvert::convVarStringWToDouble};
    const Members& members = !vary ? fixed : wide ? varyingWide : varying;
    switch (convGroup(to->conciseType)) {
    case ConvGroup::TinyInt:
        return members.tinyInt;
    case ConvGroup::Short:
        return members.shortInt;
    case ConvGroup::Long:
        return members.longInt;
    case ConvGroup::Bigint:
        return members.bigint;
    case ConvGroup::Float:
        return members.real;
    case ConvGroup::Double:
        return members.doubleReal;
    default:
        return nullptr;
    }
}

}  // namespace TessaleoLibrary
