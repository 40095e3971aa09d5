#!/usr/bin/env bash
# A master and two helper runs on this host, started through a distributed
# shell of our own: every chosen file is migrated exactly once, by one
# process, and the master's totals count them all; a helper killed while it
# holds a record leaves that record among the failures, never among the
# migrated files.
. "$(dirname "$0")/lib.sh"

FS=$W/fs
export TARQ_CONFIG=$W/tarq.conf TARQ_JOURNAL=$W/journal
P=$W/policy
echo "RULE 'm' MIGRATE FROM POOL 'system' TO POOL 'data'" >"$P"
N=24
master=""

cleanup() {
  [ -n "$master" ] && kill -9 "$master" 2>/dev/null
  [ -s "$W/pids" ] && for p in $(cat "$W/pids"); do kill -9 "$p" 2>/dev/null; done
  rm -rf "$W"
}
trap cleanup EXIT

# fixture [EXTRA-CONFIG]: a tree of N files, all of them chosen.
fixture() {
  rm -rf "$FS" "$TARQ_JOURNAL" "$W/pids" "$W/statuses"
  for d in 0 1 2 3; do
    mkdir -p "$FS/d$d"
    for f in 0 1 2 3 4 5; do echo "$d$f" >"$FS/d$d/f$f"; done
  done
  cat >"$TARQ_CONFIG" <<CONF
fs fs1 $FS
fileset fs1 0 root .
pool fs1 0 system data total=1000000 used=1000
pool fs1 1 data data total=1000000 used=0
${1:-}
CONF
}
all_files() { find "$FS" -type f | sort; }
# Every path the journal shows migrated, one line per request, sorted.
migrated() { sed -n 's/.* path=\([^ ]*\) .*result=0 .*/\1/p' "$TARQ_JOURNAL" 2>/dev/null | sort; }
totals() { printf '%s\n' "$out" | grep '^A total of'; }

# The distributed shell: runs the command line twice on this host, whatever
# the nodes, notes both process ids, waits for both and notes their
# statuses (its own status is 1 when one of them failed).
dsh=$W/dsh
cat >"$dsh" <<SH
#!/bin/sh
[ "\$1" = -N ] && [ \$# -ge 3 ] || exit 2
shift 2
"\$@" & a=\$!
"\$@" & b=\$!
echo "\$a \$b" >"$W/pids"
rc=0
for p in \$a \$b; do
  wait \$p
  st=\$?
  echo "\$p \$st" >>"$W/statuses"
  [ \$st -eq 0 ] || rc=1
done
exit \$rc
SH
chmod +x "$dsh"
export QV_DSH_CMD="$dsh -N" QV_POLICYRUN_CMD=$PR

# The helpers alone (0x400), then the helpers beside the master's own
# executors: each file once, and the group totals of all processes add up
# to the chosen records.
for mode in 0x404 0x4; do
  fixture
  run_pr fs1 -P "$P" -L 1 -m 2 -N localhost -X localhost -d $mode
  expect_eq "$mode: status" "$rc" 0
  expect_eq "$mode: every file migrated once" "$(migrated)" "$(all_files)"
  expect_eq "$mode: totals" "$(totals)" \
    "A total of $N files have been migrated and/or deleted; 0 'skipped' files and/or errors."
  expect_eq "$mode: executed across the processes" \
    "$(printf '%s\n' "$err" | sed -n 's/^Group total for threads:\t//p' | awk '{ s += $0 } END { print s + 0 }')" "$N"
  serving=$(printf '%s\n' "$err" | grep '^Serving thread for client 127\.0\.0\.1:')
  expect_eq "$mode: both helpers were served" "$(printf '%s\n' "$serving" | wc -l)" 2
  expect_eq "$mode: every record sent was answered" \
    "$(printf '%s\n' "$serving" | sed -n 's/.* Served:\([0-9]*\) Acked:\1$/ok/p' | wc -l)" 2
  expect_eq "$mode: no errors" "$(printf "%s\n" "$err" | grep '^Error')" ""
  helpers=$(tr ' ' '\n' <"$W/pids" | sort)
  requesters=$(grep -o '^fcntl pid=[0-9]*' "$TARQ_JOURNAL" | sed 's/.*=//' | sort -u)
  if [ "$mode" = 0x404 ]; then
    expect_eq "$mode: only the helpers made requests" \
      "$(comm -23 <(printf '%s\n' "$requesters") <(printf '%s\n' "$helpers"))" ""
  fi
done

# A file name that holds a newline, the socket's record terminator, reaches
# the helper whole (every text of a record goes by its length): one helper
# (qvdsh runs the command once), the master's executors idle, and every
# one of the 31 files is migrated.
fixture
for f in 0 1 2 3 4 5; do echo "$f" >"$FS/d3/g$f"; done
printf 'x\n' >"$FS/d2/two
lines"
QV_DSH_CMD="$BIN/qvdsh -N" run_pr fs1 -P "$P" -L 2 -m 2 -N localhost -X localhost -d 0x400
expect_eq "newline in a name: status" "$rc" 0
expect_eq "newline in a name: totals" "$(totals)" \
  "A total of 31 files have been migrated and/or deleted; 0 'skipped' files and/or errors."
expect_eq "newline in a name: migrations journaled" "$(grep -c ' result=0 ' "$TARQ_JOURNAL")" 31
expect_has "newline in a name: the file's request" "$(cat "$TARQ_JOURNAL")" \
  " path=$FS/d2/two\\012lines "
expect_eq "newline in a name: no errors" "$(printf '%s\n' "$err" | grep '^Error')" ""

# A master that executes nothing (-I test) still ends its service: both
# helpers read the end of the list and end without an error.
fixture
run_pr fs1 -P "$P" -I test -L 0 -m 2 -N localhost -X localhost -d 0x4
expect_eq "test only: status" "$rc" 0
expect_eq "test only: nothing migrated" "$(migrated)" ""
expect_eq "test only: no errors" "$(printf '%s\n' "$err" | grep '^Error')" ""
expect_eq "test only: both helpers were let go" \
  "$(printf '%s\n' "$err" | grep -c '^Serving thread for client 127\.0\.0\.1:[0-9]* ending\. Served:0 Acked:0$')" 2

# A helper that stops answering in the middle of a migration (the library
# hangs in its request) and is then killed: the record it held is counted
# as failed, the other helper carries out the rest, and the master still
# ends normally.
stuck=$FS/d1/f2
# start_hanging VERBOSITY [THREADS]: a master of helpers only (-m 1 unless
# given) over a fixture whose file $stuck hangs in its migration; sets
# master and, once a helper hangs there, hung (empty when none did within
# 3 minutes).
start_hanging() {
  fixture "fault fcntl $stuck hang"
  "$PR" fs1 -P "$P" -L "$1" -m "${2:-1}" -N localhost -X localhost -d 0x400 </dev/null >"$W/out" 2>"$W/err" &
  master=$!
  for _ in $(seq 1800); do
    grep -q ' hang$' "$TARQ_JOURNAL" 2>/dev/null && break
    sleep 0.1
  done
  hung=$(sed -n 's/^fcntl pid=\([0-9]*\) .* hang$/\1/p' "$TARQ_JOURNAL" 2>/dev/null)
}
start_hanging 1
if [ -n "$hung" ]; then
  expect_eq "killed: the hung process is a helper" "$(tr ' ' '\n' <"$W/pids" | grep -cx "$hung")" 1
  kill -9 "$hung"
else
  fail "killed: no helper reached the hanging request"
  kill -9 "$master"
fi
wait "$master"
rc=$?
master=""
out=$(cat "$W/out")
err=$(cat "$W/err")
expect_eq "killed: master status" "$rc" 0
expect_eq "killed: the held file was never migrated" "$(migrated)" "$(all_files | grep -vx "$stuck")"
expect_eq "killed: totals" "$(totals)" \
  "A total of $((N - 1)) files have been migrated and/or deleted; 1 'skipped' files and/or errors."
expect_has "killed: the connection's end" "$err" "Error during policy execution (104)"
expect_has "killed: the failed helper run" "$err" "Error on system($dsh -N localhost $PR na -X localhost"
expect_eq "killed: the distributed shell's exit status shown" \
  "$(printf '%s\n' "$err" | grep -c '^Error on system(.*): rc=1$')" 1

# A master that goes away (killed) while a helper's migration hangs: the
# helper sees its connection close, gives its actions in flight a few
# seconds, names the one that did not finish and ends with 104 (the
# connection was lost, however its end reached the helper); the other
# helper ends normally. Every migration made has its line. At -m 1 and
# -m 2 (where the hung helper's other thread may meet the end first).
for threads in 1 2; do
  start_hanging 2 "$threads"
  [ -n "$hung" ] || fail "master gone, -m $threads: no helper reached the hanging request"
  # The other helper is served before the master goes: it has acted on a
  # file or already ended. (One still waiting for the master's first answer
  # when the master dies ends with 71, which is not what this row is about;
  # a slow start of that helper under load gave it.)
  for _ in $(seq 600); do
    served=1
    for p in $(cat "$W/pids" 2>/dev/null); do
      [ "$p" = "$hung" ] && continue
      grep -q "pid=$p " "$TARQ_JOURNAL" 2>/dev/null || grep -q "^$p " "$W/statuses" 2>/dev/null || served=0
    done
    [ "$served" = 1 ] && [ -s "$W/pids" ] && break
    sleep 0.1
  done
  kill -9 "$master"
  wait "$master" 2>/dev/null
  master=""
  for _ in $(seq 100); do
    [ "$(wc -l <"$W/statuses" 2>/dev/null)" = 2 ] && break
    sleep 0.1
  done
  expect_eq "master gone, -m $threads: helper statuses" "$(sort -n "$W/statuses" 2>/dev/null | awk '{ print $2 }' | sort | tr '\n' ' ')" "0 104 "
  expect_eq "master gone, -m $threads: the hung helper's status" "$(sed -n "s/^$hung //p" "$W/statuses" 2>/dev/null)" 104
  expect_has "master gone, -m $threads: the helper says why" "$(cat "$W/err")" \
    "Error on socket poll(localhost:"
  expect_has "master gone, -m $threads: the hung migration named" "$(cat "$W/err")" \
    "Error migrating $stuck: the migration had not finished when the run ended; it may still have been carried out"
  expect_eq "master gone, -m $threads: every migration made has its line" \
    "$(sed -n 's/^MIGRATED \([^ ]*\) .*/\1/p' "$W/out" | sort)" "$(migrated)"
done

# Helpers that never start, and helpers that all die part way (a stale
# handle ends a helper at its fourth migration): the records no helper took
# are read to the end and counted as failures with those sent to a helper
# that never answered, and the run ends with EHOSTDOWN after the totals.
fixture
QV_POLICYRUN_CMD=/nonexistent/policyrun run_pr fs1 -P "$P" -L 1 -m 2 -N localhost -X localhost -d 0x400
expect_eq "never started: status" "$rc" 112
expect_eq "never started: nothing migrated" "$(migrated)" ""
expect_eq "never started: totals" "$(totals)" \
  "A total of 0 files have been migrated and/or deleted; $N 'skipped' files and/or errors."
expect_eq "never started: the untaken records" "$(printf '%s\n' "$err" | tail -n 1)" \
  "Error - $N chosen records were taken by no helper and not executed."
expect_eq "never started: the message comes after the totals" "$(tail -n 1 "$W/out")" "$(totals)"

fixture "fault fcntl * ESTALE after=3"
run_pr fs1 -P "$P" -L 1 -m 1 -N localhost -X localhost -d 0x400
expect_eq "died: status" "$rc" 112
expect_eq "died: three migrations by each helper" "$(migrated | wc -l)" 6
expect_eq "died: totals" "$(totals)" \
  "A total of 6 files have been migrated and/or deleted; $((N - 6)) 'skipped' files and/or errors."
expect_eq "died: the untaken records" "$(printf '%s\n' "$err" | tail -n 1)" \
  "Error - $((N - 8)) chosen records were taken by no helper and not executed."

# Helpers meet the tree when they connect, before the master's walk; files
# created, and files moved with a renamed directory, after that are acted
# on all the same (the master pauses before its walk until the helpers'
# executor threads run, and the tree changes then).
fixture
mkdir "$FS/old"
for i in $(seq 20); do echo "$i" >"$FS/old/m$i"; done
rm -f "$W/keys"
mkfifo "$W/keys"
"$PR" fs1 -P "$P" -L 1 -m 2 -N localhost -X localhost -d 0xc00 <"$W/keys" >"$W/out" 2>"$W/err" &
master=$!
exec 3>"$W/keys"
ready=0
for _ in $(seq 300); do
  ready=0
  if [ -s "$W/pids" ]; then
    for p in $(cat "$W/pids"); do
      [ "$(ls "/proc/$p/task" 2>/dev/null | wc -l)" -gt 1 ] && ready=$((ready + 1))
    done
  fi
  [ "$ready" -eq 2 ] && break
  sleep 0.1
done
expect_eq "changed tree: both helpers ready before the walk" "$ready" 2
mv "$FS/old" "$FS/new"
for i in 1 2 3 4 5; do echo "$i" >"$FS/d2/late$i"; done
printf '\n\n\n\n\n\n\n\n' >&3
exec 3>&-
wait "$master"
rc=$?
master=""
out=$(cat "$W/out")
expect_eq "changed tree: status" "$rc" 0
expect_eq "changed tree: every file migrated once" "$(migrated)" "$(all_files)"
expect_eq "changed tree: totals" "$(totals)" \
  "A total of $((N + 25)) files have been migrated and/or deleted; 0 'skipped' files and/or errors."

# A node named by an address of one of this host's own interfaces is this
# host, so its helpers may connect over the loopback network. The whole run
# takes place in a network namespace of the test's own (nothing leaves this
# machine), where the address is given to a dummy interface, or, on a
# kernel without those, to the namespace's own loopback interface.
own=192.0.2.2
netns=$W/netns
cat >"$netns" <<SH
#!/bin/sh
ip link set lo up || exit 99
if ip link add tq0 type dummy 2>/dev/null; then
  ip addr add $own/24 dev tq0 && ip link set tq0 up || exit 99
else
  ip addr add $own/32 dev lo || exit 99
fi
exec "\$@"
SH
chmod +x "$netns"
if ! unshare --net "$netns" true 2>"$W/netns.err"; then
  echo "SKIP: own interface address: no network namespace of our own here:" \
    "$(cat "$W/netns.err")"
else
  fixture
  unshare --net "$netns" "$PR" fs1 -P "$P" -L 1 -m 2 -N "$own" -X 127.0.0.1 -d 0x405 \
    </dev/null >"$W/out" 2>"$W/err"
  rc=$?
  out=$(cat "$W/out")
  err=$(cat "$W/err")
  expect_eq "own interface address: status" "$rc" 0
  expect_eq "own interface address: every file migrated by the helpers" "$(migrated)" "$(all_files)"
  expect_eq "own interface address: nobody refused" "$(printf '%s\n' "$err" | grep -c refused)" 0
  expect_eq "own interface address: both helpers served over loopback" \
    "$(printf '%s\n' "$err" | grep -c '^Xserv: call from 127\.0\.0\.1:')" 2
fi

finish
