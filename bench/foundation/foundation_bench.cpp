// Speed of the memory pool and of the day-number cache.
//
// PoolAllocate/N: a pool of N blocks, each left with too little room for
// the next request (blocks of 64 bytes, requests of 40: the pattern of a
// lexer storing short texts), then N/10 more requests of the same kind;
// items_per_second is allocations per second at about N blocks. The pool
// is built outside the timing.
//
// DayNumber: ucDayOfEpoch of dates spread over 2000-2030, without a cache
// (the day number computed each time) and with the policy engine's cache
// installed; the time per call is the cost of one day number.
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <vector>

#include "foundation/fcDate.h"
#include "foundation/fcMemoryPool.h"

namespace {

constexpr int kBlockSize = 64;
constexpr int kRequest = 40;

void PoolAllocate(benchmark::State& state) {
    const int blocks = static_cast<int>(state.range(0));
    const int timed = blocks / 10;
    for (auto _ : state) {
        fcMemoryPool pool(0, kBlockSize);
        for (int i = 0; i < blocks; ++i) benchmark::DoNotOptimize(pool.allocate(kRequest));
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < timed; ++i) benchmark::DoNotOptimize(pool.allocate(kRequest));
        const auto stop = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
    }
    state.SetItemsProcessed(state.iterations() * timed);
}
BENCHMARK(PoolAllocate)->Arg(1000)->Iterations(200)->UseManualTime();
BENCHMARK(PoolAllocate)->Arg(100000)->Iterations(3)->UseManualTime();

std::vector<fcDate> spreadDates() {
    std::mt19937 rng(2106);
    std::vector<fcDate> dates;
    for (int i = 0; i < 4096; ++i) {
        const int y = 2000 + static_cast<int>(rng() % 31);
        const int m = 1 + static_cast<int>(rng() % 12);
        const int d = 1 + static_cast<int>(rng() % 28);
        dates.emplace_back(y, m, d, 0);
    }
    return dates;
}

void dayNumbers(benchmark::State& state, fcDayOfEpochCache* cache) {
    const std::vector<fcDate> dates = spreadDates();
    fcDate::dayOfEpochCache = cache;
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ucDayOfEpoch(dates[i]));
        i = (i + 1) & (dates.size() - 1);
    }
    fcDate::dayOfEpochCache = nullptr;
    state.SetItemsProcessed(state.iterations());
}

void DayNumberWithoutCache(benchmark::State& state) { dayNumbers(state, nullptr); }
BENCHMARK(DayNumberWithoutCache);

void DayNumberWithCache(benchmark::State& state) {
    static fcDayOfEpochCache1 cache;
    dayNumbers(state, &cache);
}
BENCHMARK(DayNumberWithCache);

}  // namespace

BENCHMARK_MAIN();
