#!/usr/bin/env bash
# Sets up the machine, builds the libFuzzer programs (the fuzz preset, clang 19) and their seed
# folders from the real captures, and runs them.
#
#   scripts/fuzz.sh smoke           every fuzzer for 5 s from its seeds with a fixed seed; fails on
#                                   any crash, leak, time-out or out-of-memory
#   scripts/fuzz.sh long [seconds]  every fuzzer for longer (600 s by default), niced, several at a
#                                   time, growing build/fuzz/corpus/<target>; prints per target the
#                                   executions, executions per second, corpus and coverage
#
# FUZZ_TARGETS="nmea flags" runs only those; FUZZ_JOBS sets how many long runs go at once (default:
# the number of cores). Inputs that break a fuzzer are left in build/fuzz/artifacts/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."
mode="${1:-smoke}"
case "$mode" in
  smoke) seconds=5 ;;
  long) seconds="${2:-600}" ;;
  *) echo "usage: scripts/fuzz.sh smoke | long [seconds]" >&2; exit 2 ;;
esac

bash scripts/setup.sh
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
build=build/fuzz
# Stacks for undefined behaviour too, with names and lines.
ubsan="print_stacktrace=1"
for symbolizer in llvm-symbolizer-19 llvm-symbolizer; do
  if command -v "$symbolizer" >/dev/null; then
    export ASAN_SYMBOLIZER_PATH="${ASAN_SYMBOLIZER_PATH:-$(command -v "$symbolizer")}"
    ubsan="$ubsan:external_symbolizer_path=$ASAN_SYMBOLIZER_PATH"
    break
  fi
done
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-$ubsan}"
bash fuzz/seeds.sh "$build" >/dev/null

all=(frame_decoder nmea rtcm_parser rtcm_decode satellite_tracker als_nav_pvt dataset_pos
     dataset_stream config ntrip_response addresses flags)
read -r -a targets <<< "${FUZZ_TARGETS:-${all[*]}}"
logs="$build/logs/$mode"
mkdir -p "$logs"

# run TARGET: one fuzzer run, its output in $logs/TARGET.log; the fuzzer's exit status.
run() {
  local t="$1" corpus seedArg=() niceness=()
  # The time-out of one input is generous: these fuzzers run at the lowest priority beside builds,
  # and a starved run must not pass for a hang.
  local timeout=60
  if [ "$mode" = smoke ]; then
    # A throw-away corpus: the smoke run only looks for findings, from the same start each time.
    corpus="$build/smoke/$t"
    rm -rf "$corpus"
    seedArg=(-seed=1)
  else
    corpus="$build/corpus/$t"
    niceness=(nice -n 19)
  fi
  mkdir -p "$corpus" "$build/artifacts/$t"
  "${niceness[@]}" "$build/fuzz/fuzz_$t" "${seedArg[@]}" -max_total_time="$seconds" -timeout="$timeout" \
    -rss_limit_mb=2048 -max_len=8192 -print_final_stats=1 -artifact_prefix="$build/artifacts/$t/" \
    "$corpus" "$build/seeds/$t" > "$logs/$t.log" 2>&1
}

# A table row from a finished run's log.
report() {
  local t="$1" log="$logs/$1.log" last execs rate cov corpus finding
  last="$(grep -a ' cov: ' "$log" | tail -n 1 || true)"
  execs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)"
  rate="$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)"
  cov="$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<< "$last")"
  corpus="$(sed -n 's/.* corp: \([^ ]*\).*/\1/p' <<< "$last")"
  finding="$(grep -a -m1 -o 'ERROR: libFuzzer: [a-z-]*\|ERROR: AddressSanitizer: [a-z-]*\|ERROR: LeakSanitizer: [a-z-]*\|runtime error: .*\|fuzz invariant broken: .*' "$log" || true)"
  printf '%-18s %6s %12s %9s %14s %6s  %s\n' "$t" "$seconds" "${execs:-?}" "${rate:-?}" "${corpus:-?}" \
    "${cov:-?}" "${finding:-none}"
}

failed=0
if [ "$mode" = smoke ]; then
  for t in "${targets[@]}"; do
    if ! run "$t"; then failed=1; fi
  done
else
  jobs="${FUZZ_JOBS:-$(nproc)}"
  for t in "${targets[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || failed=1; done
    run "$t" &
  done
  while [ "$(jobs -rp | wc -l)" -gt 0 ]; do wait -n || failed=1; done
fi

printf '%-18s %6s %12s %9s %14s %6s  %s\n' target seconds execs execs/s corpus cov finding
for t in "${targets[@]}"; do report "$t"; done
if [ "$failed" -ne 0 ]; then
  echo "fuzz: a fuzzer failed; see $logs and $build/artifacts" >&2
  exit 1
fi
