// The seventeen kernel-extension entry points are exported under their
// type-encoded names, and the file system library reaches them.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "kxStandIn.h"

namespace {

const std::string kProbe = TARQ_BINARY_DIR "/tests/kxexport_probe";

std::string run(const std::string& cmd, int* status = nullptr) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (p == nullptr) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    int st = pclose(p);
    if (status != nullptr) *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return out;
}

TEST(KxExport, SeventeenEntryPointsInTheDynamicSymbolTable) {
    std::string syms = run("nm -D --defined-only " + kProbe);
    const char* names[] = {
        "T _Z10kxOpenTARQv",       "T _Z11kxCloseTARQv",
        "T _Z6ktracePKcz",         "T _Z7kxTracel",
        "T _Z15kxSetTraceLevelll", "T _Z13kxSetDumpInfoll",
        "T _Z8kxGetACLlll",        "T _Z8kxPutACLlll",
        "T _Z7kxFattrllll",        "T _Z8kxFsattrll",
        "T _Z6kxAttrllll",         "T _Z7kxFstatll",
        "T _Z6kxStatll",           "T _Z10kxQuotactlllll",
        "T _Z10kxGetSharelll",     "T _Z15kxGetDelegationllll",
        "T _Z8kxUMountllll",
    };
    for (const char* n : names) EXPECT_NE(syms.find(std::string(n) + "\n"), std::string::npos) << n;
    // Only those: the other wrappers stay inside the program.
    EXPECT_EQ(syms.find("kxIoctl"), std::string::npos);
    EXPECT_EQ(syms.find("kxGetKernelBounds"), std::string::npos);
    std::string demangled = run("nm -DC --defined-only " + kProbe);
    EXPECT_NE(demangled.find("kxStat(long, long)"), std::string::npos);
    EXPECT_NE(demangled.find("ktrace(char const*, ...)"), std::string::npos);
}

TEST(KxExport, LibraryCallsTheProgramsKtrace) {
    std::string lib = run("nm -D " TARQ_LIB_DIR "/libtarq.so");
    EXPECT_NE(lib.find(" _Z6ktracePKcz\n"), std::string::npos)
        << "libtarq.so does not import ktrace";

    KxStandIn dev;
    dev.createDevice();
    std::string conf = dev.dir + "/tarq.conf";
    std::ofstream(conf) << "trace on\n";
    setenv("TARQ_CONFIG", conf.c_str(), 1);

    // Device open: the library's trace text goes to the extension (request 22).
    int status = -1;
    std::string out = run(kProbe + " /tmp open", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, "");
    std::vector<std::string> log = dev.log();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0], "open rw");
    EXPECT_EQ(log[1].rfind("req 22 16 ", 0), 0u) << log[1];
    EXPECT_NE(log[1].find(" 1 text=tarq_stat /tmp\\n"), std::string::npos) << log[1];
    EXPECT_EQ(log[2], "close");

    // Device closed: ktrace's own fallback on standard output.
    out = run(kProbe + " /tmp", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out.rfind("dp ", 0), 0u) << out;
    EXPECT_NE(out.find(":tarq_stat /tmp\n"), std::string::npos) << out;
    unsetenv("TARQ_CONFIG");
}

}  // namespace
