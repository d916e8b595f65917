#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quorvath developers
"""How often the Sobol intervals of the model cover the truth: many small analyses of a short run
of the model against one large reference analysis of the same quantity.

    PYTHONPATH=build/python docs/sensitivity_coverage.py

The quantity: mean_gdp at turn TURNS, the mean over SEEDS seeds per point, over three parameters.
The reference plays REF_REPLICATES replicates of n = REF_N; each small analysis plays REPLICATES
replicates of n = N with seeds no other analysis plays. Prints the share of the 95 % intervals
that cover the reference's indices and their mean half-width against the spread of the
estimates over the analyses.
"""

import argparse
import sys
import time

import numpy
from scipy import stats

import quorvath.sensitivity as qs

BOUNDS = {"catastrophe": (0.1, 0.7), "tribute": (0.0, 30.0), "g": (1.0, 4.0)}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--turns", type=int, default=10)
    parser.add_argument("--seeds", type=int, default=2, help="seeds per point (default 2)")
    parser.add_argument("--n", type=int, default=16)
    parser.add_argument("--replicates", type=int, default=8)
    parser.add_argument("--analyses", type=int, default=50)
    parser.add_argument("--ref-n", type=int, default=512)
    parser.add_argument("--ref-replicates", type=int, default=16)
    args = parser.parse_args()
    common = dict(output="mean_gdp", bounds=BOUNDS, turns=args.turns, progress=False)

    start = time.monotonic()
    # The reference plays seeds far above those of the small analyses.
    offset = 10_000_000
    ref = qs.sobol(n=args.ref_n, seeds=list(range(offset + 1, offset + args.seeds + 1)),
                   replicates=args.ref_replicates, sample_seed=999, **common)
    print(f"reference: {ref.attrs['runs']} runs in {time.monotonic() - start:.0f} s", file=sys.stderr)
    truth = numpy.array([ref["S1"], ref["ST"]])
    ref_half = numpy.array([ref["S1_conf"], ref["ST_conf"]])

    estimates, halves = [], []
    start = time.monotonic()
    for k in range(args.analyses):
        # Analysis k plays the seeds k·R·S + 1 ..., a block of its own.
        first = k * args.replicates * args.seeds
        table = qs.sobol(n=args.n, seeds=list(range(first + 1, first + args.seeds + 1)), replicates=args.replicates,
                         sample_seed=k, **common)
        estimates.append([table["S1"], table["ST"]])
        halves.append([table["S1_conf"], table["ST_conf"]])
    estimates, halves = numpy.array(estimates), numpy.array(halves)
    print(f"{args.analyses} analyses: {args.analyses * table.attrs['runs']} runs in {time.monotonic() - start:.0f} s",
          file=sys.stderr)
    covered = numpy.abs(estimates - truth) <= halves
    implied = stats.norm.ppf(0.975) * estimates.std(axis=0, ddof=1)
    print(f"mean_gdp at turn {args.turns}, {args.seeds} seeds per point; {args.analyses} analyses of "
          f"{args.replicates} replicates of n = {args.n} against {args.ref_replicates} of n = {args.ref_n}\n")
    print("| index | parameter | reference | ± | covered | mean half-width | 1.96 × spread | ratio |")
    print("|---|---|---|---|---|---|---|---|")
    for i, index in enumerate(("S1", "ST")):
        for j, name in enumerate(BOUNDS):
            mean_half = halves[:, i, j].mean()
            print(f"| {index} | {name} | {truth[i, j]:.4f} | {ref_half[i, j]:.4f} | {covered[:, i, j].mean():.2f} | "
                  f"{mean_half:.4f} | {implied[i, j]:.4f} | {mean_half / implied[i, j]:.2f} |")
    print(f"\nall intervals: {covered.sum()} of {covered.size} cover the reference ({covered.mean():.3f})")


if __name__ == "__main__":
    main()
