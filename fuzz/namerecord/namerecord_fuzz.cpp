// Fuzz target: reads arbitrary bytes as an inode list of name records, with
// the work files' NUL terminator and with a newline, record by record until
// the end or a malformed record. Checks what the inode scan relies on: the
// result is 0, the end, or a step code 1 to 5; a record read back holds a
// name and a directory path within the limits; and a record written again
// from what was read reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzzInput.h"
#include "policyrun/NameRecord.h"

using fuzzsupport::check;

namespace {

void roundTrip(uint32_t inode, uint32_t generation, const fcString& name, const fcString& dir,
               char terminator) {
    size_t nameLen = static_cast<size_t>(name.length());
    size_t dirLen = static_cast<size_t>(dir.length());
    if (nameRecordFits(name.text(), nameLen, dir.text(), dirLen, terminator) != NameRecordFit::Ok)
        return;
    static char record[kNameRecordMaxBytes];
    size_t n = formatNameRecord(record, inode, generation, name.text(), nameLen, dir.text(), dirLen,
                                terminator);
    check(n <= kNameRecordMaxBytes && record[n - 1] == terminator);
    fuzzsupport::InputStream in(reinterpret_cast<const uint8_t*>(record), n);
    static char buf[kNameRecordMaxDirPath + 1];
    uint32_t i2 = 0, g2 = 0;
    fcString name2, dir2;
    check(parseNameRecord(in.get(), terminator, i2, g2, &name2, &dir2, buf) == 0);
    check(i2 == inode && g2 == generation);
    check(name2.length() == name.length() && memcmp(name2.text(), name.text(), nameLen) == 0);
    check(dir2.length() == dir.length() && memcmp(dir2.text(), dir.text(), dirLen) == 0);
    check(in.position() == static_cast<long>(n));
}

void readAll(const uint8_t* data, size_t size, char terminator) {
    fuzzsupport::InputStream in(data, size);
    static char buf[kNameRecordMaxDirPath + 1];
    for (;;) {
        uint32_t inode = 0, generation = 0;
        fcString name, dir;
        int rc = parseNameRecord(in.get(), terminator, inode, generation, &name, &dir, buf);
        if (rc == NAMELIST_END) return;
        if (rc != 0) {
            check(rc >= 1 && rc <= 5);
            return;
        }
        check(name.length() <= kNameRecordMaxName && dir.length() <= kNameRecordMaxDirPath);
        roundTrip(inode, generation, name, dir, terminator);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    readAll(data, size, '\0');
    readAll(data, size, '\n');
    return 0;
}
