#include "policyrun/pcStashMap.h"

#include <algorithm>
#include <atomic>

namespace {
// Holds the mutex for a scope when there is one.
class MaybeHold {
  public:
    explicit MaybeHold(MutexThing* m) : m_(m) {
        if (m_ != nullptr) m_->lock();
    }
    ~MaybeHold() {
        if (m_ != nullptr) m_->unlock();
    }
    MaybeHold(const MaybeHold&) = delete;
    MaybeHold& operator=(const MaybeHold&) = delete;

  private:
    MutexThing* m_;
};
}  // namespace

namespace {
std::atomic<uint64_t> lastWriterId{0};

// The calling thread's shard and the writer it belongs to.
thread_local uint64_t shardOwner = 0;
thread_local void* shardOfOwner = nullptr;
}  // namespace

pcStashWriterMap::pcStashWriterMap(bool lockFlag)
    : id_(lastWriterId.fetch_add(1, std::memory_order_relaxed) + 1) {
    if (lockFlag) mutex_ = std::make_unique<MutexThing>();
}

pcStashWriterMap::FileList* pcStashWriterMap::threadShard() {
    if (shardOwner == id_) return static_cast<FileList*>(shardOfOwner);
    MaybeHold hold(mutex_.get());
    shards_.push_back(std::make_unique<FileList>());
    shardOwner = id_;
    shardOfOwner = shards_.back().get();
    return shards_.back().get();
}

// Called with the mutex held: the shards' files are counted and dropped.
void pcStashWriterMap::dropShards() {
    for (const auto& sh : shards_) {
        fileCount_ += static_cast<int64_t>(sh->size());
        FileList().swap(*sh);
    }
}

// Called with the mutex held: the shards' files join the list. Each shard
// is dropped as soon as it has joined, so that no more than the list and
// one shard are held at once; when the list is empty and one shard holds
// every file (a walk of one thread), that shard becomes the list.
void pcStashWriterMap::gather() {
    size_t n = files_.size();
    FileList* only = nullptr;
    int holding = 0;
    for (const auto& sh : shards_) {
        if (sh->empty()) continue;
        n += sh->size();
        only = sh.get();
        holding++;
    }
    if (files_.empty() && holding == 1) {
        fileCount_ += static_cast<int64_t>(only->size());
        files_.swap(*only);
        FileList().swap(*only);
        return;
    }
    files_.reserve(n);
    for (const auto& sh : shards_) {
        files_.insert(files_.end(), sh->begin(), sh->end());
        fileCount_ += static_cast<int64_t>(sh->size());
        FileList().swap(*sh);
    }
}

fcRC pcStashWriterMap::putDir(uint32_t inode, uint32_t, const char* name, uint32_t parentInode,
                              uint32_t parentGeneration) {
    MaybeHold hold(mutex_.get());
    DirEntry& e = dirs_[inode];
    e.parentInode = parentInode;
    e.parentGeneration = parentGeneration;
    e.name = name;
    return 0;
}

fcRC pcStashWriterMap::putFile(uint32_t inode, uint32_t generation, const char* name,
                               uint32_t dirInode, uint32_t dirGeneration, uint16_t type) {
    threadShard()->push_back(
        FileEntry{inode, generation, dirInode, dirGeneration, type, fcString(name)});
    return 0;
}

int64_t pcStashWriterMap::count() {
    MaybeHold hold(mutex_.get());
    int64_t n = fileCount_;
    for (const auto& sh : shards_) n += static_cast<int64_t>(sh->size());
    return n;
}

fcRC pcStashWriterMap::sort() {
    MaybeHold hold(mutex_.get());
    // Files of one inode, directory and name are the same entry: the order
    // below does not depend on which thread put what.
    gather();
    std::stable_sort(files_.begin(), files_.end(), [](const FileEntry& a, const FileEntry& b) {
        if (a.inode != b.inode) return a.inode < b.inode;
        if (a.dirInode != b.dirInode) return a.dirInode < b.dirInode;
        return a.name < b.name;
    });
    return 0;
}

fcRC pcStashWriterMap::clearEntries() {
    MaybeHold hold(mutex_.get());
    dropShards();
    FileList().swap(files_);
    return 0;
}

fcRC pcStashWriterMap::clear() {
    MaybeHold hold(mutex_.get());
    dropShards();
    FileList().swap(files_);
    dirs_.clear();
    return 0;
}

pcStashReaderMap::pcStashReaderMap(pcStashWriterMap* writer)
    : dirs_(writer->dirs()), files_(writer->files()) {}

fcRC pcStashReaderMap::start(int64_t, int64_t) {
    cursor_ = 0;
    return 0;
}

fcRC pcStashReaderMap::next(uint32_t& inode, uint32_t& generation, uint32_t& dirInode,
                            uint32_t& dirGeneration, fcString* name, uint16_t* type) {
    if (cursor_ >= files_.size()) return NAMELIST_END;
    const pcStashWriterMap::FileEntry& e = files_[cursor_++];
    inode = e.inode;
    generation = e.generation;
    dirInode = e.dirInode;
    dirGeneration = e.dirGeneration;
    if (name != nullptr) *name = e.name;
    if (type != nullptr) *type = e.type;
    return 0;
}

fcRC pcStashReaderMap::nextWithPath(uint32_t& inode, uint32_t& generation, uint32_t& dirInode,
                                    uint32_t& dirGeneration, fcString* name, fcString* dirPath,
                                    uint16_t* type) {
    int rc = next(inode, generation, dirInode, dirGeneration, name, type);
    if (rc != 0 || dirPath == nullptr) return rc;
    return this->dirPath(dirInode, dirGeneration, *dirPath);
}

int64_t pcStashReaderMap::count() {
    int64_t n = 0;
    for (auto it = files_.begin(); it != files_.end(); ++it) n++;
    return n;
}

fcRC pcStashReaderMap::lookupDir(uint32_t inode, uint32_t, uint32_t& parentInode,
                                 uint32_t& parentGeneration, fcString& name) {
    auto it = dirs_.find(inode);
    if (it == dirs_.end()) return NAMELIST_END;
    parentInode = it->second.parentInode;
    parentGeneration = it->second.parentGeneration;
    name = it->second.name;
    return 0;
}

fcRC pcStashReaderMap::dirPath(uint32_t inode, uint32_t, fcString& path) {
    MutexHold hold(mutex_);
    return dirPathLocked(inode, path);
}

fcRC pcStashReaderMap::dirPathLocked(uint32_t inode, fcString& path) {
    auto cached = cache_.find(inode);
    if (cached != cache_.end()) {
        path = cached->second;
        return 0;
    }
    // Up the parent links until the top (parent 0), a directory whose path
    // is cached, an unknown directory, or a directory met before (a cycle
    // that renames during the walk can make): the last two break the chain.
    uint32_t chain[kMaxDirChain];
    int depth = 0;
    enum { Top, Cached, Unknown, Broken } head = Top;
    fcString headPath;
    uint32_t current = inode;
    for (;;) {
        if (depth > 0) {
            auto c = cache_.find(current);
            if (c != cache_.end()) {
                head = Cached;
                headPath = c->second;
                break;
            }
        }
        bool seen = depth == kMaxDirChain;
        for (int i = 0; i < depth && !seen; i++) seen = chain[i] == current;
        if (seen) {
            head = Broken;
            break;
        }
        chain[depth++] = current;
        auto it = dirs_.find(current);
        if (it == dirs_.end()) {
            head = Unknown;
            break;
        }
        if (it->second.parentInode == 0) break;
        current = it->second.parentInode;
    }
    // Down again, building and caching each directory's path.
    fcString built;
    for (int i = depth - 1; i >= 0; i--) {
        fcString p;
        if (i == depth - 1 && head == Unknown) {
            p = "?";
        } else {
            const fcString& name = dirs_.find(chain[i])->second.name;
            if (i == depth - 1 && head == Top) {
                p = name;
            } else {
                p = i == depth - 1 ? (head == Cached ? headPath : fcString("?")) : built;
                p.append('/');
                p.append(name);
            }
        }
        cache_[chain[i]] = p;
        built = p;
    }
    path = built;
    return 0;
}
