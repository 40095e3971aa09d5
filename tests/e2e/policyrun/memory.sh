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

finish
