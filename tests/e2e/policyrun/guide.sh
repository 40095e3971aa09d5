#!/usr/bin/env bash
# Every example policy of the policy guide, run on a small file system:
# each must choose exactly the files that the find command printed beside
# it finds, less those the guide says it leaves out (files of another pool
# or fileset), and with a relative target never a file more. The examples
# are read from the guide itself.
. "$(dirname "$0")/lib.sh"
GUIDE=$(cd "$(dirname "$0")/../../.." && pwd)/doc/policy-guide.md

# The file system of the examples: pools system and gold, the filesets
# root and home (junction home). Every file is in system but one, which is
# in gold. Times are whole seconds, some of them on either side of the
# examples' day boundaries (-D 2025-06-01), but one, changed half a second
# after a boundary, which the policy sees as on it. old_logs has a
# look-alike, oldXlogs, that a LIKE pattern with an unescaped _ also
# matches. Two files have two links: home/u/shared.txt both below home (it
# is in home), home/both.txt one on each side of the junction (it is in
# the fileset of lowest id among its links', root).
FS=$W/srv/fs1
conf=$W/tarq.conf
export TARQ_CONFIG=$conf
mkdir -p "$FS"/scratch/deep "$FS"/projects "$FS"/photos "$FS"/home/u "$FS"/old_logs "$FS"/oldXlogs
cat >"$conf" <<CONF
fs fs1 $FS
pool fs1 0 system data total=100000000 used=1000
pool fs1 1 gold data total=100000000 used=1000
fileset fs1 0 root .
fileset fs1 1 home home
CONF
# Each file's pool and fileset, as the premise checks read them.
attrs=$W/attrs
: >"$attrs"
# path | size | modified (UTC) | accessed (UTC) | owner | pool id (empty:
# system) | fileset (empty: its directory's) | second link (empty: none)
while IFS='|' read -r path size mtime atime owner pool fileset link; do
  truncate -s "$size" "$FS/$path"
  TZ=UTC touch -m -d "$mtime" "$FS/$path"
  TZ=UTC touch -a -d "$atime" "$FS/$path"
  chown "$owner" "$FS/$path"
  poolname=system
  if [ -n "$pool" ]; then
    setfattr -n user.tarq -v "pool=$pool" "$FS/$path" || fail "setfattr $path"
    poolname=gold
  fi
  if [ -z "$fileset" ]; then
    case $path in
      home/*) fileset=home ;;
      *) fileset=root ;;
    esac
  fi
  printf '%s %s %s\n' "$poolname" "$fileset" "$FS/$path" >>"$attrs"
  if [ -n "$link" ]; then
    ln "$FS/$path" "$FS/$link" || fail "ln $link"
    printf '%s %s %s\n' "$poolname" "$fileset" "$FS/$link" >>"$attrs"
  fi
done <<TABLE
a.log|10|2024-12-31 23:59:59|2025-05-01 23:59:59|0|
b.log|20|2025-05-20 10:00:00|2025-05-02 00:00:00|0|
notes.txt|30|2025-05-02 00:00:00|2025-05-31 12:00:00|1001|
notes.log.txt|5|2025-05-02 00:00:01|2024-01-01 00:00:00|0|
half.txt|4|2025-05-02 00:00:00.5|2025-05-30 00:00:00|0|
big.bin|2097152|2025-01-01 00:00:00|2025-05-30 00:00:00|0|
edge.bin|1048576|2025-03-01 00:00:00|2025-03-01 00:00:00|1001|
over.bin|1048577|2025-05-30 00:00:00|2025-05-30 00:00:00|1002|
été.txt|3|2025-05-30 00:00:00|2025-05-30 00:00:00|0|
photos/pic.jpg|100|2025-05-30 00:00:00|2025-05-30 00:00:00|1001|
photos/PIC2.JPG|100|2025-05-30 00:00:00|2025-05-30 00:00:00|0|
photos/jpg|100|2025-05-30 00:00:00|2025-05-30 00:00:00|0|
photos/old.jpg|1500000|2025-05-30 00:00:00|2025-05-30 00:00:00|1001|1
scratch/s1.tmp|1|2025-05-30 00:00:00|2025-05-30 00:00:00|0|
scratch/deep/s2|1|2025-01-30 00:00:00|2025-01-30 00:00:00|1001|
projects/keep.tmp|1|2025-05-30 00:00:00|2025-05-30 00:00:00|0|
projects/app.log|1|2025-05-30 00:00:00|2025-05-30 00:00:00|0|
home/x.tmp|1|2025-05-30 00:00:00|2025-05-30 00:00:00|1001|
home/u/shared.txt|6|2025-05-30 00:00:00|2025-05-30 00:00:00|1001|||home/shared-too.txt
home/both.txt|7|2025-05-30 00:00:00|2025-05-30 00:00:00|1001||root|both.txt
scratch.tmp|1|2025-05-30 00:00:00|2025-05-30 00:00:00|0|
old_logs/a.log|1|2025-05-30 00:00:00|2025-05-30 00:00:00|0|
oldXlogs/b.log|1|2025-05-30 00:00:00|2025-05-30 00:00:00|0|
TABLE

# The guide's blocks in order: "policy" and "find" blocks, each policy
# followed by its find command; the text after a find block, up to the
# next policy, goes to its ".notes" file.
blocks=$W/blocks
mkdir "$blocks"
awk -v dir="$blocks" '
  /^```(policy|find)$/ {
    kind = substr($0, 4); n++; file = sprintf("%s/%02d.%s", dir, n, kind)
    notes = kind == "find" ? sprintf("%s/%02d.notes", dir, n) : ""
    next
  }
  /^```$/ { file = ""; next }
  file != "" { print > file; next }
  notes != "" { print > notes }
' "$GUIDE"

# chosen: the files of a -L 2 test run's decision lines, sorted.
chosen() {
  printf '%s\n' "$out" | sed -n 's/^WEIGHT([^)]*) \(MIGRATE\|DELETE\) \([^ ]*\).*/\2/p' | sort
}

# left_out NOTES: the files that the guide says its example leaves out of
# find's list: the clauses "files in pool `P`", "files outside pool `P`"
# and "files outside fileset `F`" of its sentence "Not chosen, though find
# lists them: ...".
left_out() {
  local said clause what name
  said=$(tr '\n' ' ' <"$1" | sed -n 's/.*Not chosen, though find lists them: \([^.]*\)\..*/\1/p')
  printf '%s\n' "$said" | grep -o 'files \(in\|outside\) \(pool\|fileset\) `[^`]*`' |
    while read -r _ clause what name; do
      name=${name//\`/}
      case "$clause $what" in
        "in pool") awk -v p="$name" '$1 == p { print $3 }' "$attrs" ;;
        "outside pool") awk -v p="$name" '$1 != p { print $3 }' "$attrs" ;;
        "outside fileset") awk -v f="$name" '$2 != f { print $3 }' "$attrs" ;;
      esac
    done | sort -u
}

pr=$(realpath "$PR")
count=0
for pol in "$blocks"/*.policy; do
  n=${pol##*/}
  n=${n%.policy}
  fnd=$(printf '%s/%02d.find' "$blocks" $((10#$n + 1)))
  notes=$(printf '%s/%02d.notes' "$blocks" $((10#$n + 1)))
  count=$((count + 1))
  if [ ! -f "$fnd" ]; then
    fail "guide example $count: no find command after the policy"
    continue
  fi
  what="guide example $count ($(head -n 1 "$pol"))"
  sed "s#/srv/fs1#$FS#g" "$pol" >"$W/policy"
  run_pr "$FS" -P "$W/policy" -I test -L 2 -D 2025-06-01 -m 2
  expect_eq "$what: status" "$rc" 0
  absolute=$(chosen)
  found=$(sh -c "$(sed "s#/srv/fs1#$FS#g" "$fnd")" | sort)
  [ -n "$found" ] || fail "guide example $count: the find command finds nothing"
  touch "$notes"
  left=$(left_out "$notes")
  # Every file the guide says the policy leaves out is one find lists.
  [ -z "$left" ] || [ -z "$(comm -23 <(printf '%s\n' "$left") <(printf '%s\n' "$found"))" ] ||
    fail "$what: the guide leaves out files that find does not list"
  expected=$(comm -23 <(printf '%s\n' "$found") <(printf '%s\n' "$left") | sed '/^$/d')
  echo "example $count: find lists $(printf '%s\n' "$found" | grep -c .)," \
    "the guide leaves out $(printf '%s\n' "$left" | grep -c .)"
  expect_eq "$what: files chosen as find lists them, less those the guide leaves out" \
    "$absolute" "$expected"

  # The same policy run on the relative target "." from the top of the
  # tree: PATH_NAME then begins with $FS/./. It may choose fewer files (a
  # MIGRATE or DELETE condition on the absolute path holds for none), never
  # one more; without a MIGRATE or DELETE rule that names a path it
  # chooses the same.
  rc=0
  (cd "$FS" && "$pr" . -P "$W/policy" -I test -L 2 -D 2025-06-01 -m 2 </dev/null >"$W/out" 2>"$W/err") ||
    rc=$?
  out=$(cat "$W/out")
  expect_eq "$what: status with the target ." "$rc" 0
  relative=$(chosen)
  printf '%s\n' "$relative" | grep -v -e '^$' -e "^$FS/\./" >/dev/null &&
    fail "$what: with the target . a chosen path does not begin with $FS/./"
  relative=$(printf '%s\n' "$relative" | sed "s#^$FS/\./#$FS/#")
  extra=$(comm -13 <(printf '%s\n' "$absolute") <(printf '%s\n' "$relative") | sed '/^$/d')
  [ -z "$extra" ] || fail "$what: with the target . it also chooses: $extra"
  if ! grep -i 'PATH_NAME' "$pol" | grep -qiv 'EXCLUDE'; then
    expect_eq "$what: with the target . the same files" "$relative" "$absolute"
  fi
done
[ "$count" -gt 0 ] || fail "no example policy found in the guide"

finish
