// The decision scan: one greedy pass over the weighted list in descending
// weight that keeps a candidate only while the policy's occupancy goals
// allow it (the rule's THRESHOLD low value for its FROM pool, its LIMIT
// for the TO pool), updating the predicted pool map with every choice.
#pragma once

#include <cstdint>
#include <vector>

#include "policyrun/PDRWriter.h"
#include "policyrun/PoolStats.h"

// What the scan reads of a MIGRATE, DELETE or EXCLUDE rule, and what it
// counts for it.
struct ScanRule {
    int thresholdLow = -1;  // the second THRESHOLD value, -1 when absent
    int limit = -1;         // LIMIT, -1 when absent (99)
    uint32_t chosen = 0;
    uint64_t kbChosen = 0;
    uint64_t kbIllPlaced = 0;
};

// Scans the records of in against pools (the predicted map, changed by
// every choice) and writes the chosen ones to out. 0 at the end of the
// list; another reader code after "Error during policy decisions scan
// (%d)\n". A record whose rule index lies outside rules is skipped with a
// message.
int pdrScanRecords(PDRReader* in, PDRWriter* out, std::vector<ScanRule>& rules, PoolMap& pools);

// Refreshes pools from the file system of fsPath, then pdrScanRecords. A
// failed refresh goes through chk_fatal and is returned without a message.
int pdrScan(const char* fsPath, PDRReader* in, PDRWriter* out, std::vector<ScanRule>& rules,
            PoolMap& pools);
