#!/usr/bin/env bash
# Builds the libFuzzer target of the archive reader with clang (ASan and
# UBSan) in build/fuzz and runs it for FUZZ_SECONDS (60 by default) on a
# corpus seeded with archives of GNU tar and bsdtar. Extra arguments go to
# the fuzzer. Crashes are written to build/fuzz/crashes/.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD=build/fuzz
CORPUS=$BUILD/corpus
SEEDS=$BUILD/seed-tree

if [ ! -f "$BUILD/build.ninja" ]; then
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DORVANTA_FUZZ=ON -DORVANTA_TESTS=OFF -DORVANTA_WERROR=OFF >/dev/null
fi
cmake --build "$BUILD" --target orvanta_fuzz_tar ${DEV_JOBS:+-j "$DEV_JOBS"} >&2

# seed <file> <mode byte>: the archive with the selector byte in front (even: tar, odd: gzip).
seed() { { printf "$2"; cat "$1"; } >"$CORPUS/$(basename "$1")"; }
if [ ! -d "$CORPUS" ]; then
  mkdir -p "$CORPUS" "$SEEDS/dir/$(printf 'n%.0s' {1..120})"
  echo hello >"$SEEDS/dir/a.txt"
  echo long >"$SEEDS/dir/$(printf 'n%.0s' {1..120})/$(printf 'f%.0s' {1..110})"
  ln -sf a.txt "$SEEDS/dir/link"
  tar --format=gnu -cf "$BUILD/gnu.tar" -C "$SEEDS" dir
  tar --format=pax -cf "$BUILD/pax.tar" -C "$SEEDS" dir
  bsdtar --format ustar -cf "$BUILD/ustar.tar" -C "$SEEDS" dir
  gzip -c "$BUILD/pax.tar" >"$BUILD/pax.tar.gz"
  seed "$BUILD/gnu.tar" '\x00'
  seed "$BUILD/pax.tar" '\x00'
  seed "$BUILD/ustar.tar" '\x00'
  seed "$BUILD/pax.tar.gz" '\x01'
fi
mkdir -p "$BUILD/crashes"
# From the build folder, where libFuzzer also writes its fuzz-N.log files under -jobs.
cd "$BUILD"
./orvanta_fuzz_tar -max_total_time="${FUZZ_SECONDS:-60}" -max_len=65536 -artifact_prefix=crashes/ \
  "$@" corpus
