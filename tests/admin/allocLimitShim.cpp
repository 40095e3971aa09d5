// Test stand-in for a memory shortage, preloaded into a program: a block
// asked for beyond a size is refused. TARQ_TEST_ALLOC_LIMIT is "realloc N"
// (realloc refuses to grow a block past N bytes, with ENOMEM, as when the
// C library's line buffer cannot grow) or "new N" (operator new throws
// std::bad_alloc for more than N bytes). Everything else goes to the real
// allocator.
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <new>

namespace {

// The limit for the named allocator, or 0 for none.
size_t limitFor(const char* which) {
    const char* s = getenv("TARQ_TEST_ALLOC_LIMIT");
    size_t n = strlen(which);
    if (s == nullptr || strncmp(s, which, n) != 0 || s[n] != ' ') return 0;
    return strtoull(s + n + 1, nullptr, 10);
}

}  // namespace

extern "C" void* realloc(void* block, size_t size) {
    size_t limit = limitFor("realloc");
    if (limit != 0 && size > limit) {
        errno = ENOMEM;
        return nullptr;
    }
    using Real = void* (*)(void*, size_t);
    static Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "realloc"));
    if (real == nullptr) {
        errno = ENOMEM;
        return nullptr;
    }
    return real(block, size);
}

void* operator new(size_t size) {
    size_t limit = limitFor("new");
    if (limit != 0 && size > limit) throw std::bad_alloc();
    using Real = void* (*)(size_t);
    static Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "_Znwm"));
    if (real == nullptr) throw std::bad_alloc();
    return real(size);
}
