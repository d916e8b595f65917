# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quorvath developers
"""Quorvath from Python: the exact engine and the batch tool's sweeps, as pandas DataFrames.

    import quorvath
    w = quorvath.World(seed=42, g=1.5, tribute=12)   # as quorvath-batch --seed 42 --g 1.5 --tribute 12
    stats = w.run(300)                                # one row per turn, the sweep file's columns
    runs = quorvath.sweep(seeds=range(1, 101), catastrophe=[0.2, 0.4], turns=300)

Parameters take the batch tool's option names with '_' (resource_mean for --resource-mean); a
value is checked by the batch tool's own rules and a refused one raises ValueError with its
message. Columns hold int64 for whole numbers and float64 for reals, the very doubles the engine
computed (the same values pandas.read_csv reads from the batch tool's files).
"""

import numbers
import warnings

import numpy
import pandas

from . import _engine

__all__ = ["World", "parameters", "sweep", "__version__", "__revision__"]

__version__ = _engine.version
# The source revision the module was built from, as quorvath-batch --version gives it.
__revision__ = _engine.revision

# name -> (option, default, whole, low, high)
_PARAMS = {name: (option, default, whole, low, high)
           for name, option, default, whole, low, high in _engine.parameters()}


def parameters():
    """Every parameter: its name, the batch tool's option, its default, whether it is a whole
    number, and the range of values the model accepts (low and high included)."""
    rows = [(name, option, default, whole, low, high)
            for name, (option, default, whole, low, high) in _PARAMS.items()]
    frame = pandas.DataFrame(rows, columns=["name", "option", "default", "whole", "low", "high"], dtype=object)
    frame["whole"] = frame["whole"].astype(bool)
    return frame.set_index("name")


def _unknown(name):
    return TypeError(f"unknown parameter '{name}' (the parameters are {', '.join(_PARAMS)})")


def _value_text(name, value, whole):
    """One value as the batch tool reads it: a float by its shortest exact text (repr)."""
    if isinstance(value, (bool, numpy.bool_)):
        raise TypeError(f"parameter {name}: {value!r} is not a number")
    if isinstance(value, numbers.Integral):
        return str(int(value))
    if isinstance(value, numbers.Real):
        v = float(value)
        if whole and v.is_integer():
            return str(int(v))
        return repr(v)
    raise TypeError(f"parameter {name}: {value!r} is not a number")


def _values_text(name, value):
    """A parameter's values: a number, a sequence or array of numbers, or the batch tool's own
    list text ("0.2,0.4", "1:3:0.5")."""
    whole = _PARAMS[name][2]
    if isinstance(value, str):
        return value
    if numpy.ndim(value) == 0:
        return _value_text(name, value.item() if isinstance(value, numpy.generic) else value, whole)
    values = numpy.asarray(value).ravel().tolist() if isinstance(value, numpy.ndarray) else list(value)
    if not values:
        raise ValueError(f"parameter {name}: no values")
    return ",".join(_value_text(name, v, whole) for v in values)


def _whole(what, value):
    """A whole number given as one (an int or numpy integer); a float such as 2.9 is refused rather
    than cut, as a seed is."""
    if isinstance(value, (bool, numpy.bool_)) or not isinstance(value, numbers.Integral):
        raise TypeError(f"{what} {value!r} is not a whole number")
    return int(value)


def _seeds_text(seeds):
    if isinstance(seeds, str):
        return seeds
    if isinstance(seeds, range) and seeds.step == 1 and len(seeds) > 0:
        if seeds.start < 0:  # "-3-1" would say nothing of the cause
            raise ValueError(f"seed {seeds.start} is negative: seeds are whole numbers in 0..4294967295")
        return f"{seeds.start}-{seeds.stop - 1}"
    if numpy.ndim(seeds) == 0:
        seeds = [seeds]
    values = list(numpy.asarray(seeds).ravel().tolist()) if isinstance(seeds, numpy.ndarray) else list(seeds)
    if not values:
        raise ValueError("no seeds")
    for s in values:
        if isinstance(s, (bool, numpy.bool_)) or not isinstance(s, numbers.Integral):
            raise TypeError(f"seed {s!r} is not a whole number")
    return ",".join(str(int(s)) for s in values)


def _param_args(params):
    args = []
    for name, value in params.items():
        if name not in _PARAMS:
            raise _unknown(name)
        args += [_PARAMS[name][0], _values_text(name, value)]
    return args


# The trace's columns that hold doubles (the others hold whole numbers): float64 even when a
# world's values happen to be whole.

def _cells_frame(columns):
    if not columns:  # no turn played: the columns, with no rows
        header = _engine.World(["--seed", "0", "--turns", "0"]).cells()
        return pandas.DataFrame({name: values[:0] for name, values in header}, copy=False)
    return pandas.DataFrame({name: values for name, values in columns}, copy=False)


def _frame(columns):
    return pandas.DataFrame({name: values for name, values in columns}, copy=False)


class World:
    """One world, built as quorvath-batch --seed SEED with the given parameters builds it."""

    def __init__(self, seed=None, **params):
        args = _param_args(params)
        if seed is not None:
            if isinstance(seed, (bool, numpy.bool_)) or not isinstance(seed, numbers.Integral):
                raise TypeError(f"seed {seed!r} is not a whole number")
            args += ["--seed", str(int(seed))]
        self._world = _engine.World(args)

    def step(self):
        """Plays one turn and returns its statistics line as a dict (the sweep file's columns).
        A floating-point error raises FloatingPointError naming the turn, with the world as it
        was before that turn."""
        return self._world.step()

    def run(self, turns, cells=False):
        """Plays `turns` turns; a DataFrame with one row per turn: turn, the six statistics of
        the turn and states_after, the states after its actions. With cells=True, a pair: that
        DataFrame and the 37 cells after every turn, one row per turn and cell, in the columns
        of cells(). Ctrl-C stops it between two turns (the turns played so far stay played) and
        raises KeyboardInterrupt."""
        if cells:
            stats, cell_columns = self._world.run(_whole("turns", turns), True)
            return _frame(stats), _cells_frame(cell_columns)
        return _frame(self._world.run(_whole("turns", turns)))

    def cells(self):
        """The 37 cells as they stand, one row each, with the trace's columns; the yes/no
        columns (in_alliance, is_vassal, has_vassals, conquered, at_war) as bool."""
        return _cells_frame(self._world.cells())

    @property
    def turn(self):
        """The turns played."""
        return self._world.turn

    @property
    def seed(self):
        return self._world.seed

    @property
    def params(self):
        """Every parameter's value in this world."""
        return self._world.params

    def ok(self, seed=None, **values):
        """Presses "Ок" as the window does: five cells drawn with `seed` get the altruism 9.0 and
        the parameters named take their new values (the catastrophe probability's outcome table
        is rebuilt before, as in the window, so a new probability counts from the next "Ок").
        Without a seed, the world's seed plus its turn modulo 2**32, as quorvath-batch --ok
        derives it. Returns the seed used."""
        if seed is not None:
            if isinstance(seed, (bool, numpy.bool_)) or not isinstance(seed, numbers.Integral):
                raise TypeError(f"seed {seed!r} is not a whole number")
            if not 0 <= int(seed) <= 0xFFFFFFFF:
                raise ValueError(f"seed {seed} is outside 0..4294967295")
            seed = int(seed)
        checked = {}
        for name, value in values.items():
            if name not in _PARAMS:
                raise _unknown(name)
            # The batch tool's rules for the value, through its own parser.
            _engine.World(_param_args({name: value}) + ["--seed", "0", "--turns", "0"])
            checked[name] = float(value)
        return self._world.ok(seed, checked)

    @property
    def presses(self):
        """Every "Ок" since the world was built, in order: (turn, seed, parameters)."""
        return self._world.presses

    def save(self, path):
        """Saves the whole world as a world file (written whole or not at all); World.load and
        quorvath-batch --load-world continue it to the same bits."""
        self._world.save(str(path))

    @classmethod
    def load(cls, path):
        """The world of a world file. A file that fails a check raises ValueError naming the
        file, the line and what is wrong; one that cannot be read, OSError."""
        return cls._of(_engine.World.load(str(path)))

    @classmethod
    def _of(cls, engine_world):
        w = cls.__new__(cls)
        w._world = engine_world
        return w

    def __copy__(self):
        # A world of its own: playing the copy leaves the original where it was.
        return self._of(self._world.copy())

    def __deepcopy__(self, memo):
        return self.__copy__()

    def __getstate__(self):
        # The world file's bytes: a pickled world is the same as a saved one.
        return self._world.text()

    def __setstate__(self, state):
        self._world = _engine.World.from_text(bytes(state).decode(), "pickled world")

    def __repr__(self):
        return f"quorvath.World(seed={self.seed}, turn={self.turn})"


def _design_text(design):
    """A design as CSV text: a DataFrame (or a mapping of columns), or the text itself."""
    if isinstance(design, str):
        return design
    frame = pandas.DataFrame(design)
    for name in frame.columns:
        if name not in _PARAMS:
            raise _unknown(name)
    lines = [",".join(str(c) for c in frame.columns)]
    whole = [_PARAMS[name][2] for name in frame.columns]
    for row in frame.itertuples(index=False):
        lines.append(",".join(_value_text(name, v, w) for name, v, w in zip(frame.columns, row, whole)))
    return "\n".join(lines) + "\n"


class _ProgressBar:
    """A tqdm bar (in a notebook or on a terminal) of the runs done, fed by the engine; drawn
    from the engine's first report, which brings the number of runs."""

    def __init__(self):
        self._bar = None

    def __call__(self, done, total):
        if self._bar is None:
            try:  # a widget in a notebook, where ipywidgets is there to draw it
                import ipywidgets  # noqa: F401
                from tqdm.auto import tqdm
            except ImportError:  # text, on a terminal and in a notebook alike
                from tqdm import tqdm
            self._bar = tqdm(total=total, unit="run", desc="quorvath")
        self._bar.update(done - self._bar.n)

    def close(self):
        if self._bar is not None:
            self._bar.close()


def _ok_args(ok):
    """--ok options of {turn: {name: value, ...}} (seed= among the names gives the press's seed)."""
    args = []
    for turn in sorted(ok):
        values = ok[turn]
        items = []
        for name, value in values.items():
            if name == "seed":
                items.append(f"seed={int(value)}")
            elif name not in _PARAMS:
                raise _unknown(name)
            else:
                items.append(f"{name}={_value_text(name, value, _PARAMS[name][2])}")
        args += ["--ok", f"{int(turn)}:{','.join(items)}"]
    return args


def sweep(seeds, turns=300, jobs=None, progress=True, summary=False, design=None, shard=None, client=None,
          ok=None, **params):
    """Plays a sweep as quorvath-batch does and returns its file as a DataFrame.

    seeds: a whole number, a range, a sequence or array of them, or the batch tool's text
    ("1-1000"). Every parameter takes a number, a sequence or numpy array of numbers, or the batch
    tool's list text; every combination of the seeds and the values is one run, numbered as the
    batch tool numbers them. design: a DataFrame whose columns name parameters and whose rows are
    points, each played with every seed (a 'point' column tells them apart), as --design.
    shard=(k, n): only the runs of shard k of n, as --shard K/N. summary=True: one row per run, as
    --summary, holding no turn's row in memory. jobs: threads (default: the CPUs it may use).

    The rows are those of quorvath-batch --out (or --summary) value for value: int64 columns for
    whole numbers, float64 for reals (a real parameter stays float64 when its values are whole).
    Runs that fail at a floating-point error keep the rows of their completed turns and are told
    in a RuntimeWarning. Ctrl-C stops every run within its turn and raises KeyboardInterrupt.
    client: a dask.distributed Client; the sweep is played over its cluster, one task per shard
    (quorvath.distributed), with the same result. ok: interventions, {turn: {name: value}}: "Ок"
    after that many turns in every run, as quorvath-batch --ok (its seed the run's seed plus the
    turn unless seed= is among the names).

    frame.attrs holds what quorvath-batch writes beside its file (sweep.csv → sweep.json), as
    strings: "command" (the equivalent quorvath-batch command), "seeds", "parameters" (every
    parameter's values), "turns", "software", "revision", "started" and "ended" (UTC), "cpu",
    "threads", "runs" and "planned_runs" (and "failed_runs" when some failed).
    """
    if client is not None:
        from . import distributed
        return distributed.sweep(client, seeds=seeds, turns=turns, jobs=jobs, progress=progress, summary=summary,
                                 design=design, shard=shard, ok=ok, **params)
    args = ["--seeds", _seeds_text(seeds), "--turns", str(_whole("turns", turns))] + _param_args(params)
    if ok:
        args += _ok_args(ok)
    if shard is not None:
        k, n = shard
        args += ["--shard", f"{_whole('shard', k)}/{_whole('shard count', n)}"]
    if jobs is not None:
        args += ["--jobs", str(_whole("jobs", jobs))]
    design_text = None if design is None else _design_text(design)

    bar = _ProgressBar() if progress else None
    try:
        columns, errors, failures, provenance = _engine.sweep(args, "design", design_text, bool(summary), bar)
    finally:
        if bar is not None:
            bar.close()
    frame = _frame(columns)
    if summary:
        frame = _with_summary_columns(frame, errors)
    frame.attrs.update(provenance)
    if failures:
        warnings.warn(f"{len(failures)} runs failed; the first: {failures[0]}", RuntimeWarning, stacklevel=2)
    return frame


def _with_summary_columns(frame, errors):
    """The summary's states of runs without a completed turn and its error texts as
    pandas.read_csv reads them from the file: empty fields are NaN."""
    missing = frame["turns"].to_numpy() == 0
    if missing.any():
        for name in ("states", "states_after"):
            column = frame[name].astype("float64")
            column[missing] = numpy.nan
            frame[name] = column
    texts = numpy.array([e if e else numpy.nan for e in errors], dtype=object)
    frame["error"] = texts if any(errors) else numpy.full(len(errors), numpy.nan)
    return frame
