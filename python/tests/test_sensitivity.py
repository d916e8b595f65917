# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quorvath developers
"""Sobol indices: the estimators on the Ishigami function, whose indices are known in closed
form, Saltelli's design, and the analysis of a statistic of the model through the sweep."""

import math

import numpy
import pytest

import quorvath
from quorvath.sensitivity import saltelli_design, sobol, sobol_analysis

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


def ishigami_outputs(n, sample_seed=0):
    x = saltelli_design(ISHIGAMI_BOUNDS, n, sample_seed=sample_seed).to_numpy()
    return numpy.sin(x[:, 0]) + A * numpy.sin(x[:, 1]) ** 2 + B * x[:, 2] ** 4 * numpy.sin(x[:, 0])


@pytest.fixture(scope="module")
def ishigami_1024():
    return sobol_analysis(ishigami_outputs(1024), 3)


@pytest.mark.parametrize("i, name, s1, st", [(i, *row) for i, row in enumerate(ISHIGAMI_INDICES)],
                         ids=[row[0] for row in ISHIGAMI_INDICES])
def test_ishigami_indices_within_their_intervals(ishigami_1024, i, name, s1, st):
    # With n = 1024 the bootstrap's 95% half-widths, which assume independent rows, come out
    # between 0.03 and 0.09; the scrambled Sobol rows do better than independent ones, so the
    # analytic value must lie inside them. An index off by a swapped matrix or a wrong variance
    # misses by 0.2 or more.
    r = ishigami_1024
    assert 0 < r["S1_conf"][i] < 0.1 and 0 < r["ST_conf"][i] < 0.1
    assert abs(r["S1"][i] - s1) <= r["S1_conf"][i], name
    assert abs(r["ST"][i] - st) <= r["ST_conf"][i], name


def test_intervals_narrow_as_one_over_root_n(ishigami_1024):
    # Four times the rows halve a bootstrap interval over the rows (300 resamples tell its
    # standard error to within some 5%).
    larger = sobol_analysis(ishigami_outputs(4096, sample_seed=1), 3, resamples=300)
    for key in ("S1_conf", "ST_conf"):
        ratio = larger[key] / ishigami_1024[key]
        assert numpy.all((ratio > 0.35) & (ratio < 0.7)), (key, ratio)


def test_indices_do_not_depend_on_the_outputs_offset_or_scale(ishigami_1024):
    moved = sobol_analysis(1000 + 3 * ishigami_outputs(1024), 3)
    for key, values in ishigami_1024.items():
        numpy.testing.assert_allclose(moved[key], values, rtol=1e-9, atol=1e-12, err_msg=key)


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
    # The sweep's runs, their points and seeds and the mean over the seeds must be wired to the
    # right rows of the design: the same analysis over worlds played on their own agrees.
    bounds = {"catastrophe": (0.2, 0.6), "g": (1.5, 3.0), "altruism_mean": (5, 8)}
    seeds, turns = [3, 4], 12
    table = sobol("mean_gdp", bounds, n=4, seeds=seeds, turns=turns, progress=False, tribute=15, resamples=200)
    design = saltelli_design(bounds, 4, whole=["altruism_mean"])
    values = numpy.array([[quorvath.World(seed=s, tribute=15, **point).run(turns)["mean_gdp"].iloc[-1]
                           for s in seeds]
                          for point in design.to_dict("records")])
    y = values.mean(axis=1)
    expected = sobol_analysis(y, 3, resamples=200)
    # The seeds' noise: what a fit of point + seed leaves, as a variance of a mean over 2 seeds.
    fit = y[:, numpy.newaxis] + values.mean(axis=0) - values.mean()
    noise = numpy.sum((values - fit) ** 2) / ((len(values) - 1) * (len(seeds) - 1)) / len(seeds)
    assert table.attrs["seed_noise"] == pytest.approx(noise / numpy.var(y[:8]), rel=1e-12)
    assert list(table.columns) == ["parameter", "S1", "S1_conf", "ST", "ST_conf"]
    assert list(table["parameter"]) == list(bounds)
    for key, values in expected.items():
        numpy.testing.assert_array_equal(table[key].to_numpy(), values, err_msg=key)


def test_sobol_refuses_unknown_names():
    with pytest.raises(TypeError, match="unknown parameter 'gravity'"):
        sobol("states_after", {"gravity": (1, 2)}, n=4, seeds=[1], turns=2, progress=False)
    with pytest.raises(KeyError, match="nations"):
        sobol("nations", {"g": (1, 2)}, n=4, seeds=[1], turns=2, progress=False)


@pytest.mark.filterwarnings("ignore:.*runs failed")
def test_sobol_refuses_runs_that_stop_before_the_turn():
    # A depreciation far above 1 makes reserves overflow within 200 turns.
    with pytest.raises(RuntimeError, match=r"runs stopped before turn 200; the first: point \d+, seed 3: .*overflow"):
        sobol("states_after", {"depreciation": (0.9, 10.0)}, n=4, seeds=[3], turns=200, progress=False)
