// Printing a catalogue text that takes no arguments, and printing one
// whole line with a single write.
#pragma once

#include <cstdio>

// Writes text as printf would with no arguments ("%%" becomes "%").
// Returns the number of bytes written, or -1.
int printText(FILE* out, const char* text);

// Writes one line with a single call: format (a catalogue text whose
// arguments are a text, "%1$s", and a double, "%2$f") filled with text and
// number, then tail. The line is built in a buffer of the calling thread,
// kept for its next line, so that the lines of several threads never run
// into each other and printing allocates nothing once the buffer is large
// enough. Returns the number of bytes written, or -1.
int printLine(FILE* out, const char* format, const char* text, double number, const char* tail);
