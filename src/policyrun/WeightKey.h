// The order-preserving 64-bit image of a decision weight, and the order of
// decision records.
//
// A decision record starts with the key of its negated weight in 16
// hexadecimal digits followed by its inode in 8, so that a byte-wise sort
// of whole records gives descending weights and, for equal keys, ascending
// inodes. The in-memory list is sorted by the same two keys, so both ways
// give one order, NaN weights included.
#pragma once

#include <cstdint>

// Negative doubles map below 0x8000000000000000 in increasing order, the
// others (both zeros, infinity, every NaN) from there up.
uint64_t weightToKey(double w);
// The inverse of weightToKey.
double keyToWeight(uint64_t k);
// The weight of a decision record whose key is k, the key of the negated
// weight. Both zeros share one key; the weight read back is +0.
double recordWeight(uint64_t k);

// The order of the weighted list: a before b when the key of a's negated
// weight is below b's, or the keys are equal and a's inode is below b's.
bool pdrWeightLess(double weightA, uint32_t inodeA, double weightB, uint32_t inodeB);

// The same for any record type with `weight` and `inode` members.
template <class R>
bool pdrWeightLess(const R& a, const R& b) {
    return pdrWeightLess(a.weight, a.inode, b.weight, b.inode);
}
