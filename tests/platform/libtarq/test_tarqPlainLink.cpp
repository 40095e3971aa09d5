// A program that exports nothing: the library's own mapping applies, and
// tracing without a ktrace in the program is silently absent.
#include <gtest/gtest.h>

#include <cerrno>

#include "tarqTestWorld.h"

namespace {

struct Setup {
    std::string dir;
    Setup() {
        dir = tarqtest::makeScratch("plain");
        tarqtest::writeText(dir + "/tarq.conf", "trace on\n");
        ::setenv("TARQ_CONFIG", (dir + "/tarq.conf").c_str(), 1);
        ::unsetenv("TARQ_JOURNAL");
    }
    ~Setup() { tarqtest::removeTree(dir); }
};
const Setup g_setup;

}  // namespace

TEST(TarqPlainLink, LibraryMappingGivesTheSystemErrorNumbers) {
    struct stat64 st;
    struct Case {
        std::string path;
        int err;
    } cases[] = {{g_setup.dir + "/missing", ENOENT},
                 {g_setup.dir + "/tarq.conf/below", ENOTDIR},
                 {std::string(5000, 'a'), ENAMETOOLONG}};
    for (const Case &c : cases) {
        errno = 0;
        EXPECT_EQ(tarq_stat(c.path.c_str(), &st), -1);
        EXPECT_EQ(errno, c.err) << c.path.substr(0, 60);
    }
    EXPECT_EQ(tarq_stat(g_setup.dir.c_str(), &st), 0);
}
