#!/usr/bin/env bash
# fsconfigwriter as the creating command runs it: the line it takes, and the
# statuses it acts on.
. "$(dirname "$0")/lib.sh"

run() {
  out=$("$BIN/fsconfigwriter" "$@" 2>"$W/err")
  rc=$?
  err=$(cat "$W/err")
}

run S 1048576 -B 256K -m 2 -r 2 -Q yes -D nfs4 -k all
expect_eq "line" "$out" "trov mtime enableQuota atime  -D nfs4 -f 8192 -I 16384 -i 512 -k all -M 2 -m 2 -n 32 -R 2 -r 2 -s roundRobin -w 0"
expect_eq "line status" "$rc" 0

run M 1048576 -B 1M -i 4096 -n 64 -v no
expect_eq "mode M line" "$out" "trov mtime disableQuota atime  -f 32768 -I 32768 -i 4096 -M 2 -n 64 -R 2 -s roundRobin -v no -w 0"

run M 1048576 -w 8
expect_eq "refused option" "$rc:$out:$err" "123::qvcrfs: Incorrect option -w"
run S 1048576 -n 4294967328
expect_eq "overflow" "$rc:$out:$err" "255::qvcrfs: Value above maximum for n option"
finish
