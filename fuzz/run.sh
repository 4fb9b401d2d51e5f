#!/usr/bin/env bash
# Runs every fuzz target for the given time on its seeds, as many at once as there are cores,
# and fails when any target finds something. Usage: fuzz/run.sh BUILD_DIR SECONDS [JOBS]
# Each target grows its corpus in BUILD_DIR/fuzz/corpus/<target> (never in the tree); a finding
# is kept in BUILD_DIR/fuzz/findings/ and the target's log in BUILD_DIR/fuzz/logs/.
set -eu
build="$1"
seconds="$2"
jobs="${3:-$(nproc)}"
root="$(cd "$(dirname "$0")/.." && pwd)"
# Absolute, because a target may change its current folder (sn_ini does).
bin="$(cd "$build" && pwd)/fuzz"
mkdir -p "$bin/corpus" "$bin/findings" "$bin/logs"

targets=()
for seeds in "$root"/fuzz/seeds/*/; do
  targets+=("$(basename "$seeds")")
done

run_one() {
  local target="$1" exe="$bin/$1_fuzzer"
  mkdir -p "$bin/corpus/$target"
  # A failure is printed with its log, so that CI shows it without the build folder.
  if ! "$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$bin/findings/$target-" "$bin/corpus/$target" "$root/fuzz/seeds/$target" \
      >"$bin/logs/$target.log" 2>&1; then
    echo "fuzz: $target FOUND SOMETHING (input in $bin/findings/):"
    grep -v '^#\|^INFO\|^stat::' "$bin/logs/$target.log" | head -60
    return 1
  fi
}
export -f run_one
export bin root seconds

status=0
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one {}' || status=1

for target in "${targets[@]}"; do
  log="$bin/logs/$target.log"
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" 2>/dev/null | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" 2>/dev/null | tail -1)
  printf 'fuzz: %-18s %10s runs %8s exec/s\n' "$target" "${runs:-?}" "${rate:-?}"
done
if [ "$status" -ne 0 ]; then
  echo "fuzz: findings above"
  exit 1
fi
echo "fuzz: ${#targets[@]} targets, ${seconds} s each, no finding"
