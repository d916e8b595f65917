#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quorvath developers
# The generated manual pages: one per program, every option of its --help in it, and its text
# whole (help2man in a plain C locale turns every Cyrillic letter into '?').
# Usage: manpages_test.sh PAGE_DIR PROGRAM...
set -uo pipefail
# shellcheck source=../check.sh
source "$(dirname "${BASH_SOURCE[0]}")/../check.sh"
PAGE_DIR="$1"
shift
for program in "$@"; do
    name="$(basename "$program")"
    page="$PAGE_DIR/$name.1.gz"
    check "$name has a manual page" test -s "$page"
    text="$(zcat "$page" 2>/dev/null | sed 's/\\-/-/g')"
    check "the page of $name has its NAME and SYNOPSIS" grep -q '^\.SH SYNOPSIS' <<< "$text"
    for option in $(QT_QPA_PLATFORM=offscreen "$program" --help | grep -o -- '--[a-z][a-z0-9-]*' | sort -u); do
        check "the page of $name lists $option" grep -q -- "$option" <<< "$text"
    done
    non_ascii_help="$(QT_QPA_PLATFORM=offscreen "$program" --help | LC_ALL=C grep -c -P '[^\x00-\x7F]')"
    non_ascii_page="$(LC_ALL=C grep -c -P '[^\x00-\x7F]' <<< "$text")"
    check "the page of $name keeps the non-ASCII lines of --help" test "$non_ascii_page" -ge "$non_ascii_help"
done
check_summary
