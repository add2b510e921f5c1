#!/usr/bin/env bash
# `orvanta whoami --json` beside curl making the same request to a local
# stand-in of the platform, in one hyperfine run.
#   bench/whoami.sh [extra hyperfine arguments]
# ORVANTA_BIN picks the binary (default: the release build, brought up to date).
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -n "${ORVANTA_BIN:-}" ]; then
  bin=$ORVANTA_BIN
else
  ./dev.sh build  # incremental: quick when nothing changed
  bin=build/release/orvanta
fi
command -v hyperfine >/dev/null || { echo "whoami.sh: hyperfine is not installed" >&2; exit 1; }

work=$(mktemp -d)
server_pid=
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

key=bench-key
printf '%s' '{"data":{"auth_type":"api_key","account_id":"acct_bench","api_key_prefix":"tv_bench","owner_email":"bench@example.test","usage_credits":12.5,"limit_credits":100}}' >"$work/whoami.json"
python3 bench/fake_platform_server.py "$work/port" 300 --key "$key" "/v1/auth/whoami=$work/whoami.json" &
server_pid=$!
for _ in $(seq 100); do
  [ -s "$work/port" ] && break
  sleep 0.05
done
port=$(cat "$work/port")
url="http://127.0.0.1:$port"

# A clean home, so no stored login is read.
export HOME="$work" XDG_CONFIG_HOME="$work/.config"
export TARVEL_BASE_URL="$url" TARVEL_API_KEY="$key"
unset API_KEY TARVEL_REQUEST_TIMEOUT http_proxy https_proxy HTTP_PROXY HTTPS_PROXY ALL_PROXY all_proxy

# Both must succeed before they are timed.
"$bin" whoami --json >/dev/null
curl -fsS -H "Authorization: Bearer $key" "$url/v1/auth/whoami" >/dev/null

hyperfine -N --warmup 20 --runs 300 "$@" \
  -n "orvanta whoami --json" "$bin whoami --json" \
  -n "curl" "curl -fsS -H 'Authorization: Bearer $key' $url/v1/auth/whoami"
