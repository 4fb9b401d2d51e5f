#!/usr/bin/env bash
# The main screen in a real terminal (tmux, 80 x 25): the CPU share and the wakeups per second of
# the idle screen with its clock running, and the time from a PgDn written into the terminal to
# the view showing the page. BENCH_SMOKE=1 makes it short (2 s idle, 2 presses).
set -eu
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
if [ -n "${BENCH_SMOKE:-}" ]; then
  IDLE_SECONDS=${IDLE_SECONDS:-2} PRESSES=${PRESSES:-2}
fi
python3 "$here/main_screen_bench.py" "$build" "${IDLE_SECONDS:-30}" "${PRESSES:-40}"
