#include "policyrun/WorkFile.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "ChildRun.h"
#include "policyrun/SharedSettings.h"

namespace {
std::string openMessage(const std::string& path, int code) {
    return "Error opening work file " + path + ": " + strerror(code) + "\n";
}
}  // namespace

TEST(WorkFile, WriterCreatesPrivateFileAndRemovesItAtDestruction) {
    TempDir dir;
    std::string path = dir.file("policyrun.inodelist.1");
    {
        WorkFile w(fcString(path.c_str()), "w", true, true);
        ASSERT_NE(w.stream(), nullptr);
        struct stat st;
        ASSERT_EQ(lstat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        fputs("record", w.stream());
        EXPECT_EQ(w.close(), 0);
        EXPECT_EQ(w.close(), 0);  // already closed
        EXPECT_STREQ(w.className(), "WorkFile");
    }
    EXPECT_FALSE(fileExists(path));
}

TEST(WorkFile, CleanupRemovesOnceAndReaderNeverRemoves) {
    TempDir dir;
    std::string path = dir.file("list");
    WorkFile w(fcString(path.c_str()), "w", true, true);
    w.close();
    {
        WorkFile r(fcString(path.c_str()), "r", false, true);
        ASSERT_NE(r.stream(), nullptr);
        r.cleanup();
    }
    EXPECT_TRUE(fileExists(path));
    w.cleanup();
    EXPECT_FALSE(fileExists(path));
    EXPECT_FALSE(w.removeFlag());
}

// Whatever stands at a work file's path in advance is refused with the open
// message and left alone; with the exit flag the run ends with the error.
TEST(WorkFile, PlantedFileOrLinkIsRefused) {
    TempDir dir;
    std::string victim = dir.file("victim");
    FILE* f = fopen(victim.c_str(), "w");
    fputs("precious", f);
    fclose(f);
    struct Case {
        const char* what;
        const char* mode;
        bool link;
        int code;
    } cases[] = {
        {"file planted for a writer", "w", false, EEXIST},
        {"link planted for a writer", "w", true, EEXIST},
        {"link planted for a reader", "r", true, ELOOP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path =
            dir.file(std::string("planted-") + c.mode + (c.link ? "-link" : "-file"));
        if (c.link) {
            ASSERT_EQ(symlink(victim.c_str(), path.c_str()), 0);
        } else {
            FILE* p = fopen(path.c_str(), "w");
            fclose(p);
        }
        {
            WorkFile w(fcString(path.c_str()), c.mode, true, false);
            EXPECT_EQ(w.stream(), nullptr);
            EXPECT_EQ(w.error(), c.code);
        }
        // Nothing was created, so nothing is removed.
        struct stat st;
        EXPECT_EQ(lstat(path.c_str(), &st), 0);
        ChildResult r = runInChild([&] {
            atexit(washLaundry);
            WorkFile w(fcString(path.c_str()), c.mode, true, true);
            _exit(99);
        });
        EXPECT_EQ(r.status, c.code);
        EXPECT_EQ(r.err, openMessage(path, c.code));
        EXPECT_EQ(lstat(path.c_str(), &st), 0);
    }
    EXPECT_EQ(readWholeFile(victim), "precious");
}

TEST(WorkFile, OverlongPathIsRefused) {
    std::string path = "/tmp/" + std::string(5000, 'x');
    WorkFile w(fcString(path.c_str()), "w", true, false);
    EXPECT_EQ(w.stream(), nullptr);
    EXPECT_EQ(w.error(), ENAMETOOLONG);
}

// Two streams over one socket each own a descriptor: closing one leaves the
// other and the caller's descriptor working.
TEST(WorkFile, SocketStreamsOwnTheirDescriptors) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    auto* in = new WorkFile(sv[0], fcString("10.0.0.1:4711"), "r", false);
    auto* out = new WorkFile(sv[0], fcString("10.0.0.1:4711"), "w", false);
    ASSERT_NE(in->stream(), nullptr);
    ASSERT_NE(out->stream(), nullptr);
    EXPECT_FALSE(out->removeFlag());
    EXPECT_STREQ(out->path(), "10.0.0.1:4711");
    EXPECT_EQ(in->close(), 0);
    delete in;
    // The writer's descriptor is still its own.
    ASSERT_GE(fputs("G:\n", out->stream()), 0);
    ASSERT_EQ(fflush(out->stream()), 0);
    char buf[8] = {};
    ASSERT_EQ(read(sv[1], buf, 3), 3);
    EXPECT_STREQ(buf, "G:\n");
    EXPECT_EQ(out->close(), 0);
    delete out;
    // The caller's descriptor was never closed by either stream.
    EXPECT_EQ(write(sv[0], "A:\n", 3), 3);
    ASSERT_EQ(read(sv[1], buf, 3), 3);
    close(sv[0]);
    close(sv[1]);
}

// The final flush of a writer is checked like every write, also when a
// flush of every stream met the failure first.
TEST(WorkFile, FailedCloseOfWriterIsReported) {
    struct Case {
        const char* what;
        bool flushAllFirst;
        bool exitFlag;
        int code;
    } cases[] = {
        {"failure at close", false, false, EPIPE},
        {"failure met by an earlier flush of every stream", true, false, EIO},
        {"failure at close ends the run with the exit flag", false, true, EPIPE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChildResult r = runInChild([&] {
            signal(SIGPIPE, SIG_IGN);
            int sv[2];
            if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) _exit(97);
            WorkFile out(sv[0], fcString("peer:1"), "w", c.exitFlag);
            close(sv[1]);  // nobody reads any more
            fputs("buffered record\n", out.stream());
            if (c.flushAllFirst) fflush(nullptr);
            int rc = out.close();
            _exit(rc != 0 && out.error() == c.code ? 0 : 98);
        });
        EXPECT_EQ(r.status, c.exitFlag ? c.code : 0);
        EXPECT_EQ(r.err,
                  std::string("Error writing to work file peer:1: ") + strerror(c.code) + "\n");
    }
}
