#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quorvath developers
# Sets up, builds and runs every test: the normal build, then the model's, the batch tool's and
# the charts' tests built by clang under AddressSanitizer and UndefinedBehaviorSanitizer with the
# fuzz harnesses, then the Debian package built, installed on this machine and tried
# (scripts/package_test.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --tests
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR="$(mktemp -d)"
chmod 700 "$XDG_RUNTIME_DIR"
ctest --test-dir build --output-on-failure -j"$(nproc)"
# The sanitizer build is clang's: its undefined-behaviour checks include reals converted to
# integers they do not fit (float-cast-overflow), which GCC's lack, and it builds the libFuzzer
# harnesses, run here for a few seconds each over their corpora.
cmake -S . -B build-clang -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUORVATH_SANITIZE=ON -DQUORVATH_FUZZ=ON -DQUORVATH_WINDOW=OFF -DQUORVATH_BENCH=OFF >/dev/null
cmake --build build-clang -j"$(nproc)"
ctest --test-dir build-clang --output-on-failure -j"$(nproc)"
scripts/package_test.sh
