#include "foundation/fcString.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <type_traits>

#include "foundation/fcAlloc.h"
#include "foundation/fcOutStream.h"

namespace {

std::string bytesOf(const fcString& s) {
    return std::string(s.text(), static_cast<size_t>(s.length()));
}

// A text with a count is bytes with a length, never a text with a mode.
static_assert(!std::is_constructible_v<fcString, const char*, int>);
static_assert(std::is_constructible_v<fcString, const char*, int, int>);
static_assert(std::is_constructible_v<fcString, const unsigned char*, int>);

TEST(FcStringTest, EmptyStringsHoldNoBlock) {
    fcString a;
    fcString b(static_cast<const char*>(nullptr));
    fcString c("");
    fcString d("x", 0, 0);
    for (const fcString* s : {&a, &b, &c, &d}) {
        EXPECT_EQ(s->length(), 0);
        EXPECT_STREQ(s->text(), "");
        EXPECT_EQ(s->capacity(), 0);
        EXPECT_EQ(s->refCount(), 1);
    }
}

TEST(FcStringTest, CopiesShareUntilChanged) {
    fcString a("abc");
    fcString b(a);
    EXPECT_EQ(a.refCount(), 2);
    EXPECT_EQ(a.text(), b.text());
    b.toUpper();
    EXPECT_STREQ(a.text(), "abc");
    EXPECT_STREQ(b.text(), "ABC");
    EXPECT_EQ(a.refCount(), 1);
    EXPECT_EQ(b.refCount(), 1);

    fcString c;
    c = a;
    fcString d = a;
    EXPECT_EQ(a.refCount(), 3);
    d.append('!');
    EXPECT_EQ(a.refCount(), 2);
    EXPECT_STREQ(d.text(), "abc!");
    c = c;  // self-assignment changes nothing
    EXPECT_EQ(a.refCount(), 2);
    EXPECT_STREQ(c.text(), "abc");
}

TEST(FcStringTest, EmptyingSharedDropsBlockPrivateKeepsIt) {
    fcString a("hello");
    fcString b(a);
    b = "";
    EXPECT_EQ(a.refCount(), 1);
    EXPECT_EQ(b.capacity(), 0);
    b = a;
    b = static_cast<const char*>(nullptr);
    EXPECT_EQ(a.refCount(), 1);
    EXPECT_EQ(b.capacity(), 0);

    fcString p(fcString("hello"), 1);
    const int cap = p.capacity();
    ASSERT_GT(cap, 0);
    p = "";
    EXPECT_EQ(p.length(), 0);
    EXPECT_STREQ(p.text(), "");
    EXPECT_EQ(p.capacity(), cap);
}

TEST(FcStringTest, PrivateModeNeverSharesAndReusesCapacity) {
    fcString shared("abcdef");
    fcString p(shared, 1);
    EXPECT_EQ(shared.refCount(), 1);
    EXPECT_EQ(p.refCount(), 1);
    EXPECT_NE(p.text(), shared.text());
    EXPECT_EQ(p.mode(), 1);

    const char* block = p.text();
    p = fcString("xyz");
    EXPECT_EQ(p.text(), block);  // fits: same block
    EXPECT_STREQ(p.text(), "xyz");
    p.append("uvw");
    EXPECT_EQ(p.text(), block);  // 6 + NUL still fits the capacity 7
    EXPECT_STREQ(p.text(), "xyzuvw");

    // A shared string assigned from a private one copies.
    fcString s2;
    s2 = p;
    EXPECT_EQ(p.refCount(), 1);
    EXPECT_NE(s2.text(), p.text());

    // Reserve works only in private mode; substring keeps the mode.
    p.reserve(40, 0);
    EXPECT_EQ(p.capacity(), 40);
    EXPECT_STREQ(p.text(), "xyzuvw");
    EXPECT_EQ(p.substring(1).mode(), 1);
    p.reserve(3, 0);
    EXPECT_STREQ(p.text(), "xyz");
    p.reserve(10, 1);
    EXPECT_EQ(p.length(), 0);
    s2.reserve(50, 0);
    EXPECT_EQ(s2.capacity(), 7);
}

TEST(FcStringTest, OtherModesArePrivateWithoutReuse) {
    fcString q(fcString("abcdef"), 2);
    fcString r(q, 2);
    EXPECT_EQ(q.refCount(), 1);
    const int cap = q.capacity();
    q = "ab";
    EXPECT_EQ(q.capacity(), 3);
    EXPECT_NE(q.capacity(), cap);
    EXPECT_STREQ(r.text(), "abcdef");
}

TEST(FcStringTest, MakeUniqueAndSetMode) {
    fcString a("text");
    fcString b(a);
    b.makeUnique();
    EXPECT_EQ(a.refCount(), 1);
    EXPECT_EQ(b.refCount(), 1);
    EXPECT_NE(a.text(), b.text());
    EXPECT_STREQ(b.text(), "text");

    fcString c(a);
    c.setMode(1);
    EXPECT_EQ(c.mode(), 1);
    EXPECT_EQ(a.refCount(), 1);
    EXPECT_STREQ(c.text(), "text");
    fcString d(c);  // shared copy of a private string copies
    EXPECT_EQ(c.refCount(), 1);
    c.setMode(0);
    fcString e(c);
    EXPECT_EQ(c.refCount(), 2);

    fcString empty;
    empty.makeUnique();
    empty.setMode(1);
    EXPECT_EQ(empty.capacity(), 0);
    EXPECT_EQ(empty.mode(), 1);
}

TEST(FcStringTest, AppendStoresAsTextAssignStoresBytes) {
    const char four[] = {'a', '\0', 'b', 'c'};
    fcString x("x");
    x.append(four, 4);
    EXPECT_EQ(x.length(), 5);
    EXPECT_EQ(bytesOf(x), std::string("xa\0\0\0", 5));

    fcString y("x");
    y.assign(four, 4);
    EXPECT_EQ(y.length(), 4);
    EXPECT_EQ(bytesOf(y), std::string(four, 4));
    EXPECT_EQ(y.text()[4], '\0');

    // Same in private mode, appending in place.
    fcString p(fcString("x"), 1);
    p.reserve(20, 0);
    p.append(four, 4);
    EXPECT_EQ(bytesOf(p), std::string("xa\0\0\0", 5));

    fcString z("q");
    z.append(static_cast<const char*>(nullptr));
    z.append(four, 0);
    z.append(nullptr, 3);
    z.append(fcString());
    EXPECT_STREQ(z.text(), "q");
    z.append('r').append("st").append(fcString("uv"));
    EXPECT_STREQ(z.text(), "qrstuv");
    EXPECT_EQ(z.capacity(), 7);  // shared appends size the block exactly
}

TEST(FcStringTest, OperationsOnTheStringsOwnText) {
    // Shared mode: the block is replaced while the source lies in it.
    fcString a("abc");
    a.append(a);
    EXPECT_STREQ(a.text(), "abcabc");
    a.append(a.text() + 4);
    EXPECT_STREQ(a.text(), "abcabcbc");
    a = a.text() + 1;
    EXPECT_STREQ(a.text(), "bcabcbc");
    a.assign(a.text() + 2, 3);
    EXPECT_STREQ(a.text(), "abc");
    a.append(a.text(), 10);  // reading stops at the terminator
    EXPECT_EQ(bytesOf(a), std::string("abcabc\0\0\0\0\0\0\0", 13));

    // Private mode: in place, overlapping.
    fcString p(fcString("abcdef"), 1);
    p.reserve(32, 0);
    p.assign(p.text() + 2, 4);
    EXPECT_STREQ(p.text(), "cdef");
    p.append(p);
    EXPECT_STREQ(p.text(), "cdefcdef");
    p.append(p.text() + 6, 2);
    EXPECT_STREQ(p.text(), "cdefcdefef");
    p = p.text() + 3;
    EXPECT_STREQ(p.text(), "fcdefef");

    // Unshared block of exactly the needed capacity is kept and refilled.
    fcString k("abcd");
    k.assign(k.text() + 0, 4);
    EXPECT_STREQ(k.text(), "abcd");

    // Tokenizing the string's own text.
    fcString t("ab,cd");
    char* cursor = const_cast<char*>(t.text());
    int remaining = t.length();
    t.nextToken(&cursor, &remaining, ',');
    EXPECT_STREQ(t.text(), "ab");
    EXPECT_EQ(remaining, 3);

    // Escaping with the string itself as set and escape.
    fcString e("ab");
    e.escape(e, e);
    EXPECT_STREQ(e.text(), "aaab");
}

TEST(FcStringTest, SubstringAndCharAtBounds) {
    const fcString abc("abc");
    struct Case {
        int index, count;
        const char* want;
    } withCount[] = {
        {1, 10, "bc"},     {1, 0, ""},
        {1, -1, ""},       {0, 3, "abc"},
        {2, 1, "c"},       {3, 1, ""},
        {-1, 2, ""},       {0, INT_MAX, "abc"},
        {2, INT_MAX, "c"}, {INT_MAX, INT_MAX, ""},
        {INT_MIN, 5, ""},  {0, INT_MIN, ""},
    };
    for (const Case& c : withCount)
        EXPECT_STREQ(abc.substring(c.index, c.count).text(), c.want) << c.index << "," << c.count;
    EXPECT_STREQ(abc.substring(0).text(), "abc");
    EXPECT_STREQ(abc.substring(2).text(), "c");
    EXPECT_STREQ(abc.substring(3).text(), "");
    EXPECT_STREQ(abc.substring(-1).text(), "");
    EXPECT_EQ(abc.substring(3).capacity(), 0);
    EXPECT_STREQ(fcString().substring(0, 1).text(), "");

    EXPECT_STREQ(abc.charAt(0), "abc");
    EXPECT_STREQ(abc.charAt(2), "c");
    EXPECT_STREQ(abc.charAt(-1), "");
    EXPECT_STREQ(abc.charAt(3), "");
    EXPECT_STREQ(fcString().charAt(0), "");
}

TEST(FcStringTest, CompareAndOperators) {
    const fcString empty;
    EXPECT_EQ(empty.compare(""), 0);
    EXPECT_EQ(empty.compare(static_cast<const char*>(nullptr)), 0);
    EXPECT_EQ(empty.compare(fcString("")), 0);
    const fcString b("b");
    EXPECT_TRUE(b > "a");
    EXPECT_TRUE(b < "c");
    EXPECT_TRUE(b == "b");
    EXPECT_TRUE(b != fcString("ba"));
    EXPECT_TRUE(fcString("ba") >= b);
    EXPECT_TRUE(b <= b);
    EXPECT_TRUE(empty < b);
    EXPECT_GT(b.compare(static_cast<const char*>(nullptr)), 0);
    // Bytes above 127 order after ASCII.
    EXPECT_TRUE(fcString("\xC3") > "z");
}

TEST(FcStringTest, CaseMappingUsesByteValues) {
    fcString s("aBc\xE9\xFF-1");
    s.toUpper();
    EXPECT_EQ(bytesOf(s), "ABC\xE9\xFF-1");
    s.toLower();
    EXPECT_EQ(bytesOf(s), "abc\xE9\xFF-1");
    fcString e;
    e.toUpper();
    EXPECT_EQ(e.capacity(), 0);
}

TEST(FcStringTest, NextTokenWalksTheText) {
    char text[] = ",,ab,c";
    char* cursor = text;
    int remaining = 6;
    fcString t("old");
    t.nextToken(&cursor, &remaining, ',');
    EXPECT_STREQ(t.text(), "ab");
    EXPECT_EQ(cursor, text + 4);
    EXPECT_EQ(remaining, 2);
    t.nextToken(&cursor, &remaining, ',');
    EXPECT_STREQ(t.text(), "c");
    EXPECT_EQ(remaining, 0);
    t.nextToken(&cursor, &remaining, ',');
    EXPECT_STREQ(t.text(), "");
    EXPECT_EQ(remaining, 0);

    // The count bounds the walk even without a delimiter.
    char run[] = "abcdef";
    cursor = run;
    remaining = 3;
    t.nextToken(&cursor, &remaining, ',');
    EXPECT_STREQ(t.text(), "abc");

    t = "x";
    char* none = nullptr;
    t.nextToken(&none, &remaining, ',');
    EXPECT_STREQ(t.text(), "");
    t = "x";
    t.nextToken(nullptr, &remaining, ',');
    EXPECT_STREQ(t.text(), "");
}

TEST(FcStringTest, Escape) {
    const fcString quote("'");
    const fcString backslash("\\");
    struct Case {
        const char* in;
        const char* want;
    } cases[] = {
        {"a'b\\c", "a\\'b\\\\c"}, {"abc", "abc"}, {"", ""}, {"''", "\\'\\'"}, {"\\", "\\\\"},
    };
    for (int mode : {0, 1}) {
        for (const Case& c : cases) {
            fcString s(fcString(c.in), mode);
            s.escape(quote, backslash);
            EXPECT_STREQ(s.text(), c.want) << c.in << " mode " << mode;
            EXPECT_EQ(s.length(), static_cast<int>(std::strlen(c.want)));
        }
    }
    // Unchanged text keeps its shared block.
    fcString a("abc");
    fcString b(a);
    b.escape(quote, backslash);
    EXPECT_EQ(a.refCount(), 2);
    // Escaping a shared text leaves the sharer alone.
    fcString c("it's");
    fcString d(c);
    d.escape(quote, backslash);
    EXPECT_STREQ(c.text(), "it's");
    EXPECT_STREQ(d.text(), "it\\'s");
    // Several set bytes; an empty escape string changes nothing.
    fcString e("a\"b'c");
    e.escape(fcString("'\""), fcString("#"));
    EXPECT_STREQ(e.text(), "a#\"b#'c");
    e.escape(quote, fcString());
    EXPECT_STREQ(e.text(), "a#\"b#'c");
    // Private mode grows only when the result does not fit.
    fcString p(fcString("a'b"), 1);
    p.reserve(20, 0);
    const char* block = p.text();
    p.escape(quote, backslash);
    EXPECT_EQ(p.text(), block);
    EXPECT_STREQ(p.text(), "a\\'b");
}

TEST(FcStringTest, PrintWritesText) {
    char buf[16];
    fcBufOutStream out(buf, sizeof buf);
    fcString("ab").print(out);
    fcString().print(out);
    fcString("cd").print(out).terminate();
    EXPECT_STREQ(buf, "abcd");
}

// Assigning n bytes asks for capacity n + 1: a block of the three header
// words and capacity + 1 bytes of text.
constexpr int kHugeText = 100000;
bool refuseHugeBlock(size_t size) { return size == 12 + kHugeText + 2; }

TEST(FcStringTest, ExhaustionNamesTheStringModule) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            fcAllocSetFailHook(refuseHugeBlock);
            static char bytes[kHugeText];
            fcString s(bytes, kHugeText, 0);
        },
        "Available memory exceeded on request to allocate 100014 bytes\\. "
        "Trace point pc/fc/fcstring-[0-9]+\\.\n"
        "Assertion failed in file pc/fc/fcalloc line [0-9]+\n");
}

}  // namespace
