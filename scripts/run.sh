#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quorvath developers
# Sets up, builds and opens the window. Without a display (no DISPLAY or WAYLAND_DISPLAY), run it
# under a virtual one: xvfb-run -a scripts/run.sh, or use QT_QPA_PLATFORM=offscreen for a smoke test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display found (DISPLAY and WAYLAND_DISPLAY are empty). Either run the window on a virtual" >&2
  echo "display: apt-get install xvfb && xvfb-run -a scripts/run.sh, or render it to PNG files" >&2
  echo "without any display: scripts/screenshots.sh (writes docs/window.png and docs/window-labels.png)." >&2
  exit 1
fi
exec build/app/quorvath "$@"
