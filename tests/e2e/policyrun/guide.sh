#!/usr/bin/env bash
# Every example policy of the policy guide, run on a small file system:
# each must choose exactly the files that the find command printed beside
# it finds. The examples are read from the guide itself.
. "$(dirname "$0")/lib.sh"
GUIDE=$(cd "$(dirname "$0")/../../.." && pwd)/doc/policy-guide.md

# The file system of the examples: pools system and gold, the fileset
# root; every file starts in system. Times are whole seconds, some of them
# on either side of the examples' day boundaries (-D 2025-06-01).
FS=$W/srv/fs1
conf=$W/tarq.conf
export TARQ_CONFIG=$conf
mkdir -p "$FS"/scratch/deep "$FS"/projects "$FS"/photos "$FS"/home
printf 'fs fs1 %s\npool fs1 0 system data total=100000000 used=1000\npool fs1 1 gold data total=100000000 used=1000\n' \
  "$FS" >"$conf"
# path | size | modified (UTC) | accessed (UTC) | owner
while IFS='|' read -r path size mtime atime owner; do
  truncate -s "$size" "$FS/$path"
  TZ=UTC touch -m -d "$mtime" "$FS/$path"
  TZ=UTC touch -a -d "$atime" "$FS/$path"
  chown "$owner" "$FS/$path"
done <<TABLE
a.log|10|2024-12-31 23:59:59|2025-05-01 23:59:59|0
b.log|20|2025-05-20 10:00:00|2025-05-02 00:00:00|0
notes.txt|30|2025-05-02 00:00:00|2025-05-31 12:00:00|1001
notes.log.txt|5|2025-05-02 00:00:01|2024-01-01 00:00:00|0
big.bin|2097152|2025-01-01 00:00:00|2025-05-30 00:00:00|0
edge.bin|1048576|2025-03-01 00:00:00|2025-03-01 00:00:00|1001
over.bin|1048577|2025-05-30 00:00:00|2025-05-30 00:00:00|1002
photos/pic.jpg|100|2025-05-30 00:00:00|2025-05-30 00:00:00|1001
photos/PIC2.JPG|100|2025-05-30 00:00:00|2025-05-30 00:00:00|0
photos/jpg|100|2025-05-30 00:00:00|2025-05-30 00:00:00|0
scratch/s1.tmp|1|2025-05-30 00:00:00|2025-05-30 00:00:00|0
scratch/deep/s2|1|2025-01-30 00:00:00|2025-01-30 00:00:00|1001
projects/keep.tmp|1|2025-05-30 00:00:00|2025-05-30 00:00:00|0
projects/app.log|1|2025-05-30 00:00:00|2025-05-30 00:00:00|0
home/x.tmp|1|2025-05-30 00:00:00|2025-05-30 00:00:00|1001
scratch.tmp|1|2025-05-30 00:00:00|2025-05-30 00:00:00|0
TABLE

# The guide's blocks in order: "policy" and "find" blocks, each policy
# followed by its find command.
blocks=$W/blocks
mkdir "$blocks"
awk -v dir="$blocks" '
  /^```(policy|find)$/ { kind = substr($0, 4); n++; file = sprintf("%s/%02d.%s", dir, n, kind); next }
  /^```$/ { file = ""; next }
  file != "" { print > file }
' "$GUIDE"
count=0
for pol in "$blocks"/*.policy; do
  n=${pol##*/}
  n=${n%.policy}
  fnd=$(printf '%s/%02d.find' "$blocks" $((10#$n + 1)))
  count=$((count + 1))
  if [ ! -f "$fnd" ]; then
    fail "guide example $count: no find command after the policy"
    continue
  fi
  sed "s#/srv/fs1#$FS#g" "$pol" >"$W/policy"
  run_pr "$FS" -P "$W/policy" -I test -L 2 -D 2025-06-01 -m 2
  expect_eq "guide example $count ($(head -n 1 "$pol")): status" "$rc" 0
  chosen=$(printf '%s\n' "$out" | sed -n 's/^WEIGHT([^)]*) \(MIGRATE\|DELETE\) \([^ ]*\).*/\2/p' | sort)
  found=$(sh -c "$(sed "s#/srv/fs1#$FS#g" "$fnd")" | sort)
  [ -n "$found" ] || fail "guide example $count: the find command finds nothing"
  echo "example $count: $(printf "%s\n" "$found" | grep -c .) files"
  expect_eq "guide example $count ($(head -n 1 "$pol")): files chosen as find finds them" \
    "$chosen" "$found"
done
[ "$count" -gt 0 ] || fail "no example policy found in the guide"

finish
