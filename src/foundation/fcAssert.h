// The assertion stop of the foundation classes.
#pragma once

// Prints "Assertion failed in file %s line %d\n" to standard error, flushes
// every open output stream and aborts (no exit handlers run).
[[noreturn]] void fcAssertFailed(const char* file, int line);
