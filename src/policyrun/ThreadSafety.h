// Clang's thread-safety attributes, empty for other compilers: which
// mutex guards a field, which functions need it held, which take it.
#pragma once

#if defined(__clang__)
#define TARQ_TSA(x) __attribute__((x))
#else
#define TARQ_TSA(x)
#endif

#define CAPABILITY(name) TARQ_TSA(capability(name))
#define GUARDED_BY(m) TARQ_TSA(guarded_by(m))
#define PT_GUARDED_BY(m) TARQ_TSA(pt_guarded_by(m))
#define REQUIRES(...) TARQ_TSA(requires_capability(__VA_ARGS__))
#define EXCLUDES(...) TARQ_TSA(locks_excluded(__VA_ARGS__))
#define ACQUIRE(...) TARQ_TSA(acquire_capability(__VA_ARGS__))
#define RELEASE(...) TARQ_TSA(release_capability(__VA_ARGS__))
#define SCOPED_CAPABILITY TARQ_TSA(scoped_lockable)
#define RETURN_CAPABILITY(m) TARQ_TSA(lock_returned(m))
#define NO_THREAD_SAFETY_ANALYSIS TARQ_TSA(no_thread_safety_analysis)
