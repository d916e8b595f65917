#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quorvath developers
# Renders the window offscreen after a few turns into docs/window.png (the board) and
# docs/window-labels.png (with the cells' parameters, the histograms and the hover panel), the
# charts window of a fixed world into docs/charts.png and a sweep chart into docs/sweep-states.png.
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
# A sweep chart: 20 seeds at three catastrophe probabilities, the number of states against the turn.
"$root/$BUILD_DIR/batch/quorvath-batch" --seeds 1-20 --catastrophe 0.2,0.4,0.6 --turns 150 --jobs 2 \
  --out "$work/sweep.csv"
QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work" "$root/$BUILD_DIR/plot/quorvath-plot" "$work/sweep.csv" \
  --out "$work/plot"
cp "$work/plot/states.png" docs/sweep-states.png
echo "wrote $root/docs/sweep-states.png"
