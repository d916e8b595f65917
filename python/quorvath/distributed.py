# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quorvath developers
"""A sweep spread over a Dask cluster: quorvath.sweep(..., client=client) comes here.

The sweep is cut into shards as quorvath-batch --shard K/N cuts it; each shard is one Dask task
that plays its runs on all the engine's threads of the worker it lands on. The shards' rows are
put back in run order, so the result is the local sweep's DataFrame value for value. A shard
whose worker is lost is run again elsewhere by Dask's scheduler; the engine is deterministic, so
a shard played twice gives the same rows.

A shard watches its own task on the worker ten times a second: once the task is cancelled (Ctrl-C
in the caller, a closed client), it gives its runs up within their turn, so the worker's thread is
free at once and not only the futures are dropped. Shards tell their runs done through Dask's
events, and the caller's bar counts runs.

Workers need the quorvath module importable (the package installed, or PYTHONPATH set) and are
best started with one Dask thread each (dask worker --nthreads 1 ...), since a shard already
uses every core it may run on. A worker that cannot import it is named in the error.
"""

import re
import sys
import time
import uuid
import warnings

import pandas

__all__ = ["sweep"]

# The states in which a worker still wants a task's result ("resumed": cancelled, then asked for
# again before it ended).
_WANTED = ("executing", "long-running", "resumed")


class ShardCancelled(Exception):
    """Raised in a shard's task on its worker when Dask cancelled the task, to stop its sweep."""


def _play_shard(k, shards, kwargs, topic):
    """The task of one shard. Sent to the workers by value, so that a worker that cannot import
    quorvath runs it and says which worker it is."""
    from distributed import get_worker

    worker = get_worker()
    try:
        from quorvath import distributed
    except ImportError as e:
        raise ImportError(f"Dask worker {worker.address} cannot import quorvath: {e}") from e
    return distributed._shard_on_worker(worker, k, shards, kwargs, topic)


class _ShardWatch:
    """The shard's progress callback: tells its runs done to the caller's topic when they change,
    and stops the sweep (by raising) when the worker no longer wants the task."""

    def __init__(self, worker, k, topic):
        self.worker, self.k, self.topic = worker, k, topic
        self.key = worker.get_current_task()
        self.sent = None

    def __call__(self, done, total):
        task = self.worker.state.tasks.get(self.key)
        if task is None or task.state not in _WANTED:
            raise ShardCancelled(f"shard {self.k} cancelled on {self.worker.address}")
        if (done, total) != self.sent:
            self.worker.log_event(self.topic, [self.k, done, total])
            self.sent = (done, total)


def _shard_on_worker(worker, k, shards, kwargs, topic):
    """One shard, without a bar (nobody sees a worker's terminal); its rows, the texts of its
    warnings (runs that failed), which the client gives again, its number of runs, its provenance
    (the frame's attrs, sent apart since they need not survive the frame's serialization) and the
    worker's address."""
    from . import sweep

    watch = _ShardWatch(worker, k, topic)
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        frame = sweep(shard=(k, shards), progress=watch, **kwargs)
    runs = watch.sent[1] if watch.sent else 0
    messages = [str(w.message) for w in caught if issubclass(w.category, RuntimeWarning)]
    return frame, messages, runs, dict(frame.attrs), worker.address


def _worker_count(client):
    return max(1, len(client.scheduler_info().get("workers", {})))


class _RunsBar:
    """The caller's bar of runs done over all shards; its total grows as shards start and tell
    theirs."""

    def __init__(self):
        from . import _tqdm

        self.bar = _tqdm()(total=0, unit="run", desc="quorvath")

    def show(self, reports):
        done = sum(d for d, _ in reports.values())
        total = sum(t for _, t in reports.values())
        if total != self.bar.total:
            self.bar.total = total
            self.bar.refresh()
        self.bar.update(done - self.bar.n)


def sweep(client, shards=None, progress=True, **kwargs):
    """Plays quorvath.sweep(**kwargs) on the cluster of `client`, in `shards` tasks (default:
    one per worker the scheduler knows now), and returns the DataFrame of the local sweep.

    Ctrl-C cancels the shards on the workers and raises KeyboardInterrupt; a client closed during
    the sweep cancels them too and raises RuntimeError.

    frame.attrs holds the local sweep's fields for the whole sweep: its command (without
    --shard), seeds, parameters and turns; "started" the first shard's start and "ended" the last
    one's end; "cpu", "software" and "revision" each distinct value among the workers (joined by
    ", "); "runs", "planned_runs" and "failed_runs" summed over the shards. "threads" is the sum of
    the threads each shard played on: shards that took turns on one worker are each counted, so it
    tells the work's parallelism only when every shard had a worker of its own. "shards" is the
    number of tasks and "workers" the number of workers that played them."""
    import cloudpickle

    if "shard" in kwargs and kwargs["shard"] is not None:
        raise ValueError("a sweep spread over a cluster takes no shard: it makes its own")
    kwargs.pop("shard", None)
    shards = _worker_count(client) if shards is None else int(shards)
    if shards < 1:
        raise ValueError(f"the number of shards must be at least 1, not {shards}")
    cloudpickle.register_pickle_by_value(sys.modules[__name__])
    topic = f"quorvath-sweep-{uuid.uuid4().hex}"
    reports = {}  # shard: (runs done, runs), as the shards tell them

    def report(event):
        k, done, total = event[1]
        reports[k] = (done, total)

    client.subscribe_topic(topic, report)
    futures = []
    bar = _RunsBar() if progress else None
    try:
        # Pure tasks keyed by their arguments (the sweep's topic among them): a lost shard is
        # computed again from the same arguments.
        for k in range(shards):
            futures.append(client.submit(_play_shard, k, shards, kwargs, topic, pure=True))
        while True:
            if client.status in ("closing", "closed"):
                raise RuntimeError("the Dask client closed during the sweep; its shards are cancelled")
            for k, future in enumerate(futures):
                if future.status == "error":
                    future.result()  # a shard's exception is raised here, as soon as it comes
                elif future.status == "cancelled":
                    raise RuntimeError(f"shard {k} of {shards} was cancelled on the cluster")
            if all(future.status == "finished" for future in futures):
                break
            if bar is not None:
                bar.show(reports)
            time.sleep(0.05)
        results = client.gather(futures)
        if bar is not None:
            bar.show({k: (result[2], result[2]) for k, result in enumerate(results)})
    except BaseException:
        if client.status == "running":
            client.cancel(futures)
        raise
    finally:
        if client.status == "running":
            client.unsubscribe_topic(topic)
        if bar is not None:
            bar.bar.close()
    for k, (_, messages, *_) in enumerate(results):
        for message in messages:
            warnings.warn(f"shard {k} of {shards}: {message}", RuntimeWarning, stacklevel=3)
    # A shard without runs (more shards than runs) adds nothing, not even its column types.
    parts = [frame for frame, *_ in results if len(frame)] or [results[0][0]]
    # Shard k holds the runs k, k + N, ...: a stable sort by run number interleaves them back
    # into the local order and keeps every run's turns in their order.
    frame = pandas.concat(parts, ignore_index=True)
    frame = frame.sort_values("run", kind="stable", ignore_index=True)
    frame.attrs = _sweep_provenance([(attrs, address) for _, _, _, attrs, address in results])
    return frame


def _distinct(values):
    """The distinct values in their first order, joined by ", "."""
    return ", ".join(dict.fromkeys(v for v in values if v))


def _sweep_provenance(shards):
    """The provenance of the whole sweep from its shards' (attrs, worker address), in shard
    order: the fields of a local sweep, with the command without --shard, the times from the
    first start to the last end, the distinct CPU models, software and revisions of the workers,
    the threads and runs summed; and "shards" and "workers", the tasks and the workers that
    played them."""
    first = shards[0][0]
    fields = [attrs for attrs, _ in shards]
    total = lambda key: str(sum(int(a.get(key, 0)) for a in fields))  # noqa: E731
    out = {
        # The shard's own option is the only difference between a shard's command and the sweep's.
        "command": re.sub(r" --shard \d+/\d+(?= |$)", "", first["command"], count=1),
        "seeds": first["seeds"],
        "parameters": first["parameters"],
        "turns": first["turns"],
        "shards": str(len(shards)),
        "workers": str(len(set(address for _, address in shards))),
        "software": _distinct(a["software"] for a in fields),
        "revision": _distinct(a["revision"] for a in fields),
        "started": min(a["started"] for a in fields),  # ISO 8601 in UTC: the text's order is the time's
        "ended": max(a["ended"] for a in fields),
        "cpu": _distinct(a["cpu"] for a in fields),
        "threads": total("threads"),
        "runs": total("runs"),
    }
    if any(int(a.get("failed_runs", 0)) for a in fields):
        out["failed_runs"] = total("failed_runs")
    out["planned_runs"] = total("planned_runs")
    return out
