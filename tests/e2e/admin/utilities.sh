#!/usr/bin/env bash
# The small utilities from a shell, as the administration scripts call them.
. "$(dirname "$0")/lib.sh"

# msgdisplay: a catalogue message with its arguments, and the default text.
printf '$set 5\n12 Node %%s has %%s disks\n' >"$W/m.msg"
gencat "$W/m.cat" "$W/m.msg" || fail "gencat"
expect_eq "msgdisplay catalogue" "$("$BIN/msgdisplay" -s 5 "$W/m.cat" 12 'default %s' node7 4)" "Node node7 has 4 disks"
expect_eq "msgdisplay default" "$("$BIN/msgdisplay" -s 5 "$W/none.cat" 12 'default %s %n' node7)" "default node7 %n"

# syncall: files flushed; a directory stops it.
echo data >"$W/f1"
"$BIN/syncall" "$W/f1" "$W/m.msg"
expect_eq "syncall status" "$?" 0
"$BIN/syncall" "$W" "$W/f1" 2>"$W/err"
expect_eq "syncall directory" "$?:$(cat "$W/err")" "1:Unable to open $W."

# clusteridgen: address bytes over the clock.
id=$("$BIN/clusteridgen" 10.168.7.9)
expect_eq "clusteridgen high bytes" "$((id >> 32))" "$(((10 << 24) | (168 << 16) | (7 << 8) | 9))"
now=$(date +%s)
low=$((id & 0xffffffff))
[ "$low" -le "$now" ] && [ "$low" -ge $((now - 5)) ] || fail "clusteridgen seconds $low, now $now"

# ifaddrlist: the loopback with its mask.
"$BIN/ifaddrlist" | grep -qx 'lo 127.0.0.1 255.0.0.0' || fail "ifaddrlist has no loopback line"
finish
