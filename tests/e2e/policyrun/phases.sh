#!/usr/bin/env bash
# Phase order: timing lines, pauses, and an interrupt during a pause.
. "$(dirname "$0")/lib.sh"

T=$W/tree
make_tree "$T"
# The pause answers come on standard input, so the policy comes from a file.
: >"$W/empty.pol"

labels() { sed -n 's/^!! [0-9-]*@[0-9:]*\.[0-9][0-9][0-9] (+[0-9.]*,+[0-9.]*,+[0-9.]*): //p' "$W/err" | tr '\n' '|'; }

# Timing lines in their order, by mode.
check_timing() {
  local what=$1 expected=$2
  shift 2
  run_pr "$T" -d 0x2 "$@"
  expect_eq "$what: status" "$rc" 0
  expect_eq "$what: timing lines" "$(labels)" "$expected"
}
check_timing "two-pass" "dirInodeWalk begins|dirInodeWalk done|inode sort begins|inodeScan begins|inodeScan done|pdrList sort begins|pdrScan begins|pdrScan done|pdrExecute begins|pdrExecute done|exit|total|"
check_timing "in memory" "dirInodeWalk begins|dirInodeWalk done|inode sort begins|inodeScan begins|inodeScan done|pdrList sort begins|pdrScan begins|pdrScan done|pdrExecute begins|pdrExecute done|exit|total|" -d 0x8
check_timing "one pass" "dirInodeWalk(onepass) begins|dirInodeWalk(onepass) done|pdrList sort begins|pdrScan begins|pdrScan done|pdrExecute begins|pdrExecute done|exit|total|" -d 0x10
check_timing "test only" "dirInodeWalk begins|dirInodeWalk done|inode sort begins|inodeScan begins|inodeScan done|pdrList sort begins|pdrScan begins|pdrScan done|exit|total|" -I test
check_timing "test, then yes" "dirInodeWalk begins|dirInodeWalk done|inode sort begins|inodeScan begins|inodeScan done|pdrList sort begins|pdrScan begins|pdrScan done|pdrExecute begins|pdrExecute done|exit|total|" -I test -I yes
check_timing "walk listing" "dirInodeWalk begins|dirInodeWalk done|inode sort begins|inodeScan begins|inodeScan done|exit|total|" -d 0x40
check_timing "one-pass attribute listing" "dirInodeWalk(onepass) begins|dirInodeWalk(onepass) done|exit|total|" -d 0x90
# Without -d 0x2 no timing line.
run_pr "$T"
expect_eq "no timing lines" "$(labels)" ""
# The first phase line shows no wall time; "total" measures from the start.
run_pr "$T" -d 2
expect_has "first wall time" "$(head -2 "$W/err" | tail -1)" "(+0.000,"

# Pauses: one prompt per phase before its timing line, one line each;
# a long line is read in pieces of 9 characters.
printf '0123456789abcdefg\nx\ny\nz\n' | "$PR" "$T" -P "$W/empty.pol" -d 0x802 >/dev/null 2>"$W/err"
expect_eq "pauses: status" "$?" 0
expect_eq "pauses and timing in order" "$(grep -v revision "$W/err" | sed 's/^!! .*: /!! /' | tr '\n' '|')" \
  "?? Initialization done, dirInodeWalk ??|!! dirInodeWalk begins|!! dirInodeWalk done|?? inode sort ??|!! inode sort begins|?? inodeScan ??|!! inodeScan begins|!! inodeScan done|?? pdrList sort ??|!! pdrList sort begins|?? pdrScan ??|!! pdrScan begins|!! pdrScan done|?? pdrExecute ??|!! pdrExecute begins|!! pdrExecute done|!! exit|!! total|"

# A pause waits for its line; an interrupt then ends the run with 2.
mkfifo "$W/in"
exec 7<>"$W/in"
"$PR" "$T" -P "$W/empty.pol" -d 0x800 <"$W/in" >/dev/null 2>"$W/err" &
pid=$!
for _ in $(seq 1200); do
  grep -q '??' "$W/err" && break
  sleep 0.1
done
sleep 0.3
expect_eq "waiting at the first pause" "$(grep -v revision "$W/err")" "?? Initialization done, dirInodeWalk ??"
kill -INT "$pid"
wait "$pid"
expect_eq "interrupt during a pause" "$?" 2
exec 7>&-

# Typed-ahead lines let the phases pass; the run then ends normally.
printf 'a\nb\n' >"$W/in2"
"$PR" "$T" -P "$W/empty.pol" -d 0x800 <"$W/in2" >/dev/null 2>"$W/err"
expect_eq "end of input returns at once" "$?" 0
expect_eq "six pauses" "$(grep -c '^??' "$W/err")" 6

finish
