#!/usr/bin/env bash
# Peak memory of the storage upload of a source archive: uploadArchive sends
# files of 64 MiB, 256 MiB and 1 GiB (random bytes) to bench/upload_server.py
# on 127.0.0.1 and reports the time and the peak resident memory of each run.
# Target: the peak does not grow with the archive's size.
# Run from anywhere: bench/upload.sh (SIZES_MB="64 256 1024" by default).
set -euo pipefail
cd "$(dirname "$0")/.."

OUT=bench/out
SIZES_MB=${SIZES_MB:-64 256 1024}
UPLOAD=build/release/orvanta_bench_upload
WORK=${TMPDIR:-/tmp}/orvanta-bench-upload

say() { printf 'bench: %s\n' "$*" >&2; }

command -v python3 >/dev/null 2>&1 || { say "python3 is missing"; exit 1; }

./dev.sh build
cmake -S . -B build/release -DORVANTA_BENCH=ON >/dev/null
cmake --build build/release --target orvanta_bench_upload ${DEV_JOBS:+-j "$DEV_JOBS"} >&2

mkdir -p "$OUT" "$WORK"
LOG=$WORK/server.log
python3 bench/upload_server.py >"$WORK/port" 2>"$LOG" &
SERVER=$!
trap 'kill "$SERVER" 2>/dev/null || true; rm -rf "$WORK"' EXIT
for _ in $(seq 50); do [ -s "$WORK/port" ] && break; sleep 0.1; done
PORT=$(cat "$WORK/port")

{
  echo "| archive | seconds | peak RSS | MB/s | server received |"
  echo "|---|---|---|---|---|"
} >"$OUT/upload-summary.md"
for mb in $SIZES_MB; do
  file=$WORK/archive-$mb.tar.gz
  say "writing $file"
  head -c "$((mb * 1024 * 1024))" /dev/urandom >"$file"
  expected=$(sha256sum "$file" | cut -d' ' -f1)
  read -r _ seconds _ rss < <("$UPLOAD" "$file" "http://127.0.0.1:$PORT/storage/archive-$mb")
  received=$(tail -n 1 "$LOG")
  ok=$(printf '%s' "$received" | jq -r --arg s "$expected" --argjson n "$((mb * 1024 * 1024))" \
    'if .sha256 == $s and .bytes == $n and .expect == "" then "intact" else "MISMATCH" end')
  rate=$(awk -v m="$mb" -v s="$seconds" 'BEGIN { printf "%.0f", m / s }')
  printf '| %s MiB | %.2f | %s MiB | %s | %s |\n' "$mb" "$seconds" "$((rss / 1024))" "$rate" "$ok" \
    >>"$OUT/upload-summary.md"
  rm -f "$file"
done
cat "$OUT/upload-summary.md"
