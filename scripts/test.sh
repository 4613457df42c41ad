#!/usr/bin/env bash
# Sets up the machine, builds everything and runs the whole test suite, in stages:
#   default  - every program and test (RelWithDebInfo), the short soak run included
#   asan     - the libraries without the window, and their tests, under address and
#              undefined-behaviour sanitizers
#   tsan     - the concurrency-heavy tests (receiver, session, recording, corrections, replay,
#              faults) under the thread sanitizer
#   fuzz     - the fuzzers built with clang, each run for a few seconds from its seeds with a
#              fixed seed
#   windows  - the receiver library, sondrel and their tests cross-built with mingw-w64 and run
#              under Wine (scripts/windows_test.sh)
#   package  - the Debian package built and checked (scripts/package_check.sh)
# Each stage prints how long it took. Extra arguments go to the default stage's ctest (for
# example -R Decoder), and then only that stage runs.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# CI builds with warnings as errors: the ci presets are the others plus KORVEX_WERROR.
default=default asan=asan tsan=tsan windows=windows-cross
if [ "${CI:-}" = "true" ]; then
  default=ci asan=ci-asan tsan=ci-tsan windows=ci-windows-cross
fi

stage() {
  local name=$1 started=$SECONDS
  shift
  echo "=== ${name}"
  "$@"
  echo "=== ${name}: $((SECONDS - started)) s"
}

build() {
  local preset=$1
  shift
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" "$@"
}

stage "default build" build "$default"
if [ $# -gt 0 ]; then
  stage "default tests" ctest --preset "$default" "$@"
  exit 0
fi
stage "default tests" ctest --preset "$default"

stage "asan build" build "$asan"
stage "asan tests" ctest --preset "$asan"

# Only the test programs labelled "concurrency" (threads against real peers) are built and run here.
stage "tsan build" build "$tsan" --target concurrency_tests
stage "tsan tests" ctest --preset "$tsan" -L concurrency

stage "fuzz build and smoke" bash scripts/fuzz.sh smoke

stage "windows build and tests under Wine" bash scripts/windows_test.sh "$windows"

stage "package" bash scripts/package_check.sh
