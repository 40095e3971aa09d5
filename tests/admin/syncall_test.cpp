// syncall, run as built: files flushed, the usage, and the first failure
// (a directory, a missing file, a FIFO without a reader) reported at once.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "adminRun.h"

namespace {

using admintest::bin;
using admintest::Result;
using admintest::runProgram;

TEST(Syncall, FilesAndFailures) {
    admintest::ScratchDir dir;
    std::string a = dir.write("a", "one"), b = dir.write("b", "two");
    std::string fifo = dir.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);

    struct {
        std::vector<std::string> files;
        std::string out, err;
        int status;
    } cases[] = {
        {{}, "Usage:  syncall file1 [ file2 file3 . . . fileN ]\n", "", 1},
        {{a, b}, "", "", 0},
        {{a, dir.path(), b}, "", "Unable to open " + dir.path() + ".\n", 1},
        {{dir.file("missing"), a}, "", "Unable to open " + dir.file("missing") + ".\n", 1},
        // No reader: the open fails at once instead of waiting for one.
        {{fifo}, "", "Unable to open " + fifo + ".\n", 1},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv = {bin("syncall")};
        argv.insert(argv.end(), c.files.begin(), c.files.end());
        Result r = runProgram(argv);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, c.status);
    }
    EXPECT_EQ(admintest::readFile(a), "one");
}

}  // namespace
