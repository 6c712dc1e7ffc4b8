/*
 * Turns a password into a reversible text of letters and back. Scrambling derives a key from the
 * password, XORs the password with a stream drawn from that key, and spells both out as letters.
 * Unscrambling decodes the letters, applies the same XOR and accepts the result only if it derives
 * the stored key again. No state is kept between calls.
 */
#include "odbc/handles/SecurityPassword.h"

#include <cstring>
#include <string>
#include <vector>

namespace classSecurityPassword {

namespace {

const char alphabet[] = "BCDFGHJKLMNPQRST";
constexpr unsigned int multiplier = 107;
constexpr int registerOffsets[4] = {0, 10, 20, 30};

int letterValue(char letter)
{
    // strchr also matches the terminating zero of the alphabet, which would give 16, so a zero
    // character is ruled out first. Lower-case letters give -1.
    const char* found = letter ? std::strchr(alphabet, letter) : nullptr;
    return found ? static_cast<int>(found - alphabet) : -1;
}

}  // namespace

void CShift::load(const unsigned char* source)
{
    std::memcpy(bytes, source, size);
    position = 0;
}

unsigned char CShift::step()
{
    unsigned char current = bytes[position];
    position = (position + 1) % size;
    return current;
}

void CSecurityPassword::deriveKey(const unsigned char* password, int length, unsigned char* key)
{
    // For the password "A" (65), key[0] is 65 * 107 modulo 256 = 43 and key[1] is (65 XOR 1) * 107
    // modulo 256 = 192. The length test keeps n % length from dividing by zero.
    for (int n = 0; n < keyLength; ++n)
        key[n] = length == 0 ? 0
                             : static_cast<unsigned char>(
                                   ((password[n % length] ^ static_cast<unsigned int>(n)) *
                                    multiplier) &
                                   0xFF);
}

// XOR undoes itself, so one routine with the same key serves both directions. `key` must hold
// keyLength bytes.
void CSecurityPassword::combine(const unsigned char* key, const unsigned char* in, int length,
                                unsigned char* out)
{
    CShift registers[4];
    for (int r = 0; r < 4; ++r)
        registers[r].load(key + registerOffsets[r]);
    for (int n = 0; n < length; ++n) {
        unsigned char stream = 0;
        for (CShift& shift : registers)
            stream ^= shift.step();
        out[n] = in[n] ^ stream;
    }
}

JString CSecurityPassword::scramble(const char* password)
{
    const unsigned char* plain = reinterpret_cast<const unsigned char*>(password ? password : "");
    int length = static_cast<int>(std::strlen(reinterpret_cast<const char*>(plain)));
    std::vector<unsigned char> stored(static_cast<size_t>(keyLength + length));
    deriveKey(plain, length, stored.data());
    combine(stored.data(), plain, length, stored.data() + keyLength);

    std::string text;
    text.reserve(stored.size() * 2);
    // The low half goes first, as unscramble expects: 43 (0x2B) becomes "PD".
    for (unsigned char byte : stored) {
        text += alphabet[byte & 0x0F];
        text += alphabet[byte >> 4];
    }
    return JString(text.c_str());
}

bool CSecurityPassword::unscramble(const char* text, JString& password)
{
    if (!text)
        return false;
    size_t textLength = std::strlen(text);
    if (textLength % 2 != 0 || textLength < 2 * static_cast<size_t>(keyLength))
        return false;
    std::vector<unsigned char> stored(textLength / 2);
    for (size_t n = 0; n < stored.size(); ++n) {
        int low = letterValue(text[2 * n]);
        int high = letterValue(text[2 * n + 1]);
        if (low < 0 || high < 0)
            return false;
        stored[n] = static_cast<unsigned char>(low | (high << 4));
    }
    int length = static_cast<int>(stored.size()) - keyLength;
    std::vector<unsigned char> plain(static_cast<size_t>(length) + 1, 0);
    combine(stored.data(), stored.data() + keyLength, length, plain.data());
    // scramble measures with strlen, so a zero byte inside the password cannot come from it.
    if (std::memchr(plain.data(), 0, static_cast<size_t>(length)))
        return false;
    unsigned char key[keyLength];
    deriveKey(plain.data(), length, key);
    if (std::memcmp(key, stored.data(), keyLength) != 0)
        return false;
    password = JString(reinterpret_cast<const char*>(plain.data()), length);
    return true;
}

}  // namespace classSecurityPassword
