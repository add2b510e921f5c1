#!/usr/bin/env bash
# Builds a libFuzzer target with clang (ASan and UBSan) in build/fuzz and runs
# it for FUZZ_SECONDS (60 by default) on a seeded corpus:
#   fuzz/run.sh [tar|manifest] [fuzzer arguments...]
# tar (the default) is the archive reader, seeded with archives of GNU tar and
# bsdtar; manifest is the service and site manifest readers, seeded with
# YAML and JSON manifests. An input that runs longer than FUZZ_TIMEOUT seconds
# (10 by default) is reported as a hang. Extra arguments go to the fuzzer
# (for example -jobs=2 -workers=2). Crashes and hangs are written to
# build/fuzz/crashes/.
set -euo pipefail
cd "$(dirname "$0")/.."

TARGET=tar
case "${1:-}" in
  tar | manifest) TARGET=$1 && shift ;;
esac

BUILD=build/fuzz
CORPUS=$BUILD/corpus
[ "$TARGET" = tar ] || CORPUS=$BUILD/corpus-$TARGET
SOURCE=$PWD

if [ ! -f "$BUILD/build.ninja" ]; then
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DORVANTA_FUZZ=ON -DORVANTA_TESTS=OFF -DORVANTA_WERROR=OFF -DORVANTA_UNITY=ON >/dev/null
fi
cmake --build "$BUILD" --target "orvanta_fuzz_$TARGET" ${DEV_JOBS:+-j "$DEV_JOBS"} >&2

# seed <file> <selector byte>: the input with the selector in front.
seed() { { printf "$2"; cat "$1"; } >"$CORPUS/$(basename "$1")-$(printf '%s' "$2" | od -An -tx1 | tr -d ' ')"; }

seed_tar() {
  local seeds=$BUILD/seed-tree
  mkdir -p "$seeds/dir/$(printf 'n%.0s' {1..120})"
  echo hello >"$seeds/dir/a.txt"
  echo long >"$seeds/dir/$(printf 'n%.0s' {1..120})/$(printf 'f%.0s' {1..110})"
  ln -sf a.txt "$seeds/dir/link"
  tar --format=gnu -cf "$BUILD/gnu.tar" -C "$seeds" dir
  tar --format=pax -cf "$BUILD/pax.tar" -C "$seeds" dir
  bsdtar --format ustar -cf "$BUILD/ustar.tar" -C "$seeds" dir
  gzip -c "$BUILD/pax.tar" >"$BUILD/pax.tar.gz"
  seed "$BUILD/gnu.tar" '\x00'   # even: tar, odd: gzip
  seed "$BUILD/pax.tar" '\x00'
  seed "$BUILD/ustar.tar" '\x00'
  seed "$BUILD/pax.tar.gz" '\x01'
}

# Selector bits: 0 service / 1 site, 0 YAML / 2 JSON.
seed_manifest() {
  local seeds=$BUILD/seed-manifest
  mkdir -p "$seeds"
  python3 bench/gen_manifest.py 3 "$seeds/service.yaml" "$seeds/service.json"
  seed "$seeds/service.yaml" '\x00'
  seed "$seeds/service.json" '\x02'
  seed "$SOURCE/internal/dynamicservice/testdata/site/kelbrin.json" '\x03'
  printf '%s\n' 'name: Shop' 'description: Buy.' 'metadata: {x: {1: a}, y: &a [*b]}' \
    'services:' '  - {id: run, path: /api/run, input_schema: {type: object}}' \
    '    body_template: {a: !!str 1, b: [~, true, 0x1f, .nan]}' >"$seeds/kelbrin.yaml"
  seed "$seeds/kelbrin.yaml" '\x01'
  printf '\xef\xbb\xbf%%YAML 1.2\n%%TAG !e! tag:example.com,2000:\n--- !e!x\nid: a\n...\n' \
    >"$seeds/directives.yaml"
  seed "$seeds/directives.yaml" '\x00'
  printf 'id: a\nname: b\n%%\x9b\n' >"$seeds/bad-directive.yaml"
  seed "$seeds/bad-directive.yaml" '\x00'
  printf 'a: |\n\tx\n? b\n: "c\\x00\t"\n- [a, {b: c}]\n' >"$seeds/odd.yaml"
  seed "$seeds/odd.yaml" '\x01'
}

if [ ! -d "$CORPUS" ]; then
  mkdir -p "$CORPUS"
  "seed_$TARGET"
fi
mkdir -p "$BUILD/crashes"
# From the build folder, where libFuzzer also writes its fuzz-N.log files under -jobs.
cd "$BUILD"
"./orvanta_fuzz_$TARGET" -max_total_time="${FUZZ_SECONDS:-60}" -timeout="${FUZZ_TIMEOUT:-10}" \
  -max_len=65536 -artifact_prefix=crashes/ "$@" "${CORPUS#"$BUILD"/}"
