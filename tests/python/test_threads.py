# The calls that release the GIL, from 8 threads at once: each gives what it
# gives on one thread, and no reference count of an argument or of its dtype
# has moved afterwards (nothing of a Python object is touched while the GIL
# is released: a reference taken and dropped there races with other threads
# and the count drifts).
import gc
import sys
from concurrent.futures import ThreadPoolExecutor

import numpy as np
import pytest

import kro

THREADS = 8
DTYPES = ["uint16", "int32", "float32"]


@pytest.fixture(scope="module")
def inputs():
    # Many chunks of the lookup per call, and a strided view too.
    rng = np.random.default_rng(30)
    codes = rng.integers(0, 4096, size=(1_000_000, 3))
    arrays = {}
    for dtype in DTYPES:
        # Floats in 0..1.
        values = codes / 4095 if np.dtype(dtype).kind == "f" else codes
        arrays[dtype] = values.astype(dtype)
        wide = np.zeros((len(codes), 4), dtype=dtype)
        wide[:, 1:] = values
        arrays[dtype + " strided"] = wide[:, 1:]
    return arrays


def counts(objects):
    gc.collect()
    return [sys.getrefcount(o) for o in objects]


def test_calls_from_threads_touch_no_reference_count(tmp_path, golden, measure, example_table,
                                                     inputs):
    chart_codes, chart_xyz = kro.simulate(example_table, chart="refine")
    measured = kro.simulate(example_table)
    labs = kro.xyz_to_lab(measured, measured[kro.WHITE_NODE])
    cube = tmp_path / "t.cube"
    kro.write_cube(cube, example_table, size=33)

    calls = {
        "generate": lambda: kro.generate(golden, measure)[0],
        "verify": lambda: kro.verify(golden, measured)[0],
        "refine": lambda: kro.refine(golden, measure, example_table, chart_codes, chart_xyz)[0],
        "resample": lambda: kro.resample(example_table, 33),
        "read_cube": lambda: kro.read_cube(cube),
        "delta_e2000": lambda: kro.delta_e2000(labs, labs[::-1]),
    }
    for name, codes in inputs.items():
        calls["apply " + name] = lambda codes=codes: kro.apply(example_table, codes)
    # Into arrays given (one per thread and input, made beforehand).
    outs = {(k, name): np.empty(codes.shape, dtype=np.float32 if codes.dtype.kind == "f"
                                else np.uint16)
            for k in range(THREADS) for name, codes in inputs.items()}
    expected = {name: call() for name, call in calls.items()}

    def write(k):
        path = tmp_path / f"table{k}.csv"
        kro.write_table(path, example_table)
        kro.write_cube(path.with_suffix(".cube"), example_table, size=33)
        return path.read_bytes() + path.with_suffix(".cube").read_bytes()

    expected_file = write("")
    watched = [np.dtype(d) for d in DTYPES] + [np.dtype("float64")] + list(inputs.values()) + \
        list(outs.values()) + [golden, measure, example_table, chart_codes, chart_xyz, measured, labs]
    before = counts(watched)

    def work(k):
        # Each thread in its own order of the calls.
        names = list(calls)
        names = names[k % len(names):] + names[:k % len(names)]
        results = []
        for _ in range(4):
            for name in names:
                results.append((name, calls[name]()))
        for name, codes in inputs.items():
            results.append(("apply " + name,
                            kro.apply(example_table, codes, out=outs[k, name]).copy()))
        results.append(("write", write(k)))
        return results

    with ThreadPoolExecutor(THREADS) as pool:
        done = list(pool.map(work, range(THREADS)))
    for results in done:
        for name, result in results:
            if name == "write":
                assert result == expected_file
            else:
                assert np.array_equal(result, expected[name]), name
    del done, results, result
    assert counts(watched) == before
