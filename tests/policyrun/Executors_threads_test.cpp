// Executor groups over one chosen source: every record is handed out once,
// failures are counted on the source's reader, and a helper's report
// object sees one request per thread and one result per record. Deletions
// run over a real tree through the library, with this program's renameat2
// and mkdirat standing in for a full file system.
#include "policyrun/Executors.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "policyrun/FileActions.h"
#include "policyrun/PDRMemory.h"
#include "policyrun/SharedSettings.h"
#include "tarq.h"

namespace {
// Renames of a file to a private name fail with ENOSPC while the file's
// count here is above 0 (each refusal takes one off); every rename to a
// private name is listed.
std::mutex g_roomLock;
std::map<std::string, int> g_noRoom;
std::vector<std::string> g_asides;
// When set, asked first about every rename to a private name, with the
// file's name, outside the lock: true refuses it with ENOSPC.
std::function<bool(const std::string&)> g_noRoomHook;
// While set, no private directory can be made (ENOSPC): a full file
// system, where files are set aside under private names in their own
// directories.
std::atomic<bool> g_noDirRoom{false};
}  // namespace

extern "C" int mkdirat(int dirfd, const char* name, mode_t mode) noexcept {
    static auto real =
        reinterpret_cast<int (*)(int, const char*, mode_t)>(dlsym(RTLD_NEXT, "mkdirat"));
    if (g_noDirRoom &&
        std::strncmp(name, kDeleteAsidePrefix, std::strlen(kDeleteAsidePrefix)) == 0) {
        errno = ENOSPC;
        return -1;
    }
    return real(dirfd, name, mode);
}

extern "C" int renameat2(int oldDir, const char* oldName, int newDir, const char* newName,
                         unsigned flags) noexcept {
    static auto real = reinterpret_cast<int (*)(int, const char*, int, const char*, unsigned)>(
        dlsym(RTLD_NEXT, "renameat2"));
    if (std::strncmp(newName, kDeleteAsidePrefix, std::strlen(kDeleteAsidePrefix)) == 0) {
        if (g_noRoomHook && g_noRoomHook(oldName)) {
            errno = ENOSPC;
            return -1;
        }
        std::lock_guard<std::mutex> g(g_roomLock);
        g_asides.push_back(oldName);
        auto it = g_noRoom.find(oldName);
        if (it != g_noRoom.end() && it->second > 0) {
            it->second--;
            errno = ENOSPC;
            return -1;
        }
    }
    return real(oldDir, oldName, newDir, newName, flags);
}

namespace {

// The library's file system for the deletions: a scratch tree of its own,
// declared before any test reaches the library.
std::string g_tree;
class TreeEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        char t[] = "/tmp/pr-exec-tree-XXXXXX";
        ASSERT_NE(::mkdtemp(t), nullptr);
        char real[PATH_MAX];
        ASSERT_NE(::realpath(t, real), nullptr);
        g_tree = real;
        ::mkdir((g_tree + "/fs").c_str(), 0755);
        std::ofstream(g_tree + "/config") << "fs fs1 " << g_tree << "/fs\n";
        ::setenv("TARQ_CONFIG", (g_tree + "/config").c_str(), 1);
        ::unsetenv("TARQ_JOURNAL");
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(g_tree, ec);
    }
};
[[maybe_unused]] const auto* g_treeEnvironment =
    ::testing::AddGlobalTestEnvironment(new TreeEnvironment);

void fill(PDRList& list, int n, const char* prefix) {
    for (int i = 0; i < n; i++) {
        std::string name = prefix + std::to_string(i);
        PDR r;
        r.inode = static_cast<uint32_t>(1000 + i);
        r.generation = 1;
        r.name = name.c_str();
        r.dirPath = "";
        r.action = i % 2 ? PDR_DELETE : PDR_MIGRATE;
        r.ruleIndex = 0;
        r.fromPool = "system";
        r.toPool = r.action == PDR_MIGRATE ? "gold" : "";
        list.append(r, true);
    }
}

// Every answer in the order given.
class Recording : public pdrRequestReport {
  public:
    int report(int previous) override {
        std::lock_guard<std::mutex> g(m);
        answers.push_back(previous);
        return 0;
    }
    std::mutex m;
    std::vector<int> answers;
};

class Counting : public pdrRequestReport {
  public:
    int report(int previous) override {
        std::lock_guard<std::mutex> g(m);
        counts[previous + 1]++;
        return stopAt >= 0 && ++calls > stopAt ? EPIPE : 0;
    }
    std::mutex m;
    int counts[3] = {0, 0, 0};  // E, G, A
    int stopAt = -1;
    int calls = 0;
};

TEST(Executors, EveryRecordOnceAcrossThreads) {
    const struct { int threads, records; } cases[] = {{3, 10}, {1, 0}, {4, 1}, {8, 200}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.threads) + " threads, " + std::to_string(c.records));
        prShared.reportFlags = REPORT_SUMMARY | REPORT_ACTIONS;
        PDRList list;
        fill(list, c.records, "f");
        PDRReaderVM reader(&list);
        ChosenSource source(&reader);
        Counting report;
        pdrExecuteMulti group(c.threads, "/start", &source, nullptr, false, &report, false);
        testing::internal::CaptureStdout();
        group.start();
        group.join();
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(group.total(), static_cast<uint64_t>(c.records));
        EXPECT_EQ(source.getStatus(), PDR_END);
        EXPECT_EQ(reader.failures(), 0u);
        // One display line per record, each file once.
        std::set<std::string> seen;
        size_t lines = 0;
        for (size_t at = 0; (at = out.find("/start/f", at)) != std::string::npos; lines++) {
            size_t end = out.find_first_of(" \n", at);
            seen.insert(out.substr(at, end - at));
            at = end;
        }
        EXPECT_EQ(lines, static_cast<size_t>(c.records));
        EXPECT_EQ(seen.size(), static_cast<size_t>(c.records));
        EXPECT_EQ(report.counts[1], c.threads) << "one G per thread";
        EXPECT_EQ(report.counts[2], c.records);
        // A late consumer gets the end without a read.
        ChosenRecord rec;
        EXPECT_EQ(nextChosenRecord(&source, rec), PDR_END);
    }
}

TEST(Executors, FailedActionsAreCountedAndReported) {
    prShared.reportFlags = REPORT_SUMMARY;
    prShared.debugFlags = 0;
    char dir[] = "/tmp/pr-exec-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    PDRList list;
    fill(list, 12, "missing");
    PDRReaderVM reader(&list);
    ChosenSource source(&reader);
    Counting report;
    pdrExecuteMulti group(3, dir, &source, nullptr, false, &report, true);
    group.start();
    group.join();
    ::rmdir(dir);
    EXPECT_EQ(group.total(), 12u);
    EXPECT_EQ(reader.failures(), 12u) << "files that vanished count as failures";
    EXPECT_EQ(report.counts[0], 12) << "each failure answered with E";
}

TEST(Executors, AGoneMasterEndsTheThreadsQuietly) {
    PDRList list;
    fill(list, 50, "f");
    PDRReaderVM reader(&list);
    ChosenSource source(&reader);
    Counting report;
    report.stopAt = 5;
    prShared.reportFlags = 0;
    pdrExecuteMulti group(2, "/start", &source, nullptr, false, &report, false);
    testing::internal::CaptureStderr();
    group.start();
    group.join();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_LE(group.total(), 5u);
    EXPECT_EQ(source.getStatus(), 0) << "the rest of the list stays unread";
}

// Appends the deletion of g_tree/fs/dir/name as the scan saw it.
void appendDeletion(PDRList& list, const char* dir, const char* name) {
    std::string full = g_tree + "/fs/" + dir + "/" + name;
    struct stat st;
    ASSERT_EQ(::lstat(full.c_str(), &st), 0);
    tarq_fssnap_handle_t* h = tarq_get_fssnaphandle_by_path(full.c_str());
    ASSERT_NE(h, nullptr);
    tarq_iscan_t* scan = tarq_open_inodescan(h, nullptr, nullptr);
    const tarq_iattr_t* ia = nullptr;
    uint32_t ino = static_cast<uint32_t>(st.st_ino);
    ASSERT_EQ(tarq_seek_inode(scan, ino), 0);
    ASSERT_EQ(tarq_next_inode(scan, ino + 1, &ia), 0);
    ASSERT_NE(ia, nullptr);
    PDR r;
    r.inode = ino;
    r.generation = ia->ia_gen;
    r.dirPath = dir;
    r.name = name;
    r.action = PDR_DELETE;
    r.fromPool = "system";
    list.append(r, true);
    tarq_close_inodescan(scan);
    tarq_free_fssnaphandle(h);
}

// A deletion whose set-aside finds no room (a full directory block) is put
// off until the chosen source is empty and every executor's first pass is
// over, while the other deletions free room, and is then tried again in
// full; a helper answers that record only
// after the retry. One that still finds no room is reported and counted.
TEST(Executors, ASetAsideWithoutRoomIsTriedAgainAtTheEnd) {
    prShared.reportFlags = REPORT_SUMMARY | REPORT_ACTIONS;
    prShared.debugFlags = 0;
    const std::string dir = g_tree + "/fs/full";
    std::filesystem::remove_all(dir);
    ::mkdir(dir.c_str(), 0755);
    const char* names[] = {"late", "b", "c", "never"};
    for (const char* n : names) std::ofstream(dir + "/" + n) << n << "\n";
    PDRList list;
    for (const char* n : names) appendDeletion(list, "full", n);
    {
        std::lock_guard<std::mutex> g(g_roomLock);
        // late finds no room under any of the 8 names of its first try.
        g_noRoom = {{"late", 8}, {"never", 100}};
        g_asides.clear();
    }
    g_noDirRoom = true;
    PDRReaderVM reader(&list);
    ChosenSource source(&reader);
    Recording report;
    const std::string fsPath = g_tree + "/fs";
    pdrExecuteMulti group(1, fsPath.c_str(), &source, nullptr, false, &report, true);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    group.start();
    group.join();
    std::string err = testing::internal::GetCapturedStderr();
    std::string out = testing::internal::GetCapturedStdout();
    g_noDirRoom = false;
    {
        std::lock_guard<std::mutex> g(g_roomLock);
        g_noRoom.clear();
        // A name without room is passed over for the next, 8 at most: late
        // finds room at its retry only, never not at all.
        std::vector<std::string> tries(8, "late");
        tries.insert(tries.end(), {"b", "c"});
        tries.insert(tries.end(), 8, "never");
        tries.push_back("late");
        tries.insert(tries.end(), 8, "never");
        EXPECT_EQ(g_asides, tries) << "each put off tried again in full once the source is empty";
    }
    EXPECT_EQ(out, "DELETED " + dir + "/b\nDELETED " + dir + "/c\nDELETED " + dir + "/late\n");
    EXPECT_EQ(err, "Error deleting " + dir +
                       "/never: no room was left on the file system to set it aside (" +
                       strerror(ENOSPC) + "); not deleted\n");
    // G before the first record, G again for each record put off (no
    // answer yet), A for b and c, then the answers of the retries.
    EXPECT_EQ(report.answers, (std::vector<int>{0, 0, 1, 1, 0, 1, -1}));
    EXPECT_EQ(group.total(), 4u);
    EXPECT_EQ(reader.failures(), 1u);
    struct stat st;
    for (const char* n : {"late", "b", "c"})
        EXPECT_NE(::lstat((dir + "/" + n).c_str(), &st), 0) << n;
    EXPECT_EQ(::lstat((dir + "/never").c_str(), &st), 0);
    std::filesystem::remove_all(dir);
}

// Two executors: the first one's deletion finds no room and its source is
// then empty, while the other one is still deleting the file whose room it
// needs. The put-off deletion is tried again only once the other executor
// has finished its first pass too, and then finds the room.
TEST(Executors, APutOffDeletionWaitsForEveryExecutorsFirstPass) {
    prShared.reportFlags = REPORT_SUMMARY | REPORT_ACTIONS | REPORT_VANISHED;
    prShared.debugFlags = 0;
    const std::string dir = g_tree + "/fs/two";
    std::filesystem::remove_all(dir);
    ::mkdir(dir.c_str(), 0755);
    for (const char* n : {"small", "big"}) std::ofstream(dir + "/" + n) << n << "\n";
    PDRList list;
    appendDeletion(list, "two", "small");
    appendDeletion(list, "two", "big");
    PDRReaderVM reader(&list);
    ChosenSource source(&reader);

    std::mutex m;
    std::condition_variable changed;
    bool bigStarted = false, room = false, smallRetried = false;
    int smallTriesWithoutRoom = 0;
    const auto patience = std::chrono::seconds(5);
    g_noRoomHook = [&](const std::string& name) {
        std::unique_lock<std::mutex> g(m);
        if (name == "big") {
            // Held until the other executor's source is empty and it has
            // tried again (or, when it waits for this one, for a second).
            bigStarted = true;
            changed.notify_all();
            // The source's end is not told here: looked at every 10 ms.
            for (auto until = std::chrono::steady_clock::now() + patience;
                 source.getStatus() == 0 && std::chrono::steady_clock::now() < until;)
                changed.wait_for(g, std::chrono::milliseconds(10));
            changed.wait_for(g, std::chrono::seconds(1), [&] { return smallRetried; });
            room = true;  // the big file's blocks are freed
            return false;
        }
        if (name != "small" || room) return false;
        // The first executor holds small until the other one has taken big.
        changed.wait_for(g, patience, [&] { return bigStarted; });
        // A try once the source is empty is the retry.
        if (source.getStatus() != 0) {
            smallRetried = true;
            smallTriesWithoutRoom++;
        }
        changed.notify_all();
        return true;
    };
    const std::string fsPath = g_tree + "/fs";
    pdrExecuteMulti group(2, fsPath.c_str(), &source, nullptr, false, nullptr, true);
    g_noDirRoom = true;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    group.start();
    group.join();
    std::string err = testing::internal::GetCapturedStderr();
    std::string out = testing::internal::GetCapturedStdout();
    g_noDirRoom = false;
    g_noRoomHook = nullptr;
    EXPECT_EQ(err, "");
    EXPECT_EQ(smallTriesWithoutRoom, 0) << "no retry before the other executor's first pass ended";
    EXPECT_NE(out.find("DELETED " + dir + "/small\n"), std::string::npos) << out;
    EXPECT_NE(out.find("DELETED " + dir + "/big\n"), std::string::npos) << out;
    EXPECT_EQ(reader.failures(), 0u);
    EXPECT_EQ(std::filesystem::is_empty(dir), true);
    std::filesystem::remove_all(dir);
}

}  // namespace
