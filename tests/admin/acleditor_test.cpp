// acleditor, run as built against stand-in siblings and a scripted editor
// (tests/admin/aclsiblings), each run in a mount namespace with a /tmp of
// its own, so that a temporary file left behind is seen.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "adminRun.h"

namespace {

using admintest::Result;
using admintest::runProgram;

const std::string kSiblings = std::string(TARQ_SOURCE_DIR) + "/tests/admin/aclsiblings";
const std::string kProgram = std::string(TARQ_BINARY_DIR) + "/tests/acleditor";

const char kQuestion[] = "acleditor: Should the modified ACL be applied? (yes) or (no)\n";
const char kPressReturn[] = "Press return to continue\n";
const char kUsage[] = "Usage: acleditor [-d] [-k {posix | nfs4 | native}] Filename\n";

class Acleditor : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(dir_.path().empty());
        Result probe = runProgram({"/usr/bin/unshare", "-m", "/bin/sh", "-c", privateTmp()});
        if (probe.status != 0) GTEST_SKIP() << "no private /tmp here: " << probe.err;
    }

    // Shell text that gives the namespace an empty /tmp of its own. When the
    // source or build tree itself lies under /tmp, its top folder is bound
    // back in (and named by $keep, so that it never counts as left over).
    static std::string privateTmp() {
        return "keep=/; for p in '" + std::string(TARQ_SOURCE_DIR) + "' '" +
               std::string(TARQ_BINARY_DIR) +
               "'; do case $p in /tmp/*) t=${p#/tmp/}; keep=${t%%/*};; esac; done; "
               "mount --make-rprivate / || exit 99; "
               "if [ \"$keep\" != / ]; then mount -t tmpfs tarqold /mnt || exit 99; "
               "mkdir /mnt/old && mount --bind /tmp /mnt/old || exit 99; fi; "
               "mount -t tmpfs tarqtmp /tmp || exit 99; "
               "if [ \"$keep\" != / ]; then mkdir \"/tmp/$keep\" && "
               "mount --bind \"/mnt/old/$keep\" \"/tmp/$keep\" || exit 99; fi;";
    }

    // Runs acleditor with `args`; `env` adds settings (EDITOR defaults to
    // the scripted editor). Sets log (with the temporary name as TEMP) and
    // leftovers (what is in /tmp afterwards).
    // `caller` is shell text put before the program: "trap '' CHLD;" (a
    // caller that ignores SIGCHLD), "nohup".
    Result edit(const std::vector<std::string>& args, const std::string& input,
                std::vector<std::string> env = {}, const std::string& caller = "") {
        std::vector<std::string> all = {"ACL_LOG=" + dir_.file("log"),
                                        "ACL_APPLIED=" + dir_.file("applied"),
                                        "EDITOR=" + kSiblings + "/editor"};
        all.insert(all.end(), env.begin(), env.end());
        std::string script = privateTmp() + " " + caller +
                             " \"$0\" \"$@\"; rc=$?; ls -A /tmp | grep -vxF -e \"$keep\" >" +
                             dir_.file("left") + "; exit $rc";
        std::vector<std::string> argv = {
            "/usr/bin/unshare", "-m", "/bin/bash", "-c", script, kProgram};
        argv.insert(argv.end(), args.begin(), args.end());
        Result r = runProgram(argv, input, all);
        if (r.status == 99) ADD_FAILURE() << "no private /tmp: " << r.err;
        log = admintest::readFile(dir_.file("log"));
        // The getter's second argument names the temporary file.
        size_t p = log.find("/tmp/");
        if (p != std::string::npos) {
            std::string temp = log.substr(p, 11);
            for (size_t q; (q = log.find(temp)) != std::string::npos;)
                log.replace(q, temp.size(), "TEMP");
            for (size_t q; (q = r.err.find(temp)) != std::string::npos;)
                r.err.replace(q, temp.size(), "TEMP");
        }
        leftovers = admintest::readFile(dir_.file("left"));
        unlink(dir_.file("log").c_str());
        unlink(dir_.file("log.puts").c_str());
        return r;
    }

    admintest::ScratchDir dir_{std::string(TARQ_BINARY_DIR) + "/tests"};
    std::string log, leftovers;
};

TEST_F(Acleditor, EditCycles) {
    const std::string get = "dxgetacl -o TEMP f\n", ed = "editor TEMP\n",
                      put = "dxputacl -i TEMP f\n";
    const std::string otherExecutes = "user::rw-\ngroup::r--\nother::r-x\n";
    struct {
        const char* name;
        std::string input;
        std::vector<std::string> env;
        std::string log, err;
        int status;
        bool applied;
        std::string appliedText = "";  // else the list with a line added per edit
    } cases[] = {
        {"quit without saving", "y\n", {"ACL_EDIT=nosave"}, get + ed, "", 0, false},
        // An edit is seen by the time with nanoseconds, the size, the inode
        // or the change time of the file.
        {"saved within the same second",
         "y\n",
         {"ACL_EDIT=same"},
         get + ed + put,
         kQuestion,
         0,
         true},
        {"changed in place, size and time kept",
         "y\n",
         {"ACL_EDIT=inplace"},
         get + ed + put,
         kQuestion,
         0,
         true,
         otherExecutes},
        {"replaced, size and time kept",
         "y\n",
         {"ACL_EDIT=replaced"},
         get + ed + put,
         kQuestion,
         0,
         true,
         otherExecutes},
        {"saved and confirmed", "y\n", {}, get + ed + put, kQuestion, 0, true},
        {"saved and declined", "n\n", {}, get + ed, kQuestion, 0, false},
        {"declined with N", "N\n", {}, get + ed, kQuestion, 0, false},
        {"any other answer declines", "ok\n", {}, get + ed, kQuestion, 0, false},
        {"end of input answers yes", "", {}, get + ed + put, kQuestion, 0, true},
        {"refused, then applied after a second edit",
         "y\n\nyes\n",
         {"ACL_PUT=22 0"},
         get + ed + put + ed + put,
         std::string(kQuestion) + kPressReturn + kQuestion,
         0,
         true},
        {"refused, then input ends: yes from then on",
         "y\n",
         {"ACL_PUT=22 22 0"},
         get + ed + put + ed + put + ed + put,
         std::string(kQuestion) + kPressReturn + kQuestion + kPressReturn + kQuestion,
         0,
         true},
        // The answer ends at a NUL byte; the next line answers the next
        // question.
        {"NUL byte in an answer",
         std::string("y\0x\n\nn\n", 7),
         {"ACL_PUT=22 0"},
         get + ed + put + ed,
         std::string(kQuestion) + kPressReturn + kQuestion,
         0,
         false},
        {"setter failure is the status", "y\n", {"ACL_PUT=7"}, get + ed + put, kQuestion, 7, false},
        {"setter killed is not applied",
         "y\n",
         {"ACL_PUT=kill"},
         get + ed + put,
         kQuestion,
         137,
         false},
        {"editor failure is the status", "y\n", {"ACL_EDIT=fail"}, get + ed, "", 4, false},
        // Interrupt and quit keys belong to the editor while it runs; the
        // temporary file stays until it ends and goes at every exit.
        {"interrupt keys in the editor",
         "y\n",
         {"ACL_EDIT=interrupt"},
         get + ed + put,
         kQuestion,
         0,
         true},
        {"editor ended by the interrupt",
         "y\n",
         {"ACL_EDIT=interrupted"},
         get + ed,
         "",
         130,
         false},
        // (the shell that runs the test reports the signal's end)
        {"terminated while the editor runs",
         "y\n",
         {"ACL_EDIT=terminate"},
         get + ed,
         "Terminated\n",
         143,
         false},
        {"getter failure",
         "y\n",
         {"ACL_GET=fail"},
         get,
         "acleditor: Failure reading ACL (rc=5)\n",
         22,
         false},
        {"getter killed",
         "y\n",
         {"ACL_GET=kill"},
         get,
         "acleditor: Failure reading ACL (rc=137)\n",
         22,
         false},
    };
    for (const auto& c : cases) {
        unlink(dir_.file("applied").c_str());
        Result r = edit({"f"}, c.input, c.env);
        EXPECT_EQ(log, c.log) << c.name;
        EXPECT_EQ(r.err, c.err) << c.name;
        EXPECT_EQ(r.out, "") << c.name;
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_EQ(leftovers, "") << c.name << ": the temporary file stays";
        EXPECT_EQ(admintest::exists(dir_.file("applied")), c.applied) << c.name;
        if (c.applied) {
            // What the setter applied is the text as edited, each edit adding a line.
            size_t edits = 0;
            for (size_t q = 0; (q = c.log.find("editor", q)) != std::string::npos; ++q) ++edits;
            std::string expected = "user::rw-\ngroup::r--\nother::r--\n";
            for (size_t e = 0; e < edits; ++e) expected += "mask::r-x\n";
            if (!c.appliedText.empty()) expected = c.appliedText;
            EXPECT_EQ(admintest::readFile(dir_.file("applied")), expected) << c.name;
        }
    }
}

// Where the file system keeps whole seconds, an edit in place that keeps
// the size within the same second changes none of the file's times: what
// the file holds tells it from a file left alone.
TEST_F(Acleditor, EditOnAFileSystemOfWholeSeconds) {
    const std::string image = dir_.file("seconds.img");
    Result made = runProgram(
        {"/bin/sh", "-c",
         "truncate -s 8M \"$0\" && mkfs.ext2 -q -F -I 128 \"$0\" 2>/dev/null && "
         "unshare -m /bin/sh -c 'mount --make-rprivate / && mount -o loop \"$0\" /mnt' \"$0\"",
         image});
    if (made.status != 0) GTEST_SKIP() << "no file system of whole seconds here: " << made.err;
    // That file system is mounted over /tmp, which would hide this test's
    // own files there.
    if (image.rfind("/tmp/", 0) == 0)
        GTEST_SKIP() << "the test's files lie under /tmp, where the file system is mounted";
    const std::string mount =
        "mount -o loop '" + image + "' /tmp || exit 99; rm -rf /tmp/lost+found;";
    const std::string get = "dxgetacl -o TEMP f\n", ed = "editor TEMP\n",
                      put = "dxputacl -i TEMP f\n";
    struct {
        const char* edit;
        std::string log, err;
        bool applied;
    } cases[] = {
        {"ACL_EDIT=inplace", get + ed + put, kQuestion, true},
        {"ACL_EDIT=nosave", get + ed, "", false},
    };
    for (const auto& c : cases) {
        unlink(dir_.file("applied").c_str());
        Result r = edit({"f"}, "y\n", {c.edit}, mount);
        EXPECT_EQ(log, c.log) << c.edit;
        EXPECT_EQ(r.err, c.err) << c.edit;
        EXPECT_EQ(r.status, 0) << c.edit;
        EXPECT_EQ(leftovers, "") << c.edit;
        EXPECT_EQ(admintest::exists(dir_.file("applied")), c.applied) << c.edit;
        if (c.applied) {
            EXPECT_EQ(admintest::readFile(dir_.file("applied")),
                      "user::rw-\ngroup::r--\nother::r-x\n");
        }
    }
}

TEST_F(Acleditor, SiblingArguments) {
    struct {
        std::vector<std::string> args;
        std::string log;
    } cases[] = {
        {{"-d", "f"}, "dxgetacl -do TEMP f\neditor TEMP\ndxputacl -di TEMP f\n"},
        {{"-k", "posix", "-k", "nfs4", "/a/f"},
         "dxgetacl -o TEMP -k nfs4 /a/f\neditor TEMP\ndxputacl -i TEMP /a/f\n"},
        // A name beginning with "-" never reads as an option.
        {{"--", "-rf"}, "dxgetacl -o TEMP ./-rf\neditor TEMP\ndxputacl -i TEMP ./-rf\n"},
    };
    for (const auto& c : cases) {
        Result r = edit(c.args, "y\n");
        EXPECT_EQ(log, c.log);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(leftovers, "");
    }
}

TEST_F(Acleditor, RefusedBeforeTheTemporaryFile) {
    struct {
        std::vector<std::string> args;
        std::vector<std::string> env;
        std::string err;
    } cases[] = {
        {{}, {}, kUsage},
        {{"a", "b"}, {}, kUsage},
        {{"-k"}, {}, kProgram + std::string(": option requires an argument -- 'k'\n") + kUsage},
        {{"-x", "f"}, {}, kProgram + std::string(": invalid option -- 'x'\n") + kUsage},
        {{"f"}, {"EDITOR"}, "acleditor: EDITOR environment variable not set\n"},
        {{"f"}, {"EDITOR="}, "acleditor: EDITOR environment variable not set\n"},
        {{"f"},
         {"EDITOR=vi"},
         "acleditor: EDITOR environment variable must be an absolute path name\n"},
    };
    for (const auto& c : cases) {
        Result r = edit(c.args, "y\n", c.env);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, 22);
        EXPECT_EQ(log, "") << "nothing is run";
        EXPECT_EQ(leftovers, "") << "no temporary file";
    }
}

// The locale's words for yes and no come from the catalogue; the answer is
// then judged by the locale's answer matcher. A FIFO where NLSPATH leads is
// no catalogue and is not waited on: the built-in words, or the catalogue
// found further on.
TEST_F(Acleditor, CatalogueWords) {
    dir_.write("trov.msg", "$set 27\n124 ja\n125 nein\n");
    std::string cmd = "gencat " + dir_.file("trov.cat") + " " + dir_.file("trov.msg");
    ASSERT_EQ(system(cmd.c_str()), 0);
    ASSERT_EQ(mkdir(dir_.file("fifo").c_str(), 0700), 0);
    ASSERT_EQ(mkfifo(dir_.file("fifo/trov.cat").c_str(), 0600), 0);
    const std::string catalogue = dir_.path() + "/%N";
    const std::string fifo = dir_.path() + "/fifo/%N";
    const std::string translated = "(ja) or (nein)\n";
    const std::string builtIn = "(yes) or (no)\n";
    struct {
        std::string nlspath;
        std::string answer;
        bool applied;
        std::string words;
    } cases[] = {
        {catalogue, "y\n", true, translated},
        {catalogue, "Yes\n", true, translated},
        {catalogue, "n\n", false, translated},
        {catalogue, "x\n", false, translated},
        {fifo, "y\n", true, builtIn},
        {fifo, "n\n", false, builtIn},
        {fifo + ":" + catalogue, "n\n", false, translated},
    };
    for (const auto& c : cases) {
        unlink(dir_.file("applied").c_str());
        Result r = edit({"f"}, c.answer, {"NLSPATH=" + c.nlspath}, "timeout 10");
        EXPECT_EQ(r.err, "acleditor: Should the modified ACL be applied? " + c.words) << c.nlspath;
        EXPECT_EQ(r.status, 0) << c.nlspath;
        EXPECT_EQ(admintest::exists(dir_.file("applied")), c.applied) << c.answer;
    }
}

// The editor starts with the signal mask acleditor was given, not with the
// hang-up and termination it defers while a child runs: an editor that is
// ended by a signal ends acleditor with 128 + the signal, nothing applied.
// (A shell script as the editor would not show it: the shell clears the
// mask it inherits.)
TEST_F(Acleditor, EditorStartsWithTheCallersSignalMask) {
    const std::string editor = "EDITOR=" + std::string(TARQ_BINARY_DIR) + "/tests/signalEditor";
    struct {
        const char* signal;
        int status;
        bool applied;
    } cases[] = {{"15", 143, false}, {"1", 129, false}, {"0", 0, true}};
    for (const auto& c : cases) {
        unlink(dir_.file("applied").c_str());
        Result r = edit({"f"}, "y\n", {editor, std::string("EDITOR_SIGNAL=") + c.signal});
        EXPECT_EQ(r.status, c.status) << c.signal;
        EXPECT_EQ(log,
                  "dxgetacl -o TEMP f\n" + std::string(c.applied ? "dxputacl -i TEMP f\n" : ""))
            << c.signal;
        EXPECT_EQ(admintest::exists(dir_.file("applied")), c.applied) << c.signal;
        EXPECT_EQ(leftovers, "") << c.signal;
    }
}

// A caller that ignores SIGCHLD changes nothing: the siblings and the editor
// are still waited for.
TEST_F(Acleditor, CallerIgnoringTheChildSignal) {
    Result r = edit({"f"}, "y\n", {}, "trap '' CHLD;");
    EXPECT_EQ(r.err, kQuestion);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(log, "dxgetacl -o TEMP f\neditor TEMP\ndxputacl -i TEMP f\n");
    EXPECT_EQ(admintest::readFile(dir_.file("applied")),
              "user::rw-\ngroup::r--\nother::r--\nmask::r-x\n");
    EXPECT_EQ(leftovers, "");
}

// An input that holds no newline gives an empty answer, which declines:
// acleditor does not spin on it.
TEST_F(Acleditor, InputWithoutNewlines) {
    Result r = edit({"f"}, "", {}, "</dev/zero timeout 20");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, kQuestion);
    EXPECT_EQ(log, "dxgetacl -o TEMP f\neditor TEMP\n");
    EXPECT_FALSE(admintest::exists(dir_.file("applied")));
    EXPECT_EQ(leftovers, "");
}

// Under nohup a hang-up stays ignored, in acleditor and in the editor it
// starts: an editor that sends SIGHUP to both saves, and the list is
// applied.
TEST_F(Acleditor, HangUpIgnoredByTheCallerStaysIgnored) {
    const std::string editor = "EDITOR=" + std::string(TARQ_BINARY_DIR) + "/tests/signalEditor";
    Result r = edit({"f"}, "y\n", {editor, "EDITOR_SIGNAL=1", "EDITOR_SIGNAL_PARENT=1"}, "nohup");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(log, "dxgetacl -o TEMP f\ndxputacl -i TEMP f\n");
    EXPECT_EQ(admintest::readFile(dir_.file("applied")),
              "user::rw-\ngroup::r--\nother::r--\nmask::r-x\n");
    EXPECT_EQ(leftovers, "");
}

}  // namespace
