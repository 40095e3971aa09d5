// The master's listener and the helper launch.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "ChildRun.h"
#include "policyrun/ChosenSource.h"
#include "policyrun/HelperLaunch.h"
#include "policyrun/SharedSettings.h"
#include "policyrun/XService.h"

namespace {
int connectLocal(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a;
    memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    // A listener that keeps the connection open fails the test in time.
    timeval tv{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    return fd;
}

class EndedSource : public ChosenSource {
  public:
    EndedSource() : ChosenSource(nullptr) { status_ = 42; }
};
}  // namespace

TEST(Listener, BindsAnyPortAndClosesConnectionsOfTheBaseListener) {
    auto* service = new Mtconx(0);
    ASSERT_EQ(startListener(service), 0);
    service->lock();
    int port = service->port;
    bool ready = service->ready;
    service->unlock();
    EXPECT_TRUE(ready);
    EXPECT_GT(port, 0);
    for (int i = 0; i < 3; i++) {
        int fd = connectLocal(port);
        ASSERT_GE(fd, 0);
        char c;
        // Closed without a byte (with linger 0 the close may reset).
        ssize_t n = read(fd, &c, 1);
        EXPECT_TRUE(n == 0 || (n < 0 && errno == ECONNRESET)) << n << " " << strerror(errno);
        close(fd);
    }
    // The listener thread keeps running; the service lives until exit.
}

TEST(Listener, PortInUseFailsWithItsMessage) {
    int busy = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a;
    memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    ASSERT_EQ(bind(busy, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(busy, 1), 0);
    socklen_t len = sizeof a;
    ASSERT_EQ(getsockname(busy, reinterpret_cast<sockaddr*>(&a), &len), 0);
    int port = ntohs(a.sin_port);
    ChildResult r = runInChild([&] {
        XService service(port, true, fcString("/fs"), "");
        int rc = startListener(&service);
        service.lock();
        bool failed = service.failed && !service.ready;
        service.unlock();
        _exit(rc != 0 && failed ? 0 : 1);
    });
    close(busy);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, std::string("Error on socket bind(): ") + strerror(EADDRINUSE) + "\n");
}

TEST(HelperLaunch, CommandCountsAsActiveUntilItReturns) {
    TempDir dir;
    std::string mark = dir.file("ran");
    XService service(4711, true, fcString("/fs"), "n1");
    service.port = 4711;
    // The command sees its arguments: the stand-in program records them.
    std::string dsh = "sh -c 'sleep 0.2; echo \"$@\" > " + mark + "' dsh";
    ASSERT_EQ(startHelpers(dsh, "n1,n2", "prog", nullptr, &service), 0);
    waitServiceDone(&service);
    EXPECT_TRUE(service.done);
    EXPECT_EQ(service.active, 0);
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    // The default master host is the shell's `hostname`.
    EXPECT_EQ(readWholeFile(mark),
              std::string("n1,n2 prog na -X ") + host + " -x 4711 -m 24 -L 1 -d 00\n");
}

TEST(HelperLaunch, FailedCommandIsReportedAndStillLeavesTheCount) {
    // The status is shown as the sort's is: the exit status, or 128 plus
    // the number of the signal that ended the shell.
    const struct {
        const char* dsh;
        const char* shown;
    } cases[] = {
        {"exit 5;", "5"},
        {"kill -TERM $$;", "143"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dsh);
        ChildResult r = runInChild([&] {
            XService service(0, true, fcString("/fs"), "n1");
            service.port = 99;
            startHelpers(c.dsh, "n1", "prog", "m", &service);
            waitServiceDone(&service);
            _exit(service.active == 0 && service.done ? 0 : 1);
        });
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, std::string("Error on system(") + c.dsh +
                             " n1 prog na -X m -x 99 -m 24 -L 1 -d 00): rc=" + c.shown + "\n");
    }
}

TEST(HelperLaunch, NothingStartsOnceTheChosenListIsExhausted) {
    XService service(0, true, fcString("/fs"), "n1");
    EndedSource ended;
    service.chosen = &ended;
    EXPECT_EQ(startHelpers("false", "n1", "prog", "m", &service), 0);
    EXPECT_EQ(service.active, 0);
    waitServiceDone(&service);
    EXPECT_TRUE(service.done);
}
