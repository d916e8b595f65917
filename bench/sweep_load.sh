#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quorvath developers
# Time and peak memory of quorvath-plot on a large sweep, for one or more builds side by side, and
# of the charts window opening it (a program named sweep_open, built from bench/sweep_open.cpp).
# Usage: bench/sweep_load.sh SWEEP.csv PROGRAM...
# The sweep of 1,000 combinations (116 MB) the README quotes is made by
#   quorvath-batch --seeds 1-2 --g 0.1:100:0.2 --catastrophe 0.2,0.4 --turns 470 --out sweep.csv
# Each program is pinned to one core (taskset) and measured by GNU time.
set -eu
[ $# -ge 2 ] || { echo "usage: $0 SWEEP.csv QUORVATH-PLOT..." >&2; exit 2; }
sweep=$1
shift
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
printf '%-40s %10s %10s %10s %12s\n' program wall_s user_s sys_s peak_rss_mb
for plot in "$@"; do
    case $(basename "$plot") in
    sweep_open) QT_QPA_PLATFORM=offscreen taskset -c 0 /usr/bin/time -v "$plot" "$sweep" 2>"$out/time" ;;
    *) QT_QPA_PLATFORM=offscreen taskset -c 0 /usr/bin/time -v "$plot" "$sweep" --out "$out/charts" 2>"$out/time" >/dev/null ;;
    esac
    wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$out/time" |
        awk -F: '{ s = 0; for (i = 1; i <= NF; i++) s = s * 60 + $i; print s }')
    user=$(sed -n 's/.*User time (seconds): //p' "$out/time")
    sys=$(sed -n 's/.*System time (seconds): //p' "$out/time")
    rss=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$out/time")
    printf '%-40s %10s %10s %10s %12.0f\n' "$plot" "$wall" "$user" "$sys" "$((rss / 1024))"
    rm -rf "$out/charts"
done
