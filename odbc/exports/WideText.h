#pragma once

// Wide text at the C interface. The wide entry points take and give text in 2-byte SQLWCHAR
// units (UTF-16; a character above U+FFFF is a surrogate pair) and call the same handle methods
// as their ANSI twins, which only ever see narrow text:
// - WideArgument converts one text argument into narrow text before the call;
// - WideResult gives the handle method a narrow buffer and, after the call, writes the wide form
//   of what the method wrote into the application's buffer, with its length;
// - callWithResults runs the method and converts its results.
//
// A wide result is never cut short of the application's buffer by a narrow byte count: the
// handle method always receives room for its whole narrow text (a method whose text did not fit
// runs once more with room for it), so the length reported is always that of the whole wide
// text, in the unit of the function (characters or bytes), and the part written is all that the
// application's buffer holds, ended by a 0 unit.

#include <sql.h>
#include <sqlext.h>

#include <climits>
#include <initializer_list>
#include <limits>
#include <vector>

#include "access/connection/Charsets.h"

namespace TessaleoLibrary {

class OdbcConnection;
class OdbcObject;

// The converters between wide text and the narrow text of one call.
struct TextConverters {
    MorvexLibrary::WcsToMbsFunction toNarrow;
    MorvexLibrary::MbsToWcsFunction toWide;
};

// The converters of text exchanged with the server: the connection's character set once it is
// connected (its defaults before).
TextConverters connectionConverters(const OdbcConnection* connection);
// The converters of the platform's own text, those of a connection before it names its
// character set: connection strings, data-source names and the settings they give (database
// path, user), whatever the connection's character set. Settings come in through these and go
// back out through them, so they round-trip on every connection.
TextConverters platformConverters();

// Units before the first 0 unit.
int wideLength(const SQLWCHAR* text);

// One wide text argument as narrow text. Ownership: the object owns the narrow copy, which lives
// until the object goes (after the handle method's call).
class WideArgument {
public:
    // `length` counts units (bytes when `lengthInBytes`; an odd byte is not taken), or is
    // SQL_NTS. The text ends at its first 0 unit in any case. Nothing is read before the length
    // is checked.
    WideArgument(const TextConverters& converters, const SQLWCHAR* text, int length,
                 bool lengthInBytes = false);

    // Null when the argument converted whole. Else the SQLSTATE that refuses the call: "HY090"
    // for a negative length other than SQL_NTS; "22018" for a text holding a character that the
    // character set cannot show, or a lone surrogate (converted, it would reach the handle cut
    // short at that character, a different text from the one given).
    const char* refusal() const { return refused; }
    // The terminated narrow text; null for a null argument.
    SQLCHAR* text();
    // Its length in bytes (0 for a null argument).
    int length() const { return bytes; }

private:
    std::vector<char> narrow;
    int bytes = 0;
    const char* refused = nullptr;
};

// The first refusal among the arguments, or null.
const char* refusalOf(std::initializer_list<const WideArgument*> arguments);
// Answers a refused call on the handle: the handle's records replaced by one of `state`.
SQLRETURN refuseCall(OdbcObject& handle, const char* state);

// The untyped part of a wide result.
class WideOutput {
public:
    // The narrow buffer the handle method writes into, and its room in bytes (the buffer length
    // the method is given: at most room - 1 bytes of text and a terminator).
    SQLCHAR* narrow() { return reinterpret_cast<SQLCHAR*>(narrowText.data()); }
    int room() const { return roomBytes; }
    // Room for a narrow text of `bytes` bytes and its terminator.
    void reserve(int bytes);

protected:
    // `bufferLength` counts bytes when `lengthInBytes`, else units; a negative one holds nothing.
    WideOutput(SQLWCHAR* buffer, int bufferLength, bool lengthInBytes);
    // Converts the narrow text (at most `narrowBytes` bytes) and writes what fits of it into the
    // application's buffer, ended by a 0 unit, never parting a surrogate pair. Returns the
    // length of the whole wide text in units; `fitted` tells whether all of it was written
    // (a null buffer receives nothing and is no truncation).
    long convert(const TextConverters& converters, int narrowBytes, bool* fitted);

    bool lengthInBytes;

private:
    SQLWCHAR* buffer;
    long capacity;  // units the application's buffer holds
    int roomBytes = 0;
    std::vector<char> narrowText;  // room + 1 bytes, zero-filled
};

// A wide text result whose length cell has the width of T (SQLSMALLINT or SQLINTEGER).
template <typename T>
class WideResult : public WideOutput {
public:
    // `textBytes`: the longest narrow text the first call may write, when the caller knows it
    // (room derived from the buffer otherwise).
    WideResult(SQLWCHAR* buffer, int bufferLength, T* lengthOut, bool lengthInBytes,
               int textBytes = 0)
        : WideOutput(buffer, bufferLength, lengthInBytes), lengthOut(lengthOut)
    {
        if (textBytes >= room())
            reserve(textBytes);
    }

    // The handle method's length cell: the narrow length it reports.
    T* lengthCell() { return &narrowLength; }
    // The handle method reported its text (a method that wrote nothing leaves the application's
    // buffer and length cell as they were).
    bool written() const { return narrowLength != unwritten; }
    // Its text was longer than the room given.
    bool cut() const { return written() && narrowLength >= room(); }
    // Room for the whole text for another call; the cell is made unwritten again.
    void enlarge()
    {
        if (cut())
            reserve(narrowLength);
        narrowLength = unwritten;
    }
    // Writes the wide result and its length; true when the whole text fitted (or there was
    // nothing to write).
    bool finish(const TextConverters& converters)
    {
        if (!written())
            return true;
        int bytes = narrowLength < 0 ? 0 : narrowLength < room() ? narrowLength : room() - 1;
        bool fitted = true;
        long units = convert(converters, bytes, &fitted);
        if (lengthOut) {
            long reported = lengthInBytes ? 2 * units : units;
            *lengthOut = static_cast<T>(reported > std::numeric_limits<T>::max()
                                            ? std::numeric_limits<T>::max()
                                            : reported);
        }
        return fitted;
    }

private:
    static constexpr T unwritten = std::numeric_limits<T>::min();
    T narrowLength = unwritten;
    T* lengthOut;
};

// A five-character SQLSTATE result: 5 units and a 0 unit (12 bytes) when the method wrote it.
class WideState {
public:
    explicit WideState(SQLWCHAR* buffer) : buffer(buffer) {}
    SQLCHAR* narrow() { return buffer ? state : nullptr; }
    void finish();

private:
    SQLWCHAR* buffer;
    SQLCHAR state[6] = {};
};

// Answer of a call whose wide result was cut by the application's buffer: "01004" on the handle
// (none given: the diagnostic functions, which post nothing) and SQL_SUCCESS_WITH_INFO for a call
// that succeeded; other answers stay as they are.
SQLRETURN wideTruncation(OdbcObject* handle, SQLRETURN answer);

inline bool answered(SQLRETURN answer)
{
    return answer != SQL_ERROR && answer != SQL_INVALID_HANDLE;
}

// Runs `call` (the handle method, writing into the results' narrow buffers and length cells).
// When a result was cut short of the room it was given and `mayRepeat` (the method changes
// nothing and can run again), it runs once more with room for the whole texts; callers of
// methods that must run once give room for their longest text up front. Then every result is
// converted with `converters`; a cut one is answered as wideTruncation says, on `handle`.
template <typename Call, typename... Results>
SQLRETURN callWithResults(OdbcObject* handle, const TextConverters& converters, bool mayRepeat,
                          Call&& call, Results&... results)
{
    SQLRETURN answer = call();
    if (mayRepeat && answered(answer) && (results.cut() || ...)) {
        (results.enlarge(), ...);
        answer = call();
    }
    if (!answered(answer))
        return answer;
    bool fitted = true;
    ((fitted = results.finish(converters) && fitted), ...);
    return fitted ? answer : wideTruncation(handle, answer);
}

}  // namespace TessaleoLibrary
