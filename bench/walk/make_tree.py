#!/usr/bin/env python3
"""Builds a seeded directory tree for the walk benchmark.

    make_tree.py ROOT FILES [SEED]

Nine tenths of the files lie in ordinary directories of 20 to 50 files; the
last tenth in large directories of up to 5,000 entries. Directories hang
below a randomly chosen earlier directory, never deeper than 8 levels below
ROOT. One file in sixteen gets a few bytes, so that sizes and block counts
are not all zero. The same FILES and SEED always give the same tree.
"""
import os
import random
import sys

MAX_DEPTH = 8


def main():
    if len(sys.argv) not in (3, 4):
        sys.stderr.write("usage: make_tree.py ROOT FILES [SEED]\n")
        return 2
    root = sys.argv[1]
    files = int(sys.argv[2])
    seed = int(sys.argv[3]) if len(sys.argv) == 4 else 1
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
        n = min(left, rnd.randint(1000, 5000))
        counts.append(n)
        left -= n
    rnd.shuffle(counts)

    os.makedirs(root, exist_ok=True)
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
        for k in range(n):
            fd = os.open(f"{base}/f{k}", os.O_CREAT | os.O_WRONLY | os.O_EXCL, 0o644)
            if (made + k) % 16 == 0:
                os.write(fd, b"x" * (1 + (made + k) % 3000))
            os.close(fd)
        made += n
    sys.stdout.write(f"{made} files in {len(dirs) - 1} directories\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
