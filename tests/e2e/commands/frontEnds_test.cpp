// All forty-two front ends against the test daemon: command number, device
// name by the program's rule, the argument vector, and the daemon's result
// as exit status. Then the programs with checks of their own: the root
// authority of newestsnap, snapdirs and showsnapshots, daemonstate's device
// choice and result mapping, detachfs's argument count and mapping, and the
// junction paths of alterfileset and showfilesets.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "daemonRun.h"
#include "runtime/errnomap.h"

namespace {

using e2e::DaemonRun;
using e2e::program;
using e2e::RunOptions;
using e2e::runWithDaemon;

constexpr int kNobody = 65534;

// The internal code that a program reports as the system error number sys.
int internalFor(int sys) {
    for (int code = 0; code < 2200; code++) {
        if (TARQToSystemErrno(static_cast<Errno>(code)) == sys) return code;
    }
    return -1;
}

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

// The transcript line of an argument vector.
std::string argvLine(int command, const std::vector<std::string>& argv) {
    int bytes = 0;
    std::string list;
    for (const std::string& a : argv) {
        bytes += static_cast<int>(a.size()) + 1;
        list += " " + quoted(a);
    }
    return "argv cmd=" + std::to_string(command) + " argc=" + std::to_string(argv.size()) +
           " bytes=" + std::to_string(bytes) + " pid=";
}

bool hasArgv(const DaemonRun& r, int command, const std::vector<std::string>& argv) {
    std::string l = r.line("argv ");
    std::string head = argvLine(command, argv);
    std::string list;
    for (const std::string& a : argv) list += " " + quoted(a);
    return l.compare(0, head.size(), head) == 0 && l.size() >= list.size() &&
           l.compare(l.size() - list.size(), list.size(), list) == 0;
}

// The forty-two programs as their users know them, written out here and
// not taken from the table the programs are built from, so that a wrong
// row there fails this test: command number, where the device name comes
// from, and the few programs with checks of their own.
enum class Device { Arg, None, Options };
enum class Kind { Plain, DaemonState, DetachFs, AlterFileset, ShowFilesets, RootSingle, RootQuiet };

struct Expected {
    const char* name;
    int command;
    Device device;
    Kind kind;
};

// clang-format off
const Expected kFrontEnds[] = {
    {"makefs",              1, Device::Arg,     Kind::Plain},
    {"dropfs",              3, Device::Arg,     Kind::Plain},
    {"showfs",              4, Device::Arg,     Kind::Plain},
    {"alterfs",             5, Device::Arg,     Kind::Plain},
    {"dropdisk",            7, Device::Arg,     Kind::Plain},
    {"swapdisk",            8, Device::Arg,     Kind::Plain},
    {"alterdisk",           9, Device::Arg,     Kind::Plain},
    {"showdisks",          10, Device::Arg,     Kind::Plain},
    {"fsrepair",           11, Device::Arg,     Kind::Plain},
    {"rebalancefs",        13, Device::Arg,     Kind::Plain},
    {"fsdebug",            15, Device::Arg,     Kind::Plain},
    {"freespace",          17, Device::Arg,     Kind::Plain},
    {"quotaenable",        18, Device::None,    Kind::Plain},
    {"quotadisable",       19, Device::None,    Kind::Plain},
    {"quotareport",        21, Device::None,    Kind::Plain},
    {"quotaedit",          22, Device::None,    Kind::Plain},
    {"verifyquota",        23, Device::None,    Kind::Plain},
    {"daemonstate",        24, Device::Options, Kind::DaemonState},
    {"alterpool",          27, Device::None,    Kind::Plain},
    {"compactfs",          29, Device::Arg,     Kind::Plain},
    {"altermanager",       31, Device::None,    Kind::Plain},
    {"clustershell",       32, Device::None,    Kind::Plain},
    {"dropsnapshot",       34, Device::Arg,     Kind::Plain},
    {"restoresnapshot",    35, Device::Arg,     Kind::Plain},
    {"showsnapshots",      36, Device::Arg,     Kind::RootSingle},
    {"defaultquotaenable", 37, Device::None,    Kind::Plain},
    {"defaultquotadisable",38, Device::None,    Kind::Plain},
    {"defaultquotaedit",   39, Device::None,    Kind::Plain},
    {"newestsnap",         40, Device::Arg,     Kind::RootQuiet},
    {"snapdirs",           41, Device::Arg,     Kind::RootQuiet},
    {"fileident",          43, Device::Arg,     Kind::Plain},
    {"fscontrol",          44, Device::Arg,     Kind::Plain},
    {"clusterauth",        45, Device::Arg,     Kind::Plain},
    {"shareddiskaccess",   48, Device::Arg,     Kind::Plain},
    {"shareddiskprobe",    49, Device::Arg,     Kind::Plain},
    {"showpolicy",         51, Device::Arg,     Kind::Plain},
    {"makefileset",        52, Device::Arg,     Kind::Plain},
    {"dropfileset",        53, Device::Arg,     Kind::Plain},
    {"showfilesets",       56, Device::Arg,     Kind::ShowFilesets},
    {"alterfileset",       57, Device::Arg,     Kind::AlterFileset},
    {"detachfs",           59, Device::Arg,     Kind::DetachFs},
    {"reattachfs",         62, Device::None,    Kind::Plain},
};
// clang-format on
static_assert(std::size(kFrontEnds) == 42);

// Arguments each program runs with in the table test.
std::vector<std::string> argsFor(const Expected& row) {
    switch (row.kind) {
        case Kind::DaemonState:
            return {"-m", "fs1"};
        case Kind::DetachFs:
            return {"fs1", "-f", "now"};
        case Kind::AlterFileset:
            return {"fs1", "fset1", "-t", "a comment"};
        case Kind::ShowFilesets:
            return {"fs1", "-L"};
        case Kind::RootSingle:
            return {"fs1"};
        case Kind::RootQuiet:
            return {"fs1", "-q"};
        default:
            return {"fs1", "-v", "two words"};
    }
}

TEST(FrontEnds, EveryProgramRunsItsCommand) {
    for (const Expected& row : kFrontEnds) {
        std::vector<std::string> args = argsFor(row);
        std::vector<std::string> argv = {program(row.name)};
        argv.insert(argv.end(), args.begin(), args.end());
        std::string device = row.device == Device::None ? "" : "fs1";

        // Results differ from program to program: the command number as an
        // internal code, which the program converts to a system number.
        int result = row.command;
        int expected = TARQToSystemErrno(static_cast<Errno>(result));
        if ((row.kind == Kind::DaemonState || row.kind == Kind::DetachFs) &&
            (expected == 5 || expected == 48 || expected == 218)) {
            expected = 2;
        }
        expected &= 0xFF;

        RunOptions o;
        o.daemonOptions = {"--command", std::to_string(row.command), "--device", device};
        o.steps = {"args", "done " + std::to_string(result)};
        o.programArgs = argv;
        DaemonRun r = runWithDaemon(o);
        SCOPED_TRACE(row.name);
        EXPECT_EQ(r.daemonStatus, 0) << r.describe();
        EXPECT_TRUE(r.has("request ok")) << r.describe();
        EXPECT_TRUE(hasArgv(r, row.command, argv)) << r.describe();
        EXPECT_EQ(r.exitStatus, expected) << r.describe();
    }
}

TEST(FrontEnds, ProgramWithoutArgumentsSendsTheEmptyDevice) {
    RunOptions o;
    o.daemonOptions = {"--command", "4", "--device", ""};
    o.steps = {"args", "done 0"};
    o.programArgs = {program("showfs")};
    DaemonRun r = runWithDaemon(o);
    EXPECT_EQ(r.daemonStatus, 0) << r.describe();
    EXPECT_TRUE(hasArgv(r, 4, {program("showfs")})) << r.describe();
    EXPECT_EQ(r.exitStatus, 0);
}

TEST(FrontEnds, LongDeviceNameIsCutTo255) {
    std::string name(300, 'd');
    RunOptions o;
    o.daemonOptions = {"--command", "1", "--device", name.substr(0, 255)};
    o.steps = {"done 0"};
    o.programArgs = {program("makefs"), name};
    DaemonRun r = runWithDaemon(o);
    EXPECT_EQ(r.daemonStatus, 0) << r.describe();
    EXPECT_EQ(r.exitStatus, 0);
}

TEST(FrontEnds, ArgvZeroStaysTheInvocationName) {
    // A program under another name still runs its own row.
    e2e::TempDir tmp;
    std::string alias = tmp / "qvmkfs";
    ASSERT_EQ(symlink(program("makefs").c_str(), alias.c_str()), 0);
    RunOptions o;
    o.daemonOptions = {"--command", "1", "--device", "fs9"};
    o.steps = {"args", "done 0"};
    o.programArgs = {alias, "fs9"};
    DaemonRun r = runWithDaemon(o);
    EXPECT_EQ(r.daemonStatus, 0) << r.describe();
    EXPECT_TRUE(hasArgv(r, 1, {alias, "fs9"})) << r.describe();
}

// ---- root authority ----------------------------------------------------------

TEST(FrontEnds, RootAuthorityChecks) {
    struct Case {
        const char* program;
        std::vector<std::string> args;
        bool refused;
    };
    std::vector<Case> cases = {
        {"newestsnap", {"fs1"}, false},      {"newestsnap", {"fs1", "-q"}, false},
        {"newestsnap", {"fs1", "-x"}, true}, {"newestsnap", {"fs1", "-q", "x"}, true},
        {"snapdirs", {"fs1", "-q"}, false},  {"snapdirs", {"fs1", "-a"}, true},
        {"showsnapshots", {"fs1"}, false},   {"showsnapshots", {"fs1", "-d"}, true},
    };
    bool root = getuid() == 0;
    for (const Case& c : cases) {
        std::vector<std::string> argv = {program(c.program)};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::string out, err;
        // Without a daemon: a refused user ends with 1 before attaching; an
        // allowed one gets as far as attaching (status 50).
        int status = e2e::runAlone(argv, &out, &err, root ? kNobody : -1);
        SCOPED_TRACE(std::string(c.program) + " " + c.args.back());
        if (c.refused) {
            EXPECT_EQ(status, 1);
            EXPECT_EQ(err, std::string(c.program) +
                               ": Permission failure.  The command requires root authority to "
                               "execute.\n");
        } else {
            EXPECT_EQ(status, 50) << err;
            EXPECT_NE(err.find("Failed to connect to file system daemon: "), std::string::npos);
        }
        EXPECT_EQ(out, "");
    }
    if (!root) GTEST_SKIP() << "root passes the checks: not testable without root";
    // Root passes the check and runs the command.
    RunOptions o;
    o.daemonOptions = {"--command", "36", "--device", "fs1"};
    o.steps = {"done 0"};
    o.programArgs = {program("showsnapshots"), "fs1", "-d"};
    DaemonRun r = runWithDaemon(o);
    EXPECT_EQ(r.daemonStatus, 0) << r.describe();
    EXPECT_EQ(r.exitStatus, 0);
}

// ---- daemonstate -----------------------------------------------------------------

TEST(FrontEnds, DaemonStateChoosesItsDevice) {
    struct Case {
        std::vector<std::string> args;
        std::string device;
    };
    std::vector<Case> cases = {
        {{"fs1"}, "fs1"},
        {{"-m"}, ""},
        {{"-1"}, ""},
        {{"-m", "fs2"}, "fs2"},
        {{"-m", "fs2", "x"}, "fs2"},
        {{"-x", "fs2"}, ""},
        {{}, ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv = {program("daemonstate")};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        RunOptions o;
        o.daemonOptions = {"--command", "24", "--device", c.device};
        o.steps = {"done 0"};
        o.programArgs = argv;
        DaemonRun r = runWithDaemon(o);
        EXPECT_EQ(r.daemonStatus, 0) << r.describe();
        EXPECT_EQ(r.exitStatus, 0);
    }
}

TEST(FrontEnds, DaemonStateAndDetachMapMissingDeviceResults) {
    struct Case {
        const char* program;
        int command;
        std::vector<std::string> args;
        int sysResult;
        int exitStatus;
    };
    std::vector<Case> cases = {
        {"daemonstate", 24, {"-m", "fs1"}, 48, 2},  {"daemonstate", 24, {"-m", "fs1"}, 5, 2},
        {"daemonstate", 24, {"-m", "fs1"}, 218, 2}, {"daemonstate", 24, {"-m", "fs1"}, 22, 22},
        {"daemonstate", 24, {"fs1"}, 48, 48},       {"detachfs", 59, {"fs1", "a", "b"}, 5, 2},
        {"detachfs", 59, {"fs1", "a", "b"}, 48, 2}, {"detachfs", 59, {"fs1", "a", "b"}, 218, 2},
        {"detachfs", 59, {"fs1", "a", "b"}, 1, 1},
    };
    for (const Case& c : cases) {
        int code = internalFor(c.sysResult);
        ASSERT_GE(code, 0) << c.sysResult;
        std::vector<std::string> argv = {program(c.program)};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        RunOptions o;
        o.daemonOptions = {"--command", std::to_string(c.command)};
        o.steps = {"done " + std::to_string(code)};
        o.programArgs = argv;
        DaemonRun r = runWithDaemon(o);
        SCOPED_TRACE(std::string(c.program) + " result " + std::to_string(c.sysResult));
        EXPECT_EQ(r.daemonStatus, 0) << r.describe();
        EXPECT_EQ(r.exitStatus, c.exitStatus) << r.describe();
    }
}

// ---- detachfs ----------------------------------------------------------------------

TEST(FrontEnds, DetachNeedsExactlyThreeArguments) {
    std::vector<std::vector<std::string>> bad = {{}, {"fs1"}, {"fs1", "a"}, {"fs1", "a", "b", "c"}};
    for (const auto& args : bad) {
        std::vector<std::string> argv = {program("detachfs")};
        argv.insert(argv.end(), args.begin(), args.end());
        RunOptions o;
        o.steps = {"norequest"};
        o.programArgs = argv;
        o.waitSeconds = 3;
        DaemonRun r = runWithDaemon(o);
        SCOPED_TRACE(std::to_string(args.size()) + " arguments");
        EXPECT_EQ(r.daemonStatus, 0) << r.describe();
        EXPECT_EQ(r.exitStatus, 22);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
    }
    // The check comes after attaching: without a daemon the attach fails.
    std::string err;
    EXPECT_EQ(e2e::runAlone({program("detachfs"), "fs1"}, nullptr, &err), 50);
    EXPECT_NE(err.find("Failed to connect to file system daemon: "), std::string::npos);
}

// ---- alterfileset ----------------------------------------------------------------

class JunctionTree : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(mkdir((tmp / "a").c_str(), 0755), 0);
        ASSERT_EQ(mkdir((tmp / "a/j1").c_str(), 0755), 0);
        ASSERT_EQ(mkdir((tmp / "a/j2").c_str(), 0755), 0);
        e2e::spit(tmp / "a/file", "x");
    }
    std::string inodeForm(const std::string& path) {
        struct stat st;
        EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
        return "/TARQ:" + std::to_string(st.st_ino) + path;
    }
    e2e::TempDir tmp;
};

TEST_F(JunctionTree, AlterFilesetRefusesBadArguments) {
    std::string usage =
        "Usage: alterfileset Device {FilesetName | -J JunctionPathName}\n"
        "                  {[-j NewFilesetName] [-t NewComment]}\n";
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    std::vector<Case> cases = {
        {{}, "Too few arguments specified.\n" + usage},
        {{"fs1"}, "Too few arguments specified.\n" + usage},
        {{"fs1", "-J"}, "Required value for option '-J' is missing.\n"},
        {{"fs1", "a/b"}, "Incorrect fileset name 'a/b'.\n"},
        {{"fs1", std::string(256, 'n')},
         "Incorrect fileset name '" + std::string(256, 'n') + "'.\n"},
        {{"fs1", "-J", tmp / "missing"},
         "Incorrect path to fileset junction '" + (tmp / "missing") + "'.\n"},
        {{"fs1", "-J", tmp / "a/file"},
         "Incorrect path to fileset junction '" + (tmp / "a/file") + "'.\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv = {program("alterfileset")};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        RunOptions o;
        o.steps = {"norequest"};
        o.programArgs = argv;
        o.waitSeconds = 3;
        DaemonRun r = runWithDaemon(o);
        SCOPED_TRACE(c.args.empty() ? "no arguments" : c.args.back());
        EXPECT_EQ(r.daemonStatus, 0) << r.describe();
        EXPECT_EQ(r.exitStatus, 22);
        EXPECT_EQ(r.err, c.err);
    }
}

TEST_F(JunctionTree, AlterFilesetJunctionThatCannotBeMadeAbsolute) {
    struct Case {
        const char* name;
        std::string shell;  // run before the program, in the temporary directory
        std::string junction;
        std::string errHead;
        std::string errTail;
    };
    std::string longName(1100, 'a');
    std::vector<Case> cases = {
        {"working directory gone", "mkdir gone && cd gone && rmdir ../gone", "rel",
         "getcwd: ", "\n"},
        {"joined path too long", "true", longName,
         "Incorrect path to fileset junction '" + tmp.path + "/", longName + "'.\n"},
    };
    for (const Case& c : cases) {
        RunOptions o;
        o.steps = {"norequest"};
        o.waitSeconds = 3;
        o.programArgs = {"/bin/sh",
                         "-c",
                         "cd \"$0\" && " + c.shell + " && exec \"$@\"",
                         tmp.path,
                         program("alterfileset"),
                         "fs1",
                         "-J",
                         c.junction};
        DaemonRun r = runWithDaemon(o);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(r.exitStatus, 22) << r.describe();
        EXPECT_EQ(r.err.substr(0, c.errHead.size()), c.errHead) << r.err;
        ASSERT_GE(r.err.size(), c.errTail.size());
        EXPECT_EQ(r.err.substr(r.err.size() - c.errTail.size()), c.errTail) << r.err;
    }
}

TEST_F(JunctionTree, AlterFilesetRewritesTheJunctionPath) {
    struct Case {
        std::vector<std::string> args;
        std::string cwd;
        std::string sent;  // the third argument as sent
    };
    std::vector<Case> cases = {
        {{"fs1", std::string(255, 'n')}, "/", std::string(255, 'n')},
        {{"fs1", "-J", tmp / "a/j1"}, "/", inodeForm(tmp / "a/j1")},
        {{"fs1", "-J", "a/j2"}, tmp.path, inodeForm(tmp / "a/j2")},
        {{"fs1", "-J", "j1"}, tmp / "a/", inodeForm(tmp / "a/j1")},
        {{"fs1", "-J", "/TARQ:77/any/thing"}, "/", "/TARQ:77/any/thing"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv = {program("alterfileset")};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        argv.push_back("-t");
        argv.push_back("new");
        std::vector<std::string> sent = argv;
        sent[c.args.size() == 2 ? 2 : 3] = c.sent;
        // The working directory travels through a shell.
        RunOptions o;
        o.daemonOptions = {"--command", "57", "--device", "fs1"};
        o.steps = {"args", "done 0"};
        o.programArgs = {"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", c.cwd};
        o.programArgs.insert(o.programArgs.end(), argv.begin(), argv.end());
        DaemonRun r = runWithDaemon(o);
        SCOPED_TRACE(c.args.back());
        EXPECT_EQ(r.exitStatus, 0) << r.describe();
        EXPECT_TRUE(hasArgv(r, 57, sent)) << r.describe();
    }
}

// ---- showfilesets ----------------------------------------------------------------

TEST_F(JunctionTree, ShowFilesetsRewritesJunctionArguments) {
    std::string j1 = tmp / "a/j1";
    std::string j2 = tmp / "a/j2";
    std::string sf = program("showfilesets");
    struct Case {
        std::vector<std::string> argv;
        std::vector<std::string> sent;
    };
    std::vector<Case> cases = {
        {{sf, "fs1", "-J", j1 + "," + j2, "-L"}, {sf, "fs1", "-L", inodeForm(j1), inodeForm(j2)}},
        {{sf, "fs1", "-J", j1}, {sf, "fs1", inodeForm(j1)}},
        {{sf, "fs1", j1, "-F", j2}, {sf, "fs1", inodeForm(j1), "-F", j2}},
        {{sf, "fs1", "-d", "fset1", j2}, {sf, "fs1", "-d", "fset1", inodeForm(j2)}},
        {{sf, "fs1", "-J", j1, j2}, {sf, "fs1", j2, inodeForm(j1)}},
        {{sf, "/fs1"}, {sf, "/fs1"}},
    };
    for (const Case& c : cases) {
        RunOptions o;
        o.daemonOptions = {"--command", "56", "--device", c.argv[1]};
        o.steps = {"args", "done 0"};
        o.programArgs = c.argv;
        DaemonRun r = runWithDaemon(o);
        SCOPED_TRACE(c.argv.back());
        EXPECT_EQ(r.exitStatus, 0) << r.describe();
        EXPECT_TRUE(hasArgv(r, 56, c.sent)) << r.describe();
    }
}

TEST_F(JunctionTree, ShowFilesetsRefusesBadJunctions) {
    std::string usage =
        "Usage: showfilesets Device [-d][-i][-L] [[FilesetNameList] |\n"
        "                      [-J JunctionPathList] | [-F FileName]]\n";
    std::string missing = tmp / "missing";
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string errTail;
    };
    std::vector<Case> cases = {
        {{"fs1", "-J", ""}, 22, "Badly formed list of paths: \n" + usage},
        {{"fs1", "-J", "a,"}, 22, "Badly formed list of paths: a,\n" + usage},
        {{"fs1", "-J", std::string(1100, 'x')},
         36,
         "Badly formed list of paths: " + std::string(1100, 'x') + "\n" + usage},
        {{"fs1", missing}, 2, "Incorrect path to fileset junction '" + missing + "'.\n" + usage},
        {{"fs1", "-J", tmp / "a/j1," + missing},
         2,
         "Incorrect path to fileset junction '" + missing + "'.\n" + usage},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv = {program("showfilesets")};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        RunOptions o;
        o.steps = {"norequest"};
        o.programArgs = argv;
        o.waitSeconds = 3;
        DaemonRun r = runWithDaemon(o);
        SCOPED_TRACE(c.args.back());
        EXPECT_EQ(r.daemonStatus, 0) << r.describe();
        EXPECT_EQ(r.exitStatus, c.status) << r.describe();
        ASSERT_GE(r.err.size(), c.errTail.size()) << r.err;
        EXPECT_EQ(r.err.substr(r.err.size() - c.errTail.size()), c.errTail) << r.err;
    }
}

// ---- output that cannot be written ------------------------------------------------

// The daemon's conversation runs to its end; then a program whose standard
// output lost the daemon's text says so and exits with the write's error
// number (a reader that went away ends it quietly with EPIPE). A failure of
// the daemon's own is still the exit status.
TEST(FrontEnds, OutputThatCannotBeWritten) {
    struct Program {
        const char* name;
        int command;
        std::vector<std::string> args;
        const char* device;
    };
    const Program programs[] = {
        {"showfs", 4, {"fs1", "-d"}, "fs1"},
        {"quotareport", 21, {"-u"}, ""},
        {"daemonstate", 24, {"-m", "fs1"}, "fs1"},
        {"showfilesets", 56, {"fs1"}, "fs1"},
    };
    const std::string message = "Error writing to standard output: ";
    struct Case {
        const char* stdoutTo;
        int daemonResult;  // a system error number
        std::string err;
        int exitStatus;
    };
    const Case cases[] = {
        {"full", 0, message + strerror(ENOSPC) + "\n", ENOSPC},
        {"closed", 0, message + strerror(EBADF) + "\n", EBADF},
        {"broken", 0, "", EPIPE},
        {"full", EACCES, message + strerror(ENOSPC) + "\n", EACCES},
    };
    for (const Program& p : programs) {
        for (const Case& c : cases) {
            std::vector<std::string> argv = {program(p.name)};
            argv.insert(argv.end(), p.args.begin(), p.args.end());
            RunOptions o;
            o.daemonOptions = {"--command", std::to_string(p.command), "--device", p.device};
            o.steps = {"print 1 999 \"%s has %d disks\\n\" fs1 3", "args",
                       "print 1 998 \"done\\n\"",
                       "done " + std::to_string(internalFor(c.daemonResult))};
            o.programArgs = argv;
            o.programStdout = c.stdoutTo;
            DaemonRun r = runWithDaemon(o);
            SCOPED_TRACE(std::string(p.name) + " to " + c.stdoutTo + ", result " +
                         std::to_string(c.daemonResult));
            EXPECT_EQ(r.daemonStatus, 0) << r.describe();
            EXPECT_TRUE(hasArgv(r, p.command, argv)) << r.describe();
            EXPECT_EQ(r.err, c.err) << r.describe();
            EXPECT_EQ(r.exitStatus, c.exitStatus) << r.describe();
        }
    }
}

}  // namespace
