# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quorvath developers
"""Exploring the model beyond variance shares: screening, scenario discovery and calibration.

    import quorvath.explore as ex
    effects = ex.morris("states_after", trajectories=20, seeds=4, turns=300)      # screening
    found = ex.discover(lambda runs: runs["states_after"] <= 5, n=256, seeds=8)    # scenarios
    post = ex.abc(observed, summaries, bounds={"catastrophe": None, "g": None})     # calibration

- Morris's elementary effects: r trajectories over a grid of `levels` levels, each moving one
  parameter at a time by Δ = levels / (2 (levels − 1)) of its range; μ* (the mean absolute
  effect, the screening measure), μ and σ (their spread, the sign of a nonlinear effect or of
  interactions), with bootstrap intervals over the trajectories, which are independent draws.
- PRIM (Friedman and Fisher 1999): boxes of the parameter space where a condition holds often:
  peeling (cutting off the share `peel_alpha` of the points at one end of one parameter, the cut
  that leaves the densest box, until `min_support` of the points are left), a trade-off curve
  of coverage against density over the peeled boxes, and pasting of the box chosen; cart() is
  the classification-tree alternative (scikit-learn), every leaf a box.
- Approximate Bayesian computation: rejection (the draws of the prior closest to the observed
  summaries) and a sequential Monte Carlo variant (population Monte Carlo, Beaumont et al. 2009:
  generations with falling tolerance, each drawn from the last one's weighted particles moved
  by a normal kernel of twice their covariance).

Each method takes its bounds from the parameters' meaningful ranges (quorvath.parameters())
unless given, plays the model through quorvath.sweep (jobs=, client= go there), and checks its
arguments before the first run. The analyses are plain functions over arrays, so that they can
be checked on functions whose answers are known.
"""

import numpy
import pandas
from scipy import stats

__all__ = ["morris_design", "morris_analysis", "morris", "morris_chart", "prim", "Prim", "cart", "discover",
           "tradeoff_chart", "box_chart", "abc", "Abc", "posterior_chart"]


# --- shared ------------------------------------------------------------------------------------


def _method_bounds(bounds, fixed=()):
    from . import method_bounds
    return method_bounds(bounds, fixed)


def _whole_number(what, value, least):
    if isinstance(value, bool) or int(value) != value or value < least:
        raise ValueError(f"{what} must be a whole number of at least {least}, not {value!r}")
    return int(value)


def _seed_list(seeds):
    """A count k (seeds 1..k) or a sequence of distinct seeds."""
    if isinstance(seeds, (int, numpy.integer)) and not isinstance(seeds, bool):
        if seeds < 1:
            raise ValueError(f"the number of seeds per point must be at least 1, not {seeds}")
        return list(range(1, int(seeds) + 1))
    if isinstance(seeds, bool):
        raise TypeError("seeds must be a count or a sequence of whole numbers")
    values = [int(v) for v in seeds]
    if not values or len(set(values)) != len(values):
        raise ValueError("the seeds must be distinct and at least one")
    if min(values) < 0 or max(values) > 0xFFFFFFFF:
        raise ValueError("the seeds leave 0..4294967295")
    return values


def _play_points(design, seeds, turns, **sweep_args):
    """Plays every row of `design` with every seed: the sweep's summary, one row per run."""
    from . import sweep

    return sweep(design=design, seeds=seeds, turns=turns, summary=True, **sweep_args)


def _check_complete(runs, turns, design):
    """Every run reached the turn read, or RuntimeError naming the first that did not."""
    short = runs[runs["turns"] < int(turns)]
    if len(short):
        first = short.iloc[0]
        point = int(first["point"])
        raise RuntimeError(f"{len(short)} runs stopped before turn {int(turns)}; the first: point {point} "
                           f"{dict(design.iloc[point])}, seed {int(first['seed'])}: {first['error']}")


def _point_values(runs, output, agg, turns, design):
    _check_complete(runs, turns, design)
    return runs.groupby("point", sort=True)[output].agg(agg).to_numpy()


def _check_turns(turns):
    return _whole_number("turns", turns, 1)


def _to_values(unit, bounds, whole):
    """Unit-cube points (rows) as parameter values: a real parameter linearly, a whole one to the
    nearest of low..high."""
    names = list(bounds)
    low = numpy.array([bounds[n][0] for n in names], dtype=float)
    high = numpy.array([bounds[n][1] for n in names], dtype=float)
    values = low + unit * (high - low)
    frame = pandas.DataFrame(values, columns=names)
    for name in whole:
        frame[name] = numpy.rint(frame[name]).astype("int64")
    return frame


# --- Morris ------------------------------------------------------------------------------------


def morris_design(bounds, trajectories=20, levels=4, sample_seed=0, whole=()):
    """Morris's trajectories: (design, steps). design: a DataFrame of the points, trajectory after
    trajectory, len(bounds) + 1 points each. steps: one row per move, with the trajectory, the
    parameter moved, the rows before and after the move in the design and the move in units of
    the parameter's range (a whole parameter's actual move, after rounding)."""
    names = list(bounds)
    d = len(names)
    if not d:
        raise ValueError("no parameter bounds")
    trajectories = _whole_number("trajectories", trajectories, 2)
    levels = _whole_number("levels", levels, 2)
    if levels % 2:
        raise ValueError(f"levels must be even (the moves then reach every level equally often), not {levels}")
    delta = levels / (2 * (levels - 1))
    rng = numpy.random.default_rng(sample_seed)
    # The lower grid levels from which a move of delta stays in [0, 1].
    starts = numpy.arange(levels // 2) / (levels - 1)
    unit = numpy.empty((trajectories, d + 1, d))
    moved = numpy.empty((trajectories, d), dtype=int)
    for t in range(trajectories):
        base = rng.choice(starts, size=d)
        up = rng.random(d) < 0.5
        point = numpy.where(up, base, base + delta)
        order = rng.permutation(d)
        unit[t, 0] = point
        for k, i in enumerate(order):
            point = point.copy()
            point[i] += delta if up[i] else -delta
            unit[t, k + 1] = point
        moved[t] = order
    design = _to_values(unit.reshape(-1, d), bounds, whole)
    # The move in units of the range, after a whole parameter's rounding.
    low = numpy.array([bounds[n][0] for n in names], dtype=float)
    span = numpy.array([bounds[n][1] for n in names], dtype=float) - low
    actual = (design.to_numpy(dtype=float) - low) / span
    rows = []
    for t in range(trajectories):
        for k, i in enumerate(moved[t]):
            before, after = t * (d + 1) + k, t * (d + 1) + k + 1
            step = actual[after, i] - actual[before, i]
            if step == 0:
                raise ValueError(f"parameter {names[i]}: its range {bounds[names[i]]} is too narrow for {levels} "
                                 "levels of whole numbers (a move rounds to no change)")
            rows.append((t, names[i], before, after, step))
    steps = pandas.DataFrame(rows, columns=["trajectory", "parameter", "before", "after", "step"])
    steps["parameter"] = pandas.Categorical(steps["parameter"], categories=names)
    return design, steps


def morris_analysis(y, steps, confidence=0.95, resamples=1000, sample_seed=0):
    """μ*, μ and σ of the elementary effects of the outputs y (one per design row) over the moves
    in `steps` (morris_design's): a DataFrame with one row per parameter: mu_star, mu_star_conf,
    mu, mu_conf, sigma, sigma_conf. An effect is the output's change per whole range of the
    parameter (the change over the move divided by the move). The _conf are half-widths at the
    given confidence from a bootstrap over the trajectories (standard error × normal quantile)."""
    y = numpy.asarray(y, dtype=float)
    if not numpy.all(numpy.isfinite(y)):
        raise ValueError("the outputs hold values that are not finite numbers")
    effects = (y[steps["after"].to_numpy()] - y[steps["before"].to_numpy()]) / steps["step"].to_numpy()
    parameter = steps["parameter"]
    names = list(parameter.cat.categories) if hasattr(parameter, "cat") else list(dict.fromkeys(parameter))
    trajectories = steps["trajectory"].max() + 1
    # effects by trajectory (rows) and parameter (columns)
    table = pandas.DataFrame({"trajectory": steps["trajectory"], "parameter": parameter.astype(str), "effect": effects})
    ee = table.pivot(index="trajectory", columns="parameter", values="effect")[names].to_numpy(dtype=float)

    def measures(e, axis=0):
        return numpy.stack([numpy.mean(numpy.abs(e), axis=axis), numpy.mean(e, axis=axis),
                            numpy.std(e, axis=axis, ddof=1)])

    point = measures(ee)
    rng = numpy.random.default_rng(sample_seed)
    picks = rng.integers(0, trajectories, size=(resamples, trajectories))
    boot = numpy.array([measures(ee[p]) for p in picks])
    half = stats.norm.ppf(0.5 + confidence / 2) * numpy.std(boot, axis=0, ddof=1)
    return pandas.DataFrame({"parameter": names, "mu_star": point[0], "mu_star_conf": half[0], "mu": point[1],
                             "mu_conf": half[1], "sigma": point[2], "sigma_conf": half[2]})


def morris(output, bounds=None, trajectories=20, levels=4, seeds=4, turns=300, agg="mean", confidence=0.95,
           sample_seed=0, **sweep_args):
    """Elementary effects of one statistic at one turn (a column of the sweep's summary) over
    `bounds` (default: every parameter over its meaningful range): `trajectories` × (d + 1)
    points, each played with every seed (the same seeds for every point, so that a move's effect
    is not a change of luck); the output of a point is `agg` of its seeds' values. Returns
    morris_analysis's table, with attrs "runs"."""
    from . import check_output

    check_output(output)
    bounds, whole = _method_bounds(bounds, sweep_args)
    seeds = _seed_list(seeds)
    turns = _check_turns(turns)
    design, steps = morris_design(bounds, trajectories, levels, sample_seed, whole)
    runs = _play_points(design, seeds, turns, **sweep_args)
    y = _point_values(runs, output, agg, turns, design)
    table = morris_analysis(y, steps, confidence=confidence, sample_seed=sample_seed)
    table.attrs["runs"] = len(runs)
    return table


def morris_chart(table, axes=None, title=None):
    """Two panels: μ* of every parameter as bars with its interval, largest on top (the
    screening), and μ* against σ with σ's and μ*'s intervals (the line σ = μ* parts the mostly
    linear effects, below, from those with interactions or curvature, above). axes: a pair of
    axes to draw on (default: a new figure's). Returns the pair."""
    import matplotlib.pyplot as plt

    if axes is None:
        _, axes = plt.subplots(1, 2, figsize=(11, 4.5), layout="constrained")
    bars, scatter = axes
    order = table.sort_values("mu_star")
    bars.barh(order["parameter"], order["mu_star"], xerr=order["mu_star_conf"], capsize=3, color="tab:blue")
    bars.set_xlabel("μ* (mean absolute elementary effect)")
    scatter.errorbar(table["mu_star"], table["sigma"], xerr=table["mu_star_conf"], yerr=table["sigma_conf"],
                     fmt="o", capsize=3)
    for _, row in table.iterrows():
        scatter.annotate(row["parameter"], (row["mu_star"], row["sigma"]), xytext=(5, 5), textcoords="offset points",
                         fontsize="small")
    top = max(float((table["mu_star"] + table["mu_star_conf"]).max()),
              float((table["sigma"] + table["sigma_conf"]).max()), 1e-12) * 1.1
    scatter.plot([0, top], [0, top], color="grey", linestyle=":", linewidth=0.8, label="σ = μ*")
    scatter.set_xlim(0, top)
    scatter.set_ylim(0, top)
    scatter.set_xlabel("μ*")
    scatter.set_ylabel("σ (spread of the effects)")
    scatter.legend(loc="upper left")
    if title:
        bars.figure.suptitle(title)
    return axes


# --- PRIM --------------------------------------------------------------------------------------


class Prim:
    """The peeling trajectory of prim(): `trajectory` (a DataFrame: step, support, coverage,
    density, restricted, the number of parameters the box restricts) and `boxes` (one mapping
    name -> (low, high) per step, both ends included). box(i) is the peeled box of step i,
    paste(i) the same box pasted; stats(box) its support, coverage and density."""

    def __init__(self, x, y, boxes, paste_alpha):
        self.x, self.y, self.boxes, self.paste_alpha = x, y, boxes, paste_alpha
        self.full = {name: (float(x[name].min()), float(x[name].max())) for name in x.columns}
        rows = []
        for step, box in enumerate(boxes):
            rows.append({"step": step, **self.stats(box), "restricted": len(self.restricted(box))})
        self.trajectory = pandas.DataFrame(rows)

    def inside(self, box):
        mask = numpy.ones(len(self.x), dtype=bool)
        for name, (low, high) in box.items():
            v = self.x[name].to_numpy()
            mask &= (v >= low) & (v <= high)
        return mask

    def stats(self, box):
        mask = self.inside(box)
        hits = self.y[mask].sum()
        return {"support": mask.mean(), "coverage": hits / max(1, self.y.sum()),
                "density": hits / mask.sum() if mask.any() else numpy.nan}

    def restricted(self, box):
        """The parameters the box limits more than the data do."""
        return [name for name, (low, high) in box.items() if low > self.full[name][0] or high < self.full[name][1]]

    def box(self, step=None, min_density=None):
        """The peeled box of a step; with min_density, that of the first step (the largest box)
        whose density reaches it."""
        if min_density is not None:
            good = self.trajectory[self.trajectory["density"] >= min_density]
            if good.empty:
                raise ValueError(f"no box reaches the density {min_density}")
            step = int(good["step"].iloc[0])
        return dict(self.boxes[-1 if step is None else step])

    def paste(self, step=None, min_density=None, box=None):
        """The box of the step (or the box given) pasted: a limit moves out, taking in a share
        paste_alpha of the box's points at a time, as long as that raises the density (the move
        that raises it most first)."""
        box = dict(box) if box is not None else self.box(step, min_density)
        x, y = self.x, self.y
        while True:
            mask = self.inside(box)
            density = y[mask].mean()
            count = max(1, int(round(self.paste_alpha * mask.sum())))
            best = None
            for name in box:
                low, high = box[name]
                others = self.inside({k: v for k, v in box.items() if k != name})
                v = x[name].to_numpy()
                for side in ("low", "high"):
                    outside = others & ((v < low) if side == "low" else (v > high))
                    if not outside.any():
                        continue
                    # The limit moves out to take in the `count` nearest points beyond it.
                    ranked = numpy.sort(v[outside])
                    if side == "low":
                        candidate = (float(ranked[max(0, len(ranked) - count)]), high)
                    else:
                        candidate = (low, float(ranked[min(count, len(ranked)) - 1]))
                    trial = dict(box, **{name: candidate})
                    inside = self.inside(trial)
                    d = y[inside].mean()
                    if d > density and (best is None or d > best[0]):
                        best = (d, trial)
            if best is None:
                return box
            box = best[1]


def prim(x, y, peel_alpha=0.05, paste_alpha=0.05, min_support=0.05):
    """Friedman and Fisher's PRIM over points x (a DataFrame, one column per parameter) and the
    yes/no outcome y of each (the case of interest): the peeling trajectory as a Prim.

    Each step removes, at one end of one parameter, the share peel_alpha of the box's points (all
    the points at that value when values repeat, as a whole parameter's do), choosing the cut that
    leaves the densest box, until no more than min_support of all points would be left."""
    x = pandas.DataFrame(x).reset_index(drop=True)
    y = numpy.asarray(y)
    if y.dtype != bool:
        if not numpy.isin(y, [0, 1]).all():
            raise ValueError("y must be yes/no (bool, or 0 and 1)")
        y = y.astype(bool)
    if len(x) != len(y):
        raise ValueError(f"{len(x)} points but {len(y)} outcomes")
    if len(x) == 0 or x.shape[1] == 0:
        raise ValueError("no points or no parameters")
    if not 0 < peel_alpha < 0.5 or not 0 < paste_alpha < 0.5:
        raise ValueError("peel_alpha and paste_alpha lie between 0 and 0.5")
    if not 0 < min_support < 1:
        raise ValueError("min_support lies between 0 and 1")
    if not y.any():
        raise ValueError("no point has the outcome: there is nothing to find")
    values = {name: x[name].to_numpy(dtype=float) for name in x.columns}
    box = {name: (float(v.min()), float(v.max())) for name, v in values.items()}
    mask = numpy.ones(len(x), dtype=bool)
    boxes = [dict(box)]
    while True:
        best = None
        for name, v in values.items():
            inner = numpy.sort(v[mask])
            for side in ("low", "high"):
                if side == "low":
                    cut = numpy.quantile(inner, peel_alpha, method="lower")
                    if cut == inner[0]:  # ties at the end: remove them all
                        cut = inner[inner > inner[0]][0] if (inner > inner[0]).any() else None
                    if cut is None:
                        continue
                    trial = mask & (v >= cut)
                    limits = (float(cut), box[name][1])
                else:
                    cut = numpy.quantile(inner, 1 - peel_alpha, method="higher")
                    if cut == inner[-1]:
                        cut = inner[inner < inner[-1]][-1] if (inner < inner[-1]).any() else None
                    if cut is None:
                        continue
                    trial = mask & (v <= cut)
                    limits = (box[name][0], float(cut))
                support = trial.mean()
                if support < min_support or not trial.any():
                    continue
                density = y[trial].mean()
                if best is None or (density, support) > (best[0], best[1]):
                    best = (density, support, name, limits, trial)
        if best is None:
            break
        _, _, name, limits, mask = best
        box[name] = limits
        boxes.append(dict(box))
    return Prim(x, y, boxes, paste_alpha)


def cart(x, y, max_depth=3, min_leaf=0.05, sample_seed=0):
    """The CART alternative to PRIM: a classification tree (scikit-learn's, Debian's
    python3-sklearn) of the yes/no outcome y over the points x, every leaf a box. A DataFrame of
    the leaves, densest first: support, coverage, density, restricted (the number of parameters
    the leaf limits) and box (a mapping name -> (low, high)). max_depth bounds the number of
    limits a box may set; min_leaf is the least share of the points in a leaf. A tree splits
    all the space at once, so its boxes are coarser than PRIM's peeling, but it is a quick first
    look and a check on PRIM's answer."""
    from sklearn.tree import DecisionTreeClassifier

    x = pandas.DataFrame(x).reset_index(drop=True)
    y = numpy.asarray(y).astype(bool)
    if len(x) != len(y):
        raise ValueError(f"{len(x)} points but {len(y)} outcomes")
    tree = DecisionTreeClassifier(max_depth=max_depth, min_samples_leaf=min_leaf, random_state=sample_seed)
    tree.fit(x.to_numpy(dtype=float), y)
    t = tree.tree_
    full = {name: (float(x[name].min()), float(x[name].max())) for name in x.columns}
    leaves = []

    def walk(node, box):
        if t.children_left[node] == -1:
            leaves.append(box)
            return
        name, cut = x.columns[t.feature[node]], t.threshold[node]
        low, high = box[name]
        # The tree sends x <= cut left; the box's limits are the points' own values on each side.
        v = x[name].to_numpy(dtype=float)
        left = v[(v <= cut) & (v >= low) & (v <= high)]
        right = v[(v > cut) & (v >= low) & (v <= high)]
        walk(t.children_left[node], dict(box, **{name: (low, float(left.max()) if len(left) else cut)}))
        walk(t.children_right[node], dict(box, **{name: (float(right.min()) if len(right) else cut, high)}))

    walk(0, dict(full))
    result = Prim(x, y, [full], 0.05)
    rows = [{**result.stats(box), "restricted": len(result.restricted(box)), "box": box} for box in leaves]
    return pandas.DataFrame(rows).sort_values("density", ascending=False, ignore_index=True)


def discover(condition, bounds=None, n=256, seeds=8, turns=300, share=0.8, peel_alpha=0.05, paste_alpha=0.05,
             min_support=0.05, sample_seed=0, **sweep_args):
    """Scenario discovery over the model: `n` points of a scrambled Sobol sample over `bounds`
    (default: the meaningful ranges), each played with every seed up to `turns`; a point is a case
    when condition(runs) holds in at least `share` of its runs, where `runs` is the sweep's summary
    (one row per run) and condition returns yes/no per row, e.g. lambda r: r["states_after"] <= 5.
    Returns prim() of the points and their cases, with attrs-like fields `points` (the design
    with the share of each point's runs that met the condition)."""
    from scipy.stats import qmc

    from . import summary_columns

    bounds, whole = _method_bounds(bounds, sweep_args)
    seeds = _seed_list(seeds)
    turns = _check_turns(turns)
    n = _whole_number("n", n, 8)
    if not 0 < share <= 1:
        raise ValueError(f"share lies in (0, 1], not {share!r}")
    # The condition is tried on an empty summary first: a wrong column name fails here, not
    # after the sweep.
    empty = pandas.DataFrame({name: pandas.Series(dtype=float) for name in summary_columns()})
    numpy.asarray(condition(empty), dtype=bool)
    unit = qmc.Sobol(d=len(bounds), scramble=True, seed=sample_seed).random(n)
    design = _to_values(unit, bounds, whole)
    runs = _play_points(design, seeds, turns, **sweep_args)
    _check_complete(runs, turns, design)
    met = numpy.asarray(condition(runs), dtype=bool)
    shares = pandas.Series(met).groupby(runs["point"].to_numpy()).mean().sort_index().to_numpy()
    result = prim(design, shares >= share, peel_alpha=peel_alpha, paste_alpha=paste_alpha, min_support=min_support)
    result.points = design.assign(share=shares)
    return result


def tradeoff_chart(result, ax=None, title=None):
    """Coverage against density of every peeled box, coloured by the number of parameters it
    restricts: the curve along which a box is chosen."""
    import matplotlib.pyplot as plt

    if ax is None:
        _, ax = plt.subplots(figsize=(6, 4.5), layout="constrained")
    t = result.trajectory
    points = ax.scatter(t["coverage"], t["density"], c=t["restricted"], cmap="viridis", s=18)
    ax.figure.colorbar(points, ax=ax, label="parameters restricted", ticks=range(int(t["restricted"].max()) + 1))
    ax.set_xlabel("coverage (share of all cases inside the box)")
    ax.set_ylabel("density (share of the box's points that are cases)")
    ax.set_xlim(0, 1.02)
    ax.set_ylim(0, 1.02)
    if title:
        ax.set_title(title)
    return ax


def box_chart(result, box, ax=None, title=None):
    """The box's limits on every parameter it restricts, each against the parameter's full range
    (0 to 1 across), with the limits written at the ends."""
    import matplotlib.pyplot as plt

    names = result.restricted(box)
    if ax is None:
        _, ax = plt.subplots(figsize=(6, 0.6 * max(1, len(names)) + 1.2), layout="constrained")
    for k, name in enumerate(names):
        lo_full, hi_full = result.full[name]
        low, high = box[name]
        a, b = (low - lo_full) / (hi_full - lo_full), (high - lo_full) / (hi_full - lo_full)
        ax.barh(k, 1, color="lightgrey")
        ax.barh(k, b - a, left=a, color="tab:blue")
        ax.annotate(f"{low:.3g}", (a, k), xytext=(-3, 0), textcoords="offset points", ha="right", va="center")
        ax.annotate(f"{high:.3g}", (b, k), xytext=(3, 0), textcoords="offset points", ha="left", va="center")
    ax.set_yticks(range(len(names)), names)
    ax.set_xlim(-0.15, 1.15)
    ax.set_xlabel("share of the parameter's range")
    s = result.stats(box)
    ax.set_title(title or f"coverage {s['coverage']:.2f}, density {s['density']:.2f}")
    return ax


# --- ABC ---------------------------------------------------------------------------------------


class Abc:
    """The result of abc(): `posterior` (a DataFrame of the accepted particles: the parameters,
    their distance and normalised weight), `tolerance` (the last generation's), `generations` (a
    DataFrame: generation, tolerance, simulations, accepted) and `simulations` (every particle
    played: the parameters, the generation and the distance)."""

    def __init__(self, posterior, tolerance, generations, simulations, names):
        self.posterior, self.tolerance = posterior, tolerance
        self.generations, self.simulations, self.names = generations, simulations, names

    def mean(self):
        w = self.posterior["weight"].to_numpy()
        return pandas.Series({n: numpy.average(self.posterior[n], weights=w) for n in self.names})

    def interval(self, level=0.95):
        """The weighted central interval of each parameter: a DataFrame with low and high."""
        rows = {}
        w = self.posterior["weight"].to_numpy()
        for name in self.names:
            v = self.posterior[name].to_numpy(dtype=float)
            order = numpy.argsort(v)
            cdf = numpy.cumsum(w[order])
            cdf /= cdf[-1]
            pick = lambda q: v[order][min(len(v) - 1, numpy.searchsorted(cdf, q))]
            rows[name] = (pick((1 - level) / 2), pick((1 + level) / 2))
        return pandas.DataFrame.from_dict(rows, orient="index", columns=["low", "high"])


def _scaled_distance(scale):
    def distance(simulated, observed):
        return numpy.sqrt(numpy.sum(((simulated - observed) / scale) ** 2, axis=-1))
    return distance


def abc(observed, summaries, bounds=None, method="smc", particles=100, quantile=0.1, generations=3, seeds=4,
        turns=300, distance=None, batch=32, max_simulations=100_000, sample_seed=0, **sweep_args):
    """Calibrates the parameters of `bounds` (default: the meaningful ranges; a name mapped to
    None takes its own) to observed summary statistics by approximate Bayesian computation, the
    prior uniform over the bounds.

    observed: the observed summaries, a vector. summaries: a function of one particle's runs (the
    sweep's summary rows of its seeds, at turn `turns`) giving the same vector from the model,
    e.g. lambda runs: [runs["states_after"].mean(), runs["mean_gdp"].mean()]. distance: a function
    (simulated, observed) -> float; by default the Euclidean distance of the summaries, each
    divided by its median absolute deviation over the first draws of the prior.

    method "rejection": particles / quantile draws of the prior; the `particles` closest are the
    posterior, the largest of their distances the tolerance. method "smc": that, then
    `generations` further generations, each with the median distance of the last as tolerance,
    drawn from the last one's weighted particles moved by a normal kernel with twice their
    covariance, until `particles` are within it (importance weights prior / proposal; a
    whole-number parameter's moves are rounded, so its proposal density is only approximately
    the normal one the weights take).

    The particles are played `batch` at a time as one sweep, with `seeds` seeds of their own per
    batch (seeds k·b + 1 .. k·b + k for batch b, with k seeds per particle): the particles of one
    batch share their seeds (their distances differ by their parameters, not by luck), those of
    different batches do not. Returns an Abc."""
    from . import summary_columns

    bounds, whole = _method_bounds(bounds, sweep_args)
    names = list(bounds)
    if method not in ("rejection", "smc"):
        raise ValueError(f"method is 'rejection' or 'smc', not {method!r}")
    particles = _whole_number("particles", particles, 2)
    generations = _whole_number("generations", generations, 0)
    batch = _whole_number("batch", batch, 1)
    turns = _check_turns(turns)
    if not 0 < quantile <= 1:
        raise ValueError(f"quantile lies in (0, 1], not {quantile!r}")
    if isinstance(seeds, bool) or not isinstance(seeds, (int, numpy.integer)) or seeds < 1:
        raise ValueError(f"seeds is the number of seeds per particle, a whole number of at least 1, not {seeds!r}")
    k = int(seeds)
    sweep_args.setdefault("progress", False)  # many small sweeps: no bar for each
    observed = numpy.asarray(observed, dtype=float).ravel()
    if not numpy.all(numpy.isfinite(observed)):
        raise ValueError("the observed summaries are not all finite numbers")
    # The summary function is tried on an empty summary's columns: a wrong column name fails here.
    empty = pandas.DataFrame({name: pandas.Series([0.0, 0.0]) for name in summary_columns()})
    tried = numpy.asarray(summaries(empty), dtype=float).ravel()
    if tried.shape != observed.shape:
        raise ValueError(f"summaries gives {tried.size} values and observed has {observed.size}")

    rng = numpy.random.default_rng(sample_seed)
    low = numpy.array([bounds[n][0] for n in names], dtype=float)
    high = numpy.array([bounds[n][1] for n in names], dtype=float)
    is_whole = numpy.array([n in whole for n in names])
    batches = [0]
    played = []

    def simulate(theta):
        """The summaries of the particles theta (rows), played in batches with fresh seeds."""
        out = numpy.empty((len(theta), observed.size))
        for start in range(0, len(theta), batch):
            part = theta[start:start + batch]
            design = pandas.DataFrame(part, columns=names)
            for n in numpy.array(names)[is_whole]:
                design[n] = design[n].astype("int64")
            b = batches[0]
            batches[0] += 1
            if k * (b + 1) > 0xFFFFFFFF:
                raise RuntimeError("the batches have used up the seeds")
            runs = _play_points(design, list(range(k * b + 1, k * b + k + 1)), turns, **sweep_args)
            _check_complete(runs, turns, design)
            for p, rows in runs.groupby("point", sort=True):
                out[start + int(p)] = numpy.asarray(summaries(rows), dtype=float).ravel()
        return out

    def prior_draw(count):
        theta = low + rng.random((count, len(names))) * (high - low)
        whole_span = numpy.floor(low + rng.random((count, len(names))) * (high - low + 1))
        return numpy.where(is_whole, numpy.minimum(whole_span, high), theta)

    # Generation 0: rejection.
    draws = int(numpy.ceil(particles / quantile))
    if draws > max_simulations:
        raise ValueError(f"{draws} draws of the prior exceed max_simulations = {max_simulations}")
    theta = prior_draw(draws)
    sims = simulate(theta)
    if distance is None:
        scale = stats.median_abs_deviation(sims, axis=0, scale="normal")
        scale[scale == 0] = 1
        distance = _scaled_distance(scale)
    dist = numpy.array([distance(s, observed) for s in sims])
    keep = numpy.argsort(dist, kind="stable")[:particles]
    current, current_dist = theta[keep], dist[keep]
    weights = numpy.full(particles, 1 / particles)
    tolerance = float(current_dist.max())
    history = [(0, tolerance, draws, particles)]
    played.append(pandas.DataFrame(theta, columns=names).assign(generation=0, distance=dist))
    total = draws

    if method == "smc":
        for g in range(1, generations + 1):
            tolerance = float(numpy.median(current_dist))
            cov = 2 * numpy.atleast_2d(numpy.cov(current.T, aweights=weights))
            cov += numpy.diag(numpy.where(numpy.diag(cov) > 0, 0, 1e-12 * (high - low) ** 2))
            chol = numpy.linalg.cholesky(cov)
            inverse = numpy.linalg.inv(cov)
            accepted, accepted_dist, simulated = [], [], 0
            while len(accepted) < particles:
                if total + simulated >= max_simulations:
                    raise RuntimeError(f"generation {g} reached max_simulations = {max_simulations} with "
                                       f"{len(accepted)} of {particles} particles within {tolerance:g}")
                proposals = []
                while len(proposals) < batch:
                    picks = rng.choice(particles, size=batch, p=weights)
                    moved = current[picks] + rng.standard_normal((batch, len(names))) @ chol.T
                    moved[:, is_whole] = numpy.rint(moved[:, is_whole])
                    inside = numpy.all((moved >= low) & (moved <= high), axis=1)
                    proposals.extend(moved[inside])
                proposals = numpy.array(proposals[:batch])
                d = numpy.array([distance(s, observed) for s in simulate(proposals)])
                simulated += len(proposals)
                played.append(pandas.DataFrame(proposals, columns=names).assign(generation=g, distance=d))
                for p, dp in zip(proposals, d):
                    if dp <= tolerance and len(accepted) < particles:
                        accepted.append(p)
                        accepted_dist.append(dp)
            accepted = numpy.array(accepted)
            # Importance weights: the prior (uniform, so constant inside) over the proposal's
            # density, a mixture of normal kernels around the last generation's particles.
            diff = accepted[:, numpy.newaxis, :] - current[numpy.newaxis, :, :]
            kernel = numpy.exp(-0.5 * numpy.einsum("ijk,kl,ijl->ij", diff, inverse, diff))
            new_weights = 1 / (kernel @ weights)
            weights = new_weights / new_weights.sum()
            current, current_dist = accepted, numpy.array(accepted_dist)
            total += simulated
            history.append((g, tolerance, simulated, particles))

    posterior = pandas.DataFrame(current, columns=names)
    for n in numpy.array(names)[is_whole]:
        posterior[n] = posterior[n].astype("int64")
    posterior["distance"] = current_dist
    posterior["weight"] = weights
    return Abc(posterior, tolerance, pandas.DataFrame(history, columns=["generation", "tolerance", "simulations",
                                                                       "accepted"]),
               pandas.concat(played, ignore_index=True), names)


def posterior_chart(result, truth=None, axes=None, bins=20):
    """A weighted histogram of every parameter's posterior against its prior's range, the
    true value (a mapping name -> value, when known) as a line."""
    import matplotlib.pyplot as plt

    names = result.names
    if axes is None:
        _, axes = plt.subplots(1, len(names), figsize=(3.2 * len(names), 3), layout="constrained", squeeze=False)
        axes = axes[0]
    prior = result.simulations[result.simulations["generation"] == 0]
    for ax, name in zip(axes, names):
        span = (prior[name].min(), prior[name].max())
        ax.hist(result.posterior[name], bins=bins, range=span, weights=result.posterior["weight"], density=True,
                color="tab:blue", label="posterior")
        ax.axhline(1 / (span[1] - span[0]), color="grey", linestyle=":", label="prior")
        if truth is not None and name in truth:
            ax.axvline(truth[name], color="red", label="true value")
        ax.set_xlabel(name)
    axes[0].legend()
    return axes
