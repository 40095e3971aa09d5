// Storage-pool statistics and the pool utilisation table.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>

#include "foundation/fcString.h"

struct PoolStats {
    uint64_t totalKB = 0;
    int64_t usedKB = 0;  // the predicted map may take it below 0
    bool dataPool = false;
};

// Pools by name in byte order of the names. Looking up an unknown name with
// operator[] inserts it with total 0, used 0 and the flag clear.
using PoolMap = std::map<fcString, PoolStats>;

// Occupancy in percent: used * 100 / total in floating point (a total of 0
// gives no finite number unless used is 0 as well).
inline double poolOccupancy(const PoolStats& p) {
    return static_cast<double>(p.usedKB) * 100.0 / static_cast<double>(p.totalKB);
}

// Sets the entries of the pools that the library reports for the file
// system of path; other entries stay. 0 or the library's error number.
int getPoolStats(PoolMap& pools, const char* path);

// One line "%s\t%lld\t%lld\t%f%%\n" per data pool in map order: name, used
// KB, total KB and occupancy (0 when the total is 0). Returns 0.
int printPoolUtilization(const PoolMap& pools, FILE* out);
