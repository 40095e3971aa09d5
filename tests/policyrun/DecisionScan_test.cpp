// The decision scan over in-memory lists: which candidates are chosen
// against thresholds, limits and capacity, and what the predicted pool map
// and the rule counters hold afterwards.
#include "policyrun/DecisionScan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "policyrun/PDRMemory.h"

namespace {

struct Cand {
    int action;
    uint64_t kb;
    const char* from;
    const char* to;
    int data = -1, meta = -1;
    int rule = 0;
};

struct Pool {
    const char* name;
    uint64_t total;
    int64_t used;
};

struct Case {
    const char* what;
    std::vector<Pool> pools;
    ScanRule rule;
    std::vector<Cand> cands;
    std::vector<int> chosen;           // indexes into cands
    std::vector<Pool> after;           // predicted use afterwards
    std::vector<std::string> toPools;  // TO pool of each chosen record
};

TEST(DecisionScan, ChoosesAgainstThresholdsLimitsAndCapacity) {
    const Case cases[] = {
        {"threshold low 80 stops the third 60 KB move",
         {{"A", 1000, 900}, {"B", 1000, 0}},
         {80, -1},
         {{PDR_MIGRATE, 60, "A", "B"}, {PDR_MIGRATE, 60, "A", "B"}, {PDR_MIGRATE, 60, "A", "B"}},
         {0, 1},
         {{"A", 1000, 780}, {"B", 1000, 120}},
         {"B", "B"}},
        {"LIMIT 50: 51% refused, exactly 50% taken",
         {{"A", 1000, 500}, {"B", 1000, 450}},
         {-1, 50},
         {{PDR_MIGRATE, 60, "A", "B"}, {PDR_MIGRATE, 50, "A", "B"}},
         {1},
         {{"A", 1000, 450}, {"B", 1000, 500}},
         {"B"}},
        {"no LIMIT fills up to 99%",
         {{"A", 1000, 500}, {"B", 1000, 900}},
         {-1, -1},
         {{PDR_MIGRATE, 100, "A", "B"}, {PDR_MIGRATE, 90, "A", "B"}},
         {1},
         {{"A", 1000, 410}, {"B", 1000, 990}},
         {"B"}},
        {"same pool: nothing to change, or REPLICATE 2 adds KB and empties TO",
         {{"A", 1000, 100}},
         {-1, -1},
         {{PDR_MIGRATE, 40, "A", "A"},
          {PDR_MIGRATE, 40, "A", "A", 2, -1},
          {PDR_MIGRATE, 40, "A", "A", 1, -1}},
         {1, 2},
         {{"A", 1000, 120}},
         {"", ""}},
        {"replication across pools: half, double",
         {{"A", 1000, 500}, {"B", 1000, 0}},
         {-1, -1},
         {{PDR_MIGRATE, 41, "A", "B", 1, -1}, {PDR_MIGRATE, 10, "A", "B", 6, -1}},
         {0, 1},
         {{"A", 1000, 449}, {"B", 1000, 40}},
         {"B", "B"}},
        {"DELETE past every limit, stopping at the low threshold",
         {{"A", 1000, 1200}},
         {100, 10},
         {{PDR_DELETE, 150, "A", ""}, {PDR_DELETE, 100, "A", ""}, {PDR_DELETE, 10, "A", ""}},
         {0, 1},
         {{"A", 1000, 950}},
         {"", ""}},
        {"unknown FROM with a threshold, unknown TO",
         {{"A", 1000, 900}},
         {50, -1},
         {{PDR_MIGRATE, 10, "X", "A"}},
         {},
         {{"A", 1000, 900}},
         {}},
        {"unknown TO pool has no capacity",
         {{"A", 1000, 900}},
         {-1, -1},
         {{PDR_MIGRATE, 10, "A", "Y"}, {PDR_DELETE, 10, "A", "", -1, -1, 7}},
         {},
         {{"A", 1000, 900}},
         {}},
        {"empty list", {{"A", 1000, 900}}, {80, -1}, {}, {}, {{"A", 1000, 900}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PoolMap pools;
        for (const Pool& p : c.pools) pools[fcString(p.name)] = PoolStats{p.total, p.used, true};
        PDRList in, out;
        for (size_t i = 0; i < c.cands.size(); i++) {
            const Cand& k = c.cands[i];
            PDR r;
            r.inode = static_cast<uint32_t>(100 + i);
            r.generation = 1;
            r.name = "f";
            r.action = k.action;
            r.kb = k.kb;
            r.ruleIndex = k.rule;
            r.weight = 100.0 - static_cast<double>(i);
            r.fromPool = k.from;
            r.toPool = k.to;
            r.dataCode = k.data;
            r.metaCode = k.meta;
            in.append(r, false);
        }
        PDRReaderVM reader(&in);
        PDRWriterVM writer(&out, false);
        std::vector<ScanRule> rules{c.rule};
        testing::internal::CaptureStderr();
        EXPECT_EQ(pdrScanRecords(&reader, &writer, rules, pools), 0);
        std::string err = testing::internal::GetCapturedStderr();
        ASSERT_EQ(out.size(), c.chosen.size());
        uint64_t kb = 0;
        for (size_t i = 0; i < out.size(); i++) {
            EXPECT_EQ(out[i].inode, 100u + static_cast<uint32_t>(c.chosen[i]));
            EXPECT_EQ(std::string(out[i].toPool), c.toPools[i]);
            EXPECT_EQ(out[i].weight, 100.0 - c.chosen[i]);
            kb += c.cands[static_cast<size_t>(c.chosen[i])].kb;
        }
        for (const Pool& p : c.after) EXPECT_EQ(pools[fcString(p.name)].usedKB, p.used) << p.name;
        EXPECT_EQ(rules[0].chosen, c.chosen.size());
        EXPECT_EQ(rules[0].kbChosen, kb);
        bool outside = false;
        for (const Cand& k : c.cands) outside |= k.rule != 0;
        EXPECT_EQ(err.empty(), !outside) << err;
    }
}

TEST(DecisionScan, CountsIllPlacedKilobytes) {
    PoolMap pools;
    pools[fcString("A")] = PoolStats{1000, 500, true};
    pools[fcString("B")] = PoolStats{1000, 0, true};
    PDRList in, out;
    const struct {
        int action, data;
        uint64_t kb;
    } recs[] = {{PDR_MIGRATE, 5, 10},
                {PDR_MIGRATE, -3, 20},
                {PDR_MIGRATE, 2, 40},
                {PDR_DELETE, -3, 80},
                {PDR_DELETE, 5, 160}};
    for (const auto& x : recs) {
        PDR r;
        r.action = x.action;
        r.kb = x.kb;
        r.ruleIndex = 0;
        r.fromPool = "A";
        r.toPool = x.action == PDR_MIGRATE ? "B" : "";
        r.dataCode = x.data;
        in.append(r, false);
    }
    PDRReaderVM reader(&in);
    PDRWriterVM writer(&out, false);
    std::vector<ScanRule> rules(1);
    EXPECT_EQ(pdrScanRecords(&reader, &writer, rules, pools), 0);
    EXPECT_EQ(rules[0].chosen, 5u);
    EXPECT_EQ(rules[0].kbIllPlaced, 10u + 20u + 80u);
}

// Gives the directory paths of directory inodes 7 and 8, as a name reader
// does for the records of an in-memory two-pass list.
class TwoDirectories : public Inode2DirPathname {
  public:
    fcRC dirPath(uint32_t inode, uint32_t, fcString& path) override {
        path = inode == 7 ? "d10" : inode == 8 ? "d9" : "?";
        return 0;
    }
};

// A reader that ends its records with a code of its own, after the list's
// last record or after a given count of records.
class EndsWith : public PDRReader {
  public:
    EndsWith(PDRReader* in, int code, size_t after) : in_(in), code_(code), left_(after) {}
    int read(PDR& r) override {
        if (left_ == 0) return code_;
        left_--;
        int rc = in_->read(r);
        return rc == PDR_END ? code_ : rc;
    }

  private:
    PDRReader* in_;
    int code_;
    size_t left_;
};

TEST(DecisionScan, NamesOfOneFileAndWeightComeInFullPathOrder) {
    struct Rec {
        double weight;
        uint32_t inode;
        const char* dir;  // null: none (the name reader gives it by dirInode)
        uint32_t dirInode;
        const char* name;
    };
    struct Case {
        const char* what;
        std::vector<Rec> in;
        std::vector<const char*> out;  // directory "/" name, as read
        int end = PDR_END;
        size_t endAfter = SIZE_MAX;  // records the list gives before its end
    } cases[] = {
        {"names of one weight and inode by full path in byte order",
         {{9, 5, "a", 1, "bb"}, {9, 5, "b", 2, "c"}, {9, 5, "d9", 8, "x"}, {9, 5, "d10", 7, "x"}},
         {"a/bb", "b/c", "d10/x", "d9/x"}},
        {"the starting directory's names have no directory",
         {{9, 5, "sub", 3, "a"}, {9, 5, "", 0, "b"}, {9, 5, "", 0, "a"}},
         {"/a", "/b", "sub/a"}},
        {"other weights and inodes keep the list's order",
         {{9, 5, "z", 1, "z"},
          {9, 6, "a", 1, "a"},
          {8, 5, "y", 1, "y"},
          {8, 5, "b", 1, "b"},
          {7, 5, "c", 1, "c"}},
         {"z/z", "a/a", "b/b", "y/y", "c/c"}},
        {"directories from the name reader",
         {{9, 5, nullptr, 8, "x"}, {9, 5, nullptr, 7, "x"}, {9, 5, nullptr, 0, "x"}},
         {"(none)/x", "(none)/x", "(none)/x"}},
        {"the reader's code after the run read before it",
         {{9, 5, "b", 1, "b"}, {9, 5, "a", 1, "a"}},
         {"a/a", "b/b"},
         PDR_MALFORMED},
        {"the reader's code in the middle of a run: the names read before it",
         {{9, 4, "z", 1, "z"}, {9, 5, "c", 1, "c"}, {9, 5, "b", 1, "b"}, {9, 5, "a", 1, "a"}},
         {"z/z", "b/b", "c/c"},
         PDR_MALFORMED,
         3},
    };
    TwoDirectories names;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PDRList list;
        for (const Rec& x : c.in) {
            PDR r;
            r.weight = x.weight;
            r.inode = x.inode;
            r.dirInode = x.dirInode;
            r.dirPath = x.dir;
            r.name = x.name;
            list.append(r, true);
        }
        PDRReaderVM vm(&list);
        EndsWith source(&vm, c.end, c.endAfter);
        PDRTieOrderReader ordered(&source, "/fs", &names);
        std::vector<std::string> got;
        std::vector<uint32_t> dirInodes;
        PDR r;
        int rc;
        while ((rc = ordered.read(r)) == 0) {
            got.push_back(std::string(r.dirPath != nullptr ? r.dirPath : "(none)") + "/" + r.name);
            dirInodes.push_back(r.dirInode);
        }
        EXPECT_EQ(rc, c.end);
        EXPECT_EQ(ordered.read(r), c.end);
        EXPECT_EQ(got, std::vector<std::string>(c.out.begin(), c.out.end()));
        if (std::string(c.what) == "directories from the name reader") {
            EXPECT_EQ(dirInodes, (std::vector<uint32_t>{7, 8, 0}));
        }
    }
}

}  // namespace
