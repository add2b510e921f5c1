#!/usr/bin/env bash
# Times a child writing 100 MB of text lines through the build log (reader
# thread, line splitting, redaction, byte budget, serialised callback)
# against `cat` of the same bytes to /dev/null, with hyperfine. Writes the
# table to bench/out/buildlog.md. Run from anywhere: bench/buildlog.sh
set -euo pipefail
cd "$(dirname "$0")/.."

OUT=bench/out
BIN=build/release/orvanta_bench_buildlog
DATA=$OUT/buildlog-100mb.txt
BYTES=$((100 * 1000 * 1000))

say() { printf 'bench: %s\n' "$*" >&2; }

command -v hyperfine >/dev/null 2>&1 || { say "hyperfine is missing: apt-get install -y hyperfine"; exit 1; }

./dev.sh build
cmake -S . -B build/release -DORVANTA_BENCH=ON >/dev/null
cmake --build build/release --target orvanta_bench_buildlog ${DEV_JOBS:+-j "$DEV_JOBS"} >&2

mkdir -p "$OUT"
if [ "$(stat -c %s "$DATA" 2>/dev/null || echo 0)" -ne "$BYTES" ]; then
  say "generating $DATA"
  # Lines of 92 characters and a line feed, like verbose build output (yes
  # ends on SIGPIPE once head has its bytes).
  { yes 'npm info run esbuild@0.25.0 postinstall node_modules/esbuild node install.js; chunk 42 of 97' |
    head -c "$BYTES" >"$DATA"; } || [ "$(stat -c %s "$DATA")" -eq "$BYTES" ]
fi

hyperfine --warmup 1 --runs 10 \
  --export-markdown "$OUT/buildlog.md" --export-json "$OUT/buildlog.json" \
  -n "cat 100 MB > /dev/null" "cat $DATA > /dev/null" \
  -n "100 MB through the build log" "$BIN $DATA"

mean() { jq -r --arg n "$1" '.results[] | select(.command == $n) | .mean' "$OUT/buildlog.json"; }
cat_s=$(mean "cat 100 MB > /dev/null")
log_s=$(mean "100 MB through the build log")
awk -v c="$cat_s" -v l="$log_s" -v b="$BYTES" 'BEGIN {
  printf "cat: %.1f MB/s; build log: %.1f MB/s; build log / cat time: %.1f\n", b / c / 1e6, b / l / 1e6, l / c
}' | tee -a "$OUT/buildlog.md"
