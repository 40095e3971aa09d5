#include "policyrun/PoolStats.h"

#include <cerrno>
#include <vector>

#include "tarq.h"

int getPoolStats(PoolMap& pools, const char* path) {
    uint32_t poolId = 0;
    int count = 0;
    if (tarq_statfspool(path, &poolId, 0, &count, nullptr, 0) != 0) return errno != 0 ? errno : EIO;
    if (count < 0) return EIO;
    std::vector<tarq_statfspool_t> entries(static_cast<size_t>(count));
    poolId = 0;
    int filled = count;
    if (count > 0 && tarq_statfspool(path, &poolId, 0, &filled, entries.data(),
                                     count * static_cast<int>(sizeof(tarq_statfspool_t))) != 0)
        return errno != 0 ? errno : EIO;
    if (count == 0) filled = 0;
    if (filled > count) filled = count;
    for (int i = 0; i < filled; i++) {
        const tarq_statfspool_t& e = entries[static_cast<size_t>(i)];
        char name[256];
        if (tarq_getpoolname(path, static_cast<uint32_t>(e.f_poolid), name, sizeof name) != 0)
            snprintf(name, sizeof name, "%d", e.f_poolid);
        name[sizeof name - 1] = '\0';
        int64_t kbPerBlock = e.f_bsize / 1024;
        PoolStats& p = pools[fcString(name)];
        p.totalKB = e.f_blocks * static_cast<uint64_t>(kbPerBlock);
        p.usedKB = static_cast<int64_t>(p.totalKB) - static_cast<int64_t>(e.f_bfree) * kbPerBlock;
        p.dataPool = (e.f_flags & TARQ_POOL_DATA) != 0;
    }
    return 0;
}

int printPoolUtilization(const PoolMap& pools, FILE* out) {
    for (const auto& [name, p] : pools) {
        if (!p.dataPool) continue;
        double occupancy = p.totalKB != 0 ? poolOccupancy(p) : 0.0;
        fprintf(out, "%s\t%lld\t%lld\t%f%%\n", name.text(), static_cast<long long>(p.usedKB),
                static_cast<long long>(p.totalKB), occupancy);
    }
    return 0;
}
