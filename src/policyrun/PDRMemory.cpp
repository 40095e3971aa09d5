#include "policyrun/PDRMemory.h"

#include <algorithm>
#include <cstring>

#include "policyrun/SharedSettings.h"
#include "policyrun/WeightKey.h"

namespace {
constexpr size_t kBlockBytes = 256 * 1024;
}

const char* PDRList::copyText(const char* s) {
    size_t n = strlen(s) + 1;
    if (n == 1) return "";
    if (n > room_) {
        size_t size = std::max(n, kBlockBytes);
        blocks_.emplace_back(new char[size]);
        free_ = blocks_.back().get();
        room_ = size;
    }
    char* p = free_;
    memcpy(p, s, n);
    free_ += n;
    room_ -= n;
    return p;
}

void PDRList::append(const PDR& r, bool keepDirPath) {
    PDR c = r;
    c.name = copyText(r.name);
    c.fromPool = copyText(r.fromPool);
    c.toPool = copyText(r.toPool);
    c.dirPath = keepDirPath && r.dirPath != nullptr ? copyText(r.dirPath) : nullptr;
    records_.push_back(c);
}

void PDRList::sortByWeight() {
    std::stable_sort(records_.begin(), records_.end(),
                     [](const PDR& a, const PDR& b) { return pdrWeightLess(a, b); });
}

void PDRList::clear() {
    records_.clear();
    blocks_.clear();
    free_ = nullptr;
    room_ = 0;
}

PDRWriterVM::PDRWriterVM(PDRList* list, bool keepDirPath)
    : list_(list), keepDirPath_(keepDirPath) {}

// Locks only when shared: beyond what the lock analysis follows.
NO_THREAD_SAFETY_ANALYSIS int PDRWriterVM::write(const PDR& r) {
    // The same limits as a text record: the list is read by the same
    // decision scan and may be sent to a helper.
    if (!pdrFits(r)) {
        reportPDRSkipped(r);
        return PDR_SKIPPED;
    }
    bool shared = prShared.threadCount > 1;
    if (shared) mutex_.lock();
    list_->append(r, keepDirPath_);
    countWritten();
    if (shared) mutex_.unlock();
    return 0;
}

int PDRReaderVM::read(PDR& r) {
    if (cursor_ >= list_->size()) return PDR_END;
    r = (*list_)[cursor_++];
    countRead();
    return 0;
}
