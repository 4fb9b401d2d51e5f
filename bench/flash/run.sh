#!/usr/bin/env bash
# Program and Verify of a whole simulated PIC16F877A beside a PIC16F877, on this machine's real
# clock and on the virtual clock.
set -eu
build=${1:-build}
if [ -n "${BENCH_SMOKE:-}" ]; then
  # The real clock's runs last over a minute whatever is asked: only the virtual clock's runs
  # here, which go through the same commands.
  "$(dirname "$0")/../gbench.sh" "$build/bench/flash/flash_bench" --benchmark_filter=Virtual
  exit 0
fi
"$(dirname "$0")/../gbench.sh" "$build/bench/flash/flash_bench" --benchmark_counters_tabular=true
