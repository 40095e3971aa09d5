// remotecmd: runs the remote shell or remote copy command under a ping
// watchdog. Started as qvrsh it runs rsh, as qvrcp it runs rcp, with the
// program's own arguments. While the command runs, an ICMP echo request goes
// to the remote node every round; after three rounds in a row without the
// node's answer the command is killed and the program ends with status 1.
// A round waits for its own answer (the node's reply to the round's request)
// until one deadline from the request; echo replies for other pingers of the
// host never count as a missed round. The kernel keeps them out of the
// socket (a packet filter passes only echo replies with this program's
// identifier), so however many arrive between rounds they cannot crowd out
// the node's answer; what did get in (late answers to earlier rounds) is
// dropped just before each request, and other replies that reach a round
// are read and passed over.
// Otherwise the program ends with the command's exit status (128 + the
// signal number for a command ended by a signal).
//
// The watchdog runs in the main loop, which waits for the next round, for a
// reply and for the command's end at the same time.
#include <arpa/inet.h>
#include <linux/filter.h>
#include <linux/icmp.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/inheritedState.h"

namespace {

const char kUsage[] = "usage: [qvrcp | qvrsh] <commandString>";

// Watchdog timings, in milliseconds.
struct Timings {
    long interval = 10000;      // between rounds
    long replyTimeout = 20000;  // from a request to the round's deadline
};
constexpr int kMissLimit = 3;  // missed rounds in a row that end the command
constexpr size_t kRequestSize = 64;
constexpr size_t kReceiveSize = 56 + 136;
// Packets dropped at most before a request: the socket holds only this
// program's echo replies, so this is far more than are ever waiting.
constexpr int kDrainLimit = 4096;

Timings watchdogTimings() {
    Timings t;
#ifdef TARQ_REMOTECMD_TEST_TIMINGS
    // Test builds only: "interval,timeout" in milliseconds.
    if (const char* s = getenv("TARQ_REMOTECMD_TIMINGS")) {
        long a = 0, b = 0;
        if (sscanf(s, "%ld,%ld", &a, &b) == 2 && a > 0 && b > 0) {
            t.interval = a;
            t.replyTimeout = b;
        }
    }
#endif
    return t;
}

long long nowMs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void report(const char* what) {
    int err = errno;
    fflush(stdout);
    fprintf(stderr, "%s: %s\n", what, strerror(err));
}

// RFC 1071 Internet checksum.
uint16_t checksum(const unsigned char* p, size_t len) {
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < len; i += 2) {
        uint16_t w;
        memcpy(&w, p + i, 2);
        sum += w;
    }
    if (len & 1) sum += p[len - 1];
    while (sum >> 16) sum = (sum & 0xffff) + (sum >> 16);
    return static_cast<uint16_t>(~sum);
}

// The identifier of this program's echo requests.
uint16_t ownIdent() { return static_cast<uint16_t>(getpid() & 0xffff); }

// Lets only echo replies that carry `ident` in the request's byte order into
// the socket: the filter loads the two identifier bytes as a big-endian
// half-word and compares them with the bytes the request holds.
bool attachReplyFilter(int sock, uint16_t ident) {
    unsigned char bytes[2];
    memcpy(bytes, &ident, 2);
    const uint32_t carried = static_cast<uint32_t>(bytes[0]) << 8 | bytes[1];
    sock_filter code[] = {
        BPF_STMT(BPF_LDX | BPF_B | BPF_MSH, 0),  // X: the IP header length
        BPF_STMT(BPF_LD | BPF_B | BPF_IND, 0),   // the ICMP type
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ICMP_ECHOREPLY, 0, 3),
        BPF_STMT(BPF_LD | BPF_H | BPF_IND, 4),  // the identifier
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, carried, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, 0xffffffffu),  // the whole packet
        BPF_STMT(BPF_RET | BPF_K, 0),            // nothing
    };
    sock_fprog program{static_cast<unsigned short>(sizeof code / sizeof code[0]), code};
    return setsockopt(sock, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program) == 0;
}

// Drops the packets waiting in the socket, without waiting for more.
void dropWaiting(int sock) {
    unsigned char packet[kReceiveSize];
    for (int i = 0; i < kDrainLimit; ++i) {
        if (recv(sock, packet, sizeof packet, MSG_DONTWAIT) < 0) break;
    }
}

// The address the kernel sends to for `target`, which the node's answers
// come from: 127.0.0.1 for 0 or 0.0.0.0, the target itself otherwise (the
// peer of a datagram socket connected to it).
in_addr peerAddress(const sockaddr_in& target) {
    in_addr peer = target.sin_addr;
    int probe = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (probe < 0) return peer;
    sockaddr_in to = target;
    to.sin_port = htons(9);  // any port: nothing is sent
    sockaddr_in got{};
    socklen_t len = sizeof got;
    if (connect(probe, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0 &&
        getpeername(probe, reinterpret_cast<sockaddr*>(&got), &len) == 0 &&
        got.sin_family == AF_INET) {
        peer = got.sin_addr;
    }
    close(probe);
    return peer;
}

class Watchdog {
  public:
    Watchdog(int sock, const sockaddr_in& target, const std::string& host, const Timings& t)
        : sock_(sock), target_(target), replyFrom_(peerAddress(target)), host_(host), timings_(t) {
        ident_ = ownIdent();
        for (size_t i = 8; i < kRequestSize; ++i) request_[i] = static_cast<unsigned char>(i - 8);
    }

    // Waits for the command while watching the node; returns the exit status
    // of the program.
    int run(pid_t child, int sigfd) {
        child_ = child;
        sigfd_ = sigfd;
        long long next = nowMs() + timings_.interval;
        for (;;) {
            long long wait = next - nowMs();
            if (wait > 0) {
                pollfd p{sigfd_, POLLIN, 0};
                int r = poll(&p, 1, static_cast<int>(wait));
                if (r > 0 && childEnded()) return status_;
                continue;
            }
            if (!round()) ++misses_;
            if (ended_) return status_;
            if (misses_ >= kMissLimit) {
                kill(child_, SIGKILL);
                waitpid(child_, nullptr, 0);
                fflush(stdout);
                fprintf(stderr, "ping: no reply from %s\n", host_.c_str());
                printf("Exiting due to above errors.\n");
                return 1;
            }
            next = nowMs() + timings_.interval;
        }
    }

  private:
    // One round: a request, then replies until the node's answer or the
    // deadline. False when the round is missed.
    bool round() {
        uint16_t seq = sent_++;
        request_[0] = ICMP_ECHO;
        request_[1] = 0;
        memset(request_ + 2, 0, 2);
        memcpy(request_ + 4, &ident_, 2);
        memcpy(request_ + 6, &seq, 2);
        uint16_t sum = checksum(request_, kRequestSize);
        memcpy(request_ + 2, &sum, 2);
        // Replies still waiting answer earlier rounds: none is this round's.
        dropWaiting(sock_);
        if (sendto(sock_, request_, kRequestSize, 0, reinterpret_cast<const sockaddr*>(&target_),
                   sizeof target_) < 0) {
            report("ping: sendto");
            return false;
        }
        const long long deadline = nowMs() + timings_.replyTimeout;
        for (;;) {
            // The deadline holds however many other replies keep arriving.
            long long left = deadline - nowMs();
            if (left <= 0) {
                errno = EAGAIN;
                report("ping: recvfrom ERROR: ..continuing..");
                return false;
            }
            pollfd p[2] = {{sock_, POLLIN, 0}, {sigfd_, POLLIN, 0}};
            int r = poll(p, 2, static_cast<int>(left));
            if (r == 0 || (r < 0 && errno == EINTR)) continue;
            if (r < 0) {
                report("ping: recvfrom ERROR: ..continuing..");
                return false;
            }
            if (p[1].revents != 0 && childEnded()) return true;
            if (p[0].revents == 0) continue;
            sockaddr_in from{};
            socklen_t fromLen = sizeof from;
            ssize_t n = recvfrom(sock_, packet_, sizeof packet_, MSG_DONTWAIT,
                                 reinterpret_cast<sockaddr*>(&from), &fromLen);
            if (n < 0) {
                if (errno == EINTR || errno == EAGAIN) continue;
                report("ping: recvfrom ERROR: ..continuing..");
                return false;
            }
            if (isAnswer(packet_, static_cast<size_t>(n), from, seq)) {
                misses_ = 0;
                return true;
            }
        }
    }

    bool isAnswer(const unsigned char* pkt, size_t len, const sockaddr_in& from,
                  uint16_t seq) const {
        if (len < 1) return false;
        size_t ipLen = static_cast<size_t>(pkt[0] & 0x0f) * 4;
        if (len < ipLen + 8) return false;
        if (from.sin_addr.s_addr != replyFrom_.s_addr) return false;
        const unsigned char* icmp = pkt + ipLen;
        return icmp[0] == ICMP_ECHOREPLY && memcmp(icmp + 4, &ident_, 2) == 0 &&
               memcmp(icmp + 6, &seq, 2) == 0;
    }

    bool childEnded() {
        signalfd_siginfo info;
        while (read(sigfd_, &info, sizeof info) > 0) {
        }
        int st = 0;
        pid_t r = waitpid(child_, &st, WNOHANG);
        if (r != child_) return false;
        ended_ = true;
        status_ = WIFSIGNALED(st) ? 128 + WTERMSIG(st) : WEXITSTATUS(st);
        return true;
    }

    int sock_;
    sockaddr_in target_;
    in_addr replyFrom_;  // the address the node's answers come from
    std::string host_;
    Timings timings_;
    uint16_t ident_;
    uint16_t sent_ = 0;
    int misses_ = 0;
    pid_t child_ = -1;
    int sigfd_ = -1;
    bool ended_ = false;
    int status_ = 0;
    unsigned char request_[kRequestSize] = {};
    unsigned char packet_[kReceiveSize] = {};
};

bool endsWith(const std::string& s, const char* tail) {
    size_t n = strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// The host of an rcp argument "[user@]host:path"; false without a colon.
bool rcpHost(const char* arg, std::string& host) {
    const char* colon = strchr(arg, ':');
    if (colon == nullptr) return false;
    host.assign(arg, colon);
    size_t at = host.rfind('@');
    if (at != std::string::npos) host.erase(0, at + 1);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    holdClosedStandardStreams();
    defaultChildSignal();
    if (argc - 1 >= 50) printf("expected args < 50\n");
    if (argc < 2) {
        printf("%s\n", kUsage);
        return 1;
    }
    std::string name = argv[0];
    std::vector<char*> command;
    std::string host = argv[1];
    if (endsWith(name, "rsh")) {
        command.push_back(const_cast<char*>("rsh"));
    } else if (endsWith(name, "rcp")) {
        command.push_back(const_cast<char*>("rcp"));
        if (!rcpHost(argv[1], host) && !(argc > 2 && rcpHost(argv[2], host))) {
            printf("remote host is not specified\n");
            return 1;
        }
    } else {
        printf("%s\n", kUsage);
        return 1;
    }
    for (int i = 1; i < argc; ++i) command.push_back(argv[i]);
    command.push_back(nullptr);

    int sock = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (sock < 0) {
        report("socket call\n");
        return 1;
    }
    icmp_filter filter{};
    filter.data = ~(1u << ICMP_ECHOREPLY);
    if (setsockopt(sock, SOL_RAW, ICMP_FILTER, &filter, sizeof filter) != 0)
        report("setsockopt ICMP_FILTER failed\n");
    if (!attachReplyFilter(sock, ownIdent())) report("setsockopt SO_ATTACH_FILTER failed\n");
    dropWaiting(sock);  // what came in before the filter

    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = 0;
    if (inet_aton(host.c_str(), &target.sin_addr) == 0) {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        addrinfo* res = nullptr;
        if (getaddrinfo(host.c_str(), nullptr, &hints, &res) != 0 || res == nullptr) {
            printf("not a valid ip addr, and not a valid hostname=%s\n", host.c_str());
            return 1;
        }
        target.sin_addr = reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr;
        freeaddrinfo(res);
    }

    // The command's end is read from a signal descriptor.
    sigset_t chld, old;
    sigemptyset(&chld);
    sigaddset(&chld, SIGCHLD);
    sigprocmask(SIG_BLOCK, &chld, &old);
    int sigfd = signalfd(-1, &chld, SFD_NONBLOCK | SFD_CLOEXEC);
    if (sigfd < 0) {
        report("signalfd");
        return 1;
    }
    Watchdog watchdog(sock, target, host, watchdogTimings());

    fflush(stdout);
    fflush(stderr);
    pid_t child = fork();
    if (child < 0) {
        report("fork");
        return 1;
    }
    if (child == 0) {
        sigprocmask(SIG_SETMASK, &old, nullptr);
        execvp(command[0], command.data());
        report("execvp failed ");
        _exit(1);
    }
    int status = watchdog.run(child, sigfd);
    fflush(stdout);
    return status;
}
