#!/usr/bin/env bash
# Forty fresh starts of the bit-delay calibration: the spread of ProgDelay around its median and
# the bit delay that each start's ProgDelay gives, against the 12 timer steps (5.03 us) it aims at.
set -eu
build=${1:-build}
starts=${STARTS:-40}
for _ in $(seq "$starts"); do "$build/bench/link/calibrate_once"; done | sort -n | awk '
  { d[NR] = $1; us[NR] = $2 }
  END {
    n = NR; median = (n % 2) ? d[(n + 1) / 2] : (d[n / 2] + d[n / 2 + 1]) / 2
    aim = 12 / 2 * 1e6 / 1193182
    worst = 0; lo = us[1]; hi = us[1]
    for (i = 1; i <= n; i++) {
      dev = (d[i] - median) / median; if (dev < 0) dev = -dev; if (dev > worst) worst = dev
      if (us[i] < lo) lo = us[i]; if (us[i] > hi) hi = us[i]
    }
    printf "starts %d  ProgDelay min %d median %g max %d  worst deviation from median %.1f %%\n", n, d[1], median, d[n], worst * 100
    printf "BitDelay aim %.3f us  per start: min %.3f us (%+.1f %%) max %.3f us (%+.1f %%)\n", aim, lo, (lo / aim - 1) * 100, hi, (hi / aim - 1) * 100
  }'
