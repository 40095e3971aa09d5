#!/usr/bin/env bash
# How a run ends: a fatal error keeps every line listed before it, a
# failed write of standard output is a failure, and the termination
# signals clean up as an interrupt does.
. "$(dirname "$0")/lib.sh"

FS=$W/fs
mkdir -p "$FS"
for i in $(seq 1 100); do
  mkdir "$FS/d$i"
  echo x >"$FS/d$i/f"
done
conf=$W/tarq.conf
export TARQ_CONFIG=$conf
config() {
  printf 'fs fs1 %s\npool fs1 0 system data total=1000 used=250\n' "$FS" >"$conf"
  [ $# -eq 0 ] || printf '%s\n' "$@" >>"$conf"
}
# The listing lines of the last run (every entry's name starts with d).
listing() { grep '^d' "$W/out"; }
workfiles() { (cd "$W" && ls policyrun.* 2>/dev/null); }

# A fatal end in the middle of a listing: the lines of the entries met
# before it are all there, in the order a complete run lists them (one
# walker), and the work files are gone.
# what | fault | status | lines listed | sort command | options
corrupt=$W/corrupt-sort.sh
cat >"$corrupt" <<'SH'
#!/bin/sh
# Sorts as the default command does, then appends a malformed record.
LC_ALL=C /bin/sort -z "$@" && printf 'not a record\0' >>"$4"
SH
chmod +x "$corrupt"
while IFS='|' read -r what fault status lines sortcmd opts; do
  config
  run_pr "$FS" $opts -m 1
  expect_eq "$what: complete run" "$rc" 0
  complete=$(listing)
  config ${fault:+"$fault"}
  QV_SORT_CMD=$sortcmd run_pr "$FS" $opts -m 1
  expect_eq "$what: status" "$rc" "$status"
  expect_eq "$what: lines listed" "$(listing | wc -l)" "$lines"
  expect_eq "$what: listed as a complete run lists" "$(listing)" "$(printf '%s\n' "$complete" | head -n "$lines")"
  expect_eq "$what: work files" "$(workfiles)" ""
done <<TABLE
stale handle in the one-pass walk|fault ireaddir * ESTALE after=150|116|112||-d 0x50
stale handle in the inode scan|fault next * ESTALE after=40|116|40||-d 0x80
malformed name list||71|100|$corrupt|-d 0x40
TABLE
config

# Standard output that cannot be written: a message and the error number;
# a closed pipe is quiet, but no success either.
for opts in "-d 0x40" "-d 0x50" "-d 0x50 -m 4" "-L 1"; do
  "$PR" "$FS" $opts </dev/null >/dev/full 2>"$W/err"
  expect_eq "full device, $opts: status" "$?" 28
  expect_eq "full device, $opts: message" "$(grep -v revision "$W/err")" \
    "Error writing to standard output: No space left on device"
  expect_eq "full device, $opts: work files" "$(workfiles)" ""
  { sleep 0.3; "$PR" "$FS" $opts </dev/null 2>"$W/err"; echo $? >"$W/rc"; } | true
  expect_eq "closed pipe, $opts: status" "$(cat "$W/rc")" 32
  expect_eq "closed pipe, $opts: quiet" "$(grep -v revision "$W/err")" ""
done
run_pr "$FS" -d 0x40
expect_eq "writable output" "$rc" 0

# Interrupt, termination and hang-up signals while the run waits at its
# second pause: the status, and the inode list removed unless -d 0x20.
# signal | status | options
mkfifo "$W/in"
while read -r sig status opts; do
  exec 7<>"$W/in"
  : >"$W/err"
  "$PR" "$FS" -d 0x840 $opts <"$W/in" >/dev/null 2>"$W/err" &
  pid=$!
  echo >&7
  for _ in $(seq 100); do
    [ "$(grep -c '??' "$W/err")" -eq 2 ] && break
    sleep 0.1
  done
  expect_eq "$sig: inode list while waiting" "$(workfiles)" "policyrun.inodelist.$pid"
  kill -"$sig" "$pid"
  wait "$pid"
  expect_eq "$sig $opts: status" "$?" "$status"
  if [ -n "$opts" ]; then
    expect_eq "$sig $opts: inode list kept" "$(workfiles)" "policyrun.inodelist.$pid"
  else
    expect_eq "$sig: inode list removed" "$(workfiles)" ""
  fi
  rm -f "$W"/policyrun.*
  exec 7>&-
done <<TABLE
INT 2
TERM 143
HUP 129
TERM 143 -d 0x20
TABLE

finish
