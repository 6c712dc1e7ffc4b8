#pragma once

// Server character sets: the table of ids, names and bytes per character, the lookups over it,
// and the converters between a character set's bytes and the 2-byte SQLWCHAR (UTF-16) text of
// the ODBC interface.

#include <sqltypes.h>

namespace MorvexLibrary {

// One row of charsetsTable; the row index is the id.
struct CharsetInfo {
    const char* name;
    short nameLength;
    short id;
    short bytesPerChar;
};

// Ids 0 to 60 in id order, then a row of zeros that ends the table.
extern const CharsetInfo charsetsTable[];
constexpr int charsetsCount = 61;
constexpr int utf8CharsetId = 4;

// Bytes to wide units. `wcs` receives the units (null: count only), `mbs` holds the source bytes,
// `n` is the number of source bytes. Returns the number of wide units produced.
typedef int (*MbsToWcsFunction)(SQLWCHAR* wcs, const char* mbs, unsigned n);
// Wide units (ended by a 0 unit) to bytes. `mbs` has room for n + 1 bytes (null: count only).
// Returns the number of bytes produced.
typedef int (*WcsToMbsFunction)(char* mbs, const SQLWCHAR* wcs, unsigned n);

// Most bytes one character of the set takes; 1 for ids outside the table.
int getCharsetSize(int id);
// Id of the table name that begins `name` (ignoring case); a whole-name match wins over a
// shorter name that is only a prefix (ISO8859_13 is not ISO8859_1). 0 when nothing matches.
int findCharsetsCode(const char* name);

MbsToWcsFunction adressMbsToWcs(int id);
WcsToMbsFunction adressWcsToMbs(int id);

// FSS-UTF (UNICODE_FSS, id 3).
int fss_mbstowcs(SQLWCHAR* wcs, const char* mbs, unsigned n);
int fss_wcstombs(char* mbs, const SQLWCHAR* wcs, unsigned n);
// UTF-8 (UTF8, id 4).
int utf8_mbstowcs(SQLWCHAR* wcs, const char* mbs, unsigned n);
int utf8_wcstombs(char* mbs, const SQLWCHAR* wcs, unsigned n);
// Every other id: the ICU converter of the character set (NONE, OCTETS and the ids without a
// character set of their own, and ids outside the table: byte for unit, as ISO-8859-1), whatever
// the process locale. Malformed input, a character the set cannot show, or one that does not fit
// in the room ends the conversion, as for the converters above.
MbsToWcsFunction icuMbsToWcs(int id);
WcsToMbsFunction icuWcsToMbs(int id);

}  // namespace MorvexLibrary
