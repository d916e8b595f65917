#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quorvath developers
# Runs a libFuzzer harness for a few seconds: first every file of its committed corpus (the inputs
# that once crashed stay there), then new inputs grown from them into a temporary folder. A crash
# fails the test and leaves the input that made it, to be added to the corpus.
# Usage: run_fuzz.sh path/to/harness path/to/corpus [seconds] [longest input, bytes]
set -uo pipefail
HARNESS="$(realpath "$1")"
CORPUS="$(realpath "$2")"
SECONDS_TO_RUN="${3:-20}"
MAX_LEN="${4:-4096}"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
mkdir "$WORK/grown"
cd "$WORK"
"$HARNESS" -seed=1 -max_total_time="$SECONDS_TO_RUN" -timeout=10 -rss_limit_mb=2048 -max_len="$MAX_LEN" \
    -print_final_stats=1 -artifact_prefix="$WORK/" "$WORK/grown" "$CORPUS" > log.txt 2>&1
code=$?
grep -E "^stat::number_of_executed_units|Done [0-9]+ runs" log.txt
if [ "$code" -ne 0 ]; then
    tail -n 40 log.txt
    for crash in "$WORK"/crash-* "$WORK"/timeout-* "$WORK"/oom-* "$WORK"/leak-*; do
        [ -e "$crash" ] || continue
        keep="${TMPDIR:-/tmp}/$(basename "$HARNESS")-$(basename "$crash")"
        cp "$crash" "$keep"
        echo "the input that failed: $keep (add it to $CORPUS once mended)"
    done
    exit 1
fi
