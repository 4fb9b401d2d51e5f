#!/usr/bin/env bash
# The line trace's cost: Program and Verify of a full PIC16F84A on the virtual clock with and
# without the trace (process CPU time, the worst case), then the batch program on the real clock
# with and without --trace.
set -eu
build=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
"$(dirname "$0")/../gbench.sh" "$build/bench/trace/trace_bench" --benchmark_counters_tabular=true
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
runs=3
warmup=1
if [ -n "${BENCH_SMOKE:-}" ]; then
  # Nine words instead of the whole part, once each: the same steps in seconds instead of 90.
  printf ':120000000528FF3FFF3FFF3FFF3F83160601831206107E\r\n:00000001FF\r\n' >"$work/full.hex"
  runs=1
  warmup=0
else
  "$here/../batch/make_full_image.sh" "$work/full.hex"
fi
cd "$work"
hyperfine --runs "$runs" --warmup "$warmup" \
  "env TOLMAK_LPT1=sim $build/tolmak --device PIC16F84A --program $work/full.hex" \
  "env TOLMAK_LPT1=sim $build/tolmak --device PIC16F84A --program $work/full.hex --trace $work/t.vcd --trace-limit 0"
