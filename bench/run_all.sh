#!/usr/bin/env bash
# Runs every benchmark script found under bench/ (each folder's run.sh), with the build folder as
# argument. With --smoke each runs once in its short mode (BENCH_SMOKE=1: few runs, a small
# image, short waits), so that a benchmark that no longer runs is seen at once; its figures mean
# nothing then.
set -eu
if [ "${1:-}" = "--smoke" ]; then
  export BENCH_SMOKE=1
  shift
fi
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
for script in "$here"/*/run.sh; do
  [ -x "$script" ] || { echo "bench: ${script#$here/} is not executable" >&2; exit 1; }
  echo "== ${script#$here/}"
  start=$(date +%s)
  "$script" "$build"
  [ -z "${BENCH_SMOKE:-}" ] || echo "== ${script#$here/} ran in $(($(date +%s) - start)) s"
done
