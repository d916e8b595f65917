# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quorvath developers
"""The example notebook runs from top to bottom on Debian's python3 kernel (ipykernel), with the
module of this build, and draws its charts."""

import json
import os
import sys

import nbformat
import pytest
from nbclient import NotebookClient

NOTEBOOK = os.path.join(os.path.dirname(__file__), "..", "..", "docs", "examples", "quorvath.ipynb")


@pytest.fixture
def debian_kernel(tmp_path, monkeypatch):
    """A kernel folder for this interpreter's ipykernel, found first through JUPYTER_PATH, so that
    no other python3 kernel of the machine's Jupyter folders is taken."""
    kernel_dir = tmp_path / "jupyter" / "kernels" / "quorvath-test"
    kernel_dir.mkdir(parents=True)
    (kernel_dir / "kernel.json").write_text(json.dumps({
        "argv": [sys.executable, "-m", "ipykernel_launcher", "-f", "{connection_file}"],
        "display_name": "Python 3 (ipykernel)", "language": "python"}))
    monkeypatch.setenv("JUPYTER_PATH", str(tmp_path / "jupyter"))
    monkeypatch.setenv("MPLBACKEND", "module://matplotlib_inline.backend_inline")
    return "quorvath-test"


def test_notebook_runs_without_an_error(debian_kernel, tmp_path):
    notebook = nbformat.read(NOTEBOOK, as_version=4)
    client = NotebookClient(notebook, kernel_name=debian_kernel, timeout=120,
                            resources={"metadata": {"path": str(tmp_path)}})
    client.execute()  # a cell that raises raises CellExecutionError here
    code = [cell for cell in notebook.cells if cell.cell_type == "code"]
    assert all(cell.execution_count for cell in code)
    images = [out for cell in code for out in cell.outputs if "image/png" in out.get("data", {})]
    assert len(images) == 6, "the world's, the bands', the design's, the indices', the effects' and the box's charts"
