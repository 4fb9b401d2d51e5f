#!/usr/bin/env bash
# Where a Program of a PIC12F675 can lose the part's factory calibration: the simulated programmer
# on this machine's real clock keeps its part in a file (TOLMAK_SIM_STORE, written at each
# power-down), the run is killed at a sweep of moments, and the part left behind is looked at.
# Prints, per signal, the moments after which the last program word held no RETLW, and those
# after which the bandgap bits were not the factory's, with the first and last of each: the
# windows that are left.
# The moments are on the real clock, so the figures move with the machine's load.
set -eu
build=$(cd "${1:-build}" && pwd)
from_ms=${FROM_MS:-0}
to_ms=${TO_MS:-800}
step_ms=${STEP_MS:-5}
signals=${SIGNALS:-KILL TERM}
if [ -n "${BENCH_SMOKE:-}" ]; then
  from_ms=200 to_ms=220 step_ms=10 signals=KILL
fi
here=$(cd "$(dirname "$0")" && pwd)
hex=$build/tests/operations/flash_fixtures/algo_f675.hex
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# "osc=XXXX bg=B" of a stored part, or "untouched" when the run never powered the part down.
state_of() {
  [ -f "$1" ] || { echo untouched; return; }
  python3 - "$1" <<'PY'
import sys
values = open(sys.argv[1]).read().split()
config = int(values[1], 16)
words = int(values[6], 16)
last = int(values[7 + words - 1], 16)
print("osc=%04X bg=%d" % (last, (config >> 12) & 3))
PY
}

# The moments of a list, and their first and last.
summary() {
  local what=$1
  shift
  if [ $# -eq 0 ]; then
    echo "  $what: never"
  else
    local all=("$@")
    echo "  $what: $# moments, ${all[0]}-${all[-1]} ms: $*"
  fi
}

for signal in $signals; do
  oscillator=()
  bandgap=()
  for ((ms = from_ms; ms <= to_ms; ms += step_ms)); do
    dir=$work/$signal-$ms
    mkdir -p "$dir"
    ( cd "$dir" && env TOLMAK_LPT1=sim TOLMAK_SIM_STORE=part.txt XDG_STATE_HOME="$dir/state" \
        XDG_CONFIG_HOME="$dir/config" \
        timeout -s "$signal" "$(printf '%d.%03d' $((ms / 1000)) $((ms % 1000)))" \
        "$build/tolmak" --device PIC12F675 --program "$hex" --quiet \
        >/dev/null 2>&1 ) 2>/dev/null || true
    state=$(state_of "$dir/part.txt")
    [ "$state" = untouched ] && continue
    case $state in osc=34*) ;; *) oscillator+=("$ms") ;; esac
    case $state in *" bg=2") ;; *) bandgap+=("$ms") ;; esac
  done
  echo "SIG$signal, killed at ${from_ms}-${to_ms} ms in steps of ${step_ms} ms:"
  summary "oscillator word lost" "${oscillator[@]}"
  summary "bandgap bits lost" "${bandgap[@]}"
done
