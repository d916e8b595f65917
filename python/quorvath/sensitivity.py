# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quorvath developers
"""Sobol sensitivity indices of a statistic of the model.

    import quorvath.sensitivity
    bounds = {"catastrophe": (0.1, 0.7), "g": (1, 3), "tribute": (5, 20)}
    table = quorvath.sensitivity.sobol("states_after", bounds, n=64, seeds=4, turns=300, replicates=8)

Saltelli's sampling: two independent matrices A and B of n points each, drawn from one scrambled
Sobol sequence of twice the dimension (scipy.stats.qmc), and for every parameter i the matrix
AB_i, A with its column i taken from B (and, for second-order indices, BA_i, B with its column i
from A); n × (d + 2) points in all (n × (2d + 2) with second order), each played with every seed.
The first-order index follows Saltelli et al. (2010), the total index Jansen (1999), the
second-order index Saltelli (2002); all divide by the variance of the outputs of A and B together.

The intervals come from randomised quasi-Monte Carlo: the analysis is repeated R times, each
replicate with its own independent scramble of the sequence and its own seeds of the model, so
that the R estimates are independent and identically distributed. The index is their mean, its
interval the mean ± t(R − 1) · s / √R with s the spread of the R estimates. This takes in the
sequence's own error (far smaller than that of independent draws, which a bootstrap over its
rows would assume) and the seeds' noise alike.

The estimators are plain functions over arrays (sobol_indices, sobol_analysis), so that they can
be checked on functions whose indices are known.
"""

import numpy
import pandas
from scipy import stats
from scipy.stats import qmc

__all__ = ["saltelli_design", "sobol_indices", "sobol_analysis", "sobol", "replicates_for", "bar_chart"]


def _check_base_size(n):
    if isinstance(n, bool) or int(n) != n or n < 2 or int(n) & (int(n) - 1):
        raise ValueError(f"n must be a power of 2 of at least 2 (the Sobol sequence's balance), not {n!r}")
    return int(n)


def _replicate_rng(sample_seed, replicate):
    """The scramble of replicate r: a generator of its own, independent of every other replicate's."""
    return numpy.random.default_rng(numpy.random.SeedSequence([int(sample_seed), int(replicate)]))


def saltelli_design(bounds, n, sample_seed=0, whole=(), second_order=False, replicate=None):
    """The points of Saltelli's scheme as a DataFrame, one column per parameter of `bounds` (a
    mapping name -> (low, high)): the rows of A, then those of B, then AB_1 ... AB_d, and with
    second_order BA_1 ... BA_d.

    A parameter named in `whole` takes whole numbers: low..high, each with the same share of the
    points. n must be a power of 2. The scramble is seeded by sample_seed alone, or with a
    replicate number by both (each replicate's scramble independent of the others')."""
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
    seed = sample_seed if replicate is None else _replicate_rng(sample_seed, replicate)
    unit = qmc.Sobol(d=2 * d, scramble=True, seed=seed).random(n)
    # A whole parameter splits [low, high + 1) into equal steps and takes the step's low end.
    span_high = numpy.where(is_whole, high + 1, high)
    a = qmc.scale(unit[:, :d], low, span_high)
    b = qmc.scale(unit[:, d:], low, span_high)
    a[:, is_whole] = numpy.floor(a[:, is_whole])
    b[:, is_whole] = numpy.floor(b[:, is_whole])
    ab = numpy.repeat(a[numpy.newaxis], d, axis=0)
    for i in range(d):
        ab[i, :, i] = b[:, i]
    blocks = [a, b, ab.reshape(d * n, d)]
    if second_order:
        ba = numpy.repeat(b[numpy.newaxis], d, axis=0)
        for i in range(d):
            ba[i, :, i] = a[:, i]
        blocks.append(ba.reshape(d * n, d))
    frame = pandas.DataFrame(numpy.vstack(blocks), columns=names)
    for name in numpy.array(names)[is_whole]:
        frame[name] = frame[name].astype("int64")
    return frame


def sobol_indices(f_a, f_b, f_ab, f_ba=None):
    """First-order and total indices from the outputs of A and B (n values each, on the last
    axis) and of AB_i (f_ab[i], same shape): (S1, ST), one value per parameter. With the outputs
    of BA_i, also S2, a d × d matrix of second-order indices (NaN on the diagonal).

    S1_i  = mean((f_B - m) (f_ABi - f_A)) / V                  (Saltelli et al. 2010)
    ST_i  = mean((f_A - f_ABi)^2) / (2 V)                      (Jansen 1999)
    S2_ij = mean(f_BAi f_ABj - f_A f_B) / V - S1_i - S1_j      (Saltelli 2002, centred outputs,
                                                             averaged with its mirror f_BAj f_ABi)
    with m and V the mean and variance of f_A and f_B together. Extra leading axes broadcast: the
    indices of many replicates at once (f_ab then has the parameter axis second to last)."""
    f_a = numpy.asarray(f_a, dtype=float)
    f_b = numpy.asarray(f_b, dtype=float)
    f_ab = numpy.asarray(f_ab, dtype=float)
    both = numpy.concatenate([f_a, f_b], axis=-1)
    variance = numpy.var(both, axis=-1)
    # Centred outputs give the same index in expectation and a far smaller spread when the
    # output's mean is large against its variation (a count of states, say).
    centre = numpy.mean(both, axis=-1, keepdims=True)
    f_a, f_b = f_a - centre, f_b - centre
    f_ab = f_ab - centre[..., numpy.newaxis, :]
    f_a_, f_b_ = f_a[..., numpy.newaxis, :], f_b[..., numpy.newaxis, :]
    v = variance[..., numpy.newaxis]
    s1 = numpy.mean(f_b_ * (f_ab - f_a_), axis=-1) / v
    st = 0.5 * numpy.mean((f_a_ - f_ab) ** 2, axis=-1) / v
    if f_ba is None:
        return s1, st
    f_ba = numpy.asarray(f_ba, dtype=float) - centre[..., numpy.newaxis, :]
    # closed[i, j] = mean(f_BAi f_ABj - f_A f_B) / V, the closed index of i and j together.
    closed = (numpy.einsum("...in,...jn->...ij", f_ba, f_ab) / f_a.shape[-1]
              - numpy.mean(f_a * f_b, axis=-1)[..., numpy.newaxis, numpy.newaxis]) / v[..., numpy.newaxis]
    # Both orders (BA_i with AB_j, BA_j with AB_i) estimate the same closed index: their mean.
    closed = 0.5 * (closed + numpy.swapaxes(closed, -1, -2))
    s2 = closed - s1[..., :, numpy.newaxis] - s1[..., numpy.newaxis, :]
    d = s1.shape[-1]
    s2[..., numpy.arange(d), numpy.arange(d)] = numpy.nan
    return s1, st, s2


def _interval(estimates, confidence):
    """Mean and t-interval half-width over the replicates (axis 0); NaN widths with one replicate."""
    r = estimates.shape[0]
    mean = numpy.mean(estimates, axis=0)
    if r < 2:
        return mean, numpy.full_like(mean, numpy.nan)
    spread = numpy.std(estimates, axis=0, ddof=1)
    return mean, stats.t.ppf(0.5 + confidence / 2, r - 1) * spread / numpy.sqrt(r)


def _impossible(value, half):
    """An index outside [0, 1] by more than its interval's half-width."""
    return (value + half < 0) | (value - half > 1)


def sobol_analysis(y, d, confidence=0.95, second_order=False):
    """The indices of d parameters from the outputs y of R replicates of a saltelli_design: an
    R × N array (a single replicate may be given as a vector), each row in its design's row order.
    A dict of arrays: S1, S1_conf, ST, ST_conf (a _conf is the half-width of the t interval at the
    given confidence over the R replicates; NaN with one replicate), S1_impossible and
    ST_impossible (the index lies outside [0, 1] beyond its interval: the estimate is off, more
    runs are needed), and the R estimates themselves (S1_replicates, ST_replicates). With
    second_order, also S2 and S2_conf, d × d (NaN on the diagonal)."""
    y = numpy.asarray(y, dtype=float)
    if y.ndim == 1:
        y = y[numpy.newaxis]
    if y.ndim != 2:
        raise ValueError("the outputs are not one row per replicate")
    blocks = 2 * d + 2 if second_order else d + 2
    if d < 1 or y.shape[1] % blocks:
        raise ValueError(f"{y.shape[1]} outputs are not n × ({'2d + 2' if second_order else 'd + 2'}) for d = {d}")
    n = y.shape[1] // blocks
    if not numpy.all(numpy.isfinite(y)):
        raise ValueError("the outputs hold values that are not finite numbers")
    f_a, f_b = y[:, :n], y[:, n:2 * n]
    if numpy.any(numpy.var(numpy.concatenate([f_a, f_b], axis=1), axis=1) == 0):
        raise ValueError("the output does not vary over the samples: no index can be told")
    f_ab = y[:, 2 * n:(2 + d) * n].reshape(-1, d, n)
    f_ba = y[:, (2 + d) * n:].reshape(-1, d, n) if second_order else None
    estimates = sobol_indices(f_a, f_b, f_ab, f_ba)
    result = {}
    for key, values in zip(("S1", "ST", "S2"), estimates):
        mean, half = _interval(values, confidence)
        result[key], result[key + "_conf"] = mean, half
        if key != "S2":
            result[key + "_impossible"] = _impossible(mean, numpy.nan_to_num(half))
            result[key + "_replicates"] = values
    return result


def replicates_for(table, half_width, index="ST"):
    """How many replicates (of the same n and seeds) bring the widest interval of `index` ("S1"
    or "ST") of a sobol() table down to `half_width`: the interval narrows as 1/√R (and a little
    more as t(R − 1) falls towards the normal quantile)."""
    r = int(table.attrs["replicates"])
    widest = float(numpy.nanmax(table[index + "_conf"]))
    spread = widest / stats.t.ppf(0.5 + table.attrs["confidence"] / 2, r - 1) * numpy.sqrt(r)
    needed = max(2, int(numpy.ceil((spread * stats.norm.ppf(0.5 + table.attrs["confidence"] / 2) / half_width) ** 2)))
    # The t quantile of the count found is a little above the normal one: step up until it fits.
    while stats.t.ppf(0.5 + table.attrs["confidence"] / 2, needed - 1) * spread / numpy.sqrt(needed) > half_width:
        needed += 1
    return needed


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


def _replicate_seeds(seeds, replicate):
    """The seeds of replicate r: with a count k, the seeds r·k + 1 .. (r + 1)·k; with a sequence,
    its seeds shifted by r times the width of their range, so that no two replicates share one."""
    if isinstance(seeds, (int, numpy.integer)) and not isinstance(seeds, bool):
        k = int(seeds)
        return list(range(replicate * k + 1, (replicate + 1) * k + 1))
    values = [int(v) for v in seeds]
    width = max(values) - min(values) + 1
    return [v + replicate * width for v in values]


def _check_seeds(seeds, replicates):
    if isinstance(seeds, bool):
        raise TypeError("seeds must be a count or a sequence of whole numbers")
    if isinstance(seeds, (int, numpy.integer)):
        if seeds < 1:
            raise ValueError(f"the number of seeds per point must be at least 1, not {seeds}")
        low, high = 1, int(seeds) * replicates
    else:
        values = [int(v) for v in seeds]
        if not values:
            raise ValueError("no seeds")
        if len(set(values)) != len(values):
            raise ValueError("the seeds repeat one another")
        low, high = min(values), max(values) + (replicates - 1) * (max(values) - min(values) + 1)
    if low < 0 or high > 0xFFFFFFFF:
        raise ValueError(f"the replicates' seeds ({low}..{high}) leave 0..4294967295")


def sobol(output, bounds=None, n=64, seeds=4, turns=300, replicates=8, agg="mean", confidence=0.95,
          second_order=False, sample_seed=0, **sweep_args):
    """First-order and total Sobol indices of one statistic at a chosen turn, with honest
    intervals from `replicates` independent replicates.

    output: a column of the sweep's summary (states_after, mean_gdp, population, ...).
    bounds: a mapping parameter -> (low, high); by default every parameter over its meaningful
    range (quorvath.parameters()); a name mapped to None takes its meaningful range. The other
    parameters keep their defaults or the single values given in sweep_args. n: the base sample
    size of one replicate, a power of 2 (n × (len(bounds) + 2) points per replicate, each played
    with every seed). seeds: the seeds of every point of replicate 0, a count k (seeds 1..k) or a
    sequence; replicate r plays the same number of other seeds (k·r + 1 .. k·r + k), so that the
    replicates' seed noise is independent too. turns: the turn at which the statistic is read.
    agg: how the seeds' values of one point become one output ("mean" by default). Other
    keywords go to quorvath.sweep (jobs, progress, client, fixed parameter values).

    Everything is checked before the first run: the output's name, the bounds, the sizes.

    Returns a DataFrame: parameter, S1, S1_conf, ST, ST_conf, S1_impossible, ST_impossible, where
    a _conf is the half-width of the t interval over the replicates and an _impossible is True
    when the index lies outside [0, 1] beyond its interval. attrs: "replicates", "confidence",
    "runs", "seed_noise" (with agg="mean" and two seeds or more: the mean over the replicates of
    the share of the output's variance particular to the seeds), and with second_order=True
    "second_order", a DataFrame of the pairs (parameter_i, parameter_j, S2, S2_conf) from the
    extra matrices BA_i (n × (2d + 2) points per replicate). A run that stops at a floating-point
    error before `turns` has no value there: RuntimeError naming its point."""
    from . import check_output, method_bounds, sweep

    check_output(output)
    bounds, whole = method_bounds(bounds, sweep_args)
    _check_base_size(n)
    if isinstance(replicates, bool) or int(replicates) != replicates or replicates < 1:
        raise ValueError(f"replicates must be a whole number of at least 1 (2 for an interval), not {replicates!r}")
    replicates = int(replicates)
    if not 0 < confidence < 1:
        raise ValueError(f"confidence must lie between 0 and 1, not {confidence!r}")
    _check_seeds(seeds, replicates)
    if isinstance(turns, bool) or int(turns) != turns or turns < 1:
        raise ValueError(f"turns must be a whole number of at least 1, not {turns!r}")

    d = len(bounds)
    outputs, noise, runs_played = [], [], 0
    for r in range(replicates):
        design = saltelli_design(bounds, n, sample_seed=sample_seed, whole=whole, second_order=second_order,
                                 replicate=r)
        replicate_seeds = _replicate_seeds(seeds, r)
        runs = sweep(design=design, seeds=replicate_seeds, turns=turns, summary=True, **sweep_args)
        runs_played += len(runs)
        short = runs[runs["turns"] < int(turns)]
        if len(short):
            first = short.iloc[0]
            raise RuntimeError(f"{len(short)} runs stopped before turn {int(turns)}; the first: point "
                               f"{int(first['point'])}, seed {int(first['seed'])}: {first['error']}")
        y = runs.groupby("point", sort=True)[output].agg(agg).to_numpy()
        outputs.append(y)
        if agg == "mean" and len(replicate_seeds) > 1:
            noise.append(_seed_noise_share(runs.sort_values("run")[output].to_numpy(), len(replicate_seeds),
                                           numpy.var(y[:2 * n])))
    result = sobol_analysis(numpy.array(outputs), d, confidence=confidence, second_order=second_order)
    names = list(bounds)
    table = pandas.DataFrame({"parameter": names, **{key: result[key] for key in (
        "S1", "S1_conf", "ST", "ST_conf", "S1_impossible", "ST_impossible")}})
    table.attrs.update(replicates=replicates, confidence=confidence, runs=runs_played, n=n)
    if noise:
        table.attrs["seed_noise"] = float(numpy.mean(noise))
    if second_order:
        pairs = [(names[i], names[j], result["S2"][i, j], result["S2_conf"][i, j])
                 for i in range(d) for j in range(i + 1, d)]
        table.attrs["second_order"] = pandas.DataFrame(pairs, columns=["parameter_i", "parameter_j", "S2", "S2_conf"])
    return table


def bar_chart(table, ax=None, title=None):
    """Draws a table of sobol() as bars, S1 and ST side by side for every parameter, with their
    intervals as error bars, on `ax` (default: a new figure's axes); returns the axes. An
    impossible estimate (outside [0, 1] beyond its interval) is drawn hatched in red and marked."""
    import matplotlib.pyplot as plt

    if ax is None:
        _, ax = plt.subplots(figsize=(7, 4), layout="constrained")
    x = numpy.arange(len(table))
    level = round(100 * table.attrs.get("confidence", 0.95))
    flagged = False
    for shift, key, label in ((-0.2, "S1", "first order S1"), (0.2, "ST", "total ST")):
        conf = numpy.nan_to_num(table[key + "_conf"].to_numpy())
        bars = ax.bar(x + shift, table[key], 0.4, yerr=conf, capsize=3, label=label)
        bad = table.get(key + "_impossible", pandas.Series(False, index=table.index)).to_numpy(bool)
        for bar, is_bad in zip(bars, bad):
            if is_bad:
                flagged = True
                bar.set_hatch("//")
                bar.set_edgecolor("red")
                top = bar.get_height()
                ax.annotate("!", (bar.get_x() + bar.get_width() / 2, top), ha="center",
                            va="bottom" if top >= 0 else "top", color="red", fontweight="bold")
    ax.set_xticks(x, table["parameter"])
    ax.axhline(0, color="black", linewidth=0.8)
    ax.axhline(1, color="grey", linewidth=0.6, linestyle=":")
    ax.set_ylabel(f"Sobol index ({level}% interval)")
    if flagged:
        from matplotlib.patches import Patch
        ax.legend(handles=ax.get_legend_handles_labels()[0]
                  + [Patch(facecolor="white", edgecolor="red", hatch="//", label="outside [0, 1]: unreliable")])
    else:
        ax.legend()
    if title:
        ax.set_title(title)
    return ax
