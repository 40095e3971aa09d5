// clusteridgen, run as built: the address bytes above the clock's seconds,
// and arguments that are not one dotted address.
#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "adminRun.h"

namespace {

using admintest::bin;
using admintest::Result;
using admintest::runProgram;

TEST(Clusteridgen, AddressAboveTheClock) {
    struct {
        const char* address;
        uint32_t high;
    } cases[] = {
        {"10.1.2.3", 0x0a010203u},
        {"255.0.0.1", 0xff000001u},
        {"300.1.2.-1", 0x2c0102ffu},  // each number keeps its low 8 bits
    };
    for (const auto& c : cases) {
        uint32_t before = static_cast<uint32_t>(time(nullptr));
        Result r = runProgram({bin("clusteridgen"), c.address});
        uint32_t after = static_cast<uint32_t>(time(nullptr));
        ASSERT_EQ(r.status, 0) << c.address;
        ASSERT_FALSE(r.out.empty());
        EXPECT_EQ(r.out.back(), '\n');
        uint64_t id = std::stoull(r.out);
        EXPECT_EQ(std::to_string(id) + "\n", r.out);
        EXPECT_EQ(static_cast<uint32_t>(id >> 32), c.high) << c.address;
        uint32_t seconds = static_cast<uint32_t>(id);
        EXPECT_GE(seconds, before);
        EXPECT_LE(seconds, after);
    }
}

TEST(Clusteridgen, BadArguments) {
    const std::vector<std::vector<std::string>> lines = {
        {}, {"1.2.3"}, {"a.b.c.d"}, {"1.2.3.4x"}, {"1.2.3.4", "5.6.7.8"}, {""}};
    for (const auto& args : lines) {
        std::vector<std::string> argv = {bin("clusteridgen")};
        argv.insert(argv.end(), args.begin(), args.end());
        Result r = runProgram(argv);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "usage: clusteridgen <IPv4 address as n.n.n.n>\n");
    }
}

}  // namespace
