# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quorvath developers
"""Sobol sensitivity indices of a statistic of the model.

    import quorvath.sensitivity
    bounds = {"catastrophe": (0.1, 0.7), "g": (1, 3), "tribute": (5, 20)}
    table = quorvath.sensitivity.sobol("states_after", bounds, n=64, seeds=range(1, 6), turns=300)

Saltelli's sampling: two independent matrices A and B of n points each, drawn from one scrambled
Sobol sequence of twice the dimension (scipy.stats.qmc), and for every parameter i the matrix
AB_i, A with its column i taken from B; n × (d + 2) points in all, each played with every seed.
The first-order index follows Saltelli et al. (2010), the total index Jansen (1999); both divide
by the variance of the outputs of A and B together. The intervals come from a bootstrap over the
n rows (scipy.stats.bootstrap), the same resampled rows for A, B and every AB_i.

The estimators are plain functions over arrays (sobol_indices, sobol_analysis), so that they can
be checked on functions whose indices are known.
"""

import numpy
import pandas
from scipy import stats
from scipy.stats import qmc

__all__ = ["saltelli_design", "sobol_indices", "sobol_analysis", "sobol", "bar_chart"]


def _check_base_size(n):
    if isinstance(n, bool) or int(n) != n or n < 2 or int(n) & (int(n) - 1):
        raise ValueError(f"n must be a power of 2 of at least 2 (the Sobol sequence's balance), not {n!r}")
    return int(n)


def saltelli_design(bounds, n, sample_seed=0, whole=()):
    """The n × (d + 2) points of Saltelli's scheme as a DataFrame, one column per parameter of
    `bounds` (a mapping name -> (low, high)): the rows of A, then those of B, then AB_1 ... AB_d.

    A parameter named in `whole` takes whole numbers: low..high, each with the same share of the
    points. n must be a power of 2."""
    n = _check_base_size(n)
    names = list(bounds)
    if not names:
        raise ValueError("no parameter bounds")
    low = numpy.array([float(bounds[name][0]) for name in names])
    high = numpy.array([float(bounds[name][1]) for name in names])
    for name, lo, hi in zip(names, low, high):
        if not lo < hi:
            raise ValueError(f"parameter {name}: the bounds ({lo:g}, {hi:g}) are not low < high")
    is_whole = numpy.array([name in whole for name in names])
    for name, lo, hi, w in zip(names, low, high, is_whole):
        if w and not (lo.is_integer() and hi.is_integer()):
            raise ValueError(f"parameter {name}: a whole-number parameter needs whole bounds")
    d = len(names)
    unit = qmc.Sobol(d=2 * d, scramble=True, seed=sample_seed).random(n)
    # A whole parameter splits [low, high + 1) into equal steps and takes the step's low end.
    span_high = numpy.where(is_whole, high + 1, high)
    a = qmc.scale(unit[:, :d], low, span_high)
    b = qmc.scale(unit[:, d:], low, span_high)
    a[:, is_whole] = numpy.floor(a[:, is_whole])
    b[:, is_whole] = numpy.floor(b[:, is_whole])
    ab = numpy.repeat(a[numpy.newaxis], d, axis=0)
    for i in range(d):
        ab[i, :, i] = b[:, i]
    frame = pandas.DataFrame(numpy.vstack([a, b, ab.reshape(d * n, d)]), columns=names)
    for name in numpy.array(names)[is_whole]:
        frame[name] = frame[name].astype("int64")
    return frame


def sobol_indices(f_a, f_b, f_ab):
    """First-order and total indices from the outputs of A and B (n values each, on the last
    axis) and of AB_i (f_ab[i], same shape): (S1, ST), one value per parameter.

    S1_i = mean((f_B - m) (f_ABi - f_A)) / V  (Saltelli et al. 2010)
    ST_i = mean((f_A - f_ABi)^2) / (2 V)     (Jansen 1999)
    with m and V the mean and variance of f_A and f_B together. Extra leading axes of f_a and f_b broadcast."""
    f_a = numpy.asarray(f_a, dtype=float)
    f_b = numpy.asarray(f_b, dtype=float)
    f_ab = numpy.asarray(f_ab, dtype=float)
    both = numpy.concatenate([f_a, f_b], axis=-1)
    variance = numpy.var(both, axis=-1)
    # Centred outputs give the same index in expectation and a far smaller spread when the
    # output's mean is large against its variation (a count of states, say).
    centre = numpy.mean(both, axis=-1, keepdims=True)
    s1 = numpy.mean((f_b - centre) * (f_ab - f_a), axis=-1) / variance
    st = 0.5 * numpy.mean((f_a - f_ab) ** 2, axis=-1) / variance
    return s1, st


def sobol_analysis(y, d, confidence=0.95, resamples=1000, sample_seed=0):
    """The indices of d parameters from the outputs y of a saltelli_design, in its row order.
    A dict of arrays: S1, S1_conf, ST, ST_conf, where a _conf is the half-width of the interval
    at the given confidence, from the bootstrap's standard error under a normal law."""
    y = numpy.asarray(y, dtype=float).ravel()
    if d < 1 or len(y) % (d + 2):
        raise ValueError(f"{len(y)} outputs are not n × (d + 2) for d = {d}")
    n = len(y) // (d + 2)
    if not numpy.all(numpy.isfinite(y)):
        raise ValueError("the outputs hold values that are not finite numbers")
    f_a, f_b, f_ab = y[:n], y[n:2 * n], y[2 * n:].reshape(d, n)
    if numpy.var(numpy.concatenate([f_a, f_b])) == 0:
        raise ValueError("the output does not vary over the samples: no index can be told")
    s1, st = sobol_indices(f_a, f_b, f_ab)

    def statistic(f_a, f_b, *f_ab, axis=-1):
        # The bootstrap hands resampled rows on the last axis, the same rows for every array.
        s1, st = sobol_indices(f_a, f_b, numpy.stack(f_ab))
        return numpy.concatenate([s1, st])

    boot = stats.bootstrap((f_a, f_b, *f_ab), statistic, paired=True, vectorized=True, n_resamples=resamples,
                           method="percentile", random_state=numpy.random.default_rng(sample_seed))
    half = stats.norm.ppf(0.5 + confidence / 2) * boot.standard_error
    return {"S1": s1, "S1_conf": half[:d], "ST": st, "ST_conf": half[d:]}


def _seed_noise_share(values, seed_count, variance):
    """The share of `variance` (that of the points' means) that the seeds make, from the values
    of every point's runs (seeds fastest). Every point is played with the same seeds, so a seed's
    effect common to all points cancels; what stays is the interaction of seed and point, the
    residual of a two-way additive fit, whose variance in a mean over the seeds is that residual's
    mean square divided by the seed count."""
    v = values.reshape(-1, seed_count)
    residual = v - v.mean(axis=1, keepdims=True) - v.mean(axis=0, keepdims=True) + v.mean()
    mean_square = numpy.sum(residual ** 2) / ((v.shape[0] - 1) * (seed_count - 1))
    return mean_square / seed_count / variance


def sobol(output, bounds, n, seeds, turns, agg="mean", confidence=0.95, resamples=1000, sample_seed=0,
          **sweep_args):
    """First-order and total Sobol indices of one statistic at a chosen turn.

    output: a column of the sweep's summary (states_after, mean_gdp, population, ...).
    bounds: a mapping parameter -> (low, high); the other parameters keep their defaults or the
    single values given in sweep_args. n: the base sample size, a power of 2 (n × (len(bounds)
    + 2) points are played, each with every seed). turns: the turn at which the statistic is
    read (the runs play that many turns). agg: how the seeds' values of one point become one
    output (a pandas aggregation, "mean" by default). Other keywords go to quorvath.sweep (jobs,
    progress, client, fixed parameter values).

    Returns a DataFrame: parameter, S1, S1_conf, ST, ST_conf. Every point has the same seeds, so
    the output is a deterministic function of the parameters, whose indices these are. With
    agg="mean" and two seeds or more, attrs["seed_noise"] is the share of that function's
    variance that is particular to these seeds (the interaction of seed and point; a seed's
    effect shared by all points cancels), which more seeds would average away. A run that stops at a
    floating-point error before `turns` has no value there: RuntimeError naming its point."""
    from . import parameters, sweep

    known = parameters()
    for name in bounds:
        if name not in known.index:
            raise TypeError(f"unknown parameter '{name}' (the parameters are {', '.join(known.index)})")
    whole = [name for name in bounds if known.loc[name, "whole"]]
    design = saltelli_design(bounds, n, sample_seed=sample_seed, whole=whole)
    runs = sweep(design=design, seeds=seeds, turns=turns, summary=True, **sweep_args)
    if output not in runs.columns:
        raise KeyError(f"'{output}' is not a column of the sweep's summary")
    short = runs[runs["turns"] < int(turns)]
    if len(short):
        first = short.iloc[0]
        raise RuntimeError(f"{len(short)} runs stopped before turn {int(turns)}; the first: point "
                           f"{int(first['point'])}, seed {int(first['seed'])}: {first['error']}")
    y = runs.groupby("point", sort=True)[output].agg(agg).to_numpy()
    result = sobol_analysis(y, len(bounds), confidence=confidence, resamples=resamples, sample_seed=sample_seed)
    table = pandas.DataFrame({"parameter": list(bounds), **result})
    seed_count = len(runs) // len(y)
    if agg == "mean" and seed_count > 1:
        n = len(y) // (len(bounds) + 2)
        table.attrs["seed_noise"] = _seed_noise_share(runs.sort_values("run")[output].to_numpy(), seed_count,
                                                      numpy.var(y[:2 * n]))
    return table


def bar_chart(table, ax=None, title=None):
    """Draws a table of sobol() as bars, S1 and ST side by side for every parameter, with their
    intervals as error bars, on `ax` (default: a new figure's axes); returns the axes."""
    import matplotlib.pyplot as plt

    if ax is None:
        _, ax = plt.subplots(figsize=(7, 4), layout="constrained")
    x = numpy.arange(len(table))
    ax.bar(x - 0.2, table["S1"], 0.4, yerr=table["S1_conf"], capsize=3, label="first order S1")
    ax.bar(x + 0.2, table["ST"], 0.4, yerr=table["ST_conf"], capsize=3, label="total ST")
    ax.set_xticks(x, table["parameter"])
    ax.axhline(0, color="black", linewidth=0.8)
    ax.set_ylabel("Sobol index (95% interval)")
    if title:
        ax.set_title(title)
    ax.legend()
    return ax
