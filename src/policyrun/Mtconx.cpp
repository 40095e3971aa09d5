#include "policyrun/Mtconx.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "policyrun/PrintText.h"
#include "policyrun/Threads.h"
#include "runtime/nls.h"

namespace {
void socketError(const char* step, const char* option, int code) {
    fprintf(stderr, nlsGetMsg(27, 202, "Error on socket %1$s(%2$s): %3$s\n"), step, option,
            strerror(code));
}

void detachSelf() {
    int rc = pthread_detach(pthread_self());
    if (rc != 0)
        fprintf(stderr, nlsGetMsg(27, 201, "Error on pthread_detach(self): %s\n"), strerror(rc));
}

void listenerFailed(Mtconx* service, int fd) {
    if (fd >= 0) close(fd);
    service->lock();
    service->failed = true;
    service->broadcast();
    service->unlock();
}
}  // namespace

int Mtconx::serve(int socket, const sockaddr_in&) {
    close(socket);
    return 0;
}

void* listenerThread(void* service) {
    detachSelf();
    acceptLoop(static_cast<Mtconx*>(service));
    return nullptr;
}

void acceptLoop(Mtconx* service) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        socketError("creation", "", errno);
        listenerFailed(service, -1);
        return;
    }
    int one = 1;
    if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0) {
        socketError("setsockopt", "SO_REUSEADDR", errno);
        listenerFailed(service, fd);
        return;
    }
    linger lg;
    lg.l_onoff = 1;
    lg.l_linger = 0;
    if (setsockopt(fd, SOL_SOCKET, SO_LINGER, &lg, sizeof lg) != 0) {
        socketError("setsockopt", "SO_LINGER", errno);
        listenerFailed(service, fd);
        return;
    }
    service->lock();
    int port = service->port;
    service->unlock();
    sockaddr_in addr;
    memset(&addr, 0, sizeof addr);
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        socketError("bind", "", errno);
        listenerFailed(service, fd);
        return;
    }
    socklen_t len = sizeof addr;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        socketError("getsockname", "", errno);
        listenerFailed(service, fd);
        return;
    }
    if (listen(fd, 128) != 0) {
        socketError("listen", "", errno);
        listenerFailed(service, fd);
        return;
    }
    service->lock();
    service->port = ntohs(addr.sin_port);
    service->ready = true;
    service->broadcast();
    service->unlock();

    for (;;) {
        AcceptedConnection conn;
        socklen_t plen = sizeof conn.peer;
        conn.socket = accept4(fd, reinterpret_cast<sockaddr*>(&conn.peer), &plen, SOCK_CLOEXEC);
        if (conn.socket < 0) {
            int err = errno;
            if (err == EINTR) continue;
            // A connection that went away, or descriptors or buffers
            // running short for a moment: try again shortly.
            if (err == ECONNABORTED || err == EMFILE || err == ENFILE || err == ENOBUFS ||
                err == ENOMEM || err == EPROTO) {
                usleep(100 * 1000);
                continue;
            }
            socketError("accept", "", err);
            close(fd);
            return;
        }
        service->queueLock.lock();
        service->p_accepts.push_back(conn);
        service->queueLock.unlock();
        pthread_t id;
        int rc = createThread(&id, nullptr, connectionThreadEntry, service);
        if (rc != 0) {
            fprintf(stderr, nlsGetMsg(27, 173, "Error on pthread_create #%d: %s\n"), -conn.socket,
                    strerror(rc));
            // Nobody would serve it: the helper sees the connection end.
            service->queueLock.lock();
            AcceptedConnection last{-1, {}};
            if (!service->p_accepts.empty()) {
                last = service->p_accepts.back();
                service->p_accepts.pop_back();
            }
            service->queueLock.unlock();
            if (last.socket >= 0) close(last.socket);
        }
    }
}

void* connectionThreadEntry(void* arg) {
    Mtconx* service = static_cast<Mtconx*>(arg);
    detachSelf();
    service->queueLock.lock();
    bool empty = service->p_accepts.empty();
    AcceptedConnection conn{};
    if (!empty) {
        conn = service->p_accepts.front();
        service->p_accepts.pop_front();
    }
    service->queueLock.unlock();
    if (empty) {
        printText(stderr, nlsGetMsg(27, 203, "Error in Mtconx - p_accepts should not be empty\n"));
        return nullptr;
    }
    service->serve(conn.socket, conn.peer);
    return nullptr;
}

int startListener(Mtconx* service) {
    service->lock();
    int port = service->port;
    service->unlock();
    pthread_t id;
    int rc = createThread(&id, nullptr, listenerThread, service);
    if (rc != 0) {
        fprintf(stderr, nlsGetMsg(27, 173, "Error on pthread_create #%d: %s\n"), -port,
                strerror(rc));
        return rc;
    }
    service->lock();
    while (!service->ready && !service->failed) service->wait();
    bool ok = service->ready;
    service->unlock();
    return ok ? 0 : EADDRNOTAVAIL;
}
