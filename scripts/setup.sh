#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quorvath developers
# Installs what the project needs on Debian 12 (as root, or with sudo) and builds it into build/.
# Usage: scripts/setup.sh [--tests]
set -euo pipefail
cd "$(dirname "$0")/.."
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
PACKAGES="cmake g++ make zlib1g-dev qt6-base-dev qt6-charts-dev qt6-svg-dev libqt6opengl6-dev libgl-dev libgtest-dev libgmock-dev googletest libbenchmark-dev fonts-dejavu-core fonts-liberation parallel locales dpkg-dev file help2man desktop-file-utils python3-yaml time reuse lintian debootstrap qt6-translations-l10n"
# The packages' checks: AppStream's validator and bash-completion for the completions' test.
PACKAGES="$PACKAGES appstream bash-completion"
# The Python module: Debian's interpreter, its headers, pybind11 and what the module uses.
PACKAGES="$PACKAGES python3-dev pybind11-dev python3-pybind11 python3-numpy python3-pandas python3-tqdm"
# Its sensitivity analysis (scipy), charts (matplotlib), sweeps over a Dask cluster and the
# classification trees of its scenario discovery (scikit-learn).
PACKAGES="$PACKAGES python3-scipy python3-matplotlib python3-distributed python3-sklearn"
# With --tests (scripts/test.sh): the servers the cluster recipe tests start on their own: sshd,
# and a one-node Slurm with munge; clang and its sanitizer and libFuzzer runtimes for the
# sanitizer build; bindfs for a file system without unnamed files (the merge's fallback).
TEST_PACKAGES="openssh-server openssh-client rsync munge slurm-wlm clang-14 libclang-rt-14-dev bindfs strace ffmpeg"
# The Python module's tests.
TEST_PACKAGES="$TEST_PACKAGES python3-pytest"
# The example notebook's test runs it with nbclient on the ipykernel kernel.
TEST_PACKAGES="$TEST_PACKAGES python3-nbclient python3-ipykernel"
[ "${1:-}" = "--tests" ] && PACKAGES="$PACKAGES $TEST_PACKAGES"
missing=""
for p in $PACKAGES; do dpkg -s "$p" >/dev/null 2>&1 || missing="$missing $p"; done
if [ -n "$missing" ]; then
  $SUDO apt-get update -qq
  # The install scripts of sshd, munge and Slurm start their daemons; a policy that refuses every
  # start keeps them stopped (one already in place is left as it is).
  POLICY=/usr/sbin/policy-rc.d
  if [ ! -e "$POLICY" ]; then
    printf '#!/bin/sh\n# scripts/setup.sh: no daemon starts while it installs packages.\nexit 101\n' | $SUDO tee "$POLICY" >/dev/null
    $SUDO chmod 755 "$POLICY"
    trap '$SUDO rm -f "$POLICY"' EXIT
  fi
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $missing
  # Nor do they start at the next boot, when this installed them.
  if [ -d /run/systemd/system ]; then
    units=""
    for p in $missing; do
      case "$p" in
        openssh-server) units="$units ssh.service" ;;
        munge) units="$units munge.service" ;;
        slurm-wlm) units="$units slurmd.service slurmctld.service" ;;
      esac
    done
    [ -z "$units" ] || $SUDO systemctl disable -q $units || true
  fi
fi
# The statistics tests check the full stop under a comma locale.
if ! locale -a 2>/dev/null | grep -qix 'ru_RU.utf8'; then
  $SUDO localedef -i ru_RU -f UTF-8 ru_RU.UTF-8
fi
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)"
