// The decision scan: one greedy pass over the weighted list in descending
// weight that keeps a candidate only while the policy's occupancy goals
// allow it (the rule's THRESHOLD low value for its FROM pool, its LIMIT
// for the TO pool), updating the predicted pool map with every choice.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "policyrun/Inode2NameDB.h"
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

// Reads a weighted list in the scan's order: the list's own (descending
// weight, ascending inode), and the records of one weight and one inode,
// the names of a file of several links, by full path in byte order, so
// that which of its names a THRESHOLD or LIMIT cut keeps depends neither
// on the mode nor on the order the names were evaluated in. Holds one
// record ahead; its texts stay valid until the next read.
class PDRTieOrderReader : public PDRReader {
  public:
    // start: the path the run started from; names: the name reader that
    // gives a record's directory path when the record has none (in-memory
    // two-pass lists), or null.
    PDRTieOrderReader(PDRReader* in, const char* start, Inode2DirPathname* names);

    // 0, PDR_END, or the code of the list's reader once the records read
    // before it have been delivered.
    int read(PDR& r) override;
    const char* className() const override { return "PDRTieOrderReader"; }

  private:
    // A record with copies of its texts.
    struct Held {
        PDR pdr;
        bool hasDirPath = false;
        std::string fromPool, toPool, name, dirPath, fullPath;
    };

    void hold(size_t slot, const PDR& r);
    void setFullPath(Held& h);
    // Reads the next run of records of one weight and inode into held_.
    int fill();

    PDRReader* in_;
    std::string start_;
    Inode2DirPathname* names_;
    std::vector<Held> held_;     // slots, reused from run to run
    std::vector<size_t> order_;  // the run's slots in delivery order
    size_t count_ = 0;           // records in the run
    size_t cursor_ = 0;          // the next to deliver
    bool pending_ = false;       // slot count_ holds the next run's first record
    int endCode_ = 0;            // the reader's code that ended the list
    fcString dir_;
};
