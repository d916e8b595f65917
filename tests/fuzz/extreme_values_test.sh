#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quorvath developers
# Parameter values at the ends of the doubles through the batch tool: every run is written, the
# value as it was given. Under the sanitizers this catches a real converted to an integer it does
# not fit. Usage: extreme_values_test.sh path/to/quorvath-batch
set -uo pipefail
# shellcheck source=../check.sh
source "$(dirname "${BASH_SOURCE[0]}")/../check.sh"
BATCH="$(realpath "$1")"
enter_work_dir

cases=(
    "--g 1e300|8|1e+300"
    "--g 1.7976931348623157e308|8|1.7976931348623157e+308"
    "--g 9.3e18|8|9.3e+18"
    "--g -1e300|8|-1e+300"
    "--tribute -1e300|3|-1e+300"
    "--tribute 9007199254740993|3|9007199254740992"
)
for case in "${cases[@]}"; do
    IFS='|' read -r option field written <<< "$case"
    # shellcheck disable=SC2086
    "$BATCH" --seeds 1-2 --turns 1 $option --out out.csv --summary summary.csv 2> stderr.txt
    code=$?
    check "[$option] exit 0 (got $code): $(head -c 300 stderr.txt)" test "$code" -eq 0
    check "[$option] both runs written" test "$(tail -n +2 out.csv | wc -l)" -eq 2
    check "[$option] the value as given" test "$(cut -d, -f"$field" out.csv | tail -n +2 | sort -u)" = "$written"
    check "[$option] a summary row per run" test "$(tail -n +2 summary.csv | wc -l)" -eq 2
done
check_summary
