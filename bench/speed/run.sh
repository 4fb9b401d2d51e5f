#!/usr/bin/env bash
# Program and Verify of a whole part after the speed check, on this machine's real clock, against
# the chip's floor, for one part of each family the goals name; and the same without the check.
set -eu
build=${1:-build}
shift || true
uptime
if [ -n "${BENCH_SMOKE:-}" ]; then
  # The small parts only: the same steps in seconds.
  "$(dirname "$0")/../gbench.sh" "$build/bench/speed/speed_bench" \
    --benchmark_filter='PIC12C508|PIC12F675' --benchmark_counters_tabular=true "$@"
  exit 0
fi
"$(dirname "$0")/../gbench.sh" "$build/bench/speed/speed_bench" --benchmark_counters_tabular=true "$@"
uptime
