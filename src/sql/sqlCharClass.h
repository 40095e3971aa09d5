// Byte classification for SQL and policy texts. The rules are those of
// ASCII whatever the process locale says (nlsInit sets the locale from the
// environment, and some locales upper-case 'i' to something other than 'I'),
// and every byte is taken as unsigned, so bytes above 127 are neither
// letters, digits, blanks nor printable.
#pragma once

inline bool sqlIsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
inline bool sqlIsAlpha(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool sqlIsAlnum(unsigned char c) { return sqlIsAlpha(c) || sqlIsDigit(c); }
// Blank, tab, line feed, vertical tab, form feed, carriage return.
inline bool sqlIsSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
// Blank up to tilde.
inline bool sqlIsPrint(unsigned char c) { return c >= 0x20 && c < 0x7f; }
inline bool sqlIsHexDigit(unsigned char c) {
    return sqlIsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
inline char sqlToUpper(unsigned char c) {
    return static_cast<char>(c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c);
}
inline char sqlToLower(unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
}
