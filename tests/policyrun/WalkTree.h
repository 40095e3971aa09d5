// Directory trees for the walk tests, under one file system that libtarq
// knows from a configuration written before its first use, and a visitor
// that records what it is handed.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "policyrun/MTDR.h"
#include "policyrun/SharedSettings.h"

namespace walktest {

// Below the root: files that the scan reads with a changed generation.
inline const char* const kGenerationChanged[] = {"kept/d0/f200", "kept/d1/f57", "kept/d2/f311",
                                                 "kept/d3/f120"};

// Directories late/0/big, late/1/big, ... below the root fail to be read
// further once, after 45 entries.
constexpr int kFailingLate = 12;

// The root of the test file system; faults are injected below faulty/.
inline std::string& fsRoot() {
    static std::string root;
    return root;
}

class FsEnvironment : public testing::Environment {
  public:
    void SetUp() override {
        char name[] = "/tmp/prwalk-XXXXXX";
        fsRoot() = mkdtemp(name);
        std::string cfg = fsRoot() + ".cfg";
        std::ofstream out(cfg);
        out << "fs walktest " << fsRoot() << "\n"
            << "fault iopen " << fsRoot() << "/faulty/gone ENOENT\n"
            << "fault ireaddir " << fsRoot() << "/faulty/broken EIO\n";
        // Directories that fail once, after 45 entries read.
        for (int k = 0; k < kFailingLate; k++)
            out << "fault ireaddir " << fsRoot() << "/late/" << k << "/big EIO after=45 count=1\n";
        // Files whose inode the scan finds with another generation than
        // the walk's, as after the inode was reused.
        for (const char* file : kGenerationChanged)
            out << "fault next " << fsRoot() << "/" << file << " generation\n";
        out.close();
        setenv("TARQ_CONFIG", cfg.c_str(), 1);
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(fsRoot(), ec);
        std::filesystem::remove(fsRoot() + ".cfg", ec);
    }
};

inline void writeFile(const std::string& path, const std::string& text = "x") {
    std::ofstream(path) << text;
}

// A random tree of about `dirs` directories below path, with files whose
// names hold blanks and newlines, a symbolic link and a FIFO.
inline void makeRandomTree(const std::string& path, int dirs, unsigned seed) {
    std::mt19937 gen(seed);
    std::vector<std::string> all = {path};
    std::filesystem::create_directories(path);
    for (int i = 0; i < dirs; i++) {
        const std::string& parent = all[gen() % all.size()];
        std::string d = parent + "/d" + std::to_string(i) + (i % 7 == 0 ? " blank" : "");
        std::filesystem::create_directory(d);
        all.push_back(d);
    }
    int n = 0;
    for (const std::string& d : all) {
        int files = static_cast<int>(gen() % 4);
        for (int k = 0; k < files; k++) {
            std::string name = "f" + std::to_string(n++);
            if (n % 5 == 0) name += " with blank";
            if (n % 11 == 0) name += "\nnewline";
            writeFile(d + "/" + name);
        }
    }
    symlink("d0", (path + "/link").c_str());
    mkfifo((path + "/fifo").c_str(), 0600);
}

struct Entry {
    std::string path;  // below the starting directory
    uint16_t type;
    bool operator<(const Entry& o) const { return path != o.path ? path < o.path : type < o.type; }
    bool operator==(const Entry& o) const { return path == o.path && type == o.type; }
};

// Every entry below path, as the walk should hand them over.
inline std::multiset<Entry> expectedEntries(const std::string& path) {
    std::multiset<Entry> out;
    for (auto it = std::filesystem::recursive_directory_iterator(path);
         it != std::filesystem::recursive_directory_iterator(); ++it) {
        std::string rel = it->path().string().substr(path.size() + 1);
        auto st = it->symlink_status().type();
        uint16_t type = st == std::filesystem::file_type::directory ? 4
                        : st == std::filesystem::file_type::regular ? 8
                        : st == std::filesystem::file_type::symlink ? 10
                        : st == std::filesystem::file_type::fifo    ? 1
                                                                    : 0;
        out.insert({rel, type});
    }
    return out;
}

// Records every entry it is handed.
class RecordingMTDR : public SimpleMTDR {
  public:
    explicit RecordingMTDR(const std::string& start) : SimpleMTDR(fcString(start.c_str())) {}
    int put(uint32_t inode, uint32_t generation, uint16_t type, const char* name, uint32_t dirInode,
            uint32_t, const char* dirPath, WalkerContext* ctx) override {
        countEntry(type);
        std::string p = (dirPath == nullptr || *dirPath == '\0')
                            ? std::string(name)
                            : std::string(dirPath) + "/" + name;
        std::lock_guard<std::mutex> g(lock);
        seen.insert({p, type});
        inodes[p] = inode;
        generations[p] = generation;
        dirInodes[p] = dirInode;
        walkers.insert(ctx->number);
        return 0;
    }
    std::mutex lock;
    std::multiset<Entry> seen;
    std::map<std::string, uint32_t> inodes, generations, dirInodes;
    std::set<int> walkers;
};

// Sets the walker count and report flags for one test, restoring the
// previous settings afterwards.
struct Settings {
    Settings(int threads, unsigned report) : saved(prShared) {
        prShared.threadCount = threads;
        prShared.reportFlags = report;
    }
    ~Settings() { prShared = saved; }
    SharedSettings saved;
};

// Runs body with standard output going to a string.
inline std::string captureStdout(const std::function<void()>& body) {
    fflush(stdout);
    char name[] = "/tmp/prwalk-out-XXXXXX";
    int fd = mkstemp(name);
    int saved = dup(1);
    dup2(fd, 1);
    body();
    fflush(stdout);
    dup2(saved, 1);
    close(saved);
    close(fd);
    std::ifstream in(name);
    std::stringstream text;
    text << in.rdbuf();
    unlink(name);
    return text.str();
}

}  // namespace walktest
