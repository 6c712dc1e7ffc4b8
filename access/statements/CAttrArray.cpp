// The descriptor of an ARRAY column and the sizes derived from it.

#include "access/statements/CAttrArray.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "access/connection/CQmDll.h"
#include "access/connection/IscConnection.h"
#include "access/base/SQLError.h"
#include "access/statements/IscStatement.h"

namespace MorvexLibrary {

namespace {

// Adds to an int size without wrapping: sizes beyond INT_MAX stay at INT_MAX.
int saturated(long long value)
{
    return value > INT_MAX ? INT_MAX : (value < 0 ? 0 : static_cast<int>(value));
}

}  // namespace

CAttrArray::CAttrArray()
{
    clear();
}

void CAttrArray::clear()
{
    memset(&arrayDesc, 0, sizeof arrayDesc);
    dataBuffer = nullptr;
    dataSize = 0;
    elementCount = 0;
    elementSize = 0;
    elementType = 0;
    subType = 0;
    textLength = 0;
}

int CAttrArray::dimensions() const
{
    // A descriptor never holds more than its 16 bound pairs.
    int count = arrayDesc.array_desc_dimensions;
    return count < 0 ? 0 : (count > maxDimensions ? maxDimensions : count);
}

long long CAttrArray::wholeSliceBytes() const
{
    if (dimensions() == 0)
        return 0;
    // Each factor is below 2^17, so 16 of them and the element size fit a long double's range;
    // the result is held to LLONG_MAX.
    long double bytes = elementSize;
    for (int i = 0; i < dimensions(); ++i) {
        long long extent = static_cast<long long>(arrayDesc.array_desc_bounds[i].array_bound_upper) -
                           arrayDesc.array_desc_bounds[i].array_bound_lower + 1;
        bytes *= extent > 0 ? extent : 0;
    }
    return bytes > static_cast<long double>(LLONG_MAX) ? LLONG_MAX : static_cast<long long>(bytes);
}

void CAttrArray::loadAttributes(IscStatement* statement, const char* relationName,
                                const char* fieldName, int columnSubType)
{
    isc_tr_handle transaction = statement->startTransaction();
    CQmDll* dll = statement->clientLibrary();
    ISC_STATUS status[ISC_STATUS_LENGTH] = {};
    if (dll->isc_array_lookup_bounds()(status, statement->databaseHandlePointer(), &transaction,
                                        relationName ? relationName : "",
                                        fieldName ? fieldName : "", &arrayDesc)) {
        clear();
        statement->throwServerError(status);
    }

    subType = columnSubType;
    // A column that is not an array is described with its type and no dimensions: it has no
    // elements.
    long long count = dimensions() > 0 ? 1 : 0;
    for (int i = 0; i < dimensions(); ++i) {
        long long extent = static_cast<long long>(arrayDesc.array_desc_bounds[i].array_bound_upper) -
                           arrayDesc.array_desc_bounds[i].array_bound_lower + 1;
        count *= extent > 0 ? extent : 0;
        if (count > INT_MAX)
            count = INT_MAX;
    }
    elementCount = saturated(count);
    elementSize = arrayDesc.array_desc_length;
    elementType = arrayDesc.array_desc_dtype;
    long long text = static_cast<long long>(elementCount) + 1;

    switch (elementType) {
    case blr_text:
    case blr_text2:
        text += 2LL * elementCount;
        break;
    case blr_varying:
    case blr_varying2:
        elementSize += 2;
        text += 2LL * elementCount;
        break;
    case blr_cstring:
    case blr_cstring2:
        // The descriptor's length already holds the terminator: a slice of NUL-terminated text
        // has a stride of exactly that length.
        text += 2LL * elementCount;
        break;
    default:
        break;
    }
    text += static_cast<long long>(getPrecisionInternal()) * elementCount;
    textLength = saturated(text);
    dataSize = saturated(static_cast<long long>(elementSize) * elementCount);
    dataBuffer = nullptr;
}

int CAttrArray::getPrecisionInternal() const
{
    // The longest text of one element: the digits of the type's extreme value with its sign,
    // and a decimal point when the elements have a scale (the descriptor's, which a described
    // column has whatever sub-type its XSQLVAR shows).
    bool scaled = subType == 1 || subType == 2;
    int point = arrayDesc.array_desc_scale < 0 ? 1 : 0;
    switch (elementType) {
    case blr_short:
        return 6 + point;   // -32768
    case blr_long:
        return 11 + point;  // -2147483648
    case blr_quad:
    case blr_int64:
        return 20 + point;  // -9223372036854775808
    case blr_float:
        return 24;
    case blr_d_float:
    case blr_double:
        return scaled ? 15 : 53;
    case blr_sql_date:
        return 10;
    case blr_sql_time:
        return 13;
    case blr_timestamp:
        return 24;
    case blr_bool:
        return 5;  // false
    default:
        return arrayDesc.array_desc_length;
    }
}

JString CAttrArray::getQmSqlType() const
{
    char name[64];
    int scale = -arrayDesc.array_desc_scale;
    int length = arrayDesc.array_desc_length;
    auto exact = [&](int precision, const char* plain) {
        if (subType == 1)
            snprintf(name, sizeof name, "NUMERIC(%d,%d)", precision, scale);
        else if (subType == 2)
            snprintf(name, sizeof name, "DECIMAL(%d,%d)", precision, scale);
        else
            snprintf(name, sizeof name, "%s", plain);
    };
    switch (elementType) {
    case blr_short:
        exact(4, "SMALLINT");
        break;
    case blr_long:
        exact(9, "INTEGER");
        break;
    case blr_int64:
        exact(18, "BIGINT");
        break;
    case blr_d_float:
    case blr_double:
        exact(15, "DOUBLE PRECISION");
        break;
    case blr_quad:
        snprintf(name, sizeof name, "QUAD");
        break;
    case blr_float:
        snprintf(name, sizeof name, "FLOAT");
        break;
    case blr_sql_date:
        snprintf(name, sizeof name, "DATE");
        break;
    case blr_sql_time:
        snprintf(name, sizeof name, "TIME");
        break;
    case blr_text:
    case blr_text2:
        if (length == 1)
            snprintf(name, sizeof name, "%s",
                     subType == 1 ? "CHAR CHARACTER SET OCTETS" : "CHAR");
        else
            snprintf(name, sizeof name, "CHAR(%d)", length);
        break;
    case blr_bool:
        snprintf(name, sizeof name, "BOOLEAN");
        break;
    case blr_timestamp:
        snprintf(name, sizeof name, "TIMESTAMP");
        break;
    case blr_varying:
    case blr_varying2:
        snprintf(name, sizeof name, "VARCHAR(%d)", length);
        break;
    case blr_cstring:
    case blr_cstring2:
        snprintf(name, sizeof name, "CSTRING(%d)", length);
        break;
    default:
        snprintf(name, sizeof name, "*unknown type*");
        break;
    }

    std::string text(name);
    if (dimensions() == 0)
        return JString(text.c_str());
    text.push_back('[');
    for (int i = 0; i < dimensions(); ++i) {
        if (i > 0)
            text.push_back(',');
        text += std::to_string(arrayDesc.array_desc_bounds[i].array_bound_lower);
        text.push_back(':');
        text += std::to_string(arrayDesc.array_desc_bounds[i].array_bound_upper);
    }
    text.push_back(']');
    return JString(text.c_str());
}

}  // namespace MorvexLibrary
