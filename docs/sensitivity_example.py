#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quorvath developers
"""Which parameters drive the number of states at turn 300: first-order and total Sobol indices
of states_after over six parameters, with t intervals over independent replicates, as a Markdown
table on standard output, a CSV and a bar chart with the intervals.

    PYTHONPATH=build/python docs/sensitivity_example.py --out docs/sensitivity
writes docs/sensitivity.csv and docs/sensitivity.png.
"""

import argparse
import sys
import time

import matplotlib

matplotlib.use("Agg")

import quorvath.sensitivity  # noqa: E402

BOUNDS = {
    "catastrophe": (0.1, 0.7),
    "g": (1.0, 4.0),
    "tribute": (0.0, 30.0),
    "lambda1": (0.3, 0.7),
    "lambda2": (0.3, 0.7),
    "depreciation": (0.5, 1.0),
}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--n", type=int, default=32, help="base sample size, a power of 2 (default 32)")
    parser.add_argument("--replicates", type=int, default=10, help="independent replicates (default 10)")
    parser.add_argument("--seeds", type=int, default=2, help="seeds per point and replicate (default 2)")
    parser.add_argument("--turns", type=int, default=300, help="the turn read (default 300)")
    parser.add_argument("--jobs", type=int, default=None, help="threads (default: the CPUs it may use)")
    parser.add_argument("--out", default="docs/sensitivity", help="prefix of the .csv and .png written")
    args = parser.parse_args()

    start = time.monotonic()
    table = quorvath.sensitivity.sobol("states_after", BOUNDS, n=args.n, seeds=args.seeds,
                                       replicates=args.replicates, turns=args.turns, jobs=args.jobs,
                                       progress=sys.stderr.isatty())
    seconds = time.monotonic() - start
    runs = table.attrs["runs"]
    table.to_csv(args.out + ".csv", index=False, float_format="%.4f")
    ax = quorvath.sensitivity.bar_chart(
        table, title=f"States after turn {args.turns}: {runs} runs ({args.replicates} × n = {args.n}, "
                     f"{args.seeds} seeds)")
    ax.figure.savefig(args.out + ".png", dpi=100)
    print(f"{runs} runs of {args.turns} turns in {seconds:.0f} s; the seeds' share of the variance "
          f"{table.attrs.get('seed_noise', float('nan')):.3f}\n")
    print("| parameter | S1 | ± | ST | ± | flag |\n|---|---|---|---|---|---|")
    for row in table.itertuples(index=False):
        flag = ", ".join(k for k in ("S1", "ST") if getattr(row, k + "_impossible")) or ""
        print(f"| {row.parameter} | {row.S1:.3f} | {row.S1_conf:.3f} | {row.ST:.3f} | {row.ST_conf:.3f} | "
              f"{flag and flag + ' outside [0, 1]'} |")
    print(f"\nreplicates for a half-width of 0.05 on every total index: "
          f"{quorvath.sensitivity.replicates_for(table, 0.05)}")


if __name__ == "__main__":
    main()
