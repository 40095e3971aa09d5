#include "foundation/fcSafeMath.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <limits>
#include <vector>

namespace {

// Exact results in 128-bit arithmetic decide what must fit.
using i128 = __int128;

template <typename T>
bool fits(i128 v) {
    return v >= static_cast<i128>(std::numeric_limits<T>::min()) &&
           v <= static_cast<i128>(std::numeric_limits<T>::max());
}

const std::vector<int> k32 = {INT_MIN,
                              INT_MIN + 1,
                              -2147483647 / 2 - 1,
                              -65536,
                              -46341,
                              -46340,
                              -32768,
                              -2,
                              -1,
                              0,
                              1,
                              2,
                              32768,
                              46340,
                              46341,
                              65536,
                              INT_MAX / 2 + 1,
                              INT_MAX - 1,
                              INT_MAX};

const std::vector<long long> k64 = {LLONG_MIN,
                                    LLONG_MIN + 1,
                                    LLONG_MIN / 2,
                                    -4294967296LL,
                                    -3037000500LL,
                                    -3037000499LL,
                                    -2147483648LL,
                                    -2,
                                    -1,
                                    0,
                                    1,
                                    2,
                                    2147483648LL,
                                    3037000499LL,
                                    3037000500LL,
                                    4294967296LL,
                                    LLONG_MAX / 2 + 1,
                                    LLONG_MAX - 1,
                                    LLONG_MAX};

TEST(fcSafeMath, ThirtyTwoBitAtTheLimits) {
    const int sentinel = 0x5A5A5A5A;
    for (int a : k32) {
        for (int b : k32) {
            const struct {
                const char* name;
                int (*fn)(int, int, int*);
                i128 exact;
            } ops[] = {
                {"add", fcSafeAdd32, i128(a) + b},
                {"sub", fcSafeSub32, i128(a) - b},
                {"mul", fcSafeMul32, i128(a) * b},
            };
            for (const auto& op : ops) {
                int out = sentinel;
                int rc = op.fn(a, b, &out);
                if (fits<int>(op.exact)) {
                    ASSERT_EQ(rc, 0) << op.name << " " << a << " " << b;
                    ASSERT_EQ(out, static_cast<int>(op.exact)) << op.name << " " << a << " " << b;
                } else {
                    ASSERT_EQ(rc, -1) << op.name << " " << a << " " << b;
                    ASSERT_EQ(out, sentinel) << "out touched on overflow";
                }
            }
        }
    }
}

TEST(fcSafeMath, SixtyFourBitAtTheLimits) {
    const long long sentinel = 0x5A5A5A5A5A5A5A5ALL;
    for (long long a : k64) {
        for (long long b : k64) {
            const struct {
                const char* name;
                int (*fn)(const long long*, const long long*, long long*);
                i128 exact;
            } ops[] = {
                {"add", fcSafeAdd64, i128(a) + b},
                {"sub", fcSafeSub64, i128(a) - b},
                {"mul", fcSafeMul64, i128(a) * b},
            };
            for (const auto& op : ops) {
                long long out = sentinel;
                int rc = op.fn(&a, &b, &out);
                if (fits<long long>(op.exact)) {
                    ASSERT_EQ(rc, 0) << op.name << " " << a << " " << b;
                    ASSERT_EQ(out, static_cast<long long>(op.exact));
                } else {
                    ASSERT_EQ(rc, -1) << op.name << " " << a << " " << b;
                    ASSERT_EQ(out, sentinel);
                }
            }
        }
    }
}

TEST(fcSafeMath, KnownProducts) {
    int out = 0;
    EXPECT_EQ(fcSafeAdd32(2147483647, 1, &out), -1);
    EXPECT_EQ(fcSafeSub32(INT_MIN, 1, &out), -1);
    EXPECT_EQ(fcSafeMul32(-65536, 32768, &out), 0);
    EXPECT_EQ(out, INT_MIN);
    EXPECT_EQ(fcSafeMul32(65536, 32768, &out), -1);
    EXPECT_EQ(fcSafeMul32(INT_MIN, -1, &out), -1);
    EXPECT_EQ(fcSafeMul32(-1, INT_MIN, &out), -1);
    long long a = LLONG_MIN, b = -1, r = 0;
    EXPECT_EQ(fcSafeMul64(&a, &b, &r), -1);
    a = -4294967296LL;
    b = 2147483648LL;
    EXPECT_EQ(fcSafeMul64(&a, &b, &r), 0);
    EXPECT_EQ(r, LLONG_MIN);
    // The output may be one of the operands.
    a = 6;
    b = 7;
    EXPECT_EQ(fcSafeMul64(&a, &b, &a), 0);
    EXPECT_EQ(a, 42);
}

TEST(fcSafeMath, Log2AndRandom) {
    EXPECT_EQ(fcLog2(1), 0);
    EXPECT_EQ(fcLog2(1024), 10);
    EXPECT_EQ(fcLog2(0x80000000u), 31);
    EXPECT_EQ(fcLog2(0), -1);
    EXPECT_EQ(fcLog2(3), -1);
    EXPECT_EQ(fcLog2(0xFFFFFFFFu), -1);

    unsigned s1 = 42, s2 = 42, s3 = 42;
    for (int i = 0; i < 5; ++i) {
        int r = fcRandom(&s1);
        EXPECT_EQ(r, fcRandom(&s2));  // same seed, same sequence
        EXPECT_EQ(r, rand_r(&s3));
        EXPECT_GE(r, 0);
    }
}

}  // namespace
