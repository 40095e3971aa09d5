// The error-number and locale-item mappings, checked against tables
// written out here independently of the implementation.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "runtime/errnomap.h"

namespace {

constexpr int PLUS = -1;  // Linux value + 1000

struct Range {
    int first, last;  // Linux values
    int base;         // internal value of `first` (consecutive), or PLUS
};

// Linux -> internal for 0..129.
const std::vector<Range> kLinuxRanges = {
    {0, 34, 0},     {35, 35, 45},     {36, 36, 86},    {37, 37, 49},     {38, 38, 109},
    {39, 39, 87},   {40, 40, 85},     {41, 41, PLUS},  {42, 51, 35},     {52, 59, PLUS},
    {60, 60, 123},  {61, 61, 122},    {62, 62, 119},   {63, 63, 118},    {64, 65, PLUS},
    {66, 66, 93},   {67, 67, 126},    {68, 70, PLUS},  {71, 71, 121},    {72, 72, 125},
    {73, 73, PLUS}, {74, 74, 120},    {75, 75, 127},   {76, 83, PLUS},   {84, 84, 116},
    {85, 85, 82},   {86, 86, PLUS},   {87, 87, 84},    {88, 108, 57},    {109, 109, 115},
    {110, 113, 78}, {114, 114, 56},   {115, 115, 55},  {116, 116, 52},   {117, 121, PLUS},
    {122, 122, 88}, {123, 124, PLUS}, {125, 125, 117}, {126, 129, PLUS},
};

int expectedInternal(int lx) {
    for (const Range& r : kLinuxRanges)
        if (lx >= r.first && lx <= r.last)
            return r.base == PLUS ? lx + 1000 : r.base + (lx - r.first);
    ADD_FAILURE() << "no row for " << lx;
    return -99;
}

// Internal -> Linux for 0..127 (values not listed map to themselves).
const std::map<int, int> kInternalExceptions = [] {
    std::map<int, int> m;
    for (int i = 35; i <= 44; ++i) m[i] = i + 7;
    m[45] = 35;
    m[49] = 37;
    m[52] = 116;
    m[55] = 115;
    m[56] = 114;
    for (int i = 57; i <= 77; ++i) m[i] = i + 31;
    for (int i = 78; i <= 81; ++i) m[i] = i + 32;
    m[82] = 85;
    m[84] = 87;
    m[85] = 40;
    m[86] = 36;
    m[87] = 39;
    m[88] = 122;
    m[93] = 66;
    m[109] = 38;
    m[115] = 109;
    m[116] = 84;
    m[117] = 125;
    m[118] = 63;
    m[119] = 62;
    m[120] = 74;
    m[121] = 71;
    m[122] = 61;
    m[123] = 60;
    m[125] = 72;
    m[126] = 67;
    m[127] = 75;
    return m;
}();

// The file system's own codes.
const std::map<int, std::vector<int>> kFsCodes = {
    {0, {246}},
    {1, {210, 310, 312, 313, 314, 316, 318, 703, 711, 722, 726, 727, 730}},
    {5, {214, 217, 218, 222, 226, 227, 228, 229, 230, 234, 238, 249,
         251, 319, 678, 682, 684, 685, 687, 688, 689, 690, 691, 715}},
    {11, {223, 239, 302, 311, 681}},
    {12, {204, 305}},
    {16, {207, 247, 309, 674, 680}},
    {22, {202, 203, 215, 216, 240, 241, 242, 244, 301, 317,
          323, 673, 675, 676, 677, 696, 709, 710, 720, 721}},
    {23, {692}},
    {26, {254, 708}},
    {28, {213, 219, 220, 221, 252}},
    {46, {679}},
    {48, {236, 253, 725}},
    {101, {719}},
    {110, {304, 683}},
    {112, {231, 232, 233, 235, 693, 694, 717, 718}},
    {116, {208, 211, 212, 224, 225, 248, 250, 307, 666, 667, 668, 669, 670, 671, 672, 686}},
};

int toSystem(int code) { return TARQToSystemErrno(static_cast<Errno>(code)); }

TEST(ErrnoMap, LinuxToInternalFollowsTable) {
    for (int e = 0; e <= 129; ++e) EXPECT_EQ(TARQErrno(e), expectedInternal(e)) << "lx " << e;
    for (int e : {130, 131, 500, 4095}) EXPECT_EQ(TARQErrno(e), e + 1000) << e;
    for (int e : {-1, -5, -1000}) EXPECT_EQ(TARQErrno(e), e) << e;
}

TEST(ErrnoMap, InternalToLinuxFollowsTable) {
    for (int i = 0; i <= 127; ++i) {
        auto it = kInternalExceptions.find(i);
        EXPECT_EQ(toSystem(i), it == kInternalExceptions.end() ? i : it->second)
            << "internal " << i;
    }
    for (int i = 128; i <= 200; ++i) EXPECT_EQ(toSystem(i), i);
    std::map<int, int> fs;
    for (const auto& [lx, codes] : kFsCodes)
        for (int c : codes) fs[c] = lx;
    for (int i = 201; i <= 730; ++i) {
        auto it = fs.find(i);
        EXPECT_EQ(toSystem(i), it == fs.end() ? i : it->second) << "internal " << i;
    }
    for (int i = 731; i <= 999; ++i) EXPECT_EQ(toSystem(i), i);
    for (int i : {1000, 1001, 1050, 2000, 9999}) EXPECT_EQ(toSystem(i), i - 1000);
    for (int i : {-1, -5, -4096}) EXPECT_EQ(toSystem(i), i);
}

TEST(ErrnoMap, SpotValues) {
    struct Case {
        int internal, lx;
    } cases[] = {{710, 22}, {666, 116}, {246, 0}, {500, 500}, {1050, 50}, {-5, -5}, {46, 46}};
    for (const Case& c : cases) {
        EXPECT_EQ(toSystem(c.internal), c.lx) << c.internal;
        EXPECT_EQ(VandrelToQuenErrno(c.internal), c.lx) << c.internal;
    }
    EXPECT_EQ(TARQErrno(130), 1130);
    // The reverse pair is not the identity.
    EXPECT_EQ(TARQErrno(toSystem(46)), 39);
}

TEST(ErrnoMap, EveryLinuxNumberSurvivesTheRoundTrip) {
    for (int e = -3; e <= 5000; ++e) EXPECT_EQ(toSystem(TARQErrno(e)), e) << e;
}

TEST(ErrnoMap, LocaleItems) {
    EXPECT_EQ(LinuxToQuenNlsVal(0x50002), 46);
    EXPECT_EQ(LinuxToQuenNlsVal(0x50003), 47);
    EXPECT_EQ(QuenToLinuxNlsVal(46), 0x50002);
    EXPECT_EQ(QuenToLinuxNlsVal(47), 0x50003);
    for (int v : {0, 45, 48, 0x50001, 0x50004, -1}) {
        EXPECT_EQ(LinuxToQuenNlsVal(v), v);
        EXPECT_EQ(QuenToLinuxNlsVal(v), v);
    }
}

}  // namespace
