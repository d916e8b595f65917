#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quorvath developers
# quorvath --version and --help answer without any display (before the application object
# exists): no DISPLAY, no WAYLAND_DISPLAY, no platform chosen. Usage: info_options_test.sh quorvath
set -uo pipefail
APP="$1"
# shellcheck source=../check.sh
source "$(dirname "${BASH_SOURCE[0]}")/../check.sh"
bare() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$APP" "$@"; }

version="$(bare --version 2>&1)"
check "--version exits with 0 without a display" test $? -eq 0
check "--version names the program and the version" grep -qx 'quorvath (Quorvath) [0-9][0-9.]*' <<< "$(head -n 1 <<< "$version")"
check "--version names the source revision" grep -qx 'Source revision: [^ ]\+' <<< "$(sed -n 2p <<< "$version")"
help="$(bare --help 2>&1)"
check "--help exits with 0 without a display" test $? -eq 0
check "--help gives the usage" grep -q '^Usage: quorvath \[options\]' <<< "$help"
check "--help lists --version" grep -q -- '--version' <<< "$help"

check_summary
