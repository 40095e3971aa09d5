// The command client's rules against the test daemon: the call-back
// connection and its greeting, the end of a command and the exit status,
// reconnecting, a lost or silent daemon, a restarted daemon, a missing
// queue; and every message handler: printing with the formatter, questions,
// line input, look-ups, the argument vector, the editor and the -F list
// file.
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "daemonRun.h"
#include "runtime/errnomap.h"

namespace {

using e2e::DaemonRun;
using e2e::program;
using e2e::RunOptions;
using e2e::runWithDaemon;

// A makefs run with the steps; stdin text optional.
DaemonRun makefs(const std::vector<std::string>& steps, const std::string& stdinText = "",
                 std::vector<std::string> extraArgs = {}) {
    RunOptions o;
    o.daemonOptions = {"--command", "1"};
    o.steps = steps;
    o.programArgs = {program("makefs"), "fs1"};
    o.programArgs.insert(o.programArgs.end(), extraArgs.begin(), extraArgs.end());
    o.stdinText = stdinText;
    return runWithDaemon(o);
}

std::string connectFailure(int sysErrno) {
    return std::string("Failed to connect to file system daemon: ") + strerror(sysErrno) + "\n";
}

// ---- connection, end of command, exit status -------------------------------

TEST(ClientRules, ResultsBecomeExitStatuses) {
    struct Case {
        int result;
        int exitStatus;
    };
    // 1050 is a Linux value carried as value plus 1000; a result whose low
    // byte is 0 must not exit with 0.
    std::vector<Case> cases = {{0, 0},     {22, 22},   {1050, 50},       {256, 255},
                               {512, 255}, {768, 255}, {1000 + 256, 255}};
    for (const Case& c : cases) {
        DaemonRun r = makefs({"done " + std::to_string(c.result)});
        SCOPED_TRACE(c.result);
        EXPECT_EQ(r.daemonStatus, 0) << r.describe();
        EXPECT_EQ(r.exitStatus, c.exitStatus) << r.describe();
        EXPECT_EQ(r.err, "");
    }
}

TEST(ClientRules, GreetingMustCarryTheProcessId) {
    DaemonRun r = makefs({"greet pid=1", "sleep 0.2"});
    EXPECT_EQ(r.exitStatus, 103) << r.describe();
    EXPECT_EQ(r.err, connectFailure(103));

    DaemonRun shortOne = makefs({"greet bytes=10", "close"});
    EXPECT_EQ(shortOne.exitStatus, 22) << shortOne.describe();
    EXPECT_EQ(shortOne.err, connectFailure(22));
}

TEST(ClientRules, UnexpectedMessagesEndTheCommand) {
    std::vector<std::vector<std::string>> scripts = {
        {"header 0"},
        {"header 15"},
        {"header 255"},
        {"bytes \"\\x00\\x0B\\x00\""},       // a partial header
        {"senddata 4"},                      // no data block given
        {"print 1 999 \"50%\" argspace=4"},  // ends inside a conversion
        {"print 1 999 \"%d\" 1 textlen=0"},
        {"print 1 999 \"%d\" 1 argspace=-1"},
        {"print 1 999 \"%d\" 1 textlen=70000"},
        {"print 1 999 \"%s\" abc strspace=2"},
    };
    for (const auto& steps : scripts) {
        DaemonRun r = makefs(steps);
        SCOPED_TRACE(steps[0]);
        EXPECT_EQ(r.exitStatus, 74) << r.describe();
        EXPECT_EQ(r.err, "Unexpected message from file system daemon.\n");
    }
}

TEST(ClientRules, LostConnection) {
    std::vector<std::vector<std::string>> scripts = {
        {"greet", "close"},
        {"print 1 999 \"%d\" 1", "close"},
        {"args", "close"},
    };
    for (const auto& steps : scripts) {
        DaemonRun r = makefs(steps);
        SCOPED_TRACE(steps[0]);
        EXPECT_EQ(r.exitStatus, 104) << r.describe();
        EXPECT_EQ(r.err, "Lost connection to file system daemon.\n");
    }
}

TEST(ClientRules, DaemonGoneWhileSendingIsAnErrorNotASignal) {
    // Many requests for the argument vector, then the daemon goes away: the
    // client's sends fail, and the program must still end by itself. Its
    // SIGPIPE is set back to the default, as a user's shell would leave it.
    std::string raw;
    for (int i = 0; i < 64; i++) {
        raw += "\\x00\\x08";
        for (int k = 0; k < 14; k++) raw += "\\x00";
    }
    RunOptions o;
    o.daemonOptions = {"--command", "1"};
    o.steps = {"bytes \"" + raw + "\"", "close"};
    o.programArgs = {"/usr/bin/env", "--default-signal=PIPE", program("makefs"), "fs1"};
    DaemonRun r = runWithDaemon(o);
    EXPECT_EQ(r.line("signal"), "") << r.describe();
    EXPECT_EQ(r.exitStatus, 104) << r.describe();
    EXPECT_NE(r.err.find("Lost connection to file system daemon.\n"), std::string::npos) << r.err;
}

TEST(ClientRules, ReconnectAcceptsANewConnection) {
    DaemonRun r =
        makefs({"print 1 999 \"one\\n\"", "reconnect", "print 1 999 \"two\\n\"", "done 0"});
    EXPECT_EQ(r.daemonStatus, 0) << r.describe();
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.out, "one\ntwo\n");

    // The new connection is checked like the first.
    DaemonRun bad = makefs({"reconnect", "greet pid=7", "sleep 0.2"});
    EXPECT_EQ(bad.exitStatus, 103) << bad.describe();
    EXPECT_EQ(bad.err, connectFailure(103));
}

TEST(ClientRules, CallbackWithoutCallerIsIgnored) {
    DaemonRun r = makefs({"callback 5", "print 1 999 \"after\\n\"", "done 0"});
    EXPECT_EQ(r.exitStatus, 0) << r.describe();
    EXPECT_EQ(r.out, "after\n");
}

TEST(ClientRules, NoQueue) {
    RunOptions o;
    o.daemonOptions = {"--no-queue"};
    o.steps = {"norequest"};
    o.programArgs = {program("makefs"), "fs1"};
    o.waitSeconds = 5;
    DaemonRun r = runWithDaemon(o);
    EXPECT_EQ(r.daemonStatus, 0) << r.describe();
    EXPECT_EQ(r.exitStatus, 50);
    EXPECT_EQ(r.err, std::string("Could not send message to file system daemon: ") +
                         strerror(ENOENT) + "\n");
}

TEST(ClientRules, NoDaemonDevice) {
    std::string err;
    EXPECT_EQ(e2e::runAlone({program("makefs"), "fs1"}, nullptr, &err), 50);
    EXPECT_EQ(err, connectFailure(ENOENT));
}

// The waiting program of this build polls in short periods (see
// CMakeLists.txt), so these take about a second.
TEST(ClientRules, DaemonNeverConnects) {
    RunOptions o;
    o.daemonOptions = {"--command", "1"};
    o.steps = {"wait"};
    o.programArgs = {TARQ_TEST_FASTPOLL_PROGRAM, "fs1"};
    DaemonRun r = runWithDaemon(o);
    EXPECT_EQ(r.exitStatus, 110) << r.describe();
    EXPECT_EQ(r.err, connectFailure(110));
}

TEST(ClientRules, RestartedDaemonWhileWaiting) {
    RunOptions o;
    o.daemonOptions = {"--command", "1"};
    o.steps = {"generation 2", "wait"};
    o.programArgs = {TARQ_TEST_FASTPOLL_PROGRAM, "fs1"};
    DaemonRun r = runWithDaemon(o);
    EXPECT_EQ(r.exitStatus, 103) << r.describe();
    EXPECT_EQ(r.err, connectFailure(103));
}

TEST(ClientRules, LateConnectionWithinThePolls) {
    RunOptions o;
    o.daemonOptions = {"--command", "1"};
    o.steps = {"sleep 0.5", "print 1 999 \"late\\n\"", "done 0"};
    o.programArgs = {TARQ_TEST_FASTPOLL_PROGRAM, "fs1"};
    DaemonRun r = runWithDaemon(o);
    EXPECT_EQ(r.exitStatus, 0) << r.describe();
    EXPECT_EQ(r.out, "late\n");
}

// ---- printing ----------------------------------------------------------------------

TEST(ClientHandlers, PrintFormatsWithTheDecodedArguments) {
    struct Case {
        std::string step;
        std::string out;
        std::string err;
    };
    std::vector<Case> cases = {
        {"print 1 999 \"%s has %d\\n\" disk 3", "disk has 3\n", ""},
        {"printerr 1 999 \"%s has %d\\n\" disk 3", "", "disk has 3\n"},
        {"print 1 999 \"[%c]\" 65", "[A]", ""},
        {"print 1 999 \"%ld\" 0x500000007", "7", ""},
        {"print 1 999 \"%lld\" 0x500000007", "21474836487", ""},
        {"print 1 999 \"<%8.3f>\" 3.14159", "<   3.142>", ""},
        // Arguments travel in the order of the conversions in the text.
        {"print 1 999 \"%2$d in %1$s\" 4 fs1", "4 in fs1", ""},
        {"print 1 999 \"[%nd]\" 7", "[7]", ""},
        {"print 1 999 \"%% %s\" x", "% x", ""},
        // The catalogue's text of 1/258 takes one string: used with one.
        {"print 1 258 \"other %s\\n\" boom", "Failed to connect to file system daemon: boom\n", ""},
        // Its conversions differ from an int default: the default text.
        {"print 1 258 \"%d items\\n\" 5", "5 items\n", ""},
    };
    for (const Case& c : cases) {
        DaemonRun r = makefs({c.step, "done 0"});
        SCOPED_TRACE(c.step);
        EXPECT_EQ(r.exitStatus, 0) << r.describe();
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
}

// ---- questions and line input ----------------------------------------------------

TEST(ClientHandlers, YesNoQuestions) {
    const std::string q = "yesno 1 999 \"Go on? \"";
    struct Case {
        std::string input;
        std::string reply;
        int asked;  // times the question was shown
        int incorrect;
    };
    std::vector<Case> cases = {
        {"y\n", "reply type=3 status=0 answer=1", 1, 0},
        {"  yes  \n", "reply type=3 status=0 answer=1", 1, 0},
        {"n\n", "reply type=3 status=0 answer=0", 1, 0},
        {"no\n", "reply type=3 status=0 answer=0", 1, 0},
        {"noa\n", "reply type=3 status=0 answer=2", 1, 0},
        {"noall\n", "reply type=3 status=0 answer=2", 1, 0},
        {"\n\t\ny\n", "reply type=3 status=0 answer=1", 3, 0},
        {"maybe\nn\n", "reply type=3 status=0 answer=0", 2, 1},
        {"yess\nnop\ny\n", "reply type=3 status=0 answer=1", 3, 2},
        {"", "reply type=3 status=-1 answer=0", 1, 0},
    };
    for (const Case& c : cases) {
        DaemonRun r = makefs({q, "done 0"}, c.input);
        SCOPED_TRACE(c.input);
        EXPECT_EQ(r.daemonStatus, 0) << r.describe();
        EXPECT_TRUE(r.has(c.reply)) << r.describe();
        std::string expected;
        for (int i = 0; i < c.asked; i++) {
            if (i > 0 && i <= c.incorrect) {
                expected +=
                    "Incorrect response.  Valid responses are \"no\", \"yes\", or \"noall\"\n";
            }
            expected += "Go on? ";
        }
        EXPECT_EQ(r.err, expected);
        EXPECT_EQ(r.out, "");
    }
}

TEST(ClientHandlers, LineInput) {
    std::string longLine(300, 'x');
    DaemonRun r = makefs(
        {"ask 1 999 \"Name: \" max=5", "ask 1 999 \"Next: \"", "ask 1 999 \"Long: \" max=1000",
         "ask 1 999 \"More: \"", "ask 1 999 \"Last: \"", "done 0"},
        "abcdefg\nsecond\n" + longLine + "\nafter\nend");
    EXPECT_EQ(r.daemonStatus, 0) << r.describe();
    EXPECT_EQ(r.out, "Name: Next: Long: More: Last: ");
    // max 5: four characters; the rest of that line is dropped.
    EXPECT_TRUE(r.has("reply type=4 status=0 length=5 text=\"abcd\"")) << r.describe();
    EXPECT_TRUE(r.has("reply type=4 status=0 length=8 text=\"second\\n\"")) << r.describe();
    // At most 127 characters, whatever the daemon allows.
    EXPECT_TRUE(r.has("reply type=4 status=0 length=128 text=\"" + std::string(127, 'x') + "\""))
        << r.describe();
    EXPECT_TRUE(r.has("reply type=4 status=0 length=7 text=\"after\\n\"")) << r.describe();
    // A last line without its newline is the whole answer.
    EXPECT_TRUE(r.has("reply type=4 status=0 length=4 text=\"end\"")) << r.describe();
}

// What does not fit the reply is dropped up to the line's end, at most
// 64 KiB of it, so it does not answer the next question; what lies beyond
// 64 KiB is read as the next answer.
TEST(ClientHandlers, RestOfAnOverLongAnswerIsDropped) {
    const std::string really = "yesno 1 999 \"Really delete? \"";
    struct Case {
        const char* name;
        std::vector<std::string> steps;
        std::string input;
        std::vector<std::string> replies;
    };
    const Case cases[] = {
        {"line input",
         {"ask 1 999 \"Name: \" max=10", really, "done 0"},
         "123456789yes\nn\n",
         {"reply type=4 status=0 length=10 text=\"123456789\"", "reply type=3 status=0 answer=0"}},
        {"yes/no question",
         {really, "done 0"},
         "maybe" + std::string(122, ' ') + "yes\nn\n",
         {"reply type=3 status=0 answer=0"}},
        {"line of exactly the limit",
         {"ask 1 999 \"Name: \" max=10", really, "done 0"},
         "123456789\ny\n",
         {"reply type=4 status=0 length=10 text=\"123456789\"", "reply type=3 status=0 answer=1"}},
        // The answer ends at a NUL byte; the line's newline was read all
        // the same, and the next line answers the next question.
        {"NUL byte in a line input",
         {"ask 1 999 \"Name: \" max=10", really, "done 0"},
         std::string("ab\0cd\ny\n", 8),
         {"reply type=4 status=0 length=3 text=\"ab\"", "reply type=3 status=0 answer=1"}},
        {"NUL byte in a yes/no answer",
         {really, "ask 1 999 \"Name: \"", "done 0"},
         std::string("n\0y\nnext\n", 9),
         {"reply type=3 status=0 answer=0", "reply type=4 status=0 length=6 text=\"next\\n\""}},
        {"NUL byte at the start of a long line",
         {"ask 1 999 \"Name: \" max=10", "ask 1 999 \"Next: \"", "done 0"},
         std::string(1, '\0') + std::string(300, 'x') + "\nnext\n",
         {"reply type=4 status=0 length=1 text=\"\"",
          "reply type=4 status=0 length=6 text=\"next\\n\""}},
        // At most 64 KiB of a line's rest is dropped: what lies beyond
        // answers the next question.
        {"rest longer than 64 KiB",
         {"ask 1 999 \"Name: \" max=10", "ask 1 999 \"Next: \"", "done 0"},
         "123456789" + std::string(65536, 'x') + "tail\nnext\n",
         {"reply type=4 status=0 length=10 text=\"123456789\"",
          "reply type=4 status=0 length=6 text=\"tail\\n\""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DaemonRun r = makefs(c.steps, c.input);
        EXPECT_EQ(r.daemonStatus, 0) << r.describe();
        for (const std::string& reply : c.replies) EXPECT_TRUE(r.has(reply)) << r.describe();
        EXPECT_EQ(r.exitStatus, 0) << r.describe();
    }
}

// An input that never holds a newline (/dev/zero) answers a line question
// with the empty text and a yes/no question with no answer: the front end
// never spins on it.
TEST(ClientHandlers, InputWithoutNewlines) {
    RunOptions o;
    o.daemonOptions = {"--command", "1"};
    o.steps = {"ask 1 999 \"Name: \"", "yesno 1 999 \"Go on? \"", "done 0"};
    o.programArgs = {program("makefs"), "fs1"};
    o.stdinPath = "/dev/zero";
    o.replyTimeout = 5;
    DaemonRun r = runWithDaemon(o);
    EXPECT_EQ(r.daemonStatus, 0) << r.describe();
    EXPECT_TRUE(r.has("reply type=4 status=0 length=1 text=\"\"")) << r.describe();
    EXPECT_TRUE(r.has("reply type=3 status=" + std::to_string(TARQErrno(EINVAL)) + " answer=0"))
        << r.describe();
    EXPECT_EQ(r.exitStatus, 0) << r.describe();
    EXPECT_EQ(r.err, "Go on? ");
}

TEST(ClientHandlers, LineInputAtEndOfInput) {
    DaemonRun r = makefs({"ask 1 999 \"Name: \"", "done 0"}, "");
    EXPECT_TRUE(r.has("reply type=4 status=-1 length=0 text=\"\"")) << r.describe();
    EXPECT_EQ(r.exitStatus, 0);
}

// ---- look-ups --------------------------------------------------------------------------

TEST(ClientHandlers, LookUpsForTheDaemon) {
    std::string t126(126, 't');
    std::string t127(127, 't');
    DaemonRun r = makefs({"langinfo 46", "langinfo 47", "catmsg 1 258 \"default %s\\n\" z",
                          "catmsg 1 258 \"x\"", "catmsg 1 9999 \"own %d\" 4",
                          "catmsg 1 9999 \"" + t126 + "\"", "catmsg 1 9999 \"" + t127 + "\"",
                          "strerror 2", "done 0"});
    EXPECT_EQ(r.daemonStatus, 0) << r.describe();
    // The C locale has no yes/no words: the fallback words.
    EXPECT_TRUE(r.has("reply type=5 status=0 length=4 text=\"yes\"")) << r.describe();
    EXPECT_TRUE(r.has("reply type=5 status=0 length=3 text=\"no\"")) << r.describe();
    // The catalogue's text when it takes the default text's arguments.
    EXPECT_TRUE(
        r.has("reply type=6 status=0 length=45 "
              "text=\"Failed to connect to file system daemon: %s\\n\""))
        << r.describe();
    EXPECT_TRUE(r.has("reply type=6 status=0 length=2 text=\"x\"")) << r.describe();
    // The text itself, unformatted.
    EXPECT_TRUE(r.has("reply type=6 status=0 length=7 text=\"own %d\"")) << r.describe();
    EXPECT_TRUE(r.has("reply type=6 status=0 length=127 text=\"" + t126 + "\"")) << r.describe();
    EXPECT_TRUE(r.has("reply type=6 status=12 length=0 text=\"\"")) << r.describe();
    EXPECT_TRUE(r.has(std::string("reply type=7 status=0 length=") +
                      std::to_string(strlen(strerror(2)) + 1) + " text=\"" + strerror(2) + "\""))
        << r.describe();
}

// ---- argument vector -----------------------------------------------------------------

TEST(ClientHandlers, ArgumentVectorIsSentWhole) {
    DaemonRun r = makefs({"args", "args", "done 0"}, "", {"", "with space", "é"});
    EXPECT_EQ(r.daemonStatus, 0) << r.describe();
    std::string line = r.line("argv ");
    std::string tail = " \"fs1\" \"\" \"with space\" \"\\xC3\\xA9\"";
    EXPECT_EQ(line.substr(0, 23), "argv cmd=1 argc=5 bytes") << r.describe();
    EXPECT_EQ(line.substr(line.size() - tail.size()), tail) << r.describe();
    EXPECT_EQ(r.exitStatus, 0);
}

// ---- editor ----------------------------------------------------------------------------

class Editor : public ::testing::Test {
  protected:
    // A shell script as the editor.
    std::string editor(const std::string& body) {
        std::string path = tmp / ("ed" + std::to_string(count++));
        e2e::spit(path, "#!/bin/sh\n" + body, 0755);
        return path;
    }
    DaemonRun edit(const std::string& editorValue, bool set, const std::string& step,
                   double replyTimeout = 10) {
        RunOptions o;
        o.replyTimeout = replyTimeout;
        o.daemonOptions = {"--command", "1"};
        o.steps = {step, "done 0"};
        o.programArgs = {program("makefs"), "fs1"};
        if (set) {
            o.env = {{"EDITOR", editorValue}};
        } else {
            o.unsetEnv = {"EDITOR"};
            o.stdinNull = true;
        }
        return runWithDaemon(o);
    }
    e2e::TempDir tmp;
    int count = 0;
};

TEST_F(Editor, EditedTextComesBack) {
    std::string ed = editor("printf 'line two\\n' >> \"$1\"\n");
    DaemonRun r = edit(ed, true, "edit \"line one\\n\"");
    EXPECT_EQ(r.exitStatus, 0) << r.describe();
    EXPECT_TRUE(r.has("reply type=10 status=0 length=19 text=\"line one\\nline two\\n\""))
        << r.describe();
}

TEST_F(Editor, EditedTextIsCutToTheReplyLimit) {
    std::string ed = editor("printf '0123456789\\n' > \"$1\"\n");
    DaemonRun r = edit(ed, true, "edit \"x\" max=5");
    EXPECT_TRUE(r.has("reply type=10 status=0 length=5 text=\"0123\"")) << r.describe();
}

TEST_F(Editor, EditorThatCannotRunLeavesTheText) {
    DaemonRun r = edit(tmp / "no-such-editor", true, "edit \"same\\n\"");
    EXPECT_EQ(r.exitStatus, 0) << r.describe();
    EXPECT_TRUE(r.has("reply type=10 status=0 length=6 text=\"same\\n\"")) << r.describe();
    EXPECT_NE(r.err.find(tmp / "no-such-editor"), std::string::npos) << r.err;
}

// An editor that cannot be started at all (no process may be made) leaves
// the text as it was, and the front end says why.
TEST_F(Editor, EditorThatCannotBeStartedSaysSo) {
    std::string ed = editor("echo edited >> \"$1\"\n");
    RunOptions o;
    o.daemonOptions = {"--command", "1"};
    o.steps = {"edit \"same\\n\"", "done 0"};
    o.env = {{"EDITOR", ed}};
    o.programArgs = {"/usr/bin/env", std::string("LD_PRELOAD=") + TARQ_FORK_FAILS_SHIM,
                     "ASAN_OPTIONS=verify_asan_link_order=0", program("makefs"), "fs1"};
    DaemonRun r = runWithDaemon(o);
    EXPECT_EQ(r.exitStatus, 0) << r.describe();
    EXPECT_TRUE(r.has("reply type=10 status=0 length=6 text=\"same\\n\"")) << r.describe();
    EXPECT_EQ(r.err, ed + ": " + strerror(EAGAIN) + "\n");
}

TEST_F(Editor, RelativeEditorIsRefused) {
    DaemonRun r = edit("vi", true, "edit \"text\"");
    EXPECT_EQ(r.exitStatus, 22) << r.describe();
    EXPECT_EQ(r.err, "EDITOR environment variable must be full pathname.\n");
    EXPECT_EQ(r.line("reply type=10"), "");
}

TEST_F(Editor, FallbackEditorIsTheSystemVi) {
    // Standard input is empty, so the editor ends at once.
    DaemonRun r = edit("", false, "edit \"kept\\n\"");
    EXPECT_EQ(r.exitStatus, 0) << r.describe();
    EXPECT_TRUE(r.has("reply type=10 status=0 length=6 text=\"kept\\n\"")) << r.describe();
    // Either the editor complained about its terminal, or it is missing.
    bool ran = r.err.find("Vim") != std::string::npos || r.err.find("vi") != std::string::npos;
    EXPECT_TRUE(ran) << r.err;
}

// A hang-up, interrupt, quit or termination while the editor runs waits for
// the editor's end; then the temporary file goes, and the signal ends the
// front end as it would have. One that comes after the editor has ended,
// while a file far larger than the reply is read back, leaves no file
// either (the front end may have replied and ended before it came).
TEST_F(Editor, SignalDuringTheEditRemovesTheFile) {
    // The signal from a watcher that waits until the front end has taken
    // the editor's end.
    const std::string afterTheEnd =
        "head -c 100000000 /dev/zero >> \"$1\"\n"
        "(while kill -0 $$ 2>/dev/null; do :; done; kill -SIG $PPID) >/dev/null 2>&1 &\n";
    struct {
        int sig;
        bool afterTheEditor;
    } cases[] = {{SIGHUP, false},  {SIGINT, false}, {SIGQUIT, false},
                 {SIGTERM, false}, {SIGTERM, true}, {SIGHUP, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.sig)) +
                     (c.afterTheEditor ? ", after the editor" : ""));
        std::string number = std::to_string(c.sig);
        std::string seen = tmp / ("seen" + std::to_string(count));
        std::string body = "echo \"$1\" > " + seen + "\n";
        if (c.afterTheEditor) {
            std::string watcher = afterTheEnd;
            watcher.replace(watcher.find("SIG"), 3, number);
            body += watcher;
        } else {
            body += "kill -" + number + " $PPID\nsleep 0.2\necho edited >> \"$1\"\n";
        }
        DaemonRun r = edit(editor(body), true, "edit \"text\\n\"", 2);
        std::string file = e2e::slurp(seen);
        ASSERT_EQ(file.compare(0, 8, "/tmp/EdP"), 0) << file;
        file.pop_back();
        struct stat st;
        EXPECT_NE(lstat(file.c_str(), &st), 0) << file << " is left";
        if (!c.afterTheEditor) {
            EXPECT_TRUE(r.has("signal " + number)) << r.describe();
            EXPECT_EQ(r.line("reply type=10"), "") << r.describe();
        }
        unlink(file.c_str());
    }
}

// A signal that the front end's caller ignores (nohup, trap '' in a
// script) or blocks does not end the front end: the edit goes on, and the
// edited text reaches the daemon.
TEST_F(Editor, SignalTheCallerIgnoresOrBlocksLetsTheEditGoOn) {
    struct Case {
        int sig;
        bool blocked;  // else ignored
    };
    std::vector<Case> cases = {
        {SIGHUP, false}, {SIGINT, false}, {SIGQUIT, false}, {SIGTERM, false}, {SIGINT, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.sig)) + (c.blocked ? ", blocked" : ", ignored"));
        std::string ed =
            editor("kill -" + std::to_string(c.sig) + " $PPID\nsleep 0.2\necho edited >> \"$1\"\n");
        RunOptions o;
        o.daemonOptions = {"--command", "1"};
        o.steps = {"edit \"text\\n\"", "done 0"};
        o.env = {{"EDITOR", ed}};
        if (c.blocked) {
            o.programArgs = {program("makefs"), "fs1"};
        } else {
            o.programArgs = {"/bin/bash", "-c",
                             "trap '' " + std::to_string(c.sig) + "; exec \"$0\" \"$@\"",
                             program("makefs"), "fs1"};
        }
        // The daemon and the front end inherit the mask.
        sigset_t block, old;
        sigemptyset(&block);
        sigaddset(&block, c.sig);
        if (c.blocked) pthread_sigmask(SIG_BLOCK, &block, &old);
        DaemonRun r = runWithDaemon(o);
        if (c.blocked) pthread_sigmask(SIG_SETMASK, &old, nullptr);
        EXPECT_EQ(r.exitStatus, 0) << r.describe();
        EXPECT_TRUE(r.has("reply type=10 status=0 length=13 text=\"text\\nedited\\n\""))
            << r.describe();
        EXPECT_EQ(r.err, "") << r.describe();
    }
}

TEST_F(Editor, ReplacedBySymbolicLinkIsRefused) {
    std::string target = tmp / "secret";
    e2e::spit(target, "secret contents\n");
    std::string ed = editor("rm -f \"$1\" && ln -s " + target + " \"$1\"\n");
    // Nothing is sent back: the daemon gives up waiting after a second.
    DaemonRun r = edit(ed, true, "edit \"x\"", 1);
    EXPECT_EQ(r.line("reply").find("secret"), std::string::npos) << r.describe();
    EXPECT_NE(r.err.find("Error editing string from trovd\n: "), std::string::npos) << r.err;
    EXPECT_EQ(r.exitStatus, 0) << r.describe();
}

// The editor may put something else than a plain file in the file's place:
// nothing of it is read and the front end does not wait on it.
TEST_F(Editor, ReplacedByOtherThanAPlainFileIsRefused) {
    struct Case {
        const char* what;
        const char* make;
    };
    for (const Case& c : {Case{"FIFO", "mkfifo"}, Case{"directory", "mkdir"}}) {
        SCOPED_TRACE(c.what);
        std::string seen = tmp / (std::string("seen-") + c.make);
        std::string ed =
            editor("echo \"$1\" > " + seen + "\nrm -f \"$1\" && " + c.make + " \"$1\"\n");
        auto started = std::chrono::steady_clock::now();
        DaemonRun r = edit(ed, true, "edit \"x\"", 1);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
        EXPECT_EQ(r.line("reply type=10"), "") << r.describe();
        EXPECT_EQ(r.err,
                  std::string("Error editing string from trovd\n: ") + strerror(EPERM) + "\n")
            << r.describe();
        EXPECT_EQ(r.exitStatus, 0) << r.describe();
        // What the editor left in the file's place is its own.
        std::string file = e2e::slurp(seen);
        ASSERT_EQ(file.compare(0, 8, "/tmp/EdP"), 0) << file;
        file.pop_back();
        unlink(file.c_str());
        rmdir(file.c_str());
    }
}

// An edited file that cannot be read back to its end sends nothing: what
// was read is not the edited text. The file goes all the same.
TEST_F(Editor, EditedFileThatCannotBeReadSendsNothing) {
    std::string seen = tmp / "seen";
    std::string ed = editor("echo \"$1\" > " + seen + "\necho edited >> \"$1\"\n");
    RunOptions o;
    o.replyTimeout = 1;
    o.daemonOptions = {"--command", "1"};
    o.steps = {"edit \"text\\n\"", "done 0"};
    o.env = {{"EDITOR", ed}};
    o.programArgs = {"/usr/bin/env", std::string("LD_PRELOAD=") + TARQ_EDIT_READ_FAILS_SHIM,
                     "ASAN_OPTIONS=verify_asan_link_order=0", program("makefs"), "fs1"};
    DaemonRun r = runWithDaemon(o);
    EXPECT_EQ(r.line("reply type=10"), "") << r.describe();
    EXPECT_EQ(r.err, std::string("Error editing string from trovd\n: ") + strerror(EIO) + "\n")
        << r.describe();
    EXPECT_EQ(r.exitStatus, 0) << r.describe();
    std::string file = e2e::slurp(seen);
    ASSERT_EQ(file.compare(0, 8, "/tmp/EdP"), 0) << file;
    file.pop_back();
    struct stat st;
    EXPECT_NE(lstat(file.c_str(), &st), 0) << file << " is left";
}

// ---- list file ---------------------------------------------------------------------

class ListFile : public ::testing::Test {
  protected:
    DaemonRun send(const std::string& invokedAs, const std::string& real, int command,
                   const std::string& contents, bool withF = true) {
        std::string list = tmp / "list";
        e2e::spit(list, contents);
        std::string argv0 = program(real.c_str());
        if (invokedAs != real) {
            argv0 = tmp / invokedAs;
            symlink(program(real.c_str()).c_str(), argv0.c_str());
        }
        RunOptions o;
        o.daemonOptions = {"--command", std::to_string(command)};
        o.steps = {"sendfile", "done 0"};
        o.programArgs = {argv0, "fs1"};
        if (withF) {
            o.programArgs.push_back("-F");
            o.programArgs.push_back(list);
        }
        return runWithDaemon(o);
    }
    static std::string fileLine(int command, const std::string& text) {
        return "file cmd=" + std::to_string(command) +
               " zero=0 length=" + std::to_string(text.size() + 1);
    }
    e2e::TempDir tmp;
};

TEST_F(ListFile, JoinedWithTheProgramsSeparator) {
    const std::string file = "a\n# comment\nb;c\n\n";
    DaemonRun semi = send("makefs", "makefs", 1, file);
    EXPECT_EQ(semi.exitStatus, 0) << semi.describe();
    EXPECT_NE(semi.line("file ").find("text=\"a;b;;c\""), std::string::npos) << semi.describe();

    DaemonRun comma = send("makefileset", "makefileset", 52, file);
    EXPECT_NE(comma.line("file ").find("text=\"a,b;c\""), std::string::npos) << comma.describe();

    // The separator follows the invocation name, not the program.
    DaemonRun renamed = send("qvcrfileset", "makefs", 1, "x,y\nz\n");
    EXPECT_NE(renamed.line("file ").find("text=\"x,,y,z\""), std::string::npos)
        << renamed.describe();
    DaemonRun plain = send("qvsnap", "dropsnapshot", 34, "x,y\nz\n");
    EXPECT_NE(plain.line("file ").find("text=\"x,y;z\""), std::string::npos) << plain.describe();
}

TEST_F(ListFile, PiecesAndBlankLines) {
    struct Case {
        std::string contents;
        std::string text;
    };
    std::string longItem(600, 'L');
    std::vector<Case> cases = {
        {"a\n   \nb\n", "a;b"},             // a blank line joins nothing
        {"a\n*star\n#hash\nb  \n", "a;b"},  // skipped pieces, trailing blanks
        {"  lead\n", "  lead"},
        {longItem + "\nz\n", longItem + ";z"},  // a long line stays one item
        {"", ""},
        {"last", "last"},
    };
    for (const Case& c : cases) {
        DaemonRun r = send("makefs", "makefs", 1, c.contents);
        SCOPED_TRACE(c.contents);
        EXPECT_EQ(r.exitStatus, 0) << r.describe();
        std::string line = r.line("file ");
        EXPECT_EQ(line.substr(0, fileLine(1, c.text).size()), fileLine(1, c.text)) << line;
        EXPECT_NE(line.find("text=\"" + c.text + "\""), std::string::npos) << line;
    }
}

TEST_F(ListFile, MissingListFileEndsTheCommand) {
    DaemonRun noOption = send("makefs", "makefs", 1, "a\n", false);
    EXPECT_EQ(noOption.exitStatus, 2) << noOption.describe();
    EXPECT_EQ(noOption.err, std::string("Could not send message to file system daemon: ") +
                                strerror(ENOENT) + "\n");

    RunOptions o;
    o.daemonOptions = {"--command", "1"};
    o.steps = {"sendfile", "done 0"};
    o.programArgs = {program("makefs"), "fs1", "-F", tmp / "absent"};
    DaemonRun absent = runWithDaemon(o);
    EXPECT_EQ(absent.exitStatus, 2) << absent.describe();

    // A list file that opens but cannot be read sends nothing either.
    o.programArgs = {program("makefs"), "fs1", "-F", tmp.path};
    DaemonRun directory = runWithDaemon(o);
    EXPECT_EQ(directory.exitStatus, EISDIR) << directory.describe();
    EXPECT_EQ(directory.err, std::string("Could not send message to file system daemon: ") +
                                 strerror(EISDIR) + "\n");
    EXPECT_EQ(directory.line("file "), "") << directory.describe();

    // A FIFO (nobody writing it) is refused at once, never waited on.
    std::string fifo = tmp / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    o.programArgs = {program("makefs"), "fs1", "-F", fifo};
    o.replyTimeout = 3;
    DaemonRun pipe = runWithDaemon(o);
    EXPECT_EQ(pipe.exitStatus, EINVAL) << pipe.describe();
    EXPECT_EQ(pipe.err, std::string("Could not send message to file system daemon: ") +
                            strerror(EINVAL) + "\n");
    EXPECT_EQ(pipe.line("file "), "") << pipe.describe();
}

}  // namespace
