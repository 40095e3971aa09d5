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
    // Folders named after the parts of the locale of LANG.
    for (const char* d : {"de", "de/DE", "de/DE/UTF-8", "de_DE.UTF-8"})
        ASSERT_EQ(mkdir(dir_.file(d).c_str(), 0700), 0) << d;
    for (const char* d : {"de/DE/UTF-8/msgs.cat", "de_DE.UTF-8/msgs.cat"})
        ASSERT_EQ(link(dir_.file("msgs.cat").c_str(), dir_.file(d).c_str()), 0) << d;
    const std::string german = "LANG=de_DE.UTF-8";
    struct {
        std::vector<std::string> args;
        std::vector<std::string> env;
        std::string out;
    } cases[] = {
        {{"-s", "3", dir_.file("msgs.cat"), "7", "dflt %s", "a", "b"}, {}, "Hello a and b"},
        {{"-s", "3", "msgs.cat", "7", "dflt %s", "a", "b"},
         {"NLSPATH=" + dir_.path() + "/%N"},
         "Hello a and b"},
        {{"-s", "3", "msgs.cat", "7", "dflt %s", "a", "b"},
         {"NLSPATH=" + dir_.path() + "/%l/%t/%c/%N", german},
         "Hello a and b"},
        {{"-s", "3", "msgs.cat", "7", "dflt %s", "a", "b"},
         {"NLSPATH=" + dir_.path() + "/%Z/%N:" + dir_.path() + "/%L/%N", german},
         "Hello a and b"},
        {{"-s", "3", "msgs.cat", "7", "dflt %s", "a", "b"},
         {"NLSPATH=" + dir_.path() + "/%L/%N", "LANG=fr_FR.UTF-8"},
         "dflt a"},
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

// A FIFO named as the catalogue, or found where NLSPATH leads, is no
// catalogue: the default text, at once (nobody writes the FIFO); the search
// goes on past it.
TEST_F(Msgdisplay, FifoIsNoCatalogue) {
    ASSERT_EQ(mkdir(dir_.file("fifos").c_str(), 0700), 0);
    for (const char* name : {"fifos/fifo.cat", "fifos/msgs.cat"})
        ASSERT_EQ(mkfifo(dir_.file(name).c_str(), 0600), 0);
    struct {
        std::string catalogue;
        std::string nlspath;
        std::string out;
    } cases[] = {
        {dir_.file("fifos/fifo.cat"), "", "dflt a"},
        {"fifo.cat", dir_.path() + "/fifos/%N", "dflt a"},
        {"msgs.cat", dir_.path() + "/fifos/%N:" + dir_.path() + "/%N", "Hello a and "},
    };
    for (const auto& c : cases) {
        Result r = runProgram({"/usr/bin/timeout", "10", bin("msgdisplay"), "-s", "3", c.catalogue,
                               "7", "dflt %s", "a"},
                              "", {"NLSPATH=" + c.nlspath});
        EXPECT_EQ(r.out, c.out) << c.catalogue << " " << c.nlspath;
        EXPECT_EQ(r.status, 0) << c.catalogue << " " << c.nlspath;
    }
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
