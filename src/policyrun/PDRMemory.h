// The in-memory decision lists of -d 0x8 (and of the tests): records in a
// vector, their texts in an arena of large blocks that the list owns, so
// appending a record costs no allocation of its own and sorting moves only
// the fixed-size records.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "policyrun/MutexThing.h"
#include "policyrun/PDRWriter.h"

class PDRList {
  public:
    PDRList() = default;
    PDRList(const PDRList&) = delete;
    PDRList& operator=(const PDRList&) = delete;

    // Appends a copy of r with its texts; the directory path only with
    // keepDirPath (else the record has none).
    void append(const PDR& r, bool keepDirPath);
    size_t size() const { return records_.size(); }
    const PDR& operator[](size_t i) const { return records_[i]; }
    // Orders the list as the sort orders a weighted list: descending
    // weight, equal weights by ascending inode (stable).
    void sortByWeight();
    void clear();

  private:
    const char* copyText(const char* s);

    std::vector<PDR> records_;
    std::vector<std::unique_ptr<char[]>> blocks_;
    char* free_ = nullptr;
    size_t room_ = 0;
};

class PDRWriterVM : public PDRWriter {
  public:
    // keepDirPath: the run has no name reader to give a record's directory
    // later (one-pass), so the record keeps the path it was written with.
    PDRWriterVM(PDRList* list, bool keepDirPath);

    // Appends the record (under the writer's lock when the thread count is
    // above 1); PDR_SKIPPED for a record whose texts a text record could
    // not carry either (reported, not appended), else 0.
    int write(const PDR& r) override;
    int close() override { return 0; }
    const char* className() const override { return "PDRWriterVM"; }

  private:
    PDRList* list_;
    bool keepDirPath_;
    MutexThing mutex_;
};

class PDRReaderVM : public PDRReader {
  public:
    explicit PDRReaderVM(const PDRList* list) : list_(list) {}

    // The record under the cursor (directory path as stored: none unless
    // the writer kept it), or PDR_END.
    int read(PDR& r) override;
    void rewind() { cursor_ = 0; }
    const char* className() const override { return "PDRReaderVM"; }

  private:
    const PDRList* list_;
    size_t cursor_ = 0;
};
