# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quorvath developers
"""The board of a world as a picture, painted by the window's own board code without a display
(the module quorvath._board, which loads Qt's painting only when a picture is asked for)."""

import os


def _origin(text):
    """The world file's origin.* values as a dict of texts."""
    origin = {}
    for line in text.splitlines():
        if line.startswith("origin."):
            key, _, value = line[len("origin."):].partition(" = ")
            origin[key] = value
    return origin


def replayed(world, turn):
    """A new world played from `world`'s seed and parameters to `turn`, with its presses of "Ок"
    up to that turn: the world as it stood then."""
    from . import World, _PARAMS
    origin = _origin(world._world.text().decode())
    if origin.get("replayable") != "true":
        raise ValueError("this world's generator was reseeded after it was built (a sweep from a saved "
                         "world): its earlier turns cannot be played again from its seed")
    params = {name: (int(origin[name]) if entry[2] else float(origin[name])) for name, entry in _PARAMS.items()}
    earlier = World(seed=int(origin["seed"]), **params)
    for press_turn, seed, values in world.presses:
        if press_turn > turn:
            break
        earlier._world.run(press_turn - earlier.turn)
        earlier.ok(seed=seed, **values)
    earlier._world.run(turn - earlier.turn)
    return earlier


def png(world, turn=None, labels=False, histograms=False):
    """The PNG bytes of the board of `world` at `turn` (its present turn when None)."""
    from . import _whole
    try:
        from . import _board
    except ImportError as err:
        raise ImportError("the board's pictures need the module quorvath._board, built with the window "
                          "(QUORVATH_WINDOW); this build of quorvath has none") from err
    if turn is not None:
        turn = _whole("turn", turn)
        if not 0 <= turn <= world.turn:
            raise ValueError(f"turn {turn} is outside 0..{world.turn}, the turns this world has played")
        if turn != world.turn:
            world = replayed(world, turn)
    description = f"Quorvath, seed {world.seed}, turn {world.turn}, " + ", ".join(
        f"{name}={value:g}" for name, value in world.params.items())
    return _board.png(world._world.text(), bool(labels), bool(histograms), description)


def write(path, data):
    """Writes `data` to `path`, whole or not at all."""
    path = os.fspath(path)
    temp = os.path.join(os.path.dirname(path) or ".", f".{os.path.basename(path)}.{os.getpid()}.tmp")
    try:
        with open(temp, "wb") as out:
            out.write(data)
        os.replace(temp, path)
    except BaseException:
        if os.path.exists(temp):
            os.unlink(temp)
        raise
