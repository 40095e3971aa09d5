// XService: the service object of a distributed run. In a master it
// listens for the helpers (Mtconx), counts the distributed-shell command
// and the serving threads that take part as active, and receives the
// chosen source and the run's name reader at "pdrExecute"; in a helper it
// runs the helper side of the protocol (client).
//
// Protocol (TCP over IPv4, version 131): the helper sends "prun-clnt:131\n";
// the master answers "prun-serv:131:FLAGS:LEN!PATH\n" (FLAGS bit 0:
// restripe); then each helper executor thread sends "G:\n" for its first
// record and "A:\n" or "E:\n" for the result of the previous one, and the
// master answers each with one decision record and a newline, until the
// list ends: it shuts down its sending side and closes the connection once
// every record sent has been answered.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/fcString.h"
#include "policyrun/Laundry.h"
#include "policyrun/Mtconx.h"
#include "policyrun/ServiceLines.h"

class ChosenSource;
class Inode2DirPathname;

// The longest file-system path an answer carries.
constexpr int kAnswerPathMax = 4111;
// The most connections a master serves at once.
constexpr int kMaxConnections = 1024;

class XService : public Mtconx, public virtual Cleanable {
  public:
    // port: -x; nodeList: -N (the peers served; empty in a helper): each
    // node's IPv4 addresses are allowed, and a node that is this host may
    // also connect over the loopback network.
    XService(int port, bool restripe, const fcString& fsPath, const std::string& nodeList);
    ~XService() override = default;

    // Master: serves one helper connection.
    int serve(int socket, const sockaddr_in& peer) override;

    // The helper side: connects to the master at host and port and executes
    // the records it sends. The result is the helper run's exit status.
    virtual int client(const char* host, int port, bool execute);

    bool allowedPeer(uint32_t addr) const;

    // Under the lock (Mtconx's):
    ChosenSource* chosen = nullptr;  // handed over at "pdrExecute"
    Inode2DirPathname* nameReader = nullptr;
    int active = 0;       // the distributed-shell command and joined serving threads
    bool done = false;    // set by main when the service has finished
    int connections = 0;  // connections being served
    std::string helperCommand;

    fcString fsPath;
    bool restripe;
    std::string nodeList;
    // Seconds a peer may take over an exchange answered at once (the hello,
    // the answer): QV_PEER_TIMEOUT, default 15 minutes.
    int peerTimeout;

  private:
    std::vector<uint32_t> allowed_;  // network byte order
    bool loopback_ = false;
};

// Master: waits under the service's lock until no helper can take a record
// any more: the active count (the distributed-shell command until it
// returns, and every serving thread that joined) is 0 and, when a chosen
// source was handed over, it has left status 0 or nobody is left to drain
// it. Then sets the done flag.
void waitServiceDone(XService* service);

// Master that ends without executing: sets the done flag at once, so that
// connected helpers get the end of the list, then waits until the
// distributed-shell command and every joined serving thread have ended.
void endServiceUnused(XService* service);

// The peer timeout from QV_PEER_TIMEOUT (seconds above 0), else 900.
int peerTimeoutSetting();
