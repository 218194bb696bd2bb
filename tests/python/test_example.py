# The example script of examples/: it runs with Agg, writes the table kro
# generate writes and a PNG of the gray axis' differences.
import subprocess
import sys

from conftest import EXAMPLES, GOLDEN_FILE, MEASURE_FILE, tool_generated


def test_example_script(run_kro, tmp_path):
    out = tmp_path / "out"
    run = subprocess.run([sys.executable, str(EXAMPLES / "kro_python_example.py"),
                          "--out-dir", str(out)], capture_output=True, text=True, check=False)
    assert run.returncode == 0, run.stderr
    assert "corrected:   verify: mean dE2000 0.165, max 1.535 (node 921), white 0.302: " \
           "pass (recommended)" in run.stdout
    assert "uncorrected: verify: mean dE2000 3.942, max 6.782" in run.stdout
    png = (out / "gray_axis_delta_e.png").read_bytes()
    assert png.startswith(b"\x89PNG\r\n\x1a\n") and len(png) > 10000
    _, tool_table = tool_generated(run_kro, tmp_path, GOLDEN_FILE, MEASURE_FILE)
    assert (out / "outputlut.csv").read_bytes() == tool_table
