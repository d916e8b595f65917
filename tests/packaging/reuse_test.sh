#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quorvath developers
# The licence check (REUSE): `reuse lint` passes on the sources without a parse error in its log,
# and fails on a copy of them with a new source that lacks its licence or copyright line, so that
# a file added without its header is caught. Usage: reuse_test.sh SOURCE_DIR
set -uo pipefail
# shellcheck source=../check.sh
source "$(dirname "${BASH_SOURCE[0]}")/../check.sh"
SRC="$(realpath "$1")"
enter_work_dir

# The sources as they are: the files git tracks or would (no build folder), else all but builds.
mkdir tree
if git -C "$SRC" rev-parse --show-toplevel > /dev/null 2>&1; then
    (cd "$SRC" && git ls-files -z --cached --others --exclude-standard | xargs -0 cp --parents -t "$WORK/tree" 2> /dev/null)
else
    (cd "$SRC" && find . -mindepth 1 -maxdepth 1 ! -name 'build*' -exec cp -a -t "$WORK/tree" {} +)
fi
reuse --root tree lint > lint.log 2>&1
code=$?
check "reuse lint passes on the sources" test "$code" -eq 0
check "reuse lint logs no error" test -z "$(grep ' - ERROR - ' lint.log)"
[ "$code" -eq 0 ] && [ -z "$(grep ' - ERROR - ' lint.log)" ] || cat lint.log

# The new file's header, one case a line: name | first lines | whether reuse lint passes.
# REUSE-IgnoreStart
LIC='// SPDX-License-Identifier: GPL-3.0-or-later'
COPY='// SPDX-FileCopyrightText: 2026 The Quorvath developers'
# REUSE-IgnoreEnd
while IFS='|' read -r name header expected; do
    printf '%b#include <cmath>\nint NewPart() { return 1; }\n' "$header" > tree/engine/new_part.cpp
    reuse --root tree lint > case.log 2>&1
    code=$?
    if [ "$expected" = pass ]; then
        check "reuse lint passes with a new source that has $name" test "$code" -eq 0
    else
        check "reuse lint fails with a new source that has $name" test "$code" -ne 0
        check "reuse lint names the new source that has $name" grep -q 'engine/new_part.cpp' case.log
    fi
done << CASES
no header||fail
the licence line alone|$LIC\n|fail
the copyright line alone|$COPY\n|fail
both lines|$LIC\n$COPY\n|pass
CASES
check_summary
