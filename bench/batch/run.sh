#!/usr/bin/env bash
# A full PIC16F84A programmed on the simulated programmer (real clock): the whole batch process
# `tolmak --program` beside the full-screen program's Program command for the same image.
set -eu
build=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
runs=5
if [ -n "${BENCH_SMOKE:-}" ]; then
  # Nine words instead of the whole part: the same steps in a second instead of ten.
  printf ':120000000528FF3FFF3FFF3FFF3F83160601831206107E\r\n:00000001FF\r\n' >"$work/full.hex"
  runs=1
else
  "$here/make_full_image.sh" "$work/full.hex"
fi
cd "$work"
hyperfine --runs "$runs" --warmup $((runs > 1 ? 1 : 0)) \
  "env TOLMAK_LPT1=sim $build/tolmak --device PIC16F84A --program $work/full.hex"
TOLMAK_BENCH_IMAGE="$work/full.hex" "$here/../gbench.sh" "$build/bench/batch/program_bench"
