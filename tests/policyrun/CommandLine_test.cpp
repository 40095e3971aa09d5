#include "policyrun/CommandLine.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "policyrun/HelperLaunch.h"
#include "policyrun/SharedSettings.h"
#include "policyrun/ShellCommand.h"

namespace {
struct Parsed {
    int rc;
    RunSettings s;
    SharedSettings shared;
    std::string err;
};

Parsed parse(std::vector<std::string> args) {
    prShared = SharedSettings();
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    Parsed p;
    testing::internal::CaptureStderr();
    p.rc = parseOptions(static_cast<int>(args.size()), argv.data(), p.s);
    p.err = testing::internal::GetCapturedStderr();
    p.shared = prShared;
    prShared = SharedSettings();
    return p;
}

const char* kUsageHead = "Usage: policyrun\n    { Device | Directory } \n";
}  // namespace

TEST(CommandLine, RefusedCommandLinesGiveUsageAnd22) {
    const std::vector<std::vector<std::string>> cases = {
        {"policyrun"},
        {"policyrun", "/fs", "-z"},
        {"policyrun", "/fs", "-m", "0"},
        {"policyrun", "/fs", "-m", "abc"},
        {"policyrun", "/fs", "-m", "7abc"},
        {"policyrun", "/fs", "-m", "1025"},
        {"policyrun", "/fs", "-m", "99999999999"},
        {"policyrun", "/fs", "-d", "0xzz"},
        {"policyrun", "/fs", "-d", "-P", "pol"},
        {"policyrun", "/fs", "-d", ""},
        {"policyrun", "/fs", "/other", "-P", "pol"},
        {"policyrun", "/fs", "-P", "pol", "/other"},
        {"policyrun", "/fs", "-I", "later"},
        {"policyrun", "/fs", "-L", "-1"},
        {"policyrun", "/fs", "-L", "2x"},
        {"policyrun", "/fs", "-P"},
        {"policyrun", "/fs", "-x", "65536"},
        {"policyrun", "/fs", "-x", "-1"},
        {"policyrun", "/fs", "-x", "12ab"},
        {"policyrun", "/fs", "-N", "node1;rm -rf /"},
        {"policyrun", "/fs", "-N", "$(id)"},
        {"policyrun", "/fs", "-N", ""},
        {"policyrun", "/fs", "-X", "host`id`", "-x", "5"},
        {"policyrun", "/fs", "-X", "a b", "-x", "5"},
        // An empty target (an unset shell variable) and an empty work
        // directory name no place.
        {"policyrun", ""},
        {"policyrun", "", "-P", "pol"},
        {"policyrun", "/fs", "-s", ""},
        {"policyrun", "/fs", "-s", "/tmp", "-s", ""},
    };
    for (const auto& args : cases) {
        std::string line;
        for (const auto& a : args) line += a + " ";
        SCOPED_TRACE(line);
        Parsed p = parse(args);
        EXPECT_EQ(p.rc, 22);
        EXPECT_NE(p.err.find(kUsageHead), std::string::npos) << p.err;
    }
}

TEST(CommandLine, ExecuteChoicesInAnyCaseAndLaterOnesWin) {
    struct Case {
        std::vector<std::string> args;
        bool execute;
        bool restripe;
    } cases[] = {
        {{"policyrun", "/fs"}, true, true},
        {{"policyrun", "/fs", "-I", "TEST"}, false, true},
        {{"policyrun", "/fs", "-I", "Defer"}, true, false},
        {{"policyrun", "/fs", "-I", "test", "-I", "yes"}, true, true},
        {{"policyrun", "/fs", "-I", "test", "-I", "defer"}, true, false},
        {{"policyrun", "/fs", "-I", "defer", "-I", "test"}, false, false},
    };
    for (const Case& c : cases) {
        Parsed p = parse(c.args);
        ASSERT_EQ(p.rc, 0);
        EXPECT_EQ(p.s.execute, c.execute);
        EXPECT_EQ(p.s.restripe, c.restripe);
    }
}

TEST(CommandLine, DebugBitsAccumulateWhileTheMaskIsTheLastValue) {
    Parsed p = parse({"policyrun", "/fs", "-d", "0x10", "-d", "02"});
    ASSERT_EQ(p.rc, 0);
    EXPECT_EQ(p.shared.debugMask, 2u);
    EXPECT_EQ(p.shared.debugFlags, 0x12u);
    // One revision line per -d, even -d 0.
    Parsed q = parse({"policyrun", "/fs", "-d", "0", "-d", "48", "-d", "060"});
    size_t lines = 0;
    for (char c : q.err) lines += c == '\n';
    EXPECT_EQ(lines, 3u);
    EXPECT_EQ(q.shared.debugFlags, 48u);
    // Read as an unsigned value.
    Parsed r = parse({"policyrun", "/fs", "-d", "0xfffff000"});
    EXPECT_EQ(r.shared.debugMask, 0xfffff000u);
}

TEST(CommandLine, VerbosityRebuildsTheReportWord) {
    struct Case {
        const char* level;
        unsigned flags;
    } cases[] = {
        {"0", 0},    {"1", 0x1},  {"2", 0x43}, {"3", 0x47},
        {"4", 0x4f}, {"5", 0x5f}, {"6", 0x7f}, {"2147483647", 0x7f},
    };
    for (const Case& c : cases) {
        Parsed p = parse({"policyrun", "/fs", "-L", "6", "-L", c.level});
        ASSERT_EQ(p.rc, 0) << c.level;
        EXPECT_EQ(p.shared.reportFlags, c.flags) << c.level;
    }
}

TEST(CommandLine, ThreadCountPortsAndRoles) {
    Parsed p = parse({"policyrun", "/fs", "-m", "7"});
    EXPECT_EQ(p.shared.threadCount, 7);
    EXPECT_EQ(parse({"policyrun", "/fs", "-m", "1024"}).shared.threadCount, 1024);
    EXPECT_EQ(p.s.role, RunRole::Single);

    struct Case {
        std::vector<std::string> args;
        RunRole role;
    } cases[] = {
        {{"policyrun", "na", "-X", "master.example", "-x", "4711"}, RunRole::Helper},
        {{"policyrun", "/fs", "-X", "master.example"}, RunRole::Single},
        {{"policyrun", "/fs", "-X", "master.example", "-x", "0"}, RunRole::Single},
        {{"policyrun", "/fs", "-x", "4711"}, RunRole::Single},
        {{"policyrun", "/fs", "-N", "n1,n2", "-X", "m", "-x", "4711"}, RunRole::Master},
        {{"policyrun", "/fs", "-N", "node-1.example:x_y"}, RunRole::Master},
    };
    for (const Case& c : cases) {
        Parsed q = parse(c.args);
        ASSERT_EQ(q.rc, 0);
        EXPECT_EQ(q.s.role, c.role);
    }
    Parsed m = parse({"policyrun", "/fs", "-N", "n1,n2", "-x", "65535"});
    EXPECT_EQ(m.s.port, 65535);
    EXPECT_EQ(m.s.nodeList, "n1,n2");
}

TEST(CommandLine, TrailingSlashesAndWorkFileNames) {
    EXPECT_EQ(cutTrailingSlashes("/fs//"), "/fs");
    EXPECT_EQ(cutTrailingSlashes("/"), "/");
    EXPECT_EQ(cutTrailingSlashes("///"), "/");
    EXPECT_EQ(cutTrailingSlashes("a/b/"), "a/b");
    EXPECT_EQ(workFileName("/tmp", "policyrun.inodelist.", 4711), "/tmp/policyrun.inodelist.4711");
}

TEST(CommandLine, EnvironmentSettings) {
    const char* vars[] = {"QV_TMP_DIR",        "QV_INODELIST_FILE", "QV_WGHTDLIST_FILE",
                          "QV_CHOSNLIST_FILE", "QV_SORT_CMD",       "QV_SORT_EOR",
                          "QV_DSH_CMD",        "QV_POLICYRUN_CMD"};
    for (const char* v : vars) unsetenv(v);
    RunSettings d;
    settleEnvironment(d, 4711);
    EXPECT_EQ(d.workDir, "/tmp");
    EXPECT_EQ(d.inodeListPath, "/tmp/policyrun.inodelist.4711");
    EXPECT_EQ(d.weightedListPath, "/tmp/policyrun.wghtdlist.4711");
    EXPECT_EQ(d.chosenListPath, "/tmp/policyrun.chosnlist.4711");
    EXPECT_EQ(d.sortCmd, "LC_ALL=C /bin/sort -z");
    EXPECT_EQ(d.recordTerminator, '\0');
    EXPECT_EQ(d.dshCmd, "qvdsh -N");
    EXPECT_EQ(d.programCmd, "policyrun");

    // Empty values count as unset (the terminator too).
    for (const char* v : vars) setenv(v, "", 1);
    RunSettings e;
    settleEnvironment(e, 12);
    EXPECT_EQ(e.workDir, "/tmp");
    EXPECT_EQ(e.chosenListPath, "/tmp/policyrun.chosnlist.12");
    EXPECT_EQ(e.recordTerminator, '\0');
    EXPECT_EQ(e.dshCmd, "qvdsh -N");

    setenv("QV_TMP_DIR", "/var/work", 1);
    setenv("QV_WGHTDLIST_FILE", "/x/w", 1);
    setenv("QV_SORT_CMD", "sort", 1);
    setenv("QV_SORT_EOR", "\n;", 1);
    setenv("QV_DSH_CMD", "mydsh -w", 1);
    setenv("QV_POLICYRUN_CMD", "/opt/bin/policyrun", 1);
    RunSettings f;
    settleEnvironment(f, 5);
    EXPECT_EQ(f.workDir, "/var/work");
    EXPECT_EQ(f.inodeListPath, "/var/work/policyrun.inodelist.5");
    EXPECT_EQ(f.weightedListPath, "/x/w");
    EXPECT_EQ(f.sortCmd, "sort");
    EXPECT_EQ(f.recordTerminator, '\n');
    EXPECT_EQ(f.dshCmd, "mydsh -w");
    EXPECT_EQ(f.programCmd, "/opt/bin/policyrun");

    // -s wins over QV_TMP_DIR, even when empty.
    RunSettings g;
    g.haveWorkDir = true;
    g.workDir = "";
    settleEnvironment(g, 5);
    EXPECT_EQ(g.inodeListPath, "/policyrun.inodelist.5");
    for (const char* v : vars) unsetenv(v);
}

// Without QV_SORT_CMD the sort command follows the record terminator; a
// terminator the default command cannot split at is refused, but only in
// a run that sorts work files.
TEST(CommandLine, SortCommandFollowsTheRecordTerminator) {
    struct Case {
        const char* eor;  // nullptr: unset
        const char* cmd;  // nullptr: unset
        unsigned debug;
        const char* sortCmd;
        int rc;
    } cases[] = {
        {nullptr, nullptr, 0, "LC_ALL=C /bin/sort -z", 0},
        {"", nullptr, 0, "LC_ALL=C /bin/sort -z", 0},
        {"\n", nullptr, 0, "LC_ALL=C /bin/sort", 0},
        {"\n;", nullptr, DEBUG_ONE_PASS, "LC_ALL=C /bin/sort", 0},
        {"\n", "", 0, "LC_ALL=C /bin/sort", 0},
        {"\n", "mysort -z", 0, "mysort -z", 0},
        {";", nullptr, 0, "LC_ALL=C /bin/sort -z", 22},
        {"\t", nullptr, DEBUG_WALK_LISTING, "LC_ALL=C /bin/sort -z", 22},
        {";", nullptr, DEBUG_ONE_PASS, "LC_ALL=C /bin/sort -z", 22},
        {";", "mysort -t ';'", 0, "mysort -t ';'", 0},
        {";", nullptr, DEBUG_IN_MEMORY, "LC_ALL=C /bin/sort -z", 0},
        {";", nullptr, DEBUG_ONE_PASS | DEBUG_ATTR_LISTING, "LC_ALL=C /bin/sort -z", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("QV_SORT_EOR=") + (c.eor ? c.eor : "(unset)") + " QV_SORT_CMD=" +
                     (c.cmd ? c.cmd : "(unset)") + " -d " + std::to_string(c.debug));
        if (c.eor != nullptr)
            setenv("QV_SORT_EOR", c.eor, 1);
        else
            unsetenv("QV_SORT_EOR");
        if (c.cmd != nullptr)
            setenv("QV_SORT_CMD", c.cmd, 1);
        else
            unsetenv("QV_SORT_CMD");
        prShared.debugFlags = c.debug;
        RunSettings r;
        settleEnvironment(r, 7);
        EXPECT_EQ(r.sortCmd, c.sortCmd);
        testing::internal::CaptureStderr();
        EXPECT_EQ(checkSortTerminator(r), c.rc);
        std::string err = testing::internal::GetCapturedStderr();
        if (c.rc != 0)
            EXPECT_NE(err.find("the default sort command cannot split work-file records at the "
                               "terminator "),
                      std::string::npos)
                << err;
        else
            EXPECT_EQ(err, "");
    }
    prShared = SharedSettings();
    unsetenv("QV_SORT_EOR");
    unsetenv("QV_SORT_CMD");
}

TEST(CommandLine, DateTimeForms) {
    struct Case {
        const char* text;
        int rc;
        time_t t;
    } cases[] = {
        {"2024-03-05", 0, 1709596800},
        {"2024-03-05@13:45", 0, 1709646300},
        {"2024-03-05@13:45:07", 0, 1709646307},
        {"2024-03-05 13:45", 0, 1709646300},
        {"1970-01-01@00:00:00", 0, 0},
        {"05-03-2024", 22, 0},
        {"2024-13-01", 22, 0},
        {"", 22, 0},
        {"2024-03-05@25:00", 22, 0},
        {"2024-03-05@aa", 22, 0},
        {"2024-03-05@13:45:07:00:00:00:00:00:00:00:00:00:00:00:00:00", 22, 0},
        // Fields the conversion would move to another day or minute.
        {"2026-02-30", 22, 0},
        {"2025-02-29", 22, 0},
        {"2026-04-31", 22, 0},
        {"2026-06-01@12:00:60", 22, 0},
        {"2026-06-01@23:59:61", 22, 0},
        {"2024-02-29", 0, 1709164800},
        {"2000-02-29@23:59:59", 0, 951868799},
        // The second before 1970 converts to the value mktime also gives
        // for an error.
        {"1969-12-31@23:59:59", 0, -1},
        {"1969-12-31@23:59:58", 0, -2},
        // Leap years by the century rule, far from 1970 on both sides.
        {"1900-02-29", 22, 0},
        {"2100-02-29", 22, 0},
        {"1900-03-01", 0, -2203891200},
        {"2100-03-01", 0, 4107542400},
        {"1600-02-29@12:00", 0, -11670955200},
        {"9999-12-31@23:59:59", 0, 253402300799},
        // Each separator between date and time; a time needs its minutes.
        {"2024-03-05\t13:45", 0, 1709646300},
        {"2024-03-05\n13:45", 0, 1709646300},
        {"2024-03-05\r13:45", 0, 1709646300},
        {" @2024-03-05@@ 13:45", 0, 1709646300},
        {"2024-03-05@13", 22, 0},
        {"2024-03-05@13:45 2024-03-06", 0, 1709646300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        time_t t = -1;
        EXPECT_EQ(parseDateTime(c.text, &t), c.rc);
        if (c.rc == 0) {
            EXPECT_EQ(t, c.t);
        }
    }
    EXPECT_STREQ(getenv("TZ"), "UTC");
}

TEST(HelperLaunch, CommandLineText) {
    prShared = SharedSettings();
    EXPECT_EQ(helperCommandLine("qvdsh -N", "n1,n2", "policyrun", nullptr, 34567),
              "qvdsh -N n1,n2 policyrun na -X `hostname` -x 34567 -m 24 -L 1 -d 00");
    prShared.threadCount = 3;
    prShared.verbosity = 2;
    prShared.debugMask = 0x802;
    EXPECT_EQ(helperCommandLine("mydsh", "a", "/opt/policyrun", "master", 1),
              "mydsh a /opt/policyrun na -X master -x 1 -m 3 -L 2 -d 04002");
    prShared = SharedSettings();
}

TEST(ShellCommand, StatusesQuotingAndHostLists) {
    EXPECT_EQ(runShellCommand("exit 0"), 0);
    int st = runShellCommand("exit 3");
    EXPECT_TRUE(WIFEXITED(st));
    EXPECT_EQ(shellStatusResult(st), 3);
    // A child ended by a signal gives 128 plus the signal; the raw status's
    // low byte alone could read as 0 (exit 256 reads as exit 0).
    EXPECT_EQ(shellStatusResult(runShellCommand("kill -TERM $$")), 128 + SIGTERM);
    EXPECT_EQ(shellStatusResult(0), 0);

    // The child gets default signal handling even when the caller blocks
    // and ignores signals.
    sigset_t set, old;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    pthread_sigmask(SIG_BLOCK, &set, &old);
    void (*prev)(int) = signal(SIGPIPE, SIG_IGN);
    // A run under nohup or trap '' keeps SIGHUP and SIGTERM ignored for
    // itself; its commands still end on them.
    void (*prevHup)(int) = signal(SIGHUP, SIG_IGN);
    void (*prevTerm)(int) = signal(SIGTERM, SIG_IGN);
    EXPECT_EQ(shellStatusResult(runShellCommand("kill -INT $$; exit 0")), 128 + SIGINT);
    EXPECT_EQ(shellStatusResult(runShellCommand("kill -PIPE $$; exit 0")), 128 + SIGPIPE);
    EXPECT_EQ(shellStatusResult(runShellCommand("kill -HUP $$; exit 0")), 128 + SIGHUP);
    EXPECT_EQ(shellStatusResult(runShellCommand("kill -TERM $$; exit 0")), 128 + SIGTERM);
    signal(SIGTERM, prevTerm);
    signal(SIGHUP, prevHup);
    signal(SIGPIPE, prev);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);

    EXPECT_EQ(shellQuote("/tmp/dir"), "'/tmp/dir'");
    EXPECT_EQ(shellQuote("it's; rm -rf /"), "'it'\\''s; rm -rf /'");
    EXPECT_EQ(runShellCommand(("test \"$(printf %s " + shellQuote("a'b $(x) `y`") +
                               ")\" = \"a'b \\$(x) \\`y\\`\"")
                                  .c_str()),
              0);

    EXPECT_TRUE(isPlainHostList("node1,node-2.example.com,10.0.0.1,fe80::1,n_3"));
    for (const char* bad : {"", "a b", "a;b", "a|b", "$x", "a'b", "a/b", "a\nb", "\xc3\xa9"}) {
        EXPECT_FALSE(isPlainHostList(bad)) << bad;
    }
}
