// Decoding the arguments of daemon message texts and formatting texts with
// them: the wire forms of each conversion, the argument and string space
// limits, positional conversions, catalogue texts that do not fit the
// arguments, and conversions that must never touch an argument.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cmdclient/commandClient.h"
#include "cmdclient/daemonMessageFormat.h"

namespace {

// Bytes as the daemon puts them on the wire.
class Wire : public DaemonByteSource {
  public:
    Wire& word(int32_t v) {
        uint32_t w = htonl(static_cast<uint32_t>(v));
        append(&w, 4);
        return *this;
    }
    Wire& word64(uint64_t v) {
        for (int i = 7; i >= 0; i--) bytes.push_back(static_cast<char>(v >> (8 * i)));
        return *this;
    }
    Wire& dbl(double d) {
        uint64_t bits;
        memcpy(&bits, &d, 8);
        return word64(bits);
    }
    Wire& str(const std::string& s) {
        word(static_cast<int32_t>(s.size()) + 1);
        append(s.c_str(), s.size() + 1);
        return *this;
    }
    Wire& raw(const void* p, size_t n) {
        append(p, n);
        return *this;
    }
    int read(void* buffer, int n) override {
        if (n <= 0) return 0;
        if (pos >= bytes.size()) return CC_LOST_CONNECTION;
        if (bytes.size() - pos < static_cast<size_t>(n)) {
            pos = bytes.size();
            return CC_MALFORMED;
        }
        memcpy(buffer, bytes.data() + pos, static_cast<size_t>(n));
        pos += static_cast<size_t>(n);
        return 0;
    }
    void append(const void* p, size_t n) {
        const char* c = static_cast<const char*>(p);
        bytes.insert(bytes.end(), c, c + n);
    }
    std::vector<char> bytes;
    size_t pos = 0;
};

struct Decoded {
    int rc = -1;
    DaemonArgs args;
    std::vector<char> strings;
};

Decoded decode(const char* text, int argSpace, int stringSpace, Wire& wire) {
    Decoded d;
    d.strings.assign(static_cast<size_t>(stringSpace > 0 ? stringSpace : 0), 'X');
    d.rc = decodeDaemonArgs(text, argSpace, d.strings.empty() ? nullptr : d.strings.data(),
                            static_cast<int>(d.strings.size()), wire, d.args);
    return d;
}

std::string shown(const char* chosen, const char* text, int argSpace, int stringSpace, Wire& wire) {
    Decoded d = decode(text, argSpace, stringSpace, wire);
    EXPECT_EQ(d.rc, 0) << text;
    return formatDaemonMessage(chosen, text, d.args);
}

struct FormatCase {
    const char* name;
    const char* text;
    int argSpace;
    int stringSpace;
    Wire wire;
    const char* expected;
};

TEST(DaemonMessageFormat, EachConversionTakesItsWireForm) {
    std::vector<FormatCase> cases = {
        {"string then decimal", "%s has %d\n", 8, 5, Wire().str("disk").word(3), "disk has 3\n"},
        {"character", "[%c]", 4, 0, Wire().word(65), "[A]"},
        {"one l takes 8 bytes, prints the low 32 bits", "%ld|%lu", 16, 0,
         Wire().word64(0x0000000500000007ull).word64(0x00000001FFFFFFFFull), "7|4294967295"},
        {"two l take the whole 64-bit word", "%lld %llx", 16, 0,
         Wire().word64(static_cast<uint64_t>(-5)).word64(0x123456789abcull), "-5 123456789abc"},
        {"double with width and precision", "<%8.3f>", 8, 0, Wire().dbl(3.14159), "<   3.142>"},
        {"exponent forms", "%e %G", 16, 0, Wire().dbl(1500.0).dbl(0.5), "1.500000e+03 0.5"},
        {"h takes a word", "%hd %x %o %u %i", 20, 0,
         Wire().word(-2).word(255).word(8).word(-1).word(42), "-2 ff 10 4294967295 42"},
        {"h and hh narrow the word as printf does", "%hd %hu %hhd %hhu %hhx", 20, 0,
         Wire().word(70000).word(-1).word(300).word(-1).word(0x1ab), "4464 65535 44 255 ab"},
        {"flags kept", "%-4d|%04d|%+d|%#x", 16, 0, Wire().word(7).word(7).word(7).word(255),
         "7   |0007|+7|0xff"},
        {"string precision", "%.2s", 4, 6, Wire().str("abcde"), "ab"},
        {"literal percent takes nothing", "100%% of %s", 4, 3, Wire().str("fs"), "100% of fs"},
        {"letters not listed are passed over", "%zd %Lf", 12, 0, Wire().word(9).dbl(2.5),
         "9 2.500000"},
    };
    for (auto& c : cases) {
        EXPECT_EQ(shown(nullptr, c.text, c.argSpace, c.stringSpace, c.wire), c.expected) << c.name;
        EXPECT_EQ(c.wire.pos, c.wire.bytes.size()) << c.name << ": every argument byte read";
    }
}

TEST(DaemonMessageFormat, MalformedTextsAndArguments) {
    struct Bad {
        const char* name;
        const char* text;
        int argSpace;
        int stringSpace;
        Wire wire;
        int rc;
    };
    std::vector<Bad> cases = {
        {"lone percent at the end", "50%", 4, 0, Wire().word(1), CC_MALFORMED},
        {"ends inside a conversion", "%5.", 4, 0, Wire().word(1), CC_MALFORMED},
        {"percent inside a conversion", "%5%d", 4, 0, Wire().word(1), CC_MALFORMED},
        {"argument space exceeded", "%d %d", 4, 0, Wire().word(1).word(2), CC_MALFORMED},
        {"double counted as 8", "%f", 4, 0, Wire().dbl(1), CC_MALFORMED},
        {"string longer than the string space", "%s", 4, 4, Wire().str("abcd"), CC_MALFORMED},
        {"strings share the space", "%s%s", 8, 5, Wire().str("ab").str("cd"), CC_MALFORMED},
        {"string without string space", "%s", 4, 0, Wire().str("a"), CC_MALFORMED},
        {"negative string length", "%s", 4, 8, Wire().word(-1), CC_MALFORMED},
        {"zero string length", "%s", 4, 8, Wire().word(0), CC_MALFORMED},
        {"nothing arrives", "%d", 4, 0, Wire(), CC_LOST_CONNECTION},
        {"short argument", "%lld", 8, 0, Wire().word(1), CC_MALFORMED},
        {"one argument number, two types", "%1$s %1$d", 8, 4, Wire().str("a").word(1),
         CC_MALFORMED},
    };
    for (auto& c : cases) {
        Decoded d = decode(c.text, c.argSpace, c.stringSpace, c.wire);
        EXPECT_EQ(d.rc, c.rc) << c.name;
    }
}

TEST(DaemonMessageFormat, StringsAreForcedToEnd) {
    // The daemon sends three bytes without a NUL: the last becomes the end.
    Wire wire;
    wire.word(3).raw("abc", 3).word(5);
    Decoded d = decode("%s/%d", 8, 3, wire);
    ASSERT_EQ(d.rc, 0);
    EXPECT_EQ(formatDaemonMessage(nullptr, "%s/%d", d.args), "ab/5");
}

TEST(DaemonMessageFormat, PositionalConversions) {
    // Arguments travel in the order of the default text's conversions;
    // numbered ones land at their number.
    Wire w1;
    w1.str("fs1").word(4);
    EXPECT_EQ(shown("%2$d disks in %1$s", "%1$s: %2$d", 8, 4, w1), "4 disks in fs1");

    Wire w2;
    w2.word(4).str("fs1");
    EXPECT_EQ(shown(nullptr, "%2$d then %1$s", 8, 4, w2), "4 then fs1");

    // A catalogue text may reorder the default text's plain conversions.
    Wire w3;
    w3.str("fs1").word(4);
    EXPECT_EQ(shown("%2$d/%1$s", "%s %d", 8, 4, w3), "4/fs1");
}

TEST(DaemonMessageFormat, CatalogueTextMustTakeTheSameArguments) {
    struct Choice {
        const char* catalogue;
        const char* expected;
    };
    std::vector<Choice> cases = {
        {"Disk %s holds %d.", "Disk d1 holds 2."},
        {"%s %s", "d1 has 2\n"},     // a string where an int was decoded
        {"%s %d %d", "d1 has 2\n"},  // one argument too many
        {"%s %ld", "d1 has 2\n"},    // another length
        {"%3$d", "d1 has 2\n"},      // no third argument
        {"%s %d %", "d1 has 2\n"},   // malformed
        {"only %s", "only d1"},      // fewer arguments are fine
        {"%n%s", "d1 has 2\n"},      // "%" inside a conversion
        {"%ns and %d", "d1 and 2"},  // the n passed over, never written
    };
    for (auto& c : cases) {
        Wire wire;
        wire.str("d1").word(2);
        EXPECT_EQ(shown(c.catalogue, "%s has %d\n", 8, 3, wire), c.expected) << c.catalogue;
    }
}

TEST(DaemonMessageFormat, StarAndNNeverTouchAnArgument) {
    // "%*d" and "%n" in the daemon's own text: the star and the n are
    // passed over, so each conversion takes exactly one word.
    Wire wire;
    wire.word(12).word(34);
    EXPECT_EQ(shown(nullptr, "[%*d] [%nd]", 8, 0, wire), "[12] [34]");

    // Text without arguments: conversions print as they stand.
    DaemonArgs none;
    EXPECT_EQ(formatDaemonMessage(nullptr, "50% done %s %n", none), "50% done %s %n");
    EXPECT_EQ(formatDaemonMessage(nullptr, "plain 100%%", none), "plain 100%");
}

TEST(DaemonMessageFormat, WidthsAreBounded) {
    Wire wire;
    wire.word(1);
    std::string out = shown(nullptr, "%999999999d", 4, 0, wire);
    EXPECT_LT(out.size(), 100000u);
    EXPECT_EQ(out.back(), '1');
}

TEST(DaemonMessageFormat, SwapExchangesHalvesAndBytes) {
    EXPECT_EQ(_asm_swap64(0x0102030405060708ull), 0x0807060504030201ull);
}

}  // namespace
