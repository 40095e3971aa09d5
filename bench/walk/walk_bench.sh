#!/usr/bin/env bash
# Walk benchmark: policyrun's walk and listing modes beside GNU find and fd
# on seeded trees, printed as ratios. A benchmark to run by hand, not a test:
#
#   bench/walk/walk_bench.sh [-b BUILD_DIR] [-r RUNS] [-w WALKERS] [SIZES...]
#
# SIZES are file counts (default: 10000 100000 1000000). The trees are made
# once by make_tree.py (seeded: the same size always gives the same tree)
# under $WALK_BENCH_DIR (default /tmp/walk-bench) and kept for later runs;
# an empty tree is timed as well, so that the time per file can be given net
# of a run's fixed cost. Every command runs RUNS times (default 3) with its
# output thrown away; the table shows the median wall time (with the CPU
# time of that run: on a busy machine the wall time waits for CPUs), the
# ratio to the peer, the time per entry net of the empty tree's, and the peak
# resident memory (/usr/bin/time -v; for the two-pass modes this is the
# sort command's when it is the larger). Before the timed
# runs each mode's listing is compared with find's: the run stops with
# status 1 when they differ.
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
for tool in find fdfind /usr/bin/time python3; do
  command -v "$tool" >/dev/null || { echo "walk_bench: $tool is missing (setup.sh installs it)" >&2; exit 2; }
done

store=${WALK_BENCH_DIR:-/tmp/walk-bench}
mkdir -p "$store"
work=$(mktemp -d "$store/run-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tmp"
export QV_TMP_DIR=$work/tmp LC_ALL=C NLSPATH="$bin/%N"

# tree N: path of the tree of N files, made on first use.
tree() {
  local dir=$store/tree-$1
  if [ ! -e "$dir.done" ]; then
    rm -rf "$dir"
    echo "making the tree of $1 files ..." >&2
    python3 "$here/make_tree.py" "$dir" "$1" >&2
    touch "$dir.done"
  fi
  echo "$dir"
}

# measure OUT COMMAND...: runs the command RUNS times with its output thrown
# away; OUT gets the median wall seconds and the largest peak RSS in KB.
measure() {
  local out=$1
  shift
  local i walls=() rss=0 w m c start end
  for ((i = 0; i < runs; i++)); do
    # The wall time is taken here: time's own is in hundredths.
    start=$(date +%s%N)
    /usr/bin/time -v -o "$work/time" "$@" >/dev/null 2>"$work/stderr" || {
      echo "walk_bench: failed: $*" >&2
      cat "$work/stderr" >&2
      exit 1
    }
    end=$(date +%s%N)
    w=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", (b - a) / 1e9 }')
    m=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time")
    c=$(awk -F': ' '/User time|System time/ { s += $2 } END { print s + 0 }' "$work/time")
    walls+=("$w $c")
    [ "$m" -gt "$rss" ] && rss=$m
  done
  printf '%s\n' "${walls[@]}" | sort -g | awk -v r="$rss" '{ v[NR] = $1; u[NR] = $2 }
    END { print v[int((NR + 1) / 2)], r, u[int((NR + 1) / 2)] }' >"$out"
}

# Listings, each reduced to sorted "relative-path[ size uid]" lines.
list_find_names() { find "$1" -mindepth 1 -printf '%P\n' | sort; }
list_find_attrs() { find "$1" -mindepth 1 -printf '%P %s %U\n' | sort; }
# The two-pass modes list the regular files only.
list_find_files() { find "$1" -mindepth 1 -type f -printf '%P\n' | sort; }
list_find_fattrs() { find "$1" -mindepth 1 -type f -printf '%P %s %U\n' | sort; }
list_fd() { fdfind -u -j "$walkers" . "$1" | sed -e "s|^$1/||" -e 's|/$||' | sort; }
list_pr_names() { awk -F'\t' 'NF >= 2 { print $1 }' | sort; }
list_pr_attrs() { awk -F'\t' 'NF >= 2 { split($2, a, " "); print $1, a[4], a[2] }' | sort; }

# policyrun over ROOT with the configuration of that tree (a command, so
# that /usr/bin/time can run it).
pr() {
  local root=$1
  shift
  env TARQ_CONFIG="$root.conf" "$bin/policyrun" "$root" -L 0 "$@"
}

check() {  # check LABEL FILE-A FILE-B
  if ! cmp -s "$2" "$3"; then
    echo "walk_bench: the listing of $1 differs from find's:" >&2
    diff "$2" "$3" | head -5 >&2
    exit 1
  fi
}

# The modes: label, policyrun options, listing kind (the peer is find DIR
# for names, find -printf for attributes).
modes=(
  "one-pass names|-d 0x50 -m $walkers|names"
  "one-pass names, 1 walker|-d 0x50 -m 1|names"
  "one-pass names, 4 walkers|-d 0x50 -m 4|names"
  "two-pass names|-d 0x40 -m $walkers|files"
  "one-pass attributes|-d 0x90 -m $walkers|attrs"
  "two-pass attributes|-d 0x80 -m $walkers|fattrs"
)

empty=$store/tree-empty
mkdir -p "$empty"
printf 'fs benchfs %s\n' "$empty" >"$empty.conf"
declare -A base  # fixed cost of each command, from the empty tree
declare -A wall  # wall time of each mode at the current size
for m in "${modes[@]}"; do
  IFS='|' read -r label opts peer <<<"$m"
  # shellcheck disable=SC2086
  measure "$work/m" env TARQ_CONFIG="$empty.conf" "$bin/policyrun" "$empty" -L 0 $opts
  read -r base["$label"] _ <"$work/m"
done
measure "$work/m" find "$empty"
read -r base[find] _ <"$work/m"
measure "$work/m" find "$empty" -printf '%p %s %A@ %b %U\n'
read -r base[findattrs] _ <"$work/m"

printf '\nwalkers: %s   runs per figure: %s (median wall time)   machine: %s cores\n' \
  "$walkers" "$runs" "$(nproc)"
for n in "${sizes[@]}"; do
  root=$(tree "$n")
  printf 'fs benchfs %s\n' "$root" >"$root.conf"
  find "$root" >/dev/null  # warm the caches

  # The listings first: every mode against find.
  list_find_names "$root" >"$work/find.names"
  list_find_attrs "$root" >"$work/find.attrs"
  list_find_files "$root" >"$work/find.files"
  list_find_fattrs "$root" >"$work/find.fattrs"
  list_fd "$root" >"$work/fd.names"
  check "fdfind" "$work/fd.names" "$work/find.names"
  for m in "${modes[@]}"; do
    IFS='|' read -r label opts peer <<<"$m"
    # shellcheck disable=SC2086
    case $peer in names | files) kind=names ;; *) kind=attrs ;; esac
    pr "$root" $opts 2>/dev/null | "list_pr_$kind" >"$work/pr.list"
    check "policyrun $opts" "$work/pr.list" "$work/find.$peer"
  done
  entries=$(wc -l <"$work/find.names")

  measure "$work/m" find "$root"
  read -r tfind rfind cfind <"$work/m"
  measure "$work/m" find "$root" -printf '%p %s %A@ %b %U\n'
  read -r tfattr rfattr cfattr <"$work/m"
  measure "$work/m" fdfind -u -j "$walkers" . "$root"
  read -r tfd rfd cfd <"$work/m"

  printf '\n%s files (%s entries; listings agree with find; load average %s)\n' "$n" "$entries" \
    "$(cut -d' ' -f1-3 /proc/loadavg)"
  printf '| %-42s | %8s | %8s | %8s | %6s | %8s | %8s |\n' run "wall s" "cpu s" "peer s" ratio \
    "net us/e" "peak MB"
  printf '|%s|%s|%s|%s|%s|%s|%s|\n' "$(printf -- '-%.0s' {1..44})" ---------- ---------- \
    ---------- -------- ---------- ----------
  row() {  # row LABEL WALL PEER RSS_KB BASE CPU
    awk -v l="$1" -v t="$2" -v p="$3" -v r="$4" -v b="$5" -v c="$6" -v e="$entries" 'BEGIN {
      ratio = "-"; peer = "-"
      if (p > 0) { ratio = sprintf("%.2fx", t / p); peer = sprintf("%.3f", p) }
      printf "| %-42s | %8.3f | %8.2f | %8s | %6s | %8.2f | %8.1f |\n", l, t, c, peer, ratio,
        (t - b) * 1e6 / e, r / 1024 }'
  }
  row "find DIR" "$tfind" 0 "$rfind" "${base[find]}" "$cfind"
  row "find -printf (attributes)" "$tfattr" 0 "$rfattr" "${base[findattrs]}" "$cfattr"
  row "fdfind -u -j $walkers" "$tfd" "$tfind" "$rfd" "${base[find]}" "$cfd"
  for m in "${modes[@]}"; do
    IFS='|' read -r label opts peer <<<"$m"
    # shellcheck disable=SC2086
    measure "$work/m" env TARQ_CONFIG="$root.conf" "$bin/policyrun" "$root" -L 0 $opts
    read -r t r c <"$work/m"
    case $peer in names | files) p=$tfind ;; *) p=$tfattr ;; esac
    row "$label ($opts)" "$t" "$p" "$r" "${base[$label]}" "$c"
    wall[$label]=$t
  done
  awk -v a="${wall[one-pass names, 1 walker]}" -v b="${wall[one-pass names]}" -v w="$walkers" \
    'BEGIN { if (b > 0) printf "one-pass names: %d walkers %.2fx faster than 1\n", w, a / b }'
  # The inode scan alone, from the phase timing of a two-pass attribute run.
  files=$(wc -l <"$work/find.files")
  env TARQ_CONFIG="$root.conf" "$bin/policyrun" "$root" -L 0 -d 0x82 -m "$walkers" 2>&1 >/dev/null |
    awk -v n="$files" -F'[(),+]+' '/inodeScan done/ {
      printf "inode scan: %.2f us per file wall, %.2f us CPU\n", $2 * 1e6 / n, ($3 + $4) * 1e6 / n }'
done
