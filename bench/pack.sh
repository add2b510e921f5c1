#!/usr/bin/env bash
# Times the packing of a source archive (createSourceArchive: walk, ignore
# rules, tar, gzip at the default level, SHA-256 of the result) against
# `tar czf` of the same files, side by side in one hyperfine run.
# Run from anywhere: bench/pack.sh (FILES=20000 by default; extra arguments go
# to hyperfine).
set -euo pipefail
cd "$(dirname "$0")/.."

OUT=bench/out
FILES=${FILES:-20000}
TREE=$OUT/pack-tree-$FILES
PACK=build/release/orvanta_bench_pack
TARFILE=${TMPDIR:-/tmp}/orvanta-bench-tar.tar.gz

say() { printf 'bench: %s\n' "$*" >&2; }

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

ensure_program hyperfine hyperfine
ensure_program jq jq
ensure_program python3 python3-minimal

./dev.sh build
cmake -S . -B build/release -DORVANTA_BENCH=ON >/dev/null
cmake --build build/release --target orvanta_bench_pack ${DEV_JOBS:+-j "$DEV_JOBS"} >&2

mkdir -p "$OUT"
if [ ! -d "$TREE" ]; then
  say "generating $TREE ($FILES files)"
  python3 bench/gen_tree.py "$TREE.tmp" "$FILES"
  mv "$TREE.tmp" "$TREE"
fi

# The tree holds no ignored path, so both commands pack exactly the same files.
say "orvanta: $("$PACK" "$TREE")"
hyperfine --warmup 2 --runs "${RUNS:-10}" \
  --export-json "$OUT/pack-results.json" --export-markdown "$OUT/pack-results.md" \
  -n "orvanta_bench_pack" "$PACK $TREE" \
  -n "tar czf" "tar czf $TARFILE -C $TREE ." \
  "$@" >&2
rm -f "$TARFILE"

mean() { jq -r --arg n "$1" '.results[] | select(.command == $n) | .mean' "$OUT/pack-results.json"; }
ours=$(mean "orvanta_bench_pack")
theirs=$(mean "tar czf")
ratio=$(awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "%.2f", a / b }')
verdict=$(awk -v r="$ratio" 'BEGIN { print (r <= 1.0 ? "ok" : "MISSED") }')
{
  echo "| compared | orvanta | tar czf | ratio | target |"
  echo "|---|---|---|---|---|"
  printf '| packing %s files | %.3f s | %.3f s | %s | no slower than tar czf: %s |\n' \
    "$FILES" "$ours" "$theirs" "$ratio" "$verdict"
} >"$OUT/pack-summary.md"
cat "$OUT/pack-results.md" "$OUT/pack-summary.md"
