#include "policyrun/PDRWriterXHelper.h"

#include "policyrun/FormatReplicate.h"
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
        if (r.action == PDR_MIGRATE) {
            fprintf(out_, nlsGetMsg(27, 117, "WEIGHT(%2$f) MIGRATE %1$s"), path, r.weight);
            if (r.toPool[0] != '\0') {
                fputs(" TO POOL ", out_);
                fputs(r.toPool, out_);
            }
            if (r.dataCode >= 1 || r.metaCode > 0) {
                char rep[40];
                int d = r.dataCode >= 1 ? (r.dataCode & 3) : 0;
                int m = r.metaCode > 0 ? (r.metaCode & 3) : 0;
                formatReplicate(rep, sizeof rep, " REPLICATE", d, m, 0);
                fputs(rep, out_);
            }
            fputc('\n', out_);
        } else if (r.action == PDR_DELETE) {
            fprintf(out_, nlsGetMsg(27, 112, "WEIGHT(%2$f) DELETE %1$s\n"), path, r.weight);
        } else {
            fprintf(out_, nlsGetMsg(27, 172, "WEIGHT(%2$f) UNKNOWN %1$s\n"), path, r.weight);
        }
    }
    countWritten();
    return 0;
}
