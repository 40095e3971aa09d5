#include "foundation/traceNew.h"

#include <new>

void* operator new(std::size_t size, const char*, int, int) { return ::operator new(size); }

void* operator new(std::size_t size, const char*, int, void*, int) { return ::operator new(size); }

void* operator new[](std::size_t size, const char*, int, int) { return ::operator new[](size); }

void operator delete(void* p, const char*, int, int) noexcept { ::operator delete(p); }

void operator delete(void* p, const char*, int, void*, int) noexcept { ::operator delete(p); }

void operator delete[](void* p, const char*, int, int) noexcept { ::operator delete[](p); }
