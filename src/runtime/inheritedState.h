// What every program of the system sets right first in main, so that the
// state its caller hands it cannot turn against it.
#pragma once

// Opens /dev/null read-only on each closed descriptor among standard input,
// output and error. No file or socket the program opens later can then
// become one of them: reads reach the end of input, and writes fail with
// EBADF as they would on the closed descriptor. Call before anything else
// is opened.
void holdClosedStandardStreams();

// Sets SIGCHLD back to its default action. A caller that ignores it would
// have the kernel reap our children itself, and every wait for one of them
// would fail with ECHILD. For programs that wait for a child.
void defaultChildSignal();
