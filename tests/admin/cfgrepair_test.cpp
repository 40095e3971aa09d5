// cfgrepair, run as built: the three edits on small files with exact output,
// header errors, the usage path, unbounded lines, and a property check over
// generated configurations: for every node, the lines that apply to it stay
// the same except the edited attribute, which ends where the edit says.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "adminRun.h"

namespace {

using admintest::bin;
using admintest::runProgram;

const char kUsage[] = "\nUsage: cfgrepair [<attribute> <newval>] [<nodelist>] <infile >outfile\n";
const char kCommonTwice[] = "cfgrepair: attribute found in common multiple times:\n";
const char kCustomTwice[] = "cfgrepair: attribute found in custom multiple times:\n";

admintest::Result repair(const std::vector<std::string>& args, const std::string& input) {
    std::vector<std::string> argv = {bin("cfgrepair")};
    argv.insert(argv.end(), args.begin(), args.end());
    return runProgram(argv, input);
}

struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string input;
    std::string out;
    std::string err;
    int status;
};

const Case kCases[] = {
    // Setting the attribute for all nodes.
    {"all: replaced in place", {"x", "9"}, "a 1\nx 2\nb 3\n", "a 1\nx 9\nb 3\n", "", 0},
    {"all: dropped from a node section, appended to the common part",
     {"x", "9"},
     "a 1\n[nodeA]\nx 2\ny 4\n",
     "a 1\n[nodeA]\ny 4\n[common]\nx 9\n",
     "",
     0},
    {"all: a section left empty disappears",
     {"x", "9"},
     "a 1\n[nodeA]\n# n\nx 2\n",
     "a 1\nx 9\n",
     "",
     0},
    {"all: DELETE removes every line and appends nothing",
     {"x", "DELETE"},
     "x 1\n[nodeA]\nx 2\ny 3\n",
     "[nodeA]\ny 3\n",
     "",
     0},
    {"all: DEFAULT with more letters removes", {"x", "DEFAULTS"}, "x 1\nb 2\n", "b 2\n", "", 0},
    {"all: a shorter word is a value", {"x", "DELET"}, "x 1\n", "x DELET\n", "", 0},
    {"all: a longer name is another attribute", {"x", "9"}, "xx 1\n", "xx 1\nx 9\n", "", 0},
    {"all: last line without newline", {"x", "9"}, "a 1\nx 2", "a 1\nx 9\n", "", 0},
    // A "[common]" after a vanished section still ends the earlier node section.
    {"all: common header after a vanished section",
     {"x", "9"},
     "[nodeA]\ny 1\n[nodeB]\nx 2\n[common]\nc 3\n",
     "[nodeA]\ny 1\n[common]\nc 3\n[common]\nx 9\n",
     "",
     0},

    // Removing nodes.
    {"nodes: mixed header rebuilt, own section and its common header dropped",
     {"nodeA"},
     "[common]\na 1\n[nodeA,nodeB]\nb 2\n[nodeA]\nc 3\n[common]\nd 4\n",
     "a 1\n[nodeB]\nb 2\n[common]\nd 4\n",
     "",
     0},
    {"nodes: common header after only dropped sections",
     {"nodeA"},
     "a 1\n[nodeA]\nc 3\n[common]\nd 4\n",
     "a 1\nd 4\n",
     "",
     0},
    {"nodes: blanks around listed names",
     {"nodeA, nodeB"},
     "[nodeB , nodeC]\nb 1\n",
     "[nodeC]\nb 1\n",
     "",
     0},
    {"nodes: last line without newline", {"nodeA"}, "a 1\nb 2", "a 1\nb 2\n", "", 0},

    // Setting the attribute for named nodes.
    {"named: after the common line",
     {"x", "9", "nodeA"},
     "x 2\ny 1\n",
     "x 2\n[nodeA]\nx 9\n[common]\ny 1\n",
     "",
     0},
    {"named: a mixed section is split",
     {"x", "9", "nodeA"},
     "[nodeA,nodeB]\nx 2\ny 3\n",
     "[nodeB]\nx 2\n[nodeA,nodeB]\ny 3\n[nodeA]\nx 9\n[common]\n",
     "",
     0},
    {"named: a section of named nodes loses the attribute",
     {"x", "9", "nodeA,nodeB"},
     "[nodeB,nodeA]\nx 2\ny 3\n",
     "[nodeB,nodeA]\ny 3\n[nodeA,nodeB]\nx 9\n[common]\n",
     "",
     0},
    // A second mixed header replaces the first while nothing is written yet.
    {"named: two mixed headers in a row",
     {"x", "9", "nodeA"},
     "[nodeA,nodeB]\n# c\n[nodeA,nodeC]\nx 2\ny 3\n",
     "[nodeC]\nx 2\n[nodeA,nodeC]\ny 3\n[nodeA]\nx 9\n[common]\n",
     "",
     0},
    {"named: twice in the common part warns",
     {"x", "9", "nodeA"},
     "x 1\nx 2\n",
     "x 1\nx 2\n[nodeA]\nx 9\n[common]\n",
     kCommonTwice,
     0},
    {"named: twice in a mixed section warns",
     {"x", "9", "nodeA"},
     "[nodeA,nodeB]\nx 1\nx 2\n",
     "[nodeB]\nx 1\nx 2\n[nodeA]\nx 9\n[common]\n",
     kCustomTwice,
     0},
    {"named: comments after the common line are kept",
     {"x", "9", "nodeA"},
     "x 2\n# about x\n",
     "x 2\n[nodeA]\nx 9\n[common]\n# about x\n",
     "",
     0},
    {"named: DELETE writes the section without the line",
     {"x", "DELETE", "nodeA"},
     "[nodeA]\nx 2\ny 1\n",
     "[nodeA]\ny 1\n[nodeA]\n[common]\n",
     "",
     0},

    // Header errors stop the filter with what was written so far.
    {"error: common later in a header",
     {"nodeX"},
     "a 1\n[nodeA,common]\nb 2\n",
     "a 1\n",
     "cfgrepair: common is not sole item on [] line\n[nodeA,common]\n",
     1},
    {"error: two names without a comma",
     {"x", "9"},
     "a 1\n[nodeA nodeB]\nb 2\n",
     "a 1\n",
     "cfgrepair: Incorrect [nodelist] format in file:\n[nodeA nodeB]\n",
     1},
    {"error: header without its bracket",
     {"x", "9", "n"},
     "[nodeA",
     "",
     "cfgrepair: Incorrect [nodelist] format in file:\n[nodeA\n",
     1},

    // Usage: the input goes through unchanged.
    {"usage: four arguments",
     {"a", "b", "c", "d"},
     "x 1\n[n]\n",
     "x 1\n[n]\n",
     std::string("a b c d ") + kUsage,
     1},
    {"usage: no argument", {}, "x 1", "x 1", kUsage, 1},
};

TEST(Cfgrepair, Cases) {
    for (const Case& c : kCases) {
        admintest::Result r = repair(c.args, c.input);
        EXPECT_EQ(r.out, c.out) << c.name;
        EXPECT_EQ(r.err, c.err) << c.name;
        EXPECT_EQ(r.status, c.status) << c.name;
    }
}

// Lines and headers far longer than any fixed buffer come through whole.
TEST(Cfgrepair, LongLinesAndHeaders) {
    std::string value(50000, 'v');
    admintest::Result r = repair({"x", "9"}, "y " + value + "\n");
    EXPECT_EQ(r.out, "y " + value + "\nx 9\n");

    std::string header = "[", rebuilt = "[";
    for (int i = 0; i < 3000; ++i) {
        std::string n = "node" + std::to_string(i);
        header += (i ? "," : "") + n;
        if (i != 1234) rebuilt += (rebuilt.size() > 1 ? "," : "") + n;
    }
    r = repair({"node1234"}, header + "]\nb 1\n");
    EXPECT_EQ(r.out, rebuilt + "]\nb 1\n");
    EXPECT_EQ(r.status, 0);
}

// ------------------------------------------------------ property check --

const std::vector<std::string> kNodes = {"n1", "n2", "n3", "n4"};

struct Applied {
    std::string line;
    bool fromSection;
};

// For every node, the attribute lines that apply to it, in file order.
std::map<std::string, std::vector<Applied>> linesByNode(const std::string& text) {
    std::map<std::string, std::vector<Applied>> out;
    std::set<std::string> scope;  // empty: the common part
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        std::string line = text.substr(pos, nl - pos);
        pos = nl + 1;
        if (line.empty() || line[0] == '#' || line[0] == ' ') continue;
        if (line[0] == '[') {
            scope.clear();
            std::string names = line.substr(1, line.find(']') - 1);
            size_t s = 0;
            while (s <= names.size()) {
                size_t c = names.find(',', s);
                if (c == std::string::npos) c = names.size();
                std::string n = names.substr(s, c - s);
                n.erase(0, n.find_first_not_of(' '));
                n.erase(n.find_last_not_of(' ') + 1);
                if (n != "common") scope.insert(n);
                s = c + 1;
            }
            continue;
        }
        for (const std::string& n : kNodes)
            if (scope.empty() || scope.count(n)) out[n].push_back({line, !scope.empty()});
    }
    return out;
}

std::vector<std::string> without(const std::vector<Applied>& lines, const std::string& attr,
                                 bool keepAttr) {
    std::vector<std::string> out;
    for (const Applied& a : lines) {
        bool isAttr = a.line.compare(0, attr.size() + 1, attr + " ") == 0;
        if (isAttr == keepAttr) out.push_back(a.line);
    }
    return out;
}

std::string generate(std::mt19937& rng) {
    std::string text;
    int count = static_cast<int>(rng() % 26);
    int serial = 0;
    for (int i = 0; i < count; ++i) {
        int pick = static_cast<int>(rng() % 100);
        if (pick < 35) {
            const char* names[] = {"x", "y", "z"};
            text += std::string(names[rng() % 3]) + " " + std::to_string(++serial) + "\n";
        } else if (pick < 50) {
            text += "# c" + std::to_string(++serial) + "\n";
        } else if (pick < 58) {
            text += "\n";
        } else if (pick < 88) {
            std::vector<std::string> nodes = kNodes;
            std::shuffle(nodes.begin(), nodes.end(), rng);
            nodes.resize(1 + rng() % 3);
            text += "[";
            for (size_t k = 0; k < nodes.size(); ++k)
                text += (k ? (rng() % 2 ? ", " : ",") : "") + nodes[k];
            text += "]\n";
        } else {
            text += "[common]\n";
        }
    }
    return text;
}

std::vector<std::string> pickNodes(std::mt19937& rng) {
    std::vector<std::string> nodes = kNodes;
    std::shuffle(nodes.begin(), nodes.end(), rng);
    nodes.resize(1 + rng() % 3);
    return nodes;
}

std::string joined(const std::vector<std::string>& v) {
    std::string s;
    for (const std::string& n : v) s += (s.empty() ? "" : ",") + n;
    return s;
}

TEST(Cfgrepair, EditsKeepEveryNodesOtherLines) {
    std::mt19937 rng(20261216);
    for (int iter = 0; iter < 300; ++iter) {
        std::string input = generate(rng);
        std::vector<std::string> named = pickNodes(rng);
        std::set<std::string> namedSet(named.begin(), named.end());
        int edit = 1 + iter % 3;
        std::string newval = (edit == 2 && rng() % 3 == 0) ? "DELETE" : "9";
        std::vector<std::string> args;
        if (edit == 1) args = {joined(named)};
        if (edit == 2) args = {"x", newval};
        if (edit == 3) args = {"x", newval, joined(named)};
        admintest::Result r = repair(args, input);
        SCOPED_TRACE("edit " + std::to_string(edit) + " " + joined(named) + "\n--- input\n" +
                     input + "--- output\n" + r.out);
        ASSERT_EQ(r.status, 0);

        auto before = linesByNode(input);
        auto after = linesByNode(r.out);
        for (const std::string& n : kNodes) {
            if (edit == 1) {
                if (namedSet.count(n)) continue;
                EXPECT_EQ(without(after[n], "", false), without(before[n], "", false)) << n;
                continue;
            }
            EXPECT_EQ(without(after[n], "x", false), without(before[n], "x", false)) << n;
            std::vector<std::string> commonX, sectionX;
            for (const Applied& a : after[n])
                if (a.line.compare(0, 2, "x ") == 0)
                    (a.fromSection ? sectionX : commonX).push_back(a.line);
            if (edit == 2) {
                EXPECT_TRUE(sectionX.empty()) << n;
                if (newval == "DELETE")
                    EXPECT_TRUE(commonX.empty()) << n;
                else
                    EXPECT_FALSE(commonX.empty()) << n;
                for (const std::string& l : commonX) EXPECT_EQ(l, "x 9") << n;
            } else {
                std::vector<std::string> commonWas;
                for (const Applied& a : before[n])
                    if (!a.fromSection && a.line.compare(0, 2, "x ") == 0)
                        commonWas.push_back(a.line);
                EXPECT_EQ(commonX, commonWas) << n;
            }
            if (edit == 2) {
            } else if (namedSet.count(n)) {
                EXPECT_FALSE(sectionX.empty()) << n;
                for (const std::string& l : sectionX) EXPECT_EQ(l, "x 9") << n;
            } else {
                std::vector<std::string> was;
                for (const Applied& a : before[n])
                    if (a.fromSection && a.line.compare(0, 2, "x ") == 0) was.push_back(a.line);
                EXPECT_EQ(sectionX, was) << n;
            }
        }
        if (edit == 1) {
            // Removed nodes keep the common part only.
            for (const std::string& n : named) {
                std::vector<std::string> common;
                for (const Applied& a : before[n])
                    if (!a.fromSection) common.push_back(a.line);
                EXPECT_EQ(without(after[n], "", false), common) << n;
            }
        }
        if (HasFailure()) break;
    }
}

}  // namespace

namespace {

// A full output device is a failure, not a repaired file.
TEST(Cfgrepair, OutputThatCannotBeWritten) {
    admintest::Result r = admintest::runProgram(
        {"/bin/sh", "-c", "\"$0\" x 9 >/dev/full", admintest::bin("cfgrepair")}, "a 1\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "cfgrepair: cannot write the output: No space left on device\n");
}

// Input that cannot be read is a failure, never the end of the file: a
// shortened configuration must not replace the node's.
// Input that cannot be read, or a line or held text that cannot be held in
// memory, ends the program with the message and status 1, whatever was
// written before it: a caller that tests the status never takes the rest of
// the configuration for dropped on purpose.
TEST(Cfgrepair, InputThatCannotBeRead) {
    const std::string readError = "cfgrepair: cannot read the input: Is a directory\n";
    const std::string noMemory = "cfgrepair: cannot read the input: Cannot allocate memory\n";
    const std::string usage =
        "a b c d \nUsage: cfgrepair [<attribute> <newval>] [<nodelist>] <infile >outfile\n";
    // A line of 8,000,000 bytes between the lines of two sections.
    const std::string longLine =
        "[common]\na 1\n" + std::string(8000000, 'x') + "\nb 2\n[n1]\nc 5\n";
    // A node section whose ten comment lines of 1,000,000 bytes are held.
    std::string longHeld = "a 1\n[n1]\n";
    for (int i = 0; i < 10; ++i) longHeld += "#" + std::string(999999, 'c') + "\n";
    longHeld += "x 2\n";
    struct {
        const char* args;
        std::string input;  // empty: standard input is a directory
        const char* limit;  // what the preloaded allocator refuses, if anything
        std::string err;
    } cases[] = {
        {"nodeA", "", nullptr, readError},
        {"x 9", "", nullptr, readError},
        {"x 9 nodeA", "", nullptr, readError},
        {"a b c d", "", nullptr, usage + readError},
        // The C library cannot grow its line buffer: getline fails without
        // marking the stream.
        {"c 3", longLine, "realloc 1000000", noMemory},
        {"n1", longLine, "realloc 1000000", noMemory},
        {"c 3 n1", longLine, "realloc 1000000", noMemory},
        // The line is read but cannot be copied.
        {"c 3", longLine, "new 1000000", noMemory},
        {"c 3 n1", longLine, "new 1000000", noMemory},
        // Each line fits, the held text does not.
        {"x 9", longHeld, "new 4000000", noMemory},
        {"x 9 n1", longHeld, "new 4000000", noMemory},
    };
    for (const auto& c : cases) {
        std::string what =
            std::string(c.args) + (c.limit != nullptr ? std::string(", ") + c.limit : "");
        std::vector<std::string> env;
        if (c.limit != nullptr)
            env = {"LD_PRELOAD=" TARQ_ALLOC_LIMIT_SHIM, "ASAN_OPTIONS=verify_asan_link_order=0",
                   std::string("TARQ_TEST_ALLOC_LIMIT=") + c.limit};
        std::string script = std::string("\"$0\" ") + c.args + (c.input.empty() ? " </" : "");
        admintest::Result r = admintest::runProgram(
            {"/bin/sh", "-c", script, admintest::bin("cfgrepair")}, c.input, env);
        EXPECT_EQ(r.err, c.err) << what;
        EXPECT_EQ(r.status, 1) << what;
    }
}

}  // namespace
