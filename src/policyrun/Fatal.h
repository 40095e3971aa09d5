// Fatal endings of policyrun.
//
// Every path that ends the process because of a failure (a recorded fatal
// status, a work file that cannot be opened or written, a lock that cannot
// be initialised, a thread that cannot be created or joined, an interrupt)
// goes through fatalExit: the first caller stops the hand-out of chosen
// records and lets the actions in flight finish (a few seconds at most,
// then those left are named: ActionsInFlight.h), flushes standard output
// and standard error, ends the outside commands that still run, runs the
// clean-up registry once and ends the process with _exit; any later
// caller, on any thread, waits for that ending. Nothing is
// run by exit() from a worker thread, so static destructors never race
// with running threads.
#pragma once

// Ends the process with code (EIO when code is 0). Never returns. What the
// walkers hold in their output blocks is written out first.
[[noreturn]] void fatalExit(int code);

// True once fatalExit has begun on some thread.
bool fatalEnding();

// Once fatalExit has begun on some thread, waits for that ending and never
// returns; else returns at once. For a thread that would otherwise go on
// because the ending stopped what it waited for (the executor threads).
void awaitFatalEnding();

// Standard output could not be written: prints "Error writing to standard
// output: %s\n" with the text of code on standard error (not for a closed
// pipe, which ends the run quietly) and ends the process with code.
[[noreturn]] void stdoutFailed(int code);

// Makes standard output a stream over descriptor 1 that keeps the error
// number of its first failed write: the stream itself keeps only that a
// write failed, and errno changes with every call after it. Line buffered.
// What the former stream buffers is written first; when no such stream
// can be made, standard output stays as it is.
void keepStdoutWriteError();

// The error number of standard output's first failed write as that write
// gave it; without one, errno (EIO for 0).
int stdoutWriteError();

// Ends the process through stdoutFailed with the error of the failed
// write when a write of standard output has failed. With flush set, what
// standard output still buffers is written first.
void checkStdout(bool flush);

// Records code as the fatal status (EIO for 0) unless one is recorded;
// returns code.
int set_fatal(int code);

// The recorded fatal status, 0 when none.
int fatalStatus();

// 116 (a stale file-system handle) is recorded as the fatal status. When a
// fatal status is recorded (now or earlier, by any thread) the process
// ends with it (after "Exiting via chk_fatal(%d)\n" with -d 0x1); else
// returns code unchanged.
int chk_fatal(int code);

// As chk_fatal for a file or directory that a walk or a scan could not
// read, or a file an executor could not act on, where a shortage of
// descriptors (EMFILE, ENFILE) is recorded as the fatal status too: the
// run would otherwise pass the file by for a cause that is none of the
// file's, and end as though all was read or done.
int chk_fatal_read(int code);
