#include "policyrun/DecisionScan.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "policyrun/Fatal.h"
#include "policyrun/WeightKey.h"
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

PDRTieOrderReader::PDRTieOrderReader(PDRReader* in, const char* start, Inode2DirPathname* names)
    : in_(in), start_(start != nullptr ? start : ""), names_(names) {}

void PDRTieOrderReader::hold(size_t slot, const PDR& r) {
    if (slot >= held_.size()) held_.resize(slot + 1);
    Held& h = held_[slot];
    h.pdr = r;
    h.fromPool.assign(r.fromPool);
    h.toPool.assign(r.toPool);
    h.name.assign(r.name);
    h.hasDirPath = r.dirPath != nullptr;
    h.dirPath.assign(h.hasDirPath ? r.dirPath : "");
}

// The path the executors act on (PDRWriterXHelper::pathOf): the start, the
// directory path (from the name reader when the record has none) and the
// name; a directory path beginning with "/" stands alone.
void PDRTieOrderReader::setFullPath(Held& h) {
    const char* dir = h.dirPath.c_str();
    if (dir[0] == '\0' && names_ != nullptr && h.pdr.dirInode != 0) {
        // A failed lookup leaves what it built.
        names_->dirPath(h.pdr.dirInode, h.pdr.dirGeneration, dir_);
        dir = dir_.text();
    }
    if (dir[0] == '/') {
        h.fullPath.assign(dir);
    } else {
        h.fullPath.assign(start_);
        if (dir[0] != '\0') {
            h.fullPath.push_back('/');
            h.fullPath.append(dir);
        }
    }
    h.fullPath.push_back('/');
    h.fullPath.append(h.name);
}

int PDRTieOrderReader::fill() {
    if (pending_) {
        // The record read ahead, in the slot after the last run, opens this one.
        std::swap(held_[0], held_[count_]);
        pending_ = false;
    } else {
        if (endCode_ != 0) return endCode_;
        PDR r;
        int rc = in_->read(r);
        if (rc != 0) {
            endCode_ = rc;
            return rc;
        }
        hold(0, r);
    }
    count_ = 1;
    cursor_ = 0;
    const uint64_t key = weightToKey(-held_[0].pdr.weight);
    const uint32_t inode = held_[0].pdr.inode;
    for (;;) {
        PDR r;
        int rc = in_->read(r);
        if (rc != 0) {
            endCode_ = rc;
            break;
        }
        hold(count_, r);
        if (r.inode != inode || weightToKey(-r.weight) != key) {
            pending_ = true;
            break;
        }
        count_++;
    }
    order_.resize(count_);
    for (size_t i = 0; i < count_; i++) order_[i] = i;
    if (count_ > 1) {
        for (size_t i = 0; i < count_; i++) setFullPath(held_[i]);
        // Equal paths keep the list's order; std::sort, unlike a stable
        // sort, takes no buffer.
        std::sort(order_.begin(), order_.end(), [this](size_t a, size_t b) {
            int c = held_[a].fullPath.compare(held_[b].fullPath);
            return c != 0 ? c < 0 : a < b;
        });
    }
    return 0;
}

int PDRTieOrderReader::read(PDR& r) {
    if (cursor_ == count_) {
        int rc = fill();
        if (rc != 0) return rc;
    }
    const Held& h = held_[order_[cursor_++]];
    r = h.pdr;
    r.fromPool = h.fromPool.c_str();
    r.toPool = h.toPool.c_str();
    r.name = h.name.c_str();
    r.dirPath = h.hasDirPath ? h.dirPath.c_str() : nullptr;
    countRead();
    return 0;
}
