#include "tarqIndex.h"

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

namespace tarq {

namespace {

inline uint64_t mixIno(uint64_t ino) { return ino * 0x9E3779B97F4A7C15ull; }

// info word: bit 31 ready, bits 8-30 fileset slot, bits 0-7 type.
constexpr uint32_t READY = 1u << 31;
constexpr uint32_t SLOT_MASK = (1u << 23) - 1;
inline uint32_t makeInfo(uint32_t slot, uint8_t type) { return READY | (slot << 8) | type; }
inline uint32_t slotOf(uint32_t info) { return (info >> 8) & SLOT_MASK; }
inline uint8_t typeOf(uint32_t info) { return static_cast<uint8_t>(info & 0xff); }

inline uint64_t makeWhere(uint32_t parent, uint32_t nameOff) {
    return (uint64_t(parent) << 32) | nameOff;
}

constexpr size_t ENTRY_CHUNK = size_t(1) << 16;

}  // namespace

InodeIndex::InodeIndex() { filesetIds_.push_back(0); }

InodeIndex::~InodeIndex() { clear(); }

void InodeIndex::clear() {
    for (auto& c : entryChunks_) {
        std::free(c.load(std::memory_order_relaxed));
        c.store(nullptr, std::memory_order_relaxed);
    }
    for (auto& c : nameChunks_) {
        std::free(c.load(std::memory_order_relaxed));
        c.store(nullptr, std::memory_order_relaxed);
    }
    used_.store(0, std::memory_order_relaxed);
    nameTop_.store(0, std::memory_order_relaxed);
    for (Shard& sh : shards_) {
        std::vector<uint32_t>().swap(sh.buckets);
        sh.count = 0;
        std::unordered_map<uint64_t, uint32_t>().swap(sh.places);
    }
    std::vector<uint32_t>().swap(sorted_);
    sortedFor_ = 0;
}

InodeIndex::Entry* InodeIndex::entry(uint32_t idx) const {
    Entry* chunk = entryChunks_[idx >> ENTRY_CHUNK_BITS].load(std::memory_order_acquire);
    return chunk + (idx & (ENTRY_CHUNK - 1));
}

const char* InodeIndex::nameAt(uint32_t off) const {
    return nameChunks_[off / NAME_CHUNK].load(std::memory_order_acquire) + off % NAME_CHUNK;
}

InodeIndex::Shard& InodeIndex::shardOf(uint64_t ino) const { return shards_[mixIno(ino) >> 56]; }

uint32_t InodeIndex::newEntry() {
    uint32_t idx = used_.fetch_add(1, std::memory_order_relaxed);
    size_t c = idx >> ENTRY_CHUNK_BITS;
    if (idx == NONE || c >= ENTRY_CHUNKS) {
        used_.fetch_sub(1, std::memory_order_relaxed);
        return NONE;
    }
    if (entryChunks_[c].load(std::memory_order_acquire) == nullptr) {
        // Zeroed pages: untouched parts of a chunk cost no memory.
        auto* fresh = static_cast<Entry*>(std::calloc(ENTRY_CHUNK, sizeof(Entry)));
        if (!fresh) {
            used_.fetch_sub(1, std::memory_order_relaxed);
            return NONE;
        }
        Entry* expected = nullptr;
        if (!entryChunks_[c].compare_exchange_strong(expected, fresh, std::memory_order_acq_rel))
            std::free(fresh);
    }
    return idx;
}

bool InodeIndex::storeName(const char* name, uint8_t len, uint32_t* off) {
    size_t need = size_t(len) + 1;
    for (;;) {
        uint64_t at = nameTop_.fetch_add(need, std::memory_order_relaxed);
        size_t c = at / NAME_CHUNK;
        if (c >= NAME_CHUNKS) return false;
        if ((at + need - 1) / NAME_CHUNK != c) continue;  // would straddle: the tail is left
        char* chunk = nameChunks_[c].load(std::memory_order_acquire);
        if (!chunk) {
            char* fresh = static_cast<char*>(std::malloc(NAME_CHUNK));
            if (!fresh) return false;
            if (nameChunks_[c].compare_exchange_strong(chunk, fresh, std::memory_order_acq_rel))
                chunk = fresh;
            else
                std::free(fresh);
        }
        char* p = chunk + at % NAME_CHUNK;
        p[0] = static_cast<char>(len);
        std::memcpy(p + 1, name, len);
        *off = static_cast<uint32_t>(at);
        return true;
    }
}

bool InodeIndex::init(uint64_t rootIno, uint32_t rootFileset, std::vector<Junction> junctions) {
    clear();
    filesetIds_.assign(1, rootFileset);
    junctions_.clear();
    for (const Junction& j : junctions) {
        auto it = std::find(filesetIds_.begin(), filesetIds_.end(), j.fileset);
        uint32_t slot = static_cast<uint32_t>(it - filesetIds_.begin());
        if (it == filesetIds_.end()) filesetIds_.push_back(j.fileset);
        junctions_.push_back(Junction{j.ino, slot});
    }
    uint32_t idx = newEntry();  // 0
    uint32_t off = 0;
    if (idx == NONE || !storeName("", 0, &off)) return false;
    Entry* e = entry(idx);
    e->ino = rootIno;
    e->next = 0;
    e->where.store(makeWhere(NONE, off), std::memory_order_relaxed);
    e->info.store(makeInfo(0, DT_DIR), std::memory_order_release);
    Shard& sh = shardOf(rootIno);
    sh.buckets.assign(8, 0);
    sh.buckets[mixIno(rootIno) & 7] = idx + 1;
    sh.count = 1;
    return true;
}

uint32_t InodeIndex::findIn(const Shard& sh, uint64_t ino) const {
    if (sh.buckets.empty()) return NONE;
    for (uint32_t v = sh.buckets[mixIno(ino) & (sh.buckets.size() - 1)]; v != 0;) {
        const Entry* e = entry(v - 1);
        if (e->ino == ino) return v - 1;
        v = e->next;
    }
    return NONE;
}

void InodeIndex::grow(Shard& sh) {
    std::vector<uint32_t> fresh(sh.buckets.empty() ? 8 : sh.buckets.size() * 2, 0);
    size_t mask = fresh.size() - 1;
    for (uint32_t head : sh.buckets) {
        for (uint32_t v = head; v != 0;) {
            Entry* e = entry(v - 1);
            uint32_t next = e->next;
            uint32_t& b = fresh[mixIno(e->ino) & mask];
            e->next = b;
            b = v;
            v = next;
        }
    }
    sh.buckets.swap(fresh);
}

uint32_t InodeIndex::find(uint64_t ino) const {
    const Shard& sh = shardOf(ino);
    std::lock_guard<std::mutex> g(sh.lock);
    return findIn(sh, ino);
}

size_t InodeIndex::size() const {
    uint32_t n = used_.load(std::memory_order_acquire);
    return n;
}

uint32_t InodeIndex::filesetSlot(uint32_t parentInfo, const NewEntry& e) const {
    if (e.type == DT_DIR) {
        for (const Junction& j : junctions_)
            if (j.ino == e.ino) return j.fileset;
    }
    return slotOf(parentInfo);
}

void InodeIndex::insert(uint32_t parent, const NewEntry* in, size_t count, uint32_t* results) {
    if (parent >= used_.load(std::memory_order_acquire)) {
        if (results) std::fill(results, results + count, NONE);
        return;
    }
    uint32_t parentInfo = entry(parent)->info.load(std::memory_order_acquire);
    for (size_t i = 0; i < count; ++i) {
        const NewEntry& e = in[i];
        if (results) results[i] = NONE;
        if (e.nameLen > 255) continue;
        uint8_t len = static_cast<uint8_t>(e.nameLen);
        uint32_t info = makeInfo(filesetSlot(parentInfo, e), e.type);
        Shard& sh = shardOf(e.ino);
        std::lock_guard<std::mutex> g(sh.lock);
        uint32_t at = findIn(sh, e.ino);
        if (at != NONE) {
            if (at != 0) {
                Entry* old = entry(at);
                uint64_t where = old->where.load(std::memory_order_relaxed);
                const char* oldName = nameAt(static_cast<uint32_t>(where));
                bool same = uint32_t(where >> 32) == parent &&
                            static_cast<uint8_t>(oldName[0]) == len &&
                            std::memcmp(oldName + 1, e.name, len) == 0;
                uint32_t off = 0;
                if (!same && e.type != DT_DIR) {
                    // Another link (or a new name): every place a file was
                    // met at counts for its fileset.
                    uint32_t was = filesetOfSlot(slotOf(old->info.load(std::memory_order_relaxed)));
                    uint32_t now = filesetOfSlot(slotOf(info));
                    uint32_t low = was < now ? was : now;
                    auto [p, fresh] = sh.places.try_emplace(e.ino, low);
                    if (!fresh && low < p->second) p->second = low;
                }
                if (!same && storeName(e.name, len, &off))
                    old->where.store(makeWhere(parent, off), std::memory_order_release);
                old->info.store(info, std::memory_order_release);
            }
            if (results) results[i] = at;
            continue;
        }
        uint32_t off = 0;
        if (!storeName(e.name, len, &off)) continue;
        uint32_t idx = newEntry();
        if (idx == NONE) continue;
        if (sh.count + 1 > sh.buckets.size()) grow(sh);
        Entry* ne = entry(idx);
        ne->ino = e.ino;
        ne->where.store(makeWhere(parent, off), std::memory_order_relaxed);
        uint32_t& head = sh.buckets[mixIno(e.ino) & (sh.buckets.size() - 1)];
        ne->next = head;
        ne->info.store(info, std::memory_order_release);
        head = idx + 1;
        ++sh.count;
        if (results) results[i] = idx;
    }
}

bool InodeIndex::lowestFileset(uint64_t ino, uint32_t* fileset) const {
    const Shard& sh = shardOf(ino);
    std::lock_guard<std::mutex> g(sh.lock);
    auto at = sh.places.find(ino);
    if (at == sh.places.end()) return false;
    *fileset = at->second;
    return true;
}

bool InodeIndex::place(uint32_t idx, Place* out, uint32_t* fileset) const {
    if (idx >= used_.load(std::memory_order_acquire)) return false;
    const Entry* e = entry(idx);
    uint32_t info = e->info.load(std::memory_order_acquire);
    if (!(info & READY)) return false;
    uint64_t where = e->where.load(std::memory_order_acquire);
    const char* name = nameAt(static_cast<uint32_t>(where));
    out->parent = static_cast<uint32_t>(where >> 32);
    out->nameLen = static_cast<uint8_t>(name[0]);
    out->name = name + 1;
    if (fileset) *fileset = filesetOfSlot(slotOf(info));
    return true;
}

uint64_t InodeIndex::inodeOf(uint32_t idx) const {
    if (idx >= used_.load(std::memory_order_acquire)) return 0;
    const Entry* e = entry(idx);
    return (e->info.load(std::memory_order_acquire) & READY) ? e->ino : 0;
}

int InodeIndex::relPath(uint32_t idx, char* buf, size_t size, uint32_t* fileset, uint8_t* type,
                        int* err) const {
    uint32_t n = used_.load(std::memory_order_acquire);
    uint32_t info = idx < n ? entry(idx)->info.load(std::memory_order_acquire) : 0;
    if (!(info & READY)) {
        *err = ENOENT;
        return -1;
    }
    if (fileset) *fileset = filesetOfSlot(slotOf(info));
    if (type) *type = typeOf(info);
    // The names are gathered leaf first into the end of buf, then moved to
    // its start: each entry's place is read once, so a concurrent move
    // gives one consistent chain or the other.
    size_t end = size;
    size_t depth = 0;
    for (uint32_t i = idx; i != 0;) {
        if (i == NONE || i >= n || ++depth > n) {
            *err = ENOENT;
            return -1;
        }
        const Entry* e = entry(i);
        if (!(e->info.load(std::memory_order_acquire) & READY)) {
            *err = ENOENT;
            return -1;
        }
        uint64_t where = e->where.load(std::memory_order_acquire);
        const char* name = nameAt(static_cast<uint32_t>(where));
        size_t len = static_cast<uint8_t>(name[0]);
        size_t need = len + (end < size ? 1 : 0);
        if (need + 1 > end) {  // the terminator needs room too
            *err = ENAMETOOLONG;
            return -1;
        }
        if (end < size) buf[--end] = '/';
        end -= len;
        std::memcpy(buf + end, name + 1, len);
        i = static_cast<uint32_t>(where >> 32);
    }
    size_t len = size - end;
    std::memmove(buf, buf + end, len);
    buf[len] = '\0';
    return static_cast<int>(len);
}

bool InodeIndex::firstAtOrAfter(uint64_t from, uint64_t* ino, uint32_t* idx) const {
    std::lock_guard<std::mutex> sg(sortedLock_);
    // Entries still being added by other threads end the readable range.
    uint32_t n = used_.load(std::memory_order_acquire);
    uint32_t ready = static_cast<uint32_t>(sortedFor_);
    while (ready < n && (entry(ready)->info.load(std::memory_order_acquire) & READY)) ++ready;
    auto inoOf = [this](uint32_t i) { return entry(i)->ino; };
    // Entries added since the last merge are searched one by one while they
    // are few; then they are sorted and merged in, so that a scan that
    // misses now and then while directories are still being read stays cheap.
    if (ready - sortedFor_ > sortedFor_ / 8 + 256) {
        size_t mid = sorted_.size();
        for (uint32_t i = static_cast<uint32_t>(sortedFor_); i < ready; ++i) sorted_.push_back(i);
        auto less = [&](uint32_t a, uint32_t b) { return inoOf(a) < inoOf(b); };
        std::sort(sorted_.begin() + static_cast<std::ptrdiff_t>(mid), sorted_.end(), less);
        std::inplace_merge(sorted_.begin(), sorted_.begin() + static_cast<std::ptrdiff_t>(mid),
                           sorted_.end(), less);
        sortedFor_ = ready;
    }
    bool found = false;
    auto it = std::lower_bound(sorted_.begin(), sorted_.end(), from,
                               [&](uint32_t a, uint64_t v) { return inoOf(a) < v; });
    if (it != sorted_.end()) {
        *ino = inoOf(*it);
        *idx = *it;
        found = true;
    }
    for (uint32_t i = static_cast<uint32_t>(sortedFor_); i < ready; ++i) {
        uint64_t v = inoOf(i);
        if (v >= from && (!found || v < *ino)) {
            *ino = v;
            *idx = i;
            found = true;
        }
    }
    return found;
}

}  // namespace tarq
