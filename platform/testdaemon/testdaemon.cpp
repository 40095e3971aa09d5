// testdaemon: stands in for the file system daemon when a command front end
// is tested.
//
// It builds the kernel-extension stand-in's directory (window file, control
// file, trace device) with the daemon's shared segment in it, creates a
// private System V message queue and names it in the segment, optionally
// starts the front end, receives its request and checks every byte of it,
// connects back to the front end's listening socket, greets it, and then
// runs a scripted conversation of daemon messages, writing what it sees to a
// transcript. Its layouts are written from the byte offsets of the
// protocol, independently of the command client's headers.
//
//   testdaemon --dir DIR [options] [-e STEP]... [--script FILE] [-- PROGRAM ARGS...]
//
// DIR is made (mode 0700) when it does not exist; one that exists must be
// the caller's and not writable by its group or others. No other user may
// be able to change the directories above it (or behind a link in its
// place): each is the caller's or root's and writable by neither its group
// nor others unless it is sticky, and none may be missing. The daemon's
// files in it are made afresh on every run, never through a link left in
// their place.
//
// With a program, the daemon starts it (TARQ_KXDEV_DIR=DIR in its
// environment) and at the end records its exit status. Without one it
// prints "ready" on standard output once the segment and queue exist.
// Exit status: 0 when every check held, 1 when one failed, 2 for a usage
// or set-up error. See usage() for the options and the script steps.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/msg.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/inheritedState.h"
#include "runtime/trustedPath.h"

namespace {

// ---- configuration ------------------------------------------------------

struct Config {
    std::string dir;
    int command = -1;  // expected command number, -1: any
    bool checkDevice = false;
    std::string device;  // expected device name
    int32_t generation = 1;
    int8_t levels[54] = {};
    bool trace = true;
    bool extDevice = true;
    bool queue = true;
    uint32_t tag = 0x62F30B4C;
    uint32_t version = 7;
    bool ownAddressSet = false;
    uint32_t ownAddress = 0;
    uint32_t windowStart = 0xC8000000u;
    uint32_t windowEnd = 0xC9000000u;
    uint32_t segmentKvaddr = 0xC8010000u;
    uint32_t segmentKbytes = 64;
    uint32_t userBase = TARQ_KX_USER_BASE;
    std::vector<std::pair<uint32_t, uint32_t>> subSegments;
    double waitSeconds = 20;
    double replySeconds = 20;
    std::string transcript;
    std::string childStdin;
    std::vector<std::string> steps;
    std::vector<std::string> program;
};

void usage() {
    fputs(
        "usage: testdaemon --dir DIR [options] [-e STEP]... [--script FILE] [-- PROGRAM ARGS...]\n"
        "options:\n"
        "  --command N          expected command number\n"
        "  --device NAME        expected device name (\"\" for none)\n"
        "  --generation N       daemon generation (1)\n"
        "  --level I=V          trace level I (0-53) set to V\n"
        "  --no-trace           no trace device\n"
        "  --no-device          no extension device (attaching fails)\n"
        "  --no-queue           queue id -1 in the segment\n"
        "  --tag X --version N --own-address X   header values\n"
        "  --window-start X --window-end X --segment-kvaddr X --segment-kbytes N\n"
        "  --user-base X        user address of the window\n"
        "  --subsegment ADDR:KB sub-segment row (repeatable)\n"
        "  --wait S             seconds to wait for the request and the program's exit (20)\n"
        "  --reply-timeout S    seconds to wait for each reply (20)\n"
        "  --transcript FILE    transcript (standard output)\n"
        "  --stdin FILE         the program's standard input\n"
        "script steps (one per -e, or one per line of the script file; # comments):\n"
        "  norequest            expect no request (first step only)\n"
        "  connect              connect to the request's address\n"
        "  greet [pid=N] [bytes=N]   greeting (default: the request's pid, 16 bytes)\n"
        "  print|printerr|yesno|ask|catmsg SET NUM \"TEXT\" [ARG...] [max=N]\n"
        "                       [argspace=N] [strspace=N] [textlen=N]   types 1, 2, 3, 4, 6\n"
        "  langinfo ITEM | strerror ERRNO [max=N]                      types 5, 7\n"
        "  args | sendfile | reconnect | callback [W] | senddata N | done [RESULT]\n"
        "                       types 8, 12, 9, 13, 14, 11\n"
        "  edit \"TEXT\" [max=N]  type 10\n"
        "  header TYPE [W1 [W2]] | bytes \"RAW\"   send as given\n"
        "  close | sleep S | generation N | level I V | queue N | wait | expect-exit N\n",
        stderr);
}

// ---- transcript and failures ---------------------------------------------

FILE* transcript = stdout;
bool failed = false;

void note(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void note(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    vfprintf(transcript, fmt, ap);
    va_end(ap);
    fputc('\n', transcript);
    fflush(transcript);
}

void fail(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void fail(const char* fmt, ...) {
    failed = true;
    fputs("error: ", transcript);
    va_list ap;
    va_start(ap, fmt);
    vfprintf(transcript, fmt, ap);
    va_end(ap);
    fputc('\n', transcript);
    fflush(transcript);
}

std::string quote(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c >= 0x7F) {
            char b[8];
            snprintf(b, sizeof b, "\\x%02X", c);
            out += b;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// ---- the segment ---------------------------------------------------------

uint8_t* segmentBase = nullptr;  // the daemon's own mapping of the segment

void segPut32(uint32_t off, uint32_t v) { memcpy(segmentBase + off, &v, 4); }

uint32_t windowLength(const Config& c) {
    uint32_t span = c.windowEnd > c.windowStart ? c.windowEnd - c.windowStart : 0;
    return span < 0x10000000u ? span : 0x10000000u;
}

// Reports a failed set-up step with its error; false.
bool setUpFailed(const Config& c) {
    fprintf(stderr, "testdaemon: cannot set up %s: %s\n", c.dir.c_str(), strerror(errno));
    return false;
}

// Why the directory, or a link by its name, is refused: another user (or
// a member of its group) may change it, so could plant links under the
// names of the daemon's files or replace them while the daemon runs. Null
// when it is the caller's alone.
const char* refusal(const struct stat& st) {
    if (st.st_uid != geteuid()) return "it belongs to another user";
    if (!S_ISLNK(st.st_mode) && (st.st_mode & S_IWOTH) != 0) return "others may write to it";
    if (!S_ISLNK(st.st_mode) && (st.st_mode & S_IWGRP) != 0) return "its group may write to it";
    return nullptr;
}

// The directory the given one lies in ("." for a bare name).
std::string parentOf(std::string dir) {
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    size_t slash = dir.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : dir.substr(0, slash);
}

// Whether another user could change where `path` leads (see
// checkTrustedPath), or it cannot be examined; true after a message.
bool pathRefused(const Config& c, const std::string& path) {
    PathCheck found = checkTrustedPath(path);
    const char* at = found.at.c_str();
    unsigned owner = static_cast<unsigned>(found.owner);
    const char* dir = c.dir.c_str();
    switch (found.fault) {
        case PathFault::kNone:
            return false;
        case PathFault::kOthersMayWrite:
            fprintf(stderr,
                    "testdaemon: cannot use %s: others may write to %s, which is not sticky\n", dir,
                    at);
            break;
        case PathFault::kGroupMayWrite:
            fprintf(stderr,
                    "testdaemon: cannot use %s: the group of %s may write to it, which is not "
                    "sticky\n",
                    dir, at);
            break;
        case PathFault::kForeignDirectory:
            fprintf(stderr,
                    "testdaemon: cannot use %s: %s belongs to user %u, neither the caller nor "
                    "root\n",
                    dir, at, owner);
            break;
        case PathFault::kForeignLink:
            fprintf(stderr,
                    "testdaemon: cannot use %s: the symbolic link %s belongs to user %u, neither "
                    "the caller nor root\n",
                    dir, at, owner);
            break;
        case PathFault::kUnexamined:
            fprintf(stderr, "testdaemon: cannot use %s: %s: %s\n", dir, at, strerror(found.error));
            break;
        case PathFault::kNoWorkingDirectory:
            fprintf(stderr,
                    "testdaemon: cannot use %s: the name of the working directory cannot be "
                    "found: %s\n",
                    dir, strerror(found.error));
            break;
    }
    return true;
}

// Opens the directory, making it (mode 0700, whatever the umask) when it
// does not exist; -1 after a message when it cannot be set up or is
// refused. The directories above it are checked before it is made, and
// those behind a link in its place once it is open.
int openDirectory(const Config& c) {
    const char* dir = c.dir.c_str();
    if (pathRefused(c, parentOf(c.dir))) return -1;
    struct stat st;
    bool made = false;
    if (lstat(dir, &st) != 0) {
        made = errno == ENOENT && mkdir(dir, 0700) == 0;
        if ((!made && errno != EEXIST) || (made && chmod(dir, 0700) != 0) || lstat(dir, &st) != 0) {
            setUpFailed(c);
            return -1;
        }
    }
    const char* why = refusal(st);
    int fd = -1;
    if (why == nullptr) {
        fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0 || fstat(fd, &st) != 0) {
            setUpFailed(c);
            if (fd >= 0) close(fd);
            return -1;
        }
        why = refusal(st);
    }
    if (why != nullptr) {
        fprintf(stderr, "testdaemon: cannot use %s: %s\n", dir, why);
        if (fd >= 0) close(fd);
        return -1;
    }
    if (pathRefused(c, c.dir)) {
        close(fd);
        return -1;
    }
    return fd;
}

bool removeIfThere(int dirFd, const char* name) {
    return unlinkat(dirFd, name, 0) == 0 || errno == ENOENT;
}

// Makes `name` in the directory afresh: what lay there (a file of an
// earlier run, a link) is removed, and the file made is a new one, never
// something that took its place. Its descriptor, or -1.
int createAfresh(int dirFd, const char* name, int flags) {
    if (!removeIfThere(dirFd, name)) return -1;
    return openat(dirFd, name, flags | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
}

bool writeAll(int fd, const char* text, size_t len) {
    while (len > 0) {
        ssize_t n = write(fd, text, len);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        text += n;
        len -= static_cast<size_t>(n);
    }
    return true;
}

bool setUpFiles(const Config& c, int dirFd, int queueId) {
    if (!removeIfThere(dirFd, "ss0.log")) return setUpFailed(c);
    if (c.trace) {
        int t = createAfresh(dirFd, "trace0", O_WRONLY);
        if (t < 0) return setUpFailed(c);
        close(t);
    } else if (!removeIfThere(dirFd, "trace0")) {
        return setUpFailed(c);
    }
    char ctl[512];
    int ctlLen =
        snprintf(ctl, sizeof ctl,
                 "window_start %#x\nwindow_end %#x\nsegment_kvaddr %#x\nsegment_kbytes %u\n",
                 c.windowStart, c.windowEnd, c.segmentKvaddr, c.segmentKbytes);
    int cf = createAfresh(dirFd, "ss0.ctl", O_WRONLY);
    if (cf < 0) return setUpFailed(c);
    bool written = writeAll(cf, ctl, static_cast<size_t>(ctlLen));
    if (close(cf) != 0) written = false;
    if (!written) return setUpFailed(c);

    // The window file; removed again when the front end must not find it.
    int fd = createAfresh(dirFd, "ss0", O_RDWR);
    if (fd < 0) return setUpFailed(c);
    uint32_t len = windowLength(c);
    uint64_t segOff = static_cast<uint64_t>(c.segmentKvaddr) - c.windowStart;
    uint64_t segLen = 0x8BC8;  // the header with its row table and count
    if (c.segmentKvaddr < c.windowStart || segOff + segLen > len ||
        ftruncate(fd, static_cast<off_t>(len)) != 0) {
        fprintf(stderr, "testdaemon: the segment header does not fit in the window\n");
        close(fd);
        return false;
    }
    long page = sysconf(_SC_PAGESIZE);
    uint64_t mapOff = segOff & ~static_cast<uint64_t>(page - 1);
    void* m = mmap(nullptr, segOff - mapOff + segLen, PROT_READ | PROT_WRITE, MAP_SHARED, fd,
                   static_cast<off_t>(mapOff));
    close(fd);
    if (m == MAP_FAILED) return setUpFailed(c);
    segmentBase = static_cast<uint8_t*>(m) + (segOff - mapOff);

    uint32_t userAddr = c.segmentKvaddr - c.windowStart + c.userBase;
    segPut32(0x0, c.tag);
    segPut32(0x4, c.version);
    segPut32(0x8, c.ownAddressSet ? c.ownAddress : userAddr);
    segPut32(0x10, c.segmentKbytes);
    segPut32(0x128, static_cast<uint32_t>(c.generation));
    memcpy(segmentBase + 0x12C, c.levels, 54);
    segPut32(0x190, static_cast<uint32_t>(queueId));
    for (size_t i = 0; i < c.subSegments.size() && i < 2047; i++) {
        segPut32(static_cast<uint32_t>(0xBD4 + 16 * i), c.subSegments[i].first);
        segPut32(static_cast<uint32_t>(0xBD4 + 16 * i + 8), c.subSegments[i].second);
    }
    segPut32(0x8BC4, static_cast<uint32_t>(c.subSegments.size()));
    if (!c.extDevice && !removeIfThere(dirFd, "ss0")) return setUpFailed(c);
    return true;
}

// Sets up the directory and its files; false after a message.
bool setUpDirectory(const Config& c, int queueId) {
    int dirFd = openDirectory(c);
    if (dirFd < 0) return false;
    bool ok = setUpFiles(c, dirFd, queueId);
    close(dirFd);
    return ok;
}

// ---- script tokens -------------------------------------------------------

struct Step {
    std::string verb;
    std::vector<std::string> args;                          // positional
    std::vector<std::pair<std::string, std::string>> opts;  // key=value
    bool has(const char* k) const {
        for (auto& o : opts) {
            if (o.first == k) return true;
        }
        return false;
    }
    long long opt(const char* k, long long dflt) const {
        for (auto& o : opts) {
            if (o.first == k) return strtoll(o.second.c_str(), nullptr, 0);
        }
        return dflt;
    }
};

bool parseStep(const std::string& line, Step& step, std::string& err) {
    size_t i = 0;
    std::vector<std::pair<std::string, bool>> toks;  // text, quoted
    while (i < line.size()) {
        if (isspace(static_cast<unsigned char>(line[i]))) {
            i++;
            continue;
        }
        if (line[i] == '#') break;
        if (line[i] == '"') {
            std::string t;
            i++;
            while (i < line.size() && line[i] != '"') {
                char ch = line[i++];
                if (ch != '\\' || i >= line.size()) {
                    t += ch;
                    continue;
                }
                char e = line[i++];
                switch (e) {
                    case 'n':
                        t += '\n';
                        break;
                    case 't':
                        t += '\t';
                        break;
                    case 'r':
                        t += '\r';
                        break;
                    case '0':
                        t += '\0';
                        break;
                    case 'x': {
                        int v = 0, n = 0;
                        while (n < 2 && i < line.size() &&
                               isxdigit(static_cast<unsigned char>(line[i]))) {
                            char h = line[i++];
                            v = v * 16 + (isdigit(static_cast<unsigned char>(h))
                                              ? h - '0'
                                              : (tolower(h) - 'a' + 10));
                            n++;
                        }
                        t += static_cast<char>(v);
                        break;
                    }
                    default:
                        t += e;
                        break;
                }
            }
            if (i >= line.size()) {
                err = "unterminated string";
                return false;
            }
            i++;
            toks.emplace_back(t, true);
        } else {
            size_t s = i;
            while (i < line.size() && !isspace(static_cast<unsigned char>(line[i]))) i++;
            toks.emplace_back(line.substr(s, i - s), false);
        }
    }
    if (toks.empty()) return true;
    step.verb = toks[0].first;
    for (size_t k = 1; k < toks.size(); k++) {
        const std::string& t = toks[k].first;
        size_t eq = t.find('=');
        if (!toks[k].second && eq != std::string::npos && eq > 0 &&
            isalpha(static_cast<unsigned char>(t[0]))) {
            step.opts.emplace_back(t.substr(0, eq), t.substr(eq + 1));
        } else {
            step.args.push_back(t);
        }
    }
    return true;
}

// ---- the conversation ----------------------------------------------------

struct Request {
    bool received = false;
    int command = 0;
    int32_t pid = 0;
    uint16_t port = 0;
    std::string device;
};

pid_t child = -1;
int childStatus = -1;
bool childDone = false;
Request request;
int conn = -1;
bool greeted = false;

void putBE32(std::string& s, uint32_t v) {
    uint32_t n = htonl(v);
    s.append(reinterpret_cast<const char*>(&n), 4);
}
void putBE64(std::string& s, uint64_t v) {
    putBE32(s, static_cast<uint32_t>(v >> 32));
    putBE32(s, static_cast<uint32_t>(v));
}

// Bytes of the header the client does not use are filled with a pattern.
std::string header(int type, uint32_t w1, uint32_t w2) {
    std::string h = "\xA5";
    h += static_cast<char>(type);
    h += std::string(6, '\x5A');
    putBE32(h, w1);
    putBE32(h, w2);
    return h;
}

bool pollChild() {
    if (child <= 0 || childDone) return childDone;
    int st;
    if (waitpid(child, &st, WNOHANG) == child) {
        childDone = true;
        childStatus = st;
    }
    return childDone;
}

void sendRaw(const std::string& bytes) {
    if (conn < 0) {
        note("send: not connected");
        return;
    }
    size_t off = 0;
    while (off < bytes.size()) {
        ssize_t n = send(conn, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            note("send: connection closed");
            return;
        }
        off += static_cast<size_t>(n);
    }
}

// Reads exactly n bytes; false (with a transcript line) on end or time-out.
bool recvExact(void* buf, size_t n, const char* what) {
    if (conn < 0) {
        note("%s: not connected", what);
        return false;
    }
    size_t got = 0;
    while (got < n) {
        ssize_t r = recv(conn, static_cast<char*>(buf) + got, n - got, 0);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            fail("%s: no reply in time (%zu of %zu bytes)", what, got, n);
            return false;
        }
        if (r <= 0) {
            note("%s: connection closed after %zu of %zu bytes", what, got, n);
            return false;
        }
        got += static_cast<size_t>(r);
    }
    return true;
}

bool recvBE32(uint32_t& v, const char* what) {
    uint32_t n;
    if (!recvExact(&n, 4, what)) return false;
    v = ntohl(n);
    return true;
}

void closeConn() {
    if (conn >= 0) close(conn);
    conn = -1;
    greeted = false;
}

bool connectBack(const Config& c) {
    closeConn();
    if (!request.received) {
        fail("connect: no request");
        return false;
    }
    conn = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(request.port);
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (conn < 0 || connect(conn, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        fail("connect: %s", strerror(errno));
        closeConn();
        return false;
    }
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(c.replySeconds);
    tv.tv_usec = static_cast<suseconds_t>((c.replySeconds - floor(c.replySeconds)) * 1e6);
    setsockopt(conn, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    note("connected");
    return true;
}

void greet(int32_t pid, int bytes) {
    std::string g = header(0, 0, static_cast<uint32_t>(pid));
    g[1] = '\x5A';
    if (bytes < 0) bytes = 0;
    if (bytes > 16) bytes = 16;
    sendRaw(g.substr(0, static_cast<size_t>(bytes)));
    greeted = true;
}

// Connects and greets unless the script did so.
bool ensureConversation(const Config& c) {
    if (conn < 0 && !connectBack(c)) return false;
    if (!greeted) greet(request.pid, 16);
    return true;
}

// Receives and checks the request on the queue.
bool receiveRequest(const Config& c, int qid, bool expectNone) {
    struct {
        long mtype;
        unsigned char body[8192];
    } msg;
    double waited = 0;
    ssize_t n = -1;
    for (;;) {
        n = msgrcv(qid, &msg, sizeof msg.body, 0, IPC_NOWAIT | MSG_NOERROR);
        if (n >= 0) break;
        if (errno != ENOMSG && errno != EINTR) {
            fail("request: msgrcv: %s", strerror(errno));
            return false;
        }
        if (pollChild() || waited >= c.waitSeconds) {
            if (expectNone) {
                note("no request");
                return true;
            }
            fail("request: none received");
            return false;
        }
        usleep(10000);
        waited += 0.01;
    }
    if (expectNone) {
        fail("request: received one where none was expected");
        return false;
    }
    uint64_t type = static_cast<uint64_t>(msg.mtype);
    unsigned char tb[8];
    memcpy(tb, &type, 8);
    const unsigned char* b = msg.body;
    auto word = [&](size_t off) {
        int32_t v;
        memcpy(&v, b + off, 4);
        return v;
    };
    request.command = tb[1];
    request.pid = n >= 28 ? word(24) : 0;
    uint16_t portBE = 0;
    if (n >= 12) memcpy(&portBE, b + 10, 2);
    request.port = ntohs(portBE);
    size_t nameLen =
        n > 28 ? strnlen(reinterpret_cast<const char*>(b + 28), static_cast<size_t>(n) - 28) : 0;
    request.device.assign(reinterpret_cast<const char*>(b + 28), nameLen);
    note("request cmd=%d pid=%d gen=%d device=%s length=%zd", request.command, request.pid,
         n >= 4 ? word(0) : -1, quote(request.device).c_str(), n);

    bool ok = true;
    auto bad = [&](const char* what) {
        fail("request: %s", what);
        ok = false;
    };
    if (tb[0] != 3) bad("type byte 0 is not 3");
    if (c.command >= 0 && tb[1] != c.command) bad("wrong command number");
    if (tb[4] != 0 || tb[5] != 0 || tb[6] != 0 || tb[7] != 0) bad("type word bytes 4-7 not zero");
    if (n < 32) {
        bad("body shorter than 32 bytes");
        return false;
    }
    uint16_t pidLow;
    memcpy(&pidLow, tb + 2, 2);
    if (pidLow != static_cast<uint16_t>(request.pid & 0xFFFF)) bad("type word pid bytes");
    if (child > 0 && request.pid != child) bad("process id is not the program's");
    int32_t gen;
    memcpy(&gen, segmentBase + 0x128, 4);
    if (word(0) != gen) bad("daemon generation");
    if (word(4) != -1) bad("body bytes 4-7 are not -1");
    uint16_t family;
    memcpy(&family, b + 8, 2);
    if (family != AF_INET) bad("address family");
    if (request.port == 0) bad("port 0");
    static const unsigned char zeros[12] = {};
    if (memcmp(b + 12, zeros, 12) != 0) bad("address not 0.0.0.0 with zero padding");
    if (nameLen > 255) bad("device name longer than 255");
    if (static_cast<size_t>(n) != 28 + nameLen + 4)
        bad("body length is not 28 + name + 4");
    else if (memcmp(b + 28 + nameLen, zeros, 4) != 0)
        bad("name not followed by four zero bytes");
    if (c.checkDevice && request.device != c.device) bad("device name");
    request.received = ok;
    if (ok) note("request ok");
    return ok;
}

// Encodes the arguments of a display message by the default text's
// conversions. Sizes count as the daemon counts them: 4 bytes for int,
// long, char and string pointers, 8 for long long and double.
bool encodeArgs(const std::string& text, const std::vector<std::string>& args, size_t firstArg,
                std::string& out, uint32_t& argSpace, uint32_t& strSpace, std::string& err) {
    size_t a = firstArg;
    argSpace = strSpace = 0;
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] != '%') continue;
        i++;
        if (i < text.size() && text[i] == '%') continue;
        int longs = 0;
        for (; i < text.size(); i++) {
            char ch = text[i];
            if (ch == 'l') longs++;
            if (strchr("eEfgGdiouxXcs", ch) != nullptr) break;
        }
        if (i >= text.size()) break;  // ends inside a conversion: sent as it is
        char conv = text[i];
        if (a >= args.size()) {
            err = "too few arguments for the text";
            return false;
        }
        const std::string& v = args[a++];
        if (strchr("eEfgG", conv) != nullptr) {
            double d = strtod(v.c_str(), nullptr);
            uint64_t bits;
            memcpy(&bits, &d, 8);
            putBE64(out, bits);
            argSpace += 8;
        } else if (conv == 's') {
            putBE32(out, static_cast<uint32_t>(v.size() + 1));
            out += v;
            out += '\0';
            argSpace += 4;
            strSpace += static_cast<uint32_t>(v.size() + 1);
        } else if (conv == 'c' || longs == 0) {
            putBE32(out, static_cast<uint32_t>(strtoll(v.c_str(), nullptr, 0)));
            argSpace += 4;
        } else {
            putBE64(out, static_cast<uint64_t>(strtoull(v.c_str(), nullptr, 0)));
            argSpace += longs >= 2 ? 8 : 4;
        }
    }
    return true;
}

void readReply(int type) {
    uint32_t rtype, status, len;
    if (!recvBE32(rtype, "reply") || !recvBE32(status, "reply") || !recvBE32(len, "reply")) return;
    if (static_cast<int>(rtype) != type) fail("reply type %u to a message of type %d", rtype, type);
    if (type == 3) {
        note("reply type=3 status=%d answer=%d", static_cast<int32_t>(status),
             static_cast<int32_t>(len));
        return;
    }
    if (len > 1 << 20) {
        fail("reply length %u", len);
        return;
    }
    std::string text(len, '\0');
    if (len > 0 && !recvExact(text.data(), len, "reply text")) return;
    if (len > 0 && text.back() != '\0') fail("reply text does not end with its NUL");
    if (status != 0 && len != 0) fail("reply with status %u carries text", status);
    if (len > 0) text.pop_back();
    note("reply type=%d status=%d length=%u text=%s", type, static_cast<int32_t>(status), len,
         quote(text).c_str());
}

void readArgv() {
    uint32_t cmd, argc, total, pid;
    if (!recvBE32(cmd, "argv") || !recvBE32(argc, "argv") || !recvBE32(total, "argv") ||
        !recvBE32(pid, "argv")) {
        return;
    }
    if (total > 1 << 20) {
        fail("argv total %u", total);
        return;
    }
    std::string bytes(total, '\0');
    if (total > 0 && !recvExact(bytes.data(), total, "argv strings")) return;
    std::string list;
    size_t count = 0, off = 0;
    while (off < bytes.size()) {
        size_t end = bytes.find('\0', off);
        if (end == std::string::npos) {
            fail("argv strings do not end with a NUL");
            break;
        }
        list += " " + quote(bytes.substr(off, end - off));
        count++;
        off = end + 1;
    }
    note("argv cmd=%u argc=%u bytes=%u pid=%u%s", cmd, argc, total, pid, list.c_str());
    if (static_cast<int>(cmd) != request.command) fail("argv command number");
    if (static_cast<int32_t>(pid) != request.pid) fail("argv process id");
    if (count != argc) fail("argv holds %zu strings, not %u", count, argc);
}

void readFile() {
    uint32_t cmd, zero, len, pid;
    if (!recvBE32(cmd, "file") || !recvBE32(zero, "file") || !recvBE32(len, "file") ||
        !recvBE32(pid, "file")) {
        return;
    }
    if (len > 1 << 22) {
        fail("file length %u", len);
        return;
    }
    std::string text(len, '\0');
    if (len > 0 && !recvExact(text.data(), len, "file text")) return;
    if (len == 0 || text.back() != '\0')
        fail("file text does not end with its NUL");
    else
        text.pop_back();
    note("file cmd=%u zero=%u length=%u pid=%u text=%s", cmd, zero, len, pid, quote(text).c_str());
    if (static_cast<int>(cmd) != request.command) fail("file command number");
    if (zero != 0) fail("file word 1 is not 0");
    if (static_cast<int32_t>(pid) != request.pid) fail("file process id");
}

void waitChild(double seconds) {
    if (child <= 0) return;
    double waited = 0;
    while (!pollChild() && waited < seconds) {
        usleep(10000);
        waited += 0.01;
    }
    if (!childDone) {
        kill(child, SIGKILL);
        waitpid(child, &childStatus, 0);
        childDone = true;
        fail("program did not end in time");
        return;
    }
    static bool reported = false;
    if (reported) return;
    reported = true;
    if (WIFEXITED(childStatus))
        note("exit %d", WEXITSTATUS(childStatus));
    else if (WIFSIGNALED(childStatus))
        note("signal %d", WTERMSIG(childStatus));
}

bool runStep(const Config& c, const Step& s, int qid) {
    const std::string& v = s.verb;
    auto argNum = [&](size_t i, long long dflt) {
        return i < s.args.size() ? strtoll(s.args[i].c_str(), nullptr, 0) : dflt;
    };
    static const struct {
        const char* verb;
        int type;
    } displays[] = {{"print", 1}, {"printerr", 2}, {"yesno", 3}, {"ask", 4}, {"catmsg", 6}};
    for (auto& d : displays) {
        if (v != d.verb) continue;
        if (s.args.size() < 3) {
            fprintf(stderr, "testdaemon: %s needs SET NUM \"TEXT\"\n", d.verb);
            return false;
        }
        std::string text = s.args[2];
        std::string encoded, err;
        uint32_t argSpace, strSpace;
        if (!encodeArgs(text, s.args, 3, encoded, argSpace, strSpace, err)) {
            fprintf(stderr, "testdaemon: %s: %s\n", d.verb, err.c_str());
            return false;
        }
        if (!ensureConversation(c)) return true;
        std::string m = header(d.type, 0, 0);
        putBE32(m, static_cast<uint32_t>(argNum(0, 0)));
        putBE32(m, static_cast<uint32_t>(argNum(1, 0)));
        putBE32(m,
                static_cast<uint32_t>(s.opt("textlen", static_cast<long long>(text.size() + 1))));
        putBE32(m, static_cast<uint32_t>(s.opt("argspace", argSpace)));
        putBE32(m, static_cast<uint32_t>(s.opt("strspace", strSpace)));
        putBE32(m, static_cast<uint32_t>(s.opt("max", 128)));
        m += text;
        m += '\0';
        m += encoded;
        sendRaw(m);
        if (d.type >= 3) readReply(d.type);
        return true;
    }
    if (v == "langinfo" || v == "strerror") {
        if (!ensureConversation(c)) return true;
        int type = v == "langinfo" ? 5 : 7;
        std::string m = header(type, 0, 0);
        putBE32(m, 0);
        putBE32(m, static_cast<uint32_t>(argNum(0, 0)));
        putBE32(m, 1);
        putBE32(m, 0);
        putBE32(m, 0);
        putBE32(m, static_cast<uint32_t>(s.opt("max", 128)));
        m += '\0';
        sendRaw(m);
        readReply(type);
    } else if (v == "edit") {
        if (!ensureConversation(c)) return true;
        std::string text = s.args.empty() ? "" : s.args[0];
        std::string m = header(10, 0, 0);
        putBE32(m, 0);
        putBE32(m, 0);
        putBE32(m,
                static_cast<uint32_t>(s.opt("textlen", static_cast<long long>(text.size() + 1))));
        putBE32(m, 0);
        putBE32(m, 0);
        putBE32(m, static_cast<uint32_t>(s.opt("max", 1024)));
        m += text;
        m += '\0';
        sendRaw(m);
        readReply(10);
    } else if (v == "args") {
        if (!ensureConversation(c)) return true;
        sendRaw(header(8, 0, 0));
        readArgv();
    } else if (v == "sendfile") {
        if (!ensureConversation(c)) return true;
        sendRaw(header(12, 0, 0));
        readFile();
    } else if (v == "reconnect") {
        if (!ensureConversation(c)) return true;
        sendRaw(header(9, 0, 0));
        closeConn();
    } else if (v == "callback") {
        if (!ensureConversation(c)) return true;
        sendRaw(header(13, static_cast<uint32_t>(argNum(0, 0)), 0));
    } else if (v == "senddata") {
        if (!ensureConversation(c)) return true;
        uint32_t n = static_cast<uint32_t>(argNum(0, 0));
        std::string m = header(14, 0, 0);
        putBE32(m, n);
        sendRaw(m);
        uint32_t type, zero;
        if (!recvBE32(type, "data") || !recvBE32(zero, "data")) return true;
        std::string bytes(n, '\0');
        if (n > 0 && !recvExact(bytes.data(), n, "data bytes")) return true;
        note("data type=%u zero=%u bytes=%s", type, zero, quote(bytes).c_str());
        if (type != 14 || zero != 0) fail("data reply words");
    } else if (v == "done") {
        if (!ensureConversation(c)) return true;
        sendRaw(header(11, static_cast<uint32_t>(argNum(0, 0)), 0));
    } else if (v == "header") {
        if (!ensureConversation(c)) return true;
        sendRaw(header(static_cast<int>(argNum(0, 0)), static_cast<uint32_t>(argNum(1, 0)),
                       static_cast<uint32_t>(argNum(2, 0))));
    } else if (v == "bytes") {
        if (!ensureConversation(c)) return true;
        sendRaw(s.args.empty() ? "" : s.args[0]);
    } else if (v == "connect") {
        connectBack(c);
    } else if (v == "greet") {
        if (conn < 0 && !connectBack(c)) return true;
        greet(static_cast<int32_t>(s.opt("pid", request.pid)),
              static_cast<int>(s.opt("bytes", 16)));
    } else if (v == "close") {
        closeConn();
        note("closed");
    } else if (v == "sleep") {
        double secs = s.args.empty() ? 1 : strtod(s.args[0].c_str(), nullptr);
        usleep(static_cast<useconds_t>(secs * 1e6));
    } else if (v == "generation") {
        segPut32(0x128, static_cast<uint32_t>(argNum(0, 0)));
    } else if (v == "level") {
        long long i = argNum(0, -1);
        if (i < 0 || i >= 54) {
            fprintf(stderr, "testdaemon: level index out of range\n");
            return false;
        }
        segmentBase[0x12C + i] = static_cast<uint8_t>(argNum(1, 0));
    } else if (v == "queue") {
        segPut32(0x190, static_cast<uint32_t>(argNum(0, qid)));
    } else if (v == "wait") {
        waitChild(c.waitSeconds);
    } else if (v == "expect-exit") {
        waitChild(c.waitSeconds);
        long long want = argNum(0, 0);
        if (!(WIFEXITED(childStatus) && WEXITSTATUS(childStatus) == want)) {
            fail("program exit status is not %lld", want);
        }
    } else {
        fprintf(stderr, "testdaemon: unknown step '%s'\n", v.c_str());
        return false;
    }
    return true;
}

bool parseU32(const char* s, uint32_t& out) {
    char* end;
    errno = 0;
    unsigned long v = strtoul(s, &end, 0);
    if (errno != 0 || *end != '\0' || v > 0xFFFFFFFFul) return false;
    out = static_cast<uint32_t>(v);
    return true;
}

int queueId = -1;
void removeQueue() {
    if (queueId >= 0) msgctl(queueId, IPC_RMID, nullptr);
    queueId = -1;
}
void onSignal(int sig) {
    removeQueue();
    signal(sig, SIG_DFL);
    raise(sig);
}

}  // namespace

int main(int argc, char** argv) {
    holdClosedStandardStreams();
    defaultChildSignal();
    Config c;
    std::string scriptFile;
    int i = 1;
    auto need = [&](const char* opt) -> const char* {
        if (i + 1 >= argc) {
            fprintf(stderr, "testdaemon: %s needs a value\n", opt);
            exit(2);
        }
        return argv[++i];
    };
    auto u32 = [&](const char* opt) {
        uint32_t v;
        if (!parseU32(need(opt), v)) {
            fprintf(stderr, "testdaemon: bad value for %s\n", opt);
            exit(2);
        }
        return v;
    };
    for (; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--") {
            for (int k = i + 1; k < argc; k++) c.program.push_back(argv[k]);
            break;
        }
        if (a == "--dir")
            c.dir = need("--dir");
        else if (a == "--command")
            c.command = static_cast<int>(u32("--command"));
        else if (a == "--device") {
            c.device = need("--device");
            c.checkDevice = true;
        } else if (a == "--generation")
            c.generation = static_cast<int32_t>(u32("--generation"));
        else if (a == "--level") {
            int idx, val;
            if (sscanf(need("--level"), "%d=%d", &idx, &val) != 2 || idx < 0 || idx >= 54) {
                fprintf(stderr, "testdaemon: --level I=V with I from 0 to 53\n");
                return 2;
            }
            c.levels[idx] = static_cast<int8_t>(val);
        } else if (a == "--no-trace")
            c.trace = false;
        else if (a == "--no-device")
            c.extDevice = false;
        else if (a == "--no-queue")
            c.queue = false;
        else if (a == "--tag")
            c.tag = u32("--tag");
        else if (a == "--version")
            c.version = u32("--version");
        else if (a == "--own-address") {
            c.ownAddress = u32("--own-address");
            c.ownAddressSet = true;
        } else if (a == "--window-start")
            c.windowStart = u32("--window-start");
        else if (a == "--window-end")
            c.windowEnd = u32("--window-end");
        else if (a == "--segment-kvaddr")
            c.segmentKvaddr = u32("--segment-kvaddr");
        else if (a == "--segment-kbytes")
            c.segmentKbytes = u32("--segment-kbytes");
        else if (a == "--user-base")
            c.userBase = u32("--user-base");
        else if (a == "--subsegment") {
            unsigned long addr, kb;
            if (sscanf(need("--subsegment"), "%li:%li", reinterpret_cast<long*>(&addr),
                       reinterpret_cast<long*>(&kb)) != 2) {
                fprintf(stderr, "testdaemon: --subsegment ADDR:KB\n");
                return 2;
            }
            c.subSegments.emplace_back(static_cast<uint32_t>(addr), static_cast<uint32_t>(kb));
        } else if (a == "--wait")
            c.waitSeconds = strtod(need("--wait"), nullptr);
        else if (a == "--reply-timeout")
            c.replySeconds = strtod(need("--reply-timeout"), nullptr);
        else if (a == "--transcript")
            c.transcript = need("--transcript");
        else if (a == "--stdin")
            c.childStdin = need("--stdin");
        else if (a == "-e")
            c.steps.push_back(need("-e"));
        else if (a == "--script")
            scriptFile = need("--script");
        else if (a == "--help") {
            usage();
            return 0;
        } else {
            fprintf(stderr, "testdaemon: unknown option %s\n", a.c_str());
            usage();
            return 2;
        }
    }
    if (c.dir.empty()) {
        usage();
        return 2;
    }
    if (!scriptFile.empty()) {
        std::ifstream in(scriptFile);
        if (!in) {
            fprintf(stderr, "testdaemon: cannot read %s\n", scriptFile.c_str());
            return 2;
        }
        std::string line;
        while (std::getline(in, line)) c.steps.push_back(line);
    }
    std::vector<Step> steps;
    for (const std::string& line : c.steps) {
        Step s;
        std::string err;
        if (!parseStep(line, s, err)) {
            fprintf(stderr, "testdaemon: %s: %s\n", line.c_str(), err.c_str());
            return 2;
        }
        if (!s.verb.empty()) steps.push_back(s);
    }
    if (!c.transcript.empty()) {
        transcript = fopen(c.transcript.c_str(), "we");
        if (transcript == nullptr) {
            fprintf(stderr, "testdaemon: cannot write %s\n", c.transcript.c_str());
            return 2;
        }
    }

    queueId = msgget(IPC_PRIVATE, IPC_CREAT | 0600);
    if (queueId < 0) {
        fprintf(stderr, "testdaemon: msgget: %s\n", strerror(errno));
        return 2;
    }
    atexit(removeQueue);
    // An interrupt or termination the caller ignores (nohup, trap '') stays
    // ignored, for the daemon and for the program it starts.
    for (int sig : {SIGTERM, SIGINT}) {
        struct sigaction inherited {};
        if (sigaction(sig, nullptr, &inherited) != 0 || inherited.sa_handler != SIG_IGN)
            signal(sig, onSignal);
    }
    signal(SIGPIPE, SIG_IGN);
    if (!setUpDirectory(c, c.queue ? queueId : -1)) return 2;

    if (!c.program.empty()) {
        fflush(nullptr);
        child = fork();
        if (child < 0) {
            fprintf(stderr, "testdaemon: fork: %s\n", strerror(errno));
            return 2;
        }
        if (child == 0) {
            // The program starts as from a shell: broken pipes end it.
            signal(SIGPIPE, SIG_DFL);
            setenv("TARQ_KXDEV_DIR", c.dir.c_str(), 1);
            if (!c.childStdin.empty()) {
                int in = open(c.childStdin.c_str(), O_RDONLY);
                if (in < 0 || dup2(in, 0) < 0) _exit(127);
                close(in);
            }
            std::vector<char*> av;
            for (std::string& s : c.program) av.push_back(s.data());
            av.push_back(nullptr);
            execvp(av[0], av.data());
            fprintf(stderr, "testdaemon: cannot run %s: %s\n", av[0], strerror(errno));
            _exit(127);
        }
    } else {
        printf("ready\n");
        fflush(stdout);
    }

    bool expectNone = !steps.empty() && steps[0].verb == "norequest";
    if (receiveRequest(c, queueId, expectNone)) {
        for (size_t k = expectNone ? 1 : 0; k < steps.size(); k++) {
            if (!runStep(c, steps[k], queueId)) {
                failed = true;
                break;
            }
        }
    } else if (child > 0 && !childDone) {
        kill(child, SIGTERM);
    }
    closeConn();
    if (child > 0) waitChild(c.waitSeconds);
    removeQueue();
    return failed ? 1 : 0;
}
