#include "policyrun/DecisionScan.h"

#include <cstdio>
#include <cstring>

#include "policyrun/Fatal.h"
#include "runtime/nls.h"

namespace {

double occupancy(int64_t used, uint64_t total) {
    return static_cast<double>(used) * 100.0 / static_cast<double>(total);
}

}  // namespace

int pdrScanRecords(PDRReader* in, PDRWriter* out, std::vector<ScanRule>& rules, PoolMap& pools) {
    PDR r;
    int rc;
    while ((rc = in->read(r)) == 0) {
        if (r.ruleIndex < 0 || static_cast<size_t>(r.ruleIndex) >= rules.size()) {
            fprintf(stderr, "Decision for %s%s%s skipped: rule %d is not in the policy\n",
                    r.dirPath != nullptr ? r.dirPath : "",
                    (r.dirPath != nullptr && r.dirPath[0] != '\0') ? "/" : "", r.name, r.ruleIndex);
            continue;
        }
        ScanRule& rule = rules[static_cast<size_t>(r.ruleIndex)];
        const uint64_t kb = r.kb;
        const int c1 = r.dataCode;
        const int c2 = r.metaCode;
        PoolStats& from = pools[fcString(r.fromPool)];
        if (rule.thresholdLow != -1 &&
            !(occupancy(from.usedKB, from.totalKB) > static_cast<double>(rule.thresholdLow)))
            continue;
        PDR chosen = r;
        if (r.action == PDR_MIGRATE) {
            bool samePool = std::strcmp(r.toPool, r.fromPool) == 0;
            if (samePool && c1 <= 0 && c2 <= 0) continue;
            PoolStats& to = pools[fcString(r.toPool)];
            if (to.totalKB == 0) continue;
            int64_t fromUsed = from.usedKB;
            int64_t toUsed = to.usedKB;
            if (samePool) {
                if (c1 == 1 || c1 == 5)
                    toUsed -= static_cast<int64_t>(kb / 2);
                else if (c1 == 2 || c1 == 6)
                    toUsed += static_cast<int64_t>(kb);
            } else {
                fromUsed -= static_cast<int64_t>(kb);
                if (c1 == 1 || c1 == 5)
                    toUsed += static_cast<int64_t>(kb / 2);
                else if (c1 == 2 || c1 == 6)
                    toUsed += static_cast<int64_t>(kb * 2);
                else
                    toUsed += static_cast<int64_t>(kb);
            }
            int limit = rule.limit == -1 ? 99 : rule.limit;
            if (occupancy(toUsed, to.totalKB) > static_cast<double>(limit)) continue;
            to.usedKB = toUsed;
            rule.chosen++;
            rule.kbChosen += kb;
            if (c1 > 4 || c1 == -3) rule.kbIllPlaced += kb;
            if (samePool)
                chosen.toPool = "";
            else
                from.usedKB = fromUsed;
        } else {
            rule.chosen++;
            rule.kbChosen += kb;
            from.usedKB -= static_cast<int64_t>(kb);
            if (c1 == -3) rule.kbIllPlaced += kb;
        }
        out->write(chosen);
    }
    if (rc == PDR_END) return 0;
    fprintf(stderr, nlsGetMsg(27, 167, "Error during policy decisions scan (%d)\n"), rc);
    return rc;
}

int pdrScan(const char* fsPath, PDRReader* in, PDRWriter* out, std::vector<ScanRule>& rules,
            PoolMap& pools) {
    int rc = getPoolStats(pools, fsPath);
    if (rc != 0) return chk_fatal(rc);
    return pdrScanRecords(in, out, rules, pools);
}
