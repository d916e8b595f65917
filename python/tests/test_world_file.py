# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quorvath developers
# Worlds kept and branched from Python: save and load (the batch tool's world file both ways),
# copies and pickles that are worlds of their own, and "Ок" as quorvath-batch --ok presses it.
import copy
import pickle

import pytest

import quorvath
from conftest import assert_same_values, read_exact


def test_a_copy_is_a_world_of_its_own():
    w = quorvath.World(seed=5, g=1.5)
    w.run(30)
    for c in (copy.copy(w), copy.deepcopy(w), pickle.loads(pickle.dumps(w))):
        branch = c.run(40)
        assert c.turn == 70 and w.turn == 30, "playing the copy must leave the original where it was"
        original = copy.copy(w).run(40)
        assert branch.equals(original)


def test_saved_worlds_continue_in_the_batch_tool_and_back(batch, tmp_path):
    w = quorvath.World(seed=8, tribute=12)
    w.run(25)
    w.save(tmp_path / "w.qworld")
    assert batch("--load-world", tmp_path / "w.qworld", "--turns", 15, "--stats", "/dev/null",
                 "--save-world", tmp_path / "b.qworld").returncode == 0
    played = w.run(15)
    continued = quorvath.World.load(tmp_path / "b.qworld")
    assert continued.turn == w.turn == 40
    assert continued.cells().equals(w.cells())

    assert batch("--seed", 8, "--tribute", 12, "--turns", 25, "--save-world", tmp_path / "x.qworld",
                 "--stats", "/dev/null").returncode == 0
    loaded = quorvath.World.load(tmp_path / "x.qworld")
    assert (loaded.turn, loaded.seed) == (25, 8)
    assert loaded.run(15).equals(played)


def test_ok_is_the_batch_tools_ok(batch, tmp_path):
    assert batch("--seeds", 3, "--turns", 20, "--ok", "10:seed=77,tribute=30,g=1.5",
                 "--out", tmp_path / "ok.csv").returncode == 0
    w = quorvath.World(seed=3)
    first = w.run(10)
    assert w.ok(seed=77, tribute=30, g=1.5) == 77
    assert (w.params["tribute"], w.params["g"]) == (30.0, 1.5)
    assert w.presses[0][:2] == (10, 77)
    rows = read_exact(tmp_path / "ok.csv").iloc[:, 12:]
    assert_same_values(first, rows.iloc[:10].reset_index(drop=True))
    assert_same_values(w.run(10), rows.iloc[10:].reset_index(drop=True))
    # Without a seed: the world's seed plus the turn, as --ok derives it.
    assert quorvath.World(seed=3).ok(g=2.5) == 3


@pytest.mark.parametrize("text, error", [
    ("format = 1\n", "checksum is missing"),
    ("format = 7\nchecksum = crc32:00000000\n", "format '7'"),
    ("", "empty"),
])
def test_a_bad_world_file_is_a_value_error_naming_it(tmp_path, text, error):
    path = tmp_path / "bad.qworld"
    path.write_text(text)
    with pytest.raises(ValueError, match=error):
        quorvath.World.load(path)
    with pytest.raises(OSError, match="cannot open the world file"):
        quorvath.World.load(tmp_path / "none.qworld")


def test_ok_refuses_what_the_batch_tool_refuses():
    w = quorvath.World(seed=1)
    with pytest.raises(TypeError, match="unknown parameter 'colour'"):
        w.ok(colour=3)
    with pytest.raises(ValueError):
        w.ok(tribute=float("nan"))
    with pytest.raises(ValueError, match="outside 0..4294967295"):
        w.ok(seed=-1)
    assert w.presses == []


def test_the_cells_of_every_turn_are_the_trace(batch, tmp_path):
    assert batch("--seed", 4, "--turns", 30, "--trace", tmp_path / "t.csv").returncode == 0
    trace = read_exact(tmp_path / "t.csv")
    w = quorvath.World(seed=4)
    stats, cells = w.run(30, cells=True)
    assert len(stats) == 30 and len(cells) == 30 * 37
    assert_same_values(cells, trace[trace["turn"] > 0].reset_index(drop=True))
    for name in ("in_alliance", "is_vassal", "has_vassals", "conquered", "at_war"):
        assert cells[name].dtype == bool and w.cells()[name].dtype == bool, name
    assert w.cells().equals(cells[cells["turn"] == 30].reset_index(drop=True))
    empty_stats, empty = w.run(0, cells=True)
    assert len(empty) == 0 and list(empty.columns) == list(cells.columns)


def test_an_intervention_sweep_is_the_batch_tools(batch, tmp_path):
    assert batch("--seeds", "1-3", "--turns", 12, "--ok", "6:tribute=30,g=1.5",
                 "--out", tmp_path / "ok.csv").returncode == 0
    frame = quorvath.sweep(seeds=range(1, 4), turns=12, ok={6: {"tribute": 30, "g": 1.5}}, progress=False)
    assert_same_values(frame, read_exact(tmp_path / "ok.csv"))
    with pytest.raises(TypeError, match="unknown parameter 'colour'"):
        quorvath.sweep(seeds=1, turns=2, ok={1: {"colour": 2}}, progress=False)


def test_the_board_is_a_picture_of_the_world_at_any_of_its_turns(tmp_path):
    w = quorvath.World(seed=3)
    w.run(20)
    w.ok(seed=5, g=1.5)
    w.run(10)
    now = w.board(path=tmp_path / "now.png")
    assert now.startswith(b"\x89PNG\r\n\x1a\n")
    assert (tmp_path / "now.png").read_bytes() == now
    assert w._repr_png_() == now
    assert w.turn == 30, "drawing an earlier turn leaves the world where it is"

    # An earlier turn is the world played again to it, its press of "Ок" included or not.
    for turn, pressed in [(25, True), (12, False), (0, False)]:
        same = quorvath.World(seed=3)
        same.run(min(turn, 20))
        if pressed:
            same.ok(seed=5, g=1.5)
            same.run(turn - 20)
        assert w.board(turn=turn, labels=True) == same.board(labels=True), turn
    assert w.board(turn=25) != w.board(turn=26)
    assert w.board(labels=True, histograms=True) != now

    for turn in (-1, 31):
        with pytest.raises(ValueError, match="outside 0..30"):
            w.board(turn=turn)
