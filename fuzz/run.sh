#!/bin/sh
# Builds the fuzz targets with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs them over a copy of their seeds.
#   fuzz/run.sh TARGET [seconds]   one target for a while (default 300 s)
#   fuzz/run.sh --smoke [seconds]  every target for a few seconds each
#                                  (default 5); fails when any target fails
#   fuzz/run.sh --list             the target names
# FUZZ_BUILD_DIR chooses the build folder (default build-fuzz), FUZZ_JOBS
# the build's parallel jobs (default: the processors available). A failing
# input is kept as crash-*, leak-* or timeout-* in FUZZ_BUILD_DIR/artifacts.
set -e
src=$(cd "$(dirname "$0")/.." && pwd)
targets="lexer grammar policy namerecord decision protocol daemonmsg listfile config"
usage="usage: fuzz/run.sh TARGET [seconds] | --smoke [seconds] | --list"
build=${FUZZ_BUILD_DIR:-$src/build-fuzz}
jobs=${FUZZ_JOBS:-$(nproc)}

configure() {
  CC=clang CXX=clang++ cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DTARQ_SANITIZE=address -DTARQ_WERROR=OFF -DTARQ_FUZZ=ON \
    -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link >/dev/null
}

# run TARGET SECONDS: the target over a scratch copy of its seeds, with
# its dictionary fuzz/TARGET/TARGET.dict when there is one; its status is
# the target's.
run() {
  work=$(mktemp -d)
  cp "$src"/fuzz/"$1"/corpus/* "$work"/
  mkdir -p "$build/artifacts"
  dict=""
  [ ! -f "$src/fuzz/$1/$1.dict" ] || dict="-dict=$src/fuzz/$1/$1.dict"
  status=0
  # shellcheck disable=SC2086
  ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1} \
  UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
    "$build/bin/$1_fuzz" -max_total_time="$2" -max_len=4096 -timeout=25 -close_fd_mask=3 \
    -print_final_stats=1 -artifact_prefix="$build/artifacts/$1-" $dict "$work" || status=$?
  rm -rf "$work"
  return $status
}

case "${1:-}" in
  --list)
    for t in $targets; do echo "$t"; done
    ;;
  --smoke)
    secs=${2:-5}
    start=$(date +%s)
    configure
    cmake --build "$build" --target fuzzers -j "$jobs"
    failed=""
    for t in $targets; do
      log="$build/smoke-$t.log"
      if run "$t" "$secs" >"$log" 2>&1; then
        echo "fuzz $t: ok, $(sed -n 's/^stat::number_of_executed_units: *//p' "$log") runs"
      else
        echo "fuzz $t: FAILED (see $log)"
        tail -n 40 "$log"
        failed="$failed $t"
      fi
    done
    echo "fuzz smoke: $(( $(date +%s) - start )) s"
    [ -z "$failed" ] || { echo "fuzz smoke failed:$failed" >&2; exit 1; }
    ;;
  ""|-*)
    echo "$usage" >&2
    exit 2
    ;;
  *)
    case " $targets " in
      *" $1 "*) ;;
      *) echo "fuzz/run.sh: no fuzz target $1 (targets: $targets)" >&2; exit 2 ;;
    esac
    configure
    cmake --build "$build" --target "$1_fuzz" -j "$jobs"
    run "$1" "${2:-300}"
    ;;
esac
