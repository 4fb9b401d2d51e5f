#!/usr/bin/env bash
# The most memory the batch program holds (peak resident set, from GNU time) when a text file it
# reads is one endless line: a program file (its device line), DEVICE.INI, the settings file and
# SN.INI, each a sparse file of 1 GiB, beside a run with every file as it should be. The reader
# takes no more of a line than its bound, so every figure stays near the plain run's.
# Usage: bench/files/run.sh [build folder]
set -eu
build=$(cd "${1:-build}" && pwd)
size=$((1 << 30))
[ -z "${BENCH_SMOKE:-}" ] || size=$((16 << 20))
command -v /usr/bin/time >/dev/null || { echo "bench/files: GNU time (/usr/bin/time) is missing" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$build/tolmak" "$build/DEVICE.INI" "$work/"
cp "$(dirname "$0")/../../tests/fixtures/hex/eeprom84_8.hex" "$work/blink.hex"
cd "$work"
export TOLMAK_LPT1=sim,virtual

# endless FILE TEXT: TEXT, then NUL bytes up to the size, taking no room on the disk.
endless() {
  printf '%b' "$2" >"$1"
  truncate -s "$size" "$1"
}
# peak NAME ARGS...: one line with the peak resident set and the exit code of the run.
peak() {
  local name=$1
  shift
  /usr/bin/time -f "%M %x" -o time.txt ./tolmak "$@" >/dev/null 2>&1 || true
  read -r kb code < <(tail -n 1 time.txt)
  printf '%-40s %8s KiB  exit %s\n' "$name" "$kb" "$code"
}

echo "peak resident set, one line of $((size >> 20)) MiB in the file named"
peak "every file as it should be" --device PIC16F84 --blank-check
endless named.hex ':00000001FF\r\n;PIC'
peak "program file (its device line)" --device PIC16F84 --verify named.hex
rm named.hex
cp DEVICE.INI catalogue.ini
endless DEVICE.INI 'PIC16F84 '
peak "DEVICE.INI (--list-devices)" --list-devices
cp catalogue.ini DEVICE.INI
endless TOLMAK.INI '[TOLMAK]\r\nversion= '
peak "TOLMAK.INI" --device PIC16F84 --blank-check
rm TOLMAK.INI
endless SN.INI 'SerialNumber= 1'
peak "SN.INI (--serial)" --device PIC16F84 --serial --program blink.hex
