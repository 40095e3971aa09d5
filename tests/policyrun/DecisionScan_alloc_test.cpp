// Reading a weighted list in tie order allocates nothing per record once
// the reader's buffers have grown to the longest run and texts met: runs of
// one name and runs of a file's several names, with directory paths in the
// records and from a name reader.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "allocationCounter.h"
#include "policyrun/DecisionScan.h"
#include "policyrun/PDRMemory.h"

namespace {

// Gives every directory the path "d" followed by its inode number from a
// cache filled beforehand, as the in-memory name reader hands out the path
// of a directory it has looked up before.
class NumberedDirectories : public Inode2DirPathname {
  public:
    explicit NumberedDirectories(uint32_t count) {
        for (uint32_t i = 0; i < count; i++) {
            char text[16];
            snprintf(text, sizeof text, "d%u", i);
            paths_.emplace_back(text);
        }
    }
    fcRC dirPath(uint32_t inode, uint32_t, fcString& path) override {
        path = paths_.at(inode);
        return 0;
    }

  private:
    std::vector<fcString> paths_;
};

TEST(DecisionScanAllocation, TieOrderReadsWithoutAllocating) {
    for (bool withDirPath : {true, false}) {
        SCOPED_TRACE(withDirPath ? "directory paths in the records" : "from the name reader");
        // The first half grows the buffers; the second half, records of the
        // same shapes, is counted.
        PDRList list;
        uint32_t inode = 1;
        for (int half = 0; half < 2; half++) {
            for (int run = 0; run < 50; run++, inode++) {
                const int links = run % 5 == 0 ? 7 : 1;
                for (int j = 0; j < links; j++) {
                    PDR r;
                    r.weight = 100 - half;
                    r.inode = inode;
                    r.dirInode = static_cast<uint32_t>(1000 - j * 37);
                    std::string dir = "dir" + std::string(static_cast<size_t>(j % 4 + 1), 'x');
                    std::string name = "name" + std::to_string(links - j);
                    r.dirPath = withDirPath ? dir.c_str() : nullptr;
                    r.name = name.c_str();
                    r.fromPool = "system";
                    list.append(r, withDirPath);
                }
            }
        }
        const size_t counted = list.size() / 2;
        NumberedDirectories directories(1001);
        PDRReaderVM vm(&list);
        PDRTieOrderReader ordered(&vm, "/fs/start", &directories);
        tarqTest::countFoundationAllocations(true);
        tarqTest::resetAllocationCount();
        PDR r;
        size_t read = 0;
        int rc;
        while ((rc = ordered.read(r)) == 0) {
            // One record ahead is held: counting starts with the read that
            // takes in the second half's second record.
            if (++read == list.size() - counted) tarqTest::startAllocationCounting();
        }
        tarqTest::stopAllocationCounting();
        tarqTest::countFoundationAllocations(false);
        EXPECT_EQ(rc, PDR_END);
        EXPECT_EQ(read, list.size());
        EXPECT_EQ(tarqTest::allocationCount(), 0);
    }
}

}  // namespace
