# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quorvath developers
"""Sobol indices: the estimators on the Ishigami function, whose indices are known in closed
form, Saltelli's design, and the analysis of a statistic of the model through the sweep."""

import math

import numpy
import pandas
import pytest
from scipy import stats

import quorvath
from quorvath.sensitivity import replicates_for, saltelli_design, sobol, sobol_analysis

# Ishigami: f = sin x1 + a sin^2 x2 + b x3^4 sin x1 on [-pi, pi]^3. x3 acts only through its
# interaction with x1: first-order index 0, total index above 0.
A, B = 7.0, 0.1
V1 = 0.5 * (1 + B * math.pi ** 4 / 5) ** 2
V2 = A ** 2 / 8
V13 = B ** 2 * math.pi ** 8 * (1 / 18 - 1 / 50)
V = V1 + V2 + V13
ISHIGAMI_BOUNDS = {name: (-math.pi, math.pi) for name in ("x1", "x2", "x3")}
ISHIGAMI_INDICES = [
    # parameter, S1, ST
    ("x1", V1 / V, (V1 + V13) / V),  # 0.3139, 0.5576
    ("x2", V2 / V, V2 / V),          # 0.4424, 0.4424
    ("x3", 0.0, V13 / V),            # 0,      0.2437
]


def ishigami(x):
    return numpy.sin(x[:, 0]) + A * numpy.sin(x[:, 1]) ** 2 + B * x[:, 2] ** 4 * numpy.sin(x[:, 0])


# A linear function of three uniform inputs on [0, 1]: no interaction, S1 = ST = a_i² / Σ a².
LINEAR_A = numpy.array([1.0, 2.0, 4.0])
LINEAR_BOUNDS = {name: (0.0, 1.0) for name in ("x1", "x2", "x3")}


def linear(x):
    return x @ LINEAR_A


COVERAGE_CASES = {
    "ishigami": (ishigami, ISHIGAMI_BOUNDS, numpy.array([[s1 for _, s1, _ in ISHIGAMI_INDICES],
                                                          [st for _, _, st in ISHIGAMI_INDICES]])),
    "linear": (linear, LINEAR_BOUNDS, numpy.tile(LINEAR_A ** 2 / numpy.sum(LINEAR_A ** 2), (2, 1))),
}


def replicated_outputs(f, bounds, n, replicates, sample_seed, second_order=False):
    return numpy.array([f(saltelli_design(bounds, n, sample_seed=sample_seed, replicate=r,
                                          second_order=second_order).to_numpy())
                        for r in range(replicates)])


@pytest.mark.parametrize("case", list(COVERAGE_CASES))
def test_intervals_have_their_stated_coverage_and_no_more_width(case):
    # 50 analyses of 10 replicates of n = 256, each with its own scrambles: 300 intervals (3
    # parameters, S1 and ST). A 95% interval must cover the true index in 90-99% of them, and be
    # no more than 1.5 times as wide as the estimate's real spread implies (1.96 standard
    # deviations of the mean of 10 replicates, that deviation taken from all 500 replicates). A
    # bootstrap over the sequence's rows is 4-5 times too wide here; a t interval over too few
    # or dependent replicates covers too little.
    f, bounds, truth = COVERAGE_CASES[case]
    repetitions, replicates = 50, 10
    estimates, halves, singles = [], [], []
    for k in range(repetitions):
        r = sobol_analysis(replicated_outputs(f, bounds, 256, replicates, sample_seed=100 + k), 3)
        estimates.append([r["S1"], r["ST"]])
        halves.append([r["S1_conf"], r["ST_conf"]])
        singles.append([r["S1_replicates"], r["ST_replicates"]])
    estimates, halves = numpy.array(estimates), numpy.array(halves)
    covered = numpy.abs(estimates - truth) <= halves
    assert 0.90 <= covered.mean() <= 0.99, covered.mean()
    # The spread of one replicate's estimate over all 500, for each index and parameter.
    singles = numpy.array(singles).transpose(0, 2, 1, 3).reshape(-1, 2, 3)
    implied = stats.norm.ppf(0.975) * singles.std(axis=0, ddof=1) / numpy.sqrt(replicates)
    ratio = halves.mean(axis=0) / implied
    assert numpy.all(ratio <= 1.5), ratio
    assert numpy.all(ratio >= 0.7), ratio  # nor so narrow that the coverage is luck


def test_second_order_indices_find_the_one_interaction():
    # Ishigami's only interaction is x1 with x3: S2_13 = V13 / V = 0.244, S2_12 = S2_23 = 0.
    r = sobol_analysis(replicated_outputs(ishigami, ISHIGAMI_BOUNDS, 512, 8, sample_seed=3, second_order=True), 3,
                       second_order=True)
    truth = {(0, 1): 0.0, (0, 2): V13 / V, (1, 2): 0.0}
    for (i, j), value in truth.items():
        assert abs(r["S2"][i, j] - value) <= r["S2_conf"][i, j], (i, j, r["S2"][i, j], r["S2_conf"][i, j])
        assert r["S2_conf"][i, j] < 0.05
        assert r["S2"][i, j] == pytest.approx(r["S2"][j, i], abs=1e-15)
    assert numpy.isnan(numpy.diag(r["S2"])).all()
    # The first-order and total indices are those of the same replicates without BA_i.
    assert numpy.allclose(r["S1"], [s1 for _, s1, _ in ISHIGAMI_INDICES], atol=0.03)


def test_impossible_estimates_are_flagged_in_the_table_and_the_chart():
    # Replicates whose total index of x1 is 1.4 ± little (flagged), 1.05 with a spread reaching
    # back below 1 (not flagged) and -0.3 ± 0.5 for a first-order index (not flagged).
    matplotlib = pytest.importorskip("matplotlib")
    matplotlib.use("Agg")
    from quorvath.sensitivity import _impossible, bar_chart
    assert list(_impossible(numpy.array([1.4, 1.05, -0.3, -0.3]), numpy.array([0.1, 0.1, 0.5, 0.2]))) == [
        True, False, False, True]
    table = pandas.DataFrame({"parameter": ["a", "b"], "S1": [0.2, -0.3], "S1_conf": [0.05, 0.5],
                              "ST": [1.4, 1.05], "ST_conf": [0.1, 0.1],
                              "S1_impossible": [False, False], "ST_impossible": [True, False]})
    ax = bar_chart(table)
    hatched = [p for p in ax.patches if p.get_hatch() == "//" and p.get_height() != 0]
    assert [round(p.get_height(), 2) for p in hatched] == [1.4]
    assert "outside [0, 1]: unreliable" in [t.get_text() for t in ax.get_legend().get_texts()]


def test_one_replicate_gives_no_interval():
    r = sobol_analysis(ishigami(saltelli_design(ISHIGAMI_BOUNDS, 64).to_numpy()), 3)
    assert numpy.isnan(r["S1_conf"]).all() and numpy.isnan(r["ST_conf"]).all()


def test_replicates_for_a_precision():
    # With the spread of one replicate known, R replicates give a half-width t(R-1) s / √R.
    half = stats.t.ppf(0.975, 7) * 0.2 / numpy.sqrt(8)
    table = pandas.DataFrame({"parameter": ["a"], "ST": [0.5], "ST_conf": [half]})
    table.attrs.update(replicates=8, confidence=0.95)
    needed = replicates_for(table, 0.05)
    assert stats.t.ppf(0.975, needed - 1) * 0.2 / numpy.sqrt(needed) <= 0.05
    assert stats.t.ppf(0.975, needed - 2) * 0.2 / numpy.sqrt(needed - 1) > 0.05


def test_indices_do_not_depend_on_the_outputs_offset_or_scale():
    y = replicated_outputs(ishigami, ISHIGAMI_BOUNDS, 128, 3, sample_seed=0, second_order=True)
    plain = sobol_analysis(y, 3, second_order=True)
    moved = sobol_analysis(1000 + 3 * y, 3, second_order=True)
    for key, values in plain.items():
        numpy.testing.assert_allclose(moved[key], values, rtol=1e-7, atol=1e-9, err_msg=key)


def test_design_rows_are_a_b_and_a_with_one_column_of_b():
    bounds = {"g": (1.0, 3.0), "resource_mean": (4, 9), "catastrophe": (0.1, 0.7)}
    n, d = 64, 3
    design = saltelli_design(bounds, n, sample_seed=5, whole=["resource_mean"])
    assert list(design.columns) == list(bounds) and len(design) == n * (d + 2)
    x = design.to_numpy()
    a, b = x[:n], x[n:2 * n]
    for i in range(d):
        ab = x[(2 + i) * n:(3 + i) * n]
        numpy.testing.assert_array_equal(ab[:, i], b[:, i])
        numpy.testing.assert_array_equal(numpy.delete(ab, i, axis=1), numpy.delete(a, i, axis=1))
    for name, (low, high) in bounds.items():
        assert design[name].between(low, high).all(), name
    # A whole parameter: int64, and every value of low..high as often as the others.
    assert design["resource_mean"].dtype == numpy.int64
    counts = numpy.bincount(a[:, 1].astype(int) - 4)
    assert len(counts) == 6 and counts.max() - counts.min() <= 2
    # Two samples drawn with one seed are the same; another seed gives another.
    assert design.equals(saltelli_design(bounds, n, sample_seed=5, whole=["resource_mean"]))
    assert not design.equals(saltelli_design(bounds, n, sample_seed=6, whole=["resource_mean"]))


@pytest.mark.parametrize("bounds, n, whole, message", [
    ({"g": (1, 3)}, 48, (), "power of 2"),
    ({"g": (1, 3)}, 1, (), "power of 2"),
    ({"g": (3, 1)}, 8, (), "low < high"),
    ({"g": (2, 2)}, 8, (), "low < high"),
    ({"resource_mean": (4.5, 9)}, 8, ("resource_mean",), "whole bounds"),
    ({}, 8, (), "no parameter"),
])
def test_design_refuses(bounds, n, whole, message):
    with pytest.raises(ValueError, match=message):
        saltelli_design(bounds, n, whole=whole)


@pytest.mark.parametrize("outputs, message", [
    (numpy.ones(40), "does not vary"),
    (numpy.arange(41.0), "n × \\(d \\+ 2\\)"),
    (numpy.r_[numpy.arange(39.0), numpy.nan], "not finite"),
])
def test_analysis_refuses(outputs, message):
    with pytest.raises(ValueError, match=message):
        sobol_analysis(outputs, 3)


def test_sobol_of_the_model_matches_its_worlds_played_one_by_one():
    # The sweeps' runs, their replicates, points and seeds and the mean over the seeds must be
    # wired to the right rows of the designs: the same analysis over worlds played on their own
    # agrees. Replicate r plays its own scramble and the seeds 2r + 1, 2r + 2.
    bounds = {"catastrophe": (0.2, 0.6), "g": (1.5, 3.0), "altruism_mean": (5, 8)}
    turns = 12
    table = sobol("mean_gdp", bounds, n=4, seeds=2, replicates=2, turns=turns, progress=False, tribute=15,
                  second_order=True)
    outputs, noises = [], []
    for r in range(2):
        design = saltelli_design(bounds, 4, whole=["altruism_mean"], replicate=r, second_order=True)
        seeds = [2 * r + 1, 2 * r + 2]
        values = numpy.array([[quorvath.World(seed=s, tribute=15, **point).run(turns)["mean_gdp"].iloc[-1]
                               for s in seeds]
                              for point in design.to_dict("records")])
        y = values.mean(axis=1)
        outputs.append(y)
        # The seeds' noise: what a fit of point + seed leaves, as a variance of a mean over 2 seeds.
        fit = y[:, numpy.newaxis] + values.mean(axis=0) - values.mean()
        noises.append(numpy.sum((values - fit) ** 2) / ((len(values) - 1) * (len(seeds) - 1)) / len(seeds)
                      / numpy.var(y[:8]))
    expected = sobol_analysis(numpy.array(outputs), 3, second_order=True)
    assert table.attrs["seed_noise"] == pytest.approx(numpy.mean(noises), rel=1e-12)
    assert table.attrs["runs"] == 2 * 4 * (2 * 3 + 2) * 2
    assert list(table.columns) == ["parameter", "S1", "S1_conf", "ST", "ST_conf", "S1_impossible", "ST_impossible"]
    assert list(table["parameter"]) == list(bounds)
    for key in ("S1", "S1_conf", "ST", "ST_conf"):
        numpy.testing.assert_array_equal(table[key].to_numpy(), expected[key], err_msg=key)
    pairs = table.attrs["second_order"]
    assert list(zip(pairs["parameter_i"], pairs["parameter_j"])) == [
        ("catastrophe", "g"), ("catastrophe", "altruism_mean"), ("g", "altruism_mean")]
    numpy.testing.assert_array_equal(pairs["S2"], expected["S2"][[0, 0, 1], [1, 2, 2]])


@pytest.mark.parametrize("args, error, message", [
    (dict(output="states_afterr"), KeyError, "did you mean 'states_after'"),
    (dict(output="nations"), KeyError, "not a column"),
    (dict(bounds={"gravity": (1, 2)}), TypeError, "unknown parameter 'gravity'"),
    (dict(bounds={"g": (3, 1)}), ValueError, "low < high"),
    (dict(bounds={"g": (1, float("inf"))}), ValueError, "finite"),
    (dict(bounds={"resource_mean": (4.5, 9)}), ValueError, "whole bounds"),
    (dict(n=48), ValueError, "power of 2"),
    (dict(replicates=0), ValueError, "replicates"),
    (dict(seeds=0), ValueError, "seeds"),
    (dict(seeds=2**31, replicates=3), ValueError, "4294967295"),
    (dict(bounds={"g": (1, 2)}, g=1.5), TypeError, "both bounds and a fixed value"),
])
def test_sobol_checks_its_arguments_before_any_run(args, error, message, monkeypatch):
    # Nothing may be played before the arguments are known to be good: a sweep here fails the test.
    import quorvath as q

    def no_sweep(*a, **k):
        raise AssertionError("a sweep was played")

    monkeypatch.setattr(q, "sweep", no_sweep)
    call = dict(output="states_after", bounds={"g": (1, 2)}, n=4, seeds=1, turns=2, progress=False)
    call.update(args)
    with pytest.raises(error, match=message):
        sobol(**call)


def test_sobol_takes_the_meaningful_ranges_by_default(monkeypatch):
    import quorvath as q

    seen = []

    def recording_sweep(design, **kwargs):
        seen.append(design)
        raise RuntimeError("stop here")

    monkeypatch.setattr(q, "sweep", recording_sweep)
    with pytest.raises(RuntimeError, match="stop here"):
        sobol("states_after", n=4, seeds=1, turns=2, progress=False)
    known = q.parameters()
    design = seen[0]
    assert set(design.columns) == set(known.index)
    for name in design.columns:
        assert design[name].between(known.loc[name, "low"], known.loc[name, "high"]).all(), name
    with pytest.raises(RuntimeError, match="stop here"):
        sobol("states_after", bounds={"g": None, "tribute": (5, 20)}, n=4, seeds=1, turns=2, progress=False)
    assert seen[1]["g"].between(1, 8).all() and seen[1]["tribute"].between(5, 20).all()


@pytest.mark.filterwarnings("ignore:.*runs? failed")
def test_sobol_refuses_runs_that_stop_before_the_turn():
    # A depreciation far above 1 makes reserves overflow within 200 turns (outside the meaningful
    # range, but accepted).
    with pytest.raises(RuntimeError, match=r"runs stopped before turn 200; the first: point \d+, seed 3: .*overflow"):
        sobol("states_after", {"depreciation": (0.9, 10.0)}, n=4, seeds=[3], replicates=1, turns=200, progress=False)
