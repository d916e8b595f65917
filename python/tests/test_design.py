# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quorvath developers
# sweep(design=...): the points of a DataFrame, each with every seed, as quorvath-batch --design
# plays the same points from a CSV file.
import numpy
import pandas
import pytest

import quorvath
from conftest import assert_same_as_file


def latin_square_design(n, seed):
    """A small space-filling design over three parameters, one of them whole (numpy only)."""
    rng = numpy.random.default_rng(seed)
    strata = [(rng.permutation(n) + rng.random(n)) / n for _ in range(3)]
    return pandas.DataFrame({
        "catastrophe": 0.1 + 0.5 * strata[0],
        "g": 1 + 2 * strata[1],
        "resource_mean": numpy.floor(4 + 6 * strata[2]),  # whole values in a column of reals
    })


@pytest.mark.parametrize("summary", [False, True])
def test_a_design_is_the_batch_tools_design_value_for_value(batch, tmp_path, summary):
    design = latin_square_design(6, seed=3)
    design.to_csv(tmp_path / "points.csv", index=False)
    out = ["--summary" if summary else "--out", tmp_path / "o.csv"]
    cli = batch("--design", tmp_path / "points.csv", "--seeds", "1-4", "--turns", 25, "--tribute", 12, *out)
    assert cli.returncode == 0, cli.stderr
    frame = quorvath.sweep(design=design, seeds=range(1, 5), turns=25, tribute=12, summary=summary, progress=False)
    assert_same_as_file(frame, tmp_path / "o.csv")
    assert list(frame.columns[:3]) == ["run", "point", "seed"]
    assert (frame.groupby("point")["g"].first().to_numpy() == design["g"].to_numpy()).all()


def test_the_shards_of_a_design_make_the_whole_design():
    kwargs = dict(design={"g": [1.5, 2.5, 3.5], "lambda1": [0.4, 0.5, 0.6]}, seeds=[7, 8], turns=10, progress=False)
    whole = quorvath.sweep(**kwargs)
    joined = pandas.concat([quorvath.sweep(**kwargs, shard=(k, 4)) for k in range(4)])
    joined = joined.sort_values(["run", "turn"], kind="stable").reset_index(drop=True)
    pandas.testing.assert_frame_equal(joined, whole)


@pytest.mark.parametrize("design, extra, message", [
    (pandas.DataFrame({"g": [1.0, float("nan")]}), {}, "design:3: g: 'nan' is not a number"),
    (pandas.DataFrame({"resource_mean": [7.5]}), {}, "design:2: resource_mean: '7.5' is not a whole number"),
    ('g\n"1,5"\n', {}, "design:2: g: '1,5' is not one number"),  # CSV text with a decimal comma
    (pandas.DataFrame({"g": [1.0]}), {"g": 2}, "design:1: parameter 'g' is also given on the command line (--g)"),
    (pandas.DataFrame({"g": [1.0]}), {"tribute": [1, 2]}, "option --tribute: with --design, a parameter the design"),
    (pandas.DataFrame({"g": []}), {}, "design: the design has no points, only its header"),
    (pandas.DataFrame(), {}, "design: the design is empty"),
])
def test_a_bad_design_is_a_value_error_naming_its_row(design, extra, message):
    with pytest.raises(ValueError) as refused:
        quorvath.sweep(design=design, seeds=1, turns=1, progress=False, **extra)
    assert str(refused.value).startswith(message)


@pytest.mark.parametrize("kwargs, message", [
    (dict(catastrophe=[0, 4]), "option --catastrophe: 4 is outside its range (0..1, a probability)"),
    (dict(design={"catastrophe": [0.5, 2, 3]}), "design:3: catastrophe: 2 is outside its range (0..1, a probability)"),
])
def test_a_value_outside_its_range_is_played_with_a_warning(kwargs, message):
    with pytest.warns(UserWarning) as warned:
        frame = quorvath.sweep(seeds=1, turns=2, progress=False, summary=True, **kwargs)
    assert [str(w.message) for w in warned] == [message + "; it is played as given"]
    assert len(frame) == len(kwargs.get("design", {"catastrophe": [0, 4]})["catastrophe"])
