// Fuzz target: loads arbitrary bytes as a policy (parse, compile every
// condition and WEIGHT expression over the policy database) and, when it
// loads, evaluates its MIGRATE/DELETE/EXCLUDE, placement and restore rules
// for one fixed file, twice. Checks: a load gives 0 or -1, a failed one
// leaves an error text; a matched rule index lies inside its list; the
// second evaluation of the same file gives the same answer as the first;
// the MIGRATE/DELETE/EXCLUDE list gives in plan mode (each statement's own
// state, no frame) what it gives in the package's evaluation frame: code,
// rule, weight and error text. Every evaluation starts from the same
// state of the thread's RAND generator, so that RAND() draws the same
// numbers in each. Everything the policy made is freed with the package
// (the sanitizer reports leaks).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>

#include "foundation/fcString.h"
#include "fuzzInput.h"
#include "policy/pcMigrateRun.h"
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
    double weight = 0;
    std::string errors;
};

// Seeds this thread's RAND generator (RAND(seed) does), so that the
// evaluation after it draws a known sequence.
void seedRand() {
    static pcPolicyMig* seeder = [] {
        auto* p = new pcPolicyMig();
        const char text[] = "RULE 's' DELETE WHERE RAND(1) >= 0";
        check(p->parsePolicy(text, static_cast<int32_t>(sizeof text - 1), 0) == 0);
        return p;
    }();
    int32_t rule = -2;
    check(seeder->evaluateMigrateRules(&rule, kNow, "s", "/s", "root", "system", kThen, kThen,
                                       kThen, 1, 1, 0, 0, nullptr, 0) == 0 &&
          rule == 0);
}

Outcome weighed(int32_t code, int32_t rule, sqlValue* weight, const char* errors) {
    Outcome o{code, rule, weight != nullptr, 0, {}};
    if (weight != nullptr) check(weight->getDouble(o.weight) == 0);
    if (errors != nullptr) o.errors = errors;
    return o;
}

// In the package's frame (its own entry point).
Outcome migrate(pcPolicyMig& policy) {
    seedRand();
    int32_t rule = -2;
    sqlValue* weight = nullptr;
    policy.clearTexts();
    int32_t code =
        policy.evaluateMigrateRules(&rule, kNow, "file.dat", "/fs/d/file.dat", "root", "system",
                                    kThen, kThen, kThen + 3600, 5000, 8, 100, 10, &weight, 90);
    check(rule >= -1 && rule < policy.rules().migrateRuleCount());
    if (rule < 0) check(weight == nullptr);
    return weighed(code, rule, weight, policy.errorText());
}

// The same list in plan mode: the statements keep their state in
// themselves, reporting to the package's status area and reading its
// record.
Outcome migratePlanMode(pcPolicyMig& policy) {
    seedRand();
    fcString errorText;
    fcString failureText{1};
    pcEvalInstant instant;
    const pcEvalState state{&policy.status(), &policy.attributes(), &errorText, &failureText,
                            &instant};
    int32_t rule = -2;
    sqlValue* weight = nullptr;
    int32_t code = pcEvaluateMigrateList(
        policy.rules(), state, nullptr, nullptr, &rule, kNow, "file.dat", "/fs/d/file.dat", "root",
        "system", kThen, kThen, kThen + 3600, 5000, 8, 100, 10, &weight, nullptr, 90);
    check(rule >= -1 && rule < policy.rules().migrateRuleCount());
    return weighed(code, rule, weight, errorText.isEmpty() ? nullptr : errorText.text());
}

Outcome placement(pcPolicyMig& policy) {
    seedRand();
    int32_t rule = -2;
    int32_t code = policy.evaluatePlacement(&rule, "file.dat", nullptr, "root", kThen, 100, 10);
    check(rule >= -1 && rule < policy.placementRuleCount());
    return {code, rule, false, 0, {}};
}

Outcome restore(pcPolicyMig& policy) {
    seedRand();
    int32_t rule = -2;
    int32_t code = policy.evaluateRestore(&rule, kNow, "file.dat", "/fs/d/file.dat", "root",
                                          "system", kThen, kThen, kThen + 3600, 5000, 8, 100, 10);
    check(rule >= -1 && rule < policy.restoreRuleCount());
    return {code, rule, false, 0, {}};
}

bool same(const Outcome& a, const Outcome& b) {
    const bool weights = a.weight == b.weight || (std::isnan(a.weight) && std::isnan(b.weight));
    return a.code == b.code && a.rule == b.rule && a.weighted == b.weighted && weights &&
           a.errors == b.errors;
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
    // Plan mode first, before the package lays its statements out; then in
    // its frame; then plan mode again over the laid-out statements.
    Outcome plan = migratePlanMode(policy);
    Outcome m = migrate(policy);
    check(same(m, plan));
    check(same(m, migrate(policy)));
    check(same(m, migratePlanMode(policy)));
    Outcome p = placement(policy);
    Outcome r = restore(policy);
    check(same(p, placement(policy)));
    check(same(r, restore(policy)));
    return 0;
}
