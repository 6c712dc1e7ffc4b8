#pragma once

// Helpers of the tests of the wide functions, for the unit tests (which call the driver's entry
// points directly) and the end-to-end tests (through the driver manager) alike: wide text from
// UTF-16 literals, the text of a wide buffer, the SQLSTATEs of a handle, the process locale set
// for one test, and the sweep of a text result over every buffer size.
//
// Expected texts are written as UTF-16 literals (u"...") and their bytes as escapes, never
// derived through the driver's own converters.

#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <clocale>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace widetest {

// Latin letters, CJK ideographs and U+1F600 (a surrogate pair): 13 units.
const std::u16string mixedText = u"Grüße 数据库 \U0001F600!";
// Its UTF-8 bytes.
const std::string mixedUtf8 =
    "Gr\xC3\xBC\xC3\x9F" "e \xE6\x95\xB0\xE6\x8D\xAE\xE5\xBA\x93 \xF0\x9F\x98\x80!";

constexpr SQLWCHAR fillUnit = 0xABAB;

// A terminated copy of the text.
inline std::vector<SQLWCHAR> wide(const std::u16string& text)
{
    std::vector<SQLWCHAR> units(text.begin(), text.end());
    units.push_back(0);
    return units;
}

// `units` units of a buffer.
inline std::u16string text(const SQLWCHAR* buffer, size_t units)
{
    return std::u16string(buffer, buffer + units);
}

// The text of a buffer up to its 0 unit.
inline std::u16string text(const SQLWCHAR* buffer)
{
    size_t units = 0;
    while (buffer[units])
        ++units;
    return text(buffer, units);
}

// UTF-16 of well-formed UTF-8 (the test's own decoding, never the driver's).
inline std::u16string fromUtf8(const std::string& bytes)
{
    std::u16string out;
    for (size_t n = 0; n < bytes.size();) {
        unsigned char lead = static_cast<unsigned char>(bytes[n]);
        int more = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
        char32_t code = more == 0 ? lead : lead & (0x3F >> more);
        for (int k = 1; k <= more && n + k < bytes.size(); ++k)
            code = (code << 6) | (static_cast<unsigned char>(bytes[n + k]) & 0x3F);
        n += static_cast<size_t>(more) + 1;
        if (code > 0xFFFF) {
            out += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(code);
        }
    }
    return out;
}

// UTF-16 of ASCII or Latin-1 bytes.
inline std::u16string fromLatin1(const std::string& bytes)
{
    std::u16string out;
    for (char byte : bytes)
        out += static_cast<char16_t>(static_cast<unsigned char>(byte));
    return out;
}

inline std::string states(SQLSMALLINT type, SQLHANDLE handle)
{
    std::string out;
    for (SQLSMALLINT number = 1;; ++number) {
        SQLCHAR state[6] = {};
        SQLCHAR message[1024] = {};
        SQLSMALLINT length = 0;
        SQLINTEGER native = 0;
        if (!SQL_SUCCEEDED(SQLGetDiagRec(type, handle, number, state, &native, message,
                                         sizeof message, &length)))
            return out;
        out += (out.empty() ? "" : " ") + std::string(reinterpret_cast<char*>(state));
    }
}

// Sets the process locale (every category) for the life of the object, and restores the one
// before. The driver converts the text of some character sets, and the platform's text, in it.
class ScopedLocale {
public:
    explicit ScopedLocale(const char* name)
    {
        const char* current = std::setlocale(LC_ALL, nullptr);
        previous = current ? current : "C";
#ifdef TEST_LOCALE_PATH
        // The Latin-1 locale of the tests is generated into the build tree.
        setenv("LOCPATH", TEST_LOCALE_PATH, 1);
#endif
        set = std::setlocale(LC_ALL, name) != nullptr;
    }
    ~ScopedLocale() { std::setlocale(LC_ALL, previous.c_str()); }
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;

    bool active() const { return set; }

private:
    std::string previous;
    bool set = false;
};

constexpr const char* utf8Locale = "C.UTF-8";
constexpr const char* latin1Locale = "en_US.ISO-8859-1";

// A wide text result read into `buffer` with `bufferLength` (units or bytes, as the function
// counts) and its length cell: the function's answer.
template <typename T>
using ReadText = std::function<SQLRETURN(SQLWCHAR* buffer, int bufferLength, T* length)>;

// Reads the result with every buffer size from 0 to its whole length and its 0 unit, and one
// more, each buffer and the length cell pre-filled with a pattern, and checks each answer: the
// whole length every time (in the function's unit); SQL_SUCCESS and the whole text with its 0
// unit once it fits, else SQL_SUCCESS_WITH_INFO with "01004" (from `statesAfter`, empty for the
// diagnostic functions, which post nothing) and the part that fits, never half a surrogate pair;
// nothing written past what is stated.
// `firstLength`: the first buffer length tried.
template <typename T>
void sweepTruncation(const std::u16string& expected, bool lengthInBytes, const ReadText<T>& read,
                     const std::function<std::string()>& statesAfter, int firstLength = 0)
{
    const size_t units = expected.size();
    const int unitSize = lengthInBytes ? 2 : 1;
    for (int bufferLength = firstLength; bufferLength <= static_cast<int>(units + 2) * unitSize;
         ++bufferLength) {
        SCOPED_TRACE("buffer length " + std::to_string(bufferLength));
        std::vector<SQLWCHAR> buffer(units + 8, fillUnit);
        T length = static_cast<T>(-7);
        SQLRETURN answer = read(buffer.data(), bufferLength, &length);
        EXPECT_EQ(static_cast<T>(units * unitSize), length);
        size_t capacity = static_cast<size_t>(bufferLength / unitSize);
        size_t written = 0;  // units written before the 0 unit
        bool terminated = capacity > 0;
        if (capacity > units) {
            EXPECT_EQ(SQL_SUCCESS, answer);
            written = units;
        } else {
            EXPECT_EQ(SQL_SUCCESS_WITH_INFO, answer);
            if (statesAfter) {
                EXPECT_EQ("01004", statesAfter());
            }
            if (capacity > 0) {
                written = capacity - 1;
                if (written > 0 && expected[written - 1] >= 0xD800 &&
                    expected[written - 1] <= 0xDBFF)
                    --written;
            }
        }
        EXPECT_EQ(expected.substr(0, written), text(buffer.data(), written));
        size_t untouchedFrom = written;
        if (terminated) {
            EXPECT_EQ(0, buffer[written]);
            untouchedFrom = written + 1;
        }
        for (size_t n = untouchedFrom; n < buffer.size(); ++n)
            ASSERT_EQ(fillUnit, buffer[n]) << "unit " << n << " was written";
    }
}

}  // namespace widetest
