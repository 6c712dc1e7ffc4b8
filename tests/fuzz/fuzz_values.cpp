// Arbitrary bytes as date text, as numeric text of a Value, and as a double for the decimal text
// builder. Conversion errors are thrown as SQLError and are expected; anything else (a crash, an
// overrun, undefined behaviour) is a fault.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "access/Blob.h"
#include "access/values/FloatToString.h"
#include "access/base/SQLError.h"
#include "access/values/Stream.h"
#include "access/values/Value.h"

using namespace MorvexLibrary;

namespace {

template <typename Call>
void guarded(Call call)
{
    try {
        call();
    } catch (const SQLException&) {
    }
}

void numbersOf(const char* text, int length, int scale)
{
    Value value;
    value.setString(length, text, false);
    guarded([&] { value.getDouble(); });
    guarded([&] { value.getFloat(); });
    guarded([&] { value.getQuad(scale); });
    guarded([&] { value.getQuad(0); });
    guarded([&] { value.getLong(); });
    guarded([&] { value.getShort(); });
    guarded([&] { value.getByte(); });
    guarded([&] { value.getBoolean(); });
    guarded([&] { value.getDate(); });
    guarded([&] {
        Blob* blob = value.getBlob();
        blob->release();
    });

    Value owned;
    owned.setString(length, text, true);
    owned.convertStringData();
    guarded([&] { owned.getDouble(); });
}

template <typename TypeChar>
void floatText(double number, int room, int precision)
{
    TypeChar buffer[48];
    int count = -1;
    ConvertFloatToString<TypeChar> text(number, buffer, room, &count, precision, '.');
    if (count < 0 || (room > 0 && (count > room - 1 || buffer[count] != 0)) ||
        (room <= 0 && count != 0))
        abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    const char* text = reinterpret_cast<const char*>(data);
    const int length = static_cast<int>(size);

    // The bytes exactly as given: no terminator after them.
    guarded([&] { DateTime::convert(text, length); });
    numbersOf(text, length, size > 0 ? static_cast<int8_t>(data[0]) : 0);

    if (size >= 10) {
        double number;
        memcpy(&number, data, sizeof(number));
        int room = data[8] % 48;
        int precision = static_cast<int8_t>(data[9]);
        floatText<char>(number, room, precision);
        floatText<SQLWCHAR>(number, room, precision);
    }

    std::vector<char> hex(text, text + size);
    Stream stream;
    stream.convStrHexToBinary(hex.data(), length);
    return 0;
}
