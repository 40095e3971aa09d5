// Inner parts of libtarq: the configuration (file systems, pools, filesets,
// fault injection), the per-file state kept in the extended attribute
// user.tarq, inode generations, and the failure boundary of every call.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "tarq.h"
#include "tarqIndex.h"

namespace tarq {

struct PoolInfo {
    uint32_t id = 0;
    std::string name;
    bool data = true;
    bool fromStatvfs = false;  // size and use from the file system itself
    uint64_t totalKB = 0;
    int64_t usedKB = 0;    // used= figure
    bool hasBase = false;  // base= given: use = base + KB of the pool's files
    int64_t baseKB = 0;
    int32_t bsize = 1024;
    int32_t maxRepl = 2;
    std::atomic<int64_t> filesKB{0};  // counted files (base= pools), kept current
    std::atomic<uint64_t> files{0};
};

struct FilesetInfo {
    uint32_t id = 0;
    std::string name;
    std::string relDir;  // junction, relative to the root ("" = the root)
};

struct FsInfo {
    std::string device;  // empty for a file system found without configuration
    std::string root;    // absolute real path
    int rootFd = -1;
    dev_t dev = 0;
    uint64_t rootIno = 0;
    // What its file handles are read by: the file system's magic number
    // and the mount id of the root (-1 when the kernel does not say).
    unsigned long magic = 0;
    int mountId = -1;
    std::vector<std::unique_ptr<PoolInfo>> pools;
    std::vector<FilesetInfo> filesets;
    bool anyBase = false;
    InodeIndex index;

    // Walk of the whole tree: completes the index (so that it has met
    // every link of every file) and counts the files of base= pools. Done
    // at most once per process.
    std::mutex walkLock;
    std::atomic<bool> walked{false};
    // Serialises state changes of tarq_fcntl with the pool counts (taken
    // before walkLock; the walk takes it too when it counts).
    std::recursive_mutex stateLock;

    const PoolInfo* defaultPool() const;
    const PoolInfo* poolById(uint32_t id) const;
    const PoolInfo* poolByName(std::string_view name) const;
    const FilesetInfo* filesetById(uint32_t id) const;
};

// Operations that faults can be injected into.
enum class Op : unsigned {
    Handle,
    Stat,
    OpenScan,
    Seek,
    Next,
    IOpen,
    IReaddir,
    StatfsPool,
    PoolName,
    IGetPool,
    IGetFileset,
    Fcntl,
    Count
};

struct FaultRule {
    Op op = Op::Stat;
    std::string target;  // "*", an absolute path, a name or an id
    enum Kind { Error, Generation, NoGeneration, Reason, Hang, Delay } kind = Error;
    int err = 0;  // Error
    int reason = 0, value1 = 0, value2 = 0;
    int hint = 0;        // Reason: TARQ_HINT_* the reason goes to (0: first present)
    uint64_t delayUs = 0;  // Delay: the call succeeds this much later
    uint64_t after = 0;  // let this many matching calls pass first
    uint64_t count = UINT64_MAX;
    std::atomic<uint64_t> seen{0};
};

struct Config {
    int err = 0;            // non-zero: the configuration is unusable
    bool declared = false;  // at least one fs declaration
    std::vector<std::unique_ptr<FsInfo>> fss;
    std::vector<std::unique_ptr<FaultRule>> faults;
    unsigned faultOps = 0;  // bit per Op with a rule
    bool trace = false;
    std::string journal;
    int journalFd = -1;
    int journalErr = 0;
};

// The process's configuration, loaded on first use (never freed).
Config& config();
// Reads a configuration text into c as if it were the file's (file names
// it in messages): declarations, defaults and the checks of every file
// system. c.err is non-zero when it is unusable.
void loadConfigText(Config& c, const std::string& file, const std::string& text);
// 0, or sets errno and returns -1 when the configuration is unusable.
int checkConfig();

// File system that holds an absolute or relative path; nullptr with *err.
FsInfo* fsForPath(const char* path, int* err);
// File system that holds an open descriptor.
FsInfo* fsForFd(int fd, const struct stat& st, int* err);
// Configured file system by device name.
FsInfo* fsByName(const char* name);

// Counts the files of base= pools and completes the index (once).
int walkWholeTree(FsInfo& fs);
// The fileset of a file of several links that is given none by its state,
// met in a directory of fileset `dirFileset`: the lowest fileset id among
// the directories that hold its links (walking the tree first when the
// file system has more than one fileset and it has not been walked).
uint32_t linkedFileset(FsInfo& fs, uint64_t ino, uint32_t dirFileset);
// The statistics entry of one pool (counts the files first when needed).
int poolEntry(FsInfo& fs, const PoolInfo& pool, tarq_statfspool_t* out);
// Enters the directories from the root down to `path` into the index.
void registerChain(FsInfo& fs, const char* path);

// Fault injection: the rule that fires for this call, or nullptr. Cheap
// when no rule names the operation.
inline bool faultsFor(Op op) { return (config().faultOps >> static_cast<unsigned>(op)) & 1u; }
FaultRule* fireFault(Op op, std::string_view target);

// Per-file state kept in user.tarq.
struct FileState {
    bool hasPool = false;
    uint32_t pool = 0;
    bool hasFileset = false;  // the file's fileset is given (fileset=ID)
    uint32_t fileset = 0;
    uint32_t dataRepl = 1;
    uint32_t metaRepl = 1;
    uint16_t ill = 0;  // TARQ_IAFLAG_ILLPLACED | TARQ_IAFLAG_ILLREPLICATED
};
constexpr const char* STATE_XATTR = "user.tarq";
bool parseState(const char* text, size_t len, FileState* st);
size_t formatState(const FileState& st, char* buf, size_t size);
uint16_t flagWord(const FileState& st);

// Inode generation of `name` in directory `dirfd` of file system `fs` (a
// symbolic link itself), or with the empty name of the file that `dirfd` is
// open on: the one of the file system's handle, else one derived from the
// birth time; 0 when there is neither. How it was found: Same (the handle
// is inode `ino`'s; *gen is the generation it holds, or, for a handle whose
// layout is not known for the file system, a digest of the whole handle),
// Derived (the file system gives no handle, or is a user-space one, whose
// handles do not tell files apart over time: *gen comes from the birth time
// of inode `ino`), Other (the name leads to another inode), Gone (no such
// entry any more), None (neither a handle nor a birth time: the file has no
// generation; *gen 0) or Split (an overlay whose layers lie on different
// file systems, where no file can be known by its inode number: a file
// that is no directory has its layer's device, or, with `fromEntry`, when
// `ino` is what the directory entry just read gives, a directory has
// another number).
enum class HandleAnswer { Same, Derived, Other, Gone, None, Split };
HandleAnswer generationOf(const FsInfo& fs, int dirfd, const char* name, uint64_t ino,
                          uint32_t* gen, bool fromEntry = false);

// The generation derived from a birth time: a file made later under the
// same inode number has another birth time, so (but for a chance of one
// in 2^32) another generation.
uint32_t birthGeneration(int64_t seconds, uint32_t nanoseconds);

// The descriptor of directory entry `dirIdx` when this thread has it open
// for a directory read right now, else -1. Not to be closed.
int currentDirFd(const FsInfo* fs, uint32_t dirIdx);

// Failure boundary: errno is set from the internal code of a Linux error
// through the (possibly program-supplied) mapping functions.
int fail(int linuxErr);
template <class T>
T* failNull(int linuxErr) {
    fail(linuxErr);
    return nullptr;
}

// Kernel trace text through the program's ktrace, when tracing is on.
void trace(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Opens the directory at `rel` below the root (no symbolic link followed)
// and checks that it is inode `ino` of this file system: ENOENT when it
// vanished or was replaced, ENOTDIR when it is no directory any more.
// `mode` is O_RDONLY for reading it, or O_PATH for looking names up in it.
int openDirAt(FsInfo& fs, const char* rel, uint64_t ino, int* err, int mode = O_RDONLY);

// Joins root and a relative path into buf ("" = the root); false if too long.
bool joinPath(const std::string& root, const char* rel, char* buf, size_t size);

}  // namespace tarq

struct tarq_fssnap_handle {
    tarq::FsInfo* fs;
};
