#include "foundation/ucNumConv.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

namespace {

bool allDigits(const std::string& s, size_t from) {
    if (from >= s.size()) return false;
    for (size_t i = from; i < s.size(); ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

// Reference conversions through the C library.
template <typename T>
int refSigned(const std::string& s, T* out) {
    size_t from = (!s.empty() && (s[0] == '+' || s[0] == '-')) ? 1 : 0;
    if (!allDigits(s, from)) return -1;
    errno = 0;
    long long v = std::strtoll(s.c_str(), nullptr, 10);
    if (errno == ERANGE || v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max())
        return -1;
    *out = static_cast<T>(v);
    return 0;
}

template <typename T>
int refUnsigned(const std::string& s, T* out) {
    if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        std::string digits = s.substr(2);
        if (digits.size() > 2 * sizeof(T)) return -1;
        for (char c : digits)
            if (!std::isxdigit(static_cast<unsigned char>(c))) return -1;
        *out = digits.empty() ? 0 : static_cast<T>(std::strtoull(digits.c_str(), nullptr, 16));
        return 0;
    }
    if (!allDigits(s, 0)) return -1;
    errno = 0;
    unsigned long long v = std::strtoull(s.c_str(), nullptr, 10);
    if (errno == ERANGE || v > std::numeric_limits<T>::max()) return -1;
    *out = static_cast<T>(v);
    return 0;
}

// Texts around the limits of every width plus random ones.
std::vector<std::string> integerTexts() {
    std::vector<std::string> t = {
        "",
        "+",
        "-",
        "0",
        "-0",
        "+0",
        "000",
        "+0007",
        "12a",
        "a12",
        " 1",
        "1 ",
        "- 1",
        "1-",
        "++1",
        "+-1",
        "0x",
        "0X",
        "0x0",
        "0xg",
        "0x-1",
        "x10",
        "0xFF",
        "0xff",
        "0x100",
        "0xFFFF",
        "0x0FFFF",
        "0x10000",
        "0xFFFFFFFF",
        "0x0FFFFFFFF",
        "0xFFFFFFFFFFFFFFFF",
        "0x10000000000000000",
        "0x0000000000000000",
        "0x00000000000000000",
        "0xaBcD",
        "1.5",
        "1e3",
    };
    const char* limits[] = {"127",
                            "128",
                            "255",
                            "256",
                            "32767",
                            "32768",
                            "65535",
                            "65536",
                            "2147483647",
                            "2147483648",
                            "2147483649",
                            "4294967295",
                            "4294967296",
                            "9223372036854775807",
                            "9223372036854775808",
                            "9223372036854775809",
                            "18446744073709551615",
                            "18446744073709551616",
                            "99999999999999999999",
                            "100000000000000000000"};
    for (const char* l : limits) {
        std::string s = l;
        for (const char* prefix : {"", "+", "-", "000", "-000", "+00"})
            t.push_back(std::string(prefix) + s);
        // Same length, one digit changed near the front and the back.
        std::string lower = s;
        lower[0] = static_cast<char>(lower[0] - 1 < '0' ? '0' : lower[0] - 1);
        t.push_back(lower);
        t.push_back("-" + lower);
        std::string back = s;
        back.back() = '9';
        t.push_back(back);
        t.push_back("-" + back);
    }
    std::mt19937 rng(1234);
    const char alphabet[] = "0123456789012345678901234567890123456789+-x ";
    for (int i = 0; i < 3000; ++i) {
        int len = static_cast<int>(rng() % 22);
        std::string s;
        for (int k = 0; k < len; ++k) {
            // Mostly digits; now and then a sign, an x or a blank.
            size_t pick = rng() % (rng() % 8 == 0 ? sizeof alphabet - 1 : 10);
            s.push_back(alphabet[pick]);
        }
        if (rng() % 3 == 0) s.insert(0, 1, "+-"[rng() % 2]);
        t.push_back(s);
    }
    return t;
}

// Checks fn against the C library's reference for its type on every text.
template <typename T>
void checkConversion(int (*fn)(const char*, int, T*), const char* name) {
    for (const std::string& s : integerTexts()) {
        T expect{}, got = static_cast<T>(0x55);
        int rcRef;
        if constexpr (std::is_signed_v<T>)
            rcRef = refSigned<T>(s, &expect);
        else
            rcRef = refUnsigned<T>(s, &expect);
        // A copy without a terminator and with garbage behind the text.
        std::string padded = s + "77";
        int rc = fn(padded.data(), static_cast<int>(s.size()), &got);
        ASSERT_EQ(rc, rcRef) << name << " '" << s << "'";
        if (rc == 0)
            ASSERT_EQ(got, expect) << name << " '" << s << "'";
        else
            ASSERT_EQ(got, static_cast<T>(0x55)) << "out touched for '" << s << "'";
    }
}

TEST(ucNumConv, SignedAgainstCLibrary) {
    checkConversion<int8_t>(ucStrToInt8, "Int8");
    checkConversion<int16_t>(ucStrToInt16, "Int16");
    checkConversion<int32_t>(ucStrToInt32, "Int32");
    checkConversion<int64_t>(ucStrToInt64, "Int64");
}

TEST(ucNumConv, UnsignedAgainstCLibrary) {
    checkConversion<uint8_t>(ucStrToUInt8, "UInt8");
    checkConversion<uint16_t>(ucStrToUInt16, "UInt16");
    checkConversion<uint32_t>(ucStrToUInt32, "UInt32");
    checkConversion<uint64_t>(ucStrToUInt64, "UInt64");
}

TEST(ucNumConv, KnownIntegerCases) {
    int8_t i8 = 0;
    EXPECT_EQ(ucStrToInt8("-128", 4, &i8), 0);
    EXPECT_EQ(i8, -128);
    EXPECT_EQ(ucStrToInt8("128", 3, &i8), -1);
    EXPECT_EQ(ucStrToInt8("+0007", 5, &i8), 0);
    EXPECT_EQ(i8, 7);
    int32_t i32 = 0;
    EXPECT_EQ(ucStrToInt32("-2147483648", 11, &i32), 0);
    EXPECT_EQ(i32, INT32_MIN);
    EXPECT_EQ(ucStrToInt32("2147483648", 10, &i32), -1);
    EXPECT_EQ(ucStrToInt32(nullptr, 3, &i32), -1);
    long long ll = 0;
    EXPECT_EQ(ucStrToInt64("-9223372036854775808", 20, &ll), 0);
    EXPECT_EQ(ll, LLONG_MIN);
    uint16_t u16 = 9;
    EXPECT_EQ(ucStrToUInt16("0x", 2, &u16), 0);
    EXPECT_EQ(u16, 0);
    EXPECT_EQ(ucStrToUInt16("0x12345", 7, &u16), -1);
    EXPECT_EQ(ucStrToUInt16("0x00001", 7, &u16), -1);  // leading zeros count
    EXPECT_EQ(ucStrToUInt16("0xFFFF", 6, &u16), 0);
    EXPECT_EQ(u16, 65535);
    EXPECT_EQ(ucStrToUInt16("65536", 5, &u16), -1);
    EXPECT_EQ(ucStrToUInt16("+1", 2, &u16), -1);
    unsigned long long ull = 0;
    EXPECT_EQ(ucStrToUInt64("18446744073709551615", 20, &ull), 0);
    EXPECT_EQ(ull, ULLONG_MAX);
}

struct ScanCase {
    const char* text;
    int maxDigits;
    int rc;
    int sign;
    const char* digits;
    int fraction;
    int exponent;
};

TEST(ucNumConv, ScanDecimal) {
    const ScanCase cases[] = {
        {"-12.50E+003", 30, 0, -1, "1250", 2, 3},
        {"1.2.3", 30, -1, 0, "", 0, 0},
        {"1E", 30, -1, 0, "", 0, 0},
        {"1E+", 30, -1, 0, "", 0, 0},
        {"1E00005", 30, 0, 1, "1", 0, 5},
        {"1E0000", 30, 0, 1, "1", 0, 0},
        {"1e-9999", 30, 0, 1, "1", 0, -9999},
        {"1E12345", 30, -1, 0, "", 0, 0},
        {"1E5x", 30, -1, 0, "", 0, 0},
        {"0.05", 30, 0, 1, "5", 2, 0},
        {"-0.000", 30, 0, 0, "", 0, 0},
        {"+007.10", 30, 0, 1, "710", 2, 0},
        {".5", 30, 0, 1, "5", 1, 0},
        {"5.", 30, 0, 1, "5", 0, 0},
        {".", 30, -1, 0, "", 0, 0},
        {"-", 30, -1, 0, "", 0, 0},
        {"", 30, -1, 0, "", 0, 0},
        {"12a", 30, -1, 0, "", 0, 0},
        {" 1", 30, -1, 0, "", 0, 0},
        // Too many integer digits fail; surplus fraction digits are dropped
        // and are no fraction digits.
        {"1234", 3, -1, 0, "", 0, 0},
        {"0001234", 4, 0, 1, "1234", 0, 0},
        {"12.345", 3, 0, 1, "123", 1, 0},
        {"12.345E2", 3, 0, 1, "123", 1, 2},
        {"0.0012345", 3, 0, 1, "123", 5, 0},
    };
    for (const ScanCase& c : cases) {
        int sign = 9, count = 9, fraction = 9, exponent = 9;
        uint8_t digits[40] = {};
        int rc = ucScanDecimal(c.text, static_cast<int>(std::strlen(c.text)), c.maxDigits, &sign,
                               digits, &count, &fraction, &exponent);
        ASSERT_EQ(rc, c.rc) << c.text;
        if (rc != 0) continue;
        EXPECT_EQ(sign, c.sign) << c.text;
        EXPECT_EQ(std::string(reinterpret_cast<char*>(digits), static_cast<size_t>(count)),
                  c.digits)
            << c.text;
        EXPECT_EQ(fraction, c.fraction) << c.text;
        EXPECT_EQ(exponent, c.exponent) << c.text;
    }
}

// Within two units in the last place of the C library's correctly rounded
// value: the conversion scales in extended precision.
void expectNear(double got, double want, const std::string& text) {
    if (want == 0) {
        EXPECT_EQ(got, 0.0) << text;
        return;
    }
    double ulp = std::nextafter(std::fabs(want), INFINITY) - std::fabs(want);
    EXPECT_LE(std::fabs(got - want), 2 * ulp) << text << " got " << got << " want " << want;
}

TEST(ucNumConv, DoublesAgainstCLibrary) {
    std::vector<std::string> texts = {
        "0.0",
        "-0",
        "1",
        "-1",
        "123.456",
        ".5",
        "5.",
        "-1.5e-3",
        "3.14159265358979323846",
        "6.02214076E23",
        "1E308",
        "1.7976931348623157E308",
        "-1.7976931348623157E308",
        "2.2250738585072014E-308",
        "1E-307",
        "9.999999999999999E307",
        "0.000001",
        "123456789012345678901234567890",
        "1234567890.12345678901234567890",
        "0.1",
        "0.2",
        "0.3",
        "1E22",
        "1E23",
        "4.35",
        "2.5E-10",
        "7E-300",
    };
    std::mt19937_64 rng(99);
    for (int i = 0; i < 2000; ++i) {
        char buf[64];
        int digits = static_cast<int>(rng() % 17) + 1;
        int exp = static_cast<int>(rng() % 600) - 300;
        double m = static_cast<double>(rng() % 1000000000000000ULL) / 1e15;
        std::snprintf(buf, sizeof buf, "%s%.*fE%d", rng() % 2 ? "-" : "", digits, m, exp);
        texts.push_back(buf);
    }
    for (const std::string& t : texts) {
        double got = 12345.0;
        int rc = ucStrToDouble(t.data(), static_cast<int>(t.size()), &got);
        double want = std::strtod(t.c_str(), nullptr);
        if (want != 0 && std::fabs(want) < DBL_MIN) continue;  // denormal: handled below
        ASSERT_EQ(rc, 0) << t;
        expectNear(got, want, t);
    }
}

// Every text is read to the double nearest to its value (ties to even), the
// one the C library's conversion gives; one rounding too many lands a unit
// in the last place off for a good share of 17-digit texts.
TEST(ucNumConv, DoublesAreCorrectlyRounded) {
    struct Case {
        const char* text;
        double want;
    } cases[] = {
        {"1.7976931348623157E308", DBL_MAX},
        {"-1.7976931348623157E+308", -DBL_MAX},
        {"2.2250738585072014E-308", DBL_MIN},
        {"2.2250738585072013E-308", DBL_MIN},  // rounds up to the smallest normal
        {"0.1", 0.1},
        {"9007199254740993", 9007199254740992.0},  // a tie goes to the even neighbour
        {"9007199254740995", 9007199254740996.0},
        {"123456789012345678901234567890", 1.2345678901234568e29},
    };
    for (const Case& c : cases) {
        double got = 0;
        ASSERT_EQ(ucStrToDouble(c.text, static_cast<int>(std::strlen(c.text)), &got), 0) << c.text;
        EXPECT_EQ(got, c.want) << c.text;
    }

    std::mt19937_64 rng(2109);
    int off = 0;
    for (int i = 0; i < 20000; ++i) {
        char buf[64];
        const unsigned long long mantissa = 10000000000000000ULL + rng() % 90000000000000000ULL;
        const int exp = static_cast<int>(rng() % 600) - 300;
        std::snprintf(buf, sizeof buf, "%lluE%d", mantissa, exp);
        const double want = std::strtod(buf, nullptr);
        if (std::fabs(want) < DBL_MIN || std::isinf(want)) continue;
        double got = 0;
        ASSERT_EQ(ucStrToDouble(buf, static_cast<int>(std::strlen(buf)), &got), 0) << buf;
        if (got != want) {
            if (++off <= 5) ADD_FAILURE() << buf << " got " << got << " want " << want;
        }
    }
    EXPECT_EQ(off, 0) << "texts not read to their nearest double";
}

TEST(ucNumConv, DoublesNearTheLowerLimit) {
    struct Case {
        const char* text;
        int rc;
        double want;
    } cases[] = {
        {"2.2250738585072011E-308", -1, 0},  // rounds to the largest subnormal
        {"2.2250738585072013E-308", 0, DBL_MIN},
        {"-2.2250738585072011E-308", -1, 0},
        {"1E-320", -1, 0},
        {"1E-400", -1, 0},    // underflows to zero, though its scale factor does not
        {"1E-5000", 0, 0.0},  // the scale factor itself underflows
        {"-123.45E-9999", 0, 0.0},
    };
    for (const Case& c : cases) {
        double got = 42.0;
        EXPECT_EQ(ucStrToDouble(c.text, static_cast<int>(std::strlen(c.text)), &got), c.rc)
            << c.text;
        EXPECT_EQ(got, c.rc == 0 ? c.want : 42.0) << c.text;
    }
}

TEST(ucNumConv, DoublesOutsideTheRange) {
    const char* refused[] = {"1E400",
                             "-1E400",
                             "1E-310",
                             "4.9E-324",
                             "1.8E308",
                             "2.2E-308",
                             "1E",
                             "1.2.3",
                             "abc",
                             "",
                             "1234567890123456789012345678901"};
    for (const char* t : refused) {
        double got = 42.0;
        EXPECT_EQ(ucStrToDouble(t, static_cast<int>(std::strlen(t)), &got), -1) << t;
        EXPECT_EQ(got, 42.0) << t;
    }
    double got = 1;
    EXPECT_EQ(ucStrToDouble("0.0", 3, &got), 0);
    EXPECT_EQ(got, 0.0);
    got = 1;
    EXPECT_EQ(ucStrToDouble("-0E-9999", 8, &got), 0);
    EXPECT_EQ(got, 0.0);
}

TEST(ucNumConv, HexHelpers) {
    uint64_t v = 1;
    EXPECT_EQ(ucHexToUInt64("ff", 2, &v), 0);
    EXPECT_EQ(v, 0xFFu);
    EXPECT_EQ(ucHexToUInt64("1g2", 3, &v), 0);  // g counts as 0
    EXPECT_EQ(v, 0x102u);
    EXPECT_EQ(ucHexToUInt64("123456789ABCDEF01", 17, &v), 0);  // top digit shifts out
    EXPECT_EQ(v, 0x23456789ABCDEF01u);
    EXPECT_EQ(ucHexToUInt64("", 0, &v), 0);
    EXPECT_EQ(v, 0u);

    char out[20];
    std::memset(out, '#', sizeof out);
    ucUInt64ToHex(0xABCDEF0123456789ULL, out, 16);
    EXPECT_EQ(std::string(out, 17), "ABCDEF0123456789#");
    ucUInt64ToHex(0x1F, out, 4);
    EXPECT_EQ(std::string(out, 4), "001F");
    ucUInt64ToHex(0x1F, out, 1);
    EXPECT_EQ(std::string(out, 1), "F");
    ucUInt64ToHex(0xFFFFFFFFFFFFFFFFULL, out, 18);
    EXPECT_EQ(std::string(out, 18), "00FFFFFFFFFFFFFFFF");

    EXPECT_EQ(ucHexDigitValue('0'), 0);
    EXPECT_EQ(ucHexDigitValue('9'), 9);
    EXPECT_EQ(ucHexDigitValue('a'), 10);
    EXPECT_EQ(ucHexDigitValue('F'), 15);
    EXPECT_EQ(ucHexDigitValue('g'), 0);
    EXPECT_EQ(ucHexDigitValue(-1), 0);
}

}  // namespace
