// The conversion engine: offsets, the retyping of server parameters, the bookmark column and the
// diagnostics the members post.

#include "odbc/convert/OdbcConvert.h"

#include <cstdint>
#include <type_traits>

#include "access/Blob.h"
#include "access/statements/HeadSqlVar.h"
#include "odbc/convert/ConvertFrame.h"
#include "odbc/handles/OdbcObject.h"

namespace TessaleoLibrary {

// The offset cells are the application's SQLLEN bind offset and the result set's pointer-sized
// row offset; both are one type on this platform.
static_assert(std::is_same<SQLLEN, intptr_t>::value, "offset cells are pointer-sized");

namespace {

// Recursion with n = 0 as its end: power10(3) is 10 * 10 * 10 * 1 = 1000. n must lie in 0..18,
// since 10^19 no longer fits a signed 64-bit integer and a negative n would never reach the end.
constexpr int64_t power10(int n)
{
    return n == 0 ? 1 : 10 * power10(n - 1);
}

}  // namespace

// The entries are constants, so the table is filled before any dynamic initialisation runs. Their
// number must follow maxScale: a larger maxScale without new entries would leave zeros at the end.
const int64_t listScale[maxScale + 1] = {
    power10(0),  power10(1),  power10(2),  power10(3),  power10(4),  power10(5),  power10(6),
    power10(7),  power10(8),  power10(9),  power10(10), power10(11), power10(12), power10(13),
    power10(14), power10(15), power10(16), power10(17), power10(18)};

// Signed and unsigned codes fall into one group, so a caller that needs the sign must look at
// conciseType again, as the text-to-number members do.
ConvGroup convGroup(int conciseType)
{
    switch (conciseType) {
    case SQL_C_CHAR:
        return ConvGroup::Char;
    case SQL_C_WCHAR:
        return ConvGroup::WChar;
    case SQL_C_NUMERIC:
    case SQL_DECIMAL:
        return ConvGroup::Numeric;
    case SQL_C_LONG:
    case SQL_C_SLONG:
    case SQL_C_ULONG:
        return ConvGroup::Long;
    case SQL_C_SHORT:
    case SQL_C_SSHORT:
    case SQL_C_USHORT:
        return ConvGroup::Short;
    case SQL_C_TINYINT:
    case SQL_C_STINYINT:
    case SQL_C_UTINYINT:
        return ConvGroup::TinyInt;
    case SQL_C_BIT:
        return ConvGroup::Bit;
    case SQL_C_SBIGINT:
    case SQL_C_UBIGINT:
        return ConvGroup::Bigint;
    case SQL_C_FLOAT:
        return ConvGroup::Float;
    case SQL_C_DOUBLE:
        return ConvGroup::Double;
    case SQL_C_DATE:
    case SQL_C_TYPE_DATE:
        return ConvGroup::Date;
    case SQL_C_TIME:
    case SQL_C_TYPE_TIME:
        return ConvGroup::Time;
    case SQL_C_TIMESTAMP:
    case SQL_C_TYPE_TIMESTAMP:
        return ConvGroup::Timestamp;
    case SQL_C_BINARY:
        return ConvGroup::Binary;
    case SQL_C_GUID:
        return ConvGroup::Guid;
    // Binary and Guid have groups of their own; a code not listed above gives None, which callers
    // treat as having no conversion or nothing to retype.
    default:
        return ConvGroup::None;
    }
}

// All four offsets start at this object's own zeroOffset, so the address helpers can dereference
// them without a null test. Only the address of the catalog flag is kept, so the flag must outlive
// this object. The cast leaves rowSource null when the handle does not implement ConvertRowSource.
OdbcConvert::OdbcConvert(OdbcObject* statement, const bool* catalogResultSet)
    : parentStmt(statement),
      catalogResultSet(catalogResultSet),
      zeroOffset(0),
      toDataOffset(&zeroOffset),
      toIndOffset(&zeroOffset),
      fromDataOffset(&zeroOffset),
      fromIndOffset(&zeroOffset),
      boundColumnMode(false),
      rowSource(dynamic_cast<ConvertRowSource*>(statement))
{
}

void OdbcConvert::setBindOffsetPtrTo(SQLLEN* data, SQLLEN* ind)
{
    // Each pointer is replaced on its own, so a null here also drops an offset set by an earlier
    // call.
    toDataOffset = data ? data : &zeroOffset;
    toIndOffset = ind ? ind : &zeroOffset;
}

void OdbcConvert::setBindOffsetPtrFrom(SQLLEN* data, SQLLEN* ind)
{
    fromDataOffset = data ? data : &zeroOffset;
    fromIndOffset = ind ? ind : &zeroOffset;
}

void OdbcConvert::setHeadSqlVar(DescRecord* to)
{
    // A record without an XSQLVAR has nothing to retype.
    MorvexLibrary::HeadSqlVar* var = to->headSqlVar;
    if (!var)
        return;
    switch (convGroup(to->conciseType)) {
    case ConvGroup::Char:
    case ConvGroup::WChar:
        // Only a server record that carries a blob object goes out as an array or blob; other
        // character data is plain text.
        if (to->isIndicatorSqlda && to->dataBlobPtr) {
            if (to->dataBlobPtr->isArray())
                var->setTypeArray();
            else
                var->setTypeBlob();
        } else {
            var->setTypeText();
        }
        break;
    case ConvGroup::Long:
        var->setTypeLong();
        // The record counts decimals upward, while the XSQLVAR holds a power of ten: scale 2
        // becomes -2, so the integer 12345 stands for 123.45.
        var->setSqlScale(-to->scale);
        break;
    case ConvGroup::Short:
        var->setTypeShort();
        var->setSqlScale(-to->scale);
        break;
    case ConvGroup::Bigint:
    // A parameter described as NUMERIC travels as the server's scaled 64-bit integer: the
    // numeric members write 8 bytes there, never an SQL_NUMERIC_STRUCT.
    case ConvGroup::Numeric:
        var->setTypeInt64();
        var->setSqlScale(-to->scale);
        break;
    case ConvGroup::Double:
        var->setTypeDouble();
        var->setSqlScale(-to->scale);
        break;
    case ConvGroup::Float:
        var->setTypeFloat();
        break;
    case ConvGroup::Date:
        var->setTypeDate();
        break;
    case ConvGroup::Time:
        var->setTypeTime();
        break;
    case ConvGroup::Timestamp:
        var->setTypeTimestamp();
        break;
    case ConvGroup::TinyInt:
        // The value travels as one character.
        var->setTypeText();
        var->setSqlLen(1);
        break;
    case ConvGroup::Bit:
        var->setTypeBoolean();
        break;
    // Binary, Guid and None keep the type the XSQLVAR already has.
    default:
        break;
    }
}

void OdbcConvert::setZeroColumn(DescRecord* to, int row)
{
    // The target offsets apply here too, so they must be set for the row in hand before the call.
    char* data = getAdressBindDataTo(static_cast<char*>(to->dataPtr));
    char* indicator = getAdressBindIndTo(static_cast<char*>(to->indicatorPtr));
    SQLLEN size;
    // The row is widened before 1 is added, so the 8-byte form cannot overflow. Row 0 gives
    // bookmark 1, row 41 gives 42.
    if (convGroup(to->conciseType) == ConvGroup::Bigint) {
        size = 8;
        if (data)
            frame::store<int64_t>(data, static_cast<int64_t>(row) + 1);
    } else {
        size = 4;
        if (data)
            frame::store<int32_t>(data, row + 1);
    }
    if (indicator)
        frame::storeIndicator(to, indicator, size);
}

// It has the signature of the other conversions, so it can be kept in fnConv, and the error is
// posted when the conversion is called.
int OdbcConvert::notYetImplemented(DescRecord*, DescRecord*)
{
    parentStmt->postError("07006", JString("Restricted data type attribute violation"));
    return -1;
}

// A warning, hence 1 and not -1: the piecewise readers return it after storing the length that
// tells the application how much there was.
int OdbcConvert::postTruncation()
{
    parentStmt->postError("01004", JString("Data truncated"));
    return 1;
}

// textToNumber returns this without storing, so the target keeps its former contents.
int OdbcConvert::postOutOfRange()
{
    parentStmt->postError("22003", JString("Numeric value out of range"));
    return -1;
}

// textToNumber comes here before reading any text when the scale is outside -18..18, for example
// 19.
int OdbcConvert::postInvalidScale()
{
    parentStmt->postError("HY104", JString("Invalid precision or scale value"));
    return -1;
}

// Unlike postTruncation, this makes the cut an error.
int OdbcConvert::postRightTruncation()
{
    parentStmt->postError("22001", JString("String data, right truncated"));
    return -1;
}

}  // namespace TessaleoLibrary
