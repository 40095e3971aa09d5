#!/usr/bin/env bash
# The distributed-shell command line of a master run, started through qvdsh
# on this machine.
. "$(dirname "$0")/lib.sh"

T=$W/tree
make_tree "$T"
export PATH=$BIN:$PATH

# Stands in for the helper program: records its arguments, one file per run.
rec=$W/helper.sh
cat >"$rec" <<SH
#!/bin/sh
printf '%s\n' "\$@" >"$W/args.\$\$"
SH
chmod +x "$rec"
export QV_POLICYRUN_CMD=$rec
host=$(hostname)

# Default host text, default -m, -L; -d 0x1 shows the command line.
run_pr "$T" -N "localhost,$host" -d 0x1
expect_eq "master status" "$rc" 0
line=$(sed -n 's/^system_thread: //p' "$W/err")
port=$(printf '%s\n' "$line" | sed -n 's/.* -x \([0-9]*\) .*/\1/p')
[ -n "$port" ] && [ "$port" -gt 0 ] || fail "bound port in: $line"
expect_eq "helper command line" "$line" \
  "qvdsh -N localhost,$host $rec na -X \`hostname\` -x $port -m 24 -L 1 -d 01"
runs=$(ls "$W"/args.* 2>/dev/null | wc -l)
expect_eq "one helper run per node" "$runs" 2
for f in "$W"/args.*; do
  expect_eq "helper arguments" "$(tr '\n' ' ' <"$f")" "na -X $host -x $port -m 24 -L 1 -d 01 "
done
rm -f "$W"/args.*

# -X, -x, -m, -L and -d reach the helpers; the mask in octal.
printf '\n\n\n\n\n\n' >"$W/lines"
"$PR" "$T" -N localhost -X master.example -x 0 -m 3 -L 2 -d 0x803 <"$W/lines" >/dev/null 2>"$W/err"
expect_eq "second master status" "$?" 0
line=$(sed -n 's/^system_thread: //p' "$W/err")
port=$(printf '%s\n' "$line" | sed -n 's/.* -x \([0-9]*\) .*/\1/p')
expect_eq "helper command line with settings" "$line" \
  "qvdsh -N localhost $rec na -X master.example -x $port -m 3 -L 2 -d 04003"
expect_eq "helper arguments with settings" "$(cat "$W"/args.* | tr '\n' ' ')" \
  "na -X master.example -x $port -m 3 -L 2 -d 04003 "
rm -f "$W"/args.*

# A failed distributed shell is reported; the master still ends normally.
export QV_POLICYRUN_CMD=false
run_pr "$T" -N localhost
expect_eq "failed helper: master status" "$rc" 0
expect_has "failed helper: message" "$err" "Error on system(qvdsh -N localhost false na -X \`hostname\`"
expect_eq "failed helper: the command's exit status" \
  "$(printf '%s\n' "$err" | grep -c '^Error on system(qvdsh .*): rc=1$')" 1
export QV_POLICYRUN_CMD=$rec

# The listener's port is the one asked for with -x.
# (A port that happens to be taken is retried with another.)
for _ in 1 2 3 4 5; do
  free=$(( (RANDOM % 20000) + 30000 ))
  run_pr "$T" -N localhost -x "$free" -d 1
  [ "$rc" -eq 0 ] && break
done
expect_eq "fixed port status" "$rc" 0
expect_has "fixed port" "$err" " -x $free -m 24"

finish
