#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quorvath developers
# The files installed beside the programs: the desktop entry passes desktop-file-validate without
# a warning and names the installed program and icon, the icon is well-formed SVG, CITATION.cff is
# valid, the AppStream file passes appstreamcli and names this version.
# Usage: files_test.sh SOURCE_DIR PROJECT_VERSION
set -uo pipefail
# shellcheck source=../check.sh
source "$(dirname "${BASH_SOURCE[0]}")/../check.sh"
SRC="$1"
VERSION="$2"
ENTRY="$SRC/packaging/quorvath.desktop"

validation="$(desktop-file-validate "$ENTRY" 2>&1)"
check "desktop-file-validate accepts the entry" test $? -eq 0
check "desktop-file-validate gives no error or warning" \
    test -z "$(grep -E ': (error|warning): ' <<< "$validation")"
check "the entry starts the installed program" grep -qx 'Exec=quorvath' "$ENTRY"
check "the entry uses the installed icon" grep -qx 'Icon=quorvath' "$ENTRY"
check "the entry has a Russian name" grep -q '^Name\[ru\]=.' "$ENTRY"
check "the entry is in one main category, Science" grep -qx 'Categories=Science;Simulation;' "$ENTRY"
check "the icon is well-formed SVG" python3 -c '
import sys, xml.etree.ElementTree as ET
sys.exit(ET.parse(sys.argv[1]).getroot().tag != "{http://www.w3.org/2000/svg}svg")' "$SRC/packaging/quorvath.svg"
check "CITATION.cff is valid and names the licence, this version and its release date" \
    python3 "$(dirname "${BASH_SOURCE[0]}")/citation_check.py" "$SRC/CITATION.cff" "$VERSION" "$SRC/NEWS.md"

METAINFO="$SRC/packaging/io.github.quorvath.Quorvath.metainfo.xml"
if command -v appstreamcli > /dev/null; then
    validation="$(appstreamcli validate --no-net "$METAINFO" 2>&1)"
    code=$?
    check "appstreamcli validate accepts the AppStream file" test "$code" -eq 0
    [ "$code" -eq 0 ] || echo "$validation"
else
    check "appstreamcli is installed (scripts/setup.sh)" false
fi
check "the AppStream file launches the desktop entry" grep -q '<launchable type="desktop-id">quorvath.desktop</launchable>' "$METAINFO"
check "the AppStream file's newest release is version $VERSION" \
    grep -q "<release version=\"$VERSION\"" <(grep -m1 '<release ' "$METAINFO")

check_summary
