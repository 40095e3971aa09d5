// Binary trace records: layout by kind, limits, and the closed device.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "cmdclient/traceRecord.h"

namespace {

class Trace : public ::testing::Test {
  protected:
    char path[64] = "/tmp/tracerec.XXXXXX";
    void SetUp() override {
        int fd = mkstemp(path);
        ASSERT_GE(fd, 0);
        close(fd);
        traceDescriptor = open(path, O_WRONLY | O_APPEND);
    }
    void TearDown() override {
        close(traceDescriptor);
        traceDescriptor = -1;
        unlink(path);
    }
    std::string contents() {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
};

std::string le32(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
std::string header(uint32_t hook, int n, int kind, int textLen) {
    uint16_t t = static_cast<uint16_t>(textLen);
    return le32(hook) + std::string(1, static_cast<char>(n)) +
           std::string(1, static_cast<char>(kind)) +
           std::string(reinterpret_cast<const char*>(&t), 2);
}

TEST_F(Trace, RecordLayoutsByKind) {
    struct Case {
        const char* name;
        void (*write)();
        std::string expected;
    };
    const Case cases[] = {
        {"integers only", [] { writeTraceRecord(0x11223344, 3, 250, 1, 2, -1); },
         header(0x11223344, 3, 250, 0) + le32(1) + le32(2) + le32(0xFFFFFFFF)},
        {"no integers", [] { writeTraceRecord(0x3070C002, 0, 250); },
         header(0x3070C002, 0, 250, 0)},
        {"text first", [] { writeTraceRecord(7, 1, 0, "abc", 9); },
         header(7, 1, 0, 4) + std::string("abc\0", 4) + le32(9)},
        {"text between", [] { writeTraceRecord(7, 3, 2, 1, 2, "abcd", 3); },
         header(7, 3, 2, 8) + le32(1) + le32(2) + std::string("abcd\0\0\0\0", 8) + le32(3)},
        {"text last", [] { writeTraceRecord(7, 1, 1, 5, ""); },
         header(7, 1, 1, 4) + le32(5) + std::string(4, '\0')},
        {"64-bit value", [] { writeTraceRecord(8, 1, 251, 4, 0x0102030405060708ull); },
         header(8, 1, 251, 0) + le32(4) + le32(0x05060708) + le32(0x01020304)},
        {"twenty integers",
         [] {
             writeTraceRecord(9, 20, 250, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                              17, 18, 19);
         },
         [] {
             std::string s = header(9, 20, 250, 0);
             for (uint32_t i = 0; i < 20; i++) s += le32(i);
             return s;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(ftruncate(traceDescriptor, 0), 0);
        c.write();
        EXPECT_EQ(contents(), c.expected);
    }
}

TEST_F(Trace, TooManyIntegersWriteNothing) {
    writeTraceRecord(1, 21, 250, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18,
                     19, 20);
    writeTraceRecord(1, 1, 3, 1, "text after more integers than given");
    EXPECT_EQ(contents(), "");
}

TEST_F(Trace, LongTextsAreCutToFitTheRecord) {
    std::string big(700, 'x');
    writeTraceRecord(2, 0, 0, big.c_str());
    std::string rec = contents();
    ASSERT_EQ(rec.size(), 8u + 504u);  // 500 characters, NUL, padding
    EXPECT_EQ(rec.substr(6, 2), std::string("\xF8\x01", 2));
    EXPECT_EQ(rec.substr(8, 500), std::string(500, 'x'));
    EXPECT_EQ(rec.substr(508), std::string(4, '\0'));

    ASSERT_EQ(ftruncate(traceDescriptor, 0), 0);
    writeTraceRecord(2, 20, 19, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18,
                     big.c_str(), 19);
    rec = contents();
    ASSERT_EQ(rec.size(), 8u + 80u + 424u);  // 420 characters, NUL, padding
    EXPECT_EQ(rec.substr(8 + 76, 420), std::string(420, 'x'));
    EXPECT_EQ(rec.substr(8 + 76 + 424), le32(19));
}

TEST_F(Trace, TextRecords) {
    writeTraceText(0x77, "n=%d %s", 5, "ok");
    EXPECT_EQ(contents(), header(0x77, 0, 252, 8) + std::string("n=5 ok\0\0", 8));
    ASSERT_EQ(ftruncate(traceDescriptor, 0), 0);
    std::string big(600, 'y');
    writeTraceText(0x77, "%s", big.c_str());
    std::string rec = contents();
    ASSERT_EQ(rec.size(), 8u + 504u);
    EXPECT_EQ(rec.substr(8, 503), std::string(503, 'y'));
    EXPECT_EQ(rec[511], '\0');
}

TEST_F(Trace, ClosedDeviceWritesNothing) {
    int fd = traceDescriptor;
    traceDescriptor = -1;
    writeTraceRecord(1, 1, 250, 1);
    writeTraceText(1, "x");
    traceDescriptor = fd;
    EXPECT_EQ(contents(), "");
}

}  // namespace
