// Fuzz target: prepares arbitrary bytes as a statement and as a search
// condition, once through the engine's parse-tree builder and once through
// the recording builder (which builds every construct, so every action
// runs). Checks what callers rely on: the result is 0 or -1; a failure
// leaves a negative code whose error span lies inside the text (at most at
// its end) and no plan; an accepted text leaves no error. Everything the
// parse made is freed by the statement (the sanitizer reports leaks).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "recordBuilder.h"
#include "sql/sqlQueryRep.h"
#include "sql/sqlStatusArea.h"
#include "testdb.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

void checkResult(int32_t rc, const sqlStatusArea& area, sqlQueryRep* q, int32_t length) {
    check(rc == 0 || rc == -1);
    if (rc == 0) {
        check(area.code() >= 0);
        return;
    }
    check(area.code() < 0);
    check(area.errorOffset() >= 0 && area.errorLength() >= 0);
    check(area.errorOffset() + area.errorLength() <= length);
    check(q->rootIterator() == nullptr);
}

void prepareBoth(testDatabase& db, const char* text, int32_t length) {
    sqlStatusArea area;
    sqlQueryRep* q = sqlQueryRep::create(&db, &area);
    checkResult(q->prepare("S", text, length, 0), area, q, length);
    checkResult(q->prepareCondition("S", "T", text, length, 0), area, q, length);
    sqlQueryRep::destroy(q);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static testDatabase* db = [] {
        auto* d = new testDatabase();
        d->addEnumType("COLOR", {"RED", "GREEN"});
        return d;
    }();
    const char* text = reinterpret_cast<const char*>(data);
    const auto length = static_cast<int32_t>(size);
    prepareBoth(*db, text, length);
    {
        recordSteps steps;
        recordRender = false;
        prepareBoth(*db, text, length);
    }
    return 0;
}
