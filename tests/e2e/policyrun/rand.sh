#!/usr/bin/env bash
# An unseeded RAND() draws one sequence for the whole run, whatever the
# number of walkers: over 20,000 files `RAND() < 0.05` chooses about one
# file in twenty at -m 24 in every mode, and no two walkers repeat each
# other's draws (no weight of WEIGHT(RAND() * 1e9) comes back more than
# twice). In the two-pass modes each file gets the same draw at any -m and
# in every run, so a trial run and the real one choose the same files.
. "$(dirname "$0")/lib.sh"

FS=$W/fs
for d in $(seq 0 19); do
  mkdir -p "$FS/d$d"
  for i in $(seq 1 1000); do : >"$FS/d$d/f$i"; done
done
export TARQ_CONFIG=$W/tarq.conf
cat >"$TARQ_CONFIG" <<CONF
fs fs1 $FS
pool fs1 0 system data total=100000 used=60000
CONF
D=2024-03-05@13:45:07
echo "RULE 'r' DELETE WHERE RAND() < 0.05" >"$W/sample"
echo "RULE 'w' DELETE WEIGHT(RAND() * 1e9)" >"$W/weights"

# chosen MODE WALKERS POLICY: the chosen files, sorted, in $W/chosen.
chosen() {
  run_pr fs1 -P "$3" -I test -L 2 -D $D -d "$1" -m "$2"
  expect_eq "$3, mode $1 -m $2: status" "$rc" 0
  printf '%s\n' "$out" | grep '^WEIGHT(' | sort >"$W/chosen"
}

# Four standard deviations around 1,000 of 20,000 at p = 0.05.
for mode in 0 0x8 0x10 0x18; do
  chosen "$mode" 24 "$W/sample"
  n=$(wc -l <"$W/chosen")
  [ "$n" -ge 877 ] && [ "$n" -le 1123 ] ||
    fail "sample, mode $mode -m 24: $n of 20000 files chosen, not 877 to 1123"
  chosen "$mode" 24 "$W/weights"
  expect_eq "weights, mode $mode -m 24: files" "$(wc -l <"$W/chosen")" 20000
  expect_eq "weights, mode $mode -m 24: a weight more than twice" \
    "$(sed 's/ DELETE .*//' "$W/chosen" | sort | uniq -c | awk '$1 > 2' | head -3)" ""
done

# The same files at -m 1, 8 and 24, and in a second run.
for mode in 0 0x8; do
  chosen "$mode" 1 "$W/sample"
  mv "$W/chosen" "$W/first"
  for m in 8 24 24; do
    chosen "$mode" "$m" "$W/sample"
    expect_eq "sample, mode $mode -m $m: the files of -m 1" \
      "$(diff "$W/first" "$W/chosen" | head -4)" ""
  done
done
finish
