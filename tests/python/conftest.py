# Shared fixtures of the kro module's tests: the kro tool to compare with,
# the bundled example, and a runner that gives the tool's outputs.
import os
import subprocess
from pathlib import Path

import numpy as np
import pytest

import kro

SOURCE_DIR = Path(os.environ.get("KRO_SOURCE_DIR", Path(__file__).resolve().parents[2]))
EXAMPLES = SOURCE_DIR / "examples"
GOLDEN_FILE = EXAMPLES / "goldendata.csv"
MEASURE_FILE = EXAMPLES / "copydata.csv"


def tool_command():
    tool = os.environ.get("KRO_TOOL")
    if not tool:
        pytest.skip("KRO_TOOL (the kro tool to compare with) is not set")
    return tool


class ToolRun:
    """One run of the kro tool: its exit status, standard output and error."""

    def __init__(self, completed):
        self.status = completed.returncode
        self.stdout = completed.stdout.decode()
        self.stderr = completed.stderr.decode()

    def message(self, command):
        """The tool's error line without its "kro <command>: " prefix."""
        lines = [l for l in self.stderr.splitlines() if not l.startswith(f"kro {command}: warning")]
        assert len(lines) == 1, self.stderr
        prefix = f"kro {command}: "
        assert lines[0].startswith(prefix), lines[0]
        return lines[0][len(prefix):]


@pytest.fixture(scope="session")
def run_kro():
    tool = tool_command()

    def run(*args):
        return ToolRun(subprocess.run([tool, *map(str, args)], capture_output=True, check=False))

    return run


@pytest.fixture(scope="session")
def golden():
    return kro.read_golden(GOLDEN_FILE)


@pytest.fixture(scope="session")
def measure():
    return kro.read_measurement(MEASURE_FILE)


@pytest.fixture(scope="session")
def example_table(golden, measure):
    table, _ = kro.generate(golden, measure)
    return table


def written_bytes(tmp_path, table):
    """The bytes of a table file written by kro.write_table."""
    path = tmp_path / "python.csv"
    kro.write_table(path, table)
    return path.read_bytes()


def tool_generated(run_kro, tmp_path, golden_file, measure_file, *options):
    """kro generate's run and the bytes of the table it wrote."""
    out = tmp_path / "tool.csv"
    run = run_kro("generate", "--golden", golden_file, "--measure", measure_file, "--out", out,
                  *options)
    assert run.status == 0, run.stderr
    return run, out.read_bytes()


def read_codes(path):
    """A file of lines c0,c1,c2 as an (N, 3) int64 array."""
    text = Path(path).read_text()
    return np.array([[int(v) for v in line.split(",")] for line in text.splitlines() if line],
                    dtype=np.int64).reshape(-1, 3)


def read_triples(path):
    """A file of lines x,y,Y (17 digits) as an (N, 3) float64 array, exactly."""
    text = Path(path).read_text()
    return np.array([[float(v) for v in line.split(",")] for line in text.splitlines() if line],
                    dtype=np.float64).reshape(-1, 3)


def write_lines(path, rows, fmt):
    Path(path).write_text("".join(fmt % tuple(row) + "\n" for row in rows))
    return path


def same_bits(a, b):
    """Bitwise equality of two float64 arrays (NaN equal to the same NaN)."""
    a = np.ascontiguousarray(a, dtype=np.float64)
    b = np.ascontiguousarray(b, dtype=np.float64)
    return a.shape == b.shape and np.array_equal(a.view(np.uint64), b.view(np.uint64))
