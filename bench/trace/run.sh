#!/usr/bin/env bash
# The line trace's cost: Program and Verify of a full PIC16F84A on the virtual clock with and
# without the trace (process CPU time, the worst case), then the batch program on the real clock
# with and without --trace.
set -eu
build=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
"$build/bench/trace/trace_bench" --benchmark_counters_tabular=true
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$here/../batch/make_full_image.sh" "$work/full.hex"
cd "$work"
hyperfine --runs 3 --warmup 1 \
  "env TOLMAK_LPT1=sim $build/tolmak --device PIC16F84A --program $work/full.hex" \
  "env TOLMAK_LPT1=sim $build/tolmak --device PIC16F84A --program $work/full.hex --trace $work/t.vcd --trace-limit 0"
