#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quorvath developers
# Runs the README's GNU parallel recipe (section "Sharding over machines") on this machine for a
# small sweep that has failed runs too, and checks that the merged file equals the file of the
# same sweep run in one piece. Usage: shard_recipe_test.sh path/to/quorvath-batch path/to/README.md
set -euo pipefail
BATCH="$(realpath "$1")"
README="$(realpath "$2")"
# shellcheck source=recipe_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/recipe_lib.sh"
command -v parallel > /dev/null || { echo "GNU parallel is missing (scripts/setup.sh installs it)"; exit 1; }
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
export HOME="$WORK"  # parallel keeps its notes in ~/.parallel
export PATH="$(dirname "$BATCH"):$PATH"

# The README's parallel recipe without the lines that set the sweep, hosts and shards.
readme_block "$README" '^parallel ' | grep -v -E '^(SWEEP|HOSTS|SHARDS)=' > recipe.sh
grep -q '^parallel ' recipe.sh || { echo "no parallel command found in the README's recipe"; exit 1; }

# Seven seeds at two depreciations, the second making every run fail part way: shards of
# different sizes, runs with fewer rows than others.
SWEEP='--seeds 1-7 --depreciation 0.9,10 --turns 50 --jobs 2'
HOSTS=':'
SHARDS=3
# The shards exit with 1 for their failed runs, so parallel reports them; the merges still follow.
set +e
SWEEP="$SWEEP" HOSTS="$HOSTS" SHARDS="$SHARDS" bash -x recipe.sh 2> recipe.log
set -e
ls shard-0.csv shard-1.csv shard-2.csv > /dev/null

# shellcheck disable=SC2086
quorvath-batch $SWEEP --out single.csv --summary single-summary.csv 2> /dev/null || test $? -eq 1
test "$(wc -l < single.csv)" -gt 300
if cmp single.csv sweep.csv && cmp single-summary.csv summary.csv; then
    echo "1 passed, 0 failed"
else
    cat recipe.log
    echo "0 passed, 1 failed"
    exit 1
fi
