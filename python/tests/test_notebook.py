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


def _texts(cell):
    """A code cell's outputs as text: its streams and the plain text of its results and displays
    (a chart shows as "<Figure size ...>"), without the run's counts or timings."""
    texts = []
    for out in cell.outputs:
        if out.output_type == "stream":
            texts.append((out.name, out.text))
        elif out.output_type in ("execute_result", "display_data"):
            texts.append((out.output_type, out.data.get("text/plain", ""), "image/png" in out.data))
        elif out.output_type == "error":
            texts.append(("error", out.ename, out.evalue))
    return texts


def test_notebook_runs_without_an_error_and_its_stored_outputs_are_current(debian_kernel, tmp_path):
    # The notebook is stored with its outputs, so that it reads as a worked example without being
    # run. QUORVATH_UPDATE_NOTEBOOK=1 writes the outputs of this run back into it.
    stored = nbformat.read(NOTEBOOK, as_version=4)
    notebook = nbformat.read(NOTEBOOK, as_version=4)
    client = NotebookClient(notebook, kernel_name=debian_kernel, timeout=120, record_timing=False,
                            resources={"metadata": {"path": str(tmp_path)}})
    client.execute()  # a cell that raises raises CellExecutionError here
    code = [cell for cell in notebook.cells if cell.cell_type == "code"]
    assert all(cell.execution_count for cell in code)
    images = [out for cell in code for out in cell.outputs if "image/png" in out.get("data", {})]
    assert len(images) == 6, "the world's, the bands', the design's, the indices', the effects' and the box's charts"
    if os.environ.get("QUORVATH_UPDATE_NOTEBOOK"):
        nbformat.write(notebook, NOTEBOOK)
        return
    stored_code = [cell for cell in stored.cells if cell.cell_type == "code"]
    assert [c.source for c in stored_code] == [c.source for c in code]
    for k, (old, new) in enumerate(zip(stored_code, code)):
        assert _texts(old) == _texts(new), (
            f"code cell {k} of the stored notebook holds other outputs than it gives now: run this test with "
            "QUORVATH_UPDATE_NOTEBOOK=1 to store the current ones")
