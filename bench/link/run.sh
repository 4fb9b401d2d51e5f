#!/usr/bin/env bash
# The programmer link's waits on this machine's real clock, and a full read of a simulated
# PIC16F84 on the virtual clock.
set -eu
build=${1:-build}
if [ -n "${BENCH_SMOKE:-}" ]; then
  # Each benchmark once, with its shortest wait; two calibration starts.
  "$(dirname "$0")/../gbench.sh" "$build/bench/link/link_bench" --benchmark_filter='/1/|BitDelay|Virtual'
  STARTS=2 "$(dirname "$0")/calibration_starts.sh" "$build"
  exit 0
fi
"$(dirname "$0")/../gbench.sh" "$build/bench/link/link_bench" --benchmark_counters_tabular=true
"$(dirname "$0")/calibration_starts.sh" "$build"
