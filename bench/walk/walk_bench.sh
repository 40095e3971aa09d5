#!/usr/bin/env bash
# Walk benchmark: generates a tree of FILES regular files (10^4 to 10^6;
# 100 per directory, directories two levels deep) and times policyrun's
# walk and listing modes against find on the same tree. A benchmark to run
# by hand, not a test:
#
#   bench/walk/walk_bench.sh [FILES] [BUILD_DIR] [WALKERS]
#
# Defaults: 100000 files, build/, 24 walkers. Every run's output goes to
# /dev/null; the line counts of the listings are shown so that a run that
# lists less than find is seen at once.
set -euo pipefail
files=${1:-100000}
build=${2:-build}
walkers=${3:-24}
bin=$(cd "$build/bin" && pwd)
if [ "$files" -lt 1 ]; then
  echo "FILES must be at least 1" >&2
  exit 2
fi

work=$(mktemp -d /tmp/walk-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
root=$work/fs
mkdir -p "$root" "$work/tmp"

per=100
dirs=$(((files + per - 1) / per))
fan=$(awk -v d="$dirs" 'BEGIN { f = int(sqrt(d)); if (f * f < d) f++; print f }')
echo "generating $files files in $dirs directories under $root ..." >&2
made=0
for ((i = 0; i < fan && made < files; i++)); do
  for ((j = 0; j < fan && made < files; j++)); do
    d="$root/d$i/e$j"
    mkdir -p "$d"
    k=$((files - made < per ? files - made : per))
    (cd "$d" && seq -f 'f%g' 1 "$k" | xargs touch)
    made=$((made + k))
  done
done

printf 'fs benchfs %s\n' "$root" >"$work/tarq.conf"
export TARQ_CONFIG=$work/tarq.conf QV_TMP_DIR=$work/tmp LC_ALL=C NLSPATH="$bin/%N"
sync

# time_it LABEL COMMAND...: wall seconds and the number of output lines.
time_it() {
  local label=$1
  shift
  local start end lines
  start=$(date +%s.%N)
  lines=$("$@" 2>/dev/null | wc -l)
  end=$(date +%s.%N)
  printf '%-44s %8.3f s %10d lines\n' "$label" "$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')" "$lines"
}

echo "files: $files   directories: $((dirs + fan + 1))   walkers: $walkers"
# A first pass warms the caches for everyone.
find "$root" >/dev/null
time_it "find (names)" find "$root" -mindepth 1
time_it "find (names, inode, type)" find "$root" -mindepth 1 -printf '%P\t%i %y\n'
time_it "find (attributes)" find "$root" -mindepth 1 -printf '%P\t%TY-%Tm-%Td %U %G %s %b\n'
pr() { "$bin/policyrun" "$root" -L 0 "$@"; }
time_it "policyrun -d 0x50 -m 1 (one-pass names)" pr -d 0x50 -m 1
time_it "policyrun -d 0x50 -m $walkers" pr -d 0x50 -m "$walkers"
time_it "policyrun -d 0x40 -m $walkers (two-pass, sort)" pr -d 0x40 -m "$walkers"
time_it "policyrun -d 0x48 -m $walkers (two-pass, stash)" pr -d 0x48 -m "$walkers"
time_it "policyrun -d 0x90 -m 1 (one-pass attributes)" pr -d 0x90 -m 1
time_it "policyrun -d 0x90 -m $walkers" pr -d 0x90 -m "$walkers"
time_it "policyrun -d 0x80 -m $walkers (two-pass attributes)" pr -d 0x80 -m "$walkers"
