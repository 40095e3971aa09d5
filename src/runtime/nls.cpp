// Message catalogue access and the error-number helpers.
#include "runtime/nls.h"

#include <langinfo.h>
#include <locale.h>
#include <pthread.h>
#include <signal.h>

#include <cerrno>
#include <cstdio>

#include "runtime/errnomap.h"
#include "runtime/fmtcheck.h"

nl_catd nlsCatalog = reinterpret_cast<nl_catd>(-1);

namespace {
const nl_catd kNoCatalog = reinterpret_cast<nl_catd>(-1);
}

void nlsInit() {
    setlocale(LC_ALL, "");
    if (nlsCatalog != kNoCatalog) catclose(nlsCatalog);
    nlsCatalog = catopen("trov.cat", 0);
    setvbuf(stdout, nullptr, _IOLBF, 0);
    setvbuf(stderr, nullptr, _IOLBF, 0);
}

const char* nlsGetMsg(int set, int num, const char* defText) {
    int saved = getErrno();

    sigset_t block, old;
    sigemptyset(&block);
    sigaddset(&block, SIGUSR1);
    bool blocked = pthread_sigmask(SIG_BLOCK, &block, &old) == 0;

    const char* text = defText;
    nl_catd cat = nlsCatalog;
    if (cat != kNoCatalog && cat != nullptr) {
        // catgets takes a non-const default but never writes through it.
        text = catgets(cat, set, num, const_cast<char*>(defText));
        if (text == nullptr) text = defText;
    }

    if (blocked) pthread_sigmask(SIG_SETMASK, &old, nullptr);
    setErrno(saved);

    // A translated text reaches printf: take it only when it asks for the
    // same arguments as the built-in text.
    if (text != defText && defText != nullptr && !nlsFormatsMatch(defText, text)) return defText;
    return text;
}

const char* nlsLangInfo(int item) {
    const char* answer = nl_langinfo(static_cast<nl_item>(item));
    if (item == LINUX_YESSTR && (answer == nullptr || *answer == '\0')) return "yes";
    if (item == LINUX_NOSTR && (answer == nullptr || *answer == '\0')) return "no";
    return answer;
}

int nlsTerm() {
    if (nlsCatalog != kNoCatalog) catclose(nlsCatalog);
    nlsCatalog = kNoCatalog;
    return 0;
}

int getErrno() { return TARQErrno(errno); }

void setErrno(int code) { errno = TARQToSystemErrno(static_cast<Errno>(code)); }

int getSystemErrno() { return errno; }

int failureResult() { return -1; }
