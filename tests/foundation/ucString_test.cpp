#include "foundation/ucString.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "foundation/ucUtf8.h"

namespace {

// The LIKE rules written out directly, backtracking at every candidate: the
// reference the fast matcher must agree with.
struct RefLike {
    char any, one;
    std::string esc;  // the escape character's bytes, or empty

    bool escapeAt(const std::string& p, size_t pi) const {
        return !esc.empty() && p.compare(pi, esc.size(), esc) == 0 && pi + esc.size() <= p.size();
    }

    bool match(const std::string& s, size_t si, const std::string& p, size_t pi) const {
        while (pi < p.size()) {
            if (escapeAt(p, pi)) {
                if (pi + esc.size() == p.size() || si >= s.size()) return false;
                if (p[pi + esc.size()] != s[si]) return false;
                pi += esc.size() + 1;
                ++si;
            } else if (p[pi] == one) {
                if (si >= s.size()) return false;
                const size_t len = static_cast<size_t>(ucUtf8CharLen(&s[si]));
                if (si + len > s.size()) return false;
                si += len;
                ++pi;
            } else if (p[pi] == any) {
                while (pi < p.size() && p[pi] == any) ++pi;
                if (pi == p.size()) return true;
                char c;
                if (escapeAt(p, pi)) {
                    if (pi + esc.size() == p.size()) return false;
                    c = p[pi + esc.size()];
                } else {
                    c = p[pi];
                }
                if (si >= s.size()) return false;
                for (size_t k = si; k < s.size(); ++k) {
                    if ((s[k] == c || c == one) && match(s, k, p, pi)) return true;
                }
                return false;
            } else {
                if (si >= s.size() || s[si] != p[pi]) return false;
                ++si;
                ++pi;
            }
        }
        return si == s.size();
    }
};

int like(const std::string& s, const std::string& p, const char* esc = nullptr) {
    return ucLikeMatch(s.data(), static_cast<int>(s.size()), p.data(), static_cast<int>(p.size()),
                       '%', '_', esc);
}

TEST(ucLikeMatch, Table) {
    struct Case {
        const char* subject;
        const char* pattern;
        const char* escape;
        int expected;
    } cases[] = {
        {"abc", "a%", nullptr, 1},
        {"abc", "%c", nullptr, 1},
        {"abc", "_b_", nullptr, 1},
        {"abc", "%", nullptr, 1},
        {"", "%", nullptr, 1},
        {"", "_", nullptr, 0},
        {"", "%a", nullptr, 0},
        {"abc", "ab", nullptr, 0},
        {"", "", nullptr, 1},
        {"a", "", nullptr, 0},
        {"abc", "%%%", nullptr, 1},
        {"abc", "a%%c", nullptr, 1},
        {"abc", "%b%", nullptr, 1},
        {"abc", "%d%", nullptr, 0},
        {"aXbXc", "a%c", nullptr, 1},
        {"a%c", "a\\%c", "\\", 1},
        {"abc", "a\\%c", "\\", 0},
        {"a%xc", "a\\%c", "\\", 0},
        {"a", "a\\", "\\", 0},
        {"a\\", "a\\", "\\", 0},
        {"", "\\", "\\", 0},
        {"a_c", "a\\_c", "\\", 1},
        {"abc", "a\\_c", "\\", 0},
        {"a\\c", "a\\\\c", "\\", 1},
        {"xx%", "%\\%", "\\", 1},
        {"xx%y", "%\\%", "\\", 0},
        {"xx", "%\\", "\\", 0},
        {"abc", "%\\", "\\", 0},
        {"ab", "a\\b", "\\", 1},
        {"ab", "a%%", "%", 0},
        {"a%", "a%%", "%", 1},
        {"ab", "a%", "%", 0},
        {"\xc3\xa9", "_", nullptr, 1},
        {"\xc3\xa9", "__", nullptr, 0},
        {"a\xc3\xa9z", "a_z", nullptr, 1},
        {"\xc3", "_", nullptr, 0},
        {"\xe2\x82\xac", "%_", nullptr, 1},
        {"a\xc3\xa9", "%\xa9", nullptr, 1},
        {"a\xc3\xa9", "a%_", nullptr, 1},
        // A two-byte escape character escapes the byte after it.
        {"a%", "a\xc2\xa7%", "\xc2\xa7", 1},
        {"ab", "a\xc2\xa7%", "\xc2\xa7", 0},
        // An escape text cut short is taken as far as it goes.
        {"a%", "a\xc2%", "\xc2", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(like(c.subject, c.pattern, c.escape), c.expected)
            << "'" << c.subject << "' LIKE '" << c.pattern << "' escape "
            << (c.escape ? c.escape : "none");
        RefLike ref{'%', '_', c.escape ? c.escape : ""};
        if (!ref.esc.empty())
            ref.esc.resize(
                std::min<size_t>(ref.esc.size(), static_cast<size_t>(ucUtf8CharLen(c.escape))));
        EXPECT_EQ(ref.match(c.subject, 0, c.pattern, 0) ? 1 : 0, c.expected)
            << "reference: " << c.pattern;
    }
}

TEST(ucLikeMatch, NulTerminatedForm) {
    EXPECT_EQ(ucLikeMatch("abc", "a%", '%', '_', nullptr), 1);
    EXPECT_EQ(ucLikeMatch(nullptr, nullptr, '%', '_', nullptr), 1);
    EXPECT_EQ(ucLikeMatch(nullptr, "%", '%', '_', nullptr), 1);
    EXPECT_EQ(ucLikeMatch("a", nullptr, '%', '_', nullptr), 0);
    EXPECT_EQ(ucLikeMatch("a*b", "a\\*b", '*', '?', "\\"), 1);
    EXPECT_EQ(ucLikeMatch("axxb", "a*b", '*', '?', ""), 1);  // empty escape: none
    // Embedded NUL bytes with explicit lengths.
    const char s[] = {'a', '\0', 'b'};
    const char p[] = {'%', '\0', '_'};
    EXPECT_EQ(ucLikeMatch(s, 3, p, 3, '%', '_', nullptr), 1);
}

// Random subjects and patterns over small alphabets against the reference.
TEST(ucLikeMatch, AgreesWithReferenceOnRandomInput) {
    std::mt19937 rng(20240601);
    const std::vector<std::string> subjectAlphabets[] = {
        {"a", "b"},
        {"a", "b", "%", "_", "\\"},
        {"a", "\xc3\xa9", "\xc3", "\xa9", "_"},
        {"x", "\xe2\x82\xac", "\x82", "%"},
    };
    const std::vector<std::string> patternExtras[] = {
        {"%", "_"},
        {"%", "_", "\\", "%%"},
        {"%", "_", "\\", "\xc3\xa9"},
        {"%", "_", "\\", "\xe2\x82\xac", "\x82"},
    };
    // "%" and "_" as escapes: the escape is recognised before the wildcards,
    // also at the start of a run of anySequence.
    const char* escapes[] = {nullptr, "\\", "\xc3\xa9", "a", "_", "%"};
    long matches = 0;
    long total = 0;
    for (int round = 0; round < 60000; ++round) {
        const int ai = static_cast<int>(rng() % 4);
        const auto& sa = subjectAlphabets[ai];
        std::vector<std::string> pa = sa;
        pa.insert(pa.end(), patternExtras[ai].begin(), patternExtras[ai].end());
        std::string s, p;
        const int sl = static_cast<int>(rng() % 9);
        const int pl = static_cast<int>(rng() % 8);
        for (int i = 0; i < sl; ++i) s += sa[rng() % sa.size()];
        for (int i = 0; i < pl; ++i) p += pa[rng() % pa.size()];
        const char* esc = escapes[rng() % std::size(escapes)];
        RefLike ref{'%', '_', esc ? esc : ""};
        const int expected = ref.match(s, 0, p, 0) ? 1 : 0;
        ASSERT_EQ(like(s, p, esc), expected)
            << "subject '" << s << "' pattern '" << p << "' escape " << (esc ? esc : "none");
        matches += expected;
        ++total;
    }
    // The inputs exercise both outcomes.
    EXPECT_GT(matches, total / 20);
    EXPECT_LT(matches, total - total / 20);
}

TEST(ucLikeMatch, AdversarialPatternsFinishFast) {
    const auto start = std::chrono::steady_clock::now();
    // Many runs of anySequence against a subject that almost matches: the
    // plain backtracking would take exponential time here.
    std::string subject(3000, 'a');
    std::string pattern;
    for (int i = 0; i < 200; ++i) pattern += "%a";
    EXPECT_EQ(like(subject, pattern + "%b"), 0);
    EXPECT_EQ(like(subject, pattern), 1);
    EXPECT_EQ(like(subject + "b", pattern + "%b"), 1);
    // Multi-byte characters under anyOne, with runs (more than fit on the stack).
    std::string wide;
    for (int i = 0; i < 1500; ++i) wide += "\xc3\xa9";
    std::string wpat;
    for (int i = 0; i < 100; ++i) wpat += "%_";
    EXPECT_EQ(like(wide, wpat + "%x"), 0);
    EXPECT_EQ(like(wide, wpat + "%\xa9"), 1);
    // Escapes between the runs.
    std::string esub(3000, '%');
    std::string epat;
    for (int i = 0; i < 150; ++i) epat += "%\\%";
    EXPECT_EQ(like(esub, epat + "%\\_", "\\"), 0);
    const double secs =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(secs, 60.0);  // generous: a loaded machine, a sanitizer build
}

TEST(ucTrimPad, Modes) {
    struct Case {
        const char* text;
        int mode;
        int length;
        int offset;
    } cases[] = {
        {"ab   ", 1, 2, 0}, {"   ", 1, 0, 0}, {" ", 1, 0, 0}, {"   ", 0, 0, 3}, {"  ab ", 0, 3, 2},
        {"  ab ", 2, 2, 2}, {"ab", 2, 2, 0},  {"", 2, 0, 0},  {" a ", 7, 1, 1},
    };
    for (const Case& c : cases) {
        const char* start = c.text;
        const int n = ucTrimPad(&start, static_cast<int>(std::strlen(c.text)), c.mode, ' ');
        EXPECT_EQ(n, c.length) << "'" << c.text << "' mode " << c.mode;
        EXPECT_EQ(start - c.text, c.offset) << "'" << c.text << "' mode " << c.mode;
    }
    char buf[] = "xxaxx";
    char* p = buf;
    EXPECT_EQ(ucTrimPad(&p, 5, 2, 'x'), 1);
    EXPECT_EQ(*p, 'a');
    // Nothing beyond the given length is looked at.
    const char* q = "aa  b";
    EXPECT_EQ(ucTrimPad(&q, 4, 1, ' '), 2);
}

TEST(ucHash, KeysAndRange) {
    // Length 1: the byte; 2 and 3: big-endian; longer: the last four bytes,
    // little-endian.
    auto expected = [](unsigned key, unsigned size) {
        const long double prod = static_cast<long double>(key) * 0.618034L;
        return static_cast<unsigned>(
            (prod - static_cast<long double>(static_cast<unsigned long long>(prod))) * size);
    };
    EXPECT_EQ(ucHash("A", 1000), expected(0x41, 1000));
    EXPECT_EQ(ucHash("AB", 1000), expected(0x4142, 1000));
    EXPECT_EQ(ucHash("ABC", 1000), expected(0x414243, 1000));
    EXPECT_EQ(ucHash("zzABCD", 1000), expected(0x44434241, 1000));
    EXPECT_EQ(ucHash("", 1000), 0u);
    EXPECT_EQ(ucHash(nullptr, 1000), 0u);
    for (const char* t : {"a", "path/name", "\xff\xff\xff\xff"}) EXPECT_LT(ucHash(t, 17), 17u);
}

}  // namespace
