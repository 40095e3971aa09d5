// The evaluating visitor over real trees: one-pass walks with many walkers
// and two-pass scans through the name stash make the same decisions into
// in-memory lists, and every decision line carries only its own file's
// report. The SQL parse and plan steps are stand-ins here: a condition
// "WHERE NUMERIC" yields a row for a name that is a positive number and
// fails with -401 naming the file for any other name, as INTEGER(NAME) > 0
// does.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "ChildRun.h"
#include "WalkTree.h"
#include "policy/pcFileAttr.h"
#include "policy/pcPolicyMig.h"
#include "policy/pcSQLDatabase.h"
#include "policy/pcSQLTableFactory.h"
#include "policyrun/DirWalk.h"
#include "policyrun/MigPolicyMTDR.h"
#include "policyrun/PDRMemory.h"
#include "policyrun/PDRWriterXHelper.h"
#include "policyrun/SharedSettings.h"
#include "policyrun/pcStashMap.h"
#include "sql/sqlEvalFrame.h"
#include "sql/sqlIterator.h"
#include "sql/sqlLex.h"
#include "sql/sqlParseRoot.h"
#include "sql/sqlQueryRep.h"
#include "sql/sqlStatusArea.h"

using namespace walktest;

namespace {
testing::Environment* const fsEnv = testing::AddGlobalTestEnvironment(new FsEnvironment);

// The file name in the record of the evaluation that runs the statement:
// the record of the walker's run (the row of its frame) when walkers share
// the policy, else the package's own.
const char* recordName(sqlQueryRep* statement) {
    if (sqlActiveFrame != nullptr)
        return static_cast<const pcFileAttr*>(sqlActiveFrame->row())->name();
    auto* db = static_cast<pcSQLDatabase*>(statement->database());
    return static_cast<pcSQLFileTableFactory*>(db->kolmTable(0).factory)->record()->name();
}

// The text of the statement being compiled.
std::string compiling;

class numericName : public sqlIterator {
  public:
    numericName(sqlQueryRep* s, bool fails) : sqlIterator(s, sqlIterSelect, 0), fails_(fails) {}
    int32_t prepare(sqlScope*) override { return 0; }
    int32_t open() override {
        done_ = false;
        return 0;
    }
    int32_t rewind() override { return open(); }
    int32_t fetch() override {
        if (done_) return 1;
        done_ = true;
        const char* name = recordName(statement());
        char* end = nullptr;
        long v = strtol(name, &end, 10);
        if (*name != '\0' && *end == '\0') return v > 0 ? 0 : 1;
        if (!fails_) return 1;
        statement()->setCodeWithText(-401, 0, name);
        return -1;
    }
    int32_t close() override { return 0; }

  private:
    bool fails_;
    bool done_ = false;
};

int32_t acceptAll(sqlParseContext* c) {
    compiling.assign(c->lexer->sourceText(), static_cast<size_t>(c->lexer->sourceLength()));
    return sqlParseAccepted;
}
// "NUMERIC" fails for other names; "NUMBERED" is only false for them.
sqlIterator* numericPlan(sqlQueryRep* s, const char*, const char*, sqlFunction*) {
    return new numericName(s, compiling.find("NUMERIC") != std::string::npos);
}

struct Steps {
    Steps() : parse(sqlStatementParseStep), plan(sqlStatementConditionPlanStep) {
        sqlStatementParseStep = acceptAll;
        sqlStatementConditionPlanStep = numericPlan;
    }
    ~Steps() {
        sqlStatementParseStep = parse;
        sqlStatementConditionPlanStep = plan;
    }
    sqlParseStep parse;
    sqlConditionPlanStep plan;
};

using Decision = std::tuple<uint32_t, std::string, int32_t, double, uint64_t, std::string>;

// The decisions of a list with each record's full path.
std::set<Decision> decisions(const PDRList& list, const std::string& start,
                             Inode2DirPathname* names) {
    PDRWriterDisplay paths(start.c_str(), names, stdout);
    std::set<Decision> out;
    for (size_t i = 0; i < list.size(); i++) {
        const PDR& r = list[i];
        out.insert({r.inode, r.name, r.action, r.weight, r.kb,
                    paths.pathOf(r.dirInode, r.dirGeneration, r.dirPath, r.name)});
    }
    return out;
}

// A tree of numbered and named files in nested directories; "core" stands
// both at the top and below sub/x.
std::string makeTree(const std::string& name, int files) {
    std::string start = fsRoot() + "/" + name;
    std::filesystem::create_directories(start + "/sub/x");
    for (int i = 0; i < files; i++) {
        std::string dir = start + (i % 3 == 0 ? "" : i % 3 == 1 ? "/sub" : "/sub/x");
        writeFile(dir + "/" + (i % 2 == 0 ? std::to_string(i + 1) : "n" + std::to_string(i)));
    }
    writeFile(start + "/core");
    writeFile(start + "/sub/x/core");
    return start;
}
}  // namespace

TEST(MigPolicyMTDR, EveryFailingLineCarriesItsOwnReport) {
    Steps steps;
    std::string start = makeTree("lines", 400);
    std::string policy = fsRoot() + "/lines.pol";
    std::ofstream(policy) << "RULE 'n' DELETE WHERE NUMERIC\n";
    PoolMap pools;
    pools[fcString("system")] = PoolStats{1000, 10, true};
    for (int round = 0; round < 3; round++) {
        Settings s(24, reportFlagsForLevel(3));
        PDRList list;
        PDRWriterVM writer(&list, true);
        std::string out;
        MigPolicyMTDR v(fcString(start.c_str()), policy.c_str(), 0, &pools, false, false,
                        reportFlagsForLevel(3), &writer);
        ASSERT_EQ(v.init(), 0);
        out = captureStdout([&] { ASSERT_EQ(dirInodeWalk(&v), 0); });
        EXPECT_EQ(v.finish(), 0);
        std::istringstream lines(out);
        std::string line;
        size_t failing = 0, matching = 0;
        while (std::getline(lines, line)) {
            size_t tab = line.find('\t');
            if (tab == std::string::npos) continue;  // the load report
            std::string path = line.substr(0, tab);
            std::string name = path.substr(path.rfind('/') + 1);
            if (line.find("SQLERR") != std::string::npos) {
                failing++;
                EXPECT_EQ(line, path + "\t SQLERR: rule 'n' (0) The value '" + name +
                                    "' can not be assigned or converted to SQL data type .")
                    << "round " << round;
            } else {
                matching++;
                EXPECT_EQ(line, path + "\t RULE 'n' DELETE WEIGHT(inf)");
            }
        }
        EXPECT_EQ(failing, 202u);
        EXPECT_EQ(matching, 200u);
        EXPECT_EQ(list.size(), 200u);
        EXPECT_EQ(v.ruleStats()[0].hits, 200u);
    }
}

TEST(MigPolicyMTDR, OnePassAndTwoPassMakeTheSameInMemoryLists) {
    Steps steps;
    std::string start = makeTree("modes", 300);
    std::string policy = fsRoot() + "/modes.pol";
    std::ofstream(policy) << "RULE 'x' EXCLUDE WHERE NUMBERED\n"
                             "RULE 'm' MIGRATE THRESHOLD(0,0) TO POOL 'data'\n";
    PoolMap pools;
    pools[fcString("system")] = PoolStats{1000, 10, true};
    pools[fcString("data")] = PoolStats{1000, 10, true};
    std::set<Decision> onePass;
    for (int threads : {1, 24}) {
        Settings s(threads, 0);
        PDRList list;
        PDRWriterVM writer(&list, true);
        MigPolicyMTDR v(fcString(start.c_str()), policy.c_str(), 0, &pools, false, false, 0,
                        &writer);
        ASSERT_EQ(v.init(), 0);
        ASSERT_EQ(dirInodeWalk(&v), 0);
        std::set<Decision> d = decisions(list, start, nullptr);
        if (threads == 1)
            onePass = d;
        else
            EXPECT_EQ(d, onePass);
    }
    EXPECT_EQ(onePass.size(), 152u);
    EXPECT_EQ(
        std::count_if(onePass.begin(), onePass.end(),
                      [&](const Decision& d) { return std::get<5>(d) == start + "/sub/x/core"; }),
        1);

    Settings s(1, 0);
    pcStashWriterMap stash(false);
    StowNamesMTDR collector(fcString(start.c_str()), &stash);
    ASSERT_EQ(dirInodeWalk(&collector), 0);
    ASSERT_EQ(stash.sort(), 0);
    pcStashReaderMap reader(&stash);
    PDRList list;
    PDRWriterVM writer(&list, false);
    MigPolicyMTDR v(fcString(start.c_str()), policy.c_str(), 0, &pools, false, false, 0, &writer);
    ASSERT_EQ(inodeScan(start.c_str(), &reader, &v), 0);
    stash.clearEntries();
    for (size_t i = 0; i < list.size(); i++) EXPECT_EQ(list[i].dirPath, nullptr);
    EXPECT_EQ(decisions(list, start, &reader), onePass);
}
