#!/usr/bin/env python3
"""Writes a project tree of source-like text files for bench/pack.sh.

Usage: gen_tree.py <dir> <files>. Deterministic: the same arguments give the
same tree. Sizes spread from 100 bytes to 24 KB (mean about 3 KB), in folders
of at most 100 files, three levels deep, the way a web app's sources look.
"""
import os
import random
import sys

WORDS = ("const let function return import export from async await if else for of in "
         "props state value result data error request response user session config "
         "render component handler route page layout fetch json string number boolean "
         "useEffect useState className onClick children title items index length map "
         "filter reduce push Promise then catch throw new class extends this null "
         "undefined true false default type interface readonly public private").split()


def line(rng):
    depth = rng.randint(0, 4)
    words = [rng.choice(WORDS) for _ in range(rng.randint(2, 10))]
    tail = rng.choice([";", " {", "", ",", " }", ");"])
    return "  " * depth + " ".join(words) + tail + "\n"


def content(rng, size):
    out = []
    total = 0
    while total < size:
        text = line(rng)
        out.append(text)
        total += len(text)
    return "".join(out)[:size]


def main():
    root, count = sys.argv[1], int(sys.argv[2])
    rng = random.Random(20000)
    for n in range(count):
        folder = os.path.join(root, "src", "mod%02d" % (n // 2000), "part%02d" % (n // 100 % 20))
        os.makedirs(folder, exist_ok=True)
        size = min(24000, max(100, int(rng.expovariate(1 / 3000))))
        name = os.path.join(folder, "file%05d.%s" % (n, rng.choice(["ts", "tsx", "js", "css", "json"])))
        with open(name, "w") as f:
            f.write(content(rng, size))


if __name__ == "__main__":
    main()
