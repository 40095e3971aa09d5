#!/usr/bin/env bash
# Every program of the system against what its caller hands it: each of
# standard input, output and error closed (no file, pipe or socket that the
# program opens may take the descriptor over: reads and writes fail as on
# the closed descriptor, so a question gets no answer, a program that reads
# its input ends with an error, and the exit statuses stay what they are
# for an output that cannot be written), and SIGCHLD ignored (the
# programs that wait for a child still see it end).
. "$(dirname "$0")/../admin/lib.sh"
# policyrun refuses a work directory its group may write: the ones made
# here stay private whatever umask the tests run under.
umask 022
TESTS=${TARQ_BINARY_DIR:?}/tests
SRC=${TARQ_SOURCE_DIR:?}

# expect_none WHAT TEXT FILE...: none of the files holds TEXT (within its
# first 64 KiB, where a write through a descriptor opened on it lands).
expect_none() {
  local what=$1 text=$2 f
  shift 2
  for f in "$@"; do
    if [ -f "$f" ] && head -c 65536 "$f" | grep -qaF -- "$text"; then
      fail "$what: '$text' written into $f"
    fi
  done
}

# closed FD COMMAND...: runs COMMAND with descriptor FD closed, standard
# input from $R/in, output to $R/out, error to $R/err (the one of them that
# is FD closed instead); sets rc, out and err.
closed() {
  local fd=$1
  shift
  : >"$R/out"
  : >"$R/err"
  case $fd in
    0) "$@" <&- >"$R/out" 2>"$R/err" ;;
    1) "$@" <"$R/in" >&- 2>"$R/err" ;;
    2) "$@" <"$R/in" >"$R/out" 2>&- ;;
  esac
  rc=$?
  out=$(cat "$R/out")
  err=$(cat "$R/err")
}

# row NAME FD: a fresh scratch folder $R for one row, with empty input.
row() {
  what="$1, descriptor $2 closed"
  R=$W/row$((++rows))
  mkdir -p "$R"
  : >"$R/in"
}
rows=0

# ---- the command front ends, each against the test daemon ------------------
# The daemon prints on standard output and on standard error, asks a yes/no
# question and for a line, and checks every byte it gets back.
front_end_args() {
  case $1 in
    daemonstate) echo "-m fs1" ;;
    detachfs) echo "fs1 -f now" ;;
    alterfileset) echo "fs1 fset1 -t comment" ;;
    showfilesets) echo "fs1 -L" ;;
    showsnapshots) echo "fs1" ;;
    newestsnap | snapdirs) echo "fs1 -q" ;;
    *) echo "fs1 -v" ;;
  esac
}
front_ends=$(sed -n 's/^ *{"\([a-z]*\)",.*/\1/p' "$SRC/src/commands/commandTable.h")
expect_eq "front ends found" "$(echo "$front_ends" | wc -w)" 42
steps=(-e 'print 1 999 "daemon text on output\n"' -e 'printerr 1 998 "daemon text on error\n"'
  -e 'yesno 1 997 "Go on? "' -e 'ask 1 996 "Name: "' -e args -e 'done 0')
# front_end_row FRONT_END FD [WRAPPER...]: one front end under the test
# daemon (both started through WRAPPER) with descriptor FD closed.
front_end_row() {
  local fe=$1 fd=$2
  shift 2
  row "$fe${1:+ under $*}" "$fd"
  printf 'y\nfred\n' >"$R/in"
  # shellcheck disable=SC2046
  closed "$fd" "$@" "$BIN/testdaemon" --dir "$R/kx" --transcript "$R/transcript" --wait 10 \
    --reply-timeout 5 "${steps[@]}" -- "$BIN/$fe" $(front_end_args "$fe")
  t=$(cat "$R/transcript")
  expect_eq "$what: daemon checks" "$rc:$(grep '^error' <<<"$t")" "0:"
  case $fd in
    0)
      expect_eq "$what: answers" "$(grep '^reply' <<<"$t")" \
        $'reply type=3 status=9 answer=0\nreply type=4 status=9 length=0 text=""'
      expect_eq "$what: status" "$(grep '^exit' <<<"$t")" "exit 0"
      expect_eq "$what: output" "$out" "daemon text on output"$'\n'"Name: "
      expect_eq "$what: error" "$err" "daemon text on error"$'\n'"Go on? "
      ;;
    1)
      expect_eq "$what: answers" "$(grep '^reply' <<<"$t")" \
        $'reply type=3 status=0 answer=1\nreply type=4 status=0 length=6 text="fred\\n"'
      expect_eq "$what: status" "$(grep '^exit' <<<"$t")" "exit 9"
      expect_eq "$what: error" "$err" "daemon text on error"$'\n'"Go on? Error writing to standard output: Bad file descriptor"
      ;;
    2)
      expect_eq "$what: answers" "$(grep '^reply' <<<"$t")" \
        $'reply type=3 status=0 answer=1\nreply type=4 status=0 length=6 text="fred\\n"'
      expect_eq "$what: status" "$(grep '^exit' <<<"$t")" "exit 0"
      expect_eq "$what: output" "$out" "daemon text on output"$'\n'"Name: "
      ;;
  esac
  expect_none "$what" "daemon text" "$R"/kx/*
}
for fe in $front_ends; do
  for fd in 0 1 2; do front_end_row "$fe" $fd; done
done
# Where /dev/null cannot be opened (an empty /dev, as in a bare container)
# the closed descriptor is held all the same.
nodev() { unshare -m /bin/sh -c 'mount -t tmpfs nodev /dev && exec "$@"' nodev "$@"; }
if nodev true 2>/dev/null; then
  for fd in 0 1 2; do front_end_row showfs $fd nodev; done
fi

# ---- policyrun ---------------------------------------------------------------
mkdir -p "$W/tree/sub"
echo a >"$W/tree/a"
echo b >"$W/tree/sub/b"
for fd in 0 1 2; do
  row policyrun $fd
  mkdir "$R/work"
  QV_TMP_DIR=$R/work closed $fd "$BIN/policyrun" "$W/tree" -d 0x40 -I test
  listing=$(grep -v -e '^TARQ' -e 'scan: ' -e '%$' <<<"$out" | cut -f1 | LC_ALL=C sort)
  case $fd in
    1) expect_eq "$what: status" "$rc" 9 ;;
    *)
      expect_eq "$what: status" "$rc" 0
      expect_eq "$what: listing" "$listing" $'a\nsub/b'
      ;;
  esac
  case $fd in
    0) expect_eq "$what: error" "$(grep -v revision <<<"$err")" "" ;;
    1) expect_eq "$what: error" "$(grep -v revision <<<"$err")" \
      "Error writing to standard output: Bad file descriptor" ;;
  esac
  expect_eq "$what: work files left" "$(ls -A "$R/work")" ""
done
# A policy read from standard input (no -P) cannot be read from a closed one.
row "policyrun reading its policy" 0
mkdir "$R/work"
QV_TMP_DIR=$R/work closed 0 "$BIN/policyrun" "$W/tree" -I test
expect_eq "$what: status" "$rc" 9
expect_eq "$what: error" "$(grep -v revision <<<"$err")" \
  "Error while loading policy rules from file -: code 9"$'\n'"Error (9) reading policy text from: -"
expect_eq "$what: work files left" "$(ls -A "$R/work")" ""

# ---- acleditor (built to run the stand-in siblings) --------------------------
# The edited list, as the stand-in editor leaves it.
edited=$'user::rw-\ngroup::r--\nother::r--\nmask::r-x'
for fd in 0 1 2; do
  row acleditor $fd
  echo y >"$R/in"
  ACL_LOG=$R/log ACL_APPLIED=$R/applied EDITOR=$SRC/tests/admin/aclsiblings/editor \
    closed $fd "$TESTS/acleditor" "$R/f"
  expect_eq "$what: status" "$rc" 0
  # With standard input closed the question gets no answer: yes.
  expect_eq "$what: applied" "$(cat "$R/applied" 2>/dev/null)" "$edited"
  [ $fd = 2 ] || expect_eq "$what: question" "$err" \
    "acleditor: Should the modified ACL be applied? (yes) or (no)"
done

# ---- the small utilities -------------------------------------------------------
# syncall: a FIFO cannot be flushed; its error text must not reach the FIFO.
for fd in 0 1 2; do
  row syncall $fd
  mkfifo "$R/fifo"
  exec 3<>"$R/fifo"
  closed $fd "$BIN/syncall" "$R/fifo"
  echo END >&3
  got=""
  while read -r -t 2 -u 3 line && [ "$line" != END ]; do got+=$line; done
  exec 3>&-
  expect_eq "$what: status" "$rc" 1
  expect_eq "$what: FIFO" "$got" ""
  [ $fd = 2 ] || expect_eq "$what: error" "$err" "Error 22 from fsync"
done

# cfgrepair: an edit from standard input to standard output.
for fd in 0 1 2; do
  row cfgrepair $fd
  printf 'a 1\nx 2\n' >"$R/in"
  closed $fd "$BIN/cfgrepair" x 9
  case $fd in
    0) expect_eq "$what: status, output and error" "$rc:$out:$err" \
      "1::cfgrepair: cannot read the input: Bad file descriptor" ;;
    1) expect_eq "$what: status" "$rc" 1 ;;
    2) expect_eq "$what: status and output" "$rc:$out" $'0:a 1\nx 9' ;;
  esac
done

# fsconfigwriter: the configuration line.
for fd in 0 1 2; do
  row fsconfigwriter $fd
  closed $fd "$BIN/fsconfigwriter" S 1048576
  if [ $fd = 1 ]; then
    expect_eq "$what: status" "$rc:$err" "255:qvcrfs: Cannot write the configuration line: Bad file descriptor"
  else
    expect_eq "$what: status" "$rc" 0
    [ -n "$out" ] || fail "$what: no configuration line"
  fi
done

# addrmapper: the disk (one that answers the geometry queries) is opened
# first.
geometry=$'/dev/null:\n  63 blocks offset to start\n  512 bytes per block\n  1000 logical blocks'
for fd in 0 1 2; do
  row addrmapper $fd
  LD_PRELOAD=${TARQ_GEOMETRY_SHIM:?} TARQ_TEST_GEOMETRY=63,512,1000 \
    closed $fd "$BIN/addrmapper" /dev/null -l 5 -d
  case $fd in
    0) expect_eq "$what: status and output" "$rc:$out:$err" "0:pvnum = 68:$geometry" ;;
    1) expect_eq "$what: status" "$rc:$err" \
      "255:$geometry"$'\naddrmapper: cannot write the output: Bad file descriptor' ;;
    2) expect_eq "$what: status and output" "$rc:$out" "0:pvnum = 68" ;;
  esac
done

# ifaddrlist: the query socket is opened first.
for fd in 0 1 2; do
  row ifaddrlist $fd
  closed $fd "$BIN/ifaddrlist"
  if [ $fd = 1 ]; then
    expect_eq "$what: status" "$rc" 1
  else
    expect_eq "$what: status" "$rc" 0
    grep -qx 'lo 127.0.0.1 255.0.0.0' <<<"$out" || fail "$what: no loopback line"
  fi
done

# msgdisplay: the catalogue is opened first.
printf '$set 5\n12 Node %%s has %%s disks\n' >"$W/m.msg"
gencat "$W/m.cat" "$W/m.msg" || fail "gencat"
for fd in 0 1 2; do
  row msgdisplay $fd
  closed $fd "$BIN/msgdisplay" -s 5 "$W/m.cat" 12 'default %s' node7 4
  if [ $fd = 1 ]; then
    expect_eq "$what: status" "$rc" 1
  else
    expect_eq "$what: status and output" "$rc:$out" "0:Node node7 has 4 disks"
  fi
done

# clusteridgen
for fd in 0 1 2; do
  row clusteridgen $fd
  closed $fd "$BIN/clusteridgen" 10.1.2.3
  if [ $fd = 1 ]; then
    expect_eq "$what: status" "$rc" 1
  else
    expect_eq "$what: status" "$rc:$(( ${out:-0} >> 32 ))" "0:$(((10 << 24) | (1 << 16) | (2 << 8) | 3))"
  fi
done

# qvrsh: the raw socket is opened before the command starts; the stand-in
# remote shell reports what it inherited.
if unshare -n true 2>/dev/null; then
  for fd in 0 1 2; do
    row qvrsh $fd
    RSH_LOG=$R/log RSH_EXIT=3 PATH=$SRC/tests/admin/rshstandins:$PATH \
      closed $fd unshare -n /bin/sh -c 'ip link set lo up && exec "$@"' sh "$BIN/qvrsh" 127.0.0.1 x
    expect_eq "$what: status" "$rc" 3
    expect_eq "$what: command" "$(cat "$R/log")" "rsh 127.0.0.1 x"
  done
fi

# ---- the platform tools -------------------------------------------------------
# testdaemon writes its transcript on standard output when no file is named;
# with that closed it must not land in a file of its directory.
for fd in 0 1 2; do
  row testdaemon $fd
  closed $fd "$BIN/testdaemon" --dir "$R/kx" --wait 10 -e args -e 'done 0' -- "$BIN/showfs" fs1
  expect_eq "$what: status" "$rc" 0
  [ $fd = 1 ] || expect_eq "$what: transcript" "$(grep -c '^exit 0$' <<<"$out")" 1
  expect_none "$what" "request" "$R"/kx/*
done

# qvdsh: a run on this host.
for fd in 0 1 2; do
  row qvdsh $fd
  closed $fd "$BIN/qvdsh" -N localhost "exit 3"
  expect_eq "$what: status" "$rc" 1
  [ $fd = 2 ] || expect_eq "$what: error" "$err" "qvdsh: localhost: exit status 3"
done

# qvdsh without /proc (a chroot, a minimal container): the descriptors its
# caller left open stay its own, and a node's output reaches them.
noproc() { unshare -m /bin/sh -c 'mount -t tmpfs noproc /proc && exec "$@"' noproc "$@"; }
if noproc true 2>/dev/null; then
  row "qvdsh without /proc" -
  what="qvdsh without /proc"
  noproc "$BIN/qvdsh" -N localhost "echo out; echo err >&2; exit 3" </dev/null >"$R/out" 2>"$R/err"
  expect_eq "$what: status" "$?" 1
  expect_eq "$what: output" "$(cat "$R/out")" "out"
  expect_eq "$what: error" "$(cat "$R/err")" $'err\nqvdsh: localhost: exit status 3'
  for fd in 0 1 2; do
    row "qvdsh without /proc" $fd
    closed $fd noproc "$BIN/qvdsh" -N localhost "exit 3"
    expect_eq "$what: status" "$rc" 1
    [ $fd = 2 ] || expect_eq "$what: error" "$err" "qvdsh: localhost: exit status 3"
  done
fi

# ---- SIGCHLD ignored by the caller ----------------------------------------------
# (bash hands an ignored SIGCHLD on through exec; acleditor and qvrsh have
# their own cases in their tests.)
ignoring() { bash -c "trap '' CHLD; exec \"\$@\"" ignoring "$@"; }

R=$W/chld
mkdir -p "$R/work"
QV_TMP_DIR=$R/work "$BIN/policyrun" "$W/tree" -d 0x40 -I test </dev/null >"$R/plain" 2>&1
plain_rc=$?
QV_TMP_DIR=$R/work ignoring "$BIN/policyrun" "$W/tree" -d 0x40 -I test </dev/null >"$R/ign" 2>&1
expect_eq "policyrun under an ignored SIGCHLD: status" "$?" "$plain_rc"
expect_eq "policyrun under an ignored SIGCHLD: listing and messages" \
  "$(grep -v '%$' "$R/ign")" "$(grep -v '%$' "$R/plain")"

ignoring "$BIN/qvdsh" -N localhost "exit 3" </dev/null >"$R/out" 2>&1
expect_eq "qvdsh under an ignored SIGCHLD" "$?:$(cat "$R/out")" "1:qvdsh: localhost: exit status 3"

# testdaemon waits for the program it starts; the front end waits for the
# editor of an edit request.
printf '#!/bin/sh\necho edited >>"$1"\n' >"$R/ed"
chmod +x "$R/ed"
EDITOR=$R/ed ignoring "$BIN/testdaemon" --dir "$R/kx" --wait 10 -e 'edit "text\n"' -e 'done 0' \
  -- /bin/bash -c "trap '' CHLD; exec \"\$@\"" ignoring "$BIN/makefs" fs1 </dev/null >"$R/t" 2>"$R/err"
expect_eq "testdaemon and makefs under an ignored SIGCHLD" \
  "$?:$(grep -e '^reply' -e '^exit' -e '^error' "$R/t")" \
  $'0:reply type=10 status=0 length=13 text="text\\nedited\\n"\nexit 0'

finish
