// Files per second of rule evaluation alone: synthetic attribute records
// from memory evaluated against policies of 1, 10 and 100 MIGRATE rules,
// each with a WHERE condition and a WEIGHT expression, most files passing
// every rule's condition test before the last rule matches. Every
// allocation made during the timed evaluations is counted; the figure per
// file must be 0.
// Usage: evaluate_bench [FILES]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "allocationCounter.h"
#include "policy/pcPolicyMig.h"
#include "sql/sqlParseRoot.h"

namespace {
struct Record {
    std::string name;
    std::string path;
    int64_t size;
    int32_t user;
};

std::string policy(int rules) {
    std::string text;
    for (int i = 0; i < rules; i++) {
        // All but the last rule fail on the name for most files.
        std::string last = i == rules - 1 ? "" : "x";
        text += "RULE 'r" + std::to_string(i) + "' MIGRATE FROM POOL 'system' TO POOL 'data' " +
                "WEIGHT(KB_ALLOCATED * 2 + FILE_SIZE / 1024) WHERE FILE_SIZE > " +
                std::to_string(i) + " AND (NAME LIKE '%.dat" + last +
                "' OR USER_ID = " + std::to_string(100000 + i) + ")\n";
    }
    return text;
}
}  // namespace

int main(int argc, char** argv) {
    const int files = argc > 1 ? std::atoi(argv[1]) : 200000;
    if (sqlStatementParseStep == nullptr) {
        fprintf(stderr, "evaluate_bench: the SQL parser is not built in\n");
        return 1;
    }
    std::vector<Record> records;
    records.reserve(1024);
    for (int i = 0; i < 1024; i++)
        records.push_back(
            {"file" + std::to_string(i) + ".dat",
             "/fs/projects/group" + std::to_string(i % 97) + "/file" + std::to_string(i) + ".dat",
             static_cast<int64_t>(i) * 4096 + 100, i % 500});
    printf("rules\tfiles/s\tallocations/file\n");
    for (int rules : {1, 10, 100}) {
        pcPolicyMig pkg;
        std::string text = policy(rules);
        if (pkg.parsePolicy(text.c_str(), static_cast<int32_t>(text.size()), 0) != 0) {
            fprintf(stderr, "%s", pkg.errorText() != nullptr ? pkg.errorText() : "load failed\n");
            return 1;
        }
        int32_t index = 0;
        sqlValue* weight = nullptr;
        long matched = 0;
        // A first round runs every statement once.
        for (const Record& r : records)
            pkg.evaluateMigrateRules(&index, 1700000000, r.name.c_str(), r.path.c_str(), "root",
                                     "system", 0, 1600000000, 1650000000, r.size, r.size / 1024,
                                     r.user, 100, &weight, 90);
        tarqTest::resetAllocationCount();
        tarqTest::countFoundationAllocations(true);
        tarqTest::startAllocationCounting();
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < files; i++) {
            const Record& r = records[static_cast<size_t>(i) & 1023];
            pkg.clearTexts();
            pkg.evaluateMigrateRules(&index, 1700000000, r.name.c_str(), r.path.c_str(), "root",
                                     "system", 0, 1600000000, 1650000000, r.size, r.size / 1024,
                                     r.user, 100, &weight, 90);
            matched += index >= 0;
        }
        auto t1 = std::chrono::steady_clock::now();
        tarqTest::stopAllocationCounting();
        tarqTest::countFoundationAllocations(false);
        double s = std::chrono::duration<double>(t1 - t0).count();
        printf("%d\t%.0f\t%.3f\t(%ld matched)\n", rules, files / s,
               static_cast<double>(tarqTest::allocationCount()) / files, matched);
    }
    return 0;
}
