// The test daemon, driven by a minimal front end written here from the
// protocol's byte layouts: request on the queue, call-back connection,
// greeting, message headers and bodies of every type, replies.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/msg.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

Lines splitLines(const std::string& s) {
    Lines out;
    std::istringstream in(s);
    std::string l;
    while (std::getline(in, l)) out.push_back(l);
    return out;
}

// One run of the test daemon in "ready" mode.
class Daemon {
  public:
    std::string dir;
    std::string transcriptPath;

    Daemon() {
        char tmpl[] = "/tmp/testdaemon.XXXXXX";
        dir = mkdtemp(tmpl);
        transcriptPath = dir + "/transcript";
    }
    ~Daemon() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        std::string cmd = "rm -rf '" + dir + "'";
        if (system(cmd.c_str()) != 0) {
        }
    }

    // Starts the daemon with the options and steps; waits for "ready".
    void start(std::vector<std::string> opts, const std::vector<std::string>& steps) {
        std::vector<std::string> args = {TARQ_BIN_DIR "/testdaemon",
                                         "--dir",
                                         dir,
                                         "--transcript",
                                         transcriptPath,
                                         "--wait",
                                         "10",
                                         "--reply-timeout",
                                         "10"};
        args.insert(args.end(), opts.begin(), opts.end());
        for (const std::string& s : steps) {
            args.push_back("-e");
            args.push_back(s);
        }
        int p[2];
        ASSERT_EQ(pipe(p), 0);
        pid_ = fork();
        ASSERT_GE(pid_, 0);
        if (pid_ == 0) {
            dup2(p[1], 1);
            close(p[0]);
            close(p[1]);
            std::vector<char*> av;
            for (std::string& a : args) av.push_back(a.data());
            av.push_back(nullptr);
            execv(av[0], av.data());
            _exit(127);
        }
        close(p[1]);
        char buf[16] = {};
        ssize_t n = read(p[0], buf, 6);
        close(p[0]);
        ASSERT_EQ(std::string(buf, n > 0 ? static_cast<size_t>(n) : 0), "ready\n");
    }

    // Waits for the daemon; its exit status.
    int finish() {
        int st = 0;
        waitpid(pid_, &st, 0);
        pid_ = -1;
        return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    }

    Lines transcript() const { return splitLines(slurp(transcriptPath)); }

    // A word of the segment header, read from the window file.
    int32_t segmentWord(uint32_t off) const {
        int fd = open((dir + "/ss0").c_str(), O_RDONLY);
        int32_t v = 0;
        if (pread(fd, &v, 4, 0x10000 + off) != 4) v = -12345;
        close(fd);
        return v;
    }

  private:
    pid_t pid_ = -1;
};

// The front end's side.
class Client {
  public:
    int listenFd = -1;
    int data = -1;
    uint16_t port = 0;
    int32_t pid = static_cast<int32_t>(getpid());

    Client() {
        listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        bind(listenFd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        listen(listenFd, 1);
        socklen_t len = sizeof sa;
        getsockname(listenFd, reinterpret_cast<sockaddr*>(&sa), &len);
        port = ntohs(sa.sin_port);
    }
    ~Client() {
        if (data >= 0) close(data);
        close(listenFd);
    }

    // The request as the front end builds it (bytes given by the protocol).
    void sendRequest(int qid, int command, const std::string& device, int32_t generation,
                     int extraBody = 0, long typeHigh = 0) {
        struct {
            long mtype;
            unsigned char body[400];
        } m{};
        m.mtype = 3 | (command << 8) | ((pid & 0xFFFF) << 16) | (typeHigh << 32);
        memcpy(m.body, &generation, 4);
        int32_t minus1 = -1;
        memcpy(m.body + 4, &minus1, 4);
        uint16_t family = AF_INET;
        memcpy(m.body + 8, &family, 2);
        uint16_t portBE = htons(port);
        memcpy(m.body + 10, &portBE, 2);
        memcpy(m.body + 24, &pid, 4);
        memcpy(m.body + 28, device.data(), device.size());
        ASSERT_EQ(msgsnd(qid, &m, 28 + device.size() + 4 + extraBody, 0), 0);
    }

    // Accepts the daemon's connection and reads the greeting.
    std::string accept() {
        if (data >= 0) close(data);
        data = ::accept(listenFd, nullptr, nullptr);
        timeval tv{10, 0};
        setsockopt(data, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        return recvBytes(16);
    }

    std::string recvBytes(size_t n) {
        std::string out;
        char buf[4096];
        while (out.size() < n) {
            ssize_t r = recv(data, buf, std::min(sizeof buf, n - out.size()), 0);
            if (r <= 0) break;
            out.append(buf, static_cast<size_t>(r));
        }
        return out;
    }
    uint32_t recvWord() {
        std::string w = recvBytes(4);
        uint32_t v = 0;
        if (w.size() == 4) memcpy(&v, w.data(), 4);
        return ntohl(v);
    }
    void sendBytes(const std::string& s) {
        ASSERT_EQ(send(data, s.data(), s.size(), 0), static_cast<ssize_t>(s.size()));
    }
    void sendWords(std::initializer_list<uint32_t> ws) {
        std::string s;
        for (uint32_t w : ws) {
            uint32_t n = htonl(w);
            s.append(reinterpret_cast<const char*>(&n), 4);
        }
        sendBytes(s);
    }
    void reply(uint32_t type, uint32_t status, const std::string& textWithNul) {
        sendWords({type, status, static_cast<uint32_t>(textWithNul.size())});
        sendBytes(textWithNul);
    }

    struct Header {
        int type;
        uint32_t w1, w2;
        std::string raw;
    };
    Header header() {
        Header h;
        h.raw = recvBytes(16);
        if (h.raw.size() != 16) return {-1, 0, 0, h.raw};
        h.type = static_cast<unsigned char>(h.raw[1]);
        uint32_t a, b;
        memcpy(&a, h.raw.data() + 8, 4);
        memcpy(&b, h.raw.data() + 12, 4);
        h.w1 = ntohl(a);
        h.w2 = ntohl(b);
        return h;
    }

    struct Display {
        uint32_t w[6];
        std::string text;  // without its NUL
    };
    Display display() {
        Display d;
        for (uint32_t& w : d.w) w = recvWord();
        std::string t = recvBytes(d.w[2]);
        d.text = t.substr(0, t.empty() ? 0 : t.size() - 1);
        return d;
    }
};

std::string be32(uint32_t v) {
    uint32_t n = htonl(v);
    return std::string(reinterpret_cast<const char*>(&n), 4);
}
std::string be64(uint64_t v) {
    return be32(static_cast<uint32_t>(v >> 32)) + be32(static_cast<uint32_t>(v));
}

TEST(TestDaemon, SegmentHeaderAtItsOffsets) {
    Daemon d;
    d.start(
        {"--generation", "7", "--level", "32=3", "--subsegment", "0x90020000:8", "--wait", "0.2"},
        {"norequest"});
    EXPECT_EQ(d.segmentWord(0x0), 0x62F30B4C);
    EXPECT_EQ(d.segmentWord(0x4), 7);
    EXPECT_EQ(static_cast<uint32_t>(d.segmentWord(0x8)),
              0xC8010000u - 0xC8000000u + TARQ_KX_USER_BASE);
    EXPECT_EQ(d.segmentWord(0x10), 64);
    EXPECT_EQ(d.segmentWord(0x128), 7);
    EXPECT_EQ(d.segmentWord(0x12C + 32) & 0xFF, 3);
    EXPECT_GE(d.segmentWord(0x190), 0);
    EXPECT_EQ(static_cast<uint32_t>(d.segmentWord(0xBD4)), 0x90020000u);
    EXPECT_EQ(d.segmentWord(0xBD4 + 8), 8);
    EXPECT_EQ(d.segmentWord(0x8BC4), 1);
    std::string ctl = slurp(d.dir + "/ss0.ctl");
    EXPECT_NE(ctl.find("window_start 0xc8000000\n"), std::string::npos) << ctl;
    EXPECT_NE(ctl.find("segment_kbytes 64\n"), std::string::npos) << ctl;
    struct stat st;
    ASSERT_EQ(stat((d.dir + "/ss0").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0x1000000);
    EXPECT_EQ(access((d.dir + "/trace0").c_str(), F_OK), 0);
    EXPECT_EQ(d.finish(), 0);
    EXPECT_EQ(d.transcript(), (Lines{"no request"}));
}

TEST(TestDaemon, EveryMessageTypeInOneConversation) {
    Daemon d;
    d.start(
        {"--command", "56", "--device", "fs1"},
        {"print 1 100 \"hello %s %d\\n\" \"abcd\" 3",
         "printerr 1 101 \"e %c %ld %lld %5.2f%%\\n\" 65 0x100000005 0x100000006 2.5",
         "yesno 1 102 \"ok? \"", "ask 1 103 \"name? \" max=16", "langinfo 46",
         "catmsg 1 104 \"cat text\"", "strerror 2", "args", "reconnect", "edit \"line1\\n\" max=64",
         "sendfile", "callback 7", "senddata 5", "header 0 1 2", "done 22"});
    Client c;
    int qid = d.segmentWord(0x190);
    c.sendRequest(qid, 56, "fs1", d.segmentWord(0x128));
    std::string greeting = c.accept();
    ASSERT_EQ(greeting.size(), 16u);
    EXPECT_EQ(greeting.substr(12), be32(static_cast<uint32_t>(c.pid)));

    // 1: block, text and the encoded string and int.
    Client::Header h = c.header();
    EXPECT_EQ(h.type, 1);
    Client::Display m = c.display();
    EXPECT_EQ(m.w[0], 1u);
    EXPECT_EQ(m.w[1], 100u);
    EXPECT_EQ(m.w[2], 13u);
    EXPECT_EQ(m.w[3], 8u);  // a string pointer and an int
    EXPECT_EQ(m.w[4], 5u);
    EXPECT_EQ(m.text, "hello %s %d\n");
    EXPECT_EQ(c.recvBytes(13), be32(5) + std::string("abcd\0", 5) + be32(3));

    // 2: character, long, long long, double.
    h = c.header();
    EXPECT_EQ(h.type, 2);
    m = c.display();
    EXPECT_EQ(m.w[3], 24u);
    EXPECT_EQ(m.w[4], 0u);
    double dv = 2.5;
    uint64_t bits;
    memcpy(&bits, &dv, 8);
    EXPECT_EQ(c.recvBytes(28), be32(65) + be64(0x100000005) + be64(0x100000006) + be64(bits));

    // 3 to 7: replies.
    EXPECT_EQ(c.header().type, 3);
    c.display();
    c.sendWords({3, 0, 1});
    EXPECT_EQ(c.header().type, 4);
    m = c.display();
    EXPECT_EQ(m.w[5], 16u);
    c.reply(4, 0, std::string("bob\n\0", 5));
    EXPECT_EQ(c.header().type, 5);
    m = c.display();
    EXPECT_EQ(m.w[1], 46u);
    c.reply(5, 0, std::string("yes\0", 4));
    EXPECT_EQ(c.header().type, 6);
    m = c.display();
    EXPECT_EQ(m.text, "cat text");
    c.sendWords({6, 12, 0});
    EXPECT_EQ(c.header().type, 7);
    m = c.display();
    EXPECT_EQ(m.w[1], 2u);
    c.reply(7, 0, std::string("No such file or directory\0", 26));

    // 8: the argument vector.
    EXPECT_EQ(c.header().type, 8);
    c.sendWords({56, 2, 9, static_cast<uint32_t>(c.pid)});
    c.sendBytes(std::string("prog\0fs1\0", 9));

    // 9: reconnect, greeted again.
    EXPECT_EQ(c.header().type, 9);
    EXPECT_EQ(c.accept().substr(12), be32(static_cast<uint32_t>(c.pid)));

    // 10: edit.
    EXPECT_EQ(c.header().type, 10);
    m = c.display();
    EXPECT_EQ(m.text, "line1\n");
    EXPECT_EQ(m.w[5], 64u);
    c.reply(10, 0, std::string("line2\n\0", 7));

    // 12: the list file.
    EXPECT_EQ(c.header().type, 12);
    c.sendWords({56, 0, 4, static_cast<uint32_t>(c.pid)});
    c.sendBytes(std::string("a;b\0", 4));

    // 13: callback word.
    h = c.header();
    EXPECT_EQ(h.type, 13);
    EXPECT_EQ(h.w1, 7u);

    // 14: the caller's block.
    EXPECT_EQ(c.header().type, 14);
    EXPECT_EQ(c.recvWord(), 5u);
    c.sendWords({14, 0});
    c.sendBytes("hello");

    h = c.header();  // a raw header of type 0
    EXPECT_EQ(h.type, 0);
    EXPECT_EQ(h.w1, 1u);
    EXPECT_EQ(h.w2, 2u);

    h = c.header();
    EXPECT_EQ(h.type, 11);
    EXPECT_EQ(h.w1, 22u);

    EXPECT_EQ(d.finish(), 0);
    char pidText[16];
    snprintf(pidText, sizeof pidText, "%d", c.pid);
    std::string p = pidText;
    EXPECT_EQ(d.transcript(),
              (Lines{"request cmd=56 pid=" + p + " gen=1 device=\"fs1\" length=35", "request ok",
                     "connected", "reply type=3 status=0 answer=1",
                     "reply type=4 status=0 length=5 text=\"bob\\n\"",
                     "reply type=5 status=0 length=4 text=\"yes\"",
                     "reply type=6 status=12 length=0 text=\"\"",
                     "reply type=7 status=0 length=26 text=\"No such file or directory\"",
                     "argv cmd=56 argc=2 bytes=9 pid=" + p + " \"prog\" \"fs1\"", "connected",
                     "reply type=10 status=0 length=7 text=\"line2\\n\"",
                     "file cmd=56 zero=0 length=4 pid=" + p + " text=\"a;b\"",
                     "data type=14 zero=0 bytes=\"hello\""}));
}

TEST(TestDaemon, RequestBytesAreChecked) {
    struct Case {
        const char* name;
        int command;
        std::string device;
        int generationDelta;
        int extraBody;
        long typeHigh;
        const char* error;
    };
    const Case cases[] = {
        {"command", 57, "fs1", 0, 0, 0, "error: request: wrong command number"},
        {"device", 56, "fs2", 0, 0, 0, "error: request: device name"},
        {"generation", 56, "fs1", 1, 0, 0, "error: request: daemon generation"},
        {"length", 56, "fs1", 0, 4, 0, "error: request: body length is not 28 + name + 4"},
        {"type word", 56, "fs1", 0, 0, 1, "error: request: type word bytes 4-7 not zero"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Daemon d;
        d.start({"--command", "56", "--device", "fs1"}, {"done 0"});
        Client c;
        c.sendRequest(d.segmentWord(0x190), k.command, k.device,
                      d.segmentWord(0x128) + k.generationDelta, k.extraBody, k.typeHigh);
        EXPECT_EQ(d.finish(), 1);
        Lines t = d.transcript();
        ASSERT_GE(t.size(), 2u);
        EXPECT_EQ(t[1], k.error);
    }
}

TEST(TestDaemon, EmptyDeviceNameAndLongName) {
    for (size_t len : {size_t{0}, size_t{255}}) {
        Daemon d;
        std::string name(len, 'n');
        d.start({"--device", name}, {"done 0"});
        Client c;
        c.sendRequest(d.segmentWord(0x190), 4, name, d.segmentWord(0x128));
        c.accept();
        EXPECT_EQ(c.header().type, 11);
        EXPECT_EQ(d.finish(), 0);
        EXPECT_EQ(d.transcript().at(1), "request ok");
    }
}

TEST(TestDaemon, BadGreetingsEarlyCloseAndSegmentChanges) {
    Daemon d;
    d.start({}, {"generation 9", "level 32 4", "queue -1", "greet pid=1", "greet bytes=10", "close",
                 "connect", "sleep 0.2", "close"});
    Client c;
    c.sendRequest(d.segmentWord(0x190), 4, "fs1", d.segmentWord(0x128));
    std::string g = c.accept();
    EXPECT_EQ(d.segmentWord(0x128), 9);
    EXPECT_EQ(d.segmentWord(0x12C + 32) & 0xFF, 4);
    EXPECT_EQ(d.segmentWord(0x190), -1);
    EXPECT_EQ(g.substr(12), be32(1));
    std::string g2 = c.recvBytes(16);
    EXPECT_EQ(g2.size(), 10u);  // then the end of the stream
    std::string g3 = c.accept();
    EXPECT_EQ(g3.size(), 0u);  // connected, silent, closed
    EXPECT_EQ(d.finish(), 0);
    EXPECT_EQ(d.transcript().back(), "closed");
}

TEST(TestDaemon, MissingRepliesAndShortMessagesAreReported) {
    Daemon d;
    d.start({"--reply-timeout", "0.3"}, {"ask 1 1 \"q\"", "args"});
    Client c;
    c.sendRequest(d.segmentWord(0x190), 4, "", d.segmentWord(0x128));
    c.accept();
    EXPECT_EQ(c.header().type, 4);
    c.display();
    // no reply to the question: the daemon times out
    EXPECT_EQ(c.header().type, 8);
    c.sendWords({4, 1, 9});  // then the connection closes mid-message
    close(c.data);
    c.data = -1;
    EXPECT_EQ(d.finish(), 1);
    Lines t = d.transcript();
    ASSERT_GE(t.size(), 5u);
    EXPECT_EQ(t[3], "error: reply: no reply in time (0 of 4 bytes)");
    EXPECT_EQ(t[4], "argv: connection closed after 0 of 4 bytes");
}

TEST(TestDaemon, RunsTheProgramAndRecordsItsExit) {
    Daemon d;
    std::string tr = d.dir + "/t2";
    std::string cmd =
        std::string(TARQ_BIN_DIR) + "/testdaemon --dir " + d.dir + "/sub --no-device" +
        " --transcript " + tr + " --wait 5 -e norequest -- /bin/sh -c " +
        "'test -n \"$TARQ_KXDEV_DIR\" && test ! -e \"$TARQ_KXDEV_DIR/ss0\" && exit 50'";
    EXPECT_EQ(system(cmd.c_str()), 0);
    EXPECT_EQ(splitLines(slurp(tr)), (Lines{"no request", "exit 50"}));

    cmd = std::string(TARQ_BIN_DIR) + "/testdaemon --dir " + d.dir + "/sub --transcript " + tr +
          " --wait 1 -e done -- /bin/true";
    EXPECT_EQ(WEXITSTATUS(system(cmd.c_str())), 1);
    EXPECT_EQ(splitLines(slurp(tr)), (Lines{"error: request: none received", "exit 0"}));
}

// An interrupt or termination that the caller ignores stays ignored by the
// daemon and by the program it starts: the program sends the signal to both
// and goes on to its own exit. Not ignored, the signal ends the program.
TEST(TestDaemon, SignalTheCallerIgnoresStaysIgnored) {
    Daemon d;
    std::string tr = d.dir + "/t";
    struct {
        const char* caller;
        const char* signal;
        int status;
        Lines transcript;
    } cases[] = {
        {"trap '' INT;", "INT", 0, {"no request", "exit 7"}},
        {"trap '' TERM;", "TERM", 0, {"no request", "exit 7"}},
        {"", "INT", 0, {"no request", "signal 2"}},
    };
    for (const auto& c : cases) {
        std::string self = std::string("kill -") + c.signal + " $$; ";
        std::string both = std::string("kill -") + c.signal + " $PPID; " + self;
        std::string cmd = std::string(c.caller) + " exec " + TARQ_BIN_DIR + "/testdaemon --dir " +
                          d.dir + "/sub --no-device --transcript " + tr +
                          " --wait 5 -e norequest -- /bin/sh -c '" + (*c.caller ? both : self) +
                          "exit 7'";
        int st = system(cmd.c_str());
        EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == c.status) << cmd << ": " << st;
        EXPECT_EQ(splitLines(slurp(tr)), c.transcript) << cmd;
    }
}

// Runs the test daemon in a shell with the given options (no steps but
// "norequest", a short wait), `env` (NAME=value settings) set for it; its
// exit status, with its standard output and error together in `out`.
int runDaemon(const std::string& options, std::string& out, const std::string& env = "") {
    std::string cmd = env + " " + std::string(TARQ_BIN_DIR) + "/testdaemon " + options +
                      " --wait 0.1 -e norequest --transcript /dev/null 2>&1";
    out.clear();
    FILE* p = popen(cmd.c_str(), "r");
    if (p == nullptr) return -1;
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    int st = pclose(p);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

std::string listing(const std::string& dir) {
    std::string out;
    FILE* p = popen(("ls -A '" + dir + "'").c_str(), "r");
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

constexpr uid_t kNobody = 65534;

// A directory that is not the caller's, or that its group or others may
// write to, is refused before anything is made in it: another user could have planted
// links there or replace the files afterwards. So is one below a directory
// another user could change, or behind a link through one, and one whose
// path cannot be examined.
TEST(TestDaemon, RefusesADirectoryOthersControl) {
    Daemon scratch;  // removed with everything in it
    enum Link { kNone, kOwnLink, kOthersLink };
    enum Parent { kNoParent, kParentMade, kParentMissing };
    struct Case {
        const char* name;
        mode_t mode;
        bool othersDir;             // the directory is given to nobody (needs root)
        Link link;                  // the path given is a link to the directory
        const char* why;            // "{parent}" stands for the parent's path
        Parent parent = kNoParent;  // the directory is "kx" in a parent named after the case
        mode_t parentMode = 0;
        bool missing = false;  // the directory is not there: the daemon is to make it
    };
    const Case cases[] = {
        {"world-writable", 0777, false, kNone, "others may write to it"},
        {"sticky", 01777, false, kNone, "others may write to it"},
        {"writable by others only", 0757, false, kNone, "others may write to it"},
        {"writable by others, not read", 0703, false, kNone, "others may write to it"},
        {"group-writable", 0770, false, kNone, "its group may write to it"},
        {"owned by another", 0755, true, kNone, "it belongs to another user"},
        {"linked by another", 0700, false, kOthersLink, "it belongs to another user"},
        {"own link to another", 0755, true, kOwnLink, "it belongs to another user"},
        {"own link to world-writable", 0777, false, kOwnLink, "others may write to it"},
        {"missing, below world-writable", 0700, false, kNone,
         "others may write to {parent}, which is not sticky", kParentMade, 0777, true},
        {"below world-writable", 0700, false, kNone,
         "others may write to {parent}, which is not sticky", kParentMade, 0777},
        {"missing, below group-writable", 0700, false, kNone,
         "the group of {parent} may write to it, which is not sticky", kParentMade, 0770, true},
        {"own link to below world-writable", 0700, false, kOwnLink,
         "others may write to {parent}, which is not sticky", kParentMade, 0777},
        {"below a missing directory", 0700, false, kNone, "{parent}: No such file or directory",
         kParentMissing, 0, true},
    };
    bool skipped = false;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        if ((k.othersDir || k.link == kOthersLink) && geteuid() != 0) {
            skipped = true;  // only root gives files to another user
            continue;
        }
        std::string parent = scratch.dir + "/" + k.name;
        std::string dir = parent;
        if (k.parent != kNoParent) {
            if (k.parent == kParentMade) {
                ASSERT_EQ(mkdir(parent.c_str(), 0700), 0);
                ASSERT_EQ(chmod(parent.c_str(), k.parentMode), 0);
            }
            dir = parent + "/kx";
        }
        if (!k.missing) {
            ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
            ASSERT_EQ(chmod(dir.c_str(), k.mode), 0);
        }
        if (k.othersDir) {
            ASSERT_EQ(chown(dir.c_str(), kNobody, kNobody), 0);
        }
        std::string path = dir;
        if (k.link != kNone) {
            path = scratch.dir + "/" + k.name + "-link";
            ASSERT_EQ(symlink(dir.c_str(), path.c_str()), 0);
            if (k.link == kOthersLink) {
                ASSERT_EQ(lchown(path.c_str(), kNobody, kNobody), 0);
            }
        }
        std::string why = k.why;
        size_t at = why.find("{parent}");
        if (at != std::string::npos) why.replace(at, 8, parent);
        std::string out;
        EXPECT_EQ(runDaemon("--dir '" + path + "'", out), 2);
        EXPECT_EQ(out, "testdaemon: cannot use " + path + ": " + why + "\n");
        if (k.missing) {
            struct stat st;
            EXPECT_NE(lstat(dir.c_str(), &st), 0) << "made";
        } else {
            EXPECT_EQ(listing(dir), "");
        }
    }
    if (skipped) GTEST_SKIP() << "the cases of another user's files need root";
}

// A directory the daemon makes is the caller's alone, and one of the
// caller's own is reused from run to run: its files are made afresh.
TEST(TestDaemon, MakesItsDirectoryPrivateAndReusesIt) {
    Daemon scratch;
    std::string dir = scratch.dir + "/kx";
    std::string out;
    ASSERT_EQ(runDaemon("--dir '" + dir + "' --generation 5", out), 0) << out;
    EXPECT_EQ(out, "ready\n");
    struct stat st;
    ASSERT_EQ(stat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    // Whatever the umask: one that takes every bit still gives 0700.
    std::string masked = scratch.dir + "/masked";
    ASSERT_EQ(runDaemon("--dir '" + masked + "'", out, "umask 0777;"), 0) << out;
    ASSERT_EQ(stat(masked.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(listing(dir), "ss0\nss0.ctl\ntrace0\n");

    // Left from the last run, with a log a front end wrote.
    std::ofstream(dir + "/ss0.log") << "open rw\n";
    ASSERT_EQ(runDaemon("--dir '" + dir + "' --generation 6", out), 0) << out;
    EXPECT_EQ(out, "ready\n");
    EXPECT_EQ(listing(dir), "ss0\nss0.ctl\ntrace0\n");
    int fd = open((dir + "/ss0").c_str(), O_RDONLY);
    int32_t generation = 0;
    EXPECT_EQ(pread(fd, &generation, 4, 0x10000 + 0x128), 4);
    close(fd);
    EXPECT_EQ(generation, 6);
}

// Links planted in a reused directory under the names of the daemon's files
// are removed, never followed: what they point to stays as it was, and the
// daemon's files are made afresh in their place.
TEST(TestDaemon, PlantedLinksAreNotFollowed) {
    Daemon scratch;
    std::string dir = scratch.dir + "/kx";
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    const std::string precious = "precious\n";
    for (const char* name : {"ss0.ctl", "ss0", "trace0", "ss0.log"}) {
        SCOPED_TRACE(name);
        std::string target = scratch.dir + "/target." + name;
        std::ofstream(target) << precious;
        ASSERT_EQ(symlink(target.c_str(), (dir + "/" + name).c_str()), 0);
    }
    std::string out;
    EXPECT_EQ(runDaemon("--dir '" + dir + "'", out), 0);
    EXPECT_EQ(out, "ready\n");
    for (const char* name : {"ss0.ctl", "ss0", "trace0", "ss0.log"}) {
        SCOPED_TRACE(name);
        std::string target = slurp(scratch.dir + "/target." + name);
        EXPECT_EQ(target.size(), precious.size());
        EXPECT_EQ(target.substr(0, 64), precious);
        struct stat st;
        if (strcmp(name, "ss0.log") == 0) {
            EXPECT_NE(lstat((dir + "/" + name).c_str(), &st), 0);
        } else {
            ASSERT_EQ(lstat((dir + "/" + name).c_str(), &st), 0);
            EXPECT_TRUE(S_ISREG(st.st_mode));
        }
    }
}

// A link planted under a file's name right after the daemon removed what
// lay there (another user racing it) is not followed either: the daemon
// gives up, and what the link points to stays as it was.
TEST(TestDaemon, LinkPlantedAfterTheRemovalIsNotFollowed) {
    for (const char* name : {"ss0.ctl", "ss0"}) {
        SCOPED_TRACE(name);
        Daemon scratch;
        std::string dir = scratch.dir + "/kx";
        ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
        std::string target = scratch.dir + "/target";
        const std::string precious = "precious\n";
        std::ofstream(target) << precious;
        std::string out;
        EXPECT_EQ(runDaemon("--dir '" + dir + "'", out,
                            std::string("ASAN_OPTIONS=verify_asan_link_order=0 LD_PRELOAD='") +
                                TARQ_PLANT_SHIM + "' TARQ_PLANT_NAME=" + name +
                                " TARQ_PLANT_TARGET='" + target + "'"),
                  2);
        EXPECT_EQ(out.rfind("testdaemon: cannot set up " + dir + ": ", 0), 0u) << out;
        struct stat st;
        ASSERT_EQ(lstat((dir + "/" + name).c_str(), &st), 0) << "the link was not planted";
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        EXPECT_EQ(slurp(target), precious);
    }
}

}  // namespace
