#!/usr/bin/env bash
# Builds and runs the benchmarks (RelWithDebInfo). Extra arguments go to Google Benchmark.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default --target decoder_bench session_bench recording_bench corrections_bench rtcm_bench tracker_bench plot_bench dataset_bench ppk_bench batch_bench
build/default/bench/decoder_bench "$@"
build/default/bench/session_bench "$@"
build/default/bench/recording_bench "$@"
build/default/bench/corrections_bench "$@"
build/default/bench/rtcm_bench "$@"
build/default/bench/tracker_bench "$@"
build/default/bench/plot_bench "$@"
build/default/bench/dataset_bench "$@"
build/default/bench/ppk_bench "$@"
build/default/bench/batch_bench "$@"
