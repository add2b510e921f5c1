#!/usr/bin/env bash
# Times the release binary against reference programs with hyperfine and
# writes the tables to bench/out/. Run from anywhere: bench/run.sh
set -euo pipefail
cd "$(dirname "$0")/.."

OUT=bench/out
BIN=build/release/orvanta
PRETTY=build/release/orvanta_bench_pretty
SMALL_BYTES=$((10 * 1024 * 1024))
LARGE_BYTES=$((50 * 1024 * 1024))

say() { printf 'bench: %s\n' "$*" >&2; }

# ensure_program <program> <debian package>
ensure_program() {
  command -v "$1" >/dev/null 2>&1 && return 0
  if [ "$(id -u)" -ne 0 ]; then
    say "$1 is missing; install it with: sudo apt-get install -y $2"
    exit 1
  fi
  say "installing $2"
  export DEBIAN_FRONTEND=noninteractive
  apt-get install -y --no-install-recommends "$2" >&2 ||
    { apt-get update >&2 && apt-get install -y --no-install-recommends "$2" >&2; }
}

build() {
  ./dev.sh build
  cmake -S . -B build/release -DORVANTA_BENCH=ON >/dev/null
  cmake --build build/release --target orvanta_bench_pretty ${DEV_JOBS:+-j "$DEV_JOBS"} >&2
}

# generate <file> <bytes>: a compact JSON reply body of at least that size.
generate() {
  [ -s "$1" ] && return 0
  say "generating $1"
  if command -v python3 >/dev/null 2>&1; then
    python3 bench/gen_body.py "$1" "$2"
  else
    # About 330 bytes per record.
    jq -cn --argjson n $(($2 / 330 + 1)) '{data: [range($n) | {
        id: "svc_\(.)", name: "Service \"\(.)\" <beta> & co", price: (. * 0.25),
        tags: ["alpha", "beta", (. % 7)],
        meta: {ok: (. % 2 == 0), nested: {n: null, list: [1, 0.0025, {x: "\u00e9\u2028"}]}},
        empty: {}, none: []}], success: true}' >"$1"
  fi
}

# mean <name>: the mean time in seconds of one command of the run.
mean() { jq -r --arg n "$1" '.results[] | select(.command == $n) | .mean' "$OUT/results.json"; }

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# verdict <value> <limit>: "ok" when value <= limit.
verdict() { awk -v v="$1" -v l="$2" 'BEGIN { print (v <= l ? "ok" : "MISSED") }'; }

summary() {
  local version curl help small large jqlarge sizeSmall sizeLarge r1 r2 r3 r4
  version=$(mean "orvanta --version")
  curl=$(mean "curl --version")
  help=$(mean "orvanta help --json")
  small=$(mean "orvanta re-indent 10 MB")
  large=$(mean "orvanta re-indent 50 MB")
  jqlarge=$(mean "jq . 50 MB")
  sizeSmall=$(stat -c %s "$OUT/body-10mb.json")
  sizeLarge=$(stat -c %s "$OUT/body-50mb.json")
  r1=$(ratio "$version" "$curl")
  r2=$(ratio "$help" "$curl")
  r3=$(ratio "$large" "$jqlarge")
  # Time per byte at 50 MB over time per byte at 10 MB: 1.00 is exactly linear.
  r4=$(awk -v l="$large" -v s="$small" -v bl="$sizeLarge" -v bs="$sizeSmall" \
    'BEGIN { printf "%.2f", (l / bl) / (s / bs) }')
  {
    echo "| check | ratio | target | result |"
    echo "|---|---|---|---|"
    echo "| orvanta --version / curl --version | $r1 | <= 1.5 | $(verdict "$r1" 1.5) |"
    echo "| orvanta help --json / curl --version | $r2 | <= 3 | $(verdict "$r2" 3) |"
    echo "| re-indent 50 MB / jq . 50 MB | $r3 | < 1 | $(verdict "$r3" 0.99) |"
    echo "| per-byte time 50 MB / 10 MB | $r4 | <= 1.25 (linear) | $(verdict "$r4" 1.25) |"
  } >"$OUT/summary.md"
}

main() {
  ensure_program hyperfine hyperfine
  ensure_program jq jq
  ensure_program curl curl
  build
  mkdir -p "$OUT"
  generate "$OUT/body-10mb.json" "$SMALL_BYTES"
  generate "$OUT/body-50mb.json" "$LARGE_BYTES"
  hyperfine --warmup 3 --min-runs 10 --shell=none \
    --export-markdown "$OUT/results.md" --export-json "$OUT/results.json" \
    -n "orvanta --version" "$BIN --version" \
    -n "curl --version" "curl --version" \
    -n "orvanta help --json" "$BIN help --json" \
    -n "orvanta re-indent 10 MB" "$PRETTY $OUT/body-10mb.json" \
    -n "orvanta re-indent 50 MB" "$PRETTY $OUT/body-50mb.json" \
    -n "jq . 50 MB" "jq . $OUT/body-50mb.json" >&2
  summary
  cat "$OUT/results.md"
  echo
  cat "$OUT/summary.md"
}

main "$@"
