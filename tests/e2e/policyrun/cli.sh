#!/usr/bin/env bash
# Command line, targets and evaluation time.
. "$(dirname "$0")/lib.sh"

usage_head="Usage: $PR
    { Device | Directory } 
    [ -P { - | PolicyFile }] "

T=$W/tree
make_tree "$T"

# Command lines refused with the usage and 22, before anything is read or
# written. An empty target or work directory (an unset shell variable) is
# refused too: nothing in the working directory may be touched.
echo "RULE 'logs' DELETE WHERE NAME LIKE '%.log'" >"$W/del-logs"
echo x >"$W/kept.log"
cd "$W" || exit 1
while IFS= read -r line; do
  eval "set -- $line"
  run_pr "$@"
  expect_eq "exit status of: $line" "$rc" 22
  expect_has "usage of: $line" "$err" "$usage_head"
  [ -z "$out" ] || fail "standard output of: $line"
  expect_eq "work files after: $line" "$(cd "$W" && ls policyrun.* 2>/dev/null)" ""
  [ -e "$W/kept.log" ] || fail "a file of the working directory deleted by: $line"
done <<LIST
$(printf '%s\n' \
  "" \
  "'$T' -z" \
  "'$T' -m 0" \
  "'$T' -m abc" \
  "'$T' -m 1025" \
  "'$T' -m 99999999" \
  "'$T' -m 4x" \
  "'$T' '$T' -P pol" \
  "'$T' -P pol '$T'" \
  "'$T' -L 1 -- extra" \
  "'$T' -d 0xzz" \
  "'$T' -d 12abc" \
  "'$T' -d -P pol4" \
  "'$T' -d ''" \
  "'$T' -I later" \
  "'$T' -L -1" \
  "'$T' -L 3k" \
  "'$T' -P" \
  "'$T' -x 70000" \
  "'$T' -N 'n1;reboot'" \
  "'$T' -N '\$(id)'" \
  "'$T' -X 'm\`id\`' -x 7" \
  "'' -P '$W/del-logs'" \
  "'' -I test" \
  "'$T' -s ''" \
  "'$T' -s '$W' -s ''")
LIST
cd - >/dev/null || exit 1
run_pr "$T" -z
expect_has "platform complaint" "$err" "invalid option -- 'z'"
run_pr "$T" -I later
expect_has "choice message before the usage" "$err" "-I"

# Accepted forms: each -I choice in any case, -L, -m, -d in any base.
for args in "-I yes" "-I defer" "-I test" "-I TEST" "-I Defer" "-L 0" "-L 6" "-m 3" "-m 1024" "-d 0x10" \
  "-d 16" "-d 020"; do
  run_pr "$T" $args
  expect_eq "exit status with $args" "$rc" 0
done
run_pr "$T" -d 0 -d 0x2
expect_eq "one revision line per -d" "$(grep -c revision "$W/err")" 2

# -L 0: no reports at all; -L 1: the current pool table.
run_pr "$T" -L 0
expect_eq "-L 0 prints nothing" "$out" ""
run_pr "$T"
expect_has "-L 1 pool table" "$out" "TARQ Current Data Pool Utilization in KB and %"

# Evaluation date forms; a bad one gives its message and 22.
for d in 2024-03-05 2024-03-05@13:45 2024-03-05@13:45:07 "2024-03-05 13:45"; do
  run_pr "$T" -D "$d"
  expect_eq "-D '$d'" "$rc" 0
done
for d in 05-03-2024 2024-13-40 "@12:00" 2024-03-05@xx 2026-02-30 2026-06-01@12:00:60; do
  run_pr "$T" -D "$d"
  expect_eq "-D '$d' status" "$rc" 22
  expect_eq "-D '$d' message" "$err" \
    "Error: incorrect Date@Time (YYYY-MM-DD@HH:MM:SS) specification: $d"
done

# QV_SORT_EOR without QV_SORT_CMD: the default sort command follows a
# newline terminator; one it cannot split at is refused at the start, in
# the runs that sort work files only.
listed() { printf '%s\n' "$out" | grep -v -e '^TARQ' -e 'scan: ' -e '%$'; }
QV_SORT_EOR=$'\n' run_pr "$T" -d 0x40
expect_eq "newline terminator: status" "$rc" 0
expect_eq "newline terminator: every file listed" "$(listed | cut -f1 | LC_ALL=C sort)" "a
sub/b
sub/deeper/c"
by_inode=$(listed | while IFS=$'\t' read -r name id; do
  printf '%d %s\n' "0x${id%%.*}" "$name"
done | sort -n | cut -d' ' -f2)
expect_eq "newline terminator: in inode order" "$(listed | cut -f1)" "$by_inode"
for eor in ';' $'\t'; do
  QV_SORT_EOR=$eor run_pr "$T" -d 0x40
  expect_eq "terminator '$eor': status" "$rc" 22
  expect_eq "terminator '$eor': nothing listed" "$out" ""
  shown=$([ "$eor" = ';' ] && echo "';'" || echo '\x09')
  expect_eq "terminator '$eor': message" "$(grep -v revision "$W/err")" \
    "Error: the default sort command cannot split work-file records at the terminator $shown that QV_SORT_EOR sets; set QV_SORT_CMD to a command that can, or QV_SORT_EOR to a newline"
done
for d in 0x48 0x50; do
  QV_SORT_EOR=';' run_pr "$T" -d $d
  expect_eq "terminator ';' with -d $d (nothing sorted)" "$rc" 0
done

# Directory targets: relative ones are made absolute against the working
# directory (nothing normalised), trailing slashes are cut.
(cd "$W" && "$PR" tree/./sub/ </dev/null >/dev/null 2>&1)
expect_eq "relative directory" "$?" 0
(cd "$W" && "$PR" nowhere/../x// </dev/null >/dev/null 2>"$W/err")
expect_eq "missing relative directory status" "$?" 22
expect_eq "missing relative directory message" "$(cat "$W/err")" \
  "Error on tarq_stat($W/nowhere/../x): No such file or directory. Is $W/nowhere/../x a path into a TARQ filesystem?"
# A relative target that makes the joined path longer than 4096 bytes.
long=$(printf 'd%.0s' $(seq 4100))
(cd "$W" && "$PR" "$long" </dev/null >/dev/null 2>"$W/err")
expect_eq "overlong joined path status" "$?" 22
expect_eq "overlong joined path message" "$(cat "$W/err")" \
  "Error on getcwd(): File name too long. Try an absolute path instead of just $long"
run_pr "$T/sub///"
expect_eq "trailing slashes" "$rc" 0
# The root directory as target, in a mount namespace whose / is a small
# tree of its own, so that the run takes the same few seconds whatever the
# machine holds: the programs' directories, /proc and the work directory
# are mounts there, which the walk does not enter.
cat >"$W/in-root" <<'SH'
#!/bin/sh
# in-root ROOT BUILD PROGRAM ARGS...: runs PROGRAM with a tmpfs on ROOT as
# its /, holding three files, the host's top-level directories and the
# build directory BUILD.
root=$1 build=$2
shift 2
mount -t tmpfs -o mode=755 root "$root" || exit 99
mkdir -p "$root/sub/deeper" "$root/tmp" "$root/proc" "$root/dev" || exit 99
echo a >"$root/a" && echo b >"$root/sub/b" && echo c >"$root/sub/deeper/c" || exit 99
for d in bin sbin lib lib32 lib64 libx32 usr etc; do
  if [ -L "/$d" ]; then
    ln -s "$(readlink "/$d")" "$root/$d" || exit 99
  elif [ -d "/$d" ]; then
    mkdir "$root/$d" && mount --bind "/$d" "$root/$d" || exit 99
  fi
done
# The build directory's mount point is made once the tmpfs is on /tmp, so
# that a build below /tmp is not hidden under it.
mount --bind /dev "$root/dev" && mount -t proc proc "$root/proc" &&
  mount -t tmpfs -o mode=755 work "$root/tmp" && mkdir -p "$root$build" &&
  mount --bind "$build" "$root$build" || exit 99
exec chroot "$root" env QV_TMP_DIR=/tmp "$@"
SH
chmod +x "$W/in-root"
mkdir "$W/root"
if ! unshare --mount --propagation private true 2>"$W/err"; then
  echo "SKIP: the root directory: no mount namespace of our own here: $(cat "$W/err")"
else
  unshare --mount --propagation private "$W/in-root" "$W/root" "$(dirname "$BIN")" "$PR" / \
    </dev/null >"$W/out" 2>"$W/err"
  rc=$?
  if [ "$rc" -eq 99 ]; then
    echo "SKIP: the root directory: no root of our own here: $(cat "$W/err")"
  else
    expect_eq "the root directory" "$rc" 0
    expect_eq "the root directory: only the small tree walked" \
      "$(grep -o '^Directories scan: [0-9]* files' "$W/out")" "Directories scan: 3 files"
  fi
fi

# Device targets and paths outside every file system, with a configuration.
mkdir -p "$W/fsroot/dir" "$W/elsewhere"
cat >"$W/tarq.conf" <<CONF
fs tarqfs1 $W/fsroot
pool tarqfs1 0 system data total=1000 used=250
CONF
export TARQ_CONFIG=$W/tarq.conf
run_pr tarqfs1
expect_eq "device target" "$rc" 0
expect_has "device's pools" "$out" "system	250	1000	25.000000%"
run_pr "$W/fsroot/dir/"
expect_eq "directory inside the file system" "$rc" 0
run_pr "$W/elsewhere"
expect_eq "path outside every file system: status" "$rc" 22
expect_eq "path outside every file system: message" "$err" \
  "Error on tarq_stat($W/elsewhere): Invalid argument. Is $W/elsewhere a path into a TARQ filesystem?"
run_pr nosuchdevice
expect_eq "unknown device" "$rc" 22
unset TARQ_CONFIG

# Endings at the start that are an error number: a target that is no
# directory, a policy file or work directory that is missing or of the
# wrong type.
printf "RULE 'r' DELETE WHERE NAME = 'none'\n" >"$W/endings.pol"
echo x >"$W/plainfile"
mkfifo "$W/fifo"
# target | options | status | what
while IFS='|' read -r target opts status what; do
  # shellcheck disable=SC2086
  run_pr "$target" $opts -I test
  expect_eq "$what: status" "$rc" "$status"
done <<TABLE
$W/plainfile|-P $W/endings.pol|20|a regular file as target
$W/fifo|-P $W/endings.pol|20|a FIFO as target
$T|-P $W/no-such-policy|2|a missing policy file
$T|-P $T|21|a directory as policy file
$T|-P $W/endings.pol -s $W/no-such-dir|2|a missing work directory
$T|-P $W/endings.pol -s $W/plainfile|20|a regular file as work directory
TABLE

# Work directories that another user could change under the run: a
# directory its group or others may write that is not sticky, one that
# belongs to a user other than the caller and root, one below such a
# directory, a symbolic link of another user, for -s, QV_TMP_DIR and the
# directory of each QV_*LIST_FILE path. Refused with 13 before anything is
# written; the message names the work directory and the directory at
# fault. Sticky directories and directories of the caller or root stay
# accepted, and runs that make no work files (in memory, a one-pass
# listing; no chosen list with -I test, no name list in one pass) do not
# look. What cannot be examined is refused as well, with the error met as
# the status: a name that does not exist (2), one that is no directory
# (20), a link loop (40), a relative path from a working directory whose
# name cannot be found (deeper than PATH_MAX: 36; removed: 2).
D=$W/workdirs
mkdir -p "$D/mine" "$D/open" "$D/group" "$D/others757" "$D/others703" "$D/sticky" \
  "$D/open/inner" "$D/alien"
chmod 0700 "$D" "$D/mine" "$D/open/inner"
chmod 0777 "$D/open"
chmod 0770 "$D/group"
chmod 0757 "$D/others757"
chmod 0703 "$D/others703"
chmod 01777 "$D/sticky"
ln -s "$D/mine" "$D/link-mine"
ln -s "$D/open" "$D/link-open"
ln -s ../workdirs/mine "$D/link-relative"
ln -s "$D/mine" "$D/link-alien"
ln -s "$D/nowhere" "$D/link-missing"
ln -s loop-b "$D/loop-a"
ln -s loop-a "$D/loop-b"
echo x >"$D/plain"
# A working directory deeper than PATH_MAX inside a directory others may
# write, reached one name at a time.
mkdir -m 0777 "$D/deep"
long=$(printf 'd%.0s' $(seq 250))
(cd "$D/deep" && for _ in $(seq 17); do mkdir "$long" && cd "$long" || exit 1; done) ||
  fail "cannot make the deep working directory"
me=$(id -u)
alien=$((me + 4321))
as_root=no
if [ "$me" = 0 ] && chown "$alien" "$D/alien" && chown -h "$alien" "$D/link-alien"; then
  as_root=yes
fi
refused() { printf 'Error: work files cannot be made in %s: %s' "$1" "$2"; }
others() { refused "$1" "others may write to ${2:-$1}, which is not sticky"; }
group() { refused "$1" "the group of ${2:-$1} may write to it, which is not sticky"; }
unexamined() { refused "$1" "$2: $3"; }
nocwd() { refused "$1" "the name of the working directory cannot be found: $2"; }
# The run, from the working directory the row names: the current one, the
# deep one, or one removed after it was entered.
run_from() {
  case "$1" in
    deep)
      (cd "$D/deep" && for _ in $(seq 17); do cd "$long" || exit 99; done && shift && exec "$@")
      ;;
    gone)
      mkdir "$D/gone" && (cd "$D/gone" && rmdir "$D/gone" && shift && exec "$@")
      ;;
    *) shift && "$@" ;;
  esac
}
# setting | options | status | message | root only | working directory
while IFS='|' read -r setting opts status message rootonly from; do
  if [ -n "$rootonly" ] && [ "$as_root" = no ]; then
    echo "SKIP: $setting $opts: needs root"
    continue
  fi
  # shellcheck disable=SC2086
  run_from "$from" env $setting "$PR" "$T" $opts -P "$W/endings.pol" </dev/null >"$W/out" 2>"$W/err"
  rc=$?
  what="$setting $opts ${from:+(from $from)}"
  expect_eq "$what: status" "$rc" "$status"
  if [ "$status" != 0 ]; then
    expect_eq "$what: message" "$(grep -v revision "$W/err")" "$message"
    expect_eq "$what: nothing written" "$(cat "$W/out")" ""
  else
    expect_eq "$what: no message" "$(grep -v revision "$W/err")" ""
  fi
  expect_eq "$what: no work file left" "$(find "$D" -name 'policyrun.*')" ""
done <<TABLE
QV_TMP_DIR=$D/mine||0||
QV_TMP_DIR=$D/sticky||0||
QV_TMP_DIR=/tmp||0||
QV_TMP_DIR=$D/link-mine||0||
QV_TMP_DIR=$D/link-relative||0||
QV_TMP_DIR=$D/mine|-s $D/sticky/|0||
QV_TMP_DIR=$D/open||13|$(others "$D/open")|
QV_TMP_DIR=$D/mine|-s $D/open|13|$(others "$D/open")|
QV_TMP_DIR=$D/mine|-s $D/group|13|$(group "$D/group")|
QV_TMP_DIR=$D/mine|-s $D/others757|13|$(others "$D/others757")|
QV_TMP_DIR=$D/mine|-s $D/others703|13|$(others "$D/others703")|
QV_TMP_DIR=$D/mine|-s $D/open/inner|13|$(others "$D/open/inner" "$D/open")|
QV_TMP_DIR=$D/mine|-s $D/open/inner/../../mine|13|$(others "$D/open/inner/../../mine" "$D/open")|
QV_TMP_DIR=$D/mine|-s $D/link-open|13|$(others "$D/link-open" "$D/open")|
QV_TMP_DIR=$D/mine|-s $D/link-open/inner|13|$(others "$D/link-open/inner" "$D/open")|
QV_TMP_DIR=$D/mine|-s $D/alien|13|$(refused "$D/alien" "$D/alien belongs to user $alien, neither the caller nor root")|root
QV_TMP_DIR=$D/mine|-s $D/link-alien|13|$(refused "$D/link-alien" "the symbolic link $D/link-alien belongs to user $alien, neither the caller nor root")|root
QV_INODELIST_FILE=$D/open/names||13|$(others "$D/open")|
QV_WGHTDLIST_FILE=$D/open/inner/weighted||13|$(others "$D/open/inner" "$D/open")|
QV_CHOSNLIST_FILE=$D/group/chosen||13|$(group "$D/group")|
QV_CHOSNLIST_FILE=$D/sticky/chosen||0||
QV_TMP_DIR=$D/open|-d 0x8|0||
QV_TMP_DIR=$D/open|-d 0x50|0||
QV_TMP_DIR=$D/open|-d 0x18|0||
QV_CHOSNLIST_FILE=$D/open/chosen|-I test|0||
QV_INODELIST_FILE=$D/open/names|-d 0x10|0||
QV_WGHTDLIST_FILE=$D/open/weighted|-d 0x40|0||
QV_TMP_DIR=$D/open|-d 0x10|13|$(others "$D/open")|
QV_TMP_DIR=$D/open|-d 0x40|13|$(others "$D/open")|
QV_TMP_DIR=$D/mine|-s $D/mine/../open|13|$(others "$D/mine/../open" "$D/open")|
QV_TMP_DIR=$D/mine|-s .|36|$(nocwd . "File name too long")||deep
QV_TMP_DIR=.||36|$(nocwd . "File name too long")||deep
QV_TMP_DIR=$D/mine|-s .|2|$(nocwd . "No such file or directory")||gone
QV_TMP_DIR=$D/mine|-s $D/missing|2|$(unexamined "$D/missing" "$D/missing" "No such file or directory")|
QV_TMP_DIR=$D/mine|-s $D/sticky/missing|2|$(unexamined "$D/sticky/missing" "$D/sticky/missing" "No such file or directory")|
QV_TMP_DIR=$D/missing||2|$(unexamined "$D/missing" "$D/missing" "No such file or directory")|
QV_INODELIST_FILE=$D/missing/names||2|$(unexamined "$D/missing" "$D/missing" "No such file or directory")|
QV_WGHTDLIST_FILE=$D/sticky/missing/weighted||2|$(unexamined "$D/sticky/missing" "$D/sticky/missing" "No such file or directory")|
QV_CHOSNLIST_FILE=$D/missing/inner/chosen||2|$(unexamined "$D/missing/inner" "$D/missing" "No such file or directory")|
QV_TMP_DIR=$D/mine|-s $D/link-missing|2|$(unexamined "$D/link-missing" "$D/nowhere" "No such file or directory")|
QV_TMP_DIR=$D/mine|-s $D/plain|20|$(unexamined "$D/plain" "$D/plain" "Not a directory")|
QV_TMP_DIR=$D/mine|-s $D/plain/sub|20|$(unexamined "$D/plain/sub" "$D/plain" "Not a directory")|
QV_TMP_DIR=$D/mine|-s $D/loop-a|40|$(unexamined "$D/loop-a" "$D/loop-a" "Too many levels of symbolic links")|
TABLE
expect_eq "refused work directories: nothing made in them" \
  "$(find "$D/open" "$D/group" "$D/others757" "$D/others703" "$D/alien" "$D/sticky" "$D/deep" \
    -mindepth 1 -not -name inner -not -name d\*)" ""

# Relative work paths that begin with "-" are paths to the sort, not its
# options: a policy that deletes every file deletes the three of the tree.
DASH=$W/dash
mkdir -p "$DASH/-Twork" "$DASH/-work"
echo "RULE 'all' DELETE" >"$W/all.pol"
# setting | options
while IFS='|' read -r setting opts; do
  make_tree "$W/dashtree"
  # shellcheck disable=SC2086
  (cd "$DASH" && env $setting "$PR" "$W/dashtree" $opts -P "$W/all.pol" </dev/null >"$W/out" 2>"$W/err")
  rc=$?
  what="$setting $opts"
  expect_eq "$what: status" "$rc" 0
  expect_eq "$what: files left" "$(find "$W/dashtree" -type f)" ""
  expect_eq "$what: work files left" "$(find "$DASH" -mindepth 1 -not -name -Twork -not -name -work)" ""
done <<TABLE
|-s -Twork
|-s -work
QV_TMP_DIR=-Twork|
QV_INODELIST_FILE=-Tlist|
QV_WGHTDLIST_FILE=-Twl|
TABLE

finish
