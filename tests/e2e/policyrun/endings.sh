#!/usr/bin/env bash
# How a run ends: a fatal error keeps every line listed before it, a
# failed write of standard output is a failure, and the termination
# signals clean up as an interrupt does.
RUN_DEADLINE=${RUN_DEADLINE:-120}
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
  ROW="$what: complete run" run_pr "$FS" $opts -m 1
  expect_eq "$what: complete run" "$rc" 0
  complete=$(listing)
  config ${fault:+"$fault"}
  QV_SORT_CMD=$sortcmd ROW=$what run_pr "$FS" $opts -m 1
  expect_eq "$what: status" "$rc" "$status"
  expect_eq "$what: lines listed" "$(listing | wc -l)" "$lines"
  expect_eq "$what: listed as a complete run lists" "$(listing)" "$(printf '%s\n' "$complete" | head -n "$lines")"
  expect_eq "$what: work files" "$(workfiles)" ""
done <<TABLE
stale handle in the one-pass walk|fault ireaddir * ESTALE after=150|116|112||-d 0x50
stale handle in the inode scan|fault next * ESTALE after=40|116|40||-d 0x80
descriptors short in the one-pass walk|fault ireaddir * 24 after=150|24|112||-d 0x50
descriptors short in the inode scan|fault next * 23 after=40|23|40||-d 0x80
malformed name list||71|100|$corrupt|-d 0x40
TABLE
config
# A name list that cannot be read (the sort leaves a directory in its
# place) ends the run with the error, not as a list that ended.
dirsort=$W/dir-sort.sh
printf '#!/bin/sh\nrm -f "$4" && mkdir "$4"\n' >"$dirsort"
chmod +x "$dirsort"
QV_SORT_CMD=$dirsort run_pr "$FS" -d 0x40 -m 1
expect_eq "unreadable name list: status" "$rc" 21
expect_has "unreadable name list: message" "$err" "Error during inode scan: Is a directory (21)"
expect_eq "unreadable name list: lines listed" "$(listing | wc -l)" 0
rmdir "$W"/policyrun.inodelist.*

# Standard output that cannot be written: a message and the error number;
# a closed pipe is quiet, but no success either.
for opts in "-d 0x40" "-d 0x50" "-d 0x50 -m 4" "-L 1"; do
  pr_watched "full device, $opts" "$FS" $opts </dev/null >/dev/full 2>"$W/err"
  rc=$?
  unwatch_run
  expect_eq "full device, $opts: status" "$rc" 28
  expect_eq "full device, $opts: message" "$(grep -v revision "$W/err")" \
    "Error writing to standard output: No space left on device"
  expect_eq "full device, $opts: work files" "$(workfiles)" ""
  { sleep 0.3; pr_watched "closed pipe, $opts" "$FS" $opts </dev/null 2>"$W/err"; echo $? >"$W/rc"; } | true
  unwatch_run
  expect_eq "closed pipe, $opts: status" "$(cat "$W/rc")" 32
  expect_eq "closed pipe, $opts: quiet" "$(grep -v revision "$W/err")" ""
done
run_pr "$FS" -d 0x40
expect_eq "writable output" "$rc" 0

# A reader that stops after some lines, while the run still writes: more
# than a pipe holds, so a write fails whenever the reader stops (in the
# pool table, the decision lines of the scan, the chosen records of the
# decision scan or the records the executors print). The run ends quietly
# with the closed pipe's error number in every mode, however long after
# the failed write the run notices it.
MANY=$W/many
mkdir -p "$MANY"
for i in $(seq 1 1500); do echo x >"$MANY/file-with-a-name-long-enough-to-fill-a-pipe-soon-$i"; done
echo "RULE 'all' DELETE" >"$W/all"
for mode in 0 0x8 0x10 0x18; do
  for lines in 1 5 15 700; do
    for opts in "-I test -L 2" "-I test -L 3" "-I yes -d 0x100 -L 2"; do
      for _ in 1 2; do
        config "fs fs2 $MANY"
        pr_watched "reader gone after $lines lines, mode $mode $opts" "$MANY" -P "$W/all" $opts \
          -d $mode </dev/null 2>"$W/err" | head -n $lines >/dev/null
        status=${PIPESTATUS[0]}
        unwatch_run
        expect_eq "reader gone after $lines lines, mode $mode $opts: status" "$status" 32
        expect_eq "reader gone after $lines lines, mode $mode $opts: quiet" "$(grep -v revision "$W/err")" ""
      done
    done
  done
done
expect_eq "reader gone: work files" "$(workfiles)" ""
expect_eq "reader gone: nothing deleted" "$(ls "$MANY" | wc -l)" 1500
config

# Interrupt, termination and hang-up signals while the run waits at its
# second pause: the status, and the inode list removed unless -d 0x20. A
# hang-up or termination signal that the caller ignores (nohup, trap '')
# stays ignored: the run goes on past its pauses and ends as a run that
# got no signal, with the same listing; an interrupt ends the run whatever
# the caller set.
# signal | status | how the caller starts the run | options
run_complete() {
  pr_watched "complete run" "$FS" -d 0x40 </dev/null >"$W/complete" 2>/dev/null
  unwatch_run
  cat "$W/complete"
}
complete=$(run_complete)
mkfifo "$W/in"
while read -r sig status how opts; do
  exec 7<>"$W/in"
  : >"$W/err"
  case $how in
    nohup) nohup "$PR" "$FS" -d 0x840 $opts <"$W/in" >"$W/out" 2>"$W/err" & ;;
    trap-*) bash -c "trap '' ${how#trap-}; exec \"\$@\"" run "$PR" "$FS" -d 0x840 $opts \
      <"$W/in" >"$W/out" 2>"$W/err" & ;;
    *) "$PR" "$FS" -d 0x840 $opts <"$W/in" >"$W/out" 2>"$W/err" & ;;
  esac
  pid=$!
  watch_run "$pid" "$sig ($how)${opts:+ $opts}"
  echo >&7
  for _ in $(seq 100); do
    [ "$(grep -c '??' "$W/err")" -eq 2 ] && break
    sleep 0.1
  done
  what="$sig ($how)${opts:+ $opts}"
  expect_eq "$what: inode list while waiting" "$(workfiles)" "policyrun.inodelist.$pid"
  kill -"$sig" "$pid"
  if [ "$status" = 0 ]; then
    # Time for the signal to end the run, were it not ignored; then the
    # remaining pauses.
    sleep 0.5
    printf '\n\n' >&7
  fi
  wait "$pid"
  rc=$?
  unwatch_run
  expect_eq "$what: status" "$rc" "$status"
  if [ "$status" = 0 ]; then
    expect_eq "$what: the run's listing" "$(grep '^d' "$W/out")" "$(printf '%s\n' "$complete" | grep '^d')"
  fi
  if [ "$status" = 0 ] && [ -z "$opts" ]; then
    expect_eq "$what: work files" "$(workfiles)" ""
  elif [ -n "$opts" ]; then
    expect_eq "$what: inode list kept" "$(workfiles)" "policyrun.inodelist.$pid"
  else
    expect_eq "$what: inode list removed" "$(workfiles)" ""
  fi
  rm -f "$W"/policyrun.*
  exec 7>&-
done <<TABLE
INT 2 direct
TERM 143 direct
HUP 129 direct
TERM 143 direct -d 0x20
HUP 0 nohup
TERM 143 nohup
HUP 0 trap-HUP
TERM 0 trap-TERM
TERM 0 trap-TERM -d 0x20
INT 2 trap-INT
HUP 129 trap-TERM
TABLE

# An ending while the sort command runs. The command reads its input,
# takes its time, then writes its output (as a sort that writes at the
# end does), or writes it as soon as it is stopped. The run stops it with
# everything it started before it removes its work files, so nothing is
# left to write a name list afterwards; a command that ignores SIGTERM is
# killed after 5 seconds. What a command writes is
# its owner's alone.
slow=$W/slow-sort.sh
cat >"$slow" <<'SH'
#!/bin/sh
# Called as: slow-sort.sh -T DIR -o OUT IN
[ "$SORT_TRAP" = ignore ] && trap '' TERM
echo $$ >"$SORT_DIR/sorting.$$"
cat "$5" >"$SORT_DIR/in.$$"
if [ "$SORT_TRAP" = write ]; then
  # Stopped, it writes its output all the same (and the shell's note of
  # the stopped sleep goes nowhere).
  exec 2>/dev/null
  trap 'LC_ALL=C sort -z "$SORT_DIR/in.$$" >"$4"; rm -f "$SORT_DIR/in.$$"; exit 0' TERM
  sleep "$SORT_SLEEP" &
  wait $!
else
  sleep "$SORT_SLEEP"
fi
LC_ALL=C sort -z "$SORT_DIR/in.$$" >"$SORT_DIR/out.$$"
mv "$SORT_DIR/out.$$" "$4"
rm -f "$SORT_DIR/in.$$"
SH
chmod +x "$slow"
sort_pid() { cat "$W"/sorting.* 2>/dev/null; }
# The processes of a group that have not ended.
live_in_group() { ps -e -o pgid=,stat= | awk -v g="$1" '$1 == g && $2 !~ /^Z/' | wc -l; }
# signal | status | the sort's SIGTERM | its sleep | most seconds to the end
while read -r sig status trap nap most; do
  rm -f "$W"/sorting.* "$W"/in.*
  QV_SORT_CMD=$slow SORT_DIR=$W SORT_TRAP=$trap SORT_SLEEP=$nap \
    "$PR" "$FS" -d 0x40 </dev/null >/dev/null 2>"$W/err" &
  pid=$!
  watch_run "$pid" "$sig during the sort ($trap)"
  for _ in $(seq 400); do
    [ -n "$(sort_pid)" ] && break
    sleep 0.05
  done
  group=$(ps -o pgid= -p "$(sort_pid)" | tr -d ' ')
  [ "$(live_in_group "$group")" -gt 0 ] || fail "$sig during the sort: the sort runs"
  [ "$group" != "$(ps -o pgid= -p "$pid" | tr -d ' ')" ] ||
    fail "$sig during the sort: the sort is in the run's process group"
  start=$(date +%s)
  kill -"$sig" "$pid"
  wait "$pid"
  rc=$?
  unwatch_run
  expect_eq "$sig during the sort: status" "$rc" "$status"
  [ $(($(date +%s) - start)) -le "$most" ] || fail "$sig during the sort: took too long"
  expect_eq "$sig during the sort: the sort is gone" "$(live_in_group "$group")" 0
  expect_eq "$sig during the sort: work files" "$(workfiles)" ""
  expect_eq "$sig during the sort: messages" "$(grep -v revision "$W/err")" ""
done <<TABLE
INT 2 default 10 4
TERM 143 default 10 4
HUP 129 default 10 4
TERM 143 ignore 10 9
INT 2 write 10 4
TERM 143 write 10 4
HUP 129 write 10 4
TABLE
rm -f "$W"/sorting.* "$W"/in.*
# Ctrl-C typed at a terminal (the run in the terminal's foreground group)
# at a phase pause and while the sort command runs: the run ends with 2,
# and the sort, outside that group, goes with it.
rm -f "$W"/sorting.* "$W"/in.*
statuses=$(QV_SORT_CMD=$slow SORT_DIR=$W SORT_TRAP=default SORT_SLEEP=10 \
  python3 - "$PR" "$FS" "$W" "$RUN_DEADLINE" <<'PY'
import glob, os, pty, select, signal, sys, time
pr, fs, w = sys.argv[1:4]
deadline_s = int(sys.argv[4])

def ctrl_c(args, ready):
    pid, fd = pty.fork()
    if pid == 0:
        os.execv(pr, [pr, fs] + args)

    # The run's deadline: killed past it, and named.
    def hung(*_):
        sys.stderr.write("FAIL: Ctrl-C, %s: no end within %s seconds\n" % (" ".join(args), deadline_s))
        os.kill(pid, signal.SIGKILL)

    signal.signal(signal.SIGALRM, hung)
    signal.alarm(deadline_s)
    seen = b""
    deadline = time.time() + 20
    while not ready(seen) and time.time() < deadline:
        if select.select([fd], [], [], 0.05)[0]:
            try:
                seen += os.read(fd, 4096)
            except OSError:
                break
    groups = []
    for marker in glob.glob(w + "/sorting.*"):
        try:
            groups.append(str(os.getpgid(int(open(marker).read()))))
        except (OSError, ValueError):
            pass
    os.write(fd, b"\x03")
    while True:
        try:
            if not os.read(fd, 4096):
                break
        except OSError:
            break
    _, st = os.waitpid(pid, 0)
    signal.alarm(0)
    status = os.WEXITSTATUS(st) if os.WIFEXITED(st) else 128 + os.WTERMSIG(st)
    return " ".join([str(status)] + groups)

print(ctrl_c(["-d", "0x840"], lambda seen: b"??" in seen))
print(ctrl_c(["-d", "0x40"], lambda seen: glob.glob(w + "/sorting.*")))
PY
)
group=$(printf '%s\n' "$statuses" | sed -n '2s/^2 //p')
expect_eq "Ctrl-C at a pause, Ctrl-C during the sort: statuses" \
  "$(printf '%s\n' "$statuses" | cut -d' ' -f1)" "$(printf '2\n2')"
if [ -n "$group" ]; then
  expect_eq "Ctrl-C during the sort: the sort is gone" "$(live_in_group "$group")" 0
else
  fail "Ctrl-C during the sort: the sort was not seen"
fi
expect_eq "Ctrl-C: work files" "$(workfiles)" ""
rm -f "$W"/sorting.* "$W"/in.*
umask 022
QV_SORT_CMD=$slow SORT_DIR=$W SORT_TRAP=default SORT_SLEEP=0 run_pr "$FS" -d 0x60
expect_eq "sort with kept work files: status" "$rc" 0
expect_eq "sort output readable by its owner only" \
  "$(stat -c %a "$W"/policyrun.inodelist.*)" 600
rm -f "$W"/policyrun.* "$W"/sorting.*

# An ending during the execution: every action in flight finishes and
# prints its line (or is named when it cannot finish in time), nothing is
# left under a private name, every migration made is in the journal, and
# the status is the signal's. One migration never returns (the library
# hangs in its request); the signal comes once it hangs, while the other
# executors may still act.
X=$W/exec
journal=$W/journal
cat >"$W/exec-policy" <<'POLICY'
RULE 'm' MIGRATE FROM POOL 'system' TO POOL 'data' WHERE PATH_NAME LIKE '%/m/%'
RULE 'd' DELETE WHERE PATH_NAME LIKE '%/x/%'
POLICY
# Paths of the lines of the last run that begin with the word given.
acted() { sed -n "s/^$1 \([^ ]*\).*/\1/p" "$W/out" | sort; }
# A hang-up that the caller ignores (nohup) is ignored in this phase too:
# the run goes on until a termination signal ends it.
# signals, the first ignored or not | status | how the caller starts the run
while read -r sig status how; do
  rm -rf "$X" "$journal"
  mkdir -p "$X/m" "$X/x"
  for i in $(seq 1 40); do
    echo "$i" >"$X/m/f$i"
    echo "$i" >"$X/x/g$i"
  done
  printf 'fs fs2 %s\npool fs2 0 system data total=100000 used=1000\npool fs2 1 data data total=100000 used=0\nfault fcntl %s hang\n' \
    "$X" "$X/m/f7" >"$conf"
  if [ "$how" = nohup ]; then
    TARQ_JOURNAL=$journal nohup "$PR" "$X" -P "$W/exec-policy" -L 2 -m 4 </dev/null >"$W/out" 2>"$W/err" &
  else
    TARQ_JOURNAL=$journal "$PR" "$X" -P "$W/exec-policy" -L 2 -m 4 </dev/null >"$W/out" 2>"$W/err" &
  fi
  pid=$!
  watch_run "$pid" "$sig during the execution ($how)"
  for _ in $(seq 300); do
    grep -q ' hang$' "$journal" 2>/dev/null && break
    sleep 0.05
  done
  case $sig in
    *,*)
      kill -"${sig%%,*}" "$pid"
      sleep 0.5
      kill -0 "$pid" 2>/dev/null || fail "$sig during the execution: ended by the ignored ${sig%%,*}"
      sig=${sig#*,}
      ;;
  esac
  start=$(date +%s%N)
  kill -"$sig" "$pid"
  wait "$pid"
  rc=$?
  unwatch_run
  expect_eq "$sig during the execution: status" "$rc" "$status"
  took=$((($(date +%s%N) - start) / 1000000))
  [ "$took" -ge 2500 ] && [ "$took" -lt 8000 ] ||
    fail "$sig during the execution: took $took ms, not the few seconds given to the actions"
  expect_eq "$sig during the execution: the hung migration named" \
    "$(grep -v revision "$W/err")" \
    "Error migrating $X/m/f7: the migration had not finished when the run ended; it may still have been carried out"
  expect_eq "$sig during the execution: every migration made has its line" \
    "$(acted MIGRATED)" \
    "$(sed -n 's/.* path=\([^ ]*\) .*result=0 .*/\1/p' "$journal" | sort)"
  expect_eq "$sig during the execution: every deleted file has its line" \
    "$(acted DELETED)" \
    "$(for i in $(seq 1 40); do [ -e "$X/x/g$i" ] || echo "$X/x/g$i"; done | sort)"
  expect_eq "$sig during the execution: no file left under a private name" \
    "$(find "$X" -name '.policyrun.del.*')" ""
  expect_eq "$sig during the execution: work files" "$(workfiles)" ""
done <<TABLE
INT 2 direct
TERM 143 direct
HUP 129 direct
HUP,TERM 143 nohup
TABLE
config

# A termination signal that comes just as a work file is made (the shim
# sends it once the file exists and waits a moment before the run goes
# on): the run ends with 143 and the file is removed all the same.
# work file | options
echo "RULE 'all' DELETE WHERE NAME = 'none'" >"$W/none"
while read -r list opts; do
  what="a termination signal as the $list is made"
  # Under the deadline, the shim set for policyrun alone (through env, not
  # for the shell that starts it).
  PR=env pr_watched "$what" TARQ_SIGNAL_AT_CREATE=policyrun.$list. \
    LD_PRELOAD="${TARQ_SIGNAL_AT_CREATE_SHIM:?}" \
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" \
    "$PR" "$FS" $opts </dev/null >"$W/out" 2>"$W/err"
  rc=$?
  unwatch_run
  expect_eq "$what: status" "$rc" 143
  expect_eq "$what: work files" "$(workfiles)" ""
  rm -f "$W"/policyrun.*
done <<TABLE
inodelist -d 0x40
wghtdlist -P $W/none -I test
chosnlist -P $W/none -I yes
TABLE

finish
