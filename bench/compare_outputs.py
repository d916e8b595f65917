#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quorvath developers
"""Plays random configurations across the parameters' meaningful ranges with two builds of the
batch tool and compares their statistics and trace files byte for byte.

    bench/compare_outputs.py OLD-BATCH NEW-BATCH [--runs 500] [--seed 1]

Exits with status 1 and names the configuration when any file, exit status or message differs.
"""

import argparse
import filecmp
import os
import random
import subprocess
import sys
import tempfile


def configuration(g):
    """One run's options: every parameter drawn over its meaningful range, with the built-in
    values and small catastrophe probabilities now and then."""
    def real(low, high, usual=None):
        if usual is not None and g.random() < 0.2:
            return usual
        return low + g.random() * (high - low)

    catastrophe = real(0, 1, 0.4) if g.random() < 0.7 else 10 ** g.uniform(-5, -1)
    return [
        "--seed", str(g.randrange(2**32)),
        "--turns", str(g.randrange(50, 301)),
        "--tribute", repr(real(0, 100, 10.0)),
        "--depreciation", repr(real(0, 1, 0.9)),
        "--catastrophe", repr(catastrophe),
        "--lambda1", repr(real(0, 1, 0.5)),
        "--lambda2", repr(real(0, 1, 0.5)),
        "--g", repr(real(0.5, 5, 2.0)),
        "--resource-mean", str(g.randrange(1, 11)),
        "--resource-spread", str(g.randrange(0, 6)),
        "--altruism-mean", str(g.randrange(1, 11)),
        "--altruism-spread", str(g.randrange(0, 6)),
    ]


def play(batch, options, folder, name):
    """The run's files and its exit status and messages (a voided turn ends it with status 1)."""
    stats, trace = os.path.join(folder, name + ".stats"), os.path.join(folder, name + ".trace")
    done = subprocess.run([batch, *options, "--stats", stats, "--trace", trace], capture_output=True)
    return (stats, trace), (done.returncode, done.stdout, done.stderr)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("old")
    parser.add_argument("new")
    parser.add_argument("--runs", type=int, default=500)
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    g = random.Random(args.seed)
    voided = 0
    with tempfile.TemporaryDirectory() as folder:
        for run in range(args.runs):
            options = configuration(g)
            old, old_end = play(args.old, options, folder, "old")
            new, new_end = play(args.new, options, folder, "new")
            if old_end != new_end:
                print(f"run {run}: exit status or messages differ for {' '.join(options)}")
                return 1
            voided += old_end[0] != 0
            for a, b in zip(old, new):
                if not filecmp.cmp(a, b, shallow=False):
                    print(f"run {run}: {os.path.basename(a)} differs for {' '.join(options)}")
                    return 1
    print(f"{args.runs} runs ({voided} ended by a voided turn): statistics, traces, exit statuses and "
          "messages equal byte for byte")
    return 0


if __name__ == "__main__":
    sys.exit(main())
