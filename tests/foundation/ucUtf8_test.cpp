#include "foundation/ucUtf8.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

TEST(ucUtf8, CharLenByLeadByte) {
    struct Case {
        unsigned lo, hi;
        int len;
    } cases[] = {{0x00, 0xBF, 1}, {0xC0, 0xDF, 2}, {0xE0, 0xEF, 3},
                 {0xF0, 0xF7, 4}, {0xF8, 0xFB, 5}, {0xFC, 0xFF, 6}};
    for (const Case& c : cases) {
        for (unsigned b = c.lo; b <= c.hi; ++b) {
            const std::uint8_t byte = static_cast<std::uint8_t>(b);
            EXPECT_EQ(ucUtf8CharLen(&byte), c.len) << b;
        }
    }
}

TEST(ucUtf8, CountAndOffset) {
    const char ae[] = "a\xc3\xa9";  // 'aé', 3 bytes
    EXPECT_EQ(ucUtf8CharCount(ae, 3), 2);
    EXPECT_EQ(ucUtf8CharCount(ae, 2), 2);
    EXPECT_EQ(ucUtf8CharCount(ae, 1), 1);
    EXPECT_EQ(ucUtf8CharCount(ae, 0), 0);
    EXPECT_EQ(ucUtf8CharCount(ae, -4), 0);
    EXPECT_EQ(ucUtf8ByteOffset(ae, 3, 2), 3);
    EXPECT_EQ(ucUtf8ByteOffset(ae, 3, 1), 1);
    EXPECT_EQ(ucUtf8ByteOffset(ae, 3, 0), 0);
    EXPECT_EQ(ucUtf8ByteOffset(ae, 3, 9), 3);
    const char euro[] =
        "\xe2\x82\xac"
        "x";
    EXPECT_EQ(ucUtf8ByteOffset(euro, 4, 1), 3);
    EXPECT_EQ(ucUtf8ByteOffset(euro, 4, 2), 4);
}

TEST(ucUtf8, OffsetStaysWithinACutText) {
    // A text ending in the lead byte of a four-byte character, in memory of
    // exactly its size: nothing past it may be read.
    std::unique_ptr<char[]> text(new char[2]{'a', '\xf0'});
    EXPECT_EQ(ucUtf8ByteOffset(text.get(), 2, 2), 2);
    EXPECT_EQ(ucUtf8ByteOffset(text.get(), 2, 5), 2);
    EXPECT_EQ(ucUtf8CharCount(text.get(), 2), 2);
}

TEST(ucUtf8, Repeat) {
    char out[16];
    std::memset(out, '-', sizeof out);
    EXPECT_EQ(ucUtf8Repeat(out, 3, "\xc3\xa9zz", 4), out);
    EXPECT_EQ(std::string(out, 7), "\xc3\xa9\xc3\xa9\xc3\xa9-");
    std::memset(out, '-', sizeof out);
    ucUtf8Repeat(out, 2, "ab", 2);
    EXPECT_EQ(std::string(out, 3), "aa-");
    // A character cut by its given length: only its bytes are copied.
    std::unique_ptr<char[]> cut(new char[1]{'\xe2'});
    std::memset(out, '-', sizeof out);
    ucUtf8Repeat(out, 3, cut.get(), 1);
    EXPECT_EQ(std::string(out, 4), "\xe2\xe2\xe2-");
    std::memset(out, '-', sizeof out);
    ucUtf8Repeat(out, 0, "x", 1);
    EXPECT_EQ(out[0], '-');
}

TEST(ucUtf8, Trim) {
    struct Case {
        const char* text;
        int mode;
        const char* set;
        const char* result;
    } cases[] = {
        {"\xc3\xa9x\xc3\xa9yx\xc3\xa9", 0, "x\xc3\xa9", "yx\xc3\xa9"},
        {"\xc3\xa9x\xc3\xa9yx\xc3\xa9", 1, "x\xc3\xa9", "\xc3\xa9x\xc3\xa9y"},
        {"\xc3\xa9x\xc3\xa9yx\xc3\xa9", 2, "x\xc3\xa9", "y"},
        {"xxx", 2, "x", ""},
        {"abc", 2, "\xc3\xa9", "abc"},
        // Only whole characters of the set: the lone byte 0xA9 is not one.
        {"\xa9"
         "a",
         0, "\xc3\xa9",
         "\xa9"
         "a"},
        {"ab", 2, "", "ab"},
    };
    for (const Case& c : cases) {
        const char* start = c.text;
        const int n = ucUtf8Trim(&start, static_cast<int>(std::strlen(c.text)), c.mode, c.set,
                                 static_cast<int>(std::strlen(c.set)));
        EXPECT_EQ(std::string(start, static_cast<size_t>(n)), c.result)
            << c.text << " mode " << c.mode;
    }
    // A set that ends in a cut character is read only within its length.
    std::unique_ptr<char[]> set(new char[2]{'x', '\xe2'});
    const char* t = "\xe2xa\xe2";
    const int n = ucUtf8Trim(&t, 4, 2, set.get(), 2);
    EXPECT_EQ(std::string(t, static_cast<size_t>(n)), "a");
    char buf[] = "xxaxx";
    char* p = buf;
    EXPECT_EQ(ucUtf8Trim(&p, 5, 0, "x", 1), 3);
    EXPECT_EQ(p, buf + 2);
}

TEST(ucUtf8, Legality) {
    struct Case {
        const char* bytes;
        int length;
        bool legal;
    } cases[] = {
        {"a", 1, true},
        {"\x7f", 1, true},
        {"\x80", 1, false},
        {"\xc1", 1, false},
        {"\xc2", 1, true},
        {"\xf4", 1, true},
        {"\xf5", 1, false},
        {"\xc3\xa9", 2, true},
        {"\xc3\x28", 2, false},
        {"\xc0\x80", 2, false},
        {"\xc2\xc0", 2, false},
        {"\xe0\xa0\x80", 3, true},
        {"\xe0\x9f\xbf", 3, false},
        {"\xed\xa0\x80", 3, true},  // a surrogate: the decoder rejects its value
        {"\xe2\x82\xac", 3, true},
        {"\xe2\x82\x2c", 3, false},
        {"\xf0\x90\x80\x80", 4, true},
        {"\xf0\x8f\xbf\xbf", 4, false},
        {"\xf4\x8f\xbf\xbf", 4, true},
        {"\xf4\x90\x80\x80", 4, false},
        {"\xf0\x9f\x98\x80", 4, true},
        {"\xf8\x88\x80\x80\x80", 5, false},
        {"\xfc\x84\x80\x80\x80\x80", 6, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ucIsLegalUtf8(reinterpret_cast<const std::uint8_t*>(c.bytes), c.length), c.legal)
            << std::hex << (unsigned)(unsigned char)c.bytes[0] << " length " << c.length;
    }
}

}  // namespace
