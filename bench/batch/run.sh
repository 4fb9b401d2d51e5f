#!/usr/bin/env bash
# A full PIC16F84A programmed on the simulated programmer (real clock): the whole batch process
# `tolmak --program` beside the full-screen program's Program command for the same image.
set -eu
build=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$here/make_full_image.sh" "$work/full.hex"
cd "$work"
hyperfine --runs 5 --warmup 1 \
  "env TOLMAK_LPT1=sim $build/tolmak --device PIC16F84A --program $work/full.hex"
TOLMAK_BENCH_IMAGE="$work/full.hex" "$build/bench/batch/program_bench"
