// msgdisplay, run as built: the usage, a message from a gencat catalogue
// (by path and through NLSPATH), the default text when the catalogue or the
// message is missing, and texts whose conversions would be unsafe as a
// printf format.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "adminRun.h"

namespace {

using admintest::bin;
using admintest::Result;
using admintest::runProgram;

const char kUsage[] =
    "Usage: msgdisplay -s <msgSet> <msgCatalog> <msgNumber> <msgText> <msgArgs...>\n";

class Msgdisplay : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(dir_.path().empty());
        dir_.write("msgs.msg",
                   "$set 3\n"
                   "7 Hello %s and %s\n"
                   "8 A%sB%-4s|%3s|%.2s|%%|%n|%*d|%2$s|%9$s|%q|%lld|%99999999999s|end\n"
                   "9 no conversions\n");
        std::string cmd = "gencat " + dir_.file("msgs.cat") + " " + dir_.file("msgs.msg");
        ASSERT_EQ(system(cmd.c_str()), 0) << cmd;
    }
    Result display(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
        std::vector<std::string> argv = {bin("msgdisplay")};
        argv.insert(argv.end(), args.begin(), args.end());
        return runProgram(argv, "", env);
    }
    admintest::ScratchDir dir_;
};

TEST_F(Msgdisplay, Usage) {
    const std::vector<std::vector<std::string>> lines = {{},
                                                         {"-s", "3", "cat", "7"},
                                                         {"-x", "3", "cat", "7", "text"},
                                                         {"-s3", "3", "cat", "7", "t"}};
    for (const auto& args : lines) {
        Result r = display(args);
        EXPECT_EQ(r.out, kUsage);
        EXPECT_EQ(r.status, 1);
    }
}

TEST_F(Msgdisplay, CatalogueAndDefaultText) {
    struct {
        std::vector<std::string> args;
        std::vector<std::string> env;
        std::string out;
    } cases[] = {
        {{"-s", "3", dir_.file("msgs.cat"), "7", "dflt %s", "a", "b"}, {}, "Hello a and b"},
        {{"-s", "3", "msgs.cat", "7", "dflt %s", "a", "b"},
         {"NLSPATH=" + dir_.path() + "/%N"},
         "Hello a and b"},
        {{"-s", "3", dir_.file("msgs.cat"), "70", "dflt %s", "a"}, {}, "dflt a"},
        {{"-s", "4", dir_.file("msgs.cat"), "7", "dflt %s", "a"}, {}, "dflt a"},
        {{"-s", "3", dir_.file("none.cat"), "7", "dflt %s|%s", "a"}, {}, "dflt a|"},
        {{"-s", "3", dir_.file("msgs.cat"), "9", "x"}, {}, "no conversions"},
    };
    for (const auto& c : cases) {
        Result r = display(c.args, c.env);
        EXPECT_EQ(r.out, c.out) << c.args[2] << " " << c.args[3];
        EXPECT_EQ(r.status, 0);
    }
}

// A FIFO named as the catalogue is no catalogue: the default text, at once
// (nobody writes the FIFO).
TEST_F(Msgdisplay, FifoIsNoCatalogue) {
    std::string fifo = dir_.file("fifo.cat");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    Result r = runProgram(
        {"/usr/bin/timeout", "10", bin("msgdisplay"), "-s", "3", fifo, "7", "dflt %s", "a"}, "");
    EXPECT_EQ(r.out, "dflt a");
    EXPECT_EQ(r.status, 0);
}

// Every conversion takes an argument as text; what is not a conversion the
// program fills stays as written.
TEST_F(Msgdisplay, ConversionsAreNeverFormats) {
    const std::string expected = "AxByz  |  w|lo|%|%n|%*d|yz||%q|12|%99999999999s|end";
    Result fromCatalogue =
        display({"-s", "3", dir_.file("msgs.cat"), "8", "unused", "x", "yz", "w", "long", "12"});
    EXPECT_EQ(fromCatalogue.out, expected);
    Result fromDefault = display({"-s", "3", "none", "8",
                                  "A%sB%-4s|%3s|%.2s|%%|%n|%*d|%2$s|%9$s|%q|%lld|%99999999999s|end",
                                  "x", "yz", "w", "long", "12"});
    EXPECT_EQ(fromDefault.out, expected);
    // Numeric and pointer conversions with text arguments and none at all.
    Result noArgs = display({"-s", "1", "none", "1", "[%d][%5.1f][%p][%x][%c][%s]"});
    EXPECT_EQ(noArgs.out, "[][     ][][][][]");
    EXPECT_EQ(noArgs.status, 0);
    Result trailing = display({"-s", "1", "none", "1", "50%", "x"});
    EXPECT_EQ(trailing.out, "50%");
}

}  // namespace
