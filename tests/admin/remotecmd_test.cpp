// remotecmd, run as built (as qvrsh and qvrcp) with stand-in rsh and rcp
// first in PATH, in network namespaces: a node that answers, one whose
// loopback ignores echo requests, and one that cannot be reached. The test
// build takes its watchdog timings from TARQ_REMOTECMD_TIMINGS.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "adminRun.h"

namespace {

using admintest::Result;
using admintest::runProgram;

const std::string kStandIns = std::string(TARQ_SOURCE_DIR) + "/tests/admin/rshstandins";
const std::string kTestBuild = std::string(TARQ_BINARY_DIR) + "/tests/remotecmd";
const char kUsage[] = "usage: [qvrcp | qvrsh] <commandString>\n";
const char kKilled[] = "Exiting due to above errors.\n";

class Remotecmd : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(dir_.path().empty());
        Result probe = runProgram({"/usr/bin/unshare", "-n", "/bin/true"});
        if (probe.status != 0) GTEST_SKIP() << "no network namespace here: " << probe.err;
    }

    // Runs `program` with args in a new network namespace with its loopback
    // up; `silent` makes the loopback ignore echo requests; `alongside` is
    // shell text run before the program replaces the shell (so $$ is the
    // program's process id).
    Result run(const std::string& program, const std::vector<std::string>& args,
               std::vector<std::string> env = {}, bool silent = false,
               const std::string& timings = "100,200", const std::string& alongside = "") {
        std::string script = "ip link set lo up || exit 99; ";
        if (silent) script += "echo 1 >/proc/sys/net/ipv4/icmp_echo_ignore_all || exit 99; ";
        script += alongside + "exec \"$0\" \"$@\"";
        std::vector<std::string> argv = {
            "/usr/bin/unshare", "-n", "/bin/bash", "-c", script, program};
        argv.insert(argv.end(), args.begin(), args.end());
        env.push_back("PATH=" + kStandIns + ":/usr/sbin:/usr/bin:/sbin:/bin");
        env.push_back("RSH_LOG=" + dir_.file("log"));
        env.push_back("TARQ_REMOTECMD_TIMINGS=" + timings);
        auto start = std::chrono::steady_clock::now();
        Result r = runProgram(argv, "", env);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (r.status == 99) ADD_FAILURE() << "no network namespace: " << r.err;
        log = admintest::readFile(dir_.file("log"));
        unlink(dir_.file("log").c_str());
        return r;
    }
    std::string rsh() const { return kTestBuild + "/qvrsh"; }
    std::string rcp() const { return kTestBuild + "/qvrcp"; }

    admintest::ScratchDir dir_;
    std::string log;
    double seconds = 0;
};

TEST_F(Remotecmd, RefusedBeforeTheCommand) {
    struct {
        std::string program;
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {rsh(), {}, kUsage},
        {rcp(), {}, kUsage},
        {kTestBuild + "/remotecmd", {"127.0.0.1", "true"}, kUsage},
        {rcp(), {"/a", "/b"}, "remote host is not specified\n"},
        {rcp(), {"/a", "/b", "n:/c"}, "remote host is not specified\n"},
        {rsh(),
         {"no-such-node.invalid", "true"},
         "not a valid ip addr, and not a valid hostname=no-such-node.invalid\n"},
        // The node of an rcp argument: between the at sign and the colon.
        {rcp(),
         {"me@no-such-node.invalid:/x", "/y"},
         "not a valid ip addr, and not a valid hostname=no-such-node.invalid\n"},
        {rcp(),
         {"/y", "no-such-node.invalid:/x"},
         "not a valid ip addr, and not a valid hostname=no-such-node.invalid\n"},
    };
    for (const auto& c : cases) {
        Result r = run(c.program, c.args);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(log, "") << "the command was started";
    }
}

TEST_F(Remotecmd, LiveNodePassesTheStatusThrough) {
    // Rounds every 0.1 s, all answered, while the command runs for 1.5 s
    // (unanswered, three rounds would end it after about 0.9 s).
    Result r = run(rsh(), {"127.0.0.1", "cat", "/etc/hostname"}, {"RSH_SLEEP=1.5", "RSH_EXIT=3"});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(log, "rsh 127.0.0.1 cat /etc/hostname\n");

    r = run(rcp(), {"-p", "me@127.0.0.1:/x", "/y"}, {"RSH_SLEEP=1.5"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(log, "rcp -p me@127.0.0.1:/x /y\n");

    // A command ended by a signal is not a success.
    r = run(rsh(), {"127.0.0.1", "x"}, {"RSH_EXIT=kill"});
    EXPECT_EQ(r.status, 128 + SIGKILL);
}

// The node named by 0 or 0.0.0.0 is this host: its answers come from the
// address the requests go to (127.0.0.1), and they count.
TEST_F(Remotecmd, NodeNamedByTheAnyAddressAnswers) {
    for (const char* host : {"0", "0.0.0.0"}) {
        SCOPED_TRACE(host);
        Result r = run(rsh(), {host, "x"}, {"RSH_SLEEP=1.5", "RSH_EXIT=3"});
        EXPECT_EQ(r.status, 3);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(log, std::string("rsh ") + host + " x\n");
    }
}

TEST_F(Remotecmd, ManyArguments) {
    std::vector<std::string> args = {"127.0.0.1"};
    std::string expected = "rsh 127.0.0.1";
    for (int i = 0; i < 60; ++i) {
        args.push_back("a" + std::to_string(i));
        expected += " a" + std::to_string(i);
    }
    Result r = run(rsh(), args);
    EXPECT_EQ(r.out, "expected args < 50\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(log, expected + "\n");

    args.resize(49);
    r = run(rsh(), args);
    EXPECT_EQ(r.out, "");
}

TEST_F(Remotecmd, SilentNodeIsGivenUpAfterThreeRounds) {
    Result r = run(rsh(), {"127.0.0.1", "long"}, {"RSH_EXEC_SLEEP=30"}, true);
    EXPECT_EQ(r.out, kKilled);
    EXPECT_EQ(r.status, 1);
    const std::string missed =
        "ping: recvfrom ERROR: ..continuing..: Resource temporarily unavailable\n";
    EXPECT_EQ(r.err, missed + missed + missed + "ping: no reply from 127.0.0.1\n");
    EXPECT_EQ(log, "rsh 127.0.0.1 long\n");
    // Three rounds of 0.1 s with 0.2 s waits, not the command's 30 s.
    EXPECT_GT(seconds, 0.85);
    EXPECT_LT(seconds, 10);
}

// Echo replies that are not the node's answer to this round's request do
// not keep the command alive: another identifier, a sequence number not
// sent, or a sender other than the watched node.
TEST_F(Remotecmd, ForeignRepliesAreNoAnswer) {
    const std::string sender = std::string(TARQ_BINARY_DIR) + "/tests/icmpReplySender";
    struct {
        const char* mode;
        const char* from;
    } cases[] = {{"wrong-id", "127.0.0.1"}, {"wrong-seq", "127.0.0.1"}, {"any-seq", "127.0.0.2"}};
    for (const auto& c : cases) {
        Result r = run(rsh(), {"127.0.0.1", "long"}, {"RSH_EXEC_SLEEP=6"}, true, "100,200",
                       sender + " $$ " + c.from + " 127.0.0.1 " + c.mode + " >/dev/null 2>&1 & ");
        EXPECT_EQ(r.out, kKilled) << c.mode;
        EXPECT_EQ(r.status, 1) << c.mode;
        EXPECT_LT(seconds, 5) << c.mode;
    }
}

// Echo replies that are none of the node's answers, far more of them
// between two rounds than the socket's receive buffer holds (1,000 in each
// 0.1-s interval; the default buffer holds 256): those of a pinger of
// another local address, and replies with this program's identifier but
// sequence numbers it never sent (as late answers to earlier rounds are).
// They never count against an answering node, whose command runs to its
// end, nor keep a silent node from being given up. (The silent node's
// namespace answers no echo request, so there the flood is the replies
// themselves, from the other address.)
TEST_F(Remotecmd, FloodOfForeignReplies) {
    const std::string sender = std::string(TARQ_BINARY_DIR) + "/tests/icmpReplySender";
    const char* floods[] = {"127.0.0.1 127.0.0.2 ping", "127.0.0.1 127.0.0.1 wrong-seq"};
    for (const char* flood : floods) {
        Result r = run(rsh(), {"127.0.0.1", "x"}, {"RSH_SLEEP=1.5", "RSH_EXIT=3"}, false, "100,200",
                       sender + " $$ " + flood + " 10000 100 >/dev/null 2>&1 & ");
        EXPECT_EQ(r.status, 3) << flood;
        EXPECT_EQ(r.out, "") << flood;
        EXPECT_EQ(r.err, "") << flood;
        EXPECT_GT(seconds, 1.4) << flood;
    }

    Result r = run(rsh(), {"127.0.0.1", "long"}, {"RSH_EXEC_SLEEP=30"}, true, "100,200",
                   sender + " $$ 127.0.0.2 127.0.0.1 wrong-id 1000 >/dev/null 2>&1 & ");
    EXPECT_EQ(r.out, kKilled);
    EXPECT_EQ(r.status, 1);
    const std::string missed =
        "ping: recvfrom ERROR: ..continuing..: Resource temporarily unavailable\n";
    EXPECT_EQ(r.err, missed + missed + missed + "ping: no reply from 127.0.0.1\n");
    EXPECT_LT(seconds, 5);
}

// Echo replies of other pingers never enter the watchdog's socket: between
// rounds, under a flood of them, its receive queue (as /proc/net/raw shows
// it) stays empty instead of filling up.
TEST_F(Remotecmd, ForeignRepliesStayOutOfTheSocket) {
    const std::string sender = std::string(TARQ_BINARY_DIR) + "/tests/icmpReplySender";
    const std::string queue = dir_.file("queue");
    // The queue of the program's socket ($$), 0.3 s after it is there (the
    // flood fills an unfiltered one in a few hundredths of a second). The
    // command ends long before the first round.
    const std::string sample =
        "(for i in $(seq 100); do "
        "ino=$(readlink /proc/$$/fd/* | sed -n 's/^socket:\\[\\(.*\\)\\]$/\\1/p'); "
        "[ -n \"$ino\" ] && break; sleep 0.05; done; sleep 0.3; "
        "awk -v i=\"$ino\" '$10 == i { print $5 }' /proc/net/raw >" +
        queue + ") >/dev/null 2>&1 & ";
    Result r =
        run(rsh(), {"127.0.0.1", "x"}, {"RSH_SLEEP=2"}, false, "10000,20000",
            sender + " $$ 127.0.0.2 127.0.0.1 wrong-id 10000 100 >/dev/null 2>&1 & " + sample);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(admintest::readFile(queue), "00000000:00000000\n");
}

// A request that cannot be sent is a missed round like any other.
TEST_F(Remotecmd, UnreachableNodeIsGivenUpToo) {
    Result r = run(rsh(), {"10.99.0.1", "long"}, {"RSH_EXEC_SLEEP=30"});
    EXPECT_EQ(r.out, kKilled);
    EXPECT_EQ(r.status, 1);
    const std::string missed = "ping: sendto: Network is unreachable\n";
    EXPECT_EQ(r.err, missed + missed + missed + "ping: no reply from 10.99.0.1\n");
    EXPECT_LT(seconds, 10);
}

// The installed program, with its own timings: one round after 10 s, answered.
TEST_F(Remotecmd, RealTimingsOneAnsweredRound) {
    Result r = run(std::string(TARQ_BIN_DIR) + "/qvrsh", {"127.0.0.1", "x"},
                   {"RSH_SLEEP=11", "RSH_EXIT=5"}, false, "1,1");
    EXPECT_EQ(r.status, 5);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_GT(seconds, 10.5);
}

// A caller that ignores SIGCHLD (a shell's trap '' CHLD hands it on through
// exec) changes nothing: the command's end is seen and its status passed
// through, on an answering node and on a silent one.
TEST_F(Remotecmd, CallerIgnoringTheChildSignal) {
    struct {
        const char* name;
        bool silent;
        std::vector<std::string> env;
        int status;
    } cases[] = {
        {"answering node", false, {"RSH_SLEEP=1.5", "RSH_EXIT=3"}, 3},
        {"silent node, command ends first", true, {"RSH_SLEEP=0.3"}, 0},
    };
    // A program that never sees its command's end is ended after 20 s.
    const std::string caller =
        "trap '' CHLD; (sleep 20; [ \"$(cat /proc/$$/comm)\" = qvrsh ] && kill -KILL $$) "
        "</dev/null >/dev/null 2>&1 & ";
    for (const auto& c : cases) {
        Result r = run(rsh(), {"127.0.0.1", "x"}, c.env, c.silent, "100,200", caller);
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_EQ(r.out, "") << c.name;
        EXPECT_EQ(log, "rsh 127.0.0.1 x\n") << c.name;
        EXPECT_LT(seconds, 5) << c.name;
    }
}

}  // namespace
