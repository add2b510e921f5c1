#!/usr/bin/env bash
# `orvanta capabilities list` against a local stand-in serving a generated
# tool catalog, beside jq applying the same filter (the tools executed as
# capabilities, their id, provider, name and price) to the same body, in one
# hyperfine run; then the orvanta command alone at several catalog sizes to
# show the time grows linearly with the catalog.
#   bench/capabilities.sh [extra hyperfine arguments]
# ORVANTA_BIN picks the binary (default: the release build, built if missing);
# CATALOG_MB the size of the compared catalog (default 10); SCALING_MB the
# sizes of the scaling run (default "2.5 5 10 20"; empty skips it).
set -euo pipefail
cd "$(dirname "$0")/.."

bin=${ORVANTA_BIN:-build/release/orvanta}
if [ ! -x "$bin" ]; then
  ./dev.sh build
fi
for tool in hyperfine jq python3; do
  command -v "$tool" >/dev/null || { echo "capabilities.sh: $tool is not installed" >&2; exit 1; }
done
size_mb=${CATALOG_MB:-10}
scaling_mb=${SCALING_MB-2.5 5 10 20}

work=$(mktemp -d)
server_pids=()
cleanup() {
  local pid
  for pid in "${server_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

bytes() { awk -v mb="$1" 'BEGIN { printf "%d", mb * 1048576 }'; }

# serve <name> <megabytes>: generates the catalog and starts a server for
# it; sets $url.
serve() {
  local body="$work/$1.json" portfile="$work/$1.port"
  python3 bench/gen_tool_catalog.py "$body" "$(bytes "$2")"
  python3 bench/fake_platform_server.py "$portfile" 900 "/v1/tools=$body" &
  server_pids+=($!)
  for _ in $(seq 200); do
    [ -s "$portfile" ] && break
    sleep 0.05
  done
  url="http://127.0.0.1:$(cat "$portfile")"
}

# A clean home, so no stored login is read.
export HOME="$work" XDG_CONFIG_HOME="$work/.config"
export TARVEL_API_KEY=bench-key
unset API_KEY TARVEL_REQUEST_TIMEOUT http_proxy https_proxy HTTP_PROXY HTTPS_PROXY ALL_PROXY all_proxy

filter="$work/filter.jq"
cat >"$filter" <<'JQ'
.data[] | select((.execution.type // "") == "capability" or (.execution.type // "") == "")
  | [.id, .provider, .name, .pricing] | @tsv
JQ
printf '#!/bin/sh\ncurl -fsS "$1" | jq -r -f "$2"\n' >"$work/curl_jq.sh"

serve compared "$size_mb"
body="$work/compared.json"
export TARVEL_BASE_URL="$url"

# Both must succeed, and list the same tools, before they are timed.
ours=$("$bin" capabilities list | grep -c '^  svc' || true)
theirs=$(jq -r -f "$filter" "$body" | wc -l)
if [ "$ours" -ne "$theirs" ]; then
  echo "capabilities.sh: orvanta lists $ours tools, jq $theirs" >&2
  exit 1
fi
echo "catalog: $(wc -c <"$body") bytes, $theirs of its tools executed as capabilities"

hyperfine -N --warmup 2 --runs 15 "$@" \
  -n "orvanta capabilities list (${size_mb} MB)" "$bin capabilities list" \
  -n "jq filter on the body (${size_mb} MB)" "jq -r -f $filter $body" \
  -n "curl | jq (${size_mb} MB)" "sh $work/curl_jq.sh $url/v1/tools $filter"

[ -n "$scaling_mb" ] || exit 0
commands=()
for mb in $scaling_mb; do
  serve "scale-$mb" "$mb"
  commands+=(-n "orvanta capabilities list (${mb} MB)" "env TARVEL_BASE_URL=$url $bin capabilities list")
done
hyperfine -N --warmup 1 --runs 10 --export-json "$work/scaling.json" "${commands[@]}"
echo "time per MB:"
jq -r '.results[] | "\(.command): \(.mean * 1000 | floor) ms"' "$work/scaling.json" |
  while IFS= read -r line; do
    mb=$(sed -E 's/.*\(([0-9.]+) MB\).*/\1/' <<<"$line")
    ms=$(sed -E 's/.*: ([0-9]+) ms/\1/' <<<"$line")
    awk -v l="$line" -v ms="$ms" -v mb="$mb" 'BEGIN { printf "  %s, %.1f ms/MB\n", l, ms / mb }'
  done
