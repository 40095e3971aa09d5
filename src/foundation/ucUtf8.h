// UTF-8 character utilities over byte texts. Character lengths come from the
// lead byte alone, so they work on any bytes; none reads past the length it
// is given.
#ifndef TARQ_FOUNDATION_UCUTF8_H
#define TARQ_FOUNDATION_UCUTF8_H

#include <cstdint>

// Length announced by the lead byte: 0x00-0xBF 1, 0xC0-0xDF 2, 0xE0-0xEF 3,
// 0xF0-0xF7 4, 0xF8-0xFB 5, 0xFC-0xFF 6.
int ucUtf8CharLen(const std::uint8_t* p);
inline int ucUtf8CharLen(const char* p) {
    return ucUtf8CharLen(reinterpret_cast<const std::uint8_t*>(p));
}
int ucUtf8CharLenOfByte(std::uint8_t lead);

// Bytes taken by the first n characters of the length bytes at text (0 for n
// below 1); a character cut by the end counts only up to the end.
int ucUtf8ByteOffset(const char* text, int length, int n);

// Number of characters that start within the first n bytes (0 for n below 1).
int ucUtf8CharCount(const char* text, int n);

// Writes the character (its length from its lead byte, at most
// characterLength bytes) n times to out; returns out.
char* ucUtf8Repeat(char* out, int n, const char* character, int characterLength);

// Strips whole characters of the set (setLength bytes): mode 0 leading,
// 1 trailing, 2 both. *start moves past what was removed at the front;
// returns the new length.
int ucUtf8Trim(char** start, int length, int mode, const char* set, int setLength);
int ucUtf8Trim(const char** start, int length, int mode, const char* set, int setLength);

// Legality of one UTF-8 sequence of the given length (the length its lead
// byte announces): lengths 5 and 6 are never legal.
bool ucIsLegalUtf8(const std::uint8_t* bytes, int length);

#endif
