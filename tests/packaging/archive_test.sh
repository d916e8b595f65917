#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quorvath developers
# A source archive knows its revision: `git archive` of the checkout's commit writes the commit and
# its time into version/archive.cmake, from which a build outside git takes its revision and the
# date of its manual pages and packages; a plain copy of the files, without git, says "unknown".
# Usage: archive_test.sh SOURCE_DIR (a git checkout; the test is skipped elsewhere)
set -uo pipefail
# shellcheck source=../check.sh
source "$(dirname "${BASH_SOURCE[0]}")/../check.sh"
SRC="$(realpath "$1")"
git -C "$SRC" rev-parse HEAD > /dev/null 2>&1 || { echo "not a git checkout: skipped"; exit 0; }
commit="$(git -C "$SRC" rev-parse HEAD)"
time="$(git -C "$SRC" log -1 --format=%ct HEAD)"
enter_work_dir

mkdir archive copy
git -C "$SRC" archive --format=tar HEAD | tar -C archive -xf -
git -C "$SRC" show HEAD:version/archive.cmake > archive.cmake.in-git
cp -r archive/. copy/ && cp archive.cmake.in-git copy/version/archive.cmake

# tree | the revision | the commit time written beside it
while IFS='|' read -r tree revision epoch; do
    env -u SOURCE_DATE_EPOCH cmake -DSOURCE_DIR="$WORK/$tree" -DOUTPUT="$WORK/$tree.cpp" -DEPOCH_OUTPUT="$WORK/$tree.epoch" \
        -DVERSION=0 -DREVISION= -P "$WORK/$tree/version/revision.cmake"
    check "the $tree's revision is '$revision'" grep -qF "SourceRevision = \"$revision\";" "$tree.cpp"
    check "the $tree's commit time is '$epoch'" test "$(cat "$tree.epoch")" = "$epoch"
done << CASES
archive|$commit|$time
copy|unknown|
CASES
check_summary
