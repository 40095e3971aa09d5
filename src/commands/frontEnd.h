// The common flow of every command front end: program name, catalogue,
// root-authority check, client and attach, the program's own checks, the
// daemon command, and the exit status.
#pragma once

#include "commands/commandTable.h"

class CommandClient;

// A program's own checks after attaching (the junction rewriting of
// showfilesets and alterfileset): -1 to go on, with *argc and *argv
// possibly replaced; otherwise the result that ends the program.
using FrontEndCheck = int (*)(int* argc, char*** argv);

// The client and the argument vector it was given (after a program's own
// rewriting); both live as long as the process.
extern CommandClient* frontEndClient;
extern char** frontEndArgv;

// Runs the front end of row; the result is a system error number.
int runFrontEnd(const CommandRow& row, int argc, char** argv, FrontEndCheck check);

// The exit status of a result: its low byte, except that a failure whose low
// byte is 0 exits with 255.
int frontEndExitStatus(int result);

// The device name that daemonstate sends (null for none).
const char* daemonStateDevice(int argc, char** argv);

// The base name of a program path (after the last "/").
const char* programBaseName(const char* path);
