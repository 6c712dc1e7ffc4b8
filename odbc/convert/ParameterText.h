#pragma once

// Text forms that parameters take on their way to the server: the date, time and timestamp text
// the server converts itself, the first element of an array literal, and the hexadecimal text of
// a binary blob. Every scan stops at the given length (or an earlier NUL) and nothing here writes
// into the text it reads.

#include <cstddef>

namespace TessaleoLibrary {

// Fractional seconds the server takes; more digits are refused, so they are cut.
constexpr int serverFractionDigits = 4;

// The date, time or timestamp inside `text`: blanks before it skipped, an ODBC escape
// ({d '...'}, {t '...'}, {ts '...'}) reduced to its quoted value, and fractional seconds after the
// time of day cut to four digits. A plain value starts at its first digit. Text in none of these
// forms (no digit, a malformed escape) is given back whole so that the server judges it. The
// result lies inside the text: `start` and `length` give it.
void serverDateTimeText(const char* text, size_t length, const char*& start, size_t& resultLength);

// The first element of an array literal ({1, 2, 3}; {'a''b', 'c'}), a doubled quote inside a
// quoted element becoming one quote. At most `capacity` bytes of it are copied into `out` (null
// when `capacity` is 0); the element's whole length is returned. An empty literal gives an empty
// element.
size_t firstArrayElement(const char* text, size_t length, char* out, size_t capacity);

// Decodes hexadecimal text into `out` (room for length / 2 bytes). False, with nothing decoded,
// when a character is no hexadecimal digit or the count of digits is odd.
bool decodeHexText(const char* text, size_t length, unsigned char* out);

// Bytes of `text` up to `length`, a NUL ending it earlier.
size_t boundedTextLength(const char* text, size_t length);

// The longest prefix of `length` bytes or fewer that ends on a character boundary of text in a
// character set of `bytesPerCharacter` (UTF-8 style continuation bytes for more than 1).
size_t characterBoundary(const char* text, size_t length, int bytesPerCharacter);

}  // namespace TessaleoLibrary
