// IPv4 address parsing and formatting.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "runtime/ipaddr.h"

namespace {

uint32_t fromBytes(unsigned a, unsigned b, unsigned c, unsigned d) {
    const unsigned char bytes[4] = {static_cast<unsigned char>(a), static_cast<unsigned char>(b),
                                    static_cast<unsigned char>(c), static_cast<unsigned char>(d)};
    uint32_t v;
    memcpy(&v, bytes, 4);
    return v;
}

TEST(ParseIPAddr, DottedQuads) {
    struct Case {
        const char* text;
        int rc;
        unsigned b[4];
    } cases[] = {
        {"10.1.2.3", 0, {10, 1, 2, 3}},
        {"  192.168.0.1", 0, {192, 168, 0, 1}},
        {"0.0.0.0", 0, {0, 0, 0, 0}},
        {"255.255.255.255", 0, {255, 255, 255, 255}},
        {"10.1.2.300", 22, {}},
        {"256.1.2.3", 22, {}},
        {"-1.2.3.4", 22, {}},
        {"1.2.-3.4", 22, {}},
        {"", 22, {}},
        {"   ", 22, {}},
    };
    for (const auto& c : cases) {
        uint32_t out = 0xDEADBEEF;
        EXPECT_EQ(parseIPAddr(&out, c.text), c.rc) << '"' << c.text << '"';
        if (c.rc == 0)
            EXPECT_EQ(out, fromBytes(c.b[0], c.b[1], c.b[2], c.b[3])) << c.text;
        else
            EXPECT_EQ(out, 0xDEADBEEFu) << c.text;
    }
}

TEST(ParseIPAddr, HostName) {
    uint32_t out = 0;
    ASSERT_EQ(parseIPAddr(&out, "  localhost trailing words"), 0);
    unsigned char first;
    memcpy(&first, &out, 1);
    EXPECT_EQ(first, 127);
}

TEST(FormatIPAddr, LowestByteFirst) {
    char buf[16];
    EXPECT_STREQ(formatIPAddr(fromBytes(192, 168, 0, 1), buf), "192.168.0.1");
    EXPECT_EQ(formatIPAddr(fromBytes(255, 255, 255, 255), buf), buf);
    EXPECT_STREQ(buf, "255.255.255.255");
    EXPECT_STREQ(formatIPAddr(0, buf), "0.0.0.0");
}

TEST(IPAddr, RoundTrip) {
    for (const char* t : {"1.2.3.4", "10.0.255.7", "172.16.31.254"}) {
        uint32_t a;
        ASSERT_EQ(parseIPAddr(&a, t), 0);
        char buf[16];
        EXPECT_STREQ(formatIPAddr(a, buf), t);
    }
}

}  // namespace
