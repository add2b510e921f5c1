#!/usr/bin/env bash
# Times the packing of a local build's artifact (ArchiveOpenNextOutput: walk
# of the build directory, ".open-next" and the Wrangler file only, tar, gzip
# at the default level) against `tar czf` of the same two paths, side by side
# in one hyperfine run. The tree is a generated ".open-next" of 1,400 entries
# and 24 MB (bench/gen_open_next.py), with dependencies beside it that the
# artifact leaves out. Results: bench/out/artifact-results.md and
# bench/out/artifact-summary.md. Run from anywhere: bench/artifact.sh
# (ENTRIES=1400 MB=24 RUNS=10 by default; extra arguments go to hyperfine).
set -euo pipefail
cd "$(dirname "$0")/.."

OUT=bench/out
ENTRIES=${ENTRIES:-1400}
MB=${MB:-24}
TREE=$OUT/open-next-$ENTRIES-$MB
PACK=build/release/orvanta_bench_artifact
ARTIFACT=${TMPDIR:-/tmp}/orvanta-bench-artifact.tar.gz
TARFILE=${TMPDIR:-/tmp}/orvanta-bench-artifact-tar.tar.gz

say() { printf 'bench: %s\n' "$*" >&2; }

for program in hyperfine jq python3; do
  command -v "$program" >/dev/null 2>&1 || { say "$program is missing: apt-get install -y $program"; exit 1; }
done

./dev.sh build
cmake -S . -B build/release -DORVANTA_BENCH=ON >/dev/null
cmake --build build/release --target orvanta_bench_artifact ${DEV_JOBS:+-j "$DEV_JOBS"} >&2

mkdir -p "$OUT"
if [ ! -d "$TREE" ]; then
  say "generating $TREE ($ENTRIES entries, $MB MB)"
  rm -rf "$TREE.tmp"
  python3 bench/gen_open_next.py "$TREE.tmp" "$ENTRIES" "$MB"
  mv "$TREE.tmp" "$TREE"
fi

# Both archives must hold the same entries before their times mean anything.
"$PACK" "$TREE" "$ARTIFACT" --keep >/dev/null
tar czf "$TARFILE" -C "$TREE" .open-next wrangler.jsonc
ours_entries=$(tar tzf "$ARTIFACT" | wc -l)
theirs_entries=$(tar tzf "$TARFILE" | wc -l)
say "entries: orvanta $ours_entries ($(stat -c %s "$ARTIFACT") bytes), tar czf $theirs_entries ($(stat -c %s "$TARFILE") bytes)"
rm -f "$TARFILE" "$ARTIFACT"
if [ "$ours_entries" -ne "$theirs_entries" ]; then
  say "the two archives hold different entries"
  exit 1
fi

hyperfine --warmup 2 --runs "${RUNS:-10}" \
  --export-json "$OUT/artifact-results.json" --export-markdown "$OUT/artifact-results.md" \
  -n "orvanta_bench_artifact" "$PACK $TREE $ARTIFACT" \
  -n "tar czf" "tar czf $TARFILE -C $TREE .open-next wrangler.jsonc" \
  "$@" >&2
rm -f "$TARFILE" "$ARTIFACT"

mean() { jq -r --arg n "$1" '.results[] | select(.command == $n) | .mean' "$OUT/artifact-results.json"; }
ours=$(mean "orvanta_bench_artifact")
theirs=$(mean "tar czf")
ratio=$(awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "%.2f", a / b }')
verdict=$(awk -v r="$ratio" 'BEGIN { print (r <= 1.0 ? "ok" : "MISSED") }')
{
  echo "| compared | orvanta | tar czf | ratio | target |"
  echo "|---|---|---|---|---|"
  printf '| packing %s entries, %s MB (%s tar entries) | %.3f s | %.3f s | %s | no slower than tar czf: %s |\n' \
    "$ENTRIES" "$MB" "$ours_entries" "$ours" "$theirs" "$ratio" "$verdict"
} >"$OUT/artifact-summary.md"
cat "$OUT/artifact-results.md" "$OUT/artifact-summary.md"
