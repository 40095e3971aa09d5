#include "policyrun/Laundry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ChildRun.h"
#include "policyrun/SharedSettings.h"
#include "policyrun/WorkFile.h"

namespace {
std::vector<std::string> washed;

class Recorder : public virtual Cleanable {
  public:
    explicit Recorder(std::string n) : name(std::move(n)) {}
    void cleanup() override { washed.push_back(name); }
    std::string name;
};

// A class that reaches Cleanable along two paths is one registry node.
class Left : public virtual Cleanable {};
class Right : public virtual Cleanable {};
class Both : public Left, public Right {
  public:
    void cleanup() override { washed.push_back("both"); }
};
}  // namespace

TEST(Laundry, WashesInRegistrationOrderMovesReregisteredAndSkipsDestroyed) {
    washed.clear();
    Laundry laundry;
    Recorder a("a"), b("b"), c("c");
    auto* d = new Recorder("d");
    laundry.add(&a);
    laundry.add(&b);
    laundry.add(d);
    laundry.add(&c);
    laundry.add(&b);  // registered twice: moves to the tail, cleaned once
    delete d;         // destroyed before the wash: not cleaned
    laundry.wash();
    EXPECT_EQ(washed, (std::vector<std::string>{"a", "c", "b"}));
    // The wash deletes nothing and leaves the list as it was.
    washed.clear();
    laundry.wash();
    EXPECT_EQ(washed, (std::vector<std::string>{"a", "c", "b"}));
    EXPECT_STREQ(laundry.className(), "DoublyLinkedList");
    a.unlink();
    b.unlink();
    c.unlink();
}

TEST(Laundry, ObjectWithTwoPathsToCleanableIsOneNode) {
    washed.clear();
    Laundry laundry;
    Both x;
    laundry.add(static_cast<Left*>(&x));
    laundry.add(static_cast<Right*>(&x));
    laundry.wash();
    EXPECT_EQ(washed, (std::vector<std::string>{"both"}));
    x.unlink();
}

TEST(Laundry, ExitHandlerRemovesWriterFilesOnceAndNeverReaders) {
    TempDir dir;
    std::string written = dir.file("written");
    std::string read = dir.file("read");
    FILE* f = fopen(read.c_str(), "w");
    fputs("x", f);
    fclose(f);
    ChildResult r = runInChild([&] {
        atexit(washLaundry);
        auto* writer = new WorkFile(fcString(written.c_str()), "w", true, true);
        auto* reader = new WorkFile(fcString(read.c_str()), "r", false, true);
        registerCleanable(writer);
        registerCleanable(reader);
        exit(7);
    });
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 7);
    EXPECT_FALSE(fileExists(written));
    EXPECT_TRUE(fileExists(read));
}

TEST(Laundry, KeepWorkFilesLeavesEveryFile) {
    TempDir dir;
    std::string written = dir.file("kept");
    ChildResult r = runInChild([&] {
        prShared.debugFlags |= DEBUG_KEEP_WORK_FILES;
        atexit(washLaundry);
        auto* writer = new WorkFile(fcString(written.c_str()), "w", true, true);
        registerCleanable(writer);
        delete writer;  // not removed at destruction either
        exit(0);
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(fileExists(written));
}
