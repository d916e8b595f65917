# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quorvath developers
"""Sweeps over a real Dask cluster: a scheduler and two workers started here on loopback ports,
in a temporary folder, stopped by their process ids whatever the test's outcome."""

import os
import re
import signal
import socket
import subprocess
import sys
import threading
import time
import warnings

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


def both_busy(client):
    """The addresses of the two workers once both play a task."""
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        busy = [address for address, keys in client.processing().items() if keys]
        if len(busy) == 2:
            return busy
        time.sleep(0.02)
    raise AssertionError("the workers never both played a shard")


def playing_threads(client):
    """The worker threads still running a task, by worker: the scheduler forgets a cancelled task
    at once, while the thread that runs it goes on until the task itself ends."""
    return client.run(lambda dask_worker: len(dask_worker.active_threads))


SWEEPS = {
    "turn rows of a grid": dict(seeds=range(1, 8), catastrophe=[0.2, 0.5], g=[1.5, 2.5], turns=25),
    "summary": dict(seeds=[3, 9, 27], tribute=[5.0, 20.0], turns=40, summary=True),
    "design": dict(design=pandas.DataFrame({"g": [1.25, 3.0, 2.0], "altruism_mean": [5, 7, 9]}),
                   seeds=range(10, 14), turns=15),
}


def utc_now():
    return time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime())


def check_whole_sweep_provenance(spread, local, shards, workers, began):
    """The attrs of a sweep played in `shards` tasks tell the whole sweep as the local sweep's
    do: the same command (no --shard), plan and totals; the times within the call; the threads
    of every shard."""
    a, b = spread.attrs, local.attrs
    for key in ("command", "seeds", "parameters", "turns", "software", "revision", "cpu", "runs", "planned_runs"):
        assert a[key] == b[key], (key, a[key], b[key])
    assert "--shard" not in a["command"], a["command"]
    assert a.get("failed_runs") == b.get("failed_runs"), (a.get("failed_runs"), b.get("failed_runs"))
    # The workers are this machine's processes: each shard had the local sweep's threads.
    assert a["threads"] == str(shards * int(b["threads"])), (a["threads"], b["threads"])
    assert a["shards"] == str(shards)
    assert 1 <= int(a["workers"]) <= min(shards, workers), a["workers"]
    assert began <= a["started"] <= a["ended"] <= utc_now(), (began, a["started"], a["ended"])
    # The local sweep's fields, in its order, with the cluster's two.
    assert [k for k in a if k not in ("shards", "workers")] == list(b), (list(a), list(b))


def test_cluster_sweep_equals_local_sweep_bit_for_bit(cluster):
    client, workers = cluster
    for name, args in SWEEPS.items():
        local = quorvath.sweep(progress=False, **args)
        began = utc_now()
        # 5 shards over 2 workers: shards of unequal sizes, queued on both.
        spread = quorvath.distributed.sweep(client, shards=5, progress=False, **args)
        pandas.testing.assert_frame_equal(spread, local, check_exact=True, obj=name)
        check_whole_sweep_provenance(spread, local, 5, len(workers), began)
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
    began = utc_now()
    spread = quorvath.distributed.sweep(client, shards=4, progress=False, **args)
    local = quorvath.sweep(progress=False, **args)
    pandas.testing.assert_frame_equal(spread, local, check_exact=True)
    # Shards without runs count no runs.
    check_whole_sweep_provenance(spread, local, 4, 2, began)
    with pytest.raises(ValueError, match="takes no shard"):
        quorvath.sweep(client=client, shard=(0, 2), **args)
    # A shard's error comes back as the local sweep's would.
    with pytest.raises(ValueError, match="option --g: 'abc'"):
        quorvath.sweep(client=client, g="abc", progress=False, **args)
    with pytest.raises(TypeError, match="unknown parameter 'gravity'"):
        quorvath.sweep(client=client, gravity=2, progress=False, **args)
    # Runs that fail at a floating-point error are told as the local sweep tells them.
    failing = dict(seeds=range(1, 4), depreciation=[0.9, 10], turns=200, summary=True)
    began = utc_now()
    with pytest.warns(RuntimeWarning, match=r"shard 1 of 2: 2 runs failed; the first: run 3 failed at turn"):
        spread = quorvath.distributed.sweep(client, shards=2, progress=False, **failing)
    with pytest.warns(RuntimeWarning, match="3 runs failed"):
        local = quorvath.sweep(progress=False, **failing)
    pandas.testing.assert_frame_equal(spread, local, check_exact=True)
    # The failed runs of both shards (one and two) summed.
    assert spread.attrs["failed_runs"] == "3"
    check_whole_sweep_provenance(spread, local, 2, 2, began)


# Long enough to be still playing when cancelled, whatever the machine's load.
LONG = dict(seeds=range(1, 400), turns=3000, jobs=1, summary=True, progress=False)


@pytest.mark.parametrize("how", ["Ctrl-C", "closed client"])
def test_cancelled_sweep_frees_the_workers_at_once(cluster, how):
    client, _ = cluster
    times = {}
    if how == "Ctrl-C":
        # The sweep in this (the main) thread, the signal sent once both workers play a shard.
        def interrupt():
            both_busy(client)
            times["cancel"] = time.monotonic()
            os.kill(os.getpid(), signal.SIGINT)

        threading.Thread(target=interrupt).start()
        with pytest.raises(KeyboardInterrupt):
            quorvath.sweep(client=client, **LONG)
        times["caller"] = time.monotonic()
    else:
        # A client of its own, closed from here while a thread waits for the sweep.
        caller = distributed.Client(client.scheduler.address, timeout=30)
        result = {}

        def play():
            try:
                quorvath.sweep(client=caller, **LONG)
            except BaseException as e:
                result["error"] = e
            times["caller"] = time.monotonic()

        player = threading.Thread(target=play)
        player.start()
        both_busy(client)
        times["cancel"] = time.monotonic()
        caller.close()
        player.join(timeout=10)
        assert not player.is_alive(), "the caller still waits for the sweep of a closed client"
        assert isinstance(result.get("error"), RuntimeError), result
        assert "client closed" in str(result["error"])
    assert times["caller"] - times["cancel"] < 2
    # The workers' threads end their shards within a turn of each run, not at the sweep's end.
    while any(playing_threads(client).values()):
        assert time.monotonic() - times["cancel"] < 2, playing_threads(client)
        time.sleep(0.02)
    idle = time.monotonic() - times["cancel"]
    print(f"{how}: caller back {times['caller'] - times['cancel']:.2f} s, workers idle {idle:.2f} s after")
    # And the cluster plays the next sweep at once.
    args = dict(seeds=[1, 2], turns=10, summary=True, progress=False)
    pandas.testing.assert_frame_equal(quorvath.sweep(client=client, **args), quorvath.sweep(**args),
                                      check_exact=True)


def test_worker_without_the_module_is_named(cluster):
    client, workers = cluster

    def hide(dask_worker):  # "import quorvath" fails on the worker, as where it is not installed
        dask_worker.hidden_quorvath = {n: m for n, m in sys.modules.items() if n.split(".")[0] == "quorvath"}
        sys.modules.update(dict.fromkeys(dask_worker.hidden_quorvath))

    def restore(dask_worker):
        sys.modules.update(dask_worker.hidden_quorvath)

    client.run(hide)
    try:
        with pytest.raises(ImportError, match=r"Dask worker (%s) cannot import quorvath" % "|".join(workers)):
            quorvath.sweep(client=client, seeds=[1, 2], turns=10, progress=False)
    finally:
        client.run(restore)


def test_progress_bar_counts_runs(cluster, capsys):
    client, _ = cluster
    args = dict(seeds=range(1, 25), turns=300, jobs=1, summary=True)
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        spread = quorvath.distributed.sweep(client, shards=3, **args)
    assert not caught, [str(w.message) for w in caught]  # no tqdm warning without ipywidgets
    pandas.testing.assert_frame_equal(spread, quorvath.sweep(progress=False, **args), check_exact=True)
    renders = re.findall(r"(\d+)/(\d+) \[", capsys.readouterr().err)
    assert renders[-1] == ("24", "24"), renders
    # The workers told the runs as they played them: the bar knew every shard's runs before the end.
    assert any(total == "24" and done != "24" for done, total in renders), renders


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
    victim = both_busy(client)[0]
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
