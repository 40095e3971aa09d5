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
// on while the process ends. The ending itself touches no file: a file
// system that stopped answering would hold it too.
//
// Every executor thread keeps one ActionSlot for its life; the calls below
// act on the calling thread's slot and do nothing on a thread without one.
#pragma once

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
// still in flight ("Error migrating %s: the run ended before the migration
// finished\n", "Error deleting %s: the run ended before the deletion
// finished\n", or, for a file set aside, "Error deleting %1$s: the run
// ended while the file was set aside; it may be left as %2$s\n") and
// keeps every action from going on: the calling thread holds the registry
// until the process ends.
void nameActionsLeft();
