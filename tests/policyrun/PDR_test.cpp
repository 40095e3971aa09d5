#include "policyrun/PDR.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <string>

#include "ChildRun.h"
#include "policyrun/Inode2NameDB.h"
#include "policyrun/PDRMemory.h"
#include "policyrun/PDRWriter.h"
#include "policyrun/PDRWriterXHelper.h"
#include "policyrun/SharedSettings.h"

namespace {
PDR migrateRecord() {
    PDR r;
    r.inode = 0x1234;
    r.generation = 7;
    r.dirInode = 55;
    r.dirGeneration = 2;
    r.dirPath = "d/e";
    r.name = "f";
    r.action = PDR_MIGRATE;
    r.kb = 16;
    r.ruleIndex = 0;
    r.weight = 2.5;
    r.fromPool = "system";
    r.toPool = "data";
    r.dataCode = -1;
    r.metaCode = -1;
    return r;
}

PDR deleteRecord() {
    PDR r = migrateRecord();
    r.inode = 0xabcdef01;
    r.generation = 0xffffffff;
    r.action = PDR_DELETE;
    r.kb = 18446744073709551615ULL;
    r.ruleIndex = 2;
    r.weight = INFINITY;
    r.toPool = "";
    r.dirPath = "";
    r.dataCode = -3;
    r.metaCode = 6;
    return r;
}

const std::string kMigrateBytes =
    std::string("3ffbffffffffffff:00001234:7:3:16:0(-1,-1)6!system:4!data:1!f:3!d/e") + '\0';
const std::string kDeleteBytes =
    std::string(
        "000fffffffffffff:abcdef01:ffffffff:4:18446744073709551615:2(-3,6)6!system:0!:1!"
        "f:0!") +
    '\0';

std::string formatted(const PDR& r, char terminator = '\0') {
    char buf[kPDRMaxRecordBytes];
    return std::string(buf, formatPDR(buf, r, terminator));
}

void writeFile(const std::string& path, const std::string& bytes) {
    FILE* f = fopen(path.c_str(), "w");
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

// What a display writer of the starting path /fs prints for r.
std::string displayed(const PDR& r) {
    char* text = nullptr;
    size_t len = 0;
    FILE* out = open_memstream(&text, &len);
    PDRWriterDisplay d("/fs", nullptr, out);
    EXPECT_EQ(d.write(r), 0);
    fclose(out);
    std::string shown(text, len);
    free(text);
    return shown;
}

void expectSame(const PDR& got, const PDR& want) {
    EXPECT_EQ(got.inode, want.inode);
    EXPECT_EQ(got.generation, want.generation);
    EXPECT_EQ(got.action, want.action);
    EXPECT_EQ(got.kb, want.kb);
    EXPECT_EQ(got.ruleIndex, want.ruleIndex);
    EXPECT_EQ(got.weight, want.weight);
    EXPECT_STREQ(got.fromPool, want.fromPool);
    EXPECT_STREQ(got.toPool, want.toPool);
    EXPECT_STREQ(got.name, want.name);
    EXPECT_EQ(got.dataCode, want.dataCode);
    EXPECT_EQ(got.metaCode, want.metaCode);
}
}  // namespace

// The records a writer produces byte for byte, and what a reader gives
// back from exactly those bytes.
TEST(DecisionRecord, WorkedBytesRoundTrip) {
    EXPECT_EQ(formatted(migrateRecord()), kMigrateBytes);
    EXPECT_EQ(formatted(deleteRecord()), kDeleteBytes);

    TempDir dir;
    std::string path = dir.file("wghtd");
    {
        PDRFileListWriter w(fcString(path.c_str()), '\0', false, false);
        ASSERT_EQ(w.write(migrateRecord()), 0);
        ASSERT_EQ(w.write(deleteRecord()), 0);
        EXPECT_EQ(w.written(), 2u);
        EXPECT_EQ(w.close(), 0);
        EXPECT_EQ(readWholeFile(path), kMigrateBytes + kDeleteBytes);
        PDRFileListReader rd(fcString(path.c_str()), '\0');
        PDR got;
        ASSERT_EQ(rd.read(got), 0);
        expectSame(got, migrateRecord());
        EXPECT_EQ(got.dirInode, 0u);
        EXPECT_EQ(got.dirGeneration, 0u);
        EXPECT_STREQ(got.dirPath, "d/e");
        ASSERT_EQ(rd.read(got), 0);
        expectSame(got, deleteRecord());
        EXPECT_STREQ(got.dirPath, "");
        EXPECT_EQ(rd.read(got), PDR_END);
        EXPECT_EQ(rd.readCount(), 2u);
    }
    EXPECT_FALSE(fileExists(path));  // the writer removes its list
}

// Texts that hold the record's own punctuation, a terminator other than
// NUL, and NaN and negative weights survive the round trip.
TEST(DecisionRecord, AwkwardTextsAndWeightsRoundTrip) {
    PDR r = migrateRecord();
    r.name = "a:b!7:c(1,2)";
    r.toPool = "%s%n";
    r.dirPath = "x!/y:";
    double weights[] = {-1.5, 0.0, 1e300, -INFINITY};
    for (double w : weights) {
        r.weight = w;
        TempDir dir;
        std::string path = dir.file("l");
        writeFile(path, formatted(r, '\n'));
        PDRFileListReader rd(fcString(path.c_str()), '\n', false);
        PDR got;
        ASSERT_EQ(rd.read(got), 0);
        expectSame(got, r);
        EXPECT_STREQ(got.dirPath, r.dirPath);
    }
}

// Both zeros share one key, and the weight read back from it is +0, so
// that a zero weight is displayed as 0 after the sort as before it.
TEST(DecisionRecord, ZeroWeightsReadBackAsZero) {
    prShared.reportFlags = reportFlagsForLevel(2);
    for (double w : {0.0, -0.0}) {
        PDR r = migrateRecord();
        r.weight = w;
        TempDir dir;
        std::string path = dir.file("l");
        writeFile(path, formatted(r));
        PDRFileListReader rd(fcString(path.c_str()), '\0', false);
        PDR got;
        ASSERT_EQ(rd.read(got), 0);
        EXPECT_EQ(got.weight, 0.0);
        EXPECT_FALSE(std::signbit(got.weight)) << w;
        EXPECT_EQ(displayed(got), "WEIGHT(0.000000) MIGRATE /fs/d/e/f TO POOL data\n") << w;
    }
    prShared.reportFlags = reportFlagsForLevel(1);
}

// Every malformed record gives its step code in "Error parsing work file"
// and 71; with the exit flag the run ends with 71.
TEST(DecisionRecord, MalformedRecordsGiveTheirStepCodes) {
    std::string head = "3ffbffffffffffff:00001234:7:3:16:0(-1,-1)";
    struct Case {
        const char* what;
        std::string bytes;
        int code;
    } cases[] = {
        {"not a key", "zz:00001234:7:3:16:0(-1,-1)6!system:0!:1!f:0!" + std::string(1, '\0'), 10},
        {"missing replication codes", "3ffbffffffffffff:00001234:7:3:16:0" + std::string(1, '\0'),
         10},
        {"FROM pool length 256", head + "256!" + std::string(256, 'p'), 20},
        {"FROM pool cut short", head + "6!sys", 20},
        {"cut after the FROM pool", head + "6!system", 30},
        {"TO pool length -1", head + "6!system:-1!", 40},
        {"no name length", head + "6!system:4!data:x!f", 50},
        {"name length 300", head + "6!system:4!data:300!" + std::string(300, 'n'), 60},
        {"directory path too long", head + "6!system:4!data:1!f:4097!" + std::string(4097, 'd'),
         80},
        {"no directory length", head + "6!system:4!data:1!f", 70},
        {"no terminator", head + "6!system:4!data:1!f:3!d/eX", 90},
        {"end of input before the terminator", head + "6!system:4!data:1!f:3!d/e", 90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        std::string path = dir.file("wl");
        writeFile(path, c.bytes);
        std::string want =
            "Error parsing work file " + path + ": code " + std::to_string(c.code) + "\n";
        {
            PDRFileListReader rd(fcString(path.c_str()), '\0', false);
            PDR got;
            testing::internal::CaptureStderr();
            EXPECT_EQ(rd.read(got), PDR_MALFORMED);
            EXPECT_EQ(testing::internal::GetCapturedStderr(), want);
            EXPECT_EQ(rd.readCount(), 0u);
        }
        ChildResult child = runInChild([&] {
            PDRFileListReader rd(fcString(path.c_str()), '\0', true);
            PDR got;
            rd.read(got);
        });
        EXPECT_TRUE(child.exited);
        EXPECT_EQ(child.status, PDR_MALFORMED);
        EXPECT_EQ(child.err, want);
    }
}

// A writer refuses what a reader could not take back, names the file, and
// writes nothing for it; the next record is written normally.
TEST(DecisionRecord, WriterRefusesTextsBeyondTheReadersLimits) {
    std::string longName(256, 'n');
    std::string longPool(256, 'p');
    std::string longDir(4097, 'd');
    std::string okDir(4096, 'd');
    struct Case {
        const char* what;
        const char* name;
        const char* from;
        const char* to;
        const char* dir;
        char terminator;
        bool refused;
    } cases[] = {
        {"name of 256 bytes", longName.c_str(), "system", "data", "", '\0', true},
        {"FROM pool of 256 bytes", "f", longPool.c_str(), "data", "", '\0', true},
        {"TO pool of 256 bytes", "f", "system", longPool.c_str(), "", '\0', true},
        {"directory path of 4097 bytes", "f", "system", "data", longDir.c_str(), '\0', true},
        {"name holding the terminator", "a\nb", "system", "data", "", '\n', true},
        {"name holding the terminator, in a directory", "tab\tand\nline \\\xe9", "system", "data",
         "d\n1", '\n', true},
        {"texts at the limits", longName.c_str() + 1, longPool.c_str() + 1, longPool.c_str() + 1,
         okDir.c_str(), '\0', false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PDR r = migrateRecord();
        r.name = c.name;
        r.fromPool = c.from;
        r.toPool = c.to;
        r.dirPath = c.dir;
        TempDir dir;
        std::string path = dir.file("wl");
        PDRFileListWriter w(fcString(path.c_str()), c.terminator, false, false, false);
        testing::internal::CaptureStderr();
        int rc = w.write(r);
        std::string err = testing::internal::GetCapturedStderr();
        ASSERT_EQ(w.write(migrateRecord()), 0);
        ASSERT_EQ(w.close(), 0);
        if (c.refused) {
            EXPECT_EQ(rc, PDR_SKIPPED);
            if (c.terminator != '\0') {
                const char* shown =
                    c.dir[0] == '\0' ? "a\\012b" : "d\\0121/tab\\011and\\012line\\040\\134\\351";
                EXPECT_EQ(err, std::string("Error: decision for file ") + shown +
                                   " skipped: a name or pool name cannot be carried by a decision "
                                   "record\n");
            }
            EXPECT_NE(err.find("Error: decision for file "), std::string::npos) << err;
            // One line, whatever the names hold.
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
            if (c.terminator == '\0') {
                EXPECT_NE(err.find(std::string(c.name).substr(0, 40)), std::string::npos);
            }
            EXPECT_EQ(w.written(), 1u);
            std::string bytes = readWholeFile(path);
            if (c.terminator == '\0') {
                EXPECT_EQ(bytes, kMigrateBytes);
            }
        } else {
            EXPECT_EQ(rc, 0);
            EXPECT_EQ(err, "");
            PDRFileListReader rd(fcString(path.c_str()), '\0', false);
            PDR got;
            ASSERT_EQ(rd.read(got), 0);
            EXPECT_STREQ(got.name, c.name);
            EXPECT_STREQ(got.dirPath, c.dir);
        }
        // The in-memory writer keeps the same limits.
        PDRList list;
        PDRWriterVM vm(&list, true);
        testing::internal::CaptureStderr();
        int vmrc = vm.write(r);
        testing::internal::GetCapturedStderr();
        if (c.terminator == '\0') {
            EXPECT_EQ(vmrc, c.refused ? PDR_SKIPPED : 0);
        }
    }
}

// The final flush of a work-file writer failing is the writer's close
// result, reported as a failed write; with the exit flag the run ends with
// the error number.
TEST(DecisionRecord, FailedCloseIsAFailedWrite) {
    TempDir dir;
    std::string path = dir.file("wl");
    ChildResult child = runInChild([&] {
        signal(SIGXFSZ, SIG_IGN);
        // Room for the messages on standard error, not for the records.
        struct rlimit lim = {200, 200};
        setrlimit(RLIMIT_FSIZE, &lim);
        PDRFileListWriter w(fcString(path.c_str()), '\0', false, false, false);
        for (int i = 0; i < 4; i++) {
            if (w.write(migrateRecord()) != 0) _exit(90);  // buffered: nothing fails yet
        }
        int rc = w.close();
        if (rc != EFBIG) _exit(91);
        PDRFileListWriter w2(fcString((path + "2").c_str()), '\0', false, false, true);
        for (int i = 0; i < 4; i++) w2.write(migrateRecord());
        w2.close();
        _exit(92);
    });
    EXPECT_TRUE(child.exited);
    EXPECT_EQ(child.status, EFBIG);
    std::string want = "Error writing to work file " + path + ": " + strerror(EFBIG) + "\n";
    EXPECT_EQ(child.err.substr(0, want.size()), want);
    EXPECT_NE(child.err.find("Error writing to work file " + path + "2: "), std::string::npos);
}

// Over a socket: records end in a newline and are flushed one by one, and
// a newline within a text is carried; an end of input is 42, a failing
// read its error number, never 42.
TEST(DecisionRecord, SocketFormsTellEndFromError) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    {
        PDRFileListWriter w(sv[0], fcString("peer 1"), '\n');
        PDRFileListReader rd(sv[1], fcString("peer 1"), '\n');
        ASSERT_EQ(w.write(migrateRecord()), 0);  // flushed: readable at once
        PDR got;
        ASSERT_EQ(rd.read(got), 0);
        expectSame(got, migrateRecord());
        // Texts holding the terminator go whole: the reader takes each
        // back by its length.
        PDR lines = migrateRecord();
        lines.name = "two\nlines\n";
        lines.dirPath = "\nd\n";
        ASSERT_EQ(w.write(lines), 0);
        ASSERT_EQ(w.write(migrateRecord()), 0);
        ASSERT_EQ(rd.read(got), 0);
        expectSame(got, lines);
        EXPECT_STREQ(got.dirPath, "\nd\n");
        ASSERT_EQ(rd.read(got), 0);
        expectSame(got, migrateRecord());
        EXPECT_EQ(w.close(), 0);
        shutdown(sv[0], SHUT_WR);
        close(sv[0]);
        EXPECT_EQ(rd.read(got), PDR_END);
    }
    close(sv[1]);

    // A read error (here: the descriptor is a directory) is not the end.
    TempDir dir;
    int fd = open(dir.path().c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    PDRFileListReader rd(fd, fcString("peer 2"), '\n');
    close(fd);
    PDR got;
    testing::internal::CaptureStderr();
    EXPECT_EQ(rd.read(got), EISDIR);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

namespace {
// Directories 7 -> "sub", 9 -> "sub/x" below a root that the stash names by
// the starting path.
class StubNames : public Inode2DirPathname {
  public:
    fcRC lookupDir(uint32_t inode, uint32_t, uint32_t& parent, uint32_t& parentGen,
                   fcString& name) override {
        parentGen = 0;
        switch (inode) {
            case 1:
                parent = 0;
                name = "/fs";
                return 0;
            case 7:
                parent = 1;
                name = "sub";
                return 0;
            case 9:
                parent = 7;
                name = "x";
                return 0;
            default:
                return NAMELIST_END;
        }
    }
};
}  // namespace

TEST(DecisionRecord, PathOfTable) {
    StubNames names;
    struct Case {
        const char* what;
        bool reader;
        uint32_t dirInode;
        const char* dirPath;
        const char* want;
    } cases[] = {
        {"starting directory, no reader", false, 1, "", "/fs/core"},
        {"no path, no reader", false, 9, nullptr, "/fs/core"},
        {"relative path", false, 9, "sub/x", "/fs/sub/x/core"},
        {"absolute path", false, 9, "/other/dir", "/other/dir/core"},
        {"relative path beside a reader", true, 9, "sub/x", "/fs/sub/x/core"},
        {"no path: the reader's", true, 9, nullptr, "/fs/sub/x/core"},
        {"empty path: the reader's", true, 1, "", "/fs/core"},
        {"unknown directory", true, 99, nullptr, "/fs/?/core"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PDRWriterDisplay h("/fs", c.reader ? &names : nullptr, stdout);
        EXPECT_STREQ(h.pathOf(c.dirInode, 0, c.dirPath, "core"), c.want);
    }
}

// In-memory lists: the record comes back as written; without a name
// reader (one-pass) the directory path stays with it, so the file in a
// subdirectory is not taken for the one of the starting directory.
TEST(DecisionRecord, InMemoryListKeepsThePathWithoutANameReader) {
    PDR sub = deleteRecord();
    sub.inode = 20;
    sub.name = "core";
    sub.dirPath = "sub/x";
    sub.weight = 5;
    PDR top = sub;
    top.inode = 21;
    top.dirPath = "";
    top.weight = 1;

    for (bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "one-pass (no name reader)" : "two-pass");
        PDRList list;
        PDRWriterVM w(&list, keep);
        ASSERT_EQ(w.write(top), 0);
        ASSERT_EQ(w.write(sub), 0);
        EXPECT_EQ(w.close(), 0);
        list.sortByWeight();
        PDRReaderVM rd(&list);
        PDR got;
        ASSERT_EQ(rd.read(got), 0);
        expectSame(got, sub);
        EXPECT_EQ(got.dirInode, sub.dirInode);
        StubNames names;
        PDRWriterDisplay h("/fs", keep ? nullptr : &names, stdout);
        if (keep) {
            EXPECT_STREQ(got.dirPath, "sub/x");
            EXPECT_STREQ(h.pathOf(got.dirInode, got.dirGeneration, got.dirPath, got.name),
                         "/fs/sub/x/core");
        } else {
            EXPECT_EQ(got.dirPath, nullptr);
        }
        ASSERT_EQ(rd.read(got), 0);
        EXPECT_EQ(got.inode, 21u);
        EXPECT_EQ(rd.read(got), PDR_END);
        EXPECT_EQ(rd.readCount(), 2u);
    }
}

TEST(DecisionRecord, DisplayLines) {
    prShared.reportFlags = reportFlagsForLevel(2);
    struct Case {
        const char* what;
        int action;
        const char* toPool;
        int data;
        int meta;
        const char* want;
    } cases[] = {
        {"migrate", 3, "data", -1, -1, "WEIGHT(2.500000) MIGRATE /fs/d/e/f TO POOL data\n"},
        {"migrate with replication", 3, "%s", 6, 1,
         "WEIGHT(2.500000) MIGRATE /fs/d/e/f TO POOL %s REPLICATE(2,1)\n"},
        {"metadata replication only", 3, "", -3, 2,
         "WEIGHT(2.500000) MIGRATE /fs/d/e/f REPLICATE(,2)\n"},
        {"delete", 4, "", -1, -1, "WEIGHT(2.500000) DELETE /fs/d/e/f\n"},
        {"unknown", 9, "", -1, -1, "WEIGHT(2.500000) UNKNOWN /fs/d/e/f\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PDR r = migrateRecord();
        r.action = c.action;
        r.toPool = c.toPool;
        r.dataCode = c.data;
        r.metaCode = c.meta;
        EXPECT_EQ(displayed(r), c.want);
    }
    prShared.reportFlags = reportFlagsForLevel(1);
    char* text = nullptr;
    size_t len = 0;
    FILE* out = open_memstream(&text, &len);
    PDRWriterDisplay d("/fs", nullptr, out);
    EXPECT_EQ(d.write(migrateRecord()), 0);
    EXPECT_EQ(d.written(), 1u);
    fclose(out);
    EXPECT_EQ(len, 0u);
    free(text);
}
