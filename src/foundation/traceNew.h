// Trace-point operator new: the form in which the SQL engine and the policy
// language create their objects, e.g.
//
//   sqlThing* t = new ("sql/sqlThing.cpp", __LINE__, 0) sqlThing(...);
//
// Each form allocates exactly as the global operator new (or new[]) of the
// same size and ignores the trace point, heap and flag arguments. Objects so
// created are destroyed with the ordinary delete (or delete[]).
#pragma once

#include <cstddef>

void* operator new(std::size_t size, const char* file, int line, int flag);
void* operator new(std::size_t size, const char* file, int line, void* heap, int flag);
void* operator new[](std::size_t size, const char* file, int line, int flag);

// Matching forms, used only when a constructor exits abnormally.
void operator delete(void* p, const char* file, int line, int flag) noexcept;
void operator delete(void* p, const char* file, int line, void* heap, int flag) noexcept;
void operator delete[](void* p, const char* file, int line, int flag) noexcept;
