// Arbitrary bytes as the text of parameters and of server text read into numbers: the number
// literal scanner with every target, date and time text for the server, the first element of an
// array literal, hexadecimal blob text and character boundaries. The input is copied into a
// buffer of exactly its size, so that any read past the given length is an overrun; results
// must lie inside the text.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "odbc/convert/ParameterText.h"
#include "odbc/convert/TextToNumber.h"

using namespace TessaleoLibrary;

namespace {

template <typename T>
void number(const char* text, size_t length, int scale)
{
    T value{};
    readNumberText(text, length, scale, value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<char> bytes(data, data + size);
    const char* text = bytes.data();
    int scale = size ? static_cast<int>(data[0] % 41) - 20 : 0;

    number<int8_t>(text, size, 0);
    number<uint8_t>(text, size, scale);
    number<int16_t>(text, size, 0);
    number<uint16_t>(text, size, scale);
    number<int32_t>(text, size, scale);
    number<uint32_t>(text, size, 0);
    number<int64_t>(text, size, scale);
    number<uint64_t>(text, size, 0);
    number<float>(text, size, scale);
    number<double>(text, size, scale);

    const char* start = nullptr;
    size_t length = 0;
    serverDateTimeText(text, size, start, length);
    if (size && (start < text || start + length > text + size))
        abort();

    size_t capacity = size ? data[size - 1] % 16 : 0;
    std::vector<char> element(capacity);
    size_t whole = firstArrayElement(text, size, capacity ? element.data() : nullptr, capacity);
    if (whole > size)
        abort();

    std::vector<unsigned char> decoded(size / 2 + 1);
    decodeHexText(text, size, decoded.data());

    for (int multiple : {1, 3, 4})
        if (characterBoundary(text, size, multiple) > size)
            abort();
    return 0;
}
