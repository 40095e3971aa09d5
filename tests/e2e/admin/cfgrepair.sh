#!/usr/bin/env bash
# cfgrepair as the administration scripts use it: a node configuration file
# through a chain of edits, compared line for line.
. "$(dirname "$0")/lib.sh"

cat >"$W/cfg" <<'CFG'
# cluster configuration
clusterName demo
pagepool 1G

[node1,node2]
pagepool 2G
maxFiles 100

[node3]
# the big one
pagepool 8G
[common]
autoload yes
CFG

# node2 leaves the cluster, every node gets maxblocksize 1M, node1 and node3
# get their own pagepool.
"$BIN/cfgrepair" node2 <"$W/cfg" >"$W/step1"
expect_eq "remove node2: status" "$?" 0
"$BIN/cfgrepair" maxblocksize 1M <"$W/step1" >"$W/step2"
expect_eq "set for all: status" "$?" 0
"$BIN/cfgrepair" pagepool 4G node1,node3 <"$W/step2" >"$W/step3" 2>"$W/err"
expect_eq "set for named nodes: status" "$?" 0
expect_eq "set for named nodes: no warning" "$(cat "$W/err")" ""

expect_eq "result" "$(cat "$W/step3")" "# cluster configuration
clusterName demo
pagepool 1G
[node1,node3]
pagepool 4G

[node1]
maxFiles 100

[common]
autoload yes
maxblocksize 1M"

# Deleting the attribute again.
expect_eq "delete" "$("$BIN/cfgrepair" maxblocksize DELETE <"$W/step3" | grep -c maxblocksize)" 0

# A broken header stops the chain with status 1.
printf 'a 1\n[node1 node2]\n' | "$BIN/cfgrepair" node1 >"$W/out" 2>"$W/err"
expect_eq "broken header: status" "$?" 1
expect_eq "broken header: message" "$(cat "$W/err")" "cfgrepair: Incorrect [nodelist] format in file:
[node1 node2]"
finish
