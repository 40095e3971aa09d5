#include "policyrun/WeightKey.h"

#include <cstring>

namespace {
constexpr uint64_t kSignBit = 0x8000000000000000ULL;
}

uint64_t weightToKey(double w) {
    uint64_t bits;
    std::memcpy(&bits, &w, sizeof bits);
    if (w < 0) return ~bits;
    return bits | kSignBit;
}

double keyToWeight(uint64_t k) {
    uint64_t bits = (k & kSignBit) != 0 ? (k & ~kSignBit) : ~k;
    double w;
    std::memcpy(&w, &bits, sizeof w);
    return w;
}

double recordWeight(uint64_t k) {
    const double w = -keyToWeight(k);
    return w == 0 ? 0.0 : w;
}

bool pdrWeightLess(double weightA, uint32_t inodeA, double weightB, uint32_t inodeB) {
    uint64_t ka = weightToKey(-weightA);
    uint64_t kb = weightToKey(-weightB);
    if (ka != kb) return ka < kb;
    return inodeA < inodeB;
}
