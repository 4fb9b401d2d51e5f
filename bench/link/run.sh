#!/usr/bin/env bash
# The programmer link's waits on this machine's real clock, and a full read of a simulated
# PIC16F84 on the virtual clock.
set -eu
build=${1:-build}
"$build/bench/link/link_bench" --benchmark_counters_tabular=true
"$(dirname "$0")/calibration_starts.sh" "$build"
