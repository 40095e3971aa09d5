// One compiled policy evaluated by several threads at once, each with an
// evaluation state of its own and records of its own, through the real SQL
// engine: every thread's result for a file (rule, code, weight and error
// text) is what one thread alone gets for it from a package of its own
// whose statements run in plan mode, without frames.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/fcString.h"
#include "policy/pcMigrateRun.h"
#include "policy/pcPolicyMig.h"
#include "policy/pcRule.h"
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
    std::time_t creation = 0;
    std::time_t modification = 0;  // 0: the access time
    bool noFileset = false;

    const char* filesetOrNull() const { return noFileset ? nullptr : fileset.c_str(); }
    std::time_t modified() const { return modification != 0 ? modification : access; }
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

// The package's own evaluation (in a frame of its own).
Outcome alone(pcPolicyMig& package, const File& f) {
    Outcome o;
    sqlValue* weight = nullptr;
    package.clearTexts();
    o.rc = package.evaluateMigrateRules(&o.rule, kNow, f.name.c_str(), f.path.c_str(),
                                        f.filesetOrNull(), f.pool.c_str(), f.creation, f.modified(),
                                        f.access, f.size, (f.size + 1023) / 1024, f.user, f.group,
                                        &weight, 60);
    if (weight != nullptr) {
        o.hasWeight = true;
        weight->getDouble(o.weight);
    }
    if (const char* e = package.errorText()) o.error = e;
    return o;
}

// The package's statements in plan mode: no frame, each statement keeping
// its state in itself, as before frames; the package's status area and
// record, which its statements report to and read.
class PlanMode {
  public:
    explicit PlanMode(pcPolicyMig& package) : package_(package) {}

    Outcome evaluate(const File& f) {
        Outcome o;
        errorText_ = "";
        sqlValue* weight = nullptr;
        const pcEvalState state{&package_.status(), &package_.attributes(), &errorText_,
                                &failureText_, &instant_};
        o.rc = pcEvaluateMigrateList(package_.rules(), state, nullptr, nullptr, &o.rule, kNow,
                                     f.name.c_str(), f.path.c_str(), f.filesetOrNull(),
                                     f.pool.c_str(), f.creation, f.modified(), f.access, f.size,
                                     (f.size + 1023) / 1024, f.user, f.group, &weight, nullptr, 60);
        if (weight != nullptr) {
            o.hasWeight = true;
            weight->getDouble(o.weight);
        }
        if (!errorText_.isEmpty()) o.error = errorText_.text();
        return o;
    }

  private:
    pcPolicyMig& package_;
    fcString errorText_;
    fcString failureText_{1};
    pcEvalInstant instant_;
};

Outcome inRun(pcMigrateRun& run, const File& f) {
    Outcome o;
    run.clearTexts();
    o.rc = run.evaluate(&o.rule, kNow, f.name.c_str(), f.path.c_str(), f.filesetOrNull(),
                        f.pool.c_str(), f.creation, f.modified(), f.access, f.size,
                        (f.size + 1023) / 1024, f.user, f.group, &o.hasWeight, &o.weight, 60);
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

// What one thread alone gets for every file, in plan mode: the outcomes,
// and whether every rule matched, some file failed and some had a weight.
std::vector<Outcome> planModeOutcomes(const std::string& policy, const std::vector<File>& files) {
    pcPolicyMig reference;
    EXPECT_EQ(reference.parsePolicy(policy.data(), static_cast<int32_t>(policy.size()), 0), 0)
        << (reference.errorText() != nullptr ? reference.errorText() : "");
    PlanMode plan(reference);
    std::vector<Outcome> expected;
    for (const File& f : files) expected.push_back(plan.evaluate(f));
    // The package's own evaluation, in its frame, gives the same.
    pcPolicyMig own;
    EXPECT_EQ(own.parsePolicy(policy.data(), static_cast<int32_t>(policy.size()), 0), 0);
    for (size_t i = 0; i < files.size(); i++)
        EXPECT_EQ(alone(own, files[i]), expected[i])
            << "file " << i << " '" << files[i].name << "'";
    std::vector<int> hits(static_cast<size_t>(reference.rules().migrateRuleCount()), 0);
    int failed = 0, weighted = 0;
    for (const Outcome& o : expected) {
        if (o.rule >= 0) hits[static_cast<size_t>(o.rule)]++;
        failed += o.rc != 0 ? 1 : 0;
        weighted += o.hasWeight ? 1 : 0;
    }
    for (size_t r = 0; r < hits.size(); r++)
        EXPECT_GT(hits[r], 0) << "rule " << r << " '" << reference.rules().migrateRule(r)->name()
                              << "' matches no file";
    EXPECT_GT(failed, 0);
    EXPECT_GT(weighted, 0);
    return expected;
}

// kThreads runs over one shared compilation of the policy, each going
// through the files from its own start several times, so that the threads
// meet on every rule with different records: each run's outcome for each
// file is the plan-mode one. framed: how many rules run in frames.
void expectThreadsGetWhatOneThreadGets(const std::string& policy, const std::vector<File>& files,
                                       int32_t framed) {
    constexpr int kThreads = 6;
    const std::vector<Outcome> expected = planModeOutcomes(policy, files);
    const int count = static_cast<int>(files.size());

    pcPolicyMig shared;
    ASSERT_EQ(shared.parsePolicy(policy.data(), static_cast<int32_t>(policy.size()), 0), 0);
    shared.shareStatements();
    ASSERT_NE(shared.bindings(), nullptr);
    EXPECT_EQ(shared.bindings()->framedRules(), framed);
    PerRuleLocks locks(shared.rules().migrateRuleCount());
    // The runs are made on one thread, as the run driver makes them.
    std::vector<std::unique_ptr<pcMigrateRun>> runs;
    for (int t = 0; t < kThreads; t++)
        runs.push_back(std::make_unique<pcMigrateRun>(shared, &locks));
    std::vector<std::vector<Outcome>> got(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++) {
        threads.emplace_back([&, t] {
            pcMigrateRun& run = *runs[static_cast<size_t>(t)];
            for (int round = 0; round < 3; round++) {
                for (int k = 0; k < count; k++) {
                    const int i = (k + t * count / kThreads) % count;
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
    int mismatches = 0;
    for (int t = 0; t < kThreads && mismatches < 20; t++) {
        for (int k = 0; k < count && mismatches < 20; k++) {
            const int i = (k + t * count / kThreads) % count;
            const Outcome& o = got[static_cast<size_t>(t)][static_cast<size_t>(k)];
            const Outcome& e = expected[static_cast<size_t>(i)];
            if (o == e) continue;
            mismatches++;
            const File& f = files[static_cast<size_t>(i)];
            if (o.rc == INT32_MIN) {
                ADD_FAILURE() << "thread " << t << ", file " << i << " '" << f.name
                              << "': a later round's outcome differs from the first's";
                continue;
            }
            ADD_FAILURE() << "thread " << t << ", file " << i << " '" << f.name << "' " << f.path
                          << ": rc " << o.rc << " (" << e.rc << "), rule " << o.rule << " ("
                          << e.rule << "), weight " << o.hasWeight << "/" << o.weight << " ("
                          << e.hasWeight << "/" << e.weight << "), error [" << o.error << "] (["
                          << e.error << "])";
        }
    }
}

TEST(SharedEvaluation, ThreadsOverOneCompiledPolicyGetWhatOneThreadGets) {
    std::vector<File> files;
    for (int i = 0; i < 600; i++) files.push_back(fileNumber(i));
    expectThreadsGetWhatOneThreadGets(kPolicy, files, 5);
}

// A policy whose conditions and weights use every kind of node the policy
// language can write, over files whose attributes make each rule match,
// fail or take each branch for some of them. Each rule's WHERE is mostly
// an OR of rare cases, so that the files it does not take run all of it.
const char* const kBroadRules[] = {
    // LIKE: ESCAPE and '_' (the general matcher; in scratch with more than
    // 16 '%' runs), '%' only (split), NOT LIKE, and patterns computed per
    // file.
    "RULE 'like' DELETE WEIGHT(LENGTH(NAME) * 10 + POSSTR(PATH_NAME, '/x'))\n"
    "  WHERE NAME LIKE 'a\\%b\\_1%' ESCAPE '\\' OR PATH_NAME LIKE '/fs/d1/x_y/file__3.txt'\n"
    "     OR (NAME NOT LIKE '%e%' AND PATH_NAME LIKE '%/tmp/%7')\n"
    "     OR (NAME LIKE RIGHT(PATH_NAME, 1) || '%' AND NAME LIKE '_%9' AND GROUP_ID = 4)\n"
    "     OR NAME LIKE '%l%l%l%l%l%l%l%l%l%l%l%l%l%l%l%l%l%l%l%l%_3'\n"
    "     OR NAME LIKE '%' || LEFT(NAME, 1) || '%m%m%m%m%m%m%m%m%m%m%m%m%m%m%m%m%m%m%4'\n",
    // HEX, LEFT and RIGHT with constant and per-file widths.
    "RULE 'hex' DELETE WEIGHT(LENGTH(HEX(PATH_NAME)) + LENGTH(HEX(RIGHT(NAME, USER_ID))))\n"
    "  WHERE HEX(LEFT(NAME, 2)) IN ('6125', '2020') AND USER_ID = 2\n"
    "     OR LEFT(PATH_NAME, GROUP_ID + 4) = '/fs/tm' OR HEX(RIGHT(NAME, 3)) = '747874'\n"
    "        AND GROUP_ID = 1\n",
    // SUBSTR, SUBSTRING, POSSTR and POSITION.
    "RULE 'substr' DELETE WEIGHT(POSSTR(NAME, '_') * 100 + POSITION('.' IN NAME))\n"
    "  WHERE SUBSTR(NAME, 2, 3) = 'ile' AND MOD(FILE_SIZE, 5) = 1\n"
    "     OR SUBSTRING(PATH_NAME FROM 5 FOR 2) = 'tm' AND GROUP_ID = 3\n"
    "     OR POSITION('v2' IN NAME) > 5 AND USER_ID = 1 OR SUBSTR(NAME, USER_ID + 1) = '5'\n",
    // Concatenation and case folding.
    "RULE 'concat' DELETE WEIGHT(LENGTH(LCASE(NAME) || UCASE(FILESET_NAME)))\n"
    "  WHERE CONCAT(UPPER(NAME), LOWER(POOL_NAME)) LIKE 'DOC 1%data'\n"
    "     OR NAME || '@' || POOL_NAME IN ('17@cold', '34@data', '2025-06-02@system')\n",
    // TRIM in every form.
    "RULE 'trim' DELETE\n"
    "  WEIGHT(LENGTH(TRIM(BOTH ' ' FROM NAME)) * 3 + CHAR_LENGTH(LTRIM(NAME))\n"
    "         + OCTET_LENGTH(RTRIM(NAME)))\n"
    "  WHERE TRIM(NAME) <> NAME AND LTRIM(NAME) LIKE 'pad1%'\n"
    "     OR RTRIM(NAME) = '  pad33' OR TRIM(LEADING '0' FROM NAME) = '47'\n"
    "     OR TRIM(TRAILING 't' FROM NAME) LIKE 'file_1_.tx' OR TRIM('_' FROM NAME) = 'b'\n",
    // Conversions, one failing for names that are not numbers.
    "RULE 'cast' DELETE\n"
    "  WEIGHT(INT(FILE_SIZE / 1024) + LENGTH(CHAR(ACCESS_TIME)) + LENGTH(CHAR(FILE_SIZE)))\n"
    "  WHERE CASE WHEN NAME LIKE '000%' THEN INTEGER(NAME) ELSE 0 END > 150\n"
    "     OR CHAR(FILE_SIZE) LIKE '%77' OR INTEGER(RTRIM(CHAR(USER_ID)) || RTRIM(CHAR(GROUP_ID))) "
    "= 53\n",
    // Dates from texts (failing for the days a month lacks) and from times.
    "RULE 'date' DELETE WEIGHT(DAYS(DATE(NAME)) - DAYS(ACCESS_TIME))\n"
    "  WHERE CASE WHEN NAME LIKE '2025-__-__' THEN DATE(NAME) ELSE DATE('2000-01-01') END\n"
    "        > DATE('2025-06-20')\n"
    "     OR DATE(ACCESS_TIME) = DATE('2025-11-11') OR TIMESTAMP(CASE WHEN NAME LIKE '2025-06-1_' "
    "THEN NAME || ' 10:00:00' END)\n"
    "        < ACCESS_TIME\n",
    // Intervals and date arithmetic.
    "RULE 'interval' MIGRATE TO POOL 'data' THRESHOLD(50,40)\n"
    "  WEIGHT(DAYS(CURRENT TIMESTAMP) - DAYS(ACCESS_TIME) + HOUR(ACCESS_TIME)\n"
    "         + MINUTE(MODIFICATION_TIME) + SECOND(CREATION_TIME))\n"
    "  WHERE ACCESS_TIME + INTERVAL '30' DAYS > CURRENT TIMESTAMP AND USER_ID = 7\n"
    "     OR (CURRENT_TIMESTAMP - ACCESS_TIME) > INTERVAL '380' DAYS\n"
    "     OR MODIFICATION_TIME < ACCESS_TIME - INTERVAL '10' HOURS AND GROUP_ID = 6\n",
    // EXTRACT and the date parts.
    "RULE 'extract' DELETE\n"
    "  WEIGHT(DAYOFYEAR(ACCESS_TIME) + WEEK(ACCESS_TIME) * 1000 + DAYSINMONTH(ACCESS_TIME)\n"
    "         + DAYSINYEAR(CREATION_TIME) + YEAR(CREATION_TIME) + MONTH(ACCESS_TIME)\n"
    "         + DAY(MODIFICATION_TIME) + QUARTER(ACCESS_TIME))\n"
    "  WHERE EXTRACT(MONTH FROM ACCESS_TIME) = 2 AND DAYOFWEEK(ACCESS_TIME) = 3\n"
    "     OR EXTRACT(YEAR FROM MODIFICATION_TIME) < 2025 AND EXTRACT(DAY FROM ACCESS_TIME) > 25\n"
    "     OR EXTRACT(HOUR FROM CREATION_TIME) = 5 AND EXTRACT(MINUTE FROM ACCESS_TIME) < 20\n",
    // The evaluation instant and user, in WHEN (on EMPTY) and WHERE.
    "RULE 'current' WHEN DAYOFWEEK(CURRENT_DATE) BETWEEN 1 AND 7 DELETE\n"
    "  WEIGHT(DAYS(CURRENT_DATE) - DAYS(DATE(ACCESS_TIME)) + HOUR(CURRENT_TIME))\n"
    "  WHERE TIMESTAMP(DATE(ACCESS_TIME), TIME(MODIFICATION_TIME))\n"
    "        > CURRENT TIMESTAMP - INTERVAL '3' DAYS\n"
    "     AND CURRENT_TIME >= TIME('00:00:00') AND CURRENT_USER = ''\n",
    // CASE, searched and simple, with NULL results and decimals.
    "RULE 'case' DELETE\n"
    "  WEIGHT(CASE POOL_NAME WHEN 'system' THEN 1 WHEN 'data' THEN 2.5 ELSE FILE_SIZE / 3.0 END)\n"
    "  WHERE CASE WHEN USER_ID = 1 THEN 'a' WHEN USER_ID = 2 THEN NULL ELSE POOL_NAME END = "
    "'cold'\n"
    "        AND GROUP_ID = 2\n"
    "     OR CASE GROUP_ID WHEN 5 THEN NAME END LIKE 'file_2%'\n",
    // IS NULL, IN lists of numbers and texts, BETWEEN.
    "RULE 'null' DELETE WEIGHT(USER_ID * 2 + GROUP_ID)\n"
    "  WHERE FILESET_NAME IS NULL AND USER_ID IN (2, 4, 8)\n"
    "     OR FILESET_NAME IS NOT NULL AND FILESET_NAME IN ('set1', 'set5')\n"
    "        AND FILE_SIZE NOT BETWEEN 1000 AND 4000000\n"
    "     OR USER_ID NOT IN (0, 1, 2, 3, 4, 5, 6, 7) AND GROUP_ID BETWEEN 3 AND 4\n",
    // Arithmetic: division, remainder, power, signs, decimals; a divisor
    // that is zero for some files.
    "RULE 'arith' DELETE WEIGHT(-FILE_SIZE ** 2 / 1000000 + 0.125 * USER_ID - 3.75)\n"
    "  WHERE (FILE_SIZE * 3 + 7) / 11 % 13 = 4 AND USER_ID < 3\n"
    "     OR FILE_SIZE / 2.5 > 4900000 OR MOD(FILE_SIZE, 97) = 0 AND FILE_SIZE > 0\n"
    "     OR 1000 / (GROUP_ID * 10 + USER_ID - 33) = -7\n",
    "RULE 'decimal' DELETE WEIGHT((FILE_SIZE + 0.5) * 1.25 / 3)\n"
    "  WHERE FILE_SIZE * 0.001 BETWEEN 100.5 AND 300.75\n"
    "     OR KB_ALLOCATED * 1.5 > 7000.25 AND KB_ALLOCATED * 1.5 < 7100\n"
    "     OR FILE_SIZE * 10000000 < 0\n",
    // Truth values compared and negated.
    "RULE 'truth' DELETE WEIGHT(GROUP_ID - USER_ID)\n"
    "  WHERE (FILE_SIZE > 2000000) = (USER_ID > 6) AND NOT (GROUP_ID IN (1, 2, 3, 4, 5))\n"
    "        AND POOL_NAME = 'cold' AND TRUE OR FALSE\n",
    // Times of day and timestamp literals.
    "RULE 'time' DELETE WEIGHT(HOUR(TIME(ACCESS_TIME)) * 60 + MINUTE(ACCESS_TIME))\n"
    "  WHERE TIME(ACCESS_TIME) BETWEEN TIME '01:00:00' AND TIME '01:30:00'\n"
    "     OR ACCESS_TIME > TIMESTAMP '2026-01-01 12:00:00'\n",
    // A seeded RAND is the same number for the same seed, and the RAND
    // after it the next of that seed's sequence.
    "RULE 'rand' DELETE WEIGHT(RAND(FILE_SIZE) * 1000 + RAND())\n"
    "  WHERE USER_ID = 8 AND RAND(FILE_SIZE + 1) < 0.7\n",
    // A counter restarts with every run of its statement: its state is the
    // frame's.
    "RULE 'counter' WHEN CURRENT_DATE > DATE('2000-01-01') DELETE\n"
    "  WEIGHT(COUNTER + FILE_SIZE) WHERE COUNTER = 0 AND NAME LIKE '%3'\n",
    // Comparisons on the name, the file table's key: a rule's scan takes
    // no key bounds, so the rule runs in frames as well.
    "RULE 'keyed' DELETE WEIGHT(LENGTH(NAME) + USER_ID)\n"
    "  WHERE NAME >= 'Doc 1' AND NAME < 'Doc 2' AND GROUP_ID IN (1, 2)\n",
    "RULE 'x' EXCLUDE WHERE PATH_NAME LIKE '%/deep/%' AND LENGTH(NAME) > 60\n",
    // A weight that overflows for the larger files.
    "RULE 'rest' MIGRATE TO POOL 'data' WEIGHT(KB_ALLOCATED + FILE_SIZE * FILE_SIZE * FILE_SIZE)\n"
    "  WHERE GROUP_ID = 0 OR FILE_SIZE > 1000000000000\n",
};

File broadFile(int i) {
    static const char* const dirs[] = {"a", "b/c", "d1/x_y", "tmp", "deep/er/still"};
    static const char* const pools[] = {"system", "data", "cold"};
    File f;
    switch (i % 9) {
        case 0:
            f.name = std::to_string(i);
            break;
        case 1:
            f.name = "a%b_" + std::to_string(i);
            break;
        case 2:
            f.name = "file_" + std::to_string(i % 40) + ".txt";
            break;
        case 3:
            f.name = "Doc " + std::to_string(i % 30) + " v2.TXT";
            break;
        case 4:
            f.name = "  pad" + std::to_string(i % 50) + (i % 2 ? "  " : "");
            break;
        case 5:
            f.name = i % 4 == 1 ? "000x" + std::to_string(i) : "000" + std::to_string(i % 300);
            break;
        case 6: {
            // A day of June; the 31st is none.
            const int day = 1 + i % 31;
            f.name = std::string("2025-06-") + (day < 10 ? "0" : "") + std::to_string(day);
            break;
        }
        case 7:
            f.name = i % 3 ? "x" : "_b_";
            break;
        default:
            f.name = std::string(40 + i % 40, static_cast<char>('k' + i % 7)) + std::to_string(i);
            break;
    }
    f.path = std::string("/fs/") + dirs[i % 5] + "/" + f.name;
    f.fileset = i % 3 ? "root" : "set" + std::to_string(i % 7);
    f.noFileset = i % 17 == 3;
    f.pool = pools[i % 3];
    // Access times over two years up to a day ahead, at every hour.
    f.access = kNow + 86400 - static_cast<std::time_t>((i * 7919L) % (730 * 86400L));
    f.modification = f.access - static_cast<std::time_t>(i % 29) * 3600;
    f.creation = f.modification - static_cast<std::time_t>((i * 104729L) % (3000 * 86400L));
    f.size = i % 23 == 0 ? 0 : i % 101 == 7 ? (int64_t{1} << 40) : (i * 7919L) % 5000000;
    f.user = static_cast<uint32_t>(i % 9);
    f.group = static_cast<uint32_t>(i % 7);
    return f;
}

TEST(SharedEvaluation, EveryKindOfNodeGivesInFramesWhatItGivesAlone) {
    std::string policy;
    for (const char* rule : kBroadRules) {
        policy += rule;
        // Each rule compiles alone, so that a rule the language refuses is
        // named.
        pcPolicyMig alone;
        EXPECT_EQ(alone.parsePolicy(rule, static_cast<int32_t>(strlen(rule)), 0), 0)
            << rule << (alone.errorText() != nullptr ? alone.errorText() : "");
    }
    std::vector<File> files;
    for (int i = 0; i < 1500; i++) files.push_back(broadFile(i));
    const int32_t rules = static_cast<int32_t>(std::size(kBroadRules));
    expectThreadsGetWhatOneThreadGets(policy, files, rules);
}

// COUNTER starts afresh with every run of its statement, so a counter's
// rule gives every file the same answer: it runs in frames, with no lock,
// and every walker chooses every file with the counter's first value.
TEST(SharedEvaluation, ACountersRuleRunsInFramesAndCountsFromItsStartForEveryFile) {
    const char policy[] =
        "RULE 'c' DELETE WEIGHT(COUNTER * 1000 + 1) WHERE COUNTER = 0\n"
        "RULE 'd' MIGRATE TO POOL 'data' WEIGHT(COUNTER * 7 - COUNTER + 2)\n"
        "  WHERE COUNTER + 3 = 3 AND CASE WHEN COUNTER = 0 THEN 1 END = 1\n";
    pcPolicyMig shared;
    ASSERT_EQ(shared.parsePolicy(policy, static_cast<int32_t>(strlen(policy)), 0), 0)
        << shared.errorText();
    shared.shareStatements();
    EXPECT_EQ(shared.bindings()->framedRules(), 2);
    constexpr int kThreads = 8;
    constexpr int kFiles = 600;
    std::vector<std::unique_ptr<pcMigrateRun>> runs;
    for (int t = 0; t < kThreads; t++)
        runs.push_back(std::make_unique<pcMigrateRun>(shared, nullptr));
    std::vector<int> wrong(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kFiles; i++) {
                const Outcome o = inRun(*runs[static_cast<size_t>(t)], fileNumber(i));
                if (o.rc != 0 || o.rule != 0 || !o.hasWeight || o.weight != 1 || !o.error.empty())
                    wrong[static_cast<size_t>(t)]++;
            }
        });
    }
    for (std::thread& th : threads) th.join();
    for (int t = 0; t < kThreads; t++) EXPECT_EQ(wrong[static_cast<size_t>(t)], 0) << t;
    // The second rule alone: weight 2 for every file.
    const char second[] =
        "RULE 'd' MIGRATE TO POOL 'data' WEIGHT(COUNTER * 7 - COUNTER + 2)\n"
        "  WHERE COUNTER + 3 = 3 AND CASE WHEN COUNTER = 0 THEN 1 END = 1\n";
    pcPolicyMig only;
    ASSERT_EQ(only.parsePolicy(second, static_cast<int32_t>(strlen(second)), 0), 0);
    for (int i = 0; i < 50; i++) {
        const Outcome o = alone(only, fileNumber(i));
        EXPECT_EQ(o.rule, 0);
        EXPECT_EQ(o.weight, 2);
    }
}

}  // namespace

// What a frame keeps from its instant (the special registers and what is
// computed from them alone) is computed again when the instant changes,
// also between files of one run: at every instant the run gets what plan
// mode gets.
namespace {

// One policy compiled twice: laid out in frames and evaluated by a walker's
// run, and in plan mode, for one file "/fs/f" read and changed at `access`.
class FramedAndPlanned {
  public:
    FramedAndPlanned(const char* policy, int32_t framedRules) {
        const auto length = static_cast<int32_t>(strlen(policy));
        EXPECT_EQ(shared_.parsePolicy(policy, length, 0), 0);
        EXPECT_EQ(reference_.parsePolicy(policy, length, 0), 0);
        shared_.shareStatements();
        EXPECT_EQ(shared_.bindings()->framedRules(), framedRules);
        run_ = std::make_unique<pcMigrateRun>(shared_, nullptr);
    }
    int32_t framed(std::time_t now, std::time_t access, int32_t* rule, bool* hasWeight,
                   double* weight) {
        run_->clearTexts();
        return run_->evaluate(rule, now, "f", "/fs/f", "root", "system", 0, access, access, 1, 1, 0,
                              0, hasWeight, weight, 60);
    }
    int32_t planned(std::time_t now, std::time_t access, int32_t* rule, sqlValue** weight) {
        return pcEvaluateMigrateList(reference_.rules(), plan_, nullptr, nullptr, rule, now, "f",
                                     "/fs/f", "root", "system", 0, access, access, 1, 1, 0, 0,
                                     weight, nullptr, 60);
    }

  private:
    pcPolicyMig shared_;
    pcPolicyMig reference_;
    std::unique_ptr<pcMigrateRun> run_;
    fcString errorText_;
    fcString failureText_{1};
    pcEvalInstant instant_;
    const pcEvalState plan_{&reference_.status(), &reference_.attributes(), &errorText_,
                            &failureText_, &instant_};
};

}  // namespace

TEST(SharedEvaluation, AFrameKeepsTheInstantsValuesOnlyWhileTheInstantStays) {
    FramedAndPlanned policy(
        "RULE 'w' WHEN DAYOFWEEK(CURRENT_DATE) IN (1, 2, 3, 4, 5, 6, 7) DELETE\n"
        "  WEIGHT(DAYS(CURRENT_TIMESTAMP) * 10 + DAYOFWEEK(CURRENT_DATE) - DAYS(ACCESS_TIME))\n"
        "  WHERE YEAR(CURRENT_DATE) > 2000\n",
        1);
    const std::time_t day = 86400;
    const std::time_t access = kNow - 400 * day;
    std::vector<double> weights;
    // The same file at instants a day apart, then back, then a year on.
    for (const std::time_t now : {kNow, kNow + day, kNow + day, kNow, kNow + 365 * day, kNow}) {
        int32_t rule = -1;
        bool hasWeight = false;
        double weight = 0;
        ASSERT_EQ(policy.framed(now, access, &rule, &hasWeight, &weight), 0);
        int32_t planRule = -1;
        sqlValue* planValue = nullptr;
        double planWeight = 0;
        ASSERT_EQ(policy.planned(now, access, &planRule, &planValue), 0);
        ASSERT_NE(planValue, nullptr);
        planValue->getDouble(planWeight);
        EXPECT_EQ(rule, 0) << now;
        EXPECT_EQ(planRule, 0) << now;
        EXPECT_TRUE(hasWeight) << now;
        EXPECT_EQ(weight, planWeight) << now;
        weights.push_back(weight);
    }
    // The instants gave their own weights.
    EXPECT_NE(weights[0], weights[1]);
    EXPECT_EQ(weights[1], weights[2]);
    EXPECT_EQ(weights[0], weights[3]);
    EXPECT_NE(weights[4], weights[0]);
    EXPECT_EQ(weights[5], weights[0]);
}

// The instant's values are computed again when only the time of day
// changes, and when the date moves by a week (the weekday stays): each
// rule's WHEN or WHERE turns at exactly one of those changes. The rules'
// instant expressions are alike, so they share their frame slots.
TEST(SharedEvaluation, AFrameFollowsTheInstantWithinADayAndAcrossAWeek) {
    FramedAndPlanned policy(
        "RULE 'ten' WHEN HOUR(CURRENT_TIMESTAMP) = 10 DELETE WHERE DAY(CURRENT_DATE) = 1\n"
        "RULE 'nine' WHEN DAY(CURRENT_DATE) = 1 DELETE WHERE HOUR(CURRENT_TIMESTAMP) = 9\n"
        "RULE 'later' WHEN HOUR(CURRENT_TIMESTAMP) = 10 DELETE\n",
        3);
    const std::time_t hour = 3600;
    const std::time_t week = 7 * 86400;
    const std::time_t nine = kNow + 9 * hour;  // 2026-01-01 09:00:00, day 1
    const struct {
        std::time_t now;
        int32_t rule;
    } instants[] = {
        {nine, 1},                // day 1, 09:00
        {nine + hour, 0},         // an hour later, the same day
        {nine + hour + week, 2},  // a week later: day 8, the same weekday
        {nine + hour, 0},         // back
        {nine, 1},                // back an hour
        {nine + week, -1},        // day 8, 09:00
    };
    for (const auto& at : instants) {
        int32_t rule = -2;
        bool hasWeight = false;
        double weight = 0;
        ASSERT_EQ(policy.framed(at.now, kNow, &rule, &hasWeight, &weight), 0);
        int32_t planRule = -2;
        ASSERT_EQ(policy.planned(at.now, kNow, &planRule, nullptr), 0);
        EXPECT_EQ(rule, at.rule) << at.now;
        EXPECT_EQ(planRule, at.rule) << at.now;
    }
}

namespace {

// A rule as the guide writes them: a weekday WHEN, days since the last
// read, an age as an interval from the instant; every 500th rule has a
// larger WHERE.
std::string idiomRule(int i) {
    const std::string n = std::to_string(i);
    std::string rule;
    if (i % 2 != 0)
        rule = "RULE 'w" + n + "' WHEN DAYOFWEEK(CURRENT_DATE) = 1 DELETE WHERE NAME LIKE '%." + n +
               "' AND DAYS(CURRENT_TIMESTAMP) - DAYS(ACCESS_TIME) > 30";
    else
        rule = "RULE 'm" + n +
               "' DELETE WHERE MODIFICATION_TIME <= CURRENT_TIMESTAMP - INTERVAL '30' DAYS AND "
               "LOWER(NAME) LIKE '%." +
               n + "'";
    if (i % 500 == 0)
        rule += " AND (FILE_SIZE > " + n +
                " OR USER_ID IN (1, 2, 3) OR PATH_NAME LIKE '%/tmp/%' OR "
                "DAYS(CURRENT_DATE) - DAYS(CREATION_TIME) BETWEEN 1 AND 7)";
    return rule + "\n";
}

size_t frameSlotsOf(const std::string& policy) {
    pcPolicyMig package;
    EXPECT_EQ(package.parsePolicy(policy.data(), static_cast<int32_t>(policy.size()), 0), 0);
    package.shareStatements();
    EXPECT_EQ(package.bindings()->framedRules(), package.rules().migrateRuleCount());
    return package.bindings()->frameSlots();
}

}  // namespace

// A frame stays near the largest statement's size however many rules
// compute the same values from the instant.
TEST(SharedEvaluation, RulesShareTheSlotsOfWhatTheyComputeFromTheInstant) {
    std::string policy;
    for (int i = 1; i <= 5500; i++) policy += idiomRule(i);
    const size_t all = frameSlotsOf(policy);
    const size_t one = frameSlotsOf(idiomRule(1));
    const size_t largest = frameSlotsOf(idiomRule(500));
    EXPECT_LE(all, one + largest) << "one rule " << one << ", the largest " << largest;
}
