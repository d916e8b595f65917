#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quorvath developers
# Turns NEWS.md into a Debian changelog, compressed as Debian installs it.
# Usage: changelog.sh NEWS.md SOURCE-NAME MAINTAINER OUTPUT.gz
# An entry is a heading "## VERSION (YYYY-MM-DD)" followed by "- " items, whose continuation lines
# are indented; every item becomes a "  * " line of the changelog, rewrapped to 78 columns.
set -euo pipefail
news="$1" source="$2" maintainer="$3" out="$4"
awk -v source="$source" -v maintainer="$maintainer" '
function flush_item() {
    if (item == "") return
    n = split(item, words, " ")
    line = "  *"
    for (i = 1; i <= n; i++) {
        if (length(line) + 1 + length(words[i]) > 78 && line != "  *" && line != "   ") {
            print line
            line = "   "
        }
        line = line " " words[i]
    }
    print line
    item = ""
}
function flush_entry() {
    flush_item()
    if (version == "") return
    cmd = "LC_ALL=C date -u -R -d " date " 2>/dev/null"
    cmd | getline when
    close(cmd)
    if (when == "") { print "changelog.sh: bad date " date > "/dev/stderr"; exit 1 }
    print ""
    print " -- " maintainer "  " when
    version = ""
}
/^## / {
    flush_entry()
    if (match($0, /^## [^ ]+ \([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]\)$/) == 0) {
        print "changelog.sh: a heading is not \"## VERSION (YYYY-MM-DD)\": " $0 > "/dev/stderr"
        exit 1
    }
    version = $2
    date = substr($3, 2, 10)
    if (entries++) print ""
    print source " (" version ") unstable; urgency=medium"
    print ""
    next
}
version != "" && /^- / { flush_item(); item = substr($0, 3); next }
version != "" && /^  +[^ ]/ && item != "" { sub(/^ +/, ""); item = item " " $0; next }
END { flush_entry(); if (!entries) { print "changelog.sh: no entry in the file" > "/dev/stderr"; exit 1 } }
' "$news" > "${out%.gz}"
gzip -9nf "${out%.gz}"
