# kro.apply, kro.blend and kro.white_point: the kro tool's apply, blend and
# white-point, and the arguments they refuse.
import warnings

import numpy as np
import pytest

import kro
from conftest import read_codes, write_lines


@pytest.fixture(scope="module")
def codes():
    # Every kind of input kro apply takes: random codes, the nodes and the
    # codes right beside them, the range's edges and beyond (clamped).
    rng = np.random.default_rng(24)
    edges = np.array([[0, 0, 0], [4095, 4095, 4095], [4096, 4095, -1], [-5, 5000, 2048],
                      [2**31 - 1, -2**31, 255], [256, 257, 255]], dtype=np.int64)
    nodes = kro.node_codes().astype(np.int64)
    return np.concatenate([rng.integers(0, 4096, size=(3000, 3)), nodes, nodes + 1,
                           np.maximum(nodes - 1, 0), edges])


def tool_apply(run_kro, tmp_path, table_file, codes):
    inp = write_lines(tmp_path / "in.csv", codes, "%d,%d,%d")
    out = tmp_path / "out.csv"
    run = run_kro("apply", "--lut", table_file, "--in", inp, "--out", out)
    assert run.status == 0, run.stderr
    return read_codes(out)


def test_apply_is_kro_apply(run_kro, tmp_path, example_table, codes):
    table_file = tmp_path / "table.csv"
    kro.write_table(table_file, example_table)
    mapped = kro.apply(example_table, codes)
    assert mapped.dtype == np.uint16 and mapped.shape == codes.shape
    assert np.array_equal(mapped, tool_apply(run_kro, tmp_path, table_file, codes))


def test_identity_table_maps_nodes_to_themselves_but_4095_to_4094():
    nodes = kro.node_codes()
    mapped = kro.apply(kro.identity_table(), nodes)
    expected = np.where(nodes == 4095, 4094, nodes)
    assert np.array_equal(mapped, expected)


@pytest.mark.parametrize("dtype", ["u1", "i2", "u2", "<i4", ">i4", "i8", "u4", "u8"])
def test_every_integer_dtype_and_layout_gives_the_same_codes(example_table, codes, dtype):
    small = np.clip(codes[:4000], 0, 255 if dtype == "u1" else 4095).astype(np.int64)
    expected = kro.apply(example_table, small)
    assert np.array_equal(kro.apply(example_table, small.astype(dtype)), expected)
    # Not contiguous: every other row, channels of a wider array.
    wide = np.zeros((2 * len(small), 5), dtype=dtype)
    wide[::2, 1:4] = small.astype(dtype)
    assert np.array_equal(kro.apply(example_table, wide[::2, 1:4]), expected)


def test_shapes_kept(example_table, codes):
    image = codes[:3000].reshape(30, 100, 3)
    mapped = kro.apply(example_table, image)
    assert mapped.shape == (30, 100, 3)
    assert np.array_equal(mapped.reshape(-1, 3), kro.apply(example_table, codes[:3000]))
    one = kro.apply(example_table, [1024, 2048, 3072])
    assert one.shape == (3,)
    assert np.array_equal(one, kro.apply(example_table, [[1024, 2048, 3072]])[0])
    assert kro.apply(example_table, np.zeros((0, 3), dtype=np.int32)).shape == (0, 3)


def test_a_million_codes_in_one_call(example_table):
    rng = np.random.default_rng(7)
    many = rng.integers(0, 4096, size=(1_000_000, 3), dtype=np.int32)
    mapped = kro.apply(example_table, many)
    # Spot rows against single lookups (the vector and scalar paths agree).
    for row in (0, 1, 499_999, 999_999):
        assert np.array_equal(mapped[row], kro.apply(example_table, many[row]))


APPLY_ERRORS = [
    # (name, table, codes, exception, message)
    ("float codes", None, np.zeros((4, 3)), TypeError,
     "codes: an array of integer codes expected, not of dtype float64"),
    ("bool codes", None, np.zeros((4, 3), dtype=bool), TypeError, "codes: an array of integer"),
    ("pairs", None, np.zeros((4, 2), dtype=np.int32), ValueError,
     "codes: shape (..., 3) expected (code triples), not (4, 2)"),
    ("a number", None, np.int32(7), ValueError, "codes: shape (..., 3) expected"),
    ("beyond int32", None, np.array([[0, 0, 0], [1, 2**31, 3]]), ValueError,
     "codes[1, 1]: 2147483648 is not a 32-bit integer"),
    ("beyond int32 in an image", None, np.full((2, 2, 3), -2**40), ValueError,
     "codes[0, 0, 0]: -1099511627776 is not a 32-bit integer"),
    ("table of floats", "float", [[0, 0, 0]], TypeError, "table: an array of integer codes"),
    ("table short", "short", [[0, 0, 0]], ValueError,
     "table: shape (4913, 3) expected (a table), not (4912, 3)"),
    ("table code too large", "large", [[0, 0, 0]], ValueError,
     "table: node 5: code 4096 of channel 2 outside 0..4095"),
    ("table code negative", "negative", [[0, 0, 0]], ValueError,
     "table: node 0: code -1 of channel 0 outside 0..4095"),
]


@pytest.mark.parametrize("case", APPLY_ERRORS, ids=[c[0] for c in APPLY_ERRORS])
def test_apply_refuses_with_the_argument_named(example_table, case):
    _, kind, codes, exception, message = case
    table = example_table.astype(np.int64)
    if kind == "float":
        table = table.astype(float)
    elif kind == "short":
        table = table[:-1]
    elif kind == "large":
        table[5, 2] = 4096
    elif kind == "negative":
        table[0, 0] = -1
    with pytest.raises(exception) as caught:
        kro.apply(table, codes)
    assert str(caught.value).startswith(message)


def other_table(example_table):
    # A second table: the example's codes moved, clipped into the range.
    return np.clip(example_table.astype(np.int64) * 3 // 4 + 300, 0, 4095).astype(np.uint16)


@pytest.mark.parametrize("positions", [(0, 1, 0.5), (10, 20, 12.5), (0.5, 0.75, 0.6),
                                       (0, 1, 0), (0, 1, 1), (100, 200, 101.7)])
def test_blend_is_kro_blend(run_kro, tmp_path, example_table, positions):
    a, b, x = positions
    end = other_table(example_table)
    start_file, end_file, out = tmp_path / "s.csv", tmp_path / "e.csv", tmp_path / "o.csv"
    kro.write_table(start_file, example_table)
    kro.write_table(end_file, end)
    run = run_kro("blend", "--start", start_file, "--end", end_file, "--start-value", a,
                  "--end-value", b, "--current", x, "--out", out)
    assert run.status == 0, run.stderr
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        blended = kro.blend(example_table, end, a, b, x)
    assert blended.dtype == np.uint16
    assert np.array_equal(blended, read_codes(out))


def test_blend_beyond_the_range_clamps_with_the_tools_warning(run_kro, tmp_path, example_table):
    end = other_table(example_table)
    start_file, end_file, out = tmp_path / "s.csv", tmp_path / "e.csv", tmp_path / "o.csv"
    kro.write_table(start_file, example_table)
    kro.write_table(end_file, end)
    run = run_kro("blend", "--start", start_file, "--end", end_file, "--start-value", 1,
                  "--end-value", 2, "--current", 0, "--out", out)
    assert run.status == 0
    tool_warning = run.stderr.strip()
    assert tool_warning.startswith("kro blend: warning: ")
    with pytest.warns(RuntimeWarning) as caught:
        blended = kro.blend(example_table, end, 1, 2, 0)
    assert np.array_equal(blended, read_codes(out))
    assert len(caught) == 1
    assert str(caught[0].message) == "blend: " + tool_warning[len("kro blend: warning: "):]


@pytest.mark.parametrize("positions", [(1, 1, 1), (-1, 1, 0), (0, 1, -0.5), (0, 1, float("nan")),
                                       (0, float("inf"), 1), (0, 5e-6, 1e-6)])
def test_blend_positions_rejected(example_table, positions):
    with pytest.raises(ValueError, match="^positions rejected: a, b and x must not be negative"):
        kro.blend(example_table, example_table, *positions)


def test_blend_position_beyond_float_named(example_table):
    with pytest.raises(ValueError, match=r"^b: 1e\+300 is beyond the 32-bit float range"):
        kro.blend(example_table, example_table, 0, 1e300, 1)
    with pytest.raises(TypeError, match=r"^x: a number expected, not str"):
        kro.blend(example_table, example_table, 0, 1, "0.5")


MATRICES = [
    ("identity scale", [[4095, 0, 0], [0, 4095, 0], [0, 0, 4095]]),
    ("warm white", [[4095, 1, 2], [3, 3900, 4], [5, 6, 3600]]),
    ("beyond the range", [[5000, 0, 0], [0, -20, 0], [0, 0, 4095]]),
]


@pytest.mark.parametrize("case", MATRICES, ids=[c[0] for c in MATRICES])
def test_white_point_is_kro_white_point(run_kro, tmp_path, example_table, case):
    matrix = np.array(case[1])
    table_file, out = tmp_path / "t.csv", tmp_path / "o.csv"
    kro.write_table(table_file, example_table)
    run = run_kro("white-point", "--lut", table_file, "--matrix",
                  ",".join(str(v) for v in matrix.reshape(-1)), "--out", out)
    assert run.status == 0, run.stderr
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        rewritten = kro.white_point(example_table, matrix)
    assert np.array_equal(rewritten, read_codes(out))
    tool_warning = run.stderr.strip()
    if tool_warning:
        assert [str(w.message) for w in caught] == [
            "white_point: " + tool_warning[len("kro white-point: warning: "):]]
    else:
        assert not caught
    # The table given is not touched.
    assert not np.shares_memory(rewritten, example_table)


@pytest.mark.parametrize("matrix,exception,message", [
    (np.eye(3), TypeError, "matrix: an array of integer codes expected, not of dtype float64"),
    (np.zeros((3, 2), dtype=int), ValueError, "matrix: shape (..., 3) expected"),
    (np.zeros((9,), dtype=int), ValueError, "matrix: shape (..., 3) expected"),
    (np.zeros((2, 3), dtype=int), ValueError, "matrix: shape (3, 3) expected"),
    (np.array([[0, 0, 0], [0, 2**33, 0], [0, 0, 0]]), ValueError,
     "matrix[1, 1]: 8589934592 is not a 32-bit integer"),
])
def test_white_point_matrix_refused(example_table, matrix, exception, message):
    with pytest.raises(exception) as caught:
        kro.white_point(example_table, matrix)
    assert str(caught.value).startswith(message)


def test_log_lines_go_to_logging(example_table, caplog):
    with caplog.at_level(5, logger="kro_sw"):
        kro.white_point(example_table, np.diag([4095, 4095, 4095]))
    assert caplog.records and all(r.name == "kro_sw" for r in caplog.records)
    assert any(r.levelname == "INFO" for r in caplog.records)
