// Accepting the daemon's connection back, and checking it.
//
// The client polls the listening socket in periods of TARQ_CMD_POLL_MS
// (30 s); after each of the first TARQ_CMD_POLL_COUNT (10) silent periods it
// attaches to the daemon again to see whether the daemon restarted. A peer
// gets one such period to send its 16-byte greeting; one that has not sent
// it by then is closed and the wait goes on, so a local process that
// connects and says nothing cannot keep the daemon's connection out. A test
// build may shorten both (they are compile-time constants of this file
// only). A test program links its own copy of this file in place of the
// library's, so keep nothing else here.
#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "cmdclient/commandClient.h"
#include "cmdclient/daemonAttach.h"
#include "runtime/nls.h"

#ifndef TARQ_CMD_POLL_MS
#define TARQ_CMD_POLL_MS 30000
#endif
#ifndef TARQ_CMD_POLL_COUNT
#define TARQ_CMD_POLL_COUNT 10
#endif

namespace {

constexpr int kPollMs = TARQ_CMD_POLL_MS;
constexpr int kPollCount = TARQ_CMD_POLL_COUNT;

int setBlocking(int fd, bool blocking) {
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0) return -1;
    flags = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
    return fcntl(fd, F_SETFL, flags);
}

long long nowMs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Receives the count bytes of the greeting within limitMs. The bytes
// received (fewer at the end of the stream), -1 after a receive error, or
// -2 when the time ran out first.
int recvGreeting(int fd, unsigned char* buffer, int count, int limitMs) {
    const long long deadline = nowMs() + limitMs;
    int got = 0;
    while (got < count) {
        const long long left = deadline - nowMs();
        if (left <= 0) return -2;
        pollfd pfd = {fd, POLLIN, 0};
        const int ready = poll(&pfd, 1, static_cast<int>(left));
        if (ready < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (ready == 0) return -2;
        const ssize_t n = recv(fd, buffer + got, static_cast<size_t>(count - got), MSG_DONTWAIT);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
            return -1;
        }
        got += static_cast<int>(n);
    }
    return got;
}

}  // namespace

int CommandClient::acceptDaemonConnection(int pid) {
    dataSocket = -1;
    int code = 0;
    int periodsLeft = kPollCount;

    if (setBlocking(listenSocket, false) != 0) {
        code = getErrno();
    }
    while (code == 0 && dataSocket < 0) {
        pollfd pfd = {listenSocket, POLLIN, 0};
        int ready = poll(&pfd, 1, kPollMs);
        if (ready == 0) {
            int before = periodsLeft--;
            if (before <= 0) {
                code = CC_TIMED_OUT;
                break;
            }
            attachOrExit(this);
            int generation = sharedSegmentGeneration();
            detachDaemon();
            if (generation != daemonGeneration) code = CC_FOREIGN;
            continue;
        }
        if (ready < 0) {
            if (errno == EINTR) continue;
            code = getErrno();
            break;
        }
        if (setBlocking(listenSocket, true) != 0) {
            code = getErrno();
            break;
        }
        sockaddr_in peer;
        socklen_t len = sizeof peer;
        int s = accept4(listenSocket, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
        if (s < 0) {
            code = getErrno();
            break;
        }
        // Only a process on this host may answer for the daemon; anything
        // else is dropped and the wait goes on.
        if (len < sizeof peer || peer.sin_family != AF_INET || !isOwnHostAddress(peer.sin_addr)) {
            close(s);
            if (setBlocking(listenSocket, false) != 0) code = getErrno();
            continue;
        }
        dataSocket = s;
        int on = 1;
        if (setBlocking(s, true) != 0 || fcntl(s, F_SETFD, FD_CLOEXEC) != 0 ||
            setsockopt(s, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on) != 0) {
            code = getErrno();
            break;
        }

        unsigned char greeting[16];
        int got = recvGreeting(dataSocket, greeting, sizeof greeting, kPollMs);
        if (got == -2) {
            // Silent for a whole period: not the daemon. Drop it and wait on.
            close(dataSocket);
            dataSocket = -1;
            if (setBlocking(listenSocket, false) != 0) code = getErrno();
            continue;
        }
        address = peer;
        if (got < static_cast<int>(sizeof greeting)) {
            code = CC_SHORT_GREETING;
        } else {
            uint32_t word;
            memcpy(&word, greeting + 12, 4);
            if (static_cast<int>(ntohl(word)) != pid) code = CC_FOREIGN;
        }
    }

    if (code != 0 && dataSocket >= 0) {
        close(dataSocket);
        dataSocket = -1;
    }
    return code;
}
