// The actions the executor threads are carrying out, for the ending of a
// run.
//
// An ending (an interrupt, a termination or hang-up signal, any fatal
// ending, a helper whose master has gone) must not cut an action short: a
// file deleted without its DELETED line, a file left under its private
// name, a migration the library changed but had not yet journaled. So an
// ending first stops the hand-out of chosen records and gives every action
// in flight (check, act, print its line) kActionGraceSeconds to finish;
// then it names each action still in flight, with the private name of a
// file that a deletion had set aside, and keeps those actions from going
// on while the process ends. The only files the ending touches are the
// private directories the executors keep for their deletions: each one
// empty is removed, and one that cannot be is named.
//
// Every executor thread keeps one ActionSlot for its life; the calls below
// act on the calling thread's slot and do nothing on a thread without one.
#pragma once

#include <pthread.h>

// Seconds an ending waits for the actions in flight: shorter than the
// 5 seconds an ending gives the commands it started, so that helpers sent
// SIGTERM name their own actions in time.
constexpr int kActionGraceSeconds = 3;

class ActionSlot {
  public:
    // Registers the slot for the calling thread.
    ActionSlot();
    // Takes it off again.
    ~ActionSlot();
    ActionSlot(const ActionSlot&) = delete;
    ActionSlot& operator=(const ActionSlot&) = delete;

    // Room for a private name (".policyrun.del." and two numbers), a slash
    // and a file name.
    static constexpr int kAsideMax = 64 + 1 + 255 + 1;

  private:
    friend struct ActionRegistry;
    ActionSlot* next_ = nullptr;
    ActionSlot* prev_ = nullptr;
    int action_ = 0;              // the record's action while in flight, else 0
    const char* path_ = nullptr;  // the file's full path while in flight
    char aside_[kAsideMax] = {};  // the file's private name, "" for none
    // The private directory the thread keeps across deletions (see
    // FileActor), privDir_ -1 for none; under keptLock_ (an ending takes
    // it after the registry's and holds both), so that a thread leaving a
    // directory does not wait for the others.
    pthread_mutex_t keptLock_ = PTHREAD_MUTEX_INITIALIZER;
    int keptDir_ = -1;
    int privDir_ = -1;
    const char* privName_ = nullptr;
    const char* privShown_ = nullptr;
};

// Before the calling executor thread acts on a record: action (3 MIGRATE,
// 4 DELETE) and the file's full path (not copied: it must stay valid until
// actionEnds). False once the run is ending: the record is not acted on.
bool actionBegins(int action, const char* path);
// The action is over (its line printed).
void actionEnds();
// A deletion has set its file aside under the private name aside in the
// file's directory; null once the file is no longer under it.
void actionSetAside(const char* aside);

// The calling executor thread keeps the private directory name of dirfd,
// held open in privfd (shown: its path; neither string is copied, both must
// stay valid until the thread leaves it), across its deletions; privfd -1:
// it keeps none any more.
void actionKeepsPrivateDir(int dirfd, int privfd, const char* name, const char* shown);
// The calling thread leaves its private directory: it is removed
// (removePrivateDir) under the registry's lock, so that an ending removes
// it or this call does, never both; on a thread without a slot, at once.
void actionLeavesPrivateDir(int dirfd, int privfd, const char* name, const char* shown);

// True once the run is ending: no chosen record is handed out any more.
bool actionsStopped();

// True while some executor thread acts on a record.
bool actionsInFlight();

// The ending side. Stops the hand-out of records and waits until no
// action is in flight or kActionGraceSeconds have passed since the first
// call; true when none is left. The calling thread's own action, if any,
// counts as over (an executor that ends the run has acted).
bool stopActions();

// After stopActions: prints on standard error one line for each action
// still in flight ("Error migrating %s: the migration had not finished
// when the run ended; it may still have been carried out\n", the same
// for a deletion, or, for a file set aside, "Error deleting %1$s: the run
// ended while the file was set aside; it may be left as %2$s\n") and
// keeps every action from going on: the calling thread holds the registry
// until the process ends. It also removes the private directory each
// executor thread keeps, unless the thread's file is set aside in it
// (named above), and names those it cannot remove. An action's step already under way when it is
// named (the library's request, an unlink) may still complete, and its
// line may still be printed: the name says only that it had not finished.
void nameActionsLeft();
