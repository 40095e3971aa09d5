#include "foundation/fcUnicodeStr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <cwctype>
#include <string>
#include <thread>
#include <vector>

#include "foundation/fcOutStream.h"
#include "foundation/fcString.h"

namespace {

using unit = fcUnicodeStr::unit;
using Units = std::vector<unit>;

Units unitsOf(const fcUnicodeStr& s) { return Units(s.units(), s.units() + s.length()); }

Units decode(const std::string& bytes, int outUnits = -1) {
    Units out(outUnits < 0 ? bytes.size() * 2 + 2 : static_cast<size_t>(outUnits));
    const auto* b = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const int n =
        fcUnicodeStr::decodeUtf8(b, b + bytes.size(), out.data(), out.data() + out.size());
    out.resize(static_cast<size_t>(n));
    return out;
}

std::string utf8(const Units& u) {
    fcUnicodeStr s(u.data(), static_cast<int>(u.size()));
    fcString out;
    s.toUtf8(out);
    return std::string(out.text(), static_cast<size_t>(out.length()));
}

std::string xml(const fcUnicodeStr& s, bool pass) {
    fcString out("stale");
    s.toXml(out, pass);
    return std::string(out.text(), static_cast<size_t>(out.length()));
}

TEST(fcUnicodeStr, DecodeUtf8) {
    struct Case {
        std::string bytes;
        Units units;
    } cases[] = {
        {"abc", {'a', 'b', 'c'}},
        {"\xc3\x28", {0xFFFD}},  // illegal two-byte sequence, skipped whole
        {"\xf0\x9f\x98\x80", {0xD83D, 0xDE00}},
        {"\xed\xa0\x80", {0xFFFD}},  // a surrogate value
        {"\xc3\xa9\xe2\x82\xac", {0xE9, 0x20AC}},
        {"a\xe2\x82", {'a', 0xFFFD}},  // cut by the end
        {"\x80x", {0xFFFD, 'x'}},
        {"\xf8\x88\x80\x80\x80y", {0xFFFD, 'y'}},  // five-byte form: never legal
        {"\xf4\x90\x80\x80z", {0xFFFD, 'z'}},      // above U+10FFFF
        {"\xef\xbf\xbf", {0xFFFF}},
        {"\xf4\x8f\xbf\xbf", {0xDBFF, 0xDFFF}},
        {std::string("a\0b", 3), {'a', 0, 'b'}},
    };
    for (const Case& c : cases) EXPECT_EQ(decode(c.bytes), c.units) << c.bytes;
    // One unit of room left for a pair: U+FFFD instead.
    EXPECT_EQ(decode("a\xf0\x9f\x98\x80", 2), (Units{'a', 0xFFFD}));
    EXPECT_EQ(decode("abc", 2), (Units{'a', 'b'}));
    EXPECT_EQ(decode("", 2), Units{});
}

TEST(fcUnicodeStr, EncodeUtf8) {
    EXPECT_EQ(utf8({0xD83D, 0xDE00}), "\xf0\x9f\x98\x80");
    EXPECT_EQ(utf8({0xDC00}), "");  // lone low surrogate, strict
    EXPECT_EQ(utf8({'a', 0xD800, 'b'}), "a");
    EXPECT_EQ(utf8({'a', 0xD800}), "a");
    EXPECT_EQ(utf8({'a', 0xE9, 0x20AC, 0x7FF, 0x800, 0xFFFF}),
              "a\xc3\xa9\xe2\x82\xac\xdf\xbf\xe0\xa0\x80\xef\xbf\xbf");
    const Units lone = {'a', 0xDC00, 'b'};
    fcUnicodeStr s(lone.data(), 3);
    char out[16];
    EXPECT_EQ(s.encodeUtf8(out, sizeof out, true), 5);
    EXPECT_EQ(std::string(out),
              "a\xed\xb0\x80"
              "b");
    EXPECT_EQ(s.encodeUtf8(out, sizeof out, false), 1);
    // A character that does not fit ends the conversion; the NUL needs room.
    const Units wide = {'a', 0x20AC};
    fcUnicodeStr w(wide.data(), 2);
    std::memset(out, '#', sizeof out);
    EXPECT_EQ(w.encodeUtf8(out, 3, false), 1);
    EXPECT_EQ(out[1], '\0');
    std::memset(out, '#', sizeof out);
    EXPECT_EQ(w.encodeUtf8(out, 4, false), 4);
    EXPECT_EQ(out[4], '#');  // no room for the NUL: none written
}

TEST(fcUnicodeStr, RoundTripOfEveryScalarValue) {
    std::string all;
    Units expected;
    for (std::uint32_t cp = 1; cp <= 0x10FFFF; cp += (cp < 0x3000 ? 1 : 37)) {
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        fcUnicodeStr one;
        Units u;
        if (cp > 0xFFFF) {
            u = {static_cast<unit>(0xD800 + ((cp - 0x10000) >> 10)),
                 static_cast<unit>(0xDC00 + ((cp - 0x10000) & 0x3FF))};
        } else {
            u = {static_cast<unit>(cp)};
        }
        const std::string bytes = utf8(u);
        ASSERT_EQ(decode(bytes), u) << std::hex << cp;
        all += bytes;
        expected.insert(expected.end(), u.begin(), u.end());
    }
    fcUnicodeStr s(all.data(), static_cast<int>(all.size()));
    EXPECT_EQ(unitsOf(s), expected);
}

TEST(fcUnicodeStr, ConstructionAndAssignment) {
    fcUnicodeStr empty;
    EXPECT_EQ(empty.length(), 0);
    fcUnicodeStr a("h\xc3\xa9llo");
    EXPECT_EQ(unitsOf(a), (Units{'h', 0xE9, 'l', 'l', 'o'}));
    fcUnicodeStr b("h\xc3\xa9llo", 3);
    EXPECT_EQ(unitsOf(b), (Units{'h', 0xE9}));
    fcUnicodeStr c(a);
    EXPECT_EQ(c, a);
    c = "xy";
    EXPECT_EQ(unitsOf(c), (Units{'x', 'y'}));
    c = a;
    EXPECT_EQ(c, a);
    c = c;  // NOLINT: self-assignment keeps the string
    EXPECT_EQ(c, a);
    // Assigning from inside itself.
    c.assign(c.units() + 1, 3);
    EXPECT_EQ(unitsOf(c), (Units{0xE9, 'l', 'l'}));
    // Storage is not shrunk.
    const int size = c.storageSize();
    c.assign(c.units(), 1);
    EXPECT_EQ(c.storageSize(), size);
    c = static_cast<const char*>(nullptr);
    EXPECT_EQ(c.length(), 0);

    const Units swapped = {0x4100, 0xE900};
    fcUnicodeStr s;
    s.assignSwapped(swapped.data(), 2);
    EXPECT_EQ(unitsOf(s), (Units{'A', 0xE9}));
    unit back[4] = {};
    EXPECT_EQ(s.getSwapped(back, 4), 2);
    EXPECT_EQ(back[0], 0x4100);
    EXPECT_EQ(back[1], 0xE900);
    EXPECT_EQ(s.getSwapped(back, 1), 1);
}

TEST(fcUnicodeStr, AttachedStorage) {
    unit mem[4] = {'a', 'b', 'c', 'd'};
    fcUnicodeStr s(static_cast<int>(sizeof mem), mem, 3);
    EXPECT_EQ(unitsOf(s), (Units{'a', 'b', 'c'}));
    s.toUpper();
    EXPECT_EQ(mem[0], 'A');  // the caller's memory is the storage
    // Longer than the memory: owned storage, the caller's memory untouched.
    s = "wxyzv";
    EXPECT_EQ(s.length(), 5);
    EXPECT_EQ(mem[3], 'd');
    // A length past the memory is cut to it.
    fcUnicodeStr t(4, mem, 10);
    EXPECT_EQ(t.length(), 2);
}

TEST(fcUnicodeStr, IndexOutsideIsAZeroUnitThatKeepsNoWrites) {
    fcUnicodeStr s("ab");
    EXPECT_EQ(s[0], 'a');
    s[1] = 'z';
    EXPECT_EQ(s[1], 'z');
    s[5] = 'q';
    EXPECT_EQ(s[5], 0);
    s[-1] = 'q';
    EXPECT_EQ(s[-1], 0);
    const fcUnicodeStr& cs = s;
    EXPECT_EQ(cs[2], 0);
    // Other threads never see what one wrote there.
    std::thread th([] {
        fcUnicodeStr other("x");
        other[9] = 7;
        EXPECT_EQ(other[9], 0);
    });
    th.join();
}

TEST(fcUnicodeStr, AssignXml) {
    fcUnicodeStr s;
    const char text[] = "a&amp;b&#65;&#70000;&x";
    s.assignXml(text, static_cast<int>(std::strlen(text)));
    Units expected = {'a', '&', 'b', 'A'};
    for (const char* p = "&#70000;&x"; *p; ++p) expected.push_back(static_cast<unit>(*p));
    EXPECT_EQ(unitsOf(s), expected);
    struct Case {
        const char* text;
        Units units;
    } cases[] = {
        {"&lt;&gt;", {'<', '>'}},
        {"&#0;", {0}},
        {"&#65535;", {0xFFFF}},
        {"&#00065;", {'A'}},
        {"&#000065;", {'A'}},                                                // ";" is the 9th byte
        {"&#0000065;", {'&', '#', '0', '0', '0', '0', '0', '6', '5', ';'}},  // too far
        {"&#;", {'&', '#', ';'}},
        {"&#6a;", {'&', '#', '6', 'a', ';'}},
        {"&amp", {'&', 'a', 'm', 'p'}},
        {"&#65", {'&', '#', '6', '5'}},
        {"\xc3\xa9", {0xC3, 0xA9}},  // bytes, not UTF-8
    };
    for (const Case& c : cases) {
        s.assignXml(c.text, static_cast<int>(std::strlen(c.text)));
        EXPECT_EQ(unitsOf(s), c.units) << c.text;
    }
}

TEST(fcUnicodeStr, ToXml) {
    EXPECT_EQ(xml(fcUnicodeStr("<a & b>"), false), "&lt;a &amp; b&gt;");
    EXPECT_EQ(xml(fcUnicodeStr("\xc3\xa9"), false), "&#233;");
    EXPECT_EQ(xml(fcUnicodeStr("&#233;&x"), true), "&#233;&amp;x");
    EXPECT_EQ(xml(fcUnicodeStr("&#233;"), false), "&amp;#233;");
    EXPECT_EQ(xml(fcUnicodeStr("&"), true), "&amp;");
    EXPECT_EQ(xml(fcUnicodeStr(""), false), "");
    const Units z = {'a', 0, 'b'};
    EXPECT_EQ(xml(fcUnicodeStr(z.data(), 3), false), "a");
    const Units big = {0xFFFF, 0x20AC};
    EXPECT_EQ(xml(fcUnicodeStr(big.data(), 2), false), "&#65535;&#8364;");
    // Decoding the XML form gives the units back.
    fcUnicodeStr round;
    const std::string x = xml(fcUnicodeStr("x<\xe2\x82\xac>&y"), false);
    round.assignXml(x.data(), static_cast<int>(x.size()));
    EXPECT_EQ(round, fcUnicodeStr("x<\xe2\x82\xac>&y"));
}

TEST(fcUnicodeStr, CompareAndCaseless) {
    EXPECT_EQ(fcUnicodeStr("ab").compare(fcUnicodeStr("abc")), -1);
    EXPECT_EQ(fcUnicodeStr("abc").compare(fcUnicodeStr("ab")), 1);
    EXPECT_EQ(fcUnicodeStr("b").compare(fcUnicodeStr("abc")), 1);
    EXPECT_TRUE(fcUnicodeStr("") < fcUnicodeStr("a"));
    EXPECT_TRUE(fcUnicodeStr("\xc3\xa9") > fcUnicodeStr("z"));
    auto caseless = [](const char* a, const char* b) {
        fcUnicodeStr x(a), y(b);
        return fcUnicodeStr::compareCaseless(x.units(), x.length(), y.units(), y.length());
    };
    EXPECT_EQ(caseless("abc", "ABC"), 1);  // equal ignoring case: 'a' > 'A' decides
    EXPECT_EQ(caseless("ABC", "abc"), -1);
    EXPECT_EQ(caseless("abc", "abc"), 0);
    EXPECT_EQ(caseless("abd", "ABC"), 1);
    EXPECT_EQ(caseless("ab", "ABC"), -1);
    EXPECT_EQ(caseless("\xc3\xa9", "\xc3\x89"), 1);
    EXPECT_EQ(caseless("\xc3\xa9x", "\xc3\x89y"), -1);
}

TEST(fcUnicodeStr, UnicodeCaseTables) {
    struct Case {
        unit u, upper, lower;
    } cases[] = {
        {'a', 'A', 'a'},          {'Z', 'Z', 'z'},          {0x00E9, 0x00C9, 0x00E9},
        {0x00C9, 0x00C9, 0x00E9}, {0x00FF, 0x0178, 0x00FF}, {0x0178, 0x0178, 0x00FF},
        {0x03C2, 0x03A3, 0x03C2}, {0x03A3, 0x03A3, 0x03C3}, {0x03B1, 0x0391, 0x03B1},
        {0x0430, 0x0410, 0x0430}, {0x0410, 0x0410, 0x0430}, {0x00B5, 0x00B5, 0x00B5},
        {0x0131, 0x0131, 0x0131}, {0x017F, 0x017F, 0x017F}, {0x00DF, 0x00DF, 0x00DF},
        {0x01C5, 0x01C5, 0x01C5}, {0x01C4, 0x01C4, 0x01C6}, {0x01C6, 0x01C4, 0x01C6},
        {0x0130, 0x0130, 0x0130}, {0x0561, 0x0531, 0x0561}, {0x0531, 0x0531, 0x0561},
        {0x1E01, 0x1E00, 0x1E01}, {0x1E00, 0x1E00, 0x1E01}, {0x2170, 0x2160, 0x2170},
        {0x217F, 0x216F, 0x217F}, {0x24D0, 0x24B6, 0x24D0}, {0x24B6, 0x24B6, 0x24D0},
        {0xFF41, 0xFF21, 0xFF41}, {0xFF3A, 0xFF3A, 0xFF5A}, {0x1F00, 0x1F08, 0x1F00},
        {0x10D0, 0x10D0, 0x10D0}, {0x1E9E, 0x1E9E, 0x1E9E}, {0x2C65, 0x2C65, 0x2C65},
        {0x023A, 0x023A, 0x023A}, {0x0180, 0x0180, 0x0180}, {0x212A, 0x212A, 0x212A},
        {0x0100, 0x0100, 0x0101}, {0x0101, 0x0100, 0x0101}, {0x012F, 0x012E, 0x012F},
        {0x0130, 0x0130, 0x0130}, {'1', '1', '1'},          {0xFFFF, 0xFFFF, 0xFFFF},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fcUnicodeStr::unicodeUpper(c.u), c.upper) << std::hex << c.u;
        EXPECT_EQ(fcUnicodeStr::unicodeLower(c.u), c.lower) << std::hex << c.u;
    }
    // Every mapping is within the tables' ranges and pairs up with its partner
    // (final sigma aside).
    for (unsigned u = 0; u <= 0xFFFF; ++u) {
        const unit up = fcUnicodeStr::unicodeUpper(static_cast<unit>(u));
        if (up != u && u != 0x03C2) {
            ASSERT_EQ(fcUnicodeStr::unicodeLower(up), u) << std::hex << u;
        }
        const unit lo = fcUnicodeStr::unicodeLower(static_cast<unit>(u));
        if (lo != u) {
            ASSERT_EQ(fcUnicodeStr::unicodeUpper(lo), u) << std::hex << u;
        }
        const bool inUpper = u <= 0x0586 || (u >= 0x1E01 && u <= 0x217F) ||
                             (u >= 0x24D0 && u <= 0x24E9) || (u >= 0xFF41 && u <= 0xFF5A);
        const bool inLower = u <= 0x0556 || (u >= 0x1E00 && u <= 0x216F) ||
                             (u >= 0x24B6 && u <= 0x24CF) || (u >= 0xFF21 && u <= 0xFF3A);
        if (!inUpper) {
            ASSERT_EQ(up, u) << std::hex << u;
        }
        if (!inLower) {
            ASSERT_EQ(lo, u) << std::hex << u;
        }
    }
}

TEST(fcUnicodeStr, CaseModes) {
    fcUnicodeStr s(
        "\xc3\xbf\xc3\x9f"
        "ab");  // U+00FF U+00DF a b
    s.toUpper();
    EXPECT_EQ(unitsOf(s), (Units{0x0178, 0x00DF, 'A', 'B'}));
    s.toLower();
    EXPECT_EQ(unitsOf(s), (Units{0x00FF, 0x00DF, 'a', 'b'}));
    EXPECT_FALSE(s.caseModeLoses());

    fcUnicodeStr::setCaseMode(0);
    s.toUpper();
    EXPECT_EQ(unitsOf(s), (Units{0x00FF, 0x00DF, 'A', 'B'}));
    EXPECT_TRUE(s.caseModeLoses());
    EXPECT_FALSE(fcUnicodeStr("ab\xc3\x9f").caseModeLoses());  // sharp s has no partner
    fcUnicodeStr::setCaseMode(7);                              // changes nothing
    EXPECT_EQ(fcUnicodeStr::upperCaseFn, &fcUnicodeStr::asciiUpper);
    fcUnicodeStr::setCaseMode(2);
    EXPECT_EQ(fcUnicodeStr::upperCaseFn, &fcUnicodeStr::unicodeUpper);
    EXPECT_FALSE(s.caseModeLoses());
}

TEST(fcUnicodeStr, AppendAndEscape) {
    fcUnicodeStr a("ab");
    a.append(fcUnicodeStr("\xc3\xa9"));
    EXPECT_EQ(unitsOf(a), (Units{'a', 'b', 0xE9}));
    a.append(a);
    EXPECT_EQ(unitsOf(a), (Units{'a', 'b', 0xE9, 'a', 'b', 0xE9}));
    a.append(fcUnicodeStr());
    EXPECT_EQ(a.length(), 6);

    fcUnicodeStr e("a'b\\c");
    e.escape(fcUnicodeStr("'"), fcUnicodeStr("\\"));
    EXPECT_EQ(unitsOf(e), (Units{'a', '\\', '\'', 'b', '\\', '\\', 'c'}));
    fcUnicodeStr same("abc");
    same.escape(fcUnicodeStr("'"), fcUnicodeStr("\\"));
    EXPECT_EQ(unitsOf(same), (Units{'a', 'b', 'c'}));
    fcUnicodeStr noEscape("a'b");
    noEscape.escape(fcUnicodeStr("'"), fcUnicodeStr());
    EXPECT_EQ(unitsOf(noEscape), (Units{'a', '\'', 'b'}));
    fcUnicodeStr all("''");
    all.escape(fcUnicodeStr("'"), fcUnicodeStr("'"));
    EXPECT_EQ(unitsOf(all), (Units{'\'', '\'', '\'', '\''}));
}

TEST(fcUnicodeStr, Print) {
    char buf[64];
    fcBufOutStream os(buf, sizeof buf);
    const Units u = {'a', 0xE9, 0x20AC, 0x7F};
    fcUnicodeStr(u.data(), 4).print(os);
    os.terminate();
    EXPECT_EQ(std::string(buf), "a<E9><20AC>\x7f");
}

}  // namespace
