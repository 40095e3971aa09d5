// A front end's attach against the test daemon's segment: both sides write
// the header from their own layouts, so a slip on either side shows here.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct ProbeRun {
    int status;
    std::string out, err, transcript;
};

ProbeRun runUnderDaemon(const std::string& daemonOpts) {
    char tmpl[] = "/tmp/attache2e.XXXXXX";
    std::string dir = mkdtemp(tmpl);
    std::string cmd = std::string(TARQ_BIN_DIR) + "/testdaemon --dir " + dir + "/dev --wait 10 " +
                      "--transcript " + dir + "/t " + daemonOpts + " -e norequest -- " +
                      TARQ_BINARY_DIR "/tests/attach_probe > " + dir + "/out 2> " + dir + "/err";
    int st = system(cmd.c_str());
    ProbeRun r{WIFEXITED(st) ? WEXITSTATUS(st) : -1, slurp(dir + "/out"), slurp(dir + "/err"),
               slurp(dir + "/t")};
    std::string rm = "rm -rf " + dir;
    if (system(rm.c_str()) != 0) {
    }
    return r;
}

TEST(AttachE2e, AttachesToTheTestDaemonsSegment) {
    ProbeRun r = runUnderDaemon("--generation 12 --level 32=2");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.transcript, "no request\nexit 0\n");
    EXPECT_EQ(r.out, "generation=12 queue=yes level32=2\ndetached level32=2\n");
    EXPECT_EQ(r.err, "");
}

TEST(AttachE2e, FailuresEndWithStatus50) {
    const char* cases[] = {"--no-device", "--tag 0x62F30B4D", "--version 6",
                           "--own-address 0x90000000", "--segment-kbytes 0"};
    for (const char* opts : cases) {
        SCOPED_TRACE(opts);
        ProbeRun r = runUnderDaemon(opts);
        EXPECT_EQ(r.transcript, "no request\nexit 50\n");
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "Failed to connect to file system daemon: No such file or directory\n");
    }
}

}  // namespace
