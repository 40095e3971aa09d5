#include "tarqIndex.h"

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tarq {

namespace {

inline size_t hashIno(uint64_t ino) {
    return static_cast<size_t>((ino * 0x9E3779B97F4A7C15ull) >> 17);
}

}  // namespace

InodeIndex::InodeIndex() {
    slots_.assign(1024, 0);
    mask_ = slots_.size() - 1;
}

void InodeIndex::init(uint64_t rootIno, uint32_t rootFileset, std::vector<Junction> junctions) {
    std::unique_lock<std::shared_mutex> g(lock_);
    junctions_ = std::move(junctions);
    entries_.clear();
    names_.clear();
    std::fill(slots_.begin(), slots_.end(), 0u);
    entries_.push_back(Entry{rootIno, 0, NONE, rootFileset, 0, DT_DIR});
    slots_[hashIno(rootIno) & mask_] = 1;
}

uint32_t InodeIndex::findLocked(uint64_t ino) const {
    for (size_t s = hashIno(ino) & mask_;; s = (s + 1) & mask_) {
        uint32_t v = slots_[s];
        if (v == 0) return NONE;
        if (entries_[v - 1].ino == ino) return v - 1;
    }
}

uint32_t InodeIndex::find(uint64_t ino) const {
    std::shared_lock<std::shared_mutex> g(lock_);
    return findLocked(ino);
}

size_t InodeIndex::size() const {
    std::shared_lock<std::shared_mutex> g(lock_);
    return entries_.size();
}

void InodeIndex::growHash() {
    std::vector<uint32_t> fresh(slots_.size() * 2, 0);
    size_t mask = fresh.size() - 1;
    for (uint32_t v : slots_) {
        if (v == 0) continue;
        size_t s = hashIno(entries_[v - 1].ino) & mask;
        while (fresh[s] != 0) s = (s + 1) & mask;
        fresh[s] = v;
    }
    slots_.swap(fresh);
    mask_ = mask;
}

uint32_t InodeIndex::filesetOf(uint32_t parent, const NewEntry& e) const {
    if (e.type == DT_DIR) {
        for (const Junction& j : junctions_)
            if (j.ino == e.ino) return j.fileset;
    }
    return entries_[parent].fileset;
}

void InodeIndex::insert(uint32_t parent, const NewEntry* in, size_t count, uint32_t* results) {
    std::unique_lock<std::shared_mutex> g(lock_);
    if (parent >= entries_.size()) return;
    for (size_t i = 0; i < count; ++i) {
        const NewEntry& e = in[i];
        uint32_t fileset = filesetOf(parent, e);
        uint32_t at = findLocked(e.ino);
        if (at != NONE) {
            Entry& old = entries_[at];
            bool same = old.parent == parent && old.nameLen == e.nameLen &&
                        std::memcmp(names_.data() + old.nameOff, e.name, e.nameLen) == 0;
            if (!same && at != 0) {
                old.nameOff = names_.size();
                names_.insert(names_.end(), e.name, e.name + e.nameLen);
                old.nameLen = e.nameLen;
                old.parent = parent;
            }
            if (at != 0) {
                old.type = e.type;
                old.fileset = fileset;
            }
            if (results) results[i] = at;
            continue;
        }
        if ((entries_.size() + 1) * 2 > slots_.size()) growHash();
        uint32_t idx = static_cast<uint32_t>(entries_.size());
        entries_.push_back(Entry{e.ino, names_.size(), parent, fileset, e.nameLen, e.type});
        names_.insert(names_.end(), e.name, e.name + e.nameLen);
        size_t s = hashIno(e.ino) & mask_;
        while (slots_[s] != 0) s = (s + 1) & mask_;
        slots_[s] = idx + 1;
        if (results) results[i] = idx;
    }
}

int InodeIndex::relPath(uint32_t idx, char* buf, size_t size, uint32_t* fileset, uint8_t* type,
                        int* err) const {
    std::shared_lock<std::shared_mutex> g(lock_);
    if (idx >= entries_.size()) {
        *err = ENOENT;
        return -1;
    }
    const Entry& leaf = entries_[idx];
    if (fileset) *fileset = leaf.fileset;
    if (type) *type = leaf.type;
    // Length first, then the names written from the end backwards.
    size_t len = 0;
    size_t depth = 0;
    for (uint32_t i = idx; i != 0; i = entries_[i].parent) {
        if (i == NONE || i >= entries_.size() || ++depth > entries_.size()) {
            *err = ENOENT;
            return -1;
        }
        len += entries_[i].nameLen + (len ? 1 : 0);
    }
    if (len + 1 > size) {
        *err = ENAMETOOLONG;
        return -1;
    }
    buf[len] = '\0';
    size_t end = len;
    for (uint32_t i = idx; i != 0; i = entries_[i].parent) {
        const Entry& e = entries_[i];
        end -= e.nameLen;
        std::memcpy(buf + end, names_.data() + e.nameOff, e.nameLen);
        if (end) buf[--end] = '/';
    }
    return static_cast<int>(len);
}

bool InodeIndex::firstAtOrAfter(uint64_t from, uint64_t* ino, uint32_t* idx) const {
    std::lock_guard<std::mutex> sg(sortedLock_);
    std::shared_lock<std::shared_mutex> g(lock_);
    size_t n = entries_.size();
    // Entries added since the last merge are searched one by one while they
    // are few; then they are sorted and merged in, so that a scan that
    // misses now and then while directories are still being read stays cheap.
    if (n - sortedFor_ > sortedFor_ / 8 + 256) {
        size_t mid = sorted_.size();
        for (size_t i = sortedFor_; i < n; ++i)
            sorted_.emplace_back(entries_[i].ino, static_cast<uint32_t>(i));
        std::sort(sorted_.begin() + static_cast<std::ptrdiff_t>(mid), sorted_.end());
        std::inplace_merge(sorted_.begin(), sorted_.begin() + static_cast<std::ptrdiff_t>(mid),
                           sorted_.end());
        sortedFor_ = n;
    }
    bool found = false;
    auto it = std::lower_bound(sorted_.begin(), sorted_.end(), std::make_pair(from, uint32_t(0)));
    if (it != sorted_.end()) {
        *ino = it->first;
        *idx = it->second;
        found = true;
    }
    for (size_t i = sortedFor_; i < n; ++i) {
        uint64_t v = entries_[i].ino;
        if (v >= from && (!found || v < *ino)) {
            *ino = v;
            *idx = static_cast<uint32_t>(i);
            found = true;
        }
    }
    return found;
}

}  // namespace tarq
