// Migrating and deleting one chosen file.
//
// A chosen record names its file by directory path and name, and the tree
// may have changed since the scan. The file is therefore reached from the
// file system's path one directory at a time without following symbolic
// links, held open (O_PATH) and acted on only when it is still the scanned
// file: same inode number, same generation. A file gone from its name, or
// another file under it, counts as vanished (ENOENT); a file whose file
// system gives it no generation cannot be told from a newer file under a
// reused inode number and is refused (ENODATA). Safe to use from many
// threads, one FileActor per thread.
//
// A migration opens the file by name after the check and acts through that
// descriptor only when it is the file held open (device and inode; held,
// the inode number cannot pass to another file meanwhile).
//
// A deletion sets the entry aside first: it renames the entry, replacing
// nothing, into a private directory (mode 0700, of the process's user,
// empty when opened) in the file's directory under a private name
// (kDeleteAsidePrefix, the process id and a count), checks it there and
// unlinks it through that directory's descriptor. The actor makes the
// private directory at its first deletion in a directory and keeps it,
// held open, while its deletions stay in that directory; it removes it,
// empty again, when it deletes in another directory and when it ends. A
// file swapped in under the old name meanwhile is never the one deleted,
// and no other user can put a file under the name the unlink uses. A file
// that is not the scanned one goes back under its name. Where no directory
// can be made for lack of room (a full file system), or none that is
// private, the entry is renamed to the private name itself in its own
// directory, checked there and unlinked by that name.
#pragma once

#include <limits.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>

#include "policyrun/PDR.h"
#include "tarq.h"

struct tarq_fssnap_handle;
struct tarq_iscan;

// The private name a file is deleted under: this prefix, the process id, a
// dot and a count (".policyrun.del.4242.3"), the name of the private
// directory that holds the file under its own name (or, on a full file
// system, of the file itself). A name of this form left in a directory is
// a file a run set aside and could not delete or put back (or an empty
// private directory a killed run left).
// The count is the actor's own, small and unique within the process (an
// actor sets one file aside at a time); a name already taken, left by an
// earlier run of the same process id, is passed over for a new count, at
// most kDeleteAsideTries times.
constexpr const char* kDeleteAsidePrefix = ".policyrun.del.";
constexpr int kDeleteAsideTries = 8;

// What remove gives, when asked to put it off, for a file it could not set
// aside for lack of room (ENOSPC, EDQUOT): nothing printed, the file as it
// was. The deletion is to be tried again in full once others have freed
// room.
constexpr int kDeleteNoRoomYet = -3;

// Removes the private directory `name` of dirfd, held open in privfd, when
// its name still leads to it (rmdir removes nothing but an empty
// directory); names it on standard error when it cannot be removed (shown:
// its path). Closes nothing. Used by the actor as it leaves a directory and
// by an ending for the directories the actors keep.
void removePrivateDir(int dirfd, const char* name, int privfd, const char* shown);
// Whether the private directory `name` of dirfd, held open in privfd, was
// moved from that name: true with where it is now in where ("?" when that
// is not known); false while the name leads to it and once it is removed.
bool privateDirMoved(int dirfd, const char* name, int privfd, char* where, size_t size);

// The request buffer of a migration: header and up to three hints.
constexpr size_t kFcntlRequestBytes = 368;
// The longest storage-pool name the request carries.
constexpr size_t kFcntlMaxPoolName = 255;

// Replica count of a replication code above 0: itself below 4, else its
// two low bits (5 gives 1, 6 gives 2); 0 for a code of 0 or below.
int replicaCount(int code);

// The change text of a migration: " TO POOL " and the pool when the pool
// is not empty, then " REPLICATE(d,m)" with the replica counts when a
// replication code is above 0. Cut to the buffer; the length written.
int formatChange(char* buf, size_t size, const char* toPool, int dataCode, int metaCode);
// Room for the longest change text and a terminating NUL.
constexpr size_t kChangeTextMax = 16 + kFcntlMaxPoolName + 40 + 1;

// Fills buf (kFcntlRequestBytes, zeroed here) with the request for a move
// to toPool (none when empty), the replication codes and the restripe
// flag. Returns the total length, or -1 when the pool name is too long.
int buildFcntlRequest(char* buf, const char* toPool, int dataCode, int metaCode, bool restripe);

// The text of a hint's failure reason (catalogue set 27); the characters
// written, at most size; 0 when size is too small for any text.
int fcntlErrReasonMsg(char* buf, size_t size, const char* poolName, int reason, int value1,
                      int value2);

// One inode lookup on the file system of fsPath before several executor
// threads start looking files up: a library that learns a tree's inodes on
// first use then does so once, on this thread.
void primeInodeLookup(const char* fsPath);

class FileActor {
  public:
    // fsPath: the file system's path that every directory path lies under
    // (not owned). scanDirs: the directories the actor's inode scan (of
    // the generations) keeps open.
    // An actor holds at most kActorDescriptors descriptors besides them.
    static constexpr int kActorDescriptors = 8;
    explicit FileActor(const char* fsPath, unsigned scanDirs = TARQ_ISCAN_DIRS_MAX);
    ~FileActor();
    FileActor(const FileActor&) = delete;
    FileActor& operator=(const FileActor&) = delete;

    // Moves the record's file to its TO pool and/or changes its replication
    // with one tarq_fcntl request (none with -d 0x200). path names the file
    // in messages. 0 or the error number, after the messages.
    int migrate(const PDR& r, const char* path, bool restripe);
    // Unlinks the record's file. 0 or the error number, after the message;
    // with mayPutOff, kDeleteNoRoomYet when there was no room to set the
    // file aside.
    int remove(const PDR& r, const char* path, bool mayPutOff = false);
    // Removes the private directory kept for the directory of the last
    // deletion, as a deletion in another directory and the end of the
    // actor do.
    void leaveDirectory();

  private:
    // Opens the record's directory into *dirfd and checks that the entry
    // is still the scanned file: 0, ENOENT (vanished), a code of its own
    // for another file under the name or a file without generation, EINVAL
    // (a name or directory path that cannot lie under the file system's
    // path), or another error number. *st: the entry's status; *pinned:
    // the checked file held open (O_PATH), to be closed.
    int reach(const PDR& r, int* dirfd, struct stat* st, int* pinned);
    int openDir(const char* dirPath, int* dirfd);
    // Whether entry `name` of dirfd (the directory reach opened) is the
    // record's file, held open in *pinned when it is; results as reach's.
    int isScanned(int dirfd, const char* name, const PDR& r, struct stat* st, int* pinned);
    // The generation of `inode`, named by entry `name` of the directory
    // reach opened: 0, ENOENT when the library knows no such inode, the
    // code of a file without generation, or another error number.
    int generationOf(uint32_t inode, const char* name, uint32_t* generation);
    int lookupGeneration(uint32_t inode, uint32_t* generation);
    // Lets the library learn where entry `name` of that directory is now.
    bool relearn(const char* name);
    // Sets the checked entry (status `checked`, held open in pinned) aside,
    // checks it there and unlinks it. *dirfd: the file's directory (-1
    // once the kept private directory took it over). *reported: the
    // failure's message is printed.
    int removeAside(int* dirfd, const PDR& r, const struct stat& checked, int pinned,
                    const char* path, bool mayPutOff, bool* reported);
    // The private name of this actor's count, into buf (kAsideNameMax).
    static constexpr size_t kAsideNameMax = 64;
    void privateName(char* buf) const;
    // Makes a private directory in *dirfd (status dirSt) under a private
    // name and keeps it (kept_, which takes *dirfd over): 0, the code of
    // a directory where none is private, the code of one removed at once
    // every time, or the error number (EEXIST when every name tried was
    // taken; the last one into priv). path: the file's path, for messages.
    int makePrivateDir(int* dirfd, const struct stat& dirSt, const char* path, char* priv);
    // Makes the directory just made under priv in dirfd private and opens
    // it into *privfd: 0, kTaken or kOtherOwner for a directory that is
    // not the one made, kGone for none left under the name, or the error
    // number.
    int openPrivateDir(int dirfd, const char* priv, const char* shown, const char* path,
                       int* privfd);
    // Closes the kept private directory without removing it (it holds a
    // file named in a message).
    void forgetDirectory();
    // Whether every private directory made in the directory of status st
    // was given another owner.
    bool noPrivateDirIn(const struct stat& st) const;
    // Renames entry `name` of dirfd to a private name in dirfd, written
    // into aside: 0 or the error number (EEXIST when every name tried was
    // taken).
    int setAsideInPlace(int dirfd, const char* name, char* aside);
    // Reports a deletion given up because every private directory made
    // for it was removed at once (asidePath: the last one): ENOENT.
    static int removedEachTime(const char* path, const char* asidePath, bool* reported);
    // Reports a set-aside that failed with err (asidePath: the last private
    // name tried): err, or kDeleteNoRoomYet when mayPutOff and there was no
    // room.
    static int setAsideFailed(int err, const char* path, const char* asidePath, bool mayPutOff,
                              bool* reported);
    // Unlinks entry asideName of asideDir, the file set aside, when it is
    // the checked file; else puts it back under its name in dirfd. priv:
    // the name of the private directory asideDir in dirfd, null when
    // asideDir is dirfd.
    int deleteAside(int dirfd, int asideDir, const char* priv, const char* asideName, const PDR& r,
                    const struct stat& checked, int pinned, const char* path, bool* reported);
    // Prints why the file was not acted on (unless it merely vanished and
    // the verbosity is below 2); the error number for the caller.
    int failed(int rc, const char* path, bool deleting);
    // Whether entry `name` of dirfd (dirfd itself with "": status `named`)
    // is the file held open in `held` (status `heldSt`).
    bool isHeldFile(int held, const struct stat& heldSt, int dirfd, const char* name,
                    const struct stat& named);

    const char* fsPath_;
    int root_ = -1;  // fsPath_ opened, from the first action on
    // The directory reach opened, below fsPath_ ("" when it is fsPath_;
    // dirRelFits_ false when it did not fit).
    char dirRel_[kPDRMaxDirPath + 1];
    bool dirRelFits_ = false;
    tarq_fssnap_handle* handle_ = nullptr;
    tarq_iscan* scan_ = nullptr;
    unsigned scanDirs_;
    // The count of this actor's private name.
    unsigned asideCount_;
    // Whether the file system is a user-space one (-1: not yet known).
    int userSpace_ = -1;
    // What the process knows of itself, asked once.
    uid_t euid_;
    long pid_;
    // The private directory kept while the deletions stay in one directory.
    struct Kept {
        int dir = -1;   // the directory it lies in
        int priv = -1;  // itself, -1 for none
        dev_t dev = 0;  // the directory's identity
        ino_t ino = 0;
        char name[kAsideNameMax] = {};
        char shown[PATH_MAX + kPDRMaxDirPath + kAsideNameMax + 2] = {};  // its path
    } kept_;
    // The last directories where every private directory made was given
    // another owner (a file system that maps this user to another).
    struct DirId {
        dev_t dev = 0;
        ino_t ino = 0;
    };
    static constexpr int kNoPrivateDirsKept = 16;
    DirId noPrivateDirs_[kNoPrivateDirsKept];
    int noPrivateDirsNext_ = 0;
};
