// Storage-pool statistics and names.
#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "tarqCore.h"

using namespace tarq;

namespace tarq {

int poolEntry(FsInfo& fs, const PoolInfo& pool, tarq_statfspool_t* out) {
    std::memset(out, 0, sizeof *out);
    out->f_poolid = static_cast<int32_t>(pool.id);
    out->f_maxreplicas = pool.maxRepl;
    out->f_flags = pool.data ? TARQ_POOL_DATA : 0;
    out->f_fsid = static_cast<uint64_t>(fs.dev);
    if (pool.fromStatvfs) {
        struct statvfs sv;
        if (::statvfs(fs.root.c_str(), &sv) != 0) return errno;
        uint64_t frsize = sv.f_frsize ? sv.f_frsize : sv.f_bsize;
        out->f_bsize = static_cast<int32_t>(std::min<uint64_t>(frsize, INT32_MAX));
        out->f_blocks = sv.f_blocks;
        out->f_bfree = sv.f_bfree;
        return 0;
    }
    int64_t used = pool.usedKB;
    if (pool.hasBase) {
        if (int e = walkWholeTree(fs)) return e;
        used = pool.baseKB + pool.filesKB.load();
        out->f_files = pool.files.load();
    }
    uint64_t freeKB = used < 0 ? pool.totalKB
                      : static_cast<uint64_t>(used) >= pool.totalKB
                          ? 0
                          : pool.totalKB - static_cast<uint64_t>(used);
    out->f_bsize = pool.bsize;
    out->f_blocks = pool.totalKB * 1024 / static_cast<uint64_t>(pool.bsize);
    out->f_bfree = freeKB * 1024 / static_cast<uint64_t>(pool.bsize);
    return 0;
}

}  // namespace tarq

extern "C" int tarq_statfspool(const char* pathName, uint32_t* poolIdP, unsigned int options,
                               int* nPoolsP, tarq_statfspool_t* statfsbufP, int bufferBytes) {
    if (checkConfig()) return -1;
    trace("tarq_statfspool %s\n", pathName ? pathName : "(null)");
    if (!pathName || !nPoolsP || options != 0) return fail(EINVAL);
    if (faultsFor(Op::StatfsPool))
        if (FaultRule* f = fireFault(Op::StatfsPool, pathName)) return fail(f->err);
    int err = 0;
    FsInfo* fs = fsForPath(pathName, &err);
    if (!fs) return fail(err);
    uint32_t first = poolIdP ? *poolIdP : 0;
    std::vector<const PoolInfo*> pools;
    for (const auto& p : fs->pools)
        if (p->id >= first) pools.push_back(p.get());
    std::sort(pools.begin(), pools.end(),
              [](const PoolInfo* a, const PoolInfo* b) { return a->id < b->id; });
    int count = static_cast<int>(pools.size());
    if (!statfsbufP) {
        *nPoolsP = count;
        return 0;
    }
    if (bufferBytes < 0 ||
        static_cast<size_t>(bufferBytes) < pools.size() * sizeof(tarq_statfspool_t)) {
        *nPoolsP = count;
        return fail(ENOSPC);
    }
    for (size_t i = 0; i < pools.size(); ++i)
        if (int e = poolEntry(*fs, *pools[i], &statfsbufP[i])) return fail(e);
    *nPoolsP = count;
    return 0;
}

extern "C" int tarq_getpoolname(const char* pathName, uint32_t poolId, char* buffer,
                                int bufferSize) {
    if (checkConfig()) return -1;
    if (!pathName || !buffer) return fail(EINVAL);
    if (faultsFor(Op::PoolName)) {
        char target[16];
        std::snprintf(target, sizeof target, "%u", poolId);
        if (FaultRule* f = fireFault(Op::PoolName, target)) return fail(f->err);
    }
    int err = 0;
    FsInfo* fs = fsForPath(pathName, &err);
    if (!fs) return fail(err);
    const PoolInfo* p = fs->poolById(poolId);
    if (!p) return fail(ENOENT);
    if (bufferSize < 0 || p->name.size() + 1 > static_cast<size_t>(bufferSize)) return fail(ERANGE);
    std::memcpy(buffer, p->name.c_str(), p->name.size() + 1);
    return 0;
}
