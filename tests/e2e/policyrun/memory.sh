#!/usr/bin/env bash
# A run that runs out of memory under a low address-space limit (set in
# the child that runs it) ends with the out-of-memory message of its
# phase, removes its work files and exits with ENOMEM, never with an
# abort. (Not in the sanitizer runs: they need more address space.)
. "$(dirname "$0")/lib.sh"

T=$W/tree
make_tree "$T"
small=$W/small.pol
echo "RULE 'one' DELETE WHERE NAME = 'none'" >"$small"
big=$W/big.pol
awk 'BEGIN { for (i = 1; i <= 50000; i++)
  printf "RULE '\''r%d'\'' DELETE WHERE NAME LIKE '\''%%.x%d'\'' AND FILE_SIZE > %d\n", i, i, i }' >"$big"
limit=40000 # KB
limited() { (ulimit -v "$limit" && exec "$PR" "$@") </dev/null >"$W/out" 2>"$W/err"; rc=$?; }
workfiles() { (cd "$W" && ls policyrun.* 2>/dev/null); }

limited "$T" -P "$small" -I test -m 1
expect_eq "a small policy fits: status" "$rc" 0
# policy | what | options
while IFS='|' read -r policy what opts; do
  limited "$T" -P "$policy" $opts
  expect_eq "$what: status" "$rc" 12
  expect_eq "$what: message" "$(grep -v revision "$W/err")" "Error: Out of memory, Code: 300"
  expect_eq "$what: work files" "$(workfiles)" ""
  rm -f "$W"/policyrun.*
done <<TABLE
$big|policy load, one thread|-I test -m 1
$big|policy load, 24 threads|-m 24
$big|policy load, one-pass|-d 0x10 -m 4
TABLE

# Memory that runs out while the inode scan fills the in-memory weighted
# list names the inode scan (303). The limit rises step by step from where
# the run cannot even start to where it completes: the endings on the way
# name the phases in the order the run meets them, the inode scan among
# them (50,000 decisions need some 10 MB more than their names).
M=$W/many
for d in $(seq 1 50); do
  mkdir -p "$M/d$d"
  (cd "$M/d$d" && touch $(seq -f "file-%g" 1 1000))
done
echo "RULE 'all' DELETE" >"$W/all.pol"
# Every ending on the way is an out-of-memory ending (or a thread that
# could not be started, at the lowest limits): never a crash, and never a
# run that ends with 0 before it has scanned every file.
codes=""
odd=""
complete="Inodes scan: 50000 files, 0 'skipped' files and/or errors."
for limit in $(seq 14000 1000 80000); do
  limited "$M" -P "$W/all.pol" -I test -d 0x8 -m 1 -L 1
  [ "$rc" -eq 0 ] && grep -qx "$complete" "$W/out" && break
  if [ "$rc" -eq 11 ] && grep -q '^Error on pthread_create' "$W/err"; then continue; fi
  if [ "$rc" -ne 12 ]; then
    odd="$odd $limit:$rc"
    continue
  fi
  codes="$codes $(grep -v revision "$W/err" | sed -n 's/^Error: Out of memory, Code: //p')"
done
expect_eq "in-memory run under a rising limit: other endings" "$odd" ""
expect_eq "in-memory run under a rising limit: completes at last" "$(grep -x "$complete" "$W/out")" "$complete"
expect_has "in-memory run under a rising limit: endings ($codes )" "$codes " " 303 "
expect_eq "in-memory run under a rising limit: phases in order" "$codes" \
  "$(printf '%s\n' $codes | sort -n | tr '\n' ' ' | sed 's/^/ /; s/ $//')"
expect_eq "in-memory run under a rising limit: work files" "$(workfiles)" ""

# A walker's frame is sized by the largest statement, not by the policy:
# 5,500 rules written with the guide's idioms (the instant's values in
# each rule) cost no more memory with 24 walkers than one and a half
# times what they cost with one.
G=$W/idioms
for d in $(seq 1 48); do
  mkdir -p "$G/d$d"
  (cd "$G/d$d" && touch $(seq -f "f%g.log" 1 10))
done
awk 'BEGIN { for (i = 1; i <= 5500; i++)
  if (i % 2)
    printf "RULE '\''w%d'\'' WHEN DAYOFWEEK(CURRENT_DATE) = 1 DELETE WHERE NAME LIKE '\''%%.%d'\'' AND DAYS(CURRENT_TIMESTAMP) - DAYS(ACCESS_TIME) > 30\n", i, i
  else
    printf "RULE '\''m%d'\'' DELETE WHERE MODIFICATION_TIME <= CURRENT_TIMESTAMP - INTERVAL '\''30'\'' DAYS AND LOWER(NAME) LIKE '\''%%.%d'\''\n", i, i }' >"$W/idioms.pol"
peak_kb() { /usr/bin/time -f %M -o "$W/peak" "$PR" "$G" -P "$W/idioms.pol" -I test -L 0 -d 0x10 -D 2025-06-01 -m "$1" </dev/null >/dev/null 2>"$W/err"; rc=$?; cat "$W/peak"; }
one=$(peak_kb 1)
expect_eq "5,500 idiom rules, 1 walker: status" "$rc" 0
many=$(peak_kb 24)
expect_eq "5,500 idiom rules, 24 walkers: status" "$rc" 0
expect_eq "5,500 idiom rules: peak at -m 24 ($many KB) within 1.5 times that at -m 1 ($one KB)" \
  "$(awk -v a="$many" -v b="$one" 'BEGIN { print (a <= 1.5 * b) ? "yes" : "no" }')" yes

finish
