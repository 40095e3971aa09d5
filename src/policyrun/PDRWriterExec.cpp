#include "policyrun/PDRWriterExec.h"

#include <cerrno>

#include "policyrun/ActionsInFlight.h"
#include "policyrun/Fatal.h"

int PDRWriterExec::write(const PDR& r) {
    if (r.action != PDR_MIGRATE && r.action != PDR_DELETE) return 0;
    const char* path = pathOf(r.dirInode, r.dirGeneration, r.dirPath, r.name);
    // The directory as the record names it, or as the name reader found it.
    PDR target = r;
    // A text record of the starting directory carries neither a path nor a
    // directory inode.
    if (r.dirPath == nullptr || r.dirPath[0] == '\0')
        target.dirPath = (names_ != nullptr && r.dirInode != 0) ? dir_.text() : "";
    countWritten();
    // An ending run starts no action; one in flight is waited for.
    if (!actionBegins(r.action, path)) return ECANCELED;
    int rc = r.action == PDR_MIGRATE ? actor_.migrate(target, path, restripe_)
                                     : actor_.remove(target, path);
    actionEnds();
    return rc != 0 ? chk_fatal(rc) : 0;
}
