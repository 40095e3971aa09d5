// What every program of the system sets right first in main, so that the
// state its caller hands it cannot turn against it.
#pragma once

#include <cstdio>

// Opens /dev/null on each closed descriptor among standard input, output
// and error: write-only on standard input, read-only on the others; where
// /dev/null cannot be opened, the root directory as a path only (O_PATH).
// No file or socket the program opens later can then become one of them,
// and reads and writes fail with EBADF as they would on the closed
// descriptor. When neither can be opened the program ends with a message
// and EBADF. Call before anything else is opened.
void holdClosedStandardStreams();

// Sets SIGCHLD back to its default action. A caller that ignores it would
// have the kernel reap our children itself, and every wait for one of them
// would fail with ECHILD. For programs that wait for a child.
void defaultChildSignal();

// What readAnswerLine found.
enum class AnswerLine {
    kNone,     // end of input before any byte, or a read error (errno)
    kLine,     // a line, its newline read (or the input ended after it)
    kUnended,  // no newline within the 64 KiB dropped after the buffer
};

// Reads one answer line from `in` into buf (at most size - 1 bytes and a
// NUL). Whether the newline was read is told by the count of bytes read,
// so a NUL byte in the line cannot hide it: the answer is the text up to
// its first NUL, and the next line stays for the next question. The rest of
// a line longer than the buffer is read and dropped, up to 64 KiB.
AnswerLine readAnswerLine(FILE* in, char* buf, int size);

// Opens a file the caller names for reading (close-on-exec), without
// waiting on it: what is not a regular file or a device (a FIFO nobody
// writes, a socket) is refused with EINVAL, a directory with EISDIR. The
// descriptor, blocking again, or -1 with errno set.
int openNamedFile(const char* path);
