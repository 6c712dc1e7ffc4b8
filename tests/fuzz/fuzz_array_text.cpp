// Arbitrary text through the array text form. The first bytes choose the element type, its
// length, the number of elements and the scale; the rest is the text. The elements are held in
// an exactly sized heap block, so that a write past them shows. A crash, an exception other than
// SQLException, or a parsed array whose printed text does not parse back to the same bytes is a
// fault.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "access/base/SQLError.h"
#include "access/connection/IscApi.h"
#include "access/statements/ArrayText.h"
#include "access/statements/CAttrArray.h"

using namespace MorvexLibrary;

namespace {

const int types[] = {blr_short, blr_long,      blr_quad,     blr_int64, blr_float,   blr_double,
                     blr_d_float, blr_bool,    blr_sql_date, blr_sql_time, blr_timestamp,
                     blr_text,  blr_text2,     blr_varying,  blr_varying2, blr_cstring, blr_cstring2};

int fixedLength(int type)
{
    switch (type) {
    case blr_short: return 2;
    case blr_long:
    case blr_float:
    case blr_sql_date:
    case blr_sql_time: return 4;
    case blr_bool: return 1;
    default: return 8;
    }
}

bool isText(int type)
{
    return type == blr_text || type == blr_text2 || type == blr_varying || type == blr_varying2 ||
           type == blr_cstring || type == blr_cstring2;
}

// Parses into an exactly sized block; false when the text is refused.
bool parse(const CAttrArray& array, const char* text, size_t length, std::vector<char>& out)
{
    char* data = static_cast<char*>(malloc(static_cast<size_t>(array.dataSize > 0 ? array.dataSize : 1)));
    try {
        arrayTextToElements(array, text, static_cast<int>(length), data);
    } catch (SQLException&) {
        free(data);
        return false;
    }
    out.assign(data, data + array.dataSize);
    free(data);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4 || size > 4096)
        return 0;
    int type = types[data[0] % (sizeof types / sizeof types[0])];
    int length = isText(type) ? 1 + data[1] % 12 : fixedLength(type);
    int count = data[2] % 9;
    int scale = type == blr_short || type == blr_long || type == blr_int64 || type == blr_quad
                    ? -static_cast<int>(data[3] % 20)
                    : 0;
    CAttrArray array;
    array.arrayDesc.array_desc_dtype = static_cast<ISC_UCHAR>(type);
    array.arrayDesc.array_desc_length = static_cast<ISC_USHORT>(length);
    array.arrayDesc.array_desc_scale = static_cast<ISC_SCHAR>(scale);
    array.arrayDesc.array_desc_dimensions = 1;
    array.arrayDesc.array_desc_bounds[0] = {1, static_cast<ISC_SHORT>(count)};
    array.elementType = type;
    array.elementCount = count;
    array.elementSize = length + (type == blr_varying || type == blr_varying2 ? 2 : 0);
    array.dataSize = array.elementSize * count;

    // The text in a block of its own size, not terminated.
    size_t textLength = size - 4;
    char* text = static_cast<char*>(malloc(textLength ? textLength : 1));
    memcpy(text, data + 4, textLength);
    std::vector<char> first;
    if (parse(array, text, textLength, first)) {
        std::string printed = arrayElementsToText(array, first.data());
        if (static_cast<long long>(printed.size()) > arrayTextBound(array))
            abort();
        std::vector<char> second;
        if (!parse(array, printed.data(), printed.size(), second) || second != first)
            abort();
    }
    free(text);
    return 0;
}
