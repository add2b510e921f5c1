#!/usr/bin/env bash
# Times validating a large service manifest, the work of `services validate`
# (find, read, decode, validate every rule, digest), as YAML and as JSON,
# beside python3 doing the same work on the same files (bench/check_manifest.py:
# PyYAML's CSafeLoader or json.load, then the same checks and the digest),
# and measures the peak memory of each validation against the file's size.
# Run from anywhere: bench/manifest_validate.sh [operations]   (default 10000)
set -euo pipefail
cd "$(dirname "$0")/.."

OPS=${1:-10000}
OUT=bench/out/manifest
BENCH=build/release/orvanta_bench_manifest

say() { printf 'bench: %s\n' "$*" >&2; }

need() {
  command -v "$1" >/dev/null 2>&1 && return 0
  say "$1 is missing; install it with: sudo apt-get install -y $2"
  exit 1
}

build() {
  ./dev.sh build
  cmake -S . -B build/release -DORVANTA_BENCH=ON >/dev/null
  cmake --build build/release --target orvanta_bench_manifest ${DEV_JOBS:+-j "$DEV_JOBS"} >&2
}

# generate <operations>: bench/out/manifest/<operations>/service.{yaml,json}.
generate() {
  local dir="$OUT/$1"
  [ -s "$dir/service.yaml" ] && [ -s "$dir/service.json" ] && return 0
  say "generating $dir"
  mkdir -p "$dir"
  python3 bench/gen_manifest.py "$1" "$dir/service.yaml" "$dir/service.json"
}

mean() { jq -r --arg n "$1" '.results[] | select(.command == $n) | .mean' "$OUT/results.json"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
ratio3() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
verdict() { awk -v v="$1" -v l="$2" 'BEGIN { print (v <= l ? "ok" : "MISSED") }'; }

need hyperfine hyperfine
need jq jq
need python3 python3
python3 -c 'import yaml; yaml.CSafeLoader' 2>/dev/null || { say "PyYAML with libyaml is missing: sudo apt-get install -y python3-yaml"; exit 1; }
build
generate "$OPS"
generate $((OPS * 2))

small="$OUT/$OPS"
large="$OUT/$((OPS * 2))"
"$BENCH" "$small/service.yaml" >&2
CHECK="python3 bench/check_manifest.py"
hyperfine --warmup 1 --min-runs 5 --max-runs 15 \
  --export-markdown "$OUT/results.md" --export-json "$OUT/results.json" \
  -n "orvanta validate YAML" "$BENCH $small/service.yaml" \
  -n "python3 CSafeLoader + checks" "$CHECK yaml $small/service.yaml" \
  -n "orvanta validate JSON" "$BENCH $small/service.json" \
  -n "python3 json.load + checks" "$CHECK json $small/service.json" \
  -n "orvanta validate YAML x2" "$BENCH $large/service.yaml" \
  -n "orvanta validate JSON x2" "$BENCH $large/service.json"

yaml=$(mean "orvanta validate YAML")
json=$(mean "orvanta validate JSON")
pyyaml=$(mean "python3 CSafeLoader + checks")
pyjson=$(mean "python3 json.load + checks")
# Peak memory: the largest resident set of one validation, against the file.
peak() { /usr/bin/time -f %M "$BENCH" "$1" 2>&1 >/dev/null | tail -1; }
memory() { awk -v k="$(peak "$1")" -v b="$(stat -c %s "$1")" 'BEGIN { printf "%.2f", k * 1024 / b }'; }
yamlMemory=$(memory "$small/service.yaml")
jsonMemory=$(memory "$small/service.json")
# The same less what the program holds before it reads anything: the peak of
# validating a one-operation manifest (the shared libraries, mostly).
generate 1
startKB=$(peak "$OUT/1/service.json")
net() { awk -v k="$(peak "$1")" -v s="$startKB" -v b="$(stat -c %s "$1")" 'BEGIN { printf "%.2f", (k - s) * 1024 / b }'; }
yamlNet=$(net "$small/service.yaml")
jsonNet=$(net "$small/service.json")
# Linearity from runs of both sizes taken in turn (x1, x2, x1, x2, ...), the
# fastest of each: on a shared machine a load that comes and goes then falls
# on both sizes alike instead of on one of hyperfine's consecutive batches.
seconds() { local t0 t1; t0=$(date +%s%N); "$@" >/dev/null; t1=$(date +%s%N); echo $(((t1 - t0) / 1000)); }
paired() {
  local one two best1=0 best2=0 i
  for i in 1 2 3 4 5 6 7; do
    one=$(seconds "$BENCH" "$small/$1")
    two=$(seconds "$BENCH" "$large/$1")
    { [ "$best1" -eq 0 ] || [ "$one" -lt "$best1" ]; } && best1=$one
    { [ "$best2" -eq 0 ] || [ "$two" -lt "$best2" ]; } && best2=$two
  done
  echo "$best1 $best2"
}
read -r yamlMin yaml2 < <(paired service.yaml)
read -r jsonMin json2 < <(paired service.json)
{
  echo "| check | value | target | result |"
  echo "|---|---|---|---|"
  echo "| YAML, $OPS operations ($(stat -c %s "$small/service.yaml") bytes) | ${yaml} s | < 1 s | $(verdict "$yaml" 0.999) |"
  echo "| JSON, $OPS operations ($(stat -c %s "$small/service.json") bytes) | ${json} s | < 1 s | $(verdict "$json" 0.999) |"
  echo "| YAML / CSafeLoader + checks | $(ratio3 "$yaml" "$pyyaml") | <= 0.05 | $(verdict "$(ratio3 "$yaml" "$pyyaml")" 0.05) |"
  echo "| JSON / json.load + checks | $(ratio3 "$json" "$pyjson") | <= 0.2 | $(verdict "$(ratio3 "$json" "$pyjson")" 0.2) |"
  echo "| YAML peak memory / file size | $yamlMemory | <= 3 | $(verdict "$yamlMemory" 3) |"
  echo "| JSON peak memory / file size | $jsonMemory | <= 3 | $(verdict "$jsonMemory" 3) |"
  echo "| the same less the start-up memory (${startKB} KB), YAML / JSON | $yamlNet / $jsonNet | | |"
  echo "| YAML x2 / x1 operations (fastest of 7 paired runs: ${yaml2} / ${yamlMin} us) | $(ratio "$yaml2" "$yamlMin") | <= 2.5 (linear) | $(verdict "$(ratio "$yaml2" "$yamlMin")" 2.5) |"
  echo "| JSON x2 / x1 operations (fastest of 7 paired runs: ${json2} / ${jsonMin} us) | $(ratio "$json2" "$jsonMin") | <= 2.5 (linear) | $(verdict "$(ratio "$json2" "$jsonMin")" 2.5) |"
} >"$OUT/summary.md"
cat "$OUT/results.md"
echo
cat "$OUT/summary.md"
