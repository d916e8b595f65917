# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quorvath developers
"""Screening, scenario discovery and calibration: Morris's effects on a function whose effects are
known, PRIM on points with a planted box, and ABC recovering the parameters of data the model
made; the argument checks that come before any run."""

import numpy
import pandas
import pytest

import quorvath
from quorvath import explore


def test_morris_effects_of_a_function_with_known_effects():
    # f = 3 x1 - 2 x2 + 0 x3 + x4² on [0, 1]⁴, with 4 levels (Δ = 2/3): the linear effects are
    # exact (μ* = |a|, σ = 0), x3 has none, and x4's effect over a move is 2x + Δ with x the lower
    # end, 0 or 1/3: 2/3 or 4/3, so μ* = μ = 1 and σ > 0.
    bounds = {name: (0.0, 1.0) for name in ("x1", "x2", "x3", "x4")}
    design, steps = explore.morris_design(bounds, trajectories=40, levels=4, sample_seed=2)
    assert len(design) == 40 * 5 and len(steps) == 40 * 4
    # Every move changes one parameter by Δ, and the others not.
    x = design.to_numpy()
    moves = x[steps["after"]] - x[steps["before"]]
    assert numpy.allclose(numpy.abs(moves).sum(axis=1), 2 / 3)
    y = 3 * x[:, 0] - 2 * x[:, 1] + x[:, 3] ** 2
    table = explore.morris_analysis(y, steps).set_index("parameter")
    assert list(table.index) == list(bounds)
    assert table.loc["x1", "mu_star"] == pytest.approx(3) and table.loc["x1", "sigma"] == pytest.approx(0, abs=1e-12)
    assert table.loc["x2", "mu"] == pytest.approx(-2) and table.loc["x2", "mu_star"] == pytest.approx(2)
    assert table.loc["x3", "mu_star"] == 0 and table.loc["x3", "sigma"] == 0
    # x4: the effects are 2/3 and 4/3, each half the time in expectation.
    assert abs(table.loc["x4", "mu_star"] - 1) <= table.loc["x4", "mu_star_conf"]
    assert 0.2 < table.loc["x4", "sigma"] < 0.45 and 0 < table.loc["x4", "mu_star_conf"] < 0.2
    # Screening: the ranking by μ* is x1, x2, x4, x3.
    assert list(table["mu_star"].sort_values(ascending=False).index) == ["x1", "x2", "x4", "x3"]


def test_morris_of_the_model_matches_its_worlds_played_one_by_one():
    bounds = {"catastrophe": (0.2, 0.6), "resource_mean": (4, 9)}
    table = explore.morris("mean_gdp", bounds, trajectories=3, seeds=[2, 7], turns=8, progress=False, tribute=15)
    design, steps = explore.morris_design(bounds, trajectories=3, whole=["resource_mean"])
    assert design["resource_mean"].dtype == numpy.int64
    y = [numpy.mean([quorvath.World(seed=s, tribute=15, **point).run(8)["mean_gdp"].iloc[-1] for s in (2, 7)])
         for point in design.to_dict("records")]
    expected = explore.morris_analysis(numpy.array(y), steps)
    pandas.testing.assert_frame_equal(table, expected, check_exact=True)
    assert table.attrs["runs"] == 3 * 3 * 2


@pytest.fixture
def no_sweep(monkeypatch):
    """A sweep played here fails the test: the arguments must be refused before."""
    def refuse(*args, **kwargs):
        raise AssertionError("a sweep was played")
    monkeypatch.setattr(quorvath, "sweep", refuse)


SUMMARIES = lambda runs: [runs["gdp_per_head"].mean(), runs["population"].mean()]  # noqa: E731


@pytest.mark.parametrize("call, error, message", [
    (lambda: explore.morris("states_afterr", {"g": (1, 2)}), KeyError, "did you mean 'states_after'"),
    (lambda: explore.morris("states_after", {"g": (2, 1)}), ValueError, "low < high"),
    (lambda: explore.morris("states_after", {"g": (1, 2)}, levels=5), ValueError, "even"),
    (lambda: explore.morris("states_after", {"g": (1, 2)}, trajectories=1), ValueError, "trajectories"),
    (lambda: explore.morris("states_after", {"g": (1, 2)}, g=3), TypeError, "both bounds and a fixed value"),
    (lambda: explore.discover(lambda r: r["states_aftr"] <= 5, {"g": (1, 2)}), KeyError, "states_aftr"),
    (lambda: explore.discover(lambda r: r["states_after"] <= 5, {"gravity": (1, 2)}), TypeError, "gravity"),
    (lambda: explore.discover(lambda r: r["states_after"] <= 5, share=0), ValueError, "share"),
    (lambda: explore.abc([1.0, 2.0], lambda r: [r["gdp_per_hed"].mean(), 0], {"g": None}), KeyError, "gdp_per_hed"),
    (lambda: explore.abc([1.0], SUMMARIES, {"g": None}), ValueError, "2 values and observed has 1"),
    (lambda: explore.abc([1.0, 2.0], SUMMARIES, {"g": None}, method="mcmc"), ValueError, "method"),
    (lambda: explore.abc([1.0, 2.0], SUMMARIES, {"g": (0, 8)}, seeds=[1, 2]), ValueError, "number of seeds"),
    (lambda: explore.abc([1.0, 2.0], SUMMARIES, {"g": None}, particles=100, quantile=0.001,
                         max_simulations=1000), ValueError, "max_simulations"),
    (lambda: explore.abc([1.0, numpy.nan], SUMMARIES, {"g": None}), ValueError, "finite"),
])
def test_arguments_are_checked_before_any_run(no_sweep, call, error, message):
    with pytest.raises(error, match=message):
        call()


@pytest.mark.filterwarnings("ignore:.*runs? failed", "ignore:.*outside its range")
@pytest.mark.parametrize("call", [
    lambda b: explore.morris("states_after", b, trajectories=2, seeds=[3], turns=200, progress=False),
    lambda b: explore.discover(lambda r: r["states_after"] <= 5, b, n=8, seeds=[3], turns=200, progress=False),
    lambda b: explore.abc([1.0], lambda r: [r["states_after"].mean()], b, method="rejection", particles=4,
                          quantile=0.5, seeds=1, turns=200),
], ids=["morris", "discover", "abc"])
def test_runs_that_stop_before_the_turn_are_refused_with_their_point(call):
    # A depreciation far above 1 makes reserves overflow within 200 turns.
    with pytest.raises(RuntimeError, match=r"runs stopped before turn 200; the first: point \d+ "
                                           r"\{'depreciation': [\d.]+\}, seed \d+: .*overflow"):
        call({"depreciation": (5.0, 10.0)})


def test_methods_take_the_meaningful_ranges_by_default(monkeypatch):
    seen = []

    def record(design, **kwargs):
        seen.append(design)
        raise RuntimeError("recorded")

    monkeypatch.setattr(quorvath, "sweep", record)
    with pytest.raises(RuntimeError, match="recorded"):
        explore.morris("states_after", seeds=1, turns=2)
    with pytest.raises(RuntimeError, match="recorded"):
        explore.discover(lambda r: r["states_after"] <= 5, seeds=1, turns=2)
    with pytest.raises(RuntimeError, match="recorded"):
        explore.abc([0.2, 5000.0], SUMMARIES, {"lambda1": None, "g": (1, 3)}, turns=2)
    known = quorvath.parameters()
    for design in seen[:2]:
        assert list(design.columns) == list(known.index)
        for name in design.columns:
            assert design[name].between(known.loc[name, "low"], known.loc[name, "high"]).all(), name
    assert seen[2]["lambda1"].between(0, 1).all() and seen[2]["g"].between(1, 3).all()


@pytest.fixture(scope="module")
def planted():
    # 3000 uniform points in [0, 1]³; the cases are the box a in [0.2, 0.5], b >= 0.6, c free,
    # with 5% of all outcomes flipped.
    rng = numpy.random.default_rng(4)
    x = pandas.DataFrame(rng.random((3000, 3)), columns=["a", "b", "c"])
    inside = (x["a"].between(0.2, 0.5) & (x["b"] >= 0.6)).to_numpy()
    return x, inside ^ (rng.random(3000) < 0.05), inside


def test_prim_finds_a_planted_box(planted):
    x, y, inside = planted
    result = explore.prim(x, y)
    t = result.trajectory
    # Peeling shrinks the box and the coverage step by step, down to the minimum support.
    assert (numpy.diff(t["support"]) < 0).all() and (numpy.diff(t["coverage"]) <= 0).all()
    assert t["support"].iloc[-1] >= 0.05 and t["density"].iloc[0] == pytest.approx(y.mean())
    box = result.box(min_density=0.9)
    assert result.restricted(box) == ["a", "b"]
    assert box["a"][0] == pytest.approx(0.2, abs=0.02) and box["a"][1] == pytest.approx(0.5, abs=0.02)
    assert box["b"][0] == pytest.approx(0.6, abs=0.02)
    s = result.stats(box)
    # Of the cases, those made by the flips outside the box (about a fifth) cannot be covered.
    best_coverage = (y & inside).sum() / y.sum()
    assert s["density"] >= 0.9 and s["coverage"] >= 0.9 * best_coverage


def test_prim_pasting_takes_in_a_denser_slab_beside_the_box():
    # Cases with probability 0.99 for a in [0.5, 0.6), 0.8 for a >= 0.6, none below 0.5: the box
    # a >= 0.6 has density 0.8, and pasting its lower limit down to 0.5 raises it; further down
    # it would fall, so the limit stops there.
    rng = numpy.random.default_rng(7)
    x = pandas.DataFrame(rng.random((4000, 2)), columns=["a", "b"])
    a = x["a"].to_numpy()
    y = rng.random(4000) < numpy.where(a >= 0.6, 0.8, numpy.where(a >= 0.5, 0.99, 0.0))
    result = explore.prim(x, y)
    box = {"a": (0.6, 1.0), "b": (0.0, 1.0)}
    pasted = result.paste(box=box)
    assert pasted["a"][0] == pytest.approx(0.5, abs=0.02) and pasted["b"] == box["b"]
    assert result.stats(pasted)["density"] > result.stats(box)["density"]
    # A box that nothing beside it would make denser stays as it is.
    assert result.paste(box={"a": (0.5, 0.6), "b": (0.0, 1.0)}) == {"a": (0.5, 0.6), "b": (0.0, 1.0)}


def test_cart_finds_the_planted_box_as_its_densest_leaf(planted):
    pytest.importorskip("sklearn")
    x, y, inside = planted
    leaves = explore.cart(x, y, max_depth=3)
    best = leaves.iloc[0]
    assert best["density"] >= 0.9 and best["restricted"] == 2
    assert best["box"]["a"][0] == pytest.approx(0.2, abs=0.02) and best["box"]["a"][1] == pytest.approx(0.5, abs=0.02)
    assert best["box"]["b"][0] == pytest.approx(0.6, abs=0.02)
    # The leaves part the points: their supports add up to 1, and the coverages too.
    assert leaves["support"].sum() == pytest.approx(1) and leaves["coverage"].sum() == pytest.approx(1)


def test_prim_with_whole_values_cuts_ties_whole():
    # A whole parameter's repeated values: a cut removes every point of a value or none.
    rng = numpy.random.default_rng(1)
    x = pandas.DataFrame({"k": rng.integers(1, 11, 2000), "u": rng.random(2000)})
    y = (x["k"] >= 8).to_numpy()
    result = explore.prim(x, y)
    box = result.box(min_density=1.0)
    assert box["k"] == (8, 10) and result.stats(box)["coverage"] == 1.0


@pytest.mark.parametrize("x, y, message", [
    (pandas.DataFrame({"a": [0.1, 0.2]}), [True], "2 points but 1 outcomes"),
    (pandas.DataFrame({"a": [0.1, 0.2]}), [False, False], "nothing to find"),
    (pandas.DataFrame({"a": [0.1, 0.2]}), [0.5, 1], "yes/no"),
])
def test_prim_refuses(x, y, message):
    with pytest.raises(ValueError, match=message):
        explore.prim(x, y)


def test_discover_over_the_model_marks_the_points_by_their_runs_share():
    result = explore.discover(lambda r: r["states_after"] <= 30, {"tribute": (0, 40), "g": (1, 4)}, n=16, seeds=3,
                              turns=5, share=2 / 3, progress=False)
    points = result.points
    runs = quorvath.sweep(design=points[["tribute", "g"]], seeds=[1, 2, 3], turns=5, summary=True, progress=False)
    share = (runs["states_after"] <= 30).groupby(runs["point"]).mean().to_numpy()
    numpy.testing.assert_array_equal(points["share"].to_numpy(), share)
    assert numpy.array_equal(result.y, share >= 2 / 3)


TRUTH = {"lambda1": 0.4, "depreciation": 0.7}


@pytest.fixture(scope="module")
def observed():
    # Data the model made at known parameters: four runs of 10 turns with seeds no particle plays.
    runs = quorvath.sweep(seeds=range(5001, 5005), turns=10, summary=True, progress=False, **TRUTH)
    return SUMMARIES(runs)


def abc_of(observed, **kwargs):
    return explore.abc(observed, SUMMARIES, {"lambda1": None, "depreciation": None}, particles=50, seeds=4, turns=10,
                       **kwargs)


def test_abc_rejection_recovers_known_parameters_and_narrows_with_the_tolerance(observed):
    # The gdp per head tells lambda1, the population the depreciation.
    wide = abc_of(observed, method="rejection", quantile=0.4)
    narrow = abc_of(observed, method="rejection", quantile=0.1)
    assert narrow.tolerance < wide.tolerance
    for result in (wide, narrow):
        interval = result.interval(0.95)
        for name, value in TRUTH.items():
            assert interval.loc[name, "low"] <= value <= interval.loc[name, "high"], (name, interval)
        assert len(result.posterior) == 50 and result.posterior["weight"].sum() == pytest.approx(1)
        assert (result.posterior["distance"] <= result.tolerance).all()
    for name in TRUTH:
        assert narrow.posterior[name].std() < 0.8 * wide.posterior[name].std(), name
    # The prior's draws: uniform over the meaningful ranges; the simulations' record holds them all.
    first = narrow.simulations
    assert len(first) == 500 and first["lambda1"].between(0, 1).all()
    # Seeded: the same call gives the same posterior.
    pandas.testing.assert_frame_equal(abc_of(observed, method="rejection", quantile=0.4).posterior, wide.posterior)


def test_abc_smc_recovers_known_parameters_with_falling_tolerances(observed):
    result = abc_of(observed, method="smc", quantile=0.4, generations=2)
    g = result.generations
    assert list(g["generation"]) == [0, 1, 2] and (numpy.diff(g["tolerance"]) < 0).all()
    interval = result.interval(0.95)
    for name, value in TRUTH.items():
        assert interval.loc[name, "low"] <= value <= interval.loc[name, "high"], (name, interval)
        # Far narrower than the prior (standard deviation 0.29 over 0..1).
        assert interval.loc[name, "high"] - interval.loc[name, "low"] < 0.5, name
    assert result.posterior["weight"].sum() == pytest.approx(1) and (result.posterior["weight"] > 0).all()
    assert (result.posterior["distance"] <= result.tolerance).all()
    assert abs(result.mean()["lambda1"] - 0.4) < 0.1


def test_charts_draw(planted, observed):
    matplotlib = pytest.importorskip("matplotlib")
    matplotlib.use("Agg")
    x, y, _ = planted
    result = explore.prim(x, y)
    ax = explore.box_chart(result, result.box(min_density=0.9))
    assert [t.get_text() for t in ax.get_yticklabels()] == ["a", "b"]
    assert explore.tradeoff_chart(result).collections
    bounds = {name: (0.0, 1.0) for name in ("x1", "x2")}
    design, steps = explore.morris_design(bounds, trajectories=4)
    table = explore.morris_analysis(design["x1"] * 2 + design["x2"] ** 2, steps)
    bars, scatter = explore.morris_chart(table)
    assert [t.get_text() for t in bars.get_yticklabels()] == list(table.sort_values("mu_star")["parameter"])
    assert {t.get_text() for t in scatter.texts} == {"x1", "x2"}
    posterior = abc_of(observed, method="rejection", quantile=0.4)
    axes = explore.posterior_chart(posterior, truth=TRUTH)
    assert [a.get_xlabel() for a in axes] == ["lambda1", "depreciation"]
