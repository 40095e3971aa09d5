#!/bin/sh
# Builds a fuzz target with clang and AddressSanitizer and runs it over a
# copy of its corpus for a while (default 300 s).
#   fuzz/run.sh lexer|grammar [seconds]
set -e
target=${1:?usage: fuzz/run.sh lexer|grammar [seconds]}
src=$(cd "$(dirname "$0")/.." && pwd)
[ -d "$src/fuzz/$target/corpus" ] || { echo "fuzz/run.sh: no fuzz target $target" >&2; exit 2; }
build=${FUZZ_BUILD_DIR:-$src/build-fuzz}
secs=${2:-300}
CC=clang CXX=clang++ cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DTARQ_SANITIZE=address -DTARQ_WERROR=OFF -DTARQ_FUZZ=ON \
  -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link
cmake --build "$build" --target "${target}_fuzz" -j3
work=$(mktemp -d)
cp "$src"/fuzz/"$target"/corpus/* "$work"/
"$build"/bin/"${target}_fuzz" -max_total_time="$secs" -max_len=4096 "$work"
rm -rf "$work"
