// One compiled policy evaluated by several threads at once, each with an
// evaluation state of its own and records of its own, through the real SQL
// engine: every thread's result for a file (rule, code, weight and error
// text) is what one thread alone gets for it from a package of its own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "policy/pcMigrateRun.h"
#include "policy/pcPolicyMig.h"
#include "sql/sqlValue.h"

namespace {

// The evaluation instant, a fixed one.
constexpr std::time_t kNow = 1767225600;  // 2026-01-01 00:00:00 UTC

// EXCLUDE by name, MIGRATE weighted by size with an age from the instant,
// DELETE weighted by the instant, a CASE over texts, and a rule that fails
// for every lettered name.
const char kPolicy[] =
    "RULE 'x' EXCLUDE WHERE NAME LIKE '%5'\n"
    "RULE 'm' MIGRATE FROM POOL 'system' THRESHOLD(50,40) WEIGHT(FILE_SIZE * 2)\n"
    "  TO POOL 'data' REPLICATE(2)\n"
    "  WHERE FILE_SIZE > 1500 AND (DAYS(CURRENT_TIMESTAMP) - DAYS(ACCESS_TIME)) > 30\n"
    "RULE 'd' DELETE WEIGHT(DAYS(CURRENT_TIMESTAMP)) WHERE NAME LIKE '%7'\n"
    "RULE 'c' DELETE WEIGHT(CASE WHEN UPPER(FILESET_NAME) = 'ROOT' THEN 1 ELSE LENGTH(PATH_NAME)"
    " END)\n"
    "  WHERE PATH_NAME LIKE '/fs/b%' AND USER_ID IN (1, 3, 5) AND GROUP_ID BETWEEN 2 AND 4\n"
    "RULE 'f' DELETE WHERE INTEGER(NAME) > 30\n";

struct File {
    std::string name;
    std::string path;
    std::string fileset;
    std::string pool;
    std::time_t access;
    int64_t size;
    uint32_t user;
    uint32_t group;
};

struct Outcome {
    int32_t rc = 0;
    int32_t rule = -1;
    bool hasWeight = false;
    double weight = 0;
    std::string error;

    bool operator==(const Outcome&) const = default;
};

File fileNumber(int i) {
    File f;
    f.name = i % 11 == 0 ? "file" + std::to_string(i) : std::to_string(i);
    f.path = std::string(i % 2 ? "/fs/b/" : "/fs/a/") + std::to_string(i % 13) + "/" + f.name;
    f.fileset = i % 3 ? "root" : "set" + std::to_string(i % 7);
    f.pool = i % 4 ? "system" : "data";
    f.access = kNow - static_cast<std::time_t>(i % 90) * 86400;
    f.size = (i * 97) % 3000;
    f.user = static_cast<uint32_t>(i % 6);
    f.group = static_cast<uint32_t>(i % 5);
    return f;
}

// One thread alone, in a package of its own.
Outcome alone(pcPolicyMig& package, const File& f) {
    Outcome o;
    sqlValue* weight = nullptr;
    package.clearTexts();
    o.rc = package.evaluateMigrateRules(
        &o.rule, kNow, f.name.c_str(), f.path.c_str(), f.fileset.c_str(), f.pool.c_str(), 0,
        f.access, f.access, f.size, (f.size + 1023) / 1024, f.user, f.group, &weight, 60);
    if (weight != nullptr) {
        o.hasWeight = true;
        weight->getDouble(o.weight);
    }
    if (const char* e = package.errorText()) o.error = e;
    return o;
}

Outcome inRun(pcMigrateRun& run, const File& f) {
    Outcome o;
    run.clearTexts();
    o.rc = run.evaluate(&o.rule, kNow, f.name.c_str(), f.path.c_str(), f.fileset.c_str(),
                        f.pool.c_str(), 0, f.access, f.access, f.size, (f.size + 1023) / 1024,
                        f.user, f.group, &o.hasWeight, &o.weight, 60);
    if (!o.hasWeight) o.weight = 0;
    if (const char* e = run.errorText()) o.error = e;
    return o;
}

// A lock per rule, as the run driver gives a shared policy.
class PerRuleLocks : public pcRuleGate {
  public:
    explicit PerRuleLocks(int count) : locks_(new std::mutex[static_cast<size_t>(count)]) {}
    void enter(int32_t rule) override { locks_[rule].lock(); }
    void leave(int32_t rule) override { locks_[rule].unlock(); }

  private:
    std::unique_ptr<std::mutex[]> locks_;
};

TEST(SharedEvaluation, ThreadsOverOneCompiledPolicyGetWhatOneThreadGets) {
    constexpr int kFiles = 600;
    constexpr int kThreads = 6;
    pcPolicyMig reference;
    ASSERT_EQ(reference.parsePolicy(kPolicy, static_cast<int32_t>(strlen(kPolicy)), 0), 0);
    std::vector<File> files;
    std::vector<Outcome> expected;
    for (int i = 0; i < kFiles; i++) {
        files.push_back(fileNumber(i));
        expected.push_back(alone(reference, files.back()));
    }
    // Every rule and every outcome is met.
    std::vector<int> hits(reference.rules().migrateRuleCount(), 0);
    int failed = 0, weighted = 0;
    for (const Outcome& o : expected) {
        if (o.rule >= 0) hits[static_cast<size_t>(o.rule)]++;
        failed += o.rc != 0 ? 1 : 0;
        weighted += o.hasWeight ? 1 : 0;
    }
    for (size_t r = 0; r < hits.size(); r++) EXPECT_GT(hits[r], 0) << "rule " << r;
    EXPECT_GT(failed, 0);
    EXPECT_GT(weighted, 0);

    pcPolicyMig shared;
    ASSERT_EQ(shared.parsePolicy(kPolicy, static_cast<int32_t>(strlen(kPolicy)), 0), 0);
    shared.shareStatements();
    PerRuleLocks locks(shared.rules().migrateRuleCount());
    std::vector<std::vector<Outcome>> got(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++) {
        threads.emplace_back([&, t] {
            pcMigrateRun run(shared, &locks);
            // Each thread goes through the files from its own start, several
            // times, so that the threads meet on every rule with different
            // records.
            for (int round = 0; round < 3; round++) {
                for (int k = 0; k < kFiles; k++) {
                    const int i = (k + t * kFiles / kThreads) % kFiles;
                    Outcome o = inRun(run, files[static_cast<size_t>(i)]);
                    if (round == 0)
                        got[static_cast<size_t>(t)].push_back(o);
                    else if (!(o == got[static_cast<size_t>(t)][static_cast<size_t>(k)]))
                        got[static_cast<size_t>(t)][static_cast<size_t>(k)].rc = INT32_MIN;
                }
            }
        });
    }
    for (std::thread& th : threads) th.join();
    for (int t = 0; t < kThreads; t++) {
        for (int k = 0; k < kFiles; k++) {
            const int i = (k + t * kFiles / kThreads) % kFiles;
            const Outcome& o = got[static_cast<size_t>(t)][static_cast<size_t>(k)];
            const Outcome& e = expected[static_cast<size_t>(i)];
            EXPECT_EQ(o.rc, e.rc) << "thread " << t << ", file " << i;
            EXPECT_EQ(o.rule, e.rule) << "thread " << t << ", file " << i;
            EXPECT_EQ(o.hasWeight, e.hasWeight) << "thread " << t << ", file " << i;
            EXPECT_EQ(o.weight, e.weight) << "thread " << t << ", file " << i;
            EXPECT_EQ(o.error, e.error) << "thread " << t << ", file " << i;
        }
    }
}

}  // namespace
