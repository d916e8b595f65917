#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quorvath developers
# The programs' bash completion, under Debian's bash-completion as an interactive shell loads it:
# options, file names after options that take a file (also as --name=value), folders alone after a
# folder's option, nothing after a value's, and file names where a program reads files.
# Usage: completion_test.sh COMPLETION_DIR
set -uo pipefail
# shellcheck source=../check.sh
source "$(dirname "${BASH_SOURCE[0]}")/../check.sh"
DIR="$(realpath "$1")"
enter_work_dir
# shellcheck disable=SC1091
source /usr/share/bash-completion/bash_completion
for f in "$DIR"/*; do
    # shellcheck disable=SC1090
    source "$f"
done
mkdir charts
touch run.csv sweep.csv

# complete LINE: the words the completion offers at the end of LINE, split as bash splits them.
complete_line() {
    local line="$1" handler
    COMP_LINE="$line"
    COMP_POINT=${#line}
    read -r -a COMP_WORDS <<< "${line//=/ = }"
    [[ $line == *" " || $line == *= ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    handler="$(complete -p "${COMP_WORDS[0]}")"
    "$(awk '{ print $3 }' <<< "$handler")" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//'
}

# line typed | the words offered
while IFS='|' read -r line expected; do
    check "'$line' offers '$expected' ($(complete_line "$line"))" test "$(complete_line "$line")" = "$expected"
done << 'CASES'
quorvath-batch --su|--summary
quorvath-batch --stats |charts run.csv sweep.csv
quorvath-batch --stats=r|run.csv
quorvath-batch --seed |
quorvath-batch --seeds 1-5 |
quorvath-batch --seeds 1-5 --merge run.csv s|sweep.csv
quorvath-plot s|sweep.csv
quorvath-plot run.csv --out |charts
quorvath-plot --ver|--version
quorvath --tri|--tribute
quorvath --seed 3 |
CASES
check_summary
