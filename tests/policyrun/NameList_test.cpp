// Name records: the exact bytes written, every parse error of the reader,
// and the directory-path lookup over parent links.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "ChildRun.h"
#include "policyrun/Inode2NameDB.h"
#include "policyrun/NameRecord.h"
#include "policyrun/SimpFileListMTDR.h"
#include "policyrun/SimpFileListReader.h"

namespace {

std::string record(uint32_t inode, uint32_t gen, const std::string& name, const std::string& dir,
                   char term) {
    char buf[kNameRecordMaxBytes];
    size_t n =
        formatNameRecord(buf, inode, gen, name.data(), name.size(), dir.data(), dir.size(), term);
    return std::string(buf, n);
}

void writeFile(const std::string& path, const std::string& bytes) {
    FILE* f = fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

struct Read {
    int rc;
    uint32_t inode, gen, dirInode, dirGen;
    std::string name, dir;
    uint16_t type;
};

Read readOne(SimpFileListReader& r) {
    Read x{};
    fcString name, dir;
    x.dirInode = x.dirGen = 77;
    x.rc = r.nextWithPath(x.inode, x.gen, x.dirInode, x.dirGen, &name, &dir, &x.type);
    x.name.assign(name.text(), name.length());
    x.dir.assign(dir.text(), dir.length());
    return x;
}

}  // namespace

TEST(NameRecord, ExactBytes) {
    using namespace std::string_literals;
    EXPECT_EQ(record(0x1f, 3, "a b", "x/y", '\0'), "0000001f:3:3!a b:3!x/y\0"s);
    EXPECT_EQ(record(0x1f, 3, "a b", "", '\0'), "0000001f:3:3!a b:0!\0"s);
    EXPECT_EQ(record(0xdeadbeef, 0, "f", "d", '\n'), "deadbeef:0:1!f:1!d\n");
    EXPECT_EQ(record(0, 0xffffffff, "n", "", '#'), "00000000:ffffffff:1!n:0!#");
    // A name holding the separators and a slash stays one name.
    EXPECT_EQ(record(0x10, 1, "a:b!c/d", "", '\0'), "00000010:1:7!a:b!c/d:0!\0"s);
}

TEST(NameRecord, WhatARecordCannotCarry) {
    std::string longName(kNameRecordMaxName + 1, 'n');
    std::string maxName(kNameRecordMaxName, 'n');
    std::string longPath(kNameRecordMaxDirPath + 1, 'p');
    std::string maxPath(kNameRecordMaxDirPath, 'p');
    struct Case {
        std::string name, dir;
        char term;
        NameRecordFit fit;
    } cases[] = {
        {"plain", "d/e", '\0', NameRecordFit::Ok},
        {maxName, maxPath, '\0', NameRecordFit::Ok},
        {longName, "", '\0', NameRecordFit::NameTooLong},
        {"f", longPath, '\0', NameRecordFit::PathTooLong},
        {"new\nline", "", '\0', NameRecordFit::Ok},
        {"new\nline", "", '\n', NameRecordFit::HoldsTerminator},
        {"f", "dir\nwith", '\n', NameRecordFit::HoldsTerminator},
        {"a#b", "", '#', NameRecordFit::HoldsTerminator},
        {"a#b", "", '\n', NameRecordFit::Ok},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(nameRecordFits(c.name.data(), c.name.size(), c.dir.data(), c.dir.size(), c.term),
                  c.fit)
            << c.name.substr(0, 20) << " in " << c.dir.substr(0, 20);
    }
    // The longest record that fits is within the buffer size.
    EXPECT_LE(record(0xffffffff, 0xffffffff, maxName, maxPath, '\0').size(), kNameRecordMaxBytes);
}

TEST(SimpFileListReader, ReadsRecordsBackUnchanged) {
    TempDir dir;
    std::string path = dir.file("list");
    std::string longPath(kNameRecordMaxDirPath, 'p');
    std::string bytes = record(0x1f, 3, "a b", "x/y", '\0') + record(0x20, 0, "a:b!c/d", "", '\0') +
                        record(0xffffffff, 9, "x", longPath, '\0');
    writeFile(path, bytes);
    SimpFileListReader r(fcString(path.c_str()), '\0');
    ASSERT_EQ(int(r.start(0, 0)), 0);
    for (int pass = 0; pass < 2; pass++) {
        Read a = readOne(r);
        EXPECT_EQ(a.rc, 0);
        EXPECT_EQ(a.inode, 0x1fu);
        EXPECT_EQ(a.gen, 3u);
        EXPECT_EQ(a.dirInode, 0u);
        EXPECT_EQ(a.dirGen, 0u);
        EXPECT_EQ(a.name, "a b");
        EXPECT_EQ(a.dir, "x/y");
        EXPECT_EQ(a.type, 8);
        Read b = readOne(r);
        EXPECT_EQ(b.rc, 0);
        EXPECT_EQ(b.name, "a:b!c/d");
        EXPECT_EQ(b.dir, "");
        Read c = readOne(r);
        EXPECT_EQ(c.rc, 0);
        EXPECT_EQ(c.inode, 0xffffffffu);
        EXPECT_EQ(c.dir, longPath);
        EXPECT_EQ(readOne(r).rc, 42);
        EXPECT_EQ(readOne(r).rc, 42);
        ASSERT_EQ(int(r.start(0, 0)), 0);  // rewinds
    }
    EXPECT_EQ(int(r.start(1, 0)), 38);
    EXPECT_EQ(r.count(), -1);
    uint32_t p = 1, g = 1;
    fcString name("x");
    EXPECT_EQ(int(r.lookupDir(5, 0, p, g, name)), 38);
    EXPECT_EQ(p, 0u);
    EXPECT_STREQ(name.text(), "");
}

TEST(SimpFileListReader, EmptyListEndsAtOnce) {
    TempDir dir;
    std::string path = dir.file("list");
    writeFile(path, "");
    SimpFileListReader r(fcString(path.c_str()), '\0');
    testing::internal::CaptureStderr();
    EXPECT_EQ(readOne(r).rc, 42);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// Every malformed record gives 71 after the message with the step code of
// the field that failed.
TEST(SimpFileListReader, EveryParseErrorCode) {
    using namespace std::string_literals;
    std::string tooLongPath = "00000001:1:1!f:5000!"s + std::string(5000, 'p') + "\0"s;
    struct Case {
        std::string bytes;
        int code;
    } cases[] = {
        {"0000001f", 1},  // cut inside the head
        {"0000001f:3", 1},
        {"zzzzzzzz:3:1!f:0!\0"s, 1},   // no hexadecimal inode
        {"0000001f:3:x!f:0!\0"s, 1},   // no name length
        {"0000001f:3:3a b:0!\0"s, 1},  // "!" missing after the length
        {"123456789:3:1!f:0!\0"s, 1},  // inode wider than 32 bits
        {"0000001f:3:5!ab"s, 2},       // cut inside the name
        {"0000001f:3:257!"s + std::string(257, 'n') + ":0!\0"s, 2},
        {"0000001f:3:-1!f:0!\0"s, 2},
        {"0000001f:3:1!f;0!\0"s, 3},  // ":" missing
        {"0000001f:3:1!f:x!\0"s, 3},
        {"0000001f:3:1!f:3!ab"s, 4},  // cut inside the directory path
        {tooLongPath, 4},
        {"0000001f:3:1!f:-2!\0"s, 4},
        {"0000001f:3:1!f:0!"s, 5},  // terminator missing
        {"0000001f:3:1!f:1!dX"s, 5},
    };
    TempDir dir;
    int i = 0;
    for (const Case& c : cases) {
        std::string path = dir.file("list" + std::to_string(i++));
        writeFile(path, c.bytes);
        SimpFileListReader r(fcString(path.c_str()), '\0', false);
        testing::internal::CaptureStderr();
        Read x = readOne(r);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(x.rc, 71) << c.bytes.substr(0, 40);
        EXPECT_EQ(err,
                  "Error parsing work file " + path + ": code " + std::to_string(c.code) + "\n")
            << c.bytes.substr(0, 40);
    }
}

TEST(SimpFileListReader, OtherTerminatorAndMalformedListEndsTheRun) {
    TempDir dir;
    std::string path = dir.file("list");
    writeFile(path, record(0x2, 1, "f", "", '\n') + "00000003:1:1!g:0!\0");
    ChildResult res = runInChild([&] {
        SimpFileListReader r(fcString(path.c_str()), '\n');
        Read a = readOne(r);
        if (a.rc != 0 || a.name != "f") _exit(99);
        readOne(r);
        _exit(98);
    });
    EXPECT_TRUE(res.exited);
    EXPECT_EQ(res.status, 71);
    EXPECT_EQ(res.err, "Error parsing work file " + path + ": code 5\n");
}

namespace {
// A stream that gives its bytes and then fails with EIO.
struct FailingSource {
    std::string bytes;
    size_t at = 0;
};

ssize_t readThenFail(void* cookie, char* buf, size_t size) {
    auto* s = static_cast<FailingSource*>(cookie);
    if (s->at == s->bytes.size()) {
        errno = EIO;
        return -1;
    }
    size_t n = std::min(size, s->bytes.size() - s->at);
    memcpy(buf, s->bytes.data() + s->at, n);
    s->at += n;
    return static_cast<ssize_t>(n);
}
}  // namespace

// A read that fails is neither the end of the list nor a malformed record,
// wherever in a record it comes.
TEST(NameRecord, ReadFailureIsNotTheEnd) {
    const std::string whole = record(0x1f, 3, "a b", "x/y", '\0');
    struct Case {
        std::string before;  // what is read before the failure
        int records;         // whole records among it
    } cases[] = {
        {"", 0},
        {whole, 1},
        {whole.substr(0, 5), 0},                 // inside the inode
        {whole.substr(0, 14), 0},                // inside the name
        {whole.substr(0, 17), 0},                // inside the directory path length
        {whole.substr(0, whole.size() - 1), 0},  // before the terminator
        {whole + whole.substr(0, 9), 1},
    };
    for (const Case& c : cases) {
        FailingSource source{c.before};
        FILE* f = fopencookie(&source, "r", {readThenFail, nullptr, nullptr, nullptr});
        ASSERT_NE(f, nullptr);
        char buf[kNameRecordMaxDirPath + 1];
        fcString name, dir;
        uint32_t inode = 0, generation = 0;
        for (int i = 0; i < c.records; i++)
            EXPECT_EQ(parseNameRecord(f, '\0', inode, generation, &name, &dir, buf), 0);
        errno = 0;
        EXPECT_EQ(parseNameRecord(f, '\0', inode, generation, &name, &dir, buf), -1)
            << c.before.size() << " bytes before the failure";
        EXPECT_EQ(errno, EIO);
        fclose(f);
    }

    // The reader gives the error, says nothing itself, and does not end the
    // run: the inode scan reports it with the reader's error text.
    TempDir dir;
    ChildResult res = runInChild([&] {
        SimpFileListReader r(fcString(dir.path().c_str()), '\0');
        Read x = readOne(r);
        if (x.rc != EISDIR) _exit(99);
        if (strcmp(r.errorText(), strerror(EISDIR)) != 0) _exit(98);
        _exit(0);
    });
    EXPECT_TRUE(res.exited);
    EXPECT_EQ(res.status, 0);
    EXPECT_EQ(res.err, "");
}

// A file whose record the list cannot carry is reported on one line
// naming its full path, escaped as the journal shows names (a blank as
// \040, a newline as \012, a "\\" as \134), and nothing is written.
TEST(SimpFileListMTDR, WhatTheListCannotCarryIsReportedOnOneLine) {
    TempDir dir;
    std::string list = dir.file("list");
    const std::string longDir = "a b\n" + std::string(kNameRecordMaxDirPath, 'd');
    const std::string longShown = "a\\040b\\012" + std::string(kNameRecordMaxDirPath, 'd');
    struct Case {
        std::string dirPath, name, message;
    } cases[] = {
        {"", "two\nlines",
         "Error: file /fs/s\\040t/two\\012lines skipped: its name or directory path holds the "
         "work-file record terminator\n"},
        {"d\n1/e\\f", "g",
         "Error: file /fs/s\\040t/d\\0121/e\\134f/g skipped: its name or directory path holds "
         "the work-file record terminator\n"},
        {longDir, "h i",
         "Error: file /fs/s\\040t/" + longShown +
             "/h\\040i skipped: its name or directory path is too long for a work-file record\n"},
    };
    SimpFileListMTDR w(fcString("/fs/s t"), fcString(list.c_str()), '\n', false);
    for (const Case& c : cases) {
        WalkerContext ctx;
        memset(&ctx, 0, sizeof ctx);
        ctx.visitor = &w;
        testing::internal::CaptureStderr();
        EXPECT_EQ(w.put(5, 1, TARQ_DE_REG, c.name.c_str(), 2, 1, c.dirPath.c_str(), &ctx), 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
        EXPECT_EQ(ctx.errors, 1u);
        releaseOutput(&ctx);
    }
    EXPECT_EQ(w.skipped(), 3u);
    ASSERT_EQ(w.finish(), 0);
    FILE* f = fopen(list.c_str(), "r");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(fgetc(f), EOF);
    fclose(f);
}

namespace {
// Parent links from a table; unknown directories give 42.
class TableDirs : public Inode2DirPathname {
  public:
    struct Dir {
        uint32_t parent;
        std::string name;
    };
    std::map<uint32_t, Dir> dirs;
    int failAt = 0;
    fcRC lookupDir(uint32_t inode, uint32_t, uint32_t& parentInode, uint32_t& parentGeneration,
                   fcString& name) override {
        if (static_cast<int>(inode) == failAt) return 5;
        auto it = dirs.find(inode);
        if (it == dirs.end()) return 42;
        parentInode = it->second.parent;
        parentGeneration = 0;
        name = it->second.name.c_str();
        return 0;
    }
    std::string path(uint32_t inode, int* rc = nullptr) {
        fcString p;
        int r = dirPath(inode, 0, p);
        if (rc != nullptr) *rc = r;
        return p.text();
    }
};
}  // namespace

TEST(Inode2DirPathname, PathsFromParentLinks) {
    TableDirs t;
    t.dirs[2] = {0, "/fs"};
    t.dirs[3] = {2, "d"};
    t.dirs[4] = {3, "e"};
    t.dirs[9] = {8, "orphan"};
    EXPECT_EQ(t.path(3), "/fs/d");
    EXPECT_EQ(t.path(4), "/fs/d/e");
    EXPECT_EQ(t.path(2), "/fs");
    EXPECT_EQ(t.path(9), "?/orphan");  // parent 8 unknown
    EXPECT_EQ(t.path(8), "?");
    // An error other than "not known" ends with what was built.
    t.failAt = 3;
    int rc = 0;
    EXPECT_EQ(t.path(4, &rc), "e");
    EXPECT_EQ(rc, 5);
    // The base itself knows no directory.
    Inode2DirPathname base;
    fcString p("x");
    EXPECT_EQ(int(base.dirPath(7, 0, p)), 38);
}

// Renames during a walk can leave parent links in a cycle: the path is
// built as for a chain that breaks off, and the lookup ends.
TEST(Inode2DirPathname, CycleIsABrokenChain) {
    TableDirs t;
    t.dirs[5] = {6, "a"};
    t.dirs[6] = {7, "b"};
    t.dirs[7] = {5, "c"};
    t.dirs[10] = {10, "self"};
    EXPECT_EQ(t.path(5), "?/c/b/a");
    EXPECT_EQ(t.path(10), "?/self");
    // A chain longer than any carried path also breaks off.
    TableDirs deep;
    for (uint32_t i = 1; i <= 5000; i++) deep.dirs[i] = {i + 1, "x"};
    std::string p = deep.path(1);
    EXPECT_EQ(p.substr(0, 2), "?/");
    EXPECT_EQ(p.size(), 2u + 2u * kMaxDirChain - 1);
}
