// Byte texts made fit for one line of a message or a log: blanks, control
// bytes, "\" and bytes above 0x7e become "\" and three octal digits
// ("\012" for a newline); every other byte stands for itself.
#pragma once

#include <cstddef>

// The most bytes one byte takes once escaped.
constexpr size_t kEscapedByteMax = 4;

// Writes byte c as it is escaped into out (room for kEscapedByteMax bytes,
// no NUL); returns the bytes written, 1 or 4.
size_t escapeByte(unsigned char c, char* out);

// Writes text escaped into out, size bytes with the terminating NUL (size
// above 0); an escape is never cut: what does not fit is left out. Returns
// the length written.
size_t escapeText(char* out, size_t size, const char* text);
