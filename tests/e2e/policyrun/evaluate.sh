#!/usr/bin/env bash
# Evaluating a policy: the load report, one decision line per file by
# verbosity, the decision records of the weighted list in every mode, and
# the endings of a policy that cannot be loaded.
. "$(dirname "$0")/lib.sh"

FS=$W/fs
mkdir -p "$FS/sub/x"
echo hello >"$FS/a"
echo c2 >"$FS/core"
echo core >"$FS/sub/x/core"
head -c 5000 /dev/zero >"$FS/sub/big"
echo cold >"$FS/sub/x/cold"
for f in sub/big sub/x/cold; do
  setfattr -n user.tarq -v "pool=1" "$FS/$f" || fail "setfattr $f"
done
touch -d 2024-01-02T03:04:05Z "$FS/a" "$FS/core" "$FS/sub/x/core" "$FS/sub/big" "$FS/sub/x/cold"
export TARQ_CONFIG=$W/tarq.conf
cat >"$TARQ_CONFIG" <<CONF
fs fs1 $FS
fileset fs1 0 root .
fileset fs1 1 scratch sub/x
pool fs1 0 system data total=1000 used=800
pool fs1 1 data data total=2000 used=100
CONF
P=$W/policy
cat >"$P" <<'POL'
RULE 'x' EXCLUDE FROM POOL 'data' FOR FILESET('root')
RULE 'd' DELETE FROM POOL 'system' FOR FILESET('scratch')
RULE 'm' MIGRATE FROM POOL 'system' THRESHOLD(80,50) TO POOL 'data' REPLICATE(2)
POL
D=2024-03-05@13:45:07

kb() { echo $((($(stat -c %b "$FS/$1") + 1) / 2)); }
attrs() { # file size pool fileset
  echo "[2024-01-02@03:04:05 $(id -u) $(id -g) $2 $3 $(date -u -r "$FS/$1" +%Y-%m-%d@%H:%M:%S) $(kb "$1") $4]"
}
# The decision part of each file's line.
declare -A line size pool fileset
line[a]="RULE 'm' MIGRATE FROM POOL 'system' TO POOL 'data' REPLICATE(2) WEIGHT($(kb a).000000)"
line[core]="RULE 'm' MIGRATE FROM POOL 'system' TO POOL 'data' REPLICATE(2) WEIGHT($(kb core).000000)"
line[sub/x/core]="RULE 'd' DELETE FROM POOL 'system' WEIGHT(inf)"
line[sub/big]="RULE 'x' EXCLUDE FROM POOL 'data'"
line[sub/x/cold]="NO RULE APPLIES"
size=([a]=6 [core]=3 [sub/x/core]=5 [sub/big]=5000 [sub/x/cold]=5)
pool=([a]=system [core]=system [sub/x/core]=system [sub/big]=data [sub/x/cold]=data)
fileset=([a]=root [core]=root [sub/x/core]=scratch [sub/big]=root [sub/x/cold]=scratch)

# The files in inode order (the order of the two-pass scan).
in_inode_order() { (cd "$FS" && for f in a core sub/x/core sub/big sub/x/cold; do
  echo "$(stat -c %i "$f") $f"; done) | sort -n | cut -d' ' -f2; }

# expected_lines LEVEL: the decision lines of a -L LEVEL run, inode order.
expected_lines() {
  local f a
  for f in $(in_inode_order); do
    case "$f" in
      sub/big) [ "$1" -ge 4 ] || continue ;;
      sub/x/cold) [ "$1" -ge 6 ] || continue ;;
    esac
    a=""
    [ "$1" -ge 5 ] && a=$(attrs "$f" "${size[$f]}" "${pool[$f]}" "${fileset[$f]}")
    printf '%s\t%s %s\n' "$FS/$f" "$a" "${line[$f]}"
  done
}

head="TARQ Current Data Pool Utilization in KB and %
data	100	2000	5.000000%
system	800	1000	80.000000%
Loaded policy rules from $P.
Evaluating MIGRATE/DELETE/EXCLUDE rules with CURRENT_TIMESTAMP = 2024-03-05@13:45:07 UTC
parsed 0 Placement Rules, 3 Migrate/Delete/Exclude Rules
Directories scan: 5 files, 3 directories, 0 other objects, 0 'skipped' files and/or errors."
# After the scan, the decision scan chooses every candidate (the pools stay
# within the THRESHOLD and the default LIMIT): with -I test the chosen
# records in weight order at -L 2 and above, then the rule summary and the
# predicted utilisation.
mkb=$(($(kb a) + $(kb core)))
dkb=$(kb sub/x/core)
chosen="WEIGHT(inf) DELETE $FS/sub/x/core
$(for f in $(in_inode_order); do case "$f" in
  a | core) echo "WEIGHT($(kb $f).000000) MIGRATE $FS/$f TO POOL data REPLICATE(2)" ;;
esac; done)"
summary="Summary of Rule Applicability and File Choices:
 Rule#	Hit_Cnt	Chosen	KB_Chosen	KB_Ill	Rule
  0	1	0	0	0	RULE 'x' EXCLUDE FROM POOL 'data' FOR FILESET(.)
  1	1	1	$dkb	0	RULE 'd' DELETE FROM POOL 'system' FOR FILESET(.)
  2	2	2	$mkb	0	RULE 'm' MIGRATE FROM POOL 'system' THRESHOLD(80,50) TO POOL 'data' REPLICATE(2)
TARQ Policy Decisions and File Choice Totals:
 Chose to migrate ${mkb}KB: 2 of 2 candidates;
 Chose to delete ${dkb}KB: 1 of 1 candidates;
 0KB of chosen data is illplaced or illreplicated;
Predicted Data Pool Utilization in KB and %:
$(awk -v d=$((100 + 2 * mkb)) -v s=$((800 - mkb - dkb)) \
  'BEGIN { printf "data\t%d\t2000\t%f%%\nsystem\t%d\t1000\t%f%%", d, d * 100 / 2000, s, s * 100 / 1000 }')"
tail="Inodes scan: 5 files, 0 'skipped' files and/or errors.
$chosen
$summary"

for level in 3 4 5 6; do
  run_pr fs1 -P "$P" -I test -L $level -m 1 -D $D
  expect_eq "-L $level: status" "$rc" 0
  expect_eq "-L $level: output" "$out" "$head
$(expected_lines $level)
$tail"
  expect_eq "-L $level: no errors" "$err" ""
done

# At -L 2 no decision lines.
run_pr fs1 -P "$P" -I test -L 2 -m 1 -D $D
expect_eq "-L 2: output" "$out" "$head
$tail"

# At -L 1 the summary without the chosen records.
run_pr fs1 -P "$P" -I test -L 1 -m 1 -D $D
expect_eq "-L 1: output" "$out" "$head
Inodes scan: 5 files, 0 'skipped' files and/or errors.
$summary"

# Every mode makes the same decisions: the same lines, and the same sorted
# weighted lists in the work-file modes (kept with -d 0x20).
export QV_WGHTDLIST_FILE
for mode in 0 0x8 0x10 0x18; do
  QV_WGHTDLIST_FILE=$W/wl.$mode
  run_pr fs1 -P "$P" -I test -L 4 -m 3 -D $D -d $((mode | 0x20))
  expect_eq "mode $mode: status" "$rc" 0
  expect_eq "mode $mode: decision lines" "$(printf '%s\n' "$out" | grep "^$FS/" | sort)" \
    "$(expected_lines 4 | sort)"
done
rm -f "$W"/policyrun.*
unset QV_WGHTDLIST_FILE
# A record per MIGRATE or DELETE decision, by descending weight (the
# DELETE's +inf first), then ascending inode; the key of -inf for +inf,
# of -4 for 4 KB.
ino() { printf '%08x' "$(stat -c %i "$FS/$1")"; }
# The generation as the name listing shows it.
"$PR" fs1 -d 0x40 -L 0 </dev/null >"$W/names" 2>/dev/null
gen() { grep "^$1	" "$W/names" | sed 's/.*\.\([0-9a-f]*\) 8$/\1/'; }
records=$(for f in $(in_inode_order); do
  case "$f" in
    a | core) printf '%s:%s:3:%d:2(2,-1)6!system:4!data:%d!%s:0!\n' \
      "3fefffffffffffff" "$(ino $f):$(gen $f)" "$(kb $f)" ${#f} "$f" ;;
  esac
done)
wl0=$(tr '\0' '\n' <"$W/wl.0")
expect_eq "weighted list: the same in one pass" "$(tr '\0' '\n' <"$W/wl.0x10")" "$wl0"
expect_eq "weighted list: records" "$wl0" "000fffffffffffff:$(ino sub/x/core):$(gen sub/x/core):4:$(kb sub/x/core):1(-1,-1)6!system:0!:4!core:5!sub/x
$records"
expect_eq "in-memory runs leave no weighted list" "$(ls "$W"/wl.0x8 "$W"/wl.0x18 2>/dev/null)" ""

# Occupancy 899 of 1000 KB is 89%: THRESHOLD(90,80) passes the rule
# over, THRESHOLD(89) applies. REPLICATE(2) gives data code 2 on a file
# without replicas, leaves a replicated one at -2 and gives 6 on an
# ill-placed one.
sed -i 's/used=800/used=899/' "$TARQ_CONFIG"
setfattr -n user.tarq -v "pool=0 data=2" "$FS/core" || fail "setfattr core"
setfattr -n user.tarq -v "pool=0 flags=100" "$FS/sub/x/core" || fail "setfattr sub/x/core"
cat >"$W/occ" <<'POL'
RULE 'high' MIGRATE FROM POOL 'system' THRESHOLD(90,80) TO POOL 'data'
RULE 'at' MIGRATE FROM POOL 'system' THRESHOLD(89) TO POOL 'data' REPLICATE(2)
POL
QV_WGHTDLIST_FILE=$W/wl.occ run_pr fs1 -P "$W/occ" -I test -L 3 -m 1 -D $D -d 0x20
expect_eq "occupancy 89: status" "$rc" 0
expect_eq "occupancy 89: decisions" "$(printf '%s\n' "$out" | grep "^$FS/" | sort)" \
  "$(for f in a core sub/x/core; do
    printf '%s\t %s\n' "$FS/$f" "RULE 'at' MIGRATE FROM POOL 'system' TO POOL 'data' REPLICATE(2) WEIGHT(inf)"
  done | sort)"
expect_eq "replication codes" "$(tr '\0' '\n' <"$W/wl.occ" | sed 's/.*:1(\(-*[0-9]*,-*[0-9]*\))6!system:4!data:[0-9]*!\([^:]*\):\([0-9]*\)!\(.*\)/\4\/\2 \1/' | sort)" \
  "/a 2,-1
/core -2,-1
sub/x/core 6,-3"

# A regular file as target: the walk cannot start.
run_pr "$FS/a" -P "$P" -I test -L 3 -D $D
expect_eq "file target: status" "$rc" 20
expect_has "file target: message" "$err" "Error during directory scan (20)"

# A missing policy file: its error number and the package's text.
run_pr fs1 -P "$W/none" -I test -L 3
expect_eq "missing policy: status" "$rc" 2
expect_eq "missing policy: messages" "$err" "Error while loading policy rules from file $W/none: code 2
Error (2) reading policy text from: $W/none"

# A syntax error: 22 with the PCSQLERR and PCSQLCTX lines.
printf "RULE 'a' DELETE\nRULE 'b' MIGRATE FROM POOL 'x'\n" >"$W/bad"
run_pr fs1 -P "$W/bad" -I test -L 3
expect_eq "syntax error: status" "$rc" 22
expect_eq "syntax error: messages" "$err" "Error while loading policy rules from file $W/bad: code -1
PCSQLERR: This 'MIGRATE' rule is missing a TO POOL required clause.
PCSQLCTX: at line 2 of 2: RULE 'b' {{{MIGRATE}}} FROM POOL 'x'"

# A pool the file system does not know only warns.
printf "RULE 'n' MIGRATE FROM POOL 'gold' TO POOL 'data'\n" >"$W/gold"
run_pr fs1 -P "$W/gold" -I test -L 0
expect_eq "unknown pool: status" "$rc" 0
expect_eq "unknown pool: warning" "$err" "Attention: In RULE 'n' (0), the pool named by \"FROM POOL 'gold'\" is not defined in the file system."

# One pass with 24 walkers and a WHERE that fails for names that are not
# numbers: each failing file's line carries exactly one report, naming
# that file's own name.
mkdir -p "$FS/num"
for i in $(seq 1 60); do
  echo x >"$FS/num/$i"
  echo y >"$FS/num/n$i"
done
echo "RULE 'n' DELETE WHERE INTEGER(NAME) > 0" >"$W/int"
run_pr fs1 -P "$W/int" -I test -L 3 -m 24 -d 0x10 -D $D
expect_eq "24 walkers: status" "$rc" 0
bad=$(printf '%s\n' "$out" | awk -F'\t' '/SQLERR/ {
    n = split($1, p, "/"); name = p[n]
    want = " SQLERR: rule \x27n\x27 (0) The value \x27" name "\x27 can not be assigned or converted to SQL data type INTEGER."
    if ($2 != want) print }')
expect_eq "24 walkers: every report names its own file" "$bad" ""
expect_eq "24 walkers: failing files" "$(printf '%s\n' "$out" | grep -c SQLERR)" 65
expect_eq "24 walkers: numbered files" "$(printf '%s\n' "$out" | grep -c "DELETE WEIGHT(inf)")" 60

# A WHERE or WEIGHT that fails: the file gets no decision, no later rule
# is tried for it, and it is counted among the skipped files; at the end of
# the scan one line per failing rule on standard error, at every level,
# with the number of files and the first failure in inode order.
T=$FS/fails
mkdir -p "$T/sub"
for f in 7 b c sub/d sub/9; do echo x >"$T/$f"; done
cat >"$W/fails" <<'POL'
RULE 'w' MIGRATE TO POOL 'data' WEIGHT(NAME) WHERE NAME = 'c'
RULE 'num' DELETE WHERE INTEGER(NAME) > 5
RULE 'all' DELETE
POL
first=b
[ "$(stat -c %i "$T/sub/d")" -lt "$(stat -c %i "$T/b")" ] && first=d
failed="Error: RULE 'w' (0) could not be evaluated for 1 files; the first failure: The SQL data type of expression 'c' is VARCHAR(256); expecting a numeric expression.
Error: RULE 'num' (1) could not be evaluated for 2 files; the first failure: The value '$first' can not be assigned or converted to SQL data type INTEGER."
nkb=$(($(stat -c %b "$T/7") / 2 + $(stat -c %b "$T/sub/9") / 2))
rules="  0	1	0	0	0	RULE 'w' MIGRATE WEIGHT(.) TO POOL 'data' WHERE(.)
  1	2	2	$nkb	0	RULE 'num' DELETE WHERE(.)
  2	0	0	0	0	RULE 'all' DELETE"
for mode in 0 0x8 0x10 0x18; do
  for m in 1 4; do
    for level in 0 1 2 3; do
      what="failing rules, mode $mode -m $m -L $level"
      run_pr "$T" -P "$W/fails" -I test -L $level -m $m -d $mode -D $D
      expect_eq "$what: status" "$rc" 0
      expect_eq "$what: messages" "$(grep -v revision "$W/err")" "$failed"
      [ "$level" -ge 1 ] || continue
      if [ $((mode & 0x10)) -ne 0 ]; then
        count="Directories scan: 5 files, 2 directories, 0 other objects, 3 'skipped' files and/or errors."
      else
        count="Inodes scan: 5 files, 3 'skipped' files and/or errors."
      fi
      expect_eq "$what: count line" "$(printf '%s\n' "$out" | grep "^${count%% *} scan")" "$count"
      expect_eq "$what: rule summary" "$(printf '%s\n' "$out" | grep "^  [0-9]	")" "$rules"
      [ "$level" -ge 2 ] || continue
      expect_eq "$what: chosen" "$(printf '%s\n' "$out" | grep '^WEIGHT' | sort)" \
        "WEIGHT(inf) DELETE $T/7
WEIGHT(inf) DELETE $T/sub/9"
      [ "$level" -ge 3 ] || continue
      expect_eq "$what: decision lines of the failures" \
        "$(printf '%s\n' "$out" | grep -c "^$T/.*	 SQLERR: rule ")" 3
    done
  done
done

# A failing file of several links: its failure is that of the link whose
# full path comes first in byte order (a/x10 before n0, though the name
# list and the walk meet n0 to n9 first), the same in every mode, at every
# -m and in every run.
T=$FS/links
mkdir -p "$T/a"
echo x >"$T/n0"
for i in 1 2 3 4 5 6 7 8 9; do ln "$T/n0" "$T/n$i"; done
ln "$T/n0" "$T/a/x10"
echo "RULE 'num' DELETE WHERE INTEGER(NAME) > 5" >"$W/links"
for mode in 0 0x8 0x10 0x18; do
  for m in 1 8 8 8; do
    run_pr "$T" -P "$W/links" -I test -L 0 -m $m -d $mode -D $D
    expect_eq "failing links, mode $mode -m $m: status" "$rc" 0
    expect_eq "failing links, mode $mode -m $m: messages" "$(grep -v revision "$W/err")" \
      "Error: RULE 'num' (0) could not be evaluated for 11 files; the first failure: The value 'x10' can not be assigned or converted to SQL data type INTEGER."
  done
done

# Names of one file have one weight: at a THRESHOLD that stops after two
# of its four names, the two chosen are those whose full paths come first
# in byte order (a/bb and b/c; d10/x comes before d9/x), in every mode, at
# every -m and in every run, though the names' directories differ in length
# and the walk meets them in any order.
T=$W/ties
mkdir -p "$T/a" "$T/b" "$T/d9" "$T/d10"
echo x >"$T/d9/x"
ln "$T/d9/x" "$T/d10/x"
ln "$T/d9/x" "$T/b/c"
ln "$T/d9/x" "$T/a/bb"
k=$(($(stat -c %b "$T/d9/x") / 2))
cat >"$W/ties.conf" <<CONF
fs fst $T
fileset fst 0 root .
pool fst 0 system data total=$((10 * k)) used=$((5 * k))
CONF
echo "RULE 'cut' DELETE THRESHOLD(0,30)" >"$W/ties.pol"
for mode in 0 0x8 0x10 0x18; do
  for m in 1 24 24 24; do
    TARQ_CONFIG=$W/ties.conf run_pr "$T" -P "$W/ties.pol" -I test -L 2 -m $m -d $mode -D $D
    expect_eq "tie at a cut, mode $mode -m $m: status" "$rc" 0
    expect_eq "tie at a cut, mode $mode -m $m: chosen" "$(printf '%s\n' "$out" | grep '^WEIGHT')" \
      "WEIGHT($k.000000) DELETE $T/a/bb
WEIGHT($k.000000) DELETE $T/b/c"
  done
done

# A file's fileset does not depend on which of its links the walk met
# last: the fileset its state names (fileset=ID beside pool=), else the
# fileset of its directory for a file of one link, and for a file of
# several links across the junction of scratch the lowest fileset id among
# its links' (root).
echo a >"$FS/sub/x/hl-a"
ln "$FS/sub/x/hl-a" "$FS/hl-b"
echo c >"$FS/sub/x/hl-c"
ln "$FS/sub/x/hl-c" "$FS/hl-d"
echo e >"$FS/hl-e"
echo f >"$FS/sub/x/hl-f"
for f in hl-d hl-e; do
  setfattr -n user.tarq -v "pool=0 fileset=1" "$FS/$f" || fail "setfattr $f"
done
cat >"$W/links" <<'POL'
RULE 's' MIGRATE TO POOL 'data' FOR FILESET('scratch') WHERE NAME LIKE 'hl-%'
RULE 'r' DELETE FOR FILESET('root') WHERE NAME LIKE 'hl-%'
POL
for mode in 0 0x8 0x10 0x18; do
  for m in 1 4; do
    for _ in 1 2; do
      run_pr fs1 -P "$W/links" -I test -L 2 -m $m -d $mode -D $D
      expect_eq "links, mode $mode -m $m: status" "$rc" 0
      expect_eq "links, mode $mode -m $m: filesets" "$(printf '%s\n' "$out" | grep '^WEIGHT' | sort)" \
        "WEIGHT(inf) DELETE $FS/hl-b
WEIGHT(inf) DELETE $FS/sub/x/hl-a
WEIGHT(inf) MIGRATE $FS/hl-d TO POOL data
WEIGHT(inf) MIGRATE $FS/hl-e TO POOL data
WEIGHT(inf) MIGRATE $FS/sub/x/hl-c TO POOL data
WEIGHT(inf) MIGRATE $FS/sub/x/hl-f TO POOL data"
    done
  done
done
# A change of pool keeps the fileset the state names.
cat >"$W/move" <<'POL'
RULE 'm' MIGRATE TO POOL 'data' WHERE NAME = 'hl-e'
POL
run_pr "$FS" -P "$W/move" -I yes -L 0
expect_eq "links: migrated" "$rc" 0
expect_eq "links: state after the migration" "$(getfattr --only-values -n user.tarq "$FS/hl-e")" \
  "pool=1 fileset=1"

# COUNTER starts from its start value in every run of its statement, that
# is for every file: in every mode, with one walker and with eight, every
# file is chosen with the weight of the counter's first value.
CFS=$W/counted
for d in 0 1 2 3 4 5; do
  mkdir -p "$CFS/d$d"
  for i in $(seq 1 100); do echo "$i" >"$CFS/d$d/f$i"; done
done
cat >"$W/counted.conf" <<CONF
fs fs2 $CFS
fileset fs2 0 root .
pool fs2 0 system data total=1000 used=800
CONF
echo "RULE 'c' DELETE WEIGHT(COUNTER * 1000 + 1) WHERE COUNTER = 0" >"$W/counter"
for mode in 0 0x8 0x10 0x18; do
  for walkers in 1 8; do
    TARQ_CONFIG=$W/counted.conf run_pr fs2 -P "$W/counter" -I test -L 2 -d $((mode | 0x20)) \
      -m $walkers
    what="COUNTER, mode $mode, -m $walkers"
    expect_eq "$what: status" "$rc" 0
    expect_eq "$what: files chosen with weight 1" \
      "$(printf '%s\n' "$out" | grep -c "^WEIGHT(1.000000) DELETE $CFS/")" 600
    expect_eq "$what: other weights" "$(printf '%s\n' "$out" | grep -c "^WEIGHT(" )" 600
  done
done

# A file whose links all lie in one fileset is in that fileset, whatever
# the mode, the walkers and the target, so an EXCLUDE FOR FILESET protects
# it; a file with links on both sides of a junction is in the fileset of
# lowest id among those its links lie in (here root), also when two of
# three links lie in home, whichever of them is met last. The run on
# home/u meets only one link of each file there.
H=$W/fsh
mkdir -p "$H/home/u" "$H/home/v" "$H/pub"
echo 1 >"$H/home/u/one.dat"
ln "$H/home/u/one.dat" "$H/home/v/one.dat"
echo 2 >"$H/home/u/cross.dat"
ln "$H/home/u/cross.dat" "$H/pub/cross.dat"
echo 3 >"$H/pub/plain.dat"
echo 4 >"$H/home/u/tri.dat"
ln "$H/home/u/tri.dat" "$H/pub/tri.dat"
ln "$H/home/u/tri.dat" "$H/home/v/tri.dat"
cat >"$W/home.conf" <<CONF
fs fsh $H
fileset fsh 0 root .
fileset fsh 1 home home
CONF
cat >"$W/keep" <<'POL'
RULE 'keep' EXCLUDE FOR FILESET('home')
RULE 'd' DELETE WHERE NAME LIKE '%.dat'
POL
saved_config=$TARQ_CONFIG
export TARQ_CONFIG=$W/home.conf
for mode in 0 0x8 0x10 0x18; do
  for m in 1 4; do
    run_pr "$H" -P "$W/keep" -I test -L 2 -m $m -d $mode -D $D
    expect_eq "home links, mode $mode -m $m: status" "$rc" 0
    expect_eq "home links, mode $mode -m $m: chosen" "$(printf '%s\n' "$out" | grep '^WEIGHT' | sort)" \
      "WEIGHT(inf) DELETE $H/home/u/cross.dat
WEIGHT(inf) DELETE $H/home/u/tri.dat
WEIGHT(inf) DELETE $H/home/v/tri.dat
WEIGHT(inf) DELETE $H/pub/cross.dat
WEIGHT(inf) DELETE $H/pub/plain.dat
WEIGHT(inf) DELETE $H/pub/tri.dat"
    run_pr "$H/home/u" -P "$W/keep" -I test -L 2 -m $m -d $mode -D $D
    expect_eq "home links below home/u, mode $mode -m $m: status" "$rc" 0
    expect_eq "home links below home/u, mode $mode -m $m: chosen" \
      "$(printf '%s\n' "$out" | grep '^WEIGHT' | sort)" "WEIGHT(inf) DELETE $H/home/u/cross.dat
WEIGHT(inf) DELETE $H/home/u/tri.dat"
  done
done
export TARQ_CONFIG=$saved_config

finish
