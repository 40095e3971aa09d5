// ifaddrlist, run as built, against `ip -4 -o addr`: on this machine, and in
// a network namespace whose loopback carries enough addresses (some under
// labels) that the interface list outgrows the first buffer.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "adminRun.h"

namespace {

using admintest::bin;
using admintest::Result;
using admintest::runProgram;

std::string maskOf(int prefix) {
    uint32_t m = prefix == 0 ? 0 : ~uint32_t{0} << (32 - prefix);
    return std::to_string(m >> 24) + "." + std::to_string((m >> 16) & 255) + "." +
           std::to_string((m >> 8) & 255) + "." + std::to_string(m & 255);
}

// `ip -4 -o addr` lines as "label address netmask" lines.
std::string expectedFrom(const std::string& ipOutput) {
    std::istringstream lines(ipOutput);
    std::string line, out;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string w, address, label;
        while (words >> w) {
            if (w == "inet") words >> address;
            if (w.size() > 1 && w.back() == '\\') {
                label = w.substr(0, w.size() - 1);
                break;
            }
        }
        if (address.empty() || label.empty()) continue;
        size_t slash = address.find('/');
        int prefix = slash == std::string::npos ? 32 : std::stoi(address.substr(slash + 1));
        out += label + " " + address.substr(0, slash) + " " + maskOf(prefix) + "\n";
    }
    return out;
}

TEST(Ifaddrlist, MatchesTheKernelsAddressList) {
    Result oracle = runProgram({"/bin/sh", "-c", "ip -4 -o addr"});
    ASSERT_EQ(oracle.status, 0) << oracle.err;
    Result r = runProgram({bin("ifaddrlist")});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, expectedFrom(oracle.out));
    EXPECT_NE(r.out.find(" 127.0.0.1 255.0.0.0\n"), std::string::npos);
}

TEST(Ifaddrlist, ManyAddressesGrowTheBuffer) {
    // 300 entries of 40 bytes do not fit the first 4096-byte buffer.
    std::string batch = "link set lo up\n";
    for (int i = 0; i < 300; ++i) {
        batch += "addr add 10.77." + std::to_string(i / 200) + "." + std::to_string(1 + i % 200) +
                 "/" + std::to_string(16 + i % 15) + " dev lo";
        if (i % 7 == 0) batch += " label lo:" + std::to_string(i);
        batch += "\n";
    }
    admintest::ScratchDir dir;
    std::string batchFile = dir.write("batch", batch);
    std::string script = "ip -batch " + batchFile + " || exit 99; " + bin("ifaddrlist") +
                         "; echo \"rc=$?\"; echo ===; ip -4 -o addr";
    Result r = runProgram({"/usr/bin/unshare", "-n", "/bin/sh", "-c", script});
    if (r.status == 99 || r.out.find("===") == std::string::npos)
        GTEST_SKIP() << "no network namespace to fill: " << r.err;
    size_t sep = r.out.find("===\n");
    std::string listed = r.out.substr(0, sep), oracle = r.out.substr(sep + 4);
    ASSERT_NE(listed.find("rc=0\n"), std::string::npos) << listed;
    listed.erase(listed.find("rc=0\n"));
    EXPECT_EQ(listed, expectedFrom(oracle));
    EXPECT_EQ(std::count(listed.begin(), listed.end(), '\n'), 301);
    EXPECT_NE(listed.find("lo:7 10.77.0.8 255.255.254.0\n"), std::string::npos);
}

}  // namespace
