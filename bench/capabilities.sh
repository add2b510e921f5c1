#!/usr/bin/env bash
# `orvanta capabilities list` against local stand-ins serving generated tool
# catalogs, beside jq applying the same filter (the tools executed as
# capabilities, their id, provider, name and price) to the compared catalog
# read from a file, all in one hyperfine run; then the peak memory of each
# orvanta run.
#   bench/capabilities.sh [extra hyperfine arguments]
# ORVANTA_BIN picks the binary (default: the release build, built if missing);
# CATALOG_MB the size of the catalog compared with jq (default 10); SCALING_MB
# the sizes of the scaling rows (default "2.5 5 10 20"); ROUNDS hyperfine runs
# of all commands (default 1) of RUNS runs each (default 30).
set -euo pipefail
cd "$(dirname "$0")/.."

bin=${ORVANTA_BIN:-build/release/orvanta}
if [ ! -x "$bin" ]; then
  ./dev.sh build
fi
for tool in hyperfine jq python3; do
  command -v "$tool" >/dev/null || { echo "capabilities.sh: $tool is not installed" >&2; exit 1; }
done
[ -x /usr/bin/time ] || { echo "capabilities.sh: /usr/bin/time (package time) is not installed" >&2; exit 1; }
size_mb=${CATALOG_MB:-10}
scaling_mb=${SCALING_MB-2.5 5 10 20}
rounds=${ROUNDS:-1}
runs=${RUNS:-30}

work=$(mktemp -d)
server_pids=()
cleanup() {
  local pid
  for pid in "${server_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

bytes() { awk -v mb="$1" 'BEGIN { printf "%d", mb * 1048576 }'; }

# serve <name> <bytes>: generates the catalog $work/<name>.json and starts a
# server for it; sets $url.
serve() {
  local body="$work/$1.json" portfile="$work/$1.port"
  python3 bench/gen_tool_catalog.py "$body" "$2"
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
unset API_KEY TARVEL_BASE_URL TARVEL_REQUEST_TIMEOUT http_proxy https_proxy HTTP_PROXY HTTPS_PROXY ALL_PROXY all_proxy

filter="$work/filter.jq"
cat >"$filter" <<'JQ'
.data[] | select((.execution.type // "") == "capability" or (.execution.type // "") == "")
  | [.id, .provider, .name, .pricing] | @tsv
JQ

# Every catalog gets its own server; "tiny" (two descriptors) shows what a
# run costs before the catalog's size counts: start-up and the exchange.
declare -A urls
serve tiny 1500
urls[tiny]=$url
sizes=$(printf '%s\n' "$size_mb" $scaling_mb | awk '!seen[$0]++')
for mb in $sizes; do
  serve "mb-$mb" "$(bytes "$mb")"
  urls[$mb]=$url
done
body="$work/mb-$size_mb.json"

# Both must succeed and list the same tools before they are timed.
ours=$(TARVEL_BASE_URL=${urls[$size_mb]} "$bin" capabilities list | awk '/^  svc/ { print $1 }' | sort)
theirs=$(jq -r -f "$filter" "$body" | cut -f1 | sort)
if [ "$ours" != "$theirs" ]; then
  echo "capabilities.sh: orvanta and jq list different tools" >&2
  exit 1
fi
echo "compared catalog: $(wc -c <"$body") bytes, $(wc -l <<<"$theirs") of its tools executed as capabilities"

commands=(-n "orvanta capabilities list (tiny)" "env TARVEL_BASE_URL=${urls[tiny]} $bin capabilities list")
for mb in $sizes; do
  commands+=(-n "orvanta capabilities list ($mb MB)" "env TARVEL_BASE_URL=${urls[$mb]} $bin capabilities list")
done
commands+=(-n "jq filter on the file ($size_mb MB)" "jq -r -f $filter $body")
# Rounds of the whole set, so that a change in the machine's load while it
# runs falls on every command alike; the medians are taken over all rounds.
for round in $(seq "$rounds"); do
  hyperfine -N --warmup 2 --runs "$runs" --export-json "$work/times-$round.json" "$@" "${commands[@]}"
done

peak_kb() { /usr/bin/time -f %M env TARVEL_BASE_URL="$1" "$bin" capabilities list 2>&1 >/dev/null | tail -1; }
{
  echo "tiny $(wc -c <"$work/tiny.json") $(peak_kb "${urls[tiny]}")"
  for mb in $sizes; do echo "$mb $(wc -c <"$work/mb-$mb.json") $(peak_kb "${urls[$mb]}")"; done
} >"$work/peaks.txt"

python3 - "$work" "$rounds" "$size_mb" "$scaling_mb" <<'PY'
import json, statistics, sys
work, rounds = sys.argv[1], int(sys.argv[2])
# Medians of every run of every round: the machine may be shared, and a few
# slow runs should not decide.
runs = {}
for round in range(1, rounds + 1):
    for result in json.load(open("%s/times-%d.json" % (work, round)))["results"]:
        runs.setdefault(result["command"], []).extend(result["times"])
times = {command: statistics.median(values) for command, values in runs.items()}
# Processor time (user and system, means): what the command itself spent,
# which a busy machine shifts much less than the wall-clock time.
cpu = {}
for round in range(1, rounds + 1):
    for result in json.load(open("%s/times-%d.json" % (work, round)))["results"]:
        cpu.setdefault(result["command"], []).append(result["user"] + result["system"])
cpu = {command: statistics.mean(values) for command, values in cpu.items()}
peaks = {}
for line in open(work + "/peaks.txt"):
    name, size, kb = line.split()
    peaks[name] = (int(size), int(kb))
compared, scaling = sys.argv[3], sys.argv[4].split()
label = lambda name: "orvanta capabilities list (%s)" % ("tiny" if name == "tiny" else name + " MB")
ours = lambda name: times[label(name)]
tiny = ours("tiny")
jq = times["jq filter on the file (%s MB)" % compared]
print()
print("orvanta %s MB vs jq on the file: %.0f ms vs %.0f ms = %.2fx (target <= 0.4x)"
      % (compared, ours(compared) * 1e3, jq * 1e3, ours(compared) / jq))
if scaling:
    total = {mb: ours(mb) * 1e3 / float(mb) for mb in scaling}
    net = {mb: (ours(mb) - tiny) * 1e3 / float(mb) for mb in scaling}
    print("time per MB, whole run:      " + ", ".join("%s MB %.1f ms" % (mb, total[mb]) for mb in scaling)
          + "  (max/min %.2f)" % (max(total.values()) / min(total.values())))
    print("time per MB, less the tiny run (%.0f ms): " % (tiny * 1e3)
          + ", ".join("%s MB %.1f ms" % (mb, net[mb]) for mb in scaling)
          + "  (max/min %.2f, target <= 1.25)" % (max(net.values()) / min(net.values())))
    spent = {mb: (cpu[label(mb)] - cpu[label("tiny")]) * 1e3 / float(mb) for mb in scaling}
    print("processor time per MB, less the tiny run's (%.0f ms): " % (cpu[label("tiny")] * 1e3)
          + ", ".join("%s MB %.1f ms" % (mb, spent[mb]) for mb in scaling)
          + "  (max/min %.2f)" % (max(spent.values()) / min(spent.values())))
size, kb = peaks[compared]
tiny_kb = peaks["tiny"][1]
print("peak memory at %s MB: %.1f MB = %.2fx the body (%.2fx above the tiny run's %.1f MB; target <= 4x)"
      % (compared, kb / 1024, kb * 1024 / size, (kb - tiny_kb) * 1024 / size, tiny_kb / 1024))
for mb in scaling:
    size, kb = peaks[mb]
    print("  peak at %s MB: %.1f MB (%.2fx the body)" % (mb, kb / 1024, kb * 1024 / size))
PY
