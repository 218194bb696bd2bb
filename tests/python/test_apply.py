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
    # kro apply clamps codes outside 0..4095: clip=True.
    mapped = kro.apply(example_table, codes, clip=True)
    assert mapped.dtype == np.uint16 and mapped.shape == codes.shape
    assert np.array_equal(mapped, tool_apply(run_kro, tmp_path, table_file, codes))
    inside = codes[np.all((codes >= 0) & (codes <= 4095), axis=1)]
    assert np.array_equal(kro.apply(example_table, inside), kro.apply(example_table, inside,
                                                                      clip=True))


def test_identity_table_maps_nodes_to_themselves_but_4095_to_4094():
    nodes = kro.node_codes()
    mapped = kro.apply(kro.identity_table(), nodes)
    expected = np.where(nodes == 4095, 4094, nodes)
    assert np.array_equal(mapped, expected)


@pytest.mark.parametrize("dtype", ["u1", "i2", "u2", "<i4", ">i4", "i8", "u4", "u8"])
def test_every_integer_dtype_and_layout_gives_the_same_codes(example_table, codes, dtype):
    small = np.clip(codes[:4000], 0, 255 if dtype == "u1" else 4095).astype(np.int64)
    expected = kro.apply(example_table, small)
    # 8-bit integers are 12-bit codes only when bits=12 says so.
    bits = {"bits": 12} if np.dtype(dtype).itemsize == 1 else {}
    assert np.array_equal(kro.apply(example_table, small.astype(dtype), **bits), expected)
    # Not contiguous: every other row, channels of a wider array.
    wide = np.zeros((2 * len(small), 5), dtype=dtype)
    wide[::2, 1:4] = small.astype(dtype)
    assert np.array_equal(kro.apply(example_table, wide[::2, 1:4], **bits), expected)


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
    # (name, table, codes, options, exception, message)
    ("complex codes", None, np.zeros((4, 3), dtype=complex), {}, TypeError,
     "codes: integer codes (any integer dtype, bits=) or float32, float64 in 0..1 expected, "
     "not of dtype complex128"),
    ("bool codes", None, np.zeros((4, 3), dtype=bool), {}, TypeError, "codes: integer codes"),
    ("text codes", None, np.array([["a", "b", "c"]]), {}, TypeError, "codes: integer codes"),
    ("float16 codes", None, np.zeros((4, 3), dtype=np.float16), {}, TypeError,
     "codes: float32 or float64 (in 0..1) expected, not of dtype float16"),
    ("pairs", None, np.zeros((4, 2), dtype=np.int32), {}, ValueError,
     "codes: shape (..., 3) expected (code triples), not (4, 2)"),
    ("a number", None, np.int32(7), {}, ValueError, "codes: shape (..., 3) expected"),
    ("above 4095", None, np.array([[0, 0, 0], [1, 4096, 3]]), {}, ValueError,
     "codes[1, 1]: 4096 outside 0..4095 (bits=12; clip=True clamps)"),
    ("beyond int32", None, np.array([[0, 0, 0], [1, 2**31, 3]]), {}, ValueError,
     "codes[1, 1]: 2147483648 outside 0..4095"),
    ("negative in an image", None, np.full((2, 2, 3), -2**40), {}, ValueError,
     "codes[0, 0, 0]: -1099511627776 outside 0..4095"),
    ("above the bits", None, np.array([[0, 1024, 3]], dtype=np.uint16), {"bits": 10}, ValueError,
     "codes[0, 1]: 1024 outside 0..1023 (bits=10; clip=True clamps)"),
    ("negative 8-bit", None, np.array([[0, 5, -1]], dtype=np.int8), {"bits": 8}, ValueError,
     "codes[0, 2]: -1 outside 0..255 (bits=8; clip=True clamps)"),
    ("8-bit without bits", None, np.zeros((2, 3), dtype=np.uint8), {}, ValueError,
     "codes: 8-bit integers: give bits=8 for an 8-bit image"),
    ("float above 1", None, np.array([[0, 0.5, 1.5]]), {}, ValueError,
     "codes[0, 2]: 1.5 outside 0..1 (clip=True clamps)"),
    ("float32 below 0", None, np.array([[-0.1, 0, 1]], dtype=np.float32), {}, ValueError,
     "codes[0, 0]: -0.100000001 outside 0..1"),
    ("nan even clipped", None, np.array([[0, np.nan, 1]]), {"clip": True}, ValueError,
     "codes[0, 1]: nan is not a number"),
    ("bits of floats", None, np.zeros((1, 3)), {"bits": 12}, ValueError,
     "bits: for integer codes only (float codes are 0..1)"),
    ("bits 7", None, np.zeros((1, 3), dtype=int), {"bits": 7}, ValueError,
     "bits: 8 to 16 expected, not 7"),
    ("bits 17", None, np.zeros((1, 3), dtype=int), {"bits": 17}, ValueError,
     "bits: 8 to 16 expected, not 17"),
    ("bits True", None, np.zeros((1, 3), dtype=int), {"bits": True}, TypeError,
     "bits: an integer expected, not bool"),
    ("bits text", None, np.zeros((1, 3), dtype=int), {"bits": "12"}, TypeError,
     "bits: an integer expected, not str"),
    ("out a list", None, np.zeros((1, 3), dtype=int), {"out": [[0, 0, 0]]}, TypeError,
     "out: a numpy array expected, not list"),
    ("out of floats", None, np.zeros((1, 3), dtype=int), {"out": np.zeros((1, 3))}, TypeError,
     "out: dtype uint16 expected (the result's), not float64"),
    ("out uint16 for 8 bits", None, np.zeros((1, 3), dtype=np.uint8),
     {"bits": 8, "out": np.zeros((1, 3), dtype=np.uint16)}, TypeError,
     "out: dtype uint8 expected (the result's), not uint16"),
    ("out float64 for float32", None, np.zeros((1, 3), dtype=np.float32),
     {"out": np.zeros((1, 3))}, TypeError, "out: dtype float32 expected (the result's)"),
    ("out shape", None, np.zeros((2, 3), dtype=int), {"out": np.zeros((3, 2), dtype=np.uint16)},
     ValueError, "out: shape (2, 3) expected (the codes'), not (3, 2)"),
    ("out strided", None, np.zeros((2, 3), dtype=int),
     {"out": np.zeros((4, 3), dtype=np.uint16)[::2]}, ValueError,
     "out: a writable C-contiguous array expected"),
    ("out read-only", None, np.zeros((2, 3), dtype=int),
     {"out": np.broadcast_to(np.zeros(3, dtype=np.uint16), (2, 3))}, ValueError,
     "out: a writable C-contiguous array expected"),
    ("table of floats", "float", [[0, 0, 0]], {}, TypeError, "table: an array of integer codes"),
    ("table short", "short", [[0, 0, 0]], {}, ValueError,
     "table: shape (4913, 3) expected (a table), not (4912, 3)"),
    ("table code too large", "large", [[0, 0, 0]], {}, ValueError,
     "table: node 5: code 4096 of channel 2 outside 0..4095"),
    ("table code negative", "negative", [[0, 0, 0]], {}, ValueError,
     "table: node 0: code -1 of channel 0 outside 0..4095"),
]


@pytest.mark.parametrize("case", APPLY_ERRORS, ids=[c[0] for c in APPLY_ERRORS])
def test_apply_refuses_with_the_argument_named(example_table, case):
    _, kind, codes, options, exception, message = case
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
        kro.apply(table, codes, **options)
    assert str(caught.value).startswith(message)


def scaled(values, to, frm):
    """floor(v * to / frm + 1/2) in integers, as apply scales bits."""
    return (2 * values.astype(np.int64) * to + frm) // (2 * frm)


# The images people have: (dtype, bits); every value of the depth, and the
# result against the 12-bit path, bit for bit.
IMAGE_KINDS = [("uint8", 8), ("int8", 8), ("uint8", 12), ("uint16", 10), ("int16", 10),
               ("uint16", 12), ("uint16", 16), ("int32", 16), ("uint32", 12), ("int64", 8),
               ("uint16", 9), ("uint16", 14)]


@pytest.mark.parametrize("dtype,bits", IMAGE_KINDS, ids=[f"{d}-{b}" for d, b in IMAGE_KINDS])
def test_integer_images_of_any_depth(example_table, dtype, bits):
    top = min(2**bits - 1, np.iinfo(dtype).max)
    rng = np.random.default_rng(bits)
    values = np.concatenate([np.arange(top + 1), rng.integers(0, top + 1, 30000)])
    values = values[:len(values) // 3 * 3].reshape(-1, 3).astype(dtype)
    mapped = kro.apply(example_table, values, bits=bits)
    assert mapped.dtype == (np.uint8 if bits == 8 else np.uint16) and mapped.shape == values.shape
    codes = scaled(values, 4095, 2**bits - 1)
    assert codes.min() >= 0 and codes.max() <= 4095
    expected = scaled(kro.apply(example_table, codes), 2**bits - 1, 4095)
    assert np.array_equal(mapped, expected)
    if bits == 12:
        assert np.array_equal(mapped, kro.apply(example_table, values.astype(np.int64)))
    # The extremes land on the extremes: 0 and 2^bits - 1 are codes 0 and 4095.
    assert scaled(np.array([0, 2**bits - 1]), 4095, 2**bits - 1).tolist() == [0, 4095]


def test_8_bit_images_round_trip_through_the_identity(example_table):
    # 8-bit values to 12-bit codes and back are the values again; through the
    # identity table they come back but for the top (4095 -> 4094 -> 255 still).
    values = np.arange(256, dtype=np.uint8).repeat(3).reshape(-1, 3)
    assert np.array_equal(kro.apply(kro.identity_table(), values, bits=8), values)


@pytest.mark.parametrize("dtype", ["float32", "float64"])
def test_float_images_in_0_to_1(example_table, dtype):
    rng = np.random.default_rng(5)
    values = np.concatenate([rng.random((20000, 3)), [[0, 1, 0.5], [1, 1, 1], [0, 0, 0]],
                             np.arange(4096).repeat(3).reshape(-1, 3) / 4095]).astype(dtype)
    mapped = kro.apply(example_table, values)
    assert mapped.dtype == np.dtype(dtype) and mapped.shape == values.shape
    codes = np.floor(values.astype(np.float64) * 4095 + 0.5).astype(np.int64)
    looked = kro.apply(example_table, codes)
    assert np.array_equal(mapped, (looked / 4095).astype(dtype))
    # Exact where the values are codes / 4095: the integer path's codes.
    grid = slice(-4096, None)
    assert np.array_equal(codes[grid], np.arange(4096).repeat(3).reshape(-1, 3))
    assert np.array_equal(np.floor(mapped[grid].astype(np.float64) * 4095 + 0.5), looked[grid])


@pytest.mark.parametrize("dtype,bits,low,high", [("int16", 12, -5, 4100), ("uint16", 10, 0, 1024),
                                                 ("float32", None, -0.5, 1.5),
                                                 ("float64", None, -1e300, np.inf)])
def test_clip_clamps_values_outside(example_table, dtype, bits, low, high):
    top = 1 if bits is None else 2**bits - 1
    values = np.array([[low, 0, high], [high, low, top], [0, top, 0]], dtype=dtype)
    with pytest.raises(ValueError, match=r"^codes\[0, [02]\]: .* outside 0\.\."):
        kro.apply(example_table, values, bits=bits)
    clamped = np.clip(values, 0, top)
    assert np.array_equal(kro.apply(example_table, values, bits=bits, clip=True),
                          kro.apply(example_table, clamped, bits=bits))


def test_out_is_written_and_returned(example_table, codes):
    image = np.clip(codes[:3000], 0, 4095).reshape(30, 100, 3)
    out = np.full(image.shape, 7, dtype=np.uint16)
    assert kro.apply(example_table, image, out=out) is out
    assert np.array_equal(out, kro.apply(example_table, image))
    # Over the values themselves (float64 in, float64 out): read before written.
    values = (image / 4095.0).reshape(-1, 3)
    expected = kro.apply(example_table, values)
    assert kro.apply(example_table, values, out=values) is values
    assert np.array_equal(values, expected)
    # Into part of a larger array, overlapping a view of the values.
    both = np.zeros((2, 3000, 3), dtype=np.uint16)
    both[0] = image.reshape(-1, 3)
    kro.apply(example_table, both[0][::-1], out=both[0])
    assert np.array_equal(both[0], kro.apply(example_table, image.reshape(-1, 3)[::-1]))
    # A value refused is named in the shape given, the values read from a copy.
    pixels = np.full((2, 2, 3), 0.5)
    pixels[1, 0, 2] = 2.0
    with pytest.raises(ValueError, match=r"^codes\[1, 0, 2\]: 2 outside 0\.\.1"):
        kro.apply(example_table, pixels, out=pixels)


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


# The library's lines of a call by level: the lines of single table entries
# (the 16 gray nodes before and after, the entries beside white) at DEBUG
# or below, its summary (the white point's matrix) at INFO.
LOG_CASES = [
    ("white_point", lambda t: kro.white_point(t, np.diag([4095, 4095, 4095])),
     {"INFO": 1, "DEBUG": 38}, "whiteCorrectMatrix: [[4095, 0, 0], [0, 4095, 0], [0, 0, 4095]]"),
    ("blend", lambda t: kro.blend(t, t, 0, 1, 0.5), {"Level 5": 13}, None),
]


@pytest.mark.parametrize("case", LOG_CASES, ids=[c[0] for c in LOG_CASES])
def test_log_lines_go_to_logging_by_level(example_table, caplog, case):
    _, call, levels, info = case
    with caplog.at_level(5, logger="kro_sw"):
        call(example_table)
    assert caplog.records and all(r.name == "kro_sw" for r in caplog.records)
    counted = {}
    for r in caplog.records:
        counted[r.levelname] = counted.get(r.levelname, 0) + 1
    assert counted == levels
    assert [r.getMessage() for r in caplog.records if r.levelname == "INFO"] == (
        [info] if info else [])
    assert all("krolut[" in r.getMessage() for r in caplog.records if r.levelname == "DEBUG")
