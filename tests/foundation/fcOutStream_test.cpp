#include "foundation/fcOutStream.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/ucNumConv.h"

namespace {

// Collects everything written, and how many write calls it took.
class StringStream : public fcOutStream {
  public:
    std::string out;
    int writes = 0;
    void write(const void* bytes, int n) override {
        ++writes;
        if (n > 0) out.append(static_cast<const char*>(bytes), static_cast<size_t>(n));
    }
    void newline() override { write("\n", 1); }
    void terminate() override { write("", 1); }
    int descriptor() override { return -1; }
};

template <class F>
std::string render(F f) {
    StringStream s;
    f(s);
    return s.out;
}

TEST(FcOutStreamTest, InsertersAndOneShotFlags) {
    struct Case {
        const char* what;
        std::string got;
        const char* want;
    } cases[] = {
        {"hex int then plain int", render([](fcOutStream& s) { s.hex() << 255 << ' ' << 255; }),
         "FF 255"},
        {"hex char is two digits", render([](fcOutStream& s) { s.hex() << 'A'; }), "41"},
        {"hex char below 16", render([](fcOutStream& s) { s.hex() << '\n'; }), "0A"},
        {"hex negative char", render([](fcOutStream& s) { s.hex() << static_cast<char>(-1); }),
         "FF"},
        {"plain char", render([](fcOutStream& s) { s << 'A'; }), "A"},
        {"unsigned char", render([](fcOutStream& s) { s << static_cast<unsigned char>(200); }),
         "200"},
        {"hex unsigned char",
         render([](fcOutStream& s) { s.hex() << static_cast<unsigned char>(5); }), "5"},
        {"hex short -1 widens to int",
         render([](fcOutStream& s) { s.hex() << static_cast<short>(-1); }), "FFFFFFFF"},
        {"short", render([](fcOutStream& s) { s << static_cast<short>(-32768); }), "-32768"},
        {"unsigned short", render([](fcOutStream& s) { s << static_cast<unsigned short>(65535); }),
         "65535"},
        {"hex int -1", render([](fcOutStream& s) { s.hex() << -1; }), "FFFFFFFF"},
        {"int min", render([](fcOutStream& s) { s << INT32_MIN; }), "-2147483648"},
        {"unsigned int", render([](fcOutStream& s) { s << 4294967295u; }), "4294967295"},
        {"int64_t", render([](fcOutStream& s) { s << static_cast<int64_t>(-5000000000); }),
         "-5000000000"},
        {"hex int64_t -1", render([](fcOutStream& s) { s.hex() << static_cast<int64_t>(-1); }),
         "FFFFFFFFFFFFFFFF"},
        {"size_t max", render([](fcOutStream& s) { s << SIZE_MAX; }), "18446744073709551615"},
        {"long long min",
         render([](fcOutStream& s) { s << INT64_MIN << ' ' << static_cast<long long>(INT64_MIN); }),
         "-9223372036854775808 -9223372036854775808"},
        {"hex unsigned long long", render([](fcOutStream& s) { s.hex() << 0xABCDEF0123456789ull; }),
         "ABCDEF0123456789"},
        {"double", render([](fcOutStream& s) { s << 1.5; }), "1.500000"},
        {"scientific then plain",
         render([](fcOutStream& s) { s.scientific() << 1.5 << ' ' << 1.5; }),
         "1.500000E+00 1.500000"},
        {"negative scientific", render([](fcOutStream& s) { s.scientific() << -0.000125; }),
         "-1.250000E-04"},
        {"infinities", render([](fcOutStream& s) {
             s << HUGE_VAL << ' ';
             s.scientific() << -HUGE_VAL;
         }),
         "inf -INF"},
        {"text leaves hex pending", render([](fcOutStream& s) { s.hex() << "x=" << 10; }), "x=A"},
        {"double leaves hex pending", render([](fcOutStream& s) { s.hex() << 2.0 << " " << 10; }),
         "2.000000 A"},
        {"int leaves scientific pending",
         render([](fcOutStream& s) { s.scientific() << 7 << ' ' << 100.0; }), "7 1.000000E+02"},
        {"null text", render([](fcOutStream& s) { s << static_cast<const char*>(nullptr) << "z"; }),
         "z"},
        {"hex bytes", render([](fcOutStream& s) {
             const unsigned char b[] = {0x00, 0xAB, 0x7F};
             s.writeHexBytes(b, 3).writeHex(b + 1, 1).writeHex(b, 0).writeHex(b, -4);
         }),
         "00AB7FAB"},
        {"printable", render([](fcOutStream& s) {
             const unsigned char b[] = {'a', 0x01, 'b', 0xE9, 0x7F, ' '};
             s.writePrintable(b, 6);
         }),
         "a.b.. "},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

TEST(FcOutStreamTest, FlagsAreClearedOnlyByTheirUser) {
    StringStream s;
    s.hex().scientific();
    EXPECT_EQ(s.flags(), fcOutStream::kHexFlag | fcOutStream::kScientificFlag);
    s << 3.0;
    EXPECT_EQ(s.flags(), fcOutStream::kHexFlag);
    s << 'a';
    EXPECT_EQ(s.flags(), 0);
    EXPECT_EQ(s.out, "3.000000E+0061");
}

TEST(FcOutStreamTest, HugeDoublesAreWrittenInFull) {
    for (double v : {1e300, -1.7976931348623157e308, 123456789012345678901234567890.0}) {
        char want[400];
        std::snprintf(want, sizeof want, "%.6f", v);
        std::string got = render([v](fcOutStream& s) { s << v; });
        EXPECT_EQ(got, want);
        EXPECT_GT(got.size(), 30u);
    }
    EXPECT_EQ(render([](fcOutStream& s) { s.scientific() << 1e300; }), "1.000000E+300");
}

// A locale whose decimal point is a comma, compiled into a scratch
// directory (LOCPATH) so that the test needs no locale installed.
class DecimalCommaLocale : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("fcoutstream-locale-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        const std::string cmd =
            "localedef -i de_DE -f UTF-8 '" + (dir_ / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
        // localedef warns with status 1 and still writes the locale.
        const int rc = std::system(cmd.c_str());
        ASSERT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) <= 1) << cmd;
        ::setenv("LOCPATH", dir_.c_str(), 1);
        ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "no de_DE locale in " << dir_;
    }
    void TearDown() override {
        std::setlocale(LC_ALL, "C");
        ::unsetenv("LOCPATH");
        std::filesystem::remove_all(dir_);
    }
    std::filesystem::path dir_;
};

TEST_F(DecimalCommaLocale, DoublesKeepTheirPointAndReadBack) {
    char local[32];
    std::snprintf(local, sizeof local, "%.1f", 1.5);
    ASSERT_STREQ(local, "1,5") << "the locale does not use a decimal comma";

    struct Case {
        double value;
        bool scientific;
        const char* text;
    } cases[] = {
        {1.5, false, "1.500000"},
        {-0.25, false, "-0.250000"},
        {1234567.125, false, "1234567.125000"},
        {1.5, true, "1.500000E+00"},
        {-0.000125, true, "-1.250000E-04"},
        {1e300, true, "1.000000E+300"},
    };
    for (const Case& c : cases) {
        const std::string got = render([&c](fcOutStream& s) {
            if (c.scientific) s.scientific();
            s << c.value;
        });
        EXPECT_EQ(got, c.text);
        double back = 0;
        EXPECT_EQ(ucStrToDouble(got.data(), static_cast<int>(got.size()), &back), 0) << got;
        EXPECT_EQ(back, c.value) << got;
    }
    // The fixed-buffer stream formats the same way.
    char buf[32];
    fcBufOutStream b(buf, sizeof buf);
    b << 2.75;
    b.terminate();
    EXPECT_STREQ(buf, "2.750000");
}

TEST(FcOutStreamTest, PointerAndLongByteRuns) {
    int x = 0;
    char want[64];
    std::snprintf(want, sizeof want, "%p", static_cast<void*>(&x));
    EXPECT_EQ(render([&x](fcOutStream& s) { s << static_cast<const void*>(&x); }), want);

    // Longer runs than one internal chunk arrive complete and in order.
    std::vector<unsigned char> bytes(300);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i);
    std::string hex = render([&bytes](fcOutStream& s) { s.writeHex(bytes.data(), 300); });
    ASSERT_EQ(hex.size(), 600u);
    EXPECT_EQ(hex.substr(0, 6), "000102");
    EXPECT_EQ(hex.substr(510, 6), "FF0001");
    EXPECT_EQ(hex.substr(594), "292A2B");
    std::string printable =
        render([&bytes](fcOutStream& s) { s.writePrintable(bytes.data(), 300); });
    ASSERT_EQ(printable.size(), 300u);
    EXPECT_EQ(printable.substr(64, 3), "@AB");
    EXPECT_EQ(printable[0], '.');
    EXPECT_EQ(printable[200], '.');
}

TEST(FcBufOutStreamTest, TruncatesAndKeepsOverflow) {
    char buf[4];
    std::memset(buf, '#', sizeof buf);
    fcBufOutStream s(buf, 4);
    EXPECT_EQ(buf[3], '\0');
    s << "abcdef";
    EXPECT_EQ(std::string(buf), "abc");
    EXPECT_EQ(s.position(), 3);
    EXPECT_EQ(s.overflow(), 1);
    s << 'x';
    EXPECT_EQ(std::string(buf), "abc");
    EXPECT_EQ(s.position(), 3);
    EXPECT_EQ(s.overflow(), 1);
    EXPECT_EQ(s.descriptor(), -1);
}

TEST(FcBufOutStreamTest, ExactFitAndTerminate) {
    char buf[6];
    std::memset(buf, '#', sizeof buf);
    fcBufOutStream s(buf, 6);
    s << "ab";
    s.newline();
    s.terminate();
    EXPECT_EQ(s.position(), 4);
    EXPECT_EQ(std::memcmp(buf, "ab\n\0#\0", 6), 0);
    s << "c";  // fills the last writable byte
    EXPECT_EQ(s.overflow(), 0);
    s.terminate();  // no room: counted as overflow, nothing written
    EXPECT_EQ(s.overflow(), 1);
    EXPECT_EQ(s.position(), 5);
    EXPECT_EQ(buf[5], '\0');
}

TEST(FcBufOutStreamTest, TinyAndEmptyStreamsHaveNoRoom) {
    // Size 1: only the terminating NUL.
    char one[2] = {'#', '#'};
    fcBufOutStream s1(one, 1);
    s1 << "a";
    EXPECT_EQ(s1.overflow(), 1);
    EXPECT_EQ(s1.position(), 0);
    EXPECT_EQ(one[0], '\0');
    EXPECT_EQ(one[1], '#');

    // Size 0 and negative sizes: nothing is ever stored, every write overflows.
    for (int size : {0, -1, -100}) {
        char guard[4] = {'#', '#', '#', '#'};
        fcBufOutStream s(guard + 2, size);
        EXPECT_EQ(s.size(), 0);
        s.write("", 0);
        EXPECT_EQ(s.overflow(), 0) << size;
        s << 'q';
        EXPECT_EQ(s.overflow(), 1) << size;
        s.terminate();
        EXPECT_EQ(s.position(), 0) << size;
        EXPECT_EQ(std::string(guard, 4), "####") << size;
    }
    fcBufOutStream none(nullptr, 0);
    none << "text" << 12;
    EXPECT_EQ(none.overflow(), 1);
}

TEST(FcBufOutStreamTest, CutDoubleIsAPrefixOfItsText) {
    char buf[16];
    fcBufOutStream s(buf, sizeof buf);
    s << 1e300;
    EXPECT_EQ(s.overflow(), 1);
    EXPECT_EQ(std::string(buf), "100000000000000");
}

}  // namespace
