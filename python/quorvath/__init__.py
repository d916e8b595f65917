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

__all__ = ["World", "parameters", "bounds", "sweep", "__version__", "__revision__"]

__version__ = _engine.version
# The source revision the module was built from, as quorvath-batch --version gives it.
__revision__ = _engine.revision

# name -> (option, default, whole, low, high)
_PARAMS = {name: (option, default, whole, low, high)
           for name, option, default, whole, low, high in _engine.parameters()}


# The values for which each parameter keeps its meaning in the model: the ranges a design, a
# screening or a prior takes by default. The probability, the depreciation and the tribute have
# theirs from the model; the drawn resources and altruism are limited to 1..10 whatever their mean
# and spread, so a mean outside 1..10 or a spread above 5 changes little more. The exponents mean
# something at any value at least 0: 0..1 gives a product with decreasing returns. G divides a
# reserve moved over d steps by G·d: below 1 a move one step away makes reserves grow (and at 0.5
# some worlds end on an invalid operation within 300 turns), so 1..8, a factor of four above and
# two below the default 2.
_MEANINGFUL = {
    "tribute": (0.0, 100.0),
    "depreciation": (0.0, 1.0),
    "catastrophe": (0.0, 1.0),
    "lambda1": (0.0, 1.0),
    "lambda2": (0.0, 1.0),
    "g": (1.0, 8.0),
    "resource_mean": (1, 10),
    "resource_spread": (0, 5),
    "altruism_mean": (1, 10),
    "altruism_spread": (0, 5),
}


def parameters():
    """Every parameter: its name, the batch tool's option, its default, whether it is a whole
    number, the meaningful range (low and high: the values for which the parameter keeps its
    meaning in the model, which sensitivity and exploration methods take as their bounds by
    default) and the range of values the model accepts (accepted_low and accepted_high, included)."""
    rows = [(name, option, default, whole, *_MEANINGFUL.get(name, (low, high)), low, high)
            for name, (option, default, whole, low, high) in _PARAMS.items()]
    frame = pandas.DataFrame(rows, columns=["name", "option", "default", "whole", "low", "high", "accepted_low",
                                            "accepted_high"], dtype=object)
    frame["whole"] = frame["whole"].astype(bool)
    return frame.set_index("name")


def bounds(names=None, **given):
    """A mapping name -> (low, high) for a design: the meaningful range of each parameter named
    (default: every parameter), with the ranges given as keywords in its place. A range outside
    the accepted values, or not low < high, raises ValueError; an unknown name, TypeError."""
    if names is None:
        names = list(_MEANINGFUL)
    elif isinstance(names, str):
        names = [names]
    for name in given:
        if name not in names:
            raise _unknown(name) if name not in _PARAMS else TypeError(f"parameter {name} is given but not named")
    return method_bounds({name: given.get(name) for name in names})[0]


def check_bounds(bounds):
    """Checks a mapping name -> (low, high) before anything is played: known names, two finite
    numbers low < high within the accepted range, whole bounds for a whole-number parameter.
    Returns it with float (or int) bounds."""
    if not hasattr(bounds, "items") or not len(bounds):
        raise ValueError("no parameter bounds: give a mapping name -> (low, high)")
    out = {}
    for name, pair in bounds.items():
        if name not in _PARAMS:
            raise _unknown(name)
        _, _, whole, accepted_low, accepted_high = _PARAMS[name]
        try:
            low, high = pair
            low, high = float(low), float(high)
        except (TypeError, ValueError):
            raise ValueError(f"parameter {name}: bounds {pair!r} are not two numbers (low, high)") from None
        if not (numpy.isfinite(low) and numpy.isfinite(high) and low < high):
            raise ValueError(f"parameter {name}: the bounds ({low:g}, {high:g}) are not finite with low < high")
        if low < accepted_low or high > accepted_high:
            raise ValueError(f"parameter {name}: the bounds ({low:g}, {high:g}) leave the accepted range "
                             f"{accepted_low:g}..{accepted_high:g}")
        if whole and not (low.is_integer() and high.is_integer()):
            raise ValueError(f"parameter {name}: a whole-number parameter needs whole bounds, not ({low:g}, {high:g})")
        out[name] = (int(low), int(high)) if whole else (low, high)
    return out


def method_bounds(bounds, fixed=()):
    """The bounds of a sensitivity or exploration method, checked: every parameter's meaningful
    range when bounds is None, and that of a name mapped to None; a parameter both bounded and in
    `fixed` (the sweep's fixed values) is refused. Returns (bounds, the whole-number names)."""
    if bounds is None:
        bounds = {name: None for name in _MEANINGFUL}
    for name in bounds:
        if name not in _PARAMS:
            raise _unknown(name)
    checked = check_bounds({name: _MEANINGFUL[name] if pair is None else pair for name, pair in bounds.items()})
    for name in checked:
        if name in fixed:
            raise TypeError(f"parameter {name} has both bounds and a fixed value")
    return checked, [name for name in checked if _PARAMS[name][2]]


_SUMMARY_COLUMNS = None


def summary_columns():
    """The columns of a sweep's summary (summary=True): the outputs a method can read."""
    global _SUMMARY_COLUMNS
    if _SUMMARY_COLUMNS is None:
        columns = _engine.sweep(["--seeds", "0", "--turns", "0"], "design", None, True, None)[0]
        _SUMMARY_COLUMNS = [name for name, _ in columns] + ["error"]
    return list(_SUMMARY_COLUMNS)


def check_output(output):
    """Raises KeyError at once when `output` is not a column of a sweep's summary."""
    columns = summary_columns()
    if output not in columns:
        import difflib
        near = difflib.get_close_matches(str(output), columns, n=1)
        hint = f" (did you mean '{near[0]}'?)" if near else ""
        raise KeyError(f"'{output}' is not a column of the sweep's summary{hint}; the columns are "
                       f"{', '.join(columns)}")
    return output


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
        raises KeyboardInterrupt.

        Nothing played is lost: when the run stops early, at a floating-point error
        (FloatingPointError, naming the turn; the world stays as it was before that turn) or at
        Ctrl-C (KeyboardInterrupt), the exception's `rows` holds what the run would have returned
        for the turns played before the stop (with cells=True, the pair)::

            try:
                stats = w.run(300)
            except (FloatingPointError, KeyboardInterrupt) as err:
                stats = err.rows
        """
        try:
            played = self._world.run(_whole("turns", turns), bool(cells))
        except (FloatingPointError, KeyboardInterrupt) as err:
            columns = getattr(err, "_played", None)
            if columns is not None:
                err.rows = self._played_frames(columns, cells)
                del err._played
            raise
        return self._played_frames(played, cells)

    @staticmethod
    def _played_frames(played, cells):
        if cells:
            stats, cell_columns = played
            return _frame(stats), _cells_frame(cell_columns)
        return _frame(played)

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

    def board(self, turn=None, path=None, labels=False, histograms=False):
        """The board as the window paints it, as PNG bytes; with `path`, also written there. An
        earlier `turn` is played again from the world's seed and its presses of "Ок" (a world
        whose generator a sweep reseeded cannot be). `labels` and `histograms` are the window's
        "Показать параметры в клетках" and "Показывать гистограммы"."""
        from . import board
        data = board.png(self, turn, labels, histograms)
        if path is not None:
            board.write(path, data)
        return data

    def _repr_png_(self):
        # A notebook shows a world as its board.
        from . import board
        return board.png(self)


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


def _tqdm():
    """tqdm's bar class: a widget in a notebook, where ipywidgets is there to draw it, else text
    (tqdm.auto without ipywidgets warns and draws text anyway)."""
    try:
        import ipywidgets  # noqa: F401
        from tqdm.auto import tqdm
    except ImportError:
        from tqdm import tqdm
    return tqdm


class _ProgressBar:
    """A tqdm bar (in a notebook or on a terminal) of the runs done, fed by the engine; drawn
    from the engine's first report, which brings the number of runs."""

    def __init__(self):
        self._bar = None

    def __call__(self, done, total):
        if self._bar is None:
            self._bar = _tqdm()(total=total, unit="run", desc="quorvath")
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
    progress: a bar of the runs done (True), none (False), or a callable given the runs done and
    the sweep's runs every 0.1 s, whose exception gives the sweep up.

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
    "threads", "runs" and "planned_runs" (and "failed_runs" when some failed). A sweep played over
    a cluster gives them for the whole sweep, with "shards" and "workers" (see
    quorvath.distributed.sweep for how its CPUs and threads are told).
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

    # A callable progress is given the runs done and the runs of the sweep every 0.1 s, and
    # gives the sweep up by raising (as a shard on a Dask worker does when it is cancelled).
    bar = progress if callable(progress) else _ProgressBar() if progress else None
    try:
        columns, errors, failures, provenance = _engine.sweep(args, "design", design_text, bool(summary), bar)
    finally:
        if isinstance(bar, _ProgressBar):
            bar.close()
    frame = _frame(columns)
    if summary:
        frame = _with_summary_columns(frame, errors)
    frame.attrs.update(provenance)
    if failures:
        warnings.warn(f"{_runs_text(len(failures))} failed; the first: {_world_call_text(failures[0])}",
                      RuntimeWarning, stacklevel=2)
    return frame


def _runs_text(count):
    return f"{count} run" if count == 1 else f"{count} runs"


def _world_call_text(failure):
    """A failed run's message with its replay told as the quorvath.World call that plays it again
    ("replay with quorvath.World(seed=3, depreciation=10.0).run(200)"); a run that starts from a
    world file or presses "Ок" keeps the batch tool's options."""
    import re

    # "(replay with quorvath-batch VERSION, revision R: quorvath-batch --seed S --turns T ...)"
    match = re.search(r"\(replay with (?:[^()]*: )?quorvath-batch (--seed .*)\)$", failure)
    if not match:
        return failure
    words = match.group(1).split()
    if len(words) % 2 or any(w in ("--load-world", "--ok") for w in words[::2]):
        return failure
    by_option = {option: name for name, (option, *_rest) in _PARAMS.items()}
    seed, turns, changed = None, None, []
    for option, text in zip(words[::2], words[1::2]):
        if option == "--seed":
            seed = text
        elif option == "--turns":
            turns = text
        elif option in by_option:
            name = by_option[option]
            default = _PARAMS[name][1]
            if float(text) != float(default):
                changed.append(f"{name}={text}")
        else:
            return failure
    call = ", ".join([f"seed={seed}"] + changed)
    return failure[:match.start()] + f"(replay with quorvath.World({call}).run({turns}))"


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
