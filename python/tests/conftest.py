# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quorvath developers
# What the module's tests share: the built quorvath-batch (QUORVATH_BATCH, set by ctest) and the
# exact comparison of a DataFrame with a file the batch tool wrote.
import os
import subprocess

import numpy
import pandas
import pytest


@pytest.fixture(scope="session")
def batch():
    """Runs quorvath-batch with the arguments; returns the completed process (text output)."""
    path = os.environ.get("QUORVATH_BATCH")
    if not path:
        pytest.skip("QUORVATH_BATCH names no quorvath-batch (ctest sets it)")

    def run(*args, cwd=None):
        return subprocess.run([path, *map(str, args)], cwd=cwd, capture_output=True, text=True, timeout=120)

    return run


def read_exact(path):
    """The batch tool's CSV with every double read back exactly (pandas' default parser may be off
    in the last bit)."""
    return pandas.read_csv(path, float_precision="round_trip")


def assert_same_as_file(frame, path):
    """The frame holds the file's columns, in order, and its values to the last bit."""
    assert_same_values(frame, read_exact(path))


def assert_same_values(frame, expected):
    """The same columns in order and the same values to the last bit. A column read from a file as
    int64 (a real whose values are all whole) may be float64 in the frame."""
    assert list(frame.columns) == list(expected.columns)
    assert len(frame) == len(expected)
    for name in frame.columns:
        got, want = frame[name].to_numpy(), expected[name].to_numpy()
        if got.dtype == object or want.dtype == object:
            assert pandas.Series(got).equals(pandas.Series(want)), name
        elif got.dtype == bool:  # a yes/no column, written 0 and 1 in the files
            assert want.dtype in (bool, numpy.int64), name
            assert numpy.array_equal(got.astype(numpy.int64), want.astype(numpy.int64)), name
        elif got.dtype.kind == "f":
            want = want.astype("float64")
            assert numpy.array_equal(got.view("u8"), want.view("u8")), name
        else:
            assert got.dtype == numpy.int64 and want.dtype == numpy.int64, name
            assert numpy.array_equal(got, want), name
