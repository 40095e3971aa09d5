// XService: the service object of a distributed run. In a master it
// listens for the helpers (Mtconx), counts the distributed-shell command
// and the serving threads that take part as active, and receives the
// chosen source and the run's name reader at "pdrExecute"; in a helper it
// runs the helper side of the protocol (client).
#pragma once

#include <string>

#include "foundation/fcString.h"
#include "policyrun/Laundry.h"
#include "policyrun/Mtconx.h"

class ChosenSource;
class Inode2DirPathname;

class XService : public Mtconx, public virtual Cleanable {
  public:
    // port: -x; nodeList: -N (the peers served; empty in a helper).
    XService(int port, bool restripe, const fcString& fsPath, const std::string& nodeList);
    ~XService() override = default;

    // The helper side: connects to the master at host and port and executes
    // the records it sends. The result is the helper run's exit status.
    virtual int client(const char* host, int port, bool execute);

    // Under the lock (Mtconx's):
    ChosenSource* chosen = nullptr;  // handed over at "pdrExecute"
    Inode2DirPathname* nameReader = nullptr;
    int active = 0;     // the distributed-shell command and joined serving threads
    bool done = false;  // set by main when the service has finished
    std::string helperCommand;

    fcString fsPath;
    bool restripe;
    std::string nodeList;
};

// Master: waits under the service's lock until no helper can take a record
// any more: the active count (the distributed-shell command until it
// returns, and every serving thread that joined) is 0 and, when a chosen
// source was handed over, it has left status 0 or nobody is left to drain
// it. Then sets the done flag.
void waitServiceDone(XService* service);
