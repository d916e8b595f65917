#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quorvath developers
"""The cost of a turn from Python against the engine's own.

A world: World(seed).run(300), a DataFrame of its rows included, against the same worlds played by
the engine alone in C++ (in this process, so the same compiled code), world by world in turn;
engine_bench's BM_World300 (the program, not the module) is shown beside them. A sweep of 1,000
runs × 300 turns: quorvath.sweep, which returns every row as a DataFrame, against quorvath-batch
writing only its summary, the least the batch tool can write, in turn round by round. Costs are
processor time (of all threads), which other processes on a loaded machine disturb far less than
the wall clock; the sweeps' wall time is shown too. Medians are compared. With --instructions the
worlds are also counted in instructions under valgrind's callgrind, which no load disturbs.

Usage: python_bench.py ENGINE_BENCH QUORVATH_BATCH [--rounds N] [--runs N] [--worlds N] [--jobs N]
       [--instructions]
(with the module on PYTHONPATH, as the benchmark target python_bench sets it)."""

import argparse
import json
import os
import re
import resource
import statistics
import subprocess
import sys
import time

import quorvath

TURNS = 300


def engine_world_ns(engine_bench):
    """Processor nanoseconds per turn of BM_World300 (world construction included, as in World.run)."""
    out = subprocess.run([engine_bench, "--benchmark_filter=^BM_World300$", "--benchmark_format=json",
                          "--benchmark_min_time=1"], capture_output=True, text=True, check=True).stdout
    bench = json.loads(out)["benchmarks"][0]
    return bench["cpu_time"] * {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[bench["time_unit"]] / TURNS


def worlds_ns(count):
    """Processor nanoseconds per turn of worlds of 300 turns at the default parameters, played in
    turn by the engine alone (in C++, in this process), by World(seed).run(300), a DataFrame of
    its rows included, and by World(seed).run(300, cells=True), the 37 cells of every turn
    included: the medians over `count` worlds each."""
    engine, python, cells = [], [], []
    for seed in range(1, count + 1):
        engine.append(quorvath._engine._bench_world(seed, TURNS))
        start = time.process_time()
        quorvath.World(seed=seed).run(TURNS)
        python.append(time.process_time() - start)
        start = time.process_time()
        quorvath.World(seed=seed).run(TURNS, cells=True)
        cells.append(time.process_time() - start)
    return tuple(statistics.median(x) * 1e9 / TURNS for x in (engine, python, cells))


def play_worlds(side, count):
    """What --instructions counts: `count` worlds of 300 turns by one side, after a first short
    world of each side so that imports and first calls are not counted."""
    quorvath.World(seed=999).run(3)
    quorvath._engine._bench_world(999, 3)
    for seed in range(1, count + 1):
        if side == "engine":
            quorvath._engine._bench_world(seed, TURNS)
        elif side == "cells":
            quorvath.World(seed=seed).run(TURNS, cells=True)
        else:
            quorvath.World(seed=seed).run(TURNS)


def instructions_per_turn(side, count=3):
    """Instructions per turn of a side: this script under callgrind playing `count` worlds, less
    the same playing none."""
    def collected(n):
        run = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null", sys.executable,
                              __file__, "--play", side, str(n)], capture_output=True, text=True, check=True)
        return int(re.search(r"Collected : (\d+)", run.stderr).group(1))

    return (collected(count) - collected(0)) / (count * TURNS)


def children_seconds():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def engine_sweep_ns(batch, runs, jobs):
    """Processor and wall nanoseconds per turn of quorvath-batch's sweep."""
    cpu, wall = children_seconds(), time.perf_counter()
    subprocess.run([batch, "--seeds", f"1-{runs}", "--turns", str(TURNS), "--jobs", str(jobs),
                    "--summary", "/dev/null"], check=True)
    turns = runs * TURNS
    return (children_seconds() - cpu) * 1e9 / turns, (time.perf_counter() - wall) * 1e9 / turns


def python_sweep_ns(runs, jobs):
    """Processor and wall nanoseconds per turn of quorvath.sweep, the DataFrame included."""
    cpu, wall = time.process_time(), time.perf_counter()
    frame = quorvath.sweep(seeds=range(1, runs + 1), turns=TURNS, jobs=jobs, progress=False)
    turns = runs * TURNS
    result = (time.process_time() - cpu) * 1e9 / turns, (time.perf_counter() - wall) * 1e9 / turns
    assert len(frame) == turns
    return result


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "--play":
        return play_worlds(sys.argv[2], int(sys.argv[3]))
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("engine_bench")
    parser.add_argument("batch")
    parser.add_argument("--rounds", type=int, default=5, help="rounds of the sweeps (default 5)")
    parser.add_argument("--runs", type=int, default=1000, help="runs of a sweep (default 1000)")
    parser.add_argument("--worlds", type=int, default=200, help="worlds of each side (default 200)")
    parser.add_argument("--jobs", type=int, default=quorvath._engine.usable_cores())
    parser.add_argument("--instructions", action="store_true", help="count the worlds' instructions too")
    args = parser.parse_args()
    print(f"load average {' '.join(f'{x:.1f}' for x in os.getloadavg())}", flush=True)

    bench_before = engine_world_ns(args.engine_bench)
    engine_world, python_world, cells_world = worlds_ns(args.worlds)
    bench_after = engine_world_ns(args.engine_bench)
    print(f"world: engine {engine_world:.0f} ns, python {python_world:.0f} ns, with the cells "
          f"{cells_world:.0f} ns per turn (BM_World300 {bench_before:.0f} ns before, {bench_after:.0f} ns after)",
          flush=True)

    sweeps = {"engine": [], "python": []}
    for r in range(args.rounds):
        # Which side goes first alternates from round to round.
        order = ["engine", "python"] if r % 2 == 0 else ["python", "engine"]
        for side in order:
            if side == "engine":
                sweeps[side].append(engine_sweep_ns(args.batch, args.runs, args.jobs))
            else:
                sweeps[side].append(python_sweep_ns(args.runs, args.jobs))
        print(f"sweep round {r + 1}: " + ", ".join(
            f"{side} {sweeps[side][-1][0]:.0f} ns ({sweeps[side][-1][1]:.0f} ns wall)" for side in sweeps), flush=True)

    print(f"\nper turn, processor time ({args.worlds} worlds of {TURNS} turns; {args.rounds} rounds of "
          f"{args.runs} runs × {TURNS} turns on {args.jobs} threads); load average now "
          f"{' '.join(f'{x:.1f}' for x in os.getloadavg())}:")
    rows = [("world", engine_world, python_world), ("cells", engine_world, cells_world)]
    for k, what in ((0, "sweep"), (1, "sweep wall")):
        rows.append((what, statistics.median(x[k] for x in sweeps["engine"]),
                     statistics.median(x[k] for x in sweeps["python"])))
    for what, engine, python in rows:
        print(f"  {what:10}  engine {engine:8.0f} ns   python {python:8.0f} ns   python/engine {python / engine:.3f}")
    if args.instructions:
        engine, python, cells = (instructions_per_turn(side) for side in ("engine", "python", "cells"))
        print(f"  world, instructions (callgrind, 3 worlds)  engine {engine:.0f}   python {python:.0f}   "
              f"python/engine {python / engine:.4f}")
        print(f"  cells, instructions (callgrind, 3 worlds)  engine {engine:.0f}   python {cells:.0f}   "
              f"python/engine {cells / engine:.4f}")


if __name__ == "__main__":
    main()
