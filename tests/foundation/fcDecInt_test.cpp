#include "foundation/fcDecInt.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <random>
#include <string>
#include <vector>

// The reference is plain 128-bit integer arithmetic; values move between it
// and fcDecInt only through decimal digit texts and packed bytes built here.

namespace {

using i128 = __int128;

i128 pow10(int n) {
    i128 v = 1;
    while (n-- > 0) v *= 10;
    return v;
}

const i128 kLimit = pow10(36) - 1;

i128 absv(i128 v) { return v < 0 ? -v : v; }

std::string str(i128 v) {
    if (v == 0) return "0";
    std::string s;
    i128 m = absv(v);
    while (m > 0) {
        s.insert(s.begin(), static_cast<char>('0' + static_cast<int>(m % 10)));
        m /= 10;
    }
    return v < 0 ? "-" + s : s;
}

fcDecInt dec(i128 v) {
    std::string s = str(absv(v));
    std::vector<uint8_t> digits;
    for (char c : s) digits.push_back(static_cast<uint8_t>(c - '0'));
    fcDecInt d;
    EXPECT_EQ(d.setDigits(digits.data(), static_cast<int>(digits.size()), v < 0 ? -1 : 1), 0);
    return d;
}

i128 val(const fcDecInt& d) {
    uint8_t digits[36];
    int n = d.getDigits(digits, 36, false);
    i128 v = 0;
    for (int i = 0; i < n; ++i) v = v * 10 + digits[i];
    return d.sign() < 0 ? -v : v;
}

std::vector<uint8_t> packedRef(i128 v) {
    std::string s = str(absv(v));
    s = std::string(37 - s.size(), '0') + s;  // top nibble and 36 digits
    std::vector<uint8_t> out(19);
    for (int k = 0; k < 18; ++k)
        out[static_cast<size_t>(k)] =
            static_cast<uint8_t>(((s[2 * k] - '0') << 4) | (s[2 * k + 1] - '0'));
    out[18] = static_cast<uint8_t>(((s[36] - '0') << 4) | (v < 0 ? 0xD : 0xC));
    return out;
}

// Values of every length, both signs, with runs of zero digit pairs.
std::vector<i128> sampleValues() {
    std::vector<i128> v = {0,
                           1,
                           -1,
                           7,
                           -7,
                           99,
                           100,
                           -100,
                           10000,
                           1000001,
                           2147483647,
                           2147483648LL,
                           -2147483648LL,
                           -2147483649LL,
                           LLONG_MAX,
                           -static_cast<i128>(LLONG_MAX) - 1,
                           -static_cast<i128>(LLONG_MAX) - 2,
                           static_cast<i128>(LLONG_MAX) + 1,
                           kLimit,
                           -kLimit,
                           kLimit - 1,
                           pow10(35),
                           pow10(34),
                           -pow10(18),
                           pow10(18) - 1,
                           pow10(18) + 1};
    std::mt19937_64 rng(2024);
    for (int i = 0; i < 400; ++i) {
        int len = static_cast<int>(rng() % 37);
        i128 x = 0;
        for (int k = 0; k < len; ++k) {
            int digit = static_cast<int>(rng() % 10);
            if (rng() % 4 == 0) digit = 0;
            x = x * 10 + digit;
        }
        v.push_back(rng() % 2 ? -x : x);
    }
    return v;
}

void expectValue(const fcDecInt& d, i128 want, const std::string& what) {
    ASSERT_EQ(str(val(d)), str(want)) << what;
    ASSERT_EQ(d.sign(), want < 0 ? -1 : (want > 0 ? 1 : 0)) << what;
    ASSERT_EQ(d.compare(dec(want)), 0) << what;
}

TEST(fcDecInt, IntegerConstructionAndFit) {
    const long long cases[] = {
        0,         1,         -1,           99, 100, INT_MAX, INT_MIN, 2147483648LL, -2147483649LL,
        LLONG_MAX, LLONG_MIN, LLONG_MIN + 1};
    for (long long c : cases) {
        fcDecInt d(c);
        expectValue(d, c, "from " + std::to_string(c));
        EXPECT_EQ(d.fitsInt(), c >= INT_MIN && c <= INT_MAX) << c;
        EXPECT_TRUE(d.fitsLongLong()) << c;
        EXPECT_EQ(d.toLongLong(), c);
        if (d.fitsInt()) {
            EXPECT_EQ(d.toInt(), c);
        }
    }
    fcDecInt m(INT_MIN);
    expectValue(m, INT_MIN, "int minimum");
    EXPECT_TRUE(m.fitsInt());
    EXPECT_EQ(m.toInt(), INT_MIN);
    EXPECT_EQ(m.add(fcDecInt(-1)), 0);
    EXPECT_FALSE(m.fitsInt());
    EXPECT_TRUE(m.fitsLongLong());

    fcDecInt big(dec(static_cast<i128>(LLONG_MAX) + 1));
    EXPECT_FALSE(big.fitsLongLong());
    big.negate();
    EXPECT_TRUE(big.fitsLongLong());
    EXPECT_EQ(big.toLongLong(), LLONG_MIN);

    fcDecInt a;
    a = 5;
    a = static_cast<long long>(-6);
    a.set(7L);
    expectValue(a, 7, "setter");
    int64_t wide = -8;
    fcDecInt b(wide);
    expectValue(b, -8, "int64_t");
}

TEST(fcDecInt, AddSubtractAgainstReference) {
    auto values = sampleValues();
    for (size_t i = 0; i < values.size(); ++i) {
        for (size_t j = 0; j < values.size(); j += 7) {
            i128 a = values[i], b = values[(i + j) % values.size()];
            for (int op = 0; op < 2; ++op) {
                i128 want = op == 0 ? a + b : a - b;
                fcDecInt d = dec(a);
                int rc = op == 0 ? d.add(dec(b)) : d.subtract(dec(b));
                std::string what = str(a) + (op == 0 ? " + " : " - ") + str(b);
                if (absv(want) > kLimit) {
                    ASSERT_EQ(rc, -1) << what;
                } else {
                    ASSERT_EQ(rc, 0) << what;
                    expectValue(d, want, what);
                }
            }
        }
    }
}

TEST(fcDecInt, KnownSums) {
    const struct {
        long long a, b, sum, diff;
    } cases[] = {{0, 3, 3, -3}, {3, 5, 8, -2}, {-3, -5, -8, 2}, {5, -5, 0, 10}, {-3, 0, -3, -3}};
    for (const auto& c : cases) {
        fcDecInt s(c.a), d(c.a);
        ASSERT_EQ(s.add(fcDecInt(c.b)), 0);
        ASSERT_EQ(d.subtract(fcDecInt(c.b)), 0);
        expectValue(s, c.sum, "sum");
        expectValue(d, c.diff, "difference");
    }
    fcDecInt x(dec(kLimit));
    EXPECT_EQ(x.add(fcDecInt(1)), -1);
    fcDecInt y(dec(-kLimit));
    EXPECT_EQ(y.subtract(fcDecInt(1)), -1);
    fcDecInt self(dec(pow10(20) + 3));
    ASSERT_EQ(self.add(self), 0);
    expectValue(self, 2 * (pow10(20) + 3), "self sum");
    ASSERT_EQ(self.subtract(self), 0);
    expectValue(self, 0, "self difference");
}

TEST(fcDecInt, MultiplyAgainstReference) {
    auto values = sampleValues();
    // Short factors so that many products fit.
    std::vector<i128> shortOnes = {0,
                                   1,
                                   -1,
                                   10,
                                   100,
                                   10000,
                                   -1000001,
                                   99,
                                   101,
                                   1000000000000LL,
                                   pow10(18),
                                   pow10(17) + 1,
                                   -pow10(35) / 7};
    for (i128 a : values) {
        for (i128 b : shortOnes) {
            for (i128 x : {b, a}) {
                fcDecInt d = dec(a);
                int rc = d.multiply(dec(x));
                std::string what = str(a) + " * " + str(x);
                bool overflow = a != 0 && x != 0 && absv(x) > kLimit / absv(a);
                if (overflow) {
                    ASSERT_EQ(rc, -1) << what;
                } else {
                    ASSERT_EQ(rc, 0) << what;
                    expectValue(d, a * x, what);
                }
            }
        }
    }
    fcDecInt p(dec(pow10(34)));
    EXPECT_EQ(p.multiply(fcDecInt(10)), 0);
    expectValue(p, pow10(35), "10^34 * 10");
    EXPECT_EQ(p.multiply(fcDecInt(10)), -1);  // 10^36 needs 37 digits
    // Multipliers with zero pairs shift the multiplicand for every pair.
    fcDecInt z(5);
    EXPECT_EQ(z.multiply(fcDecInt(1000001)), 0);
    expectValue(z, 5000005, "5 * 1000001");
    fcDecInt q(dec(pow10(18) + 7));
    EXPECT_EQ(q.multiply(q), -1);
    fcDecInt r(dec(pow10(17) + 7));
    EXPECT_EQ(r.multiply(r), 0);
    expectValue(r, (pow10(17) + 7) * (pow10(17) + 7), "square");
}

TEST(fcDecInt, DivideWithRemainderAgainstReference) {
    auto values = sampleValues();
    for (size_t i = 0; i < values.size(); ++i) {
        for (size_t j = 1; j < values.size(); j += 5) {
            i128 a = values[i], b = values[(i * 3 + j) % values.size()];
            if (j % 2 == 0 && b != 0) b = b % 100000 + (b < 0 ? -1 : 1);  // short divisors too
            fcDecInt q = dec(a), r(77);
            int rc = q.divide(dec(b), &r);
            std::string what = str(a) + " / " + str(b);
            if (b == 0) {
                ASSERT_EQ(rc, -1) << what;
                expectValue(q, a, "unchanged by zero divisor");
                expectValue(r, 77, "remainder untouched by zero divisor");
                continue;
            }
            ASSERT_EQ(rc, 0) << what;
            expectValue(q, a / b, what);
            expectValue(r, a % b, what + " remainder");
            fcDecInt noRem = dec(a);
            ASSERT_EQ(noRem.divide(dec(b), nullptr), 0);
            expectValue(noRem, a / b, what);
        }
    }
    const struct {
        long long a, b, q, r;
    } cases[] = {{7, 2, 3, 1}, {-7, 2, -3, -1}, {7, -2, -3, 1}, {-7, -2, 3, -1},
                 {3, 5, 0, 3}, {-3, 5, 0, -3},  {0, 5, 0, 0},   {10, 10, 1, 0}};
    for (const auto& c : cases) {
        fcDecInt q(c.a), r;
        ASSERT_EQ(q.divide(fcDecInt(c.b), &r), 0);
        expectValue(q, c.q, "quotient");
        expectValue(r, c.r, "remainder");
    }
    fcDecInt x(9);
    EXPECT_EQ(x.divide(fcDecInt(0), nullptr), -1);
    expectValue(x, 9, "unchanged");
    // The divisor may also be the remainder.
    fcDecInt a(17), b(5);
    ASSERT_EQ(a.divide(b, &b), 0);
    expectValue(a, 3, "aliased quotient");
    expectValue(b, 2, "aliased remainder");
}

TEST(fcDecInt, CompareAgainstReference) {
    auto values = sampleValues();
    for (size_t i = 0; i < values.size(); ++i) {
        for (size_t j = 0; j < values.size(); j += 3) {
            i128 a = values[i], b = values[j];
            int want = a < b ? -1 : (a > b ? 1 : 0);
            ASSERT_EQ(dec(a).compare(dec(b)), want) << str(a) << " <=> " << str(b);
        }
    }
    EXPECT_EQ(fcDecInt(0).compare(fcDecInt(5)), -1);
    EXPECT_EQ(fcDecInt(5).compare(fcDecInt(0)), 1);
    EXPECT_EQ(fcDecInt(-5).compare(fcDecInt(-3)), -1);
    EXPECT_EQ(fcDecInt(-3).compare(fcDecInt(0)), -1);
}

TEST(fcDecInt, RescalingAndRounding) {
    auto values = sampleValues();
    for (i128 a : values) {
        int digits = static_cast<int>(str(absv(a)).size()) - (a == 0 ? 1 : 0);
        for (int n = -2; n <= 38; ++n) {
            std::string what = str(a) + " shift " + std::to_string(n);
            fcDecInt up = dec(a);
            int rc = up.shiftLeft(n);
            if (a == 0 || n < 1) {
                ASSERT_EQ(rc, 0) << what;
                expectValue(up, a, what);
            } else if (digits + n > 36) {
                ASSERT_EQ(rc, -1) << what;
                expectValue(up, a, what + " unchanged");
            } else {
                ASSERT_EQ(rc, 0) << what;
                expectValue(up, a * pow10(n), what);
            }

            int k = n < 0 ? 0 : (n > 36 ? 36 : n);
            fcDecInt down = dec(a), rem(5);
            down.shiftRight(n, &rem);
            expectValue(down, a / pow10(k), what + " right");
            expectValue(rem, a % pow10(k), what + " right remainder");

            // Round half away from zero to k fewer digits, the way the
            // decimal values rescale.
            if (k >= 1) {
                fcDecInt rounded = dec(a), dropped;
                rounded.shiftRight(k, &dropped);
                if (dropped.digitAt(36 - k) >= 5) {
                    // A quotient of zero has lost the sign: the remainder
                    // still carries it.
                    bool lostSign = rounded.sign() == 0 && dropped.sign() < 0;
                    ASSERT_EQ(rounded.incrementMagnitude(), 0);
                    if (lostSign) rounded.negate();
                }
                i128 wantMag = (absv(a) + 5 * pow10(k - 1)) / pow10(k);
                expectValue(rounded, a < 0 ? -wantMag : wantMag, what + " rounded");
            }
        }
    }
    fcDecInt full(dec(kLimit));
    EXPECT_EQ(full.shiftLeft(1), -1);
    expectValue(full, kLimit, "36 digits unchanged");
    EXPECT_EQ(full.incrementMagnitude(), -1);
    expectValue(full, 0, "overflowed increment");
    fcDecInt zero;
    EXPECT_EQ(zero.incrementMagnitude(), 0);
    expectValue(zero, 1, "increment of zero");
    fcDecInt neg(-9);
    EXPECT_EQ(neg.incrementMagnitude(), 0);
    expectValue(neg, -10, "increment away from zero");
    fcDecInt self(12345);
    self.shiftRight(2, &self);
    EXPECT_EQ(self.compare(fcDecInt(45)), 0);
}

TEST(fcDecInt, DigitsAndPackedForm) {
    for (i128 a : sampleValues()) {
        fcDecInt d = dec(a);
        std::string s = str(absv(a));
        int count = a == 0 ? 0 : static_cast<int>(s.size());
        ASSERT_EQ(d.digitCount(), count) << str(a);
        std::string padded = std::string(36 - s.size(), '0') + s;
        uint8_t all[36];
        ASSERT_EQ(d.getDigits(all, 36, true), 36);
        for (int k = 0; k < 36; ++k) {
            ASSERT_EQ(all[k], padded[static_cast<size_t>(k)] - '0');
            ASSERT_EQ(d.digitAt(k), padded[static_cast<size_t>(k)] - '0');
        }
        uint8_t few[3];
        int n = d.getDigits(few, 3, false);
        ASSERT_EQ(n, count < 3 ? count : 3);
        for (int k = 0; k < n; ++k) ASSERT_EQ(few[k], s[static_cast<size_t>(k)] - '0');

        uint8_t packed[20];
        packed[19] = 0xEE;
        d.getPacked(packed);
        EXPECT_EQ(packed[19], 0xEE);  // exactly 19 bytes written
        std::vector<uint8_t> want = packedRef(a);
        ASSERT_EQ(std::vector<uint8_t>(packed, packed + 19), want) << str(a);
        fcDecInt back(packed);
        expectValue(back, a, "packed round trip " + str(a));
    }
    EXPECT_EQ(fcDecInt(0).digitCount(), 0);
    EXPECT_EQ(fcDecInt(100).digitCount(), 3);
    EXPECT_EQ(fcDecInt(7).digitAt(35), 7);
    EXPECT_EQ(fcDecInt(7).digitAt(34), 0);
    EXPECT_EQ(fcDecInt(7).digitAt(36), 0);
    EXPECT_EQ(fcDecInt(7).digitAt(-1), 0);
    uint8_t none[1];
    EXPECT_EQ(fcDecInt(0).getDigits(none, 1, false), 0);

    uint8_t minus12[19] = {};
    fcDecInt(-12).getPacked(minus12);
    uint8_t expect12[19] = {};
    expect12[17] = 0x01;
    expect12[18] = 0x2D;
    EXPECT_EQ(std::memcmp(minus12, expect12, 19), 0);
}

TEST(fcDecInt, ReadingPackedBytes) {
    std::vector<uint8_t> base = packedRef(-12);
    fcDecInt d;
    ASSERT_EQ(d.setPacked(base.data()), 0);
    expectValue(d, -12, "-12");

    // Every sign nibble: C and F positive, D negative, the rest malformed.
    for (int s = 0; s < 16; ++s) {
        std::vector<uint8_t> b = base;
        b[18] = static_cast<uint8_t>((b[18] & 0xF0) | s);
        fcDecInt v(99);
        int rc = v.setPacked(b.data());
        if (s == 0xC || s == 0xF) {
            ASSERT_EQ(rc, 0) << s;
            expectValue(v, 12, "positive nibble");
        } else if (s == 0xD) {
            ASSERT_EQ(rc, 0);
            expectValue(v, -12, "negative nibble");
        } else {
            ASSERT_EQ(rc, -1) << s;
            expectValue(v, 99, "unchanged on a bad sign");
        }
    }
    // A digit nibble above 9 anywhere, or any top nibble beyond the 36
    // digits, is malformed.
    for (int nibble = 1; nibble < 37; ++nibble) {
        std::vector<uint8_t> b = base;
        int byte = nibble / 2;
        if (nibble % 2 == 0)
            b[static_cast<size_t>(byte)] =
                static_cast<uint8_t>(b[static_cast<size_t>(byte)] | 0xF0);
        else
            b[static_cast<size_t>(byte)] =
                static_cast<uint8_t>(b[static_cast<size_t>(byte)] | 0x0A);
        fcDecInt v(5);
        ASSERT_EQ(v.setPacked(b.data()), -1) << "nibble " << nibble;
        expectValue(v, 5, "unchanged on a bad digit");
    }
    for (int top = 1; top < 16; ++top) {
        std::vector<uint8_t> b = base;
        b[0] = static_cast<uint8_t>(top << 4);
        fcDecInt v(5);
        ASSERT_EQ(v.setPacked(b.data()), -1) << "top " << top;
    }
    // Negative zero reads as zero.
    std::vector<uint8_t> z(19, 0);
    z[18] = 0x0D;
    fcDecInt v(3);
    ASSERT_EQ(v.setPacked(z.data()), 0);
    expectValue(v, 0, "negative zero");
    EXPECT_EQ(v.setPacked(nullptr), -1);
}

TEST(fcDecInt, SetDigits) {
    const uint8_t lead[] = {0, 0, 0, 4, 2};
    fcDecInt d(lead, 5, -3);
    expectValue(d, -42, "leading zeros skipped");
    const uint8_t zeros[] = {0, 0};
    EXPECT_EQ(d.setDigits(zeros, 2, -1), 0);
    expectValue(d, 0, "all zero");
    d = 8;
    EXPECT_EQ(d.setDigits(nullptr, 3, 1), -1);
    const uint8_t bad[] = {1, 10};
    EXPECT_EQ(d.setDigits(bad, 2, 1), -1);
    expectValue(d, 8, "unchanged on bad digit");
    std::vector<uint8_t> many(37, 9);
    EXPECT_EQ(d.setDigits(many.data(), 37, 1), -1);
    expectValue(d, 8, "unchanged on 37 digits");
    many[0] = 0;  // 36 significant digits fit
    EXPECT_EQ(d.setDigits(many.data(), 37, 1), 0);
    expectValue(d, kLimit, "36 nines");
    EXPECT_EQ(d.setDigits(many.data(), 0, 1), 0);
    expectValue(d, 0, "no digits");
}

std::vector<uint8_t> digitsOf(const std::string& s) {
    std::vector<uint8_t> v;
    for (char c : s) v.push_back(static_cast<uint8_t>(c - '0'));
    return v;
}

std::string textOf(const uint8_t* d, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s.push_back(static_cast<char>('0' + d[i]));
    return s;
}

TEST(fcDecInt, DigitArrays) {
    std::mt19937_64 rng(5);
    for (int i = 0; i < 500; ++i) {
        i128 a = static_cast<i128>(rng() % 1000000000000ULL) * static_cast<i128>(rng() % 1000000);
        i128 b = static_cast<i128>(rng() % (i % 2 ? 1000ULL : 100000000000000ULL));
        if (a < b) std::swap(a, b);
        // Leading zeros on either side must not matter.
        std::vector<uint8_t> da = digitsOf(std::string(i % 3, '0') + str(a));
        std::vector<uint8_t> db = digitsOf(std::string(i % 2, '0') + str(b));
        int cmp = fcDecInt::compareDigits(da.data(), static_cast<int>(da.size()), db.data(),
                                          static_cast<int>(db.size()));
        ASSERT_EQ(cmp, a < b ? -1 : (a > b ? 1 : 0));
        ASSERT_EQ(fcDecInt::compareDigits(db.data(), static_cast<int>(db.size()), da.data(),
                                          static_cast<int>(da.size())),
                  -cmp);
        int n = fcDecInt::subtractDigits(da.data(), static_cast<int>(da.size()), db.data(),
                                         static_cast<int>(db.size()));
        ASSERT_EQ(textOf(da.data(), n), a == b ? "" : str(a - b)) << str(a) << " - " << str(b);
    }
    std::vector<uint8_t> x = digitsOf("1000"), y = digitsOf("1");
    EXPECT_EQ(textOf(x.data(), fcDecInt::subtractDigits(x.data(), 4, y.data(), 1)), "999");
    std::vector<uint8_t> e = digitsOf("55");
    EXPECT_EQ(fcDecInt::subtractDigits(e.data(), 2, e.data(), 2), 0);
    EXPECT_EQ(fcDecInt::compareDigits(nullptr, 0, nullptr, 0), 0);
}

}  // namespace
