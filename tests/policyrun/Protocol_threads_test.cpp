// The master and helper protocol over TCP loopback: a master service
// against scripted helpers, and the helper side against scripted masters.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "policyrun/ChosenSource.h"
#include "policyrun/Executors.h"
#include "policyrun/Inode2NameDB.h"
#include "policyrun/PDRMemory.h"
#include "policyrun/SharedSettings.h"
#include "policyrun/XService.h"

namespace {

const bool sigpipeIgnored = [] {
    signal(SIGPIPE, SIG_IGN);
    return true;
}();

// Every wait of these tests on a socket ends after this many seconds with a
// failure of its own, so that a side that stops talking fails the test
// instead of holding it until the test runner gives up.
constexpr int kPeerWait = 10;

void setDeadline(int fd) {
    timeval tv{kPeerWait, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

bool timedOut(ssize_t n) { return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK); }

int dial(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    setDeadline(fd);
    return fd;
}

void say(int fd, const std::string& s) {
    ASSERT_EQ(send(fd, s.data(), s.size(), MSG_NOSIGNAL), static_cast<ssize_t>(s.size()));
}

// One line with its newline; "" at the end of input (or a reset).
std::string hear(int fd) {
    std::string line;
    char c;
    ssize_t n;
    while ((n = read(fd, &c, 1)) == 1) {
        line += c;
        if (c == '\n') break;
    }
    if (timedOut(n))
        ADD_FAILURE() << "the peer sent no line within " << kPeerWait << " s (heard: \"" << line
                      << "\")";
    return line;
}

// The connection ends (the end of input or a reset) within the deadline.
void hearTheEnd(int fd) {
    char c;
    errno = 0;
    ssize_t n = read(fd, &c, 1);
    if (timedOut(n))
        ADD_FAILURE() << "the peer did not end the connection within " << kPeerWait << " s";
    else
        EXPECT_LE(n, 0) << "a byte after the end";
}

// Everything up to the end of input.
std::string hearAll(int fd) {
    std::string all;
    for (std::string l; !(l = hear(fd)).empty();) all += l;
    return all;
}

struct Master {
    XService* service;
    int port;
    PDRList list;
    PDRReaderVM reader{&list};
    ChosenSource source{&reader};
    std::vector<std::string> names;

    explicit Master(const char* nodes = "localhost", int timeout = 900,
                    const char* fsPath = "/fs/root") {
        service = new XService(0, true, fcString(fsPath), nodes);  // lives until exit
        service->peerTimeout = timeout;
        EXPECT_EQ(startListener(service), 0);
        service->lock();
        port = service->port;
        service->unlock();
    }
    void records(int n) {
        for (int i = 0; i < n; i++) names.push_back("f" + std::to_string(i));
        for (int i = 0; i < n; i++) {
            PDR r;
            r.inode = static_cast<uint32_t>(100 + i);
            r.generation = 3;
            r.name = names[static_cast<size_t>(i)].c_str();
            r.dirPath = "d";
            r.action = PDR_DELETE;
            r.ruleIndex = 0;
            r.fromPool = "system";
            r.toPool = "";
            list.append(r, true);
        }
    }
    void handOver() {
        service->lock();
        service->chosen = &source;
        service->broadcast();
        service->unlock();
    }
    void finish() { waitServiceDone(service); }
};

// A helper side whose own waits for the master's answer end in time.
struct Helper : XService {
    explicit Helper(int port) : XService(port, false, fcString(), "") { peerTimeout = kPeerWait; }
};

// A scripted helper after a successful handshake.
int greeted(int port) {
    int fd = dial(port);
    say(fd, "prun-clnt:131\n");
    EXPECT_EQ(hear(fd), "prun-serv:131:1:8!/fs/root\n");
    return fd;
}

TEST(Protocol, WrongVersionGetsNoAnswer) {
    Master m;
    testing::internal::CaptureStderr();
    int fd = dial(m.port);
    say(fd, "prun-clnt:130\n");
    EXPECT_EQ(hearAll(fd), "");
    close(fd);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Error - command client has a wrong version: 127.0.0.1:"),
              std::string::npos);
    EXPECT_NE(err.find(" prun-clnt:130\n"), std::string::npos) << err;
}

TEST(Protocol, ControlBytesOfAPeerLineAreShownAsBlanks) {
    Master m;
    m.records(1);
    m.handOver();
    testing::internal::CaptureStderr();
    int fd = greeted(m.port);
    say(fd, "X\x1b[2J\r:");  // no newline: cut short by the close
    shutdown(fd, SHUT_WR);
    EXPECT_EQ(hearAll(fd), "");
    close(fd);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(": X [2J :\nError during policy execution (71)\n"), std::string::npos)
        << err;
    m.finish();
}

TEST(Protocol, EmptyListEndsEveryThreadAtOnce) {
    Master m;
    m.handOver();
    int fd = greeted(m.port);
    say(fd, "G:\n");
    EXPECT_EQ(hearAll(fd), "");
    close(fd);
    m.finish();
    EXPECT_EQ(m.reader.readCount(), 0u);
}

TEST(Protocol, ThreeRecordsOverTwoHelperThreads) {
    Master m;
    m.records(3);
    int fd = greeted(m.port);
    m.handOver();
    say(fd, "G:\n");
    say(fd, "G:\n");
    std::string r1 = hear(fd), r2 = hear(fd);
    say(fd, "A:\n");
    std::string r3 = hear(fd);
    EXPECT_NE(r1.find(":0!:2!f0:1!d\n"), std::string::npos) << r1;
    EXPECT_NE(r2.find(":0!:2!f1:1!d\n"), std::string::npos) << r2;
    EXPECT_NE(r3.find(":0!:2!f2:1!d\n"), std::string::npos) << r3;
    say(fd, "E:\n");  // the list is exhausted: the sending side closes
    EXPECT_EQ(hear(fd), "");
    say(fd, "A:\n");  // acked 3 of 3: the connection ends
    hearTheEnd(fd);
    close(fd);
    m.finish();
    EXPECT_EQ(m.reader.readCount(), 3u);
    EXPECT_EQ(m.reader.failures(), 1u);
}

TEST(Protocol, RecordsOfAVanishedHelperCountAsFailures) {
    Master m;
    m.records(5);
    m.handOver();
    testing::internal::CaptureStderr();
    int fd = greeted(m.port);
    say(fd, "G:\n");
    say(fd, "G:\n");
    EXPECT_NE(hear(fd), "");
    EXPECT_NE(hear(fd), "");
    close(fd);  // killed with two records unanswered
    // A second helper takes the rest.
    int fd2 = greeted(m.port);
    say(fd2, "G:\n");
    for (int i = 0; i < 3; i++) {
        EXPECT_NE(hear(fd2), "");
        say(fd2, "A:\n");
    }
    EXPECT_EQ(hearAll(fd2), "");
    close(fd2);
    m.finish();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(m.reader.readCount(), 5u);
    EXPECT_EQ(m.reader.failures(), 2u);
}

// The end of input, not a reset: what a helper takes for the end of the
// list.
bool cleanEnd(int fd) {
    char c;
    errno = 0;
    ssize_t n = read(fd, &c, 1);
    if (timedOut(n))
        ADD_FAILURE() << "the peer did not end the connection within " << kPeerWait << " s";
    else
        EXPECT_EQ(n, 0) << strerror(errno);
    return n == 0;
}

// A name reader whose directory 77 has a path longer than a record
// carries.
class OverlongDir : public Inode2DirPathname {
  public:
    fcRC dirPath(uint32_t inode, uint32_t, fcString& path) override {
        path = std::string(inode == 77 ? 5000 : 1, 'p').c_str();
        return 0;
    }
};

// A record that cannot be carried to a helper is reported (its name on one
// line) and counted as failed alone: the same request gets the next record
// and the connection goes on to the end of the list.
TEST(Protocol, ARecordThatCannotBeCarriedFailsAlone) {
    Master m;
    m.records(3);
    PDR far = m.list[1];
    far.dirPath = nullptr;
    far.dirInode = 77;
    far.name = "far\naway";
    PDRList list;
    list.append(m.list[0], true);
    list.append(far, false);
    list.append(m.list[2], true);
    PDRReaderVM reader(&list);
    ChosenSource source(&reader);
    OverlongDir names;
    m.service->lock();
    m.service->chosen = &source;
    m.service->nameReader = &names;
    m.service->broadcast();
    m.service->unlock();
    testing::internal::CaptureStderr();
    int fd = greeted(m.port);
    say(fd, "G:\n");
    EXPECT_NE(hear(fd).find(":2!f0:1!d\n"), std::string::npos);
    say(fd, "A:\n");
    EXPECT_NE(hear(fd).find(":2!f2:1!d\n"), std::string::npos);
    say(fd, "A:\n");
    EXPECT_EQ(hearAll(fd), "");
    close(fd);
    m.finish();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "Error: decision for file " + std::string(5000, 'p') +
                       "/far\\012away skipped: a name or pool name cannot be carried by a "
                       "decision record\n");
    EXPECT_EQ(reader.readCount(), 3u);
    EXPECT_EQ(reader.failures(), 1u);
}

TEST(Protocol, AConnectionAfterTheEndGetsNoRecord) {
    Master m;
    m.records(2);
    m.handOver();
    m.finish();
    int fd = greeted(m.port);
    say(fd, "G:\n");
    EXPECT_TRUE(cleanEnd(fd));
    close(fd);
    EXPECT_EQ(m.reader.readCount(), 0u);
}

TEST(Protocol, PeersOutsideTheNodeListGetNothing) {
    Master m("192.0.2.1");
    m.records(1);
    m.handOver();
    int fd = dial(m.port);
    // The master may already have dropped the connection.
    (void)send(fd, "prun-clnt:131\n", 14, MSG_NOSIGNAL);
    EXPECT_EQ(hearAll(fd), "");
    close(fd);
    EXPECT_EQ(m.reader.readCount(), 0u);
}

TEST(Protocol, SilentPeerIsDroppedAfterTheTimeout) {
    Master m("localhost", 1);
    int fd = dial(m.port);
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(hearAll(fd), "");
    auto waited = std::chrono::steady_clock::now() - t0;
    EXPECT_GE(waited, std::chrono::milliseconds(800));
    EXPECT_LT(waited, std::chrono::seconds(8));
    close(fd);
}

// The helper side against the master service: it waits for its first
// record longer than the hello time-out, then carries out (here displays)
// every record and answers each.
TEST(Protocol, HelperWaitsThroughTheMastersScanAndExecutesEverything) {
    char dir[] = "/tmp/pr-proto-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    Master m("localhost", 1, dir);
    m.records(6);
    prShared.threadCount = 2;
    prShared.reportFlags = REPORT_SUMMARY | REPORT_ACTIONS;
    testing::internal::CaptureStdout();
    int rc = -1;
    std::thread helper([&] {
        Helper h(m.port);
        rc = h.client("localhost", m.port, false);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    m.handOver();
    helper.join();
    m.finish();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(m.reader.readCount(), 6u);
    EXPECT_EQ(m.reader.failures(), 0u);
    for (const std::string& n : m.names)
        EXPECT_NE(out.find(std::string("DELETE ") + dir + "/d/" + n + "\n"), std::string::npos)
            << out;
    rmdir(dir);
}

// A scripted master: accepts one connection, reads the hello and answers.
struct FakeMaster {
    int lfd, port;
    FakeMaster() {
        lfd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(lfd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(lfd, 4);
        socklen_t len = sizeof a;
        getsockname(lfd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~FakeMaster() { close(lfd); }
    // The helper's connection, with the deadline; -1 when none came.
    int acceptOne() {
        pollfd p{lfd, POLLIN, 0};
        if (poll(&p, 1, kPeerWait * 1000) != 1) {
            ADD_FAILURE() << "no helper connected within " << kPeerWait << " s";
            return -1;
        }
        int fd = accept(lfd, nullptr, nullptr);
        if (fd >= 0) setDeadline(fd);
        return fd;
    }
};

int portOf(int fd, bool peer) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    int rc = peer ? getpeername(fd, reinterpret_cast<sockaddr*>(&a), &len)
                  : getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    return rc == 0 && a.sin_family == AF_INET ? ntohs(a.sin_port) : -1;
}

// The descriptor of this process whose socket joins local port to peer
// port, -1 when there is none.
int socketBetween(int localPort, int peerPort) {
    for (int fd = 0; fd < 1024; fd++) {
        if (portOf(fd, false) == localPort && portOf(fd, true) == peerPort) return fd;
    }
    return -1;
}

int keepalive(int fd) {
    int on = -1;
    socklen_t len = sizeof on;
    if (getsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, &len) != 0) return -1;
    return on;
}

// A peer whose host or network is gone must end like a dropped connection
// on both sides: the master's accepted socket and the helper's socket keep
// the connection alive with probes from the handshake on.
TEST(Protocol, BothSidesOfAConnectionKeepAlive) {
    Master m;
    int fd = greeted(m.port);
    int served = socketBetween(m.port, portOf(fd, false));
    ASSERT_GE(served, 0);
    EXPECT_EQ(keepalive(served), 1);
    EXPECT_EQ(keepalive(fd), 0);  // the scripted helper's own socket: the default
    m.finish();
    say(fd, "G:\n");  // the service has ended: closed without a record
    EXPECT_TRUE(cleanEnd(fd));
    close(fd);

    FakeMaster fm;
    int helperSide = -2;
    std::thread peer([&] {
        int afd = fm.acceptOne();
        EXPECT_EQ(hear(afd), "prun-clnt:131\n");
        helperSide = keepalive(socketBetween(portOf(afd, true), fm.port));
        say(afd, "prun-serv:130:0:4!/tmp\n");
        hearAll(afd);
        close(afd);
    });
    testing::internal::CaptureStderr();
    Helper h(fm.port);
    EXPECT_EQ(h.client("localhost", fm.port, false), 71);
    peer.join();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(helperSide, 1);
}

TEST(Protocol, HelperRefusesMalformedAnswers) {
    const struct {
        std::string answer;
        int code;
    } cases[] = {
        {"prun-serv:131:0:5000!/x\n", 3115},
        {"prun-serv:130:0:4!/tmp\n", 3111},
        {"prun-serve:131:0:4!/tmp\n", 3111},
        {"prun-serv:131:0:4!/tmpX", 3119},
        {"", 3111},
    };
    prShared.threadCount = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        FakeMaster fm;
        std::string hello;
        std::thread peer([&] {
            int fd = fm.acceptOne();
            hello = hear(fd);
            say(fd, c.answer);
            shutdown(fd, SHUT_WR);
            hearAll(fd);  // nothing: the helper executes nothing
            close(fd);
        });
        testing::internal::CaptureStderr();
        Helper h(fm.port);
        int rc = h.client("localhost", fm.port, false);
        peer.join();
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(rc, 71);
        EXPECT_EQ(hello, "prun-clnt:131\n");
        EXPECT_EQ(err, "Error parsing work file localhost:" + std::to_string(fm.port) + ": code " +
                           std::to_string(c.code) + "\n");
    }
}

TEST(Protocol, HelperChecksTheReceivedPath) {
    FakeMaster fm;
    std::thread peer([&] {
        int fd = fm.acceptOne();
        hear(fd);
        say(fd, "prun-serv:131:0:18!/no/such/file/syst\n");
        hearAll(fd);
        close(fd);
    });
    testing::internal::CaptureStderr();
    Helper h(fm.port);
    int rc = h.client("localhost", fm.port, false);
    peer.join();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(rc, 0);
    EXPECT_NE(err.find("/no/such/file/syst"), std::string::npos) << err;
}

}  // namespace
