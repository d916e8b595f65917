#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The window's command line: bad options get quorvath-batch's own texts and exit code 2 before any
# window opens; options that only the batch tool takes, and sweeps, are refused the same way;
# --help prints the options. Usage: cli_test.sh path/to/quorvath path/to/quorvath-batch
set -uo pipefail
WINDOW="$(realpath "$1")"
BATCH="$(realpath "$2")"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$WORK"
chmod 700 "$WORK"

failed=0
fail() {
    failed=$((failed + 1))
    echo "FAILED: $*"
}

# Bad for both tools: the same text after the program's name.
same_cases=(
    "--bogus 1"
    "--seed 4294967296"
    "--seed"
    "--turns -1"
    "--g zero"
    "--tribute 1e999"
    "--resource-mean 2.5"
    "stray"
)
for args in "${same_cases[@]}"; do
    # shellcheck disable=SC2086
    timeout 20 "$WINDOW" $args > out.txt 2> err.txt
    code=$?
    # shellcheck disable=SC2086
    "$BATCH" --stats batch.csv $args > /dev/null 2> batch-err.txt
    [ "$code" -eq 2 ] || fail "[$args] exit code $code, not 2"
    [ ! -s out.txt ] || fail "[$args] wrote to standard output"
    window_text="$(grep '^quorvath: ' err.txt | sed 's/^quorvath: //')"
    batch_text="$(sed 's/^quorvath-batch: //' batch-err.txt)"
    [ -n "$window_text" ] && [ "$window_text" = "$batch_text" ] ||
        fail "[$args] window said '$window_text', the batch tool '$batch_text'"
done

# Good for the batch tool, refused by the window, which shows one world and writes no files.
refused_cases=(
    "--stats run.csv"
    "--trace cells.csv"
    "--seeds 1-3"
    "--out sweep.csv"
    "--jobs 2"
    "--g 1:3:0.5"
    "--seed 5 --catastrophe 0.2,0.4"
)
for args in "${refused_cases[@]}"; do
    # shellcheck disable=SC2086
    timeout 20 "$WINDOW" $args > out.txt 2> err.txt
    code=$?
    [ "$code" -eq 2 ] || fail "[$args] exit code $code, not 2"
    grep -q '^quorvath: ' err.txt || fail "[$args] no message"
done
ls ./*.csv > /dev/null 2>&1 && fail "a refused option wrote a file: $(ls ./*.csv)"

timeout 20 "$WINDOW" --help > out.txt 2> err.txt || fail "--help exit code $?"
grep -q -- '--altruism-spread N' out.txt || fail "--help lists no parameters"

[ "$failed" -eq 0 ] && echo "window command line: all passed"
exit $((failed > 0))
