#!/usr/bin/env bash
# A full Program and Verify of a simulated PIC16F84A on this machine's real clock and on the
# virtual clock.
set -eu
build=${1:-build}
"$build/bench/commands/commands_bench" --benchmark_counters_tabular=true
