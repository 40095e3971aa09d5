// Mtconx: the TCP listener of a master run with its queue of accepted
// connections. The listener thread binds the port (0 lets the system
// choose), reports ready or failed to whoever waits on the condition, and
// then accepts connections; each accepted connection is queued and served
// by a detached connection thread of its own through serve().
#pragma once

#include <netinet/in.h>

#include <deque>

#include "policyrun/MutexThing.h"

struct AcceptedConnection {
    int socket;
    sockaddr_in peer;
};

class Mtconx : public CondyThing {
  public:
    explicit Mtconx(int port) : port(port) {}
    Mtconx(const Mtconx&) = delete;
    Mtconx& operator=(const Mtconx&) = delete;
    virtual ~Mtconx() = default;

    // Serves one accepted connection; here it closes the socket and gives 0.
    virtual int serve(int socket, const sockaddr_in& peer);

    // Under the lock: the -x port at creation, the bound port once ready.
    int port;
    bool ready = false;
    bool failed = false;

    // Accepted connections waiting for their thread, under queueLock.
    std::deque<AcceptedConnection> p_accepts;
    MutexThing queueLock;
};

// Thread entry of the listener (detaches itself, then runs acceptLoop).
void* listenerThread(void* service);
// Binds, reports ready (or failed), then accepts until accept fails.
void acceptLoop(Mtconx* service);
// Thread entry of one connection: takes the oldest queued connection and
// serves it.
void* connectionThreadEntry(void* service);

// Starts the listener thread and waits until it reports ready or failed.
// 0 when ready; otherwise non-zero after the failure's message.
int startListener(Mtconx* service);
