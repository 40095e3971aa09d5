// Every walker of a one-pass walk evaluates the policy at once, all of them
// with one compiled policy, each in a run and frame of its own, through the
// real SQL engine. Whatever the
// number of walkers, a run gives the same decision records, the same
// decision lines and error reports, the same rule hits and the same pool
// map; CURRENT_TIMESTAMP is the run's one instant in every walker.
#include <gtest/gtest.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "WalkTree.h"
#include "foundation/fcDate.h"
#include "foundation/fcTimestamp.h"
#include "policyrun/DirWalk.h"
#include "policyrun/MigPolicyMTDR.h"
#include "policyrun/PDRMemory.h"
#include "policyrun/SharedSettings.h"
#include "policyrun/pcStashMap.h"
#include "processorMask.h"

using namespace walktest;

namespace {
testing::Environment* const fsEnv = testing::AddGlobalTestEnvironment(new FsEnvironment);

// inode, name, action, rule, weight, KB, FROM pool, TO pool, codes.
using Decision = std::tuple<uint32_t, std::string, int32_t, int32_t, double, uint64_t, std::string,
                            std::string, int32_t, int32_t, std::string>;

struct RunResult {
    std::multiset<Decision> decisions;
    std::vector<std::string> lines;  // sorted
    std::vector<uint32_t> hits;
    std::vector<std::string> pools;
    // The evaluation states the visitor made, and of them those that
    // evaluated (with a run and frame).
    int states = 0;
    int runs = 0;
};

// The evaluation instant: 40 days after the files were made.
const std::time_t kEvaluationTime = time(nullptr) + 40 * 86400;

// 16 directories of numbered and lettered files of several sizes; the
// files of d3 lie in storage pool 1, which the pool map does not know.
std::string makeTree() {
    std::string start = fsRoot() + "/walkers";
    for (int d = 0; d < 16; d++) {
        std::string dir = start + "/d" + std::to_string(d);
        std::filesystem::create_directories(dir + "/e");
        for (int i = 1; i <= 60; i++) {
            std::string text(static_cast<size_t>((i * 97 + d * 31) % 3000), 'x');
            writeFile(dir + "/" + std::to_string(i), text);
            writeFile(dir + "/e/n" + std::to_string(i), text);
            if (d == 3) {
                const char pool1[] = "pool=1";
                EXPECT_EQ(setxattr((dir + "/" + std::to_string(i)).c_str(), "user.tarq", pool1,
                                   sizeof pool1 - 1, 0),
                          0);
            }
        }
    }
    return start;
}

// The one-pass walk over start; with a name list, the inode scan of it.
RunResult runWalk(const std::string& start, const std::string& policy, int walkers,
                  Inode2NameDBReader* names = nullptr) {
    Settings s(walkers, reportFlagsForLevel(6));
    PoolMap pools;
    pools[fcString("system")] = PoolStats{100000, 60000, true};
    pools[fcString("data")] = PoolStats{200000, 1000, true};
    PDRList list;
    PDRWriterVM writer(&list, true);
    RunResult run;
    std::string out = captureStdout([&] {
        MigPolicyMTDR v(fcString(start.c_str()), policy.c_str(), kEvaluationTime, &pools, false,
                        false, reportFlagsForLevel(6), &writer);
        ASSERT_EQ(v.init(), 0);
        if (names != nullptr)
            ASSERT_EQ(inodeScan(start.c_str(), names, &v), 0);
        else
            ASSERT_EQ(dirInodeWalk(&v), 0);
        ASSERT_EQ(v.finish(), 0);
        run.states = v.statesMade();
        run.runs = v.runsMade();
        for (int i = 0; i < v.ruleCount(); i++) run.hits.push_back(v.ruleStats()[i].hits);
    });
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        if (line.find('\t') != std::string::npos) run.lines.push_back(line);
    }
    std::sort(run.lines.begin(), run.lines.end());
    for (size_t i = 0; i < list.size(); i++) {
        const PDR& r = list[i];
        run.decisions.insert({r.inode, r.name, r.action, r.ruleIndex, r.weight, r.kb, r.fromPool,
                              r.toPool, r.dataCode, r.metaCode, r.dirPath ? r.dirPath : ""});
    }
    for (const auto& p : pools) run.pools.push_back(p.first.text());
    return run;
}

std::string writePolicy() {
    std::string policy = fsRoot() + "/walkers.pol";
    // EXCLUDE; MIGRATE with a WEIGHT from the file's size and an age from
    // the evaluation instant; DELETE weighted by the instant itself; and a
    // last rule that fails for every lettered name.
    std::ofstream(policy)
        << "RULE 'x' EXCLUDE WHERE NAME LIKE '%5'\n"
           "RULE 'm' MIGRATE FROM POOL 'system' THRESHOLD(50,40) WEIGHT(FILE_SIZE * 2)\n"
           "  TO POOL 'data' REPLICATE(2)\n"
           "  WHERE FILE_SIZE > 1500 AND (DAYS(CURRENT_TIMESTAMP) - DAYS(ACCESS_TIME)) > 30\n"
           "RULE 'd' DELETE WEIGHT(DAYS(CURRENT_TIMESTAMP)) WHERE NAME LIKE '%7'\n"
           "RULE 'f' DELETE WHERE INTEGER(NAME) > 30\n";
    return policy;
}
}  // namespace

TEST(MigPolicyWalkers, EveryWalkerCountGivesTheSameRun) {
    std::string start = makeTree();
    std::string policy = writePolicy();

    const RunResult one = runWalk(start, policy, 1);
    ASSERT_EQ(one.hits.size(), 4u);
    for (uint32_t h : one.hits) EXPECT_GT(h, 0u);
    // An EXCLUDE match writes no record.
    EXPECT_EQ(one.hits[1] + one.hits[2] + one.hits[3], one.decisions.size());
    // Pool 1 of d3 was added to the map, and its files match no rule.
    EXPECT_EQ(one.pools, (std::vector<std::string>{"1", "data", "system"}));
    for (const Decision& d : one.decisions) EXPECT_EQ(std::get<6>(d), "system");
    // Every DELETE by 'd' weighs the day number of the one instant.
    fcTimestamp instant(kEvaluationTime);
    const double day = ucDayOfEpoch(instant.date());
    size_t byD = 0;
    for (const Decision& d : one.decisions) {
        if (std::get<3>(d) != 2) continue;
        byD++;
        EXPECT_EQ(std::get<4>(d), day);
    }
    EXPECT_EQ(byD, one.hits[2]);
    size_t failing = static_cast<size_t>(std::count_if(
        one.lines.begin(), one.lines.end(),
        [](const std::string& l) { return l.find("SQLERR: rule 'f' (3)") != std::string::npos; }));
    EXPECT_GT(failing, 0u);

    for (int walkers : {8, 24}) {
        for (int round = 0; round < 3; round++) {
            const RunResult many = runWalk(start, policy, walkers);
            EXPECT_EQ(many.decisions, one.decisions) << walkers << " walkers, round " << round;
            EXPECT_EQ(many.lines, one.lines) << walkers << " walkers, round " << round;
            EXPECT_EQ(many.hits, one.hits) << walkers << " walkers, round " << round;
            EXPECT_EQ(many.pools, one.pools) << walkers << " walkers, round " << round;
        }
    }
}

// However many walkers -m asks for, evaluation state (a run and frame, rule
// hits, failure records) is made only for the threads that evaluate: in
// the one-pass walk one per processor the process may run on; in the
// inode scan those and the calling thread, or the calling thread alone
// for a policy that must be evaluated in the list's order (an unseeded
// RAND). The runs are the same as with one walker, and a visitor that
// walks and then scans keeps what it counted in the walk.
TEST(MigPolicyWalkers, EvaluationStateOnlyForTheThreadsThatEvaluate) {
    std::string start = makeTree();
    const std::string ordered = fsRoot() + "/ordered.pol";
    std::ofstream(ordered)
        << "RULE 'r' DELETE WEIGHT(RAND()) WHERE RAND() < 2 AND NAME LIKE '%3'\n";
    pcStashWriterMap stash(true);
    {
        Settings s(4, 0);
        StowNamesMTDR collector(fcString(start.c_str()), &stash);
        ASSERT_EQ(dirInodeWalk(&collector), 0);
        stash.sort();
    }
    cpu_set_t all;
    CPU_ZERO(&all);
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    struct Row {
        const char* name;
        std::string policy;
        bool scan;
        int scanCaller;  // evaluating threads beside one per processor
        int alone;       // or all of them, whatever the processors
    };
    const Row rows[] = {
        {"one-pass walk", writePolicy(), false, 0, 0},
        {"inode scan", writePolicy(), true, 1, 0},
        {"one-pass walk, unseeded RAND", ordered, false, 0, 0},
        {"inode scan, unseeded RAND", ordered, true, 0, 1},
    };
    for (const Row& row : rows) {
        pcStashReaderMap onceNames(&stash);
        const RunResult once = runWalk(start, row.policy, 1, row.scan ? &onceNames : nullptr);
        EXPECT_EQ(once.states, 1) << row.name;
        EXPECT_EQ(once.runs, 1) << row.name;
        ASSERT_FALSE(once.decisions.empty()) << row.name;
        for (int processors : {1, 2}) {
            if (processors > CPU_COUNT(&all)) continue;
            ProcessorMask mask(processors);
            ASSERT_TRUE(mask.set());
            for (int walkers : {processors + 1, 64}) {
                const std::string what = std::string(row.name) + ", " + std::to_string(walkers) +
                                         " walkers on " + std::to_string(processors) +
                                         " processors";
                pcStashReaderMap names(&stash);
                const RunResult many =
                    runWalk(start, row.policy, walkers, row.scan ? &names : nullptr);
                EXPECT_LE(many.states, row.alone > 0 ? row.alone : processors + row.scanCaller)
                    << what;
                EXPECT_GE(many.runs, 1) << what;
                EXPECT_LE(many.runs, many.states) << what;
                if (row.policy == ordered) continue;  // RAND draws differ by order
                EXPECT_EQ(many.decisions, once.decisions) << what;
                EXPECT_EQ(many.hits, once.hits) << what;
            }
        }
    }

    // One visitor walks with fewer evaluators than it then scans with.
    const int processors = CPU_COUNT(&all) >= 2 ? 2 : 1;
    ProcessorMask mask(processors);
    ASSERT_TRUE(mask.set());
    const std::string policy = writePolicy();
    pcStashReaderMap onceNames(&stash);
    const RunResult walked = runWalk(start, policy, 1);
    const RunResult scanned = runWalk(start, policy, 1, &onceNames);
    Settings s(64, 0);
    PoolMap pools;
    pools[fcString("system")] = PoolStats{100000, 60000, true};
    pools[fcString("data")] = PoolStats{200000, 1000, true};
    PDRList list;
    PDRWriterVM writer(&list, true);
    MigPolicyMTDR v(fcString(start.c_str()), policy.c_str(), kEvaluationTime, &pools, false, false,
                    0, &writer);
    ASSERT_EQ(v.init(), 0);
    ASSERT_EQ(dirInodeWalk(&v), 0);
    EXPECT_EQ(v.statesMade(), processors);
    pcStashReaderMap names(&stash);
    ASSERT_EQ(inodeScan(start.c_str(), &names, &v), 0);
    EXPECT_EQ(v.statesMade(), processors + 1);
    ASSERT_EQ(v.finish(), 0);
    EXPECT_EQ(list.size(), walked.decisions.size() + scanned.decisions.size());
    for (int i = 0; i < v.ruleCount(); i++)
        EXPECT_EQ(v.ruleStats()[i].hits,
                  walked.hits[static_cast<size_t>(i)] + scanned.hits[static_cast<size_t>(i)])
            << "rule " << i;
}
