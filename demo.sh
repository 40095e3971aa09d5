#!/usr/bin/env bash
# Demo: sets up and builds everything, builds a small demo file system (two
# storage pools, a fileset, a few directories and files) and lets policyrun
# walk it and list every file with its attributes, pool and fileset.
set -euo pipefail
cd "$(dirname "$0")"

./setup.sh
cmake -S . -B build -G Ninja
cmake --build build --target policyrun catalogue

work=$(mktemp -d /tmp/tarq-demo-XXXXXX)
trap 'rm -rf "$work"' EXIT
root=$(demo/make-demo-fs.sh "$work")
mkdir -p -m 0700 "$work/tmp"

export TARQ_CONFIG=$work/tarq.conf
export QV_TMP_DIR=$work/tmp
export NLSPATH="$PWD/build/bin/%N"
export LC_ALL=C

echo
echo "== policyrun $root -d 0x80 -m 4   (two-pass attribute listing)"
echo "   each file: path, then modification time, user, group, size in bytes,"
echo "   pool, access time, KB allocated, fileset"
echo
build/bin/policyrun "$root" -d 0x80 -m 4 2>&1 | sed "s|$root/||g" | grep -v '^policyrun: driver revision'
echo
echo "== policyrun $root/projects -d 0x50 -m 2   (one-pass name listing of a subtree)"
echo
build/bin/policyrun "$root/projects" -d 0x50 -m 2 -L 0 2>&1 | grep -v '^policyrun: driver revision'
cat >"$work/policy" <<'POL'
RULE 'cool' MIGRATE FROM POOL 'system' THRESHOLD(1,0) TO POOL 'gold'
RULE 'tidy' DELETE FROM POOL 'gold' FOR FILESET('projects')
POL
echo
echo "== the policy"
echo
cat "$work/policy"
echo
echo "== policyrun $root -P policy -I test -L 2 -m 4   (what a run would do)"
echo
build/bin/policyrun "$root" -P "$work/policy" -I test -L 2 -m 4 2>&1 | sed "s|$root/||g" |
  grep -v '^policyrun: driver revision'
echo
echo "== policyrun $root -P policy -L 2 -m 4   (doing it)"
echo
build/bin/policyrun "$root" -P "$work/policy" -L 2 -m 4 2>&1 | sed "s|$root/||g" |
  grep -v '^policyrun: driver revision'
echo
echo "== policyrun $root -P policy -I test -m 4   (afterwards: the utilisation as predicted)"
echo
build/bin/policyrun "$root" -P "$work/policy" -I test -m 4 2>&1 | sed "s|$root/||g" |
  grep -v '^policyrun: driver revision'
