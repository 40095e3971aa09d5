// A configuration that cannot be used is reported on standard error with
// its line, and every call fails; an unusable journal stops file control.
// Each case runs in a child process, which loads the library state afresh.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include "tarqTestWorld.h"

using namespace tarqtest;

namespace {

struct Outcome {
    int err;  // errno of the failed call, 0 when it succeeded
    std::string stderrText;
};

// In a child: TARQ_CONFIG (and TARQ_JOURNAL) as given, stderr to a file,
// then `call`; the child exits with the errno of a failure.
Outcome inChildAt(const std::string& dir, const std::string& conf, const char* journal,
                  const std::function<int()>& call) {
    std::string errFile = dir + "/stderr";
    ::unlink(errFile.c_str());
    pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("TARQ_CONFIG", conf.c_str(), 1);
        if (journal)
            ::setenv("TARQ_JOURNAL", journal, 1);
        else
            ::unsetenv("TARQ_JOURNAL");
        int fd = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(fd, 2);
        errno = 0;
        int rc = call();
        ::_exit(rc == 0 ? 0 : (errno ? errno : 255));
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return Outcome{WIFEXITED(status) ? WEXITSTATUS(status) : 254, readText(errFile)};
}

Outcome inChild(const std::string& dir, const std::string& config, const char* journal,
                const std::function<int()>& call) {
    std::string conf = dir + "/tarq.conf";
    writeText(conf, config);
    return inChildAt(dir, conf, journal, call);
}

struct Scratch {
    std::string dir = makeScratch("cfg");
    Scratch() {
        mkdirs(dir + "/root");
        mkdirs(dir + "/root/sub");
    }
    ~Scratch() { removeTree(dir); }
};

int statRoot(const std::string& dir) {
    struct stat64 st;
    return tarq_stat((dir + "/root").c_str(), &st);
}

}  // namespace

TEST(TarqConfig, MalformedDeclarationsAreReportedWithTheirLine) {
    Scratch s;
    std::string fs = "fs fs1 " + s.dir + "/root\n";
    struct Case {
        std::string text;
        std::string message;
    } cases[] = {
        {"bogus thing\n", ":1: unknown declaration 'bogus'"},
        {"fs fs1\n", ":1: usage: fs DEVICE ROOTDIR"},
        {"fs fs1 relative/dir\n", ":1: root directory must be an absolute path"},
        {"fs fs1 " + s.dir + "/nothing\n", ":1: root directory"},
        {fs + fs, ":2: file system fs1 declared twice"},
        {"pool fs1 0 system data total=10\n", ":1: pool of undeclared file system fs1"},
        {fs + "pool fs1 0 system data used=5\n", ":2: pool system needs total=KB"},
        {fs + "pool fs1 0 system data total=10\npool fs1 0 other data total=10\n",
         ":3: pool id 0 used twice"},
        {fs + "pool fs1 0 system data total=10\npool fs1 1 system data total=10\n",
         ":3: pool name system used twice"},
        {fs + "pool fs1 0 system data total=10 used=-1\n", ":2: bad pool setting 'used=-1'"},
        {fs + "pool fs1 0 system data total=10 used=1 base=1\n", ":2: bad pool setting 'base=1'"},
        {fs + "pool fs1 0 system data total=10 maxrepl=3\n", ":2: bad pool setting 'maxrepl=3'"},
        {fs + "pool fs1 0 system metadata total=10\n", ":2: usage: pool"},
        {fs + "fileset fs1 1 abs /x\n", ":2: fileset junction must be relative"},
        {fs + "fileset fs1 1 missing nothere\n", "junction of fileset missing is not a directory"},
        {fs + "fileset fs1 1 two .\nfileset fs1 2 roots ./\n", ":3: two filesets at junction"},
        // Without a root fileset the default one (0, root) must not take an
        // id or a name that a declared fileset has.
        {fs + "fileset fs1 0 lib sub\n", "file system fs1 needs exactly one fileset at its root"},
        {fs + "fileset fs1 3 root sub\n", "file system fs1 needs exactly one fileset at its root"},
        {"fault unlink * EIO\n", ":1: unknown fault operation 'unlink'"},
        {"fault stat * EWHAT\n", ":1: unknown error 'EWHAT'"},
        {"fault stat * reason=7\n", ":1: reasons apply to fcntl only"},
        {"fault stat * generation\n", ":1: a changed generation applies to next and ireaddir only"},
        {"fault fcntl * nogeneration\n",
         ":1: a missing generation applies to next and ireaddir only"},
        {"fault next * hang\n", ":1: a hang applies to fcntl only"},
        {"fault iopen * delay=10\n", ":1: a delay applies to next only"},
        {"fault next * delay=soon\n", ":1: bad delay 'soon'"},
        {"fault next * delay=10000001\n", ":1: bad delay '10000001'"},
        {"fault fcntl * reason=0\n", ":1: bad reason"},
        {"fault fcntl * EIO hint=pool\n", ":1: bad fault setting 'hint=pool'"},
        {"trace maybe\n", ":1: usage: trace on|off"},
        // One directory belongs to one file system.
        {fs + "fs fs2 " + s.dir + "/root/\n",
         ":2: root " + s.dir + "/root/ is already the root of file system fs1"},
        {fs + "fs fs2 " + s.dir + "/root/sub\n", ":2: root " + s.dir +
                                                     "/root/sub lies within the root of file "
                                                     "system fs1"},
        {fs + "fs fs2 " + s.dir + "\n", ":2: root " + s.dir + " holds the root of file system fs1"},
        {"fs fs2 " + s.dir + "/root/sub/../\n" + fs,
         ":2: root " + s.dir + "/root is already the root of file system fs2"},
    };
    for (const Case& c : cases) {
        Outcome o = inChild(s.dir, c.text, nullptr, [&] { return statRoot(s.dir); });
        EXPECT_NE(o.err, 0) << c.text;
        EXPECT_NE(o.stderrText.find(c.message), std::string::npos)
            << c.text << "\ngot: " << o.stderrText;
        EXPECT_EQ(o.stderrText.rfind("libtarq: ", 0), 0u) << o.stderrText;
    }
    // A good one, with comments and blank lines, loads silently.
    Outcome ok = inChild(s.dir, "# test\n\n" + fs + "pool fs1 0 system data total=10 used=1 # c\n",
                         nullptr, [&] { return statRoot(s.dir); });
    EXPECT_EQ(ok.err, 0) << ok.stderrText;
    EXPECT_EQ(ok.stderrText, "");
}

// A configuration that cannot be read whole is an error, reported once,
// and every call fails: never a silent zero configuration.
TEST(TarqConfig, ConfigurationThatCannotBeReadWhole) {
    Scratch s;
    // Exactly 1 MiB of comments and a good declaration is accepted; a byte
    // more is refused.
    std::string fs = "fs fs1 " + s.dir + "/root\n";
    std::string fill(1024 * 1024 - fs.size(), '#');
    fill[fill.size() - 1] = '\n';
    writeText(s.dir + "/full.conf", fs + fill);
    writeText(s.dir + "/over.conf", fs + fill + "\n");
    // A FIFO (nobody writing it) is refused at once.
    ASSERT_EQ(::mkfifo((s.dir + "/fifo.conf").c_str(), 0600), 0);
    struct Case {
        std::string path;
        int err;
        std::string message;
    } cases[] = {
        {s.dir + "/root", EISDIR, std::string("cannot read: ") + std::strerror(EISDIR)},
        {"/dev/zero", EFBIG, "configuration larger than 1 MiB"},
        {s.dir + "/over.conf", EFBIG, "configuration larger than 1 MiB"},
        {s.dir + "/none.conf", ENOENT, std::string("cannot read: ") + std::strerror(ENOENT)},
        {s.dir + "/fifo.conf", EINVAL, std::string("cannot read: ") + std::strerror(EINVAL)},
        {s.dir + "/full.conf", 0, ""},
    };
    for (const Case& c : cases) {
        Outcome o = inChildAt(s.dir, c.path, nullptr, [&] {
            // Two calls: both fail, and the message comes once.
            int first = statRoot(s.dir);
            int firstErr = errno;
            int second = statRoot(s.dir);
            if (first != second || (first != 0 && errno != firstErr)) {
                errno = 254;
                return -1;
            }
            return first;
        });
        EXPECT_EQ(o.err, c.err) << c.path << "\n" << o.stderrText;
        if (c.message.empty()) {
            EXPECT_EQ(o.stderrText, "") << c.path;
        } else {
            EXPECT_EQ(o.stderrText, "libtarq: " + c.path + ": " + c.message + "\n");
        }
    }
}

TEST(TarqConfig, UnreadableFileAndJournal) {
    Scratch s;
    pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("TARQ_CONFIG", (s.dir + "/none.conf").c_str(), 1);
        int fd = ::open("/dev/null", O_WRONLY);
        ::dup2(fd, 2);
        struct stat64 st;
        errno = 0;
        int rc = tarq_stat("/", &st);
        ::_exit(rc == -1 && errno == ENOENT ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // A journal that cannot be written: file control refuses to act unrecorded.
    writeFile(s.dir + "/root/f", 10);
    std::string journal = s.dir + "/no/such/dir/journal";
    Outcome o = inChild(s.dir, "fs fs1 " + s.dir + "/root\n", journal.c_str(), [&] {
        Request r;
        r.pool("system");
        int err = 0;
        int rc = fcntlOn(s.dir + "/root/f", r, &err);
        errno = err;
        return rc;
    });
    EXPECT_EQ(o.err, ENOENT);
    EXPECT_NE(o.stderrText.find("cannot open journal"), std::string::npos) << o.stderrText;
    EXPECT_EQ(stateOf(s.dir + "/root/f"), "");
}
