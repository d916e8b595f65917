# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quorvath developers
"""Sweeps over a real Dask cluster: a scheduler and two workers started here on loopback ports,
in a temporary folder, stopped by their process ids whatever the test's outcome."""

import os
import signal
import socket
import subprocess
import sys
import threading
import time

import pandas
import pytest

import quorvath
import quorvath.distributed
import quorvath.sensitivity

distributed = pytest.importorskip("distributed")

DASK = "/usr/bin/dask"
MODULE_DIR = os.path.dirname(os.path.dirname(os.path.abspath(quorvath.__file__)))


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def stop(process):
    if process.poll() is None:
        os.kill(process.pid, signal.SIGTERM)
        try:
            process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            os.kill(process.pid, signal.SIGKILL)
            process.wait()


@pytest.fixture(scope="module")
def cluster(tmp_path_factory, request):
    """A scheduler and two single-threaded workers without nannies (a killed worker stays
    dead); gives the connected Client and the workers' processes by address. One cluster for
    the module: only the last test kills a worker, and the others need but one."""
    tmp_path = tmp_path_factory.mktemp("cluster")
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(filter(None, [MODULE_DIR, os.environ.get("PYTHONPATH")])))
    processes = []

    def start(*args):
        log = open(tmp_path / f"process-{len(processes)}.log", "w")
        process = subprocess.Popen([sys.executable, DASK, *args], cwd=tmp_path, env=env,
                                   stdout=log, stderr=subprocess.STDOUT)
        log.close()
        processes.append(process)
        return process

    def stop_all():
        for process in reversed(processes):
            stop(process)

    request.addfinalizer(stop_all)
    scheduler = f"tcp://127.0.0.1:{free_port()}"
    start("scheduler", "--host", "127.0.0.1", "--port", scheduler.rsplit(":", 1)[1], "--no-dashboard")
    workers = {}
    for _ in range(2):
        port = free_port()
        workers[f"tcp://127.0.0.1:{port}"] = start(
            "worker", scheduler, "--host", "127.0.0.1", "--worker-port", str(port), "--nthreads", "1",
            "--no-nanny", "--no-dashboard", "--local-directory", str(tmp_path), "--death-timeout", "30")
    client = distributed.Client(scheduler, timeout=30)
    request.addfinalizer(client.close)
    client.wait_for_workers(2, timeout=30)
    return client, workers


SWEEPS = {
    "turn rows of a grid": dict(seeds=range(1, 8), catastrophe=[0.2, 0.5], g=[1.5, 2.5], turns=25),
    "summary": dict(seeds=[3, 9, 27], tribute=[5.0, 20.0], turns=40, summary=True),
    "design": dict(design=pandas.DataFrame({"g": [1.25, 3.0, 2.0], "altruism_mean": [5, 7, 9]}),
                   seeds=range(10, 14), turns=15),
}


def test_cluster_sweep_equals_local_sweep_bit_for_bit(cluster):
    client, _ = cluster
    for name, args in SWEEPS.items():
        local = quorvath.sweep(progress=False, **args)
        # 5 shards over 2 workers: shards of unequal sizes, queued on both.
        spread = quorvath.distributed.sweep(client, shards=5, progress=False, **args)
        pandas.testing.assert_frame_equal(spread, local, check_exact=True, obj=name)
    # The hook in quorvath.sweep, with one shard per worker by default.
    args = SWEEPS["turn rows of a grid"]
    pandas.testing.assert_frame_equal(quorvath.sweep(client=client, progress=False, **args),
                                      quorvath.sweep(progress=False, **args), check_exact=True)
    # And so through the sensitivity analysis.
    sobol = dict(output="states_after", bounds={"g": (1.0, 3.0), "tribute": (5.0, 20.0)}, n=4, seeds=[1, 2],
                 turns=10, progress=False, replicates=2)
    pandas.testing.assert_frame_equal(quorvath.sensitivity.sobol(client=client, **sobol),
                                      quorvath.sensitivity.sobol(**sobol), check_exact=True)


def test_exploration_over_the_cluster_equals_the_local_one(cluster):
    # Morris and ABC play their sweeps through client= as sobol does, to the same result.
    client, _ = cluster
    import quorvath.explore as ex
    morris = dict(output="mean_gdp", bounds={"g": (1, 3), "tribute": (5, 20)}, trajectories=3, seeds=2, turns=10,
                  progress=False)
    pandas.testing.assert_frame_equal(ex.morris(client=client, **morris), ex.morris(**morris), check_exact=True)

    def summaries(runs):
        return [runs["gdp_per_head"].mean()]

    abc = dict(observed=[0.2], summaries=summaries, bounds={"lambda1": None}, method="smc", particles=6,
               quantile=0.5, generations=1, seeds=2, turns=10, batch=8)
    pandas.testing.assert_frame_equal(ex.abc(client=client, **abc).posterior, ex.abc(**abc).posterior,
                                      check_exact=True)


def test_more_shards_than_runs_and_errors(cluster):
    client, _ = cluster
    args = dict(seeds=[1, 2], turns=10, summary=True)
    pandas.testing.assert_frame_equal(quorvath.sweep(client=client, progress=False, **args),
                                      quorvath.sweep(progress=False, **args), check_exact=True)
    spread = quorvath.distributed.sweep(client, shards=4, progress=False, **args)
    pandas.testing.assert_frame_equal(spread, quorvath.sweep(progress=False, **args), check_exact=True)
    with pytest.raises(ValueError, match="takes no shard"):
        quorvath.sweep(client=client, shard=(0, 2), **args)
    # A shard's error comes back as the local sweep's would.
    with pytest.raises(ValueError, match="option --g: 'abc'"):
        quorvath.sweep(client=client, g="abc", progress=False, **args)
    with pytest.raises(TypeError, match="unknown parameter 'gravity'"):
        quorvath.sweep(client=client, gravity=2, progress=False, **args)
    # Runs that fail at a floating-point error are told as the local sweep tells them.
    failing = dict(seeds=range(1, 4), depreciation=[0.9, 10], turns=200, summary=True)
    with pytest.warns(RuntimeWarning, match=r"shard 1 of 2: 2 runs failed; the first: run 3 failed at turn"):
        spread = quorvath.distributed.sweep(client, shards=2, progress=False, **failing)
    with pytest.warns(RuntimeWarning, match="3 runs failed"):
        local = quorvath.sweep(progress=False, **failing)
    pandas.testing.assert_frame_equal(spread, local, check_exact=True)


def test_shard_of_a_killed_worker_is_played_again(cluster):
    client, workers = cluster
    args = dict(seeds=range(1, 31), catastrophe=[0.3, 0.6], turns=200, jobs=1)
    result = {}

    def play():
        try:
            result["frame"] = quorvath.sweep(client=client, progress=False, **args)
        except BaseException as e:  # handed to the test's thread
            result["error"] = e

    player = threading.Thread(target=play)
    player.start()
    # Wait until both workers play a shard, then kill one with its shard half played.
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        busy = [address for address, keys in client.processing().items() if keys]
        if len(busy) == 2:
            break
        time.sleep(0.02)
    assert len(busy) == 2, "the workers never both played a shard"
    victim = busy[0]
    lost = client.processing()[victim]
    os.kill(workers[victim].pid, signal.SIGKILL)
    workers[victim].wait()
    player.join(timeout=45)
    assert not player.is_alive(), "the sweep did not end after a worker was lost"
    assert "error" not in result, result.get("error")
    assert victim not in client.scheduler_info()["workers"]
    # The scheduler took the lost worker's shard back from it and had it played elsewhere.
    story = client.run_on_scheduler(lambda dask_scheduler: dask_scheduler.story(*lost))
    moves = [(start, finish) for _, start, finish, *_ in story]
    assert ("processing", "memory") in moves, moves
    assert any(start == "processing" and finish != "memory" for start, finish in moves), moves
    pandas.testing.assert_frame_equal(result["frame"], quorvath.sweep(progress=False, **args), check_exact=True)
