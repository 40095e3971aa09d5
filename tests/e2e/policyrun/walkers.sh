#!/usr/bin/env bash
# The number of walkers changes nothing a run reports: with one walker,
# eight and 24, in one pass and in two, in memory and with work files, a
# policy with every kind of rule gives the same decision lines, rule hit
# counts and totals, chosen records, the same sorted weighted list and the
# same error reports. In two passes the inode scan's helpers evaluate for
# it, and the decision lines still come in the name list's order; hard
# links (one inode, equal weights) keep their order in the list. So it is
# with the process held to one or two processors, where fewer threads
# evaluate than walk.
RUN_DEADLINE=${RUN_DEADLINE:-120}
. "$(dirname "$0")/lib.sh"

FS=$W/fs
# Enough files in enough directories that every walker evaluates many of
# them at once: numbered names and lettered names, small and larger files,
# in the two pools.
for d in 0 1 2 3 4 5 6 7 8 9 10 11; do
  mkdir -p "$FS/d$d/e"
  for i in $(seq 1 40); do
    echo "$d $i" >"$FS/d$d/$i"
    echo "$d $i" >"$FS/d$d/e/n$i"
  done
  head -c $((d * 1500)) /dev/zero >"$FS/d$d/big"
  setfattr -n user.tarq -v "pool=1" "$FS/d$d/e/n1" || fail "setfattr d$d/e/n1"
done
# Hard links: of files the DELETE rule 'd' takes (weight inf, chosen all),
# of files no rule takes and of an excluded one.
for d in 5 7 9; do
  ln "$FS/d$d/17" "$FS/d$((d + 1))/e/h$d-17"
  ln "$FS/d$d/17" "$FS/d$d/e/k$d-27"
  ln "$FS/d$d/e/n9" "$FS/d$((d + 2))/n9-$d"
done
ln "$FS/d4/e/n1" "$FS/d8/e/x4"
setfattr -n user.tarq -v "pool=0 data=2" "$FS/d1/2" || fail "setfattr d1/2"
setfattr -n user.tarq -v "pool=0 flags=100" "$FS/d2/3" || fail "setfattr d2/3"
touch -d 2024-01-02T03:04:05Z $(find "$FS" -type f -name '*1*')
export TARQ_CONFIG=$W/tarq.conf
cat >"$TARQ_CONFIG" <<CONF
fs fs1 $FS
fileset fs1 0 root .
fileset fs1 1 scratch d3
pool fs1 0 system data total=100000 used=60000
pool fs1 1 data data total=200000 used=1000
CONF
# EXCLUDE, DELETE with and without a WEIGHT, MIGRATE with THRESHOLD and
# REPLICATE, a WHERE that fails for lettered names, and files no rule takes.
P=$W/policy
cat >"$P" <<'POL'
RULE 'x' EXCLUDE FROM POOL 'data'
RULE 'f' DELETE FOR FILESET('scratch') WHERE INTEGER(NAME) > 30
RULE 'd' DELETE WHERE NAME LIKE '%7' AND (DAYS(CURRENT_TIMESTAMP) - DAYS(ACCESS_TIME)) > 10
RULE 'w' MIGRATE FROM POOL 'system' THRESHOLD(50,40) WEIGHT(FILE_SIZE + 1) TO POOL 'data'
  WHERE KB_ALLOCATED > 4
RULE 'm' MIGRATE FROM POOL 'system' THRESHOLD(55) TO POOL 'data' REPLICATE(2)
  WHERE NAME LIKE '1%' AND (DAYS(CURRENT_TIMESTAMP) - DAYS(MODIFICATION_TIME)) > 30
POL
D=2024-03-05@13:45:07

# The first and the first two processors this run may use.
two=$(python3 -c 'import os; print(",".join(map(str, sorted(os.sched_getaffinity(0))[:2])))')
one=${two%%,*}

# run MODE WALKERS [CPUS]: a -L 6 run with the weighted list kept (held to
# the processors CPUS when given); sets out, err, rc and the list in $W/wl.
run() {
  local pr=$PR
  if [ -n "${3:-}" ]; then
    printf '#!/bin/sh\nexec taskset -c %s "%s" "$@"\n' "$3" "$PR" >"$W/held"
    chmod +x "$W/held"
    pr=$W/held
  fi
  QV_WGHTDLIST_FILE=$W/wl PR=$pr ROW="mode $1, $2 walkers${3:+ on processors $3}" run_pr fs1 -P "$P" -I test -L 6 -D $D -d $(($1 | 0x20)) -m "$2"
  if [ -e "$W/wl" ]; then tr '\0' '\n' <"$W/wl" >"$W/wl.txt"; else : >"$W/wl.txt"; fi
  rm -f "$W/wl"
}
# In one pass the walkers' lines come in any order; in two passes (modes
# without 0x10) in the list's.
decision_lines() {
  if [ $(($2 & 0x10)) -ne 0 ]; then
    printf '%s\n' "$1" | grep "^$FS/" | sort
  else
    printf '%s\n' "$1" | grep "^$FS/"
  fi
}
other_lines() { printf '%s\n' "$1" | grep -v "^$FS/"; }

for mode in 0 0x8 0x10 0x18; do
  run "$mode" 1
  expect_eq "mode $mode, 1 walker: status" "$rc" 0
  out1=$out err1=$err
  cp "$W/wl.txt" "$W/wl1.txt"
  # The policy hits every kind of rule and every kind of line.
  for piece in "RULE 'x' EXCLUDE" "RULE 'f' DELETE" "RULE 'd' DELETE" "RULE 'w' MIGRATE" \
    "RULE 'm' MIGRATE" "NO RULE APPLIES" "SQLERR: rule 'f' (1)" "REPLICATE(2) WEIGHT(inf)"; do
    expect_has "mode $mode: the policy hits" "$out1" "$piece"
  done
  # Both names of a linked file are decided and chosen.
  expect_has "mode $mode: a hard link" "$out1" "WEIGHT(inf) DELETE $FS/d6/e/h5-17"
  expect_has "mode $mode: its other name" "$out1" "WEIGHT(inf) DELETE $FS/d5/e/k5-27"
  for walkers in 8 24 8 24 "8 $one" "24 $two"; do
    # shellcheck disable=SC2086
    run "$mode" $walkers
    what="mode $mode, $walkers walkers"
    expect_eq "$what: status" "$rc" 0
    expect_eq "$what: decision lines" "$(decision_lines "$out" "$mode")" \
      "$(decision_lines "$out1" "$mode")"
    if [ "$mode" = 0x18 ]; then
      # One pass into memory: records of one inode and weight are listed
      # in the order the walkers made them.
      expect_eq "$what: counts, chosen records and totals" "$(other_lines "$out" | sort)" \
        "$(other_lines "$out1" | sort)"
    else
      expect_eq "$what: counts, chosen records and totals" "$(other_lines "$out")" \
        "$(other_lines "$out1")"
    fi
    expect_eq "$what: errors" "$err" "$err1"
    expect_eq "$what: weighted list" "$(cat "$W/wl.txt")" "$(cat "$W/wl1.txt")"
  done
done

# A rule too large for the walkers' frames (a chain of 70,000 ORs needs a
# value for each, past the 65,535 a frame holds) runs on one walker at
# a time: with several walkers the load says so once, and the run chooses
# what one walker chooses, in every mode (its fileset keeps the run short).
# On one processor the one-pass walk evaluates on one thread, as with one
# walker, and says nothing; the inode scan's calling thread evaluates
# beside its one evaluator.
L=$W/large
awk 'BEGIN {
  printf "RULE '\''small'\'' DELETE WHERE NAME LIKE '\''%%3'\'' AND (DAYS(CURRENT_TIMESTAMP) - DAYS(ACCESS_TIME)) > 10\n"
  printf "RULE '\''large'\'' DELETE FOR FILESET('\''scratch'\'') WEIGHT(FILE_SIZE) WHERE NAME = '\''n0'\''"
  for (i = 1; i < 70000; i++) printf " OR NAME = '\''n%d'\''", i * 3
  printf "\n" }' >"$L"
limit_message="Attention: 1 of 2 MIGRATE/DELETE/EXCLUDE rules did not fit in the walkers' evaluation \
frames (at most 65535 values); these rules are evaluated by one walker at a time."
for mode in 0 0x8 0x10 0x18; do
  run_pr fs1 -P "$L" -I test -L 2 -D $D -d "$mode" -m 1
  expect_eq "mode $mode, a rule past the frames' limit, 1 walker: status" "$rc" 0
  expect_eq "mode $mode, a rule past the frames' limit, 1 walker: no message" \
    "$(grep -v revision "$W/err")" ""
  out1=$out
  expect_has "mode $mode, a rule past the frames' limit: it chooses" "$out1" "RULE 'large' DELETE"
  expect_has "mode $mode, a rule past the frames' limit: the other" "$out1" "RULE 'small' DELETE"
  run_pr fs1 -P "$L" -I test -L 2 -D $D -d "$mode" -m 8
  expect_eq "mode $mode, a rule past the frames' limit, 8 walkers: status" "$rc" 0
  expect_eq "mode $mode, a rule past the frames' limit, 8 walkers: the message once" \
    "$(grep -v revision "$W/err")" \
    "$limit_message"
  expect_eq "mode $mode, a rule past the frames' limit, 8 walkers: decisions" \
    "$(printf '%s\n' "$out" | sort)" "$(printf '%s\n' "$out1" | sort)"
  printf '#!/bin/sh\nexec taskset -c %s "%s" "$@"\n' "$one" "$PR" >"$W/held"
  chmod +x "$W/held"
  PR=$W/held run_pr fs1 -P "$L" -I test -L 2 -D $D -d "$mode" -m 8
  what="mode $mode, a rule past the frames' limit, 8 walkers on one processor"
  expect_eq "$what: status" "$rc" 0
  if [ $((mode & 0x10)) -ne 0 ]; then
    expect_eq "$what: no message" "$(grep -v revision "$W/err")" ""
  else
    expect_eq "$what: the message once" "$(grep -v revision "$W/err")" "$limit_message"
  fi
  expect_eq "$what: decisions" \
    "$(printf '%s\n' "$out" | sort)" "$(printf '%s\n' "$out1" | sort)"
done

# Many walkers under a low limit of open descriptors: 10,000 files in
# 1,000 directories at -m 200 under `ulimit -n 256` (and 128, below one
# descriptor per walker, in one pass and in two), with reads slow enough
# that every walker holds what it reads at once, are all chosen in every
# mode, and no read fails for want of a descriptor.
M=$W/many
python3 - "$M" <<'PY'
import os, sys
for d in range(1000):
    p = f"{sys.argv[1]}/d{d // 100}/e{d}"
    os.makedirs(p)
    for i in range(10):
        open(f"{p}/f{i}", "w").close()
PY
printf 'fs many %s\nfault next * delay=2000\n' "$M" >"$W/many.conf"
printf "RULE 'all' DELETE WHERE NAME LIKE 'f%%'\n" >"$W/many.policy"
for limit in 256 128; do
  printf '#!/bin/sh\nulimit -n %s || exit 99\nexec "%s" "$@"\n' "$limit" "$PR" >"$W/low"
  chmod +x "$W/low"
  modes="0 0x8 0x10 0x18"
  [ "$limit" = 256 ] || modes="0 0x10"
  for mode in $modes; do
    what="mode $mode, 200 walkers under $limit descriptors"
    TARQ_CONFIG=$W/many.conf PR=$W/low ROW=$what \
      run_pr many -P "$W/many.policy" -I test -L 1 -D $D -d "$mode" -m 200
    expect_eq "$what: status" "$rc" 0
    expect_eq "$what: every file chosen" \
      "$(printf '%s\n' "$out" | grep 'Chose to delete')" \
      " Chose to delete 0KB: 10000 of 10000 candidates;"
    expect_eq "$what: no error (the first lines)" "$(grep -v revision "$W/err" | head -n 3)" ""
  done
done
# And 200 executors delete them all, each holding what it acts on (the
# executors are the same in every mode: one pass here).
printf 'fs many %s\n' "$M" >"$W/many.conf"
printf '#!/bin/sh\nulimit -n 256 || exit 99\nexec "%s" "$@"\n' "$PR" >"$W/low"
what="200 executors under 256 descriptors"
TARQ_CONFIG=$W/many.conf PR=$W/low ROW=$what \
  run_pr many -P "$W/many.policy" -I yes -L 1 -D $D -d 0x10 -m 200
expect_eq "$what: status" "$rc" 0
expect_eq "$what: every file deleted" "$(printf '%s\n' "$out" | tail -n 1)" \
  "A total of 10000 files have been migrated and/or deleted; 0 'skipped' files and/or errors."
expect_eq "$what: no error (the first lines)" "$(grep -v revision "$W/err" | head -n 3)" ""
expect_eq "$what: files left" "$(find "$M" -type f | wc -l)" 0
# A caller that leaves the run only six descriptors: the walk reads with
# one reader, but the executors cannot hold what they act on. The run
# ends with the error number rather than pass every file by with status 0.
for d in 0 1 2 3 4 5 6 7 8 9; do
  mkdir -p "$M/s$d"
  for i in 0 1 2 3 4 5 6 7 8 9; do : >"$M/s$d/f$i"; done
done
cat >"$W/low" <<SH
#!/bin/bash
ulimit -n 64 || exit 99
for ((fd = 3; fd < 64 - 6; fd++)); do [ -e /proc/\$\$/fd/\$fd ] || eval "exec \$fd</dev/null"; done
exec "$PR" "\$@"
SH
what="executors short of descriptors"
# Not in a sanitized build: its runtime needs descriptors of its own (a
# pipe to test memory it reports on) and fails for want of them first.
if grep -qa __ubsan_handle "$PR"; then
  echo "skipped: $what (a sanitized build)"
else
  TARQ_CONFIG=$W/many.conf PR=$W/low ROW=$what \
    run_pr many -P "$W/many.policy" -I yes -L 1 -D $D -d 0x10 -m 200
  expect_eq "$what: status" "$rc" 24
  expect_has "$what: the error" "$err" "Too many open files"
fi

finish
