// Stub logging, the assertion path and the log sequence number.
#include <gtest/gtest.h>

#include <string>

#include "runtime/logging.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

std::string stopCapture() {
    fflush(stderr);
    return GetCapturedStderr();
}

TEST(LogStub, LogGenIF) {
    CaptureStderr();
    EXPECT_EQ(logGenIF(2, "file.cpp", 10, 0, 0, nullptr, "x > 0", 0), 0);
    EXPECT_EQ(logGenIF(0, "file.cpp", 10, 1, 2, "text", "x > 0", 7), 0);
    EXPECT_EQ(stopCapture(), "");
    CaptureStderr();
    EXPECT_EQ(logGenIF(3, "file.cpp", 10, 0, 0, nullptr, "x > 0", 0), -1);
    EXPECT_EQ(stopCapture(), "***ERROR*** stub version of logGenIF function was entered.\n");
}

TEST(LogStub, LogSpecific) {
    CaptureStderr();
    EXPECT_EQ(LOGSPECIFIC(2, 1, "ignored", 3.0), 0);
    EXPECT_EQ(stopCapture(), "");
    CaptureStderr();
    EXPECT_EQ(LOGSPECIFIC(1), -1);
    EXPECT_EQ(stopCapture(), "***ERROR*** stub version of LOGSPECIFIC function was entered.\n");
}

TEST(LogAssertFailedDeathTest, PrintsAssertionAndAborts) {
    // The platform's message names the expression, the file, the line and
    // the handler; with flags 2 the stub adds nothing of its own.
    EXPECT_DEATH(
        logAssertFailed(2, "widget.cpp", 123, 0, 0, 0, nullptr, "count <= limit"),
        "widget.cpp:123: void logAssertFailed\\(unsigned int, char\\*, unsigned int, int, int, "
        "unsigned int, char\\*, char\\*\\): Assertion `count <= limit' failed");
    EXPECT_EXIT(logAssertFailed(2, "w.cpp", 1, 0, 0, 0, nullptr, "false"),
                testing::KilledBySignal(SIGABRT), "Assertion");
    // Bit 0 set: the logger is reached first.
    EXPECT_DEATH(logAssertFailed(3, "w.cpp", 1, 0, 0, 0, nullptr, "ok"),
                 "stub version of logGenIF function was entered");
}

TEST(LogSeqNo, IncrementsWithin24Bits) {
    unsigned prev = logNextSeqNo();
    EXPECT_LE(prev, 0xFFFFFFu);
    for (int i = 0; i < 1000; ++i) {
        unsigned next = logNextSeqNo();
        EXPECT_LE(next, 0xFFFFFFu);
        EXPECT_EQ(next, (prev + 1) & 0xFFFFFFu);
        prev = next;
    }
}

}  // namespace
