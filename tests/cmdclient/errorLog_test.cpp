// Error-log records: text expansion, line splitting, generic records, the
// assertion path, tags. The system-log lines are caught on a datagram
// socket of the test's own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include "cmdclient/daemonAttach.h"
#include "cmdclient/errorLog.h"
#include "cmdclient/kxcalls.h"
#include "cmdclient/traceRecord.h"
#include "kxStandIn.h"
#include "runtime/logging.h"

namespace {

using Lines = std::vector<std::string>;

class LogSink {
  public:
    LogSink() {
        char tmpl[] = "/tmp/errlogsink.XXXXXX";
        dir_ = mkdtemp(tmpl);
        path_ = dir_ + "/log";
        fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_un sa{};
        sa.sun_family = AF_UNIX;
        snprintf(sa.sun_path, sizeof sa.sun_path, "%s", path_.c_str());
        if (bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || listen(fd_, 16) != 0) {
            ADD_FAILURE() << "bind";
        }
        errlogSetSocketPath(path_.c_str());
    }
    ~LogSink() {
        errlogSetSocketPath(nullptr);
        for (int c : conns_) close(c);
        close(fd_);
        unlink(path_.c_str());
        rmdir(dir_.c_str());
    }
    // Every line received since the last call, without "<11>trov: ".
    Lines lines() {
        for (;;) {
            int c = accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (c < 0) break;
            conns_.push_back(c);
        }
        char buf[4096];
        for (int c : conns_) {
            for (;;) {
                ssize_t n = recv(c, buf, sizeof buf, 0);
                if (n <= 0) break;
                pending_.append(buf, static_cast<size_t>(n));
            }
        }
        Lines out;
        size_t nl;
        while ((nl = pending_.find('\n')) != std::string::npos) {
            std::string l = pending_.substr(0, nl);
            pending_.erase(0, nl + 1);
            const std::string prefix = "<11>trov: ";
            EXPECT_EQ(l.rfind(prefix, 0), 0u) << l;
            out.push_back(l.substr(prefix.size()));
        }
        return out;
    }

  private:
    std::string dir_, path_, pending_;
    int fd_ = -1;
    std::vector<int> conns_;
};

std::string expand(const char* text, ...) {
    char out[1024];
    va_list ap;
    va_start(ap, text);
    expandErrorText(out, sizeof out, text, &ap);
    va_end(ap);
    return out;
}

std::string expandSmall(int size, const char* text, ...) {
    char out[64];
    va_list ap;
    va_start(ap, text);
    expandErrorText(out, size, text, &ap);
    va_end(ap);
    return out;
}

TEST(ErrorText, Conversions) {
    EXPECT_EQ(expand("a %d b", -12), "a -12 b");
    EXPECT_EQ(expand("[%s]", "text"), "[text]");
    EXPECT_EQ(expand("[%8s]", "abc"), "[abc     ]");
    EXPECT_EQ(expand("[%5s]", "abc"), "[abc     ]");  // width 5 counts as 8
    EXPECT_EQ(expand("[%4s]", "abcdefg"), "[abcd]");
    EXPECT_EQ(expand("%q%d%%", 3), "3");  // other characters dropped, no argument
    EXPECT_EQ(expand("x%"), "x");
    // Width 10 counts as 12.
    const unsigned char bytes[] = {0x00, 0xAB, 0x10, 0xFF, 1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(expand("S%10h.", bytes), "S\n 00 AB 10 FF 01 02 03 04 \n 05 06 07 08 \n.");
}

TEST(ErrorText, ExpansionStopsAtTheBufferEnd) {
    // 16 bytes: 15 characters and the NUL.
    EXPECT_EQ(expandSmall(16, "0123456789%d", 123456),
              "0123456789");  // a number that does not fit ends it
    EXPECT_EQ(expandSmall(16, "0123456789%d!", 12345), "012345678912345");
    EXPECT_EQ(expandSmall(16, "%s", "abcdefghijklmnopqrstuvwxyz"), "abcdefghijklmno");
    EXPECT_EQ(expandSmall(16, "0123456789%12s", "ab"), "0123456789ab   ");
    const unsigned char bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // "\n 01 " takes 5, then 3 per byte: four bytes fill the 15 characters,
    // and the closing newline no longer fits.
    EXPECT_EQ(expandSmall(16, "x%8h", bytes), "x\n 01 02 03 04 ");
}

TEST(ErrorText, DumpWidthRoundsUp) {
    const unsigned char bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(expand("%5h", bytes), "\n 01 02 03 04 05 06 07 08 \n");
    EXPECT_EQ(expand("%h", bytes), "\n");
}

TEST(ErrorLabels, Table) {
    struct Case {
        unsigned id;
        const char* label;
        int number;
        const char* start;
    };
    const Case cases[] = {
        {0x94B1F045, "TROV_FSSTRUCT", 2, "Invalid disk data structure."},
        {0x1AE6D59C, "TROV_LONGDISKIO", 3, "Unusually long disk I/O warning."},
        {0xC954F85D, "TROV_SYSTEM_UNMOUNT", 4, "Unrecoverable file system operation error."},
        {0x9C6C05FA, "TROV_DISKFAIL", 5, "Disk failure."},
        {0xAB429E38, "TROV_QUORVEX", 6, "Reason code %d Failure Reason %s"},
        {0xB628743B, "TROV_QUOTA", 7, "Quota server initialization failed."},
        {0xE699CB8A, "TROV_ENVIRON", 8, "Reason Code %d,  %s"},
        {0x4DC797C6, "TROV_SYSTEM_WARNING", 9, "File system warning."},
        {0x9206143D, "TROV_RECOVERY", 0, ""},
        {0x12345678, "TROV_UNKNOWN", 0, "Error: Unknown error ID"},
    };
    for (const Case& c : cases) {
        char label[20];
        const char* text = nullptr;
        EXPECT_EQ(errorLabelFor(&text, c.id, label), c.number);
        EXPECT_STREQ(label, c.label);
        EXPECT_EQ(std::string(text).rfind(c.start, 0), 0u) << text;
    }
}

TEST(ErrorLog, DiskStructureRecordWithSenseData) {
    LogSink sink;
    unsigned char sense[156];
    for (int i = 0; i < 156; i++) sense[i] = static_cast<unsigned char>(i);
    EXPECT_EQ(LogError(0, 0x94B1F045, 77, 0, 5, "vol1", sense), 0);
    Lines lines = sink.lines();
    ASSERT_EQ(lines.size(), 22u);
    const std::string head = "Error=TROV_FSSTRUCT, ID=0x94B1F045, Tag=77:   ";
    EXPECT_EQ(lines[0], head + "Invalid disk data structure.  Error code 5.   Volume vol1" +
                            std::string(60, ' ') + ". Sense Data ");
    for (int row = 0; row < 20; row++) {
        std::string expected = " ";
        for (int i = row * 8; i < row * 8 + 8 && i < 156; i++) {
            char b[4];
            snprintf(b, sizeof b, "%02X ", i);
            expected += b;
        }
        EXPECT_EQ(lines[1 + row], head + expected);
    }
    EXPECT_EQ(lines[19 + 1], head + " 98 99 9A 9B ");
    EXPECT_EQ(lines[21], head);  // the dump's last newline: an empty piece
}

TEST(ErrorLog, LinesSplitAtNewlines) {
    LogSink sink;
    EXPECT_EQ(LogError(0, 0xE699CB8A, 1, 0, 3, "one\n\ntwo\n"), 0);
    const std::string head = "Error=TROV_ENVIRON, ID=0xE699CB8A, Tag=1:   ";
    EXPECT_EQ(sink.lines(), (Lines{head + "Reason Code 3,  one", head, head + "two", head}));
    // Outside texts stay data: conversions in them are not expanded.
    EXPECT_EQ(LogError(0, 0x4DC797C6, 2, 0, "%s%n", "%d"), 0);
    EXPECT_EQ(sink.lines(), (Lines{"Error=TROV_SYSTEM_WARNING, ID=0x4DC797C6, Tag=2:   "
                                   "File system warning. Volume %s%n. Reason: %d"}));
}

TEST(ErrorLog, UnknownIdAndEmptyExpansion) {
    LogSink sink;
    EXPECT_EQ(LogError(0, 0x1, 3, 0), 0);
    EXPECT_EQ(sink.lines(),
              (Lines{"Error=TROV_UNKNOWN, ID=0x1, Tag=3:   Error: Unknown error ID"}));
    char out[8] = "x";
    expandErrorText(out, sizeof out, "", nullptr);
    EXPECT_STREQ(out, "");
}

TEST(ErrorLog, GenericRecordAndUnknownKind) {
    LogSink sink;
    programName = "/usr/bin/showfs";
    EXPECT_EQ(logGenIF(2, "kxcalls", 1404, 7, -3, "some text", "a == b", 99), 0);
    EXPECT_EQ(sink.lines(),
              (Lines{"/usr/bin/showfs: Error=TROV_GENERIC, ID=0x30D9195E, Tag=99",
                     "Generic error in kxcalls line 1404  retCode 7, reasonCode -3"}));
    programName = nullptr;
    ErrorRecord rec{};
    rec.kind = 3;
    rec.resourceName = "trov";
    EXPECT_EQ(errlog(0, &rec), -1);
    EXPECT_EQ(logGenIF(0, nullptr, 0, 0, 0, nullptr, nullptr, 0), 0);
    EXPECT_EQ(sink.lines(), (Lines{": Error=TROV_GENERIC, ID=0x30D9195E, Tag=0",
                                   "Generic error in  line 0  retCode 0, reasonCode 0"}));
}

TEST(ErrorLog, ErrlogWritesItsTraceRecordWhenLevel11IsOn) {
    LogSink sink;
    char path[] = "/tmp/errlogtrace.XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    traceDescriptor = fd;
    int8_t levels[54] = {};
    const int8_t* saved = traceLevels;
    traceLevels = levels;
    logGenIF(0, "f", 1, 0, 0, nullptr, nullptr, 0);
    EXPECT_EQ(lseek(fd, 0, SEEK_END), 0);
    levels[11] = 1;
    logGenIF(0, "f", 1, 0, 0, nullptr, nullptr, 0);
    EXPECT_EQ(lseek(fd, 0, SEEK_END), 8);
    unsigned char rec[8];
    EXPECT_EQ(pread(fd, rec, 8, 0), 8);
    const unsigned char expected[8] = {0x02, 0xC0, 0x70, 0x30, 0, 250, 0, 0};
    EXPECT_EQ(memcmp(rec, expected, 8), 0);
    traceLevels = saved;
    traceDescriptor = -1;
    close(fd);
    unlink(path);
}

TEST(ErrorLog, AssertionLogsThenAborts) {
    LogSink sink;
    programName = "alterfs";
    EXPECT_DEATH(logAssertFailed(2, "mastslav", 194, 0, 0, 0, nullptr, "x >= y"),
                 "mastslav:194: .*Assertion `x >= y' failed");
    EXPECT_EQ(sink.lines(), (Lines{"alterfs: Error=TROV_GENERIC, ID=0x30D9195E, Tag=0",
                                   "Generic error in mastslav line 194  retCode 0, reasonCode 0"}));
    programName = nullptr;
}

TEST(ErrorLog, TagsCarryTheSequenceInTheTopByte) {
    KxStandIn dev;
    dev.createDevice("log_tag_seed 0x12345FE\n");
    ASSERT_GE(kxOpenTARQ(), 0);
    uint32_t pid = static_cast<uint32_t>(getpid()) & 0xFFFFFF;
    EXPECT_EQ(nextLogTag(), pid + (0x2345FFu << 24));  // seeded 0x2345FE, then incremented
    EXPECT_EQ(nextLogTag(), pid + (0x234600u << 24));
    kxCloseTARQ();
}

TEST(ErrorLog, FormatLogTextIsCutToItsBuffer) {
    std::string big(600, 'z');
    const char* t = formatLogText("%s", big.c_str());
    EXPECT_EQ(strlen(t), 451u);
    EXPECT_STREQ(formatLogText("%d-%s", 4, "x"), "4-x");
}

}  // namespace
