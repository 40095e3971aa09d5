#!/usr/bin/env bash
# Sets up what a fresh Debian 12 machine lacks, builds everything and runs
# every test: the GoogleTest suites and end-to-end tests through CTest, then
# the unit tests again under AddressSanitizer+UndefinedBehaviorSanitizer and
# the threaded tests under ThreadSanitizer, then the policy-run library and
# its threaded tests through clang's lock analysis
# (TARQ_SKIP_THREAD_SAFETY=1 leaves it out), then every fuzz target for a
# few seconds (TARQ_SKIP_FUZZ=1 leaves them out).
set -euo pipefail
cd "$(dirname "$0")"
jobs=$(nproc)

./setup.sh

export LC_ALL=C
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
(cd build && ctest -j "$jobs" --output-on-failure --timeout 600)

if [ "${TARQ_SKIP_SANITIZERS:-}" != 1 ]; then
  cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTARQ_SANITIZE=address
  cmake --build build-asan -j "$jobs" --target unit_tests
  (cd build-asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
     ctest -j "$jobs" -L unit -LE noasan --output-on-failure --timeout 900)

  cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARQ_SANITIZE=thread
  cmake --build build-tsan -j "$jobs" --target tsan_tests
  (cd build-tsan && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
     ctest -j "$jobs" -L tsan --output-on-failure --timeout 900 --no-tests=ignore)
fi

# The lock annotations, checked by clang: the policy-run library and its
# threaded tests, with every finding of the analysis an error.
if [ "${TARQ_SKIP_THREAD_SAFETY:-}" != 1 ]; then
  CC=clang CXX=clang++ cmake -S . -B build-clang -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTARQ_WERROR=OFF \
    -DCMAKE_CXX_FLAGS="-Wthread-safety -Werror=thread-safety"
  cmake --build build-clang -j "$jobs" --target tarq_policyrun \
    $(sed -n 's/^tarq_add_gtest(\(policyrun_[A-Za-z]*_threads_test\) .*/\1/p' tests/policyrun/CMakeLists.txt)
fi

if [ "${TARQ_SKIP_FUZZ:-}" != 1 ]; then
  FUZZ_JOBS=$jobs fuzz/run.sh --smoke
fi
