// The one allocation function of the foundation classes.
//
// Every foundation class (string representations, buffers, vector arrays,
// pool blocks) takes its memory from fcAlloc and gives it back with fcFree.
// An allocation site passes its trace point (module path and line); the
// trace point only serves the exhaustion message.
#pragma once

#include <cstddef>

// size bytes from the C heap, uninitialised. When the heap is exhausted and
// mayFail is exactly 1 the result is null; for any other mayFail value the
// exhaustion message (52/67) is printed with the size and the trace point
// and the process stops through fcAssertFailed.
void* fcAlloc(const char* file, int line, size_t size, int mayFail);

// Returns memory from fcAlloc to the C heap; null is accepted.
void fcFree(void* memory);

// Prints the exhaustion message for a request of size bytes at the given
// trace point and stops the process. fcAlloc calls it; so do callers whose
// request cannot even be expressed (a size past the range they store).
[[noreturn]] void fcAllocExhausted(const char* file, int line, size_t size);

// A program that must clean up before it ends installs a handler that
// the exhaustion stop calls, with the request's trace point and size,
// instead of printing its message and aborting; the handler must not
// return (if it does, the stop goes on as without it). Null removes it.
using fcAllocExhaustedHandler = void (*)(const char* file, int line, size_t size);
void fcAllocSetExhaustedHandler(fcAllocExhaustedHandler handler);

// Test support only: when a hook is installed and answers true for a
// request, fcAlloc treats that request as if the heap were exhausted.
// Null removes the hook. Not for use outside tests.
using fcAllocFailHook = bool (*)(size_t size);
void fcAllocSetFailHook(fcAllocFailHook hook);
