// A program that exports nothing: the library's own mapping applies, and
// tracing without a ktrace in the program is silently absent.
#include <gtest/gtest.h>

#include <cerrno>

#include "tarqTestWorld.h"

namespace {

const tarqtest::TraceConfigScratch g_setup("plain");

}  // namespace

TEST(TarqPlainLink, LibraryMappingGivesTheSystemErrorNumbers) {
    struct stat64 st;
    struct Case {
        std::string path;
        int err;
    } cases[] = {{g_setup.dir + "/missing", ENOENT},
                 {g_setup.dir + "/tarq.conf/below", ENOTDIR},
                 {std::string(5000, 'a'), ENAMETOOLONG}};
    for (const Case& c : cases) {
        errno = 0;
        EXPECT_EQ(tarq_stat(c.path.c_str(), &st), -1);
        EXPECT_EQ(errno, c.err) << c.path.substr(0, 60);
    }
    EXPECT_EQ(tarq_stat(g_setup.dir.c_str(), &st), 0);
}
