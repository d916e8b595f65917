# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quorvath developers
# Counted checks for the shell tests: source it, call check for each condition, end with
# check_summary (prints "N passed, N failed" and fails when any check did).
passed=0
failed=0
check() {  # check DESCRIPTION CONDITION...
    local what="$1"
    shift
    if "$@"; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "FAILED: $what"
    fi
}
check_summary() {
    echo "$passed passed, $failed failed"
    [ "$failed" -eq 0 ]
}

# Makes a temporary folder, $WORK, removed when the script exits, and enters it.
enter_work_dir() {
    WORK="$(mktemp -d)"
    trap 'rm -rf "$WORK"' EXIT
    cd "$WORK" || exit 1
}
