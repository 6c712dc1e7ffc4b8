#pragma once

// The two hexadecimal tables shared by the streams, the blobs and the conversions.

namespace MorvexLibrary {

// 512 bytes: for byte value b, conwBinToHexStr[2 * b] and [2 * b + 1] are its upper-case
// hexadecimal characters ("00" ... "FF"). Not NUL-terminated.
extern const char conwBinToHexStr[512];

// Digit value of every byte: '0'-'9' give 0-9, 'a'-'f' and 'A'-'F' give 10-15, every other byte 0.
// Since '0' and a non-digit both read 0, validity is checked with isHexDigit.
extern const unsigned char charTableHexToDigit[256];

inline bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace MorvexLibrary
