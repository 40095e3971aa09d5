// The computations behind the string function nodes, over byte texts and
// with every length and position sum in 64 bits, so that no start, length
// or width a statement can write wraps around. codeSetMode 2 or more counts
// UTF-8 characters where the functions count positions; below it bytes.
#pragma once

#include <cstdint>

class sqlValueBase;

// SUBSTR's selection of n characters (or bytes): start i, length len (or
// none, meaning n). 1 with *from (0-based) and *count set, or 0 when the
// selection is empty (the function's result is then NULL).
int32_t sqlSubstrRange(int64_t n, int32_t start, int32_t length, int32_t hasLength, int64_t* from,
                       int64_t* count);

// POSITION: 1-based position of needle in text (characters before the
// match plus 1 when counting characters), 1 for an empty needle, 0 when
// absent.
int32_t sqlPosition(const char* needle, int32_t needleLength, const char* text, int32_t textLength,
                    int32_t codeSetMode);

// The length of a joined result: min(limit, a + b).
int32_t sqlConcatLength(int32_t a, int32_t b, int32_t limit);

// The trim character of TRIM (mode 0) or the pad character of LEFT and
// RIGHT (mode 1) from its text: a text longer than one byte loses its
// trailing blanks and an all-blank text means the blank; what remains must
// be one character (one byte below code-set mode 2). An empty text is
// refused. 0 with *character and *characterLength set, or
// sqlCodeNotOneCharacter.
int32_t sqlSingleCharacter(const char* text, int32_t length, int32_t padRule, int32_t codeSetMode,
                           const char** character, int32_t* characterLength);

// LEFT and RIGHT's result length for a constant width: min(max(width, 0),
// limit).
int32_t sqlJustifyConstantWidth(int32_t width, int32_t limit);

// LEFT (side 0) or RIGHT (side 1): text brought within resultLength bytes
// (LEFT keeps its first bytes, RIGHT its last whole characters), then kept
// to its first (LEFT) or last (RIGHT) width characters, padded up to
// width characters with the pad character on the right (LEFT) or the left
// (RIGHT), never beyond resultLength bytes. Writes into out (resultLength
// bytes) and returns the bytes written.
int32_t sqlJustify(int32_t side, const char* text, int32_t textLength, int32_t width,
                   const char* pad, int32_t padLength, int32_t resultLength, int32_t codeSetMode,
                   char* out);

// Bytes whose hexadecimal form HEX writes for a value of v's type at most:
// a character value's maximum length, 4 for SMALLINT (it is written
// widened), 19 for DECIMAL and intervals (the packed form), the storage
// size otherwise.
int32_t sqlHexInputBytes(const sqlValueBase& v);
