// Starting the helpers of a master run: one distributed-shell command line,
// run through the shell on a detached thread, counted as active on the
// service until it returns.
#pragma once

#include <string>

class XService;

// The helper command line: the distributed-shell command, the node list,
// the program name, " na -X ", the master host (or the shell text
// "`hostname`" when none was given) and " -x %d -m %d -L %d -d 0%o" with
// the bound port, thread count, verbosity level and debug mask.
std::string helperCommandLine(const std::string& dshCmd, const std::string& nodeList,
                              const std::string& programCmd, const char* masterHost, int port);

// Starts the command on its own thread unless the service's chosen list is
// already exhausted. 0 or the thread-creation error.
int startHelpers(const std::string& dshCmd, const std::string& nodeList,
                 const std::string& programCmd, const char* masterHost, XService* service);

// Thread body: runs the service's helper command and takes it off the
// active count when it returns.
void* system_thread(void* service);
