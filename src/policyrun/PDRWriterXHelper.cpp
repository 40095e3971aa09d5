#include "policyrun/PDRWriterXHelper.h"

#include "policyrun/FileActions.h"
#include "policyrun/PrintText.h"
#include "policyrun/SharedSettings.h"
#include "runtime/nls.h"

const char* PDRWriterXHelper::pathOf(uint32_t dirInode, uint32_t dirGeneration, const char* dirPath,
                                     const char* name) {
    if ((dirPath == nullptr || dirPath[0] == '\0') && names_ != nullptr) {
        // A failed lookup leaves what it built.
        names_->dirPath(dirInode, dirGeneration, dir_);
        dirPath = dir_.text();
    }
    if (dirPath == nullptr) dirPath = "";
    if (dirPath[0] == '\0') {
        full_ = start_;
    } else if (dirPath[0] == '/') {
        full_ = dirPath;
    } else {
        full_ = start_;
        full_.append('/');
        full_.append(dirPath);
    }
    full_.append('/');
    full_.append(name);
    return full_.text();
}

int PDRWriterDisplay::write(const PDR& r) {
    if (prReport(REPORT_ACTIONS)) {
        const char* path = pathOf(r.dirInode, r.dirGeneration, r.dirPath, r.name);
        // Each line is written whole with one call: the executors display
        // their records at once.
        if (r.action == PDR_MIGRATE) {
            char tail[kChangeTextMax + 1];
            int n = formatChange(tail, sizeof tail - 1, r.toPool, r.dataCode, r.metaCode);
            tail[n] = '\n';
            tail[n + 1] = '\0';
            printLine(out_, nlsGetMsg(27, 117, "WEIGHT(%2$f) MIGRATE %1$s"), path, r.weight, tail);
        } else if (r.action == PDR_DELETE) {
            printLine(out_, nlsGetMsg(27, 112, "WEIGHT(%2$f) DELETE %1$s\n"), path, r.weight, "");
        } else {
            printLine(out_, nlsGetMsg(27, 172, "WEIGHT(%2$f) UNKNOWN %1$s\n"), path, r.weight, "");
        }
    }
    countWritten();
    return 0;
}
