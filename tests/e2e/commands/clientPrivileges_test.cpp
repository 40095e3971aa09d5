// The command client in a process whose real user differs from its
// effective one (as in a set-user-id front end): the editor runs as the real
// user and group, and the -F list file is opened with the real user's
// rights. The client's handlers run in a child process whose real ids are
// nobody's; the test plays the daemon on a socket pair. Needs root.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "cmdclient/commandClient.h"
#include "daemonRun.h"

namespace {

constexpr uid_t kNobody = 65534;

void putWord(std::string& s, int32_t v) {
    uint32_t w = htonl(static_cast<uint32_t>(v));
    s.append(reinterpret_cast<const char*>(&w), 4);
}

// Runs fn in a child whose real user and group are nobody's and effective
// ones root's, with the client's data socket on a socket pair. The test's
// end of the pair gets `toClient` first. Returns fn's result as the child's
// exit status and the bytes the client sent.
template <typename Fn>
int inHalfDroppedChild(const std::string& toClient, std::string* fromClient, Fn fn) {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return -1;
    if (!toClient.empty() &&
        write(sv[1], toClient.data(), toClient.size()) != static_cast<ssize_t>(toClient.size())) {
        return -1;
    }
    pid_t pid = fork();
    if (pid == 0) {
        close(sv[1]);
        if (setresgid(kNobody, 0, 0) != 0 || setresuid(kNobody, 0, 0) != 0) _exit(99);
        CommandClient client;
        client.dataSocket = sv[0];
        int rc = fn(client);
        close(sv[0]);
        _exit(rc & 0xFF);
    }
    close(sv[0]);
    shutdown(sv[1], SHUT_WR);
    std::string got;
    char buf[4096];
    ssize_t n;
    while ((n = read(sv[1], buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
    close(sv[1]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (fromClient != nullptr) *fromClient = got;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

class HalfDropped : public ::testing::Test {
  protected:
    void SetUp() override {
        if (getuid() != 0) GTEST_SKIP() << "needs root to set the real user";
    }
    e2e::TempDir tmp;
};

TEST_F(HalfDropped, EditorRunsAsTheRealUserAndGroup) {
    std::string editor = tmp / "ed";
    e2e::spit(editor, "#!/bin/sh\n{ id -u; id -g; id -ru; } >> \"$1\"\n", 0755);
    std::string text = "ids:\n";
    std::string msg;
    for (int32_t w : {0, 0, static_cast<int32_t>(text.size() + 1), 0, 0, 1024}) putWord(msg, w);
    msg += text;
    msg += '\0';

    std::string reply;
    int rc = inHalfDroppedChild(msg, &reply, [&](CommandClient& c) {
        setenv("EDITOR", editor.c_str(), 1);
        return c.editString();
    });
    EXPECT_EQ(rc, 0);
    std::string expected = "ids:\n65534\n65534\n65534\n";
    std::string want;
    for (int32_t w : {10, 0, static_cast<int32_t>(expected.size() + 1)}) putWord(want, w);
    want += expected;
    want += '\0';
    EXPECT_EQ(reply, want);
}

TEST_F(HalfDropped, ListFileIsOpenedWithTheRealUsersRights) {
    std::string mine = tmp / "readable";
    std::string rootOnly = tmp / "root-only";
    e2e::spit(mine, "a\nb\n", 0644);
    e2e::spit(rootOnly, "secret\n", 0600);

    for (const std::string& path : {mine, rootOnly}) {
        std::string sent;
        std::vector<std::string> args = {"makefs", "fs1", "-F", path};
        int rc = inHalfDroppedChild("", &sent, [&](CommandClient& c) {
            std::vector<char*> av;
            for (std::string& a : args) av.push_back(a.data());
            av.push_back(nullptr);
            int code = c.sendFileContents(c.dataSocket, 1, 4, av.data());
            // The effective user is root again afterwards.
            return geteuid() == 0 ? code : 98;
        });
        SCOPED_TRACE(path);
        if (path == mine) {
            EXPECT_EQ(rc, 0);
            EXPECT_EQ(sent.substr(16), std::string("a;b") + '\0');
        } else {
            EXPECT_EQ(rc, EACCES);
            EXPECT_EQ(sent, "");
        }
    }
}

}  // namespace
