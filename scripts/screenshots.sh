#!/usr/bin/env bash
# Renders the window offscreen after a few turns into docs/window.png (the board) and
# docs/window-labels.png (with the cells' parameters, the histograms and the hover panel).
# Needs no display. BUILD_DIR=dir uses an existing build instead of setting up build/.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
if [ -z "${BUILD_DIR:-}" ]; then
  scripts/setup.sh
  BUILD_DIR=build
fi
work="$(mktemp -d)"
chmod 700 "$work"
trap 'rm -rf "$work"' EXIT
mkdir -p docs
# Real numbers in the window follow the locale; the Russian one writes them with a comma.
(cd "$work" && QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work" LC_ALL=ru_RU.UTF-8 \
  "$root/$BUILD_DIR/app/quorvath-screenshots" "$root/docs")
