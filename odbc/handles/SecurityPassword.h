#pragma once

// The scrambled text form of a password kept in a data source or echoed in an out connection
// string. It hides the password from a casual look only: the key it is combined with is derived
// from the password and stored at the head of the text, so anyone holding the text can recover
// the password. Files that hold it need the protection of their permissions.
//
// Form: 40 key bytes, each from the password byte at its position modulo the length, the
// position and a multiplier; then the password bytes XORed with a keystream from four 6-byte
// shift registers loaded from the key at offsets 0, 10, 20 and 30. Each stored byte is written as
// two letters of a 16-letter alphabet, the low four bits first. A password of n bytes gives
// 2 * (40 + n) characters, so every scrambled text is longer than 40 characters.

#include "access/base/JString.h"

namespace classSecurityPassword {

using classJString::JString;

// One register: six bytes stepped through cyclically.
class CShift {
public:
    static constexpr int size = 6;

    void load(const unsigned char* bytes);
    // The current byte; then the register moves on by one.
    unsigned char step();

private:
    unsigned char bytes[size] = {};
    int position = 0;
};

class CSecurityPassword {
public:
    static constexpr int keyLength = 40;

    static JString scramble(const char* password);
    // The password of a scrambled text. False, with `password` unchanged, when the text is not a
    // scrambled form: odd or too short, a character outside the alphabet, or a key that does not
    // belong to the recovered password.
    static bool unscramble(const char* text, JString& password);

private:
    static void deriveKey(const unsigned char* password, int length, unsigned char* key);
    static void combine(const unsigned char* key, const unsigned char* in, int length,
                        unsigned char* out);
};

}  // namespace classSecurityPassword

namespace TessaleoLibrary {
using classSecurityPassword::CSecurityPassword;
}
