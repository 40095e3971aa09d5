// Inode index of one file system: where each inode the library has met
// lives (parent directory entry and name), so that directories can be
// opened and inodes read by number. Entries are only added or moved, never
// removed; a vanished inode is found out when its path no longer leads to it.
//
// Many walker threads add and look up entries at once. Entries and names
// live in chunks that never move, so growing copies nothing; the hash
// table is split into shards with a lock each, and a shard's chains grow on
// their own. An entry's place (parent and name) is one atomic word, so a
// path can be built while other threads move entries, without a lock.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace tarq {

class InodeIndex {
  public:
    static constexpr uint32_t NONE = UINT32_MAX;

    struct NewEntry {
        uint64_t ino;
        const char* name;
        uint16_t nameLen;  // at most 255
        uint8_t type;      // DT_* value
    };

    // Junctions: a directory inode that starts another fileset.
    struct Junction {
        uint64_t ino;
        uint32_t fileset;
    };

    // Where an entry lives: its parent's index and its name (not
    // NUL-terminated; valid as long as the index).
    struct Place {
        uint32_t parent;
        const char* name;
        uint8_t nameLen;
    };

    InodeIndex();
    ~InodeIndex();
    InodeIndex(const InodeIndex&) = delete;
    InodeIndex& operator=(const InodeIndex&) = delete;

    // Sets the file system root (entry 0) and the filesets' junctions.
    // Not to be called while other threads use the index. False when the
    // root entry finds no memory.
    [[nodiscard]] bool init(uint64_t rootIno, uint32_t rootFileset,
                            std::vector<Junction> junctions);

    // Adds (or moves) entries found in directory `parent`; results[i], when
    // given, receives each entry's index (NONE when it could not be added).
    void insert(uint32_t parent, const NewEntry* entries, size_t count,
                uint32_t* results = nullptr);

    // Index of the inode, or NONE.
    uint32_t find(uint64_t ino) const;

    // Path of entry `idx` relative to the root ("" for the root itself)
    // into buf; its fileset and type. Returns the length, or -1 when the
    // path does not fit (ENAMETOOLONG) or the chain is broken (ENOENT).
    int relPath(uint32_t idx, char* buf, size_t size, uint32_t* fileset, uint8_t* type,
                int* err) const;

    // The place of entry `idx` (false for an unknown index), and its
    // fileset. The root's parent is NONE and its name empty.
    bool place(uint32_t idx, Place* out, uint32_t* fileset) const;

    // The fileset of the root.
    uint32_t rootFileset() const { return filesetIds_[0]; }

    // For an entry other than a directory that was added at more than one
    // place (a file of several links, or one renamed): the lowest fileset
    // id among those places. False when it was only ever met at one place.
    bool lowestFileset(uint64_t ino, uint32_t* fileset) const;

    // Inode number of entry `idx`, 0 when there is no such entry.
    uint64_t inodeOf(uint32_t idx) const;

    // The smallest inode number at or above `from` (within the index), with
    // its entry index; false when there is none.
    bool firstAtOrAfter(uint64_t from, uint64_t* ino, uint32_t* idx) const;

    size_t size() const;

    // Directories read through this index (by directory reads or a walk).
    std::atomic<uint64_t> dirsRead{0};

  private:
    static constexpr unsigned ENTRY_CHUNK_BITS = 16;
    static constexpr size_t ENTRY_CHUNKS = size_t(1) << 14;
    static constexpr size_t NAME_CHUNK = size_t(1) << 20;
    static constexpr size_t NAME_CHUNKS = size_t(1) << 12;  // name offsets stay 32-bit
    static constexpr unsigned SHARDS = 256;

    // 24 bytes. `ino` is written before the entry is published; `where`
    // (parent << 32 | name offset) and `info` (ready bit, fileset slot,
    // type) may change later and are read without a lock; `next` chains
    // the entries of a hash bucket and belongs to the shard's lock.
    struct Entry {
        uint64_t ino;
        std::atomic<uint64_t> where;
        std::atomic<uint32_t> info;
        uint32_t next;
    };
    static_assert(sizeof(Entry) == 24);

    struct alignas(64) Shard {
        mutable std::mutex lock;
        std::vector<uint32_t> buckets;  // entry index + 1, 0 = empty
        size_t count = 0;
        // Entries met at more than one place: the lowest fileset id of them.
        std::unordered_map<uint64_t, uint32_t> places;
    };

    Entry* entry(uint32_t idx) const;
    const char* nameAt(uint32_t off) const;
    uint32_t newEntry();                                           // NONE when full
    bool storeName(const char* name, uint8_t len, uint32_t* off);  // [len][bytes]
    uint32_t findIn(const Shard& sh, uint64_t ino) const;
    void grow(Shard& sh);
    uint32_t filesetSlot(uint32_t parentInfo, const NewEntry& e) const;
    uint32_t filesetOfSlot(uint32_t slot) const { return filesetIds_[slot]; }
    Shard& shardOf(uint64_t ino) const;
    void clear();

    std::atomic<Entry*> entryChunks_[ENTRY_CHUNKS] = {};
    std::atomic<char*> nameChunks_[NAME_CHUNKS] = {};
    std::atomic<uint32_t> used_{0};     // entries handed out
    std::atomic<uint64_t> nameTop_{0};  // next free name byte
    mutable Shard shards_[SHARDS];
    std::vector<Junction> junctions_;   // fileset given as a slot
    std::vector<uint32_t> filesetIds_;  // slot -> fileset id

    // Entry indexes in inode order, for the first sortedFor_ entries.
    mutable std::mutex sortedLock_;
    mutable std::vector<uint32_t> sorted_;
    mutable size_t sortedFor_ = 0;
};

}  // namespace tarq
