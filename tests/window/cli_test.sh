#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quorvath developers
# The window's command line: bad options get quorvath-batch's own texts and exit code 2 before any
# window opens, each ending with the pointer to the program's --help; options that only the batch
# tool takes, and sweeps, are refused the same way; --help prints the options.
# Usage: cli_test.sh path/to/quorvath path/to/quorvath-batch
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

# Bad for both tools: the same text after the program's name, up to the pointer to its --help.
same_cases=(
    "--bogus 1"
    "--seed 4294967296"
    "--seed"
    "--seed --help"
    "--seed=--help"
    "--turns -1"
    "--turns=-1"
    "--g zero"
    "--g=1 --g=2"
    "--tribute 1e999"
    "--resource-mean 2.5"
    "--version=2"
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
    grep -qx "quorvath: .*\. Try 'quorvath --help'\." err.txt || fail "[$args] no pointer to quorvath --help"
    window_text="$(grep '^quorvath: ' err.txt | sed "s/^quorvath: //; s/\. Try 'quorvath --help'\.\$//")"
    batch_text="$(sed "s/^quorvath-batch: //; s/\. Try 'quorvath-batch --help'\.\$//" batch-err.txt)"
    [ -n "$window_text" ] && [ "$window_text" = "$batch_text" ] ||
        fail "[$args] window said '$window_text', the batch tool '$batch_text'"
done

# Good for the batch tool, refused by the window, which shows one world and writes no files: each
# row the arguments | what the message says.
refused_cases=(
    "--stats run.csv|option --stats is taken only by quorvath-batch"
    "--trace cells.csv|option --trace is taken only by quorvath-batch"
    "--seeds 1-3|option --seeds is taken only by quorvath-batch"
    "--out=sweep.csv|option --out is taken only by quorvath-batch"
    "--merge a.csv b.csv|option --merge is taken only by quorvath-batch"
    "--jobs 2|option --jobs is taken only by quorvath-batch"
    "--g 1:3:0.5|the window shows one world: give every parameter a single value"
    "--g 1:3|the window shows one world: give every parameter a single value"
    "--seed 5 --catastrophe 0.2,0.4|the window shows one world: give every parameter a single value"
)
for row in "${refused_cases[@]}"; do
    IFS='|' read -r args message <<< "$row"
    # shellcheck disable=SC2086
    timeout 20 "$WINDOW" $args > out.txt 2> err.txt
    code=$?
    [ "$code" -eq 2 ] || fail "[$args] exit code $code, not 2"
    grep -q "^quorvath: $message.*\. Try 'quorvath --help'\.\$" err.txt || fail "[$args] said: $(cat err.txt)"
done
ls ./*.csv > /dev/null 2>&1 && fail "a refused option wrote a file: $(ls ./*.csv)"

timeout 20 "$WINDOW" --help > out.txt 2> err.txt || fail "--help exit code $?"
grep -q -- '--altruism-spread N' out.txt || fail "--help lists no parameters"
grep -q -- '--name=VALUE' out.txt || fail "--help does not tell --name=VALUE"

[ "$failed" -eq 0 ] && echo "window command line: all passed"
exit $((failed > 0))
