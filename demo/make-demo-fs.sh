#!/usr/bin/env bash
# Builds the demo file system in DIR: a few directories and files, a
# TARQ_CONFIG file (DIR/tarq.conf) that declares the file system "demofs"
# rooted at DIR/fs with two data pools, "system" and "gold", and a fileset
# "projects"; some files are placed in pool "gold" through their user.tarq
# attribute, as libtarq keeps a file's pool.
#
#   demo/make-demo-fs.sh DIR
set -euo pipefail
dir=${1:?usage: make-demo-fs.sh DIR}
root=$dir/fs
mkdir -p "$root"
root=$(cd "$root" && pwd -P)

mkdir -p "$root/home/ann" "$root/home/bob/music" "$root/projects/alpha/src" "$root/projects/beta" \
  "$root/scratch"
printf 'notes\n' >"$root/home/ann/todo.txt"
head -c 20000 /dev/zero >"$root/home/ann/photo.raw"
head -c 150000 /dev/zero >"$root/home/bob/music/song one.ogg"
head -c 90000 /dev/zero >"$root/home/bob/music/song two.ogg"
printf 'int main() { return 0; }\n' >"$root/projects/alpha/src/main.c"
printf 'all:\n\tcc src/main.c\n' >"$root/projects/alpha/Makefile"
head -c 400000 /dev/zero >"$root/projects/beta/data set.bin"
head -c 5000 /dev/zero >"$root/scratch/old.log"
ln -sf ../home/ann/todo.txt "$root/scratch/todo-link"
# The bulky files live in the "gold" pool (id 1).
for f in "home/bob/music/song one.ogg" "home/bob/music/song two.ogg" "projects/beta/data set.bin"; do
  setfattr -n user.tarq -v pool=1 "$root/$f"
done

cat >"$dir/tarq.conf" <<CONF
# The demo file system: two data pools and a fileset.
fs demofs $root
pool demofs 0 system data total=100000 base=1000
pool demofs 1 gold data total=2000000 base=0
fileset demofs 0 root .
fileset demofs 1 projects projects
CONF
echo "$root"
