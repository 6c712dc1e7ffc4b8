/*
 * Holds one tagged value in a union and converts it to whichever kind a getter asks for. The
 * setters empty the value first and then store payload and tag, so the tag tells which union
 * member is live and what has to be freed. Text reaches the numeric getters through parseNumber,
 * whose digits, sign and decimal count are then scaled to an integer or a double; date and time
 * text goes to the converters of those types. Narrow integer getters keep the low bits of a wider
 * result, and kinds that a getter does not handle end in notImplemented.
 */
#include "access/values/Value.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>

#include "access/values/BinaryBlob.h"
#include "access/values/FloatToString.h"
#include "access/base/SQLError.h"

namespace MorvexLibrary {

namespace {

// 10^19 is the largest power of ten that fits 64 unsigned bits, so indexes stop at 19 and callers
// must treat larger exponents separately.
constexpr uint64_t powersOfTen[20] = {1ULL,
                                      10ULL,
                                      100ULL,
                                      1000ULL,
                                      10000ULL,
                                      100000ULL,
                                      1000000ULL,
                                      10000000ULL,
                                      100000000ULL,
                                      1000000000ULL,
                                      10000000000ULL,
                                      100000000000ULL,
                                      1000000000000ULL,
                                      10000000000000ULL,
                                      100000000000000ULL,
                                      1000000000000000ULL,
                                      10000000000000000ULL,
                                      100000000000000000ULL,
                                      1000000000000000000ULL,
                                      10000000000000000000ULL};

// A scale outside the signed byte is pinned to its limit instead of wrapping to the other sign:
// 200 becomes 127, not -56.
signed char clampScale(int scale)
{
    return static_cast<signed char>(scale < SCHAR_MIN ? SCHAR_MIN
                                                      : (scale > SCHAR_MAX ? SCHAR_MAX : scale));
}

// The low bits of a two's-complement value, without signed overflow.
int64_t asSigned(uint64_t bits)
{
    return static_cast<int64_t>(bits);
}

// Passing through unsigned types keeps just the low bits, so 4294967297 gives 1; low8 and low16
// work the same way.
int32_t low32(int64_t value)
{
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}

char low8(int64_t value)
{
    return static_cast<char>(static_cast<unsigned char>(static_cast<uint64_t>(value)));
}

int16_t low16(int64_t value)
{
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(value)));
}

// The range is tested before the cast because converting an out-of-range double to an integer is
// undefined. As a double the upper constant rounds to 2^63, which is why the test is >= and not >.
int64_t truncateToQuad(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 9223372036854775807.0)
        return INT64_MAX;
    if (value <= -9223372036854775808.0)
        return INT64_MIN;
    return static_cast<int64_t>(value);
}

// Values beyond the float range become infinities, as casting them would be undefined. NaN fails
// both comparisons and passes through the cast.
float toFloat(double value)
{
    if (value > FLT_MAX)
        return HUGE_VALF;
    if (value < -FLT_MAX)
        return -HUGE_VALF;
    return static_cast<float>(value);
}

// value / 10^decimals in floating point, for any number of decimals.
double scaleDown(double value, int64_t decimals)
{
    // Dividing in steps of 10^300 keeps the divisor finite, since 10^309 no longer fits a double.
    // With 650 decimals two steps leave 50 for the final division; a value that has reached 0 ends
    // the loop early.
    while (decimals > 300 && value != 0) {
        value /= 1e300;
        decimals -= 300;
    }
    // Powers of ten up to 10^22 are exact in a double, so this path rounds once, in the division:
    // 12345 with 2 decimals gives the double nearest to 123.45.
    if (decimals <= 22 && decimals >= 0) {
        static const double exact[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                         1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
        return value / exact[decimals];
    }
    return value / pow(10.0, static_cast<double>(decimals));
}

// The length must not be negative. The array form of new matches the delete[] in clear.
char* newText(const char* text, int length)
{
    char* copy = new char[static_cast<size_t>(length) + 1];
    memcpy(copy, text, static_cast<size_t>(length));
    copy[length] = 0;
    return copy;
}

}  // namespace

// Result of the lenient text-to-number scan: |value| (wrapping at 64 bits as the signed
// accumulator would), its sign and the digits after the point.
struct Value::ParsedNumber {
    uint64_t magnitude = 0;
    bool negative = false;
    int64_t decimals = 0;
    bool overflow = false;  // the magnitude left the signed 64-bit range
    double approximate = 0; // the digits as a double, for the floating getters

    // The 64-bit value, wrapped.
    int64_t value() const { return asSigned(negative ? 0 - magnitude : magnitude); }

    // value * 10^exponent truncated toward zero, wrapping at 64 bits.
    int64_t scaled(int64_t exponent) const
    {
        // Works on the unsigned magnitude and applies the sign last, so division drops digits
        // toward zero: "-12.75" is held as 1275 with 2 decimals, and an exponent of -2 gives 12,
        // then -12.
        uint64_t result = magnitude;
        if (exponent >= 0) {
            // 10^64 is a multiple of 2^64: from there on every wrapped product is 0.
            if (exponent >= 64)
                result = 0;
            for (int64_t i = 0; i < exponent && result != 0; ++i)
                result *= 10;
        } else {
            // Dividing by 10^20 or more leaves 0 for any 64-bit magnitude, and the test also keeps
            // the index inside the table.
            result = -exponent >= 20 ? 0 : result / powersOfTen[-exponent];
        }
        return asSigned(negative ? 0 - result : result);
    }

    int64_t quotient() const { return scaled(-decimals); }

    double floating() const
    {
        // Once the digits have left the signed 64-bit range the magnitude may have wrapped, so the
        // separately accumulated double replaces it.
        double digits = overflow ? approximate : static_cast<double>(magnitude);
        double result = scaleDown(digits, decimals);
        return negative ? -result : result;
    }
};

Value::Value() : type(Null), copyFlag(0), scale(0), data{}, length(0)
{
}

Value::~Value()
{
    clear();
}

// Declared noreturn, which lets the getters end their default branches with this call and no
// return value.
void Value::notImplemented()
{
    throw SQLError(NOT_IMPLEMENTED, "conversion is not implemented");
}

// The tag and copy flag must still describe the old payload here, because they decide between
// delete[], release and nothing. Resetting them afterwards makes a repeated call harmless, as a
// null value has nothing to free.
void Value::clear()
{
    if (type == String && copyFlag && data.string)
        delete[] data.string;
    else if (type == BlobPtr && data.blob)
        data.blob->release();
    type = Null;
    copyFlag = 0;
    scale = 0;
    data.quad = 0;
    length = 0;
}

void Value::setNull()
{
    clear();
}

// As in the other setters, clear comes before the union is written; storing first would overwrite
// the pointer to an owned text or held blob.
void Value::setValue(short value, int valueScale)
{
    clear();
    type = Short;
    data.smallInt = value;
    scale = clampScale(valueScale);
}

void Value::setValue(int value, int valueScale)
{
    clear();
    type = Long;
    data.integer = value;
    scale = clampScale(valueScale);
}

// The width of long differs between platforms, so it is stored as Quad on all of them.
void Value::setValue(long value, int valueScale)
{
    setValue(static_cast<long long>(value), valueScale);
}

void Value::setValue(long long value, int valueScale)
{
    clear();
    type = Quad;
    data.quad = value;
    scale = clampScale(valueScale);
}

void Value::setValue(float value)
{
    clear();
    type = Float;
    data.flt = value;
}

void Value::setValue(double value)
{
    clear();
    type = Double;
    data.dbl = value;
}

void Value::setValue(DateTime value)
{
    clear();
    type = Date;
    data.date = value;
}

void Value::setValue(SqlTime value)
{
    clear();
    type = TimeType;
    data.time = value;
}

void Value::setValue(TimeStamp value)
{
    clear();
    type = Timestamp;
    data.timestamp = value;
}

void Value::setValue(Blob* blob)
{
    if (blob)
        blob->addRef();  // first, in case the value held this blob already
    clear();
    // A null blob stops here, after the old payload has been released, and leaves the value null.
    if (!blob)
        return;
    type = BlobPtr;
    data.blob = blob;
}

void Value::setString(const char* text, bool copy)
{
    // The length is stored in 32 bits, so a longer text is cut at INT32_MAX bytes instead of
    // wrapping to a negative length.
    size_t textLength = text ? strlen(text) : 0;
    setString(textLength > static_cast<size_t>(INT32_MAX) ? INT32_MAX
                                                          : static_cast<int>(textLength),
              text, copy);
}

void Value::setString(int textLength, const char* text, bool copy)
{
    if (textLength < 0)
        textLength = 0;
    // A text inside this value's own owned text is copied before that one is freed.
    if (text && type == String && copyFlag && text >= data.string &&
        text <= data.string + length)
        copy = true;
    // The copy is made before clear because the source may lie in the text about to be freed. If
    // the allocation throws, the old value is still intact.
    char* owned = (text && copy) ? newText(text, textLength) : nullptr;
    clear();
    if (!text)
        return;
    type = String;
    length = textLength;
    copyFlag = copy ? 1 : 0;
    // The const_cast only fits the pointer into the union; copyFlag 0 keeps clear from freeing a
    // referenced text and convertStringData from rewriting it.
    data.string = copy ? owned : const_cast<char*>(text);
}

const char* Value::getString()
{
    switch (type) {
    case Null:
        return "";
    case String:
    case Char:
        return data.string;
    default:
        notImplemented();
    }
}

int Value::formatScaled(int64_t v, int s, char* buffer)
{
    // Zero is handled first because the digit loop below would produce no digits for it; the scale
    // has no influence, so there is no "0.00".
    if (v == 0) {
        memcpy(buffer, "0", 2);
        return 1;
    }
    if (s < -18) {
        memcpy(buffer, "***", 4);
        return 3;
    }
    int decimals = s < 0 ? -s : 0;
    // Negating in unsigned arithmetic also works for INT64_MIN, whose magnitude 2^63 has no signed
    // 64-bit counterpart.
    uint64_t magnitude = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    char reversed[24];
    int count = 0;
    for (; magnitude != 0; magnitude /= 10)
        reversed[count++] = static_cast<char>('0' + magnitude % 10);
    // Padding guarantees a digit for every decimal place. For v = 5 and s = -3 the reversed digits
    // become "500" and the output is ".005"; for v = -12345 and s = -2 no padding is needed and
    // the output is "-123.45".
    while (count < decimals)
        reversed[count++] = '0';
    char* out = buffer;
    if (v < 0)
        *out++ = '-';
    for (int i = count - 1; i >= 0; --i) {
        if (i == decimals - 1)
            *out++ = '.';
        *out++ = reversed[i];
    }
    *out = 0;
    return static_cast<int>(out - buffer);
}

// The first switch returns the kinds that need no rendering and rejects unsupported ones, so those
// paths never touch *result. On the remaining path *result must be null or an array from new[],
// because it is passed to delete[].
char* Value::getString(char** result)
{
    switch (type) {
    case Null:
        return const_cast<char*>("");
    case String:
    case Char:
        return data.string;
    case Short:
    case Long:
    case Quad:
    case Float:
    case Double:
    case Date:
    case TimeType:
    case Timestamp:
    case BlobPtr:
        break;
    // Varchar and Boolean end up here.
    default:
        notImplemented();
    }
    // Checked only now, so that null and plain text values can be read without a result pointer.
    if (!result) {
        if (type == BlobPtr)
            throw SQLError(NULL_POINTER, "NULL-Pointer in Value::getString, case BlobPtr:");
        throw SQLError(NULL_POINTER, "NULL-Pointer in Value::getString");
    }

    char* text = nullptr;
    if (type == BlobPtr) {
        Blob* blob = data.blob;
        // The cast gives null for a Blob of another class; such a blob is measured and read
        // through the Blob interface alone.
        BinaryBlob* stream = dynamic_cast<BinaryBlob*>(blob);
        // An array reads as its text form, whose length is the stream's, not the elements'.
        int bytes = blob->isArray() && stream ? stream->getLength() : blob->length();
        if (bytes < 0)
            bytes = 0;
        if (blob->isBlob()) {
            // Each byte takes two hexadecimal characters, plus one for the terminator, which is
            // placed by the count actually delivered: 3 bytes need 7 characters.
            text = new char[2 * static_cast<size_t>(bytes) + 1];
            int count = blob->getHexString(0, bytes, text);
            text[2 * static_cast<size_t>(count)] = 0;
        } else {
            text = new char[static_cast<size_t>(bytes) + 1];
            int count = (blob->isClob() || !stream) ? blob->getBytes(0, bytes, text)
                                                    : stream->getSegment(0, bytes, text);
            text[count] = 0;
        }
    } else {
        // The longest integer text takes 22 bytes: 19 digits, a sign, a point and the terminator.
        const int size = 64;
        text = new char[size];
        switch (type) {
        case Short:
            formatScaled(data.smallInt, scale, text);
            break;
        case Long:
            formatScaled(data.integer, scale, text);
            break;
        case Quad:
            formatScaled(data.quad, scale, text);
            break;
        case Float:
            ConvertFloatToString<char>(data.flt, text, size, nullptr, 7, '.');
            break;
        case Double:
            ConvertFloatToString<char>(data.dbl, text, size, nullptr, 15, '.');
            break;
        case Date:
            data.date.getString("%Y-%m-%d", size, text);
            break;
        case TimeType:
            data.time.getString("%H:%M:%S", size, text);
            break;
        // Only Timestamp can arrive here, as the first switch and the blob branch have dealt with
        // the other kinds.
        default:
            data.timestamp.getTimeString(size, text);
            break;
        }
    }
    // The previous array is freed only once the new text is complete, so a conversion that throws
    // leaves *result valid. A null pointer is fine for delete[].
    delete[] *result;
    *result = text;
    return text;
}

// Gathers digits into one integer and counts those after the point, so "1,234.50" gives magnitude
// 123450 with 2 decimals. Blanks, plus signs and commas are skipped wherever they occur, and a
// minus anywhere makes the number negative, so "5-" is -5. Empty or null text gives 0; other
// characters, including an exponent's "e", throw.
Value::ParsedNumber Value::parseNumber() const
{
    ParsedNumber number;
    bool point = false;
    const char* text = data.string;
    const int textLength = text ? length : 0;
    for (int i = 0; i < textLength; ++i) {
        char c = text[i];
        if (c >= '0' && c <= '9') {
            unsigned digit = static_cast<unsigned>(c - '0');
            // The test runs before the multiplication, which could wrap and hide the overflow.
            // With magnitude 922337203685477580 a digit 7 still fits and gives INT64_MAX, while an
            // 8 sets the flag.
            if (number.magnitude > (static_cast<uint64_t>(INT64_MAX) - digit) / 10)
                number.overflow = true;
            number.magnitude = number.magnitude * 10 + digit;
            number.approximate = number.approximate * 10 + digit;
            if (point)
                ++number.decimals;
        } else if (c == ' ' || c == '\t' || c == '\n' || c == '+' || c == ',') {
            continue;
        } else if (c == '-') {
            number.negative = true;
        } else if (c == '.') {
            point = true;
        } else {
            // The message stops at an embedded NUL, and the bound keeps the search inside text
            // that has no terminator.
            int shown = static_cast<int>(strnlen(text, static_cast<size_t>(textLength)));
            throw SQLError(CONVERSION_ERROR, "error converting to numeric from '%.*s'", shown,
                           text);
        }
    }
    return number;
}

// The scale argument is ignored. Larger numbers wrap to their low 8 bits, so a Long of 300 gives
// 44.
char Value::getByte(int)
{
    switch (type) {
    case Null:
        return 0;
    case Short:
        return low8(data.smallInt);
    case Long:
        return low8(data.integer);
    default:
        return low8(getQuad(0));
    }
}

// Text loses its fraction first and is then cut to 16 bits: "70000.9" becomes 70000 and then 4464.
short Value::getShort(int)
{
    switch (type) {
    case Null:
        return 0;
    case Short:
        return data.smallInt;
    case Long:
        return low16(data.integer);
    case String:
    case Char:
    case Varchar:
        return low16(parseNumber().quotient());
    default:
        return low16(getQuad(0));
    }
}

int Value::getLong(int)
{
    switch (type) {
    case Null:
        return 0;
    case String:
    case Char:
    case Varchar:
        return low32(parseNumber().quotient());
    case Short:
        return data.smallInt;
    case Long:
        return data.integer;
    case Quad:
        return low32(data.quad);
    default:
        notImplemented();
    }
}

// An integer kind returns its raw number, so a Short 1250 with scale -2 gives 1250 and the caller
// has to apply the scale.
int64_t Value::getQuad(int quadScale)
{
    switch (type) {
    case Null:
        return 0;
    case Short:
        return data.smallInt;
    case Long:
        return data.integer;
    case Quad:
        return data.quad;
    case Float:
        return truncateToQuad(data.flt);
    case Double:
        return truncateToQuad(data.dbl);
    case String:
    case Char:
    case Varchar: {
        ParsedNumber number = parseNumber();
        // The requested scale and the text's own decimals combine into one exponent, so digits are
        // dropped only once. "12.345" with quadScale -2 gives 2 - 3 = -1, and 12345 / 10 = 1234.
        // Widening before the negation avoids int overflow.
        return number.scaled(-static_cast<int64_t>(quadScale) - number.decimals);
    }
    default:
        notImplemented();
    }
}

bool Value::getBoolean()
{
    switch (type) {
    case Null:
        return false;
    case String:
    case Char:
    case Varchar:
        // Looking at the digits before any scaling makes "0.5" true, where its integer quotient
        // would be 0.
        return parseNumber().magnitude != 0;
    case Short:
        return data.smallInt != 0;
    case Long:
        return data.integer != 0;
    default:
        return getQuad(0) != 0;
    }
}

// A stored float is returned untouched; the other kinds go through getDouble and are then narrowed
// with toFloat.
float Value::getFloat()
{
    switch (type) {
    case Float:
        return data.flt;
    default:
        return toFloat(getDouble());
    }
}

double Value::getDouble()
{
    switch (type) {
    case Null:
        return 0;
    case String:
    case Char:
    case Varchar:
        return parseNumber().floating();
    case Float:
        return data.flt;
    case Double:
        return data.dbl;
    case Date:
        // A date converts to its plain day number.
        return data.date.date;
    case Short:
    case Long:
    case Quad:
        return static_cast<double>(getQuad(0));
    default:
        notImplemented();
    }
}

// Null and time-only values both give day 0, so a caller that must tell them from a real date has
// to look at the type. A Long is taken as a day number, and a timestamp loses its time of day.
DateTime Value::getDate()
{
    switch (type) {
    case Null:
    case TimeType:
        return DateTime{0};
    case String:
    case Char:
    case Varchar:
        return DateTime::convert(data.string, length);
    case Long:
        return DateTime{data.integer};
    case Date:
        return data.date;
    case Timestamp:
        return DateTime{data.timestamp.date};
    default:
        notImplemented();
    }
}

SqlTime Value::getTime()
{
    switch (type) {
    case Null:
        return SqlTime{0};
    case String:
    case Char:
    case Varchar:
        return SqlTime::convert(data.string, length);
    case Long:
        // The integer is taken unchanged as the stored time, in 1/10000 second.
        return SqlTime{data.integer};
    case TimeType:
        return data.time;
    default:
        notImplemented();
    }
}

// A missing half is filled with 0: a date gets midnight, a time gets day 0.
TimeStamp Value::getTimestamp()
{
    switch (type) {
    case Null:
        return TimeStamp{0, 0};
    case String:
    case Char:
    case Varchar:
        return TimeStamp::convert(data.string, length);
    case Date:
        return TimeStamp{data.date.date, 0};
    case TimeType:
        return TimeStamp{0, data.time.time};
    case Timestamp:
        return data.timestamp;
    default:
        notImplemented();
    }
}

Blob* Value::getBlob()
{
    switch (type) {
    case Null:
        return new BinaryBlob();
    case String:
    case Char:
    case Varchar: {
        BinaryBlob* blob = new BinaryBlob();
        blob->blobType = BinaryBlob::textBlob;
        // The false selects reference mode, so the blob reads this value's own bytes. The value
        // must keep its text unchanged and unfreed for as long as the blob is read.
        blob->putSegment(length, data.string, false);
        return blob;
    }
    case BlobPtr:
        // The extra reference belongs to the caller, whose release then leaves the value's own
        // reference in place.
        data.blob->addRef();
        return data.blob;
    default:
        notImplemented();
    }
}

void Value::convertStringData()
{
    // Only an owned copy is rewritten: a referenced text belongs to the application.
    if (type != String || !copyFlag || !data.string)
        return;
    char* text = data.string;
    int i = 0;
    while (i < length && text[i] == ' ')
        ++i;
    // Text whose first non-blank character is not a brace stays as it is, leading blanks included.
    if (i >= length || text[i] != '{')
        return;
    const char* quote = static_cast<const char*>(memchr(text + i, '\'', length - i));
    if (!quote)
        return;
    // In "{d '2007-11-05'}" the opening quote is at 3 and the closing one at 14, so start is 4 and
    // 10 bytes are kept. Without a closing quote everything up to the end of the text is kept.
    int start = static_cast<int>(quote - text) + 1;
    const char* close = static_cast<const char*>(memchr(text + start, '\'', length - start));
    int end = close ? static_cast<int>(close - text) : length;
    // Source and target overlap, hence memmove. The literal moves to the front of the same array,
    // so the pointer that clear deletes stays valid, and the shorter text leaves room for its
    // terminator.
    memmove(text, text + start, static_cast<size_t>(end - start));
    length = end - start;
    text[length] = 0;
}

}  // namespace MorvexLibrary
