#!/usr/bin/env bash
# Policy benchmark: policyrun evaluating a three-rule policy (EXCLUDE,
# MIGRATE with a WEIGHT, DELETE; WHERE by name pattern, access age in days
# and size) beside GNU find testing the same predicates (-name, -atime,
# -size), on the seeded trees of make_tree.py, printed as ratios. A
# benchmark to run by hand, not a test:
#
#   bench/walk/policy_bench.sh [-b BUILD_DIR] [-r RUNS] [-w WALKERS] [SIZES...]
#
# SIZES are file counts (default: 10000 100000 1000000); the trees are made
# once under $POLICY_BENCH_DIR (default /tmp/policy-bench) and kept. The
# commands of one size run in turns, RUNS rounds (default 3): the table
# shows each one's median wall time, its ratio to find's median, the time
# per file and the largest peak resident memory (/usr/bin/time -v: for the
# two-pass modes this is the sort command's when it is the larger). Then a
# -d 0x2 run of each mode prints its phase timing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=build
runs=3
walkers=8
while getopts b:r:w: opt; do
  case $opt in
    b) build=$OPTARG ;;
    r) runs=$OPTARG ;;
    w) walkers=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(10000 100000 1000000)
bin=$(cd "$build/bin" && pwd)
for tool in find /usr/bin/time python3; do
  command -v "$tool" >/dev/null || { echo "policy_bench: $tool is missing" >&2; exit 2; }
done

store=${POLICY_BENCH_DIR:-/tmp/policy-bench}
mkdir -p "$store"
work=$(mktemp -d "$store/run-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tmp"
export QV_TMP_DIR=$work/tmp LC_ALL=C NLSPATH="$bin/%N"

policy=$work/policy
cat >"$policy" <<'POL'
RULE 'x' EXCLUDE WHERE NAME LIKE '%99'
RULE 'm' MIGRATE FROM POOL 'system' TO POOL 'data' WEIGHT(KB_ALLOCATED)
  WHERE NAME LIKE 'f1%' AND (DAYS(CURRENT_TIMESTAMP) - DAYS(ACCESS_TIME)) < 30
RULE 'd' DELETE WHERE FILE_SIZE > 1024
POL

# tree N: path of the tree of N files (with its configuration), made on
# first use.
tree() {
  local dir=$store/tree-$1
  if [ ! -e "$dir.done" ]; then
    rm -rf "$dir"
    echo "making the tree of $1 files ..." >&2
    python3 "$here/make_tree.py" "$dir" "$1" >&2
    touch "$dir.done"
  fi
  printf 'fs benchfs %s\npool benchfs 0 system data total=100000000 used=50000000\npool benchfs 1 data data total=200000000 used=1000000\n' \
    "$dir" >"$dir.conf"
  echo "$dir"
}

# The modes: label and -d value.
modes=(
  "one pass|0x10"
  "two passes (default)|0"
  "two passes in memory|0x8"
)

printf '\nwalkers: %s   rounds: %s (median wall time)   machine: %s cores\n' "$walkers" "$runs" \
  "$(nproc)"
for n in "${sizes[@]}"; do
  root=$(tree "$n")
  export TARQ_CONFIG=$root.conf
  find "$root" >/dev/null  # warm the caches
  labels=("find -name -atime -size")
  cmds=("find $root ( -name *99 -o -name f1* -atime -30 -o -size +1k ) -print")
  for m in "${modes[@]}"; do
    IFS='|' read -r label d <<<"$m"
    labels+=("policyrun $label (-d $d -m $walkers)")
    cmds+=("$bin/policyrun $root -P $policy -I test -L 0 -d $d -m $walkers")
  done
  declare -A walls=() rss=()
  for ((r = 0; r < runs; r++)); do
    for i in "${!cmds[@]}"; do
      set -f
      # shellcheck disable=SC2086
      /usr/bin/time -v -o "$work/time" ${cmds[$i]} >/dev/null 2>"$work/stderr" || {
        echo "policy_bench: failed: ${cmds[$i]}" >&2
        cat "$work/stderr" >&2
        exit 1
      }
      set +f
      walls[$i]+="$(awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, t, ":"); s = 0
        for (k = 1; k <= n; k++) s = s * 60 + t[k]; print s }' "$work/time") "
      rss[$i]+="$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time") "
    done
  done
  median() { tr ' ' '\n' | grep . | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
  peer=$(echo "${walls[0]}" | median)
  printf '\n%s files\n| %-48s | %8s | %6s | %9s | %8s | %8s |\n' "$n" run "wall s" ratio "us/file" \
    "peak MB" "B/file"
  for i in "${!cmds[@]}"; do
    w=$(echo "${walls[$i]}" | median)
    m=$(echo "${rss[$i]}" | tr ' ' '\n' | grep . | sort -g | tail -1)
    awk -v l="${labels[$i]}" -v w="$w" -v p="$peer" -v m="$m" -v n="$n" 'BEGIN {
      printf "| %-48s | %8.2f | %5.2fx | %9.2f | %8.1f | %8.0f |\n", l, w, w / p, w * 1e6 / n,
        m / 1024, m * 1024 / n }'
  done
  for m in "${modes[@]}"; do
    IFS='|' read -r label d <<<"$m"
    echo "phases of $label:"
    "$bin/policyrun" "$root" -P "$policy" -I test -L 0 -d $((d | 0x2)) -m "$walkers" 2>&1 >/dev/null |
      sed -n 's/^!! [0-9-]*@[0-9:.]* /  /p'
  done
done
