#!/usr/bin/env bash
# The file attributes as the rules see them and as the run prints them:
# full paths longer than 4096 bytes, user and group ids from 2^31 up, and
# the weights that a WEIGHT clause gives.
. "$(dirname "$0")/lib.sh"

FS=$W/fs
mkdir -p "$FS/long" "$FS/ids" "$FS/w"
export TARQ_CONFIG=$W/tarq.conf
cat >"$TARQ_CONFIG" <<CONF
fs fs1 $FS
fileset fs1 0 root .
pool fs1 0 system data total=1000 used=800
pool fs1 1 data data total=2000 used=100
CONF

# A file whose full path is longer than 4096 bytes (a directory path of
# 4015 bytes below the starting directory and a name of 205) is evaluated
# on its whole path: the EXCLUDE on its end keeps it, and its neighbour
# that the EXCLUDE does not name is deleted.
long=$(cd "$FS/long" && for i in $(seq 1 16); do
  d=$(printf '%0250d' "$i")
  mkdir "$d" && cd "$d" || exit 1
done && k=$(printf 'k%.0s' $(seq 1 200)) && echo keep >"$k.keep" && echo del >"$k.del" &&
  pwd -P)
name=$(printf 'k%.0s' $(seq 1 200))
[ "${#long}" -gt 4000 ] || fail "long path: the tree was not made"
cat >"$W/keep.pol" <<'POL'
RULE 'keep' EXCLUDE WHERE PATH_NAME LIKE '%.keep'
RULE 'del' DELETE
POL
for mode in 0 0x8 0x10; do
  (cd "$long" && echo del >"$name.del")
  run_pr "$FS/long" -P "$W/keep.pol" -L 1 -m 2 -d $mode
  expect_eq "long path, mode $mode: status" "$rc" 0
  (cd "$long" && [ -e "$name.keep" ]) || fail "long path, mode $mode: the excluded file was deleted"
  (cd "$long" && [ ! -e "$name.del" ]) || fail "long path, mode $mode: its neighbour was not deleted"
  expect_has "long path, mode $mode: totals" "$out" \
    "A total of 1 files have been migrated and/or deleted; 0 'skipped' files and/or errors."
  expect_eq "long path, mode $mode: no errors" "$(printf '%s\n' "$err" | grep -c Error)" 0
done
# The decision lines show the whole paths (the directory path is shown
# as LONG here).
(cd "$long" && echo del >"$name.del")
run_pr "$FS/long" -P "$W/keep.pol" -I test -L 4 -m 1
expect_eq "long path: decision lines" \
  "$(printf '%s\n' "$out" | grep "	 RULE" | sed "s|^$long/|LONG/|" | sort)" \
  "LONG/$name.del	 RULE 'del' DELETE WEIGHT(inf)
LONG/$name.keep	 RULE 'keep' EXCLUDE"

# User and group ids are unsigned 32-bit numbers: 4294967294 is above
# 1000 and equal to itself, never -2, in the conditions, the -L 5 decision
# lines and the -d 0x80 listing.
declare -A owner=([nobody]=4294967294:4294967294 [high]=2147483648:2147483649
  [plain]=1001:1002 [root]=0:0)
for f in "${!owner[@]}"; do
  echo "$f" >"$FS/ids/$f"
  chown "${owner[$f]}" "$FS/ids/$f" || fail "chown $f"
done
touch -d 2024-01-02T03:04:05Z "$FS"/ids/*
cat >"$W/ids.pol" <<'POL'
RULE 'neg' EXCLUDE WHERE USER_ID = -2 OR GROUP_ID = -2 OR USER_ID < 0 OR GROUP_ID < 0
RULE 'max' DELETE WHERE USER_ID = 4294967294 AND GROUP_ID = 4294967294
RULE 'over' MIGRATE TO POOL 'data' WHERE USER_ID > 1000 AND GROUP_ID > 1000
POL
declare -A decided=([nobody]="RULE 'max' DELETE WEIGHT(inf)"
  [high]="RULE 'over' MIGRATE TO POOL 'data' WEIGHT(inf)"
  [plain]="RULE 'over' MIGRATE TO POOL 'data' WEIGHT(inf)" [root]="NO RULE APPLIES")
attrs() { # file
  local kb=$((($(stat -c %b "$FS/ids/$1") + 1) / 2))
  echo "2024-01-02@03:04:05 ${owner[$1]%:*} ${owner[$1]#*:} $(stat -c %s "$FS/ids/$1") system $(date -u -r "$FS/ids/$1" +%Y-%m-%d@%H:%M:%S) $kb root"
}
for mode in 0 0x10; do
  run_pr "$FS/ids" -P "$W/ids.pol" -I test -L 6 -m 1 -d $mode
  expect_eq "ids, mode $mode: status" "$rc" 0
  expect_eq "ids, mode $mode: decision lines" "$(printf '%s\n' "$out" | grep "^$FS/ids/" | sort)" \
    "$(for f in "${!owner[@]}"; do
      printf '%s\t[%s] %s\n' "$FS/ids/$f" "$(attrs $f)" "${decided[$f]}"
    done | sort)"
done
run_pr "$FS/ids" -d 0x80 -L 0
expect_eq "ids: -d 0x80 listing" "$(printf '%s\n' "$out" | sort)" \
  "$(for f in "${!owner[@]}"; do printf '%s\t%s\n' "$f" "$(attrs $f)"; done | sort)"

# Weights: a WEIGHT without a WHERE gives each file its own size, and a
# zero weight is shown as 0 (never -0) in the decision lines, in the
# chosen records of every mode, by the executors and by a helper.
for s in 0 10 2000; do head -c $s /dev/zero >"$FS/w/s$s"; done
echo "RULE 'w' MIGRATE TO POOL 'data' WEIGHT(FILE_SIZE)" >"$W/w.pol"
decisions=$(for s in 0 10 2000; do
  printf '%s\t %s\n' "$FS/w/s$s" "RULE 'w' MIGRATE TO POOL 'data' WEIGHT($s.000000)"
done)
chosen="WEIGHT(2000.000000) MIGRATE $FS/w/s2000 TO POOL data
WEIGHT(10.000000) MIGRATE $FS/w/s10 TO POOL data
WEIGHT(0.000000) MIGRATE $FS/w/s0 TO POOL data"
for mode in 0 0x8 0x10 0x18; do
  run_pr "$FS/w" -P "$W/w.pol" -I test -L 3 -m 2 -d $mode
  expect_eq "weights, mode $mode: status" "$rc" 0
  expect_eq "weights, mode $mode: decision lines" \
    "$(printf '%s\n' "$out" | grep "^$FS/w/" | sort)" "$decisions"
  expect_eq "weights, mode $mode: chosen" "$(printf '%s\n' "$out" | grep '^WEIGHT(')" "$chosen"
  run_pr "$FS/w" -P "$W/w.pol" -L 2 -m 2 -d $((mode | 0x100))
  expect_eq "weights, mode $mode: executors' display" \
    "$(printf '%s\n' "$out" | grep '^WEIGHT(' | sort)" "$(printf '%s\n' "$chosen" | sort)"
done
# A WEIGHT that computes -0 is the weight 0 too.
echo "RULE 'n' MIGRATE TO POOL 'data' WEIGHT(FILE_SIZE * -1.0E0) WHERE FILE_SIZE < 100" >"$W/n.pol"
for mode in 0 0x8; do
  run_pr "$FS/w" -P "$W/n.pol" -I test -L 3 -m 1 -d $mode
  expect_eq "negated weights, mode $mode: lines" \
    "$(printf '%s\n' "$out" | grep "^$FS/w/" | sort; printf '%s\n' "$out" | grep '^WEIGHT(')" \
    "$FS/w/s0	 RULE 'n' MIGRATE TO POOL 'data' WEIGHT(0.000000)
$FS/w/s10	 RULE 'n' MIGRATE TO POOL 'data' WEIGHT(-10.000000)
WEIGHT(0.000000) MIGRATE $FS/w/s0 TO POOL data
WEIGHT(-10.000000) MIGRATE $FS/w/s10 TO POOL data"
done
# A helper on this host, started by a distributed shell that runs the
# command once, displays what the master sends it.
printf '#!/bin/sh\nshift 2\nexec "$@"\n' >"$W/dsh"
chmod +x "$W/dsh"
QV_DSH_CMD="$W/dsh -N" QV_POLICYRUN_CMD=$PR \
  run_pr "$FS/w" -P "$W/w.pol" -L 2 -m 1 -N localhost -X localhost -d 0x500
expect_eq "weights, helper: status" "$rc" 0
expect_eq "weights, helper: display" \
  "$(printf '%s\n' "$out" | grep '^WEIGHT(' | sort)" "$(printf '%s\n' "$chosen" | sort)"

# A file time outside the years 1 to 9999 (a file system that keeps 64-bit
# times, such as tmpfs, holds them) is not evaluated: its column would keep
# another file's time. The old file beside it is deleted.
T=$(mktemp -d /dev/shm/pr-e2e-XXXXXX 2>/dev/null) || T=
if [ -n "$T" ] && mkdir "$T/d" && : >"$T/d/probe" && touch -d @253402300800 "$T/d/probe" 2>/dev/null &&
  [ "$(stat -c %Y "$T/d/probe")" = 253402300800 ]; then
  rm -f "$T/d/probe"
  cat >"$W/far.conf" <<CONF
fs fs2 $T/d
fileset fs2 0 root .
pool fs2 0 system data total=1000 used=10
CONF
  cat >"$W/far.pol" <<'POL'
RULE 'old' DELETE WHERE DAYS(CURRENT_TIMESTAMP) - DAYS(MODIFICATION_TIME) > 30
POL
  for mode in 0 0x8 0x10; do
    # The far files come after the old one in the inode scan's order.
    echo a >"$T/d/a_old" && touch -d 2020-01-01 "$T/d/a_old"
    echo b >"$T/d/b_far" && touch -m -d @253402300800 "$T/d/b_far"
    echo c >"$T/d/c_far" && touch -d 2020-01-01 "$T/d/c_far" && touch -a -d @253402300800 "$T/d/c_far"
    TARQ_CONFIG=$W/far.conf run_pr "$T/d" -P "$W/far.pol" -L 1 -m 1 -d $mode
    [ ! -e "$T/d/a_old" ] || fail "far times, mode $mode: the old file was not deleted"
    [ -e "$T/d/b_far" ] || fail "far times, mode $mode: the file of year 10000 was deleted"
    [ -e "$T/d/c_far" ] || fail "far times, mode $mode: the file read in year 10000 was deleted"
    expect_has "far times, mode $mode: message" "$err" \
      "Error: file $T/d/b_far not evaluated: its MODIFICATION_TIME is outside the years 1 to 9999"
    expect_has "far times, mode $mode: message" "$err" \
      "Error: file $T/d/c_far not evaluated: its ACCESS_TIME is outside the years 1 to 9999"
    expect_has "far times, mode $mode: totals" "$out" "A total of 1 files have been migrated and/or deleted"
  done
else
  echo "far times: no file system here keeps a time of year 10000; not checked"
fi
[ -z "$T" ] || rm -rf "$T"

finish
