#!/usr/bin/env bash
# The current pool utilisation table.
. "$(dirname "$0")/lib.sh"

mkdir -p "$W/fs"
conf=$W/tarq.conf
export TARQ_CONFIG=$conf
head="TARQ Current Data Pool Utilization in KB and %"
# The table: what comes before the policy's load report.
table() { printf '%s\n' "$out" | sed '/^Loaded policy rules from/,$d'; }

# Data pools in byte order of their names; non-data pools are left out; a
# pool of total 0 shows 0%; a block size below 1 KB gives 0 KB; a pool
# whose name cannot be read appears under its number.
cat >"$conf" <<CONF
fs fs1 $W/fs
pool fs1 0 system data total=1000 used=250
pool fs1 1 meta nodata total=500 used=100
pool fs1 2 Zeta data total=0 used=0
pool fs1 3 gold data total=2000 used=1999
pool fs1 4 tiny data total=10 used=5 bsize=512
pool fs1 5 hidden data total=4 used=1
fault poolname 5 EIO
CONF
run_pr "$W/fs"
expect_eq "status" "$rc" 0
expect_eq "table" "$(table)" "$head
5	1	4	25.000000%
Zeta	0	0	0.000000%
gold	1999	2000	99.950000%
system	250	1000	25.000000%
tiny	0	0	0.000000%"

# Verbosity 0: no table.
run_pr "$W/fs" -L 0
expect_eq "no table at -L 0" "$out" ""

# Only non-data pools: the heading and nothing else.
cat >"$conf" <<CONF
fs fs1 $W/fs
pool fs1 7 meta nodata total=500 used=100
CONF
run_pr "$W/fs"
expect_eq "no data pools" "$(table)" "$head"

# No pool statistics at all: the run ends with the library's error.
cat >"$conf" <<CONF
fs fs1 $W/fs
fault statfspool * ENOSYS
CONF
run_pr "$W/fs"
expect_eq "no pools: status" "$rc" 38
expect_eq "no pools: message" "$err" "Storage pools have not been enabled for this file system."
expect_eq "no pools: no table" "$out" ""

# Zero configuration: one data pool "system" from the file system's figures.
unset TARQ_CONFIG
run_pr "$W/fs"
expect_eq "zero configuration status" "$rc" 0
expect_has "zero configuration pool" "$out" "$head
system	"

finish
