#!/usr/bin/env bash
# Sets up the machine, builds everything and runs the whole test suite, in stages:
#   default  - every program and test (RelWithDebInfo), the short soak run included
#   asan     - the libraries without the window, and their tests, under address and
#              undefined-behaviour sanitizers
#   tsan     - the concurrency-heavy tests (receiver, session, recording, corrections, replay,
#              faults) under the thread sanitizer
#   fuzz     - the fuzzers built with clang, each run for a few seconds from its seeds with a
#              fixed seed
#   package  - the Debian package built and checked (scripts/package_check.sh)
# Each stage prints how long it took. Extra arguments go to the default stage's ctest (for
# example -R Decoder), and then only that stage runs.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
werror=OFF
if [ "${CI:-}" = "true" ]; then werror=ON; fi

stage() {
  local name=$1 started=$SECONDS
  shift
  echo "=== ${name}"
  "$@"
  echo "=== ${name}: $((SECONDS - started)) s"
}

# Test programs for the thread sanitizer: everything that runs threads against real peers.
tsanTargets=(
  tervik_base_test tervik_receiver_test tervik_transport_test tervik_corrsource_test
  korvex_source_test korvex_dataset_test korvex_tcp_session_test korvex_receiver_pty_test
  korvex_recording_pty_test korvex_corrsource_caster_test korvex_corrsource_tls_test
  korvex_correction_session_test korvex_replay_routes_test korvex_fault_test
)

build() {
  local preset=$1
  shift
  cmake --preset "$preset" -DKORVEX_WERROR="$werror" >/dev/null
  cmake --build --preset "$preset" "$@"
}

stage "default build" build default
if [ $# -gt 0 ]; then
  stage "default tests" ctest --preset default "$@"
  exit 0
fi
stage "default tests" ctest --preset default

stage "asan build" build asan
stage "asan tests" ctest --preset asan

stage "tsan build" build tsan --target "${tsanTargets[@]}"
# Programs outside the list are not built here; CTest names their placeholders *_NOT_BUILT.
stage "tsan tests" ctest --preset tsan --exclude-regex '_NOT_BUILT$'

stage "fuzz build and smoke" bash scripts/fuzz.sh smoke

stage "package" bash scripts/package_check.sh
