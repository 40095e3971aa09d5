// Printing a catalogue text that takes no arguments.
#pragma once

#include <cstdio>

// Writes text as printf would with no arguments ("%%" becomes "%").
// Returns the number of bytes written, or -1.
int printText(FILE* out, const char* text);
