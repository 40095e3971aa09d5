// Interrupts. SIGINT, SIGTERM and SIGHUP (what a terminal, kill, timeout
// and service managers send) are blocked in the first thread before any
// other thread exists (so every thread inherits the block), and one thread
// of its own waits for them with sigwait; such a signal then ends the
// process through fatalExit (the clean-up registry runs once, work files
// are removed unless -d 0x20) with status 2 for SIGINT and 128 plus the
// signal number for the others. A SIGTERM or SIGHUP that the caller set
// to be ignored (nohup, trap '') is left alone and stays ignored; SIGINT
// ends the run whatever the caller set. SIGPIPE is ignored.
#pragma once

// Call first in main, before any thread is created and before anything
// changes the dispositions of SIGTERM and SIGHUP.
void startInterruptHandling();

// What an interrupt does: ends the process with 2 for SIGINT, else with 128
// plus the signal number.
[[noreturn]] void onInterrupt(int signalNumber);

// Ends the process as an interrupt does when one of the signals was sent
// before this call, whether it is still pending or its waiter has taken it
// and not yet ended the process: the call asks the waiter and returns only
// when no interrupt has come. main calls it where it would otherwise go on or end
// normally: after a phase pause (whose read may return at end of input
// just as the interrupt comes) and before it returns its result.
void endIfInterrupted();

// Holds off the ending of an interrupt while it lives (one that comes
// meanwhile ends the process when it goes). main makes each work file and
// registers it for removal under one, so that no interrupt falls between
// the two and leaves the file behind. Not for the waiter's own thread.
class InterruptHold {
  public:
    InterruptHold();
    ~InterruptHold();
    InterruptHold(const InterruptHold&) = delete;
    InterruptHold& operator=(const InterruptHold&) = delete;
};
