#!/usr/bin/env bash
# Times REORDER beside srec_cat and VESTRA beside srec_info on a full 32 KB image whose
# sixteen-byte records come in random order, and prints the ratio of each pair.
# Usage: bench/tools/run.sh [build folder] (RUNS=n sets the runs per program, default 200).
set -eu
build=$(cd "${1:-build}" && pwd)
runs=${RUNS:-200}
[ -z "${BENCH_SMOKE:-}" ] || runs=${RUNS:-2}

if ! command -v srec_cat >/dev/null || ! command -v srec_info >/dev/null; then
  echo "installing srecord"
  if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
  if ! DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq srecord >/dev/null 2>&1; then
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq srecord >/dev/null
  fi
fi

for program in "$build/reorder" "$build/vestra" "$build/bench/tools/make_shuffled_hex"; do
  [ -x "$program" ] || { echo "missing $program: build the benchmarks target first" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
"$build/bench/tools/make_shuffled_hex" full.hex

# The same job for both: gaps filled with 0xFF over the loaded range (here the whole image, read
# once), ascending addresses, sixteen bytes a record, 16-bit addresses only.
srec_job() {
  srec_cat -disable-sequence-warnings full.hex -Intel -fill 0xFF 0x0000 0x8000 \
    -o srec.hex -Intel -Output_Block_Size 16 -address-length=2
}
reorder_job() { "$build/reorder" full.hex reorder.hex >/dev/null; }
vestra_job() { "$build/vestra" full.hex >/dev/null; }
info_job() { srec_info -disable-sequence-warnings full.hex -Intel >/dev/null; }

reorder_job
srec_job
if srec_cmp reorder.hex -Intel srec.hex -Intel >/dev/null 2>&1; then
  echo "REORDER and srec_cat wrote the same data"
else
  echo "REORDER and srec_cat disagree on the data" >&2
  exit 1
fi

# Mean wall time of one run in microseconds, over $runs runs after one warm-up run.
mean_us() {
  "$1"
  local start end
  start=$(date +%s%N)
  for ((i = 0; i < runs; i++)); do "$1"; done
  end=$(date +%s%N)
  echo $(((end - start) / runs / 1000))
}

t_reorder=$(mean_us reorder_job)
t_srec=$(mean_us srec_job)
t_vestra=$(mean_us vestra_job)
t_info=$(mean_us info_job)

echo "input: $(wc -l <full.hex) records, $(wc -c <full.hex) bytes; $runs runs each"
printf '%-10s %8d us per run\n' reorder "$t_reorder" srec_cat "$t_srec" vestra "$t_vestra" \
  srec_info "$t_info"
awk -v r="$t_reorder" -v s="$t_srec" -v v="$t_vestra" -v i="$t_info" 'BEGIN {
  printf "reorder / srec_cat  = %.3f\n", r / s
  printf "vestra  / srec_info = %.3f\n", v / i
}'
