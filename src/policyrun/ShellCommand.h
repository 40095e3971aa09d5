// Running command texts through the system shell, and building them.
//
// Commands run as /bin/sh -c TEXT in a child made with posix_spawn, with
// an empty signal mask and every signal at its default action, in a
// process group of its own, and are waited for with waitpid; unlike
// system() this leaves the caller's own handling of SIGINT alone while it
// waits.
#pragma once

#include <string>

// Runs text through the shell and waits for it. The shell leads a process
// group of its own, runs with umask 077 and reads /dev/null. Returns the
// raw wait status (0 for success), or -1 with errno set when no child
// could be made. When the run ends (fatalExit) while the command runs, the
// call never returns.
int runShellCommand(const char* text);

// What an ending run does to the commands that still run: SIGTERM to each
// one's process group, a wait until they are gone, SIGKILL to what is
// left after 5 seconds. fatalExit calls it before the clean-up registry.
void endChildCommands();

// A non-zero result for a failed command's raw wait status: its exit status
// when it exited, 128 plus the signal number when a signal ended it, and
// errno-style codes otherwise; 0 only for a status of 0.
int shellStatusResult(int waitStatus);

// text as one single-quoted shell word ('it'\''s' for it's).
std::string shellQuote(const char* text);

// True when text is a non-empty list of node or host names made only of
// letters, digits and the characters . - _ : , (nothing a shell reads).
bool isPlainHostList(const char* text);
