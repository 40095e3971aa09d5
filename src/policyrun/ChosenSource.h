// ChosenSource: hands out the records of the chosen list, each once, to
// every consumer that asks (local executors, the master's serving threads,
// a helper's executors). Its status goes from 0 (handing out records) to a
// fixed non-zero code: 42 at the end of the list, or the read error.
#pragma once

#include "policyrun/MutexThing.h"

class PDRReader;
class ChosenSource;
struct ChosenRecord;
int nextChosenRecord(ChosenSource* source, ChosenRecord& out);

class ChosenSource : public CondyThing {
  public:
    explicit ChosenSource(PDRReader* reader) : reader_(reader) {}

    // The status, read under the source's lock.
    int getStatus() {
        lock();
        int s = status_;
        unlock();
        return s;
    }
    PDRReader* reader() const { return reader_; }

  protected:
    friend int nextChosenRecord(ChosenSource* source, ChosenRecord& out);
    PDRReader* reader_;  // not owned
    int status_ = 0;
};
