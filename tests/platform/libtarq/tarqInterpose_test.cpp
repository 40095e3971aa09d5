// The program's own exported error-number mapping wins over the library's,
// and the library's kernel traces reach the program's ktrace. This program
// is linked with its symbols exported, as policyrun and the front ends are.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "runtime/errnomap.h"
#include "tarqTestWorld.h"

// Our own mapping: recognisably different from the library's.
int TARQToSystemErrno(Errno code) { return static_cast<int>(code) + 7000; }

namespace {
std::vector<std::string> g_traces;
}

int ktrace(const char* format, ...) {
    char text[512];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    g_traces.push_back(text);
    return 0;
}

namespace {

const tarqtest::TraceConfigScratch g_setup("interpose");

}  // namespace

TEST(TarqInterpose, ProgramsMappingFunctionIsTheOneCalled) {
    struct stat64 st;
    errno = 0;
    ASSERT_EQ(tarq_stat((g_setup.dir + "/missing").c_str(), &st), -1);
    EXPECT_EQ(errno, TARQErrno(ENOENT) + 7000);
    // The functions the program does not define come from the library.
    EXPECT_EQ(TARQErrno(130), 1130);
    EXPECT_EQ(QuenToLinuxNlsVal(46), 0x50002);
    EXPECT_EQ(_asm_swap64(0x0102030405060708ull), 0x0807060504030201ull);
}

TEST(TarqInterpose, TracesReachTheProgramsKtrace) {
    g_traces.clear();
    struct stat64 st;
    ASSERT_EQ(tarq_stat(g_setup.dir.c_str(), &st), 0);
    ASSERT_EQ(g_traces.size(), 1u);
    EXPECT_EQ(g_traces[0], "tarq_stat " + g_setup.dir + "\n");
}
