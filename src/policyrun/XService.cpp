#include "policyrun/XService.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "policyrun/ActionsInFlight.h"
#include "policyrun/ChosenSource.h"
#include "policyrun/Executors.h"
#include "policyrun/Fatal.h"
#include "policyrun/FileActions.h"
#include "policyrun/Inode2NameDB.h"
#include "policyrun/PDRWriter.h"
#include "policyrun/SharedSettings.h"
#include "runtime/nls.h"
#include "tarq.h"

namespace {

void socketError(const char* step, const char* peer, int code) {
    fprintf(stderr, nlsGetMsg(27, 202, "Error on socket %1$s(%2$s): %3$s\n"), step, peer,
            strerror(code));
}

void setNoDelay(int fd) {
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// A peer whose host or network is gone ends like a dropped connection.
void setKeepalive(int fd) {
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one);
    int idle = 60, interval = 10, count = 6;
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
}

// Reads on fd give up after seconds (0: never).
void setReceiveTimeout(int fd, int seconds) {
    timeval tv{};
    tv.tv_sec = seconds;
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
}

// A peer's line in a message, made fit to show.
void printPeerLine(const char* format, const char* peer, const char* line) {
    char shown[kShownLineBytes];
    showPeerLine(line, shown);
    fprintf(stderr, format, peer, shown);
}

std::vector<std::string> nodeNames(const std::string& list) {
    std::vector<std::string> names;
    std::string cur;
    for (char c : list) {
        if (c == ',' || c == ' ' || c == '\t' || c == '\n') {
            if (!cur.empty()) names.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) names.push_back(cur);
    return names;
}

std::vector<uint32_t> addressesOf(const char* host) {
    std::vector<uint32_t> out;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &res) != 0) return out;
    for (addrinfo* a = res; a != nullptr; a = a->ai_next)
        out.push_back(reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr.s_addr);
    freeaddrinfo(res);
    return out;
}

bool isLoopback(uint32_t addr) { return (ntohl(addr) >> 24) == 127; }

// The IPv4 addresses of this host's interfaces.
std::vector<uint32_t> interfaceAddresses() {
    std::vector<uint32_t> out;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return out;
    for (ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
        if (a->ifa_addr != nullptr && a->ifa_addr->sa_family == AF_INET)
            out.push_back(reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr);
    }
    freeifaddrs(list);
    return out;
}

class ClientReport : public pdrRequestReport, public MutexThing {
  public:
    ClientReport(FILE* out, const char* peer, ChosenSource* source)
        : out_(out), peer_(peer), source_(source) {}
    int report(int previous) override {
        lock();
        const char* line = previous == -1 ? "E:\n" : previous != 0 ? "A:\n" : "G:\n";
        int err = 0;
        if (fputs(line, out_) < 0 || fflush(out_) != 0) err = errno != 0 ? errno : EIO;
        if (err != 0) clearerr(out_);
        unlock();
        if (err == 0) return 0;
        // A master that has sent the whole list may close at once.
        if (err == ECONNRESET && source_->getStatus() == PDR_END) return EPIPE;
        if (err != EPIPE) socketError("fputs+fflush", peer_, err);
        return err;
    }
    bool connectionClosed() override {
        pollfd p{fileno(out_), 0, 0};
        bool closed = poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
        if (closed) lost_.store(true);
        return closed;
    }
    // Whether connectionClosed found the connection closed.
    bool lost() const { return lost_.load(); }

  private:
    FILE* out_;
    const char* peer_;
    ChosenSource* source_;
    std::atomic<bool> lost_{false};
};

// A helper's main thread while its executor threads run: when the master's
// connection closes before they have ended (the master went away; at the
// normal end of the list it only shuts down its sending side, and closes
// once every record is answered), actions in flight are handled as an
// interrupt handles them: no record is taken any more and they get a few
// seconds to finish; when some of them do not, they are named and the
// helper ends with 104 (ECONNRESET). Threads that wait for a record
// end by themselves, as their reads fail.
void watchMaster(int fd, const char* peer, pdrExecuteMulti& group) {
    while (!group.ended()) {
        pollfd p{fd, 0, 0};
        if (poll(&p, 1, 100) <= 0 || (p.revents & (POLLHUP | POLLERR | POLLNVAL)) == 0) continue;
        if (!actionsInFlight() || stopActions()) {
            timespec pause = {0, 20 * 1000 * 1000};
            nanosleep(&pause, nullptr);
            continue;
        }
        // The socket's pending error says how the end came (EPIPE when the
        // master's sending side had ended before its reset, none when a
        // thread's read or write took it); the helper ends with 104
        // whatever it says: its master's connection was lost.
        int err = 0;
        socklen_t len = sizeof err;
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err == 0 || err == EPIPE)
            err = ECONNRESET;
        socketError("poll", peer, err);
        fatalExit(ECONNRESET);
    }
}

int connectTo(const char* host, int port, int* fdOut) {
    *fdOut = -1;
    std::vector<uint32_t> addrs = addressesOf(host);
    if (addrs.empty()) return ENOENT;
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return errno;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = addrs.front();
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        int err = errno;
        shutdown(fd, SHUT_RDWR);
        close(fd);
        return err;
    }
    *fdOut = fd;
    return 0;
}

}  // namespace

int peerTimeoutSetting() {
    const char* v = getenv("QV_PEER_TIMEOUT");
    if (v != nullptr && *v != '\0') {
        char* end = nullptr;
        long s = strtol(v, &end, 10);
        if (*end == '\0' && s > 0 && s < 1000000) return static_cast<int>(s);
    }
    return 900;
}

XService::XService(int port, bool restripe, const fcString& fsPath, const std::string& nodeList)
    : Mtconx(port),
      fsPath(fsPath),
      restripe(restripe),
      nodeList(nodeList),
      peerTimeout(peerTimeoutSetting()) {
    if (nodeList.empty()) return;
    // A node is this host when one of its addresses is an address of one of
    // this host's interfaces.
    std::vector<uint32_t> own = interfaceAddresses();
    for (const std::string& node : nodeNames(nodeList)) {
        for (uint32_t a : addressesOf(node.c_str())) {
            allowed_.push_back(a);
            if (isLoopback(a) || std::find(own.begin(), own.end(), a) != own.end())
                loopback_ = true;
        }
    }
}

bool XService::allowedPeer(uint32_t addr) const {
    if (loopback_ && isLoopback(addr)) return true;
    return std::find(allowed_.begin(), allowed_.end(), addr) != allowed_.end();
}

int XService::serve(int fd, const sockaddr_in& peer) {
    char peerText[64];
    char dotted[INET_ADDRSTRLEN] = "?";
    inet_ntop(AF_INET, &peer.sin_addr, dotted, sizeof dotted);
    snprintf(peerText, sizeof peerText, "%s:%d", dotted, ntohs(peer.sin_port));
    if (!allowedPeer(peer.sin_addr.s_addr)) {
        if (prDebug(DEBUG_DIAGNOSTICS)) fprintf(stderr, "Xserv: refused call from %s\n", peerText);
        close(fd);
        return 0;
    }
    lock();
    bool room = connections < kMaxConnections;
    if (room) connections++;
    unlock();
    if (!room) {
        if (prDebug(DEBUG_DIAGNOSTICS))
            fprintf(stderr, "Xserv: too many connections, refused %s\n", peerText);
        close(fd);
        return 0;
    }
    if (prDebug(DEBUG_DIAGNOSTICS)) fprintf(stderr, "Xserv: call from %s\n", peerText);
    setNoDelay(fd);
    setKeepalive(fd);
    setReceiveTimeout(fd, peerTimeout);

    uint32_t served = 0, acked = 0;
    bool joined = false;
    ChosenSource* source = nullptr;
    Inode2DirPathname* names = nullptr;
    int status = 0;
    {
        WorkFile in(fd, fcString(peerText), "r", false);
        PDRFileListWriter out(fd, fcString(peerText), '\n');
        FILE* r = in.stream();
        FILE* w = out.stream();
        char line[kPeerLineMax];
        size_t pathLen = strlen(fsPath.text());
        if (r == nullptr || w == nullptr) {
            // Nothing more: the streams said why.
        } else if (errno = 0, fgets(line, sizeof line, r) == nullptr) {
            if (prDebug(DEBUG_DIAGNOSTICS))
                fprintf(stderr, "Xserv: fgets() failed: %s\n",
                        ferror(r) && errno != 0 ? strerror(errno) : "end of input");
        } else if (peerLineKind(line) != PeerLine::Hello) {
            printPeerLine(nlsGetMsg(27, 204, "Error - command client has a wrong version: %s %s"),
                          peerText, line);
        } else if (pathLen > static_cast<size_t>(kAnswerPathMax)) {
            socketError("fprintf+fflush", peerText, ENAMETOOLONG);
        } else if (fprintf(w, "prun-serv:%d:%x:%d!%s\n", kProtocolVersion, restripe ? 1 : 0,
                           static_cast<int>(pathLen), fsPath.text()) < 0 ||
                   fflush(w) != 0) {
            int err = errno;
            if (err != EPIPE) socketError("fprintf+fflush", peerText, err);
        } else {
            // From here a helper may legitimately wait long for its records
            // and the master for a result: keepalive watches the peer.
            setReceiveTimeout(fd, 0);
            lock();
            while (chosen == nullptr && !done) wait();
            unlock();
            int endCode = 0;
            auto record = std::make_unique<ChosenRecord>();
            fcString dirText;
            for (;;) {
                errno = 0;
                if (fgets(line, sizeof line, r) == nullptr) {
                    // A clean end of input says the helper went away.
                    status = ferror(r) && errno != 0 ? errno : ECONNRESET;
                    socketError("fgets", peerText, status);
                    break;
                }
                PeerLine kind = peerLineKind(line);
                if (kind == PeerLine::Ack) {
                    acked++;
                } else if (kind == PeerLine::Failed) {
                    acked++;
                    if (joined) countChosenFailure(source);
                } else if (kind != PeerLine::Get) {
                    printPeerLine(
                        nlsGetMsg(27, 205, "Error - unrecognized client response from %s: %s"),
                        peerText, line);
                    status = 71;
                    break;
                }
                if (!joined) {
                    lock();
                    if (!done && chosen != nullptr && chosen->getStatus() == 0) {
                        active++;
                        joined = true;
                        source = chosen;
                        names = nameReader;
                    }
                    unlock();
                    if (!joined) {
                        // Nothing to hand out: the helper reads the end of
                        // the list before the close resets the connection.
                        shutdown(fd, SHUT_WR);
                        break;
                    }
                }
                // The request gets the next record that can be sent.
                bool sent = false;
                while (endCode == 0 && !sent && status == 0) {
                    int rc = nextChosenRecord(source, *record);
                    if (rc == PDR_END) {
                        endCode = rc;
                        if (shutdown(fd, SHUT_WR) != 0) {
                            status = errno;
                            socketError("shutdown", peerText, status);
                        }
                    } else if (rc != 0) {
                        endCode = rc;
                        status = rc;
                    } else {
                        PDR& p = record->pdr;
                        if ((p.dirPath == nullptr || p.dirPath[0] == '\0') && names != nullptr &&
                            p.dirInode != 0) {
                            names->dirPath(p.dirInode, p.dirGeneration, dirText);
                            p.dirPath = dirText.text();
                        }
                        int wrc = out.write(p);
                        // The record reached nobody. One that cannot be
                        // carried (reported by the writer) fails alone.
                        if (wrc != 0) countChosenFailure(source);
                        if (wrc == 0) {
                            served++;
                            sent = true;
                        } else if (wrc != PDR_SKIPPED) {
                            status = wrc;
                        }
                    }
                }
                if (status != 0) break;
                if (sent) continue;
                if (acked >= served) {
                    status = 0;
                    break;
                }
            }
            // Records sent and never answered were not carried out here.
            if (joined && served > acked) {
                for (uint32_t i = acked; i < served; i++) countChosenFailure(source);
            }
            if (status != 0)
                fprintf(stderr, nlsGetMsg(27, 191, "Error during policy execution (%d)\n"), status);
        }
        in.close();
        out.close();
    }
    close(fd);
    if (prDebug(DEBUG_THREAD_STATS))
        fprintf(stderr, "Serving thread for client %s ending. Served:%u Acked:%u\n", peerText,
                served, acked);
    lock();
    connections--;
    if (joined && --active == 0) broadcast();
    unlock();
    return 0;
}

int XService::client(const char* host, int port, bool execute) {
    if (port == 0) port = this->port;
    std::string peer = std::string(host) + ":" + std::to_string(port);
    int fd = -1;
    int rc = connectTo(host, port, &fd);
    if (rc != 0) {
        socketError("connect", peer.c_str(), rc);
        return rc;
    }
    setNoDelay(fd);
    setKeepalive(fd);
    {
        WorkFile out(fd, fcString(peer.c_str()), "w", false);
        PDRFileListReader in(fd, fcString(peer.c_str()), '\n');
        ChosenSource source(&in);
        FILE* w = out.stream();
        FILE* r = in.stream();
        if (w == nullptr) {
            rc = out.error() != 0 ? out.error() : EIO;
        } else if (r == nullptr) {
            rc = in.error() != 0 ? in.error() : EIO;
        } else if (errno = 0, fputs(kServiceHello, w) < 0 || fflush(w) != 0) {
            rc = errno != 0 ? errno : EIO;
            socketError("fputs+fflush", peer.c_str(), rc);
        } else {
            // The answer comes at once; the records may take the master's
            // whole scan.
            setReceiveTimeout(fd, peerTimeout);
            std::string path;
            unsigned flags = 0;
            int readErr = 0;
            int code = parseServiceAnswer(r, kAnswerPathMax, path, flags, readErr);
            if (readErr == EAGAIN || readErr == EWOULDBLOCK) {
                code = 0;
                rc = ETIMEDOUT;
                socketError("fgets", peer.c_str(), rc);
            }
            if (code != 0) {
                fprintf(stderr, nlsGetMsg(27, 183, "Error parsing work file %s: code %d\n"),
                        peer.c_str(), code);
                rc = 71;
            }
            if (rc == 0) {
                setReceiveTimeout(fd, 0);
                fsPath = fcString(path.c_str());
                restripe = (flags & 1) != 0;
                struct stat64 st;
                if (memchr(path.data(), '\0', path.size()) != nullptr || path.empty() ||
                    path[0] != '/' || tarq_stat(fsPath.text(), &st) != 0) {
                    rc = errno != 0 ? errno : EINVAL;
                    fprintf(stderr, "Error: %s from %s is no file system of this node: %s\n",
                            fsPath.text(), peer.c_str(), strerror(rc));
                }
            }
            if (rc == 0) {
                if (execute && !prDebug(DEBUG_DISPLAY)) primeInodeLookup(fsPath.text());
                ClientReport report(w, peer.c_str(), &source);
                Inode2DirPathname noNames;
                pdrExecuteMulti group(prShared.threadCount, fsPath.text(), &source, &noNames,
                                      restripe, &report, execute);
                group.start();
                watchMaster(fd, peer.c_str(), group);
                group.join();
                awaitFatalEnding();
                // Work was left when the master went away.
                if (report.lost()) rc = ECONNRESET;
                if (prDebug(DEBUG_THREAD_STATS))
                    fprintf(stderr, "Group total for threads:\t%llu\n",
                            static_cast<unsigned long long>(group.total()));
            }
        }
        out.close();
        in.close();
    }
    shutdown(fd, SHUT_RDWR);
    close(fd);
    return rc;
}

void waitServiceDone(XService* service) {
    service->lock();
    // Once the active count is 0 the distributed-shell command has returned
    // (so every helper has ended) and no serving thread is left: nobody can
    // take a record any more, whatever the source's status.
    while (service->active != 0) {
        if (service->wait() != 0) break;
    }
    service->done = true;
    service->broadcast();
    service->unlock();
}

void endServiceUnused(XService* service) {
    service->lock();
    service->done = true;
    service->broadcast();
    while (service->active != 0) {
        if (service->wait() != 0) break;
    }
    service->unlock();
}
