// Inode index of one file system: where each inode the library has met
// lives (parent directory entry and name), so that directories can be
// opened and inodes read by number. Entries are only added or moved, never
// removed; a vanished inode is found out when its path no longer leads to it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <vector>

namespace tarq {

class InodeIndex {
  public:
    static constexpr uint32_t NONE = UINT32_MAX;

    struct NewEntry {
        uint64_t ino;
        const char* name;
        uint16_t nameLen;
        uint8_t type;  // DT_* value
    };

    // Junctions: a directory inode that starts another fileset.
    struct Junction {
        uint64_t ino;
        uint32_t fileset;
    };

    InodeIndex();
    InodeIndex(const InodeIndex&) = delete;
    InodeIndex& operator=(const InodeIndex&) = delete;

    // Sets the file system root (entry 0) and the filesets' junctions.
    void init(uint64_t rootIno, uint32_t rootFileset, std::vector<Junction> junctions);

    // Adds (or moves) entries found in directory `parent`; results[i], when
    // given, receives each entry's index.
    void insert(uint32_t parent, const NewEntry* entries, size_t count,
                uint32_t* results = nullptr);

    // Index of the inode, or NONE.
    uint32_t find(uint64_t ino) const;

    // Path of entry `idx` relative to the root ("" for the root itself)
    // into buf; its fileset and type. Returns the length, or -1 when the
    // path does not fit (ENAMETOOLONG) or the chain is broken (ENOENT).
    int relPath(uint32_t idx, char* buf, size_t size, uint32_t* fileset, uint8_t* type,
                int* err) const;

    // The smallest inode number at or above `from` (within the index), with
    // its entry index; false when there is none.
    bool firstAtOrAfter(uint64_t from, uint64_t* ino, uint32_t* idx) const;

    size_t size() const;

    // Directories read through this index (by directory reads or a walk).
    std::atomic<uint64_t> dirsRead{0};

  private:
    struct Entry {
        uint64_t ino;
        uint64_t nameOff;
        uint32_t parent;
        uint32_t fileset;
        uint16_t nameLen;
        uint8_t type;
    };

    uint32_t findLocked(uint64_t ino) const;
    void growHash();
    uint32_t filesetOf(uint32_t parent, const NewEntry& e) const;

    mutable std::shared_mutex lock_;
    std::vector<Entry> entries_;
    std::vector<char> names_;
    std::vector<uint32_t> slots_;  // entry index + 1, 0 = empty
    size_t mask_ = 0;
    std::vector<Junction> junctions_;

    // Inode numbers in order of the first sortedFor_ entries.
    mutable std::mutex sortedLock_;
    mutable std::vector<std::pair<uint64_t, uint32_t>> sorted_;
    mutable size_t sortedFor_ = 0;
};

}  // namespace tarq
