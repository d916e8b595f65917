#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The cost of a turn from Python against the engine's own.

A world: World(seed).run(300), a DataFrame of its rows included, against the same worlds played by
the engine alone in C++ (in this process, so the same compiled code), world by world in turn;
engine_bench's BM_World300 (the program, not the module) is shown beside them. A sweep of 1,000
runs × 300 turns: quorvath.sweep, which returns every row as a DataFrame, against quorvath-batch
writing only its summary, the least the batch tool can write, in turn round by round. Costs are
processor time (of all threads), which other processes on a loaded machine disturb far less than
the wall clock; the sweeps' wall time is shown too. Medians are compared.

Usage: python_bench.py ENGINE_BENCH QUORVATH_BATCH [--rounds N] [--runs N] [--worlds N] [--jobs N]
(with the module on PYTHONPATH, as the benchmark target python_bench sets it)."""

import argparse
import json
import os
import resource
import statistics
import subprocess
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
    turn by the engine alone (in C++, in this process) and by World(seed).run(300), a DataFrame of
    its rows included: the medians over `count` worlds each."""
    engine, python = [], []
    for seed in range(1, count + 1):
        engine.append(quorvath._engine._bench_world(seed, TURNS))
        start = time.process_time()
        quorvath.World(seed=seed).run(TURNS)
        python.append(time.process_time() - start)
    return statistics.median(engine) * 1e9 / TURNS, statistics.median(python) * 1e9 / TURNS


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
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("engine_bench")
    parser.add_argument("batch")
    parser.add_argument("--rounds", type=int, default=5, help="rounds of the sweeps (default 5)")
    parser.add_argument("--runs", type=int, default=1000, help="runs of a sweep (default 1000)")
    parser.add_argument("--worlds", type=int, default=200, help="worlds of each side (default 200)")
    parser.add_argument("--jobs", type=int, default=quorvath._engine.usable_cores())
    args = parser.parse_args()
    print(f"load average {' '.join(f'{x:.1f}' for x in os.getloadavg())}", flush=True)

    bench_before = engine_world_ns(args.engine_bench)
    engine_world, python_world = worlds_ns(args.worlds)
    bench_after = engine_world_ns(args.engine_bench)
    print(f"world: engine {engine_world:.0f} ns, python {python_world:.0f} ns per turn "
          f"(BM_World300 {bench_before:.0f} ns before, {bench_after:.0f} ns after)", flush=True)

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
    rows = [("world", engine_world, python_world)]
    for k, what in ((0, "sweep"), (1, "sweep wall")):
        rows.append((what, statistics.median(x[k] for x in sweeps["engine"]),
                     statistics.median(x[k] for x in sweeps["python"])))
    for what, engine, python in rows:
        print(f"  {what:10}  engine {engine:8.0f} ns   python {python:8.0f} ns   python/engine {python / engine:.3f}")


if __name__ == "__main__":
    main()
