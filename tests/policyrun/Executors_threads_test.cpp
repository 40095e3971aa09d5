// Executor groups over one chosen source: every record is handed out once,
// failures are counted on the source's reader, and a helper's report
// object sees one request per thread and one result per record.
#include "policyrun/Executors.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "policyrun/PDRMemory.h"
#include "policyrun/SharedSettings.h"

namespace {

void fill(PDRList& list, int n, const char* prefix) {
    for (int i = 0; i < n; i++) {
        std::string name = prefix + std::to_string(i);
        PDR r;
        r.inode = static_cast<uint32_t>(1000 + i);
        r.generation = 1;
        r.name = name.c_str();
        r.dirPath = "";
        r.action = i % 2 ? PDR_DELETE : PDR_MIGRATE;
        r.ruleIndex = 0;
        r.fromPool = "system";
        r.toPool = r.action == PDR_MIGRATE ? "gold" : "";
        list.append(r, true);
    }
}

class Counting : public pdrRequestReport {
  public:
    int report(int previous) override {
        std::lock_guard<std::mutex> g(m);
        counts[previous + 1]++;
        return stopAt >= 0 && ++calls > stopAt ? EPIPE : 0;
    }
    std::mutex m;
    int counts[3] = {0, 0, 0};  // E, G, A
    int stopAt = -1;
    int calls = 0;
};

TEST(Executors, EveryRecordOnceAcrossThreads) {
    const struct { int threads, records; } cases[] = {{3, 10}, {1, 0}, {4, 1}, {8, 200}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.threads) + " threads, " + std::to_string(c.records));
        prShared.reportFlags = REPORT_SUMMARY | REPORT_ACTIONS;
        PDRList list;
        fill(list, c.records, "f");
        PDRReaderVM reader(&list);
        ChosenSource source(&reader);
        Counting report;
        pdrExecuteMulti group(c.threads, "/start", &source, nullptr, false, &report, false);
        testing::internal::CaptureStdout();
        group.start();
        group.join();
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(group.total(), static_cast<uint64_t>(c.records));
        EXPECT_EQ(source.getStatus(), PDR_END);
        EXPECT_EQ(reader.failures(), 0u);
        // One display line per record, each file once.
        std::set<std::string> seen;
        size_t lines = 0;
        for (size_t at = 0; (at = out.find("/start/f", at)) != std::string::npos; lines++) {
            size_t end = out.find_first_of(" \n", at);
            seen.insert(out.substr(at, end - at));
            at = end;
        }
        EXPECT_EQ(lines, static_cast<size_t>(c.records));
        EXPECT_EQ(seen.size(), static_cast<size_t>(c.records));
        EXPECT_EQ(report.counts[1], c.threads) << "one G per thread";
        EXPECT_EQ(report.counts[2], c.records);
        // A late consumer gets the end without a read.
        ChosenRecord rec;
        EXPECT_EQ(nextChosenRecord(&source, rec), PDR_END);
    }
}

TEST(Executors, FailedActionsAreCountedAndReported) {
    prShared.reportFlags = REPORT_SUMMARY;
    prShared.debugFlags = 0;
    char dir[] = "/tmp/pr-exec-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    PDRList list;
    fill(list, 12, "missing");
    PDRReaderVM reader(&list);
    ChosenSource source(&reader);
    Counting report;
    pdrExecuteMulti group(3, dir, &source, nullptr, false, &report, true);
    group.start();
    group.join();
    ::rmdir(dir);
    EXPECT_EQ(group.total(), 12u);
    EXPECT_EQ(reader.failures(), 12u) << "files that vanished count as failures";
    EXPECT_EQ(report.counts[0], 12) << "each failure answered with E";
}

TEST(Executors, AGoneMasterEndsTheThreadsQuietly) {
    PDRList list;
    fill(list, 50, "f");
    PDRReaderVM reader(&list);
    ChosenSource source(&reader);
    Counting report;
    report.stopAt = 5;
    prShared.reportFlags = 0;
    pdrExecuteMulti group(2, "/start", &source, nullptr, false, &report, false);
    testing::internal::CaptureStderr();
    group.start();
    group.join();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_LE(group.total(), 5u);
    EXPECT_EQ(source.getStatus(), 0) << "the rest of the list stays unread";
}

}  // namespace
