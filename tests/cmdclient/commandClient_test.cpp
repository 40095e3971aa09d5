// The command client's pieces that the end-to-end runs cannot reach: the
// queue type word of any process id, the own-host check on the daemon's
// connection, a listening socket that cannot be made, the length-prefixed
// transfers, the argument and list-file messages byte by byte, and the
// caller's data block with the daemon asking for more than it holds.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "cmdclient/commandClient.h"
#include "runtime/errnomap.h"

namespace {

std::string word(int32_t v) {
    uint32_t w = htonl(static_cast<uint32_t>(v));
    return std::string(reinterpret_cast<const char*>(&w), 4);
}

struct SocketPair {
    SocketPair() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fd), 0); }
    ~SocketPair() {
        for (int f : fd) {
            if (f >= 0) close(f);
        }
    }
    void put(const std::string& bytes) {
        ASSERT_EQ(write(fd[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    void endInput() { shutdown(fd[1], SHUT_WR); }
    std::string take() {
        shutdown(fd[0], SHUT_WR);
        std::string got;
        char buf[4096];
        ssize_t n;
        while ((n = read(fd[1], buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
        return got;
    }
    int fd[2] = {-1, -1};
};

TEST(CommandRequest, TypeWordIsZeroExtendedForEveryProcessId) {
    struct Case {
        int command;
        int pid;
        long type;
    };
    std::vector<Case> cases = {
        {1, 0x1234, 0x12340103L},
        {24, 0x0001ABCD, 0xABCD1803L},  // low 16 bits at or above 0x8000
        {62, 0x7FFFFFFF, 0xFFFF3E03L},
        {57, 0x8000, 0x80003903L},
    };
    for (const Case& c : cases) {
        long type = commandRequestType(c.command, c.pid);
        EXPECT_EQ(type, c.type) << std::hex << c.pid;
        EXPECT_GT(type, 0);
    }
    EXPECT_EQ(commandRequestBodyLength(0), 32);
    EXPECT_EQ(commandRequestBodyLength(255), 287);
}

TEST(CommandConnection, OnlyThisHostsAddressesAreOwn) {
    auto addr = [](const char* text) {
        in_addr a;
        inet_pton(AF_INET, text, &a);
        return a;
    };
    EXPECT_TRUE(isOwnHostAddress(addr("127.0.0.1")));
    EXPECT_TRUE(isOwnHostAddress(addr("127.3.2.1")));
    ifaddrs* list = nullptr;
    ASSERT_EQ(getifaddrs(&list), 0);
    bool testNetAssigned = false;
    for (ifaddrs* it = list; it != nullptr; it = it->ifa_next) {
        if (it->ifa_addr == nullptr || it->ifa_addr->sa_family != AF_INET) continue;
        in_addr a = reinterpret_cast<sockaddr_in*>(it->ifa_addr)->sin_addr;
        EXPECT_TRUE(isOwnHostAddress(a));
        testNetAssigned = testNetAssigned || a.s_addr == addr("192.0.2.77").s_addr;
    }
    freeifaddrs(list);
    if (!testNetAssigned) {
        EXPECT_FALSE(isOwnHostAddress(addr("192.0.2.77")));
    }
    EXPECT_FALSE(isOwnHostAddress(addr("0.0.0.0")));
}

TEST(CommandConnection, ListeningSocketFailureLeavesAZeroAddress) {
    pid_t pid = fork();
    if (pid == 0) {
        // No descriptor left for the socket.
        rlimit lim = {3, 3};
        int null = open("/dev/null", O_RDWR);
        for (int fd = 0; fd < 3; fd++) dup2(null, fd);
        for (int fd = 3; fd < 1024; fd++) close(fd);
        if (setrlimit(RLIMIT_NOFILE, &lim) != 0) _exit(90);
        int devnull = open("/dev/null", O_WRONLY);
        if (devnull >= 0) _exit(91);
        CommandClient c;
        memset(&c.address, 0xAB, sizeof c.address);
        if (c.createListenSocket() != -1) _exit(92);
        if (c.listenSocket != -1) _exit(93);
        static const unsigned char zeros[sizeof c.address] = {};
        _exit(memcmp(&c.address, zeros, sizeof zeros) == 0 ? 0 : 94);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(CommandConnection, ListeningSocketReportsItsPort) {
    CommandClient c;
    ASSERT_EQ(c.createListenSocket(), 0);
    EXPECT_EQ(c.address.sin_family, AF_INET);
    EXPECT_NE(c.address.sin_port, 0);
    EXPECT_EQ(c.address.sin_addr.s_addr, htonl(INADDR_ANY));
    EXPECT_EQ(c.finishCommand(0), 0);
    EXPECT_EQ(c.listenSocket, -1);
}

TEST(CommandTransfers, LengthPrefixed) {
    struct Case {
        std::string bytes;
        int bufferLength;
        int rc;
        int allocRc;  // the allocating form has no buffer limit
        std::string data;
    };
    std::vector<Case> cases = {
        {word(3) + "abc", 8, 0, 0, "abc"},
        {word(0), 8, 2, 2, ""},
        {word(9) + "abc", 16, CC_MALFORMED, CC_MALFORMED, ""},     // short body
        {word(9) + "123456789", 8, CC_MALFORMED, 0, "123456789"},  // beyond the buffer
        {word(-1), 8, CC_MALFORMED, CC_MALFORMED, ""},
        {std::string("\x00\x00", 2), 8, CC_MALFORMED, CC_MALFORMED, ""},  // short length word
    };
    for (const Case& c : cases) {
        {
            SocketPair sp;
            sp.put(c.bytes);
            sp.endInput();
            std::vector<char> buf(static_cast<size_t>(c.bufferLength));
            int len = -1;
            EXPECT_EQ(recvLengthPrefixed(sp.fd[0], buf.data(), c.bufferLength, &len), c.rc);
            if (c.rc == 0) {
                EXPECT_EQ(std::string(buf.data(), static_cast<size_t>(len)), c.data);
            }
        }
        {
            SocketPair sp;
            sp.put(c.bytes);
            sp.endInput();
            void* out = nullptr;
            int len = -1;
            int rc = recvLengthPrefixedAlloc(sp.fd[0], &out, &len);
            EXPECT_EQ(rc, c.allocRc);
            if (rc == 0) {
                EXPECT_EQ(std::string(static_cast<char*>(out), static_cast<size_t>(len)), c.data);
            } else {
                EXPECT_EQ(out, nullptr);
            }
            free(out);
        }
    }
    SocketPair sp;
    EXPECT_EQ(sendLengthPrefixed(sp.fd[0], "xyz", 3), 0);
    EXPECT_EQ(sp.take(), word(3) + "xyz");
}

TEST(CommandMessages, ArgumentVectorBytes) {
    CommandClient c;
    c.processId = 4242;
    std::vector<std::string> args = {"prog", "", "fs 1"};
    std::vector<char*> av;
    for (std::string& a : args) av.push_back(a.data());
    int size = 0, code = -1;
    char* msg = static_cast<char*>(c.buildArgvMessage(9, 3, av.data(), &size, &code));
    ASSERT_NE(msg, nullptr);
    EXPECT_EQ(code, 0);
    std::string expected =
        word(9) + word(3) + word(11) + word(4242) + std::string("prog\0\0fs 1\0", 11);
    EXPECT_EQ(std::string(msg, static_cast<size_t>(size)), expected);
    free(msg);

    EXPECT_EQ(c.buildArgvMessage(9, 0, av.data(), &size, &code), nullptr);
    EXPECT_EQ(code, 22);
}

TEST(CommandMessages, ListFileThatOutgrowsItsRoomIsRefused) {
    char path[] = "/tmp/listfile.XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // Every separator is doubled: 100 of them need 200 bytes, the room is
    // 100 * 1.1 + 32.
    std::string all(100, ';');
    ASSERT_EQ(write(fd, all.data(), all.size()), 100);
    close(fd);
    std::vector<std::string> args = {"makefs", "fs1", "-F", path};
    std::vector<char*> av;
    for (std::string& a : args) av.push_back(a.data());
    CommandClient c;
    int size = 0, code = -1;
    EXPECT_EQ(c.buildFileMessage(1, 4, av.data(), &size, &code), nullptr);
    EXPECT_EQ(code, 22);

    // "-F" is looked for from the third argument on, and needs a value.
    std::vector<std::string> early = {"makefs", "-F", path};
    std::vector<char*> ev;
    for (std::string& a : early) ev.push_back(a.data());
    EXPECT_EQ(c.buildFileMessage(1, 3, ev.data(), &size, &code), nullptr);
    EXPECT_EQ(code, 2);
    std::vector<std::string> last = {"makefs", "fs1", "-F"};
    std::vector<char*> lv;
    for (std::string& a : last) lv.push_back(a.data());
    EXPECT_EQ(c.buildFileMessage(1, 3, lv.data(), &size, &code), nullptr);
    EXPECT_EQ(code, 2);
    unlink(path);
}

TEST(CommandMessages, ListFileThatCannotBeReadIsAnError) {
    // Both open and report a size; their reads fail. Nothing is sent, and
    // the error ends the command as a missing file does.
    char dir[] = "/tmp/listdir.XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    struct Case {
        std::string path;
        int sysErrno;
    } cases[] = {
        {dir, EISDIR}, {"/proc/self/mem", EIO},  // the first page is never mapped
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"makefs", "fs1", "-F", c.path};
        std::vector<char*> av;
        for (std::string& a : args) av.push_back(a.data());
        CommandClient client;
        int size = -1, code = 0;
        EXPECT_EQ(client.buildFileMessage(1, 4, av.data(), &size, &code), nullptr) << c.path;
        EXPECT_EQ(size, 0) << c.path;
        EXPECT_EQ(TARQToSystemErrno(static_cast<Errno>(code)), c.sysErrno)
            << c.path << " code " << code;
    }
    rmdir(dir);
}

TEST(CommandMessages, ListFileLongerThanItsSizeIsNotReadPastTheRoom) {
    // A pipe reports size 0, so its room is 32 bytes; a line that never
    // ends there (like a device's endless bytes) is refused without being
    // read to its end.
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    std::string line(60000, 'x');
    ASSERT_EQ(write(p[1], line.data(), line.size()), static_cast<ssize_t>(line.size()));
    close(p[1]);
    std::vector<std::string> args = {"makefs", "fs1", "-F",
                                     "/proc/self/fd/" + std::to_string(p[0])};
    std::vector<char*> av;
    for (std::string& a : args) av.push_back(a.data());
    CommandClient c;
    int size = 0, code = -1;
    EXPECT_EQ(c.buildFileMessage(1, 4, av.data(), &size, &code), nullptr);
    EXPECT_EQ(code, 22);
    int left = 0;
    ASSERT_EQ(ioctl(p[0], FIONREAD, &left), 0);
    EXPECT_GT(left, 0) << "the list file was read to its end";
    close(p[0]);
}

TEST(CommandMessages, CallerBlockNeverReadsBeyondItsEnd) {
    static const char block[] = "ABCDEFGH";
    struct Case {
        std::string request;
        const void* data;
        int rc;
        std::string reply;
    };
    std::vector<Case> cases = {
        {word(4), block, 0, word(14) + word(0) + "ABCD"},
        {word(8), block, 0, word(14) + word(0) + "ABCDEFGH"},
        {word(0), block, 0, word(14) + word(0)},
        {word(9), block, CC_MALFORMED, ""},
        {word(-1), block, CC_MALFORMED, ""},
        {word(4), nullptr, CC_MALFORMED, ""},
        {"", block, CC_LOST_CONNECTION, ""},
        {std::string("\x00\x00", 2), block, CC_MALFORMED, ""},
    };
    for (const Case& c : cases) {
        SocketPair sp;
        sp.put(c.request);
        sp.endInput();
        CommandClient client;
        client.dataSocket = sp.fd[0];
        client.dataBlockLength = 8;
        EXPECT_EQ(client.sendCallerBlock(c.data), c.rc);
        EXPECT_EQ(sp.take(), c.reply);
        client.dataSocket = -1;
    }
}

TEST(CommandMessages, QvCommandName) {
    std::vector<std::pair<std::string, int>> cases = {
        {"qvcrfs", 1}, {"/usr/lpp/bin/qvlsfs", 1}, {"makefs", 0}, {"/qv/makefs", 0}, {"q", 0}};
    for (auto& c : cases) {
        char* av[] = {c.first.data(), nullptr};
        EXPECT_EQ(isQvCommandName(1, av), c.second) << c.first;
    }
}

}  // namespace
