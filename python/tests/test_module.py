# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quorvath developers
# The module against the batch tool: the same worlds, the same sweep files value for value, the
# batch tool's checks and messages, floating-point errors, Ctrl-C, the progress bar and the
# interpreter lock.
import _thread
import json
import threading
import time
import warnings

import numpy
import pandas
import pytest

import quorvath
from conftest import assert_same_as_file, assert_same_values, read_exact


def test_parameters_are_the_batch_tools_options_with_their_defaults(batch, tmp_path):
    params = quorvath.parameters()
    assert list(params["option"]) == ["--" + name.replace("_", "-") for name in params.index]
    # A sweep file's key holds every parameter's value of the run: here the defaults.
    assert batch("--seeds", 1, "--turns", 0, "--summary", tmp_path / "s.csv").returncode == 0
    row = read_exact(tmp_path / "s.csv").iloc[0]
    for name, p in params.iterrows():
        assert row[name] == p["default"], name
        assert p["accepted_low"] <= p["low"] <= p["default"] <= p["high"] <= p["accepted_high"], name
    assert params.loc["resource_mean", "whole"] and not params.loc["g", "whole"]
    assert params.loc["g", "accepted_high"] == numpy.finfo(float).max
    assert params.loc["resource_mean", "accepted_low"] == -2**31


def test_meaningful_ranges_are_those_the_batch_tool_warns_outside_of():
    # A value at either end of a meaningful range plays without a word; one a little outside a
    # range the model bounds itself (a share, a probability, a percentage, the drawn 1..10) is
    # told as outside its meaning.
    params = quorvath.parameters()
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        for name, p in params.iterrows():
            quorvath.World(seed=1, **{name: p["low"]})
            quorvath.World(seed=1, **{name: p["high"]})
    for name, outside in [("tribute", 100.5), ("depreciation", 1.01), ("catastrophe", -0.01),
                          ("resource_mean", 11), ("altruism_mean", 0), ("g", 0.0), ("lambda1", -0.1)]:
        with pytest.warns(UserWarning, match="outside its range"):
            quorvath.World(seed=1, **{name: outside})
    # The default bounds of a design, and bounds given in their place, checked.
    assert quorvath.bounds(["g", "tribute"]) == {"g": (1.0, 8.0), "tribute": (0.0, 100.0)}
    assert quorvath.bounds(["g"], g=(1, 3)) == {"g": (1.0, 3.0)}
    assert set(quorvath.bounds()) == set(params.index)
    with pytest.raises(ValueError, match="accepted range"):
        quorvath.bounds(["resource_mean"], resource_mean=(0, 2**31))


def test_a_world_is_the_batch_tools_world(batch, tmp_path):
    args = ["--g", "1.5", "--tribute", "12", "--turns", "50"]
    assert batch("--seeds", 42, *args, "--out", tmp_path / "o.csv").returncode == 0
    assert batch("--seed", 42, *args, "--trace", tmp_path / "t.csv").returncode == 0

    w = quorvath.World(seed=42, g=1.5, tribute=12)
    assert (w.seed, w.turn, w.params["g"], w.params["tribute"]) == (42, 0, 1.5, 12.0)
    first = w.step()
    rows = pandas.concat([pandas.DataFrame([first]), w.run(49)], ignore_index=True)
    assert w.turn == 50
    assert_same_values(rows, read_exact(tmp_path / "o.csv").iloc[:, 12:])

    trace = read_exact(tmp_path / "t.csv")
    assert_same_values(w.cells(), trace[trace["turn"] == 50].reset_index(drop=True))


def test_a_floating_point_error_names_the_turn_and_rolls_the_world_back(batch, tmp_path):
    w = quorvath.World(seed=1, g=0)
    before = w.cells()
    with pytest.raises(FloatingPointError, match=r"^turn 1 \(seed 1\): Floating point division by zero$"):
        w.step()
    assert w.turn == 0
    pandas.testing.assert_frame_equal(w.cells(), before)

    # Reserves that overflow some turns in: the turns before it stay played, as in the trace.
    batch("--seed", 3, "--turns", 200, "--depreciation", 10, "--trace", tmp_path / "t.csv")
    trace = read_exact(tmp_path / "t.csv")
    last = trace["turn"].max()
    w = quorvath.World(seed=3, depreciation=10)
    with pytest.raises(FloatingPointError, match=rf"^turn {last + 1} \(seed 3\): Floating point overflow$") as err:
        w.run(200)
    assert w.turn == last
    assert_same_values(w.cells(), trace[trace["turn"] == last].reset_index(drop=True))
    # The turns played before the error are on the exception, as run(last) gives them.
    pandas.testing.assert_frame_equal(err.value.rows, quorvath.World(seed=3, depreciation=10).run(last))
    with pytest.raises(FloatingPointError) as err:
        quorvath.World(seed=3, depreciation=10).run(200, cells=True)
    stats, cells = err.value.rows
    assert len(stats) == last and len(cells) == 37 * last
    assert_same_values(cells[cells["turn"] == last].reset_index(drop=True),
                       trace[trace["turn"] == last].reset_index(drop=True))
    with pytest.raises(FloatingPointError) as err:
        quorvath.World(seed=1, g=0).run(5)
    assert len(err.value.rows) == 0 and "mean_gdp" in err.value.rows.columns


@pytest.mark.parametrize("call, options", [
    (lambda: quorvath.World(seed=1, g=float("nan")), ["--seed", "1", "--g", "nan"]),
    (lambda: quorvath.World(seed=1, resource_mean=7.5), ["--seed", "1", "--resource-mean", "7.5"]),
    (lambda: quorvath.World(seed=1, altruism_spread=2**31), ["--seed", "1", "--altruism-spread", str(2**31)]),
    (lambda: quorvath.World(seed=2**32), ["--seed", str(2**32)]),
    (lambda: quorvath.sweep(seeds=[1, -2], progress=False), ["--seeds", "1,-2"]),
    (lambda: quorvath.sweep(seeds=1, turns=-1, progress=False), ["--seeds", "1", "--turns", "-1"]),
    (lambda: quorvath.sweep(seeds=1, jobs=0, progress=False), ["--seeds", "1", "--jobs", "0"]),
    (lambda: quorvath.sweep(seeds=1, shard=(3, 3), progress=False), ["--seeds", "1", "--shard", "3/3"]),
    (lambda: quorvath.sweep(seeds=1, g="1:3:0", progress=False), ["--seeds", "1", "--g", "1:3:0"]),
])
def test_a_refused_value_is_a_value_error_with_the_batch_tools_message(batch, tmp_path, call, options):
    with pytest.raises(ValueError) as refused:
        call()
    cli = batch(*options, "--out", tmp_path / "o.csv")
    assert cli.returncode == 2
    assert f"quorvath-batch: {refused.value}" in cli.stderr


@pytest.mark.parametrize("call", [
    lambda: quorvath.World(seed=1, gg=2),
    lambda: quorvath.sweep(seeds=1, resource_means=[1, 2], progress=False),
    lambda: quorvath.sweep(seeds=1, design=pandas.DataFrame({"g": [1.0], "bogus": [2]}), progress=False),
])
def test_an_unknown_parameter_is_a_type_error_naming_it(call):
    with pytest.raises(TypeError, match="unknown parameter '(gg|resource_means|bogus)'"):
        call()


# Sweeps as keyword arguments and as the batch tool's options; each is played with --out and
# with --summary, on one thread and on three.
SWEEPS = [
    ("a grid of reals and whole numbers",
     dict(seeds=range(1, 7), g=[1, 2.5], catastrophe=numpy.array([0.2, 0.4]), resource_mean=(5, 9), turns=20),
     ["--seeds", "1-6", "--g", "1,2.5", "--catastrophe", "0.2,0.4", "--resource-mean", "5,9", "--turns", "20"]),
    ("one shard",
     dict(seeds=[3, 1, 2], tribute=numpy.arange(8, 13, 2.0), turns=15, shard=(1, 4)),
     ["--seeds", "3,1,2", "--tribute", "8,10,12", "--turns", "15", "--shard", "1/4"]),
    ("runs that fail, one at its first turn",
     dict(seeds=range(1, 4), depreciation=[0.9, 10], g=[0, 2], turns=60),
     ["--seeds", "1-3", "--depreciation", "0.9,10", "--g", "0,2", "--turns", "60"]),
    ("the batch tool's own list texts",
     dict(seeds="1-3", lambda1="0.3:0.5:0.1", turns=10),
     ["--seeds", "1-3", "--lambda1", "0.3:0.5:0.1", "--turns", "10"]),
]


@pytest.mark.filterwarnings("ignore:.*runs failed")
@pytest.mark.parametrize("name, kwargs, options", SWEEPS, ids=[s[0] for s in SWEEPS])
@pytest.mark.parametrize("jobs", [1, 3])
def test_a_sweep_is_the_batch_tools_file_value_for_value(batch, tmp_path, name, kwargs, options, jobs):
    cli = batch(*options, "--out", tmp_path / "o.csv", "--summary", tmp_path / "s.csv")
    assert cli.returncode in (0, 1), cli.stderr
    assert_same_as_file(quorvath.sweep(**kwargs, jobs=jobs, progress=False), tmp_path / "o.csv")
    assert_same_as_file(quorvath.sweep(**kwargs, jobs=jobs, progress=False, summary=True), tmp_path / "s.csv")


@pytest.mark.filterwarnings("ignore:.*runs failed")
@pytest.mark.parametrize("summary", [False, True])
def test_a_sweeps_attrs_are_the_batch_tools_provenance_file(batch, tmp_path, summary):
    options = ["--seeds", "1-3", "--turns", "60", "--depreciation", "0.9,10", "--g", "0,2"]
    name = "s" if summary else "o"
    cli = batch(*options, "--summary" if summary else "--out", tmp_path / f"{name}.csv")
    assert cli.returncode == 1, cli.stderr
    expected = json.loads((tmp_path / f"{name}.json").read_text())
    attrs = quorvath.sweep(seeds=range(1, 4), depreciation=[0.9, 10], g=[0, 2], turns=60, summary=summary,
                           progress=False).attrs
    assert set(attrs) == set(expected) - {"table"}
    for key in ("seeds", "parameters", "turns", "revision", "cpu", "runs", "failed_runs", "planned_runs"):
        assert attrs[key] == expected[key], key
    assert attrs["command"] == "quorvath-batch " + " ".join(options)
    assert attrs["software"] == "quorvath Python module " + quorvath.__version__
    assert attrs["started"] <= attrs["ended"]


def test_failed_runs_are_told_in_a_warning_with_their_replay():
    # The replay is the World call that plays the run again, with the parameters that differ
    # from their defaults.
    with pytest.warns(RuntimeWarning, match=r"^3 runs failed; the first: run 3 failed at turn \d+: "
                                            r"Floating point overflow \(replay with "
                                            r"quorvath\.World\(seed=1, depreciation=10\)\.run\(200\)\)$"):
        frame = quorvath.sweep(seeds=range(1, 4), depreciation=[0.9, 10], turns=200, summary=True, progress=False)
    assert list(frame["error"].isna()) == [True, True, True, False, False, False]
    with pytest.warns(RuntimeWarning, match=r"^1 run failed; the first: run 0 failed at turn 1: .*"
                                            r"quorvath\.World\(seed=1, tribute=15, g=0\)\.run\(3\)\)$"):
        quorvath.sweep(seeds=1, g=0, tribute=15, turns=3, progress=False)
    # A run with "Ок" presses keeps the batch tool's options, which say them.
    with pytest.warns(RuntimeWarning, match=r"replay with quorvath-batch .*--seed 1 .*--ok 2:"):
        quorvath.sweep(seeds=1, depreciation=10, turns=200, ok={2: {"tribute": 20}}, progress=False)


def test_the_shards_of_a_sweep_make_the_whole_sweep():
    kwargs = dict(seeds=range(1, 6), g=[1.5, 2], turns=12, progress=False)
    whole = quorvath.sweep(**kwargs)
    shards = [quorvath.sweep(**kwargs, shard=(k, 3)) for k in range(3)]
    joined = pandas.concat(shards).sort_values(["run", "turn"], kind="stable").reset_index(drop=True)
    pandas.testing.assert_frame_equal(joined, whole)


def test_ctrl_c_stops_a_sweep_within_a_turn_and_leaves_nothing():
    # Far more runs than can be played before the interrupt: only Ctrl-C can end it in time.
    timer = threading.Timer(0.5, _thread.interrupt_main)
    timer.start()
    start = time.monotonic()
    with pytest.raises(KeyboardInterrupt):
        quorvath.sweep(seeds=range(1, 1_000_001), turns=300, jobs=2, progress=False)
    assert time.monotonic() - start < 10
    timer.join()
    # The threads were stopped and joined: the next sweep runs as ever.
    small = dict(seeds=range(1, 3), turns=5, progress=False)
    pandas.testing.assert_frame_equal(quorvath.sweep(**small), quorvath.sweep(**small, jobs=1))


def test_ctrl_c_stops_a_world_between_two_turns():
    w = quorvath.World(seed=5)
    timer = threading.Timer(0.3, _thread.interrupt_main)
    timer.start()
    with pytest.raises(KeyboardInterrupt) as err:
        w.run(100_000_000)
    timer.join()
    played = w.turn
    assert 0 < played < 100_000_000
    # Nothing played is lost: the exception holds the rows of every turn played.
    rows = err.value.rows
    assert list(rows["turn"]) == list(range(1, played + 1))
    pandas.testing.assert_frame_equal(rows, quorvath.World(seed=5).run(played))
    # The world stands at a turn's end: it plays on as a fresh world of the seed does.
    fresh = quorvath.World(seed=5)
    fresh.run(played)
    pandas.testing.assert_frame_equal(w.run(3), fresh.run(3))


def test_a_sweep_leaves_the_interpreter_free_while_it_plays():
    ticks = []
    done = threading.Event()

    def count():
        while not done.is_set():
            ticks.append(time.monotonic())
            time.sleep(0.001)

    counter = threading.Thread(target=count)
    counter.start()
    start = time.monotonic()
    quorvath.sweep(seeds=range(1, 41), turns=100, jobs=1, progress=False)
    took = time.monotonic() - start
    done.set()
    counter.join()
    # The counter ran through the sweep: never more than half of it without a tick.
    inside = [t for t in ticks if start <= t <= start + took]
    gaps = numpy.diff([start, *inside, start + took])
    assert gaps.max() < max(took / 2, 0.05)


def test_the_progress_bar_counts_the_runs(capsys):
    quorvath.sweep(seeds=range(1, 9), turns=5, progress=True)
    err = capsys.readouterr().err
    assert "8/8" in err and "100%" in err
    quorvath.sweep(seeds=range(1, 9), turns=5, progress=False)
    assert capsys.readouterr().err == ""


def test_the_progress_bar_is_drawn_in_a_notebook():
    nbformat = pytest.importorskip("nbformat")
    nbclient = pytest.importorskip("nbclient")
    notebook = nbformat.v4.new_notebook()
    notebook.cells.append(nbformat.v4.new_code_cell(
        "import quorvath\nlen(quorvath.sweep(seeds=range(1, 5), turns=3))"))
    nbclient.NotebookClient(notebook, timeout=60, kernel_name="python3").execute()
    outputs = notebook.cells[0].outputs
    shown = "".join(o.get("text", "") for o in outputs if o["output_type"] == "stream")
    shown += "".join(str(o.get("data", "")) for o in outputs if o["output_type"] != "stream")
    assert "4/4" in shown and "'text/plain': '12'" in shown


@pytest.mark.parametrize("threads, call", [(4, "step"), (2, "run")])
def test_a_world_shared_by_threads_plays_its_turns_one_at_a_time(threads, call):
    # Every call plays whole turns on the world as the previous call left it: the world ends as
    # the same number of turns played on one thread leave it, and every turn is played once.
    calls, turns = (50, 1) if call == "step" else (2, 150)
    alone = quorvath.World(seed=7)
    alone.run(threads * calls * turns)
    shared = quorvath.World(seed=7)
    results = [[] for _ in range(threads)]
    start = threading.Barrier(threads)

    def play(k):
        start.wait()
        for _ in range(calls):
            results[k].append(pandas.DataFrame([shared.step()]) if call == "step" else shared.run(turns))

    workers = [threading.Thread(target=play, args=(k,)) for k in range(threads)]
    for w in workers:
        w.start()
    for w in workers:
        w.join()
    assert shared.turn == alone.turn
    pandas.testing.assert_frame_equal(shared.cells(), alone.cells())
    played = pandas.concat([r for rs in results for r in rs]).sort_values("turn", kind="stable")
    assert list(played["turn"]) == list(range(1, alone.turn + 1))
    # A run's turns follow one another: no other thread's turn comes between them.
    for frames in results:
        for frame in frames:
            assert list(frame["turn"]) == list(range(frame["turn"].iloc[0], frame["turn"].iloc[0] + len(frame)))


@pytest.mark.parametrize("call, error, message", [
    (lambda: quorvath.sweep(seeds=1, turns=2.9, progress=False), TypeError, "turns 2.9 is not a whole number"),
    (lambda: quorvath.sweep(seeds=1, turns=2, jobs=1.7, progress=False), TypeError, "jobs 1.7 is not a whole number"),
    (lambda: quorvath.sweep(seeds=1, turns=2, shard=(0.9, 2), progress=False), TypeError,
     "shard 0.9 is not a whole number"),
    (lambda: quorvath.sweep(seeds=range(-3, 2), turns=2, progress=False), ValueError, "seed -3 is negative"),
    (lambda: quorvath.World(seed=1).run(2.5), TypeError, "turns 2.5 is not a whole number"),
    (lambda: quorvath.World(seed=1).run(2**40), ValueError, "a world plays at most 2147483647 turns"),
])
def test_counts_are_whole_and_within_what_can_be_played(call, error, message):
    # Refused as they are, never cut to a whole number or played until memory runs out.
    with pytest.raises(error) as refused:
        call()
    assert str(refused.value).startswith(message)


@pytest.mark.parametrize("g", [205457465454478852096.0, 2.0**63, 2.0**64, 1e19, 1.7976931348623157e308])
def test_reals_beyond_a_64_bit_integer_read_as_numbers(batch, tmp_path, g):
    # A whole double too large for an int64 written as digits alone made pandas keep its column
    # as text; in the exponent form it reads as float64, to the same value.
    assert batch("--seeds", 1, "--turns", 1, "--g", repr(g), "--summary", tmp_path / "s.csv").returncode == 0
    frame = pandas.read_csv(tmp_path / "s.csv")
    assert frame["g"].dtype == numpy.float64
    assert frame["g"].iloc[0] == g
