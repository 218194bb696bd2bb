# The tool's readers and the table writer from Python: the same values as
# the files hold, and the tool's messages, file, line and field, when they
# refuse a file.
import errno
import os
import pickle
import shutil
import subprocess
import sys

import numpy as np
import pytest

import kro
from conftest import (GOLDEN_FILE, MEASURE_FILE, read_codes, read_triples, tool_generated,
                      write_lines, written_bytes)


def test_read_what_the_files_hold(example_table, tmp_path):
    golden = kro.read_golden(GOLDEN_FILE)
    measure = kro.read_measurement(MEASURE_FILE)
    assert golden.dtype == np.float64 and golden.shape == (4913, 3)
    assert measure.dtype == np.float64 and measure.shape == (104, 3)
    assert np.array_equal(golden, read_triples(GOLDEN_FILE))
    assert np.array_equal(measure, read_triples(MEASURE_FILE))
    table_file = tmp_path / "t.csv"
    kro.write_table(table_file, example_table)
    table = kro.read_table(table_file)
    assert table.dtype == np.uint16 and np.array_equal(table, example_table)
    assert np.array_equal(read_codes(table_file), example_table)
    # Paths as str, bytes and os.PathLike.
    assert np.array_equal(kro.read_table(str(table_file)), table)
    assert np.array_equal(kro.read_table(os.fsencode(table_file)), table)


@pytest.mark.parametrize("form", ["ti3", "csv"])
def test_instrument_files_generate_the_tools_table(run_kro, tmp_path, golden, form):
    # The measurement chart measured on the virtual panel, as a CGATS .ti3
    # file (kro simulate --chart) or as CSV with a header row.
    measured = tmp_path / f"measure.{form}"
    if form == "ti3":
        run = run_kro("simulate", "--chart", "measure", "--panel", "example", "--out", measured)
        assert run.status == 0, run.stderr
    else:
        codes, xyz = kro.simulate(chart="measure")
        rows = np.concatenate([codes, xyz], axis=1)[::-1]  # any order
        measured.write_text("r,g,b,X,Y,Z\n" + "".join(
            "%d,%d,%d,%.17g,%.17g,%.17g\n" % tuple(r) for r in rows))
    measure = kro.read_measurement(measured)
    table, _ = kro.generate(golden, measure)
    _, tool_table = tool_generated(run_kro, tmp_path, GOLDEN_FILE, measured)
    assert written_bytes(tmp_path, table) == tool_table


def test_white_luminance_of_normalised_values(run_kro, tmp_path):
    normalised = read_triples(MEASURE_FILE)
    white = normalised[63, 2]
    normalised[:, 2] *= 100.0 / white
    path = write_lines(tmp_path / "normalised.csv", normalised, "%.17g,%.17g,%.17g")
    measure = kro.read_measurement(path, white_luminance=white)
    assert np.array_equal(measure[:, 2], normalised[:, 2] * (white / 100.0))
    with pytest.raises(ValueError) as caught:
        kro.read_measurement(path, white_luminance=-3)
    assert str(caught.value).startswith(
        "white_luminance: -3 is no display's white luminance (cd/m2 above 0.5, up to 1000000)")
    with pytest.raises(TypeError, match="^white_luminance: a number expected, not str"):
        kro.read_measurement(path, white_luminance="436")


def good_lines(path):
    return path.read_text().splitlines(keepends=True)


def edited(lines, edits):
    """The lines with line numbers (1-based) replaced; None drops a line."""
    out = list(lines)
    for number, text in sorted(edits.items(), reverse=True):
        if text is None:
            del out[number - 1]
        else:
            out[number - 1] = text
    return "".join(out)


TABLE_LINES = ["%4d,%4d,%4d\r\n" % (i % 7, i % 11, i % 13) for i in range(4913)]
GOLDEN_LINES = good_lines(GOLDEN_FILE)
MEASURE_LINES = good_lines(MEASURE_FILE)

# (name, reader, file contents, line, field): the reader's error equals the
# tool's message for the same file; line and field as the message gives them.
READER_CASES = [
    ("table: not a number", "table", edited(TABLE_LINES, {3: "0,x,0\r\n"}), 3, 2),
    ("table: two fields", "table", edited(TABLE_LINES, {7: "1,2\r\n"}), 7, None),
    ("table: empty field", "table", edited(TABLE_LINES, {9: "1,,2\r\n"}), 9, 2),
    ("table: short", "table", "".join(TABLE_LINES[:10]), 11, None),
    ("table: too long", "table", "".join(TABLE_LINES) + "1,2,3\r\n", 4914, None),
    ("table: code beyond 4095", "table", edited(TABLE_LINES, {5: "1,5000,2\r\n"}), 5, 2),
    ("table: not an integer", "table", edited(TABLE_LINES, {2: "1,2.5,2\r\n"}), 2, 2),
    ("table: a header row", "table", "r,g,b\r\n" + "".join(TABLE_LINES), 1, 1),
    ("table: empty line", "table", edited(TABLE_LINES, {100: "\r\n"}), 100, None),
    ("golden: the measurement file", "golden", "".join(MEASURE_LINES), 105, None),
    ("golden: decimal commas", "golden", edited(GOLDEN_LINES, {4: "0,3;0,3;0,1\n"}), 4, None),
    ("golden: outside the real colours", "golden", edited(GOLDEN_LINES, {18: "0.9,0.9,0.5\n"}),
     18, None),
    ("golden: white Y of 0", "golden", edited(GOLDEN_LINES, {4913: "0.299,0.315,0\n"}), 4913,
     None),
    ("measure: white too dark", "measure", edited(MEASURE_LINES, {64: "0.28,0.29,0.25\n"}), 64,
     None),
    ("measure: the golden file", "measure", "".join(GOLDEN_LINES), 105, None),
    ("measure: ramp not rising", "measure", edited(MEASURE_LINES, {3: "0.14,0.05,1.5\n"}), 3,
     None),
    ("measure: header CSV without b", "measure", "r,g,x,y,Y\n0,0,0.3,0.3,1\n", None, None),
    ("measure: header CSV short", "measure", "r,g,b,x,y,Y\n0,0,0,0.3,0.3,1\n", None, None),
    ("measure: header CSV not a number", "measure", "r,g,b,x,y,Y\n0,0,0,0.3,abc,1\n", 2, 5),
]


def tool_message(run_kro, tmp_path, reader, path):
    out = tmp_path / "out.csv"
    if reader == "table":
        codes = write_lines(tmp_path / "codes.csv", [[0, 0, 0]], "%d,%d,%d")
        run = run_kro("apply", "--lut", path, "--in", codes, "--out", out)
        return run.message("apply")
    if reader == "golden":
        run = run_kro("generate", "--golden", path, "--measure", MEASURE_FILE, "--out", out)
    else:
        run = run_kro("generate", "--golden", GOLDEN_FILE, "--measure", path, "--out", out)
    assert run.status == 1
    return run.message("generate")


@pytest.mark.parametrize("case", READER_CASES, ids=[c[0] for c in READER_CASES])
def test_reader_errors_are_the_tools(run_kro, tmp_path, case):
    _, reader, contents, line, field = case
    path = tmp_path / "input.csv"
    path.write_bytes(contents.encode())
    read = {"table": kro.read_table, "golden": kro.read_golden,
            "measure": kro.read_measurement}[reader]
    with pytest.raises(kro.InputError) as caught:
        read(path)
    error = caught.value
    assert isinstance(error, ValueError)
    assert str(error) == tool_message(run_kro, tmp_path, reader, path)
    assert str(error).startswith(f"{path}: ")
    assert error.filename == str(path)
    if line is not None:
        assert error.line == line, str(error)
    assert error.field == field, str(error)


def test_missing_file(run_kro, tmp_path):
    path = tmp_path / "missing.csv"
    for read in (kro.read_table, kro.read_golden, kro.read_measurement):
        with pytest.raises(FileNotFoundError) as caught:
            read(path)
        assert caught.value.errno == errno.ENOENT
        assert caught.value.strerror == f"{path}: cannot open: No such file or directory"
        assert caught.value.filename == str(path)
    assert caught.value.strerror == tool_message(run_kro, tmp_path, "measure", path)
    # A path through a file: the OSError of its errno too.
    (tmp_path / "plain").write_text("")
    with pytest.raises(NotADirectoryError):
        kro.read_table(tmp_path / "plain" / "t.csv")


def test_unreadable_file_is_a_permission_error(tmp_path):
    # As root, the check runs as nobody (root opens any file), in a
    # directory nobody may not enter.
    path = tmp_path / "t.csv"
    path.write_text("0,0,0\n")
    path.chmod(0)
    script = ("import kro\n"
              "for read in (kro.read_table, kro.read_golden, kro.read_measurement):\n"
              "    try:\n"
              "        read(%r)\n"
              "    except PermissionError as e:\n"
              "        assert e.filename == %r and 'cannot open: Permission denied' in e.strerror\n"
              "    else:\n"
              "        raise AssertionError('read')\n" % (str(path), str(path)))
    command = [sys.executable, "-c", script]
    if os.geteuid() == 0:
        if shutil.which("setpriv") is None:
            pytest.skip("running as root without setpriv")
        command = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"] + command
    run = subprocess.run(command, capture_output=True, text=True, check=False,
                         env={**os.environ, "PYTHONPATH": os.path.dirname(kro.__file__)})
    assert run.returncode == 0, run.stderr


def test_path_of_other_bytes_is_named(tmp_path):
    path = os.fsencode(tmp_path) + b"/caf\xe9.csv"
    with pytest.raises(FileNotFoundError) as caught:
        kro.read_table(path)
    assert "caf\\xe9.csv: cannot open" in caught.value.strerror
    assert caught.value.filename == os.fsdecode(path)


def test_errors_and_results_pickle(tmp_path, golden, measure):
    path = tmp_path / "bad.csv"
    path.write_text("1,2\n")
    with pytest.raises(kro.InputError) as caught:
        kro.read_table(path)
    again = pickle.loads(pickle.dumps(caught.value))
    assert type(again) is kro.InputError and str(again) == str(caught.value)
    assert (again.filename, again.line, again.field) == (str(path), 1, caught.value.field)
    table, result = kro.generate(golden, measure)
    copy = pickle.loads(pickle.dumps(result))
    for name in [n for n in dir(result) if not n.startswith("_")]:
        a, b = getattr(result, name), getattr(copy, name)
        if isinstance(a, np.ndarray):
            assert a.dtype == b.dtype and np.array_equal(a, b), name
        else:
            assert a == b, name
    assert repr(copy) == repr(result)
    _, summary = kro.verify(golden, kro.simulate(table), details=True)
    assert pickle.loads(pickle.dumps(summary)) == summary
    with pytest.raises(ValueError, match="^GenerationResult: a state of 14 fields expected"):
        kro.GenerationResult.__new__(kro.GenerationResult).__setstate__((1, 2))


def test_write_table_refuses_and_leaves_the_old_file(example_table, tmp_path, run_kro):
    path = tmp_path / "t.csv"
    path.write_text("old")
    bad = example_table.astype(np.int32)
    bad[10, 1] = 4096
    with pytest.raises(ValueError, match=r"^table: node 10: code 4096 of channel 1"):
        kro.write_table(path, bad)
    assert path.read_text() == "old"
    # A directory is never replaced; a missing folder cannot be written.
    with pytest.raises(OSError) as caught:
        kro.write_table(tmp_path, example_table)
    assert tmp_path.is_dir()
    missing = tmp_path / "none" / "t.csv"
    with pytest.raises(FileNotFoundError) as caught:
        kro.write_table(missing, example_table)
    run = run_kro("generate", "--golden", GOLDEN_FILE, "--measure", MEASURE_FILE, "--out", missing)
    assert caught.value.strerror == run.message("generate")
    assert sorted(p.name for p in tmp_path.iterdir()) == ["t.csv"]


# A path or a text holding a NUL byte: refused naming the argument, no file
# touched (the name up to the NUL is neither written nor read).
@pytest.mark.parametrize("call, argument", [
    (lambda d, t: kro.write_table(str(d / "a\0.csv"), t), "path"),
    (lambda d, t: kro.write_table(os.fsencode(d / "a") + b"\0.csv", t), "path"),
    (lambda d, t: kro.read_table(str(d / "victim\0.csv")), "path"),
    (lambda d, t: kro.read_golden(str(d / "victim\0.csv")), "path"),
    (lambda d, t: kro.read_measurement(str(d / "victim\0.csv")), "path"),
    (lambda d, t: kro.simulate(t, panel="example\0x"), "panel"),
    (lambda d, t: kro.simulate(t, chart="measure\0x"), "chart"),
    (lambda d, t: kro.golden_set(primaries="srgb\0x"), "primaries"),
    (lambda d, t: kro.golden_set(transfer="2.2\0x"), "transfer"),
    (lambda d, t: kro.golden_set(white="d65\0x"), "white"),
])
def test_a_nul_byte_is_refused_naming_the_argument(tmp_path, example_table, call, argument):
    (tmp_path / "victim").write_bytes(b"not a table\n")
    before = sorted(os.listdir(tmp_path))
    with pytest.raises(ValueError) as caught:
        call(tmp_path, example_table)
    assert not isinstance(caught.value, kro.InputError)
    assert str(caught.value).startswith(argument + ": ") and "NUL byte" in str(caught.value)
    assert sorted(os.listdir(tmp_path)) == before
    assert (tmp_path / "victim").read_bytes() == b"not a table\n"
