#!/usr/bin/env bash
# The worker's overhead per job (heartbeat, lease, the command, complete)
# with a command that exits at once and a 1 ms poll interval, against bare
# `sh -c true` runs; the platform answered in memory and over loopback HTTP.
# Target: under 5 ms of overhead per job. Writes bench/out/worker.md.
#   bench/worker.sh [jobs per round] [rounds]     (default 200 and 5)
set -euo pipefail
cd "$(dirname "$0")/.."

OUT=bench/out
mkdir -p "$OUT"
./dev.sh build
cmake -S . -B build/release -DORVANTA_BENCH=ON >/dev/null
cmake --build build/release --target orvanta_bench_worker ${DEV_JOBS:+-j "$DEV_JOBS"} >&2
build/release/orvanta_bench_worker "${1:-200}" "${2:-5}" | tee "$OUT/worker.md"
