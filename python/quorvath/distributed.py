# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quorvath developers
"""A sweep spread over a Dask cluster: quorvath.sweep(..., client=client) comes here.

The sweep is cut into shards as quorvath-batch --shard K/N cuts it; each shard is one Dask task
that plays its runs on all the engine's threads of the worker it lands on. The shards' rows are
put back in run order, so the result is the local sweep's DataFrame value for value. A shard
whose worker is lost is run again elsewhere by Dask's scheduler; the engine is deterministic, so
a shard played twice gives the same rows.

Workers need the quorvath module importable (the package installed, or PYTHONPATH set) and are
best started with one Dask thread each (dask worker --nthreads 1 ...), since a shard already
uses every core it may run on.
"""

import warnings

import pandas

__all__ = ["sweep"]


def _play_shard(k, shards, kwargs):
    """One shard on a worker, without a progress bar (nobody sees a worker's terminal); its rows
    and the texts of its warnings (runs that failed), which the client gives again."""
    from . import sweep
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        frame = sweep(shard=(k, shards), progress=False, **kwargs)
    return frame, [str(w.message) for w in caught if issubclass(w.category, RuntimeWarning)]


def _worker_count(client):
    return max(1, len(client.scheduler_info().get("workers", {})))


def sweep(client, shards=None, progress=True, **kwargs):
    """Plays quorvath.sweep(**kwargs) on the cluster of `client`, in `shards` tasks (default:
    one per worker the scheduler knows now), and returns the DataFrame of the local sweep."""
    from dask.distributed import as_completed

    if "shard" in kwargs and kwargs["shard"] is not None:
        raise ValueError("a sweep spread over a cluster takes no shard: it makes its own")
    kwargs.pop("shard", None)
    shards = _worker_count(client) if shards is None else int(shards)
    if shards < 1:
        raise ValueError(f"the number of shards must be at least 1, not {shards}")
    # Pure tasks keyed by their arguments: a shard is computed once even when asked twice,
    # and a lost one is computed again from the same arguments.
    futures = [client.submit(_play_shard, k, shards, kwargs, pure=True) for k in range(shards)]
    bar = None
    if progress:
        from tqdm.auto import tqdm
        bar = tqdm(total=shards, unit="shard", desc="quorvath")
    try:
        for future in as_completed(futures):
            future.result()  # a shard's exception is raised here, as soon as it comes
            if bar is not None:
                bar.update(1)
    except BaseException:
        client.cancel(futures)
        raise
    finally:
        if bar is not None:
            bar.close()
    results = client.gather(futures)
    for k, (_, messages) in enumerate(results):
        for message in messages:
            warnings.warn(f"shard {k} of {shards}: {message}", RuntimeWarning, stacklevel=3)
    # A shard without runs (more shards than runs) adds nothing, not even its column types.
    parts = [frame for frame, _ in results if len(frame)] or [results[0][0]]
    # Shard k holds the runs k, k + N, ...: a stable sort by run number interleaves them back
    # into the local order and keeps every run's turns in their order.
    frame = pandas.concat(parts, ignore_index=True)
    return frame.sort_values("run", kind="stable", ignore_index=True)
