#include "policyrun/ActionsInFlight.h"

#include <pthread.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "policyrun/FileActions.h"
#include "policyrun/MutexThing.h"
#include "policyrun/PDR.h"
#include "runtime/nls.h"

// The slots of the executor threads and the ending's state. One static
// mutex (nothing to initialise, so an ending at any moment can take it)
// guards the list and every slot's fields.
struct ActionRegistry {
    static pthread_mutex_t mutex;
    static ActionSlot* head;
    static std::atomic<bool> stopped;
    static bool deadlineSet;  // under the mutex
    static timespec deadline;
    static thread_local ActionSlot* current;

    static void lock() { reportLockError(pthread_mutex_lock(&mutex)); }
    static void unlock() { reportUnlockError(pthread_mutex_unlock(&mutex)); }
    static void clear(ActionSlot* s) {
        s->action_ = 0;
        s->path_ = nullptr;
        s->aside_[0] = '\0';
    }
    static int inFlight() {
        int n = 0;
        for (ActionSlot* s = head; s != nullptr; s = s->next_)
            if (s->action_ != 0) n++;
        return n;
    }
    static void name(const ActionSlot* s);
    static bool begin(int action, const char* path);
    static void setAside(const char* aside);
    static void keep(int dirfd, int privfd, const char* name, const char* shown);
    static void leave(int dirfd, int privfd, const char* name, const char* shown);
    static void nameLeft();
};

pthread_mutex_t ActionRegistry::mutex = PTHREAD_MUTEX_INITIALIZER;
ActionSlot* ActionRegistry::head = nullptr;
std::atomic<bool> ActionRegistry::stopped{false};
bool ActionRegistry::deadlineSet = false;
timespec ActionRegistry::deadline{};
thread_local ActionSlot* ActionRegistry::current = nullptr;

namespace {
bool passed(const timespec& t) {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec > t.tv_sec || (now.tv_sec == t.tv_sec && now.tv_nsec >= t.tv_nsec);
}
}  // namespace

ActionSlot::ActionSlot() {
    ActionRegistry::lock();
    next_ = ActionRegistry::head;
    if (next_ != nullptr) next_->prev_ = this;
    ActionRegistry::head = this;
    ActionRegistry::unlock();
    ActionRegistry::current = this;
}

ActionSlot::~ActionSlot() {
    ActionRegistry::current = nullptr;
    ActionRegistry::lock();
    if (prev_ != nullptr)
        prev_->next_ = next_;
    else
        ActionRegistry::head = next_;
    if (next_ != nullptr) next_->prev_ = prev_;
    ActionRegistry::unlock();
}

bool actionBegins(int action, const char* path) { return ActionRegistry::begin(action, path); }

bool ActionRegistry::begin(int action, const char* path) {
    ActionSlot* s = ActionRegistry::current;
    if (s == nullptr) return !actionsStopped();
    ActionRegistry::lock();
    // Checked under the lock: an ending that has counted the actions in
    // flight sees this one, or this one sees the ending.
    bool go = !actionsStopped();
    if (go) {
        ActionRegistry::clear(s);
        s->action_ = action != 0 ? action : -1;
        s->path_ = path;
    }
    ActionRegistry::unlock();
    return go;
}

void actionEnds() {
    ActionSlot* s = ActionRegistry::current;
    if (s == nullptr) return;
    ActionRegistry::lock();
    ActionRegistry::clear(s);
    ActionRegistry::unlock();
}

void actionSetAside(const char* aside) { ActionRegistry::setAside(aside); }

void ActionRegistry::setAside(const char* aside) {
    ActionSlot* s = ActionRegistry::current;
    if (s == nullptr) return;
    ActionRegistry::lock();
    if (aside == nullptr) {
        s->aside_[0] = '\0';
    } else {
        snprintf(s->aside_, sizeof s->aside_, "%s", aside);
    }
    ActionRegistry::unlock();
}

void actionKeepsPrivateDir(int dirfd, int privfd, const char* name, const char* shown) {
    ActionRegistry::keep(dirfd, privfd, name, shown);
}

void actionLeavesPrivateDir(int dirfd, int privfd, const char* name, const char* shown) {
    ActionRegistry::leave(dirfd, privfd, name, shown);
}

void ActionRegistry::keep(int dirfd, int privfd, const char* name, const char* shown) {
    ActionSlot* s = ActionRegistry::current;
    if (s == nullptr) return;
    reportLockError(pthread_mutex_lock(&s->keptLock_));
    s->keptDir_ = dirfd;
    s->privDir_ = privfd;
    s->privName_ = name;
    s->privShown_ = shown;
    reportUnlockError(pthread_mutex_unlock(&s->keptLock_));
}

void ActionRegistry::leave(int dirfd, int privfd, const char* name, const char* shown) {
    ActionSlot* s = ActionRegistry::current;
    if (s == nullptr) {
        removePrivateDir(dirfd, name, privfd, shown);
        return;
    }
    // An ending holds the lock until the process ends, once it has
    // removed the directory itself.
    reportLockError(pthread_mutex_lock(&s->keptLock_));
    if (s->privDir_ >= 0) removePrivateDir(dirfd, name, privfd, shown);
    s->privDir_ = -1;
    reportUnlockError(pthread_mutex_unlock(&s->keptLock_));
}

bool actionsStopped() { return ActionRegistry::stopped.load(); }

bool actionsInFlight() {
    ActionRegistry::lock();
    int n = ActionRegistry::inFlight();
    ActionRegistry::unlock();
    return n != 0;
}

bool stopActions() {
    ActionRegistry::stopped.store(true);
    ActionRegistry::lock();
    if (ActionSlot* own = ActionRegistry::current) ActionRegistry::clear(own);
    if (!ActionRegistry::deadlineSet) {
        clock_gettime(CLOCK_MONOTONIC, &ActionRegistry::deadline);
        ActionRegistry::deadline.tv_sec += kActionGraceSeconds;
        ActionRegistry::deadlineSet = true;
    }
    timespec deadline = ActionRegistry::deadline;
    ActionRegistry::unlock();
    for (;;) {
        ActionRegistry::lock();
        int n = ActionRegistry::inFlight();
        ActionRegistry::unlock();
        if (n == 0) return true;
        if (passed(deadline)) return false;
        timespec pause = {0, 10 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
}

void ActionRegistry::name(const ActionSlot* s) {
    const char* path = s->path_ != nullptr ? s->path_ : "";
    if (s->aside_[0] != '\0') {
        // The private name lies in the file's own directory, in the private
        // directory the thread keeps there unless that was moved.
        const char* slash = std::strrchr(path, '/');
        int dirLen = slash != nullptr ? static_cast<int>(slash - path) + 1 : 0;
        char aside[4096 + kPDRMaxDirPath + kPDRMaxName + ActionSlot::kAsideMax + 3];
        snprintf(aside, sizeof aside, "%.*s%s", dirLen, path, s->aside_);
        size_t privLen = s->privName_ != nullptr ? std::strlen(s->privName_) : 0;
        char where[4096];
        if (s->privDir_ >= 0 && privLen > 0 &&
            std::strncmp(s->aside_, s->privName_, privLen) == 0 && s->aside_[privLen] == '/' &&
            privateDirMoved(s->keptDir_, s->privName_, s->privDir_, where, sizeof where))
            snprintf(aside, sizeof aside, "%s%s", where, s->aside_ + privLen);
        fprintf(stderr,
                nlsGetMsg(27, 287,
                          "Error deleting %1$s: the run ended while the file was set aside; it "
                          "may be left as %2$s\n"),
                path, aside);
    } else if (s->action_ == PDR_DELETE) {
        fprintf(stderr,
                nlsGetMsg(27, 286,
                          "Error deleting %s: the deletion had not finished when the run ended; it "
                          "may still have been carried out\n"),
                path);
    } else {
        fprintf(
            stderr,
            nlsGetMsg(27, 285,
                      "Error migrating %s: the migration had not finished when the run ended; it "
                      "may still have been carried out\n"),
            path);
    }
}

void nameActionsLeft() { ActionRegistry::nameLeft(); }

void ActionRegistry::nameLeft() {
    // Held until the process ends: an action that comes back now goes no
    // further than its next step here.
    ActionRegistry::lock();
    for (ActionSlot* s = ActionRegistry::head; s != nullptr; s = s->next_) {
        reportLockError(pthread_mutex_lock(&s->keptLock_));  // held too
        if (s->action_ != 0) ActionRegistry::name(s);
    }
    // The private directories kept, empty but for one that holds a file
    // named above.
    for (ActionSlot* s = ActionRegistry::head; s != nullptr; s = s->next_)
        if (s->privDir_ >= 0 && !(s->action_ != 0 && s->aside_[0] != '\0'))
            removePrivateDir(s->keptDir_, s->privName_, s->privDir_, s->privShown_);
}
