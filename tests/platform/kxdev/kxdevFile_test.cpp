// The file-backed device stand-in: which names it serves, where from, and
// how it refuses what a device would refuse.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "kxdev/kxdev.h"

namespace {

class StandIn : public ::testing::Test {
  protected:
    std::string dir;
    void SetUp() override {
        char tmpl[] = "/tmp/kxdevtest.XXXXXX";
        dir = mkdtemp(tmpl);
        setenv("TARQ_KXDEV_DIR", dir.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("TARQ_KXDEV_DIR");
        std::string cmd = "rm -rf '" + dir + "'";
        if (system(cmd.c_str()) != 0) {
        }
    }
    void make(const char* name, off_t size) {
        int fd = open((dir + "/" + name).c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, size), 0);
        close(fd);
    }
};

TEST_F(StandIn, ServesOnlyItsTwoDevicesFromItsDirectory) {
    make("ss0", 4096);
    make("trace0", 0);
    make("passwd", 0);
    EXPECT_EQ(std::string(kxdevDirectory()), dir);
    for (const char* bad : {"/dev/passwd", "/dev/../passwd", "/tmp/ss0", "ss0", "/dev/ss0x"}) {
        SCOPED_TRACE(bad);
        errno = 0;
        EXPECT_EQ(kxdevOpen(bad, O_RDONLY), -1);
        EXPECT_EQ(errno, ENOENT);
    }
    int ss0 = kxdevOpen("/dev/ss0", O_RDWR);
    int trace = kxdevOpen("/dev/trace0", O_WRONLY);
    ASSERT_GE(ss0, 0);
    ASSERT_GE(trace, 0);
    // Requests go only to the extension device.
    errno = 0;
    EXPECT_EQ(kxdevRequest(trace, 7, nullptr, KXDEV_ARG_NONE), -1);
    EXPECT_EQ(errno, ENOTTY);
    EXPECT_EQ(kxdevRequest(ss0, 7, nullptr, KXDEV_ARG_NONE), 0);
    // Trace records are appended.
    ASSERT_EQ(write(trace, "ab", 2), 2);
    ASSERT_EQ(write(trace, "cd", 2), 2);
    EXPECT_EQ(kxdevClose(trace), 0);
    EXPECT_EQ(kxdevClose(ss0), 0);
    std::ifstream in(dir + "/trace0");
    std::string t;
    in >> t;
    EXPECT_EQ(t, "abcd");
    unsetenv("TARQ_KXDEV_DIR");
    EXPECT_STRNE(kxdevDirectory(), dir.c_str());  // the build's own directory
}

TEST_F(StandIn, WindowMappingsMustFitTheWindowFile) {
    make("ss0", 0x4000);
    int fd = kxdevOpen("/dev/ss0", O_RDWR);
    ASSERT_GE(fd, 0);
    void* at = reinterpret_cast<void*>(0x3F000000ul);
    errno = 0;
    EXPECT_EQ(kxdevMapWindow(fd, at, 0x2000, 0x3000), -1);  // past the end
    EXPECT_EQ(errno, ENXIO);
    ASSERT_EQ(kxdevMapWindow(fd, at, 0x2000, 0x2000), 0);
    static_cast<volatile char*>(at)[0] = 'w';
    // The same range again is refused, not replaced.
    errno = 0;
    EXPECT_EQ(kxdevMapWindow(fd, at, 0x1000, 0), -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(static_cast<volatile char*>(at)[0], 'w');
    EXPECT_EQ(kxdevUnmapWindow(at, 0x2000), 0);
    kxdevClose(fd);
    // What was written landed at window offset 0x2000.
    int raw = open((dir + "/ss0").c_str(), O_RDONLY);
    char c = 0;
    EXPECT_EQ(pread(raw, &c, 1, 0x2000), 1);
    EXPECT_EQ(c, 'w');
    close(raw);
}

TEST_F(StandIn, ControlFileAnswersAndFailures) {
    make("ss0", 4096);
    {
        std::ofstream ctl(dir + "/ss0.ctl");
        ctl << "window_start 0xC8000000\nwindow_end 0xC9000000\nsegment_kvaddr 0xC8001000\n"
               "segment_kbytes 8\nfail 59 13\n";
    }
    int fd = kxdevOpen("/dev/ss0", O_RDWR);
    ASSERT_GE(fd, 0);
    unsigned start = 0, end = 0;
    KxWord bounds[3] = {0, reinterpret_cast<KxWord>(&start), reinterpret_cast<KxWord>(&end)};
    EXPECT_EQ(kxdevRequest(fd, 81, bounds, 3), 0);
    EXPECT_EQ(start, 0xC8000000u);
    EXPECT_EQ(end, 0xC9000000u);
    KxdevSegmentMapping m{};
    KxWord map[2] = {reinterpret_cast<KxWord>(&m), 1};
    EXPECT_EQ(kxdevRequest(fd, 106, map, 2), 0);
    EXPECT_EQ(m.kvaddr, 0xC8001000u);
    EXPECT_EQ(m.kBytes, 8u);
    errno = 0;
    EXPECT_EQ(kxdevRequest(fd, 59, nullptr, KXDEV_ARG_NONE), -1);
    EXPECT_EQ(errno, 13);
    kxdevClose(fd);
    std::ifstream log(dir + "/ss0.log");
    std::string all((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(all.find("open rw\nreq 81 0 "), std::string::npos) << all;
    EXPECT_NE(all.find("req 59\nclose\n"), std::string::npos) << all;
}

// The log is appended to where it lies: a link planted under its name is
// not followed (what it points to stays as it was), and the device works
// on without its log.
TEST_F(StandIn, LogLinkIsNotFollowed) {
    make("ss0", 4096);
    {
        std::ofstream precious(dir + "/precious");
        precious << "precious\n";
    }
    ASSERT_EQ(symlink((dir + "/precious").c_str(), (dir + "/ss0.log").c_str()), 0);
    int fd = kxdevOpen("/dev/ss0", O_RDWR);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(kxdevRequest(fd, 7, nullptr, KXDEV_ARG_NONE), 0);
    EXPECT_EQ(kxdevClose(fd), 0);
    std::ifstream in(dir + "/precious");
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(all, "precious\n");
}

// The devices are opened where they lie: a link planted under the name of
// either is not followed (the open fails with ELOOP), and what it points to
// stays as it was.
TEST_F(StandIn, DeviceLinksAreNotFollowed) {
    {
        std::ofstream precious(dir + "/precious");
        precious << "precious\n";
    }
    for (const char* name : {"ss0", "trace0"}) {
        SCOPED_TRACE(name);
        std::string link = dir + "/" + name;
        ASSERT_EQ(symlink((dir + "/precious").c_str(), link.c_str()), 0);
        errno = 0;
        int fd = kxdevOpen((std::string("/dev/") + name).c_str(), O_RDWR);
        EXPECT_EQ(fd, -1);
        EXPECT_EQ(errno, ELOOP);
        if (fd >= 0) {
            EXPECT_EQ(write(fd, "x", 1), 1);
            kxdevClose(fd);
        }
        unlink(link.c_str());
    }
    std::ifstream in(dir + "/precious");
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(all, "precious\n");
}

// The directory must be one no other user can change, as it and the
// directories above it are (each the caller's or root's, writable by
// neither its group nor others unless sticky), else another user could put
// a window or trace file of their own under the devices' names. What
// cannot be examined is refused too. Neither device opens, and nothing is
// logged.
TEST_F(StandIn, DirectoryAnotherUserCouldChangeIsRefused) {
    struct Case {
        const char* name;
        const char* path;  // TARQ_KXDEV_DIR, below the test's directory
        int error;         // 0: the devices open
    };
    const Case cases[] = {
        {"below world-writable", "open/kx", EACCES},
        {"below group-writable", "group/kx", EACCES},
        {"world-writable itself", "open", EACCES},
        {"through a link into world-writable", "link-open/kx", EACCES},
        {"below a missing directory", "missing/kx", ENOENT},
        {"through a link loop", "loop/kx", ELOOP},
        {"below a regular file", "plain/kx", ENOTDIR},
        {"below sticky", "sticky/kx", 0},
        {"through an own link", "link-mine", 0},
    };
    for (const char* sub : {"open", "open/kx", "group", "group/kx", "sticky", "sticky/kx", "mine"})
        ASSERT_EQ(mkdir((dir + "/" + sub).c_str(), 0700), 0) << sub;
    ASSERT_EQ(chmod((dir + "/open").c_str(), 0777), 0);
    ASSERT_EQ(chmod((dir + "/group").c_str(), 0770), 0);
    ASSERT_EQ(chmod((dir + "/sticky").c_str(), 01777), 0);
    ASSERT_EQ(symlink("open", (dir + "/link-open").c_str()), 0);
    ASSERT_EQ(symlink("mine", (dir + "/link-mine").c_str()), 0);
    ASSERT_EQ(symlink("loop", (dir + "/loop").c_str()), 0);
    make("plain", 0);
    for (const char* sub : {"open", "open/kx", "group/kx", "sticky/kx", "mine"}) {
        for (const char* name : {"/ss0", "/trace0"}) make((std::string(sub) + name).c_str(), 4096);
    }
    const std::string base = dir;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        setenv("TARQ_KXDEV_DIR", (base + "/" + k.path).c_str(), 1);
        for (const char* device : {"/dev/ss0", "/dev/trace0"}) {
            SCOPED_TRACE(device);
            errno = 0;
            int fd = kxdevOpen(device, O_RDWR);
            if (k.error == 0) {
                EXPECT_GE(fd, 0) << strerror(errno);
            } else {
                EXPECT_EQ(fd, -1);
                EXPECT_EQ(errno, k.error) << strerror(errno);
            }
            if (fd >= 0) kxdevClose(fd);
        }
        if (k.error != 0) {
            EXPECT_NE(access((base + "/" + k.path + "/ss0.log").c_str(), F_OK), 0) << "logged";
        }
    }
}

}  // namespace
