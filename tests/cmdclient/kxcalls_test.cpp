// Kernel-extension calls through the file-backed stand-in.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "cmdclient/kxcalls.h"
#include "kxStandIn.h"

namespace {

using Lines = std::vector<std::string>;

class KxCalls : public ::testing::Test {
  protected:
    KxStandIn dev;
    void TearDown() override { kxCloseTARQ(); }
};

struct FileOpCase {
    const char* name;
    std::function<int()> call;
    const char* request;  // logged request line
};

const std::vector<FileOpCase>& fileOpCases() {
    static const std::vector<FileOpCase> cases = {
        {"kxGetACL", [] { return kxGetACL(1, 2, 3); }, "req 56 1 2 3"},
        {"kxPutACL", [] { return kxPutACL(1, 2, 3); }, "req 57 1 2 3"},
        {"kxFattr", [] { return kxFattr(1, 2, 3, 4); }, "req 53 1 2 3 4"},
        {"kxFsattr", [] { return kxFsattr(1, 2); }, "req 54 1 2"},
        {"kxAttr", [] { return kxAttr(1, 2, 3, 4); }, "req 55 1 2 3 4"},
        {"kxFstat", [] { return kxFstat(1, 2); }, "req 58 1 2"},
        {"kxStat", [] { return kxStat(1, 2); }, "req 59 1 2"},
        {"kxQuotactl", [] { return kxQuotactl(1, 2, 3, 4); }, "req 76 1 2 3 4"},
        {"kxGetShare", [] { return kxGetShare(1, 2, 3); }, "req 112 1 2 3"},
        {"kxGetDelegation", [] { return kxGetDelegation(1, 2, 3, 4); }, "req 113 1 2 3 4"},
        {"kxUMount", [] { return kxUMount(1, 2, 3, 4); }, "req 123 1 2 3 4"},
        {"kxIoctl61", [] { return kxIoctl61(1, 2, 3); }, "req 61 1 2 3"},
        {"kxIoctl122", [] { return kxIoctl122(1, 2); }, "req 122 1 2"},
    };
    return cases;
}

TEST_F(KxCalls, FileOperationsOpenReadOnlyForOneCallWhenNotAttached) {
    dev.createDevice();
    for (const FileOpCase& c : fileOpCases()) {
        SCOPED_TRACE(c.name);
        dev.clearLog();
        EXPECT_EQ(c.call(), 0);
        EXPECT_EQ(dev.log(), (Lines{"open ro", c.request, "close"}));
        EXPECT_EQ(kxDeviceFd, -1);
    }
}

TEST_F(KxCalls, FileOperationsUseTheAttachedDevice) {
    dev.createDevice();
    ASSERT_GE(kxOpenTARQ(), 0);
    EXPECT_TRUE(kxDeviceAttached());
    EXPECT_EQ(fcntl(kxDeviceFd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    dev.clearLog();
    for (const FileOpCase& c : fileOpCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(), 0);
    }
    Lines log = dev.log();
    ASSERT_EQ(log.size(), fileOpCases().size());  // requests only: no open, no close
    for (size_t i = 0; i < log.size(); i++) EXPECT_EQ(log[i], fileOpCases()[i].request);
}

TEST_F(KxCalls, FileOperationsWithoutTheDeviceFailWithNotImplemented) {
    // No ss0 in the directory.
    for (const FileOpCase& c : fileOpCases()) {
        SCOPED_TRACE(c.name);
        errno = 0;
        EXPECT_EQ(c.call(), -1);
        EXPECT_EQ(errno, 38);
    }
    errno = 0;
    EXPECT_EQ(notSupported(), -1);
    EXPECT_EQ(errno, 38);
}

TEST_F(KxCalls, RequestFailureIsPassedThrough) {
    dev.createDevice("fail 59 5\n");
    errno = 0;
    EXPECT_EQ(kxStat(7, 8), -1);
    EXPECT_EQ(errno, 5);
    EXPECT_EQ(dev.log(), (Lines{"open ro", "req 59 7 8", "close"}));
}

struct SimpleCase {
    const char* name;
    std::function<int()> call;
    const char* request;
};

TEST_F(KxCalls, SimpleWrappersBuildTheirBlocksOnlyWhileOpen) {
    dev.createDevice();
    long scratch = 0;
    const std::vector<SimpleCase> cases = {
        {"kxTrace", [] { return kxTrace(9); }, "req 11 9 0 0 0 0"},
        {"kxSetTraceLevel", [] { return kxSetTraceLevel(3, 4); }, "req 21 3 4"},
        {"none", [] { return kxIoctl7(); }, "req 7"},
        {"pointer", [&] { return kxIoctl8(&scratch); }, "req 8 ptr"},
        {"one word", [] { return kxIoctl41(5); }, "req 41 5"},
        {"zero word", [] { return kxIoctl115(); }, "req 115 0"},
        {"two words", [] { return kxIoctl5(5, 6); }, "req 5 5 6"},
        {"109 two words", [] { return kxIoctl109(5, 6); }, "req 109 5 6"},
        {"109 one word", [] { return kxIoctl109(5); }, "req 109 5 0"},
        {"three words", [] { return kxIoctl4(1, 2, 3); }, "req 4 1 2 3"},
        {"exchanged", [] { return kxIoctl27(1, 2, 3); }, "req 27 1 3 2"},
        {"four words", [] { return kxIoctl29(1, 2, 3, 4); }, "req 29 1 2 3 4"},
        {"five words", [] { return kxIoctl30(1, 2, 3, 4, 5); }, "req 30 1 2 3 4 5"},
        {"widened shorts", [] { return kxIoctl20(-1, 2, 3, 4); }, "req 20 -1 2 3 4"},
        {"scratch", [] { return kxIoctl93(); }, "req 93 ptr"},
    };
    // Closed: no request, result 0.
    for (const SimpleCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(), 0);
    }
    EXPECT_TRUE(dev.log().empty());

    ASSERT_GE(kxOpenTARQ(), 0);
    dev.clearLog();
    for (const SimpleCase& c : cases) {
        SCOPED_TRACE(c.name);
        dev.clearLog();
        EXPECT_EQ(c.call(), 0);
        EXPECT_EQ(dev.log(), (Lines{c.request}));
    }
    EXPECT_EQ(kxCloseTARQ(), 0);
    dev.clearLog();
    EXPECT_EQ(kxSetTraceLevel(3, 4), 0);
    EXPECT_TRUE(dev.log().empty());
}

TEST_F(KxCalls, Request24CarriesTheAddressOfASecondBlock) {
    dev.createDevice();
    ASSERT_GE(kxOpenTARQ(), 0);
    dev.clearLog();
    EXPECT_EQ(kxIoctl24(1, 2, 3), 0);
    Lines log = dev.log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].rfind("req 24 1 ", 0), 0u) << log[0];
    EXPECT_NE(log[0], "req 24 1 0");
}

TEST_F(KxCalls, OpenCloseAndDumpInfo) {
    EXPECT_EQ(kxOpenTARQ(), -1);  // no device
    EXPECT_FALSE(kxDeviceAttached());
    EXPECT_EQ(kxCloseTARQ(), -1);  // the negative descriptor
    EXPECT_EQ(kxSetDumpInfo(0, 0), 0);

    dev.createDevice();
    ASSERT_GE(kxOpenTARQ(), 0);
    EXPECT_EQ(kxSetDumpInfo(0, 0), -1);
    EXPECT_EQ(kxSetDumpControl(), -1);
    EXPECT_EQ(kxUnavailable(), -1);
    EXPECT_EQ(kxCloseTARQ(), 0);
    EXPECT_EQ(kxDeviceFd, -1);
    EXPECT_EQ(kxDeviceOpenFlag, 0);
    EXPECT_EQ(kxSetDumpInfo(0, 0), 0);
    EXPECT_EQ(kxSetDumpControl(), 0);
    EXPECT_EQ(dev.log(), (Lines{"open rw", "close"}));
}

TEST_F(KxCalls, LogTagSeedIsTheExtensionsWord) {
    dev.createDevice("log_tag_seed 0x1234567\n");
    unsigned seed = 99;
    EXPECT_EQ(kxGetLogTagSeed(&seed), 0);  // closed: no request
    EXPECT_EQ(seed, 99u);
    ASSERT_GE(kxOpenTARQ(), 0);
    EXPECT_EQ(kxGetLogTagSeed(&seed), 0);
    EXPECT_EQ(seed, 0x1234567u);
}

TEST_F(KxCalls, KtraceGoesToTheDeviceOrFallsBackToStandardOutput) {
    dev.createDevice();
    testing::internal::CaptureStdout();
    EXPECT_EQ(ktrace("closed %d\n", 1), 0);
    std::string out = testing::internal::GetCapturedStdout();
    char prefix[32];
    snprintf(prefix, sizeof prefix, "dp %X:", static_cast<unsigned>(getpid()));
    EXPECT_EQ(out, std::string(prefix) + "closed 1\n");

    ASSERT_GE(kxOpenTARQ(), 0);
    dev.clearLog();
    testing::internal::CaptureStdout();
    EXPECT_EQ(ktrace("open %s", "abc"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    Lines log = dev.log();
    ASSERT_EQ(log.size(), 1u);
    // length 9 ("open abc" and its NUL), text address, sequence 2
    EXPECT_EQ(log[0].rfind("req 22 9 ", 0), 0u) << log[0];
    EXPECT_NE(log[0].find(" 2 text=open abc"), std::string::npos) << log[0];

    // A failing request falls back to standard output with its result.
    dev.writeControl("fail 22 5\n");
    testing::internal::CaptureStdout();
    EXPECT_EQ(ktrace("x"), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string(prefix) + "x");
}

TEST_F(KxCalls, KtraceCutsLongTextsTo511Characters) {
    std::string big(600, 'a');
    testing::internal::CaptureStdout();
    ktrace("%s", big.c_str());
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.size() - out.find(':') - 1, 511u);
}

}  // namespace
