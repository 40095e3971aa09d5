// Fuzz target: loads arbitrary bytes as a policy (parse, compile every
// condition and WEIGHT expression over the policy database) and, when it
// loads, evaluates its MIGRATE/DELETE/EXCLUDE, placement and restore rules
// for one fixed file, twice. Checks: a load gives 0 or -1, a failed one
// leaves an error text; a matched rule index lies inside its list; the
// second evaluation of the same file gives the same answer as the first.
// Everything the policy made is freed with the package (the sanitizer
// reports leaks).
#include <cstddef>
#include <cstdint>
#include <ctime>

#include "fuzzInput.h"
#include "policy/pcPolicyMig.h"
#include "sql/sqlValue.h"

using fuzzsupport::check;

namespace {

// 2024-03-01 12:00:00 UTC and a file a month older.
constexpr std::time_t kNow = 1709294400;
constexpr std::time_t kThen = kNow - 30 * 86400;

struct Outcome {
    int32_t code;
    int32_t rule;
    bool weighted;
};

Outcome migrate(pcPolicyMig& policy) {
    int32_t rule = -2;
    sqlValue* weight = nullptr;
    int32_t code =
        policy.evaluateMigrateRules(&rule, kNow, "file.dat", "/fs/d/file.dat", "root", "system",
                                    kThen, kThen, kThen + 3600, 5000, 8, 100, 10, &weight, 90);
    check(rule >= -1 && rule < policy.rules().migrateRuleCount());
    if (rule < 0) check(weight == nullptr);
    return {code, rule, weight != nullptr};
}

Outcome placement(pcPolicyMig& policy) {
    int32_t rule = -2;
    int32_t code = policy.evaluatePlacement(&rule, "file.dat", nullptr, "root", kThen, 100, 10);
    check(rule >= -1 && rule < policy.placementRuleCount());
    return {code, rule, false};
}

Outcome restore(pcPolicyMig& policy) {
    int32_t rule = -2;
    int32_t code = policy.evaluateRestore(&rule, kNow, "file.dat", "/fs/d/file.dat", "root",
                                          "system", kThen, kThen, kThen + 3600, 5000, 8, 100, 10);
    check(rule >= -1 && rule < policy.restoreRuleCount());
    return {code, rule, false};
}

bool same(const Outcome& a, const Outcome& b) {
    return a.code == b.code && a.rule == b.rule && a.weighted == b.weighted;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) return 0;
    pcPolicyMig policy;
    int32_t rc =
        policy.parsePolicy(reinterpret_cast<const char*>(data), static_cast<int32_t>(size), 0);
    check(rc == 0 || rc == -1);
    if (rc != 0) {
        check(policy.errorText() != nullptr);
        return 0;
    }
    Outcome m = migrate(policy);
    Outcome p = placement(policy);
    Outcome r = restore(policy);
    check(same(m, migrate(policy)));
    check(same(p, placement(policy)));
    check(same(r, restore(policy)));
    return 0;
}
