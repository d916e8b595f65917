#!/usr/bin/env bash
# Sets up, builds and opens the window. Without a display (no DISPLAY or WAYLAND_DISPLAY), run it
# under a virtual one: xvfb-run -a scripts/run.sh, or use QT_QPA_PLATFORM=offscreen for a smoke test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display found. Run it under a virtual display: apt-get install xvfb && xvfb-run -a scripts/run.sh" >&2
  exit 1
fi
exec build/app/quorvath "$@"
