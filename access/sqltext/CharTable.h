#pragma once

// The SQL tokenizer's character classes and the scanning helpers shared by the passes over
// statement text (schema-prefix removal, escape functions, transaction statements).
//
// Classes, indexed by the byte taken as unsigned: 2 separator (blank, ";", TAB, CR, LF);
// 1 punctuation ("?", "=", "(", ")", ",", "{", "}"); 0x28 letter; 0x24 digit; 0x20 "_" and "$";
// 16 quote ("'" and the double quote); 0 everything else (the dot, operators, bytes 128-255).

namespace MorvexLibrary {

enum CharClass : unsigned char {
    charPunctuation = 0x01,
    charSeparator = 0x02,
    charDigit = 0x04,
    charLetter = 0x08,
    charQuote = 0x10,
    charIdentifier = 0x20
};

// Constant data, so it is usable from any static initialiser.
extern const unsigned char charTable[256];

inline unsigned char charClass(char c)
{
    return charTable[static_cast<unsigned char>(c)];
}

inline bool isSeparator(char c)
{
    return charClass(c) == charSeparator;
}

inline bool isDelimiter(char c)
{
    return (charClass(c) & (charPunctuation | charSeparator)) != 0;
}

inline bool isIdentifierChar(char c)
{
    return (charClass(c) & charIdentifier) != 0;
}

inline bool isQuoteChar(char c)
{
    return charClass(c) == charQuote;
}

inline char upperAscii(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// When `p` starts a quoted text ('...' or "...", a doubled quote staying inside) or a comment
// (-- to the end of the line, /* ... */), returns the position just past it; an unterminated one
// runs to `end`. Otherwise returns `p`. Never reads at or past `end`.
const char* skipQuotedOrComment(const char* p, const char* end);

// True when `p` starts a comment.
bool startsComment(const char* p, const char* end);

}  // namespace MorvexLibrary
