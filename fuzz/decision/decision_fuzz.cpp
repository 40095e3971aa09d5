// Fuzz target: reads arbitrary bytes as decision records, in the work-file
// form (NUL terminator) and in the socket form a helper reads from its
// master (newline terminator), record by record until the end or a
// malformed record; each record read is then shown by the display writer
// (-I test) with its full path built. Checks what the executors rely on:
// the result is 0, the end, or a step code 10 to 90; the texts lie within
// their limits; a record written again from what was read reads back the
// same; the full path is the starting path, the directory and the name.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzzInput.h"
#include "policyrun/Inode2NameDB.h"
#include "policyrun/PDR.h"
#include "policyrun/PDRWriterXHelper.h"
#include "policyrun/SharedSettings.h"

using fuzzsupport::check;

namespace {

const char kStart[] = "/fs";

// Keys that no writer makes (those of a negative NaN or of -0) read as a
// NaN or a zero weight, whose key is then the canonical one: the weights
// compare as values.
bool sameWeight(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

void roundTrip(const PDR& r, char terminator) {
    if (!pdrFits(r) || pdrHoldsTerminator(r, terminator)) return;
    static char record[kPDRMaxRecordBytes];
    size_t n = formatPDR(record, r, terminator);
    check(n <= kPDRMaxRecordBytes && record[n - 1] == terminator);
    fuzzsupport::InputStream in(reinterpret_cast<const uint8_t*>(record), n);
    static PDRTextBuffers buf;
    PDR back;
    check(parsePDR(in.get(), terminator, back, buf) == 0);
    check(in.position() == static_cast<long>(n));
    check(back.inode == r.inode && back.generation == r.generation && back.action == r.action &&
          back.kb == r.kb && back.ruleIndex == r.ruleIndex && back.dataCode == r.dataCode &&
          back.metaCode == r.metaCode && sameWeight(back.weight, r.weight));
    check(strcmp(back.fromPool, r.fromPool) == 0 && strcmp(back.toPool, r.toPool) == 0 &&
          strcmp(back.name, r.name) == 0 && strcmp(back.dirPath, r.dirPath) == 0);
}

void showAndCheckPath(const PDR& r, FILE* sink) {
    static Inode2DirPathname noNames;
    PDRWriterDisplay display(kStart, &noNames, sink);
    check(display.write(r) == 0 && display.written() == 1);
    const char* full = display.pathOf(r.dirInode, r.dirGeneration, r.dirPath, r.name);
    std::string expected;
    if (r.dirPath[0] == '\0')
        expected = kStart;
    else if (r.dirPath[0] == '/')
        expected = r.dirPath;
    else
        expected = std::string(kStart) + "/" + r.dirPath;
    expected += "/";
    expected += r.name;
    check(expected == full);
}

void readAll(const uint8_t* data, size_t size, char terminator, FILE* sink) {
    fuzzsupport::InputStream in(data, size);
    static PDRTextBuffers buf;
    for (;;) {
        PDR r;
        int rc = parsePDR(in.get(), terminator, r, buf);
        if (rc == PDR_END) return;
        if (rc != 0) {
            check(rc % 10 == 0 && rc >= 10 && rc <= 90);
            return;
        }
        check(r.dirInode == 0 && r.dirGeneration == 0 && r.dirPath != nullptr);
        check(strlen(r.fromPool) <= kPDRMaxPool && strlen(r.toPool) <= kPDRMaxPool &&
              strlen(r.name) <= kPDRMaxName && strlen(r.dirPath) <= kPDRMaxDirPath);
        roundTrip(r, terminator);
        showAndCheckPath(r, sink);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FILE* sink = [] {
        prShared.reportFlags |= REPORT_ACTIONS;
        return fopen("/dev/null", "w");
    }();
    readAll(data, size, '\0', sink);
    readAll(data, size, '\n', sink);
    return 0;
}
