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
                                     : actor_.remove(target, path, true);
    actionEnds();
    if (rc == kDeleteNoRoomYet) {
        deferred_.push_back(Deferred{target, target.dirPath, target.name, path});
        return PDR_DEFERRED;
    }
    return rc != 0 ? chk_fatal_read(rc) : 0;
}

int PDRWriterExec::retryDeferred() {
    if (retried_ == deferred_.size()) return PDR_END;
    Deferred& d = deferred_[retried_++];
    d.pdr.dirPath = d.dirPath.c_str();
    d.pdr.name = d.name.c_str();
    d.pdr.fromPool = "";
    d.pdr.toPool = "";
    // An ending run tries nothing again.
    if (!actionBegins(d.pdr.action, d.path.c_str())) return ECANCELED;
    int rc = actor_.remove(d.pdr, d.path.c_str());
    actionEnds();
    return rc != 0 ? chk_fatal_read(rc) : 0;
}
