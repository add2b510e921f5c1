#!/usr/bin/env bash
# Set-up, build and test entry point. Its own messages go to stderr, so
# `./dev.sh run -- <words>` leaves stdout and the exit status to orvanta.
set -euo pipefail
cd "$(dirname "$0")"

# clang: the tests check that clang++ compiles the tree without a warning too,
# and clang-format that it is laid out as .clang-format says; locales: the
# tests need a locale with a decimal comma (TEST_LOCALE).
PACKAGES=(
  cmake g++ clang clang-format ninja-build pkg-config
  libcurl4-openssl-dev nlohmann-json3-dev libssl-dev
  libgtest-dev libgmock-dev libcpp-httplib-dev
  libfyaml-dev libarchive-dev zlib1g-dev libre2-dev libunistring-dev
  libarchive-tools locales
)
TEST_LOCALE=de_DE.UTF-8
# Installed when they can be; the build works without them (mold: a faster
# linker, which the build uses when it finds it).
OPTIONAL_PACKAGES=(mold)

say() { printf 'dev.sh: %s\n' "$*" >&2; }

# missing_packages <packages...>: those not installed.
missing_packages() {
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed$' || printf '%s\n' "$p"
  done
}

# apt_install <packages...>
apt_install() {
  export DEBIAN_FRONTEND=noninteractive
  apt-get install -y --no-install-recommends "$@" >&2 && return 0
  apt-get update >&2
  apt-get install -y --no-install-recommends "$@" >&2
}

# Installs what is missing; the optional packages come along when anything
# is installed, and are left out when they cannot be had.
ensure_packages() {
  local missing optional
  missing=$(missing_packages "${PACKAGES[@]}" | tr '\n' ' ')
  missing=${missing% }
  [ -z "$missing" ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    say "missing Debian packages: $missing"
    say "install them with: sudo apt-get install -y $missing"
    exit 1
  fi
  optional=$(missing_packages "${OPTIONAL_PACKAGES[@]}" | tr '\n' ' ')
  # shellcheck disable=SC2086
  say "installing: $(echo $missing $optional)"
  # shellcheck disable=SC2086
  apt_install $missing $optional || apt_install $missing
}

# Generates TEST_LOCALE when the machine lacks it: the money formatters are
# tested under it, and under CI a test that skips fails.
ensure_test_locale() {
  locale -a 2>/dev/null | grep -qix "${TEST_LOCALE%%.*}\.utf-\?8" && return 0
  if [ "$(id -u)" -ne 0 ]; then
    say "missing locale: $TEST_LOCALE"
    say "generate it with: echo '$TEST_LOCALE UTF-8' | sudo tee -a /etc/locale.gen && sudo locale-gen"
    exit 1
  fi
  say "generating the locale $TEST_LOCALE"
  grep -qx "$TEST_LOCALE UTF-8" /etc/locale.gen 2>/dev/null || echo "$TEST_LOCALE UTF-8" >>/etc/locale.gen
  quietly build/locale-gen.log locale-gen --keep-existing
}

# quietly <log> <command...>: runs the command with its output in a log that is
# shown only when the command fails.
quietly() {
  local log=$1
  shift
  mkdir -p "$(dirname "$log")"
  if ! "$@" >"$log" 2>&1; then
    cat "$log" >&2
    say "failed: $*"
    exit 1
  fi
}

# configure <dir> <cmake args...>: runs cmake when the build folder is new or
# was configured with other arguments (kept in <dir>/dev.sh.configure). A
# changed folder starts from a fresh cache, so an option no longer given does
# not linger; its objects stay and only what the change touches rebuilds.
configure() {
  local dir=$1
  shift
  local launcher=()
  # ccache, when the machine has it, only speeds up rebuilds; nothing needs it.
  command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  local args=(-S . -B "$dir" -G Ninja "${launcher[@]}" "$@")
  local stamp="$dir/dev.sh.configure"
  if [ -f "$dir/build.ninja" ] && [ "$(cat "$stamp" 2>/dev/null)" = "${args[*]}" ]; then
    return 0
  fi
  say "configuring $dir"
  rm -f "$stamp" "$dir/CMakeCache.txt"
  quietly "$dir.configure.log" cmake "${args[@]}"
  printf '%s\n' "${args[*]}" >"$stamp"
}

# show_warnings <log>: prints a build log that holds compiler warnings.
show_warnings() {
  if grep -q 'warning:' "$1"; then
    cat "$1" >&2
    say "the build above has warnings (they are errors under CI)"
  fi
}

# The release binary is a unity build like the test build; CI (CI=true) makes
# its warnings errors. build_release [<targets...>]: default the binary.
build_release() {
  local werror=OFF
  [ "${CI:-}" = true ] && werror=ON
  configure build/release -DCMAKE_BUILD_TYPE=Release -DORVANTA_TESTS=OFF -DORVANTA_UNITY=ON \
    -DORVANTA_WERROR="$werror"
  local targets=("$@")
  [ ${#targets[@]} -gt 0 ] || targets=(orvanta)
  quietly build/release.build.log nice -n "${BUILD_NICENESS:-0}" \
    cmake --build build/release --target "${targets[@]}" ${DEV_JOBS:+-j "$DEV_JOBS"}
  show_warnings build/release.build.log
}

# The sanitizer build keeps line tables only (-g1): its stack traces still name
# files and lines, and the objects and the link are much smaller. It compiles
# each library source on its own, so a file that leans on the includes of
# another in the release build's batches fails here; the test sources are
# batched.
build_test() {
  configure build/test -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DORVANTA_SANITIZE=ON \
    -DORVANTA_TESTS=ON -DORVANTA_TEST_UNITY=ON -DORVANTA_RELEASE_BINARY="$PWD/build/release/orvanta"
  say "building build/test"
  quietly build/test.build.log cmake --build build/test ${DEV_JOBS:+-j "$DEV_JOBS"}
}

# The tests of the threaded child-process runner, the build log and the
# local build hand-off, whose log sink runs on the readers of the children.
TSAN_FILTER='Process*:StreamedProcess*:BuildLog*:BuildCommand*:LocalBuild*:Steps/LocalBuildFailure*'

build_tsan() {
  configure build/tsan -DCMAKE_BUILD_TYPE=Debug -DORVANTA_TSAN=ON -DORVANTA_TESTS=ON
  say "building build/tsan"
  quietly build/tsan.build.log cmake --build build/tsan --target orvanta_tests ${DEV_JOBS:+-j "$DEV_JOBS"}
}

# The real local build test (ctest label realbuild) needs the npm registry:
# it runs only when the registry answers, and reports itself skipped otherwise.
realbuild_probe() {
  if command -v npm >/dev/null 2>&1 && npm ping --fetch-retries=0 --fetch-timeout=5000 >/dev/null 2>&1; then
    export ORVANTA_REALBUILD=1
  else
    export ORVANTA_REALBUILD=0
    say "npm registry not reachable: the realbuild test will report itself skipped"
  fi
}

# run_tests <ctest args...>: the sanitizer build's tests, as many at once as
# there are cores (or DEV_JOBS).
run_tests() {
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build/test --output-on-failure -j "${DEV_JOBS:-$(nproc)}" "$@"
}

# The tests' temporary files (the real build test's alone are some 30,000:
# npm's node_modules and the build's output) go to a directory of their own
# on /dev/shm when that has room for them: beside the other tests and the
# release build, the disk is what the real build test waits on.
use_memory_tmpdir() {
  local available
  available=$(df -Pk /dev/shm 2>/dev/null | awk 'NR == 2 { print $4 }') || return 0
  [ "${available:-0}" -ge $((4 * 1024 * 1024)) ] || return 0
  test_tmpdir=$(mktemp -d /dev/shm/orvanta-tests.XXXXXX) || return 0
  export TMPDIR=$test_tmpdir
}

# Stops the background tests, if any, and removes their temporary directory.
end_tests() {
  if [ -n "${tests:-}" ]; then
    kill -TERM -- -"$tests" 2>/dev/null || true
    wait "$tests" 2>/dev/null || true
  fi
  [ -z "${test_tmpdir:-}" ] || rm -rf "$test_tmpdir"
}

usage() {
  say "usage: ./dev.sh run -- <words> | ./dev.sh test | ./dev.sh tsan | ./dev.sh build"
  exit 2
}

cmd=${1:-}
[ -n "$cmd" ] || usage
shift
case "$cmd" in
  run)
    [ "${1:-}" = "--" ] && shift
    ensure_packages
    build_release
    exec build/release/orvanta "$@"
    ;;
  build)
    ensure_packages
    build_release
    ;;
  test)
    ensure_packages
    ensure_test_locale
    build_test
    realbuild_probe
    tests=
    test_tmpdir=
    trap end_tests EXIT
    trap 'exit 130' INT TERM
    use_memory_tmpdir
    # The tests run while the release binary builds; the test that runs the
    # release binary itself comes once it is there.
    set -m
    run_tests -LE release "$@" </dev/null &
    tests=$!
    set +m
    # Built at a lower priority: the tests, the real build test the longest
    # of them, take the cores they can use and the build the rest.
    say "building build/release"
    BUILD_NICENESS=10 build_release
    wait "$tests" || exit 1
    tests=
    run_tests -L release "$@"
    say "all tests passed"
    ;;
  tsan)
    ensure_packages
    build_tsan
    # halt_on_error: the first data race fails the run.
    TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
      build/tsan/orvanta_tests --gtest_filter="$TSAN_FILTER" "$@"
    say "thread sanitizer run passed"
    ;;
  *) usage ;;
esac
