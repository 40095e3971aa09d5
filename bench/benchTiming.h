// What the hand-run benchmarks share: the FILES argument and the time
// taken between two points.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace benchTiming {

using clock = std::chrono::steady_clock;

inline double seconds(clock::time_point a, clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// Nanoseconds a file took when files files took from a to b.
inline double nsPerFile(clock::time_point a, clock::time_point b, long files) {
    return seconds(a, b) / static_cast<double>(files) * 1e9;
}

// The file count given as the first argument, or fallback without one;
// 0 (after a message) when it is below 1.
inline long filesArgument(int argc, char** argv, long fallback) {
    const long files = argc > 1 ? std::atol(argv[1]) : fallback;
    if (files < 1) {
        std::fprintf(stderr, "FILES must be at least 1\n");
        return 0;
    }
    return files;
}

}  // namespace benchTiming
