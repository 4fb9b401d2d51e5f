#!/usr/bin/env bash
# A full Program and Verify of a simulated PIC16F84A on this machine's real clock and on the
# virtual clock.
set -eu
build=${1:-build}
if [ -n "${BENCH_SMOKE:-}" ]; then
  # The real clock's Program and Verify lasts its full 13 s whatever is asked: only the virtual
  # clock's run here, which goes through the same commands.
  "$(dirname "$0")/../gbench.sh" "$build/bench/commands/commands_bench" --benchmark_filter=Virtual
  exit 0
fi
"$(dirname "$0")/../gbench.sh" "$build/bench/commands/commands_bench" --benchmark_counters_tabular=true
