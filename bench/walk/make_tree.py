#!/usr/bin/env python3
"""Builds a seeded directory tree for the walk benchmark (and bench/run).

    make_tree.py [--varied] ROOT FILES [SEED]

Nine tenths of the files lie in ordinary directories of 20 to 50 files; the
last tenth in large directories of up to 5,000 entries. Directories hang
below a randomly chosen earlier directory, never deeper than 8 levels below
ROOT. One file in sixteen gets a few bytes, so that sizes and block counts
are not all zero. The same FILES and SEED always give the same tree.

--varied makes a tree for policy runs instead: the large directories hold
5,000 files each; names are of varied length (1 to 128 characters before a
counter and an extension such as .dat, .tmp or .log; some begin with
"log"); sizes are spread evenly over six orders of magnitude (1 byte to
1 MB, one file in twenty empty), most files sparse and one in eight with
real data up to 16 KB; access times lie 0 to 10, 50 to 80 or 120 to 400 days
back (never near a 30 or 90 day limit, so that day counts taken as calendar
days or as 24-hour periods agree for a few weeks), modification times up to
30 days before the access time; and there is a symbolic link for every 300
files, half of them to a file of the same directory and half dangling,
named like the files. The shape is seeded; the times are counted back from now.
"""
import os
import random
import sys
import time

MAX_DEPTH = 8
DAY = 86400
EXTENSIONS = [".dat"] * 5 + [".tmp"] * 2 + [".log"] * 2 + [".txt"] * 3 + [".c"] * 2 + [".h"] + \
    [""] * 3 + [".bin"] * 2
NAME_CHARS = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-"
AGE_BANDS = [(0, 10)] * 4 + [(50, 80)] * 3 + [(120, 400)] * 3


def varied_name(rnd, counter):
    """A name of varied length, unique through its counter."""
    stem = "".join(rnd.choices(NAME_CHARS, k=int(2 ** rnd.uniform(0, 7))))
    if rnd.random() < 0.1:
        stem = "log" + stem
    return f"{stem}-{counter}{rnd.choice(EXTENSIONS)}"


def varied_file(rnd, path, index, now):
    """Makes one file of the varied tree."""
    size = 0 if rnd.random() < 0.05 else int(10 ** rnd.uniform(0, 6))
    lo, hi = rnd.choice(AGE_BANDS)
    atime = now - rnd.randint(lo, hi) * DAY - rnd.randint(0, DAY - 1)
    mtime = atime - rnd.randint(0, 30 * DAY)
    fd = os.open(path, os.O_CREAT | os.O_WRONLY | os.O_EXCL, 0o644)
    if index % 8 == 0 and size > 0:
        os.write(fd, b"x" * min(size, 16384))
    os.ftruncate(fd, size)
    os.utime(fd, (atime, mtime))
    os.close(fd)


def main():
    args = [a for a in sys.argv[1:] if a != "--varied"]
    varied = len(args) != len(sys.argv) - 1
    if len(args) not in (2, 3):
        sys.stderr.write("usage: make_tree.py [--varied] ROOT FILES [SEED]\n")
        return 2
    root = args[0]
    files = int(args[1])
    seed = int(args[2]) if len(args) == 3 else 1
    rnd = random.Random(seed * 1000003 + files)

    big_total = files // 10
    small_total = files - big_total
    counts = []  # files per directory, ordinary ones first
    left = small_total
    while left > 0:
        n = min(left, rnd.randint(20, 50))
        counts.append(n)
        left -= n
    left = big_total
    while left > 0:
        n = min(left, 5000 if varied else rnd.randint(1000, 5000))
        counts.append(n)
        left -= n
    rnd.shuffle(counts)

    os.makedirs(root, exist_ok=True)
    now = int(time.time())
    firsts = []  # the first file of each directory made, for the links
    dirs = [("", 0)]  # (path relative to root, depth)
    shallow = [0]  # indexes of directories that may take children
    made = 0
    for i, n in enumerate(counts):
        parent_path, depth = dirs[rnd.choice(shallow)]
        rel = f"{parent_path}/d{i}" if parent_path else f"d{i}"
        os.mkdir(os.path.join(root, rel))
        dirs.append((rel, depth + 1))
        if depth + 1 < MAX_DEPTH:
            shallow.append(len(dirs) - 1)
        base = os.path.join(root, rel)
        if varied:
            first = None
            for k in range(n):
                name = varied_name(rnd, k)
                first = first or name
                varied_file(rnd, f"{base}/{name}", made + k, now)
            firsts.append(first)
            made += n
            continue
        for k in range(n):
            fd = os.open(f"{base}/f{k}", os.O_CREAT | os.O_WRONLY | os.O_EXCL, 0o644)
            if (made + k) % 16 == 0:
                os.write(fd, b"x" * (1 + (made + k) % 3000))
            os.close(fd)
        made += n
    links = 0
    if varied:
        # Symbolic links among the files, named like them.
        for j in range(files // 300):
            d = rnd.randrange(1, len(dirs))
            target = firsts[d - 1] if j % 2 == 0 else f"missing-{j}"
            os.symlink(target, os.path.join(root, dirs[d][0], varied_name(rnd, f"l{j}")))
            links += 1
    sys.stdout.write(f"{made} files in {len(dirs) - 1} directories"
                     + (f", {links} symbolic links" if varied else "") + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
