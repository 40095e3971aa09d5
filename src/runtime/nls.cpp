// Message catalogue access and the error-number helpers.
#include "runtime/nls.h"

#include <langinfo.h>
#include <locale.h>
#include <pthread.h>
#include <signal.h>
#include <sys/auxv.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "runtime/errnomap.h"
#include "runtime/fmtcheck.h"
#include "runtime/inheritedState.h"

nl_catd nlsCatalog = reinterpret_cast<nl_catd>(-1);

namespace {
const nl_catd kNoCatalog = reinterpret_cast<nl_catd>(-1);

// Texts already looked up. The catalogue does not change while it is open,
// so each message is read from it once; later lookups find it here without
// a system call. Slots are filled once (compare and swap) and emptied only
// by nlsInit and nlsTerm, which run before and after the threads.
struct CachedMsg {
    int set;
    int num;
    const char* catText;  // the catalogue's text, or null when it has none
    // The default text the choice was made against (a copy: callers may
    // pass a buffer that they fill anew), and whether the catalogue's text
    // was taken.
    std::unique_ptr<char[]> defText;
    bool useCatalogue;
};
constexpr size_t kCacheSlots = 4096;
std::atomic<const CachedMsg*> msgCache[kCacheSlots];

size_t slotOf(int set, int num) {
    uint32_t key = static_cast<uint32_t>(set) * 0x9E3779B1u ^ static_cast<uint32_t>(num);
    return (key * 0x85EBCA6Bu >> 20) % kCacheSlots;
}

void clearCache() {
    for (auto& slot : msgCache) delete slot.exchange(nullptr, std::memory_order_acq_rel);
}

// A translated text reaches printf: take it only when it asks for the same
// arguments as the built-in text.
const char* choose(const char* catText, const char* defText) {
    if (catText == nullptr || catText == defText) return defText;
    if (defText != nullptr && !nlsFormatsMatch(defText, catText)) return defText;
    return catText;
}

const CachedMsg* findCached(int set, int num) {
    for (size_t i = slotOf(set, num), n = 0; n < kCacheSlots; i = (i + 1) % kCacheSlots, ++n) {
        const CachedMsg* m = msgCache[i].load(std::memory_order_acquire);
        if (m == nullptr) return nullptr;
        if (m->set == set && m->num == num) return m;
    }
    return nullptr;
}

// Keeps m (unless another thread kept the same message first, or the
// table is full: then m is dropped).
void keep(CachedMsg* m) {
    for (size_t i = slotOf(m->set, m->num), n = 0; n < kCacheSlots;
         i = (i + 1) % kCacheSlots, ++n) {
        const CachedMsg* cur = nullptr;
        if (msgCache[i].compare_exchange_strong(cur, m, std::memory_order_acq_rel)) return;
        if (cur->set == m->set && cur->num == m->num) break;
    }
    delete m;
}

// Where the system keeps catalogues, searched after NLSPATH.
constexpr const char* kSystemCatalogues =
    "/usr/share/locale/%L/%N:/usr/share/locale/%L/LC_MESSAGES/%N:"
    "/usr/share/locale/%l/%N:/usr/share/locale/%l/LC_MESSAGES/%N";

// Expands one element [p, end) of a catalogue search path for the name and
// the locale name into out: %N the name, %L the locale, %l its language,
// %t its territory, %c its code set, %% a percent sign. An empty element is
// the name itself. False for an element with another conversion, which is
// skipped.
bool expandSearchElement(const char* p, const char* end, const char* name, const char* locale,
                         std::string& out) {
    out.clear();
    if (p == end) {
        out = name;
        return true;
    }
    while (p < end) {
        if (*p != '%') {
            out += *p++;
            continue;
        }
        if (++p == end) return false;
        const char* t = locale;
        switch (*p++) {
            case 'N':
                out += name;
                break;
            case 'L':
                out += locale;
                break;
            case 'l':
                do out += *t++;
                while (*t != '\0' && *t != '_' && *t != '.');
                break;
            case 't':
                t = strchr(locale, '_');
                if (t != nullptr)
                    for (++t; *t != '\0' && *t != '.'; ++t) out += *t;
                break;
            case 'c':
                t = strchr(locale, '.');
                if (t != nullptr) out += t + 1;
                break;
            case '%':
                out += '%';
                break;
            default:
                return false;
        }
    }
    return true;
}
}  // namespace

nl_catd nlsOpenCatalog(const char* name) {
    // The platform's catalogue open waits on a FIFO it finds: every path is
    // tried here first with the reader that refuses one, and the open is
    // handed a path.
    if (strchr(name, '/') != nullptr) {
        int fd = openNamedFile(name);
        if (fd < 0) return kNoCatalog;
        close(fd);
        return catopen(name, 0);
    }
    const char* locale = getenv("LANG");
    if (locale == nullptr || *locale == '\0' ||
        (getauxval(AT_SECURE) != 0 && strchr(locale, '/') != nullptr))
        locale = "C";
    std::string search;
    const char* nlspath = getenv("NLSPATH");
    if (nlspath != nullptr && *nlspath != '\0') search = std::string(nlspath) + ":";
    search += kSystemCatalogues;
    std::string path;
    for (const char* p = search.c_str();; ++p) {
        const char* end = strchr(p, ':');
        if (end == nullptr) end = p + strlen(p);
        if (expandSearchElement(p, end, name, locale, path) && !path.empty()) {
            if (path.find('/') == std::string::npos) path.insert(0, "./");
            int fd = openNamedFile(path.c_str());
            if (fd >= 0) {
                close(fd);
                return catopen(path.c_str(), 0);
            }
        }
        if (*end == '\0') break;
        p = end;
    }
    return kNoCatalog;
}

void nlsInit() {
    setlocale(LC_ALL, "");
    clearCache();
    if (nlsCatalog != kNoCatalog) catclose(nlsCatalog);
    nlsCatalog = nlsOpenCatalog("trov.cat");
    setvbuf(stdout, nullptr, _IOLBF, 0);
    setvbuf(stderr, nullptr, _IOLBF, 0);
}

const char* nlsGetMsg(int set, int num, const char* defText) {
    if (const CachedMsg* m = findCached(set, num)) {
        if (m->catText == nullptr) return defText;
        if (defText != nullptr && m->defText != nullptr && strcmp(m->defText.get(), defText) == 0)
            return m->useCatalogue ? m->catText : defText;
        return choose(m->catText, defText);
    }

    int saved = getErrno();

    sigset_t block, old;
    sigemptyset(&block);
    sigaddset(&block, SIGUSR1);
    bool blocked = pthread_sigmask(SIG_BLOCK, &block, &old) == 0;

    const char* catText = nullptr;
    nl_catd cat = nlsCatalog;
    if (cat != kNoCatalog && cat != nullptr) {
        // catgets takes a non-const default but never writes through it.
        catText = catgets(cat, set, num, const_cast<char*>(defText));
        if (catText == defText) catText = nullptr;
    }

    if (blocked) pthread_sigmask(SIG_SETMASK, &old, nullptr);

    const char* text = choose(catText, defText);
    if (auto* m = new (std::nothrow) CachedMsg{set, num, catText, nullptr, text == catText}) {
        if (catText != nullptr && defText != nullptr) {
            size_t len = strlen(defText) + 1;
            m->defText.reset(new (std::nothrow) char[len]);
            if (m->defText != nullptr) memcpy(m->defText.get(), defText, len);
        }
        keep(m);
    }
    setErrno(saved);
    return text;
}

const char* nlsLangInfo(int item) {
    const char* answer = nl_langinfo(static_cast<nl_item>(item));
    if (item == LINUX_YESSTR && (answer == nullptr || *answer == '\0')) return "yes";
    if (item == LINUX_NOSTR && (answer == nullptr || *answer == '\0')) return "no";
    return answer;
}

int nlsTerm() {
    clearCache();
    if (nlsCatalog != kNoCatalog) catclose(nlsCatalog);
    nlsCatalog = kNoCatalog;
    return 0;
}

int getErrno() { return TARQErrno(errno); }

void setErrno(int code) { errno = TARQToSystemErrno(static_cast<Errno>(code)); }

int getSystemErrno() { return errno; }

int failureResult() { return -1; }
