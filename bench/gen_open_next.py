#!/usr/bin/env python3
"""Writes the build directory of a local OpenNext build for bench/artifact.sh.

Usage: gen_open_next.py <dir> [entries] [megabytes]. Deterministic: the same
arguments give the same tree. Below <dir>: ".open-next" with `entries`
entries in all (directories and files, 1400 by default) holding `megabytes`
million bytes (24 by default), shaped like a real Cloudflare OpenNext
output: one large server handler bundle, server chunks and page manifests,
static JavaScript and CSS chunks, and about a fifth of the bytes in
incompressible media (fonts, images); beside it "wrangler.jsonc", and
"package.json" and "node_modules" that the artifact leaves out.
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


def line_pool(rng, count):
    pool = []
    for _ in range(count):
        words = [rng.choice(WORDS) for _ in range(rng.randint(2, 12))]
        pool.append("  " * rng.randint(0, 4) + " ".join(words) + rng.choice([";", " {", ",", " }", ");"]) + "\n")
    return pool


def text(rng, pool, size):
    out = []
    total = 0
    while total < size:
        chunk = rng.choice(pool)
        out.append(chunk)
        total += len(chunk)
    return "".join(out)[:size].encode()


def main():
    root = sys.argv[1]
    entries = int(sys.argv[2]) if len(sys.argv) > 2 else 1400
    total_bytes = int(float(sys.argv[3]) * 1000 * 1000) if len(sys.argv) > 3 else 24 * 1000 * 1000
    rng = random.Random(1400)
    pool = line_pool(rng, 4000)

    base = os.path.join(root, ".open-next")
    dirs = [
        "", "assets", "assets/_next", "assets/_next/static", "assets/_next/static/chunks",
        "assets/_next/static/chunks/app", "assets/_next/static/chunks/pages",
        "assets/_next/static/css", "assets/_next/static/media", "cache",
        "server-functions", "server-functions/default", "server-functions/default/.next",
        "server-functions/default/.next/server", "server-functions/default/.next/server/app",
        "server-functions/default/.next/server/chunks", "cloudflare", "middleware",
    ]
    # Route folders of the app router fill the directory budget.
    route_dirs = max(0, entries // 25 - len(dirs))
    for n in range(route_dirs):
        dirs.append("server-functions/default/.next/server/app/route%02d" % n)
    files = entries - len(dirs)
    for d in dirs:
        os.makedirs(os.path.join(base, d), exist_ok=True)

    plan = [("server-functions/default/handler.mjs", "text", total_bytes * 25 // 100),
            ("worker.js", "text", 40000),
            ("cloudflare/init.js", "text", 12000),
            ("middleware/handler.mjs", "text", 300000)]
    media = total_bytes * 20 // 100
    rest = total_bytes - sum(size for _, _, size in plan) - media
    small = files - len(plan)
    media_files = small // 14
    text_files = small - media_files
    for n in range(media_files):
        ext = rng.choice(["woff2", "png", "webp", "jpg"])
        plan.append(("assets/_next/static/media/m%04d.%s" % (n, ext), "binary", media // media_files))
    weights = [rng.expovariate(1.0) for _ in range(text_files)]
    scale = rest / sum(weights)
    for n in range(text_files):
        size = max(60, int(weights[n] * scale))
        kind = n % 5
        if kind == 0:
            name = "assets/_next/static/chunks/%04d-%08x.js" % (n, rng.getrandbits(32))
        elif kind == 1:
            name = "assets/_next/static/chunks/app/page-%04d.js" % n
        elif kind == 2:
            name = "server-functions/default/.next/server/chunks/%04d.js" % n
        elif kind == 3 and route_dirs:
            name = "server-functions/default/.next/server/app/route%02d/page-%04d.js" % (n % route_dirs, n)
        else:
            name = "assets/_next/static/css/%04d.css" % n
        plan.append((name, "text", size))

    for name, kind, size in plan:
        data = rng.randbytes(size) if kind == "binary" else text(rng, pool, size)
        with open(os.path.join(base, name), "wb") as f:
            f.write(data)

    with open(os.path.join(root, "wrangler.jsonc"), "w") as f:
        f.write('{\n  "name": "bench-app",\n  "main": ".open-next/worker.js",\n'
                '  "compatibility_date": "2025-04-01",\n  "compatibility_flags": ["nodejs_compat"],\n'
                '  "assets": { "directory": ".open-next/assets", "binding": "ASSETS" }\n}\n')
    with open(os.path.join(root, "package.json"), "w") as f:
        f.write('{"name":"bench-app","private":true}\n')
    os.makedirs(os.path.join(root, "node_modules", "next"), exist_ok=True)
    with open(os.path.join(root, "node_modules", "next", "index.js"), "w") as f:
        f.write("left out of the artifact\n")


if __name__ == "__main__":
    main()
