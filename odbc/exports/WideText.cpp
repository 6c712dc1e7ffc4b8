#include "odbc/exports/WideText.h"

#include <algorithm>
#include <cstring>

#include "odbc/handles/OdbcConnection.h"
#include "odbc/handles/OdbcObject.h"

namespace TessaleoLibrary {

namespace {

// Narrow bytes offered to a first call per unit of the application's buffer: enough for the
// UTF-8 form of any text that fits in it, so a second call is rare. The first offer is held to
// a few kilobytes whatever the buffer; a longer text costs the second call.
constexpr long bytesPerUnit = 4;
constexpr long firstOfferUnits = 4096;
constexpr int smallestOffer = 64;

bool isHighSurrogate(SQLWCHAR unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

}  // namespace

TextConverters connectionConverters(const OdbcConnection* connection)
{
    if (!connection)
        return platformConverters();
    return {connection->wcsToMbs, connection->mbsToWcs};
}

TextConverters platformConverters()
{
    // The converters a connection has before it names its character set.
    static const TextConverters platform = [] {
        OdbcConnection unconnected(nullptr);
        return connectionConverters(&unconnected);
    }();
    return platform;
}

int wideLength(const SQLWCHAR* text)
{
    int length = 0;
    if (text)
        while (text[length])
            ++length;
    return length;
}

WideArgument::WideArgument(const TextConverters& converters, const SQLWCHAR* text, int length,
                           bool lengthInBytes)
{
    if (length < 0 && length != SQL_NTS) {
        refused = "HY090";
        return;
    }
    if (!text)
        return;
    int units = 0;
    if (length == SQL_NTS) {
        units = wideLength(text);
    } else {
        int limit = lengthInBytes ? length / 2 : length;
        while (units < limit && text[units])
            ++units;
    }
    // The converters read up to a 0 unit.
    std::vector<SQLWCHAR> source(text, text + units);
    source.push_back(0);
    int size = converters.toNarrow(nullptr, source.data(), 0);
    if (size < 0)
        size = 0;
    narrow.assign(static_cast<size_t>(size) + 2, 0);
    bytes = units ? converters.toNarrow(narrow.data(), source.data(), static_cast<unsigned>(size))
                  : 0;
    if (bytes < 0 || bytes > size)
        bytes = 0;
    narrow[static_cast<size_t>(bytes)] = 0;

    // The converters end at the first character they cannot convert: the text converted whole
    // only when its narrow form gives back every unit.
    std::vector<SQLWCHAR> back(2 * static_cast<size_t>(bytes) + 2, 0);
    int backUnits = bytes ? converters.toWide(back.data(), narrow.data(),
                                              static_cast<unsigned>(bytes))
                          : 0;
    if (backUnits != units ||
        !std::equal(source.begin(), source.begin() + units, back.begin()))
        refused = "22018";
}

SQLCHAR* WideArgument::text()
{
    return narrow.empty() ? nullptr : reinterpret_cast<SQLCHAR*>(narrow.data());
}

const char* refusalOf(std::initializer_list<const WideArgument*> arguments)
{
    for (const WideArgument* argument : arguments)
        if (argument->refusal())
            return argument->refusal();
    return nullptr;
}

SQLRETURN refuseCall(OdbcObject& handle, const char* state)
{
    handle.clearErrors();
    const char* text = std::strcmp(state, "HY090") == 0
                           ? "Invalid string or buffer length"
                           : "Invalid character value for the character set";
    return handle.sqlReturn(SQL_ERROR, state, text);
}

WideOutput::WideOutput(SQLWCHAR* buffer, int bufferLength, bool lengthInBytes)
    : lengthInBytes(lengthInBytes), buffer(buffer), capacity(0)
{
    if (buffer && bufferLength > 0)
        capacity = lengthInBytes ? bufferLength / 2 : bufferLength;
    long offer = std::min(capacity, firstOfferUnits) * bytesPerUnit + 1;
    reserve(static_cast<int>(std::max<long>(offer, smallestOffer)));
}

void WideOutput::reserve(int bytes)
{
    if (bytes < 0)
        bytes = 0;
    roomBytes = bytes < INT_MAX - 1 ? bytes + 1 : INT_MAX - 1;
    narrowText.assign(static_cast<size_t>(roomBytes) + 1, 0);
}

long WideOutput::convert(const TextConverters& converters, int narrowBytes, bool* fitted)
{
    // A converter gives at most one unit per byte (a surrogate pair takes four bytes); the room
    // is twice that all the same.
    std::vector<SQLWCHAR> wide(2 * static_cast<size_t>(narrowBytes) + 2, 0);
    long units = narrowBytes > 0 ? converters.toWide(wide.data(), narrowText.data(),
                                                     static_cast<unsigned>(narrowBytes))
                                 : 0;
    if (units < 0 || units > 2 * static_cast<long>(narrowBytes))
        units = 0;
    *fitted = true;
    if (!buffer)
        return units;
    if (units < capacity) {
        std::copy(wide.begin(), wide.begin() + units, buffer);
        buffer[units] = 0;
        return units;
    }
    *fitted = false;
    if (capacity > 0) {
        long kept = capacity - 1;
        // The high half of a pair whose low half does not fit goes too.
        if (kept > 0 && isHighSurrogate(wide[static_cast<size_t>(kept - 1)]))
            --kept;
        std::copy(wide.begin(), wide.begin() + kept, buffer);
        buffer[kept] = 0;
    }
    return units;
}

void WideState::finish()
{
    if (!buffer || !state[0])
        return;
    for (int n = 0; n < 5; ++n)
        buffer[n] = state[n];
    buffer[5] = 0;
}

SQLRETURN wideTruncation(OdbcObject* handle, SQLRETURN answer)
{
    if (answer != SQL_SUCCESS && answer != SQL_SUCCESS_WITH_INFO && answer != SQL_NEED_DATA)
        return answer;
    if (handle)
        handle->postError("01004", JString("String data, right truncated"));
    return answer == SQL_SUCCESS ? SQL_SUCCESS_WITH_INFO : answer;
}

}  // namespace TessaleoLibrary
