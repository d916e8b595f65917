#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quorvath developers
"""Screening, scenario discovery and calibration of the number of states: Morris's effects over
every parameter, PRIM boxes where few states remain, and ABC recovering two parameters from runs
the model made. Prints Markdown tables and writes the charts.

    PYTHONPATH=build/python docs/explore_example.py --out docs/explore
writes docs/explore-morris.png, docs/explore-prim.png and docs/explore-abc.png.
"""

import argparse
import sys
import time

import matplotlib

matplotlib.use("Agg")

import matplotlib.pyplot as plt  # noqa: E402

import quorvath  # noqa: E402
import quorvath.explore as ex  # noqa: E402


def table_text(frame, digits=3):
    lines = ["| " + " | ".join(map(str, frame.columns)) + " |", "|" + "---|" * len(frame.columns)]
    for row in frame.itertuples(index=False):
        lines.append("| " + " | ".join(f"{v:.{digits}g}" if isinstance(v, float) else str(v) for v in row) + " |")
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--turns", type=int, default=300, help="the turn read (default 300)")
    parser.add_argument("--trajectories", type=int, default=20, help="Morris trajectories (default 20)")
    parser.add_argument("--points", type=int, default=512, help="PRIM's points (default 512)")
    parser.add_argument("--states", type=int, default=8, help="PRIM's case: at most this many states (default 8)")
    parser.add_argument("--share", type=float, default=0.75, help="... in at least this share of runs (0.75)")
    parser.add_argument("--particles", type=int, default=100, help="ABC particles (default 100)")
    parser.add_argument("--out", default="docs/explore", help="prefix of the charts written")
    args = parser.parse_args()
    progress = sys.stderr.isatty()

    # Screening: every parameter over its meaningful range.
    start = time.monotonic()
    morris = ex.morris("states_after", trajectories=args.trajectories, seeds=4, turns=args.turns, progress=progress)
    print(f"## Morris: {morris.attrs['runs']} runs in {time.monotonic() - start:.0f} s\n")
    print(table_text(morris.sort_values("mu_star", ascending=False)) + "\n")
    axes = ex.morris_chart(morris, title=f"Elementary effects on the states after turn {args.turns}")
    axes[0].figure.savefig(args.out + "-morris.png", dpi=100)

    # Scenario discovery: where do few states remain in most runs?
    start = time.monotonic()
    # over the four parameters Morris ranks first, the others at their defaults.
    screened = list(morris.sort_values("mu_star", ascending=False)["parameter"][:4])
    found = ex.discover(lambda runs: runs["states_after"] <= args.states, {name: None for name in screened},
                        n=args.points, seeds=4, turns=args.turns, share=args.share, progress=progress)
    print(f"## PRIM over {', '.join(screened)}: {args.points} points × 4 seeds in {time.monotonic() - start:.0f} s; "
          f"{found.y.mean():.3f} of the points are cases\n")
    t = found.trajectory
    print(table_text(t) + "\n")
    # The smallest box that still holds 80 % of the cases: the knee of the trade-off curve here.
    step = int(t[t["coverage"] >= 0.8]["step"].iloc[-1])
    box = found.paste(step)
    print(f"box of step {step}, pasted: {found.stats(box)}")
    for name in found.restricted(box):
        print(f"  {name}: {box[name][0]:.3g} .. {box[name][1]:.3g}")
    fig, axes = plt.subplots(1, 2, figsize=(12, 4.5), layout="constrained")
    ex.tradeoff_chart(found, ax=axes[0], title="Peeling: coverage against density")
    ex.box_chart(found, box, ax=axes[1])
    fig.savefig(args.out + "-prim.png", dpi=100)

    # Calibration: runs at lambda1 = 0.4 and depreciation 0.7 are the "observed" data.
    truth = {"lambda1": 0.4, "depreciation": 0.7}

    def summaries(runs):
        return [runs["gdp_per_head"].mean(), runs["population"].mean(), runs["states_after"].mean()]

    observed = summaries(quorvath.sweep(seeds=range(9001, 9005), turns=100, summary=True, progress=False, **truth))
    start = time.monotonic()
    results = {}
    for method, quantile in (("rejection", 0.1), ("smc", 0.3)):
        results[method] = ex.abc(observed, summaries, {"lambda1": None, "depreciation": None}, method=method,
                                 particles=args.particles, quantile=quantile, generations=3, seeds=4, turns=100)
    print(f"\n## ABC in {time.monotonic() - start:.0f} s\n")
    for method, result in results.items():
        interval = result.interval()
        print(f"{method}: tolerance {result.tolerance:.3g}, simulations {int(result.generations['simulations'].sum())}")
        for name in result.names:
            print(f"  {name}: mean {result.mean()[name]:.3f}, 95% {interval.loc[name, 'low']:.3f} .. "
                  f"{interval.loc[name, 'high']:.3f} (true {truth[name]})")
    fig, axes = plt.subplots(2, 2, figsize=(8, 6), layout="constrained")
    for row, (method, result) in zip(axes, results.items()):
        ex.posterior_chart(result, truth=truth, axes=row)
        row[0].set_title(method, loc="left")
    fig.savefig(args.out + "-abc.png", dpi=100)


if __name__ == "__main__":
    main()
