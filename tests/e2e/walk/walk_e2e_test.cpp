// policyrun's walk and listing modes end to end: the built program over
// generated trees through libtarq.so, compared with find's view of the
// same trees.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void writeFile(const std::string& path, const std::string& text = "x") {
    std::ofstream(path, std::ios::binary) << text;
}

struct Proc {
    pid_t pid = -1;
    int in = -1;  // write end of standard input, when piped
    std::string out, err;
};

// Starts policyrun with args; standard output and error go to files, and
// standard input comes from a pipe (pipeIn) or /dev/null.
Proc spawnPolicyrun(const std::vector<std::string>& args,
                    const std::map<std::string, std::string>& env, const std::string& dir,
                    bool pipeIn) {
    Proc p;
    static int serial = 0;
    p.out = dir + "/out." + std::to_string(++serial);
    p.err = dir + "/err." + std::to_string(serial);
    std::vector<std::string> envs;
    for (char** e = environ; *e != nullptr; e++) {
        std::string s = *e;
        std::string key = s.substr(0, s.find('='));
        if (env.count(key) == 0 && key.rfind("QV_", 0) != 0 && key != "TARQ_CONFIG" &&
            key != "TARQ_JOURNAL")
            envs.push_back(s);
    }
    for (const auto& [k, v] : env) envs.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (std::string& s : envs) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string prog = std::string(TARQ_BIN_DIR) + "/policyrun";
    std::vector<std::string> argsCopy = {prog};
    argsCopy.insert(argsCopy.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& s : argsCopy) argv.push_back(s.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    int pipeFd[2] = {-1, -1};
    if (pipeIn) {
        EXPECT_EQ(pipe(pipeFd), 0);
        posix_spawn_file_actions_adddup2(&fa, pipeFd[0], 0);
        posix_spawn_file_actions_addclose(&fa, pipeFd[1]);
    } else {
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    }
    posix_spawn_file_actions_addopen(&fa, 1, p.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&fa, 2, p.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int rc = posix_spawn(&p.pid, prog.c_str(), &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    EXPECT_EQ(rc, 0) << strerror(rc);
    if (pipeIn) {
        close(pipeFd[0]);
        p.in = pipeFd[1];
    }
    return p;
}

// The exit status, or 128 + the signal; 124 (after a kill) on a time-out.
int waitFor(Proc& p, int seconds = 120) {
    if (p.in >= 0) {
        close(p.in);
        p.in = -1;
    }
    for (int i = 0; i < seconds * 100; i++) {
        int st = 0;
        pid_t r = waitpid(p.pid, &st, WNOHANG);
        if (r == p.pid) return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(p.pid, SIGKILL);
    waitpid(p.pid, nullptr, 0);
    ADD_FAILURE() << "policyrun did not end in time";
    return 124;
}

// Waits until the run's standard error shows `count` pause prompts.
bool waitForPauses(const Proc& p, int count) {
    for (int i = 0; i < 3000; i++) {
        std::string err = readFile(p.err);
        int n = 0;
        for (size_t pos = 0; (pos = err.find("?? ", pos)) != std::string::npos; pos += 3) n++;
        if (n >= count) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

struct FindEntry {
    std::string path;  // below the start
    uint32_t inode;
    int type;
    long long size, blocks;
    int uid, gid;
    long long mtime, atime;
};

int typeCode(char y) {
    switch (y) {
        case 'f':
            return 8;
        case 'd':
            return 4;
        case 'l':
            return 10;
        case 'p':
            return 1;
        case 's':
            return 12;
        case 'c':
            return 2;
        case 'b':
            return 6;
        default:
            return 0;
    }
}

// find's view of everything below start.
std::vector<FindEntry> findEntries(const std::string& start) {
    std::string cmd = "find '" + start +
                      "' -mindepth 1 -printf '%P\\0%i\\0%y\\0%s\\0%b\\0%U\\0%G\\0%T@\\0%A@\\0'";
    FILE* f = popen(cmd.c_str(), "r");
    std::string all;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) all.append(buf, n);
    EXPECT_EQ(pclose(f), 0);
    std::vector<std::string> fields;
    for (size_t pos = 0; pos < all.size();) {
        size_t end = all.find('\0', pos);
        fields.push_back(all.substr(pos, end - pos));
        pos = end + 1;
    }
    std::vector<FindEntry> out;
    for (size_t i = 0; i + 9 <= fields.size(); i += 9) {
        FindEntry e;
        e.path = fields[i];
        e.inode = static_cast<uint32_t>(std::stoull(fields[i + 1]));
        e.type = typeCode(fields[i + 2][0]);
        e.size = std::stoll(fields[i + 3]);
        e.blocks = std::stoll(fields[i + 4]);
        e.uid = std::stoi(fields[i + 5]);
        e.gid = std::stoi(fields[i + 6]);
        // The whole seconds are the integer part of %T@ and %A@.
        e.mtime = std::stoll(fields[i + 7].substr(0, fields[i + 7].find('.')));
        e.atime = std::stoll(fields[i + 8].substr(0, fields[i + 8].find('.')));
        out.push_back(e);
    }
    return out;
}

// "path\tINODE.GEN TYPE\n" lines of the name listing (names may hold
// newlines and blanks, never tabs here).
std::multiset<std::string> parseNames(const std::string& out, const std::string& strip) {
    std::multiset<std::string> got;
    size_t pos = 0;
    while (pos < out.size()) {
        size_t tab = out.find('\t', pos);
        if (tab == std::string::npos) {
            ADD_FAILURE() << "trailing text: " << out.substr(pos, 80);
            break;
        }
        size_t nl = out.find('\n', tab);
        std::string tail = out.substr(tab + 1, nl - tab - 1);
        unsigned ino = 0, gen = 0;
        int type = 0;
        if (sscanf(tail.c_str(), "%x.%x %d", &ino, &gen, &type) != 3)
            ADD_FAILURE() << "bad line tail: " << tail;
        std::string path = out.substr(pos, tab - pos);
        if (!strip.empty()) {
            EXPECT_EQ(path.substr(0, strip.size()), strip);
            path = path.substr(strip.size());
        }
        char key[64];
        snprintf(key, sizeof key, "\t%x %d", ino, type);
        got.insert(path + key);
        pos = nl + 1;
    }
    return got;
}

// Two-pass lists what the name list holds: regular files from the inode
// list, every entry but directories from the name stash.
enum class Listed { All, Files, NonDirs };

bool listed(const FindEntry& e, Listed which) {
    return which == Listed::All || (which == Listed::Files && e.type == 8) ||
           (which == Listed::NonDirs && e.type != 4);
}

std::multiset<std::string> expectNames(const std::vector<FindEntry>& entries, Listed which) {
    std::multiset<std::string> want;
    for (const FindEntry& e : entries) {
        if (!listed(e, which)) continue;
        char key[64];
        snprintf(key, sizeof key, "\t%x %d", e.inode, e.type);
        want.insert(e.path + key);
    }
    return want;
}

std::string utc(long long t) {
    time_t tt = static_cast<time_t>(t);
    struct tm tmv;
    gmtime_r(&tt, &tmv);
    char buf[64];
    strftime(buf, sizeof buf, "%Y-%m-%d@%H:%M:%S", &tmv);
    return buf;
}

// Attribute listing lines, "path\tATTRIBUTES\n"; a directory's access time
// is masked (reading the tree may change it).
std::multiset<std::string> parseAttrs(const std::string& out, const std::string& strip,
                                      const std::set<std::string>& dirs) {
    std::multiset<std::string> got;
    size_t pos = 0;
    while (pos < out.size()) {
        size_t tab = out.find('\t', pos);
        if (tab == std::string::npos) {
            ADD_FAILURE() << "trailing text: " << out.substr(pos, 80);
            break;
        }
        size_t nl = out.find('\n', tab);
        std::string path = out.substr(pos, tab - pos);
        if (!strip.empty()) path = path.substr(std::min(strip.size(), path.size()));
        std::istringstream words(out.substr(tab + 1, nl - tab - 1));
        std::vector<std::string> w;
        for (std::string x; words >> x;) w.push_back(x);
        if (w.size() == 8 && dirs.count(path) != 0) w[5] = "-";
        std::string text = path + "\t";
        for (const std::string& x : w) text += x + " ";
        got.insert(text);
        pos = nl + 1;
    }
    return got;
}

std::multiset<std::string> expectAttrs(const std::vector<FindEntry>& entries, Listed which,
                                       const std::map<std::string, std::string>& pools) {
    std::multiset<std::string> want;
    for (const FindEntry& e : entries) {
        if (!listed(e, which)) continue;
        auto p = pools.find(e.path);
        std::string pool = p == pools.end() ? "system" : p->second;
        std::string text = e.path + "\t" + utc(e.mtime) + " " + std::to_string(e.uid) + " " +
                           std::to_string(e.gid) + " " + std::to_string(e.size) + " " + pool + " " +
                           (e.type == 4 ? "-" : utc(e.atime)) + " " +
                           std::to_string((e.blocks + 1) / 2) + " root ";
        want.insert(text);
    }
    return want;
}

class WalkE2E : public testing::Test {
  protected:
    void SetUp() override {
        char name[] = "/tmp/walk-e2e-XXXXXX";
        w_ = mkdtemp(name);
        fs::create_directories(w_ + "/fs");
        fs::create_directories(w_ + "/tmp");
        writeConfig("");
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(w_, ec);
    }
    void writeConfig(const std::string& extra) {
        writeFile(w_ + "/cfg", "fs e2efs " + w_ +
                                   "/fs\npool e2efs 0 system data total=100000 used=1000\n"
                                   "pool e2efs 1 gold data total=50000 used=10000\n" +
                                   extra);
    }
    std::map<std::string, std::string> env() const {
        return {{"TARQ_CONFIG", w_ + "/cfg"},
                {"QV_TMP_DIR", w_ + "/tmp"},
                {"LC_ALL", "C"},
                {"NLSPATH", std::string(TARQ_BIN_DIR) + "/%N"}};
    }
    struct Result {
        int status;
        std::string out, err;
    };
    Result run(const std::vector<std::string>& args) {
        Proc p = spawnPolicyrun(args, env(), w_, false);
        Result r;
        r.status = waitFor(p);
        r.out = readFile(p.out);
        r.err = readFile(p.err);
        return r;
    }
    std::vector<std::string> workFiles() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(w_ + "/tmp"))
            names.push_back(e.path().filename());
        return names;
    }
    std::string w_;
};

void makeRandomTree(const std::string& path, int dirs, unsigned seed,
                    std::map<std::string, std::string>* pools) {
    std::mt19937 gen(seed);
    std::vector<std::string> all = {""};
    fs::create_directories(path);
    for (int i = 0; i < dirs; i++) {
        std::string parent = all[gen() % all.size()];
        std::string d = (parent.empty() ? "" : parent + "/") + "d" + std::to_string(i) +
                        (i % 7 == 0 ? " b" : "");
        fs::create_directory(path + "/" + d);
        all.push_back(d);
    }
    int n = 0;
    for (const std::string& d : all) {
        int files = static_cast<int>(gen() % 5);
        for (int k = 0; k < files; k++) {
            std::string name = "f" + std::to_string(n++);
            if (n % 5 == 0) name += " with blanks";
            if (n % 11 == 0) name += "\nand newline";
            std::string rel = (d.empty() ? "" : d + "/") + name;
            writeFile(path + "/" + rel, std::string(static_cast<size_t>(gen() % 5000), 'x'));
            if (n % 3 == 0) {
                setxattr((path + "/" + rel).c_str(), "user.tarq", "pool=1", 6, 0);
                (*pools)[rel] = "gold";
            }
        }
    }
    symlink("d0 b", (path + "/link").c_str());
    mkfifo((path + "/fifo").c_str(), 0600);
}

}  // namespace

// One-pass and two-pass listings (names and attributes, work files and in
// memory) of three kinds of trees equal find's, for 1, 2, 3 and 24
// walkers, with the count lines exactly.
TEST_F(WalkE2E, ListingsMatchFind) {
    std::map<std::string, std::string> pools;
    std::string chain = w_ + "/fs/chain";
    std::string rel;
    for (int i = 0; i < 60; i++) {
        rel += (rel.empty() ? "" : "/") + std::string("level") + std::to_string(i);
        fs::create_directories(chain + "/" + rel);
        writeFile(chain + "/" + rel + "/file " + std::to_string(i));
    }
    std::string wide = w_ + "/fs/wide";
    fs::create_directories(wide);
    for (int i = 0; i < 3000; i++) writeFile(wide + "/w" + std::to_string(i), "");
    std::string random = w_ + "/fs/random";
    makeRandomTree(random, 150, 42, &pools);

    for (const std::string& start : {chain, wide, random}) {
        std::vector<FindEntry> entries = findEntries(start);
        std::set<std::string> dirs;
        long long files = 0, others = 0;
        for (const FindEntry& e : entries) {
            if (e.type == 4) dirs.insert(e.path);
            if (e.type == 8) files++;
            if (e.type != 4 && e.type != 8) others++;
        }
        std::string dirLine = "Directories scan: " + std::to_string(files) + " files, " +
                              std::to_string(dirs.size() + 1) + " directories, " +
                              std::to_string(others) +
                              " other objects, 0 'skipped' files and/or errors.\n";
        std::string inodeLine =
            "Inodes scan: " + std::to_string(files) + " files, 0 'skipped' files and/or errors.\n";
        struct Mode {
            const char* debug;
            bool attrs, onePass, inMemory;
        } modes[] = {
            {"0x50", false, true, false}, {"0x40", false, false, false},
            {"0x48", false, false, true}, {"0x90", true, true, false},
            {"0x80", true, false, false}, {"0x88", true, false, true},
        };
        for (const char* m : {"1", "2", "3", "24"}) {
            for (const Mode& mode : modes) {
                std::string what = start.substr(w_.size()) + " -m " + m + " -d " + mode.debug;
                Result r = run({start, "-d", mode.debug, "-m", m, "-L", "0"});
                ASSERT_EQ(r.status, 0) << what << "\n" << r.err;
                std::string strip = mode.inMemory ? start + "/" : "";
                Listed filesOnly = mode.onePass    ? Listed::All
                                   : mode.inMemory ? Listed::NonDirs
                                                   : Listed::Files;
                if (mode.attrs) {
                    EXPECT_EQ(parseAttrs(r.out, strip, dirs),
                              expectAttrs(entries, filesOnly, pools))
                        << what;
                } else {
                    EXPECT_EQ(parseNames(r.out, strip), expectNames(entries, filesOnly)) << what;
                }
                EXPECT_EQ(r.err.find("Error"), std::string::npos) << what << "\n" << r.err;

                Result counted = run({start, "-d", mode.debug, "-m", m});
                ASSERT_EQ(counted.status, 0) << what;
                EXPECT_NE(counted.out.find(dirLine), std::string::npos)
                    << what << "\n"
                    << counted.out.substr(0, 600);
                EXPECT_EQ(counted.out.find(inodeLine) != std::string::npos, !mode.onePass) << what;
                if (!mode.onePass) {  // the count of the walk comes before the scan's listing
                    EXPECT_LT(counted.out.find(dirLine), counted.out.find(inodeLine)) << what;
                }
            }
        }
    }
    EXPECT_TRUE(workFiles().empty());
}

// A directory that vanished between its discovery and its reading is
// counted, reported only from -L 2 on, and every other directory is still
// walked, by one walker too.
TEST_F(WalkE2E, VanishedDirectory) {
    std::map<std::string, std::string> pools;
    std::string start = w_ + "/fs/t";
    makeRandomTree(start, 40, 3, &pools);
    fs::create_directories(start + "/vanish/below");
    writeFile(start + "/vanish/gone1");
    writeFile(start + "/vanish/below/gone2");
    writeConfig("fault iopen " + start + "/vanish ENOENT\n");
    std::vector<FindEntry> entries = findEntries(start);
    std::vector<FindEntry> kept;
    for (const FindEntry& e : entries)
        if (e.path.rfind("vanish/", 0) != 0) kept.push_back(e);
    struct stat st;
    ASSERT_EQ(stat((start + "/vanish").c_str(), &st), 0);
    for (const char* m : {"1", "2"}) {
        for (const char* level : {"1", "2"}) {
            Result r = run({start, "-d", "0x40", "-m", m, "-L", level});
            ASSERT_EQ(r.status, 0) << r.err;
            std::string msg = "Error on tarq_iopen([" + start + "/vanish]," +
                              std::to_string(st.st_ino) + "): " + strerror(ENOENT) + "\n";
            if (std::string(level) == "1") {
                EXPECT_EQ(r.err.find("tarq_iopen"), std::string::npos) << r.err;
            } else {
                EXPECT_NE(r.err.find(msg), std::string::npos) << r.err;
            }
            EXPECT_NE(r.out.find("other objects, 1 'skipped' files and/or errors.\n"),
                      std::string::npos)
                << r.out;
            Result quiet = run({start, "-d", "0x40", "-m", m, "-L", "0"});
            EXPECT_EQ(parseNames(quiet.out, ""), expectNames(kept, Listed::Files));
        }
    }
}

// A stale handle anywhere in the walk ends the run with 116 and takes the
// work files along.
TEST_F(WalkE2E, StaleHandleEndsTheRun) {
    std::map<std::string, std::string> pools;
    std::string start = w_ + "/fs/t";
    makeRandomTree(start, 30, 9, &pools);
    fs::create_directories(start + "/stale/below");
    writeConfig("fault ireaddir " + start + "/stale ESTALE\n");
    for (const char* m : {"1", "3"}) {
        Result r = run({start, "-d", "0x40", "-m", m});
        EXPECT_EQ(r.status, 116) << r.err;
        EXPECT_NE(r.err.find("Error on tarq_ireaddir(" + start + "/stale): " + strerror(ESTALE)),
                  std::string::npos)
            << r.err;
        EXPECT_TRUE(workFiles().empty());
    }
    // Also in the inode scan, reading a file's attributes.
    writeFile(start + "/stalefile");
    writeConfig("fault next " + start + "/stalefile ESTALE\n");
    for (const char* debug : {"0x80", "0x90", "0x88"}) {
        Result r = run({start, "-d", debug, "-m", "2"});
        EXPECT_EQ(r.status, 116) << debug << "\n" << r.err;
        EXPECT_NE(r.err.find("Error on tarq_next_inode(["), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("/stalefile],"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(strerror(ESTALE)), std::string::npos) << r.err;
        EXPECT_TRUE(workFiles().empty());
    }
}

// A file deleted, and one replaced, while the run waits before the inode
// scan are skipped: silently at -L 1, reported at -L 2, counted in both.
TEST_F(WalkE2E, FileDeletedOrReplacedBeforeTheInodeScan) {
    std::string start = w_ + "/fs/t";
    fs::create_directories(start + "/sub");
    for (const char* f : {"keep", "sub/deleted", "sub/replaced", "sub/other"})
        writeFile(start + "/" + f);
    for (const char* level : {"1", "2"}) {
        writeFile(start + "/sub/deleted");
        Proc p = spawnPolicyrun({start, "-d", "0x880", "-m", "2", "-L", level}, env(), w_, true);
        for (int pause = 1; pause <= 3; pause++) {
            ASSERT_TRUE(waitForPauses(p, pause)) << readFile(p.err);
            if (pause == 3) {
                ASSERT_EQ(unlink((start + "/sub/deleted").c_str()), 0);
                writeFile(start + "/sub/new");
                ASSERT_EQ(rename((start + "/sub/new").c_str(), (start + "/sub/replaced").c_str()),
                          0);
            }
            ASSERT_EQ(write(p.in, "\n", 1), 1);
        }
        int status = waitFor(p);
        std::string out = readFile(p.out);
        std::string err = readFile(p.err);
        EXPECT_EQ(status, 0) << err;
        EXPECT_NE(out.find("Inodes scan: 4 files, 2 'skipped' files and/or errors.\n"),
                  std::string::npos)
            << out;
        EXPECT_NE(out.find("keep\t"), std::string::npos);
        EXPECT_NE(out.find("sub/other\t"), std::string::npos);
        EXPECT_EQ(out.find("sub/deleted\t"), std::string::npos);
        EXPECT_EQ(out.find("sub/replaced\t"), std::string::npos);
        bool reported = err.find("Error on tarq_next_inode([sub/deleted],") != std::string::npos &&
                        err.find("Error on tarq_next_inode([sub/replaced],") != std::string::npos;
        EXPECT_EQ(reported, std::string(level) == "2") << err;
    }
}

// An interrupt at each pause of a two-pass run ends it with 2 and removes
// every work file, unless -d 0x20 keeps them.
TEST_F(WalkE2E, InterruptAtEachPause) {
    std::map<std::string, std::string> pools;
    std::string start = w_ + "/fs/t";
    makeRandomTree(start, 20, 1, &pools);
    for (bool keep : {false, true}) {
        for (int at = 1; at <= 3; at++) {
            Proc p = spawnPolicyrun({start, "-d", keep ? "0x860" : "0x840"}, env(), w_, true);
            for (int pause = 1; pause < at; pause++) {
                ASSERT_TRUE(waitForPauses(p, pause));
                ASSERT_EQ(write(p.in, "\n", 1), 1);
            }
            ASSERT_TRUE(waitForPauses(p, at)) << readFile(p.err);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            kill(p.pid, SIGINT);
            EXPECT_EQ(waitFor(p), 2) << "pause " << at;
            std::vector<std::string> left = workFiles();
            if (keep) {
                ASSERT_EQ(left.size(), 1u) << "pause " << at;
                EXPECT_EQ(left[0], "policyrun.inodelist." + std::to_string(p.pid));
                fs::remove(w_ + "/tmp/" + left[0]);
            } else {
                EXPECT_TRUE(left.empty())
                    << "pause " << at << ": " << (left.empty() ? "" : left[0]);
            }
        }
    }
}

namespace {
// A text as the journal shows it: blanks, control bytes, "\\" and bytes
// above 0x7e as "\\" and three octal digits.
std::string journalEscaped(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (c > ' ' && c != '\\' && c < 0x7f) {
            out += static_cast<char>(c);
        } else {
            char octal[8];
            snprintf(octal, sizeof octal, "\\%03o", c);
            out += octal;
        }
    }
    return out;
}
}  // namespace

// With a newline as the record terminator, files whose names hold it are
// reported and skipped instead of splitting into forged records; the rest
// is listed as usual.
TEST_F(WalkE2E, RecordTerminatorInANameIsSkipped) {
    std::map<std::string, std::string> pools;
    std::string start = w_ + "/fs/t";
    makeRandomTree(start, 60, 17, &pools);
    writeFile(start + "/forged\n00000001:1:4!evil:0!");
    std::vector<FindEntry> entries = findEntries(start);
    std::vector<FindEntry> kept;
    size_t holding = 0;
    for (const FindEntry& e : entries) {
        if (e.type == 8 && e.path.find('\n') != std::string::npos)
            holding++;
        else
            kept.push_back(e);
    }
    ASSERT_GT(holding, 1u);
    std::map<std::string, std::string> e = env();
    e["QV_SORT_EOR"] = "\n";
    e["QV_SORT_CMD"] = "LC_ALL=C sort";
    for (const char* m : {"1", "3"}) {
        Proc p = spawnPolicyrun({start, "-d", "0x40", "-m", m}, e, w_, false);
        EXPECT_EQ(waitFor(p), 0);
        std::string out = readFile(p.out);
        std::string err = readFile(p.err);
        size_t reports = 0;
        for (size_t pos = 0;
             (pos = err.find("holds the work-file record terminator", pos)) != std::string::npos;
             pos++)
            reports++;
        EXPECT_EQ(reports, holding) << err;
        // Each on one line, naming the file's full path escaped as the
        // journal shows names.
        std::vector<std::string> want;
        for (const FindEntry& f : entries)
            if (f.type == 8 && f.path.find('\n') != std::string::npos)
                want.push_back("Error: file " + journalEscaped(start + "/" + f.path) +
                               " skipped: its name or directory path holds the work-file record "
                               "terminator");
        std::vector<std::string> got;
        std::istringstream lines(err);
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("Error: file ", 0) == 0) got.push_back(line);
        std::sort(want.begin(), want.end());
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, want) << err;
        EXPECT_NE(out.find("other objects, " + std::to_string(holding) +
                           " 'skipped' files and/or errors.\n"),
                  std::string::npos)
            << out;
        EXPECT_EQ(out.find("evil"), std::string::npos);
        size_t from = out.find("errors.\n") + 8;  // after the walk's count line
        size_t to = out.find("Inodes scan:");
        ASSERT_LT(from, to);
        EXPECT_EQ(parseNames(out.substr(from, to - from), ""), expectNames(kept, Listed::Files));
    }
}
