// The greeting of the daemon's connection is awaited for one poll period
// only (this program is built with a 1 s period): a local peer that
// connects first and does not greet in time is dropped, and the connection
// behind it is served.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cmdclient/commandClient.h"

namespace {

constexpr int kPid = 4242;

std::string greeting(int pid) {
    std::string g(12, '\0');
    uint32_t w = htonl(static_cast<uint32_t>(pid));
    return g + std::string(reinterpret_cast<const char*>(&w), 4);
}

int connectTo(const sockaddr_in& listening) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to = listening;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

void put(int fd, const std::string& bytes) {
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

int localPort(int fd) {
    sockaddr_in a;
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.sin_port);
}

// Ends the peers' sending sides after a while, so that a client that waits
// for a greeting without a limit gets the end of the stream instead of
// hanging the test; or at once when the test is done.
class LateClose {
  public:
    explicit LateClose(std::vector<int> fds)
        : fds_(std::move(fds)), thread_([this] {
              std::unique_lock<std::mutex> lock(m_);
              if (!cv_.wait_for(lock, std::chrono::seconds(5), [this] { return done_; }))
                  for (int fd : fds_) shutdown(fd, SHUT_WR);
          }) {}
    ~LateClose() {
        {
            std::lock_guard<std::mutex> lock(m_);
            done_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }

  private:
    std::vector<int> fds_;
    std::mutex m_;
    std::condition_variable cv_;
    bool done_ = false;
    std::thread thread_;
};

TEST(CommandGreeting, SilentPeerIsDroppedAndTheDaemonServed) {
    struct Case {
        const char* what;
        bool intruder;             // a local peer connects first
        std::string intruderSays;  // what it sends before falling silent
        std::string firstPiece;    // the daemon's greeting, in two pieces
        std::string secondPiece;
        int secondAfterMs;
    };
    const std::string g = greeting(kPid);
    const Case cases[] = {
        {"silent peer first", true, "", g, "", 0},
        {"peer that says half a greeting first", true, g.substr(0, 8), g, "", 0},
        {"greeting in pieces within the period", false, "", g.substr(0, 5), g.substr(5), 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CommandClient client;
        ASSERT_EQ(client.createListenSocket(), 0);
        int other = -1;
        if (c.intruder) {
            other = connectTo(client.address);
            ASSERT_GE(other, 0);
            if (!c.intruderSays.empty()) put(other, c.intruderSays);
        }
        int daemon = connectTo(client.address);
        ASSERT_GE(daemon, 0);
        put(daemon, c.firstPiece);
        std::thread rest;
        if (!c.secondPiece.empty()) {
            rest = std::thread([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(c.secondAfterMs));
                put(daemon, c.secondPiece);
            });
        }
        int rc;
        {
            LateClose closer(other >= 0 ? std::vector<int>{other, daemon}
                                        : std::vector<int>{daemon});
            rc = client.acceptDaemonConnection(kPid);
            if (rest.joinable()) rest.join();
        }
        EXPECT_EQ(rc, 0);
        ASSERT_GE(client.dataSocket, 0);
        // The connection kept is the daemon's.
        EXPECT_EQ(ntohs(client.address.sin_port), localPort(daemon));
        put(daemon, "x");
        char ch = 0;
        EXPECT_EQ(read(client.dataSocket, &ch, 1), 1);
        EXPECT_EQ(ch, 'x');
        client.finishCommand(0);
        close(daemon);
        if (other >= 0) close(other);
    }
}

}  // namespace
