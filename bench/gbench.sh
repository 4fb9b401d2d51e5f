#!/usr/bin/env bash
# Runs a Google Benchmark program with its arguments, refusing a --benchmark_filter that matches
# no benchmark: the library reports that and exits 0, which would let a renamed benchmark vanish
# from the runs unseen.
set -eu
program=$1
shift
filter=()
for argument in "$@"; do
  case $argument in --benchmark_filter=*) filter=("$argument") ;; esac
done
if [ ${#filter[@]} -gt 0 ] && [ -z "$("$program" "${filter[@]}" --benchmark_list_tests=true)" ]; then
  echo "bench: ${program##*/}: ${filter[0]} matches no benchmark" >&2
  exit 1
fi
exec "$program" "$@"
