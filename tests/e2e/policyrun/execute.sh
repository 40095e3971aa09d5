#!/usr/bin/env bash
# Carrying out a policy: migrations through the library (its journal is the
# record of what was asked), deletions, the totals line, the same choices
# in every mode, injected failures, and a master whose helpers execute.
. "$(dirname "$0")/lib.sh"

FS=$W/fs
export TARQ_CONFIG=$W/tarq.conf TARQ_JOURNAL=$W/journal
P=$W/policy
cat >"$P" <<'POL'
RULE 'd' DELETE FROM POOL 'system' FOR FILESET('scratch')
RULE 'm' MIGRATE FROM POOL 'system' THRESHOLD(80,50) TO POOL 'data' REPLICATE(2)
POL

# fixture [EXTRA-CONFIG]: a fresh tree, configuration and journal.
fixture() {
  rm -rf "$FS" "$TARQ_JOURNAL"
  mkdir -p "$FS/sub/x"
  echo hello >"$FS/a"
  echo c2 >"$FS/core"
  echo core >"$FS/sub/x/core"
  echo keep >"$FS/sub/keep"
  setfattr -n user.tarq -v "pool=1" "$FS/sub/keep"
  cat >"$TARQ_CONFIG" <<CONF
fs fs1 $FS
fileset fs1 0 root .
fileset fs1 1 scratch sub/x
pool fs1 0 system data total=1000 used=800
pool fs1 1 data data total=2000 used=100
${1:-}
CONF
}
# The migrated files as the journal names them, sorted.
migrated() { sed -n 's/.* path=\([^ ]*\) .*result=0 .*/\1/p' "$TARQ_JOURNAL" 2>/dev/null | sort; }
totals() { printf '%s\n' "$out" | grep '^A total of'; }

for mode in 0 0x8 0x10 0x18; do
  fixture
  run_pr fs1 -P "$P" -L 2 -m 3 -d $mode
  expect_eq "mode $mode: status" "$rc" 0
  expect_eq "mode $mode: no errors" "$(printf '%s\n' "$err" | grep -c Error)" 0
  expect_eq "mode $mode: migrated" "$(migrated)" "$FS/a
$FS/core"
  expect_eq "mode $mode: requests" "$(grep -c 'pool=data restripe=6' "$TARQ_JOURNAL")" 2
  [ -e "$FS/sub/x/core" ] && fail "mode $mode: the chosen file was not deleted"
  [ -e "$FS/sub/keep" ] || fail "mode $mode: a file nobody chose went"
  expect_has "mode $mode: MIGRATED line" "$out" "MIGRATED $FS/a TO POOL data REPLICATE(2)"
  expect_has "mode $mode: DELETED line" "$out" "DELETED $FS/sub/x/core"
  expect_eq "mode $mode: totals" "$(totals)" \
    "A total of 3 files have been migrated and/or deleted; 0 'skipped' files and/or errors."
  expect_eq "mode $mode: no work files left" "$(ls "$W" | grep '^policyrun\.')" ""
done

# -I defer sends no restripe hint; -d 0x200 calls nothing.
fixture
run_pr fs1 -P "$P" -I defer -L 1
expect_eq "defer: requests" "$(grep -c 'total=88 version=1 replication=0/0,2/2 pool=data result=0' "$TARQ_JOURNAL")" 2
fixture
run_pr fs1 -P "$P" -L 1 -d 0x200
expect_eq "no calls: status" "$rc" 0
[ -e "$TARQ_JOURNAL" ] && [ -s "$TARQ_JOURNAL" ] && fail "no calls: the journal has requests"
expect_eq "no calls: totals" "$(totals)" \
  "A total of 3 files have been migrated and/or deleted; 0 'skipped' files and/or errors."

# -d 0x20 keeps the work files.
fixture
run_pr fs1 -P "$P" -L 0 -d 0x20
expect_eq "kept work files" "$(ls "$W" | grep -c '^policyrun\.')" 3
rm -f "$W"/policyrun.*

# An injected failure is counted as skipped; the run still ends with 0.
fixture "fault fcntl $FS/core reason=15 hint=replication"
run_pr fs1 -P "$P" -L 1
expect_eq "failure: status" "$rc" 0
expect_eq "failure: totals" "$(totals)" \
  "A total of 2 files have been migrated and/or deleted; 1 'skipped' files and/or errors."
expect_has "failure: reason" "$err" \
  "Error on TO POOL data REPLICATE(2) change for $FS/core. Insufficient space in one of the replica failure groups."

# A file system that gives its files no inode generation (here every inode
# read of the library says so): no file is acted on, each chosen file is
# named with the reason, and they count among the skipped files.
fixture "fault ireaddir * nogeneration
fault next * nogeneration"
run_pr fs1 -P "$P" -L 1
expect_eq "no generation: status" "$rc" 0
expect_eq "no generation: nothing migrated" "$(migrated)" ""
[ -e "$FS/sub/x/core" ] || fail "no generation: the chosen file was deleted"
expect_eq "no generation: totals" "$(totals)" \
  "A total of 0 files have been migrated and/or deleted; 3 'skipped' files and/or errors."
why="the file system gives no inode generation, so a new file that reused its inode number could not be told from it"
expect_eq "no generation: messages" "$(printf '%s\n' "$err" | sort)" \
  "Error deleting $FS/sub/x/core: $why; not deleted
Error migrating $FS/a: $why; not migrated
Error migrating $FS/core: $why; not migrated"

# A symbolic link swapped in for a directory between the decision scan and
# the execution (the phase pause) reaches nothing outside the tree.
fixture
mkdir -p "$W/outside/x"
echo victim >"$W/outside/x/core"
mkfifo "$W/pause"
"$PR" fs1 -P "$P" -L 1 -m 1 -d 0x800 <"$W/pause" >"$W/out" 2>"$W/err" &
pid=$!
exec 3>"$W/pause"
for i in 1 2 3 4 5; do echo >&3; done  # walk, sort, scan, list sort, decision scan
sleep 1
mv "$FS/sub/x" "$FS/sub/x.old"
ln -s "$W/outside/x" "$FS/sub/x"
echo >&3
exec 3>&-
wait $pid
expect_eq "swap: status" "$?" 0
[ -e "$W/outside/x/core" ] || fail "swap: a file outside the tree was deleted"
[ -e "$FS/sub/x.old/core" ] || fail "swap: the moved file was touched"
expect_has "swap: totals" "$(cat "$W/out")" "1 'skipped' files and/or errors."

# After a real run the pools are where the run predicted them: a second run
# with -I test shows the first one's predicted utilisation as the current
# one. The pools count their files (base=), the THRESHOLD stops the
# migrations part way, and the deletions lower the FROM pool.
rm -rf "$FS" "$TARQ_JOURNAL"
mkdir -p "$FS/old" "$FS/tmp"
for i in 1 2 3 4 5 6; do head -c $((i * 3000)) /dev/zero >"$FS/old/f$i"; done
echo t1 >"$FS/tmp/t1"
echo t2 >"$FS/tmp/t2"
cat >"$TARQ_CONFIG" <<CONF
fs fs1 $FS
fileset fs1 0 root .
fileset fs1 1 scratch tmp
pool fs1 0 system data total=$(($(du -sk "$FS" | cut -f1) * 5 / 4)) base=0
pool fs1 1 data data total=100000 base=0
CONF
cat >"$W/after" <<'POL'
RULE 'd' DELETE FROM POOL 'system' FOR FILESET('scratch')
RULE 'm' MIGRATE FROM POOL 'system' THRESHOLD(50,30) TO POOL 'data'
POL
# pools HEADER: the pool lines below the header line.
pools() { printf '%s\n' "$out" | awk -v h="$1" '$0 == h { on = 1; next } on && /\t/ { print; next } { on = 0 }'; }
run_pr fs1 -P "$W/after" -L 1
expect_eq "after: status" "$rc" 0
before=$(pools "TARQ Current Data Pool Utilization in KB and %")
predicted=$(pools "Predicted Data Pool Utilization in KB and %:")
chosen=$(printf '%s\n' "$out" | sed -n 's/^ Chose to [a-z]* [0-9]*KB: \([0-9]*\) of.*/\1/p' | awk '{ s += $0 } END { print s + 0 }')
expect_eq "after: totals" "$(totals)" \
  "A total of $chosen files have been migrated and/or deleted; 0 'skipped' files and/or errors."
[ "$(ls "$FS/old" | wc -l)" -eq 6 ] && [ "$(migrated | wc -l)" -gt 0 ] &&
  [ "$(migrated | wc -l)" -lt 6 ] || fail "after: the THRESHOLD did not stop the migrations part way"
[ "$before" != "$predicted" ] || fail "after: the run predicted no change"
run_pr fs1 -P "$W/after" -I test -L 1
expect_eq "after: second status" "$rc" 0
expect_eq "after: current utilisation" "$(pools "TARQ Current Data Pool Utilization in KB and %")" \
  "$predicted"

# The executors' display lines (-d 0x100) are whole lines, each written
# at once: with four executors over 800 records no two lines run into
# each other and none is cut.
rm -rf "$FS" "$TARQ_JOURNAL"
mkdir -p "$FS/m" "$FS/d"
for i in $(seq 1 400); do
  : >"$FS/m/f$i"
  : >"$FS/d/f$i"
done
cat >"$TARQ_CONFIG" <<CONF
fs fs1 $FS
fileset fs1 0 root .
pool fs1 0 system data total=100000 used=10
pool fs1 1 data data total=100000 used=0
CONF
cat >"$W/display" <<'POL'
RULE 'd' DELETE WHERE PATH_NAME LIKE '%/d/%'
RULE 'm' MIGRATE TO POOL 'data' REPLICATE(2)
POL
for round in 1 2 3; do
  run_pr fs1 -P "$W/display" -L 2 -m 4 -d 0x100
  expect_eq "display $round: status" "$rc" 0
  line="WEIGHT\(inf\) (MIGRATE $FS/m/f[0-9]+ TO POOL data REPLICATE\(2\)|DELETE $FS/d/f[0-9]+)"
  expect_eq "display $round: every line whole" \
    "$(printf '%s\n' "$out" | grep -v "RULE '" | grep -E '(MIGRATE|DELETE) ' | grep -Evx "$line")" ""
  expect_eq "display $round: every record" \
    "$(printf '%s\n' "$out" | grep -Ex "$line" | sort -u | wc -l)" 800
done
[ "$(ls "$FS/d" | wc -l)" -eq 400 ] || fail "display: a file was deleted"

# A deletion policy on a full file system (an ext4 without reserved blocks,
# filled to its last block): setting a file aside adds a directory entry,
# which may need a block there is no room for. Such a deletion is tried
# again once the others have freed room, by a local executor and by a
# helper alike, and every chosen file is deleted. It runs in a mount
# namespace of the test's own, on a loop-mounted image.
full=$W/full
mkdir -p "$full/mnt"
cat >"$full/run" <<SH
#!/bin/sh
# run IMAGE NAME ARGS...: a fresh copy of the full image, mounted; the run's
# output in NAME.out and NAME.err and the files left in NAME.left.
img=\$1 name=\$2
shift 2
cp "$full/full.img" "\$img" && mount -o loop "\$img" "$full/mnt" || exit 99
"\$@" </dev/null >"$full/\$name.out" 2>"$full/\$name.err"
echo \$? >"$full/\$name.rc"
ls "$full/mnt/d" | wc -l >"$full/\$name.left"
umount "$full/mnt"
SH
cat >"$full/make" <<SH
#!/bin/sh
truncate -s 16M "$full/full.img" && mkfs.ext4 -q -m 0 -N 4096 "$full/full.img" &&
  mount -o loop "$full/full.img" "$full/mnt" || exit 99
mkdir "$full/mnt/d"
i=0
while [ \$i -lt 3000 ]; do i=\$((i + 1)); : >"$full/mnt/d/f\$i"; done
dd if=/dev/zero of="$full/mnt/fill" bs=4k 2>/dev/null
i=0
while echo x >"$full/mnt/g\$i" 2>/dev/null; do i=\$((i + 1)); done
umount "$full/mnt"
SH
chmod +x "$full/run" "$full/make"
echo "RULE 'd' DELETE WHERE PATH_NAME LIKE '%/d/%'" >"$full/policy"
if ! command -v mkfs.ext4 >/dev/null || ! unshare --mount --propagation private "$full/make" \
  2>"$full/make.err"; then
  echo "SKIP: full file system: no loop-mounted file system of our own here:" \
    "$(cat "$full/make.err" 2>/dev/null)"
else
  (
    unset TARQ_CONFIG TARQ_JOURNAL
    export PATH=$BIN:$PATH QV_POLICYRUN_CMD=$BIN/policyrun
    unshare --mount --propagation private "$full/run" "$full/a.img" local \
      "$PR" "$full/mnt" -P "$full/policy" -L 1 -m 4
    unshare --mount --propagation private "$full/run" "$full/b.img" helper \
      "$PR" "$full/mnt" -P "$full/policy" -L 1 -m 2 -N localhost -X localhost -d 0x400
  )
  for run in local helper; do
    expect_eq "full file system, $run: status" "$(cat "$full/$run.rc")" 0
    expect_eq "full file system, $run: totals" "$(grep '^A total' "$full/$run.out")" \
      "A total of 3000 files have been migrated and/or deleted; 0 'skipped' files and/or errors."
    expect_eq "full file system, $run: errors" "$(grep -c Error "$full/$run.err")" 0
    expect_eq "full file system, $run: files left" "$(cat "$full/$run.left")" 0
  done
fi
rm -rf "$full"

# An overlay in a mount namespace of the test's own, with xino off: where
# its layers lie on different file systems (two tmpfs) no file can be known
# by its inode number (a file keeps its layer's device, a lower directory's
# number is not its entry's), and the run ends before anything is chosen,
# naming the file system, in every mode; where they share one, the chosen
# files are deleted, lower and upper alike.
ovl=$W/ovl
mkdir -p "$ovl/mnt" "$ovl/l" "$ovl/u"
cat >"$ovl/run" <<SH
#!/bin/sh
# run same|split|xino MODE: a fresh overlay (xino: split, mounted with xino on) (a.dat, d/b.dat and d/keep in the
# lower layer, c.dat and e/e.dat written through it); the run's output in
# KIND-MODE.out and .err, its status in .rc, the files left in .left.
kind=\$1 mode=\$2
name=\$kind-\$mode
unset TARQ_CONFIG TARQ_JOURNAL
mount -t tmpfs tmpfs "$ovl/l" || exit 99
up=$ovl/l
xino=off
[ \$kind = xino ] && xino=on
if [ \$kind != same ]; then
  mount -t tmpfs tmpfs "$ovl/u" || exit 99
  up=$ovl/u
fi
mkdir -p "$ovl/l/lower/d" "\$up/upper" "\$up/work"
echo a >"$ovl/l/lower/a.dat"
echo b >"$ovl/l/lower/d/b.dat"
echo k >"$ovl/l/lower/d/keep"
mount -t overlay overlay \
  -o "lowerdir=$ovl/l/lower,upperdir=\$up/upper,workdir=\$up/work,xino=\$xino" "$ovl/mnt" || exit 99
echo c >"$ovl/mnt/c.dat"
mkdir "$ovl/mnt/e"
echo e >"$ovl/mnt/e/e.dat"
"$PR" "$ovl/mnt" -P "$ovl/policy" -I yes -L 2 -m 3 -d \$mode </dev/null \
  >"$ovl/\$name.out" 2>"$ovl/\$name.err"
echo \$? >"$ovl/\$name.rc"
(cd "$ovl/mnt" && find . -type f | sort) >"$ovl/\$name.left"
if [ \$kind = xino ]; then
  # A lower directory of it, bind-mounted as the target: its own number
  # does not fit either.
  mkdir -p "$ovl/sub"
  mount --bind "$ovl/mnt/d" "$ovl/sub" || exit 99
  "$PR" "$ovl/sub" -P "$ovl/policy" -I yes -L 1 -m 3 -d \$mode </dev/null \
    >"$ovl/sub-\$name.out" 2>"$ovl/sub-\$name.err"
  echo \$? >"$ovl/sub-\$name.rc"
  umount "$ovl/sub"
fi
umount "$ovl/mnt"
[ \$kind != same ] && umount "$ovl/u"
umount "$ovl/l"
SH
chmod +x "$ovl/run"
echo "RULE 'd' DELETE WHERE NAME LIKE '%.dat'" >"$ovl/policy"
if ! unshare --mount --propagation private "$ovl/run" same 0 2>"$ovl/make.err"; then
  echo "SKIP: overlay: no overlay of our own here: $(cat "$ovl/make.err" 2>/dev/null)"
else
  for mode in 0 0x8 0x10 0x18; do
    [ $mode = 0 ] || unshare --mount --propagation private "$ovl/run" same $mode
    unshare --mount --propagation private "$ovl/run" split $mode
    unshare --mount --propagation private "$ovl/run" xino $mode
  done
  for mode in 0 0x8 0x10 0x18; do
    what="overlay on one file system, mode $mode"
    expect_eq "$what: status" "$(cat "$ovl/same-$mode.rc")" 0
    expect_eq "$what: errors" "$(grep -v '^policyrun: driver revision' "$ovl/same-$mode.err")" ""
    expect_eq "$what: deleted" "$(grep '^DELETED' "$ovl/same-$mode.out" | sort)" \
      "DELETED $ovl/mnt/a.dat
DELETED $ovl/mnt/c.dat
DELETED $ovl/mnt/d/b.dat
DELETED $ovl/mnt/e/e.dat"
    expect_eq "$what: files left" "$(cat "$ovl/same-$mode.left")" "./d/keep"
    what="overlay on two file systems, mode $mode"
    expect_eq "$what: status" "$(cat "$ovl/split-$mode.rc")" 18
    expect_eq "$what: errors" "$(grep -v '^policyrun: driver revision' "$ovl/split-$mode.err")" \
      "Error: $ovl/mnt is an overlay file system whose layers lie on different file systems (mounted without xino): its files cannot be told apart by their inode numbers; nothing is chosen"
    expect_eq "$what: nothing acted on" "$(grep -c '^DELETED' "$ovl/split-$mode.out")" 0
    expect_eq "$what: files left" "$(cat "$ovl/split-$mode.left")" "./a.dat
./c.dat
./d/b.dat
./d/keep
./e/e.dat"
    # With xino the lower layer's numbers carry the layer above 32 bits:
    # no record can hold them, and the run ends likewise.
    what="overlay on two file systems with xino, mode $mode"
    expect_eq "$what: status" "$(cat "$ovl/xino-$mode.rc")" 75
    expect_eq "$what: errors" "$(grep -v '^policyrun: driver revision' "$ovl/xino-$mode.err")" \
      "Error: $ovl/mnt is an overlay file system whose inode numbers do not fit in 32 bits (mounted with xino): its files cannot be carried in the records; nothing is chosen"
    expect_eq "$what: nothing acted on" "$(grep -c '^DELETED' "$ovl/xino-$mode.out")" 0
    what="lower directory of an overlay with xino as the target, mode $mode"
    expect_eq "$what: status" "$(cat "$ovl/sub-xino-$mode.rc")" 75
    # (the two-pass modes add that the directory scan could not start)
    expect_eq "$what: errors" "$(grep -v -e '^policyrun: driver revision' \
      -e '^Error during directory scan (75)$' "$ovl/sub-xino-$mode.err")" \
      "Error: $ovl/sub is an overlay file system whose inode numbers do not fit in 32 bits (mounted with xino): its files cannot be carried in the records; nothing is chosen"
    expect_eq "$what: nothing acted on" "$(grep -c '^DELETED' "$ovl/sub-xino-$mode.out")" 0
    what="overlay on two file systems with xino, mode $mode"
    expect_eq "$what: files left" "$(cat "$ovl/xino-$mode.left")" "./a.dat
./c.dat
./d/b.dat
./d/keep
./e/e.dat"
  done
fi
rm -rf "$ovl"

# A master whose helper (through qvdsh on this host) executes everything.
fixture
export PATH=$BIN:$PATH QV_POLICYRUN_CMD=$BIN/policyrun
run_pr fs1 -P "$P" -L 1 -m 2 -N localhost -X localhost -d 0x400
expect_eq "master: status" "$rc" 0
expect_eq "master: migrated" "$(migrated)" "$FS/a
$FS/core"
expect_eq "master: totals" "$(totals)" \
  "A total of 3 files have been migrated and/or deleted; 0 'skipped' files and/or errors."
[ -e "$FS/sub/x/core" ] && fail "master: the chosen file was not deleted"
master_pid=$(grep -o 'pid=[0-9]*' "$TARQ_JOURNAL" | sort -u)
expect_eq "master: one helper process made the requests" "$(printf '%s\n' "$master_pid" | wc -l)" 1

finish
