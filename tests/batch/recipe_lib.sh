# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quorvath developers
# shellcheck shell=bash
# Sourced by the recipe tests.

# readme_block README REGEX: the first sh block of the README's section "Sharding over machines"
# that has a line matching REGEX, as written.
readme_block() {
    awk -v want="$2" '/^### Sharding over machines/ { section = 1 }
        section && /^```sh/ { block = ""; found = 0; inside = 1; next }
        inside && /^```/ { inside = 0; if (found) { printf "%s", block; exit } next }
        inside { block = block $0 "\n"; if ($0 ~ want) found = 1 }' "$1"
}

# kill_working_in DIR: kills every process whose working folder is DIR or below it, such as the
# jobs a failed test left behind (the caller works elsewhere by then).
kill_working_in() {
    local p
    for p in /proc/[0-9]*; do
        case "$(readlink "$p/cwd" 2> /dev/null)" in "$1" | "$1"/*) kill -KILL "${p#/proc/}" 2> /dev/null ;; esac
    done
}

# require_tools TOOL...: fails the test when one is missing.
require_tools() {
    local tool
    for tool in "$@"; do
        command -v "$tool" > /dev/null || { echo "$tool is missing (scripts/setup.sh --tests installs it)"; exit 1; }
    done
}
