#!/bin/sh
# Builds the grammar fuzz target with clang and AddressSanitizer and runs it
# for a while (default 300 s).
#   fuzz/grammar/run.sh [seconds]
set -e
src=$(cd "$(dirname "$0")/../.." && pwd)
build=${FUZZ_BUILD_DIR:-$src/build-fuzz}
secs=${1:-300}
CC=clang CXX=clang++ cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DTARQ_SANITIZE=address -DTARQ_WERROR=OFF -DTARQ_FUZZ=ON \
  -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link
cmake --build "$build" --target grammar_fuzz -j3
work=$(mktemp -d)
cp "$src"/fuzz/grammar/corpus/* "$work"/
"$build"/bin/grammar_fuzz -max_total_time="$secs" -max_len=4096 "$work"
rm -rf "$work"
