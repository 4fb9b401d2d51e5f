#!/usr/bin/env bash
# Runs every benchmark script found under bench/ (each folder's run.sh), with the build folder as argument.
set -eu
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
for script in "$here"/*/run.sh; do
  [ -x "$script" ] || continue
  echo "== ${script#$here/}"
  "$script" "$build"
done
